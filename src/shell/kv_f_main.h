#pragma once
// The program's main window.

#include <QMainWindow>

class Tf_kv_MainForm : public QMainWindow {
public:
  explicit Tf_kv_MainForm(QWidget* parent = nullptr);
  ~Tf_kv_MainForm() override;

  static inline const QString Caption = QStringLiteral("Vuveduv Aduzod");

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // Start-up work of the first show.
  void FormShow();
  bool FShown = false;
};

#pragma once
// The program's main window.

#include <QMainWindow>

class Raraduru_combustible_substances;
class TkvConnection;

class Tf_kv_MainForm : public QMainWindow {
public:
  explicit Tf_kv_MainForm(QWidget* parent = nullptr);
  ~Tf_kv_MainForm() override;

  static inline const QString Caption = QStringLiteral("Vuveduv Aduzod");

  // After each login (or an offline start): the older units' database object takes the
  // main connection's server, database, user, password and port, and their globals the
  // user's id and login.
  void ConnectLegacyUnits(const TkvConnection* connection, const QString& userId, const QString& userLogin);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // Start-up work of the first show.
  void FormShow();
  bool FShown = false;
  Raraduru_combustible_substances* FCombustibleSubstances = nullptr;
};

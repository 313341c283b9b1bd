#pragma once
// Asks for one text or number. One instance is made at start-up; the free functions
// make their own.

#include <QDialog>
#include <QString>

#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QWidget;
class kvDouble;
class kvInt;

class Tf_input_query : public QDialog {
  Q_OBJECT
public:
  enum { vkInteger = 1, vkFloat = 2, vkNone = 3 };
  // Checks of an untyped value: none, an integer, a number.
  enum { ckNone = 0, ckInteger = 1, ckFloat = 2 };
  using TValidateEvent = std::function<void(QObject* sender, bool& accept)>;

  explicit Tf_input_query(QWidget* parent = nullptr);
  ~Tf_input_query() override;

  int ValueKind = vkNone;
  bool TypedValue = false;
  // Receives the text on a confirmed close; not owned.
  QString* ResultText = nullptr;
  // With a key, the placement is restored before showing and saved after a confirmed
  // close.
  QString SettingsKey;
  TValidateEvent OnValidate;
  bool ReadOnly = false;
  // The check of an untyped value (ckNone...).
  int CheckKind = ckNone;

  // Sets the caption and the prompt, then ShowWithPlacement.
  bool Execute(const QString& caption, const QString& prompt);
  int ExecuteEx(const QString& caption, const QString& prompt, int checkKind, bool readOnly, QString* text);
  bool ShowWithPlacement();

  QString GetText() const;
  void SetText(const QString& text);
  void SetDouble(const kvDouble& value);
  void SetInt(const kvInt& value);
  // Raise on a text that is not a number; empty text gives null.
  kvDouble GetDouble() const;
  kvInt GetInt() const;

  QWidget* p_main = nullptr;
  QGroupBox* e_value = nullptr;
  QLineEdit* e_text = nullptr;
  QPushButton* BtnYes = nullptr;
  QPushButton* BtnNo = nullptr;
  QStatusBar* HelpBar = nullptr;

  void fr_YesNobb_yesClick();

  // Esc and the close box answer like "No" (modal result 2).
  void reject() override { done(2); }

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool CheckUntypedValue();
  QString FBaseCaption;
};

bool InputQueryString(const QString& caption, const QString& prompt, QString& text);
// An empty text confirms as 0.0.
bool InputQueryDouble(const QString& caption, const QString& prompt, double& value);

#pragma once
// Password recovery in two steps: on the first tab the user asks, by e-mail address and
// captcha, for a code to be e-mailed; on the second the user sets a new password with
// the login and that code.

#include <QString>

#include "ui/kv_form.h"

class QTabWidget;
class QWidget;
class TFr_kv_ButtonsYesNo;
class TFr_kv_Edit;
class TkvImageControl;

class TF_kv_PasswordForm : public T_kv_Form {
  Q_OBJECT
public:
  explicit TF_kv_PasswordForm(QWidget* parent = nullptr);
  ~TF_kv_PasswordForm() override;

  // Modal; true when the code was sent or the password set.
  bool Execute();

  QTabWidget* PagesCtrl = nullptr;
  QWidget* QueryTab = nullptr;
  TFr_kv_Edit* MailEdit = nullptr;
  TkvImageControl* CaptchaImage = nullptr;
  TFr_kv_Edit* CaptEdit = nullptr;
  TFr_kv_ButtonsYesNo* ButtonsRecovery = nullptr;
  QWidget* ChangeTab = nullptr;
  TFr_kv_Edit* LoginEdit = nullptr;
  TFr_kv_Edit* CodeEdit = nullptr;
  TFr_kv_Edit* PassEdit = nullptr;
  TFr_kv_Edit* PassConfEdit = nullptr;
  TFr_kv_ButtonsYesNo* ButtonsChange = nullptr;
  // The digits of the picture now shown.
  QString CaptchaCode;

  void FormShow();
  void CaptchaImageClick();
  void AcceptRassQuery();
  void AcceptPassChange();

  // The fields of the tab shown; their errors are shown together. False when there was any.
  bool Validate();
  // The server's answer; empty when nothing was done (the reason was shown).
  QString SendRequest();

protected:
  void showEvent(QShowEvent* event) override;

private:
  bool ChangeTabActive() const;
  // Sends the tab's request; on success shows the text and closes with OK.
  void Accept(const QString& successText);
};

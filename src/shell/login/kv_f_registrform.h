#pragma once
// Sign-up of a new user: login, password twice, e-mail, phone, an optional partner's
// discount code, the service agreement kept on the server and a captcha. The server
// makes an inactive account and e-mails its confirmation code. The login form opens it
// and, after OK, reads the new login from LoginEdit.

#include <QString>

#include "ui/kv_form.h"

class QCheckBox;
class QGroupBox;
class QWidget;
class TFr_kv_ButtonsYesNo;
class TFr_kv_Edit;
class TkvErrorList;
class TkvHTMLView;
class TkvImageControl;

class TF_kv_RegistrForm : public T_kv_Form {
  Q_OBJECT
public:
  explicit TF_kv_RegistrForm(QWidget* parent = nullptr);
  ~TF_kv_RegistrForm() override;

  // Modal; true when an account was made.
  bool Execute();

  TFr_kv_Edit* LoginEdit = nullptr;
  TFr_kv_Edit* PassEdit = nullptr;
  TFr_kv_Edit* PassConfEdit = nullptr;
  TFr_kv_Edit* MailEdit = nullptr;
  TFr_kv_Edit* PhoneNumber = nullptr;
  TFr_kv_Edit* PromoCode = nullptr;
  QWidget* ImagePanel = nullptr;
  TkvImageControl* CaptchaImage = nullptr;
  TFr_kv_Edit* CaptEdit = nullptr;
  QGroupBox* DogovorBox = nullptr;
  QCheckBox* AgryCheck = nullptr;
  TFr_kv_ButtonsYesNo* Buttons = nullptr;
  // The digits of the picture now shown.
  QString CaptchaCode;

  void FormShow();
  void CaptchaImageClick();
  void RegisterNewUser();

  // Every field error in one list, shown together; false when there was any.
  bool Validate();
  // The new user's id; empty when nothing was made (the reason was shown).
  QString SendRegistration();
  void LoadAgreement();
  TkvHTMLView* AgreementView() const { return FAgreementView; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  TkvHTMLView* FAgreementView = nullptr;
};

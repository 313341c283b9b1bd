/*
 * Collects the sign-up data in one dialog and sends it to the server as a single statement.
 * Showing the form draws a captcha and loads the agreement; the Yes button then runs
 * RegisterNewUser, which validates, calls SendRegistration and closes with result 1 once the
 * server has returned an id. CaptchaCode must match the picture on display, so FormShow and a
 * click on the picture both replace it together with the image. An empty id stands for a failure
 * the user has already seen, and it leaves the form open with its fields filled.
 */
#include "shell/login/kv_f_registrform.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "platform/sysutils.h"
#include "shell/login/kv_imagecontrol.h"
#include "shell/login/kv_registrutils.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_htmlview.h"
#include "ui/kv_uiscale.h"

namespace kv_f_registrform_impl {

// Starting size before scaling. Unlike a fixed dialog, this form is only resized to it and can
// still grow.
constexpr int ClientWidth = 495;
constexpr int ClientHeight = 678;
constexpr int CaptchaWidth = 201;
constexpr int CaptchaHeight = 99;

}  // namespace kv_f_registrform_impl

TF_kv_RegistrForm::TF_kv_RegistrForm(QWidget* parent) : T_kv_Form(parent) {
  using namespace kv_f_registrform_impl;
  setObjectName(QStringLiteral("F_kv_RegistrForm"));
  setWindowTitle(QStringLiteral("Регистрация пользователя"));

  QVBoxLayout* layout = NewFormLayout(this);
  LoginEdit = AddFormEdit(this, layout, QStringLiteral("LoginEdit"), QStringLiteral("Имя пользователя:"), true);
  PassEdit = AddFormEdit(this, layout, QStringLiteral("PassEdit"), QStringLiteral("Пароль:"), true);
  PassConfEdit =
      AddFormEdit(this, layout, QStringLiteral("PassConfEdit"), QStringLiteral("Подтверждение пароля:"), true);
  MailEdit = AddFormEdit(this, layout, QStringLiteral("MailEdit"), QStringLiteral("E-mail:"), true);
  PhoneNumber = AddFormEdit(this, layout, QStringLiteral("PhoneNumber"), QStringLiteral("Контактный телефон:"), true);
  // The false sets this field apart from the other edits, which pass true: a partner's code may be
  // left out.
  PromoCode =
      AddFormEdit(this, layout, QStringLiteral("PromoCode"), QStringLiteral("Код скидки от партнёра:"), false);
  // Login and passwords share one key filter, while only the two passwords are masked, hence two
  // loops.
  for (TFr_kv_Edit* edit : {LoginEdit, PassEdit, PassConfEdit}) AttachLoginKeyFilter(edit);
  for (TFr_kv_Edit* edit : {PassEdit, PassConfEdit}) SetPasswordMask(edit);

  ImagePanel = new QWidget(this);
  ImagePanel->setObjectName(QStringLiteral("ImagePanel"));
  auto* imageLayout = new QHBoxLayout(ImagePanel);
  imageLayout->setContentsMargins(0, 2, 0, 2);
  CaptchaImage = AddCaptchaImage(ImagePanel, imageLayout, CaptchaWidth, CaptchaHeight);
  connect(CaptchaImage, &TkvImageControl::clicked, this, [this] { CaptchaImageClick(); });
  layout->addWidget(ImagePanel);

  CaptEdit = AddFormEdit(this, layout, QStringLiteral("CaptEdit"), QStringLiteral("Код на картинке:"), true);
  AlignFormTitles({LoginEdit, PassEdit, PassConfEdit, MailEdit, PhoneNumber, PromoCode, CaptEdit});

  DogovorBox = new QGroupBox(QStringLiteral("Договор:"), this);
  DogovorBox->setObjectName(QStringLiteral("DogovorBox"));
  auto* boxLayout = new QVBoxLayout(DogovorBox);
  boxLayout->setContentsMargins(4, 2, 4, 4);
  // Stays empty until FormShow calls LoadAgreement; the constructor does not query the server.
  FAgreementView = new TkvHTMLView(DogovorBox);
  FAgreementView->SetParentControl(DogovorBox);
  FAgreementView->setVisible(true);
  boxLayout->addWidget(FAgreementView);
  // The only item with a stretch factor, so extra height goes to the agreement text while the
  // edits keep theirs.
  layout->addWidget(DogovorBox, 1);

  AgryCheck = new QCheckBox(QStringLiteral("Я прочитал условия лицензионного соглашения и согласен с ними"), this);
  AgryCheck->setObjectName(QStringLiteral("AgryCheck"));
  layout->addWidget(AgryCheck);

  Buttons = new TFr_kv_ButtonsYesNo(this);
  Buttons->setObjectName(QStringLiteral("Buttons"));
  Buttons->BtnYes->setText(QStringLiteral("Принять"));
  connect(Buttons->BtnYes, &QPushButton::clicked, this, [this] { RegisterNewUser(); });
  // Result 2 is not 1, so Execute reports that no account was made.
  connect(Buttons->BtnNo, &QPushButton::clicked, this, [this] { done(2); });
  layout->addWidget(Buttons);

  // Gives the server's codes for a taken e-mail and a taken login their readable texts before the
  // first sign-up. Without a connection object the form still opens.
  if (TkvConnection* connection = KvApplication()->Connection()) {
    connection->AddErrorText(kvsErrEMailExists, kvsErrEMailExistsText);
    connection->AddErrorText(kvsErrLoginExists, kvsErrLoginExistsText);
  }
  resize(KvScaled(ClientWidth, this), KvScaled(ClientHeight, this));
}

TF_kv_RegistrForm::~TF_kv_RegistrForm() = default;

bool TF_kv_RegistrForm::Execute() { return exec() == 1; }

void TF_kv_RegistrForm::showEvent(QShowEvent* event) {
  T_kv_Form::showEvent(event);
  // a window restored from the task bar keeps its picture and agreement
  if (!event->spontaneous()) FormShow();
}

// The busy cursor covers the captcha only and is gone before LoadAgreement can bring up an error
// list. A failed agreement does not stop the form from showing.
void TF_kv_RegistrForm::FormShow() {
  {
    TkvCursorScope hourGlass;
    CaptchaCode = NewCaptcha(CaptchaImage, CaptEdit);
  }
  // an agreement that cannot be read leaves the view empty; the sign-up shows the reason
  try {
    LoadAgreement();
  } catch (const std::exception& e) {
    ShowErrorList(ExceptionMessage(e));
  }
}

void TF_kv_RegistrForm::CaptchaImageClick() { CaptchaCode = NewCaptcha(CaptchaImage, CaptEdit); }

// Takes the first row only; with no row the view keeps what it had. Errors are left to the caller,
// and FormShow turns them into a message.
void TF_kv_RegistrForm::LoadAgreement() {
  TkvQuery query(this, KvApplication()->Connection());
  query.ExecSQL(sqlServiceAgreement);
  if (!query.Eof()) FAgreementView->LoadHTML(query.GetString(sqlServiceAgreementColumn));
}

// No check returns early, so a wrong e-mail, differing passwords and an unticked agreement turn up
// in one list. The agreement box is added by hand because its rule is a tick rather than a text,
// and elFatal makes its absence an error of the list.
bool TF_kv_RegistrForm::Validate() {
  TkvErrorList errors;
  CheckDynamicControls(this, &errors, true, true);
  CheckEMail(&errors, MailEdit);
  CheckPasswords(&errors, PassEdit, PassConfEdit);
  CheckCaptcha(&errors, CaptchaImage, CaptEdit, CaptchaCode);
  if (!AgryCheck->isChecked())
    errors.AddSectionError(QStringLiteral("Лицензионное соглашение"),
                           QStringLiteral("Вы не приняли условия лицензионного соглашения"), AgryCheck, elFatal);
  return ShowFieldErrors(QStringLiteral("Ошибка в данных регистрации"), &errors);
}

// Checks the form again, so calling it directly cannot skip validation. Every failure path shows
// its reason and returns an empty id.
QString TF_kv_RegistrForm::SendRegistration() {
  if (!Validate()) return QString();
  QString id;
  try {
    TkvQuery query(this, KvApplication()->Connection());
    TkvDBFields* fields = query.Fields();
    fields->SetInet(QStringLiteral("oper_ip"), KvApplication()->ClientIP());
    fields->SetText(QStringLiteral("login"), LoginEdit->GetText());
    fields->SetBoundText(QStringLiteral("password"), PassEdit->GetText());
    fields->SetText(QStringLiteral("email"), MailEdit->GetText());
    fields->SetText(QStringLiteral("phone_num"), PhoneNumber->GetText());
    // Spaces around a pasted code are cut: " AB12 " goes out as "AB12", and a field of blanks goes
    // out empty.
    fields->SetText(QStringLiteral("promo_code"), PromoCode->GetText().trimmed());
    query.ExecValues(sqlUserSignUp);
    // The sign-up statement answers with the new user's id; no row leaves the id empty for the
    // check below.
    if (!query.Eof()) id = query.GetString(sqlFieldID);
  } catch (const std::exception& e) {
    ShowErrorList(ExceptionMessage(e));
    return QString();
  } catch (...) {
    ShowErrorListCaption(QString(), kvsUnknownRegistrError);
    return QString();
  }
  // The catch blocks have returned by now, so this text appears only when the statement ran
  // without giving an id, and the user sees one message per failure.
  if (id.isEmpty()) ShowErrorList(QStringLiteral("Ошибка регистрации пользователя"));
  return id;
}

void TF_kv_RegistrForm::RegisterNewUser() {
  if (!Validate()) return;
  QString id;
  {
    // Limits the busy cursor to the sending, so it is gone when the success message opens.
    TkvCursorScope hourGlass;
    id = SendRegistration();
  }
  if (id.isEmpty()) return;
  ShowInfoMessage(QStringLiteral("Регистрация успешно пройдена.\r\nКод подтверждения регистрации отправлен на Ваш e-mail."));
  // The fields are not cleared on success, since the opener reads the new login from LoginEdit
  // after the dialog has closed.
  done(1);
}

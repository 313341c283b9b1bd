/*
 * Builds a two-tab dialog whose tabs share one path to the server: a Yes button leads to Accept,
 * which validates, sends the active tab's statement through SendRequest and closes with result 1
 * on success. The active tab decides which fields are checked, which statement is built and which
 * failure text appears. CaptchaCode ties the picture to the check: it is renewed whenever the form
 * is shown or the picture is clicked, and Validate compares against the last value. An empty
 * string from SendRequest means failure already reported, so the dialog stays open for another
 * try.
 */
#include "shell/login/kv_f_passwordform.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "db/kv_connection.h"
#include "platform/sysutils.h"
#include "shell/login/kv_imagecontrol.h"
#include "shell/login/kv_registrutils.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

namespace kv_f_passwordform_impl {

// Sizes before scaling: the constructor passes the two client sizes through KvScaled, while the
// captcha sizes go to AddCaptchaImage as they are.
constexpr int ClientWidth = 469;
constexpr int ClientHeight = 233;
constexpr int CaptchaWidth = 200;
constexpr int CaptchaHeight = 100;
// A boolean false arrives as this text, so SendRequest has to compare strings to tell a refusal
// from a useful answer.
const QString Refused = QStringLiteral("f");
const QString PasswordNotSet = QStringLiteral("Пароль не установлен.");
const QString RequestFailed = QStringLiteral("Запрос не выполнен.");

// The stretch goes in before the buttons, so spare height collects above them and they sit at the
// bottom of either tab. The caller connects both buttons itself.
TFr_kv_ButtonsYesNo* AddButtons(QWidget* page, QVBoxLayout* layout, const QString& name, const QString& yes) {
  layout->addStretch(1);
  auto* buttons = new TFr_kv_ButtonsYesNo(page);
  buttons->setObjectName(name);
  buttons->BtnYes->setText(yes);
  layout->addWidget(buttons);
  return buttons;
}

}  // namespace kv_f_passwordform_impl

TF_kv_PasswordForm::TF_kv_PasswordForm(QWidget* parent)
    : T_kv_Form(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  using namespace kv_f_passwordform_impl;
  setObjectName(QStringLiteral("F_kv_PasswordForm"));
  setWindowTitle(QStringLiteral("Восстановление/смена  пароля"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  PagesCtrl = new QTabWidget(this);
  PagesCtrl->setObjectName(QStringLiteral("PagesCtrl"));
  layout->addWidget(PagesCtrl);

  QueryTab = new QWidget(PagesCtrl);
  QueryTab->setObjectName(QStringLiteral("QueryTab"));
  QVBoxLayout* query = NewFormLayout(QueryTab);
  MailEdit = AddFormEdit(QueryTab, query, QStringLiteral("MailEdit"), QStringLiteral("E-mail:"), true);
  auto* imageRow = new QHBoxLayout();
  CaptchaImage = AddCaptchaImage(QueryTab, imageRow, CaptchaWidth, CaptchaHeight);
  connect(CaptchaImage, &TkvImageControl::clicked, this, [this] { CaptchaImageClick(); });
  query->addLayout(imageRow);
  CaptEdit = AddFormEdit(QueryTab, query, QStringLiteral("CaptEdit"), QStringLiteral("Код на картинке:"), true);
  AlignFormTitles({MailEdit, CaptEdit});
  ButtonsRecovery = AddButtons(QueryTab, query, QStringLiteral("ButtonsRecovery"),
                               QStringLiteral("Начать восстановление"));
  connect(ButtonsRecovery->BtnYes, &QPushButton::clicked, this, [this] { AcceptRassQuery(); });
  // Any result but 1 makes Execute return false; 2 marks the No button on both tabs.
  connect(ButtonsRecovery->BtnNo, &QPushButton::clicked, this, [this] { done(2); });
  PagesCtrl->addTab(QueryTab, QStringLiteral("Восстановление пароля"));

  ChangeTab = new QWidget(PagesCtrl);
  ChangeTab->setObjectName(QStringLiteral("ChangeTab"));
  QVBoxLayout* change = NewFormLayout(ChangeTab);
  LoginEdit = AddFormEdit(ChangeTab, change, QStringLiteral("LoginEdit"), QStringLiteral("Имя пользователя:"), true);
  CodeEdit = AddFormEdit(ChangeTab, change, QStringLiteral("CodeEdit"), QStringLiteral("Код активации:"), true);
  PassEdit = AddFormEdit(ChangeTab, change, QStringLiteral("PassEdit"), QStringLiteral("Новый пароль:"), true);
  PassConfEdit =
      AddFormEdit(ChangeTab, change, QStringLiteral("PassConfEdit"), QStringLiteral("Подтверждение пароля:"), true);
  for (TFr_kv_Edit* edit : {PassEdit, PassConfEdit}) SetPasswordMask(edit);
  AlignFormTitles({LoginEdit, CodeEdit, PassEdit, PassConfEdit});
  ButtonsChange = AddButtons(ChangeTab, change, QStringLiteral("ButtonsChange"), QStringLiteral("Установить пароль"));
  connect(ButtonsChange->BtnYes, &QPushButton::clicked, this, [this] { AcceptPassChange(); });
  connect(ButtonsChange->BtnNo, &QPushButton::clicked, this, [this] { done(2); });
  PagesCtrl->addTab(ChangeTab, QStringLiteral("Смена пароля"));
  PagesCtrl->setCurrentIndex(0);

  // The two codes get their readable texts before a request can be sent. Without a connection
  // object this is skipped and the form still opens.
  if (TkvConnection* connection = KvApplication()->Connection()) {
    connection->AddErrorText(kvsErrCodeExpired, kvsErrCodeExpiredText);
    connection->AddErrorText(kvsErrUserNotExists, kvsErrUserNotExistsText);
  }
  // Comes last, when both tabs hold their controls; the size is fixed from here on.
  FixDialogSize(this, KvScaled(ClientWidth, this), KvScaled(ClientHeight, this));
}

TF_kv_PasswordForm::~TF_kv_PasswordForm() = default;

// Only Accept ends with done(1), so the No button and closing the window both give false.
bool TF_kv_PasswordForm::Execute() { return exec() == 1; }

void TF_kv_PasswordForm::showEvent(QShowEvent* event) {
  T_kv_Form::showEvent(event);
  // a window restored from the task bar keeps its picture
  if (!event->spontaneous()) FormShow();
}

// Also replaces the code left from an earlier showing, so picture and CaptchaCode start out as a
// pair.
void TF_kv_PasswordForm::FormShow() {
  TkvCursorScope hourGlass;
  CaptchaCode = NewCaptcha(CaptchaImage, CaptEdit);
}

void TF_kv_PasswordForm::CaptchaImageClick() { CaptchaCode = NewCaptcha(CaptchaImage, CaptEdit); }

// Compares the page itself rather than an index, so reordering the tabs does not change the
// answer.
bool TF_kv_PasswordForm::ChangeTabActive() const { return PagesCtrl->currentWidget() == ChangeTab; }

// Fields of the hidden tab are left out; otherwise its empty required fields would block the
// request of the visible one. The captcha guards only the e-mail request, as the password change
// relies on the activation code.
bool TF_kv_PasswordForm::Validate() {
  TkvErrorList errors;
  if (ChangeTabActive()) {
    CheckDynamicControls(ChangeTab, &errors, true, true);
    CheckPasswords(&errors, PassEdit, PassConfEdit);
  } else {
    CheckDynamicControls(QueryTab, &errors, true, true);
    CheckEMail(&errors, MailEdit);
    CheckCaptcha(&errors, CaptchaImage, CaptEdit, CaptchaCode);
  }
  return ShowFieldErrors(QStringLiteral("Ошибка в данных смены пароля"), &errors);
}

// Validates on its own as well, so a direct caller gets the same checks as one coming through
// Accept. Exceptions do not leave this method: each becomes a message and an empty result.
QString TF_kv_PasswordForm::SendRequest() {
  using namespace kv_f_passwordform_impl;
  if (!Validate()) return QString();
  // Read once, so the statement and the failure text below belong to the same tab.
  const bool change = ChangeTabActive();
  QString result;
  try {
    const TkvUserStatement sql =
        change ? BuildPasswordChangeSQL(LoginEdit->GetText(), CodeEdit->GetText(), PassEdit->GetText())
               : BuildPasswordMailSQL(MailEdit->GetText());
    result = ExecUserStatement(KvApplication()->Connection(), sql);
  } catch (const std::exception& e) {
    ShowErrorList(ExceptionMessage(e));
    return QString();
  } catch (...) {
    ShowErrorListCaption(QString(), kvsUnknownRegistrError);
    return QString();
  }
  // the server's "false" is a refusal: a code past its lifetime
  if (result == Refused) {
    ShowInfoMessage(PasswordNotSet);
    return QString();
  }
  // Reached without an exception or a refusal, so an empty result here means the statement ran but
  // returned nothing. It is reported now because Accept stays silent on an empty result.
  if (result.isEmpty()) ShowInfoMessage(change ? PasswordNotSet : RequestFailed);
  return result;
}

void TF_kv_PasswordForm::Accept(const QString& successText) {
  if (!Validate()) return;
  QString result;
  {
    // The inner block ends the busy cursor before the success message waits for the user.
    TkvCursorScope hourGlass;
    result = SendRequest();
  }
  if (result.isEmpty()) return;  // a refusal comes back empty, already shown
  ShowInfoMessage(successText);
  // Closes only after the message is dismissed; result 1 is what Execute turns into true.
  done(1);
}

// The server answers alike whether the address is registered or not.
void TF_kv_PasswordForm::AcceptRassQuery() {
  Accept(QStringLiteral("Запрос выполнен. Если этот E-mail зарегистрирован, на него отправлено письмо с кодом."));
}

void TF_kv_PasswordForm::AcceptPassChange() { Accept(QStringLiteral("Пароль успешно установлен.")); }

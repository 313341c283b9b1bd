/*
 * Asks for a user name and an activation code and has the server activate the user. The confirm
 * button runs ActivateUser, which checks the fields, sends the statement through ActivateOnServer
 * and reports the outcome. A non-empty id from the server closes the dialog with result 1, which
 * Execute turns into true; after an error the form stays open for another try.
 */
#include "shell/login/kv_f_activateform.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "platform/sysutils.h"
#include "shell/login/kv_registrutils.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

namespace kv_f_activateform_impl {

constexpr int ClientWidth = 424;
constexpr int ClientHeight = 88;
// Serves as the start of both failure texts, and must stay above ActivationRefused, which is built
// from it during static initialisation.
const QString ActivationFailed = QStringLiteral("Ошибка активации пользователя");
// The server's NULL: an unknown login, a wrong code and a spent one look alike.
const QString ActivationRefused = ActivationFailed + QStringLiteral(
    ": неверное имя пользователя или код активации. После 5 неверных попыток код перестаёт действовать: новый "
    "код придёт на e-mail после запроса «Восстановление/смена пароля».");

}  // namespace kv_f_activateform_impl

TF_kv_ActivateForm::TF_kv_ActivateForm(QWidget* parent)
    : T_kv_Form(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  using namespace kv_f_activateform_impl;
  setObjectName(QStringLiteral("F_kv_ActivateForm"));
  setWindowTitle(QStringLiteral("Ввести код для подтверждения регистрации"));
  QVBoxLayout* layout = NewFormLayout(this);
  LoginEdit = AddFormEdit(this, layout, QStringLiteral("LoginEdit"), QStringLiteral("Имя пользователя:"), true);
  CodeEdit = AddFormEdit(this, layout, QStringLiteral("CodeEdit"), QStringLiteral("Код активации:"), true);
  AlignFormTitles({LoginEdit, CodeEdit});
  layout->addStretch(1);
  Buttons = new TFr_kv_ButtonsYesNo(this);
  Buttons->setObjectName(QStringLiteral("Buttons"));
  Buttons->BtnYes->setText(QStringLiteral("Активировать"));
  connect(Buttons->BtnYes, &QPushButton::clicked, this, [this] { ActivateUser(); });
  // Result 2 differs from the 1 of a successful activation, so Execute returns false.
  connect(Buttons->BtnNo, &QPushButton::clicked, this, [this] { done(2); });
  layout->addWidget(Buttons);
  FixDialogSize(this, KvScaled(ClientWidth, this), KvScaled(ClientHeight, this));
}

TF_kv_ActivateForm::~TF_kv_ActivateForm() = default;

bool TF_kv_ActivateForm::Execute() { return exec() == 1; }

bool TF_kv_ActivateForm::Validate() {
  TkvErrorList errors;
  CheckDynamicControls(this, &errors, true, true);
  // The field errors are collected first and shown together; the result tells the callers whether
  // to go on.
  return ShowFieldErrors(QStringLiteral("Ошибка в данных активации"), &errors);
}

QString TF_kv_ActivateForm::ActivateOnServer() {
  // The check is repeated here so that a direct call cannot send unchecked fields. An empty result
  // therefore means either rejected fields or no id from the server.
  if (!Validate()) return QString();
  return ExecUserStatement(KvApplication()->Connection(), BuildActivateSQL(LoginEdit->GetText(), CodeEdit->GetText()));
}

void TF_kv_ActivateForm::ActivateUser() {
  using namespace kv_f_activateform_impl;
  if (!Validate()) return;
  QString id, failure;
  {
    // The inner block ends the wait cursor before any message is shown, which is why the catch
    // stores its text instead of showing it.
    TkvCursorScope hourGlass;
    try {
      id = ActivateOnServer();
    } catch (...) {
      // whatever was thrown, the form stays open with the reason
      failure = ActivationFailed + QStringLiteral(":\r\n") + ExceptionMessage(std::current_exception());
    }
  }
  // Both kinds of failure leave the id empty: a filled failure text means something was thrown, an
  // empty one that the server returned no id.
  if (id.isEmpty()) {
    ShowExceptionErrors(Exception(failure.isEmpty() ? ActivationRefused : failure));
    return;
  }
  ShowInfoMessage(QStringLiteral("Активация успешно пройдена."));
  // Reached after the user has dismissed the success message; ends the exec call inside Execute.
  done(1);
}

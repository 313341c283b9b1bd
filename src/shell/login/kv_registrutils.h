#pragma once
// What the sign-up, activation and password forms share: their server statements, the
// e-mail syntax check, the password and captcha checks, and the key filter of logins and
// passwords.
//
// Every value the user typed travels beside the statement as a bound value, never in its
// text: an apostrophe, a backslash or any letter reaches the server as typed, and every
// program shares one database role, so another one would read a password or a code in the
// server's activity view.

#include <QByteArray>
#include <QList>
#include <QString>

#include <initializer_list>

class QBoxLayout;
class QVBoxLayout;
class QWidget;
class TFr_kv_Edit;
class TkvConnection;
class TkvErrorList;
class TkvImageControl;

// Server statements. Each user-management function answers with one column "id"; the
// password of the sign-up is a bound field (TkvDBFields::SetBoundText).
inline const QString sqlUserSignUp = QStringLiteral("SELECT sh_admin.fn_kv_user_i_tc2($VALUES$) AS id;");
inline const QString sqlUserActivate = QStringLiteral("sh_admin.fn_kv_user_activate");
inline const QString sqlUserPasswordMail = QStringLiteral("sh_admin.fn_kv_user_chng_pswd_send_mail");
inline const QString sqlUserPasswordChange = QStringLiteral("sh_admin.fn_kv_user_chng_pswd_receve");
inline const QString sqlServiceAgreement =
    QStringLiteral("SELECT sh_systems.fn_sys_get_option_value('SERVICE_AGREEMENT_ALL', NULL);");
inline const QString sqlServiceAgreementColumn = QStringLiteral("fn_sys_get_option_value");

// Server error codes of these forms and the texts that replace them.
inline const QString kvsErrEMailExists = QStringLiteral("ADMIN_EMAIL_ALREADY_EXISTS");
inline const QString kvsErrEMailExistsText =
    QStringLiteral("Введенный E-mail уже зарегистрирован. Укажите другое значение.");
inline const QString kvsErrLoginExists = QStringLiteral("CONSTRAINT_EXCEPTION");
inline const QString kvsErrLoginExistsText =
    QStringLiteral("Пользователь с введённым логином уже зарегистрирован. Укажите другое значение.");
inline const QString kvsErrCodeExpired = QStringLiteral("ACTIVATION_CODE_EXPIRED");
// The server answers an unknown login, a wrong code and a spent one alike.
inline const QString kvsErrCodeExpiredText = QStringLiteral(
    "Введены неверное имя пользователя или неверный код активации. После 5 неверных попыток код перестаёт "
    "действовать: запросите новый.");
inline const QString kvsErrUserNotExists = QStringLiteral("ADMIN_USER_NOT_EXISTS");
inline const QString kvsErrUserNotExistsText = QStringLiteral("Пользователя не существует. Укажите другое значение.");

inline const QString kvsCaptchaHint = QStringLiteral("Нажмите, если не видно");
inline const QString kvsUnknownRegistrError = QStringLiteral("Во время регистрации произошла неизвестная ошибка.");

// A statement and the values its "$n" refer to (UTF-8, bound as the query binds bytes).
struct TkvUserStatement {
  QString SQL;
  QList<QByteArray> Params;
};

// The statements, each value bound in the order of the function's arguments.
TkvUserStatement BuildActivateSQL(const QString& login, const QString& code);
TkvUserStatement BuildPasswordMailSQL(const QString& email);
TkvUserStatement BuildPasswordChangeSQL(const QString& login, const QString& code, const QString& password);

// Runs a statement on the connection and answers the column "id" of its first row,
// empty when there is none. Server errors raise, translated by the connection.
QString ExecUserStatement(TkvConnection* connection, const TkvUserStatement& statement);

// Adds an error for `edit` when its text has no "@" or no "." after the first "@".
void CheckEMail(TkvErrorList* errors, TFr_kv_Edit* edit);
// The two passwords differ (both filled); the password is shorter than 6 characters.
void CheckPasswords(TkvErrorList* errors, TFr_kv_Edit* password, TFr_kv_Edit* confirmation);

// Keeps letters а-я, А-Я, a-z, A-Z, the digits and Backspace; any other character
// becomes 0, which drops the key.
void FilterLoginKey(QChar& key);
// Filters what reaches the edit: typed keys through FilterLoginKey, Ctrl+V and
// Shift+Ins dropped, and text put in any other way (the context menu's paste, drag and
// drop) stripped of the characters the filter drops.
void AttachLoginKeyFilter(TFr_kv_Edit* edit);
// Masks the edit's text with "*".
void SetPasswordMask(TFr_kv_Edit* edit);

// The captcha picture of the form's size, with its hint, centred in the row.
TkvImageControl* AddCaptchaImage(QWidget* parent, QBoxLayout* row, int width, int height);
// Draws a new captcha into the picture, empties the code field and answers the code.
QString NewCaptcha(TkvImageControl* picture, TFr_kv_Edit* codeEdit);
// When the typed code differs from `code` (exactly): a new picture and code first, then
// the error on the code field.
void CheckCaptcha(TkvErrorList* errors, TkvImageControl* picture, TFr_kv_Edit* codeEdit, QString& code);

// The column the rows of these forms stand in.
QVBoxLayout* NewFormLayout(QWidget* widget);
// A titled edit row added to the layout; `required` rows fail validation while empty.
TFr_kv_Edit* AddFormEdit(QWidget* parent, QBoxLayout* layout, const QString& name, const QString& title,
                         bool required);
// One title width for the rows: the widest title's.
void AlignFormTitles(std::initializer_list<TFr_kv_Edit*> rows);
// A dialog border of the client size given, grown where the rows need more at the
// font at hand.
void FixDialogSize(QWidget* form, int width, int height);
// Shows the list, when it has entries, in the error dialog (the chosen entry's control
// gets the focus); true when it is empty.
bool ShowFieldErrors(const QString& caption, TkvErrorList* errors);

// Information box with the application title.
void ShowInfoMessage(const QString& text);

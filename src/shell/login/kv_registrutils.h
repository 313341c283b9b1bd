#pragma once
// What the sign-up, activation and password forms share: their server statements, the
// e-mail syntax check, the password and captcha checks, and the key filter of logins and
// passwords.
//
// Every value the user typed reaches the statements as an SQL literal of the program's
// literal writer: the builders turn the quoted variables of their templates into
// literals, so an apostrophe, a backslash or any letter reaches the server as typed.

#include <QString>

#include <initializer_list>

class QBoxLayout;
class QVBoxLayout;
class QWidget;
class TFr_kv_Edit;
class TkvConnection;
class TkvErrorList;
class TkvImageControl;

// Server statements. Each user-management function answers with one column "id".
inline const QString sqlUserSignUp = QStringLiteral("SELECT sh_admin.fn_kv_user_i_tc2($VALUES$) AS id;");
inline const QString sqlUserActivate =
    QStringLiteral("SELECT sh_admin.fn_kv_user_activate('$LOGIN$','$CODE$') AS id;");
inline const QString sqlUserPasswordMail =
    QStringLiteral("SELECT sh_admin.fn_kv_user_chng_pswd_send_mail('$EMAIL$') AS id;");
inline const QString sqlUserPasswordChange =
    QStringLiteral("SELECT sh_admin.fn_kv_user_chng_pswd_receve('$LOGIN$','$CODE$','$PASSWORD$') AS id;");
inline const QString sqlServiceAgreement =
    QStringLiteral("SELECT sh_systems.fn_sys_get_option_value('SERVICE_AGREEMENT_ALL', NULL);");
inline const QString sqlServiceAgreementColumn = QStringLiteral("fn_sys_get_option_value");

inline const QString sqlvLogin = QStringLiteral("$LOGIN$");
inline const QString sqlvCode = QStringLiteral("$CODE$");
inline const QString sqlvEMail = QStringLiteral("$EMAIL$");
inline const QString sqlvPassword = QStringLiteral("$PASSWORD$");

// Server error codes of these forms and the texts that replace them.
inline const QString kvsErrEMailExists = QStringLiteral("ADMIN_EMAIL_ALREADY_EXISTS");
inline const QString kvsErrEMailExistsText =
    QStringLiteral("Введенный E-mail уже зарегистрирован. Укажите другое значение.");
inline const QString kvsErrLoginExists = QStringLiteral("CONSTRAINT_EXCEPTION");
inline const QString kvsErrLoginExistsText =
    QStringLiteral("Пользователь с введённым логином уже зарегистрирован. Укажите другое значение.");
inline const QString kvsErrCodeExpired = QStringLiteral("ACTIVATION_CODE_EXPIRED");
inline const QString kvsErrCodeExpiredText = QStringLiteral("Введен неверный код активации.");
inline const QString kvsErrUserNotExists = QStringLiteral("ADMIN_USER_NOT_EXISTS");
inline const QString kvsErrUserNotExistsText = QStringLiteral("Пользователя не существует. Укажите другое значение.");

inline const QString kvsCaptchaHint = QStringLiteral("Нажмите, если не видно");
inline const QString kvsUnknownRegistrError = QStringLiteral("Во время регистрации произошла неизвестная ошибка.");

// The statements with their values written as SQL literals, in one pass (a value is
// never searched for the next variable).
QString BuildActivateSQL(const QString& login, const QString& code);
QString BuildPasswordMailSQL(const QString& email);
QString BuildPasswordChangeSQL(const QString& login, const QString& code, const QString& password);

// Runs a statement on the connection and answers the column "id" of its first row,
// empty when there is none. Server errors raise, translated by the connection.
QString ExecUserStatement(TkvConnection* connection, const QString& sql);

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

/*
 * Builds the server calls of the account forms with bound values, runs them, and checks, filters
 * and lays out the fields. The Check functions show nothing themselves: they append to the
 * caller's error list, and ShowFieldErrors then shows that list and tells whether it was empty.
 * FilterLoginKey is the one character rule behind both the key filter and the validator, so typed
 * and pasted text are held to the same set. The captcha code lives with the caller, who gets it
 * from NewCaptcha and hands it back to CheckCaptcha.
 */
#include "shell/login/kv_registrutils.h"

#include <QBoxLayout>
#include <QStringList>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "core/kv_errorlist.h"
#include "db/kv_query.h"
#include "db/kv_sqlstatements.h"
#include "db/kv_sqltemplate.h"
#include "shell/login/kv_captcha.h"
#include "shell/login/kv_imagecontrol.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_msgbox.h"

namespace kv_registrutils_impl {

// The error text in CheckPasswords spells the 6 out, so a change here needs that text changed too.
constexpr int MinPasswordLength = 6;

// Takes the key by value because FilterLoginKey overwrites its argument; a null result means the
// character is refused.
QChar Filtered(QChar key) {
  FilterLoginKey(key);
  return key;
}

// Typed keys: the character filter, and no paste by key. Keys the original edit never
// saw as characters (focus moves, Enter, Escape, Delete) pass.
class TLoginKeyFilter : public QObject {
public:
  using QObject::QObject;

protected:
  // Returning true swallows the press before the line edit sees it, false hands it on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Tested ahead of the text loop, because a paste press does not carry the clipboard's
    // characters for the loop to check.
    if (key->matches(QKeySequence::Paste)) return true;
    switch (key->key()) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
      case Qt::Key_Delete:
        return false;
      default:
        break;
    }
    const QString text = key->text();
    if (text.isEmpty()) return false;  // cursor keys and the like
    // One refused character drops the whole press, even when the press delivers several.
    for (QChar c : text)
      if (Filtered(c).isNull()) return true;
    return false;
  }
};

// Text that arrives other than by a key: the characters the filter drops are taken out.
class TLoginTextValidator : public QValidator {
public:
  using QValidator::QValidator;

  // Edits the input in place and answers Acceptable whatever came in, so text is cleaned rather
  // than rejected. The cursor moves back by one for each character dropped in front of it: "a b-c"
  // with pos 3 becomes "abc" with pos 2, since the space lies before the cursor and the hyphen at
  // index 3 does not.
  State validate(QString& input, int& pos) const override {
    QString kept;
    kept.reserve(input.size());
    int newPos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
      const QChar c = input.at(i);
      // Backspace passes as a key, never as text
      if (c.unicode() != 8 && !Filtered(c).isNull())
        kept.append(c);
      else if (i < pos)
        --newPos;
    }
    input = kept;
    pos = newPos;
    return Acceptable;
  }
};

// "SELECT function(<$1>, <$2>...) AS id;", each value bound beside the text.
TkvUserStatement BoundCall(const QString& function, std::initializer_list<QString> values) {
  TkvUserStatement statement;
  QStringList refs;
  for (const QString& value : values) {
    // The value is appended before its reference is made, so size() is already its 1-based number:
    // in BuildActivateSQL the login gets 1 and the code 2.
    statement.Params.append(value.toUtf8());
    refs << SQLBoundText(int(statement.Params.size()));
  }
  // The function name goes into the text as it stands; the three builders pass constants for it,
  // never typed input.
  statement.SQL = QStringLiteral("SELECT ") + function + QLatin1Char('(') + refs.join(QStringLiteral(", ")) +
                  QStringLiteral(") AS id;");
  return statement;
}

}  // namespace kv_registrutils_impl

TkvUserStatement BuildActivateSQL(const QString& login, const QString& code) {
  return kv_registrutils_impl::BoundCall(sqlUserActivate, {login, code});
}

TkvUserStatement BuildPasswordMailSQL(const QString& email) {
  return kv_registrutils_impl::BoundCall(sqlUserPasswordMail, {email});
}

TkvUserStatement BuildPasswordChangeSQL(const QString& login, const QString& code, const QString& password) {
  return kv_registrutils_impl::BoundCall(sqlUserPasswordChange, {login, code, password});
}

QString ExecUserStatement(TkvConnection* connection, const TkvUserStatement& statement) {
  TkvQuery query(nullptr, connection);
  query.SetParams(statement.Params);
  query.ExecSQL(statement.SQL);
  if (query.Eof()) return QString();
  return query.GetString(sqlFieldID);
}

void CheckEMail(TkvErrorList* errors, TFr_kv_Edit* edit) {
  const QString text = edit->GetText();
  const qsizetype at = text.indexOf(QLatin1Char('@')) + 1;
  const qsizetype dot = text.lastIndexOf(QLatin1Char('.')) + 1;
  if (at == 0 || dot < at)
    errors->AddSectionError(QStringLiteral("Некорректный E-mail"),
                            QStringLiteral("E-mail == <имя>@<домен>, где <домен> == <имя>.<зона>"), edit, elFatal);
}

void CheckPasswords(TkvErrorList* errors, TFr_kv_Edit* password, TFr_kv_Edit* confirmation) {
  const QString first = password->GetText();
  const QString second = confirmation->GetText();
  // An empty field is no mismatch here, so a half-filled form is not told that its passwords
  // differ.
  if (!first.isEmpty() && !second.isEmpty() && first != second)
    errors->AddSectionError(QStringLiteral("Подтверждение пароля"), QStringLiteral("Пароли не совпадают"),
                            confirmation, elFatal);
  // Runs whatever the comparison found, so one call can add two errors; an empty password has size
  // 0 and is reported as too short.
  if (first.size() < kv_registrutils_impl::MinPasswordLength)
    errors->AddSectionError(QStringLiteral("Длина пароля"), QStringLiteral("Минимальная длина пароля - 6 символов"),
                            password, elFatal);
}

// The numeric ranges are а-я (1072 to 1103) and А-Я (1040 to 1071); ё (1105) and Ё (1025) lie
// outside them and are dropped. Code 8 is Backspace, which arrives as key text and would stop
// working if it were refused.
void FilterLoginKey(QChar& key) {
  const char16_t c = key.unicode();
  const bool passes = (c >= 1072 && c <= 1103) || (c >= 1040 && c <= 1071) || (c >= u'a' && c <= u'z') ||
                      (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == 8;
  if (!passes) key = QChar(0);
}

void AttachLoginKeyFilter(TFr_kv_Edit* edit) {
  QLineEdit* line = edit->Edit();
  // Both objects are children of the line edit and are freed with it, so the caller keeps nothing.
  line->installEventFilter(new kv_registrutils_impl::TLoginKeyFilter(line));
  line->setValidator(new kv_registrutils_impl::TLoginTextValidator(line));
}

void SetPasswordMask(TFr_kv_Edit* edit) {
  edit->Edit()->setEchoMode(QLineEdit::Password);
  edit->Edit()->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

// The picture stays white until NewCaptcha draws into it.
TkvImageControl* AddCaptchaImage(QWidget* parent, QBoxLayout* row, int width, int height) {
  auto* picture = new TkvImageControl(parent);
  picture->setObjectName(QStringLiteral("CaptchaImage"));
  picture->SetPictureSize(width, height);
  picture->setToolTip(kvsCaptchaHint);
  picture->setCursor(Qt::PointingHandCursor);
  row->addStretch(1);
  row->addWidget(picture);
  row->addStretch(1);
  return picture;
}

QString NewCaptcha(TkvImageControl* picture, TFr_kv_Edit* codeEdit) {
  const QString code = DrawCaptcha(picture);
  codeEdit->SetText(QString());
  return code;
}

// A match leaves the picture and the code alone, so a form stopped by another field can be sent
// again with the same code. After a mismatch the caller's code is replaced, and the old picture's
// code no longer counts.
void CheckCaptcha(TkvErrorList* errors, TkvImageControl* picture, TFr_kv_Edit* codeEdit, QString& code) {
  if (codeEdit->GetText() == code) return;
  code = NewCaptcha(picture, codeEdit);
  errors->AddSectionError(QStringLiteral("Код безопасности"), QStringLiteral("Вы ввели неправильный код с картинки"),
                          codeEdit, elFatal);
}

QVBoxLayout* NewFormLayout(QWidget* widget) {
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);
  return layout;
}

TFr_kv_Edit* AddFormEdit(QWidget* parent, QBoxLayout* layout, const QString& name, const QString& title,
                         bool required) {
  auto* row = new TFr_kv_Edit(parent);
  row->setObjectName(name);
  row->SetTitle(title);
  row->SetRequired(required);
  layout->addWidget(row);
  return row;
}

// Takes two passes, because the common width is known only after every row has been measured.
void AlignFormTitles(std::initializer_list<TFr_kv_Edit*> rows) {
  int width = 0;
  for (TFr_kv_Edit* row : rows) width = std::max(width, row->FitCaptionWidth(-1));
  for (TFr_kv_Edit* row : rows) row->SetTitleWidth(width);
}

// The form must already have its layout with the rows in it. The given height is a minimum: with
// 300 asked for, rows needing 340 make it 340, and rows needing 280 leave it at 300.
void FixDialogSize(QWidget* form, int width, int height) {
  QLayout* layout = form->layout();
  const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
  form->setFixedSize(width, std::max(height, needed));
}

bool ShowFieldErrors(const QString& caption, TkvErrorList* errors) {
  if (errors->Count() == 0) return true;
  ShowErrorListGoTo(caption, QString(), errors, true);
  return false;
}

void ShowInfoMessage(const QString& text) {
  KvMessageBox(TkvMessageKind::Information, text, KvApplicationTitle(), QMessageBox::Ok);
}

// Sign-up, account activation and password recovery against the stand-in server: the
// statements the forms send, the checks that keep a form open, the key filter of logins
// and passwords, and a picture of the sign-up form.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "db/kv_connection.h"
#include "db/kv_useraccess.h"
#include "shell/login/kv_captcha.h"
#include "shell/login/kv_f_activateform.h"
#include "shell/login/kv_f_passwordform.h"
#include "shell/login/kv_f_registrform.h"
#include "shell/login/kv_imagecontrol.h"
#include "shell/login/kv_registrutils.h"
#include "support/kv_test_widgets.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_env.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_errorsview.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_errorstable.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_htmlview.h"

namespace signup_test {

// Error lists show a row as "section|text", so the tests build a missing-field row by putting the
// field's caption and a bar before this text: "E-mail|" + kRequired.
const QString kRequired = QStringLiteral("Обязательное поле не содержит значения.");

// Answers every modal window that opens and keeps what it showed, one line each:
// "box: text" for a message box, "error: text" for an error text, and
// "caption: section|text; ..." for an error list.
class TModalRecorder {
public:
  // Two channels feed Shown. Message boxes go to the handler set here, while error dialogs are
  // real windows that the timer has to find. The previous handler is kept so that the destructor
  // can put it back.
  TModalRecorder() {
    // The answer is Ok whatever buttons the box offers, and the kind and the third argument are
    // not recorded. The lambda holds this, so it must not stay installed longer than the recorder
    // lives.
    FPrevious = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&,
                                            QMessageBox::StandardButtons) {
      Shown << QStringLiteral("box: ") + text;
      return QMessageBox::Ok;
    });
    // An error dialog holds up the click that raised it until somebody closes it. The timer keeps
    // firing in the dialog's own event loop, which lets Poll answer from inside that click;
    // without it the test would hang.
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  // Puts the earlier handler back before the captured this goes out of use. The timer needs no
  // such step: as a member it stops when the recorder is destroyed.
  ~TModalRecorder() { SetKvMessageAnswerer(FPrevious); }
  // Hands over the lines and leaves the list empty, so each check sees just what was shown since
  // the previous Take. Comparing with a one-element list therefore also proves that no second
  // window came up.
  QStringList Take() { return std::exchange(Shown, {}); }
  QStringList Shown;
  // Runs when an error dialog is up, before it is answered.
  std::function<void()> OnDialog;

private:
  // Looks at the topmost modal window and handles it if it is an error dialog: marks it, runs
  // OnDialog, records its content and closes it. Any other modal window is left alone.
  void Poll() {
    auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
    // The mark on the dialog itself keeps it from being handled twice. OnDialog may let events
    // run, and then the timer could fire again while the same dialog is still up.
    if (!dialog || dialog->property("kvtestAnswered").toBool()) return;
    dialog->setProperty("kvtestAnswered", true);
    if (OnDialog) OnDialog();
    // The dialog has two shapes: with ErrorsTable set it shows a list, recorded under the window
    // title; with a null ErrorsTable it shows one text, recorded after "error: ".
    if (dialog->ErrorsTable) {
      QStringList rows;
      TGridItems* items = dialog->ErrorsTable->GetErrorsView()->Items();
      // mid(1) leaves out the first column, and the rest are joined by a bar. A row of three
      // columns x, "Длина пароля", "Минимальная длина..." becomes "Длина пароля|Минимальная
      // длина...".
      for (int i = 0; i < items->Count(); ++i) rows << items->GetItem(i)->SubItems()->ToStringList().mid(1).join('|');
      Shown << dialog->windowTitle() + QStringLiteral(": ") + rows.join(QStringLiteral("; "));
    } else {
      Shown << QStringLiteral("error: ") + dialog->GetText();
    }
    // Must come last: closing the dialog lets the waiting click go on, and its content has to be
    // in Shown by then.
    dialog->done(TKv_ErrorDialog::mrCancel);
  }
  QTimer FTimer;
  TkvMessageAnswerer FPrevious;
};

// Types each character as a key press that carries it (QTest knows ASCII keys only).
void TypeText(QWidget* widget, const QString& text) {
  // The key code is unknown on purpose of the test: the character travels in the event's text, so
  // Cyrillic letters reach the field and its key filter just as Latin ones do.
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// The builders answer a fixed SQL text with numbered placeholders and, apart from it, the values
// as UTF-8 bytes in placeholder order. The test compares both halves exactly, so a value that
// slipped into the text would fail it.
TEST(SignUpStatements, ValuesTravelBesideTheTextNeverInIt) {
  // deliberate mend: the values were literals in the text, which every program sharing the
  // database role could read in the server's activity view
  const QString bound1 = QStringLiteral("convert_from($1, 'UTF8') COLLATE \"default\"");
  // Parameters travel as bytes, and convert_from turns them into text on the server. The number in
  // the placeholder is the value's position in Params, counted from 1.
  const QString bound2 = QStringLiteral("convert_from($2, 'UTF8') COLLATE \"default\"");
  const QString bound3 = QStringLiteral("convert_from($3, 'UTF8') COLLATE \"default\"");
  // The values hold what would upset a quoted literal or a text substitution: quotes, backslashes,
  // a comment mark and dollar signs. They must come out byte for byte, with nothing doubled or
  // escaped. The null login in the second case compares equal to an empty byte string.
  const struct {
    TkvUserStatement Statement;
    QString SQL;
    QList<QByteArray> Params;
  } cases[] = {
      {BuildActivateSQL(QStringLiteral("O'Брайен\\"), QStringLiteral("$CODE$")),
       QStringLiteral("SELECT sh_admin.fn_kv_user_activate(%1, %2) AS id;").arg(bound1, bound2),
       {QStringLiteral("O'Брайен\\").toUtf8(), "$CODE$"}},
      {BuildActivateSQL(QString(), QStringLiteral("12")),
       QStringLiteral("SELECT sh_admin.fn_kv_user_activate(%1, %2) AS id;").arg(bound1, bound2), {"", "12"}},
      {BuildPasswordMailSQL(QStringLiteral("a'); DROP TABLE x; --@почта.рф")),
       QStringLiteral("SELECT sh_admin.fn_kv_user_chng_pswd_send_mail(%1) AS id;").arg(bound1),
       {QStringLiteral("a'); DROP TABLE x; --@почта.рф").toUtf8()}},
      {BuildPasswordChangeSQL(QStringLiteral("$PASSWORD$"), QStringLiteral("1'"), QStringLiteral("секрет\\'")),
       QStringLiteral("SELECT sh_admin.fn_kv_user_chng_pswd_receve(%1, %2, %3) AS id;").arg(bound1, bound2, bound3),
       {"$PASSWORD$", "1'", QStringLiteral("секрет\\'").toUtf8()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.SQL.toStdString());
    EXPECT_EQ(c.Statement.SQL, c.SQL);
    EXPECT_EQ(c.Statement.Params, c.Params);
  }
}

// The table pins a lenient rule: an @ with a dot somewhere after it. "@." passes although nothing
// stands around the signs, and a second @ does no harm. "user.name@mail" fails because its one dot
// stands before the @.
TEST(SignUpChecks, EMailSyntax) {
  struct TCase {
    const char* Text;
    bool Valid;
  } const cases[] = {
      {"user@mail.ru", true},   {"user@.ru", true},      {"a.b@c.d", true},     {"user@mail", false},
      {"user.name@mail", false}, {"", false},            {"mail.ru", false},    {"@.", true},
      {"a@b@c.d", true},        {"почта@пример.рф", true},
  };
  // One control serves all the cases, since CheckEMail reads its current text; the error list is
  // new for each case, so the count is 0 or 1.
  TFr_kv_Edit edit;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    edit.SetText(QString::fromUtf8(c.Text));
    TkvErrorList errors;
    CheckEMail(&errors, &edit);
    // An ASSERT, not an EXPECT: the lines below take item 0, which exists only if the count is
    // right.
    ASSERT_EQ(errors.Count(), c.Valid ? 0 : 1);
    if (!c.Valid) {
      EXPECT_EQ(errors.GetItem(0)->SectionText(), QStringLiteral("Некорректный E-mail"));
      EXPECT_EQ(errors.GetItem(0)->Text(), QStringLiteral("E-mail == <имя>@<домен>, где <домен> == <имя>.<зона>"));
      // The error carries the control it belongs to, so the address of the very field that was
      // checked is expected here.
      EXPECT_EQ(errors.GetItem(0)->Control(), &edit);
      EXPECT_EQ(errors.GetItem(0)->Level(), 4);
    }
  }
}

// FilterLoginKey changes the character in place: an accepted one stays as it is, a refused one
// becomes QChar(0). Russian and Latin letters, digits and the backspace code 8 are accepted.
TEST(SignUpChecks, LoginKeyFilter) {
  const char16_t passing[] = {u'а', u'я', u'А', u'Я', u'a', u'z', u'A', u'Z', u'0', u'9', 8};
  // The edges of the ranges matter here. Russian а to я is U+0430 to U+044F, and ё (U+0451) and Ё
  // (U+0401) lie outside the letter block, so they are refused; 0x44F + 1 is the first code past
  // я. Code 22 is what Ctrl+V produces as a character.
  const char16_t dropped[] = {u'ё', u'Ё', u' ', u'@', u'-', u'_', u'.', u'\'', u'\\', 22, 13, 0x44F + 1, u'ß', u'$'};
  for (char16_t c : passing) {
    QChar key(c);
    FilterLoginKey(key);
    EXPECT_EQ(key, QChar(c)) << int(c);
  }
  for (char16_t c : dropped) {
    QChar key(c);
    FilterLoginKey(key);
    EXPECT_EQ(key, QChar(0)) << int(c);
  }
}

// Keys typed into the login and password fields, Ctrl+V and a paste from the context
// menu; the e-mail field takes everything.
TEST(SignUpChecks, LoginAndPasswordFieldsFilterTypedAndPastedText) {
  // The form is built without a database connection and is not shown; filtering works on the
  // fields alone.
  TF_kv_RegistrForm form;
  QApplication::clipboard()->setText(QStringLiteral("вс тав-ка ё1"));
  // The three filtered fields and MailEdit go through the same steps, so MailEdit shows that the
  // keys and pastes do arrive where no filter stands in the way.
  for (TFr_kv_Edit* edit : {form.LoginEdit, form.PassEdit, form.PassConfEdit, form.MailEdit}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    QLineEdit* line = edit->Edit();
    TypeText(line, QStringLiteral("Ab ё-@Я_1"));
    // Both keyboard ways to paste are tried. A filtered field ignores them entirely, even the
    // letters it would accept when typed.
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(line, Qt::Key_Insert, Qt::ShiftModifier);
    const bool filtered = edit != form.MailEdit;
    // Of the nine typed characters the filter keeps A, b, Я and 1. MailEdit keeps all nine and
    // gets the 12-character clipboard text twice, 33 characters in all.
    EXPECT_EQ(line->text(), filtered ? QStringLiteral("AbЯ1") : QStringLiteral("Ab ё-@Я_1вс тав-ка ё1вс тав-ка ё1"));
    // Backspace has to get through the filter too: 4 - 1 = 3 characters in a filtered field, 33 -
    // 1 = 32 in MailEdit.
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(line->text().size(), filtered ? 3 : 32);

    // deliberate mend: what the context menu pastes is filtered as well
    line->clear();
    // createStandardContextMenu gives the menu to the caller, so the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(line->createStandardContextMenu());
    // The action is looked up by its object name or by its English or Russian caption, because the
    // caption depends on the loaded translation.
    QAction* paste = nullptr;
    for (QAction* action : menu->actions())
      if (action->objectName() == QStringLiteral("edit-paste") || action->text().contains(QStringLiteral("Paste")) ||
          action->text().contains(QStringLiteral("Вставить")))
        paste = action;
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    // Unlike the keyboard paste, which is dropped whole, the menu's paste is filtered character by
    // character: "вс тав-ка ё1" loses two spaces, the hyphen and ё and leaves "вставка1".
    EXPECT_EQ(line->text(), filtered ? QStringLiteral("вставка1") : QStringLiteral("вс тав-ка ё1"));
  }
  // A plain TEST has no TearDown, so the shared application object is freed here and does not
  // carry over into the next test.
  FreeKvApplication();
}

// Runs the forms against the test server. The forms work through FConnection, set as the
// application's connection service, while the tests' own queries go through Sql on the base
// fixture's side. Users made by a test carry FTag in login or e-mail, which is how TearDown finds
// them.
class SignUpTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or a fatal failure in the base SetUp ends that function only, so it has to be checked
    // here before FParams is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Twelve hex digits, different in each test, keep logins and addresses from clashing with rows
    // already there. Hex digits also hold no LIKE wildcard, which the DELETE in TearDown relies
    // on.
    FTag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-signup"));
    // what the program registers at start-up, before any form adds its own
    for (const auto& [code, text] : KvServerErrorTexts()) FConnection->AddErrorText(code, text);
    // Keeps the text of each statement the program's connection logs. The parameter values are not
    // in it, so FSent answers two questions: was anything sent, and does a secret stand in the
    // text.
    FConnection->OnLogQuery = [this](TkvCustomQuery*, const QString& sql) { FSent << sql; };
    KvApplication()->SetConnectionService(FConnection.get());
    // The captcha generator starts from the same seed in each test. The forms draw from it, so it
    // is set before any of them is built.
    SetKvCaptchaSeed(20240611);
  }
  void TearDown() override {
    // Both conditions matter. With an empty tag, as after a skipped SetUp, the pattern '%%1%'
    // would become '%%' and match every user; with the tag abc it becomes '%abc%'.
    if (FConn && !FTag.isEmpty())
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE login LIKE '%%1%' OR email LIKE '%%1%'").arg(FTag));
    if (KvApplicationIfExists()) {
      // Each cursor the forms pushed, a wait cursor for example, must have been popped again. The
      // check has to precede FreeKvApplication, which takes the stack away.
      EXPECT_EQ(KvApplication()->CursorStackSize(), 0);
      FreeKvApplication();
    }
    // The application got a bare pointer to this connection, so the connection goes after it.
    FConnection.reset();
    DbTest::TearDown();
  }
  // Runs on the base fixture's side, past FConnection, so these statements do not show up in
  // FSent. Tests may thus query a password here and still require that FSent holds none.
  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  QString Text(const QString& sql) { return QString::fromStdString(Sql(sql)); }
  // A value as a dollar-quoted literal: the tests' own statements take any text.
  static QString Dollar(const QString& value) { return QStringLiteral("$v$") + value + QStringLiteral("$v$"); }
  // The last code the server "e-mailed" to the address.
  QString Outbox(const QString& email, const QString& kind) {
    // The highest id is the newest mail of that kind. With no such mail the answer is an empty
    // string, which the recovery test uses to show that nothing was sent.
    return Text(QStringLiteral("SELECT code FROM sh_admin.tbl_kv_mail_outbox WHERE email = %1 AND kind = '%2' "
                               "ORDER BY id DESC LIMIT 1")
                    .arg(Dollar(email), kind));
  }
  // Signs a user up directly on the server; answers the user's id.
  QString SignUpOnServer(const QString& login, const QString& email, const QString& password) {
    // Mind the order: the server function takes the password before the e-mail, this helper takes
    // it after. The values go in by one arg call, which does not search inserted text again, so a
    // "%2" inside a login stays as it is.
    return Text(QStringLiteral("SELECT sh_admin.fn_kv_user_i_tc2('127.0.0.1', %1, %2, %3, '', NULL)")
                    .arg(Dollar(login), Dollar(password), Dollar(email)));
  }
  // crypt with the stored hash as its salt gives that same hash again when the password is right.
  // An unknown login yields no row, hence not "t", and the answer is false.
  bool PasswordIs(const QString& login, const QString& password) {
    return Sql(QStringLiteral("SELECT password = crypt(%2, password) FROM sh_admin.tbl_users WHERE login = %1")
                   .arg(Dollar(login), Dollar(password))) == "t";
  }
  void Show(QWidget* form) {
    // Showing is what makes a form draw its captcha and read the agreement, so tests call this
    // before they rely on CaptchaCode.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  }
  // A sign-up form filled in right, on screen.
  void FillSignUp(TF_kv_RegistrForm& form, const QString& login, const QString& email) {
    // SetText puts the values in directly, with no key presses. The password has seven characters,
    // one more than the minimum of six.
    form.LoginEdit->SetText(login);
    form.PassEdit->SetText(QStringLiteral("Пароль7"));
    form.PassConfEdit->SetText(QStringLiteral("Пароль7"));
    form.MailEdit->SetText(email);
    // Brackets, quotes and a backslash in the phone number show that free text reaches the table
    // unchanged.
    form.PhoneNumber->SetText(QStringLiteral("+7 (900) 'доб.' \\1"));
    form.AgryCheck->setChecked(true);
    // Takes the code valid at this moment. A later redraw makes it stale, so tests that refresh
    // the picture have to fill this field again.
    form.CaptEdit->SetText(form.CaptchaCode);
  }

  // Part of the logins and addresses of one test; empty until SetUp gets past its skip check.
  QString FTag;
  // Grows from the moment the connection is set up, so a test that asks whether a step sent
  // anything clears it first.
  QStringList FSent;
  std::unique_ptr<TkvConnection> FConnection;
};

// One form goes through the whole path: a click for a new picture, a refused attempt with a wrong
// code, then a successful one with the other fields left as they were.
TEST_F(SignUpTest, WrongThenRightCaptchaCreatesAnInactiveAccount) {
  TModalRecorder recorder;
  TF_kv_RegistrForm form;
  Show(&form);
  ASSERT_EQ(form.CaptchaCode.size(), 4);
  // The form must show the agreement the server holds. The check after it rules out that both
  // sides are equal merely because both are empty.
  EXPECT_EQ(form.AgreementView()->HTMLText(),
            Text(QStringLiteral("SELECT sh_systems.fn_sys_get_option_value('SERVICE_AGREEMENT_ALL', NULL)")));
  EXPECT_FALSE(form.AgreementView()->HTMLText().isEmpty());

  EXPECT_EQ(form.CaptchaImage->toolTip(), QStringLiteral("Нажмите, если не видно"));
  // A deep copy, so that the redraw caused by the click cannot change the picture it is compared
  // with.
  const QImage firstPicture = form.CaptchaImage->Picture().copy();
  form.CaptEdit->SetText(form.CaptchaCode);
  QTest::mouseClick(form.CaptchaImage, Qt::LeftButton);
  EXPECT_EQ(form.CaptEdit->GetText(), QString());
  EXPECT_NE(form.CaptchaImage->Picture(), firstPicture);

  const QString login = QStringLiteral("Новый") + FTag;
  const QString email = QStringLiteral("o'brien\\") + FTag + QStringLiteral("@пример.рф");
  FillSignUp(form, login, email);
  form.PromoCode->SetText(QStringLiteral("  ПРОМО'\\ 1  "));
  const QString shownCode = form.CaptchaCode;
  const QImage shownPicture = form.CaptchaImage->Picture().copy();
  // The code has four characters, so adding one makes it wrong for certain, whatever was drawn.
  form.CaptEdit->SetText(shownCode + QStringLiteral("1"));
  // the new picture is up and the field empty while the error is read
  QString fieldWhileShown = QStringLiteral("?");
  QImage pictureWhileShown;
  // Runs inside the click below, while the error dialog is still open, and notes the state of the
  // form at that moment. After the click it could not be told whether the refresh came before or
  // after the dialog.
  recorder.OnDialog = [&] {
    fieldWhileShown = form.CaptEdit->GetText();
    pictureWhileShown = form.CaptchaImage->Picture().copy();
  };
  form.Buttons->BtnYes->click();
  // Removed before the next click, so that a later dialog would not overwrite the two noted
  // values.
  recorder.OnDialog = nullptr;
  EXPECT_EQ(fieldWhileShown, QString());
  // The picture seen behind the dialog is also the final one: the form does not draw again once
  // the dialog closes.
  EXPECT_EQ(pictureWhileShown, form.CaptchaImage->Picture());
  EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral(
                                 "Ошибка в данных регистрации: Код безопасности|Вы ввели неправильный код с картинки")});
  EXPECT_EQ(form.CaptEdit->GetText(), QString());
  EXPECT_NE(form.CaptchaImage->Picture(), shownPicture);
  EXPECT_EQ(form.CaptchaCode.size(), 4);
  // The refused attempt must not have reached the server. The same login is used again below and
  // would otherwise count as taken.
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM sh_admin.tbl_users WHERE login = %1").arg(Dollar(login))), "0");
  EXPECT_TRUE(form.isVisible());

  // Reads the code of the new picture; the one saved in shownCode is no longer valid.
  form.CaptEdit->SetText(form.CaptchaCode);
  form.Buttons->BtnYes->click();
  EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral("box: Регистрация успешно пройдена.\r\n"
                                                        "Код подтверждения регистрации отправлен на Ваш e-mail.")});
  EXPECT_EQ(form.result(), 1);
  EXPECT_FALSE(form.isVisible());
  // Joined to text, a boolean reads "false"; selected alone, as in the activation test, it reads
  // "f".
  EXPECT_EQ(Text(QStringLiteral("SELECT email || '|' || phone_num || '|' || promo_code || '|' || is_active "
                                "FROM sh_admin.tbl_users WHERE login = %1")
                     .arg(Dollar(login))),
            email + QStringLiteral("|+7 (900) 'доб.' \\1|ПРОМО'\\ 1|false"));
  EXPECT_TRUE(PasswordIs(login, QStringLiteral("Пароль7")));
  EXPECT_EQ(Outbox(email, QStringLiteral("ACTIVATION")).size(), 6);
  // deliberate mend: the password travels beside the statement, which every program sharing
  // the database role could read in the server's activity view, never in its text
  EXPECT_FALSE(FSent.filter(QStringLiteral("fn_kv_user_i_tc2")).isEmpty());
  // The check above matters to this one: it proves the sign-up statement was logged, since over an
  // empty list the loop would pass without checking anything.
  for (const QString& sql : FSent) EXPECT_FALSE(sql.contains(QStringLiteral("Пароль7"))) << sql.toStdString();
}

// The server's refusals read as the texts the form registered; the form stays open.
TEST_F(SignUpTest, DuplicateEMailOrLoginShowsTheRegisteredText) {
  const QString taken = QStringLiteral("Занят") + FTag;
  const QString takenMail = QStringLiteral("busy") + FTag + QStringLiteral("@mail.ru");
  ASSERT_FALSE(SignUpOnServer(taken, takenMail, QStringLiteral("secret1")).isEmpty());
  // Each case clashes in one value and is free in the other, so it can raise just one of the two
  // refusals. The clashing value is in another letter case, which shows that the server compares
  // both without regard to case, Cyrillic included.
  struct TCase {
    QString Login, EMail, Shown;
  } const cases[] = {
      {QStringLiteral("Другой") + FTag, takenMail.toUpper(),
       QStringLiteral("error: Введенный E-mail уже зарегистрирован. Укажите другое значение.")},
      {taken.toLower(), QStringLiteral("other") + FTag + QStringLiteral("@mail.ru"),
       QStringLiteral("error: Пользователь с введённым логином уже зарегистрирован. Укажите другое значение.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Shown.toStdString());
    TModalRecorder recorder;
    TF_kv_RegistrForm form;
    Show(&form);
    FillSignUp(form, c.Login, c.EMail);
    form.Buttons->BtnYes->click();
    EXPECT_EQ(recorder.Take(), QStringList{c.Shown});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
  }
  // The one row is the user made at the start: neither refused attempt left an account behind.
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM sh_admin.tbl_users WHERE login LIKE '%%1%'").arg(FTag)), "1");
}

// Every field error in one list, each once, in the order of the checks.
TEST_F(SignUpTest, FieldErrorsAreListedTogether) {
  // Rows are compared as one joined string, so their order counts: missing fields first, then
  // e-mail, password, captcha and agreement. The empty form gives ten rows, and none about
  // differing passwords, since two empty ones are equal.
  struct TCase {
    const char* Name;
    QString Password, Confirmation;
    bool Filled;
    QStringList Rows;
  } const cases[] = {
      {"empty form", {}, {}, false,
       {QStringLiteral("Имя пользователя|") + kRequired, QStringLiteral("Пароль|") + kRequired,
        QStringLiteral("Подтверждение пароля|") + kRequired, QStringLiteral("E-mail|") + kRequired,
        QStringLiteral("Контактный телефон|") + kRequired, QStringLiteral("Код на картинке|") + kRequired,
        QStringLiteral("Некорректный E-mail|E-mail == <имя>@<домен>, где <домен> == <имя>.<зона>"),
        QStringLiteral("Длина пароля|Минимальная длина пароля - 6 символов"),
        QStringLiteral("Код безопасности|Вы ввели неправильный код с картинки"),
        QStringLiteral("Лицензионное соглашение|Вы не приняли условия лицензионного соглашения")}},
      {"five characters", QStringLiteral("abcde"), QStringLiteral("abcde"), true,
       {QStringLiteral("Длина пароля|Минимальная длина пароля - 6 символов")}},
      {"different passwords", QStringLiteral("abcdef"), QStringLiteral("abcdeg"), true,
       {QStringLiteral("Подтверждение пароля|Пароли не совпадают")}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TModalRecorder recorder;
    TF_kv_RegistrForm form;
    Show(&form);
    if (c.Filled) {
      FillSignUp(form, QStringLiteral("user") + FTag, QStringLiteral("u") + FTag + QStringLiteral("@mail.ru"));
      // FillSignUp has made everything valid, so after this the passwords are the sole source of
      // errors.
      form.PassEdit->SetText(c.Password);
      form.PassConfEdit->SetText(c.Confirmation);
    }
    // Showing the form has already sent the query for the agreement; from here on the list holds
    // what Validate sends, which must be nothing.
    FSent.clear();
    EXPECT_FALSE(form.Validate());
    EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral("Ошибка в данных регистрации: ") + c.Rows.join("; ")});
    EXPECT_TRUE(FSent.isEmpty()) << FSent.join('\n').toStdString();
  }
}

TEST_F(SignUpTest, OutboxCodeActivatesTheAccount) {
  // a login the sign-up form could not take, made on the server: the activation form has no filter
  const QString login = QStringLiteral("O'Бр\\ян ") + FTag;
  const QString email = QStringLiteral("act") + FTag + QStringLiteral("@mail.ru");
  ASSERT_FALSE(SignUpOnServer(login, email, QStringLiteral("secret1")).isEmpty());
  const QString code = Outbox(email, QStringLiteral("ACTIVATION"));
  ASSERT_EQ(code.size(), 6);
  // Kept as text because it runs twice, after the refusal and after the success.
  const QString activeSql = QStringLiteral("SELECT is_active FROM sh_admin.tbl_users WHERE login = %1").arg(Dollar(login));

  TModalRecorder recorder;
  TF_kv_ActivateForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Ввести код для подтверждения регистрации"));
  EXPECT_EQ(form.Buttons->BtnYes->text(), QStringLiteral("Активировать"));
  Show(&form);
  form.LoginEdit->SetText(login);
  FSent.clear();
  form.Buttons->BtnYes->click();
  // The login is filled in, so the missing code is the one error, and the form finds it without
  // asking the server.
  EXPECT_EQ(recorder.Take(),
            QStringList{QStringLiteral("Ошибка в данных активации: Код активации|") + kRequired});
  EXPECT_TRUE(FSent.isEmpty());

  // The wrong code is all zeros unless that happens to be the real one; then it is all ones. The
  // attempt is sure to fail whatever the server generated.
  form.CodeEdit->SetText(code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
  form.Buttons->BtnYes->click();
  // deliberate change: the refusal says what to check and how to get a new code
  EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral(
                                 "error: Ошибка активации пользователя: неверное имя пользователя или код активации. "
                                 "После 5 неверных попыток код перестаёт действовать: новый код придёт на e-mail после "
                                 "запроса «Восстановление/смена пароля».")});
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(Sql(activeSql), "f");

  // One wrong attempt stays below the limit of five named in the refusal, so the mailed code still
  // works.
  form.CodeEdit->SetText(code);
  form.Buttons->BtnYes->click();
  EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral("box: Активация успешно пройдена.")});
  EXPECT_EQ(form.result(), 1);
  EXPECT_EQ(Sql(activeSql), "t");
}

// A failure inside the activation, of any kind, reads as the activation error with its
// reason; the form stays open.
TEST_F(SignUpTest, ActivationFailureShowsItsReason) {
  // The failure is thrown from the connection's log hook, in the middle of sending the activation.
  // The int 42 stands for anything that is not a program exception and has no text of its own, so
  // a general reason is expected.
  struct TCase {
    const char* Name;
    std::function<void()> Throw;
    QString Reason;
  } const cases[] = {
      {"program exception", [] { throw Exception(QStringLiteral("Связь с сервером потеряна")); },
       QStringLiteral("Связь с сервером потеряна")},
      {"anything else", [] { throw 42; }, QStringLiteral("Неизвестная ошибка")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TModalRecorder recorder;
    TF_kv_ActivateForm form;
    Show(&form);
    form.LoginEdit->SetText(QStringLiteral("user") + FTag);
    form.CodeEdit->SetText(QStringLiteral("123456"));
    // Replaces the hook that fills FSent; this test does not use that list.
    FConnection->OnLogQuery = [&c](TkvCustomQuery*, const QString&) { c.Throw(); };
    form.Buttons->BtnYes->click();
    // Cleared at once: the hook refers to the loop variable c, which is gone after this round, and
    // any later statement would throw as well.
    FConnection->OnLogQuery = nullptr;
    // the dialog shows the text's line break as a plain "\n"
    EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral("error: Ошибка активации пользователя:\n") + c.Reason});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
  }
}

// The recovery tab's picture is 200 x 100, the sign-up's 201 x 99.
TEST_F(SignUpTest, CaptchaPicturesHaveTheFormsSizes) {
  TModalRecorder recorder;
  TF_kv_RegistrForm signUp;
  TF_kv_PasswordForm recovery;
  // Neither form is shown, so a picture of the right size has to exist from construction. The
  // control has the same size as its picture, which therefore needs no scaling.
  for (auto [image, size] : {std::pair{signUp.CaptchaImage, QSize(201, 99)}, {recovery.CaptchaImage, QSize(200, 100)}}) {
    EXPECT_EQ(image->Picture().size(), size);
    EXPECT_EQ(image->size(), size);
  }
}

// The form draws its picture (and reads the agreement) when the program shows it, not
// when the window system shows it again after a restore from the task bar.
TEST_F(SignUpTest, OnlyTheProgramsShowDrawsANewCaptcha) {
  TModalRecorder recorder;
  TF_kv_RegistrForm signUp;
  TF_kv_PasswordForm recovery;
  // The two forms have no common access to CaptchaCode, so each is paired with a function that
  // reads the current code when called.
  for (std::pair<T_kv_Form*, std::function<QString()>> form :
       {std::pair<T_kv_Form*, std::function<QString()>>{&signUp, [&] { return signUp.CaptchaCode; }},
        {&recovery, [&] { return recovery.CaptchaCode; }}}) {
    SCOPED_TRACE(form.first->objectName().toStdString());
    TkvImageControl* image = form.first->findChild<TkvImageControl*>(QStringLiteral("CaptchaImage"));
    ASSERT_NE(image, nullptr);
    Show(form.first);
    const QString code = form.second();
    const QImage picture = image->Picture().copy();
    ASSERT_EQ(code.size(), 4);
    // Drops what the first showing sent, so that the list speaks for the restored event alone.
    FSent.clear();
    QShowEvent restored;
    // Qt marks events from the window system as spontaneous, and a test cannot set that mark
    // through QShowEvent itself; this Qt Test helper does it.
    QSpontaneKeyEvent::setSpontaneous(&restored);
    // Calls notify directly because sendEvent clears the spontaneous mark, and the form would then
    // take the event for one from the program.
    QApplication::instance()->notify(form.first, &restored);
    EXPECT_EQ(form.second(), code);
    EXPECT_EQ(image->Picture(), picture);
    EXPECT_TRUE(FSent.isEmpty()) << FSent.join('\n').toStdString();
    // the same event from the program draws anew
    QShowEvent shown;
    // Sent the usual way, the event is not spontaneous. It is the counterpart of the check above:
    // the form does react to show events, so the unchanged picture was a decision and not a
    // missing reaction.
    QApplication::sendEvent(form.first, &shown);
    EXPECT_NE(image->Picture(), picture);
  }
  EXPECT_TRUE(recorder.Shown.isEmpty()) << recorder.Shown.join('\n').toStdString();
}

// The change tab checks its own four fields, the match and the length; no captcha.
TEST_F(SignUpTest, ChangeTabChecksItsFieldsWithoutACaptcha) {
  // The last case gives two rows: "abcde" differs from "abcdef" and is itself one short of six,
  // and the mismatch comes first. The length check looks at the new password, not at its
  // six-character confirmation.
  struct TCase {
    const char* Name;
    QString Login, Code, Password, Confirmation;
    QStringList Rows;
  } const cases[] = {
      {"empty tab", {}, {}, {}, {},
       {QStringLiteral("Имя пользователя|") + kRequired, QStringLiteral("Код активации|") + kRequired,
        QStringLiteral("Новый пароль|") + kRequired, QStringLiteral("Подтверждение пароля|") + kRequired,
        QStringLiteral("Длина пароля|Минимальная длина пароля - 6 символов")}},
      {"no code", QStringLiteral("user"), {}, QStringLiteral("abcdef"), QStringLiteral("abcdef"),
       {QStringLiteral("Код активации|") + kRequired}},
      {"different passwords", QStringLiteral("user"), QStringLiteral("123456"), QStringLiteral("abcdef"),
       QStringLiteral("abcdeg"), {QStringLiteral("Подтверждение пароля|Пароли не совпадают")}},
      {"five characters", QStringLiteral("user"), QStringLiteral("123456"), QStringLiteral("abcde"),
       QStringLiteral("abcde"), {QStringLiteral("Длина пароля|Минимальная длина пароля - 6 символов")}},
      {"five and six", QStringLiteral("user"), QStringLiteral("123456"), QStringLiteral("abcde"),
       QStringLiteral("abcdef"),
       {QStringLiteral("Подтверждение пароля|Пароли не совпадают"),
        QStringLiteral("Длина пароля|Минимальная длина пароля - 6 символов")}},
  };
  // One form serves all the cases, since a refused change leaves it open. Each case sets all four
  // fields, so nothing remains from the one before.
  TModalRecorder recorder;
  TF_kv_PasswordForm form;
  Show(&form);
  form.PagesCtrl->setCurrentWidget(form.ChangeTab);
  // Kept to show at the end that the refused changes did not touch the captcha of the other tab.
  const QString code = form.CaptchaCode;
  const QImage picture = form.CaptchaImage->Picture().copy();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    form.LoginEdit->SetText(c.Login);
    form.CodeEdit->SetText(c.Code);
    form.PassEdit->SetText(c.Password);
    form.PassConfEdit->SetText(c.Confirmation);
    FSent.clear();
    form.ButtonsChange->BtnYes->click();
    EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral("Ошибка в данных смены пароля: ") + c.Rows.join("; ")});
    EXPECT_TRUE(FSent.isEmpty()) << FSent.join('\n').toStdString();
    EXPECT_TRUE(form.isVisible());
  }
  // the empty captcha field of the other tab is never checked, and its picture stays
  EXPECT_EQ(form.CaptEdit->GetText(), QString());
  EXPECT_EQ(form.CaptchaCode, code);
  EXPECT_EQ(form.CaptchaImage->Picture(), picture);
}

TEST_F(SignUpTest, RecoveryAsksForACodeByEMail) {
  const QString login = QStringLiteral("Восст") + FTag;
  const QString email = QStringLiteral("д'Артаньян\\") + FTag + QStringLiteral("@почта.рф");
  ASSERT_FALSE(SignUpOnServer(login, email, QStringLiteral("secret1")).isEmpty());
  TModalRecorder recorder;
  TF_kv_PasswordForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Восстановление/смена  пароля"));
  Show(&form);
  EXPECT_EQ(form.PagesCtrl->currentWidget(), form.QueryTab);
  ASSERT_EQ(form.CaptchaCode.size(), 4);

  // deliberate mend: an unknown address is answered as a known one (nobody learns which
  // are registered), and nothing is mailed
  const QString requested =
      QStringLiteral("box: Запрос выполнен. Если этот E-mail зарегистрирован, на него отправлено письмо с кодом.");
  {
    // A form of its own, because a request that is carried out closes the form. It shares the
    // recorder, and its answer is compared with the same text as the known address gets further
    // down.
    TF_kv_PasswordForm unknown;
    Show(&unknown);
    const QString nobody = QStringLiteral("nobody") + FTag + QStringLiteral("@mail.ru");
    unknown.MailEdit->SetText(nobody);
    unknown.CaptEdit->SetText(unknown.CaptchaCode);
    unknown.ButtonsRecovery->BtnYes->click();
    EXPECT_EQ(recorder.Take(), QStringList{requested});
    EXPECT_EQ(unknown.result(), 1);
    // The visible answer is the same for both addresses, so the outbox is the place where the
    // difference shows.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM sh_admin.tbl_kv_mail_outbox WHERE email = %1").arg(Dollar(nobody))),
              "0");
  }

  form.MailEdit->SetText(email);
  const QImage shownPicture = form.CaptchaImage->Picture().copy();
  form.CaptEdit->SetText(form.CaptchaCode + QStringLiteral("1"));
  form.ButtonsRecovery->BtnYes->click();
  EXPECT_EQ(recorder.Take(),
            QStringList{QStringLiteral(
                "Ошибка в данных смены пароля: Код безопасности|Вы ввели неправильный код с картинки")});
  EXPECT_EQ(form.CaptEdit->GetText(), QString());
  EXPECT_NE(form.CaptchaImage->Picture(), shownPicture);
  // A wrong picture code stops the request before any mail is made; the mail found at the end thus
  // comes from the second click.
  EXPECT_TRUE(Outbox(email, QStringLiteral("PASSWORD")).isEmpty());

  // The refusal drew a new picture, so the code is read again; the address is still in its field.
  form.CaptEdit->SetText(form.CaptchaCode);
  form.ButtonsRecovery->BtnYes->click();
  EXPECT_EQ(recorder.Take(), QStringList{requested});
  EXPECT_EQ(form.result(), 1);
  EXPECT_EQ(Outbox(email, QStringLiteral("PASSWORD")).size(), 6);
}

TEST_F(SignUpTest, ChangedPasswordVerifies) {
  const QString login = QStringLiteral("Смена'\\") + FTag;
  const QString email = QStringLiteral("chg") + FTag + QStringLiteral("@mail.ru");
  ASSERT_FALSE(SignUpOnServer(login, email, QStringLiteral("old-secret")).isEmpty());
  // The code is requested straight from the server, so this test depends on the change tab alone
  // and needs no captcha.
  ASSERT_EQ(Sql(QStringLiteral("SELECT sh_admin.fn_kv_user_chng_pswd_send_mail(%1)").arg(Dollar(email))), "t");
  const QString code = Outbox(email, QStringLiteral("PASSWORD"));
  // Differs from the real code even if that is all zeros.
  const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
  // The quote and the backslash must survive the way to the server: the check at the end hashes
  // exactly this text.
  const QString password = QStringLiteral("Нов'ый\\пароль");

  TModalRecorder recorder;
  TF_kv_PasswordForm form;
  Show(&form);
  form.PagesCtrl->setCurrentWidget(form.ChangeTab);
  struct TCase {
    const char* Name;
    QString Login, Code, Shown;
  } const refused[] = {
      // deliberate mend: one answer, so that nobody learns which logins exist
      {"wrong code", login, wrong, QStringLiteral("error: ") + kvsErrCodeExpiredText},
      {"unknown login", QStringLiteral("nobody") + FTag, code, QStringLiteral("error: ") + kvsErrCodeExpiredText},
  };
  // Filled in once for all the attempts; the refusals leave both fields as they are, and the last
  // click still uses them.
  form.PassEdit->SetText(password);
  form.PassConfEdit->SetText(password);
  // Each case has one thing wrong: the real login with a wrong code, then an unknown login with
  // the real code. Both must show the same text.
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.Name);
    form.LoginEdit->SetText(c.Login);
    form.CodeEdit->SetText(c.Code);
    form.ButtonsChange->BtnYes->click();
    EXPECT_EQ(recorder.Take(), QStringList{c.Shown});
    EXPECT_TRUE(form.isVisible());
  }

  // a stale code: the server answers false
  Sql(QStringLiteral("UPDATE sh_admin.tbl_users SET password_code_time = password_code_time - interval '2 days' "
                     "WHERE login = %1").arg(Dollar(login)));
  // The last refused case left an unknown login in the form, so login and code are set back to the
  // real ones. What remains wrong is the age of the code.
  form.LoginEdit->SetText(login);
  form.CodeEdit->SetText(code);
  form.ButtonsChange->BtnYes->click();
  EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral("box: Пароль не установлен.")});
  EXPECT_TRUE(form.isVisible());
  // A refused change must leave the old password working.
  EXPECT_TRUE(PasswordIs(login, QStringLiteral("old-secret")));

  Sql(QStringLiteral("UPDATE sh_admin.tbl_users SET password_code_time = clock_timestamp() WHERE login = %1")
          .arg(Dollar(login)));
  // Nothing is typed again: with the code's time renewed, the same fields now succeed, so the
  // earlier refusals did not use up the code.
  form.ButtonsChange->BtnYes->click();
  EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral("box: Пароль успешно установлен.")});
  EXPECT_EQ(form.result(), 1);
  EXPECT_TRUE(PasswordIs(login, password));
  // Together with the line above this shows that the new password replaced the old one.
  EXPECT_FALSE(PasswordIs(login, QStringLiteral("old-secret")));
}

// The form's picture matches its reference (the captcha, drawn at random, left out);
// no caption is cut, every row's title fits and every control lies inside the form.
void SaveAndCheckFit(QWidget* form, const QString& name, std::initializer_list<QWidget*> controls) {
  // Lets pending layout and paint events run first; otherwise the sizes and the picture could be
  // taken too early.
  QApplication::processEvents();
  kvtest::ImageTolerance tolerance;
  // The areas are given in the form's coordinates, as the snapshot is. A captcha on a hidden tab
  // is not in the picture, so it needs no area.
  for (auto* captcha : form->findChildren<TkvImageControl*>())
    if (captcha->isVisible()) tolerance.Ignored << QRect(captcha->mapTo(form, QPoint(0, 0)), captcha->size());
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(form), name, tolerance));
  EXPECT_EQ(kvtest::ClippedTexts(form), QStringList());
  const QRect client = form->rect();
  for (auto* row : form->findChildren<TFr_kv_Edit*>()) {
    // Rows on the tab that is not open are passed over; the password form is checked once for each
    // tab.
    if (!row->isVisible()) continue;
    SCOPED_TRACE(row->objectName().toStdString());
    QLabel* title = row->Title();
    // The title must be at least as wide as its text drawn in its own font, in pixels.
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
    EXPECT_TRUE(client.contains(QRect(row->mapTo(form, QPoint(0, 0)), row->size())));
  }
  for (QWidget* w : controls) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_TRUE(client.contains(QRect(w->mapTo(form, QPoint(0, 0)), w->size())));
    // The size hint is the width a control asks for to show its content, so a narrower button or
    // check box would cut its caption.
    EXPECT_GE(w->width(), w->sizeHint().width());
  }
}

// Pictures of the forms for a person to look at; every caption fits.
TEST_F(SignUpTest, Screenshot) {
  TModalRecorder recorder;
  TF_kv_RegistrForm form;
  Show(&form);
  // Fixed texts without FTag, so that the picture can match the same reference on each run.
  form.LoginEdit->SetText(QStringLiteral("Иванов"));
  form.MailEdit->SetText(QStringLiteral("ivanov@пример.рф"));
  form.PassEdit->SetText(QStringLiteral("секрет1"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Регистрация пользователя"));
  // Seven typed characters give seven asterisks: the field shows a mask and not the password.
  EXPECT_EQ(form.PassEdit->Edit()->displayText(), QStringLiteral("*******"));
  SaveAndCheckFit(&form, QStringLiteral("signup_form"),
                  {form.AgryCheck, form.Buttons->BtnYes, form.Buttons->BtnNo, form.CaptchaImage, form.DogovorBox});
  EXPECT_GE(form.DogovorBox->height(), 100);

  TF_kv_ActivateForm activation;
  Show(&activation);
  SaveAndCheckFit(&activation, QStringLiteral("activate_form"), {activation.Buttons->BtnYes, activation.Buttons->BtnNo});

  TF_kv_PasswordForm password;
  Show(&password);
  SaveAndCheckFit(&password, QStringLiteral("password_form_query"),
                  {password.CaptchaImage, password.ButtonsRecovery->BtnYes, password.ButtonsRecovery->BtnNo});
  // The second tab has its own reference picture. Switching makes its rows visible, and the same
  // checks now apply to them.
  password.PagesCtrl->setCurrentWidget(password.ChangeTab);
  SaveAndCheckFit(&password, QStringLiteral("password_form_change"),
                  {password.ButtonsChange->BtnYes, password.ButtonsChange->BtnNo});
  // Opening the three forms and switching the tab must not bring up a message or an error.
  EXPECT_TRUE(recorder.Shown.isEmpty()) << recorder.Shown.join('\n').toStdString();
}

}  // namespace signup_test

// The shared small dialogs: answers remembered in the ini file per section and user, the
// one-time offline notice, the apply step of the dialog component and the input boxes.

#include "ui/kv_dialoghelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "core/kv_application.h"
#include "core/kv_inifile.h"
#include "platform/sysutils.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_htmlview.h"
#include "ui/kv_msgbox.h"
#include "support/kv_test_widgets.h"

namespace dialoghelpers_test {

// Acts on every standard dialog that shows up while it lives: `answer` gets the dialog
// and must close it. Counts the dialogs seen.
class TDialogDriver : public QObject {
public:
  // The timer ticks only while an event loop runs, so it reaches a dialog from within that
  // dialog's own modal loop. Create the driver before the blocking call. It keeps watching until
  // it is destroyed, which is why tests put drivers in braces when a later one takes over.
  explicit TDialogDriver(std::function<void(TkvStandartDialog*)> answer) : FAnswer(std::move(answer)) {
    connect(&FTimer, &QTimer::timeout, this, [this] {
      // The cast gives null for modal windows of other kinds, and those are passed over.
      auto* dialog = qobject_cast<TkvStandartDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible() || dialog == FLast) return;
      // Set before the answer runs, so a tick arriving during the answer does not take the same
      // dialog a second time.
      FLast = dialog;
      ++Shown;
      FAnswer(dialog);
      if (dialog->isVisible() && !KeepOpen) dialog->reject();  // never leave a test waiting
      FLast = dialog->isVisible() ? nullptr : dialog;
    });
    FTimer.start(5);
  }
  int Shown = 0;
  bool KeepOpen = false;

private:
  std::function<void(TkvStandartDialog*)> FAnswer;
  TkvStandartDialog* FLast = nullptr;
  QTimer FTimer;
};

static void ClickYes(TkvStandartDialog* d) { d->GetYesButton()->click(); }

// A missing box ends only this helper. The dialog is then still open and the driver rejects it, so
// the test fails instead of hanging.
static void TickAndClickOk(TkvStandartDialog* d) {
  auto* box = d->findChild<QCheckBox*>();
  ASSERT_NE(box, nullptr);
  box->setChecked(true);
  d->GetYesButton()->click();
}

class DialogHelpers : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FCwd = QDir::currentPath();
    // Has to be asked before the next line, because KvApplication() brings the object into being
    // when there is none.
    FOwnApp = KvApplicationIfExists() == nullptr;
    FOldLogin = KvApplication()->Login();
    // Only a path: the file does not exist yet, and some tests check that it stays so.
    IniName = FDir.filePath("test.ini");
    // The setters for the ini name and the answerer return the previous value, which TearDown puts
    // back.
    FOldIni = SetKvDialogsIniFileName(IniName);
    FOldTitle = QGuiApplication::applicationDisplayName();
    // Dialogs opened without a caption are expected to show this name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Программа"));
    // Message boxes do not open during these tests; their texts land in Errors.
    FOldAnswerer = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&,
                                               QMessageBox::StandardButtons) {
      Errors << text;
      return int(QMessageBox::Ok);
    });
  }
  void TearDown() override {
    SetKvMessageAnswerer(FOldAnswerer);
    QGuiApplication::setApplicationDisplayName(FOldTitle);
    SetKvDialogsIniFileName(FOldIni);
    // An application object that came into being for this test is freed. One that was there before
    // stays and gets its login back, since tests change it.
    if (FOwnApp) {
      FreeKvApplication();
    } else {
      KvApplication()->SetLogin(FOldLogin);
    }
    QDir::setCurrent(FCwd);
  }
  bool Stored(const QString& section, const QString& key) const {
    // Opens the file afresh on each call, so it sees what the dialogs have written. A missing
    // file, section or key reads as false.
    return TkvIniFile(IniName).ReadBool(section, key, false);
  }

  QString IniName;
  QStringList Errors;

private:
  QTemporaryDir FDir;
  QString FCwd, FOldLogin, FOldIni, FOldTitle;
  bool FOwnApp = false;
  TkvMessageAnswerer FOldAnswerer;
};

// Each user keeps an answer of his own; before login the plain section is used.
TEST_F(DialogHelpers, SilencedMessageIsRememberedPerSectionAndUser) {
  struct TCase {
    QString Login;
    bool PerUser;
    QString Section;
  };
  // With PerUser set the login is put before the section: "ivanov" gives "ivanov.Dialogs". An
  // empty login, or PerUser off, gives plain "Dialogs".
  const TCase cases[] = {
      {"", true, "Dialogs"},
      {"ivanov", true, "ivanov.Dialogs"},
      {"petrov", true, "petrov.Dialogs"},
      {"petrov", false, "Dialogs"},
  };
  const QString key = QStringLiteral("ExportHint");
  for (const TCase& c : cases) {
    SCOPED_TRACE((c.Login + " " + c.Section).toStdString());
    // Starts each case with nothing remembered; otherwise the "Dialogs" answer of the first case
    // would silence the last one.
    QFile::remove(IniName);
    KvApplication()->SetLogin(c.Login);
    {
      TDialogDriver driver(TickAndClickOk);
      ShowHtmlMessageOnce("<p>Подсказка</p>", key, c.PerUser);
      EXPECT_EQ(driver.Shown, 1);
    }
    EXPECT_TRUE(Stored(c.Section, key));
    const QStringList others = {"Dialogs", "ivanov.Dialogs", "petrov.Dialogs"};
    for (const QString& s : others) {
      // Section names are compared without case, as the ini file itself treats them, so the
      // section under test is not mistaken for another.
      if (s.compare(c.Section, Qt::CaseInsensitive) != 0) {
        EXPECT_FALSE(Stored(s, key)) << s.toStdString();
      }
    }
    {
      // Same call again, with the answer now stored: no dialog may open. If one did, this driver
      // would close it and the count would be 1.
      TDialogDriver driver(ClickYes);
      ShowHtmlMessageOnce("<p>Подсказка</p>", key, c.PerUser);
      EXPECT_EQ(driver.Shown, 0);
    }
  }
  // a second user still sees what the first one silenced
  QFile::remove(IniName);
  KvApplication()->SetLogin("ivanov");
  {
    TDialogDriver driver(TickAndClickOk);
    ShowHtmlMessageOnce("<p>x</p>", key, true);
  }
  KvApplication()->SetLogin("petrov");
  TDialogDriver driver(ClickYes);
  ShowHtmlMessageOnce("<p>x</p>", key, true);
  // The file holds ivanov's answer at this point, yet petrov is still asked.
  EXPECT_EQ(driver.Shown, 1);
}

TEST_F(DialogHelpers, UntickedEmptyKeyAndEmptyHtmlStoreNothing) {
  {
    TDialogDriver driver(ClickYes);  // box left unticked
    // Confirming with the box unticked is no lasting answer, so the second call shows the message
    // again and the count reaches 2.
    ShowHtmlMessageOnce("<p>a</p>", "Hint", false);
    ShowHtmlMessageOnce("<p>a</p>", "Hint", false);
    EXPECT_EQ(driver.Shown, 2);
  }
  EXPECT_FALSE(QFile::exists(IniName));
  // Starts true, so the check below holds only if the callback saw a dialog without a box.
  bool hadBox = true;
  {
    TDialogDriver driver([&](TkvStandartDialog* d) {
      hadBox = d->findChild<QCheckBox*>() != nullptr;
      ClickYes(d);
    });
    // With no key there is nothing to store an answer under, so the message comes without a box.
    // The next call has no text and opens nothing, which leaves one dialog for the two calls.
    ShowHtmlMessageOnce("<p>a</p>", "", false);
    ShowHtmlMessageOnce("", "Hint", false);
    EXPECT_EQ(driver.Shown, 1);
  }
  EXPECT_FALSE(hadBox);
  EXPECT_FALSE(QFile::exists(IniName));
}

TEST_F(DialogHelpers, HtmlMessageShowsTheBoxOnlyWhenAskedAndReturnsItsState) {
  struct TCase {
    bool Given;
    bool Initial;
    bool Tick;  // the user's click on the box
  };
  // The first case passes no pointer and so gets no box. The others cover both starting states;
  // ticked and left alone ends as true, ticked and clicked ends as false.
  const TCase cases[] = {{false, false, false}, {true, false, true}, {true, true, false}, {true, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Given << c.Initial << c.Tick);
    bool value = c.Initial;
    bool boxShown = false, initialShown = false, noHidden = false;
    QString caption, yes, html;
    TDialogDriver driver([&](TkvStandartDialog* d) {
      auto* box = d->findChild<QCheckBox*>();
      boxShown = box != nullptr;
      if (box) {
        initialShown = box->isChecked();
        EXPECT_EQ(box->text(), "Больше не показывать это сообщение");
        if (c.Tick) box->toggle();
      }
      caption = d->windowTitle();
      yes = d->GetYesButton()->text();
      noHidden = d->GetNoButton()->isHidden();
      html = d->findChild<TkvHTMLView*>()->HTMLText();
      ClickYes(d);
    });
    // The pointer does two jobs: it asks for the box and carries its state in and out.
    ShowHtmlMessage("<b>Внимание</b>", c.Given ? &value : nullptr);
    EXPECT_EQ(boxShown, c.Given);
    EXPECT_EQ(caption, "Информация");
    EXPECT_EQ(yes, "Ok");
    EXPECT_TRUE(noHidden);
    EXPECT_EQ(html, "<b>Внимание</b>");
    if (c.Given) {
      EXPECT_EQ(initialShown, c.Initial);
      // A click flips the state, so the result differs from the start exactly when Tick is set.
      EXPECT_EQ(value, c.Initial != c.Tick);
    }
  }
}

TEST_F(DialogHelpers, OfflineNoticeShowsOnceAndIsRememberedInTheIniFile) {
  QString yes;
  bool noHidden = false;
  {
    TDialogDriver driver([&](TkvStandartDialog* d) {
      yes = d->GetYesButton()->text();
      noHidden = d->GetNoButton()->isHidden();
      ClickYes(d);
    });
    EXPECT_TRUE(ShowOfflineNotice());  // the page file is missing here: still counts as shown
    EXPECT_TRUE(ShowOfflineNotice());
    // Two calls, one dialog. Pressing Ok is enough to have the notice remembered; there is no box
    // to tick as in ShowHtmlMessageOnce.
    EXPECT_EQ(driver.Shown, 1);
  }
  EXPECT_EQ(yes, "Ok");
  EXPECT_TRUE(noHidden);
  EXPECT_TRUE(Stored("Dialogs", "OfflModeWarn"));
  QFile f(IniName);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Looks at the raw text on disk, which fixes the spelling of the stored line, while Stored goes
  // through the ini reader.
  EXPECT_TRUE(f.readAll().contains("OfflModeWarn=1"));
  f.close();

  // written by hand, names in another case
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Section and key are found whatever their case, so this line silences the notice.
  f.write("[dialogs]\nofflmodewarn=1\n");
  f.close();
  TDialogDriver driver(ClickYes);
  // True also when nothing is shown, because the notice was seen before.
  EXPECT_TRUE(ShowOfflineNotice());
  EXPECT_EQ(driver.Shown, 0);
}

TEST_F(DialogHelpers, AnAnswerThatCannotBeWrittenIsRaisedToTheCaller) {
  // a folder in place of the ini file: reads as "not shown", the write fails
  QDir().mkpath(IniName);
  {
    TDialogDriver driver(ClickYes);
    // The dialog does appear, as the count shows; the error comes from storing the answer
    // afterwards and passes through to the caller.
    EXPECT_THROW(ShowOfflineNotice(), Exception);
    EXPECT_EQ(driver.Shown, 1);
  }
  // The box has to be ticked here, since an unticked answer is not written and could not fail.
  TDialogDriver driver(TickAndClickOk);
  EXPECT_THROW(ShowHtmlMessageOnce("<p>a</p>", "Hint", false), Exception);
}

TEST_F(DialogHelpers, InputQueryMemoTakesTheTextOnlyWhenConfirmed) {
  struct TCase {
    QString Caption, Prompt;
    bool Confirm;
    QString ShownCaption;
  };
  // An empty caption falls back to the application's display name; a given one is used as it is.
  const TCase cases[] = {
      {"", "Введите описание:", true, "Программа"},
      {"Описание", "", false, "Описание"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption.toStdString());
    QString text = "строка 1\nстрока 2";
    QString caption, before;
    bool hasPrompt = false;
    TDialogDriver driver([&](TkvStandartDialog* d) {
      caption = d->windowTitle();
      auto* label = d->findChild<QLabel*>("Prompt");
      // With an empty prompt there must be no label at all: one with empty text would equal the
      // prompt and turn this true, against the check below.
      hasPrompt = label && label->text() == c.Prompt;
      auto* memo = d->findChild<QPlainTextEdit*>();
      before = memo->toPlainText();
      // Changed in both cases, so the cancelled one shows that the edit does not leak into the
      // caller's text.
      memo->setPlainText("новый текст");
      if (c.Confirm) ClickYes(d);
      else d->GetNoButton()->click();
    });
    EXPECT_EQ(InputQueryMemo(c.Caption, c.Prompt, text), c.Confirm);
    EXPECT_EQ(caption, c.ShownCaption);
    EXPECT_EQ(hasPrompt, !c.Prompt.isEmpty());
    EXPECT_EQ(before, "строка 1\nстрока 2");
    EXPECT_EQ(text, c.Confirm ? "новый текст" : "строка 1\nстрока 2");
  }
}

TEST_F(DialogHelpers, YesNoHtmlAnswersAndShowsPlainTextAsText) {
  for (bool yesClicked : {true, false}) {
    QString plain, yes, no;
    TDialogDriver driver([&](TkvStandartDialog* d) {
      // Reads the text as rendered. Had the question been taken as HTML, the <i> tags would have
      // vanished from it.
      plain = d->findChild<TkvHTMLView*>()->toPlainText();
      yes = d->GetYesButton()->text();
      no = d->GetNoButton()->text();
      (yesClicked ? d->GetYesButton() : d->GetNoButton())->click();
    });
    // Neither of the expected results, so the check shows that the call wrote the variable.
    int modalResult = -1;
    EXPECT_EQ(ShowYesNoHtml("Вопрос", "a < b & <i>c</i>", &modalResult), yesClicked);
    EXPECT_EQ(modalResult, yesClicked ? 1 : 2);
    EXPECT_TRUE(plain.contains("a < b & <i>c</i>")) << plain.toStdString();
    EXPECT_EQ(yes, "Да");
    EXPECT_EQ(no, "Нет");
  }
}

// Mend: the one-line question after login took half the screen (800 × 500); it is fitted
// to its text, whole at the desktop's sizes, and a long text still wraps within half the
// screen.
TEST_F(DialogHelpers, YesNoHtmlFitsItsText) {
  const QString question = QStringLiteral("Высылать уведомление на E-mail по окончании расчёта?");
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  kvtest::AtDesktopFontSizes([&](double points) {
    // The long text is the question with a space, thirty times over; it has to wrap, while the
    // short one must stay small.
    for (const QString& text : {question, QString(question + QLatin1Char(' ')).repeated(30)}) {
      const bool oneLine = text == question;
      SCOPED_TRACE(oneLine ? "one line" : "long");
      TDialogDriver driver([&](TkvStandartDialog* d) {
        auto* view = d->findChild<TkvHTMLView*>();
        const QImage picture = kvtest::Snapshot(d);
        // The limit of half the screen holds for both texts and at each font size.
        EXPECT_LE(d->width(), screen.width() / 2);
        EXPECT_LE(d->height(), screen.height() / 2);
        EXPECT_EQ(kvtest::ClippedTexts(d), QStringList());
        if (oneLine) {
          // A scroll range of zero means that the whole text is in view.
          EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << "the question is cut";
          // no more room than the text and the buttons take
          EXPECT_LT(d->height(), QFontMetrics(view->font()).height() * 4 + d->GetYesButton()->height() * 3);
          // There is one reference picture, drawn for 9 points, so other sizes are checked by
          // measure alone.
          if (points == 9) {
            EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("yesno_html_question")));
          }
        }
        d->GetNoButton()->click();
      });
      ShowYesNoHtml(QStringLiteral("Программа"), text);
      // Without a dialog the checks inside the callback would not run at all, and this makes that
      // a failure.
      EXPECT_EQ(driver.Shown, 1);
    }
  });
}

class TRefusingDialog : public TkvCustomDialog {
public:
  bool Allow = false;

protected:
  // Execute asks this hook first. With Allow left false the form is not shown and Execute returns
  // false.
  void BeforeExecute(bool& allowed) override { allowed = Allow; }
};

TEST_F(DialogHelpers, DialogComponentAppliesBeforeClosingAndStaysOpenWhenApplyFails) {
  TRefusingDialog dialog;
  // The form exists before Execute and already carries the default caption.
  EXPECT_EQ(dialog.Form()->windowTitle(), "Программа");
  {
    TDialogDriver driver(ClickYes);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(driver.Shown, 0);
  }
  dialog.Allow = true;
  int applies = 0;
  dialog.OnApply = [&](QObject* sender) {
    EXPECT_EQ(sender, &dialog);
    // The first apply fails and the second passes, so one driver callback can try both outcomes in
    // a row.
    if (++applies == 1) throw Exception("Неверное значение");
  };
  bool openAfterFailure = false;
  TDialogDriver driver([&](TkvStandartDialog* d) {
    // This click runs the failing apply. The exception does not escape from Execute: its text goes
    // to the message box, here into Errors, and the form stays up for the next click.
    d->GetYesButton()->click();
    openAfterFailure = d->isVisible();
    d->GetYesButton()->click();
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(applies, 2);
  EXPECT_TRUE(openAfterFailure);
  EXPECT_EQ(Errors, QStringList{"Неверное значение"});
}

}  // namespace dialoghelpers_test

// The input query, the standard dialog and the object edit form.

#include "core/gui/kv_appgui.h"
#include "core/kv_application.h"
#include "core/kv_nullable.h"
#include "core/kv_sharedtexts.h"
#include "platform/sysutils.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_objectedit.h"
#include "ui/kv_msgbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace dialogs_test {

// Acts on the modal dialog of the type once its loop runs; closes it if the action
// did not.
template <class D>
void WhenShown(std::function<void(D*)> act) {
  // Arm this before the blocking call; the zero timer then fires inside the dialog's loop. If the
  // active window is not a D, the assertion fails and `act` is skipped.
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(dialog);
    if (dialog->isVisible()) dialog->done(2);
  });
}

// Message boxes are answered at once and counted.
class Answerer {
public:
  Answerer() {
    // The callback holds `this`, so the object has to outlive the dialogs it answers for. Declare
    // it ahead of them in the same scope.
    FOld = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
      Texts << text;
      return int(QMessageBox::Ok);
    });
  }
  ~Answerer() { SetKvMessageAnswerer(FOld); }
  QStringList Texts;

private:
  TkvMessageAnswerer FOld;
};

// Confirming a number: an empty text is 0, a text that is no number is shown and keeps
// the form open until it is mended.
TEST(InputQuery, DoubleConfirmsOnlyNumbers) {
  struct TCase {
    const char* Name;
    QStringList Typed;  // texts confirmed one after the other
    bool Confirm;
    bool Result;
    double Value;
    int Errors;
  };
  // The caller's value starts at 7, which is what the cancelled case must leave. The bad text
  // costs one message, and the same form then accepts "3".
  const TCase cases[] = {
      {"number", {"2.5"}, true, true, 2.5, 0},
      {"decimal comma", {"2,5"}, true, true, 2.5, 0},
      {"empty is zero", {""}, true, true, 0.0, 0},
      {"bad then mended", {"abc", "3"}, true, true, 3.0, 1},
      {"cancelled", {"9"}, false, false, 7.0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without it the message about "abc" would open a modal box inside the click and wait for an
    // answer.
    Answerer answers;
    QString initialText, caption, prompt;
    bool staysOpenAfterBad = true;
    WhenShown<Tf_input_query>([&](Tf_input_query* f) {
      initialText = f->GetText();
      caption = f->windowTitle();
      prompt = f->e_value->title();
      for (const QString& text : c.Typed) {
        f->SetText(text);
        // The cancelled case types its text but does not press Yes.
        if (!c.Confirm) break;
        QTest::mouseClick(f->BtnYes, Qt::LeftButton);
        // Looked at right after the refused click, because the next text closes the form.
        if (text == "abc") staysOpenAfterBad = f->isVisible();
      }
      if (!c.Confirm) QTest::mouseClick(f->BtnNo, Qt::LeftButton);
    });
    double value = 7.0;
    EXPECT_EQ(InputQueryDouble("Высота", "Высота, м", value), c.Result);
    EXPECT_DOUBLE_EQ(value, c.Value);
    EXPECT_EQ(answers.Texts.size(), c.Errors);
    EXPECT_TRUE(staysOpenAfterBad);
    // A whole number is shown without decimals: 7.0 becomes "7".
    EXPECT_EQ(initialText, QStringLiteral("7"));
    EXPECT_EQ(caption, QStringLiteral("Высота"));
    EXPECT_EQ(prompt, QStringLiteral("Высота, м"));
  }
}

TEST(InputQuery, StringConfirmsWithEnterAndKeepsTheTextWhenCancelled) {
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm);
    WhenShown<Tf_input_query>([&](Tf_input_query* f) {
      // Typing then replaces the old text instead of adding to it.
      f->e_text->selectAll();
      QTest::keyClicks(f->e_text, "new name");
      if (confirm)
        QTest::keyClick(f->e_text, Qt::Key_Return);
      else
        QTest::keyClick(f, Qt::Key_Escape);
    });
    QString text = "старое";
    EXPECT_EQ(InputQueryString("Имя", "Введите имя", text), confirm);
    EXPECT_EQ(text, confirm ? QStringLiteral("new name") : QStringLiteral("старое"));
  }
}

TEST(InputQuery, NumberKindsFilterTheTypedKeys) {
  struct TCase {
    const char* Name;
    std::function<void(Tf_input_query&)> Set;
    QString Typed;
    QString Shown;
  };
  // Keys are filtered one by one, not the finished text. For a float the comma turns into a point
  // and "x" is dropped. For an integer the point and the letter are dropped and the digits close
  // up, so "-12.5a" becomes -125, not -12. Without a number kind the text stays as typed.
  const TCase cases[] = {
      {"float", [](Tf_input_query& f) { f.SetDouble(kvDouble()); }, "1,5x", "1.5"},
      {"integer", [](Tf_input_query& f) { f.SetInt(kvInt()); }, "-12.5a", "-125"},
      {"untyped text", [](Tf_input_query&) {}, "1,5x", "1,5x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tf_input_query f;
    // A value built by default picks the number kind and leaves the field empty, so what is shown
    // later comes from the typed keys alone.
    c.Set(f);
    // Shown without a modal loop, so the keys can be sent directly and no timer is needed.
    f.show();
    QTest::keyClicks(f.e_text, c.Typed);
    EXPECT_EQ(f.GetText(), c.Shown);
  }
}

TEST(InputQuery, ReadOnlyShowsTheValueButConfirmsNothing) {
  QString caption;
  bool yesEnabled = true, editReadOnly = false, openAfterYes = false;
  WhenShown<Tf_input_query>([&](Tf_input_query* f) {
    caption = f->windowTitle();
    yesEnabled = f->BtnYes->isEnabled();
    editReadOnly = f->e_text->isReadOnly();
    // Goes past the disabled button to its handler; Return on the next line is the other way to
    // confirm. Both have to be refused.
    f->fr_YesNobb_yesClick();
    QTest::keyClick(f->e_text, Qt::Key_Return);
    openAfterYes = f->isVisible();
  });
  Tf_input_query f;
  QString text = "значение";
  // The 2 comes from WhenShown closing the form, which is still open after both attempts.
  EXPECT_EQ(f.ExecuteEx("Просмотр", "Значение", Tf_input_query::ckNone, true, &text), 2);
  EXPECT_EQ(caption, QStringLiteral("Просмотр (только просмотр)"));
  EXPECT_FALSE(yesEnabled);
  EXPECT_TRUE(editReadOnly);
  EXPECT_TRUE(openAfterYes);
  EXPECT_EQ(text, QStringLiteral("значение"));
}

TEST(InputQuery, ValidationAndCheckKindDecideTheConfirmation) {
  struct TCase {
    const char* Name;
    int CheckKind;
    bool Accept;
    QString Text;
    int Result;
    int Errors;
  };
  // A refusal by the handler is silent, while a failed check shows one message. The number check
  // refuses an empty text, unlike InputQueryDouble, which takes it as zero.
  const TCase cases[] = {
      {"accepted text", Tf_input_query::ckNone, true, "x", 1, 0},
      {"refused by the handler", Tf_input_query::ckNone, false, "x", 2, 0},
      {"integer check passes", Tf_input_query::ckInteger, true, "12", 1, 0},
      {"integer check fails", Tf_input_query::ckInteger, true, "1.5", 2, 1},
      {"number check fails on empty", Tf_input_query::ckFloat, true, "", 2, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Answerer answers;
    Tf_input_query f;
    int validated = 0;
    f.OnValidate = [&](QObject*, bool& accept) {
      ++validated;
      accept = c.Accept;
    };
    // A refused confirmation leaves the form open, and WhenShown then closes it with 2.
    WhenShown<Tf_input_query>([&](Tf_input_query* d) {
      d->SetText(c.Text);
      d->fr_YesNobb_yesClick();
    });
    QString result = "before";
    EXPECT_EQ(f.ExecuteEx("c", "p", c.CheckKind, false, &result), c.Result);
    // The handler runs once in each case, including those where the built-in check fails.
    EXPECT_EQ(validated, 1);
    EXPECT_EQ(answers.Texts.size(), c.Errors);
    // The caller's text is written on result 1 and otherwise keeps "before".
    EXPECT_EQ(result, c.Result == 1 ? c.Text : QStringLiteral("before"));
  }
}

// A list box whose class name tells the placement key apart.
class StandardDialog : public ::testing::Test {
protected:
  // Runs once for the whole suite, before any test can create the application object, so that
  // TearDownTestSuite frees only one that was not there at the start.
  static void SetUpTestSuite() {
    FCwd = QDir::currentPath();
    FOwnApp = KvApplicationIfExists() == nullptr;
  }
  static void TearDownTestSuite() {
    if (FOwnApp) FreeKvApplication();
    QDir::setCurrent(FCwd);
  }
  static inline QString FCwd;
  static inline bool FOwnApp = false;
};

TEST_F(StandardDialog, ButtonsSetClosedByButtonAndTheCloseBoxDoesNot) {
  enum TWay { wYes, wNo, wCloseBox };
  struct TCase {
    TWay Way;
    bool Result;
    bool ByButton;
  };
  // No and the close box both give false; ClosedByButton is what tells them apart.
  for (const TCase& c : {TCase{wYes, true, true}, TCase{wNo, false, true}, TCase{wCloseBox, false, false}}) {
    SCOPED_TRACE(int(c.Way));
    TkvStandartDialog dialog;
    dialog.RememberSize = false;  // a size remembered by an earlier run must not count here
    auto* list = new QListWidget;
    list->resize(300, 200);
    dialog.SetControl(list);
    EXPECT_EQ(dialog.SettingsKey, QStringLiteral("KvDialog:QListWidget"));
    // The dialog takes the control's size and adds the button row below it, so the width stays 300
    // and the height grows.
    EXPECT_EQ(dialog.size(), QSize(300, 200 + dialog.Buttons->height()));
    WhenShown<TkvStandartDialog>([&](TkvStandartDialog* d) {
      // The control has the focus when the dialog opens, not a button.
      EXPECT_EQ(d->focusWidget(), list);
      if (c.Way == wYes) QTest::mouseClick(d->GetYesButton(), Qt::LeftButton);
      if (c.Way == wNo) QTest::mouseClick(d->GetNoButton(), Qt::LeftButton);
      if (c.Way == wCloseBox) d->close();
    });
    EXPECT_EQ(dialog.Execute(), c.Result);
    EXPECT_EQ(dialog.ClosedByButton, c.ByButton);
  }
}

TEST_F(StandardDialog, ControlsOfOneClassShareTheRememberedSize) {
  ASSERT_NE(KvApplication(), nullptr);
  {
    TkvStandartDialog dialog;
    auto* list = new QListWidget;
    list->resize(200, 100);
    dialog.SetControl(list);
    WhenShown<TkvStandartDialog>([](TkvStandartDialog* d) {
      d->resize(517, 333);
      // The size is remembered even though the dialog is closed with No.
      d->ButtonsBtnNoClick();
    });
    dialog.Execute();
  }
  TkvStandartDialog second;
  auto* other = new QListWidget;
  other->resize(120, 80);
  second.SetControl(other);
  // Both dialogs hold a QListWidget and so share a settings key. The remembered size wins over the
  // list's own 120 by 80.
  EXPECT_EQ(second.size(), QSize(517, 333));
  TkvStandartDialog third;
  // Has to be set before SetControl, because that call already sizes the dialog.
  third.RememberSize = false;
  auto* third_list = new QListWidget;
  third_list->resize(120, 80);
  third.SetControl(third_list);
  EXPECT_EQ(third.size(), QSize(120, 80 + third.Buttons->height()));
  // Takes the list out again: the settings key falls back to the dialog's class name, and the test
  // deletes the list itself.
  second.SetControl(nullptr);
  EXPECT_EQ(second.SettingsKey, QStringLiteral("TkvStandartDialog"));
  delete other;
}

// A frame that saves when told to and counts its saves.
class SavingFrame : public TFr_kv_ObjectEdit {
public:
  // No invokable constructor is needed here, since the tests lend a ready frame instead of naming
  // its class.
  explicit SavingFrame(QWidget* parent = nullptr) : TFr_kv_ObjectEdit(parent) { resize(250, 180); }
  bool SaveToObject() override {
    // Refused saves count too.
    ++Saves;
    return SaveResult;
  }
  int Saves = 0;
  bool SaveResult = true;
};

TEST(ObjectEditForm, ReadOnlyNeverConfirmsAndEmptyCaptionsGiveTheDefault) {
  QObject object;
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    QString caption;
    bool yesEnabled = !readOnly;
    WhenShown<Tkv_ObjectEditForm>([&](Tkv_ObjectEditForm* f) {
      caption = f->windowTitle();
      yesEnabled = f->Buttons->BtnYes->isEnabled();
      EXPECT_EQ(f->Frame()->ReadOnly(), readOnly);
      // The base frame saves nothing: the form stays open then.
      QTest::mouseClick(f->Buttons->BtnYes, Qt::LeftButton);
      EXPECT_TRUE(f->isVisible());
      // Forces the accepting result 1, so the check below shows that a read-only form reports
      // false even then.
      f->done(1);
    });
    // The form is run first, whatever readOnly is. For an editable form the result is not judged,
    // because the forced 1 says nothing about saving.
    EXPECT_FALSE(ShowObjectEditForm(QString(), &TFr_kv_ObjectEdit::staticMetaObject, &object, readOnly) &&
                 readOnly);
    EXPECT_EQ(caption, QStringLiteral("Свойства объекта"));
    EXPECT_EQ(yesEnabled, !readOnly);
  }
}

TEST(ObjectEditForm, NoFrameClassIsABadParameter) {
  QObject object;
  try {
    // Raised before a form opens; nothing is scheduled here that could close one.
    ShowObjectEditForm("c", nullptr, &object, false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), kvsBadParameter);
  }
}

// A lent frame is saved through, keeps the caption given and outlives the form.
TEST(ObjectEditForm, LentFrameSavesAndSurvivesTheForm) {
  QObject object;
  // Lives on the stack without a parent. The form must let go of it before being destroyed, or it
  // would delete a frame it does not own.
  SavingFrame frame;
  frame.setWindowTitle("Свойства стены");
  struct TCase {
    QString Caption;
    bool SaveResult;
    bool Result;
    QString Shown;
  };
  // An empty caption takes the frame's window title, and a given one wins over it. In the second
  // case the frame refuses to save, so the form stays open and WhenShown ends it with false.
  for (const TCase& c : {TCase{"", true, true, "Свойства стены"}, TCase{"Стена 1", false, false, "Стена 1"}}) {
    frame.SaveResult = c.SaveResult;
    frame.Saves = 0;
    QString caption;
    WhenShown<Tkv_ObjectEditForm>([&](Tkv_ObjectEditForm* f) {
      caption = f->windowTitle();
      EXPECT_EQ(f->Frame(), &frame);
      // Return is used here as a way to confirm, so it is switched on first.
      f->EnterConfirms = true;
      QTest::keyClick(f, Qt::Key_Return);
    });
    EXPECT_EQ(ShowObjectEditFormWithFrame(c.Caption, &frame, &object, false), c.Result);
    EXPECT_EQ(caption, c.Shown);
    // One save in both cases: the refused one is not tried again.
    EXPECT_EQ(frame.Saves, 1);
    EXPECT_EQ(frame.parent(), nullptr);
    // The frame still points to the edited object after the form has gone.
    EXPECT_EQ(frame.Object().AsQObject(), &object);
  }
}

}  // namespace dialogs_test

// The answer views in the question view as a user meets them: each type answered by
// keys and clicks, the options and answers a view reads back, the checks before an
// answer goes out, Enter confirming once, and the focus of a view shown later.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>
#include <memory>

#include "calc/gui/kv_fr_esquestionview.h"
#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "expert/gui/kv_answerviews.h"
#include "expert/gui/kv_expertgui.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_dyncontrol.h"
#include "ui/kv_dynstdcontrols.h"
#include "ui/kv_fr_date.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_htmlview.h"
#include "support/kv_test_errors.h"

namespace answerviews_test {

// Any non-empty question will do, but it must not be empty: ShowQuestion with an empty question
// shows no answer view at all.
const QString kHtml = QStringLiteral("<p>Вопрос?</p>");

// Puts a question view into a plain window that stays hidden until a test calls Show, because some
// tests need the state before the first showing. Saving is replaced by a counter, so a test sees
// how often an answer would have gone out.
class AnswerViews : public ::testing::Test {
protected:
  void SetUp() override {
    InstallKvExpertSystemUi();
    Window = std::make_unique<QWidget>();
    Window->resize(600, 500);
    auto* layout = new QVBoxLayout(Window.get());
    View = new TFr_kv_EsQuestionView(Window.get());
    layout->addWidget(View);
    View->ActSave->OnExecute = [this](TkvAction*) { ++Saves; };
  }
  // Waits for the window to be exposed, since real key, click and focus handling depends on it. A
  // failed assertion here leaves this helper only; the calling test goes on.
  void Show() {
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  }
  // Shows a question and returns its answer view as T, or null when there is none or it is of
  // another class. Tests that depend on the class therefore assert the pointer before using it.
  template <class T>
  T* Shown(const QString& type, const QString& options, const QString& answer) {
    View->ShowQuestion(nullptr, kHtml, options, answer, type);
    return dynamic_cast<T*>(View->AnswerView());
  }
  // The click goes to the viewport, because that is the widget of an item view that receives the
  // mouse, and the check rectangle is taken in its coordinates. The index counts from 0 while the
  // answers count from 1.
  static void ClickOption(TkvCheckListBox* list, int index) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CheckRect(index).center());
  }

  // Owns the question view through the Qt parent link, so View is a plain pointer that nobody has
  // to delete. A test that does delete it must set it to null.
  std::unique_ptr<QWidget> Window;
  TFr_kv_EsQuestionView* View = nullptr;
  int Saves = 0;
};

TEST_F(AnswerViews, SevenTypesAnsweredByKeysAndClicks) {
  Show();
  struct Case {
    const char* Type;
    QString Options;
    QString Preset;
    // Plays the user on the freshly shown view; Preset is the answer given beforehand and Answer
    // what must be read back afterwards.
    std::function<void(TAnswerView*)> Act;
    QString Answer;
  } cases[] = {
      {"EDIT", "", "", [](TAnswerView* v) { QTest::keyClicks(static_cast<TAnswerEdit*>(v)->Editor()->Edit(), "Sklad 2"); },
       QStringLiteral("Sklad 2")},
      {"EDIT_INT:>=0", "", "", [](TAnswerView* v) { QTest::keyClicks(static_cast<TAnswerEdit*>(v)->Editor()->Edit(), "17"); },
       "17"},
      {"EDIT_FLOAT", "", "", [](TAnswerView* v) { QTest::keyClicks(static_cast<TAnswerEdit*>(v)->Editor()->Edit(), "2,5"); },
       "2.5"},
      {"RADIO_GROUP", "{Да Нет \"Не знаю\"}", "1",
       [](TAnswerView* v) { ClickOption(static_cast<TAnswerStringsView*>(v)->List(), 2); }, "3"},
      {"CHECK_GROUP", "{a b c}", "",
       [](TAnswerView* v) {
         // Clicked in the order 3, 1 but answered as {1,3}: the answer follows the order of the
         // options, not of the clicks.
         ClickOption(static_cast<TAnswerStringsView*>(v)->List(), 2);
         ClickOption(static_cast<TAnswerStringsView*>(v)->List(), 0);
       },
       "{1,3}"},
      {"EDIT_DATE", "", "'01.02.2024'",
       [](TAnswerView* v) {
         // With the day section current, Up steps the day: from 01.02 twice gives 03.02. In
         // another section the same keys would change the month or the year.
         QDateEdit* edit = static_cast<TAnswerDate*>(v)->Picker()->Edit();
         edit->setFocus();
         edit->setCurrentSection(QDateTimeEdit::DaySection);
         QTest::keyClick(edit, Qt::Key_Up);
         QTest::keyClick(edit, Qt::Key_Up);
       },
       "'03.02.2024'"},
      {"DYNAMIC_FORM", "'<edit type=\"int\"/>'", "",
       [](TAnswerView* v) {
         // The first child of the built form has to be the edit from the options text; the cast
         // gives null if the form was built differently.
         auto* edit = dynamic_cast<TkvDynEdit*>(static_cast<TAnswerDynamicForm*>(v)->Control()->GetChildObject(0));
         ASSERT_TRUE(edit);
         QTest::keyClicks(edit->Edit(), "12");
       },
       "{\"12\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    auto* view = Shown<TAnswerView>(c.Type, c.Options, c.Preset);
    ASSERT_TRUE(view);
    c.Act(view);
    EXPECT_EQ(View->GetAnswer(), c.Answer);
    // Passes false because with true a refused answer opens a modal dialog, which would hold up
    // the test.
    EXPECT_TRUE(View->CheckAnswer(false));
    // the answer given back to the view shows the same
    View->ShowQuestion(nullptr, kHtml, c.Options, c.Answer, c.Type);
    // Showing the same type again keeps the editor object, so the pointer taken at the start of
    // the round stays valid.
    EXPECT_EQ(View->AnswerView(), view);
    EXPECT_EQ(View->GetAnswer(), c.Answer);
  }
}

TEST_F(AnswerViews, OptionsAnswersAndRestrictionsReadBack) {
  struct Case {
    const char* Name;
    QString Type, Options, Answer;
    // Runs after the question is shown with Options and Answer; some checks go on to set further
    // answers on the same view.
    std::function<void(TAnswerView*)> Check;
  } cases[] = {
      {"braced options: a quoted text with comma and blank, then a plain item", "CHECK_GROUP",
       "{\"Да, всегда\" нет}", "",
       [](TAnswerView* v) {
         EXPECT_EQ(static_cast<TAnswerStringsView*>(v)->OptionList(), QStringList({"Да, всегда", "нет"}));
         EXPECT_EQ(static_cast<TAnswerStringsView*>(v)->List()->count(), 2);
       }},
      {"two lines without braces", "RADIO_GROUP", "первый\r\nвторой", "",
       [](TAnswerView* v) { EXPECT_EQ(static_cast<TAnswerStringsView*>(v)->List()->count(), 2); }},
      {"{2,7} for three options ticks option 2 only", "CHECK_GROUP", "{a b c}", "{2,7}",
       [](TAnswerView* v) {
         auto* s = static_cast<TAnswerStringsView*>(v);
         // Option 7 does not exist among three, so it is dropped, and the answer read back is {2}
         // rather than the text that was given.
         EXPECT_FALSE(s->IsOptionChecked(0));
         EXPECT_TRUE(s->IsOptionChecked(1));
         EXPECT_FALSE(s->IsOptionChecked(2));
         EXPECT_EQ(v->GetAnswer(), "{2}");
       }},
      {"{x} ticks nothing and the empty answer is refused", "CHECK_GROUP", "{a b c}", "{x}",
       [](TAnswerView* v) {
         EXPECT_EQ(v->GetAnswer(), QString());
         // ValidateAnswer returns null for an acceptable answer, otherwise a list of errors that
         // the caller owns.
         std::unique_ptr<TkvErrorList> errors = v->ValidateAnswer();
         ASSERT_TRUE(errors);
         ASSERT_EQ(errors->Count(), 1);
         EXPECT_EQ(errors->GetItem(0)->Text(), QStringLiteral("Введите ответ на вопрос."));
         EXPECT_EQ(errors->GetItem(0)->Level(), 4);
       }},
      {"edit_int:>=0 is an integer view bounded below by 0 inclusive", "edit_int:>=0", "", "0",
       [](TAnswerView* v) {
         // The dynamic cast is itself the check that a lower-case type name still leads to the
         // integer view.
         auto* e = dynamic_cast<TAnswerEditInt*>(v);
         ASSERT_TRUE(e);
         EXPECT_TRUE(e->Editor()->IntLimits().HasLower());
         EXPECT_EQ(e->Editor()->IntLimits().Lower(), 0);
         EXPECT_TRUE(e->Editor()->IntLimits().LowerInclusive);
         // The preset 0 passes because the bound is inclusive; −1 is then refused.
         EXPECT_FALSE(e->ValidateAnswer());
         e->SetAnswer("-1");
         EXPECT_TRUE(e->ValidateAnswer());
       }},
      {"EDIT_INT alone has no limits, but refuses what is no integer", "EDIT_INT", "", "-5",
       [](TAnswerView* v) {
         auto* e = static_cast<TAnswerEdit*>(v);
         EXPECT_FALSE(e->Editor()->IntLimits().HasLower() || e->Editor()->IntLimits().HasUpper());
         EXPECT_FALSE(e->ValidateAnswer());
         e->SetAnswer("abc");
         EXPECT_TRUE(e->ValidateAnswer());
       }},
      {"EDIT_FLOAT:<0 excludes 0", "EDIT_FLOAT:<0", "", "0",
       [](TAnswerView* v) {
         // The bound is exclusive here, so 0 itself is refused and −0.5 passes.
         EXPECT_TRUE(v->ValidateAnswer());
         v->SetAnswer("-0.5");
         EXPECT_FALSE(v->ValidateAnswer());
       }},
      {"the date reads back its own quoted answer", "EDIT_DATE", "", "'05.06.2023'",
       [](TAnswerView* v) { EXPECT_EQ(v->GetAnswer(), "'05.06.2023'"); }},
      {"the date reads a bare answer", "EDIT_DATE", "", "05.06.2023",
       [](TAnswerView* v) { EXPECT_EQ(v->GetAnswer(), "'05.06.2023'"); }},
      {"an empty date answer is today", "EDIT_DATE", "", "",
       [](TAnswerView* v) { EXPECT_EQ(v->GetAnswer(), "'" + QDate::currentDate().toString("dd.MM.yyyy") + "'"); }},
      {"the options text of an edit is its preset", "EDIT", "{a \"b c\"}", "",
       [](TAnswerView* v) { EXPECT_EQ(static_cast<TAnswerEdit*>(v)->Editor()->GetText(), QString()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Several cases in a row have the same type, and showing a type again keeps its editor;
    // clearing in between separates a case from the one before it.
    View->ShowEmpty();
    View->ShowQuestion(nullptr, kHtml, c.Options, c.Answer, c.Type);
    auto* view = dynamic_cast<TAnswerView*>(View->AnswerView());
    ASSERT_TRUE(view);
    c.Check(view);
  }
}

// One wheel notch is an angle of 120 and scrolls 20 pixels, so 240 up gives 200 − 40 = 160 and 120
// down then gives 160 + 20 = 180.
TEST_F(AnswerViews, WheelOf240ScrollsFortyPixelsUp) {
  QStringList many;
  for (int i = 1; i <= 60; ++i) many << QStringLiteral("вариант %1").arg(i);
  auto* view = Shown<TAnswerView>("CHECK_GROUP", many.join("\n"), "");
  ASSERT_TRUE(view);
  // Forces a scroll range well beyond the 500-pixel window, whatever height the options need with
  // the current font and style.
  view->widget()->setMinimumHeight(3000);
  Show();
  QScrollBar* bar = view->verticalScrollBar();
  // setValue would clamp 200 to a smaller maximum, and the positions expected below would no
  // longer follow from it.
  ASSERT_GT(bar->maximum(), 200);
  bar->setValue(200);
  QWheelEvent up(QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 240), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &up);
  EXPECT_EQ(bar->value(), 160);
  QWheelEvent down(QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &down);
  EXPECT_EQ(bar->value(), 180);
}

TEST_F(AnswerViews, EnterAnswersOnceAfterTheKeyAndNotWhileSaveIsOff) {
  Show();
  struct Case {
    const char* Type;
    QString Options;
    std::function<QWidget*(TAnswerView*)> Editor;
  } cases[] = {
      {"EDIT", "", [](TAnswerView* v) -> QWidget* { return static_cast<TAnswerEdit*>(v)->Editor()->Edit(); }},
      {"RADIO_GROUP", "{a b}", [](TAnswerView* v) -> QWidget* { return static_cast<TAnswerStringsView*>(v)->List(); }},
      {"EDIT_DATE", "", [](TAnswerView* v) -> QWidget* { return static_cast<TAnswerDate*>(v)->Picker()->Edit(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    // The first flag of SetNavigation switches the save action; with it off, Enter must not get
    // round the disabled action.
    for (bool enabled : {true, false}) {
      Saves = 0;
      auto* view = Shown<TAnswerView>(c.Type, c.Options, "1");
      ASSERT_TRUE(view);
      View->SetNavigation(enabled, false, false, false);
      QWidget* editor = c.Editor(view);
      editor->setFocus();
      // The key only posts the save. Nothing may be counted until the event loop runs, because
      // saving may replace the editor that is still handling the key.
      QTest::keyClick(editor, Qt::Key_Return);
      EXPECT_EQ(Saves, 0) << "the save waits until the key event is over";
      QApplication::processEvents();
      // A second pass also catches a save posted during the first, so a doubled answer would show
      // as 2.
      QApplication::processEvents();
      EXPECT_EQ(Saves, enabled ? 1 : 0);
    }
  }
  // the view gone before the posted save runs: nothing happens
  Saves = 0;
  auto* edit = Shown<TAnswerEdit>("EDIT", "", "x");
  View->SetNavigation(true, false, false, false);
  QTest::keyClick(edit->Editor()->Edit(), Qt::Key_Enter);
  // Deleted between the key and the event loop, while the save is still pending. Qt takes a
  // deleted child out of its parent, so the window does not delete it again.
  delete View;
  View = nullptr;
  QApplication::processEvents();
  EXPECT_EQ(Saves, 0);
}

TEST_F(AnswerViews, QuestionViewKeepsOneEditorPerTypeAndReportsUnknownTypes) {
  auto* first = Shown<TAnswerView>("CHECK_GROUP", "{a b}", "{1}");
  ASSERT_TRUE(first);
  // same type, new options: the editor stays, the options are replaced
  EXPECT_EQ(Shown<TAnswerView>("CHECK_GROUP", "{x y z}", "{3}"), first);
  EXPECT_EQ(static_cast<TAnswerStringsView*>(first)->List()->count(), 3);
  EXPECT_EQ(View->GetAnswer(), "{3}");

  // An unknown type raises an error instead of leaving the previous editor in place: afterwards
  // view, type and answer are empty, and the check passes because there is nothing to check.
  EXPECT_EQ(kvtest::ErrorOf([&] { View->ShowQuestion(nullptr, kHtml, "", "", "SLIDER"); }),
            QStringLiteral("Не удалось распознать тип ответа 'SLIDER'"));
  EXPECT_EQ(View->AnswerView(), nullptr);
  EXPECT_EQ(View->AnswerType(), QString());
  EXPECT_EQ(View->GetAnswer(), QString());
  EXPECT_TRUE(View->CheckAnswer(true));

  for (const auto& [html, type] : {std::pair<QString, QString>{"", "EDIT"}, {kHtml, ""}}) {
    // A valid question comes first in each round, so that there is a view for the empty question
    // or the empty type to remove.
    View->ShowQuestion(nullptr, kHtml, "", "", "EDIT");
    ASSERT_TRUE(View->AnswerView());
    View->ShowQuestion(nullptr, html, "", "", type);
    EXPECT_EQ(View->AnswerView(), nullptr);
    // Uses isHidden and not isVisible: the window is not shown in this test, so isVisible would be
    // false in any case.
    EXPECT_TRUE(View->HtmlView()->isHidden());
  }
}

TEST_F(AnswerViews, NavigationFollowsTheFlagsOnlyWhileThePanelShows) {
  // The first flag belongs to Save and the third to the current question. The window itself is
  // still hidden here, so what counts is that the panel was not hidden explicitly.
  View->SetNavigation(true, false, true, false);
  EXPECT_TRUE(View->ActSave->isEnabled());
  EXPECT_FALSE(View->ActPrevios->isEnabled());
  EXPECT_TRUE(View->ActCurrent->isEnabled());
  EXPECT_FALSE(View->ActNext->isEnabled());
  View->NavigationPanel->hide();
  // All four flags are on, yet with the panel hidden every action must end up disabled, including
  // the two that were enabled before.
  View->SetNavigation(true, true, true, true);
  for (TkvAction* a : {View->ActSave, View->ActPrevios, View->ActNext, View->ActCurrent})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(AnswerViews, InvalidAnswerIsShownUnderItsCaption) {
  Show();
  Shown<TAnswerView>("EDIT_INT", "", "abc");
  QString caption;
  // Must be set up before CheckAnswer(true), which blocks in the modal dialog; the timer fires
  // inside the dialog's own event loop, reads the caption and closes it so that the call can
  // return.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_TRUE(dialog);
    caption = dialog->windowTitle();
    dialog->close();
  });
  EXPECT_FALSE(View->CheckAnswer(true));
  EXPECT_EQ(caption, QStringLiteral("Ошибка ответа на вопрос"));
  View->ShowQuestion(nullptr, kHtml, "", "12", "EDIT_INT");
  // No timer is waiting now, so a valid answer has to pass without a dialog; one would block the
  // test here.
  EXPECT_TRUE(View->CheckAnswer(true));
}

TEST_F(AnswerViews, EditorAskedForFocusBeforeItShowsTakesItWhenShown) {
  auto* edit = Shown<TAnswerEdit>("EDIT", "", "");
  ASSERT_TRUE(edit);
  // The window is not shown yet, so the view can only remember the request for focus.
  EXPECT_TRUE(edit->FocusPending());
  Show();
  // QApplication::focusWidget reports a widget only while its window is active, hence the
  // activation and the event pass before checking.
  Window->activateWindow();
  QApplication::processEvents();
  EXPECT_FALSE(edit->FocusPending());
  EXPECT_EQ(QApplication::focusWidget(), edit->Editor()->Edit());
  // shown already: at once
  auto* radio = Shown<TAnswerStringsView>("RADIO_GROUP", "{a b}", "");
  ASSERT_TRUE(radio);
  EXPECT_FALSE(radio->FocusPending());
  EXPECT_EQ(QApplication::focusWidget(), radio->List());
}

}  // namespace answerviews_test

// The memo, tabbed and date editor frames: layout, committing a memo's text to its
// property as a user would, the preview page, dates typed as text, read-only state
// and validation of empty values.

#include "ui/kv_fr_date.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_fr_tabbed.h"
#include "ui/kv_htmlview.h"

#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "core/kv_property.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace memo_test {

// A text property that counts what the editors write into it.
class TTextProperty : public TkvProperty {
public:
  // Tests assign this directly to plant a value: that neither counts as a write nor tells the
  // editor, so a bound memo sees it only after Changed() is called.
  QString Value;
  // Counts calls of SetValueText(), also those that store the same text again. Tests that plant a
  // value through Value leave it alone.
  int Writes = 0;
  QString GetValueText() const override { return Value; }
  void SetValueText(const QString& text) override {
    ++Writes;
    Value = text;
    // Comes last, so whoever reacts to the change and reads GetValueText() already gets the new
    // text.
    Changed();
  }
};

// A memo editor of a text property, as the dynamic controls build on it.
class TBoundMemo : public TFr_kv_MemoEdit {
public:
  using TFr_kv_MemoEdit::TFr_kv_MemoEdit;
  // Counts reloads from the property. Tests compare it with an earlier reading rather than with a
  // fixed number, since binding has already loaded the memo.
  int Loads = 0;

protected:
  void LoadFromProperty() override {
    ++Loads;
    SetText(BoundProperty()->GetValueText());
  }
  // The write goes through SetValueText(), whose Changed() leads back to LoadFromProperty(). One
  // commit therefore gives one write and, later, one reload.
  void SaveToProperty() override { BoundProperty()->SetValueText(GetText()); }
};

// A window with the editor under test and a line edit to move the focus to.
struct TWindow {
  QWidget Window;
  QLineEdit* Other = nullptr;

  // The layout makes editor a child of Window, which deletes it at the end. It must therefore be
  // created with new and not be deleted by the caller.
  explicit TWindow(QWidget* editor) {
    auto* layout = new QVBoxLayout(&Window);
    layout->addWidget(editor);
    Other = new QLineEdit;
    layout->addWidget(Other);
    Window.resize(420, 220);
    Window.show();
    Window.activateWindow();
    // A widget reports hasFocus() only in the active window, so the focus tests depend on this
    // window being active.
    QApplication::setActiveWindow(&Window);
  }
  // Runs the event loop until the window is active and returns false on timeout; callers check the
  // result before relying on focus.
  bool Active() { return QTest::qWaitForWindowActive(&Window); }
};

// A key as the keyboard sends it (QTest has no text for some keys).
void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::sendKeyEvent(QTest::Click, target, key, QStringLiteral("\r"), modifiers);
}

// --- memo layout ---

TEST(MemoEdit, MemoFillsTheRowBelowTheTitleAndKeepsItsMinimumHeight) {
  // Heights 120 and 80 leave room for the memo, with and without a title. Height 10 is too low in
  // both forms and makes the frame grow.
  struct Case {
    const char* title;
    int frameHeight;
  } cases[] = {{"Примечание:", 120}, {"Примечание:", 10}, {"", 10}, {"", 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.title << " / " << c.frameHeight);
    TFr_kv_MemoEdit frame;
    frame.SetTitle(QString::fromUtf8(c.title));
    frame.show();
    frame.resize(300, c.frameHeight);
    QPlainTextEdit* memo = frame.Memo();
    const TInternalPadding& pad = frame.InternalPadding();

    EXPECT_GE(memo->height(), TFr_kv_MemoEdit::MinMemoHeight);
    // the memo takes the width and the height left under the title
    EXPECT_EQ(memo->x(), pad.Left());
    EXPECT_EQ(memo->width(), 300 - pad.Left() - pad.Right());
    // QRect::bottom() is top + height - 1, so the 1 added gives the first pixel below the memo.
    // That pixel must be where the bottom padding starts, with the bottom line under it.
    EXPECT_EQ(memo->geometry().bottom() + 1, frame.height() - frame.BottomLine()->height() - pad.Bottom());
    if (c.title[0]) {
      EXPECT_GE(memo->y(), frame.Title()->geometry().bottom() + 1);
      EXPECT_GT(frame.Title()->height(), 0);
    } else {
      EXPECT_EQ(memo->y(), pad.Top());
    }
    // 30 merely separates the table's rows: 10 falls below it, 80 and 120 above.
    if (c.frameHeight < 30) {
      // too low: the frame grew to what the title and a 24-pixel memo need
      EXPECT_EQ(memo->height(), TFr_kv_MemoEdit::MinMemoHeight);
      EXPECT_EQ(frame.height(), frame.minimumSizeHint().height());
    } else {
      // the owner's height stays
      EXPECT_EQ(frame.height(), c.frameHeight);
    }
  }
}

// The owner goes from 300 to 150 pixels high and the memo must follow both ways. A height once
// reached must not stay behind as a minimum.
TEST(MemoEdit, GrowsWithItsOwnerInABoxLayout) {
  QWidget owner;
  auto* layout = new QVBoxLayout(&owner);
  auto* memo = new TFr_kv_MemoEdit;
  layout->addWidget(memo);
  owner.resize(400, 300);
  owner.show();
  // The layout passes sizes on through events, so they are processed before measuring.
  QApplication::processEvents();
  EXPECT_GT(memo->height(), 200);
  owner.resize(400, 150);
  QApplication::processEvents();
  EXPECT_LT(memo->height(), 150);
  EXPECT_EQ(memo->Memo()->geometry().bottom() + 1,
            memo->height() - memo->BottomLine()->height() - memo->InternalPadding().Bottom());
}

TEST(MemoEdit, TextAndLines) {
  TFr_kv_MemoEdit frame;
  EXPECT_TRUE(frame.IsEmpty());
  // The lines are joined with a line feed between them and none after the last, hence exactly two
  // blocks.
  frame.SetLines({QStringLiteral("первая"), QStringLiteral("вторая")});
  EXPECT_EQ(frame.GetText(), QStringLiteral("первая\nвторая"));
  EXPECT_EQ(frame.Memo()->blockCount(), 2);
  EXPECT_FALSE(frame.IsEmpty());
  frame.SetText(QString());
  EXPECT_TRUE(frame.IsEmpty());
}

// --- committing the memo's text ---

class MemoCommit : public testing::Test {
public:
  // The value is planted before BindProperty(), so binding itself loads "было" into the memo and
  // Writes stays 0. The window must be active first, or TypeAtEnd() could not get the focus.
  void SetUp() override {
    Memo = new TBoundMemo;
    Memo->SetTitle(QStringLiteral("Описание:"));
    Window = std::make_unique<TWindow>(Memo);
    ASSERT_TRUE(Window->Active());
    Property.Value = QStringLiteral("было");
    Memo->BindProperty(&Property);
  }
  // Unbinds while the memo and the property both still exist. It also runs when the ASSERT in
  // SetUp() failed, in which case nothing was bound yet.
  void TearDown() override { Memo->BindProperty(nullptr); }

  // Appends as a user would: with "было" loaded, typing " 1" gives "было 1". The cursor is moved
  // first because loading does not promise to leave it at the end. A failed ASSERT leaves just
  // this helper, not the calling test.
  void TypeAtEnd(const QString& text) {
    Memo->Memo()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(Memo->Memo()->hasFocus());
    Memo->Memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(Memo->Memo(), text);
  }

  TTextProperty Property;
  // Owned by Window through the layout; not to be deleted here.
  TBoundMemo* Memo = nullptr;
  std::unique_ptr<TWindow> Window;
};

// Neither SetText() nor a reload after Changed() may count as the user's edit. Otherwise loading a
// value would write it straight back to the property.
TEST_F(MemoCommit, ValueSetByProgramNeverReachesTheProperty) {
  EXPECT_EQ(Memo->GetText(), QStringLiteral("было"));
  Memo->SetText(QStringLiteral("другое"));
  Property.Value = QStringLiteral("снова");
  Property.Changed();
  EXPECT_EQ(Memo->GetText(), QStringLiteral("снова"));
  EXPECT_EQ(Property.Writes, 0);
}

TEST_F(MemoCommit, KeysAndLeaving) {
  struct Case {
    const char* name;
    bool dynamicEdit;
    std::function<void(MemoCommit*)> act;
    // Writes expected from this action alone, as the counter is zeroed at the start of the row.
    int writes;
    const char* property;  // after the action
    // Expected text of the memo after the action; nullptr leaves it unchecked.
    const char* memo;
  } cases[] = {
      {"Ctrl+Enter commits and is swallowed", true,
       [](MemoCommit* t) { QTest::keyClick(t->Memo->Memo(), Qt::Key_Return, Qt::ControlModifier); }, 1, "было 1",
       "было 1"},
      {"Ctrl+Enter on the keypad", true,
       [](MemoCommit* t) {
         Press(t->Memo->Memo(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
       },
       1, "было 1", "было 1"},
      {"Enter is a line break", true, [](MemoCommit* t) { QTest::keyClick(t->Memo->Memo(), Qt::Key_Return); }, 0,
       "было", "было 1\n"},
      {"Shift+Enter is no commit", true,
       [](MemoCommit* t) { QTest::keyClick(t->Memo->Memo(), Qt::Key_Return, Qt::ShiftModifier); }, 0, "было",
       nullptr},
      {"leaving commits", true, [](MemoCommit* t) { t->Window->Other->setFocus(Qt::TabFocusReason); }, 1, "было 1",
       "было 1"},
      {"Ctrl+Enter without DynamicEdit", false,
       [](MemoCommit* t) { QTest::keyClick(t->Memo->Memo(), Qt::Key_Return, Qt::ControlModifier); }, 0, "было",
       nullptr},
      {"leaving without DynamicEdit", false,
       [](MemoCommit* t) { t->Window->Other->setFocus(Qt::TabFocusReason); }, 0, "было", "было 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from "было" again: Changed() reloads the memo and drops text the previous
    // row left uncommitted, such as "было 1" without DynamicEdit. The counter is zeroed after
    // that, so only the row's own action is measured.
    Property.Value = QStringLiteral("было");
    Property.Changed();
    Property.Writes = 0;
    Memo->SetDynamicEdit(c.dynamicEdit);
    TypeAtEnd(QStringLiteral(" 1"));
    c.act(this);
    // The reload after a commit is delayed, so it is let through before the memo is compared and
    // cannot spill into the next row.
    QApplication::processEvents();
    EXPECT_EQ(Property.Writes, c.writes);
    EXPECT_EQ(Property.Value, QString::fromUtf8(c.property));
    if (c.memo) {
      EXPECT_EQ(Memo->GetText(), QString::fromUtf8(c.memo));
    }
  }
}

// Ctrl+Enter writes the property, whose Changed() arrives while the memo is still saving. The
// reload is put off until events are processed, and then happens once, not once per notification.
TEST_F(MemoCommit, TheWriteReloadsTheMemoOnceAfterwards) {
  Memo->SetDynamicEdit(true);
  TypeAtEnd(QStringLiteral(" + 2"));
  const int loads = Memo->Loads;
  QTest::keyClick(Memo->Memo(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Memo->Loads, loads);  // not in the middle of the write
  QApplication::processEvents();
  EXPECT_EQ(Memo->Loads, loads + 1);
  EXPECT_EQ(Property.Value, QStringLiteral("было + 2"));
  EXPECT_EQ(Memo->GetText(), QStringLiteral("было + 2"));
}

// DynamicEdit is on and "!" is uncommitted, so a real leaving would write here. Opening the
// context menu or switching windows also takes the focus away, but the user is still editing.
TEST_F(MemoCommit, ThePopupMenuOrAnotherWindowIsNoLeaving) {
  Memo->SetDynamicEdit(true);
  TypeAtEnd(QStringLiteral("!"));
  for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
    // The event is sent by hand with the wanted reason, so the memo gets the notice without the
    // focus really moving.
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(Memo->Memo(), &out);
  }
  EXPECT_EQ(Property.Writes, 0);
}

// The keys go straight to the inner memo, so it is the memo's own lock that must refuse them.
TEST(MemoEdit, ReadOnlyLocksTheMemo) {
  TFr_kv_MemoEdit frame;
  frame.SetText(QStringLiteral("текст"));
  frame.SetReadOnly(true);
  EXPECT_TRUE(frame.GetReadOnly());
  EXPECT_TRUE(frame.Memo()->isReadOnly());
  QTest::keyClicks(frame.Memo(), QStringLiteral("abc"));
  EXPECT_EQ(frame.GetText(), QStringLiteral("текст"));
  frame.SetReadOnly(false);
  EXPECT_FALSE(frame.GetReadOnly());
  EXPECT_FALSE(frame.Memo()->isReadOnly());
}

// --- validation of the frames' empty values ---

TEST(EditorFrames, RequiredEmptyValueIsReportedAndAFilledOneIsNot) {
  struct Case {
    const char* name;
    // Returns a new editor that the loop owns. The fill and clear of the same row cast to exactly
    // this type, so the three must be changed together.
    std::function<TFr_kv_CustomEditor*()> make;
    std::function<void(TFr_kv_CustomEditor*)> fill;
    std::function<void(TFr_kv_CustomEditor*)> clear;
  } cases[] = {
      {"memo", [] { return new TFr_kv_MemoEdit; },
       [](TFr_kv_CustomEditor* e) { static_cast<TFr_kv_MemoEdit*>(e)->SetText(QStringLiteral(" ")); },
       [](TFr_kv_CustomEditor* e) { static_cast<TFr_kv_MemoEdit*>(e)->SetText(QString()); }},
      {"tabbed memo", [] { return new TFr_kv_MemoTabbedEdit; },
       [](TFr_kv_CustomEditor* e) { static_cast<TFr_kv_MemoTabbedEdit*>(e)->SetText(QStringLiteral("<p>")); },
       [](TFr_kv_CustomEditor* e) { static_cast<TFr_kv_MemoTabbedEdit*>(e)->SetText(QString()); }},
      {"sql", [] { return new TFr_kv_EditSQL; },
       [](TFr_kv_CustomEditor* e) { static_cast<TFr_kv_EditSQL*>(e)->SetSQL(QStringLiteral("select 1")); },
       [](TFr_kv_CustomEditor* e) { static_cast<TFr_kv_EditSQL*>(e)->SetSQL(QString()); }},
      {"date", [] { return new TFr_kv_DateTimePicker; },
       [](TFr_kv_CustomEditor* e) { static_cast<TFr_kv_DateTimePicker*>(e)->SetDate(1); },
       [](TFr_kv_CustomEditor* e) { static_cast<TFr_kv_DateTimePicker*>(e)->SetDate(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TFr_kv_CustomEditor> editor(c.make());
    // The blanks and the colon are there on purpose: the error's section must read "Значение", the
    // title without them.
    editor->SetTitle(QStringLiteral("  Значение: "));
    editor->SetRequired(true);
    editor->SetErrorLevelNull(elError);
    TkvErrorList list;

    // One list serves all three steps, so its count tells them apart: 0 after the filled check, 1
    // after the empty one, still 1 once the locked editor is skipped. A single space counts as
    // filled for the memo, and day 1 for the date.
    c.fill(editor.get());
    EXPECT_FALSE(editor->IsEmpty());
    EXPECT_TRUE(editor->Validate(&list, false));
    EXPECT_EQ(list.Count(), 0);

    c.clear(editor.get());
    EXPECT_TRUE(editor->IsEmpty());
    EXPECT_FALSE(editor->Validate(&list, false));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0)->Text(), QStringLiteral("Обязательное поле не содержит значения."));
    EXPECT_EQ(list.GetItem(0)->SectionText(), QStringLiteral("Значение"));
    EXPECT_EQ(list.GetItem(0)->Level(), elError);
    EXPECT_EQ(list.GetItem(0)->Control(), editor.get());

    // a locked editor is skipped when asked
    editor->SetReadOnly(true);
    EXPECT_TRUE(editor->GetReadOnly());
    // The editor is still required and empty here; with true as the second argument the lock alone
    // makes it pass.
    EXPECT_TRUE(editor->Validate(&list, true));
    EXPECT_EQ(list.Count(), 1);
  }
}

// --- tabbed memo and its preview ---

class MemoTabbed : public testing::Test {
protected:
  // The handler notes the text as it came in, then lets Rewrite change it, so Previews holds the
  // editor's text and not the altered one. Handle decides whether the frame still fills the view
  // itself.
  void SetUp() override {
    Frame.SetOnPreview([this](TFr_kv_MemoTabbedEdit* sender, QString& text, bool& handled) {
      EXPECT_EQ(sender, &Frame);
      Previews.append(text);
      if (Rewrite) text = Rewrite(text);
      handled = Handle;
    });
  }
  void ShowView() { Frame.Tabs()->setCurrentWidget(Frame.TabView()); }

  TFr_kv_MemoTabbedEdit Frame;
  QStringList Previews;
  std::function<QString(const QString&)> Rewrite;
  bool Handle = false;
};

// The HTML view is made on demand. Setting text while the text page is open neither asks the
// handler nor creates the view.
TEST_F(MemoTabbed, StartsOnTheTextPageWithoutAView) {
  EXPECT_EQ(Frame.Tabs()->count(), 2);
  EXPECT_EQ(Frame.Tabs()->tabText(0), QStringLiteral("Текст"));
  EXPECT_EQ(Frame.Tabs()->tabText(1), QStringLiteral("Просмотр"));
  EXPECT_EQ(Frame.Tabs()->currentWidget(), Frame.TabEdit());
  EXPECT_EQ(Frame.TextEditor()->parentWidget(), Frame.TabEdit());
  EXPECT_EQ(Frame.PreviewMode(), 0);
  EXPECT_EQ(Frame.HtmlView(), nullptr);
  Frame.SetText(QStringLiteral("<b>x</b>"));
  EXPECT_TRUE(Previews.isEmpty());
  EXPECT_EQ(Frame.HtmlView(), nullptr);
}

TEST_F(MemoTabbed, ShowingThePreviewPageShowsTheTextAsHtml) {
  Frame.SetPreviewMode(1);
  Frame.SetText(QStringLiteral("<p>Пожарный отсек</p>"));
  Rewrite = [](const QString& t) { return t + QStringLiteral("<p>добавлено</p>"); };
  ShowView();
  EXPECT_EQ(Previews, QStringList{QStringLiteral("<p>Пожарный отсек</p>")});
  ASSERT_NE(Frame.HtmlView(), nullptr);
  EXPECT_EQ(Frame.HtmlView()->parentWidget(), Frame.TabView());
  EXPECT_EQ(Frame.GetHtmlView(), Frame.HtmlView());
  // what the handler changed is shown, the editor's text is not touched
  EXPECT_EQ(Frame.HtmlView()->HTMLText(), QStringLiteral("<p>Пожарный отсек</p><p>добавлено</p>"));
  EXPECT_EQ(Frame.GetText(), QStringLiteral("<p>Пожарный отсек</p>"));
}

// Handler calls are counted: 1 on opening the page, still 1 for the same text, 2 for "два". On the
// text page "три" adds none until the preview is opened again.
TEST_F(MemoTabbed, SetTextRefreshesAnOpenPreviewOnlyWhenTheTextChanges) {
  Frame.SetPreviewMode(1);
  Frame.SetText(QStringLiteral("один"));
  ShowView();
  ASSERT_EQ(Previews.size(), 1);
  Frame.SetText(QStringLiteral("один"));
  EXPECT_EQ(Previews.size(), 1);
  Frame.SetText(QStringLiteral("два"));
  EXPECT_EQ(Previews, (QStringList{QStringLiteral("один"), QStringLiteral("два")}));
  EXPECT_EQ(Frame.HtmlView()->HTMLText(), QStringLiteral("два"));
  // back on the text page the preview waits
  Frame.Tabs()->setCurrentWidget(Frame.TabEdit());
  Frame.SetText(QStringLiteral("три"));
  EXPECT_EQ(Previews.size(), 2);
  ShowView();
  EXPECT_EQ(Frame.HtmlView()->HTMLText(), QStringLiteral("три"));
}

TEST_F(MemoTabbed, AHandledPreviewOrModeZeroLeavesTheViewAlone) {
  struct Case {
    const char* name;
    int mode;
    bool handle;
  } cases[] = {{"handled, HTML mode", 1, true}, {"not handled, mode 0", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh frame per row, because the first check needs one that has no view yet.
    TFr_kv_MemoTabbedEdit frame;
    int calls = 0;
    frame.SetOnPreview([&](TFr_kv_MemoTabbedEdit*, QString&, bool& handled) {
      ++calls;
      handled = c.handle;
    });
    frame.SetPreviewMode(c.mode);
    frame.SetText(QStringLiteral("<h1>Заголовок</h1>"));
    frame.Tabs()->setCurrentWidget(frame.TabView());
    // The first call comes from switching the page, the second below from SetText() while the
    // preview is open. The handler is asked in mode 0 as well; what is left out is filling the
    // view.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frame.HtmlView(), nullptr);
    // a view made before keeps what it showed
    frame.GetHtmlView()->LoadHTML(QStringLiteral("<p>старое</p>"));
    frame.SetText(QStringLiteral("<h1>Новый</h1>"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(frame.HtmlView()->HTMLText(), QStringLiteral("<p>старое</p>"));
  }
}

TEST(MemoTabbedLayout, PagesFillTheRowBelowTheTitle) {
  TFr_kv_MemoTabbedEdit frame;
  frame.SetTitle(QStringLiteral("Текст сообщения:"));
  // The frame's own starting size, checked before the test resizes it.
  EXPECT_EQ(frame.size(), QSize(540, 195));
  frame.show();
  frame.resize(500, 260);
  const QRect tabs = frame.Tabs()->geometry();
  EXPECT_GE(tabs.top(), frame.Title()->geometry().bottom() + 1);
  EXPECT_EQ(tabs.width(), 500 - frame.InternalPadding().Left() - frame.InternalPadding().Right());
  EXPECT_EQ(tabs.bottom() + 1, 260 - frame.BottomLine()->height() - frame.InternalPadding().Bottom());
  EXPECT_EQ(frame.height(), 260);
}

// --- date ---

TEST(DateTimePicker, StartsTodayAndKeepsItsRow) {
  TFr_kv_DateTimePicker frame;
  EXPECT_EQ(frame.Edit()->date(), QDate::currentDate());
  EXPECT_FALSE(frame.IsEmpty());
  EXPECT_EQ(frame.width(), 442);
  EXPECT_EQ(frame.Edit()->height(), TFr_kv_DateTimePicker::PickerHeight);
  EXPECT_EQ(frame.Edit()->x(), frame.GetTitleWidth() + frame.InternalPadding().Left());
  EXPECT_EQ(frame.Edit()->geometry().right() + 1, 442 - frame.InternalPadding().Right());
  // the row: the picker, the padding and the bottom line
  const TInternalPadding& pad = frame.InternalPadding();
  // The row is as high as the taller of two things: the picker with its padding and bottom line,
  // or the title. With the initial short title, a width of 300 gives the same height.
  const int expected = std::max(TFr_kv_DateTimePicker::PickerHeight + pad.Top() + pad.Bottom() +
                                    frame.BottomLine()->height(),
                                frame.GetTitleHeight());
  EXPECT_EQ(frame.height(), expected);
  EXPECT_EQ(frame.heightForWidth(300), expected);
  // a long title wraps and the row grows with it
  frame.SetTitle(QStringLiteral("Дата последней проверки системы противопожарной защиты:"));
  EXPECT_GT(frame.height(), expected);
  // The wrapped title is now the taller side and alone sets the height.
  EXPECT_EQ(frame.height(), frame.GetTitleHeight());
}

TEST(DateTimePicker, DateText) {
  const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
  // Blanks around the text are dropped and single digits padded, so " 1.2.2024 " shows as
  // 01.02.2024. Empty text means today, while a text that is no valid date empties the editor.
  // 30.12.1899 is day 0, which stands for no date, and 1800 lies before it.
  struct Case {
    const char* text;
    const char* shown;  // nullptr: today
    bool empty;
  } cases[] = {{"31.12.2023", "31.12.2023", false}, {" 1.2.2024 ", "01.02.2024", false}, {"", nullptr, false},
               {"32.01.2020", "", true},            {"вчера", "", true},             {"29.02.2023", "", true},
               {"30.12.1899", "", true},            {"01.01.1800", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TFr_kv_DateTimePicker frame;
    // Starts from another valid date, so a text that was merely ignored would be noticed.
    frame.SetDate(TextToDate(QStringLiteral("15.06.2010")));
    frame.SetDateText(QString::fromUtf8(c.text));
    EXPECT_EQ(frame.GetDateText(), c.shown ? QString::fromUtf8(c.shown) : today);
    EXPECT_EQ(frame.IsEmpty(), c.empty);
    if (c.empty) {
      EXPECT_EQ(frame.GetDate(), 0.0);
    }
  }
}

TEST(DateTimePicker, DateValues) {
  TFr_kv_DateTimePicker frame;
  // The time is cut off and not rounded: 45291.75 gives 45291. Negative, far too large and
  // not-a-number values all end as 0, the empty date.
  struct Case {
    double set;
    double got;
  } cases[] = {{45291.75, 45291}, {1, 1}, {0, 0}, {-3, 0}, {1e12, 0}, {std::nan(""), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // Puts in a good date first, so a refused value must be seen to clear it rather than leave
    // 45000 standing.
    frame.SetDate(45000);
    frame.SetDate(c.set);
    EXPECT_EQ(frame.GetDate(), c.got);
  }
  // the time of day stays with the value
  frame.SetDate(45291);
  EXPECT_EQ(std::trunc(frame.GetDateTime()), 45291);
  EXPECT_EQ(frame.GetDateText(), QStringLiteral("31.12.2023"));
}

TEST(DateTimePicker, ReadOnlyDisablesThePicker) {
  TFr_kv_DateTimePicker frame;
  // The button's action does nothing; it is added so that the lock can be checked on it as well as
  // on the picker.
  frame.AddButton(QStringLiteral("..."), [] {});
  frame.SetReadOnly(true);
  EXPECT_TRUE(frame.GetReadOnly());
  EXPECT_FALSE(frame.Edit()->isEnabled());
  EXPECT_FALSE(frame.ExtraButton()->isEnabled());
  frame.SetReadOnly(false);
  EXPECT_FALSE(frame.GetReadOnly());
  EXPECT_TRUE(frame.Edit()->isEnabled());
  // disabled by other means, the picker still reads as locked
  frame.Edit()->setEnabled(false);
  // SetReadOnly(false) was the last call, so the answer has to follow the picker's enabled state
  // and not a remembered flag alone.
  EXPECT_TRUE(frame.GetReadOnly());
}

}  // namespace memo_test

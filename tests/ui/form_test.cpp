/*
 * Checks which action a key press runs, how the focus gets to the control of an error, and how
 * controls are placed and sized without a layout. The key tests hang actions on widgets through
 * TFired, show and activate the window, focus a control and then send keys; the log of fired names
 * and the keys kept by TKeyRecorder show who got each press. That order matters, because a control
 * has the focus only in an active window. The layout tests compare positions and heights with
 * numbers worked out from the starting rectangles.
 */
#include "ui/kv_focus.h"
#include "ui/kv_form.h"
#include "ui/kv_layout.h"

#include "core/kv_errorlist.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace form_test {

// A focusable control that records the keys that reach it (modifiers alone are not keys).
class TKeyRecorder : public QWidget {
public:
  // A plain QWidget has the policy Qt::NoFocus; this one can be focused like an ordinary input
  // control.
  explicit TKeyRecorder(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
  QList<QKeyCombination> Keys;

protected:
  void keyPressEvent(QKeyEvent* e) override {
    // QTest sends the press of a modifier as an event of its own, so Ctrl+D arrives as Ctrl and
    // then D. Leaving out the first keeps one entry per key click.
    if (e->key() != Qt::Key_Control && e->key() != Qt::Key_Shift) Keys.append(e->keyCombination());
  }
};

// The window must be active before Focus is called. A failed check here leaves only this helper,
// and the calling test goes on.
void ShowActive(QWidget* window) {
  window->resize(400, 300);
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

void Focus(QWidget* control) {
  control->setFocus(Qt::OtherFocusReason);
  // Fails at once if the control is disabled, hidden or in an inactive window, so that a wrong
  // focus is not mistaken for wrong routing.
  ASSERT_TRUE(control->hasFocus());
}

// Fired actions in order, by object name.
struct TFired {
  QStringList Names;
  // Gives the owner an action that writes its name to the log, and returns it for further changes
  // such as disabling it. The handler keeps a pointer to this TFired, which must therefore stay in
  // place while its actions can fire.
  QAction* Add(QWidget* owner, const QString& name, QKeySequence key) {
    auto* a = new QAction(name, owner);
    a->setObjectName(name);
    a->setShortcut(key);
    QObject::connect(a, &QAction::triggered, owner, [this, name] { Names.append(name); });
    // Being the parent only means owning the action; this call puts it among the owner's actions,
    // where its shortcut belongs to that widget.
    owner->addAction(a);
    return a;
  }
};

// ---- shortcut routing ---------------------------------------------------------------

enum class TFormKind { KvForm, MainWindow };

// Runs the same tests on two kinds of window. They build their controls in Client, which is the
// form itself or the central widget of a main window, and so need not know the difference.
class ShortCutRouting : public ::testing::TestWithParam<TFormKind> {
protected:
  void SetUp() override {
    if (GetParam() == TFormKind::KvForm) {
      Window = std::make_unique<T_kv_Form>();
      Client = Window.get();
    } else {
      auto* main = new QMainWindow();
      // The unique_ptr takes the window over at once; the local pointer is kept for calls that
      // need the QMainWindow type.
      Window.reset(main);
      Client = new QWidget(main);
      main->setCentralWidget(Client);
      // A plain main window has to be given the routing, while T_kv_Form is used as it is.
      EnableKvShortCutRouting(main);
    }
    Layout = new QVBoxLayout(Client);
  }
  // Frames are stacked in the order of the calls, and each holds a table that can take the focus.
  // The actions go on the frame, not on the table, so a key has to be looked up from the focused
  // control outwards.
  QWidget* AddFrame(const QString& name) {
    auto* frame = new QWidget(Client);
    frame->setObjectName(name);
    auto* l = new QVBoxLayout(frame);
    l->addWidget(new QTableView(frame));
    Layout->addWidget(frame);
    return frame;
  }
  static QWidget* Grid(QWidget* frame) { return frame->findChild<QTableView*>(); }

  std::unique_ptr<QWidget> Window;
  QWidget* Client = nullptr;
  QVBoxLayout* Layout = nullptr;
  TFired Fired;
};

TEST_P(ShortCutRouting, TheFrameAroundTheFocusTakesASharedKeyAndTheKeyGoesNoFurther) {
  QWidget* a = AddFrame("A");
  QWidget* b = AddFrame("B");
  // Both frames use the same key in one window. Qt's own handling would call such a shortcut
  // ambiguous and trigger neither action, so the place of the focus has to decide.
  Fired.Add(a, "actA", Qt::CTRL | Qt::Key_D);
  Fired.Add(b, "actB", Qt::CTRL | Qt::Key_D);
  auto* recorder = new TKeyRecorder(b);
  b->layout()->addWidget(recorder);
  ShowActive(Window.get());

  Focus(Grid(a));
  QTest::keyClick(Grid(a), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(Fired.Names, QStringList{"actA"});

  Focus(recorder);
  QTest::keyClick(recorder, Qt::Key_D, Qt::ControlModifier);
  // Pressed twice to show that the choice stays with the same frame from one press to the next.
  QTest::keyClick(recorder, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(Fired.Names, (QStringList{"actA", "actB", "actB"}));
  // a key an action took is not also a key press of the control
  EXPECT_TRUE(recorder->Keys.isEmpty());
  // an ordinary key still reaches it
  QTest::keyClick(recorder, Qt::Key_Q);
  EXPECT_EQ(recorder->Keys, QList<QKeyCombination>{QKeyCombination(Qt::Key_Q)});
}

// A disabled action does not use up its key: the search leaves frame A, where the focus is, and
// finds the enabled action in B.
TEST_P(ShortCutRouting, ADisabledActionLetsTheWalkGoOnToTheNextControl) {
  QWidget* a = AddFrame("A");
  QWidget* b = AddFrame("B");
  Fired.Add(a, "actA", Qt::CTRL | Qt::Key_D)->setEnabled(false);
  Fired.Add(b, "actB", Qt::CTRL | Qt::Key_D);
  ShowActive(Window.get());
  Focus(Grid(a));
  QTest::keyClick(Grid(a), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(Fired.Names, QStringList{"actB"});
}

TEST_P(ShortCutRouting, TheMainMenuRunsFirstWhateverHasTheFocus) {
  auto* bar = new QMenuBar(Window.get());
  // A main window has a place of its own for the menu bar; on the form the layout has to hold it.
  if (auto* main = qobject_cast<QMainWindow*>(Window.get()))
    main->setMenuBar(bar);
  else
    Layout->setMenuBar(bar);
  QMenu* file = bar->addMenu("File");
  // The action sits in a submenu, two levels below the bar, so the search has to go down into
  // nested menus.
  QAction* menuAction = file->addMenu("Sub")->addAction("menuD");
  menuAction->setShortcut(Qt::CTRL | Qt::Key_D);
  QObject::connect(menuAction, &QAction::triggered, [this] { Fired.Names.append("menuD"); });
  QWidget* a = AddFrame("A");
  Fired.Add(a, "actA", Qt::CTRL | Qt::Key_D);
  Fired.Add(a, "actE", Qt::CTRL | Qt::Key_E);
  ShowActive(Window.get());
  Focus(Grid(a));
  QTest::keyClick(Grid(a), Qt::Key_D, Qt::ControlModifier);
  QTest::keyClick(Grid(a), Qt::Key_E, Qt::ControlModifier);
  // Ctrl+D is both in the menu and on the focused frame, and the menu wins. Ctrl+E is not in the
  // menu and goes on to the frame.
  EXPECT_EQ(Fired.Names, (QStringList{"menuD", "actE"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, ShortCutRouting, ::testing::Values(TFormKind::KvForm, TFormKind::MainWindow));

class ShortCutRoutingForm : public ::testing::Test {
protected:
  T_kv_Form Form;
  TFired Fired;
};

TEST_F(ShortCutRoutingForm, AFocusedTextBoxKeepsItsEditKeysButNotCtrlX) {
  auto* layout = new QVBoxLayout(&Form);
  auto* frame = new QWidget(&Form);
  layout->addWidget(frame);
  auto* frameLayout = new QVBoxLayout(frame);
  auto* edit = new QLineEdit(frame);
  auto* combo = new QComboBox(frame);
  combo->setEditable(true);
  auto* grid = new QTableView(frame);
  frameLayout->addWidget(edit);
  frameLayout->addWidget(combo);
  frameLayout->addWidget(grid);
  struct TKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    // True if the text box keeps the key, so that the action with the same shortcut must stay
    // silent.
    bool EditKey;
  };
  // The split is not by what a key does: Ctrl+C stays with the box, but Ctrl+Insert, the other
  // common key for copying, goes to the action, as Ctrl+X does.
  const TKey keys[] = {
      {Qt::Key_A, Qt::ControlModifier, true},      {Qt::Key_C, Qt::ControlModifier, true},
      {Qt::Key_V, Qt::ControlModifier, true},      {Qt::Key_Z, Qt::ControlModifier, true},
      {Qt::Key_Delete, Qt::ShiftModifier, true},   {Qt::Key_Delete, Qt::NoModifier, true},
      {Qt::Key_Y, Qt::ControlModifier, true},      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, true},
      {Qt::Key_X, Qt::ControlModifier, false},     {Qt::Key_Insert, Qt::ControlModifier, false},
  };
  // Each key gets its own action on the frame around all three controls, so only the kind of the
  // focused control can change the outcome.
  for (const TKey& k : keys) Fired.Add(frame, QKeySequence(k.Mods | k.Key).toString(), k.Mods | k.Key);
  ShowActive(&Form);

  // An editable combo box holds the focus itself, not its inner line edit, so it has to be
  // recognised as a text box too.
  for (QWidget* box : {static_cast<QWidget*>(edit), static_cast<QWidget*>(combo)}) {
    for (const TKey& k : keys) {
      SCOPED_TRACE(QKeySequence(k.Mods | k.Key).toString().toStdString() + " in " + box->metaObject()->className());
      Fired.Names.clear();
      Focus(box);
      QTest::keyClick(box, k.Key, k.Mods);
      EXPECT_EQ(Fired.Names.isEmpty(), k.EditKey);
    }
  }
  // The counter-check: from the grid every one of these keys fires its action, so the silence
  // above came from the text box and not from a missing action.
  for (const TKey& k : keys) {
    SCOPED_TRACE(QKeySequence(k.Mods | k.Key).toString().toStdString() + " in the grid");
    Fired.Names.clear();
    Focus(grid);
    QTest::keyClick(grid, k.Key, k.Mods);
    EXPECT_EQ(Fired.Names.size(), 1);
  }
}

TEST_F(ShortCutRoutingForm, TheEditKeysWorkInTheTextBoxAndCtrlXLeavesItAlone) {
  auto* layout = new QVBoxLayout(&Form);
  auto* edit = new QLineEdit("abc", &Form);
  layout->addWidget(edit);
  Fired.Add(&Form, "selectAll", Qt::CTRL | Qt::Key_A);
  Fired.Add(&Form, "cut", Qt::CTRL | Qt::Key_X);
  Fired.Add(&Form, "delete", QKeySequence(Qt::Key_Delete));
  ShowActive(&Form);
  Focus(edit);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(edit->selectedText(), "abc");
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);  // the action's, not the box's cut
  EXPECT_EQ(edit->text(), "abc");
  // The text is still selected after Ctrl+X, so one Delete empties the box.
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->text(), "");
  // All three keys have an action on the form, yet only Ctrl+X got to one; the box used the other
  // two itself.
  EXPECT_EQ(Fired.Names, QStringList{"cut"});
}

// Enter on a focused button clicks it, as the platform's buttons do; Enter in a text
// box reaches no button the dialog might have chosen as its default.
TEST_F(ShortCutRoutingForm, EnterClicksTheFocusedButtonOnlyAndNotFromATextBox) {
  auto* layout = new QVBoxLayout(&Form);
  auto* edit = new QLineEdit(&Form);
  layout->addWidget(edit);
  QStringList clicked;
  QPushButton* buttons[3];
  const char* names[] = {"Сохранить", "Отмена", "Выключена"};
  for (int i = 0; i < 3; ++i) {
    buttons[i] = new QPushButton(QString::fromUtf8(names[i]), &Form);
    buttons[i]->setAutoDefault(false);  // as the program makes its buttons
    layout->addWidget(buttons[i]);
    // The button is captured by value, because the loop variable has moved on by the time a click
    // comes.
    QObject::connect(buttons[i], &QPushButton::clicked, [&clicked, b = buttons[i]] { clicked << b->text(); });
  }
  buttons[2]->setEnabled(false);
  ShowActive(&Form);

  Focus(edit);
  QTest::keyClick(edit, Qt::Key_Return);
  // The main key is Key_Return and the one on the keypad is Key_Enter, so both are tried.
  QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(clicked.isEmpty());

  Focus(buttons[1]);
  QTest::keyClick(buttons[1], Qt::Key_Return);
  EXPECT_EQ(clicked, QStringList({"Отмена"}));
  Focus(buttons[0]);
  // The keypad key carries KeypadModifier, which must not count as a held modifier; the
  // Ctrl+Return below must.
  QTest::keyClick(buttons[0], Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(clicked, QStringList({"Отмена", "Сохранить"}));
  // with a modifier held Enter clicks nothing
  QTest::keyClick(buttons[0], Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(clicked.size(), 2);
  EXPECT_TRUE(Form.isVisible());
}

// The form holds a tool button, a recorder and a page control, in that order. A search that begins
// inside the page control stays on the current page; one that begins outside may enter it, but
// again only through the current page.
TEST_F(ShortCutRoutingForm, APageControlBoundsTheWalkAndHidesItsOtherPages) {
  auto* layout = new QVBoxLayout(&Form);
  auto* toolButton = new QToolButton(&Form);
  Fired.Add(toolButton, "outerD", Qt::CTRL | Qt::Key_D);
  auto* outside = new TKeyRecorder(&Form);
  auto* tabs = new QTabWidget(&Form);
  auto* page1 = new QWidget;
  auto* inPage1 = new TKeyRecorder(page1);
  auto* page2 = new QWidget;
  auto* page2Button = new QToolButton(page2);
  Fired.Add(page2Button, "page2D", Qt::CTRL | Qt::Key_D);
  Fired.Add(page2Button, "page2E", Qt::CTRL | Qt::Key_E);
  tabs->addTab(page1, "1");
  tabs->addTab(page2, "2");
  layout->addWidget(toolButton);
  layout->addWidget(outside);
  layout->addWidget(tabs);
  ShowActive(&Form);

  // inside page 1 neither the other page's nor the outer button's Ctrl+D runs (Qt alone
  // would run the outer one: it is the only visible action with that key)
  Focus(inPage1);
  QTest::keyClick(inPage1, Qt::Key_D, Qt::ControlModifier);
  QTest::keyClick(inPage1, Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(Fired.Names.isEmpty());
  // Keys that no action took are passed on to the focused control as ordinary key presses.
  EXPECT_EQ(inPage1->Keys, (QList<QKeyCombination>{Qt::CTRL | Qt::Key_D, Qt::CTRL | Qt::Key_E}));

  // outside the page control its hidden pages are out of reach, its current one is not
  Focus(outside);
  // The only action with Ctrl+E is on the second page, which is not shown yet, so nothing runs.
  // The same press works once that page is current.
  QTest::keyClick(outside, Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(Fired.Names.isEmpty());
  tabs->setCurrentWidget(page2);
  Focus(outside);
  QTest::keyClick(outside, Qt::Key_E, Qt::ControlModifier);
  QTest::keyClick(outside, Qt::Key_D, Qt::ControlModifier);  // the tool button comes first in order
  EXPECT_EQ(Fired.Names, (QStringList{"page2E", "outerD"}));

  // no focused control: the whole form, page controls through their current page only
  Fired.Names.clear();
  tabs->setCurrentWidget(page1);
  // IsShortCut does more than answer: when it finds an action it runs it, which is why the log
  // holds page2E afterwards.
  EXPECT_FALSE(Form.IsShortCut(nullptr, Qt::CTRL | Qt::Key_E));
  tabs->setCurrentWidget(page2);
  EXPECT_TRUE(Form.IsShortCut(nullptr, Qt::CTRL | Qt::Key_E));
  EXPECT_EQ(Fired.Names, QStringList{"page2E"});
}

// Neither action is added to a widget: each is found only through the menu that belongs to its
// control. Ctrl+M is pressed in the grid and still finds the drop-down menu of the button beside
// it.
TEST_F(ShortCutRoutingForm, DropDownAndContextMenusCountAsTheControlsActions) {
  auto* layout = new QVBoxLayout(&Form);
  auto* button = new QToolButton(&Form);
  auto* dropDown = new QMenu(button);
  button->setMenu(dropDown);
  button->setPopupMode(QToolButton::MenuButtonPopup);
  QAction* inDropDown = dropDown->addAction("dropM");
  inDropDown->setShortcut(Qt::CTRL | Qt::Key_M);
  QObject::connect(inDropDown, &QAction::triggered, [this] { Fired.Names.append("dropM"); });
  auto* grid = new QTableView(&Form);
  auto* popup = new QMenu(grid);
  QAction* inPopup = popup->addAction("popupK");
  inPopup->setShortcut(Qt::CTRL | Qt::Key_K);
  QObject::connect(inPopup, &QAction::triggered, [this] { Fired.Names.append("popupK"); });
  SetKvPopupMenu(grid, popup);
  EXPECT_EQ(KvPopupMenu(grid), popup);
  layout->addWidget(button);
  layout->addWidget(grid);
  ShowActive(&Form);
  Focus(grid);
  QTest::keyClick(grid, Qt::Key_M, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(Fired.Names, (QStringList{"dropM", "popupK"}));
  delete popup;
  // Deleting the menu also ends its tie to the control, so no dangling pointer is returned.
  EXPECT_EQ(KvPopupMenu(grid), nullptr);
}

// ---- focusing the control of an error -------------------------------------------------

class FocusControlTest : public ::testing::Test {
protected:
  // Nests the target three levels deep: second page of Outer, second page of Inner, second widget
  // of Stack. All three start at index 0, so each has to be switched before Target can be seen.
  void SetUp() override {
    InstallKvFocusControl();
    auto* layout = new QVBoxLayout(&Form);
    Outer = new QTabWidget(&Form);
    layout->addWidget(Outer);
    Outer->addTab(new QLineEdit, "first");
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    Inner = new QTabWidget(page);
    pageLayout->addWidget(Inner);
    Outer->addTab(page, "second");
    Inner->addTab(new QLineEdit, "a");
    Stack = new QStackedWidget;
    Inner->addTab(Stack, "b");
    // An empty first page keeps Group from being the current one at the start.
    Stack->addWidget(new QWidget);
    Group = new QGroupBox;
    Stack->addWidget(Group);
    auto* groupLayout = new QVBoxLayout(Group);
    // The first three controls of the group each fail for a different reason: a label takes no
    // focus, one box is disabled and one is hidden. Only the fourth can take the focus.
    NoFocus = new QLabel("label", Group);
    Disabled = new QLineEdit(Group);
    Disabled->setEnabled(false);
    Hidden = new QLineEdit(Group);
    Hidden->hide();
    Target = new QLineEdit(Group);
    for (QWidget* w : {static_cast<QWidget*>(NoFocus), static_cast<QWidget*>(Disabled),
                       static_cast<QWidget*>(Hidden), static_cast<QWidget*>(Target)})
      groupLayout->addWidget(w);
  }
  void TearDown() override { SetFocusControlHook(nullptr); }

  T_kv_Form Form;
  QTabWidget* Outer = nullptr;
  QTabWidget* Inner = nullptr;
  QStackedWidget* Stack = nullptr;
  QGroupBox* Group = nullptr;
  QLabel* NoFocus = nullptr;
  QLineEdit* Disabled = nullptr;
  QLineEdit* Hidden = nullptr;
  QLineEdit* Target = nullptr;
};

TEST_F(FocusControlTest, GoingToAnErrorShowsEveryEnclosingPageAndFocusesTheControl) {
  ShowActive(&Form);
  TkvErrorList errors;
  // AddError takes the control as its last argument, after the level.
  TkvError* e = errors.AddError("Ширина не задана", 4, Target);
  e->GoToControl();
  EXPECT_EQ(Outer->currentIndex(), 1);
  EXPECT_EQ(Inner->currentIndex(), 1);
  // The tab bar is asked as well, so that the marked tab agrees with the page shown.
  EXPECT_EQ(Inner->findChild<QTabBar*>()->currentIndex(), 1);
  EXPECT_EQ(Stack->currentWidget(), Group);
  EXPECT_TRUE(Target->hasFocus());
}

TEST_F(FocusControlTest, AContainerPassesTheFocusToItsFirstFocusableControl) {
  EXPECT_EQ(FindFirstFocusable(nullptr), nullptr);
  ShowActive(&Form);
  EXPECT_EQ(FindFirstFocusable(Group), nullptr);  // on a page not shown nothing can take the focus
  // The pages are brought forward first and the focusable control is looked for after that. In the
  // other order the search would find nothing, as the line above shows.
  FocusControl(Group);
  EXPECT_TRUE(Target->hasFocus());
  EXPECT_EQ(FindFirstFocusable(Group), Target);  // not the label, the disabled or the hidden box
  // The first page of the stack holds no controls, so there is nothing to return for it.
  EXPECT_EQ(FindFirstFocusable(Stack->widget(0)), nullptr);
  // a control that cannot take the focus and holds none keeps trying itself: no crash
  FocusControl(NoFocus);
  // The failed attempt must not turn the pages back.
  EXPECT_EQ(Stack->currentWidget(), Group);
}

TEST_F(FocusControlTest, BeforeTheFirstShowOnlyThePagesAreSelected) {
  FocusControl(Target);
  EXPECT_EQ(Outer->currentIndex(), 1);
  EXPECT_EQ(Stack->currentWidget(), Group);
  // A window not yet shown could remember a control to focus later; null here means that none was
  // set.
  EXPECT_EQ(Form.focusWidget(), nullptr);
}

// ---- layout helpers -------------------------------------------------------------------

QWidget* Child(QWidget* parent, const QRect& g, TkvAlign align = TkvAlign::alNone, TkvAnchors anchors = akLeft | akTop) {
  auto* w = new QWidget(parent);
  // The place is set by hand, as the parents used with this helper have no layout of their own.
  w->setGeometry(g);
  SetKvAlign(w, align);
  SetKvAnchors(w, anchors);
  return w;
}

TEST(KvLayout, ArrangeInRowSharesTheRestAmongTheStretchingControls) {
  struct TCase {
    const char* Name;
    // Widths, lefts and the wanted values are all in list order, whatever order the controls take
    // in the row.
    QList<int> Widths;          // in the list order
    QList<int> Lefts;           // starting lefts (decide the row order)
    QList<bool> Stretch;
    QList<bool> Hidden;
    int AreaWidth;
    QList<int> WantLefts;
    QList<int> WantWidths;
  };
  // In the first case the starting lefts give the row order second, third, first. From 300 go the
  // fixed 50 and 30 and two gaps of 4, which leaves 212 to stretch. The row starts at 10, so the
  // next left is 10 + 50 + 4 = 64 and the last is 64 + 30 + 4 = 98. In the third case 101 - 20 - 8
  // = 73 is shared as 36 and 36, and the odd pixel stays unused.
  const TCase cases[] = {
      {"stretching last", {100, 50, 30}, {90, 0, 40}, {true, false, false}, {false, false, false}, 300,
       {98, 10, 64}, {212, 50, 30}},
      {"stretching first", {100, 50, 30}, {0, 40, 90}, {true, false, false}, {false, false, false}, 300,
       {10, 226, 280}, {212, 50, 30}},
      {"two stretching, integer shares", {10, 10, 20}, {0, 50, 100}, {true, true, false}, {false, false, false}, 101,
       {10, 50, 90}, {36, 36, 20}},
      {"no room: at least gap + 1", {10, 200}, {0, 50}, {true, false}, {false, false}, 100, {10, 15}, {1, 200}},
      {"hidden controls take no place", {40, 40, 40}, {0, 50, 100}, {false, false, false}, {false, true, false}, 300,
       {10, 50, 54}, {40, 40, 40}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The parent is never shown, so isVisible() is false for all its children; the hidden ones can
    // be told only by their own state.
    QWidget parent;
    QList<QWidget*> list;
    for (int i = 0; i < c.Widths.size(); ++i) {
      QWidget* w = Child(&parent, QRect(c.Lefts[i], 7, c.Widths[i], 20), TkvAlign::alNone,
                         c.Stretch[i] ? (akLeft | akTop | akRight) : (akLeft | akTop));
      w->setHidden(c.Hidden[i]);
      list.append(w);
    }
    // A null entry in the list must be skipped and take up no gap.
    list.append(nullptr);
    ArrangeInRow(QRect(10, 5, c.AreaWidth, 30), 4, list);
    for (int i = 0; i < c.Widths.size(); ++i) {
      EXPECT_EQ(list[i]->x(), c.WantLefts[i]) << i;
      EXPECT_EQ(list[i]->width(), c.WantWidths[i]) << i;
      // The area begins at 5, but the controls stay at 7: only the left and the width are changed.
      EXPECT_EQ(list[i]->y(), 7) << i;
    }
  }
  ArrangeInRow(QRect(0, 0, 100, 10), 4, {});  // nothing to do
}

TEST(KvLayout, NeededClientHeightIsTheFreeContentPlusTheBottomBlock) {
  QWidget parent;
  parent.resize(200, 300);
  // With nothing to measure, the present height is the answer; without a parent it is 0.
  EXPECT_EQ(GetNeededClientHeight(&parent), 300);  // nothing inside
  EXPECT_EQ(GetNeededClientHeight(nullptr), 0);
  Child(&parent, QRect(0, 10, 50, 20));
  Child(&parent, QRect(0, 40, 50, 25));
  Child(&parent, QRect(0, 260, 200, 40), TkvAlign::alBottom);
  Child(&parent, QRect(0, 280, 200, 20), TkvAlign::alBottom);
  Child(&parent, QRect(0, 0, 20, 290), TkvAlign::alLeft);
  Child(&parent, QRect(0, 0, 20, 295), TkvAlign::alClient);
  Child(&parent, QRect(0, 150, 20, 100), TkvAlign::alNone, akLeft | akBottom);
  Child(&parent, QRect(0, 0, 20, 250))->hide();
  // The free controls end at 10 + 20 = 30 and 40 + 25 = 65, so 65 counts. The bottom block reaches
  // from its highest top, 260, to the parent's lower edge at 300, which makes 40 and not the sum
  // of both heights. Controls aligned left or to the client area, anchored to the bottom or hidden
  // add nothing.
  EXPECT_EQ(GetNeededClientHeight(&parent), 65 + 40);

  QWidget onlyBottom;
  onlyBottom.resize(100, 200);
  Child(&onlyBottom, QRect(0, 170, 100, 30), TkvAlign::alBottom);
  // No free control means 0 for the content, plus 200 - 170 = 30 for the bottom block.
  EXPECT_EQ(GetNeededClientHeight(&onlyBottom), 30);

  QWidget laidOut;
  auto* layout = new QVBoxLayout(&laidOut);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(2);
  for (int h : {20, 30}) {
    auto* w = new QWidget(&laidOut);
    w->setFixedHeight(h);
    layout->addWidget(w);
  }
  laidOut.resize(100, 500);
  // With a layout its own needs decide, margins and spacing included: 62 here, although the widget
  // is 500 high.
  EXPECT_EQ(GetNeededClientHeight(&laidOut), 5 + 20 + 2 + 30 + 5);
}

TEST(KvLayout, FitFormHeightFitsTheContentAndStaysInTheWorkArea) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget form;
  form.setGeometry(work.left() + 10, work.top() + 10, 300, 50);
  QWidget* content = Child(&form, QRect(0, 0, 100, 120));
  FitFormHeight(&form);
  EXPECT_EQ(form.height(), 120);

  content->setGeometry(0, 0, 100, work.height() + 500);  // taller than the screen
  FitFormHeight(&form);
  // The frame is measured, not the client area, since the title bar and borders must fit on the
  // screen too.
  EXPECT_LE(form.frameGeometry().height(), work.height());
  EXPECT_GE(form.frameGeometry().top(), work.top());
  EXPECT_LE(form.frameGeometry().bottom(), work.bottom());

  content->setGeometry(0, 0, 100, 200);  // fits, but hangs below the work area
  // Only about 50 pixels are left below the new top, too few for a height of 200. The form keeps
  // its full height and is moved up until its frame ends at the edge of the work area.
  form.move(work.left() + 10, work.bottom() - 50);
  FitFormHeight(&form);
  EXPECT_EQ(form.height(), 200);
  EXPECT_EQ(form.frameGeometry().bottom(), work.bottom());
}

TEST(KvLayout, FreeClientRectLeavesOutPaddingAndSideAlignedChildren) {
  QWidget parent;
  parent.resize(200, 100);
  parent.setContentsMargins(2, 2, 2, 2);
  Child(&parent, QRect(0, 0, 200, 20), TkvAlign::alTop);
  Child(&parent, QRect(0, 70, 200, 30), TkvAlign::alBottom);
  Child(&parent, QRect(0, 0, 10, 100), TkvAlign::alLeft);
  Child(&parent, QRect(0, 0, 15, 100), TkvAlign::alRight);
  Child(&parent, QRect(0, 0, 50, 50), TkvAlign::alClient);
  Child(&parent, QRect(0, 0, 99, 99), TkvAlign::alTop)->hide();
  // Left is 2 + 10 = 12 and top is 2 + 20 = 22. The right side loses 2 + 15 from 200 and the
  // bottom 2 + 30 from 100, giving 183 and 68; QRect names the last pixel inside, hence 182 and
  // 67. The right-aligned child really lies at 0, so its width counts and not its position. The
  // client-aligned and the hidden child are left out.
  EXPECT_EQ(GetFreeClientRect(&parent), QRect(QPoint(12, 22), QPoint(182, 67)));
}

TEST(KvLayout, SetVisibleAboveAndBelowPlaceTheControlNextToTheOther) {
  QWidget parent;
  auto* layout = new QVBoxLayout(&parent);
  QWidget* a = new QWidget(&parent);
  QWidget* b = new QWidget(&parent);
  QWidget* x = new QWidget(&parent);
  layout->addWidget(x);
  layout->addWidget(a);
  layout->addWidget(b);
  x->hide();
  SetVisibleBelow(x, a, true);
  EXPECT_FALSE(x->isHidden());
  // Before the call the order is x, a, b. The control is taken out and put back after a, which
  // gives a, x, b.
  EXPECT_EQ(layout->indexOf(x), 1);
  EXPECT_EQ(layout->indexOf(b), 2);
  SetVisibleAbove(x, a, true);  // already shown: nothing moves
  EXPECT_EQ(layout->indexOf(x), 1);
  SetVisibleAbove(x, a, false);
  EXPECT_TRUE(x->isHidden());
  SetVisibleAbove(x, a, true);
  // Having been hidden in between, the control is placed anew, this time before a.
  EXPECT_EQ(layout->indexOf(x), 0);
  EXPECT_EQ(layout->indexOf(a), 1);

  struct TCase {
    bool Above;
    int OtherHeight;
    bool Margins;
    int WantTop;
  };
  // The other control starts at 50. Above it the top is 50 - 1 = 49, or 46 with its upper margin
  // of 3. Below it the top is 50 + 20 - 1 = 69, or 72 with the lower margin. At height 0 the
  // result is 50, so the control does not get above the other's top.
  const TCase cases[] = {
      {true, 20, false, 49}, {true, 20, true, 46}, {false, 20, false, 69}, {false, 20, true, 72},
      {false, 0, false, 50},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Above << " " << c.OtherHeight << " " << c.Margins);
    QWidget free;
    QWidget* other = Child(&free, QRect(0, 50, 100, c.OtherHeight), TkvAlign::alTop);
    // The margins are set in each case but count only if the flag is true, so the cases without
    // them also show that they are then ignored.
    SetKvAlignWithMargins(other, c.Margins, QMargins(1, 3, 1, 3));
    QWidget* control = Child(&free, QRect(0, 200, 100, 10), TkvAlign::alTop);
    // It must be hidden first, since a control already shown would not be moved from its place at
    // 200.
    control->hide();
    (c.Above ? SetVisibleAbove : SetVisibleBelow)(control, other, true);
    EXPECT_EQ(control->y(), c.WantTop);
    EXPECT_FALSE(control->isHidden());
  }
}

}  // namespace form_test

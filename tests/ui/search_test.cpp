/*
 * Drives the search bar and its handlers with keys, button clicks and direct calls, and checks
 * which item becomes current, which hint appears and which questions are asked. A search travels
 * as one TkvSearchData: text, direction and State go in, the handler or the OnSearch callback
 * updates State and Found, and the bar turns the outcome into a hint or a question about wrapping.
 * State is 1 before the first item, 0 on a match and 2 past the last item. The bar tests share a
 * fixture that answers the questions from a queue, so no dialog waits for a user; the handler
 * tests call Search themselves.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <deque>
#include <memory>

#include "ui/kv_checklistbox.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_search.h"

namespace search_test {

// Answers the bar's questions from a queue and records them.
class Questions {
public:
  // Installs an answerer that refers to this object and keeps the previous one. With no answer
  // queued it replies No, so an unexpected question refuses the wrap instead of blocking the test,
  // and the text in Asked still shows that it came.
  Questions() {
    FOld = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
      Asked << text;
      const bool yes = !Answers.empty() && Answers.front();
      if (!Answers.empty()) Answers.pop_front();
      return static_cast<int>(yes ? QMessageBox::Yes : QMessageBox::No);
    });
  }
  // Puts the previous answerer back, since the installed one would go on using this object after
  // its end.
  ~Questions() { SetKvMessageAnswerer(FOld); }
  QStringList Asked;
  // Taken from the front, one for each question: true is Yes, false is No. Fill it before the
  // action that asks.
  std::deque<bool> Answers;

private:
  TkvMessageAnswerer FOld;
};

// Key presses with any letters (QTest::keyClicks takes ASCII only).
void TypeKeys(QWidget* w, const QString& text) {
  // The letter travels as the text of the event, with an unknown key code, so Cyrillic works too.
  // Each QChar is a key press of its own, which matters for the search delay.
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A window with a list, the bar and a handler that joins them. The three raw pointers are children
// of the window and stay valid as long as it does; gtest builds a fresh fixture, with an empty
// question queue, for each test.
class SearchBarTest : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    list = new QListWidget(window.get());
    // "alpha" matches rows 0 and 2 in different case, which gives the stepping and wrapping tests
    // two stops and a row without a match between them.
    list->addItems({QStringLiteral("Alpha"), QStringLiteral("Бета"), QStringLiteral("ALPHA 2"), QStringLiteral("Гамма")});
    layout->addWidget(list);
    bar = new Tfr_kv_Search(window.get());
    layout->addWidget(bar);
    handler = new TkvSeachHandlerListBox(window.get());
    handler->SetListBox(list);
    bar->SetHandler(handler);
    // Without a pause a test can read the result straight after typing. Tests about the pause set
    // 500 themselves.
    bar->SearchDelay = 0;
    window->resize(400, 300);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Clearing first resets the previous search. The letters then go in one by one, so with no delay
  // a word can cause several searches before it is complete.
  void Type(const QString& text) {
    bar->Edit->clear();
    TypeKeys(bar->Edit, text);
  }
  void Enter() { QTest::keyClick(bar->Edit, Qt::Key_Return); }

  std::unique_ptr<QWidget> window;
  QListWidget* list = nullptr;
  Tfr_kv_Search* bar = nullptr;
  TkvSeachHandlerListBox* handler = nullptr;
  Questions questions;
};

// The match is a plain substring test on lower-cased texts: "Ab" is found in "xaBy", but "ab" not
// in "a b". An empty search text matches nothing, and Text() returns the lower-cased form, not
// what was typed.
TEST(SearchData, MatchesIgnoringCaseOnBothSides) {
  struct Case {
    const char* searched;
    const char* item;
    bool match;
  } cases[] = {
      {"здание", "ЗДАНИЕ Север", true}, {"ЮГ", "здание юг", true}, {"Ab", "xaBy", true}, {"ab", "a b", false},
      {"", "abc", false},               {"a", "", false},
  };
  for (const auto& c : cases) {
    TkvSearchData d;
    d.SetText(QString::fromUtf8(c.searched));
    EXPECT_EQ(d.Text(), QString::fromUtf8(c.searched).toLower());
    EXPECT_EQ(d.Matches(QString::fromUtf8(c.item)), c.match) << c.searched << " / " << c.item;
  }
  // The fields are moved away from their initial values first, otherwise Reset could do nothing
  // and still pass.
  TkvSearchData d;
  d.Backward = true;
  d.State = 0;
  d.Found = true;
  d.SetText(QStringLiteral("x"));
  d.RegionList << QStringLiteral("r");
  d.RegionIndex = 0;
  d.Reset();
  EXPECT_FALSE(d.Backward);
  EXPECT_EQ(d.State, 1);
  EXPECT_FALSE(d.Found);
  EXPECT_TRUE(d.Text().isEmpty());
  EXPECT_TRUE(d.RegionList.isEmpty());
  EXPECT_EQ(d.RegionIndex, -1);
}

TEST_F(SearchBarTest, TypingSearchesOnceAfterThePause) {
  bar->SearchDelay = 500;
  int searches = 0;
  // The callback only looks at the data. The row still becomes current below, so the handler
  // searches in addition to OnSearch.
  bar->OnSearch = [&](Tfr_kv_Search* sender, TkvSearchData& data) {
    EXPECT_EQ(sender, bar);
    EXPECT_EQ(data.Text(), QStringLiteral("гам"));
    ++searches;
  };
  TypeKeys(bar->Edit, QStringLiteral("ГАМ"));
  // Well within the 500 ms pause, so nothing may have run yet.
  QTest::qWait(300);
  EXPECT_EQ(searches, 0);
  QTRY_COMPARE_WITH_TIMEOUT(searches, 1, 1000);
  EXPECT_EQ(list->currentRow(), 3);
  EXPECT_EQ(bar->HintText(), QStringLiteral("Совпадение найдено"));
  // Longer than the pause: if the three keys had each left a timer running, a second search would
  // show up here.
  QTest::qWait(600);
  EXPECT_EQ(searches, 1);

  bar->Edit->clear();  // resets, searches nothing, asks for no text
  EXPECT_EQ(searches, 1);
  EXPECT_NE(bar->HintText(), QStringLiteral("Введите текст для поиска"));
  QTRY_VERIFY_WITH_TIMEOUT(bar->HintText().isEmpty(), 1500);  // the balloon goes by itself
  EXPECT_EQ(bar->SearchData().State, 1);
  EXPECT_FALSE(bar->SearchData().Found);
}

TEST_F(SearchBarTest, ForwardStepsAndWrapsWhenTheUserAgrees) {
  QSignalSpy clicked(list, &QListWidget::itemClicked);
  Type(QStringLiteral("alpha"));
  EXPECT_EQ(list->currentRow(), 0);
  // Counted after typing, because the searches for the single letters may have reported clicks of
  // their own. Only the step made by Enter has to add exactly one.
  const qsizetype typedClicks = clicked.count();
  Enter();  // after a match Enter goes on
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_EQ(clicked.count(), typedClicks + 1);

  // Row 2 is the last match, so going on reaches the end and asks. Yes starts again from the top,
  // which leads to row 0.
  questions.Answers = {true};
  Enter();
  EXPECT_EQ(questions.Asked, QStringList{QStringLiteral("Продолжить поиск с начала?")});
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(bar->HintText(), QStringLiteral("Совпадение найдено"));

  bar->BtnSearchToDown->click();
  EXPECT_EQ(list->currentRow(), 2);
  questions.Answers = {false};
  bar->BtnSearchToDown->click();
  EXPECT_EQ(questions.Asked.size(), 2);
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_TRUE(bar->HintText().isEmpty());  // a refused wrap forward shows nothing
}

TEST_F(SearchBarTest, BackwardStepsAndWraps) {
  bar->SearchDelay = 500;
  // Only starts the pause; the button is clicked before the delayed search can run.
  bar->Edit->setText(QStringLiteral("alpha"));
  bar->BtnSearchToTop->click();  // before the pause ends: from the end
  EXPECT_EQ(list->currentRow(), 2);
  QTest::qWait(700);  // the waiting search was dropped: it would have moved on
  EXPECT_EQ(list->currentRow(), 2);
  bar->BtnSearchToTop->click();
  EXPECT_EQ(list->currentRow(), 0);

  // Row 0 is the first match, so another step back finds nothing and asks about going on from the
  // end. No keeps the row, Yes below jumps to row 2, the last match.
  questions.Answers = {false};
  bar->BtnSearchToTop->click();
  EXPECT_EQ(questions.Asked, QStringList{QStringLiteral("Продолжить поиск с конца?")});
  EXPECT_EQ(bar->HintText(), QStringLiteral("Совпадение не найдено"));  // unlike forward
  EXPECT_EQ(list->currentRow(), 0);

  questions.Answers = {true};
  bar->BtnSearchToTop->click();
  EXPECT_EQ(list->currentRow(), 2);
}

// Wrapping is a question only after a match has been left behind. Here the whole list holds none,
// so Enter and both buttons repeat the hint without asking.
TEST_F(SearchBarTest, NothingFoundFromTheStartAsksNothing) {
  Type(QStringLiteral("zzz"));
  EXPECT_EQ(bar->HintText(), QStringLiteral("Совпадение не найдено"));
  Enter();
  bar->BtnSearchToDown->click();
  bar->BtnSearchToTop->click();
  EXPECT_TRUE(questions.Asked.isEmpty());
  EXPECT_EQ(bar->HintText(), QStringLiteral("Совпадение не найдено"));
}

TEST_F(SearchBarTest, EnterOnEmptyTextAndEscape) {
  Enter();
  EXPECT_EQ(bar->HintText(), QStringLiteral("Введите текст для поиска"));
  bar->BtnSearchToDown->click();
  EXPECT_EQ(bar->HintText(), QStringLiteral("Введите текст для поиска"));
  EXPECT_TRUE(questions.Asked.isEmpty());

  // Escape depends on the cancel button: while that is hidden the key leaves the bar open, once it
  // is shown the key closes the bar as a click does.
  bar->BtnCancel->hide();
  QTest::keyClick(bar->Edit, Qt::Key_Escape);
  EXPECT_TRUE(bar->isVisible());
  bar->BtnCancel->show();
  QTest::keyClick(bar->Edit, Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  bar->ShowSearch();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->HintText().isEmpty());
  bar->BtnCancel->click();
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(SearchBarTest, RegionIsHandedOverOnlyWhenShown) {
  bar->Region->addItems({QStringLiteral("Все"), QStringLiteral("Имя")});
  bar->Region->setCurrentIndex(1);
  QStringList regions;
  // Neither a real index nor the -1 for "no region", so the check below proves that the callback
  // ran and was given -1.
  int index = -2;
  bar->OnSearch = [&](Tfr_kv_Search*, TkvSearchData& data) {
    regions = data.RegionList;
    index = data.RegionIndex;
  };
  Type(QStringLiteral("a"));
  EXPECT_TRUE(regions.isEmpty());
  EXPECT_EQ(index, -1);
  // The combo box had entry 1 selected all along; only showing its panel makes the bar hand over
  // the list and the index.
  bar->PanelRegion->show();
  Enter();
  EXPECT_EQ(regions, (QStringList{QStringLiteral("Все"), QStringLiteral("Имя")}));
  EXPECT_EQ(index, 1);
}

TEST_F(SearchBarTest, OwnerSearchesWithoutAHandler) {
  // Taking the handler off clears the link on its side as well.
  bar->SetHandler(nullptr);
  EXPECT_EQ(handler->SearchFrame(), nullptr);
  int calls = 0;
  bar->OnSearch = [&](Tfr_kv_Search*, TkvSearchData& data) {
    ++calls;
    // The first call reports a match (State 0), the second the end (State 2). That makes the bar
    // ask about wrapping, and the queued No prevents a third call.
    data.Found = calls == 1;
    data.State = data.Found ? 0 : 2;
  };
  questions.Answers = {false};
  Type(QStringLiteral("x"));
  EXPECT_EQ(bar->HintText(), QStringLiteral("Совпадение найдено"));
  Enter();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(questions.Asked.size(), 1);
}

// A bar and a handler point at each other one to one, and neither owns the other. Whichever side
// is rebound or destroyed first must clear the pointer on the other side, or it would be left
// dangling.
TEST(SearchHandlers, BindingFollowsBothSides) {
  auto bar1 = std::make_unique<Tfr_kv_Search>();
  auto bar2 = std::make_unique<Tfr_kv_Search>();
  auto handler = std::make_unique<TkvSeachHandlerStrings>();
  bar1->SetHandler(handler.get());
  EXPECT_EQ(handler->SearchFrame(), bar1.get());
  bar2->SetHandler(handler.get());  // taken over: the first bar forgets it
  EXPECT_EQ(bar1->Handler(), nullptr);
  EXPECT_EQ(handler->SearchFrame(), bar2.get());
  handler.reset();
  EXPECT_EQ(bar2->Handler(), nullptr);

  auto other = std::make_unique<TkvSeachHandlerStrings>();
  bar1->SetHandler(other.get());
  bar1.reset();
  EXPECT_EQ(other->SearchFrame(), nullptr);
}

TEST(SearchHandlers, StringsWalkBothWaysAndReportWhereTheyStopped) {
  const QStringList lines = {QStringLiteral("один"), QStringLiteral("два"), QStringLiteral("Один два")};
  TkvSeachHandlerStrings h;
  h.SetList(&lines);
  TkvSearchData d;
  d.SetText(QStringLiteral("один"));
  struct Step {
    bool backward;
    int stateBefore;
    int found;
    int stateAfter;
  } steps[] = {
      {false, 1, 0, 0}, {false, 0, 2, 0}, {false, 0, -1, 2},  // past the last
      {true, 2, 2, 0},  {true, 0, 0, 0},  {true, 0, -1, 1},   // before the first
  };
  for (const auto& s : steps) {
    d.Backward = s.backward;
    d.State = s.stateBefore;
    h.Search(d);
    EXPECT_EQ(d.Found, s.found >= 0);
    EXPECT_EQ(h.LastFound(), s.found);
    EXPECT_EQ(d.State, s.stateAfter);
  }
  h.SetList(nullptr);
  d.State = 1;
  h.Search(d);  // no list: nothing
  EXPECT_EQ(d.State, 1);
}

TEST(SearchHandlers, TreeFindsNodesInItemOrderAndSelectsThem) {
  QTreeWidget tree;
  auto* a = new QTreeWidgetItem(&tree, {QStringLiteral("Здание")});
  auto* a1 = new QTreeWidgetItem(a, {QStringLiteral("Этаж 1")});
  auto* a1r = new QTreeWidgetItem(a1, {QStringLiteral("Комната")});
  auto* b = new QTreeWidgetItem(&tree, {QStringLiteral("Этаж техн.")});
  // Collapsed, so that a match inside a branch has to open its parents to become visible.
  tree.collapseAll();
  tree.show();
  QSignalSpy changed(&tree, &QTreeWidget::currentItemChanged);
  TkvSeachHandlerTreeView h;
  h.SetTree(&tree);
  // Nodes are numbered depth first, a parent before its children and collapsed branches included:
  // 0 and 1 are the first building and its floor, 2 the room, 3 the second top node. An invalid
  // index gives -1.
  EXPECT_EQ(h.IndexOfNode(tree.indexFromItem(a1r)), 2);
  EXPECT_EQ(h.IndexOfNode(tree.indexFromItem(b)), 3);
  EXPECT_EQ(h.IndexOfNode(QModelIndex()), -1);

  TkvSearchData d;
  d.SetText(QStringLiteral("ЭТАЖ"));
  h.Search(d);
  EXPECT_EQ(tree.currentItem(), a1);
  EXPECT_TRUE(tree.isExpanded(tree.indexFromItem(a)));  // shown
  h.Search(d);
  EXPECT_EQ(tree.currentItem(), b);
  EXPECT_EQ(changed.count(), 2);
  // The second match was the last node, so this search ends past it, with State 2 and the current
  // item unchanged.
  h.Search(d);
  EXPECT_FALSE(d.Found);
  EXPECT_EQ(d.State, 2);
  d.Backward = true;
  h.Search(d);  // no previous match: from the last node
  EXPECT_EQ(tree.currentItem(), b);
  EXPECT_EQ(changed.count(), 2);  // already current: no change reported
  // Without a tree the search has to return without touching one.
  h.SetTree(nullptr);
  h.Search(d);
}

TEST(SearchHandlers, CheckListBoxItemBecomesCurrent) {
  TkvCheckListBox box;
  box.addItems({QStringLiteral("Север"), QStringLiteral("Юг"), QStringLiteral("Северо-запад")});
  TkvSeachHandlerCustomListBox h;
  h.SetListBox(&box);
  EXPECT_EQ(h.ListBox(), &box);
  TkvSearchData d;
  d.SetText(QStringLiteral("запад"));
  h.Search(d);
  EXPECT_EQ(box.ItemIndex(), 2);
  EXPECT_FALSE(box.IsChecked(2));  // found, not checked
}

// The grid handler looks into the cells of both columns: "бетон" stands in the second column of
// rows 0 and 2, in different case. Its position lives in the grid search state, with Row -1 before
// the first search, and ResetPosition takes State back to 1.
TEST(SearchHandlers, GridUsesItsOwnSearch) {
  TkvGridView grid;
  grid.Columns()->AddCaption(QStringLiteral("Имя"));
  grid.Columns()->AddCaption(QStringLiteral("Тип"));
  const char* rows[][2] = {{"Стена", "бетон"}, {"Окно", "стекло"}, {"Дверь", "Бетон"}};
  for (const auto& r : rows) {
    TGridItem* item = grid.Items()->Add();
    item->SubItems()->Add(QString::fromUtf8(r[0]));
    item->SubItems()->Add(QString::fromUtf8(r[1]));
  }
  grid.resize(300, 200);
  grid.show();
  TkvSeachHandlerGridView h;
  h.SetGrid(&grid);
  EXPECT_EQ(h.GridSearchState().Row, -1);
  TkvSearchData d;
  d.SetText(QStringLiteral("бетон"));
  h.Search(d);
  ASSERT_TRUE(d.Found);
  EXPECT_EQ(d.State, 0);
  EXPECT_EQ(grid.SelectedIndex(), 0);
  h.Search(d);
  EXPECT_EQ(grid.SelectedIndex(), 2);
  h.ResetPosition();
  EXPECT_EQ(h.GridSearchState().State, 1);
}

}  // namespace search_test

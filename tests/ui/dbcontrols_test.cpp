// Data-bound controls following tables through their data links: a string list and a
// combo box, a tree (rows under their parents, selection both ways, moving nodes by drag
// and drop) and a grid; memory tables for the details, the stand-in server end to end.

#include <gtest/gtest.h>

#include "core/gui/kv_imagelist.h"

#include <QComboBox>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <unistd.h>
#include <vector>

#include "core/kv_question.h"
#include "db/kv_connection.h"
#include "db/kv_datalink.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_labeltreeitem.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_tree_drag.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_dblinkstrings.h"
#include "ui/kv_dbtreenode.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_msgbox.h"

namespace dbcontrols_test {

constexpr uint32_t MemoryOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

using Row = TkvDBTreeItem;

// A memory table of tree rows: names, and "child>parent" for rows with a parent.
class Rows {
public:
  Rows() : FTable(TkvTable::Create<TkvTreeTable>(nullptr, MemoryOptions)) {}
  TkvTable* T() const { return FTable.get(); }
  Row* Add(const QString& name, Row* parent = nullptr) {
    auto* row = static_cast<Row*>(FTable->AddItem(false, parent));
    row->SetID(name);
    row->SetName(name);
    return row;
  }
  Row* operator[](const QString& name) const { return static_cast<Row*>(FTable->FindByID(name)); }
  void Delete(TkvDBItem* row) { FTable->DeleteItemEx(row, TkvTable::dmFree, true, TkvTable::cmNoAsk); }

private:
  std::unique_ptr<TkvTable> FTable;
};

// Records the notifications another link of the same table receives.
class WatchLink : public TkvDataLink {
public:
  QStringList Log;
  ~WatchLink() override { SetTable(nullptr); }
  void DataEvent(int kind, TkvDBItem* item, int) override {
    if (kind == lnkEntered || kind == lnkLeaving)
      Log << QStringLiteral("%1 %2").arg(kind == lnkEntered ? "in" : "out", item ? item->GetID() : "-");
  }
};

QStringList Texts(const TkvStrings& strings) {
  QStringList texts;
  for (int i = 0; i < strings.Count(); ++i) texts << strings.Get(i);
  return texts;
}

// ---------------------------------------------------------------- string list

TEST(DBLinkStrings, FollowsAddsDeletesAndChangesWithPositionsKept) {
  Rows rows;
  rows.Add("a"), rows.Add("b"), rows.Add("c");
  QListWidget list;
  TkvListWidgetStrings strings(&list);
  TkvDBLinkStrings link(nullptr, &strings);
  link.OnGetItemText = [](TkvDBLinkStrings*, TkvDBItem* item, QString& text) { text = "<" + text + ">"; };
  link.SetTable(rows.T());
  EXPECT_EQ(Texts(strings), QStringList({"<a>", "<b>", "<c>"}));

  // deleting the first row and then changing the third updates the second string
  rows.Delete(rows["a"]);
  rows["c"]->SetName("c2");
  EXPECT_EQ(Texts(strings), QStringList({"<b>", "<c2>"}));
  EXPECT_EQ(link.IndexOfItem(rows["c"]), 1);
  EXPECT_EQ(link.ItemAtIndex(1), rows["c"]);
  rows.Add("d");
  EXPECT_EQ(Texts(strings), QStringList({"<b>", "<c2>", "<d>"}));
  EXPECT_EQ(link.IndexOfItem(rows["d"]), 2);

  for (int position : {-1, 3, 100}) EXPECT_EQ(link.ItemAtIndex(position), nullptr) << position;
  EXPECT_TRUE(link.SelectIndex(2));
  EXPECT_EQ(rows.T()->Current(), rows["d"]);
  EXPECT_FALSE(link.SelectIndex(7));
  EXPECT_EQ(rows.T()->Current(), nullptr);

  // every entry's position is the string that shows its row
  for (const auto& entry : link.Entries()) EXPECT_EQ(strings.Get(entry.Position), "<" + entry.Item->GetName() + ">");
}

TEST(DBLinkStrings, WithoutStringsRaises) {
  try {
    TkvDBLinkStrings link(nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Не указан набор строк.");
  }
  EXPECT_THROW(TkvDBLinkComboBox(nullptr), Exception);
}

// ---------------------------------------------------------------- combo box

class DBLinkComboBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    rows.Add("a"), rows.Add("b"), rows.Add("c");
    rows.T()->SetCurrent(nullptr);
    combo = new QComboBox;
    link = new TkvDBLinkComboBox(combo);
    link->OnChange = [this](QComboBox* sender) { changes.push_back(sender->currentIndex()); };
  }
  void TearDown() override { delete combo; }
  QStringList Items() const {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
  }

  Rows rows;
  QComboBox* combo = nullptr;
  TkvDBLinkComboBox* link = nullptr;
  std::vector<int> changes;
};

TEST_F(DBLinkComboBoxTest, VisibleEmptyItemComesFirstAndStandsForNoRow) {
  link->SetEmptyItem("(нет)", 42, true);  // inactive: nothing shown yet
  EXPECT_EQ(combo->count(), 0);
  link->SetTable(rows.T());
  EXPECT_EQ(Items(), QStringList({"(нет)", "a", "b", "c"}));
  EXPECT_EQ(link->EmptyIndex(), 0);
  EXPECT_EQ(combo->itemData(0).toInt(), 42);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(link->ItemAtIndex(0), nullptr);

  // the table's current row moves the box and raises the change event once
  rows.T()->SetCurrent(rows["b"]);
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(changes, std::vector<int>({2}));
  rows.T()->SetCurrent(nullptr);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(changes, std::vector<int>({2, 0}));

  // after every refill again first and selected
  rows.T()->SetCurrent(rows["c"]);
  link->SetEmptyItem("(пусто)", QVariant(), true);
  EXPECT_EQ(Items(), QStringList({"(пусто)", "a", "b", "c"}));
  EXPECT_EQ(combo->currentIndex(), 3);  // the refill announced the current row again
  link->SetEmptyItem("", QVariant(), false);
  EXPECT_EQ(Items(), QStringList({"a", "b", "c"}));
  EXPECT_EQ(link->EmptyIndex(), -1);
}

TEST_F(DBLinkComboBoxTest, UserChoiceRaisesChangeCodeChangesKeepTheShownRow) {
  link->OnChange = [this](QComboBox* sender) {
    changes.push_back(sender->currentIndex());
    link->SelectIndex(sender->currentIndex());
  };
  link->SetTable(rows.T());
  EXPECT_EQ(combo->currentIndex(), -1);  // Qt would show the first row
  rows.T()->SetCurrent(rows["a"]);
  changes.clear();

  // the user steps down: the row becomes current, one change event
  combo->show();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(rows.T()->Current(), rows["b"]);
  EXPECT_EQ(changes, std::vector<int>({1}));

  // a changed row keeps the box where it was; a renamed shown row shows its new name
  rows["b"]->SetName("b2");
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(combo->currentText(), "b2");
  // code that sets the index raises nothing
  combo->setCurrentIndex(2);
  EXPECT_EQ(changes, std::vector<int>({1}));
  // an added row that is current at once is shown
  rows.T()->SetCurrent(rows["a"]);
  changes.clear();
  rows.Add("d");
  rows.T()->SetCurrent(rows["d"]);
  EXPECT_EQ(combo->currentIndex(), 3);
  EXPECT_EQ(changes, std::vector<int>({3}));
}

TEST_F(DBLinkComboBoxTest, DestroyingTheBoxDetachesItsLink) {
  link->SetEmptyItem("-", QVariant(), true);
  link->SetTable(rows.T());
  EXPECT_EQ(rows.T()->LinkCount(), 1);
  delete combo;  // frees the link while the box is half gone
  combo = nullptr;
  EXPECT_EQ(rows.T()->LinkCount(), 0);
  rows.Add("later");  // nobody is told any more
}

// ---------------------------------------------------------------- tree

using DragSim = kvtest::TreeDragSim;

// The tree's nodes as "a(b,c(d)),e".
QString Shape(const std::vector<TTreeNode*>& nodes) {
  QStringList parts;
  for (TTreeNode* node : nodes) {
    std::vector<TTreeNode*> children;
    for (int i = 0; i < node->Count(); ++i) children.push_back(node->Item(i));
    parts << (children.empty() ? node->Text() : node->Text() + "(" + Shape(children) + ")");
  }
  return parts.join(',');
}

QString Shape(const TTreeNodes* items) {
  std::vector<TTreeNode*> roots;
  for (int i = 0; i < items->TopCount(); ++i) roots.push_back(items->Top(i));
  return Shape(roots);
}

class DBTreeViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    tree = std::make_unique<T_kv_DBTreeView>();
    tree->resize(300, 400);
    previous = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString& caption,
                                           QMessageBox::StandardButtons) {
      asked << caption + ": " + text;
      return answer;
    });
  }
  void TearDown() override {
    SetKvMessageAnswerer(previous);
    tree.reset();
  }
  TTreeNode* Node(const QString& name) { return tree->DataLink()->FindNode(rows[name]); }
  QPoint At(const QString& name) {
    return tree->visualRect(tree->Items()->IndexOf(Node(name))).center();
  }
  QPoint Empty() { return QPoint(10, tree->viewport()->height() - 5); }

  Rows rows;
  std::unique_ptr<T_kv_DBTreeView> tree;
  QStringList asked;
  int answer = QMessageBox::Yes;
  TkvMessageAnswerer previous;
};

TEST_F(DBTreeViewTest, BuildsNodesOnceItHasAWindowChildrenUnderParentsInAnyOrder) {
  Row* a = rows.Add("a");
  Row* b = rows.Add("b", a);
  rows.Add("c");
  // a child listed before its parent
  Row* late = rows.Add("late");
  Row* kid = rows.Add("kid", late);
  kid->SetIndex(0);
  QStringList states;
  tree->DataLink()->OnUpdateNodeState = [&](T_kv_TreeViewDataLink*, TkvDBItem* item, TTreeNode* node) {
    states << item->GetID() + "=" + node->Text();
  };
  tree->DataLink()->SetTable(rows.T());
  EXPECT_EQ(tree->Items()->Count(), 0);  // no window yet
  tree->show();
  ASSERT_TRUE(tree->HandleAllocated());
  EXPECT_EQ(Shape(tree->Items()), "a(b),c,late(kid)");
  EXPECT_TRUE(states.contains("late=late"));  // the parent that got a child is told
  EXPECT_EQ(tree->model()->rowCount(), 3);
  EXPECT_EQ(tree->model()->rowCount(tree->Items()->IndexOf(Node("a"))), 1);

  // live: added under its parent, renamed on one line, deleted
  rows.Add("b2", b);
  a->SetName("a\r\nnew");
  EXPECT_EQ(Shape(tree->Items()), "a new(b(b2)),c,late(kid)");
  rows.Delete(late);
  EXPECT_EQ(Shape(tree->Items()), "a new(b(b2)),c,kid");  // the child row stays shown
  rows.Delete(rows["b2"]);
  EXPECT_EQ(Shape(tree->Items()), "a new(b),c,kid");
}

// The owner sets the pictures in OnUpdateNodeState; the tree shows the state picture
// and the node's picture side by side.
TEST_F(DBTreeViewTest, NodesShowTheirStateAndOwnPictures) {
  TkvImageList images(QStringLiteral("images"), 16, 16);
  TkvImageList states(QStringLiteral("states"), 16, 16);
  QPixmap red(16, 16), blue(16, 16);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  images.Add(red);
  states.Add(blue);
  tree->SetImages(&images);
  tree->SetStateImages(&states);
  tree->DataLink()->OnUpdateNodeState = [](T_kv_TreeViewDataLink*, TkvDBItem* item, TTreeNode* node) {
    node->SetImageIndex(0);
    node->SetStateIndex(item->GetID() == "a" ? 0 : -1);
  };
  rows.Add("a");
  rows.Add("b");
  tree->DataLink()->SetTable(rows.T());
  tree->show();
  const QImage both = tree->model()->data(tree->Items()->IndexOf(Node("a")), Qt::DecorationRole).value<QPixmap>().toImage();
  ASSERT_EQ(both.width(), 32);
  EXPECT_EQ(both.pixelColor(4, 4), QColor(Qt::blue));
  EXPECT_EQ(both.pixelColor(20, 4), QColor(Qt::red));
  const QImage one = tree->model()->data(tree->Items()->IndexOf(Node("b")), Qt::DecorationRole).value<QPixmap>().toImage();
  EXPECT_EQ(one.width(), 16);
  EXPECT_EQ(one.pixelColor(4, 4), QColor(Qt::red));
}

TEST_F(DBTreeViewTest, SelectionFollowsTheTableAndTheUserOnce) {
  Row* a = rows.Add("a");
  rows.Add("b", a);
  rows.Add("c");
  tree->show();
  tree->DataLink()->SetTable(rows.T());
  WatchLink watch;
  watch.SetTable(rows.T());

  // the table's current row: parent expanded, node selected
  watch.Log.clear();
  rows.T()->SetCurrent(rows["b"]);
  EXPECT_EQ(tree->Selected(), Node("b"));
  EXPECT_TRUE(Node("a")->Expanded());
  EXPECT_TRUE(tree->isExpanded(tree->Items()->IndexOf(Node("a"))));
  // leaving the row deselects its node; every link hears each step once
  rows.T()->SetCurrent(rows["c"]);
  EXPECT_EQ(tree->Selected(), Node("c"));
  EXPECT_EQ(watch.Log, QStringList({"out c", "in b", "out b", "in c"}));

  // a click makes the row current
  QStringList changed;
  tree->OnChange = [&](T_kv_DBTreeView*, TTreeNode* node) { changed << (node ? node->Text() : "-"); };
  watch.Log.clear();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, At("a"));
  EXPECT_EQ(rows.T()->Current(), rows["a"]);
  EXPECT_EQ(watch.Log, QStringList({"out c", "in a"}));
  EXPECT_EQ(changed, QStringList({"a"}));
  // so does a right click, before the context menu
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, At("b"));
  EXPECT_EQ(rows.T()->Current(), rows["b"]);
}

TEST_F(DBTreeViewTest, NodesOfAnotherClassCarryTheRowAsData) {
  rows.Add("a");
  tree->DataLink()->OnCreateItemNode = [&](T_kv_TreeViewDataLink*, TkvDBItem* item, TTreeNode*& node) {
    node = tree->Items()->AddNode(new TTreeNode(tree->Items()), nullptr, "own " + item->GetID(), naAdd);
  };
  tree->HandleNeeded();
  tree->DataLink()->SetTable(rows.T());
  TTreeNode* node = Node("a");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Data(), rows["a"]);
  EXPECT_EQ(dynamic_cast<T_kv_DBTreeNode*>(node), nullptr);
  EXPECT_EQ(node->Text(), "own a");
  // a dragged node must be a row node
  tree->SetSelected(node);
  tree->SetMoveOptions(moAllowRootDrop);
  EXPECT_THROW(tree->DragDrop(tree.get(), Empty()), Exception);
  EXPECT_THROW(T_kv_TreeViewDataLink(nullptr), Exception);
}

TEST_F(DBTreeViewTest, DragOverRefusesOwnSubtreeParentAndEmptySpaceUnlessAllowed) {
  Row* a = rows.Add("a");
  Row* b = rows.Add("b", a);
  rows.Add("c", b);
  rows.Add("d");
  tree->show();
  tree->DataLink()->SetTable(rows.T());
  tree->expandAll();
  rows.T()->SetCurrent(b);
  ASSERT_EQ(tree->Selected(), Node("b"));

  struct Case {
    const char* target;  // "" = empty space
    bool rootDrop;
    bool accept;
  } cases[] = {{"b", false, false}, {"a", false, false}, {"c", false, false}, {"", false, false},
               {"", true, true},    {"d", false, true},  {"d", true, true}};
  for (const Case& c : cases) {
    tree->SetMoveOptions(c.rootDrop ? TkvMoveOptions(moAllowRootDrop) : TkvMoveOptions(0));
    const QPoint pos = *c.target ? At(c.target) : Empty();
    bool accept = !c.accept;
    tree->DragOver(tree.get(), pos, accept);
    EXPECT_EQ(accept, c.accept) << c.target << " root drop " << c.rootDrop;
    // the same through the view's drag handler
    DragSim drag(tree.get(), At("b"));
    ASSERT_TRUE(drag.Entered());
    EXPECT_EQ(drag.Move(pos), c.accept) << c.target;
  }
  // a drag from elsewhere is refused; an OnDragOver handler decides alone
  bool accept = true;
  tree->DragOver(nullptr, At("d"), accept);
  EXPECT_FALSE(accept);
  tree->OnDragOver = [](T_kv_DBTreeView*, QObject*, const QPoint&, bool& a) { a = true; };
  tree->DragOver(nullptr, At("b"), accept);
  EXPECT_TRUE(accept);
}

TEST_F(DBTreeViewTest, DropMovesTheNodeAndTheRowAfterConfirmation) {
  Row* a = rows.Add("a");
  Row* b = rows.Add("b", a);
  rows.Add("c");
  tree->show();
  tree->DataLink()->SetTable(rows.T());
  tree->expandAll();
  rows.T()->SetCurrent(b);

  const auto drop = [&](const QPoint& pos) {
    DragSim drag(tree.get(), At(tree->Selected()->Text()));
    drag.Move(pos);
    return drag.Drop(pos);
  };

  // the user says no: nothing moves
  answer = QMessageBox::No;
  EXPECT_TRUE(drop(At("c")));
  EXPECT_EQ(asked, QStringList({"Перемещение элемента: Вы уверенны, что хотите переместить 'b' в 'c'?"}));
  EXPECT_EQ(Shape(tree->Items()), "a(b),c");
  EXPECT_EQ(b->GetReference(), a);

  // yes: the row's parent changes and the node moves (a memory table is not written)
  answer = QMessageBox::Yes;
  EXPECT_TRUE(drop(At("c")));
  EXPECT_EQ(b->GetReference(), rows["c"]);
  EXPECT_EQ(Shape(tree->Items()), "a,c(b)");

  // empty space: top level when allowed, with the shorter question
  asked.clear();
  tree->SetMoveOptions(moAllowRootDrop | moConfirmMove);
  EXPECT_TRUE(drop(Empty()));
  EXPECT_EQ(asked, QStringList({"Перемещение элемента: Вы уверенны, что хотите переместить 'b'?"}));
  EXPECT_EQ(b->GetReference(), nullptr);
  EXPECT_EQ(Shape(tree->Items()), "a,c,b");

  // a drop the rules refuse does nothing, even when it arrives
  rows.T()->SetCurrent(a);
  tree->SetMoveOptions(0);
  rows["b"]->SetReference(a);
  tree->SetSelected(Node("a"));
  tree->OnCanMove = [](T_kv_DBTreeView*, TkvDBItem*, TkvDBItem*, bool& allow) { allow = true; };
  EXPECT_FALSE(drop(Empty()));
  EXPECT_EQ(a->GetReference(), nullptr);
}

TEST_F(DBTreeViewTest, HoveringACollapsedNodeDuringADragExpandsIt) {
  Row* a = rows.Add("a");
  rows.Add("a1", a);
  rows.Add("b");
  tree->show();
  tree->DataLink()->SetTable(rows.T());
  rows.T()->SetCurrent(rows["b"]);
  ASSERT_FALSE(Node("a")->Expanded());
  DragSim drag(tree.get(), At("a"));
  ASSERT_NE(tree->ExpandTimer(), nullptr);
  EXPECT_EQ(tree->ExpandTimer()->interval(), 800);
  EXPECT_TRUE(tree->ExpandTimer()->isActive());
  EXPECT_EQ(tree->ExpandNode(), Node("a"));
  QTest::qWait(400);
  EXPECT_FALSE(Node("a")->Expanded());
  // the same node again does not restart the wait
  drag.Move(At("a"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Node("a")->Expanded(); }, 600));
  EXPECT_TRUE(tree->isExpanded(tree->Items()->IndexOf(Node("a"))));

  // a refused position stops the wait; the end of the drag as well
  EXPECT_FALSE(drag.Move(At("b")));
  EXPECT_FALSE(tree->ExpandTimer()->isActive());
  EXPECT_TRUE(drag.Move(At("a")));
  EXPECT_TRUE(tree->ExpandTimer()->isActive() || Node("a")->Expanded());
  tree->DoEndDrag();
  EXPECT_FALSE(tree->ExpandTimer()->isActive());
}

TEST_F(DBTreeViewTest, DeferredRefreshRunsOnceLaterWithoutTableNothing) {
  tree->RefreshTable(true);  // no table: nothing posted
  EXPECT_FALSE(tree->RefreshPosted());
  rows.Add("a");
  tree->show();
  tree->DataLink()->SetTable(rows.T());
  int refreshes = 0;
  WatchLink watch;
  watch.OnBeforeRefresh = [&](TkvDataLink*) { ++refreshes; };
  watch.SetTable(rows.T());
  tree->RefreshTable(true);
  tree->RefreshTable(true);
  EXPECT_EQ(refreshes, 0);
  EXPECT_TRUE(tree->RefreshPosted());
  QCoreApplication::processEvents();
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(tree->RefreshPosted());
  tree->RefreshTable(false);
  EXPECT_EQ(refreshes, 2);
  // a posted refresh dies with its view
  tree->RefreshTable(true);
  tree.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(refreshes, 2);
}

// ---------------------------------------------------------------- grid

class DataBaseGridTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c", "d", "e"}) rows.Add(name);
    grid = std::make_unique<T_kv_DataBaseGrid>();
    grid->resize(400, 300);
    grid->Columns()->AddCaption("Имя");
    grid->Columns()->AddCaption("Код");
    grid->OnLoadItemData = [this](T_kv_DataBaseGrid*, TDBGridItem* row) {
      // the cells are filled before the row joins the grid
      loaded << row->DBItem()->GetID() + (row->Grid() ? "+" : "");
      row->SubItems()->Add(row->DBItem()->GetName());
      row->SubItems()->Add("#" + row->DBItem()->GetID());
    };
    grid->OnSelected = [this](TkvGridView* sender) {
      selected << (sender->Selected() ? T_kv_DataBaseGrid::DBItemOf(sender->Selected())->GetID() : "-");
    };
    grid->show();
  }
  QStringList Cells() {
    QStringList texts;
    for (int i = 0; i < grid->Items()->Count(); ++i) texts << grid->Items()->GetItem(i)->SubItems()->ToStringList().join('|');
    return texts;
  }
  QString SelectedID() {
    TkvDBItem* item = T_kv_DataBaseGrid::DBItemOf(grid->Selected());
    return item ? item->GetID() : "-";
  }
  QPoint RowCenter(int row) {
    grid->RunLayout();
    return grid->visualRect(grid->model()->index(row, 0)).center();
  }

  Rows rows;
  QStringList loaded, selected;
  std::unique_ptr<T_kv_DataBaseGrid> grid;
};

TEST_F(DataBaseGridTest, RowsFollowTheTableAndTheSelectionFollowsBothWays) {
  rows.Delete(rows["d"]), rows.Delete(rows["e"]);
  grid->DataLink()->SetTable(rows.T());
  EXPECT_EQ(Cells(), QStringList({"a|#a", "b|#b", "c|#c"}));
  EXPECT_EQ(loaded, QStringList({"a", "b", "c"}));
  EXPECT_TRUE(grid->DataLink()->HasRow(rows["b"]));
  int position = 7;
  EXPECT_EQ(grid->DataLink()->FindRow(rows["x"], position), nullptr);
  EXPECT_EQ(position, -1);

  rows.T()->SetCurrent(rows["b"]);
  EXPECT_EQ(SelectedID(), "b");
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowCenter(2));
  EXPECT_EQ(rows.T()->Current(), rows["c"]);
  EXPECT_EQ(SelectedID(), "c");

  // changed: the cells are loaded anew; added: a complete new row
  loaded.clear();
  rows["a"]->SetName("a2");
  rows.Add("f");
  EXPECT_EQ(Cells(), QStringList({"a2|#a", "b|#b", "c|#c", "f|#f"}));
  // a changed row is loaded in place ("+": in the grid); the new row before it joins the
  // grid (its id is set after the add), then again for its name
  EXPECT_EQ(loaded, QStringList({"a+", "", "f+"}));

  // a double click: the grid's event, then the row's
  QStringList clicks;
  grid->OnItemDblClick = [&](TkvGridView*, TGridItem*) { clicks << "row"; };
  grid->OnDBItemDblClick = [&](T_kv_DataBaseGrid*, TkvDBItem* item) { clicks << item->GetID(); };
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, RowCenter(1));
  EXPECT_EQ(clicks, QStringList({"row", "b"}));

  // the grid detaches its link when it goes
  EXPECT_EQ(rows.T()->LinkCount(), 1);
  grid.reset();
  EXPECT_EQ(rows.T()->LinkCount(), 0);
}

TEST_F(DataBaseGridTest, DeletingTheSelectedRowSelectsTheNextBatchDeletesExactlyTheirRows) {
  grid->DataLink()->SetTable(rows.T());
  rows.T()->SetCurrent(rows["b"]);
  selected.clear();
  rows.Delete(rows["b"]);
  EXPECT_EQ(SelectedID(), "c");
  EXPECT_EQ(rows.T()->Current(), rows["c"]);
  EXPECT_FALSE(selected.isEmpty());
  EXPECT_EQ(selected.last(), "c");

  rows.T()->DeleteItems({rows["a"], rows["d"]}, false);
  EXPECT_EQ(Cells(), QStringList({"c|#c", "e|#e"}));
  // the table's refill keeps the current row selected
  grid->DataLink()->Refresh();
  EXPECT_EQ(Cells(), QStringList({"c|#c", "e|#e"}));
  EXPECT_EQ(rows.T()->Current(), rows["c"]);
  EXPECT_EQ(SelectedID(), "c");
}

// The first grid row of a table row and its position, as a look through the rows finds it.
std::pair<TDBGridItem*, int> ScannedRow(T_kv_DataBaseGrid* grid, const TkvDBItem* item) {
  for (int i = 0; i < grid->Items()->Count(); ++i)
    if (auto* row = dynamic_cast<TDBGridItem*>(grid->Items()->GetItem(i)); row && row->DBItem() == item)
      return {row, i};
  return {nullptr, -1};
}

TEST_F(DataBaseGridTest, EveryRowIsFoundWhereItStandsThroughSortsMovesAndDeletions) {
  grid->DataLink()->SetTable(rows.T());
  T_kv_DataBaseGrid other;
  Rows strangers;
  Row* stranger = strangers.Add("s");
  std::mt19937 random(7);
  auto pick = [&](int n) { return int(random() % uint32_t(std::max(n, 1))); };
  int added = 0;
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    TGridItems* items = grid->Items();
    auto* anyRow = items->Count() ? dynamic_cast<TDBGridItem*>(items->GetItem(pick(items->Count()))) : nullptr;
    switch (pick(9)) {
      case 0:
        rows.Add(QStringLiteral("n%1").arg(++added));
        break;
      case 1:
        if (rows.T()->GetCount() > 1)
          rows.Delete(rows.T()->GetItem(pick(rows.T()->GetCount())));
        break;
      case 2:
        grid->SortByColumn(grid->Columns()->GetItem(pick(2)));
        break;
      case 3:
        if (items->Count() > 1)
          items->Exchange(pick(items->Count()), pick(items->Count()));
        break;
      case 4:
        if (anyRow)
          anyRow->SetIndex(pick(items->Count()));
        break;
      case 5:
        // a second row for a table row
        if (anyRow)
          anyRow->SetDBItem(rows.T()->GetItem(pick(rows.T()->GetCount())));
        break;
      case 6:
        // into a grid of no table, there showing another table's row, or out of any
        if (anyRow && pick(2)) {
          anyRow->SetCollection(other.Items());
          anyRow->SetDBItem(pick(2) ? stranger : anyRow->DBItem());
        } else if (anyRow) {
          anyRow->SetCollection(nullptr);
          delete anyRow;
        }
        break;
      case 7:
        if (items->Count())
          items->Delete(pick(items->Count()));
        break;
      default:
        grid->DataLink()->Refresh();
        break;
    }
    std::vector<const TkvDBItem*> asked = {stranger, nullptr};
    for (int i = 0; i < rows.T()->GetCount(); ++i)
      asked.push_back(rows.T()->GetItem(i));
    for (const TkvDBItem* item : asked) {
      int position = -2;
      TDBGridItem* found = grid->DataLink()->FindRow(item, position);
      EXPECT_EQ(std::make_pair(found, position), ScannedRow(grid.get(), item));
      EXPECT_EQ(other.DataLink()->FindRow(item), ScannedRow(&other, item).first);
    }
  }
}

// ---------------------------------------------------------------- the stand-in server

class NodeRow : public TkvDBTreeItem {
public:
  using TkvDBTreeItem::TkvDBTreeItem;
  void ReadFields(TkvDataSet* dataSet) override {
    SetID(dataSet->GetString("id"));
    SetName(dataSet->GetString("name"));
    SetParentID(dataSet->GetString("parent"));
  }
  void WriteFields(TkvDBFields* fields) override {
    fields->SetText("name", GetName());
    fields->SetInteger("parent", Parent() ? kvInt(Parent()->GetID()) : kvInt());
  }
  void DoAssign(TkvDBItem* source) override { SetName(source->GetName()); }
};

class NodeTable : public TkvTreeTable {
public:
  NodeTable(QObject* owner, uint32_t options) : TkvTreeTable(owner, options, &kvMakeDBItem<NodeRow>) {}
};

// The editor a form would open: it names the row and confirms.
class EditorLink : public TkvDataLink {
public:
  QString NextName;
  ~EditorLink() override { SetTable(nullptr); }
  int EditItem(TkvDBItem* item, bool&) override {
    item->SetName(NextName);
    return 2;
  }
  using TkvDataLink::EditItem;
};

class DbControlsServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FSchema = OwnSchema("kvtest_dbcontrols");
    Scalar("CREATE TABLE " + FSchema + ".nodes (id serial PRIMARY KEY, name text NOT NULL, parent int)");
    // the child comes before its parent
    Scalar("INSERT INTO " + FSchema + ".nodes (id, name, parent) VALUES (1, 'Дочерний', 2), (2, 'Корень', NULL), "
           "(3, 'Другой', NULL)");
    Scalar("SELECT setval('" + FSchema + ".nodes_id_seq', 3)");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-dbcontrols-%1").arg(getpid()));
    FTable = TkvTable::Create<NodeTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toEditAfterAdd));
    FTable->SetConnection(FConnection.get());
    FTable->SetTableName(QString::fromStdString(FSchema + ".nodes"));
    TTableSQL* sql = FTable->GetSQL();
    sql->SetSelect("SELECT * FROM $TABLE$ ORDER BY id;");
    sql->SetInsert("INSERT INTO $TABLE$ ($NAMES$) VALUES ($VALUES$) RETURNING id;");
    sql->SetUpdate("UPDATE $TABLE$ SET $NVALUES$ WHERE id = $ITEM_ID$;");
    sql->SetDelete("DELETE FROM $TABLE$ WHERE id = $ITEM_ID$;");
    FPrevious = SetKvQuestionHandler([](const QString&, const QString&) { return true; });
    FPreviousAnswerer = SetKvMessageAnswerer(
        [](TkvMessageKind, const QString&, const QString&, QMessageBox::StandardButtons) { return QMessageBox::Yes; });
  }
  void TearDown() override {
    SetKvQuestionHandler(FPrevious);
    SetKvMessageAnswerer(FPreviousAnswerer);
    FEditor.SetTable(nullptr);
    FTree.reset();
    FGrid.reset();
    FTable.reset();
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  std::string Stored() {
    return Scalar("SELECT string_agg(name || '<' || coalesce(parent::text, '-'), ',' ORDER BY id) FROM " + FSchema +
                  ".nodes");
  }
  QStringList GridNames() {
    QStringList names;
    for (int i = 0; i < FGrid->Items()->Count(); ++i) names << FGrid->Items()->GetItem(i)->SubItems()->Get(0);
    return names;
  }
  TkvDBItem* ByName(const QString& name) { return FTable->FindByName(name); }

  std::string FSchema;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TkvTable> FTable;
  std::unique_ptr<T_kv_DataBaseGrid> FGrid;
  std::unique_ptr<T_kv_DBTreeView> FTree;
  EditorLink FEditor;
  TkvQuestionHandler FPrevious;
  TkvMessageAnswerer FPreviousAnswerer;
};

TEST_F(DbControlsServer, GridAndTreeFollowAServerTableThroughAddChangeDeleteAndMove) {
  FGrid = std::make_unique<T_kv_DataBaseGrid>();
  FGrid->Columns()->AddCaption("Имя");
  FGrid->OnLoadItemData = [](T_kv_DataBaseGrid*, TDBGridItem* row) { row->SubItems()->Add(row->DBItem()->GetName()); };
  FTree = std::make_unique<T_kv_DBTreeView>();
  FTree->resize(300, 300);
  FTree->show();
  FGrid->DataLink()->SetTable(FTable.get());
  FTree->DataLink()->SetTable(FTable.get());
  FEditor.SetTable(FTable.get());
  FTable->Open(false);
  ASSERT_EQ(FTable->GetCount(), 3);
  EXPECT_EQ(GridNames(), QStringList({"Дочерний", "Корень", "Другой"}));
  EXPECT_EQ(Shape(FTree->Items()), "Корень(Дочерний),Другой");

  // added under a parent: written, shown in both
  FEditor.NextName = "Новый";
  TkvDBItem* added = FEditor.AppendChild(ByName("Другой"));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(Stored(), "Дочерний<2,Корень<-,Другой<-,Новый<3");
  EXPECT_EQ(GridNames(), QStringList({"Дочерний", "Корень", "Другой", "Новый"}));
  EXPECT_EQ(Shape(FTree->Items()), "Корень(Дочерний),Другой(Новый)");

  // changed
  FEditor.NextName = "Иной";
  ASSERT_TRUE(FEditor.EditItem(ByName("Другой")));
  EXPECT_EQ(Stored(), "Дочерний<2,Корень<-,Иной<-,Новый<3");
  EXPECT_EQ(GridNames(), QStringList({"Дочерний", "Корень", "Иной", "Новый"}));
  EXPECT_EQ(Shape(FTree->Items()), "Корень(Дочерний),Иной(Новый)");

  // deleted
  ASSERT_TRUE(FEditor.DeleteItem(ByName("Дочерний")));
  EXPECT_EQ(Stored(), "Корень<-,Иной<-,Новый<3");
  EXPECT_EQ(GridNames(), QStringList({"Корень", "Иной", "Новый"}));
  EXPECT_EQ(Shape(FTree->Items()), "Корень,Иной(Новый)");

  // moved by drag and drop: written, and the table (refreshed after every change) rebuilds the tree
  FTable->SetOptions(FTable->Options() | (1u << TkvTable::toRefreshAlways));
  FTable->SetCurrent(ByName("Новый"));
  FTree->expandAll();
  TTreeNode* target = FTree->DataLink()->FindNode(ByName("Корень"));
  const QPoint at = FTree->visualRect(FTree->Items()->IndexOf(target)).center();
  {
    DragSim drag(FTree.get(), at);
    EXPECT_TRUE(drag.Move(at));
    EXPECT_TRUE(drag.Drop(at));
  }
  EXPECT_EQ(Stored(), "Корень<-,Иной<-,Новый<2");
  EXPECT_TRUE(FTree->RefreshPosted());
  QCoreApplication::processEvents();
  EXPECT_FALSE(FTree->RefreshPosted());
  EXPECT_EQ(Shape(FTree->Items()), "Корень(Новый),Иной");
  EXPECT_EQ(GridNames(), QStringList({"Корень", "Иной", "Новый"}));
}

}  // namespace dbcontrols_test

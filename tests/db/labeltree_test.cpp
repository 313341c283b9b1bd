// Label trees: tree rows and their parents, the pseudo entries at the top of a label
// tree, the selection of objects by label, and loading labels and label links from the
// server.

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <unistd.h>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_labeltree.h"
#include "db/kv_labeltreelinks.h"
#include "db/kv_query.h"
#include "db/kv_table.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace {

// Two tests and the LabelSelection fixture work on virtual tables in memory: rows come from
// AddItem and setters, and ResolveParent or SelectByLabel then works on them. LabelTreeServerTest
// instead inserts three label rows under an interface id made from the process id. Its tests
// configure a tree or a link table first and call Open afterwards, because the connection,
// interface id, column names and show flags decide what the load yields. TearDown deletes the rows
// by the same interface id.
constexpr uint32_t MemoryOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

// Keeps the order of the list and turns an object without id into an empty string, so one
// comparison checks membership, order and the nameless object together.
QStringList IdsOf(const std::vector<TkvDBItem*>& list) {
  QStringList ids;
  for (TkvDBItem* item : list) ids << item->GetID();
  return ids;
}

TEST(LabelTree, TreeRowNameSignalsOnlyRealChangesAndReadOnlyRowKeepsIt) {
  auto table = TkvTable::Create<TkvTreeTable>(nullptr, MemoryOptions);
  auto* row = static_cast<TkvDBTreeItem*>(table->AddItem());
  EXPECT_TRUE(row->UsesSource());
  // Ticks are compared with each other and not with fixed numbers, so the test does not depend on
  // how many changes the setup itself signals.
  const uint64_t before = row->ChangeTick();
  row->SetName(QStringLiteral("Метка"));
  EXPECT_EQ(row->GetName(), QStringLiteral("Метка"));
  const uint64_t changed = row->ChangeTick();
  EXPECT_GT(changed, before);
  row->SetName(QStringLiteral("Метка"));
  EXPECT_EQ(row->ChangeTick(), changed);  // the same name signals nothing
  row->SetName(QString());
  EXPECT_EQ(row->GetDisplayName(), QString());  // also when empty, no class name
  // The name is already empty here, so a refused "Другая" must leave the empty string behind.
  row->SetState(TkvDBItem::isReadOnly, true);
  row->SetName(QStringLiteral("Другая"));
  EXPECT_EQ(row->GetName(), QString());
  // Between BeginLoad and EndLoad a read-only row takes a new name: loading has to fill rows that
  // the user may not edit.
  row->BeginLoad();
  row->SetName(QStringLiteral("Загружена"));
  row->EndLoad();
  EXPECT_EQ(row->GetName(), QStringLiteral("Загружена"));
}

TEST(LabelTree, ResolveParentFindsRowOrLeavesARootAndForgetsTheId) {
  auto table = TkvTable::Create<TkvTreeTable>(nullptr, MemoryOptions);
  auto* root = static_cast<TkvDBTreeItem*>(table->AddItem());
  root->SetID(QStringLiteral("r"));
  auto* child = static_cast<TkvDBTreeItem*>(table->AddItem());
  child->SetParentID(QStringLiteral("r"));
  auto* orphan = static_cast<TkvDBTreeItem*>(table->AddItem());
  orphan->SetParentID(QStringLiteral("missing"));
  // Parents are resolved in a second pass, once all three rows exist, so a row's parent may stand
  // anywhere in the table.
  for (int i = 0; i < table->GetCount(); ++i) static_cast<TkvDBTreeItem*>(table->GetItem(i))->ResolveParent(table.get());
  EXPECT_EQ(child->Parent(), root);
  EXPECT_EQ(child->GetReference(), root);
  EXPECT_EQ(orphan->Parent(), nullptr);
  // The id is dropped whether or not a row was found: "r" became a pointer to root, "missing"
  // became nothing.
  EXPECT_TRUE(child->ParentID().isEmpty());
  EXPECT_TRUE(orphan->ParentID().isEmpty());
  // Parent and GetReference show the same link, so clearing the reference makes the child a root
  // again.
  child->SetReference(nullptr);
  EXPECT_EQ(child->Parent(), nullptr);
}

// One label link in plain text; the ids go through fromLatin1, so they must stay within Latin-1.
struct LabelData {
  const char* Label;
  const char* Object;
};

class LabelSelection : public ::testing::Test {
protected:
  void SetUp() override {
    // Built directly and not through Create, so that both show flags are set before
    // AfterConstruction runs. The tree then holds its two pseudo entries without any Open.
    FLabels = std::make_unique<TkvDBLabelTree>(nullptr, MemoryOptions);
    FLabels->SetShowAll(true);
    FLabels->SetShowWithoutLabel(true);
    FLabels->AfterConstruction();
    FObjects = TkvTable::Create<TkvTable>(nullptr, MemoryOptions);
    // The fifth object has an empty id, the case that no link can name.
    for (const char* id : {"o1", "o2", "o3", "o4", ""}) FObjects->AddItem()->SetID(QString::fromLatin1(id));
    FLinks = TkvTable::Create<TkvDBLabelLinkTable>(nullptr, MemoryOptions);
    // Upper and lower case are mixed on purpose, and "gone" names no object. Ignoring case, the
    // linked objects are o1 and o3, which leaves o2, o4 and the object without id for the "without
    // label" entry.
    const LabelData links[] = {{"L1", "O3"}, {"l1", "o1"}, {"l2", "o3"}, {"l1", "gone"}};
    for (const LabelData& d : links) {
      auto* link = static_cast<TkvDBLabelLink*>(FLinks->AddItem());
      link->SetLabelID(QString::fromLatin1(d.Label));
      link->SetObjectID(QString::fromLatin1(d.Object));
    }
  }
  std::unique_ptr<TkvDBLabelTree> FLabels;
  std::unique_ptr<TkvTable> FObjects;
  std::unique_ptr<TkvDBLabelLinkTable> FLinks;
};

TEST_F(LabelSelection, PseudoEntriesComeFirstAndSelectTheirObjects) {
  ASSERT_EQ(FLabels->GetCount(), 2);
  TkvDBLabel* all = FLabels->Label(0);
  TkvDBLabel* none = FLabels->Label(1);
  EXPECT_EQ(all->GetName(), QStringLiteral("Показать всё"));
  EXPECT_EQ(all->PseudoKind(), TkvDBLabel::lkShowAll);
  EXPECT_TRUE(all->Pseudo());
  EXPECT_EQ(none->GetName(), QStringLiteral("Без метки"));
  EXPECT_EQ(none->PseudoKind(), TkvDBLabel::lkWithoutLabel);

  std::vector<TkvDBItem*> list;
  SelectByLabel(FLinks.get(), all, FObjects.get(), &list);
  EXPECT_EQ(IdsOf(list), QStringList({"o1", "o2", "o3", "o4", ""}));
  list.clear();
  // links name objects ignoring case; an object without id is never linked
  SelectByLabel(FLinks.get(), none, FObjects.get(), &list);
  EXPECT_EQ(IdsOf(list), QStringList({"o2", "o4", ""}));
  list.clear();
  SelectByLabel(nullptr, none, FObjects.get(), &list);
  EXPECT_EQ(list.size(), 5u);  // no links: nothing is labelled

  list.clear();
  // Each call lacks one argument: the label, the objects, then the output list. The first two must
  // add nothing, and the third must simply return.
  SelectByLabel(FLinks.get(), nullptr, FObjects.get(), &list);
  SelectByLabel(FLinks.get(), all, nullptr, &list);
  SelectByLabel(FLinks.get(), all, FObjects.get(), nullptr);
  EXPECT_TRUE(list.empty());
}

TEST_F(LabelSelection, RealLabelSelectsItsLinkedObjectsThatExist) {
  // A separate tree is used because the fixture's tree holds just pseudo entries; this row stands
  // for a real label.
  auto tree = TkvTable::Create<TkvDBLabelTree>(nullptr, MemoryOptions);
  auto* label = static_cast<TkvDBLabel*>(tree->AddItem());
  label->SetID(QStringLiteral("l1"));
  std::vector<TkvDBItem*> list;
  SelectByLabel(FLinks.get(), label, FObjects.get(), &list);
  // "O3" finds no object: object ids are looked up exactly
  EXPECT_EQ(IdsOf(list), QStringList({"o1"}));
  // The link says "o1" and the question says "O1": this check ignores case, unlike the search for
  // objects above.
  EXPECT_TRUE(IsObjectLinked(FLinks.get(), QStringLiteral("O1")));
  EXPECT_FALSE(IsObjectLinked(FLinks.get(), QString()));
  EXPECT_FALSE(IsObjectLinked(nullptr, QStringLiteral("o1")));
}

class LabelTreeServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it is checked
    // here before any SQL is sent.
    if (IsSkipped() || HasFatalFailure()) return;
    // The process id is padded with zeros to twelve decimal digits: 4321 ends the id with
    // 000000004321. Processes running at the same time on one machine therefore keep their rows
    // apart.
    FInterface = QStringLiteral("{6A1C0F2E-0000-4000-8000-%1}").arg(getpid(), 12, 10, QLatin1Char('0'));
    const std::string i = FInterface.toStdString();
    const std::string p = std::to_string(getpid());
    // Clears rows that an earlier run with the same process id may have left when it ended before
    // TearDown.
    Scalar("DELETE FROM sh_sfod.tbl_kv_label WHERE id_interface = '" + i + "'");
    // server order: by sort order, not by id
    Scalar("INSERT INTO sh_sfod.tbl_kv_label (id_label, id_interface, id_parent, name, sort_order) VALUES "
           "('c" + p + "', '" + i + "', 'a" + p + "', 'Дочерняя', 2), "
           "('a" + p + "', '" + i + "', NULL, 'Корень', 1), "
           "('b" + p + "', '" + i + "', 'nowhere', 'Сирота', 3)");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-labeltree-%1").arg(getpid()));
  }
  void TearDown() override {
    // FInterface is still empty when SetUp returned early, and then there are no rows to delete.
    if (!FInterface.isEmpty() && FConn)
      Scalar("DELETE FROM sh_sfod.tbl_kv_label WHERE id_interface = '" + FInterface.toStdString() + "'");
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  // A link table on the owner's template, reading the columns "lbl" and "obj".
  std::unique_ptr<TkvDBLabelLinkTable> MakeLinks(const QString& select) {
    auto links = TkvTable::Create<TkvDBLabelLinkTable>();
    links->SetConnection(FConnection.get());
    links->SetLabelColumn(QStringLiteral("lbl"));
    links->SetObjectColumn(QStringLiteral("obj"));
    links->GetSQL()->SetSelect(select);
    return links;
  }
  // Returns the tree unopened, so a test can still set the show flags before it loads.
  std::unique_ptr<TkvDBLabelTree> MakeTree(const QString& interfaceID) {
    auto tree = TkvTable::Create<TkvDBLabelTree>();
    tree->SetConnection(FConnection.get());
    tree->SetInterfaceID(interfaceID);
    return tree;
  }

  QString FInterface;
  std::unique_ptr<TkvConnection> FConnection;
};

TEST_F(LabelTreeServerTest, LoadPutsPseudoEntriesFirstThenServerRowsWithParents) {
  const QString p = QString::number(getpid());
  // The id contains the hex letters A, C, E and F, so lower case really gives a different text
  // from the one stored.
  auto tree = MakeTree(FInterface.toLower());  // the server compares ids ignoring case
  tree->SetShowAll(true);
  tree->SetShowWithoutLabel(true);
  tree->Open(false);
  // Two pseudo entries and three server rows.
  ASSERT_EQ(tree->GetCount(), 5);
  EXPECT_EQ(tree->Label(0)->PseudoKind(), TkvDBLabel::lkShowAll);
  EXPECT_EQ(tree->Label(1)->PseudoKind(), TkvDBLabel::lkWithoutLabel);
  QStringList names;
  for (int i = 2; i < 5; ++i) {
    names << tree->Label(i)->GetName();
    EXPECT_FALSE(tree->Label(i)->Pseudo());
    // The unresolved parent id "nowhere" is forgotten too, not only the one that was found.
    EXPECT_TRUE(tree->Label(i)->ParentID().isEmpty());
  }
  // The rows were inserted as c, a, b with sort orders 2, 1, 3. Ordering by id would put "Сирота"
  // before "Дочерняя", so this list tells the two orders apart.
  EXPECT_EQ(names, QStringList({"Корень", "Дочерняя", "Сирота"}));
  EXPECT_EQ(tree->Label(2)->GetID(), "a" + p);
  EXPECT_EQ(tree->Label(3)->Parent(), tree->Label(2));
  EXPECT_EQ(tree->Label(2)->Parent(), nullptr);
  EXPECT_EQ(tree->Label(4)->Parent(), nullptr);  // its parent is not loaded: a root

  // Refresh reads the same again without doubling the pseudo entries.
  tree->Refresh();
  EXPECT_EQ(tree->GetCount(), 5);
}

TEST_F(LabelTreeServerTest, EmptyOrHostileInterfaceIdReadsNoLabels) {
  for (const QString& id : {QString(), QStringLiteral("x'); DROP TABLE sh_sfod.tbl_kv_label; --")}) {
    auto tree = MakeTree(id);
    tree->SetShowWithoutLabel(true);
    tree->Open(false);
    // The one row is the pseudo entry, which appears even when the server part of the tree is
    // empty.
    ASSERT_EQ(tree->GetCount(), 1) << id.toStdString();
    EXPECT_EQ(tree->Label(0)->GetName(), QStringLiteral("Без метки"));
  }
  // The three rows of SetUp are still there, so the statement inside the second id was not
  // executed.
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_sfod.tbl_kv_label WHERE id_interface = '" + FInterface.toStdString() + "'"),
            "3");
}

TEST_F(LabelTreeServerTest, LinkTableFillsTheOwnersTemplateAndReadsNamedColumns) {
  // In SQL 'a''b' is the value a'b. The template already has quotes around %INTERF_ID%, so the id
  // must be filled in with its own quote escaped to match the first row.
  auto links = MakeLinks(QStringLiteral(
      "SELECT * FROM (VALUES ('L1', 'o1', 'a''b'), ('L2', 'o2', 'zz')) v(lbl, obj, itf) WHERE itf = '%INTERF_ID%';"));
  links->SetInterfaceID(QStringLiteral("a'b"));  // a quote in the id cannot end the literal
  links->Open(false);
  ASSERT_EQ(links->GetCount(), 1);
  EXPECT_EQ(links->Link(0)->LabelID(), QStringLiteral("L1"));
  EXPECT_EQ(links->Link(0)->ObjectID(), QStringLiteral("o1"));
  FConnection->Disconnect();
}

// A session that reads backslashes as escapes (standard_conforming_strings = off): an id
// ending in a backslash and a quote still stays one literal.
TEST_F(LabelTreeServerTest, LinkTableIdStaysOneLiteralWithTheStringSettingOff) {
  // After the C++ escapes the server sees E'\\'';SELECT 1;--', which is a backslash, a quote and
  // the rest of the id. The E form reads the same under either setting, so the expected value does
  // not depend on the one being tested.
  auto links = MakeLinks(QStringLiteral(
      "SELECT * FROM (VALUES ('L1', 'o1', E'\\\\'';SELECT 1;--'), ('L2', 'o2', 'zz')) v(lbl, obj, itf) "
      "WHERE itf = '%INTERF_ID%';"));
  links->SetInterfaceID(QStringLiteral("\\';SELECT 1;--"));
  // This query shares the connection of the link table, so its SET also governs the load that
  // follows.
  TkvQuery session(nullptr, FConnection.get());
  session.ExecSQL(QStringLiteral("SET standard_conforming_strings = off"));
  links->Open(false);
  ASSERT_EQ(links->GetCount(), 1);
  EXPECT_EQ(links->Link(0)->LabelID(), QStringLiteral("L1"));
  // Asked again after the load: the setting is still off, so loading the links leaves the session
  // as it was.
  session.ExecSQL(QStringLiteral("SHOW standard_conforming_strings"));
  EXPECT_EQ(session.GetString(QStringLiteral("standard_conforming_strings")), QStringLiteral("off"));
  FConnection->Disconnect();
}

}  // namespace

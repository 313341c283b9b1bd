// Data links: the order in which a link passes the table's notifications to its consumer,
// filtering and the link's own current row, refreshes, detaching, and a table loaded on
// a worker thread whose every notification reaches the link on the main thread.

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>

#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "core/kv_question.h"
#include "db/kv_datalink.h"
#include "db/kv_dataset.h"
#include "db/kv_table.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace {

// Drives a data link against in-memory tables and one server table and checks the calls it passes
// to its consumer. RecLink turns each call into a short text in Log, and the tests compare those
// texts with the expected sequence. A typical test attaches the link, clears Log, makes one change
// and compares the list, so a wrong order and an extra call both fail. LinkTestRow reads just its
// id from the server, because ids are all that the expectations name. The server test loads on a
// worker while the main thread stays in JoinServing.
class LinkTestRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  void ReadFields(TkvDataSet* dataSet) override { SetID(dataSet->GetString(QStringLiteral("id"))); }
};

// Writes down every call the link makes to its consumer, with the row's id.
class RecLink : public TkvDataLink {
public:
  QStringList Log;
  QStringList Rejected;  // ids the filter refuses (independent links only)
  bool Enabled = true;
  // Atomic because it is raised exactly when Add runs on some other thread than the one that reads
  // it.
  std::atomic<int> OffMainThread{0};

  RecLink() {
    // Rejected is read at the time of each call, so a test can change it after attaching and the
    // next notification or Refresh already sees the new list.
    OnFilter = [this](TkvDataLink*, TkvDBItem* item, bool& accept) { accept = !Rejected.contains(item->GetID()); };
  }
  // Detaching here, not in the base destructor, matters: by then Log would be destroyed and
  // virtual calls would no longer reach these overrides.
  ~RecLink() override { SetTable(nullptr); }

  void BeginFill() override { Add(QStringLiteral("begin")); }
  void EndFill() override { Add(QStringLiteral("end")); }
  void SetCapacity(int count) override { Add(QStringLiteral("cap%1").arg(count)); }
  // The kind is logged as its number. In the expectations 0 goes with a row being filled in, 1
  // with a removal, 2 with a change, 3 with a row becoming current and 4 with a row ceasing to be
  // current. So "de4 b 1" means that row b at index 1 is being left.
  void DataEvent(int kind, TkvDBItem* item, int index) override {
    Add(QStringLiteral("de%1 %2 %3").arg(kind).arg(item ? item->GetID() : QStringLiteral("-")).arg(index));
  }
  // Logs before calling the base, so anything the base call triggers is written after "changed".
  void CurrentChanged() override { Add(QStringLiteral("changed")), TkvDataLink::CurrentChanged(); }
  void CurrentChanging() override { Add(QStringLiteral("changing")); }
  void UpdateState() override { Add(QStringLiteral("state")); }
  void TableChanged() override { Add(QStringLiteral("table")); }
  bool IsEnabled() override { return Enabled; }
  QString Cur() const { return GetCurrent() ? GetCurrent()->GetID() : QStringLiteral("-"); }

private:
  void Add(const QString& text) {
    // Only counts; the server test compares the counter with zero once the worker is joined.
    if (!IsMainThread()) ++OffMainThread;
    Log << text;
  }
};

// The toVirtual bit added to the default options lets a link be filled as soon as it attaches,
// without a connection or a Load. Rows get indexes from 0 in the order of ids.
std::unique_ptr<TkvTable> MemoryTable(const QStringList& ids) {
  auto table = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual),
                                          &kvMakeDBItem<LinkTestRow>);
  for (const QString& id : ids)
    table->AddItem()->SetID(id);
  return table;
}

TkvDBItem* Row(TkvTable* table, const QString& id) { return table->FindByID(id); }

TEST(DataLink, AttachToActiveTableFillsInTableOrderThenAnnouncesCurrent) {
  auto table = MemoryTable({"a", "b", "c"});
  table->SetCurrent(Row(table.get(), "b"));
  RecLink link;
  link.SetTable(table.get());
  // Nine opening entries and two closing ones make 11. The list is compared from both ends, which
  // leaves room for other entries between them.
  ASSERT_GE(link.Log.size(), 11);
  const QStringList fill = {"cap0", "begin", "cap3", "de0 a 0", "de0 b 1", "de0 c 2", "end", "changed", "de3 b 1"};
  EXPECT_EQ(link.Log.mid(0, fill.size()), fill);
  EXPECT_EQ(link.Log.mid(link.Log.size() - 2), QStringList({"table", "state"}));
  EXPECT_EQ(link.Cur(), "b");
  EXPECT_EQ(table->LinkCount(), 1);

  // A following link follows the table: leaving first, then entering.
  link.Log.clear();
  table->SetCurrent(Row(table.get(), "c"));
  EXPECT_EQ(link.Log, QStringList({"changing", "de4 b 1", "changed", "de3 c 2", "state"}));
  EXPECT_EQ(link.Cur(), "c");
  // On a following link SetCurrent moves the current row of the table itself.
  link.SetCurrent(Row(table.get(), "a"));
  EXPECT_EQ(table->Current(), Row(table.get(), "a"));
}

TEST(DataLink, IndependentLinkKeepsOwnCurrentAndFiltersRows) {
  auto table = MemoryTable({"a", "b", "c", "d"});
  table->SetCurrentIndex(0);
  RecLink follower, own;
  // The filter and the independence are set before SetTable because attaching fills the link at
  // once.
  own.Rejected = {"a"};
  own.SetIndependent(true);
  EXPECT_FALSE(own.FollowTable());
  own.SetFollowTable(true);  // never for an independent link
  EXPECT_FALSE(own.FollowTable());
  follower.SetTable(table.get());
  own.SetTable(table.get());
  // The rejected row never reaches the consumer; the first accepted row becomes current.
  EXPECT_FALSE(own.Log.contains("de0 a 0"));
  EXPECT_TRUE(own.Log.contains("de0 b 1"));
  EXPECT_EQ(own.Cur(), "b");
  EXPECT_EQ(follower.Cur(), "a");

  own.Log.clear();
  table->SetCurrent(Row(table.get(), "d"));
  EXPECT_EQ(follower.Cur(), "d");
  EXPECT_EQ(own.Cur(), "b");
  // Only the events for entering and leaving a row are excluded here; other entries, such as
  // "state", may appear.
  EXPECT_TRUE(own.Log.filter("de3").isEmpty());
  EXPECT_TRUE(own.Log.filter("de4").isEmpty());

  // Own current row changes through the link only.
  own.Log.clear();
  own.SetCurrent(Row(table.get(), "c"));
  EXPECT_EQ(own.Log, QStringList({"changing", "de4 b 1", "changed", "de3 c 2", "state"}));
  EXPECT_EQ(table->Current(), Row(table.get(), "d"));
  // A row of another table is refused.
  auto other = MemoryTable({"x"});
  own.SetCurrent(other->GetItem(0));
  EXPECT_EQ(own.Cur(), "c");
}

TEST(DataLink, ChangedRowTheFilterRejectsIsDeletedForTheLinkAndCurrentMoves) {
  auto table = MemoryTable({"a", "b", "c"});
  RecLink link;
  link.SetIndependent(true);
  link.SetTable(table.get());
  link.SetCurrent(Row(table.get(), "b"));
  link.Log.clear();
  link.Rejected = {"b"};
  table->ItemChanged(Row(table.get(), "b"));
  // The current row moves on first and b is reported as removed last, so the consumer never has a
  // removed row as current. Row c keeps index 2, its place in the table, although the link now
  // shows only a and c.
  EXPECT_EQ(link.Log, QStringList({"changing", "de4 b 1", "changed", "de3 c 2", "state", "de1 b 1"}));
  EXPECT_EQ(link.Cur(), "c");
  // Another row leaving the view does not move the current row.
  link.Log.clear();
  link.Rejected = {"a", "b"};
  table->ItemChanged(Row(table.get(), "a"));
  EXPECT_EQ(link.Log, QStringList({"de1 a 0"}));
  EXPECT_EQ(link.Cur(), "c");
  // An accepted change passes as it is.
  link.Log.clear();
  table->ItemChanged(Row(table.get(), "c"));
  EXPECT_EQ(link.Log, QStringList({"de2 c 2"}));
}

TEST(DataLink, ChangeOfTheRowBeingAnnouncedIsNotAnnouncedAgain) {
  auto table = MemoryTable({"a"});
  // the consumer reacts to the change by changing the row again
  class Reentrant : public RecLink {
  public:
    TkvTable* T = nullptr;
    void DataEvent(int kind, TkvDBItem* item, int index) override {
      RecLink::DataEvent(kind, item, index);
      // Without the check for the row being announced, this call would come back here and recurse
      // without end.
      if (kind == lnkChanged) T->ItemChanged(item);
    }
  } re;
  re.T = table.get();
  re.SetTable(table.get());
  re.Log.clear();
  table->ItemChanged(table->GetItem(0));
  EXPECT_EQ(re.Log, QStringList({"de2 a 0"}));
  // Once the announcement is over the link forgets the row, otherwise its later changes would be
  // swallowed too.
  EXPECT_EQ(re.NotifiedItem(), nullptr);
}

TEST(DataLink, RefreshKeepsAcceptedCurrentOtherwiseFirstAcceptedRow) {
  auto table = MemoryTable({"a", "b", "c"});
  RecLink link;
  link.SetIndependent(true);
  link.SetTable(table.get());
  link.SetCurrent(Row(table.get(), "c"));
  link.Refresh();
  EXPECT_EQ(link.Cur(), "c");
  // Now the current c is refused, and so is a, which leaves b as the first accepted row. With all
  // three refused below, the link has no current row.
  link.Rejected = {"a", "c"};
  link.Refresh();
  EXPECT_EQ(link.Cur(), "b");
  link.Rejected = {"a", "b", "c"};
  link.Refresh();
  EXPECT_EQ(link.Cur(), "-");
}

TEST(DataLink, DeletingMovesOwnCurrentToNeighbourAndNoCurrentDeletesNothing) {
  auto table = MemoryTable({"a", "b", "c"});
  // the table asks before deleting (its default options): the user says yes
  const TkvQuestionHandler previous = SetKvQuestionHandler([](const QString&, const QString&) { return true; });
  RecLink link;
  link.SetIndependent(true);
  link.SetTable(table.get());
  link.SetCurrent(Row(table.get(), "b"));
  link.Log.clear();
  EXPECT_TRUE(link.DeleteCurrent());
  EXPECT_EQ(link.Cur(), "c");
  // Row c is entered with index 2 because the move happens while b is still in the table; the
  // removal is reported after it.
  EXPECT_EQ(link.Log, QStringList({"changing", "de4 b 1", "changed", "de3 c 2", "state", "de1 b 1", "state"}));
  EXPECT_TRUE(link.DeleteCurrent());  // the last row: the neighbour is before it
  EXPECT_EQ(link.Cur(), "a");
  EXPECT_EQ(table->GetCount(), 1);

  // The filter rejecting the own current row since it became current must not leave
  // the link holding a freed row.
  table->AddItem()->SetID("z");
  link.SetCurrent(Row(table.get(), "z"));
  link.Rejected = {"z"};
  link.Log.clear();
  EXPECT_TRUE(link.DeleteCurrent());
  EXPECT_EQ(link.Cur(), "a");
  EXPECT_FALSE(link.Log.contains("de1 z -1"));

  auto empty = MemoryTable({});
  RecLink none;
  // Nothing to delete is an ordinary false result: for a table without rows, for a null item and,
  // below, for a link without a table.
  none.SetTable(empty.get());
  EXPECT_EQ(none.GetCurrent(), nullptr);
  EXPECT_FALSE(none.DeleteCurrent());
  EXPECT_FALSE(none.DeleteItem(nullptr));
  SetKvQuestionHandler(previous);
  RecLink detached;
  EXPECT_FALSE(detached.DeleteCurrent());
}

TEST(DataLink, BatchDeletionMovesOwnCurrentPastTheWholeList) {
  auto table = MemoryTable({"a", "b", "c", "d"});
  RecLink link;
  link.SetIndependent(true);
  link.SetTable(table.get());
  link.SetCurrent(Row(table.get(), "b"));
  link.Log.clear();
  // The link is notified directly and the table keeps its rows, so only the link's reaction is
  // tested. The next rows after b are c and d, but they are in the list too, so the current row
  // goes back to a. Batch removals carry index -1.
  link.ItemsDeletedNotify({Row(table.get(), "b"), Row(table.get(), "c"), Row(table.get(), "d")});
  EXPECT_EQ(link.Cur(), "a");
  EXPECT_EQ(link.Log.filter("de1"), QStringList({"de1 b -1", "de1 c -1", "de1 d -1"}));
  link.Log.clear();
  link.ItemsDeletedNotify({});
  EXPECT_TRUE(link.Log.isEmpty());
}

TEST(DataLink, DisabledOrRefusingLinkIgnoresNotifications) {
  auto table = MemoryTable({"a", "b"});
  RecLink link;
  link.Enabled = false;
  link.SetTable(table.get());
  EXPECT_TRUE(link.Log.filter("de").isEmpty());
  EXPECT_FALSE(link.Log.contains("begin"));
  link.Enabled = true;
  // Unlike Rejected, this hook also works on a link that is not independent. Calls without an item
  // are accepted.
  link.OnAcceptNotification = [](TkvDataLink*, TkvDBItem* item, int kind, bool& accept) {
    accept = !(item && item->GetID() == "b");
  };
  // Attaching while disabled skipped the fill, so the rows arrive only with this refresh.
  link.Refresh();
  EXPECT_TRUE(link.Log.contains("de0 a 0"));
  EXPECT_FALSE(link.Log.contains("de0 b 1"));
  link.Log.clear();
  table->SetCurrent(Row(table.get(), "b"));
  EXPECT_FALSE(link.Log.contains("de3 b 1"));
}

TEST(DataLink, InactiveTableIsNotFilledAndDetachingWorksBothWays) {
  // Without toVirtual and without a Load the table stays inactive, so attaching announces the
  // table but fills nothing.
  auto table = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions, &kvMakeDBItem<LinkTestRow>);
  {
    RecLink link;
    link.SetTable(table.get());
    EXPECT_FALSE(link.GetActive());
    EXPECT_EQ(link.Log, QStringList({"table", "state"}));
    EXPECT_EQ(table->LinkCount(), 1);
  }
  EXPECT_EQ(table->LinkCount(), 0);  // the freed link detached itself

  RecLink link;
  auto memory = MemoryTable({"a"});
  link.SetTable(memory.get());
  link.SetTable(table.get());
  EXPECT_EQ(memory->LinkCount(), 0);
  EXPECT_EQ(table->LinkCount(), 1);
  // The table goes first while the link is still attached; the link must drop both its table and
  // its current row.
  table.reset();
  EXPECT_EQ(link.Table(), nullptr);
  EXPECT_EQ(link.GetCurrent(), nullptr);
  EXPECT_EQ(link.GetCurrentID(), QString());
}

class DataLinkServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function, so it has to be
    // checked before the schema is used.
    if (IsSkipped() || HasFatalFailure()) return;
    FSchema = OwnSchema("kvt_datalink");
    Scalar("CREATE TABLE " + FSchema + ".items (id text)");
    Scalar("INSERT INTO " + FSchema + ".items VALUES ('k1'), ('k2'), ('k3')");
    // The process id keeps the connection names of parallel test runs apart.
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-datalink-%1").arg(getpid()));
  }
  void TearDown() override {
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  // Returns the table unopened, so a test can attach links before the first load. The table uses
  // FConnection by plain pointer; tables local to a test are destroyed before TearDown resets it.
  std::unique_ptr<TkvTable> MakeTable() {
    auto table = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions, &kvMakeDBItem<LinkTestRow>);
    table->SetConnection(FConnection.get());
    table->SetTableName(QString::fromStdString(FSchema) + QStringLiteral(".items"));
    // The fixed sort order makes the row indexes in the expectations predictable.
    table->GetSQL()->SetSelect(QStringLiteral("SELECT * FROM $TABLE$ ORDER BY id;"));
    return table;
  }

  std::string FSchema;
  std::unique_ptr<TkvConnection> FConnection;
};

TEST_F(DataLinkServerTest, WorkerLoadReachesLinksOnMainThreadInOrder) {
  auto table = MakeTable();
  RecLink follower, own;
  own.SetIndependent(true);
  own.Rejected = {"k1"};
  follower.SetTable(table.get());
  own.SetTable(table.get());
  EXPECT_FALSE(follower.Log.contains("begin"));  // not filled before the table opens
  follower.Log.clear();
  own.Log.clear();
  std::atomic<bool> ok{false};
  std::thread worker([&] {
    // An exception leaving a thread function would end the whole process. Caught here, it leaves
    // ok false and the ASSERT after the join reports it.
    try {
      table->Load();
      ok = true;
    } catch (...) {
    }
  });
  // A plain join would block the main thread, which has to deliver the worker's notifications to
  // the links.
  JoinServing(worker);
  ASSERT_TRUE(ok);
  EXPECT_EQ(follower.OffMainThread, 0);
  EXPECT_EQ(own.OffMainThread, 0);
  const QStringList fill = {"cap0", "begin", "cap3", "de0 k1 0", "de0 k2 1", "de0 k3 2", "end"};
  ASSERT_GE(follower.Log.size(), fill.size() + 1);
  // "cap0" comes directly before "begin", hence the minus one. If "begin" is absent, indexOf gives
  // -1, start becomes -2 and the next check stops the test.
  const qsizetype start = follower.Log.indexOf("begin") - 1;
  ASSERT_GE(start, 0);
  EXPECT_EQ(follower.Log.mid(start, fill.size()), fill);
  // the table makes its first row current after the fill
  EXPECT_GT(follower.Log.lastIndexOf("de3 k1 0"), follower.Log.indexOf("end"));
  EXPECT_EQ(follower.Cur(), "k1");
  EXPECT_EQ(own.Cur(), "k2");
  EXPECT_FALSE(own.Log.contains("de0 k1 0"));

  // A table refresh keeps the own current row by its id although the row object is new.
  own.SetCurrent(Row(table.get(), "k3"));
  // The new k0 sorts before k1 and shifts k3 from index 2 to 3, so a link that kept the index
  // instead of the id would end up on k2.
  Scalar("INSERT INTO " + FSchema + ".items VALUES ('k0')");
  std::thread refresher([&] { table->Refresh(); });
  JoinServing(refresher);
  FConnection->Disconnect();
  EXPECT_EQ(table->GetCount(), 4);
  EXPECT_EQ(own.Cur(), "k3");
  EXPECT_EQ(own.GetCurrent(), Row(table.get(), "k3"));
  // The id remembered across the refresh is cleared once the row has been found again.
  EXPECT_TRUE(own.SavedID().isEmpty());
  EXPECT_EQ(own.OffMainThread, 0);
}

}  // namespace

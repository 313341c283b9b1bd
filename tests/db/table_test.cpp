// Tables: memory-only tables, loading from the server, the current row across sorts and
// refreshes, lookups, and notifications that reach links on the main thread while a
// worker loads.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace {

// The row type the tables here are filled with. ReadFields takes values from a result set when a
// table loads, and DoAssign takes them from another row when a table is copied. A field added here
// has to be handled in both, or it stays empty after one of the two.
class TableTestRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  QString GetName() const override { return Name; }
  // The "write" column is not read here, so the read-only state that the server test expects must
  // be set outside this override.
  void ReadFields(TkvDataSet* dataSet) override {
    SetID(dataSet->GetString(QStringLiteral("id")));
    Name = dataSet->GetString(QStringLiteral("name"));
  }
  void DoAssign(TkvDBItem* source) override {
    SetID(source->GetID());
    // The cast is unchecked, so the source must be a TableTestRow too. That holds because both
    // tables in the copy test come from MemoryTable, which makes rows of this type.
    Name = static_cast<TableTestRow*>(source)->Name;
  }
};

// Also an unchecked cast: pass only rows of tables created with kvMakeDBItem<TableTestRow>.
TableTestRow* RowOf(TkvDBItem* item) { return static_cast<TableTestRow*>(item); }

// Records what the table tells it and on which thread.
class RecordingLink : public IkvTableLink {
public:
  // Item is a borrowed pointer that may outlive its row, so the tests compare it and do not read
  // through it.
  struct Event {
    int Kind;
    TkvDBItem* Item;
    int Index;
  };
  // Set through SetLinkedTable: it points to the table after AddLink and is null again after
  // RemoveLink or once the table is destroyed.
  TkvTable* Table = nullptr;
  std::vector<Event> Events;
  int Refreshes = 0, Closed = 0, States = 0, Fills = 0;
  // Atomic because a callback arriving on a worker thread would change it while the main thread is
  // running.
  std::atomic<int> OffMainThread{0};

  ~RecordingLink() override {
    // Unlinking here keeps the table from holding a pointer to a dead link. When the table went
    // first, Table is already null and there is nothing to undo.
    if (Table) Table->RemoveLink(this);
  }

  TkvTable* LinkedTable() const override { return Table; }
  void SetLinkedTable(TkvTable* table) override { Table = table; }
  void Notify(int kind, TkvDBItem* item, int index) override {
    Check();
    Events.push_back({kind, item, index});
  }
  void Fill() override { Check(), ++Fills; }
  void Refresh() override { Check(), ++Refreshes; }
  void TableClosed() override { Check(), ++Closed; }
  void TableChanged() override { Check(); }
  void UpdateState() override { Check(), ++States; }
  void BeforeRefresh() override { Check(); }
  void AfterRefresh() override { Check(); }
  void DropCurrent() override {}
  void ClientNotification(TkvClientMessage& message) override {
    Check();
    // Code 7 is the one this link claims; for other codes Handled is set to false.
    message.Handled = message.Code == 7;
  }
  int Count(int kind) const {
    int n = 0;
    for (const Event& e : Events) n += e.Kind == kind;
    return n;
  }

private:
  void Check() {
    // Counts instead of asserting, so the worker test can let the load finish and then compare the
    // total with zero.
    if (!IsMainThread()) ++OffMainThread;
  }
};

std::unique_ptr<TkvTable> MemoryTable() {
  // toVirtual is a bit position, not a mask, hence the shift. Without this option SetCount and
  // CopyItemsFrom refuse the table.
  return TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual),
                                    &kvMakeDBItem<TableTestRow>);
}

QString MessageOf(const std::function<void()>& fn) {
  // Catches the program's own Exception and nothing else; other types escape and fail the test.
  // When nothing is thrown the result is empty, so a comparison with an expected message fails as
  // well.
  try {
    fn();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

TEST(TableMemory, ActiveAtOnceAndSetCountGrowsAndShrinksFromTheEnd) {
  auto table = MemoryTable();
  RecordingLink link;
  table->AddLink(&link);
  EXPECT_TRUE(table->GetActive());
  table->SetCount(3);
  ASSERT_EQ(table->GetCount(), 3);
  for (int i = 0; i < 3; ++i) RowOf(table->GetItem(i))->Name = QString::number(i);
  TkvDBItem* first = table->GetItem(0);
  EXPECT_TRUE(first->HasState(TkvDBItem::isNew));
  table->SetCount(1);
  ASSERT_EQ(table->GetCount(), 1);
  EXPECT_EQ(table->GetItem(0), first);
  // Going from 0 to 3 rows announces three additions, and from 3 to 1 two deletions. The surviving
  // row is the same object as before, which the pointer comparison above checks.
  EXPECT_EQ(link.Count(lnkAdded), 3);
  EXPECT_EQ(link.Count(lnkDeleted), 2);
  table->Clear();
  // Clear removes the rows but leaves a memory table active, unlike Close on a server table, which
  // ends with GetActive() false.
  EXPECT_TRUE(table->GetActive());
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_EQ(table->Current(), nullptr);
}

TEST(TableMemory, DatabaseTableRefusesSetCountAndCopyFrom) {
  TkvTable dbTable;
  // This table is built directly and not through Create, so the test makes this call itself.
  dbTable.AfterConstruction();
  EXPECT_FALSE(dbTable.GetActive());
  EXPECT_EQ(MessageOf([&] { dbTable.SetCount(2); }),
            QStringLiteral("Установка количества элемента доступно только для виртуальных таблиц."));
  auto source = MemoryTable();
  source->SetCount(1);
  EXPECT_EQ(MessageOf([&] { dbTable.CopyItemsFrom(source.get()); }),
            QStringLiteral("Таблица 'TkvTable' должна быть виртуальной."));
  EXPECT_EQ(MessageOf([&] { dbTable.Load(); }),
            QStringLiteral("Для таблицы 'TkvTable' не установлен объект подключения."));
  // Until a caption is set the messages name the table by its class, 'TkvTable'; from here on they
  // use the caption.
  dbTable.SetCaption(QStringLiteral("Справочник"));
  EXPECT_EQ(MessageOf([&] { dbTable.CheckActive(); }), QStringLiteral("Таблица 'Справочник' не активна."));
}

TEST(TableMemory, CopyItemsFromCopiesValuesAndMakesFirstRowCurrent) {
  auto source = MemoryTable();
  source->SetCount(2);
  RowOf(source->GetItem(0))->Name = QStringLiteral("a");
  source->GetItem(1)->SetID(QStringLiteral("id-b"));
  auto copy = MemoryTable();
  copy->CopyItemsFrom(source.get());
  ASSERT_EQ(copy->GetCount(), 2);
  // The copy has row objects of its own, and only the values match. No SetCurrent is called on it,
  // so the current row checked below comes from the copying itself.
  EXPECT_NE(copy->GetItem(0), source->GetItem(0));
  EXPECT_EQ(RowOf(copy->GetItem(0))->Name, QStringLiteral("a"));
  EXPECT_EQ(copy->Current(), copy->GetItem(0));
  EXPECT_EQ(copy->FindByID(QStringLiteral("id-b")), copy->GetItem(1));
}

TEST(TableMemory, SetCurrentRefusesForeignRowAndNotifiesLeaveThenEnter) {
  auto table = MemoryTable();
  auto other = MemoryTable();
  table->SetCount(2);
  other->SetCount(1);
  RecordingLink link;
  table->AddLink(&link);
  EXPECT_EQ(MessageOf([&] { table->SetCurrent(other->GetItem(0)); }), QStringLiteral("Элемент не принадлежит таблице."));
  table->SetCurrentIndex(0);
  // Drops what linking and the first move recorded, so the next move can be checked as exactly two
  // events: row 0 is left, then row 1 is entered.
  link.Events.clear();
  table->SetCurrentIndex(1);
  ASSERT_EQ(link.Events.size(), 2u);
  EXPECT_EQ(link.Events[0].Kind, lnkLeaving);
  EXPECT_EQ(link.Events[0].Item, table->GetItem(0));
  EXPECT_EQ(link.Events[1].Kind, lnkEntered);
  EXPECT_EQ(link.Events[1].Index, 1);
  // Inside an update bracket changes are held back and announced once at the end.
  link.Events.clear();
  table->BeginUpdate();
  table->ItemChanged(table->GetItem(0));
  EXPECT_TRUE(link.Events.empty());
  // Compared as a difference because earlier steps may already have refreshed the link. The
  // held-back change must add exactly one refresh, and it comes from EndUpdate.
  const int refreshes = link.Refreshes;
  table->EndUpdate();
  EXPECT_EQ(link.Refreshes, refreshes + 1);
  // The first link that handles a client message stops it.
  RecordingLink second;
  table->AddLink(&second);
  table->ClientNotification(table->GetItem(0), 7, 0);
  table->RemoveLink(&second);
  EXPECT_EQ(second.Table, nullptr);
  table->RemoveLink(&link);
}

TEST(TableMemory, SortKeepsCurrentRowAndRefreshesLinks) {
  auto table = MemoryTable();
  table->SetCount(4);
  const char* names[] = {"c", "a", "d", "b"};
  for (int i = 0; i < 4; ++i) RowOf(table->GetItem(i))->Name = QString::fromLatin1(names[i]);
  // The answer goes out through `result`, with the sign convention of QString::compare: negative
  // puts a before b.
  table->OnCompareItems = [](TkvTable*, TkvDBItem* a, TkvDBItem* b, int& result) {
    result = RowOf(a)->Name.compare(RowOf(b)->Name);
  };
  // Kept as a pointer because its index changes: the names c, a, d, b become a, b, c, d, which
  // moves this row from 2 to 3. The current row has to follow the object, not the position.
  TkvDBItem* d = table->GetItem(2);
  table->SetCurrent(d);
  RecordingLink link;
  table->AddLink(&link);
  link.Events.clear();
  table->SetSorted(true);
  QString order;
  for (int i = 0; i < 4; ++i) order += RowOf(table->GetItem(i))->Name;
  EXPECT_EQ(order, QStringLiteral("abcd"));
  EXPECT_EQ(table->Current(), d);
  EXPECT_EQ(table->GetCurrentIndex(), 3);
  EXPECT_GE(link.Refreshes, 1);
  // "B" finds the row named "b", so this lookup ignores case. Index 1 is its place after sorting;
  // before that it was last.
  EXPECT_EQ(table->FindByName(QStringLiteral("B")), table->GetItem(1));
}

TEST(TableMemory, FreedTableDetachesItsLinks) {
  // Declared outside the block so that it outlives the table. The dying table must clear
  // link.Table, or the link's destructor would call RemoveLink on freed memory.
  RecordingLink link;
  {
    auto table = MemoryTable();
    table->SetCount(1);
    table->AddLink(&link);
    EXPECT_EQ(link.Table, table.get());
  }
  EXPECT_EQ(link.Table, nullptr);
  EXPECT_GE(link.Closed, 1);
}

class TableServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked here before the server is used.
    if (IsSkipped() || HasFatalFailure()) return;
    FSchema = OwnSchema("kvt_table");
    Scalar("CREATE TABLE " + FSchema + ".items (id text, name text, write boolean)");
    // The three rows cover true, false and NULL in "write". The capital K in K2 lets the tests
    // tell exact id comparison from comparison that ignores case.
    Scalar("INSERT INTO " + FSchema +
           ".items VALUES ('k1', 'Первый', true), ('K2', 'второй', false), ('k3', 'третий', NULL)");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-table-%1").arg(getpid()));
  }
  void TearDown() override {
    // Closes the table connection before the base class takes down its part. Tables made by a test
    // are locals of its body, so they are gone by now and none still points to this connection.
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  std::unique_ptr<TkvTable> MakeTable() {
    // The table is returned unopened so that a test can change its SQL, options or links before
    // loading. It is given a plain pointer to the connection and must not outlive FConnection.
    auto table = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions, &kvMakeDBItem<TableTestRow>);
    table->SetConnection(FConnection.get());
    table->SetTableName(QString::fromStdString(FSchema) + QStringLiteral(".items"));
    table->GetSQL()->SetSelect(QStringLiteral("SELECT * FROM $TABLE$ ORDER BY id;"));
    return table;
  }

  std::string FSchema;
  std::unique_ptr<TkvConnection> FConnection;
};

TEST_F(TableServerTest, LoadReadsRowsMarksReadOnlyAndMakesFirstCurrent) {
  auto table = MakeTable();
  RecordingLink link;
  table->AddLink(&link);
  table->Open(false);
  ASSERT_TRUE(table->GetActive());
  ASSERT_EQ(table->GetCount(), 3);
  // The server is asked for the smallest id because the order of k1 and K2 depends on the
  // database's collation.
  EXPECT_EQ(table->GetItem(0)->GetID(), QString::fromUtf8(Scalar("SELECT min(id) FROM " + FSchema + ".items").c_str()));
  EXPECT_FALSE(table->FindByID(QStringLiteral("k1"))->HasState(TkvDBItem::isReadOnly));
  EXPECT_TRUE(table->FindByID(QStringLiteral("K2"))->HasState(TkvDBItem::isReadOnly));
  // A NULL in "write" leaves the row editable; an explicit false is what marks it read-only.
  EXPECT_FALSE(table->FindByID(QStringLiteral("k3"))->HasState(TkvDBItem::isReadOnly));
  EXPECT_FALSE(table->GetItem(0)->HasState(TkvDBItem::isNew));
  EXPECT_EQ(table->Current(), table->GetItem(0));
  EXPECT_EQ(link.Count(lnkEntered), 1);
  EXPECT_EQ(link.Count(lnkChanged), 0);  // rows read while loading announce nothing
  EXPECT_TRUE(table->ModifiedDate().isEmpty());
  // Lookups: ids compare exactly; FindItem forgives the letter case at a valid index.
  EXPECT_EQ(table->FindByID(QStringLiteral("k2")), nullptr);
  TkvDBItem* k2 = table->FindByID(QStringLiteral("K2"));
  EXPECT_EQ(table->FindItem(k2->Index(), QStringLiteral("k2")), k2);
  // The index is a hint: when the row at 0 is another one, the search goes on by id. An index out
  // of range with an empty id, as in the next check, gives null.
  EXPECT_EQ(table->FindItem(0, QStringLiteral("K2")), k2);
  EXPECT_EQ(table->FindItem(99, QString()), nullptr);
  table->Close();
  EXPECT_FALSE(table->GetActive());
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_EQ(link.Closed, 1);
}

TEST_F(TableServerTest, RefreshKeepsCurrentRowByIdAndAsksModifiedDate) {
  auto table = MakeTable();
  // Has to be set before Open, since the date is asked for while loading. Without the option
  // ModifiedDate stays empty, as the test above checks.
  table->SetOptions(table->Options() | (1u << TkvTable::toAskModDate));
  table->Open(false);
  EXPECT_FALSE(table->ModifiedDate().isEmpty());
  table->SetCurrent(table->FindByID(QStringLiteral("k3")));
  // The new id sorts before k3, so k3 moves from index 2 to 3. Keeping the current row by position
  // would land on a different one, which makes the id check below meaningful.
  Scalar("INSERT INTO " + FSchema + ".items VALUES ('a0', 'новый', true)");
  table->Refresh();
  ASSERT_EQ(table->GetCount(), 4);
  ASSERT_NE(table->Current(), nullptr);
  EXPECT_EQ(table->Current()->GetID(), QStringLiteral("k3"));
}

TEST_F(TableServerTest, FailedLoadLeavesTableInactiveAndEmpty) {
  auto table = MakeTable();
  // The variable ends at its second $, so this asks for a table named items_missing, which the
  // schema does not have, and the server refuses the query.
  table->GetSQL()->SetSelect(QStringLiteral("SELECT * FROM $TABLE$_missing;"));
  RecordingLink link;
  table->AddLink(&link);
  EXPECT_THROW(table->Open(false), Exception);
  EXPECT_FALSE(table->GetActive());
  EXPECT_EQ(table->GetCount(), 0);
  // A variable that neither the table nor the connection fills is refused.
  table->GetSQL()->SetSelect(QStringLiteral("SELECT * FROM $TABLE$ WHERE id = '$UNKNOWN$';"));
  EXPECT_TRUE(MessageOf([&] { table->Load(); })
                  .startsWith(QStringLiteral("Шаблон SQL содержит неизвестную переменную '$UNKNOWN$'.")));
  EXPECT_FALSE(table->GetActive());
  // The connection's variables fill what the table itself does not know. The same table then loads
  // after two failures, and the filter leaves the single row k3.
  FConnection->SetVariable(QStringLiteral("$UNKNOWN$"), QStringLiteral("k3"));
  table->Load();
  EXPECT_EQ(table->GetCount(), 1);
}

TEST_F(TableServerTest, WorkerLoadNotifiesLinksOnMainThread) {
  auto table = MakeTable();
  ASSERT_TRUE(table->MadeOnMainThread());
  RecordingLink link;
  table->AddLink(&link);
  std::atomic<bool> ok{false};
  std::thread worker([&] {
    // An exception leaving a thread function would end the whole test program. Here it just leaves
    // `ok` false, which the main thread reports after the join.
    try {
      table->Load();
      table->SetCurrentIndex(2);
      ok = true;
    } catch (...) {
    }
    FConnection->Disconnect();
  });
  // Link callbacks have to run on this thread while the worker loads. A plain join would block it,
  // and the worker could wait for it forever.
  JoinServing(worker);
  EXPECT_TRUE(ok);
  EXPECT_EQ(table->GetCount(), 3);
  EXPECT_EQ(link.OffMainThread, 0);
  EXPECT_GE(link.Refreshes, 1);
  // One entry comes from the load making row 0 current, the other from SetCurrentIndex(2).
  EXPECT_EQ(link.Count(lnkEntered), 2);
  EXPECT_EQ(table->GetCurrentIndex(), 2);
}

}  // namespace

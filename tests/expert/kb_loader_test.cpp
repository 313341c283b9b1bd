// The workspace's background loader over tables whose load the test controls: queue
// order, group removal, no lost wake-up, failed loads, and the waits that must keep
// serving the hand-offs a load makes to the main thread.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_table.h"
#include "expert/kv_downloadtablesthread.h"
#include "expert/kb_fake_table.h"
#include "platform/sysutils.h"

namespace kb_loader_test {

using kbfake::TFakeTable;
using kbfake::TGate;
using kbfake::TLoadLog;

class KbLoader : public ::testing::Test {
protected:
  TkvConnection FConnection;
  TLoadLog FLog;

  std::unique_ptr<TFakeTable> Table(int tag) { return std::make_unique<TFakeTable>(tag, &FLog); }
  static bool Until(const std::function<bool()>& done) { return WaitServing(done, 10000); }
};

std::vector<TkvTable*> Tables(const std::deque<TLoaderItem>& queue) {
  std::vector<TkvTable*> list;
  for (const TLoaderItem& item : queue) list.push_back(item.Table);
  return list;
}

TEST_F(KbLoader, ConnectionIsRequired) {
  try {
    TDownloadTablesThread loader(nullptr);
    FAIL() << "a loader without a connection was made";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Для загрузчика таблиц не указан объект соединения."));
  }
}

// While one table loads (the loader blocked inside the load, so the queue's lock must be
// free), the queue takes urgent entries first, never twice, and drops a group's entries
// without touching the loading table.
TEST_F(KbLoader, QueueOrderAndGroups) {
  TDownloadTablesThread loader(&FConnection);
  TGate gate;
  auto a = Table(1), b = Table(2), c = Table(3), d = Table(4), e = Table(5), busy = Table(6);
  a->OnLoad = [&] { gate.Wait(); };
  ASSERT_TRUE(loader.Enqueue(a.get(), false, QStringLiteral("G1")));
  ASSERT_TRUE(Until([&] { return loader.Current() == a.get(); }));

  EXPECT_FALSE(loader.Enqueue(nullptr, true, QStringLiteral("G1")));
  EXPECT_FALSE(loader.Enqueue(a.get(), true, QStringLiteral("G1")));  // loading now
  busy->MarkLoading(true);
  EXPECT_FALSE(loader.Enqueue(busy.get(), false, QStringLiteral("G1")));
  busy->MarkLoading(false);

  EXPECT_TRUE(loader.Enqueue(b.get(), false, QStringLiteral("G1")));
  EXPECT_TRUE(loader.Enqueue(c.get(), false, QStringLiteral("G2")));
  EXPECT_FALSE(loader.Enqueue(b.get(), false, QStringLiteral("G1")));
  EXPECT_TRUE(loader.Enqueue(d.get(), true, QStringLiteral("G1")));
  EXPECT_EQ(Tables(loader.Queue()), (std::vector<TkvTable*>{d.get(), b.get(), c.get()}));
  EXPECT_FALSE(loader.Enqueue(c.get(), true, QStringLiteral("G2")));  // moved, not added
  EXPECT_FALSE(loader.Enqueue(b.get(), false, QStringLiteral("G1")));  // not urgent: stays
  EXPECT_EQ(Tables(loader.Queue()), (std::vector<TkvTable*>{c.get(), d.get(), b.get()}));
  EXPECT_TRUE(loader.Enqueue(e.get(), false, QStringLiteral("G1x")));

  loader.RemoveGroup(QStringLiteral("G1"));
  EXPECT_EQ(Tables(loader.Queue()), (std::vector<TkvTable*>{c.get(), e.get()}));
  EXPECT_EQ(loader.Current(), a.get());

  gate.Open();
  loader.WaitForTable(a.get());
  ASSERT_TRUE(Until([&] { return e->Loads == 1; }));
  loader.WaitForTable(nullptr);
  EXPECT_EQ(FLog.Tags(), (std::vector<int>{1, 3, 5}));
  EXPECT_TRUE(a->IsActive());
  EXPECT_EQ(b->Loads, 0);
  EXPECT_EQ(d->Loads, 0);
}

// Moving through ten entries of a list, each move dropping the list's older request,
// leaves one request waiting besides the load that runs.
TEST_F(KbLoader, OnlyNewestSelectionWaits) {
  TDownloadTablesThread loader(&FConnection);
  TGate gate;
  auto first = Table(0);
  first->OnLoad = [&] { gate.Wait(); };
  loader.Enqueue(first.get(), false, QStringLiteral("VARIABLE_LABELS"));
  ASSERT_TRUE(Until([&] { return loader.Current() == first.get(); }));
  std::vector<std::unique_ptr<TFakeTable>> lists;
  for (int i = 1; i <= 10; ++i) {
    lists.push_back(Table(i));
    loader.RemoveGroup(QStringLiteral("VARIABLE_LABELS"));
    loader.Enqueue(lists.back().get(), false, QStringLiteral("VARIABLE_LABELS"));
  }
  EXPECT_EQ(Tables(loader.Queue()), (std::vector<TkvTable*>{lists.back().get()}));
  gate.Open();
  ASSERT_TRUE(Until([&] { return lists.back()->Loads == 1; }));
  loader.WaitForTable(nullptr);
  EXPECT_EQ(FLog.Tags(), (std::vector<int>{0, 10}));
}

// A table queued just as the loader finds its queue empty is still loaded, with no
// further request to wake it.
TEST_F(KbLoader, NoWakeUpIsLost) {
  TDownloadTablesThread loader(&FConnection);
  std::vector<std::unique_ptr<TFakeTable>> tables;
  for (int i = 0; i < 300; ++i) {
    tables.push_back(Table(i));
    TFakeTable* t = tables.back().get();
    ASSERT_TRUE(loader.Enqueue(t, false, QStringLiteral("G")));
    ASSERT_TRUE(Until([t] { return t->Loads == 1; })) << "round " << i;
  }
  loader.WaitForTable(nullptr);
}

// A failed load leaves its table inactive and does not stop the loader; queued again,
// the table loads again.
TEST_F(KbLoader, FailedLoadLeavesTableInactive) {
  TDownloadTablesThread loader(&FConnection);
  auto bad = Table(1), good = Table(2);
  bad->Fail = true;
  ASSERT_TRUE(loader.Enqueue(bad.get(), false, QStringLiteral("G")));
  ASSERT_TRUE(loader.Enqueue(good.get(), false, QStringLiteral("G")));
  ASSERT_TRUE(Until([&] { return good->Loads == 1; }));
  loader.WaitForTable(nullptr);
  EXPECT_FALSE(bad->IsActive());
  EXPECT_TRUE(good->IsActive());
  EXPECT_TRUE(loader.Enqueue(bad.get(), false, QStringLiteral("G")));
  ASSERT_TRUE(Until([&] { return bad->Loads == 2; }));
  loader.WaitForTable(nullptr);
  EXPECT_FALSE(bad->IsActive());
}

// A load hands a change to the main thread and waits for it: Clear, WaitForTable and the
// destructor wait serving it (otherwise both threads would wait for each other).
TEST_F(KbLoader, WaitsServeTheLoadsHandOffs) {
  enum Way { ByClear, ByWaitForTable, ByDestructor };
  for (const Way way : {ByClear, ByWaitForTable, ByDestructor}) {
    SCOPED_TRACE(static_cast<int>(way));
    auto loader = std::make_unique<TDownloadTablesThread>(&FConnection);
    auto table = Table(1), queued = Table(2);
    std::atomic<bool> started{false}, handedOver{false};
    table->OnLoad = [&] {
      started = true;
      // give the main thread time to be waiting already
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      RunInMainThread([&] { handedOver = true; });
    };
    loader->Enqueue(table.get(), false, QStringLiteral("G"));
    loader->Enqueue(queued.get(), false, QStringLiteral("G"));
    while (!started) std::this_thread::yield();
    switch (way) {
      case ByClear:
        loader->Clear();
        EXPECT_TRUE(loader->Queue().empty());
        EXPECT_EQ(loader->Current(), nullptr);
        break;
      case ByWaitForTable:
        loader->WaitForTable(table.get());
        EXPECT_NE(loader->Current(), table.get());
        loader->Clear();
        break;
      case ByDestructor:
        loader.reset();
        break;
    }
    EXPECT_TRUE(handedOver);
    EXPECT_TRUE(table->IsActive());
    loader.reset();
    if (way != ByWaitForTable) {
      EXPECT_EQ(queued->Loads, 0);
    }
  }
}

// A table freed while its load runs (an entry refreshed while its label list loads) is
// first released: dequeued and waited for, so the loader never touches it afterwards.
TEST_F(KbLoader, ReleasedTableCanBeFreedWhileLoading) {
  TDownloadTablesThread loader(&FConnection);
  for (int round = 0; round < 50; ++round) {
    auto loading = Table(1), waiting = Table(2);
    TFakeTable* raw = loading.get();
    loading->OnLoad = [raw] {
      RunInMainThread([raw] { raw->setObjectName(QStringLiteral("loaded")); });
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    loader.Enqueue(loading.get(), false, QStringLiteral("G"));
    loader.Enqueue(waiting.get(), false, QStringLiteral("G"));
    if (round % 2) {
      ASSERT_TRUE(Until([&] { return loader.Current() != nullptr || loading->Loads > 0; }));
    }
    loader.Release(waiting.get());
    loader.Release(loading.get());
    waiting.reset();
    loading.reset();
  }
  loader.WaitForTable(nullptr);
}

}  // namespace kb_loader_test

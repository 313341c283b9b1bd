#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calc/kv_multithreadactions.h"
#include "core/kv_mainthread.h"
#include "platform/sysutils.h"

namespace workerpool_test {

using ::testing::ElementsAreArray;

struct Counters {
  std::atomic<int> created{0};
  std::atomic<int> freed{0};
  std::atomic<int> started{0};
  std::atomic<int> executed{0};
  std::atomic<int> finished{0};
  std::atomic<int> cancels{0};
};

// An action that counts its life and runs an optional body and readiness check.
class ProbeAction : public TmtaAction {
public:
  ProbeAction(TkvMultiThreadActions* pool, Counters* counters, std::function<void(ProbeAction*)> body = {},
              std::function<bool()> ready = {})
      : TmtaAction(pool), FCounters(counters), Body(std::move(body)), Ready(std::move(ready)) {
    ++FCounters->created;
  }
  ~ProbeAction() override { ++FCounters->freed; }

  void Started() override {
    ++FCounters->started;
    if (OnStarted)
      OnStarted();
  }
  void Finished() override {
    ++FCounters->finished;
    if (OnFinished)
      OnFinished();
  }
  void Execute() override {
    ++FCounters->executed;
    if (Body)
      Body(this);
  }
  void Cancel() override { ++FCounters->cancels; }
  bool CanExecute() override { return Ready ? Ready() : true; }

  std::function<void()> OnStarted;   // under the pool lock
  std::function<void()> OnFinished;  // under the pool lock

private:
  Counters* FCounters;
  std::function<void(ProbeAction*)> Body;
  std::function<bool()> Ready;
};

// Runs until cancelled (at most 10 s, so a broken stop fails instead of hanging).
void BlockUntilCancelled(ProbeAction* action) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!action->Cancelled() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class FailingAction : public TmtaAction {
public:
  FailingAction(TkvMultiThreadActions* pool, int kind) : TmtaAction(pool), FKind(kind) {}
  void Execute() override {
    if (FKind == 0)
      throw Exception(QStringLiteral("сбой"));
    if (FKind == 1)
      throw std::runtime_error("boom");
    throw 7;
  }

private:
  int FKind;
};

class RefusingAction : public TmtaAction {
public:
  using TmtaAction::TmtaAction;
  bool CanExecute() override { throw Exception(QStringLiteral("нельзя")); }
};

// A pool whose run's actions come from a function; records every event.
class TestPool : public TkvMultiThreadActions {
public:
  explicit TestPool(int threads, bool syncEvents = false) : TkvMultiThreadActions(nullptr, syncEvents) {
    SetThreadCount(threads);
    OnStart = [this](TkvMultiThreadActions*) { ++Starts; };
    OnFinish = [this](TkvMultiThreadActions*) {
      ++Finishes;
      std::lock_guard<std::mutex> guard(EventLock);
      FinishThreads.push_back(std::this_thread::get_id());
    };
    OnProgress = [this](TkvMultiThreadActions*, int queued, int done) {
      std::lock_guard<std::mutex> guard(EventLock);
      Progress.emplace_back(queued, done);
      Percents.push_back(LastPercent());
      ProgressThreads.push_back(std::this_thread::get_id());
      if (ProgressHook)
        ProgressHook(queued, done);
    };
  }
  ~TestPool() override { StopAndWait(); }

  std::function<void(TestPool*)> Fill;
  std::function<void(int, int)> ProgressHook;
  std::atomic<int> Starts{0};
  std::atomic<int> Finishes{0};
  std::mutex EventLock;
  std::vector<std::pair<int, int>> Progress;
  std::vector<int> Percents;
  std::vector<std::thread::id> ProgressThreads;
  std::vector<std::thread::id> FinishThreads;

protected:
  void FillActions() override {
    if (Fill)
      Fill(this);
  }
};

bool WaitUntil(const std::function<bool()>& condition, int ms = 10000) { return WaitServing(condition, ms); }

// ------------------------------------------------------------------------------ queue

TEST(WorkerPoolQueue, UnlinksFromAnyPositionAndKeepsBothDirections) {
  TkvPoolMutex lock;
  Counters c;
  TmtaList list(&lock);
  std::vector<ProbeAction*> items;
  for (int i = 0; i < 5; ++i) {
    items.push_back(new ProbeAction(nullptr, &c));
    EXPECT_EQ(list.Append(items.back()), i + 1);
  }
  EXPECT_EQ(list.Append(items[2]), 5) << "an action already linked is not linked twice";
  list.LockList();
  EXPECT_EQ(list.Unlink(items[0]), 4);  // head
  EXPECT_EQ(list.Unlink(items[4]), 3);  // tail
  EXPECT_EQ(list.Unlink(items[2]), 2);  // middle
  EXPECT_EQ(list.Unlink(items[2]), 2) << "an action not in the list";
  list.UnlockList();
  EXPECT_TRUE(list.ItemsSignalled());

  std::vector<TmtaAction*> forward, backward;
  for (TmtaAction* a = list.Head(); a; a = a->Next())
    forward.push_back(a);
  for (TmtaAction* a = list.Tail(); a; a = a->Prev())
    backward.insert(backward.begin(), a);
  EXPECT_THAT(forward, ElementsAreArray(std::vector<TmtaAction*>{items[1], items[3]}));
  EXPECT_EQ(forward, backward);

  // A queued action freed by its owner leaves the queue instead of dangling in it.
  delete items[1];
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Head(), items[3]);
  EXPECT_EQ(list.Tail(), items[3]);
  delete items[0];
  delete items[2];
  delete items[4];
  list.ClearLocked();
  EXPECT_FALSE(list.ItemsSignalled());
  EXPECT_EQ(c.freed.load(), 5);
}

// ---------------------------------------------------------------------------- set-up

TEST(WorkerPool, ThreadCountIsTwiceTheProcessorsAndAtLeastOne) {
  const std::pair<int, int> cases[] = {{0, 1}, {-2, 1}, {1, 2}, {8, 16}, {64, 128}};
  for (const auto& [processors, threads] : cases)
    EXPECT_EQ(TkvMultiThreadActions::ThreadCountFor(processors), threads) << processors;
  TkvMultiThreadActions pool;
  EXPECT_EQ(pool.ThreadCount(),
            TkvMultiThreadActions::ThreadCountFor(static_cast<int>(std::thread::hardware_concurrency())));
}

TEST(WorkerPool, RunWithoutActionsStartsNothingAndFiresNothing) {
  TestPool pool(4);
  pool.Run();
  EXPECT_EQ(pool.Starts.load(), 0);
  EXPECT_EQ(pool.Finishes.load(), 0);
  EXPECT_TRUE(pool.Progress.empty());
  EXPECT_EQ(pool.ThreadsAlive(), 0);
  EXPECT_FALSE(pool.Busy());
  EXPECT_EQ(pool.RunState(), -1);
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultDone);
}

// ------------------------------------------------------------------------- progress

// With one worker the pairs are fixed: (still queued, done) after each action, the last
// one with nothing queued (where a percentage of done per queued would divide by zero).
TEST(WorkerPool, ProgressPairsWithOneWorker) {
  for (int n : {1, 3, 10}) {
    Counters c;
    TestPool pool(1);
    pool.Fill = [&](TestPool* p) {
      for (int i = 0; i < n; ++i)
        new ProbeAction(p, &c);
    };
    pool.Run();
    pool.WaitForThreads();
    std::vector<std::pair<int, int>> expected;
    for (int done = 0; done <= n; ++done)
      expected.emplace_back(n - done, done);
    EXPECT_EQ(pool.Progress, expected) << n;
    EXPECT_EQ(pool.Percents.back(), 100) << n;
    EXPECT_EQ(pool.Starts.load(), 1);
    EXPECT_EQ(pool.Finishes.load(), 1);
    EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultDone);
    EXPECT_EQ(c.executed.load(), n);
    EXPECT_EQ(c.freed.load(), n);
    EXPECT_EQ(pool.RunState(), -1);
  }
}

TEST(WorkerPool, ProgressFiresOnlyWhenThePercentChanges) {
  Counters c;
  TestPool pool(1);
  pool.Fill = [&](TestPool* p) {
    for (int i = 0; i < 1000; ++i)
      new ProbeAction(p, &c);
  };
  pool.Run();
  pool.WaitForThreads();
  // the start, then each of 1..100 once
  ASSERT_EQ(pool.Percents.size(), 101u);
  for (size_t i = 1; i < pool.Percents.size(); ++i)
    EXPECT_EQ(pool.Percents[i], static_cast<int>(i));
  EXPECT_EQ(pool.Progress.back(), std::make_pair(0, 1000));
}

TEST(WorkerPool, ProgressPercentStaysWithinBounds) {
  struct Case {
    int done, total, percent;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {0, 5, 0}, {5, 5, 100}, {7, 5, 100}, {1, 3, 33}, {2, 3, 67}, {1, 200, 0}, {3, 200, 2}, {995, 1000, 99}, {999, 1000, 99}};
  for (const Case& k : cases)
    EXPECT_EQ(TkvMultiThreadActions::ProgressPercent(k.done, k.total), k.percent) << k.done << "/" << k.total;
}

// Also runs of fewer actions than workers: workers start one after the other, and the first
// may find nothing left to take while the rest are still starting; it leaves, but the run
// ends once, with the last of all of them.
TEST(WorkerPool, ManyWorkersRunEveryActionOnce) {
  const struct {
    int workers;
    int actions;
    int repeats;
  } cases[] = {{8, 3000, 1}, {2, 1, 10}, {16, 1, 10}, {16, 3, 10}, {48, 1, 10}, {48, 3, 10}};
  for (const auto& k : cases) {
    for (int repeat = 0; repeat < k.repeats; ++repeat) {
      SCOPED_TRACE(testing::Message() << k.workers << " workers, " << k.actions << " actions");
      Counters c;
      TestPool pool(k.workers);
      const int n = k.actions;
      pool.Fill = [&](TestPool* p) {
        for (int i = 0; i < n; ++i)
          new ProbeAction(p, &c);
      };
      pool.Run();
      pool.WaitForThreads();
      EXPECT_EQ(c.started.load(), n);
      EXPECT_EQ(c.executed.load(), n);
      EXPECT_EQ(c.finished.load(), n);
      EXPECT_EQ(c.freed.load(), n);
      EXPECT_EQ(pool.Done(), n);
      EXPECT_EQ(pool.Finishes.load(), 1);
      EXPECT_EQ(pool.StartedThreads(), k.workers);
      EXPECT_EQ(pool.ThreadsAlive(), 0);
      EXPECT_FALSE(pool.Busy());
      EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultDone);
      for (const auto& [queued, done] : pool.Progress)
        EXPECT_LE(queued + done, n);
      for (int percent : pool.Percents) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
      }
      EXPECT_EQ(pool.LastPercent(), 100);
    }
  }
}

// A finished action is freed without the pool lock, so that freeing what it owns holds up
// no other worker: another thread can take the lock while the destructor runs. A chain of
// actions handed out by prerequisites still runs once each, in order, on many workers.
TEST(WorkerPool, FinishedActionsAreFreedWithoutThePoolLock) {
  class TFreedAction : public ProbeAction {
  public:
    using ProbeAction::ProbeAction;
    ~TFreedAction() override {
      TkvPoolMutex& lock = Pool->Lock();
      // Another worker may hold it a moment (longer when a loaded machine preempts it); a
      // destructor run under the lock would keep it held for as long as this waits.
      const bool free = std::async(std::launch::async, [&lock] {
                          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                          while (!lock.try_lock()) {
                            if (std::chrono::steady_clock::now() > until) return false;
                            std::this_thread::sleep_for(std::chrono::microseconds(100));
                          }
                          lock.unlock();
                          return true;
                        }).get();
      if (!free) ++*Held;
    }
    TkvMultiThreadActions* Pool = nullptr;
    std::atomic<int>* Held = nullptr;
  };
  Counters c;
  TestPool pool(8);
  constexpr int n = 200;
  std::atomic<int> held{0}, outOfOrder{0}, last{-1};
  pool.Fill = [&](TestPool* p) {
    TmtaAction* previous = nullptr;
    for (int i = 0; i < n; ++i) {
      auto* action = new TFreedAction(p, &c, [&, i](ProbeAction*) {
        if (last.exchange(i) != i - 1) ++outOfOrder;
      });
      action->Pool = p;
      action->Held = &held;
      action->AddPrerequisite(previous);
      previous = action;
    }
  };
  pool.Run();
  pool.WaitForThreads();
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultDone);
  EXPECT_EQ(c.executed.load(), n);
  EXPECT_EQ(c.freed.load(), n);
  EXPECT_EQ(outOfOrder.load(), 0);
  EXPECT_EQ(held.load(), 0);
}

// ------------------------------------------------------------------------ dependencies

// Actions are queued in reverse order of their dependencies (so the head can never run
// first); each one checks that what it depends on has completely run before it starts.
TEST(WorkerPool, ActionsRunOnlyAfterWhatTheyDependOn) {
  for (int threads : {1, 6}) {
    constexpr int n = 120;
    Counters c;
    TestPool pool(threads);
    std::vector<char> finished(n, 0);       // under the pool lock
    std::vector<std::atomic<bool>> ran(n);  // Execute has returned
    std::atomic<int> violations{0};
    auto deps = [](int i) {
      std::vector<int> d;
      if (i > 0)
        d.push_back((i - 1) / 2);  // a binary tree
      if (i >= 7 && i % 7 == 0)
        d.push_back(i - 7);
      return d;
    };
    pool.Fill = [&](TestPool* p) {
      for (int i = n - 1; i >= 0; --i) {
        auto* a = new ProbeAction(
            p, &c,
            [&, i](ProbeAction*) {
              for (int d : deps(i))
                if (!ran[static_cast<size_t>(d)].load())
                  ++violations;
              ran[static_cast<size_t>(i)].store(true);
            },
            [&, i] {
              for (int d : deps(i))
                if (!finished[static_cast<size_t>(d)])
                  return false;
              return true;
            });
        a->OnFinished = [&, i] { finished[static_cast<size_t>(i)] = 1; };
      }
    };
    pool.Run();
    pool.WaitForThreads();
    EXPECT_EQ(violations.load(), 0) << threads;
    EXPECT_EQ(c.executed.load(), n) << threads;
    EXPECT_EQ(c.freed.load(), n) << threads;
    EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultDone) << threads;
  }
}

// The same tree by prerequisites: nobody asks CanExecute (which would refuse for ever),
// and each action starts only once what it waits for has completely run.
TEST(WorkerPool, ActionsWithPrerequisitesRunAfterThemUnasked) {
  for (int threads : {1, 6}) {
    constexpr int n = 600;
    Counters c;
    TestPool pool(threads);
    std::vector<std::atomic<bool>> ran(n);
    std::atomic<int> violations{0}, asked{0};
    std::vector<ProbeAction*> made(n, nullptr);
    pool.Fill = [&](TestPool* p) {
      for (int i = n - 1; i >= 0; --i) {
        made[size_t(i)] = new ProbeAction(
            p, &c,
            [&, i](ProbeAction*) {
              const int parent = (i - 1) / 2;
              if (i > 0 && !ran[size_t(parent)].load()) ++violations;
              if (i >= 7 && i % 7 == 0 && !ran[size_t(i - 7)].load()) ++violations;
              ran[size_t(i)].store(true);
            },
            [&] {
              ++asked;
              return false;
            });
        made[size_t(i)]->UsePrerequisites();
      }
      // declared once all are queued: the later-queued waits for the earlier-queued too
      for (int i = 1; i < n; ++i) {
        made[size_t(i)]->AddPrerequisite(made[size_t((i - 1) / 2)]);
        if (i >= 7 && i % 7 == 0) made[size_t(i)]->AddPrerequisite(made[size_t(i - 7)]);
      }
    };
    pool.Run();
    pool.WaitForThreads();
    EXPECT_EQ(violations.load(), 0) << threads;
    EXPECT_EQ(asked.load(), 0) << threads;
    EXPECT_EQ(c.executed.load(), n) << threads;
    EXPECT_EQ(c.freed.load(), n) << threads;
    EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultDone) << threads;
  }
}

// On one worker the order is fixed: of the ready actions the highest priority first, then
// the one with the longest chain of actions waiting on it, queue order among equals; an
// action freed unrun holds nobody back; an action asked by CanExecute keeps its place in
// the queue among them.
TEST(WorkerPool, ReadyActionsGoByPriorityThenQueueOrder) {
  struct TItem {
    const char* name;
    int priority;
    std::vector<int> after;  // indexes of prerequisites
    bool asked;              // by CanExecute
  };
  struct TCase {
    const char* what;
    std::vector<TItem> items;
    int freed;  // index freed by its owner before the run, -1 none
    const char* order;
  };
  const TCase cases[] = {
      {"queue order", {{"a", 0, {}, false}, {"b", 0, {}, false}, {"c", 0, {}, false}}, -1, "abc"},
      {"priority first", {{"a", 0, {}, false}, {"b", 1, {}, false}, {"c", 0, {}, false}, {"d", 1, {}, false}}, -1, "bdac"},
      {"released by its prerequisite", {{"a", 0, {}, false}, {"b", 0, {}, false}, {"c", 5, {0}, false}}, -1, "acb"},
      {"waits for all", {{"a", 0, {2}, false}, {"b", 0, {}, false}, {"c", 0, {1}, false}}, -1, "bca"},
      {"prerequisite freed unrun", {{"a", 0, {}, false}, {"b", 0, {0}, false}, {"c", 0, {}, false}}, 0, "bc"},
      {"asked ones in queue order", {{"a", 0, {1}, false}, {"b", 0, {}, true}, {"c", 0, {}, false}}, -1, "bac"},
      {"longer chain first", {{"a", 0, {}, false}, {"b", 0, {}, false}, {"c", 0, {1}, false}, {"d", 0, {2}, false}}, -1, "bcad"},
      {"chain measured through all waiting", {{"a", 0, {}, false}, {"b", 0, {}, false}, {"c", 0, {0}, false}, {"d", 0, {0, 1}, false}, {"e", 0, {3}, false}}, -1, "abdce"},
      {"priority before chain", {{"a", 1, {}, false}, {"b", 0, {}, false}, {"c", 0, {1}, false}}, -1, "abc"},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.what);
    Counters c;
    TestPool pool(1);
    std::string order;
    std::vector<ProbeAction*> made;
    pool.Fill = [&](TestPool* p) {
      for (const TItem& item : t.items) {
        auto* a = new ProbeAction(p, &c, [&order, name = item.name](ProbeAction*) { order += name; });
        if (!item.asked) {
          a->Priority = item.priority;
          a->UsePrerequisites();
        }
        made.push_back(a);
      }
      for (size_t i = 0; i < t.items.size(); ++i)
        for (int before : t.items[i].after) made[i]->AddPrerequisite(made[size_t(before)]);
      if (t.freed >= 0) delete made[size_t(t.freed)];
    };
    pool.Run();
    pool.WaitForThreads();
    EXPECT_EQ(order, t.order);
    EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultDone);
    EXPECT_EQ(c.freed.load(), int(t.items.size()));
  }
}

// A stop while actions wait for prerequisites frees them unrun and ends the run.
TEST(WorkerPool, StopFreesActionsWaitingForPrerequisites) {
  Counters c;
  TestPool pool(3);
  pool.Fill = [&](TestPool* p) {
    auto* first = new ProbeAction(p, &c, BlockUntilCancelled);
    first->UsePrerequisites();
    for (int i = 0; i < 20; ++i) new ProbeAction(p, &c);
    for (TmtaAction* a = first->Next(); a; a = a->Next()) a->AddPrerequisite(first);
  };
  pool.Run();
  ASSERT_TRUE(WaitUntil([&] { return pool.Running() == 1; }));
  pool.StopAndWait();
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultStopped);
  EXPECT_EQ(c.executed.load(), 1);
  EXPECT_EQ(c.cancels.load(), 1);
  EXPECT_EQ(c.freed.load(), 21);
  EXPECT_EQ(pool.Finishes.load(), 1);
}

// An action that never becomes executable keeps the run open until it is stopped.
TEST(WorkerPool, ActionThatNeverMayRunWaitsForStop) {
  Counters c;
  TestPool pool(3);
  pool.Fill = [&](TestPool* p) { new ProbeAction(p, &c, {}, [] { return false; }); };
  pool.Run();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(pool.Busy());
  EXPECT_EQ(pool.Finishes.load(), 0);
  pool.StopAndWait();
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultStopped);
  EXPECT_EQ(c.executed.load(), 0);
  EXPECT_EQ(c.freed.load(), 1);
  EXPECT_EQ(pool.Finishes.load(), 1);
  EXPECT_FALSE(pool.Busy());
}

// --------------------------------------------------------------------------- failures

TEST(WorkerPool, FailingActionEndsTheRunWithItsMessage) {
  struct Case {
    int kind;
    QString errorText;
  } cases[] = {
      {0, QStringLiteral("\r\nworkerpool_test::FailingAction-[Execute]\r\nсбой")},
      {1, QStringLiteral("\r\nworkerpool_test::FailingAction-[Execute]\r\nboom")},
      {2, QStringLiteral("\r\nНеизвестная ошибка.")},  // not an exception object
  };
  for (const Case& k : cases) {
    Counters c;
    TestPool pool(1);
    pool.Fill = [&](TestPool* p) {
      new ProbeAction(p, &c);
      new FailingAction(p, k.kind);
      for (int i = 0; i < 5; ++i)
        new ProbeAction(p, &c);
    };
    pool.Run();
    pool.WaitForThreads();
    EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultFailed) << k.kind;
    EXPECT_EQ(pool.ErrorText(), k.errorText) << k.kind;
    EXPECT_EQ(c.executed.load(), 1) << "nothing runs after the failure";
    EXPECT_EQ(c.freed.load(), 6) << "the waiting actions are freed unrun";
    EXPECT_EQ(pool.Finishes.load(), 1);
    pool.Stop();
    EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultFailed) << "a later stop keeps the failure";
  }
}

TEST(WorkerPool, FailingReadinessCheckReplacesTheErrorText) {
  Counters c;
  TestPool pool(2);
  pool.Fill = [&](TestPool* p) {
    new RefusingAction(p);
    new ProbeAction(p, &c);
  };
  pool.Run();
  pool.WaitForThreads();
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultFailed);
  EXPECT_EQ(pool.ErrorText(), QStringLiteral("workerpool_test::RefusingAction-[CanExecute]\r\nнельзя"));
  EXPECT_EQ(c.executed.load(), 0);
  EXPECT_EQ(c.freed.load(), 1);
  EXPECT_EQ(pool.Finishes.load(), 1);
}

// A failure cancels the actions still running on other workers.
TEST(WorkerPool, FailureCancelsRunningActions) {
  Counters c;
  TestPool pool(2);
  std::atomic<bool> blockerStarted{false};
  pool.Fill = [&](TestPool* p) {
    auto* blocker = new ProbeAction(p, &c, BlockUntilCancelled);
    blocker->OnStarted = [&] { blockerStarted = true; };
    new ProbeAction(
        p, &c, [](ProbeAction*) { throw Exception(QStringLiteral("отказ")); }, [&] { return blockerStarted.load(); });
  };
  const auto begin = std::chrono::steady_clock::now();
  pool.Run();
  pool.WaitForThreads();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  EXPECT_EQ(c.cancels.load(), 1);
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultFailed);
  EXPECT_THAT(pool.ErrorText().toStdString(), ::testing::EndsWith("-[Execute]\r\nотказ"));
  EXPECT_EQ(c.freed.load(), 2);
}

TEST(WorkerPool, FailingHandlerStopsTheRunInsteadOfTheProgram) {
  Counters c;
  TestPool pool(1);
  pool.ProgressHook = [](int, int done) {
    if (done == 2)
      throw Exception(QStringLiteral("обработчик"));
  };
  pool.Fill = [&](TestPool* p) {
    for (int i = 0; i < 10; ++i)
      new ProbeAction(p, &c);
  };
  pool.Run();
  pool.WaitForThreads();
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultFailed);
  EXPECT_EQ(pool.ErrorText(), QStringLiteral("\r\nобработчик"));
  EXPECT_EQ(c.executed.load(), 2);
  EXPECT_EQ(c.freed.load(), 10);
  EXPECT_EQ(pool.Finishes.load(), 1);
}

TEST(WorkerPool, FailingFillLeavesNothingQueued) {
  Counters c;
  TestPool pool(2);
  pool.Fill = [&](TestPool* p) {
    new ProbeAction(p, &c);
    new ProbeAction(p, &c);
    throw Exception(QStringLiteral("заполнение"));
  };
  EXPECT_THROW(pool.Run(), Exception);
  EXPECT_EQ(c.freed.load(), 2);
  EXPECT_EQ(pool.Queue()->Count(), 0);
  EXPECT_EQ(pool.Starts.load(), 0);
  EXPECT_EQ(pool.ThreadsAlive(), 0);

  pool.Fill = [&](TestPool* p) { new ProbeAction(p, &c); };
  pool.Run();
  pool.WaitForThreads();
  EXPECT_EQ(c.executed.load(), 1);
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultDone);
}

// The heap kept for the workers goes back however a run ends, also one that never starts
// a worker; two pools running at once keep it until the second ends.
TEST(WorkerPool, EveryRunGivesBackTheHeapItKeptForItsWorkers) {
  ASSERT_EQ(TkvMultiThreadActions::HeapHoldingRuns(), 0);
  Counters c;
  const struct {
    const char* what;
    std::function<void(TestPool&)> run;
  } cases[] = {
      {"done", [&](TestPool& p) {
         p.Fill = [&](TestPool* q) { new ProbeAction(q, &c); };
         p.Run();
         p.WaitForThreads();
       }},
      {"failed", [&](TestPool& p) {
         p.Fill = [](TestPool* q) { new FailingAction(q, 0); };
         p.Run();
         p.WaitForThreads();
       }},
      {"stopped", [&](TestPool& p) {
         p.Fill = [&](TestPool* q) { new ProbeAction(q, &c, BlockUntilCancelled); };
         p.Run();
         ASSERT_TRUE(WaitUntil([&] { return p.Running() == 1; }));
         EXPECT_EQ(TkvMultiThreadActions::HeapHoldingRuns(), 1);
         p.StopAndWait();
       }},
      {"start handler failed", [&](TestPool& p) {
         p.Fill = [&](TestPool* q) { new ProbeAction(q, &c); };
         p.OnStart = [](TkvMultiThreadActions*) { throw Exception(QStringLiteral("старт")); };
         EXPECT_THROW(p.Run(), Exception);
       }},
      {"nothing to run", [&](TestPool& p) {
         p.Fill = nullptr;
         p.Run();
       }},
      {"freed while running", [&](TestPool& p) {
         auto other = std::make_unique<TestPool>(1);
         other->Fill = [&](TestPool* q) { new ProbeAction(q, &c, BlockUntilCancelled); };
         other->Run();
         p.Fill = [&](TestPool* q) { new ProbeAction(q, &c, BlockUntilCancelled); };
         p.Run();
         ASSERT_TRUE(WaitUntil([&] { return p.Running() == 1 && other->Running() == 1; }));
         EXPECT_EQ(TkvMultiThreadActions::HeapHoldingRuns(), 2);
         other.reset();
         EXPECT_EQ(TkvMultiThreadActions::HeapHoldingRuns(), 1);
         p.StopAndWait();
       }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    TestPool pool(2);
    each.run(pool);
    EXPECT_EQ(TkvMultiThreadActions::HeapHoldingRuns(), 0);
  }
}

// ------------------------------------------------------------------------------ stop

TEST(WorkerPool, StopCancelsRunningAndFreesWaitingActions) {
  Counters c;
  TestPool pool(2);
  pool.Fill = [&](TestPool* p) {
    for (int i = 0; i < 10; ++i)
      new ProbeAction(p, &c, BlockUntilCancelled);
  };
  pool.Run();
  ASSERT_TRUE(WaitUntil([&] { return pool.Running() == 2; }));
  pool.StopAndWait();
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultStopped);
  EXPECT_EQ(c.executed.load(), 2);
  EXPECT_EQ(c.cancels.load(), 2);
  EXPECT_EQ(c.finished.load(), 2);
  EXPECT_EQ(c.freed.load(), 10);
  EXPECT_EQ(pool.Finishes.load(), 1);
  EXPECT_EQ(pool.ThreadsAlive(), 0);
}

TEST(WorkerPool, WaitingForAFinishedRunKeepsItsResult) {
  Counters c;
  TestPool pool(2);
  pool.Fill = [&](TestPool* p) { new ProbeAction(p, &c); };
  pool.Run();
  ASSERT_TRUE(WaitUntil([&] { return pool.Finishes.load() == 1; }));
  pool.StopAndWait();
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultDone);
}

// A stop that comes after a worker took an action but before it ran it: the action is
// handed back (Finished, freed) without running.
TEST(WorkerPool, StopRightAfterTakingAnActionDoesNotLoseIt) {
  Counters c;
  TestPool pool(1);
  pool.Fill = [&](TestPool* p) {
    auto* first = new ProbeAction(p, &c);
    first->OnStarted = [p] { p->Stop(); };
    new ProbeAction(p, &c);
  };
  pool.Run();
  pool.WaitForThreads();
  EXPECT_EQ(c.executed.load(), 0);
  EXPECT_EQ(c.started.load(), 1);
  EXPECT_EQ(c.finished.load(), 1);
  EXPECT_EQ(c.freed.load(), 2);
  EXPECT_EQ(pool.Running(), 0);
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultStopped);
}

TEST(WorkerPool, RunAgainEndsThePreviousRunFirst) {
  Counters first, second;
  TestPool pool(2);
  pool.Fill = [&](TestPool* p) {
    for (int i = 0; i < 6; ++i)
      new ProbeAction(p, &first, BlockUntilCancelled);
  };
  pool.Run();
  ASSERT_TRUE(WaitUntil([&] { return pool.Running() == 2; }));
  pool.Fill = [&](TestPool* p) {
    for (int i = 0; i < 20; ++i)
      new ProbeAction(p, &second);
  };
  pool.Run();
  EXPECT_EQ(first.freed.load(), 6) << "the first run ended before the second began";
  EXPECT_EQ(pool.Finishes.load(), 1);
  pool.WaitForThreads();
  EXPECT_EQ(second.executed.load(), 20);
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultDone);
  EXPECT_EQ(pool.Finishes.load(), 2);
  EXPECT_EQ(pool.Starts.load(), 2);
}

TEST(WorkerPool, DestroyingARunningPoolFreesEverything) {
  Counters c;
  {
    TestPool pool(4);
    pool.Fill = [&](TestPool* p) {
      for (int i = 0; i < 50; ++i)
        new ProbeAction(p, &c, BlockUntilCancelled);
    };
    pool.Run();
    ASSERT_TRUE(WaitUntil([&] { return pool.Running() == 4; }));
  }
  EXPECT_EQ(c.freed.load(), 50);
  EXPECT_EQ(c.cancels.load(), 4);
}

// Counts the workers whose thread has ended, once they took note of it.
std::atomic<int> EndedWorkers{0};
struct WorkerEndSignal {
  ~WorkerEndSignal() { ++EndedWorkers; }
};
thread_local WorkerEndSignal WorkerEnd;

// An OnFinish handler that frees its pool on the worker that ended the run: the worker
// touches nothing of the pool after it and still ends.
TEST(WorkerPool, OnFinishMayFreeItsOwnPoolOnTheWorker) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << threads << " workers");
    Counters c;
    std::atomic<bool> freed{false};
    const int ended = EndedWorkers.load();
    auto* pool = new TestPool(threads);
    pool->Fill = [&](TestPool* p) {
      for (int i = 0; i < 50; ++i)
        new ProbeAction(p, &c);
    };
    pool->OnFinish = [&freed](TkvMultiThreadActions* sender) {
      (void)&WorkerEnd;
      std::atomic<bool>* done = &freed;  // the handler goes with the pool
      delete sender;
      *done = true;
    };
    pool->Run();
    ASSERT_TRUE(WaitUntil([&] { return freed.load() && EndedWorkers.load() > ended; }));
    EXPECT_EQ(c.freed.load(), 50);
    EXPECT_EQ(TkvMultiThreadActions::HeapHoldingRuns(), 0);
  }
}

// A worker cannot restart or wait for its own pool: it is refused instead of hanging.
TEST(WorkerPool, WorkerCannotRestartOrWaitForItsOwnPool) {
  Counters c;
  TestPool pool(2);
  std::atomic<bool> refused{false};
  pool.Fill = [&](TestPool* p) {
    new ProbeAction(p, &c, [&, p](ProbeAction*) {
      p->StopAndWait();
      try {
        p->Run();
      } catch (const Exception& e) {
        refused = e.Message() == TkvMultiThreadActions::RunFromWorker;
      }
    });
  };
  pool.Run();
  pool.WaitForThreads();
  EXPECT_TRUE(refused.load());
  EXPECT_EQ(c.freed.load(), 1);
  EXPECT_EQ(pool.Finishes.load(), 1);
}

// ------------------------------------------------------------------- main-thread events

TEST(WorkerPool, EventsRunOnWorkersOrOnTheMainThread) {
  for (bool sync : {false, true}) {
    Counters c;
    TestPool pool(4, sync);
    pool.Fill = [&](TestPool* p) {
      for (int i = 0; i < 200; ++i)
        new ProbeAction(p, &c);
    };
    pool.Run();
    pool.WaitForThreads();  // serves the hand-offs when sync
    const auto main = std::this_thread::get_id();
    ASSERT_EQ(pool.FinishThreads.size(), 1u) << sync;
    EXPECT_EQ(pool.FinishThreads[0] == main, sync) << sync;
    ASSERT_GT(pool.ProgressThreads.size(), 1u);
    // the first progress comes from Run itself
    for (size_t i = 1; i < pool.ProgressThreads.size(); ++i)
      EXPECT_EQ(pool.ProgressThreads[i] == main, sync) << sync << " " << i;
    EXPECT_EQ(c.executed.load(), 200);
    EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultDone);
  }
}

// With main-thread events a stop while workers wait for the main thread must not hang.
TEST(WorkerPool, StopAndWaitServesTheMainThreadEvents) {
  Counters c;
  TestPool pool(4, true);
  pool.Fill = [&](TestPool* p) {
    for (int i = 0; i < 400; ++i)
      new ProbeAction(p, &c, [](ProbeAction*) { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
  };
  pool.Run();
  ASSERT_TRUE(WaitUntil([&] { return pool.Done() >= 20; }));
  pool.StopAndWait();
  EXPECT_EQ(pool.Finishes.load(), 1);
  EXPECT_EQ(pool.FinishThreads.at(0), std::this_thread::get_id());
  EXPECT_EQ(c.freed.load(), 400);
  EXPECT_EQ(pool.Result(), TkvMultiThreadActions::ResultStopped);
}

}  // namespace workerpool_test

#include "core/kv_mainthread.h"

#include "platform/sysutils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(MainThread, OnMainThreadRunsDirectly) {
  ASSERT_TRUE(IsMainThread());
  int calls = 0;
  RunInMainThread([&] { ++calls; });
  EXPECT_EQ(calls, 1);  // no queue, no event loop needed
  EXPECT_EQ(ServeMainThreadHandOffs(), 0);
  EXPECT_THROW(RunInMainThread([] { throw Exception("x"); }), Exception);
}

TEST(MainThread, ThousandHandOffsWhileMainJoinsServing) {
  int counter = 0;  // touched only on the main thread
  std::atomic<int> offMain{0};
  std::thread worker([&] {
    EXPECT_FALSE(IsMainThread());
    for (int i = 0; i < 1000; ++i)
      RunInMainThread([&] {
        if (!IsMainThread())
          ++offMain;
        ++counter;
      });
  });
  JoinServing(worker);
  EXPECT_FALSE(worker.joinable());
  EXPECT_EQ(counter, 1000);
  EXPECT_EQ(offMain.load(), 0);
}

TEST(MainThread, ExceptionTravelsBackToWorker) {
  QString caught;
  bool afterwards = false;
  std::thread worker([&] {
    try {
      RunInMainThread([] { throw Exception(QStringLiteral("Ошибка в главном потоке")); });
    } catch (const Exception& e) {
      caught = e.Message();
    }
    RunInMainThread([&] { afterwards = true; });  // the queue still works
  });
  JoinServing(worker);
  EXPECT_EQ(caught, QStringLiteral("Ошибка в главном потоке"));
  EXPECT_TRUE(afterwards);
}

TEST(MainThread, EventLoopServesHandOffs) {
  std::atomic<bool> done{false};
  int ranOnMain = 0;
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i)
      RunInMainThread([&] { ranOnMain += IsMainThread() ? 1 : 0; });
    done = true;
  });
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done)
      loop.quit();
  });
  poll.start(1);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a hang fails instead of blocking
  loop.exec();
  EXPECT_TRUE(done.load());
  JoinServing(worker);
  EXPECT_EQ(ranOnMain, 50);
}

TEST(MainThread, WaitServingTimesOutAndSeesNudges) {
  EXPECT_FALSE(WaitServing([] { return false; }, 20));
  std::atomic<bool> flag{false};
  std::thread worker([&] {
    RunInMainThread([] {});
    flag = true;
    WakeMainThreadWaiters();
  });
  EXPECT_TRUE(WaitServing([&] { return flag.load(); }, 10000));
  worker.join();
}

TEST(MainThread, WorkersNestedWaitDoesNotServe) {
  // A worker waiting with WaitServing does not run hand-offs meant for the main thread.
  std::atomic<bool> ok{false};
  std::thread worker([&] {
    EXPECT_EQ(ServeMainThreadHandOffs(), 0);
    ok = WaitServing([] { return true; }, 0);
  });
  JoinServing(worker);
  EXPECT_TRUE(ok.load());
}

TEST(MainThread, SeveralWorkersJoinedOneAfterAnother) {
  int counter = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (int i = 0; i < 250; ++i)
        RunInMainThread([&] { ++counter; });
    });
  // While the main thread waits for the first, the others must not starve.
  for (std::thread& t : workers)
    JoinServing(t);
  EXPECT_EQ(counter, 1000);
}

// The main thread knows whose hand-offs it is running, also nested ones, so code there can
// tell that waiting for that worker would be waiting for itself.
TEST(MainThread, KnowsWhichWorkersHandOffsAreOnItsStack) {
  std::thread::id outerId, innerId;
  std::atomic<bool> innerQueued{false};
  std::vector<std::string> seen;  // main thread only
  std::thread inner;
  std::thread outer([&] {
    RunInMainThread([&] {
      seen.push_back(std::string("outer ") + (ServingHandOffOf(outerId) ? "outer" : "") +
                     (ServingHandOffOf(innerId) ? "inner" : ""));
      inner = std::thread([&] {
        RunInMainThread([&] {
          seen.push_back(std::string("inner ") + (ServingHandOffOf(outerId) ? "outer" : "") +
                         (ServingHandOffOf(innerId) ? "+inner" : ""));
        });
        innerQueued = true;
      });
      innerId = inner.get_id();
      // a wait inside the hand-off serves the other worker's hand-off
      EXPECT_TRUE(WaitServing([&] { return innerQueued.load(); }, 10000));
    });
  });
  outerId = outer.get_id();
  JoinServing(outer);
  JoinServing(inner);
  EXPECT_EQ(seen, (std::vector<std::string>{"outer outer", "inner outer+inner"}));
  EXPECT_FALSE(ServingHandOffOf(outerId));
  std::thread offMain([&] { EXPECT_FALSE(ServingHandOffOf(std::this_thread::get_id())); });
  offMain.join();
}

// A call queued for later runs on the main thread's event loop, never at once, also when
// queued from inside a hand-off or from a worker, with and without a delay.
TEST(MainThread, LaterCallsRunOnALaterTurnOfTheEventLoop) {
  std::vector<std::string> ran;  // main thread only
  RunInMainThreadLater([&] { ran.push_back("main"); });
  std::thread worker([&] {
    RunInMainThreadLater([&] { ran.push_back(IsMainThread() ? "worker" : "worker off main"); });
    RunInMainThread([&] {
      RunInMainThreadLater([&] { ran.push_back("delayed"); }, 20);
      ran.push_back("hand-off");
    });
  });
  JoinServing(worker);
  EXPECT_EQ(ran, std::vector<std::string>{"hand-off"});
  QEventLoop loop;
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a lost call fails instead of blocking
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (ran.size() == 4)
      loop.quit();
  });
  poll.start(1);
  loop.exec();
  EXPECT_EQ(ran, (std::vector<std::string>{"hand-off", "main", "worker", "delayed"}));
}

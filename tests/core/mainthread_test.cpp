#include "core/kv_mainthread.h"

#include "platform/sysutils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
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

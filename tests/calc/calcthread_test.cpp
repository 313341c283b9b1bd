/*
 * Checks the background thread of a calculation, the action waiting for the end of a load, and
 * freeing while a load runs, all without a server. The connection points to a port where
 * connecting fails, so each load started here takes the failure path: the thread fails, the
 * finishing step runs on the main thread, the error is shown and the pending action is told. The
 * main thread has to keep serving calls while it waits, which is why the tests use WaitServing.
 * The helper classes record calls in order, partly in variables that outlive the freed objects.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "calc/kv_calcthread.h"
#include "calc/kv_calculation.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "platform/sysutils.h"

namespace calcthread_test {

using ::testing::ElementsAre;

class CountingAction : public TkvCalcAction {
public:
  CountingAction(int* freed, bool freeAfterRun) : FFreed(freed) { SetFreeAfterRun(freeAfterRun); }
  // Counts in a variable of the test, since the action itself is gone by the time the count is
  // read. A count of 2 for one action would mean it was freed twice.
  ~CountingAction() override { ++*FFreed; }

  int Runs = 0;
  std::vector<bool> LoadedSeen;
  std::function<void(TkvCalculation*)> Body;

  void Execute(TkvCalculation* calculation) override {
    ++Runs;
    LoadedSeen.push_back(Loaded());
    if (Body)
      Body(calculation);
  }

private:
  int* FFreed;
};

class ThreadModel : public TkvCalculation {
public:
  using TkvCalculation::TkvCalculation;
  ~ThreadModel() override { *Alive = false; }

  // Shared so that a test can keep a copy and still read it after the model has been destroyed.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  std::vector<std::string> Calls;

  void GetFileType(TkvCalcTypeInfo& info) override {
    info.Code = 3;
    info.Key = QStringLiteral("TF_CALC_FIELD");
  }
  void EndLoad(bool success) override {
    // runs on the main thread while the model is still whole
    Calls.push_back(success ? "EndLoad ok" : "EndLoad failed");
  }
  void ClearData() override { Calls.push_back("ClearData"); }
};

class OwnerLog : public QObject, public IkvCalcOwner {
public:
  std::vector<std::string> Events;
  bool ThreadGoneAtRemoval = false;

  TkvCalcCollection* AsCollection() override { return nullptr; }
  void CalcInserted(TkvCalculation*) override { Events.push_back("Inserted"); }
  void CalcRemoved(TkvCalculation* c) override {
    // Noted at the moment of removal, because afterwards the calculation can no longer be asked.
    ThreadGoneAtRemoval = c->Thread() == nullptr;
    Events.push_back("Removed");
  }
  void DoNotify(TkvCalculation*, int code, void*) override { Events.push_back("Notify " + std::to_string(code)); }
  void DoEditModeChanged(TkvCalculation*) override {}
  void DoStateChanged(TkvCalculation* c) override { Events.push_back("State " + std::to_string(c->State())); }
  T_kv_Cache* GetCache() const override { return nullptr; }
  void WatchCalcStatus(TkvCalculation*) override {}
};

class CalcThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetCalcErrorPresenter([this](const QString& caption, const QString& text) { Shown.push_back({caption, text}); });
    // a port nobody listens on: every connect fails at once
    Connection.SetHost(QStringLiteral("127.0.0.1"));
    Connection.SetPort(1);
    Connection.SetDataBase(QStringLiteral("none"));
    Connection.SetUserName(QStringLiteral("none"));
  }
  void TearDown() override {
    SetCalcErrorPresenter(nullptr);
    // The load threads use the fixture's connection, so none may still be running when the fixture
    // is destroyed.
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 10000));
  }

  static bool WaitIdle(TkvCalculation& calc) {
    // Both conditions are needed: a new load is accepted only when the thread has gone and the
    // counter is back at 0.
    return WaitServing([&] { return calc.Thread() == nullptr && calc.LoadCounter() == 0; }, 10000);
  }

  TkvConnection Connection;
  std::vector<std::pair<QString, QString>> Shown;
};

TEST_F(CalcThreadTest, ThreadOfAnUnknownOperationEndsAndClearsItsPlace) {
  ThreadModel calc;
  auto* thread = new TCalcThread(&calc, 99);
  // recorded before the thread starts; it may have ended already
  EXPECT_TRUE(calc.Thread() == thread || calc.Thread() == nullptr);
  ASSERT_TRUE(WaitServing([&] { return calc.Thread() == nullptr; }, 5000));
  EXPECT_EQ(calc.State(), csEmpty);
}

TEST_F(CalcThreadTest, PendingActionRunsOnceOrStaysByItsFlag) {
  struct Case {
    bool FreeAfterRun;
    bool Loaded;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "free " << c.FreeAfterRun << " loaded " << c.Loaded);
    int freed = 0;
    {
      ThreadModel calc;
      auto* action = new CountingAction(&freed, c.FreeAfterRun);
      calc.SetPendingAction(action);
      calc.RunPendingAction(c.Loaded);
      if (c.FreeAfterRun) {
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(calc.PendingAction(), nullptr);
      } else {
        EXPECT_EQ(freed, 0);
        ASSERT_EQ(calc.PendingAction(), action);
        calc.RunPendingAction(!c.Loaded);  // runs again after the next load
        EXPECT_EQ(action->Runs, 2);
        EXPECT_THAT(action->LoadedSeen, ElementsAre(c.Loaded, !c.Loaded));
      }
    }
    EXPECT_EQ(freed, 1) << "the calculation frees the action it still holds";
  }
}

TEST_F(CalcThreadTest, ActionThatReplacesItselfLeavesTheReplacementForTheNextLoad) {
  int freed = 0;
  ThreadModel calc;
  auto* second = new CountingAction(&freed, true);
  auto* first = new CountingAction(&freed, false);
  // The replacement happens while the first action is still executing, so it cannot be deleted
  // inside SetPendingAction without pulling the object out from under its own call.
  first->Body = [&](TkvCalculation* c) { c->SetPendingAction(second); };
  calc.SetPendingAction(first);

  calc.RunPendingAction(true);
  EXPECT_EQ(freed, 1) << "the replaced action is freed once it returned";
  ASSERT_EQ(calc.PendingAction(), second);
  EXPECT_EQ(second->Runs, 0);

  calc.RunPendingAction(false);
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(calc.PendingAction(), nullptr);
}

TEST_F(CalcThreadTest, FailingOneShotActionIsStillFreed) {
  int freed = 0;
  ThreadModel calc;
  auto* action = new CountingAction(&freed, true);
  action->Body = [](TkvCalculation*) { throw Exception(QStringLiteral("copy failed")); };
  calc.SetPendingAction(action);
  // The exception reaches the caller, yet the action must already be freed and its place empty, or
  // the next load would run it again.
  EXPECT_THROW(calc.RunPendingAction(true), Exception);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(calc.PendingAction(), nullptr);
}

TEST_F(CalcThreadTest, FailedBackgroundLoadEndsEmptyShowsTheErrorAndTellsTheAction) {
  int freed = 0;
  ThreadModel calc;
  calc.SetID(QStringLiteral("6c1f0a52-0000-4000-8000-000000000007"));
  calc.SetConnection(&Connection);
  for (int attempt = 0; attempt < 2; ++attempt) {  // a failed load leaves room for the next
    SCOPED_TRACE(attempt);
    auto* action = new CountingAction(&freed, true);
    calc.SetPendingAction(action);
    std::vector<bool>* seen = &action->LoadedSeen;
    std::vector<bool> loaded;
    // The action is freed right after its run, so what it saw is copied out while it executes.
    // Execute records the flag before calling the body, so the entry is already there.
    action->Body = [&](TkvCalculation*) { loaded = *seen; };
    Shown.clear();
    calc.Calls.clear();

    calc.Load(true);
    ASSERT_TRUE(WaitIdle(calc));
    EXPECT_EQ(calc.State(), csEmpty);
    EXPECT_THAT(loaded, ElementsAre(false));
    // One more action is freed per attempt: 1 after the first, 2 after the second.
    EXPECT_EQ(freed, attempt + 1);
    EXPECT_EQ(calc.PendingAction(), nullptr);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].first, QStringLiteral("Загрузка расчёта"));
    EXPECT_TRUE(Shown[0].second.startsWith(QStringLiteral("Во время загрузки расчёта произошла ошибка:\r\n")));
    EXPECT_FALSE(calc.LoadResult().Done);
    EXPECT_FALSE(calc.LoadResult().Error.isEmpty());
    EXPECT_THAT(calc.Calls, ElementsAre("ClearData", "EndLoad failed"));
  }
}

TEST_F(CalcThreadTest, FreeingDuringABackgroundLoadWaitsForItsFinishingStep) {
  // The finishing step of the load runs on the main thread while Free waits for the
  // thread: it must find the model whole, and the owner must lose the calculation only
  // after the thread ended.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    OwnerLog owner;
    auto* calc = new ThreadModel(&owner);
    std::shared_ptr<bool> alive = calc->Alive;
    calc->SetID(QStringLiteral("6c1f0a52-0000-4000-8000-000000000007"));
    calc->SetConnection(&Connection);
    calc->Load(true);
    // Called straight after the start, so the load may be at any stage; the 20 rounds give
    // different timings a chance.
    TkvCalculation::Free(calc);
    EXPECT_FALSE(*alive);
    EXPECT_TRUE(owner.ThreadGoneAtRemoval);
    // At least the insertion, notification 0 and the removal; state changes come on top only if
    // the load got that far.
    ASSERT_GE(owner.Events.size(), 3u);
    EXPECT_EQ(owner.Events.front(), "Inserted");
    EXPECT_EQ(owner.Events.back(), "Removed");
    // notification 0 comes first, the load's state changes (if it had not finished) follow
    const auto zero = std::find(owner.Events.begin(), owner.Events.end(), "Notify 0");
    ASSERT_NE(zero, owner.Events.end());
    EXPECT_EQ(std::count(owner.Events.begin(), owner.Events.end(), "Notify 0"), 1);
  }
}

}  // namespace calcthread_test

// Freeing or dropping a calculation from code its own threads wait for: the finishing
// step of a load (the editor, the collection's events, the pending action, the progress
// shown on the way) and the status thread's notification. Each handler used to wait for a
// thread that was itself blocked in that very call (or, in the foreground, to pull the
// object from under the call); now the free waits for a later turn of the event loop and
// the status thread holds nothing while it hands off. A hang ends the test program
// through the watchdog.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "calc/kv_calccollection.h"
#include "calc/kv_calcthread.h"
#include "core/kv_cache.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "kv_calcstub.h"
#include "support/kv_test_watchdog.h"

namespace calcselfwait_test {

using kvtest::TkvCalcStub;
using namespace std::chrono_literals;

constexpr int Repeats = 50;

// The editor; `Hook` runs in whichever of its calls the case picks.
struct THookedControl : IkvCalculationControl {
  TkvCalculation* Calc = nullptr;
  std::function<void()> OnDataLoaded, OnProgress;
  TkvCalculation* GetCalculation() override { return Calc; }
  void SetCalculation(TkvCalculation* c) override { Calc = c; }
  QObject* GetControl() override { return nullptr; }
  void Notify(int) override {}
  void ClearView() override {}
  void DataLoaded() override {
    if (OnDataLoaded) OnDataLoaded();
  }
  void ShowProgress(const QString&, const QString&) override {
    if (OnProgress) OnProgress();
  }
  void EditorShown() override {}
  void EditModeChanged(bool) override {}
  void SharedFilesChanged() override {}
  void StateChanged(int) override {}
};

class TRunAction : public TkvCalcAction {
public:
  explicit TRunAction(std::function<void(TkvCalculation*)> body) : FBody(std::move(body)) { SetFreeAfterRun(true); }
  void Execute(TkvCalculation* calculation) override { FBody(calculation); }

private:
  std::function<void(TkvCalculation*)> FBody;
};

class CalcSelfWait : public ::testing::Test {
protected:
  void SetUp() override {
    SetCalcErrorPresenter([](const QString&, const QString&) {});
    // Nothing listens there: a load not served from the cache fails at once.
    FConnection.SetHost(QStringLiteral("127.0.0.1"));
    FConnection.SetPort(1);
    FConnection.OnError = [](QObject*, const QString&) {};
    ASSERT_TRUE(FDir.isValid());
    FCache.SetWorkPath(FDir.path());
    NewCollection();
    TkvCalcStub source;
    source.SetCache(&FCache);
    source.SetID(CachedId);
    source.SetIsNew(false);
    source.Param = QStringLiteral("из кэша");
    source.SaveToCache();
  }
  void TearDown() override {
    FCollection.reset();
    SetCalcErrorPresenter(nullptr);
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
  }

  void NewCollection() {
    FCollection = std::make_unique<TkvCalcCollection>();
    FCollection->SetCache(&FCache);
    FCollection->SetConnection(&FConnection);
  }
  TkvCalcStub* NewCalc(bool cached, bool* freed) {
    auto* calc = new TkvCalcStub(FCollection.get(), freed);
    calc->SetID(cached ? CachedId : QStringLiteral("6a2f0000-0000-0000-0000-0000000000bb"));
    calc->SetConnection(&FConnection);
    calc->SetUseCache(cached);
    return calc;
  }
  // Serves hand-offs and turns the event loop until `done`; false after 20 s.
  static bool Until(const std::function<bool()>& done) {
    return WaitServing(
        [&] {
          QCoreApplication::processEvents();
          return done();
        },
        20000);
  }

  const QString CachedId = QStringLiteral("6a2f0000-0000-0000-0000-0000000000aa");
  TkvConnection FConnection;
  QTemporaryDir FDir;
  T_kv_Cache FCache;
  std::unique_ptr<TkvCalcCollection> FCollection;
};

// Every handler the end of a background load calls frees the calculation; the free takes
// effect once the handler and the load's thread have returned, with nothing left behind.
TEST_F(CalcSelfWait, FreeingTheCalculationFromItsLoadsFinishingStepDoesNotWaitForItself) {
  struct TCase {
    const char* Name;
    bool Cached;  // the load succeeds (from the cache) or fails (no server)
    // Makes `free` run from the handler under test.
    std::function<void(TkvCalcCollection&, TkvCalcStub*, THookedControl&, std::function<void()> free)> Hook;
    bool Background = true;
  };
  const TCase cases[] = {
      {"editor DataLoaded", true,
       [](TkvCalcCollection&, TkvCalcStub*, THookedControl& control, std::function<void()> free) {
         control.OnDataLoaded = free;
       }},
      {"editor DataLoaded, load in the foreground", true,
       [](TkvCalcCollection&, TkvCalcStub*, THookedControl& control, std::function<void()> free) {
         control.OnDataLoaded = free;
       },
       false},
      {"editor progress during the load", false,
       [](TkvCalcCollection&, TkvCalcStub*, THookedControl& control, std::function<void()> free) {
         control.OnProgress = free;
       }},
      {"collection OnNotify (state ready)", true,
       [](TkvCalcCollection& collection, TkvCalcStub* calc, THookedControl&, std::function<void()> free) {
         collection.OnNotify = [calc, free](TkvCalculation* c, int code, void*) {
           if (c == calc && code == cnStateChanged && c->State() == csReady) free();
         };
       }},
      {"collection OnStateChanged (failed load)", false,
       [](TkvCalcCollection& collection, TkvCalcStub* calc, THookedControl&, std::function<void()> free) {
         collection.OnStateChanged = [calc, free](TkvCalculation* c) {
           if (c == calc && c->State() == csEmpty) free();
         };
       }},
      {"pending action after a load", true,
       [](TkvCalcCollection&, TkvCalcStub* calc, THookedControl&, std::function<void()> free) {
         calc->SetPendingAction(new TRunAction([free](TkvCalculation*) { free(); }));
       }},
      {"pending action after a failed load", false,
       [](TkvCalcCollection&, TkvCalcStub* calc, THookedControl&, std::function<void()> free) {
         calc->SetPendingAction(new TRunAction([free](TkvCalculation*) { free(); }));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    kvtest::THangWatchdog watchdog(std::string("freeing from ") + c.Name, 60s);
    for (int i = 0; i < Repeats; ++i) {
      bool freed = false;
      int frees = 0;
      THookedControl control;
      TkvCalcStub* calc = NewCalc(c.Cached, &freed);
      calc->SetControl(&control);
      c.Hook(*FCollection, calc, control, [&frees, calc] {
        if (frees++ == 0) TkvCalculation::Free(calc);
      });
      calc->Load(c.Background);
      ASSERT_TRUE(Until([&] { return freed; })) << "repeat " << i;
      EXPECT_EQ(frees, 1);
      EXPECT_EQ(control.Calc, nullptr) << "the editor is unbound";
      EXPECT_EQ(FCollection->Count(), 0);
      ASSERT_TRUE(Until([] { return TCalcThread::RunningCount() == 0; }));
      FCollection->OnNotify = nullptr;
      FCollection->OnStateChanged = nullptr;
    }
  }
}

// A second Free while the first waits for its turn, the owner going first, and a modal
// loop inside the handler (the event loop turns while the call is still running): each
// calculation is freed exactly once, and never under the call.
TEST_F(CalcSelfWait, ADeferredFreeRunsOnceAndNeverUnderTheCallThatAskedForIt) {
  enum TMode { FreedTwice, OwnerFirst, ModalLoopInTheHandler };
  kvtest::THangWatchdog watchdog("deferred free and its owner", 60s);
  for (TMode mode : {FreedTwice, OwnerFirst, ModalLoopInTheHandler}) {
    SCOPED_TRACE(mode);
    bool freed = false;
    THookedControl control;
    TkvCalcStub* calc = NewCalc(true, &freed);
    calc->SetControl(&control);
    bool handled = false;
    control.OnDataLoaded = [&] {
      handled = true;
      TkvCalculation::Free(calc);
      TkvCalculation::Free(calc);
      if (mode == ModalLoopInTheHandler) {
        const auto until = std::chrono::steady_clock::now() + 100ms;
        while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents();
      }
      EXPECT_FALSE(freed) << "not while its thread waits in this call";
    };
    calc->Load(true);
    ASSERT_TRUE(WaitServing([&] { return calc->Thread() == nullptr; }, 20000));
    ASSERT_TRUE(handled);
    if (mode == OwnerFirst) {
      FCollection.reset();
      EXPECT_TRUE(freed);
      NewCollection();
    }
    ASSERT_TRUE(Until([&] { return freed; }));
    // the queued free must not touch the object again
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
}

// The status thread's notification reaches a handler that drops the calculation: takes it
// off the watch (the status thread holds nothing while it waits for that handler), or frees
// it (once the notification has returned).
TEST_F(CalcSelfWait, DroppingTheCalculationFromItsStatusNotificationReturnsPromptly) {
  for (bool free : {true, false}) {
    SCOPED_TRACE(free ? "freed" : "removed from the watch");
    kvtest::THangWatchdog watchdog(free ? "freeing from the status notification" : "Remove from the status notification",
                                   60s);
    FCollection->Updater()->SetPeriod(5);
    for (int i = 0; i < Repeats; ++i) {
      bool freed = false;
      bool handled = false;
      TkvCalcStub* calc = NewCalc(false, &freed);
      calc->SetStatus(kvInt(1));
      calc->OnQueryStatus = [](int& status) {
        status = 7;  // queued -> running: still watched, so only the handler drops it
        return true;
      };
      FCollection->OnNotify = [&, calc](TkvCalculation* c, int code, void*) {
        if (c != calc || code != cnStatusChanged || handled) return;
        handled = true;
        if (free) {
          TkvCalculation::Free(calc);
          EXPECT_FALSE(freed) << "not under the notification that still runs";
        } else {
          FCollection->Updater()->Remove(calc);
          EXPECT_FALSE(FCollection->Updater()->IsWatched(calc));
        }
      };
      FCollection->WatchCalcStatus(calc);
      ASSERT_TRUE(Until([&] { return handled && (freed || !free); })) << "repeat " << i;
      FCollection->OnNotify = nullptr;
      if (!free) {
        // the thread leaves it alone from now on
        const int asked = calc->QueryStatusCount;
        const int passes = FCollection->Updater()->PassCount();
        ASSERT_TRUE(Until([&] { return FCollection->Updater()->PassCount() >= passes + 2; }));
        EXPECT_EQ(calc->QueryStatusCount, asked);
        TkvCalculation::Free(calc);
      }
      EXPECT_TRUE(freed);
      EXPECT_EQ(FCollection->Count(), 0);
    }
  }
}

}  // namespace calcselfwait_test

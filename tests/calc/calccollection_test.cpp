// The calculation collection and its status thread: membership, notifications, the
// status watch, and freeing calculations (or the whole collection) while a status pass
// or a load is running.

#include "calc/kv_calccollection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "calc/kv_calcclipboard.h"
#include "calc/kv_calcthread.h"
#include "calc/kv_calculationtable.h"
#include "core/kv_cache.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "kv_calcstub.h"

namespace kv_calccollection_test {

using kvtest::TkvCalcStub;

// Calc is kept for comparison by address. It may already point to a freed object when a test looks
// at the note, so it must not be dereferenced.
struct Note {
  TkvCalculation* Calc;
  int Code;
  bool OnMainThread;
};

// FNotes is declared after FCollection, so member destruction would take it first, while a dying
// collection still sends notes into it. That is why TearDown resets the collection by hand instead
// of leaving it to the destructor.
class CalcCollectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Nothing listens there: a status pass gets no handle and the stub answers by itself.
    FConnection.SetHost(QStringLiteral("127.0.0.1"));
    FConnection.SetPort(1);
    // The connection attempts fail by design, so their errors go to a handler that drops them.
    FConnection.OnError = [](QObject*, const QString&) {};
    FCollection = std::make_unique<TkvCalcCollection>();
    // The thread is checked inside the handler because it cannot be found out later. FNotes has no
    // lock: the tests rely on notifications reaching the main thread, and
    // AFinishedCalculationLeavesTheWatch... checks that through OnMainThread.
    FCollection->OnNotify = [this](TkvCalculation* c, int code, void*) {
      FNotes.push_back({c, code, IsMainThread()});
    };
  }
  void TearDown() override {
    // The collection goes first, since its status thread counts as running as long as it lives.
    // The wait then keeps a thread of this test from reaching into the next one.
    FCollection.reset();
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
  }

  // The collection passed to the constructor owns the stub, so the raw pointer is either released
  // with TkvCalculation::Free or left for the collection to free. The optional flag turns true
  // when the stub is destroyed and must outlive it.
  TkvCalcStub* NewCalc(int status, bool* freed = nullptr) {
    auto* calc = new TkvCalcStub(FCollection.get(), freed);
    calc->SetStatus(kvInt(status));
    return calc;
  }
  // The order matters: adding to the watch throws without a connection, and it starts the thread,
  // so the short period has to be set before. A second call with the same connection is accepted,
  // which the loop over both kinds of refresh relies on.
  void Watch(TkvCalcStub* calc, int periodMs) {
    FCollection->SetConnection(&FConnection);
    FCollection->Updater()->SetPeriod(periodMs);
    FCollection->WatchCalcStatus(calc);
  }
  // Returns false after 20 seconds, so callers assert the result. The main thread must go on
  // serving hand-offs during the wait, or a status change made on the status thread would not
  // arrive.
  static bool Until(const std::function<bool()>& done) { return WaitServing(done, 20000); }
  // Compares addresses only, so it also works for a calculation that has been freed.
  int CountNotes(const TkvCalculation* calc, int code) const {
    int n = 0;
    for (const Note& note : FNotes)
      n += note.Calc == calc && note.Code == code;
    return n;
  }

  TkvConnection FConnection;
  std::unique_ptr<TkvCalcCollection> FCollection;
  std::vector<Note> FNotes;
};

// ---- membership and notifications ------------------------------------------------------------

TEST_F(CalcCollectionTest, KeepsCalculationsInCreationOrderAndForgetsFreedOnes) {
  TkvCalcStub* a = NewCalc(0);
  TkvCalcStub* b = NewCalc(0);
  TkvCalcStub* c = NewCalc(0);
  ASSERT_EQ(FCollection->Count(), 3);
  EXPECT_EQ(FCollection->Items(0), a);
  EXPECT_EQ(FCollection->Items(2), c);
  EXPECT_EQ(a->GetCollection(), FCollection.get());

  // The middle one is freed so that the order shows too: c moves from index 2 to index 1.
  TkvCalculation::Free(b);
  ASSERT_EQ(FCollection->Count(), 2);
  EXPECT_EQ(FCollection->Items(0), a);
  EXPECT_EQ(FCollection->Items(1), c);
}

TEST_F(CalcCollectionTest, FindsByExactIdAndByLocalFileNameIgnoringCase) {
  TkvCalcStub* server = NewCalc(0);
  server->SetID(QStringLiteral("0f1e2d3c-aaaa-bbbb-cccc-000000000001"));
  server->SetFileName(QStringLiteral("/work/Расчёт.krrtef"));  // not local: never found by name
  TkvCalcStub* local = NewCalc(0);
  local->SetIsLocal(true);
  local->SetFileName(QStringLiteral("/work/Расчёт.krrtef"));

  EXPECT_EQ(FCollection->FindByID(QStringLiteral("0f1e2d3c-aaaa-bbbb-cccc-000000000001")), server);
  EXPECT_EQ(FCollection->FindByID(QStringLiteral("0F1E2D3C-AAAA-BBBB-CCCC-000000000001")), nullptr);
  EXPECT_EQ(FCollection->FindByID(QString()), local);  // the first without an id

  // Letter case is ignored for Cyrillic as well as Latin letters. The server calculation carries
  // the same file name and comes first in the list, so a search that forgot the local flag would
  // return it instead.
  EXPECT_EQ(FCollection->FindByFileName(QStringLiteral("/WORK/расчёт.KRRTEF")), local);
  local->SetIsLocal(false);
  EXPECT_EQ(FCollection->FindByFileName(QStringLiteral("/work/Расчёт.krrtef")), nullptr);
}

TEST_F(CalcCollectionTest, ForwardsEventsAndFiresSavedOnlyForCodeFive) {
  TkvCalcStub* calc = NewCalc(0);
  std::vector<TkvCalculation*> saved, states, modes;
  FCollection->OnSaved = [&](TkvCalculation* c) { saved.push_back(c); };
  FCollection->OnStateChanged = [&](TkvCalculation* c) { states.push_back(c); };
  FCollection->OnEditModeChanged = [&](TkvCalculation* c) { modes.push_back(c); };

  int data = 7;
  void* seen = nullptr;
  // Replaces the recording handler of SetUp for this test. It also keeps the data pointer, and
  // notes the captured calc with a constant true because the thread does not matter here.
  FCollection->OnNotify = [&](TkvCalculation*, int code, void* d) {
    FNotes.push_back({calc, code, true});
    seen = d;
  };
  // Four codes go out and OnSaved must fire once, for the last. cnStateChanged sent by hand does
  // not reach OnStateChanged either: states holds a single entry after the SetState below.
  for (int code : {cnStateChanged, cnStatusChanged, cnDataChanged, cnSaved})
    calc->Notify(code, &data);
  EXPECT_EQ(seen, &data);  // the data reach the collection
  EXPECT_EQ(saved, std::vector<TkvCalculation*>{calc});

  calc->SetState(csReady);
  calc->SetEditMode(true);
  EXPECT_EQ(states, std::vector<TkvCalculation*>{calc});
  EXPECT_EQ(modes, std::vector<TkvCalculation*>{calc});
  // the handlers write to this test's locals; the calculation's goodbye comes later
  FCollection->OnNotify = nullptr;
  FCollection->OnSaved = nullptr;
  FCollection->OnStateChanged = nullptr;
  FCollection->OnEditModeChanged = nullptr;
}

TEST_F(CalcCollectionTest, FreeingACalculationNotifiesGoingAwayTwice) {
  bool freed = false;
  TkvCalcStub* calc = NewCalc(0, &freed);
  TkvCalculation::Free(calc);
  EXPECT_TRUE(freed);
  EXPECT_EQ(CountNotes(calc, cnDestroying), 2);  // its own, then the collection's
}

TEST_F(CalcCollectionTest, DestructionFreesEveryCalculationAndStopsTheIdleThreadAtOnce) {
  bool freed1 = false, freed2 = false;
  TkvCalcStub* calc = NewCalc(1, &freed1);
  NewCalc(0, &freed2);
  // The default period is chosen so that the thread is asleep in a long wait when the collection
  // is destroyed. A limit of 5 seconds can then be met only if the destructor wakes it.
  Watch(calc, TCalcStatusUpdater::DefaultPeriod);
  ASSERT_TRUE(FCollection->Updater()->Started());

  const auto start = std::chrono::steady_clock::now();
  FCollection.reset();  // must not sit out the 60 s period
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(freed1);
  EXPECT_TRUE(freed2);
  EXPECT_EQ(CountNotes(calc, cnDestroying), 2);
}

// ---- adding to the status watch ---------------------------------------------------------------

TEST_F(CalcCollectionTest, OnlyQueuedOrRunningCalculationsCanBeWatched) {
  FCollection->SetConnection(&FConnection);
  TCalcStatusUpdater* updater = FCollection->Updater();
  // These are the statuses that must be refused; 1 and 7 further down are the two accepted ones.
  for (int status : {0, 2, 3, 4, 5, 6}) {
    TkvCalcStub* calc = NewCalc(status);
    try {
      updater->Add(calc);
      ADD_FAILURE() << "status " << status << " was accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), TCalcStatusUpdater::WrongStatus);
    }
  }
  // A refused Add must leave no trace: neither a started thread nor an entry in the watch.
  EXPECT_FALSE(updater->Started());
  EXPECT_EQ(updater->WatchCount(), 0);

  for (int status : {1, 7})
    updater->Add(NewCalc(status));
  EXPECT_TRUE(updater->Started());
  EXPECT_EQ(updater->WatchCount(), 2);
}

TEST_F(CalcCollectionTest, WatchingNeedsAConnectionThatIsFixedOnceTheThreadRuns) {
  TCalcStatusUpdater* updater = FCollection->Updater();
  TkvCalcStub* calc = NewCalc(1);
  try {
    updater->Add(calc);
    ADD_FAILURE() << "added without a connection";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), TCalcStatusUpdater::NoConnection);
  }
  // The connection is checked before the thread is started, so the failed Add has not started it.
  EXPECT_FALSE(updater->Started());

  FCollection->SetConnection(&FConnection);
  updater->Add(calc);
  updater->Add(calc);  // once only
  EXPECT_EQ(updater->WatchCount(), 1);
  // Nothing waits here and the period is still the default, so a pass counted now would mean the
  // thread had begun with one instead of sleeping first.
  EXPECT_EQ(updater->PassCount(), 0);  // the first pass comes one period later

  FCollection->SetConnection(&FConnection);  // the same one: nothing happens
  // The refused connection must leave the old one in place, which the last check confirms.
  TkvConnection other;
  try {
    FCollection->SetConnection(&other);
    ADD_FAILURE() << "connection changed under a running thread";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), TCalcStatusUpdater::ConnectionLocked);
  }
  EXPECT_EQ(FCollection->Connection(), &FConnection);
}

// ---- status passes ------------------------------------------------------------------------------

TEST_F(CalcCollectionTest, AFinishedCalculationLeavesTheWatchAfterItsChangeReachedTheMainThread) {
  TkvCalcStub* calc = NewCalc(1);
  // Atomic because the test changes it on the main thread while the status thread reads it in the
  // callback.
  std::atomic<int> answer{1};
  calc->OnQueryStatus = [&](int& status) {
    status = answer.load();
    return true;
  };
  Watch(calc, 10);
  // Two queries mean that at least one refresh with an unchanged status has been completed, so the
  // zero notifications checked next say something.
  ASSERT_TRUE(Until([&] { return calc->QueryStatusCount >= 2; }));
  EXPECT_EQ(CountNotes(calc, cnStatusChanged), 0);  // unchanged status: no notification
  EXPECT_TRUE(FCollection->Updater()->IsWatched(calc));

  answer = 3;
  // The wait is for leaving the watch, not for the new status. The calculation leaves only after
  // the main thread has handled its change, so the note can be counted at once without another
  // wait.
  ASSERT_TRUE(Until([&] { return !FCollection->Updater()->IsWatched(calc); }));
  EXPECT_EQ(calc->StatusValue(), 3);
  ASSERT_EQ(CountNotes(calc, cnStatusChanged), 1);
  for (const Note& note : FNotes)
    EXPECT_TRUE(note.OnMainThread) << "code " << note.Code;

  // Three more passes with an unchanged query count show that the thread still runs but no longer
  // asks about this calculation.
  const int asked = calc->QueryStatusCount;
  const int passes = FCollection->Updater()->PassCount();
  ASSERT_TRUE(Until([&] { return FCollection->Updater()->PassCount() >= passes + 3; }));
  EXPECT_EQ(calc->QueryStatusCount, asked);
}

TEST_F(CalcCollectionTest, AFailingRefreshKeepsTheCalculationWatched) {
  TkvCalcStub* calc = NewCalc(7);
  // Three queries that all throw show that a failure neither ends the thread nor drops the
  // calculation, and the old status 7 stays.
  calc->OnQueryStatus = [](int&) -> bool { throw Exception(QStringLiteral("сервер недоступен")); };
  Watch(calc, 5);
  ASSERT_TRUE(Until([&] { return calc->QueryStatusCount >= 3; }));
  EXPECT_TRUE(FCollection->Updater()->IsWatched(calc));
  EXPECT_EQ(calc->StatusValue(), 7);
}

// Freeing a calculation while the status thread refreshes it: the main thread waits for
// the refresh, serving its notification meanwhile, and the thread never touches the freed
// object. Both with and without a status change (a hand-off to the main thread or none).
TEST_F(CalcCollectionTest, FreeingTheCalculationOfARunningRefreshWaitsForItWithoutDeadlock) {
  for (bool changes : {false, true}) {
    SCOPED_TRACE(changes ? "status changes" : "status stays");
    bool freed = false;
    TkvCalcStub* calc = NewCalc(1, &freed);
    // A second watched calculation, to prove after the first is freed that the thread is alive and
    // still working through the watch.
    TkvCalcStub* other = NewCalc(7);
    std::atomic<bool> inside{false};
    calc->OnQueryStatus = [&, changes](int& status) {
      inside = true;
      // Holds the refresh open for 20 ms so that the Free below falls inside it.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // Both answers, 7 and 1, are statuses that stay watched. The calculation can therefore leave
      // the watch only through Free, and not because its status ended.
      status = changes ? 7 : 1;
      return true;
    };
    Watch(calc, 5);
    FCollection->WatchCalcStatus(other);
    ASSERT_TRUE(Until([&] { return inside.load(); }));
    // The callback refers to locals of this loop turn. Free has to return after the refresh is
    // over, otherwise the status thread would go on using them when the turn ends.
    TkvCalculation::Free(calc);
    EXPECT_TRUE(freed);
    EXPECT_FALSE(FCollection->Updater()->IsWatched(calc));
    EXPECT_TRUE(FCollection->Updater()->IsWatched(other));
    EXPECT_EQ(FCollection->Count(), 1);
    // The thread goes on with the others.
    const int asked = other->QueryStatusCount;
    ASSERT_TRUE(Until([&] { return other->QueryStatusCount > asked; }));
    TkvCalculation::Free(other);
  }
}

// ---- loads and the watch ------------------------------------------------------------------------

class CalcCollectionCacheTest : public CalcCollectionTest {
protected:
  // Leaves a calculation with status 1 in the cache under Id. The source stub has no collection
  // and dies at the end of SetUp, so the tests start with an empty collection and a filled cache.
  void SetUp() override {
    CalcCollectionTest::SetUp();
    ASSERT_TRUE(FDir.isValid());
    FCache.SetWorkPath(FDir.path());
    ASSERT_TRUE(FCache.Enabled());
    FCollection->SetCache(&FCache);
    FCollection->SetConnection(&FConnection);
    // A queued calculation in the cache.
    TkvCalcStub source;
    source.SetCache(&FCache);
    source.SetID(Id);
    source.SetIsNew(false);
    source.SetStatus(kvInt(1));
    source.Param = QStringLiteral("из кэша");
    source.SaveToCache();
  }
  // FCache belongs to the derived class and would be destroyed before the base class members, the
  // collection among them. Resetting the collection here keeps the cache alive for as long as a
  // load can use it.
  void TearDown() override {
    CalcCollectionTest::TearDown();  // the collection goes before its cache
  }
  // Starts with status 0, which the watch refuses. Status 1 has to come from the cached copy, so
  // being watched after a load proves that the copy was read first.
  TkvCalcStub* NewCachedCalc(bool* freed = nullptr) {
    TkvCalcStub* calc = NewCalc(0, freed);
    calc->SetID(Id);
    calc->SetConnection(&FConnection);
    calc->SetUseCache(true);
    return calc;
  }

  const QString Id = QStringLiteral("6a2f0000-0000-0000-0000-0000000000aa");
  QTemporaryDir FDir;
  T_kv_Cache FCache;
};

TEST_F(CalcCollectionCacheTest, ALoadServedFromTheCacheStillWatchesAQueuedCalculation) {
  TkvCalcStub* calc = NewCachedCalc();
  calc->Load(true);
  ASSERT_TRUE(Until([&] { return calc->State() != csLoading; }));
  EXPECT_EQ(calc->State(), csReady);
  EXPECT_EQ(calc->Param, QStringLiteral("из кэша"));
  // The test never calls WatchCalcStatus: the load itself has put the calculation on the watch and
  // started the thread.
  EXPECT_TRUE(FCollection->Updater()->IsWatched(calc));
  EXPECT_TRUE(FCollection->Updater()->Started());
}

// Freeing a calculation at every moment of a background load: before the thread reads the
// cache, while it reads, and around the moment it adds the calculation to the watch.
TEST_F(CalcCollectionCacheTest, FreeingACalculationDuringItsLoadLeavesNothingBehind) {
  // The cache read is stretched to 5 ms below. Delays of 0 and 1 ms aim before or into it, 5 ms
  // around its end, and 15 ms after it.
  for (int delayMs : {0, 1, 5, 15}) {
    SCOPED_TRACE(delayMs);
    bool freed = false;
    TkvCalcStub* calc = NewCachedCalc(&freed);
    calc->OnLoadCache = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    calc->Load(true);
    if (delayMs)
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    TkvCalculation::Free(calc);
    EXPECT_TRUE(freed);
    EXPECT_EQ(FCollection->Updater()->WatchCount(), 0);
    EXPECT_EQ(FCollection->Count(), 0);
    // The load thread may outlast the calculation for a moment. Waiting for it keeps one turn from
    // disturbing the next.
    EXPECT_TRUE(Until([] { return TCalcThread::RunningCount() == 0; }));
  }
}

// Closing the program while one calculation loads and another is being refreshed.
TEST_F(CalcCollectionCacheTest, DestroyingTheCollectionDuringALoadAndAStatusPass) {
  bool loadingFreed = false, refreshedFreed = false;
  TkvCalcStub* loading = NewCachedCalc(&loadingFreed);
  loading->OnLoadCache = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  TkvCalcStub* refreshed = NewCalc(7, &refreshedFreed);
  std::atomic<bool> inside{false};
  refreshed->OnQueryStatus = [&](int& status) {
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Status 3 ends the watch, so the thread is about to hand over a change and drop the
    // calculation just when the collection goes.
    status = 3;
    return true;
  };
  // The clipboard then refers to a calculation that the collection will free, and it must be empty
  // afterwards.
  KvCalcClipBoard()->Copy(refreshed);
  Watch(refreshed, 5);
  ASSERT_TRUE(Until([&] { return inside.load(); }));
  loading->Load(true);

  FCollection.reset();
  EXPECT_TRUE(loadingFreed);
  EXPECT_TRUE(refreshedFreed);
  EXPECT_TRUE(KvCalcClipBoard()->IsEmpty());
}

}  // namespace kv_calccollection_test

// ---- tables owned by a calculation -----------------------------------------------------------------

namespace kv_calccollection_test {

TEST(CalcTable, RunsOnItsCalculationsConnectionAndKnowsItsId) {
  // Declared before calc, so both connections outlive the calculation and the table it owns.
  TkvConnection calcConnection, ownConnection;
  kvtest::TkvCalcStub calc;
  calc.SetID(QStringLiteral("c-1"));
  auto* table = new TkvCalculationTable(&calc);
  table->AfterConstruction();
  // The table has a connection set here and still reports none, so its own is no fallback when the
  // calculation has none.
  table->SetConnection(&ownConnection);  // ignored while it belongs to a calculation
  EXPECT_EQ(table->Calculation(), &calc);
  EXPECT_EQ(table->GetCalcID(), QStringLiteral("c-1"));
  EXPECT_EQ(table->Connection(), nullptr);
  EXPECT_THROW(table->CheckConnection(), Exception);  // its statements would have no connection
  calc.SetConnection(&calcConnection);
  EXPECT_EQ(table->Connection(), &calcConnection);
  EXPECT_NO_THROW(table->CheckConnection());

  // A plain QObject as parent does not count as a calculation: the table then uses its own
  // connection and has an empty calculation id.
  QObject other;
  TkvCalculationTable loose(&other);
  loose.AfterConstruction();
  loose.SetConnection(&ownConnection);
  EXPECT_EQ(loose.Calculation(), nullptr);
  EXPECT_EQ(loose.GetCalcID(), QString());
  EXPECT_EQ(loose.Connection(), &ownConnection);
  // A QObject deletes its children, and this table lives on the stack, so it is detached from its
  // parent before the scope ends.
  loose.setParent(nullptr);
}

}  // namespace kv_calccollection_test

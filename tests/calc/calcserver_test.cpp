// Load, save, start, status and copy of a calculation against the stand-in server, in the
// background, with the states, notifications and dialogs the user sees.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "calc/kv_calccollection.h"
#include "calc/kv_calcloads.h"
#include "calc/kv_calcserver.h"
#include "calc/kv_calcthread.h"
#include "core/kv_application.h"
#include "core/kv_cache.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "kv_test_calcmodel.h"
#include "support/kv_test_errors.h"
#include "support/kv_test_watchdog.h"

namespace {

using kvtest::TestCalcPtr;
using kvtest::TkvTestCalcModel;

// The editor: records what the calculation tells it and on which thread.
struct TRecordingControl : IkvCalculationControl {
  TkvCalculation* Calc = nullptr;
  std::vector<int> States, Codes;
  int DataLoadedCount = 0;
  // Updated with |= so that one call from a worker thread stays recorded for the rest of the test,
  // whatever thread later calls come from.
  bool OffMainThread = false;
  TkvCalculation* GetCalculation() override { return Calc; }
  void SetCalculation(TkvCalculation* c) override { Calc = c; }
  QObject* GetControl() override { return nullptr; }
  void Notify(int code) override {
    OffMainThread |= !IsMainThread();
    Codes.push_back(code);
  }
  void ClearView() override {}
  void DataLoaded() override { ++DataLoadedCount; }
  void ShowProgress(const QString&, const QString&) override { OffMainThread |= !IsMainThread(); }
  void EditorShown() override {}
  void EditModeChanged(bool) override {}
  void SharedFilesChanged() override {}
  void StateChanged(int state) override {
    OffMainThread |= !IsMainThread();
    States.push_back(state);
  }
};

// Fixture that turns the error dialogs into entries of FErrors, so a test can check both that a
// box was shown and that none was. Helpers returning a value use EXPECT, because ASSERT works only
// in void functions; after a failed save or load the test therefore goes on with the result it
// got.
class CalcServer : public kvtest::CalcServerTest {
protected:
  void SetUp() override {
    kvtest::CalcServerTest::SetUp();
    // Caption and text are joined with a bar, so a single startsWith can check the caption
    // together with the beginning of the message.
    SetCalcErrorPresenter([this](const QString& caption, const QString& text) { FErrors.append(caption + "|" + text); });
  }
  void TearDown() override {
    // Takes back the ended state a test may have left behind, for instance when an ASSERT returned
    // before its own EndCalcLoads(false); loads in the next test would otherwise stay quiet and
    // ask nothing.
    EndCalcLoads(false);
    // The presenter captured this fixture, so it has to go before the fixture does.
    SetCalcErrorPresenter(nullptr);
    kvtest::CalcServerTest::TearDown();
  }

  // A new calculation saved on the server (in the foreground), released again.
  // The texts of the save logs written for this calculation, except those named in before.
  static QStringList SaveLogsOf(const QString& id, const QStringList& before = {}) {
    const QString folder = KvApplication()->LogFolder();
    QStringList texts;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("TF_CALC_TEST *.log")}, QDir::Files)) {
      QFile file(QDir(folder).filePath(name));
      // Logs named in before are skipped by name, without being read; a file that cannot be opened
      // is skipped as well, so it shows up only as a missing entry in the result.
      if (before.contains(name) || !file.open(QIODevice::ReadOnly)) continue;
      // The id must fill a whole header line between two line breaks, so an id that merely occurs
      // inside a logged statement does not make the log count.
      const QString text = QString::fromUtf8(file.readAll());
      if (text.contains(QStringLiteral("\r\nID: ") + id + QStringLiteral("\r\n"))) texts << text;
    }
    return texts;
  }
  // Snapshot to be taken just before the save under test. SavedCalc writes a log with the same id,
  // and only the snapshot keeps that one out of the count.
  static QStringList SaveLogNames() {
    return QDir(KvApplication()->LogFolder()).entryList({QStringLiteral("TF_CALC_TEST *.log")}, QDir::Files);
  }

  QString SavedCalc(const QString& name, const QString& param, const QStringList& items) {
    TestCalcPtr m = NewModel();
    m->NewOnServer();
    m->SetName(name);
    m->Param = param;
    m->Items = items;
    m->Save(false);
    EXPECT_EQ(m->State(), csReady);
    EXPECT_FALSE(m->IsNew());
    return m->ID();
  }

  // Returns only after the load has finished in both modes: the foreground load runs inside Load,
  // the background one is waited for here. The caller can check the state at once.
  TestCalcPtr Loaded(const QString& id, bool inBackground = false) {
    TestCalcPtr m = NewModel();
    m->SetID(id);
    m->Load(inBackground);
    if (inBackground) {
      EXPECT_TRUE(WaitThreads());
    }
    return m;
  }

  QStringList FErrors;
};

TEST_F(CalcServer, BackgroundSaveGoesThroughSavingAndNotifiesOnTheMainThread) {
  TestCalcPtr m = NewModel();
  TRecordingControl control;
  m->SetControl(&control);
  m->NewOnServer();
  m->SetName(QStringLiteral("Расчёт 1"));
  m->Param = QStringLiteral("p=1");
  m->Items = {QStringLiteral("a"), QStringLiteral("б")};
  int saved = 0;
  m->OnSaved = [&](TkvCalculation*) { ++saved; };
  m->BeginEdit();
  // Drops the states recorded while the calculation was created and put into edit mode, so the
  // exact list below covers the save alone.
  control.States.clear();

  m->Save(true);
  // Checked before anything waits, so the saving state must already be set when Save returns and
  // not only once the thread gets going.
  EXPECT_EQ(m->State(), csSaving);
  ASSERT_TRUE(WaitThreads());

  EXPECT_EQ(control.States, (std::vector<int>{csSaving, csReady}));
  EXPECT_NE(std::find(control.Codes.begin(), control.Codes.end(), cnSaved), control.Codes.end());
  EXPECT_FALSE(control.OffMainThread);
  EXPECT_EQ(saved, 1);
  EXPECT_FALSE(m->Editing());
  EXPECT_FALSE(m->IsNew());
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join("\n").toStdString();
  EXPECT_EQ(Sql(QStringLiteral("SELECT name || '/' || param FROM %1.tbl_calcs_c WHERE id = '%2'").arg(FSchema, m->ID())),
            "Расчёт 1/p=1");
  // The order by n is needed because string_agg gives no fixed order without it; the expected text
  // depends on the items being stored in sequence.
  EXPECT_EQ(Sql(QStringLiteral("SELECT string_agg(value, ',' ORDER BY n) FROM %1.tbl_calcs_items WHERE id_calc = '%2'")
                    .arg(FSchema, m->ID())),
            "a,б");
  EXPECT_EQ(Sql(QStringLiteral("SELECT i_id_file_type FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(m->ID())), "99");
  // The control was declared after the model and is destroyed first, so it is detached here to
  // keep the model from holding a dead pointer.
  m->SetControl(nullptr);
}

TEST_F(CalcServer, SaveWithReloadPassesLoadingAndReadsTheDataAgain) {
  const QString id = SavedCalc(QStringLiteral("R"), QStringLiteral("x"), {QStringLiteral("1")});
  TestCalcPtr m = Loaded(id);
  ASSERT_EQ(m->State(), csReady);
  TRecordingControl control;
  m->SetControl(&control);
  m->SetReloadAfterSave(true);
  m->Param = QStringLiteral("y");
  // The model has already loaded once in Loaded, so the check below compares with this count and
  // not with zero.
  const int loadsBefore = m->LoadDataCount;

  m->Save(true);
  ASSERT_TRUE(WaitThreads());

  // The save does not pass through ready before the reload: the user sees saving, loading and a
  // single ready at the end.
  EXPECT_EQ(control.States, (std::vector<int>{csSaving, csLoading, csReady}));
  EXPECT_EQ(m->LoadDataCount, loadsBefore + 1);
  EXPECT_EQ(m->Param, QStringLiteral("y"));
  EXPECT_EQ(m->Items, QStringList{QStringLiteral("1")});
  // The reload is counted like any load: afterwards another load is not "repeated".
  EXPECT_EQ(m->LoadCounter(), 0);
  m->Reload(false);
  EXPECT_EQ(m->State(), csReady);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join("\n").toStdString();
  m->SetControl(nullptr);
}

TEST_F(CalcServer, FailedSaveRollsBackReportsTheServerTextAndLogsIt) {
  const QString id = SavedCalc(QStringLiteral("Old"), QStringLiteral("old"), {QStringLiteral("keep")});
  TestCalcPtr m = Loaded(id);
  m->SetName(QStringLiteral("New"));
  // Name and items are both changed, so the queries below can show for each of them that the old
  // value survived.
  m->Items = {QStringLiteral("ok"), QString(40, QLatin1Char('x'))};  // the second breaks a check
  const QStringList before = SaveLogNames();

  m->Save(true);
  ASSERT_TRUE(WaitThreads());

  // A failed save returns to ready and not to empty: the loaded data is still there and the user
  // can correct it and save again.
  EXPECT_EQ(m->State(), csReady);
  ASSERT_EQ(FErrors.size(), 1);
  EXPECT_TRUE(FErrors[0].startsWith(QStringLiteral("Сохранение расчёта|Во время сохранения расчёта произошла ошибка:\r\n")));
  // The name of the violated constraint can only come from the server, which shows that its
  // message is passed on inside the fixed opening and closing sentences.
  EXPECT_TRUE(FErrors[0].contains(QStringLiteral("ck_calcs_items_value"))) << FErrors[0].toStdString();
  EXPECT_TRUE(FErrors[0].endsWith(QStringLiteral("\r\nОбратитесь в службу технической поддержки Vizedav.")));
  // Nothing of the failed save stayed on the server.
  EXPECT_EQ(Sql(QStringLiteral("SELECT name || '/' || param FROM %1.tbl_calcs_c WHERE id = '%2'").arg(FSchema, id)),
            "Old/old");
  EXPECT_EQ(Sql(QStringLiteral("SELECT string_agg(value, ',') FROM %1.tbl_calcs_items WHERE id_calc = '%2'").arg(FSchema, id)),
            "keep");
  // The name is kept in the general file table as well as in the calculation's own table, so the
  // rollback has to cover both.
  EXPECT_EQ(Sql(QStringLiteral("SELECT name FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(id)), "Old");

  // other test programs save into the same log folder at the same time
  const QStringList logs = SaveLogsOf(id, before);
  ASSERT_EQ(logs.size(), 1);
  const QString& log = logs[0];
  EXPECT_TRUE(log.startsWith(QStringLiteral("Save calc data\r\nFT: TF_CALC_TEST\r\nID: ") + id)) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("fn_calcs_u(")));
  EXPECT_TRUE(log.contains(QStringLiteral("\r\n\r\nException: "))) << log.toStdString();
}

TEST_F(CalcServer, SaveLogHoldsOnlyTheSaveThreadsStatements) {
  const QString id = SavedCalc(QStringLiteral("L"), QStringLiteral("l"), {});
  TestCalcPtr m = Loaded(id);
  // The two flags form a handshake: inSave tells the main thread that the save is under way,
  // mainRan lets the save go on. They are atomic because two threads use them.
  std::atomic<bool> inSave{false}, mainRan{false};
  const QStringList before = SaveLogNames();
  // Holds the save open until the main thread has run its statement, so that statement surely
  // falls within the time the log is being collected. The limit of 10 seconds keeps a failing test
  // from hanging.
  m->OnSaveData = [&] {
    inSave = true;
    WaitServing([&] { return mainRan.load(); }, 10000);
  };
  m->Save(true);
  ASSERT_TRUE(WaitServing([&] { return inSave.load(); }, 10000));
  // Uses the same connection object as the save, so the log cannot tell the statements apart by
  // connection; it has to go by the thread that runs them.
  TkvQuery other(nullptr, FConnection.get());
  other.ExecSQL(QStringLiteral("SELECT 'main thread statement';"));
  mainRan = true;
  ASSERT_TRUE(WaitThreads());

  // other test programs save into the same log folder at the same time
  const QStringList logs = SaveLogsOf(id, before);
  ASSERT_EQ(logs.size(), 1);
  const QString& log = logs[0];
  EXPECT_TRUE(log.contains(QStringLiteral("fn_calcs_u(")));
  EXPECT_FALSE(log.contains(QStringLiteral("main thread statement")));
  EXPECT_FALSE(log.contains(QStringLiteral("Exception")));
}

TEST_F(CalcServer, SecondLoadComesFromTheCacheWithoutDataQueries) {
  const QString id = SavedCalc(QStringLiteral("C"), QStringLiteral("cached"), {QStringLiteral("i1"), QStringLiteral("i2")});
  QTemporaryDir dir;
  // Declared before the models that point to it and after the temporary folder, so on leaving the
  // test the models go first, then the cache, then its folder.
  T_kv_Cache cache;
  cache.SetWorkPath(dir.path() + QStringLiteral("/cache"));
  ASSERT_TRUE(cache.Enabled());
  // Each call builds a new model, so whatever the second one holds without asking the server must
  // have come from the cache and not from memory of the first load.
  auto load = [&] {
    TestCalcPtr m = NewModel();
    m->SetCache(&cache);
    m->SetUseCache(true);
    m->SetID(id);
    m->Load(true);
    EXPECT_TRUE(WaitThreads());
    return m;
  };
  TestCalcPtr first = load();
  ASSERT_EQ(first->State(), csReady);
  EXPECT_EQ(first->LoadDataCount, 1);

  int statements = 0;
  FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString&) { ++statements; };
  TestCalcPtr second = load();
  // The hook refers to a local counter, so it is removed as soon as the load is over.
  FConnection->OnLogQuery = nullptr;
  EXPECT_EQ(second->State(), csReady);
  // Two separate checks: LoadDataCount shows that the model's own data step was skipped, the
  // statement count that nothing else was asked of the server either.
  EXPECT_EQ(second->LoadDataCount, 0);
  EXPECT_EQ(statements, 0);
  EXPECT_EQ(second->Param, QStringLiteral("cached"));
  EXPECT_EQ(second->Items, (QStringList{QStringLiteral("i1"), QStringLiteral("i2")}));
  EXPECT_EQ(second->Name(), QStringLiteral("C"));
  EXPECT_FALSE(second->IsNew());
}

TEST_F(CalcServer, LoadFromTheCacheStillWatchesAQueuedCalculation) {
  const QString id = SavedCalc(QStringLiteral("Q"), QStringLiteral("q"), {});
  SetServerStatus(id, 1);  // queued
  QTemporaryDir dir;
  T_kv_Cache cache;
  cache.SetWorkPath(dir.path() + QStringLiteral("/cache"));
  ASSERT_TRUE(cache.Enabled());
  // The first round loads from the server and fills the cache, the second finds the entry there.
  // Both must end with the same status and the same watch.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "from the server" : "from the cache");
    auto collection = std::make_unique<TkvCalcCollection>();
    collection->SetConnection(FConnection.get());
    // The cache is given to the collection and not to the model, unlike in the test before; the
    // model is only told to use it.
    collection->SetCache(&cache);
    collection->Updater()->SetPeriod(60000);  // watched, never polled during the test
    auto* m = new TkvTestCalcModel(collection.get(), FSchema);
    m->SetConnection(FConnection.get());
    m->SetUseCache(true);
    m->SetID(id);
    int statements = 0;
    FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString&) { ++statements; };
    m->Load(true);
    ASSERT_TRUE(WaitThreads());
    FConnection->OnLogQuery = nullptr;
    ASSERT_EQ(m->State(), csReady);
    EXPECT_EQ(m->StatusValue(), 1);
    if (round == 1) {
      EXPECT_EQ(m->LoadDataCount, 0) << "the second load comes from the cache";
    }
    // The watch must not depend on the data queries: a queued calculation taken from the cache
    // would otherwise never show that it has moved on.
    EXPECT_TRUE(collection->Updater()->IsWatched(m));
    collection.reset();  // frees the model, stopping the watch first
  }
}

TEST_F(CalcServer, StartedCalculationMovedToDoneReachesTheMainThread) {
  const QString id = SavedCalc(QStringLiteral("S"), QStringLiteral("s"), {});
  TestCalcPtr m = Loaded(id, true);
  ASSERT_EQ(m->State(), csReady);
  TRecordingControl control;
  m->SetControl(&control);

  // Runs in the foreground, so the new status can be read from the model and from the server right
  // afterwards without waiting.
  m->StartCalculation();
  EXPECT_EQ(m->StatusValue(), 1);
  EXPECT_EQ(Sql(QStringLiteral("SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(id)), "1");
  EXPECT_NE(std::find(control.Codes.begin(), control.Codes.end(), cnStarted), control.Codes.end());

  SetServerStatus(id, 3, 12.5);
  // The status thread's refresh: on a thread of its own, notifying on the main thread.
  control.Codes.clear();
  std::thread worker([&] {
    TkvQuery query(nullptr, FConnection.get());
    m->RefreshStatus(&query);
    FConnection->Disconnect(nullptr);
  });
  // The worker's notification is delivered on the main thread, so this thread has to keep serving
  // such calls while it waits; a plain join could leave the two waiting for each other.
  JoinServing(worker);
  EXPECT_EQ(m->StatusValue(), 3);
  // The whole list is compared, so a second notification for the same change from 1 to 3 would
  // fail the test as well.
  EXPECT_EQ(control.Codes, std::vector<int>{cnStatusChanged});
  EXPECT_FALSE(control.OffMainThread);
  // No change: no notification.
  control.Codes.clear();
  {
    TkvQuery query(nullptr, FConnection.get());
    m->RefreshStatus(&query);
  }
  EXPECT_TRUE(control.Codes.empty());
  m->SetControl(nullptr);

  // A new model is loaded because the refresh above brought only the status; the result 12.5 is
  // read from the server by a load.
  TestCalcPtr again = Loaded(id);
  EXPECT_TRUE(again->HasResults());
  EXPECT_TRUE(again->HasResult);
  EXPECT_EQ(again->Result, 12.5);
}

TEST_F(CalcServer, StartDoesNothingUnlessReadyUncalculatedUneditedAndOwn) {
  const QString id = SavedCalc(QStringLiteral("G"), QStringLiteral("g"), {});
  // Each case spoils one condition of a start and leaves the others met, so a check that is
  // dropped from StartCalculation fails under the name of its case.
  struct Case {
    const char* Name;
    std::function<void(TkvTestCalcModel&)> Spoil;
  } cases[] = {
      {"editing", [](TkvTestCalcModel& m) { m.BeginEdit(); }},
      {"shared", [](TkvTestCalcModel& m) { m.SetIsShared(true); }},
      {"calculated", [](TkvTestCalcModel& m) { m.SetStatus(kvInt(3)); }},
      {"not loaded", [](TkvTestCalcModel& m) { m.SetStateNoNotifyForTest(csEmpty); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh model for each case keeps the spoiled state of one from blocking the start in the
    // next. The calculation on the server is shared, and its status must stay 0 throughout.
    TestCalcPtr m = Loaded(id);
    ASSERT_EQ(m->State(), csReady);
    c.Spoil(*m);
    // A refused start is silent: it throws nothing, so only the status on the server can show that
    // nothing was started.
    EXPECT_EQ(kvtest::ErrorOf([&] { m->StartCalculation(); }), QStringLiteral("<no error>"));
    // A calculation that was never started may have no status at all; coalesce lets NULL count as
    // 0.
    EXPECT_EQ(Sql(QStringLiteral("SELECT coalesce(id_last_status, 0) FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(id)),
              "0");
  }
}

TEST_F(CalcServer, CopyOnServerMakesALoadableCopyAndNotifiesItsId) {
  const QString id = SavedCalc(QStringLiteral("Src"), QStringLiteral("copied"), {QStringLiteral("k")});
  TestCalcPtr m = Loaded(id);
  TRecordingControl control;
  m->SetControl(&control);
  QString newId;

  // An unsupported target: nothing on the server, no notification.
  EXPECT_FALSE(m->CopyOnServer(QStringLiteral("TF_CALC_FDS"), QStringLiteral("X")));
  EXPECT_TRUE(control.Codes.empty());

  ASSERT_TRUE(m->CopyOnServer(QStringLiteral("TF_CALC_TEST"), QStringLiteral("Копия")));
  ASSERT_EQ(control.Codes, std::vector<int>{cnIDChanged});
  // CopyOnServer reports only success, so the id of the copy is looked up by its name among the
  // files of the test user.
  newId = Sql(QStringLiteral("SELECT id FROM sh_computing.tbl_kv_files WHERE id_user = '%1' AND name = 'Копия'").arg(FUser))
              .c_str();
  ASSERT_FALSE(newId.isEmpty());
  EXPECT_EQ(m->ID(), id);  // the source stays what it was
  m->SetControl(nullptr);

  // Loading the copy into a model of its own shows that its parameters and items were copied too,
  // and not only the row in the file table.
  TestCalcPtr copy = Loaded(newId);
  EXPECT_EQ(copy->State(), csReady);
  EXPECT_EQ(copy->Name(), QStringLiteral("Копия"));
  EXPECT_EQ(copy->Param, QStringLiteral("copied"));
  EXPECT_EQ(copy->Items, QStringList{QStringLiteral("k")});
}

TEST_F(CalcServer, RefusedOrFailedLoadLeavesACalculationThatLoadsLater) {
  const QString id = SavedCalc(QStringLiteral("F"), QStringLiteral("f"), {});
  // Refused before it starts: no id, no connection.
  TestCalcPtr m = NewModel();
  EXPECT_EQ(kvtest::ErrorOf([&] { m->Load(true); }), QStringLiteral("Не указан идентификатор расчёта."));
  m->SetConnection(nullptr);
  // The id is set now so that the load gets past the first check and is refused for the missing
  // connection alone.
  m->SetID(id);
  EXPECT_EQ(kvtest::ErrorOf([&] { m->Load(true); }), QStringLiteral("Не установлен объект подключения."));
  // Both refusals must leave the counter at 0; a count left standing would make the next load look
  // like a repeated one.
  EXPECT_EQ(m->LoadCounter(), 0);
  EXPECT_EQ(m->State(), csEmpty);

  // Failed on the server: state 0, the dialog.
  m->SetConnection(FConnection.get());
  // A well-formed id that belongs to no calculation, so the load passes the checks made beforehand
  // and fails only in the background.
  m->SetID(QStringLiteral("00000000-0000-0000-0000-000000000001"));
  m->Load(true);
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(m->State(), csEmpty);
  ASSERT_EQ(FErrors.size(), 1);
  EXPECT_TRUE(FErrors[0].startsWith(QStringLiteral("Загрузка расчёта|Во время загрузки расчёта произошла ошибка:\r\nРасчёт ")));

  // The same model is used again on purpose: after two refusals and one failure it must still load
  // normally.
  m->SetID(id);
  m->Load(true);
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(m->State(), csReady);
  EXPECT_EQ(m->Param, QStringLiteral("f"));
  // Loading again while loaded is a repeated load.
  EXPECT_EQ(kvtest::ErrorOf([&] { m->Load(false); }), QStringLiteral("Обнаружен повторный запуск загрузки расчёта"));
}

TEST_F(CalcServer, ServerEditSessionIsHeldAndAnotherUserIsRefused) {
  const QString id = SavedCalc(QStringLiteral("E"), QStringLiteral("e"), {});
  TestCalcPtr m = Loaded(id);
  // With these two flags beginning and cancelling an edit go through the server in the background,
  // which is why both calls below are followed by a wait.
  m->SetHasEditSession(true);
  m->SetHasCancelSession(true);
  TRecordingControl control;
  m->SetControl(&control);
  m->BeginEdit();
  EXPECT_EQ(m->State(), csBeginEditing);
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(control.States, (std::vector<int>{csBeginEditing, csReady}));
  EXPECT_TRUE(m->Editing());
  EXPECT_EQ(Sql(QStringLiteral("SELECT id_user FROM sh_computing.tbl_kv_calc_edit_sessions WHERE id_calc = '%1'").arg(id)),
            FUser.toStdString());

  // Another user's session is refused: the dialog, and edit mode is left again.
  TestCalcPtr other = Loaded(id);
  other->SetHasEditSession(true);
  const QString otherUser = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The other user gets write access to the file, so the refusal can only come from the session
  // already held and not from missing rights.
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('%1', '%2', true)")
          .arg(id, otherUser));
  ActAs(otherUser);
  other->BeginEdit();
  ASSERT_TRUE(WaitThreads());
  // Back to the first user before the checks, because the cancel further down must be made by the
  // user who holds the session.
  ActAs(FUser);
  EXPECT_FALSE(other->Editing());
  EXPECT_EQ(other->State(), csReady);
  ASSERT_EQ(FErrors.size(), 1);
  EXPECT_TRUE(FErrors[0].startsWith(QStringLiteral("Запуск редактирования|Во время запуска редактирования расчёта")));
  EXPECT_TRUE(FErrors[0].contains(QStringLiteral("CALC_EDIT_LOCKED")));

  m->CancelEdit();
  EXPECT_EQ(m->State(), csCancelEditing);
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(m->State(), csReady);
  EXPECT_FALSE(m->Editing());
  // Leaving edit mode locally is not enough: the session row must be gone too, or the calculation
  // would stay locked for other users.
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM sh_computing.tbl_kv_calc_edit_sessions WHERE id_calc = '%1'").arg(id)),
            "0");
  m->SetControl(nullptr);
}

// Every handler at the end of a background save frees the calculation (also when the save
// goes on with a reload on the same thread): the free waits for a later turn of the event
// loop instead of for the save's thread, which is blocked in that very call. A hang ends
// the program through the watchdog.
TEST_F(CalcServer, FreeingTheCalculationFromItsSaveHandlersDoesNotWaitForItself) {
  struct THookedControl : TRecordingControl {
    std::function<void()> OnDataLoaded;
    void DataLoaded() override {
      // The base class counts first, since the hook may free the calculation.
      TRecordingControl::DataLoaded();
      if (OnDataLoaded) OnDataLoaded();
    }
  };
  using THook = std::function<void(TkvCalcCollection&, TkvTestCalcModel*, THookedControl&, std::function<void()>)>;
  struct TCase {
    const char* Name;
    bool Reload;
    THook Hook;
  };
  const TCase cases[] = {
      {"calculation OnSaved", false,
       [](TkvCalcCollection&, TkvTestCalcModel* m, THookedControl&, std::function<void()> free) {
         m->OnSaved = [free](TkvCalculation*) { free(); };
       }},
      {"calculation OnSaved, reload after the save", true,
       [](TkvCalcCollection&, TkvTestCalcModel* m, THookedControl&, std::function<void()> free) {
         m->OnSaved = [free](TkvCalculation*) { free(); };
       }},
      {"collection OnNotify (saved)", false,
       [](TkvCalcCollection& collection, TkvTestCalcModel*, THookedControl&, std::function<void()> free) {
         collection.OnNotify = [free](TkvCalculation*, int code, void*) {
           // The collection's handler receives other codes as well, so it frees only on the one
           // that ends the save.
           if (code == cnSaved) free();
         };
       }},
      {"editor DataLoaded after the reload", true,
       [](TkvCalcCollection&, TkvTestCalcModel*, THookedControl& control, std::function<void()> free) {
         control.OnDataLoaded = free;
       }},
  };
  // Whether the save's thread or the main thread gets ahead varies from run to run, so each case
  // is repeated to meet both orders. The watchdog's 120 seconds cover all repeats of one case.
  constexpr int repeats = 50;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    kvtest::THangWatchdog watchdog(std::string("freeing from ") + c.Name, std::chrono::seconds(120));
    TkvCalcCollection collection;
    for (int i = 0; i < repeats; ++i) {
      auto* m = new TkvTestCalcModel(&collection, FSchema);
      m->SetConnection(FConnection.get());
      m->NewOnServer();
      m->SetName(QStringLiteral("Освобождаемый"));
      m->SetReloadAfterSave(c.Reload);
      THookedControl control;
      m->SetControl(&control);
      QPointer<TkvTestCalcModel> alive(m);
      int frees = 0;
      c.Hook(collection, m, control, [&frees, m] {
        // The handler may be called again before the postponed free takes place; only the first
        // call may free. The count is checked below to be exactly 1.
        if (frees++ == 0) TkvCalculation::Free(m);
      });
      m->Save(true);
      ASSERT_TRUE(WaitServing(
          [&] {
            // The free is carried out by a later turn of the event loop, so events have to be
            // processed here; without that the pointer would never become null.
            QCoreApplication::processEvents();
            return alive.isNull();
          },
          20000))
          << "repeat " << i;
      EXPECT_EQ(frees, 1);
      // The free must also have detached the editor, since this control goes out of scope at the
      // end of the repeat.
      EXPECT_EQ(control.Calc, nullptr);
      EXPECT_EQ(collection.Count(), 0);
      ASSERT_TRUE(WaitThreads());
    }
  }
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join("\n").toStdString();
}

// "Выход" while a calculation loads: the load that fails once the program has ended, or once
// its calculation is freed with the closed window, shows no box (it would outlive the main
// window and keep the process alive); a load begun after the end does not reach the server.
// Before the end a failed load still shows its box.
TEST_F(CalcServer, ALoadCutShortByTheProgramsEndOrAFreeSaysNothing) {
  const QString id = SavedCalc(QStringLiteral("В"), QStringLiteral("v"), {});
  enum class TWay { Fails, ProgramEnds, Freed };
  struct TCase {
    const char* Name;
    TWay Way;
    int Boxes;
  } const cases[] = {
      {"failure while the program runs", TWay::Fails, 1},
      {"the program ends", TWay::ProgramEnds, 0},
      {"the calculation is freed", TWay::Freed, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FErrors.clear();
    TestCalcPtr m = NewModel();
    // The load hook keeps this plain pointer because m itself is reset on the main thread while
    // the hook is still running.
    TkvTestCalcModel* calc = m.get();
    std::atomic<bool> release{false};
    // the server goes away under the load: it fails once told to go on
    m->OnLoadData = [calc, &release] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Any of four things ends the wait: the release, the cancel from a free, the end of the
      // program, or 10 seconds as a last resort. Each is followed by the same exception, so the
      // cases differ only in what happened before the failure.
      while (!release && !calc->CancelRequested() && !CalcLoadsEnded() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      throw Exception(QStringLiteral("Расчёт не найден."));
    };
    m->SetID(id);
    m->Load(true);
    switch (c.Way) {
      case TWay::Fails: release = true; break;
      case TWay::ProgramEnds: EndCalcLoads(); break;
      case TWay::Freed: m.reset(); break;
    }
    ASSERT_TRUE(WaitThreads());
    EXPECT_EQ(FErrors.size(), c.Boxes) << FErrors.join("\n").toStdString();
    // In the freed case there is no model left to look at; the other two must end empty, with the
    // counter back at 0.
    if (m) {
      EXPECT_EQ(m->State(), csEmpty);
      EXPECT_EQ(m->LoadCounter(), 0);
    }
    if (c.Way != TWay::ProgramEnds) continue;
    // once ended, a load asks nothing of the server and stays quiet
    TestCalcPtr late = NewModel();
    late->SetID(id);
    late->Load(true);
    ASSERT_TRUE(WaitThreads());
    EXPECT_EQ(late->LoadDataCount, 0);
    EXPECT_EQ(late->State(), csEmpty);
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join("\n").toStdString();
    EndCalcLoads(false);
    // and a program that goes on loads it as before
    m->OnLoadData = nullptr;
    m->Load(true);
    ASSERT_TRUE(WaitThreads());
    EXPECT_EQ(m->State(), csReady);
    EXPECT_EQ(m->Param, QStringLiteral("v"));
  }
}

}  // namespace

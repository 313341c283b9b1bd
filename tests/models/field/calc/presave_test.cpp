// The step a calculation takes on the main thread before its save's thread starts: run
// there, before anything reaches the server; a raise ends the save as a failed one.

#include <gtest/gtest.h>

#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "calc/kv_calcthread.h"
#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace presave_test {

// A calculation whose save sends one statement; its pre-save step is the test's.
class TPreSaveCalc : public TkvCalculation {
public:
  using TkvCalculation::TkvCalculation;

  std::function<void()> OnPrepareSave;
  // What the pre-save step saw.
  bool PreparedOnMainThread = false;
  bool ThreadRunningThen = true;
  int StateThen = -1;
  int SaveDataThen = -1;
  std::atomic<int> SaveDataCount{0};

  void GetFileType(TkvCalcTypeInfo& info) override {
    info.Code = 98;
    info.Key = QStringLiteral("TF_CALC_PRESAVE_TEST");
  }
  void PrepareSave() override {
    PreparedOnMainThread = IsMainThread();
    ThreadRunningThen = Thread() != nullptr || TCalcThread::RunningCount() != 0;
    StateThen = State();
    SaveDataThen = SaveDataCount;
    if (OnPrepareSave) OnPrepareSave();
  }
  void SaveData(TkvQuery* query) override {
    ++SaveDataCount;
    query->ExecSQL(QStringLiteral("SELECT 1;"));
  }
};

struct TCalcFree {
  void operator()(TkvCalculation* calculation) const { TkvCalculation::Free(calculation); }
};

class PreSave : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-presave"));
    FConnection->OnLogQuery = [this](TkvCustomQuery*, const QString& sql) {
      std::lock_guard<std::mutex> guard(FSentLock);
      FSent << sql;
    };
    SetCalcErrorPresenter([this](const QString& caption, const QString& text) { FErrors << caption + "|" + text; });
  }
  void TearDown() override {
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
    SetCalcErrorPresenter(nullptr);
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  QStringList Sent() {
    std::lock_guard<std::mutex> guard(FSentLock);
    return FSent;
  }

  std::unique_ptr<TkvConnection> FConnection;
  std::mutex FSentLock;
  QStringList FSent;
  QStringList FErrors;
};

// A raise in the step ends the save there, in either mode: the state is back to ready,
// the user reads the step's own text (or the unknown-error text for a raise that is no
// exception object), no thread was started and no statement reached the server. Without
// a raise the step runs first, on the main thread, with the save's state already set and
// no thread yet, and the save then goes on.
TEST_F(PreSave, RaiseEndsTheSaveBeforeItsThread) {
  struct Case {
    const char* Name;
    bool Background;
    std::function<void()> Step;
    QString Error;  // empty: the save goes through
  };
  const Case cases[] = {
      {"raise, background", true, [] { throw Exception(QStringLiteral("Модель не построена")); },
       QStringLiteral("Модель не построена")},
      {"raise, foreground", false, [] { throw Exception(QStringLiteral("Модель не построена")); },
       QStringLiteral("Модель не построена")},
      {"no exception object", true, [] { throw 42; }, QStringLiteral("Неизвестная ошибка")},
      {"no raise, background", true, [] {}, QString()},
      {"no raise, foreground", false, [] {}, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FErrors.clear();
    {
      std::lock_guard<std::mutex> guard(FSentLock);
      FSent.clear();
    }
    std::unique_ptr<TPreSaveCalc, TCalcFree> calc(new TPreSaveCalc());
    calc->SetConnection(FConnection.get());
    calc->SetID(QUuid::createUuid().toString(QUuid::WithoutBraces));
    calc->SetState(csReady);
    calc->OnPrepareSave = c.Step;

    calc->Save(c.Background);
    if (!c.Error.isEmpty()) {
      // decided before Save returned: no thread to wait for
      EXPECT_EQ(TCalcThread::RunningCount(), 0);
      EXPECT_EQ(calc->State(), csReady);
      EXPECT_FALSE(calc->SaveResult().Done);
      ASSERT_EQ(FErrors.size(), 1);
      const QString shown =
          QStringLiteral("Сохранение расчёта|Во время сохранения расчёта произошла ошибка:\r\n") + c.Error + "\r\n";
      EXPECT_TRUE(FErrors[0].startsWith(shown)) << FErrors[0].toStdString();
      EXPECT_EQ(calc->SaveDataCount, 0);
      EXPECT_TRUE(Sent().isEmpty()) << Sent().join("\n").toStdString();
      EXPECT_EQ(FConnection->FindHandle(0, nullptr), nullptr);
    } else {
      ASSERT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
      EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join("\n").toStdString();
      EXPECT_EQ(calc->State(), csReady);
      EXPECT_EQ(calc->SaveDataCount, 1);
      EXPECT_TRUE(Sent().contains(QStringLiteral("SELECT 1;"))) << Sent().join("\n").toStdString();
    }
    EXPECT_TRUE(calc->PreparedOnMainThread);
    EXPECT_FALSE(calc->ThreadRunningThen);
    EXPECT_EQ(calc->StateThen, csSaving);
    EXPECT_EQ(calc->SaveDataThen, 0);
  }
}

}  // namespace presave_test

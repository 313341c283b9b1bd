#pragma once
// A small calculation kind for the calculation tests, with its own server schema (made in
// a schema of the test's own), and the fixture that sets both up.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

#include "calc/kv_calculation.h"
#include "support/kv_db_fixture.h"

class TkvConnection;

namespace kvtest {

// The model's tables and functions, in the given schema: tbl_calcs_c (with
// id_last_status), its items and results, fn_calcs_u, fn_calcs_items_i, fn_calcs_start_u,
// fn_calcs_status_u (the computing server's step), fn_calc_copy, fn_calc_edit_begin/end.
std::string TestCalcSchemaSql(const std::string& schema);

constexpr int TestCalcFileType = 99;

class TkvTestCalcModel : public TkvCalculation {
  Q_OBJECT
public:
  explicit TkvTestCalcModel(QObject* owner = nullptr, const QString& schema = QString());

  QString Schema;
  // The model's data.
  QString Param;
  QStringList Items;
  bool HasResult = false;
  double Result = 0;

  // What the server hooks did (counted on whatever thread ran them).
  std::atomic<int> LoadDataCount{0};
  std::atomic<int> SaveDataCount{0};
  std::atomic<int> QueryStatusCount{0};
  // Run first by LoadData / SaveData, on their thread (tests block or raise there).
  std::function<void()> OnLoadData;
  std::function<void()> OnSaveData;

  // Puts the state without the notifications (a test's shortcut to a given state).
  void SetStateNoNotifyForTest(int state) { SetStateNoNotify(state); }

  void GetFileType(TkvCalcTypeInfo& info) override;
  void ClearData() override;
  void LoadData(TkvQuery* query) override;
  void SaveData(TkvQuery* query) override;
  void StartOnServer(TkvQuery* query) override;
  bool QueryStatus(TkvQuery* query, int& status) override;
  bool DoCopyOnServer(TkvQuery* query, const QString& targetFileTypeKey, const QString& newName) override;
  void BeginEditOnServer(TkvQuery* query) override;
  void CancelEditOnServer(TkvQuery* query) override;
  void SaveCacheData(QIODevice* stream) override;
  bool LoadCacheData(QIODevice* stream) override;

private:
  QString Table(const char* name) const { return Schema + QLatin1Char('.') + QLatin1String(name); }
  // oper_id_user, oper_ip, id.
  void SetOperFields(TkvQuery* query);
};

// A local calculation file of the model that keeps its Param (for kinds kept in local files).
TkvCalcFile* NewTestCalcFile(TkvTestCalcModel* calculation);

// Frees a calculation the way its owners must (destruction steps first).
struct TkvCalcFree {
  void operator()(TkvCalculation* calculation) const { TkvCalculation::Free(calculation); }
};
using TestCalcPtr = std::unique_ptr<TkvTestCalcModel, TkvCalcFree>;

// A test server with the model's schema, a program connection to it, a user of its own
// (the application's user) and helpers. Waits for every calculation thread in TearDown.
class CalcServerTest : public DbTest {
protected:
  void SetUp() override;
  void TearDown() override;

  TestCalcPtr NewModel();
  // The user logged in from now on: the application's user and the one the server binds
  // the connection to.
  void ActAs(const QString& userId);
  // The computing server moves the calculation to a status (3 and 5 with this result).
  void SetServerStatus(const QString& id, int status, double result = 0);
  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  // Serves hand-offs until no calculation thread runs; false after the timeout.
  static bool WaitThreads(int timeoutMs = 20000);

  QString FSchema;
  QString FUser;
  std::unique_ptr<TkvConnection> FConnection;
};

}  // namespace kvtest

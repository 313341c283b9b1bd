// The industrial-risk equipment classifier: 500 entries and 20,000 typical situations
// loaded from the server (sorted, each situation handed to its entry) against a plain
// load of the same rows into two tables of the same row classes. Needs the test
// server's KV_TEST_PG* variables (the rows are written as the schema's owner and
// removed at the end).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <libpq-fe.h>

#include <memory>

#include "kv_bench_pg.h"
#include "db/kv_connection.h"
#include "db/kv_dbcollection.h"
#include "db/kv_table.h"
#include "models/industrial/kv_indclassifier.h"
#include "models/industrial/kv_indstatements.h"

namespace {

// Times two ways of reading the same rows through one TkvConnection. The first use of Server()
// creates the application, writes the rows through a separate owner session and sets up the
// connection, so that work stays outside both timed loops. Each benchmark checks Ready first, then
// builds its tables afresh in every iteration, so their construction and destruction are part of
// the measured time. Row counts are checked inside the loop, so an incomplete load ends as an
// error and not as a fast result.
constexpr int kEntries = 500;
constexpr int kSituations = 20000;
// far above any class the server ships
constexpr int kFirstId = 1900000000;

// QCoreApplication keeps referring to argc and argv for its whole life, so these are static like
// the application itself.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_models_industrial_catalogues";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

struct TBenchServer {
  PGconn* Owner = nullptr;
  std::unique_ptr<TkvConnection> Connection;
  // Set only once both inserts have succeeded; the benchmarks skip themselves while it is false.
  bool Ready = false;

  bool Open() {
    Owner = kvbench::ConnectTestServer(qEnvironmentVariable("KV_TEST_PGOWNER"),
                                       qEnvironmentVariable("KV_TEST_PGOWNERPASSWORD"));
    if (!Owner) return false;
    // Clears what an interrupted run may have left under the same fixed ids before they are
    // inserted again.
    Remove();
    const QString schema = QStringLiteral("sh_computing_industrial_accident");
    // The space in "i % 2" matters: QString::arg would take "%2" for a placeholder and put the
    // first id there.
    if (!kvbench::ExecSql(Owner, QStringLiteral("INSERT INTO %1.tbl_sys_equipment_description (id, number, name, "
                                                "equipment_defaults, object_defaults, is_manual, is_reservoir, is_liquid) "
                                                "SELECT %2 + i, '9.' || i, 'Класс оборудования № ' || i, "
                                                "'spill_coeff=0.8', 'fireball_on=0', i = 250, i % 2 = 0, i % 3 = 0 "
                                                "FROM generate_series(0, %3 - 1) i;")
                                     .arg(schema)
                                     .arg(kFirstId)
                                     .arg(kEntries)))
      return false;
    // Situation i goes to entry i % 500, so each entry gets 40. Entry 7, for example, gets
    // situations 7, 507 and so on up to 19507. Since 500 is a multiple of 5, all situations of one
    // entry share one type: those of entry 7 are all 'Opening', those of entry 5 all
    // 'CompleteDestruction'.
    if (!kvbench::ExecSql(Owner, QStringLiteral("INSERT INTO %1.tbl_sys_model_situations (id, id_equipment_description, "
                                                "type, opening_diameter, outflow, frequency, for_diameter) "
                                                "SELECT %2 + i, %2 + i % %3, CASE WHEN i % 5 = 0 THEN "
                                                "'CompleteDestruction' ELSE 'Opening' END, 0.025 * (1 + i % 4), 0.8, "
                                                "1e-5 * (1 + i % 7), CASE WHEN i % 3 = 0 THEN NULL ELSE 50 * (i % 3) END "
                                                "FROM generate_series(0, %4 - 1) i;")
                                     .arg(schema)
                                     .arg(kFirstId)
                                     .arg(kEntries)
                                     .arg(kSituations)))
      return false;
    Connection = std::make_unique<TkvConnection>();
    Connection->SetApplicationName(QStringLiteral("bench-industrial-catalogues"));
    kvbench::SetTestServer(*Connection);
    return Ready = true;
  }
  // Situations are deleted before the entries they refer to. The condition covers every id from
  // kFirstId upwards, not just the inserted range, so no row that must survive may use such an id.
  void Remove() {
    kvbench::ExecSql(Owner, QStringLiteral("DELETE FROM sh_computing_industrial_accident.tbl_sys_model_situations "
                                           "WHERE id >= %1; DELETE FROM "
                                           "sh_computing_industrial_accident.tbl_sys_equipment_description "
                                           "WHERE id >= %1;")
                                .arg(kFirstId));
  }
  // The measured connection is closed before its rows disappear. The clean-up depends on Owner and
  // not on Ready, so rows of a half-finished Open() are removed too.
  ~TBenchServer() {
    Connection.reset();
    if (Owner) {
      Remove();
      PQfinish(Owner);
    }
  }
};

TBenchServer& Server() {
  // Must come before the static server: statics are destroyed in reverse order, so the application
  // then outlives the connection.
  EnsureApplication();
  static TBenchServer server;
  // The static initializer makes Open() run once for both benchmarks; a failed attempt is not
  // repeated.
  static const bool opened = server.Open();
  (void)opened;
  return server;
}

// The classifier as the program loads it.
void BM_ClassifierLoad(benchmark::State& state) {
  TBenchServer& server = Server();
  if (!server.Ready) {
    state.SkipWithError("no test server (KV_TEST_PG*)");
    return;
  }
  for (auto _ : state) {
    auto table = TkvTable::Create<T_kv_EquipmentClassefierTable>();
    table->SetConnection(server.Connection.get());
    table->Open(false);
    T_kv_EquipmentClassefier* entry = FindClassefierById(table.get(), kFirstId + 7);
    // The table may also hold entries that were not written here, hence "at least" for the total.
    // The situations of one benchmark entry are known exactly: 20000 / 500 = 40.
    if (table->GetCount() < kEntries || !entry || entry->Situations()->GetCount() != kSituations / kEntries) {
      state.SkipWithError("classifier not loaded");
      return;
    }
    benchmark::DoNotOptimize(entry);
  }
  state.counters["situations"] = kSituations;
}
BENCHMARK(BM_ClassifierLoad)->Unit(benchmark::kMillisecond);

// The same two statements read into two plain tables of the same row classes.
void BM_PlainTablesLoad(benchmark::State& state) {
  TBenchServer& server = Server();
  if (!server.Ready) {
    state.SkipWithError("no test server (KV_TEST_PG*)");
    return;
  }
  for (auto _ : state) {
    // The row factory makes a plain TkvTable build the same row objects as the classifier, so the
    // difference between the benchmarks lies in the table's work and not in the row class.
    auto entries = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions,
                                              &kvMakeDBItem<T_kv_EquipmentClassefier>);
    entries->SetConnection(server.Connection.get());
    entries->GetSQL()->SetSelect(iasql::EquipmentDescriptionS);
    entries->Open(false);
    auto situations = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions,
                                                 &kvMakeDBItem<T_kv_EquipmentSituation>);
    situations->SetConnection(server.Connection.get());
    situations->GetSQL()->SetSelect(iasql::ModelSituationsS);
    situations->Open(false);
    // Only totals are compared, because nothing here hands the situations to their entries.
    if (entries->GetCount() < kEntries || situations->GetCount() < kSituations) {
      state.SkipWithError("rows not loaded");
      return;
    }
    benchmark::DoNotOptimize(situations->GetItem(0));
  }
  state.counters["situations"] = kSituations;
}
BENCHMARK(BM_PlainTablesLoad)->Unit(benchmark::kMillisecond);

}  // namespace

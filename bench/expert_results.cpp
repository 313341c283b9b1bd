// The result page of an expert-system calculation: 2,000 result rows citing clauses of
// 300 documents under a report structure of 260 parts (10 x 5 x 4), loaded from the server
// into the result tree, cold (the knowledge base's documents and clause lists read too) and
// warm (they are loaded already), and the page built from the tree. Needs the test
// server's KV_TEST_PG* variables; the bench's documents, parts and rows are removed after.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <libpq-fe.h>
#include <unistd.h>

#include <memory>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_tablesql.h"
#include "expert/kv_expertsystem.h"
#include "expert/kv_knowledgebase.h"
#include "kv_bench_pg.h"

namespace {

// Prepares documents, report parts and clause rows on the server, then times loading them into a
// calculation's result tree and turning that tree into HTML. Bench() does the setup once for all
// three benchmarks, and Load() gives each of them a new calculation whose result query reads the
// prepared rows. Cold and warm differ only in whether FreeKnowledgeBase runs before a load, so the
// knowledge base is state shared between the benchmarks. Every calculation ends in Free().
constexpr int kDocuments = 300;
// Row g cites document 1 + g % 300 and bottom part 1 + g % 200: row 2000 cites document 201 and
// part 1. Each document therefore gets six or seven rows and each bottom part ten.
constexpr int kRows = 2000;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_expert_results";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

struct TBenchResults {
  PGconn* Conn = nullptr;
  std::unique_ptr<TkvConnection> Connection;
  QString Tag, Rows, Parts, Documents;
  bool Ready = false;

  bool Exec(const QString& sql) { return kvbench::ExecSql(Conn, sql); }

  bool Open() {
    Conn = kvbench::ConnectTestServer();
    if (!Conn) return false;
    // The process id goes into the table names and the tag, which keeps simultaneous runs apart.
    const QString pid = QString::number(getpid());
    Tag = QStringLiteral("kvbench-es-%1").arg(pid);
    Rows = QStringLiteral("public.kvbench_es_rows_%1").arg(pid);
    Parts = QStringLiteral("public.kvbench_es_parts_%1").arg(pid);
    Documents = QStringLiteral("public.kvbench_es_docs_%1").arg(pid);
    const QString kb = QStringLiteral("sh_knowledge_base.");
    // the structure through the knowledge base's own functions: 10 roots, 5 under each, 4 under those
    if (!Exec(QStringLiteral("CREATE TABLE %1 AS SELECT 1 AS level, g AS n, %2fn_kv_sys_s_report_part_fs_i(NULL, "
                             "'127.0.0.1', '%3 ' || g, g, NULL) AS id FROM generate_series(1, 10) g")
                  .arg(Parts, kb, Tag)))
      return false;
    // Each pass crosses the parts of the level above with a short series: 10 x 5 = 50 parts, then
    // 50 x 4 = 200. row_number() numbers each level from 1, which the join of the clause rows
    // relies on when it picks bottom parts 1 to 200.
    for (int level = 2; level <= 3; ++level)
      if (!Exec(QStringLiteral("INSERT INTO %1 SELECT %2, row_number() OVER (), %3fn_kv_sys_s_report_part_fs_i(NULL, "
                               "'127.0.0.1', '%4 ' || p.n || '.' || g, g, p.id) FROM %1 p, generate_series(1, %5) g "
                               "WHERE p.level = %6")
                    .arg(Parts)
                    .arg(level)
                    .arg(kb, Tag)
                    .arg(level == 2 ? 5 : 4)
                    .arg(level - 1)))
        return false;
    if (!Exec(QStringLiteral("CREATE TABLE %1 AS SELECT g AS n, %2fn_kv_sys_s_doc_i(NULL, '127.0.0.1', g::text, 'СП', "
                             "'Документ ' || g, '%3 ' || g, '2020-01-01', NULL) AS id FROM generate_series(1, %4) g")
                  .arg(Documents, kb, Tag)
                  .arg(kDocuments)))
      return false;
    // every row cites a clause of its own: document n % 300, a bottom part n % 200
    if (!Exec(QStringLiteral("CREATE TABLE %1 AS SELECT g AS ord, '(doc_part,' || %2fn_kv_sys_s_doc_part_i(NULL, "
                             "'127.0.0.1', g::text, d.id, 'Требование ' || g, 'Мера ' || g, '2020-01-01', p.id, g, "
                             "'п. ' || g) || ')' AS res FROM generate_series(1, %3) g "
                             "JOIN %4 d ON d.n = 1 + g % %5 "
                             "JOIN (SELECT id, row_number() OVER (ORDER BY n) AS k FROM %6 WHERE level = 3) p "
                             "ON p.k = 1 + g % 200")
                  .arg(Rows, kb)
                  .arg(kRows)
                  .arg(Documents)
                  .arg(kDocuments)
                  .arg(Parts)))
      return false;
    // The application side is set up only once all the data exists, so Ready also means that the
    // three tables are complete.
    EnsureApplication();
    Connection = std::make_unique<TkvConnection>();
    kvbench::SetTestServer(*Connection);
    KvApplication()->SetConnectionService(Connection.get());
    Ready = true;
    return true;
  }

  // A finished requirements calculation whose results are the bench's rows, loaded.
  std::unique_ptr<T_kv_ExpertSystem> Load() {
    std::unique_ptr<T_kv_ExpertSystem> calc(MakeEsCalculation(kvEsFsrCode, nullptr));
    calc->SetConnection(Connection.get());
    calc->SetStatus(kvInt(3));
    calc->Results()->SetConnection(Connection.get());
    // The usual query is replaced by one over the prepared rows, and ORDER BY ord gives each load
    // the same row order.
    calc->Results()->GetSQL()->SetSelect(QStringLiteral("SELECT res FROM %1 ORDER BY ord;").arg(Rows));
    calc->Results()->Open(false);
    return calc;
  }

  ~TBenchResults() {
    FreeKnowledgeBase();
    // The knowledge base is freed while the connection service is still set; the service is then
    // cleared because Connection is destroyed after this body.
    if (KvApplicationIfExists()) KvApplication()->SetConnectionService(nullptr);
    if (!Conn) return;
    // The ids to delete are kept only in the bench's own tables, so these calls must come before
    // the tables are dropped.
    Exec(QStringLiteral("SELECT sh_knowledge_base.fn_kv_sys_s_doc_d(NULL, '127.0.0.1', id) FROM %1").arg(Documents));
    // Only the ten roots are passed on; the removal of the parts beneath them is left to the
    // function.
    Exec(QStringLiteral("SELECT sh_knowledge_base.fn_kv_sys_s_report_part_fs_d(NULL, '127.0.0.1', id) FROM %1 "
                        "WHERE level = 1")
             .arg(Parts));
    for (const QString& table : {Rows, Parts, Documents}) Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    PQfinish(Conn);
  }
};

TBenchResults& Bench() {
  static TBenchResults bench;
  static const bool opened = bench.Open();
  (void)opened;
  return bench;
}

// Takes over ownership: callers release() their unique_ptr, whose own deleter would skip
// BeforeDestruction. That call has to come while the object is still whole.
void Free(T_kv_ExpertSystem* calc) {
  calc->BeforeDestruction();
  delete calc;
}

void BM_EsResultLoadCold(benchmark::State& state) {
  TBenchResults& bench = Bench();
  if (!bench.Ready) {
    state.SkipWithError("no test server (KV_TEST_PG*)");
    return;
  }
  int items = 0;
  for (auto _ : state) {
    // Dropping the knowledge base in every iteration makes each load read the documents and clause
    // lists again. The time of the drop itself is part of the result.
    FreeKnowledgeBase();
    std::unique_ptr<T_kv_ExpertSystem> calc = bench.Load();
    items = calc->Results()->GetCount();
    // An incomplete tree would mean that less work was timed, so the run is marked as failed.
    if (calc->Results()->Incomplete()) state.SkipWithError("rows not matched");
    Free(calc.release());
  }
  state.counters["top_items"] = items;
}
BENCHMARK(BM_EsResultLoadCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EsResultLoadWarm(benchmark::State& state) {
  TBenchResults& bench = Bench();
  if (!bench.Ready) {
    state.SkipWithError("no test server (KV_TEST_PG*)");
    return;
  }
  // One untimed load fills the knowledge base, and since nothing frees it afterwards, the timed
  // loads find it ready. The timing includes freeing each calculation.
  Free(bench.Load().release());
  for (auto _ : state) Free(bench.Load().release());
}
BENCHMARK(BM_EsResultLoadWarm)->Unit(benchmark::kMillisecond);

void BM_EsResultPage(benchmark::State& state) {
  TBenchResults& bench = Bench();
  if (!bench.Ready) {
    state.SkipWithError("no test server (KV_TEST_PG*)");
    return;
  }
  // The tree is loaded once outside the loop, so only the building of the page is timed.
  std::unique_ptr<T_kv_ExpertSystem> calc = bench.Load();
  qsizetype size = 0;
  for (auto _ : state) size = calc->BuildResultHtml().size();
  state.counters["chars"] = static_cast<double>(size);
  Free(calc.release());
}
BENCHMARK(BM_EsResultPage)->Unit(benchmark::kMillisecond);

}  // namespace

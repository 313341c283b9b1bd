// The graphic catalogue: the label tree built level by level from rows already fetched
// (six levels; every label below the top under one parent, 65 % of them under a second
// one, so 2,000 labels give about 3,100 rows and 10,000 loaded links), against a rescan
// of all rows for every link; and 500 files of 200 KB loaded from the server into the
// file table (time and peak resident size). The files need the test server's KV_TEST_PG*
// variables and its schema owner (KV_TEST_PGOWNER*): they are made and removed by the bench.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <libpq-fe.h>
#include <unistd.h>

#include "db/kv_connection.h"
#include "db/kv_labellevels.h"
#include "graphics/objects/kv_graphiccatalog.h"
#include "kv_bench_memory.h"
#include "kv_bench_pg.h"

namespace {

constexpr int kLevels = 6;

// Rows of a tree of `labels` labels, parents always on the level above.
std::vector<TkvLabelRow> TreeRows(int labels) {
  std::mt19937 random(7);
  std::vector<TkvLabelRow> rows;
  const int perLevel = labels / kLevels;
  const auto id = [](int n) { return QStringLiteral("c9e00000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); };
  for (int level = 0; level < kLevels; ++level)
    for (int i = 0; i < perLevel; ++i) {
      const int label = level * perLevel + i;
      if (level == 0) {
        rows.push_back({QString(), id(label)});
        continue;
      }
      std::uniform_int_distribution<int> parent((level - 1) * perLevel, level * perLevel - 1);
      const int first = parent(random);
      rows.push_back({id(first), id(label)});
      if (std::uniform_int_distribution<int>(0, 99)(random) < 65) {
        int second = parent(random);
        if (second == first) second = (second + 1 - (level - 1) * perLevel) % perLevel + (level - 1) * perLevel;
        rows.push_back({id(second), id(label)});
      }
    }
  return rows;
}

// What the tree loader did before: every row is compared with every link of a level.
size_t RescanLevels(const std::vector<TkvLabelRow>& rows) {
  std::vector<int> nodes, level, next;
  for (int i = 0; i < int(rows.size()); ++i)
    if (rows[size_t(i)].From.isEmpty()) level.push_back(i);
  size_t count = level.size();
  while (!level.empty()) {
    next.clear();
    for (const int parent : level)
      for (int i = 0; i < int(rows.size()); ++i)
        if (rows[size_t(i)].From == rows[size_t(parent)].To) next.push_back(i);
    count += next.size();
    level.swap(next);
  }
  return count;
}

void BM_TreeLevels(benchmark::State& state) {
  const std::vector<TkvLabelRow> rows = TreeRows(int(state.range(0)));
  size_t nodes = 0;
  for (auto _ : state) {
    const std::vector<TkvLabelNode> built = kvBuildLabelLevels(rows);
    nodes = built.size();
    benchmark::DoNotOptimize(built.data());
  }
  state.counters["rows"] = double(rows.size());
  state.counters["links"] = double(nodes);
}
BENCHMARK(BM_TreeLevels)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TreeRescan(benchmark::State& state) {
  const std::vector<TkvLabelRow> rows = TreeRows(int(state.range(0)));
  size_t nodes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(nodes = RescanLevels(rows));
  state.counters["rows"] = double(rows.size());
  state.counters["links"] = double(nodes);
}
BENCHMARK(BM_TreeRescan)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- files from the server

constexpr int kFiles = 500;
constexpr int kFileBytes = 200 * 1024;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_graphic_catalogue";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

using kvbench::ResetPeak;
using kvbench::StatusMB;

QString Env(const char* name) { return qEnvironmentVariable(name); }

using kvbench::ConnectTestServer;

bool Exec(PGconn* conn, const QString& sql) { return kvbench::ExecSql(conn, sql); }

void BM_LoadFiles(benchmark::State& state) {
  if (Env("KV_TEST_PGHOST").isEmpty() || Env("KV_TEST_PGOWNER").isEmpty()) {
    state.SkipWithError("no test server (KV_TEST_PG*)");
    return;
  }
  EnsureApplication();
  PGconn* owner = ConnectTestServer(Env("KV_TEST_PGOWNER"), Env("KV_TEST_PGOWNERPASSWORD"));
  const QString tag = QStringLiteral("kvbench%1 ").arg(getpid());
  // random bytes (md5 chains), so the stored data does not compress away
  const bool made = PQstatus(owner) == CONNECTION_OK &&
                    Exec(owner, QStringLiteral("INSERT INTO sh_cge.tbl_cge (name, bin) SELECT '%1' || g, "
                                               "(SELECT string_agg(decode(md5(g::text || ':' || k), 'hex'), ''::bytea) "
                                               "FROM generate_series(1, %2) AS k) FROM generate_series(1, %3) AS g;")
                                    .arg(tag)
                                    .arg(kFileBytes / 16)
                                    .arg(kFiles));
  if (!made) {
    state.SkipWithError("the files could not be made");
    PQfinish(owner);
    return;
  }
  auto connection = std::make_unique<TkvConnection>();
  connection->SetApplicationName(QStringLiteral("bench_graphic_catalogue"));
  kvbench::SetTestServer(*connection);
  double peak = 0, before = 0;
  qint64 bytes = 0;
  for (auto _ : state) {
    auto owned = TkvTable::Create<TkvGraphicFileTable>();
    TkvGraphicFileTable* table = owned.get();
    table->SetConnection(connection.get());
    table->GetSQL()->SetSelect(QStringLiteral("SELECT * FROM sh_cge.vw_cge WHERE name LIKE '%1%%';").arg(tag));
    ResetPeak();
    before = StatusMB("VmRSS:");
    table->Open(false);
    peak = StatusMB("VmHWM:");
    bytes = 0;
    for (int i = 0; i < table->GetCount(); ++i) bytes += table->File(i)->Bin() ? table->File(i)->Bin()->size() : 0;
  }
  state.counters["files"] = double(kFiles);
  state.counters["data_MB"] = double(bytes) / (1024.0 * 1024.0);
  state.counters["peak_over_start_MB"] = peak - before;
  Exec(owner, QStringLiteral("DELETE FROM sh_cge.tbl_cge WHERE name LIKE '%1%%';").arg(tag));
  PQfinish(owner);
}
BENCHMARK(BM_LoadFiles)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

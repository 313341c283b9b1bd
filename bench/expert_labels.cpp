// The knowledge base's label tree: 10,000 links (9,500 labels, 500 of them under two
// parents) loaded from the server into the tree table, rows indexed by parent. Needs the
// test server's KV_TEST_PG* variables; the links lie in a table of the bench's own.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QUuid>

#include <libpq-fe.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <vector>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "expert/kv_kblabels.h"
#include "expert/kv_knowledgebase.h"
#include "kv_bench_pg.h"

namespace {

// Builds a label graph in memory, writes it to the server as one INSERT and times
// T_kv_LabelLinkTable reading it back. Tree() opens the shared TBenchTree on first use and keeps
// it until process exit; Ready tells the benchmark whether all the setup succeeded. The table has
// to be filled before the connection service is set and the labels are opened, and the teardown
// runs in the opposite direction.
constexpr int kRoots = 100;
constexpr int kLabels = 9500;
constexpr int kSecondParents = 500;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_expert_labels";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

struct TBenchTree {
  PGconn* Conn = nullptr;
  std::unique_ptr<TkvConnection> Connection;
  QString Table;
  bool Ready = false;

  bool Exec(const QString& sql) { return kvbench::ExecSql(Conn, sql); }

  bool Open() {
    Conn = kvbench::ConnectTestServer();
    if (!Conn) return false;
    // The process id in the name keeps simultaneous runs from sharing a table.
    Table = QStringLiteral("public.kvbench_label_tree_%1").arg(getpid());
    if (!Exec(QStringLiteral("CREATE TABLE %1 (name text, id_label_from text, id_label_to text)").arg(Table)))
      return false;
    // a random tree: every label under an earlier one; then 500 leaves get a second parent
    std::mt19937 random(78);
    std::vector<QString> ids(kLabels);
    std::vector<int> parent(kLabels, -1);
    std::vector<bool> hasChildren(kLabels, false);
    for (auto& id : ids) id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString copy;
    for (int i = 0; i < kLabels; ++i) {
      if (i >= kRoots) {
        // Taking the parent from the indexes below i rules out cycles: label 100 gets one of 0 to
        // 99. The first kRoots labels keep -1, which row() writes as NULL.
        parent[static_cast<size_t>(i)] = static_cast<int>(random() % static_cast<unsigned>(i));
        hasChildren[static_cast<size_t>(parent[static_cast<size_t>(i)])] = true;
      }
    }
    const auto row = [&](int label, int from) {
      copy += QStringLiteral("('label %1', %2, '%3'),")
                  .arg(label)
                  .arg(from < 0 ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(ids[static_cast<size_t>(from)]),
                       ids[static_cast<size_t>(label)]);
    };
    for (int i = 0; i < kLabels; ++i) row(i, parent[static_cast<size_t>(i)]);
    int extra = 0;
    // Walking back from the last label finds childless ones, and the loop ends before the roots.
    // With the 9,500 first links, 500 extra ones make 10,000 rows.
    for (int i = kLabels - 1; i >= kRoots && extra < kSecondParents; --i) {
      if (hasChildren[static_cast<size_t>(i)]) continue;
      int second = static_cast<int>(random() % static_cast<unsigned>(kRoots));
      // The second parent must differ from the first, or the same link would be stored twice. The
      // next root is taken, wrapping from 99 to 0.
      if (second == parent[static_cast<size_t>(i)]) second = (second + 1) % kRoots;
      row(i, second);
      ++extra;
    }
    // Every row ends in a comma, and the last one would break the VALUES list.
    copy.chop(1);
    if (!Exec(QStringLiteral("INSERT INTO %1 VALUES %2").arg(Table, copy))) return false;
    EnsureApplication();
    Connection = std::make_unique<TkvConnection>();
    kvbench::SetTestServer(*Connection);
    KvApplication()->SetConnectionService(Connection.get());
    // The labels are opened here so that this load stays outside the timed loop.
    KnowledgeBase()->Labels()->Open(false);
    Ready = true;
    return true;
  }

  ~TBenchTree() {
    FreeKnowledgeBase();
    // The application must let go of the connection before the Connection member is destroyed
    // after this body. This runs at process exit, hence the test that the application still
    // exists.
    if (KvApplicationIfExists()) KvApplication()->SetConnectionService(nullptr);
    if (Conn) {
      if (!Table.isEmpty()) Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Table));
      PQfinish(Conn);
    }
  }
};

TBenchTree& Tree() {
  static TBenchTree tree;
  // The static initializer runs Open once; a failure is not retried, and later callers see Ready
  // false.
  static const bool opened = tree.Open();
  (void)opened;
  return tree;
}

void BM_LabelTreeLoad(benchmark::State& state) {
  TBenchTree& bench = Tree();
  if (!bench.Ready) {
    state.SkipWithError("no test server (KV_TEST_PG*)");
    return;
  }
  auto tree = TkvTable::Create<T_kv_LabelLinkTable>();
  tree->GetSQL()->SetSelect(QStringLiteral("SELECT * FROM %1;").arg(bench.Table));
  for (auto _ : state) {
    // Closing first makes every iteration a new load and not a second Open of a filled table.
    tree->Close();
    tree->Open(false);
  }
  state.counters["nodes"] = tree->GetCount();
}
BENCHMARK(BM_LabelTreeLoad)->Unit(benchmark::kMillisecond);

}  // namespace

// The table layer: a 50,000-row catalogue loaded from the server and from its cache
// file, FindByID over 10,000 rows, and label selection over 10,000 objects. The loads
// need the test server's KV_TEST_PG* variables; the rest runs in memory.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_labeltree.h"
#include "db/kv_labeltreelinks.h"
#include "db/kv_table.h"

namespace {

constexpr int kCatalogueRows = 50000;
constexpr int kRows = 10000;
constexpr int kLabels = 100;
// The option names are bit positions, not masks, hence the shift. Tables made with this set are
// given no connection here and are filled by AddItem.
constexpr uint32_t kMemoryOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

// The table posts its list changes to the main thread's event loop.
void EnsureApplication() {
  // QCoreApplication keeps a reference to argc and the argv pointer, so these must live as long as
  // the application does; locals would dangle. Calls after the first do nothing.
  static int argc = 1;
  static char name[] = "bench_table";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// One row of the catalogue. The five column names in ReadFields and WriteFields must stay equal to
// those in the CREATE TABLE of TBenchServer::Open, because the rows come from a SELECT *.
class CatalogueRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  int Code = 0;
  double Mass = 0;
  double Price = 0;
  void ReadFields(TkvDataSet* dataSet) override {
    SetID(dataSet->GetString(QStringLiteral("id")));
    Name = dataSet->GetString(QStringLiteral("name"));
    Code = dataSet->GetInt(QStringLiteral("code")).Value();
    Mass = dataSet->GetDouble(QStringLiteral("mass")).Value();
    Price = dataSet->GetDouble(QStringLiteral("price")).Value();
  }
  void WriteFields(TkvDBFields* fields) override {
    fields->SetText(QStringLiteral("id"), GetID());
    fields->SetText(QStringLiteral("name"), Name);
    fields->SetInteger(QStringLiteral("code"), Code);
    fields->SetDouble(QStringLiteral("mass"), Mass);
    fields->SetDouble(QStringLiteral("price"), Price);
  }
};

// Holds two connections to the same server. Conn is plain libpq and does the set-up, the changes
// behind the table's back and the clean-up; Connection is the program's own and is the one the
// measured tables use.
struct TBenchServer {
  QString Host, Port, Database, User, Password, Schema;
  PGconn* Conn = nullptr;
  std::unique_ptr<TkvConnection> Connection;
  QTemporaryDir Dir;
  bool Ready = false;

  // Returns false at the first step that fails and leaves Ready false, which makes the load
  // benchmarks skip. A failed Conn is kept, since libpq wants PQfinish even for a connection that
  // did not open.
  bool Open() {
    Host = qEnvironmentVariable("KV_TEST_PGHOST");
    Port = qEnvironmentVariable("KV_TEST_PGPORT");
    Database = qEnvironmentVariable("KV_TEST_PGDATABASE");
    User = qEnvironmentVariable("KV_TEST_PGUSER");
    Password = qEnvironmentVariable("KV_TEST_PGPASSWORD");
    if (Host.isEmpty()) return false;
    const QString info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                             .arg(Host, Port, Database, User, Password);
    Conn = PQconnectdb(info.toUtf8().constData());
    if (PQstatus(Conn) != CONNECTION_OK) return false;
    // The process id keeps two runs on one server at the same time out of each other's schema; the
    // DROP below clears what an earlier run with the same id may have left.
    Schema = QStringLiteral("bench_table_%1").arg(getpid());
    // Row i gets id 'm' plus six digits, code i, mass i * 0.25 and price i * 1.5: row 1 is m000001
    // with price 1.5, row 50,000 is m050000 with price 75,000. The padding makes text order equal
    // to number order, which CatalogueLoaded needs to find row 50,000 last.
    if (!Exec(QStringLiteral("SET client_min_messages = warning; DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1;"
                             "CREATE TABLE %1.catalogue (id text, name text, code int4, mass float8, price float8);"
                             "INSERT INTO %1.catalogue SELECT 'm' || lpad(i::text, 6, '0'), 'Материал № ' || i, i,"
                             " i * 0.25, i * 1.5 FROM generate_series(1, %2) i;"
                             "SELECT sh_classes.fn_sys_mt_touch('%1.catalogue');")
                  .arg(Schema)
                  .arg(kCatalogueRows)))
      return false;
    Connection = std::make_unique<TkvConnection>();
    Connection->SetApplicationName(QStringLiteral("bench-table-%1").arg(getpid()));
    Connection->SetHost(Host);
    Connection->SetPort(static_cast<uint16_t>(Port.toInt()));
    Connection->SetDataBase(Database);
    Connection->SetUserName(User);
    Connection->SetPassword(Password);
    return Ready = true;
  }
  ~TBenchServer() {
    // The program's connection closes before the schema is dropped, and PQfinish comes last
    // because the DROP still runs over Conn.
    Connection.reset();
    if (Conn) {
      Exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE;").arg(Schema));
      PQfinish(Conn);
    }
  }
  // For several statements in one string PQexec stops at the first error and returns only the last
  // result. Both good statuses are accepted because the set-up ends in a SELECT, while the UPDATE
  // and DROP calls return no rows. A null result reads as a fatal error, and PQclear accepts it.
  bool Exec(const QString& sql) {
    PGresult* res = PQexec(Conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(res);
    PQclear(res);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }
  QString CacheFile() const { return Dir.filePath(QStringLiteral("Catalogue.kvc")); }

  // Each call gives a new table, but all cached ones share one cache file, so a benchmark that
  // needs a fresh file must remove it first. The table gets a bare pointer to Connection and has
  // to be gone before the server object is.
  std::unique_ptr<TkvTable> MakeCatalogue(bool cached) {
    uint32_t options = TkvTable::DefaultOptions;
    if (cached) options |= 1u << TkvTable::toCacheFile;
    auto table = TkvTable::Create<TkvTable>(nullptr, options, &kvMakeDBItem<CatalogueRow>);
    table->SetConnection(Connection.get());
    table->SetTableName(Schema + QStringLiteral(".catalogue"));
    // The ORDER BY fixes which row is item 0 and which is last; the checks after each load depend
    // on it.
    table->GetSQL()->SetSelect(QStringLiteral("SELECT * FROM $TABLE$ ORDER BY id;"));
    if (cached) table->SetCacheFileName(CacheFile());
    return table;
  }
};

// The application is created before the static server, so it is destroyed after it. Open runs once
// per process: a failure is not retried, and every later caller sees Ready false.
TBenchServer& Server() {
  EnsureApplication();
  static TBenchServer server;
  static const bool opened = server.Open();
  (void)opened;
  return server;
}

// A cheap check made inside the timed loops: the row count, then the last row only. Comparing
// doubles with == is sound here, as 50,000 * 1.5 = 75,000 is exact in binary.
bool CatalogueLoaded(TkvTable* table) {
  if (table->GetCount() != kCatalogueRows) return false;
  auto* last = static_cast<CatalogueRow*>(table->GetItem(kCatalogueRows - 1));
  return last->Code == kCatalogueRows && last->Price == kCatalogueRows * 1.5;
}

// Unlike any name the fill makes, so a first row read from the server instead of the file fails
// the name comparison.
const QString kChangedName = QStringLiteral("изменён на сервере");

// Straight from the server: no date query, no cache file.
void BM_CatalogueLoad_Server(benchmark::State& state) {
  TBenchServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  auto table = s.MakeCatalogue(false);
  for (auto _ : state) {
    // The same table is loaded again on each pass; the exact count in the check would catch rows
    // piling up from one load to the next.
    table->Load();
    if (!CatalogueLoaded(table.get())) return state.SkipWithError("server load gave wrong rows");
  }
  state.SetItemsProcessed(state.iterations() * kCatalogueRows);
}

// The first load of a cached table: date query, server rows, cache file written.
void BM_CatalogueLoad_ServerWritingCache(benchmark::State& state) {
  TBenchServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  auto table = s.MakeCatalogue(true);
  for (auto _ : state) {
    // Removing the file is kept out of the time. It has to happen on each pass, otherwise the
    // exists check below could be met by the file of the pass before.
    state.PauseTiming();
    QFile::remove(s.CacheFile());
    state.ResumeTiming();
    table->Load();
    if (!CatalogueLoaded(table.get()) || !QFile::exists(s.CacheFile()))
      return state.SkipWithError("server load did not write the cache");
  }
  state.SetItemsProcessed(state.iterations() * kCatalogueRows);
}

// The server's date is unchanged: date query, then the rows from the cache file. A row
// changed on the server without touching the date proves the rows come from the file.
void BM_CatalogueLoad_Cache(benchmark::State& state) {
  TBenchServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  // Drops a file left by another benchmark, so that the untimed load below has to write the one
  // that is measured.
  QFile::remove(s.CacheFile());
  auto table = s.MakeCatalogue(true);
  table->Load();
  if (!QFile::exists(s.CacheFile())) return state.SkipWithError("no cache file written");
  // Both values are copied before the UPDATE: the name is what each load must still show, and it
  // is also written back at the end for the benchmarks that follow.
  const QString firstID = table->GetItem(0)->GetID();
  const QString firstName = static_cast<CatalogueRow*>(table->GetItem(0))->Name;
  s.Exec(QStringLiteral("UPDATE %1.catalogue SET name = '%2' WHERE id = '%3';").arg(s.Schema, kChangedName, firstID));
  for (auto _ : state) {
    table->Load();
    if (!CatalogueLoaded(table.get()) || static_cast<CatalogueRow*>(table->GetItem(0))->Name != firstName)
      return state.SkipWithError("cache load did not read the cache file");
  }
  state.SetItemsProcessed(state.iterations() * kCatalogueRows);
  s.Exec(QStringLiteral("UPDATE %1.catalogue SET name = '%2' WHERE id = '%3';").arg(s.Schema, firstName, firstID));
}

// Offline: the cache file alone, no server round trip at all.
void BM_CatalogueLoad_CacheOffline(benchmark::State& state) {
  // The server is still needed here, to fill the cache file once before the timed part.
  TBenchServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  QFile::remove(s.CacheFile());
  auto table = s.MakeCatalogue(true);
  table->Load();
  if (!QFile::exists(s.CacheFile())) return state.SkipWithError("no cache file written");
  for (auto _ : state) {
    // Closing is part of the measured time, and each pass reads the file into a table that has
    // just been closed.
    table->Close();
    table->LoadFromCache();
    if (!CatalogueLoaded(table.get())) return state.SkipWithError("offline cache load gave wrong rows");
  }
  state.SetItemsProcessed(state.iterations() * kCatalogueRows);
}

// Pads to six digits: 42 gives obj-000042.
QString ObjectID(int i) { return QStringLiteral("obj-%1").arg(i, 6, 10, QLatin1Char('0')); }

std::unique_ptr<TkvTable> MemoryObjects() {
  EnsureApplication();
  auto table = TkvTable::Create<TkvTable>(nullptr, kMemoryOptions);
  // The 10,000 additions are bracketed as one update rather than made as separate changes.
  table->BeginUpdate();
  for (int i = 0; i < kRows; ++i) table->AddItem()->SetID(ObjectID(i));
  table->EndUpdate();
  return table;
}

void BM_FindByID_Random(benchmark::State& state) {
  auto table = MemoryObjects();
  // A fixed seed gives the same sequence of ids on each run with the same library. The 1,024 ids
  // are drawn with repetition and built beforehand, so formatting them is not timed.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pick(0, kRows - 1);
  std::vector<QString> ids;
  for (int i = 0; i < 1024; ++i) ids.push_back(ObjectID(pick(random)));
  size_t next = 0;
  for (auto _ : state) {
    TkvDBItem* row = table->FindByID(ids[next]);
    if (!row) return state.SkipWithError("id not found");
    benchmark::DoNotOptimize(row);
    // The mask works because 1,024 is a power of two: 1023 + 1 = 1024, and 1024 & 1023 = 0.
    next = (next + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindByID_Missing(benchmark::State& state) {
  auto table = MemoryObjects();
  // Generated ids end in six digits, so this one cannot match.
  const QString id = QStringLiteral("obj-none");
  for (auto _ : state) {
    TkvDBItem* row = table->FindByID(id);
    benchmark::DoNotOptimize(row);
  }
  state.SetItemsProcessed(state.iterations());
}

// 10,000 objects; every other one carries one of 100 labels (5,000 links).
struct TLabelFixture {
  std::unique_ptr<TkvTable> Objects;
  std::unique_ptr<TkvDBLabelLinkTable> Links;
  std::unique_ptr<TkvDBLabelTree> Pseudo;
  std::unique_ptr<TkvDBLabelTree> Labels;

  TLabelFixture() {
    Objects = MemoryObjects();
    Links = TkvTable::Create<TkvDBLabelLinkTable>(nullptr, kMemoryOptions);
    Links->BeginUpdate();
    for (int i = 0; i < kRows; i += 2) {
      auto* link = static_cast<TkvDBLabelLink*>(Links->AddItem());
      // Even rows only, with labels in rotation: rows 14, 214, 414 and so on get label-7. Each
      // label ends up with 5,000 / 100 = 50 objects, and the odd rows have no link.
      link->SetLabelID(QStringLiteral("label-%1").arg((i / 2) % kLabels));
      link->SetObjectID(ObjectID(i));
    }
    Links->EndUpdate();
    Pseudo = std::make_unique<TkvDBLabelTree>(nullptr, kMemoryOptions);
    // The two flags are set before AfterConstruction is called. The benchmarks then take Label(0)
    // as the show-all entry and Label(1) as the one for objects without a label.
    Pseudo->SetShowAll(true);
    Pseudo->SetShowWithoutLabel(true);
    Pseudo->AfterConstruction();
    Labels = TkvTable::Create<TkvDBLabelTree>(nullptr, kMemoryOptions);
    Labels->AddItem()->SetID(QStringLiteral("label-7"));
  }
};

// Built on the first call and shared by the three selection benchmarks, which call it for their
// label argument before timing starts. They must leave its tables unchanged, or the expected
// counts no longer hold.
TLabelFixture& Labels() {
  static TLabelFixture fixture;
  return fixture;
}

void RunSelection(benchmark::State& state, TkvDBLabel* label, size_t expected) {
  TLabelFixture& f = Labels();
  std::vector<TkvDBItem*> list;
  // Room for the largest selection is reserved once, and clear keeps it, so growing the list does
  // not enter the time.
  list.reserve(kRows);
  for (auto _ : state) {
    list.clear();
    SelectByLabel(f.Links.get(), label, f.Objects.get(), &list);
    if (list.size() != expected) return state.SkipWithError("wrong selection");
    benchmark::DoNotOptimize(list.data());
  }
  // Counts the objects in the table, not the hits, so the rates of the three selections can be
  // compared.
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SelectByLabel_OneLabel(benchmark::State& state) {
  RunSelection(state, Labels().Labels->Label(0), kRows / 2 / kLabels);
}

void BM_SelectByLabel_ShowAll(benchmark::State& state) { RunSelection(state, Labels().Pseudo->Label(0), kRows); }

void BM_SelectByLabel_WithoutLabel(benchmark::State& state) {
  RunSelection(state, Labels().Pseudo->Label(1), kRows / 2);
}

}  // namespace

// The loads are measured in wall time because waiting for the server is not CPU time of this
// process. The pass count is fixed at five instead of being chosen by the library.
BENCHMARK(BM_CatalogueLoad_Server)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CatalogueLoad_ServerWritingCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CatalogueLoad_Cache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CatalogueLoad_CacheOffline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FindByID_Random)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindByID_Missing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectByLabel_OneLabel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectByLabel_ShowAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectByLabel_WithoutLabel)->Unit(benchmark::kMillisecond)->Iterations(3);

// Binary values (bytea) through the query layer against libpq's own binary transfer of the
// same bytes (PQexecParams, binary parameter and result): a 4 MB picture saved and read
// back, and 500 files of 200 KB loaded and kept, with the peak resident size above the
// size before the load ("peak_over_data_MB": the peak minus the data kept). The ratio to
// judge is the query case's time over the raw case's. Needs the test server's KV_TEST_PG*
// variables; its owner role makes the tables (the client role may not make a schema).

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>

#include <libpq-fe.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <vector>

#include "kv_bench_memory.h"
#include "kv_bench_pg.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"

namespace {

constexpr int kPictureBytes = 4 * 1024 * 1024;
constexpr int kFiles = 500;
constexpr int kFileBytes = 200 * 1024;
constexpr Oid kByteaOid = 17;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_db_bytea";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Random bytes: nothing on the way can shrink them.
QByteArray RandomBytes(int size, unsigned seed) {
  std::mt19937 random(seed);
  QByteArray bytes(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) bytes[i] = char(random() & 0xff);
  return bytes;
}

// One binary-format statement on the raw connection; the result, or nullptr after printing.
PGresult* RawExec(PGconn* conn, const QString& sql, const QByteArray* param) {
  const char* values[] = {param ? param->constData() : nullptr};
  const int lengths[] = {param ? int(param->size()) : 0};
  const int formats[] = {1};
  const Oid types[] = {kByteaOid};
  PGresult* res = PQexecParams(conn, sql.toUtf8().constData(), param ? 1 : 0, types, values, lengths, formats, 1);
  const ExecStatusType status = PQresultStatus(res);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return res;
  std::fprintf(stderr, "%s", PQresultErrorMessage(res));
  PQclear(res);
  return nullptr;
}

struct TBenchServer {
  PGconn* Conn = nullptr;
  QString Schema;
  std::unique_ptr<TkvConnection> Connection;
  QByteArray Picture = RandomBytes(kPictureBytes, 1);
  bool Ready = false;

  bool Open() {
    const QString owner = qEnvironmentVariable("KV_TEST_PGOWNER");
    const QString ownerPassword = qEnvironmentVariable("KV_TEST_PGOWNERPASSWORD");
    Conn = kvbench::ConnectTestServer(owner, ownerPassword);
    if (!Conn) return false;
    Schema = QStringLiteral("bench_bytea_%1").arg(getpid());
    // the files are the same 200 KB of random bytes with the row number in front
    const QByteArray file = RandomBytes(kFileBytes - 4, 2);
    if (!kvbench::ExecSql(Conn, QStringLiteral("SET client_min_messages = warning; DROP SCHEMA IF EXISTS %1 CASCADE;"
                                               "CREATE SCHEMA %1;"
                                               "CREATE TABLE %1.pictures (id int4 PRIMARY KEY, bin bytea);"
                                               "ALTER TABLE %1.pictures ALTER bin SET STORAGE EXTERNAL;"
                                               "INSERT INTO %1.pictures VALUES (1, NULL), (2, NULL);"
                                               "CREATE TABLE %1.files (id int4 PRIMARY KEY, name text, bin bytea);"
                                               "ALTER TABLE %1.files ALTER bin SET STORAGE EXTERNAL;")
                                    .arg(Schema)))
      return false;
    PGresult* res = RawExec(
        Conn,
        QStringLiteral("INSERT INTO %1.files SELECT i, 'Файл ' || i, int4send(i) || $1::bytea FROM generate_series(1, %2) i")
            .arg(Schema)
            .arg(kFiles),
        &file);
    if (!res) return false;
    PQclear(res);
    Connection = std::make_unique<TkvConnection>();
    Connection->SetApplicationName(QStringLiteral("bench-bytea-%1").arg(getpid()));
    // the owner's tables: the client role may not make a schema
    kvbench::SetTestServer(*Connection, owner, ownerPassword);
    return Ready = true;
  }
  ~TBenchServer() {
    Connection.reset();
    if (Conn) {
      kvbench::ExecSql(Conn, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE;").arg(Schema));
      PQfinish(Conn);
    }
  }
};

TBenchServer& Server() {
  EnsureApplication();
  static TBenchServer server;
  static const bool opened = server.Open();
  (void)opened;
  return server;
}

void BM_PictureRaw(benchmark::State& state) {
  TBenchServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  const QString update = QStringLiteral("UPDATE %1.pictures SET bin = $1 WHERE id = 1").arg(s.Schema);
  const QString select = QStringLiteral("SELECT bin FROM %1.pictures WHERE id = 1").arg(s.Schema);
  for (auto _ : state) {
    PGresult* saved = RawExec(s.Conn, update, &s.Picture);
    if (!saved) return state.SkipWithError("save failed");
    PQclear(saved);
    PGresult* read = RawExec(s.Conn, select, nullptr);
    if (!read) return state.SkipWithError("read failed");
    QByteArray back(PQgetvalue(read, 0, 0), PQgetlength(read, 0, 0));
    PQclear(read);
    if (back.size() != kPictureBytes) return state.SkipWithError("picture changed");
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kPictureBytes);
}
BENCHMARK(BM_PictureRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's way: a field set's bytes into the statement, GetBinary into a buffer.
void BM_PictureQuery(benchmark::State& state) {
  TBenchServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  const QString update = QStringLiteral("UPDATE %1.pictures SET bin = $VALUES$ WHERE id = 2;").arg(s.Schema);
  const QString select = QStringLiteral("SELECT bin FROM %1.pictures WHERE id = 2;").arg(s.Schema);
  for (auto _ : state) {
    TkvQuery query(nullptr, s.Connection.get());
    query.Fields()->SetBytes(QStringLiteral("bin"), s.Picture);
    query.ExecValues(update);
    query.BinaryResults = true;
    query.ExecSQL(select);
    QBuffer back;
    back.open(QIODevice::WriteOnly);
    query.GetBinary(QStringLiteral("bin"), &back);
    if (back.buffer() != s.Picture) return state.SkipWithError("picture changed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kPictureBytes);
}
BENCHMARK(BM_PictureQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

// The catalogue keeps every file it loads; the peak counts what the way there costs.
template <class TLoad>
void LoadFiles(benchmark::State& state, TLoad load) {
  TBenchServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  double overData = 0;
  for (auto _ : state) {
    std::vector<QByteArray> files;
    files.reserve(kFiles);
    state.PauseTiming();
    kvbench::ResetPeak();
    const double before = kvbench::StatusMB("VmRSS:");
    state.ResumeTiming();
    if (!load(s, files)) return state.SkipWithError("load failed");
    const double data = double(kFiles) * kFileBytes / (1024.0 * 1024.0);
    overData = std::max(overData, kvbench::StatusMB("VmHWM:") - before - data);
    if (int(files.size()) != kFiles || files.back().size() != kFileBytes) return state.SkipWithError("files changed");
  }
  state.counters["peak_over_data_MB"] = overData;
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * kFileBytes);
}

void BM_FilesRaw(benchmark::State& state) {
  LoadFiles(state, [](TBenchServer& s, std::vector<QByteArray>& files) {
    PGresult* res = RawExec(s.Conn, QStringLiteral("SELECT id, name, bin FROM %1.files ORDER BY id").arg(s.Schema), nullptr);
    if (!res) return false;
    for (int row = 0; row < PQntuples(res); ++row) files.emplace_back(PQgetvalue(res, row, 2), PQgetlength(res, row, 2));
    PQclear(res);
    return true;
  });
}
BENCHMARK(BM_FilesRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilesQuery(benchmark::State& state) {
  LoadFiles(state, [](TBenchServer& s, std::vector<QByteArray>& files) {
    // as a table whose rows carry large bytes loads them
    TkvQuery query(nullptr, s.Connection.get());
    query.BinaryResults = query.RowByRow = true;
    query.ExecSQL(QStringLiteral("SELECT id, name, bin FROM %1.files ORDER BY id;").arg(s.Schema));
    for (; !query.Eof(); query.Next()) {
      QBuffer file;
      file.open(QIODevice::WriteOnly);
      query.GetBinary(QStringLiteral("bin"), &file);
      files.push_back(file.buffer());
    }
    return true;
  });
}
BENCHMARK(BM_FilesQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

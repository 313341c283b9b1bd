// Binary COPY of 1e6 rows (int4, float8, text, uuid) up and down through the program's
// writer and reader, against psql's \copy of the same rows in binary format. Needs the
// test server's KV_TEST_PG* variables.

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/kv_guid.h"
#include "db/kv_pqbinaryreader.h"
#include "db/kv_pqbinarywriter.h"

namespace {

// Sends the same million rows to a table and back, once through the program's binary COPY classes
// and once through psql. One server object is shared by all benches: the first use connects and
// creates a schema, and the end of the program drops it. Every upload starts from an emptied
// table, and the download benches upload once before their timing. The psql figures include
// starting the process and logging in, which the other two do once outside the loop.
constexpr int kRows = 1000000;

// Conn stays null when no host is set, and the benches take that as the sign to skip.
struct TBenchServer {
  QString Host, Port, Database, User, Password, Schema;
  PGconn* Conn = nullptr;
  QTemporaryDir Dir;

  bool Open() {
    Host = qEnvironmentVariable("KV_TEST_PGHOST");
    Port = qEnvironmentVariable("KV_TEST_PGPORT");
    Database = qEnvironmentVariable("KV_TEST_PGDATABASE");
    User = qEnvironmentVariable("KV_TEST_PGUSER");
    Password = qEnvironmentVariable("KV_TEST_PGPASSWORD");
    if (Host.isEmpty()) return false;
    // The arg call with several strings replaces all places in one pass, so a percent sign in a
    // password is not taken for a placeholder.
    const QString info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                             .arg(Host, Port, Database, User, Password);
    Conn = PQconnectdb(info.toUtf8().constData());
    if (PQstatus(Conn) != CONNECTION_OK) return false;
    // The process id keeps runs at the same time in schemas of their own.
    Schema = QStringLiteral("bench_copy_%1").arg(getpid());
    Exec(QStringLiteral("SET client_min_messages = warning; DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1;"
                        "CREATE TABLE %1.rows (i int4, d float8, t text, u uuid);")
             .arg(Schema));
    return true;
  }
  // Runs at program exit, since the object is static. The schema has to be dropped while the
  // connection is still open.
  ~TBenchServer() {
    if (Conn) {
      Exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE;").arg(Schema));
      PQfinish(Conn);
    }
  }
  void Exec(const QString& sql) {
    PGresult* res = PQexec(Conn, sql.toUtf8().constData());
    PQclear(res);
  }
  QString Table() const { return Schema + QStringLiteral(".rows"); }

  // psql with the test server's settings; false when it failed
  bool Psql(const QString& command) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // psql takes the password from this variable and does not stop to prompt for it.
    env.insert(QStringLiteral("PGPASSWORD"), Password);
    p.setProcessEnvironment(env);
    // -X ignores the user's psqlrc, so personal settings do not change the run.
    p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), Host,
                                     QStringLiteral("-p"), Port, QStringLiteral("-U"), User, QStringLiteral("-d"),
                                     Database, QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-c"), command});
    // -1 waits without limit; the default of QProcess is 30 seconds, which a long copy could
    // exceed.
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
};

TBenchServer& Server() {
  static TBenchServer server;
  // A static is initialised once, so Open runs on the first call only and a missing server is not
  // tried again.
  static const bool opened = server.Open();
  (void)opened;
  return server;
}

QString TextOf(int row) { return QStringLiteral("row %1 text").arg(row); }

// PQexec puts the connection into copy mode, Start takes over from its result, and the rows
// follow. Binary COPY converts no types, so the fields have to match the column list in order and
// in width: int4, float8, text, uuid.
bool UploadRows(TBenchServer& s) {
  s.Exec(QStringLiteral("TRUNCATE %1;").arg(s.Table()));
  PGresult* res =
      PQexec(s.Conn, QStringLiteral("COPY %1 (i, d, t, u) FROM STDIN BINARY;").arg(s.Table()).toUtf8().constData());
  TpqBinaryWriter w;
  w.FieldCount = 4;
  bool ok = w.Start(s.Conn, res);
  PQclear(res);
  TGUID guid = TextToGUID(QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"));
  for (int row = 0; ok && row < kRows; ++row) {
    // Only the first group changes, which makes each uuid distinct: row 255 gives
    // 000000ff-89ab-cdef-0123-456789abcdef.
    guid.Data1 = uint32_t(row);
    const QByteArray text = TextOf(row).toUtf8();
    // The first write that fails skips the rest of the row and ends the loop, and End is then not
    // called. The text length is in UTF-8 bytes.
    ok = w.WriteFieldCount() && w.WriteInt32Field(row) && w.WriteDoubleField(row * 0.5) &&
         w.WriteField(text.constData(), int32_t(text.size())) && w.WriteGUIDField(&guid);
  }
  return ok && w.End(true);
}

void BM_CopyUp_TpqBinaryWriter(benchmark::State& state) {
  TBenchServer& s = Server();
  if (!s.Conn) return state.SkipWithError("no test server (KV_TEST_PG*)");
  // The TRUNCATE inside UploadRows is timed here, as it is in the psql counterpart.
  for (auto _ : state)
    if (!UploadRows(s)) return state.SkipWithError("upload failed");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_CopyDown_TpqBinaryReader(benchmark::State& state) {
  TBenchServer& s = Server();
  if (!s.Conn) return state.SkipWithError("no test server (KV_TEST_PG*)");
  if (!UploadRows(s)) return state.SkipWithError("upload failed");
  for (auto _ : state) {
    PGresult* res = PQexec(s.Conn, QStringLiteral("COPY %1 (i, d, t, u) TO STDOUT BINARY;").arg(s.Table()).toUtf8().constData());
    TpqBinaryReader r;
    r.Start(s.Conn, res);
    PQclear(res);
    int64_t rows = 0;
    double sum = 0;
    TGUID guid;
    // Next ends the loop after the last row and also on an error, so the row count and HasError
    // are checked afterwards.
    while (r.Next()) {
      const TpqFieldSet& f = r.Fields();
      // Every field is touched so that decoding is part of the time; of the text only the length
      // is used.
      sum += f[0].AsInteger() + f[1].AsDouble() + f[2].Length;
      f[3].AsGUID(guid);
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    if (rows != kRows || r.HasError()) return state.SkipWithError("download failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_CopyUp_PsqlCopy(benchmark::State& state) {
  TBenchServer& s = Server();
  if (!s.Conn) return state.SkipWithError("no test server (KV_TEST_PG*)");
  const QString file = s.Dir.filePath(QStringLiteral("rows.bin"));
  // The file is exported from freshly uploaded rows before timing, so psql sends the same data as
  // the writer.
  if (!UploadRows(s) || !s.Psql(QStringLiteral("\\copy %1 (i, d, t, u) to '%2' with (format binary)").arg(s.Table(), file)))
    return state.SkipWithError("psql failed");
  for (auto _ : state) {
    s.Exec(QStringLiteral("TRUNCATE %1;").arg(s.Table()));
    if (!s.Psql(QStringLiteral("\\copy %1 (i, d, t, u) from '%2' with (format binary)").arg(s.Table(), file)))
      return state.SkipWithError("psql failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_CopyDown_PsqlCopy(benchmark::State& state) {
  TBenchServer& s = Server();
  if (!s.Conn) return state.SkipWithError("no test server (KV_TEST_PG*)");
  if (!UploadRows(s)) return state.SkipWithError("upload failed");
  const QString file = s.Dir.filePath(QStringLiteral("down.bin"));
  // Each round writes the same file again.
  for (auto _ : state)
    if (!s.Psql(QStringLiteral("\\copy %1 (i, d, t, u) to '%2' with (format binary)").arg(s.Table(), file)))
      return state.SkipWithError("psql failed");
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

// Real time is reported because most of the work is done by the server and by psql, which this
// process's CPU time would not show.
BENCHMARK(BM_CopyUp_TpqBinaryWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyUp_PsqlCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyDown_TpqBinaryReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyDown_PsqlCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The user's server file tree: a tree of 50,000 entries (2,000 folders up to six levels
// deep, 48,000 calculations, some with a status) loaded from the server. Measured apart:
// the whole load, the statement alone (server and transfer), and reading the rows and
// building the tree from a result already received. A tree of a quarter of the size
// shows how the building grows. Needs the test server's KV_TEST_PG* variables.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QUuid>
#include <memory>
#include <string>

#include "db/kv_connection.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_query.h"

namespace bench_filetree {

// Times loading a file tree from a PostgreSQL server, as a whole and split into its statement and
// its building. The first benchmark to run fills the table with two generated trees, a large and a
// small one, each under a random user of its own; later ones share them, and they are deleted at
// exit. One plain libpq connection makes and removes the rows, while the measured code works
// through a separate connection object. Without a usable server each benchmark is skipped with the
// stored error.
constexpr int kRows = 50000;
constexpr int kSmallRows = kRows / 4;

void EnsureApplication() {
  // QCoreApplication keeps references to argc and argv, so they must live as long as the
  // application; static storage gives them that.
  static int argc = 1;
  static char name[] = "bench_filetree";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// The rows of one user: folder i > 0 lies in folder (i - 1) / 4, file j in folder j % folders.
std::string FillSQL(const std::string& user, int rows) {
  // One row in 25 is a folder: 50,000 rows give 2,000 folders and 48,000 files, 24 in each folder;
  // 12,500 rows give 500 folders, again with 24 files each. The small tree thus differs in size
  // but not in files per folder.
  const int folders = rows / 25;
  const std::string u = "'" + user + "'";
  // Ids are hashes of the user, a letter and the number, so a child computes its parent's id
  // without a lookup, and 'd' and 'f' keep folders and files apart. Folder 0 is the root, with a
  // null parent; folder 1999 reaches it through 499, 124, 30, 7 and 1, six steps. generate_series
  // includes its end, hence the - 1 in both bounds.
  return "INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, id_last_status, "
         "time_change_calc) "
         "SELECT md5(" +
         u + " || 'd' || i)::uuid, CASE WHEN i > 0 THEN md5(" + u + " || 'd' || ((i - 1) / 4))::uuid END, " + u +
         "::uuid, 'Папка ' || i, 0, NULL, NULL FROM generate_series(0, " + std::to_string(folders - 1) +
         ") i; "
         "INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, id_last_status, "
         "time_change_calc) "
         "SELECT md5(" +
         u + " || 'f' || j)::uuid, md5(" + u + " || 'd' || (j % " + std::to_string(folders) + "))::uuid, " + u +
         "::uuid, 'Расчёт ' || j, 1 + j % 9, CASE WHEN j % 7 = 0 THEN 2 END, "
         "localtimestamp FROM generate_series(0, " +
         std::to_string(rows - folders - 1) + ") j; ANALYZE sh_computing.tbl_kv_files;";
}

struct TBenchServer {
  PGconn* Conn = nullptr;
  std::unique_ptr<TkvConnection> Connection;
  std::string Users[2];
  bool Ready = false;
  QString Error;

  TBenchServer() {
    const QString host = qEnvironmentVariable("KV_TEST_PGHOST");
    if (host.isEmpty()) {
      Error = QStringLiteral("KV_TEST_PG* not set: start scripts/server.sh and export its env");
      return;
    }
    const QString port = qEnvironmentVariable("KV_TEST_PGPORT"), db = qEnvironmentVariable("KV_TEST_PGDATABASE"),
                  user = qEnvironmentVariable("KV_TEST_PGUSER"), password = qEnvironmentVariable("KV_TEST_PGPASSWORD");
    Conn = PQconnectdb(QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                           .arg(host, port, db, user, password)
                           .toUtf8()
                           .constData());
    if (PQstatus(Conn) != CONNECTION_OK) {
      Error = QString::fromUtf8(PQerrorMessage(Conn));
      return;
    }
    // User 0 gets the large tree and user 1 the small one; Table relies on this order. The id is
    // stored before the filling, so the destructor also covers a user whose filling failed.
    for (int i = 0; i < 2; ++i) {
      Users[i] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
      if (!Run(FillSQL(Users[i], i == 0 ? kRows : kSmallRows))) return;
    }
    Connection = std::make_unique<TkvConnection>();
    Connection->SetApplicationName(QStringLiteral("bench_filetree"));
    Connection->SetHost(host);
    Connection->SetPort(static_cast<uint16_t>(port.toInt()));
    Connection->SetDataBase(db);
    Connection->SetUserName(user);
    Connection->SetPassword(password);
    Ready = true;
  }

  ~TBenchServer() {
    // Conn is null only if the host was not set or libpq could not allocate it. A failed
    // connection still has an object that PQfinish must free, but its users are empty, so no
    // DELETE is sent.
    if (!Conn) return;
    for (const std::string& u : Users)
      if (!u.empty()) Run("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + u + "'");
    PQfinish(Conn);
  }

  bool Run(const std::string& sql) {
    // PQexec runs several statements in one string as a single transaction, so an error in
    // FillSQL's text leaves none of its rows behind.
    PGresult* r = PQexec(Conn, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    // The message belongs to the result, so it is copied before PQclear frees it.
    if (!ok) Error = QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    return ok;
  }

  std::unique_ptr<TkvDBFileTable> Table(int rows) {
    auto table = std::make_unique<TkvDBFileTable>();
    table->SetConnection(Connection.get());
    // Any size other than kRows selects the small tree's user.
    table->SetUserId(QString::fromStdString(Users[rows == kRows ? 0 : 1]));
    table->SetClientIP(QStringLiteral("127.0.0.1"));
    table->SetClusters(nullptr);
    return table;
  }
};

TBenchServer* Server(benchmark::State& state) {
  EnsureApplication();
  // Built at the first call, after the application, and therefore destroyed before it. A failed
  // setup is not tried again.
  static TBenchServer server;
  if (!server.Ready) state.SkipWithError(server.Error.toStdString().c_str());
  return server.Ready ? &server : nullptr;
}

void BM_FileTreeLoad(benchmark::State& state) {
  TBenchServer* server = Server(state);
  if (!server) return;
  auto table = server->Table(static_cast<int>(state.range(0)));
  for (auto _ : state) table->Load();
  // Checked after repeated loads into one table, so rows that piled up instead of being replaced
  // would also be reported.
  if (table->GetCount() != state.range(0)) state.SkipWithError("wrong row count");
  // Gives rows per second: a load that grows linearly shows about the same rate at both sizes.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FileTreeLoad)->Arg(kSmallRows)->Arg(kRows)->Unit(benchmark::kMillisecond);

// The statement alone: the server's work and the transfer of the rows.
void BM_FileTreeQuery(benchmark::State& state) {
  TBenchServer* server = Server(state);
  if (!server) return;
  // Supplies only the statement for its user; no tree is built in it.
  auto table = server->Table(static_cast<int>(state.range(0)));
  TkvQuery query(nullptr, server->Connection.get());
  for (auto _ : state) {
    query.SQL() = table->LoadSQL();
    query.Open();
  }
  if (query.RecordCount() != state.range(0)) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FileTreeQuery)->Arg(kSmallRows)->Arg(kRows)->Unit(benchmark::kMillisecond);

// Reading the received rows into files and building the tree, without the server.
void BM_FileTreeBuild(benchmark::State& state) {
  TBenchServer* server = Server(state);
  if (!server) return;
  auto table = server->Table(static_cast<int>(state.range(0)));
  TkvQuery query(nullptr, server->Connection.get());
  query.SQL() = table->LoadSQL();
  // Runs before the timed loop, so the server and the transfer stay out of the measurement. Every
  // iteration reads this same result again.
  query.Open();
  for (auto _ : state) table->ReadTree(query);
  if (table->GetCount() != state.range(0)) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FileTreeBuild)->Arg(kSmallRows)->Arg(kRows)->Unit(benchmark::kMillisecond);

}  // namespace bench_filetree

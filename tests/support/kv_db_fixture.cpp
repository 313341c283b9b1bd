/*
 * Turns the KV_TEST_* environment into connection parameters and opens libpq sessions as the
 * client role, the schema's owner or the administrator. SetUp opens the owner's session that
 * Scalar uses; AdminScalar opens its own on first use, and TearDown closes both. To act for a
 * user, BindSessionSQL first has RecordSessionKey store a key through the owner, then returns the
 * statement that presents it, so the key is recorded before a client session names it.
 */
#include "support/kv_db_fixture.h"

#include "support/kv_test_env.h"

#include <QUuid>

#include <mutex>

#include <unistd.h>

namespace kvtest {

namespace {
// Backslashes are doubled before quotes are escaped; the other way round, the backslash added for
// a quote would be doubled too. For example a'b\c becomes 'a\'b\\c', and an empty value becomes
// ''.
std::string Quote(const QString& v) {
  QString s = v;
  s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return "'" + s.toStdString() + "'";
}
}  // namespace

std::string DbParams::ConnInfo() const {
  return "host=" + Quote(Host) + " dbname=" + Quote(Database) + " user=" + Quote(User) +
         " password=" + Quote(Password) + " port=" + Quote(Port) + " connect_timeout=20";
}

DbParams DbParams::AsOwner() const {
  DbParams p = *this;
  const QString owner = qEnvironmentVariable("KV_TEST_PGOWNER");
  // Without an owner the client's user and password both stay, so the pair never mixes two roles.
  if (!owner.isEmpty()) {
    p.User = owner;
    p.Password = qEnvironmentVariable("KV_TEST_PGOWNERPASSWORD");
  }
  return p;
}

DbParams DbParams::AsAdmin() const {
  // Unlike AsOwner this has no fallback: an unset variable leaves User empty, which AdminScalar
  // checks before connecting.
  DbParams p = *this;
  p.User = qEnvironmentVariable("KV_TEST_PGADMIN");
  p.Password = qEnvironmentVariable("KV_TEST_PGADMINPASSWORD");
  return p;
}

DbParams TestDbParams() {
  DbParams p;
  p.Host = qEnvironmentVariable("KV_TEST_PGHOST");
  p.Port = qEnvironmentVariable("KV_TEST_PGPORT");
  p.Database = qEnvironmentVariable("KV_TEST_PGDATABASE");
  p.ClusterDatabase = qEnvironmentVariable("KV_TEST_PGDATABASE2");
  p.User = qEnvironmentVariable("KV_TEST_PGUSER");
  p.Password = qEnvironmentVariable("KV_TEST_PGPASSWORD");
  return p;
}

std::string RecordSessionKey(const std::string& userId) {
  if (userId.empty()) return std::string();
  // the owner's sessions, kept for the whole program (keys are recorded often): the main
  // database and the cluster database, where a login records its key too
  static std::mutex lock;
  static PGconn* owners[2] = {nullptr, nullptr};
  // Held to the end of the function, because a libpq connection must not be used by two threads at
  // once.
  std::lock_guard<std::mutex> guard(lock);
  const DbParams params = TestDbParams();
  if (!params.Valid()) return std::string();
  // Each Id128 text is 32 hex digits, so the key has 64 characters and none that need escaping
  // when BindSessionSQL puts it between quotes.
  const std::string key = QUuid::createUuid().toString(QUuid::Id128).toStdString() +
                          QUuid::createUuid().toString(QUuid::Id128).toStdString();
  const char* values[] = {key.c_str(), userId.c_str()};
  bool ok = true;
  for (int i = 0; i < 2; ++i) {
    DbParams where = params.AsOwner();
    if (i == 1) {
      // Leaving here keeps ok true: with no cluster database, the main one alone decides whether
      // the key counts as recorded.
      if (params.ClusterDatabase.isEmpty()) break;
      where.Database = params.ClusterDatabase;
    }
    PGconn*& owner = owners[i];
    if (!owner || PQstatus(owner) != CONNECTION_OK) {
      if (owner) PQfinish(owner);
      owner = PQconnectdb(where.ConnInfo().c_str());
    }
    // The table gets only the key's SHA-256 hash; the plain key goes back to the caller. An id
    // that is not a UUID fails the cast and so the insert.
    PGresult* res = PQexecParams(owner,
                                 "INSERT INTO sh_admin.tbl_kv_sessions (key_hash, id_user) "
                                 "VALUES (sha256(convert_to($1, 'UTF8')), $2::uuid)",
                                 2, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_COMMAND_OK) {
      ADD_FAILURE() << "recording a session key for " << userId << ": " << PQresultErrorMessage(res);
      ok = false;
    }
    PQclear(res);
  }
  return ok ? key : std::string();
}

std::string BindSessionSQL(const std::string& userId) {
  const std::string key = RecordSessionKey(userId);
  // The false argument makes both settings last for the session instead of ending with the
  // transaction.
  return "SELECT set_config('var.oper_id_user', '" + userId + "', false), set_config('var.oper_session_key', '" + key +
         "', false)";
}

void DbTest::BindSession(PGconn* conn, const std::string& userId) {
  PGresult* res = PQexec(conn, BindSessionSQL(userId).c_str());
  if (PQresultStatus(res) != PGRES_TUPLES_OK) ADD_FAILURE() << "binding to " << userId << ": " << PQresultErrorMessage(res);
  PQclear(res);
}

PGconn* DbTest::ClientSession(const std::string& userId) {
  PGconn* conn = PQconnectdb(FParams.ConnInfo().c_str());
  // EXPECT does not leave the function, so a session that failed to connect is returned too and
  // still has to be finished.
  EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  if (!userId.empty()) BindSession(conn, userId);
  return conn;
}

void DbTest::SetUp() {
  FParams = TestDbParams();
  if (!FParams.Valid()) {
    if (IsCI()) FAIL() << "CI=true but no test server (KV_TEST_PG* not set): run ./test.sh";
    GTEST_SKIP() << "no test server: run through ./test.sh";
  }
  FConn = PQconnectdb(FParams.AsOwner().ConnInfo().c_str());
  ASSERT_EQ(PQstatus(FConn), CONNECTION_OK) << PQerrorMessage(FConn);
}

std::string DbTest::AdminScalar(const std::string& sql) {
  if (!FAdmin) {
    const DbParams admin = FParams.AsAdmin();
    if (admin.User.isEmpty()) {
      ADD_FAILURE() << "no administrative login (KV_TEST_PGADMIN): run through ./test.sh";
      return std::string();
    }
    // A failed connection stays in FAdmin, so later calls report it again instead of reconnecting.
    FAdmin = PQconnectdb(admin.ConnInfo().c_str());
  }
  if (PQstatus(FAdmin) != CONNECTION_OK) {
    ADD_FAILURE() << "administrative login: " << PQerrorMessage(FAdmin);
    return std::string();
  }
  return Exec(FAdmin, sql);
}

std::string DbTest::OwnSchema(const std::string& prefix) {
  // The process id keeps parallel test processes apart: prefix "x" in process 4242 gives x_4242.
  // The name goes into the SQL unquoted, so the prefix must be a plain identifier.
  const std::string schema = prefix + "_" + std::to_string(getpid());
  const auto quoted = [](QString role) {
    return "\"" + role.replace(QLatin1Char('"'), QStringLiteral("\"\"")).toStdString() + "\"";
  };
  const std::string client = quoted(FParams.User);
  AdminScalar("SET client_min_messages = warning; DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " +
              schema + " AUTHORIZATION " + client + "; GRANT USAGE, CREATE ON SCHEMA " + schema + " TO " +
              quoted(FParams.AsOwner().User));
  // Default privileges cover only objects created afterwards by the role that sets them, so this
  // runs on the owner's connection before the test creates anything there.
  for (const char* kind : {"TABLES", "SEQUENCES", "FUNCTIONS", "TYPES"})
    Scalar("ALTER DEFAULT PRIVILEGES IN SCHEMA " + schema + " GRANT ALL ON " + kind + " TO " + client);
  FOwnSchemas.push_back(schema);
  return schema;
}

void DbTest::TearDown() {
  // the schema's owner drops what the raw connection made there too
  for (const std::string& schema : FOwnSchemas) AdminScalar("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
  FOwnSchemas.clear();
  // GoogleTest calls TearDown even when SetUp failed or skipped, so either connection may still be
  // null.
  if (FAdmin) PQfinish(FAdmin);
  FAdmin = nullptr;
  if (FConn) PQfinish(FConn);
  FConn = nullptr;
}

std::string DbTest::Scalar(const std::string& sql) { return Exec(FConn, sql); }

std::string DbTest::Exec(PGconn* conn, const std::string& sql) {
  PGresult* res = PQexec(conn, sql.c_str());
  const ExecStatusType st = PQresultStatus(res);
  std::string value;
  if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
    ADD_FAILURE() << sql << ": " << PQresultErrorMessage(res);
  } else if (st == PGRES_TUPLES_OK && PQntuples(res) > 0 && PQnfields(res) > 0) {
    // libpq returns an empty string for NULL, so NULL and no rows look the same to the caller.
    value = PQgetvalue(res, 0, 0);
  }
  PQclear(res);
  return value;
}

}  // namespace kvtest

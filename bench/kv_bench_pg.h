#pragma once

// The test server of ./test.sh and scripts/server.sh, as the server benches reach it.

#include <QString>
#include <cstdint>
#include <cstdio>
#include <libpq-fe.h>

namespace kvbench {

// A connection as the client role, or as the given role; nullptr without a test server.
inline PGconn* ConnectTestServer(const QString& user = qEnvironmentVariable("KV_TEST_PGUSER"),
                                 const QString& password = qEnvironmentVariable("KV_TEST_PGPASSWORD")) {
  const QString host = qEnvironmentVariable("KV_TEST_PGHOST");
  if (host.isEmpty()) return nullptr;
  PGconn* conn = PQconnectdb(QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                                 .arg(host, qEnvironmentVariable("KV_TEST_PGPORT"),
                                      qEnvironmentVariable("KV_TEST_PGDATABASE"), user, password)
                                 .toUtf8()
                                 .constData());
  if (PQstatus(conn) == CONNECTION_OK) return conn;
  PQfinish(conn);
  return nullptr;
}

// Runs a statement; a failure is printed.
inline bool ExecSql(PGconn* conn, const QString& sql) {
  PGresult* r = PQexec(conn, sql.toUtf8().constData());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
  PQclear(r);
  return ok;
}

// The program's connection to the same server as the client role.
template <class TConnection>
void SetTestServer(TConnection& connection) {
  connection.SetHost(qEnvironmentVariable("KV_TEST_PGHOST"));
  connection.SetPort(static_cast<uint16_t>(qEnvironmentVariable("KV_TEST_PGPORT").toInt()));
  connection.SetDataBase(qEnvironmentVariable("KV_TEST_PGDATABASE"));
  connection.SetUserName(qEnvironmentVariable("KV_TEST_PGUSER"));
  connection.SetPassword(qEnvironmentVariable("KV_TEST_PGPASSWORD"));
}

}  // namespace kvbench

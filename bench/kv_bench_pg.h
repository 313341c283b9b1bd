#pragma once

// The test server of ./test.sh and scripts/server.sh, as the server benches reach it.

#include <QString>
#include <QUuid>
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

// The statement that makes a client-role session act for the user: his id and a key
// recorded for him through the schema's owner, as his login would record one ("" when
// the owner cannot be reached).
inline QString BindUserSql(const QString& userId) {
  PGconn* owner =
      ConnectTestServer(qEnvironmentVariable("KV_TEST_PGOWNER"), qEnvironmentVariable("KV_TEST_PGOWNERPASSWORD"));
  if (!owner) return QString();
  const QString key = QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
  const bool ok = ExecSql(owner, QStringLiteral("INSERT INTO sh_admin.tbl_kv_sessions (key_hash, id_user) VALUES "
                                                "(sha256(convert_to('%1', 'UTF8')), '%2')")
                                     .arg(key, userId));
  PQfinish(owner);
  if (!ok) return QString();
  return QStringLiteral("SELECT set_config('var.oper_id_user', '%1', false), set_config('var.oper_session_key', "
                        "'%2', false);")
      .arg(userId, key);
}

// The program's connection to the same server as the client role, or as the given role.
template <class TConnection>
void SetTestServer(TConnection& connection, const QString& user = qEnvironmentVariable("KV_TEST_PGUSER"),
                   const QString& password = qEnvironmentVariable("KV_TEST_PGPASSWORD")) {
  connection.SetHost(qEnvironmentVariable("KV_TEST_PGHOST"));
  connection.SetPort(static_cast<uint16_t>(qEnvironmentVariable("KV_TEST_PGPORT").toInt()));
  connection.SetDataBase(qEnvironmentVariable("KV_TEST_PGDATABASE"));
  connection.SetUserName(user);
  connection.SetPassword(password);
}

}  // namespace kvbench

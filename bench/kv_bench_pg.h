#pragma once

// The test server of ./test.sh and scripts/server.sh, as the server benches reach it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <cstdio>
#include <memory>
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

// A key recorded for the user through the schema's owner, as his login would record one
// ("" when the owner cannot be reached).
inline QString RecordSessionKey(const QString& userId) {
  PGconn* owner =
      ConnectTestServer(qEnvironmentVariable("KV_TEST_PGOWNER"), qEnvironmentVariable("KV_TEST_PGOWNERPASSWORD"));
  if (!owner) return QString();
  const QString key = QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
  const bool ok = ExecSql(owner, QStringLiteral("INSERT INTO sh_admin.tbl_kv_sessions (key_hash, id_user) VALUES "
                                                "(sha256(convert_to('%1', 'UTF8')), '%2')")
                                     .arg(key, userId));
  PQfinish(owner);
  return ok ? key : QString();
}

// The statement that makes a client-role session act for the user with that key.
inline QString SessionSql(const QString& userId, const QString& key) {
  return QStringLiteral("SELECT set_config('var.oper_id_user', '%1', false), set_config('var.oper_session_key', "
                        "'%2', false);")
      .arg(userId, key);
}

// The statement that makes a client-role session act for the user: his id and a key
// recorded for him ("" when the owner cannot be reached).
inline QString BindUserSql(const QString& userId) {
  const QString key = RecordSessionKey(userId);
  return key.isEmpty() ? QString() : SessionSql(userId, key);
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

// A new user's session on the test server, as a server bench holds it: the schema owner's
// connection, the client role's one acting for the user, and a calculation id; what the
// user left there is deleted at the end.
struct TPgSession {
  PGconn* Owner = nullptr;
  PGconn* Plain = nullptr;
  QString User = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString Calc = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString Key;

  TPgSession() = default;
  TPgSession(const TPgSession&) = delete;
  TPgSession& operator=(const TPgSession&) = delete;

  // Connects both roles and binds the client one to a new user; `then` runs with the bind.
  bool OpenSession(const QString& then = QString()) {
    Plain = ConnectTestServer();
    Owner = ConnectTestServer(qEnvironmentVariable("KV_TEST_PGOWNER"), qEnvironmentVariable("KV_TEST_PGOWNERPASSWORD"));
    if (!Plain || !Owner) return false;
    Key = RecordSessionKey(User);
    return !Key.isEmpty() && ExecSql(Plain, SessionSql(User, Key) + then);
  }
  // The program's connection acting for the session's user.
  template <class TConnection>
  std::unique_ptr<TConnection> NewConnection(const QString& application) const {
    auto connection = std::make_unique<TConnection>();
    SetTestServer(*connection);
    connection->SetApplicationName(application);
    connection->SetSessionUser(User, Key);
    return connection;
  }
  // The calculation's address and id for the session's statements.
  QString UseCalcSql() const {
    return QStringLiteral(" SELECT set_config('var.id_calc', '%1', false), set_config('var.oper_ip', '127.0.0.1', false);")
        .arg(Calc);
  }
  // The calculation's file entry, as the program's first save of a new one makes it.
  bool AddCalcFile() const {
    return ExecSql(Plain, QStringLiteral("SELECT sh_computing.fn_kv_calc_file_save('%1', '127.0.0.1', '%2', "
                                         "NULL, 'bench', 8);")
                              .arg(User, Calc));
  }
  // psql running the commands as the client user acting for the session's user on the
  // calculation, or as the schema's owner; false when it failed.
  bool Psql(const QStringList& commands, bool asOwner = false) const {
    const QString user = qEnvironmentVariable(asOwner ? "KV_TEST_PGOWNER" : "KV_TEST_PGUSER");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"),
               qEnvironmentVariable(asOwner ? "KV_TEST_PGOWNERPASSWORD" : "KV_TEST_PGPASSWORD"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), qEnvironmentVariable("KV_TEST_PGHOST"),
                        QStringLiteral("-p"), qEnvironmentVariable("KV_TEST_PGPORT"), QStringLiteral("-U"), user,
                        QStringLiteral("-d"), qEnvironmentVariable("KV_TEST_PGDATABASE"), QStringLiteral("-v"),
                        QStringLiteral("ON_ERROR_STOP=1")};
    if (!asOwner) args << QStringLiteral("-c") << SessionSql(User, Key) + UseCalcSql();
    for (const QString& command : commands) args << QStringLiteral("-c") << command;
    p.start(QStringLiteral("psql"), args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }

  ~TPgSession() {
    if (Owner) {
      ExecSql(Owner, QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '%1'").arg(User));
      ExecSql(Owner, QStringLiteral("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '%1'").arg(User));
      PQfinish(Owner);
    }
    if (Plain) PQfinish(Plain);
  }
};

// A bench's one server fixture, opened on its first use; its Ready tells how that went.
template <class TFixture>
TFixture& OpenedOnce() {
  static TFixture fixture;
  static const bool opened = fixture.Open();
  (void)opened;
  return fixture;
}

}  // namespace kvbench

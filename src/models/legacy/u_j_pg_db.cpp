/*
 * Opens a fresh libpq connection for each statement, runs it and hands back a row set or null.
 * Settings are copied out under FLock before the network is used, so the lock is not held during a
 * connect or a query. open connects, runs the start-up statements and checks how the session reads
 * literals; when that set-up fails it cuts the session and stores the reason in gCut, where
 * error_message finds it by handle. Close handles through disconnect, which drops that record
 * before PQfinish frees the address.
 */
#include "models/legacy/u_j_pg_db.h"

#include <QHash>

#include <exception>

#include <sys/socket.h>

#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_servererror.h"
#include "models/legacy/u_j_functions.h"

Tj_pg_db* pg_db = nullptr;

namespace u_j_pg_db_impl {

// The column of `field` in the row, or -1 when either is not in the result.
int Column(const PGresult* result, const QString& field, int row) {
  // The row is tested before the name lookup, so an empty result gives -1 even for a known column.
  // PQfnumber folds the name like an SQL identifier: "Id" finds the column id, and a column really
  // named Id has to be asked for with its double quotes. With duplicate names the first match
  // wins.
  if (!result || row < 0 || row >= PQntuples(result)) return -1;
  return PQfnumber(result, field.toUtf8().constData());
}

// Why a session was cut after its start-up statements failed, by connection, with the
// message libpq gave when it saw the cut: that one stands while the connection is kept.
struct CutSession {
  QString reason;
  QString libpqText;
};
// Guards gCut, which is shared by every Tj_pg_db object and by the static error_message. It is
// separate from FLock, and the code here does not hold both at once; keep it so to avoid a lock
// order.
std::mutex gCutLock;
QHash<const PGconn*, CutSession> gCut;

void ForgetCut(const PGconn* handle) {
  std::lock_guard<std::mutex> guard(gCutLock);
  gCut.remove(handle);
}

// Ends a session whose set-up failed, so that PQstatus reports it bad: the caller's
// statements would run wrongly without the set-up. libpq sees the closed socket at once
// and closes its side; error_message then gives `reason`.
void CutSessionFor(PGconn* handle, const QString& reason) {
  ::shutdown(PQsocket(handle), SHUT_RDWR);
  PQconsumeInput(handle);
  std::lock_guard<std::mutex> guard(gCutLock);
  // The message is copied after PQconsumeInput, so it is the text libpq wrote on seeing the cut.
  // Once a later libpq call writes another text, the comparison in error_message fails and the
  // newer message is returned instead of the reason.
  gCut.insert(handle, CutSession{reason, QString::fromUtf8(PQerrorMessage(handle))});
}

const QString sNotConforming = QStringLiteral(
    "Сервер читает обратную косую черту в строковых константах SQL как знак экранирования "
    "(standard_conforming_strings = off), и тексты запросов были бы поняты неверно. "
    "Работа с сервером невозможна; обратитесь к администратору сервера.");

// What the session reads plain '' literals with, asked of the server itself: the value
// libpq keeps from the start-up report may be a pooler's.
bool ConformingStrings(PGconn* handle) {
  // Anything but a single row reading "on" counts as off, a failed SHOW included. A null result
  // needs no test of its own: PQresultStatus gives PGRES_FATAL_ERROR for it and PQclear accepts
  // it.
  PGresult* result = PQexec(handle, "SHOW standard_conforming_strings");
  const bool on = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
                  qstrcmp(PQgetvalue(result, 0, 0), "on") == 0;
  PQclear(result);
  return on;
}

}  // namespace u_j_pg_db_impl

Tj_pg_db::Tj_pg_db(QObject* owner) : QObject(owner) {}

// The global is cleared only by the object it points to, so destroying another instance leaves
// pg_db as it is.
Tj_pg_db::~Tj_pg_db() {
  if (pg_db == this) pg_db = nullptr;
}

QString Tj_pg_db::host() const {
  // The copy is made while the lock is held, so a worker never reads a string that a setter is
  // changing. FLock is not recursive: calling another accessor while holding it would deadlock.
  std::lock_guard<std::mutex> guard(FLock);
  return FHost;
}
void Tj_pg_db::set_host(const QString& value) {
  std::lock_guard<std::mutex> guard(FLock);
  FHost = value;
}
QString Tj_pg_db::dbname() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FDbName;
}
void Tj_pg_db::set_dbname(const QString& value) {
  std::lock_guard<std::mutex> guard(FLock);
  FDbName = value;
}
QString Tj_pg_db::user() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FUser;
}
void Tj_pg_db::set_user(const QString& value) {
  std::lock_guard<std::mutex> guard(FLock);
  FUser = value;
}
QString Tj_pg_db::password() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FPassword;
}
void Tj_pg_db::set_password(const QString& value) {
  std::lock_guard<std::mutex> guard(FLock);
  FPassword = value;
}
QString Tj_pg_db::port() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FPort;
}
void Tj_pg_db::set_port(const QString& value) {
  std::lock_guard<std::mutex> guard(FLock);
  FPort = value;
}
bool Tj_pg_db::retry() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRetry;
}
void Tj_pg_db::set_retry(bool value) {
  std::lock_guard<std::mutex> guard(FLock);
  FRetry = value;
}
int32_t Tj_pg_db::retry_pause() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRetryPause;
}
void Tj_pg_db::set_retry_pause(int32_t ms) {
  std::lock_guard<std::mutex> guard(FLock);
  // A negative pause is stored as 0, and pause(0) returns at once.
  FRetryPause = ms < 0 ? 0 : ms;
}
int32_t Tj_pg_db::retry_limit() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRetryLimit;
}
void Tj_pg_db::set_retry_limit(int32_t count) {
  std::lock_guard<std::mutex> guard(FLock);
  // With 0 the test attempt < FRetryLimit fails at attempt 0, which leaves a single try.
  FRetryLimit = count < 0 ? 0 : count;
}
bool Tj_pg_db::show_errors() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FShowErrors;
}
void Tj_pg_db::set_show_errors(bool value) {
  std::lock_guard<std::mutex> guard(FLock);
  FShowErrors = value;
}
QString Tj_pg_db::startup_sql() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FStartupSQL;
}
void Tj_pg_db::set_startup_sql(const QString& sql) {
  std::lock_guard<std::mutex> guard(FLock);
  FStartupSQL = sql;
}

QList<QByteArray> Tj_pg_db::startup_params() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FStartupParams;
}
void Tj_pg_db::set_startup_params(const QList<QByteArray>& params) {
  std::lock_guard<std::mutex> guard(FLock);
  FStartupParams = params;
}

QString Tj_pg_db::connect_text(const std::optional<Tj_pg_db_target>& target) const {
  // All five settings are copied under one hold of the lock; calling the getters one by one would
  // let a setter slip in between them.
  QString host, dbname, user, password, port;
  {
    std::lock_guard<std::mutex> guard(FLock);
    host = FHost;
    dbname = FDbName;
    user = FUser;
    password = FPassword;
    port = FPort;
  }
  // The user and password come from the object in every case. A target with just dbname set keeps
  // the object's host and port.
  if (target) {
    if (!target->host.isEmpty()) host = target->host;
    if (!target->dbname.isEmpty()) dbname = target->dbname;
    if (!target->port.isEmpty()) port = target->port;
  }
  return TkvConnection::ComposeConnectString(host, dbname, user, password, port) +
         TkvConnection::SessionConnectOptions(QString::fromLatin1(application_name));
}

// The report text is dropped here; the caller learns of a failed set-up from PQstatus and
// error_message.
PGconn* Tj_pg_db::connect(const std::optional<Tj_pg_db_target>& target) {
  QString startupError;
  return open(target, startupError);
}

// startupError is filled only when the connection opened and its set-up then failed. A plain
// connection failure leaves it empty, and execute_query relies on that difference to decide
// whether to retry.
PGconn* Tj_pg_db::open(const std::optional<Tj_pg_db_target>& target, QString& startupError) {
  startupError.clear();
  PGconn* handle = PQconnectdb(connect_text(target).toUtf8().constData());
  // a new connection may sit where a closed one was
  u_j_pg_db_impl::ForgetCut(handle);
  if (PQstatus(handle) != CONNECTION_OK) return handle;
  // A connection to another target skips the start-up statements but still goes through the
  // literal check below.
  const QString startup = target ? QString() : startup_sql();
  const QList<QByteArray> params = target ? QList<QByteArray>() : startup_params();
  QString reason;
  if (!startup.isEmpty()) {
    // Without parameters the text may hold several statements: PQexec returns the last result, or
    // the error that stopped the run.
    PGresult* result = params.isEmpty() ? execute_query_from_Connect(handle, startup)
                                        : TkvConnection::ExecParams(handle, startup, params);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      // The reason is taken from the result, then from the connection, then from the status name,
      // so it is never empty after a failure. An empty one would skip the cut below and let the
      // session pass as set up.
      reason = (result ? QString::fromUtf8(PQresultErrorMessage(result)) : QString()).trimmed();
      if (reason.isEmpty()) reason = error_message(handle).trimmed();
      if (reason.isEmpty())
        reason = QStringLiteral("Запрос не выполнен (%1)").arg(QString::fromUtf8(PQresStatus(status)));
      // The statement's text goes into the report only, without its bound parameters; the reason
      // kept for error_message leaves it out.
      startupError = reason + QStringLiteral("\na_query=") + startup + QLatin1Char('.');
    }
    PQclear(result);
  }
  // The connect options pin the setting, but a pooler or a SET (the start-up statements
  // included) can undo it; plain '' literals mean something else then.
  if (reason.isEmpty() && !u_j_pg_db_impl::ConformingStrings(handle))
    reason = startupError = u_j_pg_db_impl::sNotConforming;
  if (!reason.isEmpty()) u_j_pg_db_impl::CutSessionFor(handle, reason);
  return handle;
}

bool Tj_pg_db::disconnect(PGconn* handle) {
  if (!handle) return false;
  // This has to come before PQfinish: once the address is free, another thread's new connection
  // may get it, and that connection's record would be the one removed.
  u_j_pg_db_impl::ForgetCut(handle);
  PQfinish(handle);
  return true;
}

PGresult* Tj_pg_db::execute_query(const QString& sql) {
  const QString operation = QStringLiteral("execute_query");
  // With FRetryLimit at 3 the loop makes at most four tries, attempts 0 to 3, with three pauses
  // between them: 15 seconds at a pause of 5000 ms, besides the connecting itself.
  for (int32_t attempt = 0;; ++attempt) {
    PGconn* handle = nullptr;
    try {
      QString startupError;
      handle = open(std::nullopt, startupError);
      // Tested before PQstatus, because a cut session reports CONNECTION_BAD too and would
      // otherwise go into the retry branch.
      if (!startupError.isEmpty()) {
        // the session's set-up failed: sending it again would fail alike
        disconnect(handle);
        report(operation, startupError);
        return nullptr;
      }
      if (PQstatus(handle) != CONNECTION_OK) {
        // The message belongs to the handle, so it is read before disconnect frees it. Every
        // failed try is reported, the repeated ones too.
        report(operation, error_message(handle));
        disconnect(handle);
        // The catch block closes whatever handle holds; cleared here, an exception from the steps
        // up to the next try cannot close the connection twice.
        handle = nullptr;
        bool again;
        int32_t wait;
        {
          std::lock_guard<std::mutex> guard(FLock);
          again = FRetry && attempt < FRetryLimit;
          wait = FRetryPause;
        }
        if (!again) return nullptr;
        pause(wait);
        continue;
      }
      PGresult* result = execute_query_from_Connect(handle, sql);
      // A SELECT that matches nothing is still PGRES_TUPLES_OK, so the caller gets a result of
      // zero rows, not null.
      if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        disconnect(handle);
        return result;
      }
      // The server had the statement: it may have run (an INSERT answers without rows),
      // so it is never sent again.
      QString text = result ? QString::fromUtf8(PQresultErrorMessage(result)) : QString();
      if (text.isEmpty()) text = error_message(handle);
      // This is where a statement that succeeds without rows ends up: its status is
      // PGRES_COMMAND_OK and there is no error text, so the status name is reported and the caller
      // gets null.
      if (text.isEmpty())
        text = QStringLiteral("Запрос не вернул набор строк (%1)").arg(QString::fromUtf8(PQresStatus(PQresultStatus(result))));
      else if (PQresultStatus(result) == PGRES_FATAL_ERROR)
        text = KvServerErrorText(result, handle, text.trimmed());
      PQclear(result);
      disconnect(handle);
      report(operation, text.trimmed() + QStringLiteral("\na_query=") + sql + QLatin1Char('.'));
      return nullptr;
    } catch (const std::exception& e) {
      disconnect(handle);
      report(operation, QString::fromUtf8(e.what()));
      return nullptr;
    }
  }
}

PGresult* Tj_pg_db::execute_query_from_Connect(PGconn* handle, const QString& sql) {
  return PQexec(handle, sql.toUtf8().constData());
}

QString Tj_pg_db::get_value(const PGresult* result, const QString& field, int row) {
  const int column = u_j_pg_db_impl::Column(result, field, row);
  if (column < 0 || PQgetisnull(result, row, column)) return QString();
  return ServerText(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

bool Tj_pg_db::get_bool(const PGresult* result, const QString& field, int row) {
  const int column = u_j_pg_db_impl::Column(result, field, row);
  if (column < 0 || PQgetisnull(result, row, column)) return false;
  // In text format the server sends a boolean as a single "t" or "f". A text column holding "true"
  // therefore gives false.
  return PQgetlength(result, row, column) == 1 && PQgetvalue(result, row, column)[0] == 't';
}

bool Tj_pg_db::is_null(const PGresult* result, const QString& field, int row) {
  const int column = u_j_pg_db_impl::Column(result, field, row);
  return column < 0 || PQgetisnull(result, row, column);
}

QString Tj_pg_db::get_field_name(const PGresult* result, int column) {
  if (!result || column < 0 || column >= PQnfields(result)) return QString();
  return ServerText(PQfname(result, column));
}

QString Tj_pg_db::error_message(const PGconn* handle) {
  if (!handle) return QString();
  const QString text = ServerText(PQerrorMessage(handle));
  if (PQstatus(handle) == CONNECTION_BAD) {
    std::lock_guard<std::mutex> guard(u_j_pg_db_impl::gCutLock);
    const auto cut = u_j_pg_db_impl::gCut.constFind(handle);
    if (cut != u_j_pg_db_impl::gCut.constEnd() && cut->libpqText == QString::fromUtf8(PQerrorMessage(handle)))
      return cut->reason;
  }
  return text;
}

void Tj_pg_db::report(const QString& operation, const QString& text) const {
  if (!show_errors()) return;
  show_legacy_error(operation + QStringLiteral(":\n") + text.trimmed());
}

void Tj_pg_db::pause(int32_t ms) {
  if (ms <= 0) return;
  // The condition never holds, so the time limit alone ends the wait.
  WaitServing([] { return false; }, ms);
}

void Tj_ds_pg::clear() {
  // The counts are kept apart from the vectors, so they are reset together with them.
  records.clear();
  field_names.clear();
  field_captions.clear();
  record_count = 0;
  field_count = 0;
}

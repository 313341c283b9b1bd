#include "admin/kv_readonlysql.h"

#include <poll.h>

#include <cerrno>

#include <libpq-fe.h>

#include <exception>
#include <memory>

#include "core/kv_sharedtexts.h"
#include "core/kv_threadid.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "platform/sysutils.h"

namespace kv_readonlysql_impl {

// SQLSTATEs the texts are chosen by.
constexpr const char* StateQueryCanceled = "57014";
constexpr const char* StateReadOnly = "25006";
constexpr const char* StateSyntax = "42601";

constexpr int PollMs = 50;

struct TResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using TResult = std::unique_ptr<PGresult, TResultDeleter>;

QString ErrorText(const PGresult* r, PGconn* conn) {
  const char* text = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
  return QString::fromUtf8(text).trimmed();
}

QString State(const PGresult* r) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return state ? QString::fromLatin1(state) : QString();
}

// Our own statements (transaction bracket): false with the error kept.
bool RunPlain(PGconn* conn, const char* sql, QString& error) {
  TResult r(PQexec(conn, sql));
  const ExecStatusType status = PQresultStatus(r.get());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  error = ErrorText(r.get(), conn);
  return false;
}

// Ends a run: its transaction, and whatever a statement leaves on the session beyond it
// (advisory locks, prepared statements, settings). DISCARD ALL also drops the session
// user, so the handle is given him again at once. Failures are not the run's result.
void EndRun(TkvConnection* connection, PGconn* conn) {
  QString ignored;
  RunPlain(conn, "ROLLBACK", ignored);
  RunPlain(conn, "DISCARD ALL", ignored);
  TkvConnection::ExecSessionUser(conn, connection->SessionUser(), connection->SessionKey());
}

// Waits for the whole answer, cancelling once when asked to; false when the connection broke.
bool WaitForAnswer(TkvConnection* connection, PGconn* conn, const std::atomic<bool>& cancel, bool& cancelSent) {
  while (PQisBusy(conn)) {
    if (cancel.load() && !cancelSent) {
      connection->CancelQuery(KvCurrentThreadId());
      cancelSent = true;
    }
    pollfd fd{PQsocket(conn), POLLIN, 0};
    if (fd.fd < 0) return false;
    if (::poll(&fd, 1, PollMs) < 0 && errno != EINTR) return false;
    if (!PQconsumeInput(conn)) return false;
  }
  return true;
}

void ReadRows(const PGresult* r, TkvReadOnlySQLResult& result) {
  const int columns = PQnfields(r);
  const int rows = PQntuples(r);
  for (int c = 0; c < columns; ++c) {
    result.Names << QString::fromUtf8(PQfname(r, c));
    result.Types.push_back(PgTypeToFieldType(PQftype(r, c)));
  }
  result.Rows.reserve(static_cast<size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    QStringList cells;
    cells.reserve(columns);
    for (int c = 0; c < columns; ++c)
      cells << (PQgetisnull(r, row, c) ? QString() : QString::fromUtf8(PQgetvalue(r, row, c), PQgetlength(r, row, c)));
    result.Rows.push_back(std::move(cells));
  }
}

QString MessageOf(const QString& state, const QString& server, int timeoutMs, TkvConnection* connection) {
  using namespace kvreadonlysql;
  if (state == QLatin1String(StateReadOnly)) return sReadOnly;
  // the server's words differ by its language; the state alone is any syntax error
  if (state == QLatin1String(StateSyntax) &&
      (server.contains(QLatin1String("multiple commands")) || server.contains(QStringLiteral("несколько команд"))))
    return sOneStatement;
  if (state == QLatin1String(StateQueryCanceled)) return sTimedOut.arg((timeoutMs + 999) / 1000);
  return sQueryFailed.arg(connection->MapErrorText(server));
}

void Run(TkvConnection* connection, const QString& sql, int timeoutMs, const std::atomic<bool>& cancel,
         TkvReadOnlySQLResult& result) {
  if (sql.trimmed().isEmpty()) {
    result.Error = kvreadonlysql::sEmptyText;
    return;
  }
  // silent: a failure is ours to tell, and the connection's handlers belong to the window's thread
  if (!connection->Connect(true, TkvConnection::DefaultLifetime, false, nullptr)) {
    result.Error = kvsNoDatabaseConnection;
    return;
  }
  TkvHandleGuard guard(connection, nullptr, false);
  PGconn* conn = guard.Conn();
  if (!conn) {
    result.Error = kvsNoDatabaseConnection;
    return;
  }
  const QByteArray bracket = "BEGIN READ ONLY; SET LOCAL statement_timeout = " + QByteArray::number(timeoutMs);
  if (!RunPlain(conn, bracket.constData(), result.Error)) {
    EndRun(connection, conn);
    return;
  }
  bool cancelSent = false, copy = false;
  QString server, state;
  // the extended protocol: one statement, no parameters, text results
  const QByteArray text = sql.toUtf8();
  if (cancel.load()) {
    result.Cancelled = true;
  } else if (!PQsendQueryParams(conn, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) ||
             !WaitForAnswer(connection, conn, cancel, cancelSent)) {
    server = ErrorText(nullptr, conn);
  } else {
    while (PGresult* raw = PQgetResult(conn)) {
      TResult r(raw);
      const ExecStatusType status = PQresultStatus(raw);
      if (status == PGRES_TUPLES_OK && result.Names.isEmpty() && server.isEmpty()) {
        ReadRows(raw, result);
      } else if (status == PGRES_FATAL_ERROR && server.isEmpty()) {
        server = ErrorText(raw, conn);
        state = State(raw);
      } else if (status == PGRES_COPY_IN) {
        // it would wait for data the tab never sends
        PQputCopyEnd(conn, "COPY");
        copy = true;
      } else if (status == PGRES_COPY_OUT) {
        char* buffer = nullptr;
        while (PQgetCopyData(conn, &buffer, 0) > 0) PQfreemem(buffer);
        copy = true;
      }
    }
  }
  EndRun(connection, conn);
  // asked to cancel: whatever came back (the server's cancel error most often) is not shown
  const bool cancelled = cancelSent || cancel.load();
  if (cancelled || copy || !server.isEmpty()) {
    result.Names.clear();
    result.Types.clear();
    result.Rows.clear();
  }
  if (cancelled) {
    result.Cancelled = true;
  } else if (copy) {
    result.Error = kvreadonlysql::sNoCopy;
  } else if (!server.isEmpty()) {
    result.TimedOut = state == QLatin1String(StateQueryCanceled);
    result.Error = MessageOf(state, server, timeoutMs, connection);
  }
}

}  // namespace kv_readonlysql_impl

void KvRunReadOnlySQL(TkvConnection* connection, const QString& sql, int timeoutMs, const std::atomic<bool>& cancel,
                      TkvReadOnlySQLResult& result) {
  result = TkvReadOnlySQLResult();
  if (!connection) {
    result.Error = kvsNoDatabaseConnection;
    return;
  }
  try {
    kv_readonlysql_impl::Run(connection, sql, timeoutMs, cancel, result);
  } catch (const std::exception& e) {
    result.Error = ExceptionMessage(e);
  }
}

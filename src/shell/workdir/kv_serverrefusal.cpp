/*
 * Turns a failed server operation into the text its user reads and keeps the technical details in
 * the log. KvRunServerStep gathers the statements of a step through the thread's query hook and on
 * a failure hands them to KvServerFailureText, which writes the log record and lets the
 * connection's error table decide which text is shown. KvLegacyScalar stands apart: it fetches one
 * value over a libpq connection it opens and closes itself.
 */
#include "shell/workdir/kv_serverrefusal.h"

#include <QScopeGuard>
#include <QStringList>

#include <libpq-fe.h>

#include "core/kv_application.h"
#include "core/kv_exception.h"
#include "core/kv_log.h"
#include "db/kv_connection.h"
#include "db/kv_useraccess.h"
#include "models/legacy/u_j_pg_db.h"

namespace kv_serverrefusal_impl {

// The connection's text when the message carries a registered code; empty otherwise.
QString RefusalText(const QString& message) {
  TkvApplication* app = KvApplicationIfExists();
  const TkvConnection* connection = app ? app->Connection() : nullptr;
  if (!connection || message.isEmpty()) return QString();
  const QString mapped = connection->MapErrorText(message);
  // A text the table changes held a registered code. An unchanged one is either unknown or mapped
  // earlier, which the loop below tells apart.
  if (mapped != message) return mapped;
  // a query of the connection has put it through the table already
  for (const auto& entry : KvServerErrorTexts())
    if (connection->MapErrorText(entry.first) == message) return message;
  return QString();
}

}  // namespace kv_serverrefusal_impl

QString KvServerFailureText(const QString& lead, const QString& message, const QString& sql, const QString& support) {
  if (TkvLog* log = KvLog()) log->Write(QString(), lead.trimmed(), sql, message);
  const QString refusal = kv_serverrefusal_impl::RefusalText(message);
  return refusal.isEmpty() ? lead + message + support : lead + refusal;
}

void KvRunServerStep(const QString& lead, const QString& support, const std::function<void()>& step,
                     const QString& sql) {
  QStringList statements;
  if (!sql.isEmpty()) statements << sql;
  TkvConnection::TkvQueryLog previous;
  // `previous` is captured by reference because it is filled only when this call returns; the hook
  // passes each query on, so an outer step still collects it.
  previous = TkvConnection::SetThreadLogQuery([&statements, &previous](TkvCustomQuery* query, const QString& text) {
    statements << text;
    if (previous) previous(query, text);
  });
  const auto restore = qScopeGuard([&previous] { TkvConnection::SetThreadLogQuery(previous); });
  try {
    step();
  } catch (const std::exception& e) {
    throw Exception(KvServerFailureText(lead, ExceptionMessage(e), statements.join(QLatin1Char('\n')), support));
  }
}

QString KvLegacyScalar(const QString& sql, const QString& column) {
  if (!pg_db) throw Exception(QStringLiteral("Нет подключения к базе данных."));
  PGconn* connection = pg_db->connect();
  const auto close = qScopeGuard([connection] { pg_db->disconnect(connection); });
  PGresult* result = pg_db->execute_query_from_Connect(connection, sql);
  // Declared after `close`, so the result is cleared before the connection is given back.
  const auto clear = qScopeGuard([result] { PQclear(result); });
  if (PQresultStatus(result) != PGRES_TUPLES_OK) {
    QString text = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)).trimmed();
    if (text.isEmpty()) text = Tj_pg_db::error_message(connection).trimmed();
    throw Exception(text);
  }
  if (PQntuples(result) < 1 || Tj_pg_db::is_null(result, column, 0)) return QString();
  return Tj_pg_db::get_value(result, column, 0);
}

/*
 * Builds the report-order statements and carries any statement to the server and back on a
 * connection opened for that one call. A run connects, executes, passes an accepted answer to the
 * callback while the result is still alive, then frees the result and the connection. The text
 * builders and the column reader touch no connection, so a caller builds the SQL first, hands it
 * to the run and reads rows inside the callback. Failures end in a message and a false return, not
 * an exception.
 */
#include "models/common/kv_modelorders.h"

#include "calc/kv_reportorders.h"
#include "models/legacy/u_j_functions.h"
#include "platform/sysutils.h"

namespace {

// Frees the answer and the connection however the run ends.
struct TLegacySession {
  // Must be set before Handle, since the destructor disconnects through it.
  Tj_pg_db* Db = nullptr;
  PGconn* Handle = nullptr;
  PGresult* Result = nullptr;
  ~TLegacySession() {
    if (Result) PQclear(Result);
    if (Handle) Db->disconnect(Handle);
  }
};

void show_box(const QString& text) { show_legacy_error(text); }

}  // namespace

bool kv_legacy_run(Tj_pg_db* db, const QString& sql, TkvRunAccept accept,
                   const std::function<void(const PGresult*)>& on_result, const TkvLegacyShow& refused,
                   bool rollback) {
  // The conditional yields a temporary copy; binding it to a const reference keeps it alive until
  // the function returns.
  const TkvLegacyShow& show = refused ? refused : TkvLegacyShow(show_box);
  if (!db) {
    show_legacy_error(QStringLiteral("Нет подключения к базе данных."));
    return false;
  }
  QString failure;
  try {
    TLegacySession session;
    session.Db = db;
    session.Handle = db->connect();
    if (PQstatus(session.Handle) != CONNECTION_OK) {
      // The text is taken before the disconnect because libpq's message belongs to the connection.
      // Clearing Handle then stops the destructor from disconnecting a second time.
      const QString text = Tj_pg_db::error_message(session.Handle);
      db->disconnect(session.Handle);
      session.Handle = nullptr;
      show_legacy_error(text);
      return false;
    }
    session.Result = db->execute_query_from_Connect(session.Handle, sql);
    const ExecStatusType status = PQresultStatus(session.Result);
    // An answer with zero rows still has PGRES_TUPLES_OK and is accepted; under Tuples, a command
    // that returns no row set counts as refused.
    const bool accepted =
        status == PGRES_TUPLES_OK || (accept == TkvRunAccept::TuplesOrCommand && status == PGRES_COMMAND_OK);
    if (accepted) {
      // Runs inside the try: an exception here unwinds the session first, so result and connection
      // are released before the message is shown.
      if (on_result) on_result(session.Result);
      return true;
    }
    // Read before the ROLLBACK, whose own outcome would replace the connection's error text.
    failure = Tj_pg_db::error_message(session.Handle);
    if (rollback) PQclear(db->execute_query_from_Connect(session.Handle, QStringLiteral("ROLLBACK")));
  } catch (const std::exception& e) {
    failure = ExceptionMessage(e);
  }
  // Stands outside the session's scope, so no connection is held open while the user reads the
  // message.
  show(failure);
  return false;
}

bool kv_legacy_run(Tj_pg_db* db, const QString& sql, TkvRunAccept accept,
                   const std::function<void(const PGresult*)>& on_result) {
  return kv_legacy_run(db, sql, accept, on_result, TkvLegacyShow());
}

QString kv_legacy_run_id(Tj_pg_db* db, const QString& sql, const TkvLegacyShow& refused) {
  QString id;
  // The callback fills the local id by reference, which works because it runs before this call
  // returns. A command answer has no rows and leaves the id empty.
  kv_legacy_run(
      db, sql, TkvRunAccept::TuplesOrCommand,
      [&id](const PGresult* result) {
        if (PQntuples(result) > 0 && !Tj_pg_db::is_null(result, QStringLiteral("id"), 0))
          id = Tj_pg_db::get_value(result, QStringLiteral("id"), 0);
      },
      refused);
  return id;
}

namespace kv_orders {

// The e-mail flag changes only the text of the ready status.
QString status_text(const QString& status, bool send_email) {
  if (status == TkvReport::StatusStart) return QStringLiteral("Поставлен на подготовку");
  if (status == TkvReport::StatusBusy) return QStringLiteral("Идет создание отчёта");
  if (status == TkvReport::StatusError) return QStringLiteral("Произошла ошибка при подготовке");
  if (status == TkvReport::StatusReady)
    return send_email ? QStringLiteral("Отчёт создан и высылается на Ваш E-mail") : QStringLiteral("Отчёт создан");
  if (status == TkvReport::StatusSent) return QStringLiteral("Отчёт создан и отправлен на Ваш E-mail");
  return QString();
}

QString select_sql(const QString& calc_id) {
  return QStringLiteral("SELECT * FROM sh_systems.fnw_files_report_options_s(") + sql_id(calc_id) +
         QStringLiteral(");");
}

// A calculation at the top of the tree has no folder: NULL, which the server reads as
// the calculation's own, where '' is no uuid at all.
QString insert_sql(const QString& calc_id, const QString& file_type, const QString& options_xml,
                   const QString& id_parent, const QString& filename, bool send_email) {
  // The argument order is the server function's: user, address, calculation, file type, options,
  // status, folder, file name, e-mail flag. A new order goes in with StatusStart.
  const QChar comma = QLatin1Char(',');
  return QStringLiteral("SELECT sh_systems.fn_files_report_options_i(") + sql_id(id_user) + comma + sql_id(ip) +
         comma + sql_id(calc_id) + comma + sql_id(file_type) + comma + sql_text(options_xml) + comma +
         sql_id(TkvReport::StatusStart) + comma +
         (id_parent.isEmpty() ? QStringLiteral("NULL") : sql_id(id_parent)) + comma + sql_text(filename) + comma +
         bool_to_str(send_email) + QStringLiteral(");");
}

QString delete_sql(const QString& order_id) {
  const QChar comma = QLatin1Char(',');
  return QStringLiteral("SELECT sh_systems.fn_files_report_options_d(") + sql_id(id_user) + comma + sql_id(ip) +
         comma + sql_id(order_id) + QStringLiteral(");");
}

QString too_many_text() {
  return QStringLiteral("В действие отказано! Для одного расчёта можно заказать не более %1 отчётов. "
                        "Удалите ненужный отчёт и повторите попытку.")
      .arg(max_count_files_report_options);
}

// The flag separates NULL from an empty text, which both come back as an empty string.
QString column(const PGresult* result, const char* name, int row, bool& is_null) {
  const QString field = QLatin1String(name);
  is_null = Tj_pg_db::is_null(result, field, row);
  return is_null ? QString() : Tj_pg_db::get_value(result, field, row);
}

}  // namespace kv_orders

#pragma once
// Report orders of the older fire models and the one road their server statements take.
// An order is a row of sh_systems' report-order table: the client inserts it with status
// START and reads the orders back; the server moves the status on. The order records of
// the models share their field names (id, data, status, filename, filepath, send_email,
// size, generation_time, oper_date, status_text) and differ only in the parsed options.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include <libpq-fe.h>

#include "models/common/kv_modelfields.h"
#include "models/common/kv_modelrecords.h"
#include "models/legacy/u_j_pg_db.h"

// How a statement's failure reaches the user: the server's text (or an exception's
// message) goes to `refused`; a connection that cannot be opened always shows in the
// legacy error box.
using TkvLegacyShow = std::function<void(const QString& text)>;

enum class TkvRunAccept : uint8_t { Tuples, TuplesOrCommand };

// Opens a connection of `db`, runs the text and hands an accepted answer to `on_result`
// (may be empty; what it raises is shown like a refusal). With `rollback` a refused
// text is followed by ROLLBACK on the same connection. The answer and the connection are
// released in every case; false after the failure has been shown.
bool kv_legacy_run(Tj_pg_db* db, const QString& sql, TkvRunAccept accept,
                   const std::function<void(const PGresult*)>& on_result, const TkvLegacyShow& refused,
                   bool rollback = false);
// kv_legacy_run with every failure in the legacy error box.
bool kv_legacy_run(Tj_pg_db* db, const QString& sql, TkvRunAccept accept,
                   const std::function<void(const PGresult*)>& on_result = {});
// The value of column "id" in row 0 of an accepted answer; empty for NULL (no message)
// and after a failure (shown).
QString kv_legacy_run_id(Tj_pg_db* db, const QString& sql, const TkvLegacyShow& refused);

namespace kv_orders {

// The Russian text of an order's status (TkvReport's status names); empty for others.
QString status_text(const QString& status, bool send_email);

// Statements; every value a literal of its own.
QString select_sql(const QString& calc_id);
QString insert_sql(const QString& calc_id, const QString& file_type, const QString& options_xml,
                   const QString& id_parent, const QString& filename, bool send_email);
QString delete_sql(const QString& order_id);

// "В действие отказано! ..." when the calculation holds the most orders it may.
QString too_many_text();

// One column's text and whether it is NULL (or missing).
QString column(const PGresult* result, const char* name, int row, bool& is_null);

}  // namespace kv_orders

// The answer's rows as orders: all of them or, when a row does not convert (a size that
// is no number), none: the conversion error passes and `orders` stays as it was.
// `parse(order)` fills the order's options from its data.
template <class Order, class Parse>
void kv_read_orders(const PGresult* result, TkvRecordArray<Order>& orders, Parse&& parse) {
  using namespace kv_orders;
  TkvRecordArray<Order> rows;
  const int n = result ? PQntuples(result) : 0;
  rows.reserve(n);
  for (int i = 0; i < n; ++i) {
    Order& order = rows[rows.add(1)];
    bool is_null = false;
    order.id = column(result, "id", i, is_null);
    order.data = column(result, "data", i, is_null);
    order.status = column(result, "status", i, is_null);
    order.filename = column(result, "filename", i, is_null);
    order.filepath = column(result, "filepath", i, is_null);
    order.send_email = column(result, "send_email", i, is_null) == QLatin1String("t");
    QString text = column(result, "size", i, is_null);
    order.size = kv_fields::truncate_int(kv_fields::read_real(text, is_null, -1.0));
    text = column(result, "generation_time", i, is_null);
    order.generation_time = kv_fields::truncate_int(kv_fields::read_real(text, is_null, -1.0));
    order.oper_date = column(result, "oper_date", i, is_null).left(19);
    order.status_text = status_text(order.status, order.send_email);
    parse(order);
  }
  orders = std::move(rows);
}

/*
 * Keeps an in-memory list of a database catalogue and changes it through server functions, never
 * by editing the list in place. Inserts and updates run through write_record, which takes the id
 * from the answer, reloads the whole list and finds the record again by that id. A removal reloads
 * too, but reads nothing from its answer. Since a load rebuilds the list, indexes, record numbers
 * and references into items do not outlive a write.
 */
#include "models/legacy/u_j_combustible_substances.h"

#include "models/legacy/u_j_functions.h"
#include "platform/sysutils.h"

Raraduru_combustible_substances* combustible_substances = nullptr;

namespace u_j_combustible_substances_impl {

// name, the eight numbers and the description as both write functions take them
// after their leading arguments; a liquid's speed goes as -1.
QString RecordValues(const _RARADURU_COMBUSTIBLE_SUBSTANCE_& r) {
  const QChar comma = QLatin1Char(',');
  // The arguments are positional, so this order must match the parameters of both server
  // functions; a new field has to be added on both sides together.
  return sql_text(r.name) + comma + float_to_sql(r.q) + comma +
         (r.lin_speed < 0 ? QStringLiteral("-1") : float_to_sql(r.lin_speed)) + comma + float_to_sql(r.psi_ud) +
         comma + float_to_sql(r.dm) + comma + float_to_sql(r.l_o2) + comma + float_to_sql(r.l_co) + comma +
         float_to_sql(r.l_co2) + comma + float_to_sql(r.l_hcl) + comma + sql_text(r.description);
}

// A number column of the answer: the marker for NULL and for a text no double of the
// older units can hold (the server's NaN or Infinity).
double NumberValue(const PGresult* result, const char* field, int row) {
  const QString name = QString::fromLatin1(field);
  if (Tj_pg_db::is_null(result, name, row)) return legacy_null_double;
  try {
    // A failed conversion is caught for the single field, so one unreadable number does not cost
    // the row or the rest of the list.
    return str_to_float(Tj_pg_db::get_value(result, name, row));
  } catch (const EConvertError&) {
    return legacy_null_double;
  }
}

}  // namespace u_j_combustible_substances_impl

QString Raraduru_combustible_substances::load_sql() {
  // The settings travel ahead of the SELECT in the same text, so they are in force when the view
  // is read. The ORDER BY decides the record numbers.
  return QStringLiteral("SET var.oper_id_user = ") + sql_id(id_user) +
         QStringLiteral(";SET var.oper_key_ff = 'FF_REFERENCE';"
                        "SELECT * FROM sh_computing.vw_combustible_substance_c ORDER BY name;");
}

QString Raraduru_combustible_substances::insert_sql(const _RARADURU_COMBUSTIBLE_SUBSTANCE_& record) {
  using namespace u_j_combustible_substances_impl;
  // The alias matters: write_record looks the new id up by the column name "id".
  return QStringLiteral("SELECT sh_computing.fn_combustible_substance_i(") + sql_id(id_user) + QLatin1Char(',') +
         sql_text(ip) + QLatin1Char(',') + RecordValues(record) + QStringLiteral(") AS id;");
}

QString Raraduru_combustible_substances::update_sql(const _RARADURU_COMBUSTIBLE_SUBSTANCE_& record) {
  using namespace u_j_combustible_substances_impl;
  // Unlike the insert, the record's id goes between the address and the values.
  return QStringLiteral("SELECT sh_computing.fn_combustible_substance_u(") + sql_id(id_user) + QLatin1Char(',') +
         sql_text(ip) + QLatin1Char(',') + sql_id(record.id) + QLatin1Char(',') + RecordValues(record) +
         QStringLiteral(") AS id;");
}

QString Raraduru_combustible_substances::remove_sql(const QString& id) {
  using namespace u_j_combustible_substances_impl;
  return QStringLiteral("SELECT sh_computing.fn_combustible_substance_d(") + sql_id(id_user) + QLatin1Char(',') +
         sql_text(ip) + QLatin1Char(',') + sql_id(id) + QStringLiteral(");");
}

bool Raraduru_combustible_substances::load() {
  using namespace u_j_combustible_substances_impl;
  clear();
  // The numbering restarts here and not in clear(), which leaves next_number alone.
  next_number = 0;
  Tj_pg_db* database = db.data();
  if (!database) return false;
  PGresult* result = database->execute_query(load_sql());
  // A failed query counts as zero rows, so it takes the same path as an empty answer, and PQclear
  // accepts its null pointer.
  const int rows = result ? PQntuples(result) : 0;
  items.reserve(rows);
  for (int row = 0; row < rows; ++row) {
    _RARADURU_COMBUSTIBLE_SUBSTANCE_ r;
    r.id = Tj_pg_db::get_value(result, QStringLiteral("id"), row);
    r.name = Tj_pg_db::get_value(result, QStringLiteral("name"), row);
    r.description = Tj_pg_db::get_value(result, QStringLiteral("description"), row);
    r.q = NumberValue(result, "q", row);
    r.lin_speed = NumberValue(result, "lin_speed", row);
    r.psi_ud = NumberValue(result, "psi_ud", row);
    r.dm = NumberValue(result, "dm", row);
    r.l_o2 = NumberValue(result, "l_o2", row);
    r.l_co = NumberValue(result, "l_co", row);
    r.l_co2 = NumberValue(result, "l_co2", row);
    r.l_hcl = NumberValue(result, "l_hcl", row);
    // The marker for NULL is negative as well, so a missing speed and a stored -3 both end up as
    // -1.
    if (r.lin_speed < 0) r.lin_speed = -1;
    r.write = Tj_pg_db::get_bool(result, QStringLiteral("write"), row);
    // After a load the number equals the index: three rows get 0, 1 and 2, and next_number is left
    // at 3.
    r.number = next_number++;
    items.push_back(std::move(r));
  }
  item_count = int32_t(items.size());
  const bool answered = result != nullptr;
  PQclear(result);
  // When the counter wraps from 4294967295 to 0 it steps on to 1, because 0 means that nothing was
  // loaded yet.
  if (++load_time == 0) ++load_time;
  return answered;
}

void Raraduru_combustible_substances::clear() {
  items.clear();
  item_count = 0;
  current = -1;
}

// The searches run up to item_count, not items.size(), so code that changes items must keep the
// two equal.
int Raraduru_combustible_substances::index_of_id(const QString& id) const {
  for (int i = 0; i < item_count; ++i)
    if (items[i].id == id) return i;
  return -1;
}

int Raraduru_combustible_substances::index_of_number(int32_t number) const {
  for (int i = 0; i < item_count; ++i)
    if (items[i].number == number) return i;
  return -1;
}

// Passing a record's own index lets it keep its name during an edit; -1 excludes nothing, which
// suits a new record.
int Raraduru_combustible_substances::index_of_name(const QString& name, int excluded) const {
  for (int i = 0; i < item_count; ++i)
    if (i != excluded && items[i].name == name) return i;
  return -1;
}

// Callers must have tested db, which is dereferenced here. The statement text is finished before
// the reload, so the record it was built from may even be an element of items.
bool Raraduru_combustible_substances::write_record(const QString& sql) {
  PGresult* result = db->execute_query(sql);
  if (!result) return false;
  const bool answered = PQntuples(result) > 0;
  // The id is copied out before PQclear frees the answer it is read from.
  const QString id = answered ? Tj_pg_db::get_value(result, QStringLiteral("id"), 0) : QString();
  PQclear(result);
  if (!answered) return false;
  load();
  // This has to follow load(), which resets current. If the reload fails or does not return the
  // id, current stays -1 and the write still counts as done.
  current = index_of_id(id);
  return true;
}

bool Raraduru_combustible_substances::insert(const _RARADURU_COMBUSTIBLE_SUBSTANCE_& record) {
  if (!db) return false;
  return write_record(insert_sql(record));
}

bool Raraduru_combustible_substances::update(const _RARADURU_COMBUSTIBLE_SUBSTANCE_& record) {
  if (!db) {
    clear();
    return false;
  }
  return write_record(update_sql(record));
}

void Raraduru_combustible_substances::remove(const QString& id) {
  if (!db) return;
  // The answer is released unread, so a refused deletion is not reported; the reload then shows
  // the record still in the list.
  PQclear(db->execute_query(remove_sql(id)));
  load();
  current = -1;
}

// Loading a room-model calculation: the stamps decide what comes from the cache files and
// what from the server.

#include <libpq-fe.h>

#include <exception>
#include <memory>

#include "platform/sysutils.h"
#include "models/common/kv_modelloader.h"
#include "models/common/kv_modelorders.h"
#include "models/room/u_rudoded_6m_model.h"

namespace {

using TResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The loads query as the older client sends it (the blanks are part of the text).
const char kLoadsHead[] =
    "SELECT           DISTINCT ON (cs.id, CASE WHEN c.id_last_status IS NULL THEN cs.name ELSE ccs.name END)"
    "          cs.id  AS id,ccs.time_temperature,ccs.time_o2,ccs.time_co2,ccs.time_hcl,ccs.time_co,"
    "ccs.time_visible,ccs.can_decrease_linear_speed,"
    "          CASE WHEN c.id_last_status IS NULL THEN cs.name ELSE ccs.name END   AS name,"
    "CASE WHEN c.id_last_status IS NULL THEN cs.q ELSE ccs.q END AS q,"
    "          CASE WHEN c.id_last_status IS NULL THEN cs.lin_speed ELSE ccs.lin_speed END AS lin_speed,"
    "          CASE WHEN c.id_last_status IS NULL THEN cs.psi_ud ELSE ccs.psi_ud END    AS psi_ud,"
    "          CASE WHEN c.id_last_status IS NULL THEN cs.dm ELSE ccs.dm END AS dm,"
    "          CASE WHEN c.id_last_status IS NULL THEN cs.l_o2 ELSE ccs.l_o2 END AS l_o2,"
    "          CASE WHEN c.id_last_status IS NULL THEN cs.l_co ELSE ccs.l_co END AS l_co,"
    "          CASE WHEN c.id_last_status IS NULL THEN cs.l_co2 ELSE ccs.l_co2 END AS l_co2,"
    "          CASE WHEN c.id_last_status IS NULL THEN cs.l_hcl ELSE ccs.l_hcl END AS l_hcl,"
    "          CASE WHEN c.id_last_status IS NULL THEN cs.description ELSE ''::TEXT END AS description"
    "          FROM sh_computing_crit_time_6m.tbl_calc_cs_c ccs "
    "          JOIN sh_computing_crit_time_6m.tbl_calcs_c c ON c.id = ccs.id_calc AND c.oper_type<>3 "
    "          LEFT JOIN sh_computing.tbl_combustible_substance_c cs ON ccs.id_combustible_substance = cs.id AND "
    "          (cs.oper_type <> 3 OR c.id_last_status IS NOT NULL)WHERE ccs.id_calc = ";

// A text other than the two keywords, an empty one included, falls back to 0, the default mode.
int32_t work_zone_mode(const QString& text) {
  if (text == QLatin1String("CALCULATE")) return 2;
  if (text == QLatin1String("HANDLE")) return 1;
  return 0;
}

}  // namespace

// The SELECT names no id: the SET hands it over in var.id_calc, so it has to come first in the
// text.
QString Raraduru_6m_model_calc::calc_sql() const {
  return QStringLiteral("SET var.id_calc=") + sql_id(params.id) +
         QStringLiteral("; SELECT * FROM sh_computing_crit_time_6m.vw_kv_calcs_c;");
}

// The head ends at "ccs.id_calc = ", so the id must follow directly. PostgreSQL accepts the sort
// by name beside DISTINCT ON because name is one of its two expressions.
QString Raraduru_6m_model_calc::loads_sql() const {
  return QLatin1String(kLoadsHead) + sql_id(params.id) + QStringLiteral(" AND ccs.oper_type<>3 ORDER BY name ASC;");
}

QString Raraduru_6m_model_calc::orders_sql() const {
  return QStringLiteral("SELECT * FROM sh_systems.tbl_files_report_options_c WHERE id_file=") + sql_id(params.id) +
         QStringLiteral(" AND oper_type!=3;");
}

// The caller must have checked that calc has a row and must have set params.id_last_status. The
// inputs go straight into params, so a throw midway leaves them changed; load() then sets the
// stamps to "-1".
void Raraduru_6m_model_calc::read_calc(const PGresult* calc, const PGresult* loads_rows) {
  const TkvLoadRow row{calc, 0};
  room_model_param_fields().read_row(params, row);
  QString text;
  // The row call returns true for a NULL column, which gives mode 0 here and the both-way fire
  // type below.
  params.calc_work_zone = row(QStringLiteral("calc_work_zone"), text) ? 0 : work_zone_mode(text);
  text.clear();
  params.fire_type_radial = !row(QStringLiteral("fire_type"), text) && text.toUpper() == QLatin1String("RADIAL");
  // Has to follow the reading of the sizes; it replaces whatever free_volume held.
  compute_free_volume();

  // all rows or none: a value that does not convert leaves the loads as they were
  TkvRecordArray<_RARADURU_6M_MODEL_COMBUSTIBLE_SUBSTANCE_> new_loads;
  TkvRecordArray<_RARADURU_6M_MODEL_DATA_RES_> new_rows;
  // Statuses 2 to 6 and above 7 carry result times; -1 (never run), 0, 1 and 7 do not.
  const bool with_results = params.id_last_status > 1 && params.id_last_status != 7;
  const int n = PQntuples(loads_rows);
  for (int i = 0; i < n; ++i) {
    const TkvLoadRow load_row{loads_rows, i};
    _RARADURU_6M_MODEL_COMBUSTIBLE_SUBSTANCE_ load;
    room_model_load_fields().read_row(load, load_row);
    if (load.id.isEmpty()) continue;  // a catalogue entry deleted before any run
    // Brings each negative speed to the one value validate() lets pass: -0.5 becomes -1.
    if (load.lin_speed < 0) load.lin_speed = -1;
    if (with_results) {
      _RARADURU_6M_MODEL_DATA_RES_ res;
      // The query selects the result times beside the load's properties, so one server row fills
      // both records.
      room_model_res_fields().read_row(res, load_row);
      res.name = load.name;
      // Written as a negation so that a NaN speed sets the flag too, like 0 and -1.
      if (!(load.lin_speed > 0)) res.can_decrease_linear_speed = true;
      new_rows.items().push_back(std::move(res));
    }
    new_loads.items().push_back(std::move(load));
  }
  loads = std::move(new_loads);
  if (with_results) results.rows = std::move(new_rows);

  report_format_from_xml(params.report_format, params.report_options);
  validate();
  // Set last, when everything has been converted. cache_write() compares this stamp with the
  // file's to decide whether to store the part.
  loaded_stamps.Calc = server_stamps.Calc;
}

bool Raraduru_6m_model_calc::load(const QString& id, const TFileChanges& stamps) {
  TkvLegacyLoadLink link(db);
  return load(id, stamps, link);
}

// Tries the cache files first and connects only when they do not cover both parts. All queries run
// before the link is closed, and the rows are converted after that.
bool Raraduru_6m_model_calc::load(const QString& id, const TFileChanges& stamps, TkvLoadLink& link) {
  // the stamps in memory name a version of the calculation held: another one's mean nothing
  if (id != params.id) loaded_stamps.Calc = loaded_stamps.Report = QStringLiteral("-1");
  // Needed before the steps below: cache file names and query texts are built from params.id.
  params.id = id;
  // cache_read_cpe() carries this flag over from params, so it is reset before any file is read.
  params.spill_square_by_hand = false;
  // No calculation to fetch: the lists are emptied without a connection, and the other inputs stay
  // as they are.
  if (id.isEmpty()) {
    clear_results();
    clear_loads();
    clear_report_orders();
    return true;
  }
  // what is in memory after a failure is no version: the next load reads everything again
  const auto failed = [this, &link](const QString& text) {
    // Also reached when open() failed or after the close below, so close() must accept a link that
    // is not open.
    link.close();
    loaded_stamps.Calc = loaded_stamps.Report = QStringLiteral("-1");
    show_legacy_error(text);
    return false;
  };
  try {
    server_stamps = stamps;
    cache_read_stamps();
    // A matching stamp is only a first sign: the file may still fail to read, and the flag then
    // turns false.
    bool calc_cached = cache_cpe_found && cache_stamps.Calc == server_stamps.Calc;
    bool report_cached = cache_report_found && cache_stamps.Report == server_stamps.Report;
    if (calc_cached && report_cached) {
      calc_cached = cache_read_cpe();
      report_cached = cache_read_report();
      if (calc_cached && report_cached) return true;
    }

    QString error;
    if (!link.open(error)) return failed(error);
    // A file already read above is recognised by loaded_stamps and not parsed again. Reading it
    // also sets id_last_status, which the orders step needs.
    if (calc_cached) calc_cached = cache_read_cpe();
    TResultPtr calc(nullptr, &PQclear);
    TResultPtr rows(nullptr, &PQclear);
    if (!calc_cached) {
      calc.reset(link.exec(calc_sql()));
      if (PQresultStatus(calc.get()) != PGRES_TUPLES_OK) return failed(link.error_message());
      if (PQntuples(calc.get()) == 0) return failed(kv_load_not_found_text());
      QString status;
      const bool never_run = TkvLoadRow{calc.get(), 0}(QStringLiteral("id_last_status"), status);
      // Read ahead of the other columns because both the orders step and read_calc() depend on it.
      // NULL becomes -1.
      params.id_last_status = kv_fields::truncate_int(kv_fields::read_real(status, never_run, -1.0));
      rows.reset(link.exec(loads_sql()));
      if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK) return failed(link.error_message());
    }
    TResultPtr orders(nullptr, &PQclear);
    if (!report_cached && kv_load::finished(params.id_last_status)) {
      clear_report_orders();
      orders.reset(link.exec(orders_sql()));
      if (PQresultStatus(orders.get()) != PGRES_TUPLES_OK) return failed(link.error_message());
    }
    // The results are held in client memory, so reading them needs no connection.
    link.close();

    // Null when the inputs came from the cache file.
    if (calc) read_calc(calc.get(), rows.get());
    if (orders) parse_report_options(orders.get());
    else if (!report_cached) cache_read_report();
    // Skips a part whose file already has the loaded stamp. A failed write does not fail the load.
    cache_write();
    return true;
  } catch (const std::exception& e) {
    // Conversion errors arrive here; unwinding has already freed the query results.
    return failed(ExceptionMessage(e));
  }
}

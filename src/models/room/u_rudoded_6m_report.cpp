// Report orders of the room model on the server.

#include "models/common/kv_modelorders.h"
#include "models/room/u_rudoded_6m_model.h"

namespace {
// Stored with each room-model order that insert_report_sql builds, so the server can tell these
// orders by their type.
const QString kRoomReportType = QStringLiteral("TF_CRIT_TIME_6M");
}

// Fills reports from the query result and turns each order's stored XML into its format record
// while the row is being read.
void Raraduru_6m_model_calc::parse_report_options(const PGresult* result) {
  kv_read_orders(result, reports, [this](_RARADURU_6M_MODEL_FILES_REPORT_OPTIONS& order) {
    report_format_from_xml(order.data, order.format);
  });
  // The old index pointed into the previous list, so the choice is dropped. The Report stamp is
  // taken over here, in the result handler, and so changes only when a result was actually parsed.
  report_index = -1;
  loaded_stamps.Report = server_stamps.Report;
}

bool Raraduru_6m_model_calc::load_report_options() {
  clear_report_orders();
  return kv_legacy_run(db, orders_sql(), TkvRunAccept::Tuples,
                       [this](const PGresult* result) { parse_report_options(result); });
}

QString Raraduru_6m_model_calc::insert_report_sql(const _RARADURU_6M_MODEL_FILES_REPORT_OPTIONS& order) const {
  return kv_orders::insert_sql(params.id, kRoomReportType, report_format_to_xml(order.format), params.id_parent,
                               order.filename, order.send_email);
}

bool Raraduru_6m_model_calc::insert_report_options(const _RARADURU_6M_MODEL_FILES_REPORT_OPTIONS& order) {
  // The limit is checked against the orders held in memory, so reports has to be loaded first. A
  // list already at the maximum is refused before any SQL is sent.
  if (reports.count() >= max_count_files_report_options) {
    show_legacy_error(kv_orders::too_many_text());
    return false;
  }
  return kv_legacy_run(db, insert_report_sql(order), TkvRunAccept::TuplesOrCommand);
}

bool Raraduru_6m_model_calc::delete_report_options(int32_t index) {
  // An index outside the list, such as the -1 left by a load, ends here without a query.
  if (!reports.valid(index)) return false;
  return kv_legacy_run(db, kv_orders::delete_sql(reports[index].id), TkvRunAccept::TuplesOrCommand);
}

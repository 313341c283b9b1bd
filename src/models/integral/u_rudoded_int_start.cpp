// Starting an integral-model calculation on the server and copying it into the zone model.

#include "models/common/kv_modelorders.h"
#include "models/integral/u_rudoded_int_model.h"

// Names the calculation only by params.id, so the server starts from what was saved, not from
// edits still in memory.
QString Raraduru_int_model_calc::start_sql() const {
  return QStringLiteral("SELECT sh_computing_integral.fn_calcs_start_u(") + sql_id(id_user) + QLatin1Char(',') +
         sql_id(ip) + QLatin1Char(',') + sql_id(params.id) + QStringLiteral(",NULL);");
}

bool Raraduru_int_model_calc::start_calc() { return kv_legacy_run(db, start_sql(), TkvRunAccept::TuplesOrCommand); }

QString Raraduru_int_model_calc::export_sql() const {
  // The suffix joins the name before sql_text() gets it, so both go out as one text value. The
  // result column is called id, which export_to_zon() hands back.
  return QStringLiteral("SELECT sh_computing_zone.fn_calc_import_from_intmodel_i(") + sql_id(id_user) +
         QLatin1Char(',') + sql_id(ip) + QLatin1Char(',') + sql_id(params.id) + QLatin1Char(',') +
         sql_id(params.id_parent) + QLatin1Char(',') +
         sql_text(params.name + QStringLiteral(" (экспорт из интегральной модели)")) + QStringLiteral(")AS id");
}

QString Raraduru_int_model_calc::export_to_zon() { return kv_legacy_run_id(db, export_sql(), TkvLegacyShow()); }

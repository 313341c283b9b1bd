// Starting a zone-model calculation on the server and copying it into the integral model.

#include "calc/kv_calculation.h"
#include "models/common/kv_modelorders.h"
#include "models/zone/u_rudoded_zon_model.h"

QString Raraduru_zon_model_calc::start_sql() const {
  return QStringLiteral("SELECT sh_computing_zone.fn_calcs_start_u(") + sql_id(id_user) + QLatin1Char(',') +
         sql_id(ip) + QLatin1Char(',') + sql_id(param.id) + QStringLiteral(",NULL);");
}

// A refused start shows in the error dialog; a connection that cannot be opened in a box.
bool Raraduru_zon_model_calc::start_calc() {
  return kv_legacy_run(db.data(), start_sql(), TkvRunAccept::TuplesOrCommand, {}, [](const QString& text) {
    ShowCalcError(QStringLiteral("Запуск расчёта"), text);
  });
}

QString Raraduru_zon_model_calc::export_sql() const {
  return QStringLiteral("SELECT sh_computing_integral.fn_calc_export_zone_to_intmodel_i(") + sql_id(id_user) +
         QLatin1Char(',') + sql_id(ip) + QLatin1Char(',') + sql_id(param.id) + QLatin1Char(',') +
         sql_id(param.id_parent) + QLatin1Char(',') +
         sql_text(param.name + QStringLiteral(" (экспорт из зонной модели)")) + QStringLiteral(")AS id");
}

QString Raraduru_zon_model_calc::export_to_int() { return kv_legacy_run_id(db.data(), export_sql(), TkvLegacyShow()); }

// Starting a network calculation on the server and copying it into another evacuation
// model; both models, one statement each on a connection of their own.

#include "models/common/kv_modelorders.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace {

// A net_literal of the pieces the server functions were always sent: '...' with quotes
// doubled; E'...' only when a backslash is in the text, so it reads back as it stands.
QString net_literal(const QString& text) {
  const bool escape = text.contains(QLatin1Char('\\'));
  return (escape ? QStringLiteral("E'") : QStringLiteral("'")) + quote_sql(text) + QLatin1Char('\'');
}

// A calculation at the top of the tree has no folder: NULL, where '' is no uuid at all.
QString net_folder_literal(const QString& id_parent) {
  return id_parent.isEmpty() ? QStringLiteral("NULL") : net_literal(id_parent);
}

QString net_start_text(const char* function, const QString& calc_id) {
  return QStringLiteral("SELECT ") + QLatin1String(function) + QLatin1Char('(') + net_literal(id_user) +
         QLatin1Char(',') + net_literal(ip) + QLatin1Char(',') + net_literal(calc_id) + QStringLiteral(");");
}

struct TNetExportTarget {
  const char* function;
};

QString net_export_text(const TNetExportTarget& target, const QString& calc_id, const QString& id_parent,
                    const QString& name, const QString& suffix) {
  return QStringLiteral("SELECT ") + QLatin1String(target.function) + QLatin1Char('(') + net_literal(id_user) +
         QLatin1Char(',') + net_literal(ip) + QLatin1Char(',') + net_literal(calc_id) + QLatin1Char(',') +
         net_folder_literal(id_parent) + QLatin1Char(',') + net_literal(name + suffix) + QStringLiteral(")AS id");
}

const QString kNetSuffix = QStringLiteral(" (экспорт из Vizedav-ЭВ)");
const QString kNetMsSuffix = QStringLiteral(" (экспорт из Vizedav-ЭВ+)");

// Targets by mode.
constexpr TNetExportTarget kNetTargets[] = {
    {"sh_computing_evac_time_multistream.fn_calc_export_to_multistream"},
    {"sh_computing_ete_it.fn_calc_export_from_et"},
    {"sh_computing_ete_is.fn_calc_export_from_et"},
};
constexpr TNetExportTarget kNetMsTargets[] = {
    {"sh_computing_evac_time.fn_calc_export_from_multistream"},
    {"sh_computing_ete_it.fn_calc_export_from_etms"},
};

template <size_t N>
const TNetExportTarget* net_target_of(const TNetExportTarget (&table)[N], int32_t mode) {
  return mode >= 0 && static_cast<size_t>(mode) < N ? &table[mode] : nullptr;
}

QString net_run_export(Tj_pg_db* db, const QString& sql) {
  if (sql.isEmpty()) {
    show_legacy_error(QStringLiteral("Неправильный режим экспорта!"));
    return QString();
  }
  return kv_legacy_run_id(db, sql, TkvLegacyShow());
}

}  // namespace

QString Raraduru_net_model_calc::start_sql() const {
  return net_start_text("sh_computing_evac_time.fn_calc_evac_time", id);
}

bool Raraduru_net_model_calc::start_calc() { return kv_legacy_run(db, start_sql(), TkvRunAccept::TuplesOrCommand); }

QString Raraduru_net_model_calc::export_sql(int32_t mode) const {
  const TNetExportTarget* target = net_target_of(kNetTargets, mode);
  return target ? net_export_text(*target, id, id_parent, name, kNetSuffix) : QString();
}

QString Raraduru_net_model_calc::export_calc(int32_t mode) { return net_run_export(db, export_sql(mode)); }

QString Raraduru_net_ms_model_calc::start_sql() const {
  return net_start_text("sh_computing_evac_time_multistream.fn_calc_evac_time", id);
}

bool Raraduru_net_ms_model_calc::start_calc() {
  return kv_legacy_run(db, start_sql(), TkvRunAccept::TuplesOrCommand);
}

QString Raraduru_net_ms_model_calc::export_sql(int32_t mode) const {
  const TNetExportTarget* target = net_target_of(kNetMsTargets, mode);
  return target ? net_export_text(*target, id, id_parent, name, kNetMsSuffix) : QString();
}

QString Raraduru_net_ms_model_calc::export_calc(int32_t mode) { return net_run_export(db, export_sql(mode)); }

#pragma once
// What both network models share word for word, written once over either calculation
// class: validation, the save text, the report orders and the steps of a load.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include <libpq-fe.h>

#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_convert.h"
#include "models/common/kv_modelcheck.h"
#include "models/common/kv_modelloader.h"
#include "models/common/kv_modelorders.h"
#include "models/common/kv_modelorders_save.h"
#include "models/network/kv_netcalc.h"
#include "models/network/kv_nettree.h"

namespace kv_net_impl {

using TResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;
inline TResultPtr result_ptr(PGresult* r) { return TResultPtr(r, &PQclear); }

inline constexpr double kMinProjection = 0.022;
inline constexpr double kMaxProjection = 1.58;

template <class C>
void refresh_mobility(C& c) {
  c.mobility = c.mobility_source ? c.mobility_source() : kv_net_mobility_catalogue();
}

// The messages in their order: the calculation's projection, then per segment the five
// checks, then no segment, no people. People are counted over positive counts only: a
// NULL count reads -1 and must not cancel real people.
template <class C>
bool validate(C& c) {
  c.clear_errors();
  const TkvMobilityGroup* group = c.mobility.find(c.id_mobility_group);
  std::vector<QString> out;
  if (c.people_projection < kMinProjection || c.people_projection > kMaxProjection || kv_nonfinite(c.people_projection))
    out.push_back(QStringLiteral("Ошибка в параметрах расчёта. Площадь горизонтальной проекции людей должна быть от ") +
                  FloatToText(kMinProjection) + QStringLiteral(" до ") + FloatToText(kMaxProjection));
  int64_t people = 0;
  for (int32_t i = 0; i < c.count(); ++i) {
    const auto* s = c.segment(i);
    if (s->children.empty() && s->people_count == 0)
      out.push_back(QStringLiteral("Предупреждение. Начальный участок без людей: ") + s->number);
    if (s->children.empty() && !s->parent) out.push_back(QStringLiteral("Предупреждение. Одиночный участок: ") + s->number);
    if (group && !TkvMobilityGroup::CanUsePlotType(s->type_index, group))
      out.push_back(QStringLiteral("Ошибка в параметрах участка ") + s->number + QStringLiteral("! Участкок типа '") +
                    kv_net_type_name(s->type_index) + QStringLiteral("' в пути эвакуации с гр. моб. ") + group->ShortName);
    // an opening's length is not checked, but it is sent
    if ((s->length <= 0.001 && s->type_index != kv_net_opening_type) || kv_nonfinite(s->length))
      out.push_back(QStringLiteral("Ошибка в параметрах участка ") + s->number +
                    QStringLiteral("! Длина участка должна быть больше миллиметра."));
    if (s->width <= 0.001 || kv_nonfinite(s->width))
      out.push_back(QStringLiteral("Ошибка в параметрах участка ") + s->number +
                    QStringLiteral("! Ширина участка должна быть больше миллиметра."));
    // the segment dialog's words for a start time out of range
    if constexpr (requires { s->time_start; })
      if (kv_nonfinite(s->time_start))
        out.push_back(QStringLiteral("Ошибка в параметрах участка ") + s->number +
                      QStringLiteral("! Время эвакуации должно быть от 0 до 3600."));
    if (s->people_count > 0) people += s->people_count;
  }
  if (c.count() == 0) out.push_back(QStringLiteral("Ошибка в параметрах расчёта. В расчете нет ни одного участка эвакуации."));
  if (people == 0) out.push_back(QStringLiteral("Ошибка в параметрах расчёта. В расчете нет людей."));
  const int32_t first = c.add_error_slots(static_cast<int32_t>(out.size()));
  for (size_t k = 0; k < out.size(); ++k) c.errors[first + static_cast<int32_t>(k)].text = std::move(out[k]);
  return out.empty();
}

// The whole save text. `tail(segment, numbers)` gives what follows the parent argument
// (the multi-stream start time with its comma; empty for the network model).
template <class C, class Tail>
QString save_text(C& c, const QString& schema, QString* refusal, Tail&& tail) {
  const auto refuse = [refusal](const QString& text) {
    if (refusal) *refusal = text;
    return QString();
  };
  // links undone by a tree that did not build would send every segment as a root
  if (c.tree_broken()) return refuse(kv_net_text::tree_error());
  const auto order = c.tree_order();
  // a segment no root reaches would be left out while the save reports success
  if (static_cast<int32_t>(order.size()) != c.count()) return refuse(kv_net_text::tree_error());
  // NaN or ±inf would go out as NULL and the save would still succeed
  if (kv_nonfinite(c.people_projection)) return refuse(kv_nonfinite_refusal(QStringLiteral("расчёта")));
  for (const auto* g : order) {
    bool bad = kv_nonfinite(g->width, g->length);
    if constexpr (requires { g->time_start; }) bad = bad || kv_nonfinite(g->time_start);
    if (bad) return refuse(kv_nonfinite_refusal(QStringLiteral("участка ") + g->number));
  }
  c.report_format = c.report_format_to_xml(c.report_options);
  refresh_mobility(c);
  QString sql;
  sql.reserve(1024 + c.count() * 260);
  sql += QLatin1String("BEGIN;");
  const QString user = sql_id(id_user);
  const QString address = sql_id(ip);
  const QString select = QStringLiteral("SELECT ") + schema + QLatin1Char('.');
  if (!c.id.isEmpty())
    sql += select + QStringLiteral("fnw_calc_clear_d(") + user + QLatin1Char(',') + address + QLatin1Char(',') +
           sql_id(c.id) + QStringLiteral(");");
  else
    c.id = kv_save_sql::new_id();
  const QString calc_id = sql_id(c.id);
  kv_save_sql::TNumberTexts numbers;
  sql += select + QStringLiteral("fnw_calc_iu(") + user + QLatin1Char(',') + address + QLatin1Char(',') + calc_id +
         QLatin1Char(',') + sql_text(c.name) + QLatin1Char(',') + sql_text(c.description) + QLatin1Char(',') +
         sql_id(c.id_parent) + QLatin1Char(',');
  sql += c.mobility.valid_id(c.id_mobility_group) ? QString::number(c.id_mobility_group) : kv_save_sql::null_text;
  sql += QLatin1Char(',');
  sql += c.people_projection >= kMinProjection && c.people_projection <= kMaxProjection
             ? numbers.text(c.people_projection)
             : kv_save_sql::null_text;
  sql += QLatin1Char(',') + sql_text(c.report_format) + QLatin1Char(',') + sql_text(c.after_calc_mode) +
         QStringLiteral(");");

  const QString head = select + QStringLiteral("fnw_plots_iu(") + user + QLatin1Char(',') + address + QLatin1Char(',') +
                       calc_id + QLatin1Char(',');
  const QString projection = numbers.text(c.people_projection);
  for (auto* g : order) {
    if (g->type_index >= 0 && g->type_index < static_cast<int32_t>(kv_net_plot_types().size()))
      g->type_plot = kv_net_type_code(g->type_index);
    if (g->parent) g->id_parent = g->parent->id;
    sql += head;
    sql += sql_id(g->id);
    sql += QLatin1Char(',');
    sql += sql_id(g->type_plot);
    sql += QLatin1Char(',');
    sql += sql_text(g->number);
    sql += QLatin1Char(',');
    sql += QString::number(g->people_count);
    sql += QLatin1Char(',');
    sql += projection;
    sql += QLatin1Char(',');
    sql += numbers.text(g->width);
    sql += QLatin1Char(',');
    sql += numbers.text(g->length);
    sql += QLatin1Char(',');
    sql += g->parent ? sql_id(g->id_parent) : kv_save_sql::null_text;
    sql += tail(*g, numbers);
    sql += QLatin1String(");");
  }
  sql += select + QStringLiteral("fn_find_error(") + calc_id + QStringLiteral(");COMMIT;");
  return sql;
}

template <class C>
bool save(C& c) {
  QString refusal;
  const QString sql = c.save_sql(&refusal);
  if (sql.isEmpty()) {
    show_legacy_error(refusal);
    return false;
  }
  return kv_legacy_run(c.db, sql, TkvRunAccept::TuplesOrCommand, {}, TkvLegacyShow(), true);
}

// Report orders: all rows or none; the in-memory report stamp follows the server's.
template <class C>
void parse_orders(C& c, const PGresult* result) {
  kv_read_orders(result, c.reports, [&c](auto& order) { c.report_format_from_xml(order.data, order.options); });
  c.report_index = -1;
  c.loaded_stamps.Report = c.server_stamps.Report;
}

template <class C>
bool load_orders(C& c) {
  c.clear_report_orders();
  return kv_legacy_run(c.db, c.orders_sql(), TkvRunAccept::Tuples,
                       [&c](const PGresult* result) { c.parse_report_options(result); });
}

template <class C>
bool insert_order(C& c, const typename C::TOrder& order) {
  if (c.reports.count() >= max_count_files_report_options) {
    show_legacy_error(kv_orders::too_many_text());
    return false;
  }
  return kv_legacy_run(c.db, c.insert_report_sql(order), TkvRunAccept::TuplesOrCommand);
}

template <class C>
bool delete_order(C& c, int32_t index) {
  if (!c.reports.valid(index)) return false;
  return kv_legacy_run(c.db, kv_orders::delete_sql(c.reports[index].id), TkvRunAccept::TuplesOrCommand);
}

// A statement of the load: the answer, or null with load_error set (the link closed).
template <class C>
TResultPtr exec(C& c, TkvLoadLink& link, const QString& sql) {
  TResultPtr r = result_ptr(link.exec(sql));
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
    c.load_error = link.error_message();
    link.close();
    return result_ptr(nullptr);
  }
  return r;
}

// id_last_status of the calculation row: a number, -1 for NULL, truncated.
inline int32_t read_status(const PGresult* calc) {
  QString text;
  const bool is_null = TkvLoadRow{calc, 0}(QStringLiteral("id_last_status"), text);
  return kv_fields::truncate_int(kv_fields::read_real(text, is_null, -1.0));
}

inline bool status_has_results(int32_t status) { return status > 1 && status != 7; }

}  // namespace kv_net_impl

/*
 * Turns the calculated results of both network models into rows, row numbers and texts for
 * display. For the network model, kv_net_route_rows walks the routes along the parent links, and
 * the other route functions work on the rows it made. Those rows hold pointers into the
 * calculation, so they must be rebuilt when its routes or results change. The multi-stream
 * functions return indices into stream_results instead, and kv_net_ms_mark_results writes roles
 * and crowd marks back to the segments. NULL results are recognised by kv_net_result_null
 * throughout.
 */
#include "models/network/kv_netresults.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "models/legacy/u_j_functions.h"
#include "platform/sysutils.h"

// NaN fails both comparisons and is caught by the finite test. The last test takes in huge
// negative values near the marker, while an ordinary negative number such as -5 stays a value.
bool kv_net_result_null(double value) { return value == legacy_null_double || !std::isfinite(value) || value <= -1e299; }

QString kv_net_fixed(double value, int digits, int precision, const QString& null_text) {
  if (kv_net_result_null(value)) return null_text;
  // FloatToStrF takes precision before digits, the reverse of this function's parameters.
  QString text = FloatToStrF(value, ffFixed, precision, digits);
  const QChar separator = decimal_separator();
  if (separator != QLatin1Char('.')) text.replace(QLatin1Char('.'), separator);
  return text;
}

// With a dot as separator, 1.5 minutes gives "1.500", or "90.0" in seconds.
QString kv_net_time_text(double minutes, bool seconds, int precision) {
  if (kv_net_result_null(minutes)) return QStringLiteral("-");
  return seconds ? kv_net_fixed(minutes * 60.0, 1, precision) : kv_net_fixed(minutes, 3, precision);
}

// The result carries the rounding of the cell: 5.9996 minutes is shown as 6.000 and comes back as
// 6, which reaches the crowd limit.
double kv_net_cell_minutes(const QString& text, bool seconds) {
  double value = 0;
  if (text == QLatin1String("-") || !try_float(text, value)) return legacy_null_double;
  return seconds ? value / 60.0 : value;
}

double kv_net_crowding_time(const _RARADURU_NET_MODEL_DATA_RES_& r) {
  if (kv_net_result_null(r.res_transit_time) || kv_net_result_null(r.res_lag_time)) return legacy_null_double;
  return r.res_transit_time + r.res_lag_time;
}

TkvNetRouteRows kv_net_route_rows(const Raraduru_net_model_calc& calc, bool crowds_only) {
  TkvNetRouteRows rows;
  kv_net_route_rows(calc, crowds_only, rows);
  return rows;
}

// Works in three passes: walk the routes and add rows, hide rows for the crowd filter, then number
// the routes that still show something. The numbering must come last because it skips hidden rows.
void kv_net_route_rows(const Raraduru_net_model_calc& calc, bool crowds_only, TkvNetRouteRows& rows) {
  // the list's memory is kept: a rebuild of the same calculation allocates nothing
  rows.clear();
  const auto& results = calc.segment_results;
  // id -> the first result holding it
  std::vector<QStringView> ids(static_cast<size_t>(results.count()));
  for (int32_t i = 0; i < results.count(); ++i) ids[static_cast<size_t>(i)] = results[i].id;
  const TkvNetIdMap first_result(std::move(ids));
  for (const _RARADURU_net_model_RESULT_& route : calc.routes) {
    const _RARADURU_NET_MODEL_PLOT_* s = calc.segment(route.start_index);
    // a route from a segment the list does not hold has nothing to walk
    if (!s) continue;
    // Starting at 0 keeps zero lags and the negative NULL marker from ever becoming the largest.
    // Lags of 2, NULL, 5 and 3 give 2, 2, 5, 5.
    double largest = 0.0;
    int32_t largest_segment = -1;
    bool first = true;
    // the tree has no cycles; the bound only guards a list changed under the views
    for (int32_t steps = 0; s && steps <= calc.count(); s = s->parent, ++steps) {
      const _RARADURU_NET_MODEL_DATA_RES_* r = results.at_or_null(first_result.find(s->id));
      // A segment without a result adds no row, but the walk goes on to its parent.
      if (!r) continue;
      if (largest < r->res_lag_time) {
        largest = r->res_lag_time;
        largest_segment = r->segment_index;
      }
      // The first row reports segment -1 even when its own lag is already the largest; that
      // segment's index appears from the second row on.
      rows.push_back({-1, true, &route, r, largest, first ? -1 : largest_segment});
      first = false;
    }
  }
  if (crowds_only) {
    // a result is the first one of its id, so equal ids are equal pointers
    std::unordered_set<const _RARADURU_NET_MODEL_DATA_RES_*> seen;
    // The set spans the routes: a crowded segment shared by two routes is shown only in the
    // earlier one. If the later route has no other crowded segment, it gets no number.
    for (Raraduru_net_model_result_data_res& row : rows) {
      row.shown = false;
      // A NULL crowding time is the negative marker and fails this comparison without a test of
      // its own.
      if (kv_net_crowding_time(*row.result) >= kv_net_crowd_minutes) row.shown = seen.insert(row.result).second;
    }
  }
  int32_t counter = -1;
  const _RARADURU_net_model_RESULT_* previous = nullptr;
  for (Raraduru_net_model_result_data_res& row : rows) {
    if (!row.shown) continue;
    // Rows of one route lie next to each other, so a change of pointer between shown rows means
    // the next route.
    if (row.route != previous) ++counter;
    previous = row.route;
    row.ordinal = counter;
  }
}

int32_t kv_net_routes_shown(const TkvNetRouteRows& rows) {
  // Ordinals rise through the rows, so the last numbered row holds the highest one.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (it->ordinal >= 0) return it->ordinal + 1;
  return 0;
}

// The result points into rows, which must outlive it and not be rebuilt meanwhile.
std::vector<TkvNetRouteSegment> kv_net_route_segments(const TkvNetRouteRows& rows, int32_t ordinal) {
  std::vector<TkvNetRouteSegment> out;
  // Hidden rows carry -1, so a negative ordinal would match them in the search below.
  if (ordinal < 0) return out;
  size_t at = 0;
  while (at < rows.size() && rows[at].ordinal != ordinal) ++at;
  if (at == rows.size()) return out;
  const auto* route = rows[at].route;
  // the route's hidden rows before its first shown one count in the sums too
  while (at > 0 && rows[at - 1].route == route) --at;
  double sum = 0.0;
  for (; at < rows.size() && rows[at].route == route; ++at) {
    const Raraduru_net_model_result_data_res& row = rows[at];
    // With transit times 1, 2 and 3 and the second row hidden, the third row still gets a path
    // time of 6.
    if (!kv_net_result_null(row.result->res_transit_time)) sum += row.result->res_transit_time;
    if (row.shown) out.push_back({&row, sum, sum + row.largest_delay});
  }
  return out;
}

std::vector<int32_t> kv_net_max_time_routes(const Raraduru_net_model_calc& calc) {
  std::vector<int32_t> out;
  // Exact equality of doubles: a time that differs from exit_max in the last digit is left out.
  for (int32_t i = 0; i < calc.routes.count(); ++i)
    if (calc.routes[i].full_evac_time == calc.routes[i].exit_max) out.push_back(i);
  return out;
}

std::vector<int32_t> kv_net_intermediate_results(const Raraduru_net_model_calc& calc) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < calc.segment_results.count(); ++i)
    if (calc.segment_results[i].res_people_count > 0) out.push_back(i);
  return out;
}

bool kv_net_ms_crowded(const _RARADURU_NET_MS_MODEL_STREAM_& s) {
  // The null test also keeps out an infinite time, which would pass the comparison.
  return !kv_net_result_null(s.crowding_time) && s.crowding_time >= kv_net_crowd_minutes;
}

void kv_net_ms_mark_results(Raraduru_net_ms_model_calc& calc) {
  // The roles are assigned anew first, so lag roles from an earlier call do not linger. After that
  // one crowded or lagged row is enough to mark its segment, and later rows never take a mark
  // back.
  calc.assign_roles();
  for (int32_t i = 0; i < calc.count(); ++i) calc.segment(i)->crowd = false;
  for (const _RARADURU_NET_MS_MODEL_STREAM_& row : calc.stream_results) {
    _RARADURU_NET_MS_MODEL_PLOT_* s = calc.segment(row.segment_index);
    if (!s) continue;
    if (kv_net_ms_crowded(row)) s->crowd = true;
    // a start segment keeps its role; a NULL lag is the negative marker
    if (row.time_lag > 0 && !kv_net_result_null(row.time_lag)) {
      if (s->role == kv_net_role_ordinary) s->role = kv_net_role_ordinary_lag;
      else if (s->role == kv_net_role_end) s->role = kv_net_role_end_lag;
    }
  }
}

std::vector<int32_t> kv_net_ms_summary_rows(const Raraduru_net_ms_model_calc& calc, bool crowds_only) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < calc.stream_results.count(); ++i) {
    const auto& row = calc.stream_results[i];
    if (crowds_only ? kv_net_ms_crowded(row) : row.first_row) out.push_back(i);
  }
  return out;
}

// The exchange sort is not stable, and another algorithm could order equal keys differently: names
// B, B, A become A, B, B with the two B rows reversed.
void kv_net_ms_sort_streams(const Raraduru_net_ms_model_calc& calc, std::vector<int32_t>& rows) {
  const auto before = [&calc](int32_t a, int32_t b) {
    const auto& x = calc.stream_results[a];
    const auto& y = calc.stream_results[b];
    const bool cx = kv_net_ms_crowded(x), cy = kv_net_ms_crowded(y);
    if (cx != cy) return cx;
    return QString::compare(x.name, y.name, Qt::CaseSensitive) < 0;
  };
  const size_t n = rows.size();
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (before(rows[j], rows[i])) std::swap(rows[i], rows[j]);
}

std::vector<int32_t> kv_net_ms_exit_streams(const Raraduru_net_ms_model_calc& calc, int32_t segment_index) {
  std::vector<int32_t> out;
  const _RARADURU_NET_MS_MODEL_PLOT_* s = calc.segment(segment_index);
  if (!s) return out;
  // Rows are matched by the segment's id, not by their own segment_index.
  for (int32_t i = 0; i < calc.stream_results.count(); ++i)
    if (calc.stream_results[i].id_plot == s->id) out.push_back(i);
  kv_net_ms_sort_streams(calc, out);
  return out;
}

std::vector<int32_t> kv_net_ms_composition(const Raraduru_net_ms_model_calc& calc, int32_t exit_row) {
  std::vector<int32_t> out;
  if (!calc.stream_results.valid(exit_row)) return out;
  const int32_t stream = calc.stream_results[exit_row].int_id;
  std::unordered_map<int32_t, int32_t> first_row;
  // emplace keeps the first row of a repeated int_id: if 7 stands in rows 2 and 5, the child 7
  // leads to row 2.
  for (int32_t i = 0; i < calc.stream_results.count(); ++i) first_row.emplace(calc.stream_results[i].int_id, i);
  // A child named by two pairs of the same stream appears twice.
  for (const _RARADURU_NET_MS_MODEL_STREAM_PAIR_& pair : calc.compositions) {
    if (pair.int_id_stream != stream) continue;
    const auto child = first_row.find(pair.int_id_stream_child);
    if (child != first_row.end()) out.push_back(child->second);
  }
  kv_net_ms_sort_streams(calc, out);
  return out;
}

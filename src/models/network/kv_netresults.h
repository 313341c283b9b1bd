#pragma once
// What the network editors' result views show, without widgets: the rows of every evacuation
// route with the largest delay met on the way, the crowd filter, the multi-stream summary,
// exit streams and compositions, the lag and crowd marks of the streams, and the number
// texts of the views.

#include <QString>

#include <cstdint>
#include <vector>

#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

// A crowd lasts this long or longer (minutes).
inline constexpr double kv_net_crowd_minutes = 6.0;

// The null marker of a result column (or a value no view can print).
bool kv_net_result_null(double value);
// A number in fixed notation with the local separator: digits decimals, precision significant
// digits at most (else the general form); null_text for the marker.
QString kv_net_fixed(double value, int digits, int precision = 15, const QString& null_text = QStringLiteral("-"));
// A result time given in minutes: 3 decimals, or × 60 with 1 decimal in seconds; "-" when NULL.
QString kv_net_time_text(double minutes, bool seconds, int precision = 15);
// A cell text back into minutes (the colouring reads what the cell shows); NULL for "-" or
// any text that is no number.
double kv_net_cell_minutes(const QString& text, bool seconds);

// Network model: res_transit_time + res_lag_time; NULL when either is.
double kv_net_crowding_time(const _RARADURU_NET_MODEL_DATA_RES_& r);

// One segment of one route as the analysis shows it.
struct Raraduru_net_model_result_data_res {
  int32_t ordinal = -1;  // 0-based number of the route among the routes shown; -1 while hidden
  bool shown = true;
  const _RARADURU_net_model_RESULT_* route = nullptr;
  const _RARADURU_NET_MODEL_DATA_RES_* result = nullptr;
  double largest_delay = 0.0;    // the largest res_lag_time from the route's start up to here
  int32_t largest_segment = -1;  // its segment index; -1 on the route's first row
};
using TkvNetRouteRows = std::vector<Raraduru_net_model_result_data_res>;

// Every route from its start segment to the end (a route whose start segment is unknown is
// left out), numbered; with crowds_only only the crowded segments stay, each at its first
// occurrence, and the routes left without one are not numbered.
TkvNetRouteRows kv_net_route_rows(const Raraduru_net_model_calc& calc, bool crowds_only);
// The same into rows (emptied first, its memory kept).
void kv_net_route_rows(const Raraduru_net_model_calc& calc, bool crowds_only, TkvNetRouteRows& rows);
// How many routes the rows number.
int32_t kv_net_routes_shown(const TkvNetRouteRows& rows);

// A row of the route's segment table: running sums over the whole route (hidden rows too:
// the filter only hides rows), NULL transit times left out.
struct TkvNetRouteSegment {
  const Raraduru_net_model_result_data_res* row = nullptr;
  double path_time = 0.0;        // Σ res_transit_time up to this row, this row included
  double path_with_delay = 0.0;  // path_time + the largest delay so far
};
std::vector<TkvNetRouteSegment> kv_net_route_segments(const TkvNetRouteRows& rows, int32_t ordinal);

// The routes whose time is their exit maximum, in route order.
std::vector<int32_t> kv_net_max_time_routes(const Raraduru_net_model_calc& calc);
// The segment results with people, in the data class's order.
std::vector<int32_t> kv_net_intermediate_results(const Raraduru_net_model_calc& calc);

// Multi-stream model.
bool kv_net_ms_crowded(const _RARADURU_NET_MS_MODEL_STREAM_& s);
// Roles from the tree again and no crowds, then per stream row: its segment crowded when
// the row is, lagged (role 0 -> 3, 2 -> 4) when its time_lag is positive.
void kv_net_ms_mark_results(Raraduru_net_ms_model_calc& calc);
// The summary's stream rows: one per segment (the first-row flag), or with crowds_only
// every crowded row.
std::vector<int32_t> kv_net_ms_summary_rows(const Raraduru_net_ms_model_calc& calc, bool crowds_only);
// Crowded first, each group by name (UTF-16 code units); the order of equal keys is the
// exchange sort's.
void kv_net_ms_sort_streams(const Raraduru_net_ms_model_calc& calc, std::vector<int32_t>& rows);
// The stream rows of a segment (by the segment itself), sorted.
std::vector<int32_t> kv_net_ms_exit_streams(const Raraduru_net_ms_model_calc& calc, int32_t segment_index);
// The child rows that make up the stream of row exit_row: pairs without a child row are
// left out before sorting.
std::vector<int32_t> kv_net_ms_composition(const Raraduru_net_ms_model_calc& calc, int32_t exit_row);

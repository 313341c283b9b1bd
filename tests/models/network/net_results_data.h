#pragma once
// Small finished calculations of both network models for the result views' tests: segments
// with their results, routes, stream rows and compositions written as tables.

#include <QString>

#include <memory>
#include <vector>

#include "models/legacy/u_j_functions.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_results_data {

constexpr double N = legacy_null_double;

struct TSeg {
  const char* id;
  const char* parent;
  const char* number;
  double transit = 1, lag = 0;
  int32_t people = 0;
  double exit = 1;
  double length = 5, width = 2;
};
struct TRoute {
  const char* begin;
  const char* end;
  double full, lag = 0;
};

// Segments (results parallel to them), then the routes linked and ordered as a load leaves them.
inline void BuildNet(Raraduru_net_model_calc& c, const std::vector<TSeg>& segs, const std::vector<TRoute>& routes) {
  TkvRecordArray<_RARADURU_NET_MODEL_DATA_RES_> res;
  for (const TSeg& s : segs) {
    auto p = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
    p->id = QString::fromUtf8(s.id);
    p->id_parent = QString::fromUtf8(s.parent);
    p->number = QString::fromUtf8(s.number);
    p->type_index = 0;
    p->type_plot = kv_net_type_code(0);
    p->people_count = s.people;
    p->length = s.length;
    p->width = s.width;
    c.append_segment(std::move(p));
    auto& r = res[res.add(1)];
    r.id = QString::fromUtf8(s.id);
    r.res_transit_time = s.transit;
    r.res_lag_time = s.lag;
    r.res_people_count = s.people;
    r.res_exit_time = s.exit;
    r.res_intensity = 1.25;
    r.res_speed = 2.5;
    r.res_flux_density = 0.5;
  }
  c.build_tree();
  c.rebuild_ordinary_list();
  TkvRecordArray<_RARADURU_net_model_RESULT_> rts;
  for (const TRoute& t : routes) {
    auto& r = rts[rts.add(1)];
    r.id = QString::fromUtf8(t.begin) + QLatin1Char('-') + QString::fromUtf8(t.end);
    r.path_begin = QString::fromUtf8(t.begin);
    r.path_end = QString::fromUtf8(t.end);
    r.full_evac_time = t.full;
    r.lag_time = t.lag;
  }
  c.link_results(std::move(res), std::move(rts));
  c.order_routes();
  c.id_last_status = 3;
}

// End "1" (e) <- "2" (a) <- starts "3" (b) and "4" (c): the shared segment a has a delay of 1,
// b one of 2, c none; e crowds (4.5 + 1.5).
inline void BuildFork(Raraduru_net_model_calc& c) {
  BuildNet(c,
           {{"e", "", "1", 4.5, 1.5, 20, 9}, {"a", "e", "2", 1, 1, 20, 4}, {"b", "a", "3", 2, 2, 10, 2},
            {"c", "a", "4", 0.5, 0, 10, 0.5}},
           {{"b", "e", 9.5, 4.5}, {"c", "e", 6, 2.5}});
}

struct TStream {
  const char* segment;
  const char* name;
  int32_t int_id;
  double coming, exit, lag = 0;
  int32_t people = 10;
};
struct TMsSeg {
  const char* id;
  const char* parent;
  const char* number;
};

// Stream rows in the given order (the first row of each run of one segment flagged), linked
// to the segments by id as the load does.
inline void BuildMs(Raraduru_net_ms_model_calc& c, const std::vector<TMsSeg>& segs, const std::vector<TStream>& rows,
                    const std::vector<std::pair<int32_t, int32_t>>& pairs = {}) {
  for (const TMsSeg& s : segs) {
    auto p = std::make_unique<_RARADURU_NET_MS_MODEL_PLOT_>();
    p->id = QString::fromUtf8(s.id);
    p->id_parent = QString::fromUtf8(s.parent);
    p->number = QString::fromUtf8(s.number);
    p->type_index = 0;
    p->type_plot = kv_net_type_code(0);
    p->people_count = 10;
    p->length = 6;
    p->width = 1.5;
    c.append_segment(std::move(p));
  }
  c.build_tree();
  c.rebuild_ordinary_list();
  QString previous;
  for (const TStream& t : rows) {
    auto& r = c.stream_results[c.stream_results.add(1)];
    r.id_plot = QString::fromUtf8(t.segment);
    r.name = QString::fromUtf8(t.name);
    r.int_id = t.int_id;
    r.time_coming = t.coming;
    r.time_exit = t.exit;
    r.time_lag = t.lag;
    r.people_count = t.people;
    r.flux_density = 0.25;
    r.intensity = N;
    r.speed = 3;
    r.first_row = r.id_plot != previous;
    previous = r.id_plot;
    r.crowding_time = t.exit == N || t.coming == N ? N : t.exit - t.coming;
    r.segment_index = c.index_of_segment_id(r.id_plot);
    r.segment_number = r.segment_index >= 0 ? c.segment(r.segment_index)->number : QString();
  }
  for (auto [stream, child] : pairs) {
    auto& p = c.compositions[c.compositions.add(1)];
    p.int_id_stream = stream;
    p.int_id_stream_child = child;
  }
  c.id_last_status = 3;
}

}  // namespace net_results_data

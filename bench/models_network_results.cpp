// Rebuilding the network editor's result views: the route rows of 2,000 routes 50 segments
// deep over 10,000 segment results, then the four grids (goal: at most 100 ms).

#include <benchmark/benchmark.h>

#include <QTabWidget>

#include <memory>

#include "kv_bench_app.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/network/gui/u_fr_net_model.h"
#include "ui/kv_stringgrid.h"

namespace {

constexpr int32_t kChains = 200;
constexpr int32_t kDepth = 50;  // a chain of 50 segments under each exit
constexpr int32_t kRoutesPerChain = 10;

// 200 chains of 50 segments (10,000 results), 10 routes from each chain's far end: every route
// walks 50 segments, and the routes share them.
void fill(Raraduru_net_model_calc& calc) {
  TkvRecordArray<_RARADURU_NET_MODEL_DATA_RES_> res;
  TkvRecordArray<_RARADURU_net_model_RESULT_> routes;
  for (int32_t c = 0; c < kChains; ++c) {
    for (int32_t d = 0; d < kDepth; ++d) {
      auto p = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
      p->id = QStringLiteral("s-%1-%2").arg(c).arg(d);
      p->id_parent = d == 0 ? QString() : QStringLiteral("s-%1-%2").arg(c).arg(d - 1);
      p->number = QString::number(c * kDepth + d + 1);
      p->type_index = 0;
      p->type_plot = kv_net_type_code(0);
      p->people_count = 3;
      p->length = 6;
      p->width = 2;
      calc.append_segment(std::move(p));
      auto& r = res[res.add(1)];
      r.id = QStringLiteral("s-%1-%2").arg(c).arg(d);
      r.res_transit_time = 0.1 + d * 0.01;
      r.res_lag_time = (d * 7 + c) % 13 == 0 ? 6.5 : 0.05 * (d % 5);
      r.res_people_count = 3;
      r.res_exit_time = 10 - d * 0.1;
      r.res_flux_density = 0.5;
      r.res_intensity = 10;
      r.res_speed = 20;
    }
    for (int32_t k = 0; k < kRoutesPerChain; ++k) {
      auto& t = routes[routes.add(1)];
      t.path_begin = QStringLiteral("s-%1-%2").arg(c).arg(kDepth - 1);
      t.path_end = QStringLiteral("s-%1-0").arg(c);
      t.full_evac_time = 10 + k;
      t.lag_time = 1;
    }
  }
  calc.build_tree();
  calc.link_results(std::move(res), std::move(routes));
  calc.order_routes();
  calc.sort_segment_results();
  calc.id_last_status = 3;
}

void BM_RebuildResultViews(benchmark::State& state) {
  kvbench::OffscreenApp(true);
  Tfr_net_model_ frame;
  frame.resize(1400, 700);
  fill(*frame.calc);
  TkvLegacyEditorFrame::set_page_visible(frame.pc_net_model, frame.th_data_res, true);
  frame.pc_net_model->setCurrentWidget(frame.th_data_res);
  frame.pc_res->setCurrentWidget(frame.th_analysis);
  for (auto _ : state) frame.cb_show_over_6_minClick();
  if (frame.route_rows.size() != 2000u * kDepth || frame.sg_data_res_routes->sg()->RowCount() != 2001 ||
      frame.sg_data_res_intermediate->sg()->RowCount() != kChains * kDepth + 1)
    state.SkipWithError("rows");
}
BENCHMARK(BM_RebuildResultViews)->Unit(benchmark::kMillisecond)->Iterations(5);

// The route rows alone (the rest of the rebuild is the grids).
void BM_RouteRowsOnly(benchmark::State& state) {
  Raraduru_net_model_calc calc;
  fill(calc);
  TkvNetRouteRows rows;
  for (auto _ : state) kv_net_route_rows(calc, false, rows);
  if (rows.size() != 2000u * kDepth) state.SkipWithError("rows");
}
BENCHMARK(BM_RouteRowsOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

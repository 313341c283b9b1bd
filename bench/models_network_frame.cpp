// Showing a 10,000-segment network calculation in the editor frame once it is loaded: the
// segment grid, the people total and the validation with its error list (goal: together at
// most 300 ms beyond the load).

#include <benchmark/benchmark.h>

#include <memory>

#include "kv_bench_app.h"
#include "kv_bench_network.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/network/gui/u_fr_net_model.h"
#include "ui/kv_stringgrid.h"

namespace {

constexpr int32_t kChains = 50;
constexpr int32_t kDepth = 200;

// 50 chains of 200 segments, a door every tenth, 30 people at each chain's start, 1 on the rest.
void fill(Raraduru_net_model_calc& calc) {
  kvbench::SetBenchPeople(calc);
  for (int32_t c = 0; c < kChains; ++c) {
    _RARADURU_NET_MODEL_PLOT_* parent = nullptr;
    for (int32_t d = 0; d < kDepth; ++d) {
      auto p = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
      const bool door = d % 10 == 5;
      p->id = QStringLiteral("s-%1-%2").arg(c).arg(d);
      p->number = QString::number(c * kDepth + d + 1);
      p->type_index = door ? 1 : 0;
      p->type_plot = kv_net_type_code(p->type_index);
      p->people_count = door ? 0 : (d == kDepth - 1 ? 30 : 1);
      p->width = door ? 0.9 : 2.0;
      p->length = door ? 0.0 : 6.0;
      auto* made = calc.segment(calc.append_segment(std::move(p)));
      if (parent) calc.add_inflow(made, parent);
      parent = made;
    }
  }
}

void BM_ShowLoadedCalculation(benchmark::State& state) {
  kvbench::OffscreenApp(true);
  Tfr_net_model_ frame;
  frame.resize(1073, 474);
  fill(*frame.calc);
  for (auto _ : state) {
    frame.fill_segment_grid();
    frame.show_people_total();
    frame.collect_and_validate();
  }
  if (frame.sg_plots->sg()->RowCount() != kChains * (kDepth - kDepth / 10) + 1) state.SkipWithError("rows");
}
BENCHMARK(BM_ShowLoadedCalculation)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

// The individual-flow scheme saved as an enhanced metafile over 5,000 plots: layout and
// drawing of every box, name, link and the legend into the metafile's records (goal under
// 200 ms), and the same drawing on an image for comparison. Also the plots page bound to
// the 5,000 plots (its tables filled), for the editor's binding budget. Offscreen.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "kv_bench_app.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/evacuation/editor/kv_eteitschemepicture.h"
#include "models/evacuation/editor/kv_fr_eteitplotspage.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

namespace bench_models_eteit_emf {

constexpr int kPlots = 5000;
constexpr int kTree = 50;

// 100 exits, each the root of a tree of 50 plots leading to plots of their tree drawn at
// random; every thirteenth plot also leaves into the next tree's exit (dashed); people on
// every third plot, a crowd on every eleventh.
TkvEteItModel& model() {
  static const std::unique_ptr<TkvEteItModel> m = [] {
    kvbench::OffscreenApp();
    auto made = std::make_unique<TkvEteItModel>();
    made->SetDefaults();
    std::mt19937 random(66);
    std::vector<T_kv_Plot*> plots;
    for (int i = 0; i < kPlots; ++i) {
      auto* plot = static_cast<T_kv_EteItPlot*>(made->Map->AddPlot());
      plot->SetName(QStringLiteral("%1").arg(i + 1));
      plot->people_count = i % 3 == 0 ? 10 : 0;
      plot->Congested = i % 11 == 0;
      plots.push_back(plot);
    }
    for (int i = 0; i < kPlots; ++i) {
      const int first = i - i % kTree;
      if (i != first) plots[size_t(i)]->LinkTo(plots[size_t(first + int(random() % uint32_t(i - first)))], false, 0);
      if (i % 13 == 5 && first + kTree < kPlots) plots[size_t(i)]->LinkTo(plots[size_t(first + kTree)], false, 0);
    }
    return made;
  }();
  return *m;
}

TkvSchemeFont& font() {
  static TkvSchemeFont f(QStringLiteral("Liberation Sans"));
  return f;
}

void BM_EteItSchemeEmf5000(benchmark::State& state) {
  TkvEteItModel& m = model();
  size_t bytes = 0;
  for (auto _ : state) {
    const QByteArray emf = KvEteItSchemeEmf(*m.Plots, m.Links, font());
    bytes = static_cast<size_t>(emf.size());
    benchmark::DoNotOptimize(emf.constData());
  }
  if (bytes == 0) state.SkipWithError("no picture");
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EteItSchemeEmf5000)->Unit(benchmark::kMillisecond);

void BM_EteItSchemeImage5000(benchmark::State& state) {
  TkvEteItModel& m = model();
  for (auto _ : state) {
    const QImage image = KvEteItSchemeImage(*m.Plots, m.Links, font());
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_EteItSchemeImage5000)->Unit(benchmark::kMillisecond);

void BM_EteItPlotsPageBind5000(benchmark::State& state) {
  TkvEteItModel& m = model();
  TFr_kv_EteIt_PlotsPage page;
  for (auto _ : state) {
    page.SetCalculation(&m);
    state.PauseTiming();
    page.SetCalculation(nullptr);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EteItPlotsPageBind5000)->Unit(benchmark::kMillisecond);

}  // namespace bench_models_eteit_emf

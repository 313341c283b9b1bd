// The property grid filled with 200 properties of 100 merged objects (goal: under 100 ms
// offscreen), and the same grid painted once.

#include <QApplication>

#include <benchmark/benchmark.h>

#include "kv_bench_app.h"

#include <memory>
#include <vector>

#include "graphics/engine/gui/kv_colorpropertyitem.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_propinfo.h"
#include "graphics/engine/kv_stdprops.h"
#include "ui/kv_propertylisteditor.h"

namespace bench_graphics_propgrid {

constexpr int Properties = 200;

// 200 properties: a name, a colour, a weight, a print style and a number, by turns.
struct TProperties {
  TkvPropertySet Set;
  std::vector<QString> Names = std::vector<QString>(Properties);
  std::vector<double> Numbers = std::vector<double>(Properties);
  TProperties() {
    for (int i = 0; i < Properties; ++i) {
      Names[size_t(i)] = QStringLiteral("Объект %1").arg(i);
      Numbers[size_t(i)] = i * 0.5;
      switch (i % 5) {
        case 0:
          new TkvStringProperty(&Set, nullptr, [this, i] { return Names[size_t(i)]; }, &KVG_PROP_NAME);
          break;
        case 1: new TkvPropertyColor(&Set, nullptr); break;
        case 2: new TkvPropertyLineWeight(&Set, nullptr); break;
        case 3: new TkvPropertyPrintStyle(&Set, nullptr); break;
        default:
          new TkvDoubleProperty(&Set, nullptr, [this, i] { return Numbers[size_t(i)]; }, &KVG_PROP_WIDTH);
      }
    }
  }
};

// Times `step` on a new grid each round; making and freeing the grid are not timed.
template <class TStep>
void MeasureGrid(benchmark::State& state, TStep step) {
  kvbench::OffscreenApp(true);
  RegisterKvPropertyGridRows();
  TProperties properties;
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<TkvPropertyListEditor>();
    grid->resize(320, 600);
    state.ResumeTiming();
    step(*grid, properties.Set);
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
}

void BM_Fill200(benchmark::State& state) {
  MeasureGrid(state, [](TkvPropertyListEditor& grid, TkvPropertySet& set) {
    grid.SetPropertySet(&set);
    benchmark::DoNotOptimize(grid.GetRowsHeight());
  });
}
BENCHMARK(BM_Fill200)->Unit(benchmark::kMillisecond);

void BM_FillAndPaint200(benchmark::State& state) {
  MeasureGrid(state, [](TkvPropertyListEditor& grid, TkvPropertySet& set) {
    grid.SetPropertySet(&set);
    grid.resize(320, grid.GetRowsHeight());
    benchmark::DoNotOptimize(grid.grab());
  });
}
BENCHMARK(BM_FillAndPaint200)->Unit(benchmark::kMillisecond);

}  // namespace bench_graphics_propgrid

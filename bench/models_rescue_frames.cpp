// The rescue model frame's path grid over one plot's chain of 1,000 paths, offscreen
// (goal: under 50 ms for the refresh).

#include <benchmark/benchmark.h>

#include <memory>

#include "graphics/engine/kv_points.h"
#include "models/evacuation/rescue/gui/kv_fr_etsmodeledit.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_gridview.h"

#include "kv_bench_app.h"

namespace bench_models_rescue_frames {

// Links the paths of one rescue plot into a single chain, shows the model in its edit frame and
// times repeated refreshes of the path grid. The plot is selected once before the loop, and the
// grid's item count is compared with this constant after every refresh while the timer is paused,
// so a grid of the wrong length gives an error and not a misleading time.
constexpr int ChainLength = 1000;

void SetPoints(TkvDBGItem* item, const TPoint3& a, const TPoint3& b) {
  TkvPoints* points = item->GetPoints();
  points->SetCount(2);
  points->GetItem(0)->SetPoint(a);
  points->GetItem(1)->SetPoint(b);
}

// One plot whose first path starts a chain of ChainLength paths.
std::unique_ptr<TkvEtsModel> ChainModel(TkvEtsPlot*& plot) {
  auto model = std::make_unique<TkvEtsModel>();
  model->Plots()->SetPartner(model->Paths());
  plot = static_cast<TkvEtsPlot*>(model->Plots()->AddItem());
  TkvPoints* outline = plot->GetPoints();
  outline->SetCount(4);
  outline->GetItem(0)->SetPoint({0, 0, 0});
  outline->GetItem(1)->SetPoint({2, 0, 0});
  outline->GetItem(2)->SetPoint({2, 2, 0});
  outline->GetItem(3)->SetPoint({0, 2, 0});
  TkvEtsPath* previous = nullptr;
  for (int i = 0; i < ChainLength; ++i) {
    auto* path = static_cast<TkvEtsPath*>(model->Paths()->AddItem());
    // Each path starts where the one before it ends: path 0 runs from x = 1 to 2, path 1 from 2 to
    // 3, all at y = 1.
    SetPoints(path, {1.0 + i, 1, 0}, {2.0 + i, 1, 0});
    // Only the first path is attached to the plot; the others are reached through their
    // predecessor.
    if (previous)
      previous->SetNextPath(path);
    else
      plot->SetPath(path);
    previous = path;
  }
  return model;
}

void BM_PathGridChain(benchmark::State& state) {
  kvbench::OffscreenApp(true);
  TkvEtsPlot* plot = nullptr;
  // Declared before the frame, so it is destroyed after the frame that holds its raw pointer.
  std::unique_ptr<TkvEtsModel> model = ChainModel(plot);
  TFr_kv_SalvationModelEdit frame;
  frame.resize(1200, 600);
  frame.SetModel(model.get());
  frame.show();
  frame.PlotsTableView->SelectItem(plot);
  for (auto _ : state) {
    frame.RefreshPathGrid();
    state.PauseTiming();
    if (frame.PathTableView->GetGrid()->Items()->Count() != ChainLength) state.SkipWithError("the chain is not shown");
    state.ResumeTiming();
  }
  state.counters["paths"] = ChainLength;
}
BENCHMARK(BM_PathGridChain)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace bench_models_rescue_frames


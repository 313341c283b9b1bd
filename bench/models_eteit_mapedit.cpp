// The plot-map editor under Xvfb (xcb) over a new individual-flow calculation: deleting 2,000
// selected plots with their links and doorways (goal under 1 s), one drawing-search step over
// 10,000 plots (under 10 ms), renumbering 5,000 selected plots (under 0.5 s) and the PDF of a
// floor of 5,000 plots (under 2 s).

#include "core/kv_question.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/mapedit/kv_eteitmapselection.h"
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"
#include "models/evacuation/mapedit/kv_plotnumbering.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "ui/kv_msgbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "kv_bench_gl.h"

#include <chrono>
#include <memory>

namespace bench_models_eteit_mapedit {

bool App() {
  // Both handlers answer at once, so no question or message box waits for a user inside a timed
  // section: questions get true, messages get Yes where that button is offered and Ok otherwise.
  SetKvQuestionHandler([](const QString&, const QString&) { return true; });
  SetKvMessageAnswerer([](TkvMessageKind, const QString&, const QString&, QMessageBox::StandardButtons buttons) {
    return int(buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
  });
  return kvbench::SharedGLApp<QApplication>();
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A frame over a calculation with `count` plots on one floor in rows of 100; with links,
// each plot leads to the one after it, every second link through a doorway.
struct TFixture {
  // The map is filled before the frame receives it through SetMap, so the frame takes over a
  // finished floor instead of following each added plot.
  TFixture(int count, bool links) {
    Model = std::make_unique<TkvEteItModel>();
    Model->Map->AddLayer(QString(), QStringLiteral("Этаж 1"), false, true);
    Floor = Model->Map->GetFloor(0);
    Model->Map->SetWorkLayer(Floor);
    Frame = std::make_unique<Tfr_kv_PlotsMapEdit>();
    Frame->Calculation = Model.get();
    Model->Map->BeginUpdate();
    T_kv_EteItPlot* previous = nullptr;
    for (int i = 0; i < count; ++i) {
      auto* plot = static_cast<T_kv_EteItPlot*>(Model->Plots->AddItem(false));
      plot->SetName(QString::number(i + 1));
      // Cells are 6 apart and plots 4 by 3, so neighbours never touch. Plot 250 lies in column 50
      // of row 2, from (300, 12) to (304, 15).
      const double x = (i % 100) * 6, y = (i / 100) * 6;
      plot->GetPoints()->SetRect2D(x, y, x + 4, y + 3);
      TOutputFacet edge;
      edge.SetIndexes(2, 3);
      plot->SetOutputFacet(&edge);
      // Runs after the outline and the exit edge are set, since the derived geometry is worked out
      // from them.
      plot->UpdateDerivedGeometry(false, true);
      plot->SetLayer(Floor);
      // The first plot has no predecessor, so n plots give n - 1 links. With 2,000 plots that is
      // 1,999 links, 999 of them (even i from 2) with a doorway.
      if (links && previous) previous->LinkTo(plot, i % 2 == 0, 0.9);
      previous = plot;
      Plots.push_back(plot);
    }
    Model->Map->EndUpdate();
    Frame->SetMap(Model->Map);
    // Handles the events queued while the map was attached, so that they don't fall into the first
    // measurement.
    QApplication::processEvents();
  }
  // The frame keeps plain pointers to the calculation and its map, so it is detached from both and
  // destroyed while the model still exists.
  ~TFixture() {
    Frame->Calculation = nullptr;
    Frame->SetMap(nullptr);
    Frame.reset();
    Model.reset();
  }
  void SelectAll() {
    Model->Map->BeginUpdate();
    for (T_kv_EteItPlot* plot : Plots) plot->GetGraphic()->SetSelected(true);
    Model->Map->EndUpdate();
  }
  std::unique_ptr<TkvEteItModel> Model;
  std::unique_ptr<Tfr_kv_PlotsMapEdit> Frame;
  T_kv_PlotsLayer* Floor = nullptr;
  std::vector<T_kv_EteItPlot*> Plots;
};

void BM_Delete2000PlotsWithLinksAndDoorways(benchmark::State& state) {
  if (!App()) {
    state.SkipWithError("no shared OpenGL context: run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    // Deleting empties the map, so each iteration needs a new fixture. Building, selecting and
    // tearing down stay outside the manually reported time.
    TFixture f(2000, true);
    f.SelectAll();
    const auto start = std::chrono::steady_clock::now();
    f.Frame->DeleteObjects(nullptr);
    state.SetIterationTime(Seconds(start));
    if (f.Model->Plots->GetCount() != 0 || f.Model->Links->GetCount() != 0) state.SkipWithError("not all deleted");
  }
}
BENCHMARK(BM_Delete2000PlotsWithLinksAndDoorways)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The search walks from the first plot to the last before it finds the one named "X".
void BM_SearchStepOver10000(benchmark::State& state) {
  if (!App()) {
    state.SkipWithError("no shared OpenGL context: run under xvfb-run");
    return;
  }
  TFixture f(10000, false);
  // All other names are numbers, so only the last plot can match. The search text is a lower-case
  // "x", so the hit also depends on case being ignored.
  f.Plots.back()->SetName(QStringLiteral("X"));
  for (auto _ : state) {
    // Puts the search back before the first plot; otherwise the next iteration would start from
    // the previous hit at index 9999.
    f.Frame->SearchIndex = -1;
    int position = 1;
    const auto start = std::chrono::steady_clock::now();
    const bool found = f.Frame->SearchStep(QStringLiteral("x"), false, position);
    state.SetIterationTime(Seconds(start));
    if (!found || f.Frame->SearchIndex != 9999) state.SkipWithError("not found");
  }
}
BENCHMARK(BM_SearchStepOver10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// 5,000 selected plots from 2, the number 1 held by a plot that is not selected: one
// question, then every plot renamed.
void BM_Renumber5000(benchmark::State& state) {
  if (!App()) {
    state.SkipWithError("no shared OpenGL context: run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    TFixture f(5001, false);
    // Leaves out the first plot, which keeps the name "1" and so collides with the requested start
    // number 1.
    std::vector<T_kv_Plot*> plots(f.Plots.begin() + 1, f.Plots.end());
    const auto start = std::chrono::steady_clock::now();
    TkvIntArray numbers;
    int asked = 0;
    // Fills only the array of numbers; the names change in KvApplyPlotNumbers, inside one map
    // update. The callback counts its calls and always agrees.
    KvDecidePlotNumbers(f.Model->Plots, plots, 1, [&](int, int) { return ++asked > 0; }, numbers);
    f.Model->Map->BeginUpdate();
    KvApplyPlotNumbers(plots, numbers);
    f.Model->Map->EndUpdate();
    state.SetIterationTime(Seconds(start));
    // 5,000 plots numbered from 2 end at 5001. Had the occupied 1 been reused, the last name would
    // be 5000.
    if (asked != 1 || plots.back()->GetName() != QStringLiteral("5001")) state.SkipWithError("not renumbered");
  }
}
BENCHMARK(BM_Renumber5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfOfA5000PlotFloor(benchmark::State& state) {
  if (!App()) {
    state.SkipWithError("no shared OpenGL context: run under xvfb-run");
    return;
  }
  QTemporaryDir dir;
  TFixture f(5000, true);
  // Accepts the PDF settings unchanged, in place of an interactive edit.
  f.Frame->OnEditPDFSettings = [](TkvPDFSceneSettings*) { return true; };
  const QString file = QDir(dir.path()).filePath(QStringLiteral("floor.pdf"));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    f.Frame->SaveMapToPDF(file);
    state.SetIterationTime(Seconds(start));
    // A missing file has size 0, so this check also catches a save that wrote nothing.
    if (QFile(file).size() < 1000) state.SkipWithError("no PDF");
  }
  state.counters["pdf_kb"] = double(QFile(file).size()) / 1024;
}
BENCHMARK(BM_PdfOfA5000PlotFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_models_eteit_mapedit

// A floor of the individual-flow map drawn by the OpenGL scene under Xvfb (xcb, Mesa) into
// a 1600 x 1200 pbuffer: 5,000 plots, every one occupied (hatched) and labelled, with 6,000
// links and their passage bands, the whole floor in view. Against it, the same outlines as
// plain closed polylines, with the same scene, GL and target: the goal is at most three
// times that; the map's frame is also timed with every text left out. The counters of the map's frames show what a frame of an unchanged map
// rebuilt: texts made anew, texts refilled and bands triangulated (goal: none). Each frame
// ends with glFinish.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "models/evacuation/eteit/kv_eteitgraphics.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitoutwidth.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotgeometry.h"

#include "kv_bench_glframe.h"

namespace bench_models_eteit_map_gl {

constexpr int KWidth = 1600;
constexpr int KHeight = 1200;
constexpr int KPlots = 5000;
constexpr int KLinks = 6000;
// 70 x 72 cells: the floor as wide as it is high on the screen, the names (not the smaller
// texts) above the map view's least text height of 5 pixels
constexpr int KColumns = 70;
constexpr int KRows = (KPlots + KColumns - 1) / KColumns;
constexpr double KCellX = 4.0;
constexpr double KCellY = 3.0;

bool Ready() { return kvbench::SharedGLAppWithFonts(); }

// Plot i in its cell, 3 x 2 m, leaving through its upper edge.
void Outline(int i, double& x1, double& y1, double& x2, double& y2) {
  x1 = (i % KColumns) * KCellX + 0.5;
  y1 = (i / KColumns) * KCellY + 0.5;
  x2 = x1 + 3;
  y2 = y1 + 2;
}

// Every plot linked to the one above it, and the first ones also to the one above right,
// up to the link count.
struct TFloor {
  std::unique_ptr<TkvEteItModel> Model = std::make_unique<TkvEteItModel>();
  TFloor() {
    Model->SetDefaults();
    T_kv_EteIt_Map* map = Model->Map;
    std::vector<T_kv_Plot*> plots;
    for (int i = 0; i < KPlots; ++i) {
      auto* plot = static_cast<T_kv_EteItPlot*>(map->AddPlot());
      plot->SetName(QString::number(i + 1));
      plot->people_count = 10;
      double x1, y1, x2, y2;
      Outline(i, x1, y1, x2, y2);
      plot->GetPoints()->SetRect2D(x1, y1, x2, y2);
      TOutputFacet edge;
      edge.SetIndexes(2, 3);
      plot->SetOutputFacet(&edge);
      plot->SetDirectionLocked(true);
      plot->UpdateDerivedGeometry(false, true);
      plots.push_back(plot);
    }
    for (int i = 0; i + KColumns < KPlots; ++i) plots[size_t(i)]->LinkTo(plots[size_t(i + KColumns)], false, 0);
    for (int i = 0; i + KColumns + 1 < KPlots && Model->Links->GetCount() < KLinks; ++i)
      if (i % KColumns != KColumns - 1) plots[size_t(i)]->LinkTo(plots[size_t(i + KColumns + 1)], false, 0);
  }
};

// The same outlines as plain closed polylines.
struct TPlain {
  TkvGraphicObject* Root = KvNewGraphic<TkvGraphicObject>();
  TPlain() {
    for (int i = 0; i < KPlots; ++i) {
      auto* line = KvNewGraphic<TkvPolyLine>(Root);
      line->SetParent(Root);
      line->SetOption(goClosed, true);
      line->NeedPen()->SetColor(0x008000);
      double x1, y1, x2, y2;
      Outline(i, x1, y1, x2, y2);
      line->GetPoints()->SetRect2D(x1, y1, x2, y2);
    }
  }
  ~TPlain() { TkvGraphicObject::Free(Root); }
};

struct TFrame : kvbench::TGLFrame {
  explicit TFrame(TkvGraphicObject* model) : TGLFrame(KWidth, KHeight) {
    Show(model, TPoint3(0, 0, 0), TPoint3(KColumns * KCellX, KRows * KCellY, 0));
  }
};

// state.range(0): the least text height on screen in pixels (255 leaves every text out).
void BM_FloorOfPlotsLinksAndBands(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TFloor floor;
  if (floor.Model->Links->GetCount() != KLinks) return state.SkipWithError("links not made");
  TFrame frame(floor.Model->Map);
  if (!frame.Ready) return state.SkipWithError("no pbuffer");
  frame.Scene.SetMinTextHeight(quint8(state.range(0)));
  frame.Draw();  // texts, hatching, fills and bands built
  const qint64 rebuilds = TEteItPlotTexts::RebuildCount();
  const qint64 refreshes = TEteItPlotTexts::RefreshCount();
  const qint64 triangulations = TkvEteItOutWidth::TriangulationCount();
  const qint64 draws = frame.Scene.GetBatchDraws();
  const qint64 vertices = frame.Scene.GetBatchVertices();
  for (auto _ : state) frame.Draw();
  // GL draws of the gathered primitives a frame
  state.counters["draws"] = benchmark::Counter(double(frame.Scene.GetBatchDraws() - draws), benchmark::Counter::kAvgIterations);
  // the gathered vertices a frame: what the ratio against the plain outlines compares
  state.counters["vertices"] =
      benchmark::Counter(double(frame.Scene.GetBatchVertices() - vertices), benchmark::Counter::kAvgIterations);
  state.counters["text_rebuilds"] = double(TEteItPlotTexts::RebuildCount() - rebuilds);
  state.counters["text_refreshes"] = double(TEteItPlotTexts::RefreshCount() - refreshes);
  state.counters["triangulations"] = double(TkvEteItOutWidth::TriangulationCount() - triangulations);
  state.counters["drawn"] = frame.Scene.GetObjectsDrawn();
}
BENCHMARK(BM_FloorOfPlotsLinksAndBands)->Arg(5)->Arg(255)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_FloorOfPlainOutlines(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TPlain plain;
  TFrame frame(plain.Root);
  if (!frame.Ready) return state.SkipWithError("no pbuffer");
  frame.Draw();
  const qint64 vertices = frame.Scene.GetBatchVertices();
  for (auto _ : state) frame.Draw();
  state.counters["drawn"] = frame.Scene.GetObjectsDrawn();
  state.counters["vertices"] =
      benchmark::Counter(double(frame.Scene.GetBatchVertices() - vertices), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FloorOfPlainOutlines)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace bench_models_eteit_map_gl

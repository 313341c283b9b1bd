// The individual-flow calculation scheme panel over 5,000 plots: the layout alone (no
// OpenGL), the layout with the first frame after it, a frame alone, and a zoom step (one
// wheel notch and the frame after it). Goals: layout and first frame under 100 ms, a zoom
// step under 16 ms. Needs OpenGL: run under Xvfb (1600 × 1200) with QT_QPA_PLATFORM=xcb.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <random>
#include <vector>

#include "kv_bench_gl.h"
#include "kv_bench_glview.h"
#include "models/common/paint/kv_glyphcache.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/evacuation/eteit/gui/kv_gl_eteitscheme.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

namespace bench_models_eteit_scheme_gl {

constexpr int kPlots = 5000;
constexpr int kTree = 50;

// 100 exits, each the root of a tree of 50 plots whose "to" plots are drawn at random among
// the plots of its tree before them; every thirteenth plot also leaves by a second link into
// the next tree's exit (dashed); people on every third plot, a crowd on every eleventh.
TkvEteItModel& model() {
  static const std::unique_ptr<TkvEteItModel> m = [] {
    auto made = std::make_unique<TkvEteItModel>();
    made->SetDefaults();
    T_kv_EteIt_Map* map = made->Map;
    std::mt19937 random(66);
    std::vector<T_kv_Plot*> plots;
    for (int i = 0; i < kPlots; ++i) {
      auto* plot = static_cast<T_kv_EteItPlot*>(map->AddPlot());
      plot->SetName(QStringLiteral("Уч. %1").arg(i + 1));
      plot->people_count = i % 3 == 0 ? 10 : 0;
      plot->Congested = i % 11 == 0;
      plot->GetPoints()->SetRect2D(i % 70 * 4.0, i / 70 * 3.0, i % 70 * 4.0 + 3, i / 70 * 3.0 + 2);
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

int32_t digit_width() {
  const TkvSchemeGlyph* g = TkvGlyphCache::shared().glyph(U'8', kv_eteit_scheme_digit_points, false);
  return g ? static_cast<int32_t>(g->box_width) : 0;
}

void BM_EteItSchemeLayout(benchmark::State& state) {
  if (!kvbench::SharedGLApp<QApplication>()) {
    state.SkipWithError("no OpenGL (run under Xvfb with QT_QPA_PLATFORM=xcb)");
    return;
  }
  TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans"));
  TkvEteItModel& m = model();
  TkvEteItSchemeExtents e;
  for (auto _ : state) {
    e = KvEteItSchemeLayout(*m.Plots, digit_width());
    benchmark::DoNotOptimize(e);
  }
  state.counters["plots"] = m.Plots->GetCount();
  state.counters["placed"] = e.placed;
  state.counters["sheet_w"] = e.width;
  state.counters["sheet_h"] = e.height;
}
BENCHMARK(BM_EteItSchemeLayout)->Unit(benchmark::kMillisecond);

// Layout and the frame after it, shown at zoom 1 at the sheet's top left.
void BM_EteItSchemeLayoutAndFirstFrame(benchmark::State& state) {
  if (!kvbench::SharedGLApp<QApplication>()) {
    state.SkipWithError("no OpenGL (run under Xvfb with QT_QPA_PLATFORM=xcb)");
    return;
  }
  TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans"));
  TkvEteItModel& m = model();
  kvbench::TFramedView<TGL_ete_it_model> view(nullptr, &m, TkvSchemeViewHooks{});
  view.resize(1600, 1200);
  view.show();
  QApplication::processEvents();
  // hidden, RebuildScheme only asks for a paint: the frame is the one timed
  view.hide();
  QApplication::processEvents();
  for (auto _ : state) {
    view.RebuildScheme();
    view.frame();
  }
  state.counters["frames"] = view.frames_painted();
  state.counters["sheet_h"] = view.SchemeHeight();
}
BENCHMARK(BM_EteItSchemeLayoutAndFirstFrame)->Unit(benchmark::kMillisecond);

// A frame of the laid-out scheme; zoom 1 (arg 0) or 0.2 (16 notches down: the whole width).
void BM_EteItSchemeFrame(benchmark::State& state) {
  if (!kvbench::SharedGLApp<QApplication>()) {
    state.SkipWithError("no OpenGL (run under Xvfb with QT_QPA_PLATFORM=xcb)");
    return;
  }
  TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans"));
  TkvEteItModel& m = model();
  kvbench::TFramedView<TGL_ete_it_model> view(nullptr, &m, TkvSchemeViewHooks{});
  view.resize(1600, 1200);
  view.show();
  QApplication::processEvents();
  view.frame();
  kvbench::WheelAtOrigin(view, -static_cast<int>(state.range(0)));
  view.frame();
  for (auto _ : state) view.frame();
  state.counters["zoom"] = view.Scale();
}
BENCHMARK(BM_EteItSchemeFrame)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond);

// One wheel notch (alternately out and in, about the view's top left) and the frame after it.
void BM_EteItSchemeZoomStep(benchmark::State& state) {
  if (!kvbench::SharedGLApp<QApplication>()) {
    state.SkipWithError("no OpenGL (run under Xvfb with QT_QPA_PLATFORM=xcb)");
    return;
  }
  TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans"));
  TkvEteItModel& m = model();
  kvbench::TFramedView<TGL_ete_it_model> view(nullptr, &m, TkvSchemeViewHooks{});
  view.resize(1600, 1200);
  view.show();
  QApplication::processEvents();
  view.frame();
  // every size the steps show cached once
  kvbench::WheelAtOrigin(view, -1);
  view.frame();
  kvbench::WheelAtOrigin(view, 1);
  view.frame();
  int notch = -1;
  for (auto _ : state) {
    kvbench::WheelAtOrigin(view, notch);
    view.frame();
    notch = -notch;
  }
  state.counters["zoom"] = view.Scale();
}
BENCHMARK(BM_EteItSchemeZoomStep)->Unit(benchmark::kMillisecond);

}  // namespace bench_models_eteit_scheme_gl

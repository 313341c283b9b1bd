// The frames beside the map view under Xvfb (xcb): selecting all of 10,000 objects of three
// classes with the property panel open (goal: one rebuild, under 300 ms, the rebuild
// included), and the shared-properties editor over a selection of 2,000 lines.

#include "core/kv_question.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/gui/kv_fr_graphicproperties.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/gui/kv_fr_sharedpropsedit.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/engine/gui/kv_colorpropertyitem.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"

#include <QAction>
#include <QApplication>

#include <benchmark/benchmark.h>

#include "kv_bench_gl.h"

#include <chrono>
#include <memory>

namespace bench_graphics_companions {

bool App() {
  SetKvQuestionHandler([](const QString&, const QString&) { return true; });
  if (!kvbench::SharedGLApp<QApplication>()) return false;
  static const bool installed = [] {
    // texts need the font manager, the panel its property rows
    KvInstallOGLGraphics();
    GetOGLFontManager(true);
    RegisterKvPropertyGridRows();
    return true;
  }();
  return installed;
}

double Ms(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A shown frame over count objects: lines, polylines and texts in turn, or lines only.
struct TFixture {
  TFixture(int count, bool mixed) {
    View = std::make_unique<Tfr_kv_MapView>();
    Map = KvNewGraphic<TkvMap>(nullptr);
    for (int i = 0; i < count; ++i) {
      const TPoint3 at(i % 100, i / 100, 0);
      TkvGraphicObject* object = nullptr;
      switch (mixed ? i % 3 : 0) {
        case 0:
          object = KvNewGraphic<TkvLine>(Map);
          break;
        case 1:
          object = KvNewGraphic<TkvPolyLineEx>(Map);
          break;
        default: {
          auto* text = KvNewGraphic<TkvText>(Map);
          text->SetText(QStringLiteral("Т%1").arg(i));
          object = text;
        }
      }
      if (!dynamic_cast<TkvText*>(object)) {
        object->GetPoints()->SetCount(2);
        object->GetPoints()->GetItem(0)->SetPoint(at);
        object->GetPoints()->GetItem(1)->SetPoint(at + TPoint3(0.5, 0.5, 0));
      } else {
        object->GetPosition()->SetPoint(at);
      }
      object->SetParent(Map);
    }
    View->SetMap(Map);
    View->resize(900, 700);
    View->show();
    QApplication::processEvents();
  }
  ~TFixture() {
    View.reset();
    TkvGraphicObject::Free(Map);
  }
  std::unique_ptr<Tfr_kv_MapView> View;
  TkvMap* Map = nullptr;
};

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// range(0) 1: with the panel; 0: without, the same selection and paint for comparison.
void BM_SelectAll10000(benchmark::State& state) {
  if (!App()) return state.SkipWithError("no shared OpenGL context: run under Xvfb with QT_QPA_PLATFORM=xcb");
  const bool withPanel = state.range(0) != 0;
  TFixture f(10000, true);
  if (withPanel) f.View->ShowPropertiesPanel();
  TFr_kv_GraphicProperties* panel = f.View->GetPropertiesPanel();
  Settle();
  double rebuilds = 0, selectMs = 0;
  for (auto _ : state) {
    f.Map->DeselectAll();
    Settle();
    const int before = panel ? panel->GetRebuildCount() : 0;
    const auto start = std::chrono::steady_clock::now();
    f.View->ActSelectAll->trigger();
    selectMs += Ms(start);
    // the queued rebuild and the paint of the selection
    Settle();
    state.SetIterationTime(Ms(start) / 1000.0);
    if (panel) rebuilds += panel->GetRebuildCount() - before;
  }
  state.counters["select_ms"] = benchmark::Counter(selectMs, benchmark::Counter::kAvgIterations);
  if (!panel) return;
  // the rebuild alone, without the paint that follows it
  const auto start = std::chrono::steady_clock::now();
  panel->Rebuild();
  state.counters["rebuild_ms"] = Ms(start);
  Settle();
  // one paint of the panel's grids over the combined properties
  const auto paint = std::chrono::steady_clock::now();
  panel->repaint();
  state.counters["panel_paint_ms"] = Ms(paint);
  state.counters["rebuilds"] = benchmark::Counter(rebuilds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SelectAll10000)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SharedPropsTree2000(benchmark::State& state) {
  if (!App()) return state.SkipWithError("no shared OpenGL context: run under Xvfb with QT_QPA_PLATFORM=xcb");
  TFixture f(2000, false);
  f.View->ActShowSharedPropsForm->trigger();
  TFr_kv_SharedPropsEdit* editor = f.View->GetSharedPropsForm()->Editor();
  double selectMs = 0;
  for (auto _ : state) {
    f.Map->DeselectAll();
    Settle();
    auto start = std::chrono::steady_clock::now();
    f.View->ActSelectAll->trigger();
    Settle();
    selectMs += Ms(start);
    start = std::chrono::steady_clock::now();
    editor->ReloadAll();
    Settle();
    state.SetIterationTime(Ms(start) / 1000.0);
  }
  state.counters["select_ms"] = benchmark::Counter(selectMs, benchmark::Counter::kAvgIterations);
  state.counters["nodes"] = editor->GraphicTree->topLevelItemCount();
}
BENCHMARK(BM_SharedPropsTree2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_graphics_companions

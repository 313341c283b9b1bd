// The drawing commands fed through the scene's root input handler, as the scene window
// feeds them: a polyline clicked vertex by vertex (the time of a click should not grow with
// the vertices already placed: measured after 100 and after 1,000), and a pasted set of
// 1,000 lines re-fitted to the sizing rectangle on every mouse move (goal: under 16 ms).

#include "graphics/engine/gui/kv_scenecommands.h"
#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneinput.h"
#include "graphics/objects/kv_lines.h"

#include "kv_bench_app.h"
#include "kv_bench_scene.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using kvbench::TCountingScene;

// An 800 × 800 window over (0, 0) .. (1000, 1000) with a drawing of one layer.
struct TFixture {
  TFixture() {
    kvbench::OffscreenApp();
    Scene.SetDC(KvScreenSurface());
    Scene.SetViewportSize(800, 800);
    TkvPoint centre;
    centre.SetXYZ(500, 500, 0);
    Scene.SetCenterPoint(&centre);
    Scene.SetExtents2D(1000, 1000);
    Root->InsertChild(Layer);
    Scene.SetModelObject(Root);
  }
  ~TFixture() {
    Scene.SetModelObject(nullptr);
    TkvGraphicObject::Free(Root);
  }
  void MoveTo(const QPoint& pixel) {
    TkvSceneInput* root = Scene.GetInput();
    root->MousePos = pixel;
    root->ScenePoint = Scene.ScreenToScenePoint(pixel.x(), pixel.y());
    root->MouseMove();
  }
  void Click(const QPoint& pixel) {
    MoveTo(pixel);
    TkvSceneInput* root = Scene.GetInput();
    root->Button = mbLeft;
    root->MouseDown();
  }

  TCountingScene Scene;
  TkvGraphicObject* Root = KvNewGraphic<TkvGraphicObject>();
  TkvGraphicObject* Layer = KvNewGraphic<TkvGraphicObject>(Root);
};

// Consecutive vertices never coincide and never line up with the previous one.
QPoint VertexPixel(int i) { return {50 + (i * 7) % 700, 50 + (i * 13) % 700}; }

// Args: the vertices placed before the measured clicks; then what a click costs besides the
// command's own work: 0 nothing (no snapping, no redraw), 1 the snap cycle of every move
// (which tests every vertex and side of the polyline under the cursor), 2 that and the
// redraw (which draws every vertex).
void BM_PolylineClick(benchmark::State& state) {
  const int placed = int(state.range(0));
  const int mode = int(state.range(1));
  const bool paint = mode == 2;
  constexpr int kMeasured = 50;
  for (auto _ : state) {
    state.PauseTiming();
    auto f = std::make_unique<TFixture>();
    f->Scene.GetCursorSnap()->SetEnabled(mode != 0);
    auto* command = new TkvCommandCreatePolyLine(&f->Scene);
    command->SetParentObject(f->Layer);
    for (int i = 0; i < placed; ++i) f->Click(VertexPixel(i));
    // the redraws wait until the clicks are measured
    if (!paint) f->Scene.BeginUpdate();
    state.ResumeTiming();
    for (int i = placed; i < placed + kMeasured; ++i) f->Click(VertexPixel(i));
    state.PauseTiming();
    if (!paint) f->Scene.EndUpdate();
    state.counters["vertices"] = command->GetPolyLine()->GetPointCount();
    delete command;
    f.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMeasured);
}
BENCHMARK(BM_PolylineClick)->ArgsProduct({{100, 1000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond)->Iterations(20);

// One mouse move while sizing 1,000 pasted lines.
void BM_PasteSizingMove(benchmark::State& state) {
  TFixture f;
  std::vector<TkvGraphicObject*> lines;
  for (int i = 0; i < 1000; ++i) {
    auto* line = KvNewGraphic<TkvLine>(f.Layer);
    f.Layer->InsertChild(line);
    line->GetPoint(0)->SetPoint(TPoint3(i % 40, i / 40, 0));
    line->GetPoint(1)->SetPoint(TPoint3(i % 40 + 0.8, i / 40 + 0.5, 0));
    lines.push_back(line);
  }
  auto* command = new TkvCommandPasteObject(&f.Scene);
  command->SetParentObject(f.Layer);
  command->KeepAspect = state.range(0) != 0;
  command->AddObjects(lines);
  f.Click(QPoint(100, 700));
  int i = 0;
  for (auto _ : state) {
    // the rectangle grows and shrinks: every move re-fits the whole set
    f.MoveTo(QPoint(400 + (i % 2) * 200, 300 - (i % 2) * 100));
    ++i;
  }
  delete command;  // frees the lines it never placed
}
BENCHMARK(BM_PasteSizingMove)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

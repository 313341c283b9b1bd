// Painting a drawing-sized tree (100 layers of 1,000 two-point lines spread over a
// 1000 × 1000 area) through a scene that only counts what it is asked to draw: the whole
// drawing without culling, and zoomed to 1 % of its area with culling, where layers and
// objects outside the view must be skipped whole. Selecting by rectangle over the same tree.

#include "kv_bench_main.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_scene.h"

#include <benchmark/benchmark.h>

#include "kv_bench_scene.h"

#include <QCoreApplication>
#include <QImage>

#include <memory>
#include <vector>

namespace {

constexpr int kLayers = 100;
constexpr int kPerLayer = 1000;

using kvbench::TCountingScene;

class TLine : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;

protected:
  void DoDraw(TkvScene* scene) override { scene->DrawPoints(GetPoints(), false); }
};

TkvGraphicObject* BuildDrawing() { return kvbench::BuildBandDrawing<TLine>(kLayers, kPerLayer); }

struct TFixture {
  TFixture() {
    Scene.SetDC(KvScreenSurface());
    Scene.SetViewportSize(800, 800);
    Scene.SetCulling(true);
    Root->SetCullByView(true);
  }
  ~TFixture() { TkvGraphicObject::Free(Root); }
  // view: the visible width and height, centred on the drawing's middle.
  void View(double size) {
    TkvPoint centre;
    centre.SetXYZ(500, 500, 0);
    Scene.SetCenterPoint(&centre);
    Scene.SetExtents2D(size, size);
  }
  TCountingScene Scene;
  TkvGraphicObject* Root = BuildDrawing();
};

void BM_Paint(benchmark::State& state) {
  TFixture f;
  // Whole: every object drawn, nothing culled. Zoomed: 100 × 100 is 1 % of the area.
  const bool whole = state.range(0) == 0;
  f.View(whole ? 1000 : 100);
  f.Scene.SetCulling(!whole);
  for (auto _ : state) f.Scene.DrawTree(f.Root);
  state.counters["objects_drawn_per_paint"] = double(f.Scene.GetObjectsDrawn()) / double(state.iterations());
}
BENCHMARK(BM_Paint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SelectInRect(benchmark::State& state) {
  TFixture f;
  f.View(1000);
  std::vector<TkvGraphicObject*> hits;
  for (auto _ : state) {
    hits.clear();
    f.Root->SelectInRect(&f.Scene, &hits, state.range(0) != 0, {450, 550, 550, 450});
  }
  state.counters["hits"] = double(hits.size());
}
BENCHMARK(BM_SelectInRect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return KvBenchMainWithApp(argc, argv); }

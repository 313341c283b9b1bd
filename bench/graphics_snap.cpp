// One cursor-snap cycle over a drawing-sized tree (100 layers of 1,000 two-point lines
// spread over a 1000 × 1000 area), zoomed to 1 % of its area: layers and lines whose
// bounds miss the search box must be skipped without visiting their points. The cursor
// sits between lines (no lock, the whole near band is searched) or on a vertex (locks).

#include "kv_bench_main.h"
#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_scene.h"

#include <benchmark/benchmark.h>

#include "kv_bench_scene.h"

#include <QCoreApplication>
#include <QImage>

namespace {

constexpr int kLayers = 100;
constexpr int kPerLayer = 1000;

using kvbench::TCountingScene;

// Offers its ends and its segment, as the standard line does.
class TSnapLine : public TkvGraphicObject {
public:
  explicit TSnapLine(TkvGraphicObject* owner) : TkvGraphicObject(owner) { SetOption(goSnapToPoints, true); }

protected:
  void DoAddSnapPoints(TkvCustomCursorSnap* snap) override {
    TkvGraphicObject::DoAddSnapPoints(snap);
    if (!snap->GetLocked()) snap->Line()->AddLine(GetPoint(0)->GetPoint(), GetPoint(1)->GetPoint());
  }
};

TkvGraphicObject* BuildDrawing() { return kvbench::BuildBandDrawing<TSnapLine>(kLayers, kPerLayer); }

struct TFixture {
  TFixture() {
    Scene.SetDC(KvScreenSurface());
    Scene.SetViewportSize(800, 800);
    TkvPoint centre;
    centre.SetXYZ(500, 500, 0);
    Scene.SetCenterPoint(&centre);
    Scene.SetExtents2D(100, 100);  // 1 % of the area
    Scene.SetModelObject(Root);
    Snap.ActivateClient(this);
  }
  ~TFixture() {
    Scene.SetModelObject(nullptr);
    TkvGraphicObject::Free(Root);
  }
  TCountingScene Scene;
  TkvGraphicObject* Root = BuildDrawing();
  TkvCursorSnap Snap{&Scene};
};

void BM_SnapCycle(benchmark::State& state) {
  TFixture f;
  // 0: by the middle of line 500 of layer 50, its end 4.5 pixels away (no lock);
  // 1: on that end (locks).
  const TPoint3 cursor = state.range(0) == 0 ? TPoint3(500.42, 500.38, 0) : TPoint3(500, 500, 0);
  TPoint3 result;
  bool found = false;
  for (auto _ : state) {
    found = f.Snap.SnapCursor(cursor, result);
    benchmark::DoNotOptimize(result);
  }
  state.counters["found_kind"] = found ? f.Snap.GetFoundKind() : 0;
  state.counters["locked"] = f.Snap.GetLocked() ? 1 : 0;
}
BENCHMARK(BM_SnapCycle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return KvBenchMainWithApp(argc, argv); }

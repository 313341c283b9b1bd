// Picking in the field model's 2D plan under Xvfb (xcb, Mesa), 1280 x 960 pbuffer: a drawing
// of ten floors, each of 1,000 rooms of 2 x 2 m with a detector in each (2,000 objects a
// floor), the sixth floor current and the whole floor in view. One pick is a 3 x 3 pixel
// rectangle at one of 64 fixed points, as the map view asks. Ours: the field-model finder by
// outline and nearest distance (goal: under 20 ms a pick). Against it, the map view's own way
// without a finder: the scene's pixel hit test. "hits" counts which of the first "picks" (up to 64) found something.

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/ui/kv_polsceneselector.h"
#include "platform/sysutils.h"

#include <benchmark/benchmark.h>

#include "kv_bench_glframe.h"

#include <memory>
#include <string>
#include <vector>

namespace bench_field_pick2d {

constexpr int KWidth = 1280;
constexpr int KHeight = 960;
constexpr int KFloors = 10;
constexpr int KColumns = 40;
constexpr int KRows = 25;
constexpr double KRoom = 2;
constexpr int KCurrent = 5;

struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};

struct TDrawing {
  std::unique_ptr<TkvPolMap, TFreeMap> Map;
  std::string Error;
  int Objects = 0;

  TDrawing() {
    try {
      if (!kvbench::SharedGLAppWithFonts())
        throw Exception(QStringLiteral("no shared OpenGL context (run under Xvfb)"));
      KvgRegisterEngineClasses();
      Map.reset(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_bench")));
      TkvPolLayer* current = nullptr;
      for (int f = 0; f < KFloors; ++f) {
        auto* floor = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
        floor->SetLevel(3.0 * f);
        floor->SetName(QStringLiteral("Этаж %1").arg(f + 1));
        if (f == KCurrent) current = floor;
        const double z = 3.0 * f;
        for (int r = 0; r < KRows; ++r)
          for (int c = 0; c < KColumns; ++c) {
            const double x = c * KRoom, y = r * KRoom;
            Add("PolRoom", {{x, y, z}, {x + KRoom, y, z}, {x + KRoom, y + KRoom, z}, {x, y + KRoom, z}});
            Add("PolSensor", {{x + 0.5, y + 0.5, z + 2.5}});
          }
      }
      Map->GetFloors()->SetCurrent(current);
    } catch (const std::exception& e) {
      Error = e.what();
    }
  }
  void Add(const char* key, const std::vector<TPoint3>& outline) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    auto* row = dynamic_cast<TkvPolDBGItem*>(KvDBGraphicOf(Map->CreateObject(desc))->GetDBItem());
    row->SetOutline(outline, 1);
    if (auto* volume = dynamic_cast<TkvPolVolume*>(row)) volume->SetHeight(3);
    ++Objects;
  }
};

TDrawing& Drawing() {
  static TDrawing drawing;
  return drawing;
}

void RunPicks(benchmark::State& state, bool finder) {
  TDrawing& d = Drawing();
  if (!d.Error.empty()) return state.SkipWithError(d.Error.c_str());
  kvbench::TGLFrame frame(KWidth, KHeight);
  if (!frame.Ready) return state.SkipWithError("no pbuffer");
  frame.Show(d.Map.get(), TPoint3(-1, -1, 0), TPoint3(KColumns * KRoom + 1, KRows * KRoom + 1, 0));
  frame.Draw();
  std::unique_ptr<TkvPolSceneSelector> selector;
  if (finder) {
    selector = std::make_unique<TkvPolSceneSelector>(&frame.Scene);
    selector->SetDrawing(d.Map.get());
  }
  // points spread over the floor: inside rooms, on detectors, on walls
  std::vector<QPoint> points;
  for (int i = 0; i < 64; ++i) points.emplace_back(40 + (i * 397) % (KWidth - 80), 40 + (i * 263) % (KHeight - 80));
  int hits = 0, picks = 0;
  size_t next = 0;
  for (auto _ : state) {
    const QPoint& p = points[next++ % points.size()];
    // as the map view asks an installed selector: at the cursor point
    TkvGraphicObject* found = frame.Scene.PickObject(p.x(), p.y(), 3, 3, d.Map.get());
    if (next <= points.size()) {
      ++picks;
      if (found) ++hits;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["objects"] = d.Objects;
  state.counters["objects_on_floor"] = d.Objects / KFloors;
  state.counters["picks"] = picks;
  state.counters["hits"] = hits;
}

void BM_PickNearest(benchmark::State& state) { RunPicks(state, true); }
BENCHMARK(BM_PickNearest)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_PickByPixels(benchmark::State& state) { RunPicks(state, false); }
BENCHMARK(BM_PickByPixels)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace bench_field_pick2d

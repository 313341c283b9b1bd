// A drawing of 100 layers of 100 two-point lines (10,000 objects) on a counting scene:
// selecting all of them with one rubber band (and how many paints that costs), and
// copying them through the desktop clipboard (offscreen) and pasting them into a second
// drawing.

#include "kv_bench_main.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"

#include <benchmark/benchmark.h>

#include "kv_bench_scene.h"

#include <QGuiApplication>
#include <QImage>

#include <vector>

namespace {

using kvbench::TCountingScene;

// The class key must equal the name given to the factory in Register and to CreateObjectByClass in
// TBoard. ReadData has to take back exactly what WriteData put in, since the points are the only
// data these two methods carry.
class TLine : public TkvGraphicObject {
public:
  QString GetClassKey() const override { return QStringLiteral("benchMapLine"); }
  void WriteData(TkvgObjectEntry* record) override { WritePoints(record, GetPoints()); }
  void ReadData(TkvgObjectEntry* record) override { ReadPoints(record, GetPoints()); }
};

// Owns a map shown in its own scene. Line i of layer l runs from (i, l) to (i + 0.5, l + 0.5), so
// a 100 by 100 board covers 0 to 99.5 both ways.
struct TBoard {
  TCountingScene Scene;
  TkvMap* Map;
  explicit TBoard(int layers, int perLayer) {
    Scene.SetDC(KvScreenSurface());
    Scene.SetViewportSize(800, 800);
    Map = KvNewGraphic<TkvMap>(&Scene);
    for (int l = 0; l < layers; ++l) {
      TkvLayer* layer = Map->AddLayer(QStringLiteral("L%1").arg(l), {}, false, true);
      for (int i = 0; i < perLayer; ++i) {
        TkvGraphicObject* line = layer->CreateObjectByClass("benchMapLine", 1, true);
        line->GetPoints()->AddXYZ(i, l, 0);
        line->GetPoints()->AddXYZ(i + 0.5, l + 0.5, 0);
      }
    }
    Map->GetBounds();
  }
  ~TBoard() {
    // The map leaves the scene before it is freed, and both steps run while Scene, a member, still
    // exists.
    Map->SetScene(nullptr);
    TkvGraphicObject::Free(Map);
  }
};

void Register() {
  // The benchmark library may call a benchmark function several times, and both benchmarks call
  // Register; the static initialiser keeps the registration to one run.
  static const bool once = [] {
    KvgRegisterEngineClasses();
    KvgClassFactory()->Register("benchMapLine", 1, [] { return KvNewGraphic<TLine>(); });
    return true;
  }();
  (void)once;
}

void BM_BandSelection(benchmark::State& state) {
  Register();
  TBoard board(100, 100);
  TkvSceneSelection* selection = board.Scene.GetSelection();
  int paints = 0;
  for (auto _ : state) {
    // Each pass starts from an empty selection, otherwise later passes would select lines already
    // selected.
    selection->Clear();
    selection->SetBand(TRect2(-1, 101, 101, -1));  // the band shown while dragged
    // Read after SetBand, so paints caused by showing the band are left out; the counter reports
    // the last pass.
    const int before = board.Scene.Paints;
    selection->FinishBand(false, nullptr);
    paints = board.Scene.Paints - before;
  }
  state.counters["selected"] = selection->GetCount();
  state.counters["paints_on_release"] = paints;
}
BENCHMARK(BM_BandSelection)->Unit(benchmark::kMillisecond);

void BM_CopyPaste(benchmark::State& state) {
  Register();
  TBoard from(100, 100);
  // One layer and no lines.
  TBoard to(1, 0);
  from.Scene.GetSelection()->SetBand(TRect2(-1, 101, 101, -1));
  from.Scene.GetSelection()->FinishBand(false, nullptr);
  size_t pasted = 0;
  for (auto _ : state) {
    from.Map->CopyToClipboard(false, nullptr);
    std::vector<TkvGraphicObject*> list;
    to.Map->PasteFromClipboard(&list, nullptr);
    pasted = list.size();
    state.PauseTiming();
    // Keeps the target from growing by one paste per pass; the freeing is not timed.
    for (TkvGraphicObject* object : list) TkvGraphicObject::Free(object);
    state.ResumeTiming();
  }
  state.counters["objects"] = double(pasted);
}
BENCHMARK(BM_CopyPaste)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads this variable when the application object is built, so it must be set first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return KvBenchMainWithApp<QGuiApplication>(argc, argv);
}

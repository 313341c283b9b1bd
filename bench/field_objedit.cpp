// The field-model object editors offscreen: the room picker's candidates for a section
// among 5,000 rooms (goal: under 50 ms), and 5,000 openings loaded into their list with
// the one deferred column refresh (goal: under 300 ms).

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_points.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/ui/kv_fr_polobjplot.h"
#include "models/field/ui/kv_fr_polobjroom.h"
#include "models/field/ui/kv_fr_poltables.h"
#include "platform/sysutils.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "kv_bench_app.h"

#include <memory>
#include <vector>

namespace bench_field_objedit {

// Times two editor widgets against a drawing of 5,000 rooms built in memory. Both benchmarks call
// Setup first and build a map of their own with RoomsDrawing; each object is made by Add, which
// creates it from its kind key and gives it its shape. One then refills the picker for a single
// section, the other ties a door to each room and loads the openings table again and again. The
// map is declared before the widget, so the widget is destroyed while its map still exists.
void Setup() {
  kvbench::OffscreenApp(true);
  static const bool once = [] {
    try {
      // An Exception from this call is taken as the sign that no font manager is installed; one
      // already there is kept.
      AppFontManager();
    } catch (const Exception&) {
      InstallAppFontManager(new TkvFontManager());
    }
    KvgRegisterEngineClasses();
    return true;
  }();
  (void)once;
}

struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};
using TMapPtr = std::unique_ptr<TkvPolMap, TFreeMap>;

std::vector<TPoint3> Rect(double x1, double y1, double x2, double y2, double z) {
  return {TPoint3(x1, y1, z), TPoint3(x2, y1, z), TPoint3(x2, y2, z), TPoint3(x1, y2, z)};
}

// Throws when the key yields no graphic or a row of another type. Callers static_cast the result,
// so the key must match the type they cast to.
TkvPolDBGItem* Add(TkvPolMap* map, const char* key, const std::vector<TPoint3>& outline, double height) {
  TkvCreateDesc desc;
  desc.ClassKey = QString::fromLatin1(key);
  IkvDBGraphic* bound = KvDBGraphicOf(map->CreateObject(desc));
  auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
  if (!row) throw Exception(QStringLiteral("no object of ") + desc.ClassKey);
  row->SetOutline(outline, 1);
  // For a row that is not a volume the height argument is ignored.
  if (auto* volume = dynamic_cast<TkvPolVolume*>(row)) volume->SetHeight(height);
  return row;
}

// 100 x 50 rooms of 5 x 5 m on one floor.
TMapPtr RoomsDrawing(std::vector<TkvPolRoom*>* rooms = nullptr) {
  TMapPtr map(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_bench")));
  for (int i = 0; i < 5000; ++i) {
    // Column i % 100, row i / 100: room i = 2550 has its lower left corner at (250, 125).
    const double x = (i % 100) * 5.0;
    const double y = (i / 100) * 5.0;
    auto* room = static_cast<TkvPolRoom*>(Add(map.get(), "PolRoom", Rect(x, y, x + 5, y + 5, 0), 3));
    room->SetName(QStringLiteral("Помещение %1").arg(i + 1));
    if (rooms) rooms->push_back(room);
  }
  return map;
}

void BM_RoomPickerCandidates(benchmark::State& state) {
  Setup();
  TMapPtr map = RoomsDrawing();
  // a section across the corner of four rooms in the middle of the floor
  auto* plot = static_cast<TkvPolPlot*>(Add(map.get(), "PolPlot", Rect(249, 124, 251, 126, 1.7), 0));
  TFr_kv_PolPlotEdit frame;
  // The section spans 1 m each way from the corner (250, 125), where rooms i = 2449, 2450, 2549
  // and 2550 meet.
  frame.SetItem(plot);
  for (auto _ : state) {
    frame.RoomEdit->FillRooms();
    benchmark::DoNotOptimize(frame.RoomEdit->GetSelectedRoom());
  }
  state.counters["candidates"] = frame.RoomEdit->GetItemTexts().size();
  state.counters["rooms"] = map->GetRooms()->GetCount();
}
BENCHMARK(BM_RoomPickerCandidates)->Unit(benchmark::kMillisecond);

void BM_OpeningsLoaded(benchmark::State& state) {
  Setup();
  std::vector<TkvPolRoom*> rooms;
  TMapPtr map = RoomsDrawing(&rooms);
  // a door in the right wall of each room, every fifth one closable
  for (int i = 0; i < 5000; ++i) {
    // x is the right wall of room i: for i = 0 it is 5, and the door reaches from 4.9 to 5.1.
    const double x = (i % 100) * 5.0 + 5;
    const double y = (i / 100) * 5.0;
    auto* opening =
        static_cast<TkvPolEmbrasure*>(Add(map.get(), "PolEmbrasure", Rect(x - 0.1, y + 2, x + 0.1, y + 3, 0), 2));
    opening->SetName(QStringLiteral("Дверь %1").arg(i + 1));
    // RoomsDrawing appends rooms in creation order, so index i is the room whose wall was used
    // above.
    opening->SetFirstRoom(rooms[size_t(i)]);
    if (i % 5 == 0) {
      opening->SetAlwaysOpen(false);
      opening->SetCloseTime(kvDouble(60));
    }
  }
  TFr_kv_PolEmbrasuresTableView view;
  int refreshes = 0;
  for (auto _ : state) {
    const int before = view.RefreshCount();
    view.SetTable(map->GetOpenings());
    // Runs the deferred refresh inside the timed part; without it only the scheduling would be
    // measured.
    QCoreApplication::processEvents();
    refreshes = view.RefreshCount() - before;
    state.PauseTiming();
    // Detaching untimed makes each load start from no table, and draining the events keeps the
    // refresh it causes out of the next measurement.
    view.SetTable(nullptr);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["openings"] = map->GetOpenings()->GetCount();
  state.counters["refreshes"] = refreshes;
}
BENCHMARK(BM_OpeningsLoaded)->Unit(benchmark::kMillisecond);

}  // namespace bench_field_objedit

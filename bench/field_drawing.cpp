// The field-model drawing at the size of a large building: 5,000 rooms and 10,000 openings
// on 20 floors. Making them through CreateObject (goal: under 2 s, and linear: the half
// size takes about half the time), relinking every opening to its rooms from no links
// (under 2 s), counting the room groups (50 ms) and asking IsOnCurrentFloor of every
// object (10 ms).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <vector>

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/db/kv_dbgraphic.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/primitives/kv_polconsts.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"

namespace bench_field_drawing {

// Generates a regular building and times four operations on its map: creating the objects, linking
// openings to rooms, counting room groups and testing floor membership. Fill() makes all objects
// through the map's CreateObject; the creation benchmark times it directly, while the other three
// let TDrawing run it beforehand under the load lock. Steps that put the map back into its
// starting state run with the timer paused. EnsureApp() has to come before the first map.
constexpr int Floors = 20;
constexpr int Columns = 25;  // rooms of one floor: 25 x 10 of 4 x 5 m
constexpr int Rows = 10;
constexpr double FloorHeight = 3.0;
constexpr double RoomWidth = 4.0;
constexpr double RoomDepth = 5.0;
// 240 openings in the walls between columns and 225 between rows make 465; the outer wall supplies
// the rest.
constexpr int OpeningsPerFloor = 500;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  // The static initializer makes the application and the font manager once, however many
  // benchmarks call this. The application is not deleted.
  static const bool once = [] {
    new QCoreApplication(argc, argv);
    // the name labels measure their text
    InstallAppFontManager(new TkvFontManager());
    return true;
  }();
  (void)once;
}

// The casts are unchecked, so the graphic must be one whose database item is a TkvPolDBGItem, as
// those made by Make() are.
TkvPolDBGItem* RowOf(TkvGraphicObject* graphic) {
  return static_cast<TkvPolDBGItem*>(KvDBGraphicOf(graphic)->GetDBItem());
}

TkvGraphicObject* Make(TkvPolMap* map, TkvPolKind kind) {
  TkvCreateDesc desc;
  desc.ClassKey = KvPolKindKey(kind);
  return map->CreateObject(desc);
}

// Rooms in a grid on each floor; the openings cross the walls between neighbours (465 a
// floor) and the outer wall (35), as small rectangles reaching into both sides.
void Fill(TkvPolMap* map, int floors) {
  // All floors exist with their levels before the first room is made, since rooms and openings are
  // placed by height alone: floor 3 lies at 9 m.
  auto* floorTable = map->GetFloors();
  for (int f = 0; f < floors; ++f) {
    auto* floor = static_cast<TkvPolLayer*>(floorTable->AddItem());
    floor->SetLevel(f * FloorHeight);
  }
  for (int f = 0; f < floors; ++f) {
    const double z = f * FloorHeight;
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Columns; ++c) {
        auto* room = static_cast<TkvPolRoom*>(RowOf(Make(map, TkvPolKind::Room)));
        const double x = c * RoomWidth, y = r * RoomDepth;
        room->SetOutline({{x, y, z}, {x + RoomWidth, y, z}, {x + RoomWidth, y + RoomDepth, z}, {x, y + RoomDepth, z}},
                         1);
        room->SetHeight(FloorHeight);
      }
    int made = 0;
    auto opening = [&](double x1, double y1, double x2, double y2) {
      auto* row = static_cast<TkvPolEmbrasure*>(RowOf(Make(map, TkvPolKind::Embrasure)));
      row->SetOutline({{x1, y1, z}, {x2, y1, z}, {x2, y2, z}, {x1, y2, z}}, 1);
      row->SetHeight(2.0);
      ++made;
    };
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c + 1 < Columns; ++c) {
        // The rectangle is centred on the shared wall: for c = 0 and r = 0 the wall is at x = 4,
        // and the opening runs from 3.8 to 4.2 and from y = 1 to 2. It thus overlaps both rooms by
        // 0.2 m.
        const double x = (c + 1) * RoomWidth, y = r * RoomDepth + 1;
        opening(x - 0.2, y, x + 0.2, y + 1);
      }
    for (int r = 0; r + 1 < Rows; ++r)
      for (int c = 0; c < Columns; ++c) {
        const double x = c * RoomWidth + 1, y = (r + 1) * RoomDepth;
        opening(x, y - 0.2, x + 1, y + 0.2);
      }
    // Fills up to OpeningsPerFloor: c = 0 to 24 puts one opening in each room along y = 0, and c =
    // 25 to 34 puts ten along the opposite wall at y = 50.
    for (int c = 0; made < OpeningsPerFloor; ++c) {
      const double x = (c % Columns) * RoomWidth + 1, y = c < Columns ? 0 : Rows * RoomDepth;
      opening(x, y - 0.2, x + 1, y + 0.2);
    }
  }
}

struct TDrawing {
  TkvPolMap* Map;
  explicit TDrawing(int floors) : Map(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_computing_field"))) {
    Map->BeginLoadLock();
    Fill(Map, floors);
    Map->EndLoadLock();
  }
  ~TDrawing() { TkvGraphicObject::Free(Map); }
  // The destructor frees Map, so a copy would free it a second time.
  TDrawing(const TDrawing&) = delete;
  TDrawing& operator=(const TDrawing&) = delete;
};

// range(0): floors (10 and 20, to show it linear).
void BM_CreateObjects(benchmark::State& state) {
  EnsureApp();
  const int floors = int(state.range(0));
  for (auto _ : state) {
    auto* map = KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_computing_field"));
    Fill(map, floors);
    // Freeing the map is left out of the time; making the empty map is included.
    state.PauseTiming();
    TkvGraphicObject::Free(map);
    state.ResumeTiming();
  }
  // A floor has 250 rooms and 500 openings, so 10 floors give 7,500 objects and 20 give 15,000.
  state.counters["objects"] = floors * (Rows * Columns + OpeningsPerFloor);
}
BENCHMARK(BM_CreateObjects)->Arg(Floors / 2)->Arg(Floors)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RelinkObjects(benchmark::State& state) {
  EnsureApp();
  TDrawing drawing(Floors);
  int linked = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Links left from the previous pass would change the work, so they are cleared before each
    // one, untimed.
    drawing.Map->ResetLinks();
    state.ResumeTiming();
    drawing.Map->RelinkObjects(false);
  }
  auto* openings = drawing.Map->GetOpenings();
  // The layout puts 465 x 20 = 9,300 openings between two rooms, a figure to hold the counter
  // against.
  for (int i = 0; i < openings->GetCount(); ++i)
    linked += static_cast<TkvPolEmbrasure*>(openings->GetItem(i))->GetSecondRoom() ? 1 : 0;
  state.counters["two_room_openings"] = linked;
}
BENCHMARK(BM_RelinkObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GroupCount(benchmark::State& state) {
  EnsureApp();
  TDrawing drawing(Floors);
  drawing.Map->RelinkObjects(true);
  auto* rooms = drawing.Map->GetRooms();
  int groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The groups are invalidated before every count, so that the timed call has to work them out
    // again.
    rooms->InvalidateGroups(false);
    state.ResumeTiming();
    groups = rooms->GetGroupCount();
  }
  state.counters["groups"] = groups;
}
BENCHMARK(BM_GroupCount)->Unit(benchmark::kMillisecond);

void BM_IsOnCurrentFloor(benchmark::State& state) {
  EnsureApp();
  TDrawing drawing(Floors);
  TkvPolMap* map = drawing.Map;
  map->GetFloors()->SetCurrentIndex(Floors / 2);
  // The graphics are collected beforehand, which keeps the table walks and casts out of the timed
  // loop.
  std::vector<TkvGraphicObject*> graphics;
  for (TkvPolMapTable* table : std::vector<TkvPolMapTable*>{map->GetRooms(), map->GetOpenings()})
    for (int i = 0; i < table->GetCount(); ++i)
      graphics.push_back(static_cast<TkvPolDBGItem*>(table->GetItem(i))->GetGraphic());
  int on = 0;
  for (auto _ : state) {
    // Starting from 0 in each iteration makes the counter the result of one pass over the objects,
    // not a sum over all iterations.
    on = 0;
    for (TkvGraphicObject* graphic : graphics)
      on += map->IsOnCurrentFloor(graphic) ? 1 : 0;
    benchmark::DoNotOptimize(on);
  }
  state.counters["on_floor"] = on;
}
BENCHMARK(BM_IsOnCurrentFloor)->Unit(benchmark::kMillisecond);

}  // namespace bench_field_drawing

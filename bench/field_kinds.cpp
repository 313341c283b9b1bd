// The field model's drawing kinds saved and loaded through the calculation's own save and
// load on the stand-in, one kind at a time: 1,000 and 2,000 objects with their outlines
// (goal: 2,000 under 2 s each way, the time growing linearly, since vertices and rooms are
// found by id through an index, never a scan per row). A kind whose objects belong to rooms
// brings one room each. Needs the test server's KV_TEST_PG* variables.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/objects/kv_dbgraphicintf.h"
#include "kv_bench_field.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polventilation.h"

namespace bench_field_kinds {

constexpr int Columns = 50;

std::vector<TPoint3> Rect(double x1, double y1, double x2, double y2, double z = 0) {
  return {{x1, y1, z}, {x2, y1, z}, {x2, y2, z}, {x1, y2, z}};
}

TkvPolDBGItem* Add(TkvPolMap* map, const char* key, const std::vector<TPoint3>& outline) {
  TkvCreateDesc desc;
  desc.ClassKey = QString::fromLatin1(key);
  auto* row = static_cast<TkvPolDBGItem*>(KvDBGraphicOf(map->CreateObject(desc))->GetDBItem());
  row->SetOutline(outline, 1);
  return row;
}

// Object i sits in cell i of a grid of 4 m × 5 m cells.
TPoint3 Cell(int i) { return {(i % Columns) * 4.0, (i / Columns) * 5.0, 0}; }

TkvPolDBGItem* AddRoom(TkvPolMap* map, int i) {
  const TPoint3 at = Cell(i);
  auto* room = static_cast<TkvPolVolume*>(Add(map, "PolRoom", Rect(at.X, at.Y, at.X + 4, at.Y + 5)));
  room->SetHeight(3);
  return room;
}

// One row per kind: its objects made in a drawing, the table that holds them.
struct TKind {
  const char* Name;
  void (*Fill)(TkvPolMap* map, int count);
  TkvPolMapTable* (*Table)(TkvPolMap* map);
};

const TKind Kinds[] = {
    {"obstacles",
     [](TkvPolMap* map, int count) {
       for (int i = 0; i < count; ++i) {
         const TPoint3 at = Cell(i);
         auto* wall = static_cast<TkvPolWall*>(
             i % 2 ? Add(map, "PolWallVert", {{at.X, at.Y, 0}, {at.X + 3, at.Y, 0}, {at.X + 3, at.Y + 4, 0}})
                   : Add(map, "PolWallHoriz", Rect(at.X + 1, at.Y + 1, at.X + 2, at.Y + 3, 1.5)));
         wall->SetHeight(2.5);
       }
     },
     [](TkvPolMap* map) -> TkvPolMapTable* { return map->GetWalls(); }},
    {"removed_volumes",
     [](TkvPolMap* map, int count) {
       for (int i = 0; i < count; ++i) {
         const TPoint3 at = Cell(i);
         static_cast<TkvPolVolume*>(Add(map, "PolRemVolume", Rect(at.X + 1, at.Y + 1, at.X + 3, at.Y + 4)))
             ->SetHeight(1.5);
       }
     },
     [](TkvPolMap* map) -> TkvPolMapTable* { return map->GetRemovedVolumes(); }},
    {"ventilation",
     [](TkvPolMap* map, int count) {
       for (int i = 0; i < count; ++i) {
         TkvPolDBGItem* room = AddRoom(map, i);
         const TPoint3 at = Cell(i);
         auto* vent = static_cast<TkvPolVentilation*>(
             i % 2 ? Add(map, "PolVentVert", {{at.X + 1, at.Y, 1}, {at.X + 3, at.Y, 1}})
                   : Add(map, "PolVentHoriz", Rect(at.X + 1, at.Y + 1, at.X + 2, at.Y + 2, 3)));
         vent->SetConsumption(kvDouble(0.5));
         vent->SetRoom(room);
       }
     },
     [](TkvPolMap* map) -> TkvPolMapTable* { return map->GetVentilation(); }},
    {"sensors",
     [](TkvPolMap* map, int count) {
       for (int i = 0; i < count; ++i) {
         const TPoint3 at = Cell(i);
         auto* sensor = static_cast<TkvPolSensor*>(Add(map, "PolSensor", {{at.X + 2, at.Y + 2.5, 2.8}}));
         sensor->SetHeatSensor(i % 2 == 0);
       }
     },
     [](TkvPolMap* map) -> TkvPolMapTable* { return map->GetSensors(); }},
    {"plots",
     [](TkvPolMap* map, int count) {
       for (int i = 0; i < count; ++i) {
         TkvPolDBGItem* room = AddRoom(map, i);
         const TPoint3 at = Cell(i);
         static_cast<TkvPolPlot*>(Add(map, "PolPlot", Rect(at.X + 1, at.Y + 1, at.X + 3, at.Y + 4, 1.7)))->SetRoom(room);
       }
     },
     [](TkvPolMap* map) -> TkvPolMapTable* { return map->GetPlots(); }},
};

// A calculation on the stand-in per kind and count, saved once.
struct TServer : kvbench::TkvBenchFieldServer {
  std::map<std::pair<int, int>, QString> Stored;
  bool Ready = false;

  std::unique_ptr<TkvPolModel> NewModel(const QString& calc) {
    auto model = TkvBenchFieldServer::NewModel<TkvPolModel>(calc);
    model->SetFlameHeight(2.0);
    return model;
  }
  // A drawing of count objects of the kind, saved by the model as a new calculation.
  std::unique_ptr<TkvPolModel> Filled(int kind, int count, const QString& calc) {
    auto model = NewModel(calc);
    TkvPolMap* map = model->GetMap();
    map->GetFloors()->AddItem();
    Kinds[kind].Fill(map, count);
    // the pre-save step's 2D collection; the 3D build it runs too is measured elsewhere
    map->RenumberObjects();
    map->Collect2DData();
    map->RelinkObjects(false);
    return model;
  }
  const QString& StoredCalc(int kind, int count) {
    auto found = Stored.find({kind, count});
    if (found != Stored.end()) return found->second;
    const QString calc = NewCalc();
    auto model = Filled(kind, count, calc);
    TkvQuery query(nullptr, Connection.get());
    model->SaveData(&query);
    return Stored[{kind, count}] = calc;
  }

  bool Open() {
    Tables = {"tbl_kv_layer_group", "tbl_kv_rooms", "tbl_kv_obstacles", "tbl_kv_removed_volumes",
              "tbl_kv_ventilation", "tbl_vertex_c", "tbl_triangle_c", "tbl_faces_c", "tbl_faces_vertices_c",
              "tbl_rooms_vertices_2d_c", "tbl_removed_volume_vertices_2d_c", "tbl_ventilation_vertices_2d_c",
              "tbl_obstacles_vertices_2d_c", "tbl_kv_calc_labels", "tbl_kv_sensors", "tbl_kv_plots",
              "tbl_plot_vertices_2d_c"};
    Ready = Connect("bench_field_kinds", "kvbench-field-kinds");
    return Ready;
  }
};

TServer& Server() { return kvbench::OpenedOnce<TServer>(); }

// The save's transaction of a new calculation; the drawing and its 2D collection are made
// untimed.
void BM_Save(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  const int kind = int(state.range(0)), count = int(state.range(1));
  state.SetLabel(Kinds[kind].Name);
  for (auto _ : state) {
    state.PauseTiming();
    auto model = s.Filled(kind, count, s.NewCalc());
    TkvQuery query(nullptr, s.Connection.get());
    state.ResumeTiming();
    model->SaveData(&query);
  }
  state.counters["objects"] = count;
}

// The calculation's load into a new drawing; making and freeing it is not timed.
void BM_Load(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  const int kind = int(state.range(0)), count = int(state.range(1));
  state.SetLabel(Kinds[kind].Name);
  const QString calc = s.StoredCalc(kind, count);
  int loaded = 0, outlined = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = s.NewModel(calc);
    TkvQuery query(nullptr, s.Connection.get());
    state.ResumeTiming();
    model->LoadData(&query);
    state.PauseTiming();
    TkvPolMapTable* table = Kinds[kind].Table(model->GetMap());
    loaded = table->GetCount();
    outlined = 0;
    for (int i = 0; i < loaded; ++i)
      if (auto* row = dynamic_cast<TkvDBGItem*>(table->GetItem(i)); row && row->GetGraphic()->GetPoints()->Count() >= 1)
        ++outlined;
    model.reset();
    state.ResumeTiming();
  }
  if (loaded != count || outlined != count) return state.SkipWithError("load incomplete");
  state.counters["objects"] = loaded;
}

void KindArgs(benchmark::internal::Benchmark* bench) {
  for (int kind = 0; kind < int(std::size(Kinds)); ++kind)
    for (int count : {1000, 2000}) bench->Args({kind, count});
}

BENCHMARK(BM_Save)->Apply(KindArgs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Load)->Apply(KindArgs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace bench_field_kinds

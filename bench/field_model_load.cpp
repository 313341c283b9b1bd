// Loading a field-model drawing the size of a large building from the stand-in through the
// calculation's own load: 5,000 rooms and 10,000 doors with their outlines and door
// points, over a 3D model of 150,000 vertices (goal: under 3 s; the server finds every
// referenced row through an index, never a scan per row). The drawing is saved once by the
// calculation's own save. Needs the test server's KV_TEST_PG* variables.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "graphics/objects/kv_dbgraphicintf.h"
#include "kv_bench_field.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"

namespace bench_field_model_load {

constexpr int Columns = 50;
constexpr int Rows = 100;  // 5,000 rooms, each with a door east and a door north
constexpr int Vertices = 150000;

std::vector<TPoint3> Rect(double x1, double y1, double x2, double y2) {
  return {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
}

TkvPolDBGItem* AddObject(TkvPolMap* map, const char* key, const std::vector<TPoint3>& outline, double height) {
  TkvCreateDesc desc;
  desc.ClassKey = QString::fromLatin1(key);
  IkvDBGraphic* bound = KvDBGraphicOf(map->CreateObject(desc));
  auto* row = static_cast<TkvPolVolume*>(bound->GetDBItem());
  row->SetOutline(outline, 1);
  row->SetHeight(height);
  return row;
}

struct TServer : kvbench::TkvBenchFieldServer {
  QString Calc;
  bool Ready = false;

  std::unique_ptr<TkvPolModel> NewModel() { return TkvBenchFieldServer::NewModel<TkvPolModel>(Calc); }

  bool Open() {
    Tables = {"tbl_kv_layer_group", "tbl_kv_rooms", "tbl_kv_embrasure", "tbl_vertex_c", "tbl_triangle_c",
              "tbl_faces_c", "tbl_faces_vertices_c", "tbl_rooms_vertices_2d_c", "tbl_embrasures_vertices_2d_c",
              "tbl_kv_calc_labels"};
    if (!Connect("bench_field_model_load", "kvbench-field-model-load")) return false;
    try {
      Calc = NewCalc();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "calculation: %s\n", e.what());
      return false;
    }
    auto model = NewModel();
    TkvPolMap* map = model->GetMap();
    map->GetFloors()->AddItem();
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Columns; ++c) {
        const double x = c * 4.0, y = r * 5.0;
        AddObject(map, "PolRoom", Rect(x, y, x + 4, y + 5), 3);
        // closable doors: each has its door leaf, stored as two points
        static_cast<TkvPolEmbrasure*>(AddObject(map, "PolEmbrasure", Rect(x + 3.9, y + 1, x + 4.1, y + 2), 2))
            ->SetAlwaysOpen(false);
        static_cast<TkvPolEmbrasure*>(AddObject(map, "PolEmbrasure", Rect(x + 1, y + 4.9, x + 2, y + 5.1), 2))
            ->SetAlwaysOpen(false);
      }
    // the pre-save step's 2D collection; the 3D build it runs too is measured elsewhere
    map->RenumberObjects();
    map->Collect2DData();
    map->RelinkObjects(false);
    // the rest of the 3D model's vertices, as its build leaves them
    TkvPolVertexTable* vertices = map->GetVertexTable();
    for (int i = vertices->Count(); i < Vertices; ++i) vertices->AddVertex({i * 0.001, -1.0 - i % 7, 1.5}, false);
    TkvQuery query(nullptr, Connection.get());
    try {
      model->SaveData(&query);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "save: %s\n", e.what());
      return false;
    }
    Ready = true;
    return Ready;
  }
};

TServer& Server() { return kvbench::OpenedOnce<TServer>(); }

// The calculation's load into a new drawing; making and freeing the drawing is not timed.
void BM_LoadDrawing(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  int rooms = 0, openings = 0, vertices = 0, doors = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = s.NewModel();
    state.ResumeTiming();
    TkvQuery query(nullptr, s.Connection.get());
    model->LoadData(&query);
    state.PauseTiming();
    TkvPolMap* map = model->GetMap();
    rooms = map->GetRooms()->GetCount();
    openings = map->GetOpenings()->GetCount();
    vertices = map->GetVertexTable()->Count();
    doors = 0;
    for (int i = 0; i < openings; ++i) {
      auto* door = static_cast<TkvPolEmbrasure*>(map->GetOpenings()->GetItem(i))->GetDoorSymbol();
      if (door && door->GetPoints()->GetCount() == 2 && (*door->GetPoints())[0]->GetPoint() != TPoint3()) ++doors;
    }
    model.reset();
    state.ResumeTiming();
  }
  if (rooms != Rows * Columns || openings != 2 * Rows * Columns || vertices != Vertices)
    return state.SkipWithError("load incomplete");
  state.counters["rooms"] = rooms;
  state.counters["openings"] = openings;
  state.counters["vertices"] = vertices;
  state.counters["placed_door_leaves"] = doors;
}
BENCHMARK(BM_LoadDrawing)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace bench_field_model_load

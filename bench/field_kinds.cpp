// The field model's drawing kinds saved and loaded through the calculation's own save and
// load on the stand-in, one kind at a time: 1,000 and 2,000 objects with their outlines
// (goal: 2,000 under 2 s each way, the time growing linearly, since vertices and rooms are
// found by id through an index, never a scan per row). A kind whose objects belong to rooms
// brings one room each. Needs the test server's KV_TEST_PG* variables.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUuid>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "kv_bench_pg.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polventilation.h"

namespace bench_field_kinds {

constexpr int Columns = 50;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench_field_kinds";
  static char* argv[] = {name, nullptr};
  static const bool once = [] {
    new QCoreApplication(argc, argv);
    InstallAppFontManager(new TkvFontManager());
    KvgRegisterEngineClasses();
    return true;
  }();
  (void)once;
}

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
struct TServer {
  PGconn* Owner = nullptr;
  QString User, Key;
  std::vector<QString> Calcs;
  std::map<std::pair<int, int>, QString> Stored;
  std::unique_ptr<TkvConnection> Connection;
  bool Ready = false;

  std::unique_ptr<TkvPolModel> NewModel(const QString& calc) {
    auto model = std::make_unique<TkvPolModel>();
    model->SetConnection(Connection.get());
    model->SetID(calc);
    model->SetVersion(1);
    model->SetDrawingScale(1.0);
    model->SetFlameHeight(2.0);
    return model;
  }
  QString NewCalc() {
    const QString calc = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TkvQuery query(nullptr, Connection.get());
    query.ExecSQL(QStringLiteral("SELECT sh_computing.fn_kv_calc_file_save('%1', '127.0.0.1', '%2', NULL, 'bench', 3);")
                      .arg(User, calc));
    Calcs.push_back(calc);
    return calc;
  }
  // A drawing of count objects of the kind, saved by the model as a new calculation.
  std::unique_ptr<TkvPolModel> Filled(int kind, int count, const QString& calc) {
    auto model = NewModel(calc);
    TkvPolMap* map = model->GetMap();
    map->GetFloors()->AddItem();
    Kinds[kind].Fill(map, count);
    model->PrepareSave();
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
    Owner = kvbench::ConnectTestServer(qEnvironmentVariable("KV_TEST_PGOWNER"),
                                       qEnvironmentVariable("KV_TEST_PGOWNERPASSWORD"));
    PGconn* plain = kvbench::ConnectTestServer();
    if (!Owner || !plain) return false;
    User = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString bind = kvbench::BindUserSql(User);
    const QRegularExpressionMatch key = QRegularExpression(QStringLiteral("oper_session_key', '([^']+)'")).match(bind);
    const bool made = !bind.isEmpty() && key.hasMatch() && kvbench::ExecSql(plain, bind);
    PQfinish(plain);
    if (!made) return false;
    EnsureApp();
    KvApplication()->SetUserId(User);
    Connection = std::make_unique<TkvConnection>();
    kvbench::SetTestServer(*Connection);
    Connection->SetApplicationName(QStringLiteral("kvbench-field-kinds"));
    Connection->SetSessionUser(User, key.captured(1));
    Ready = true;
    return Ready;
  }
  ~TServer() {
    Connection.reset();
    if (!Owner) return;
    for (const QString& calc : Calcs) {
      for (const char* table :
           {"tbl_kv_layer_group", "tbl_kv_rooms", "tbl_kv_obstacles", "tbl_kv_removed_volumes", "tbl_kv_ventilation",
            "tbl_vertex_c", "tbl_triangle_c", "tbl_faces_c", "tbl_faces_vertices_c", "tbl_rooms_vertices_2d_c",
            "tbl_removed_volume_vertices_2d_c", "tbl_ventilation_vertices_2d_c", "tbl_obstacles_vertices_2d_c",
            "tbl_kv_calc_labels", "tbl_kv_sensors", "tbl_kv_plots", "tbl_plot_vertices_2d_c"})
        kvbench::ExecSql(Owner, QStringLiteral("DELETE FROM sh_computing_field.%1 WHERE id_calc = '%2'")
                                    .arg(QLatin1String(table), calc));
      kvbench::ExecSql(Owner, QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(calc));
    }
    kvbench::ExecSql(Owner, QStringLiteral("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '%1'").arg(User));
    PQfinish(Owner);
  }
};

TServer& Server() {
  static TServer server;
  static const bool opened = server.Open();
  (void)opened;
  return server;
}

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

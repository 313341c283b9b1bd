// The equipment editors on large inputs (offscreen):
//  - the reservoir editor opened on a reservoir with 500 situations, its situations grid
//    filled (goal: at most 300 ms);
//  - the substance kind of a container switched, its substance frame made anew and its
//    parameters laid out (goal: at most 100 ms);
//  - the gas catalogue view over 2,000 entries of the stand-in, loaded and shown (goal: at
//    most 500 ms). Needs the test server's KV_TEST_PG* variables.

#include <QApplication>
#include <QComboBox>

#include <benchmark/benchmark.h>

#include <memory>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "kv_bench_industrial.h"
#include "kv_bench_pg.h"
#include "models/industrial/gui/kv_fr_indcombustibleviews.h"
#include "models/industrial/gui/kv_fr_indequipmentkinds.h"
#include "models/industrial/gui/kv_fr_indsituations.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indsituations.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_gridview.h"

namespace bench_models_industrial_equipment {

using namespace kvbench;

// Drives real editor widgets from code and times them until the pending Qt events are processed.
// Server() comes first in every benchmark, as it creates the QApplication the widgets need, opens
// the session and writes the gas rows. The reservoir and gas benchmarks build a new widget in each
// iteration, so creating and showing it is timed, while the container benchmark keeps one editor
// and times only the switch. Widgets are detached from their object or table before either is
// destroyed. The goal_ms counters are only reported; nothing compares the measured time with them.
constexpr int Situations = 500;
constexpr int Entries = 2000;

struct TServer : TPgSession {
  std::unique_ptr<TkvConnection> Connection;
  // Eight hexadecimal digits of a random UUID, put into the name of every inserted gas so that
  // this run can find its own rows again.
  QString Tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  bool Ready = false;

  bool Open() {
    EnsureIndustrialApp<QApplication>("bench_models_industrial_equipment");
    if (!OpenSession()) return false;
    // User is read only after OpenSession() has succeeded.
    KvApplication()->SetUserId(User);
    Connection = NewConnection<TkvConnection>(QStringLiteral("kvbench-industrial-equipment"));
    Connection->Open();
    // The application gets a bare pointer; ownership stays with Connection, so the destructor has
    // to withdraw it.
    KvApplication()->SetConnectionService(Connection.get());
    // The values vary with g: row 31 gets molar mass 16 + 31 % 30 = 17, density 0.7 + 31 % 5 = 1.7
    // and combustible class 31 % 4 = 3.
    Ready = ExecSql(Owner, QStringLiteral("INSERT INTO sh_computing_industrial_accident.tbl_cs_gas_c (name, long_name, "
                                          "molar_mass, density, coeff_z_value, expansion_degree, heat_of_combustion, "
                                          "adiabat_value, fireball_radiation_density, ignition_concentration, "
                                          "jet_radiation_density, combustible_class) SELECT 'bench %1 ' || g, 'B' || g, "
                                          "16 + g % 30, 0.7 + g % 5, 0.1, 7, 5e7 - g, 1.3, 350, 5, 200, g % 4 "
                                          "FROM generate_series(1, %2) g;")
                                   .arg(Tag)
                                   .arg(Entries));
    return Ready;
  }
  // With the tag 1a2b3c4d the pattern is 'bench 1a2b3c4d %', which leaves the rows of other runs
  // alone. Connection is destroyed only after this body, so the application drops its pointer
  // while the object still exists.
  ~TServer() {
    if (Owner)
      ExecSql(Owner, QStringLiteral("DELETE FROM sh_computing_industrial_accident.tbl_cs_gas_c WHERE name LIKE 'bench %1 %'")
                         .arg(Tag));
    if (KvApplicationIfExists()) KvApplication()->SetConnectionService(nullptr);
  }
};

TServer& Server() { return OpenedOnce<TServer>(); }

// The caller owns the result and releases it with TkvGraphicObject::Free.
T_kv_Reservoir* MakeReservoir() {
  auto* reservoir = KvNewGraphic<T_kv_Reservoir>(nullptr);
  reservoir->EnsureFirstVertex()->SetXYZ(10, 10, 0);
  reservoir->SetCode(QStringLiteral("Р1"));
  T_kv_SituationsTable* table = reservoir->Situations();
  table->SetCodePrefix(QStringLiteral("Р1"), true);
  for (int i = 0; i < Situations; ++i) {
    auto* row = static_cast<T_kv_Situation*>(table->AddItem(false, nullptr));
    // Diameters grow from 0.01 in the first row to 0.01 + 499 * 0.0001 = 0.0599 in the last, so no
    // two rows are alike.
    row->OpeningDiameter = 0.01 + i * 0.0001;
    row->Outflow = 0.62;
    row->Multiplier = 1;
    row->Frequency = 1e-5;
    row->SafeRadiusFlame = i;
  }
  return reservoir;
}

void BM_ReservoirEditorWith500Situations(benchmark::State& state) {
  if (!Server().Ready) return state.SkipWithError("no test server");
  T_kv_Reservoir* reservoir = MakeReservoir();
  TkvGraphicEditTarget target(reservoir);
  for (auto _ : state) {
    TFr_kv_ReservoirEdit editor;
    editor.resize(900, 700);
    editor.show();
    // The situations page is made current before the object is set, so the grid is the visible
    // page when its rows arrive.
    editor.Tabs->setCurrentWidget(editor.TabSituations);
    editor.SetObject(&target);
    QApplication::processEvents();
    if (editor.SituationsView()->GetGrid()->Items()->Count() != Situations)
      return state.SkipWithError("the grid misses rows");
    // The editor lets go of the target before it is destroyed at the end of the iteration; the
    // reservoir and the target serve the next one.
    editor.SetObject(nullptr);
  }
  TkvGraphicObject::Free(reservoir);
  state.counters["goal_ms"] = 300;
}
BENCHMARK(BM_ReservoirEditorWith500Situations)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ContainerKindSwitched(benchmark::State& state) {
  if (!Server().Ready) return state.SkipWithError("no test server");
  auto* container = KvNewGraphic<T_kv_Container>(nullptr);
  container->EnsureFirstVertex()->SetXYZ(0, 0, 0);
  TkvGraphicEditTarget target(container);
  TFr_kv_ContainerEdit editor;
  editor.resize(900, 700);
  editor.show();
  editor.SetObject(&target);
  QApplication::processEvents();
  QComboBox* combo = editor.EditCombustibleType->ComboBox();
  int kind = 1;
  for (auto _ : state) {
    // Steps through 2, 3, 4, 1 and round again, so two successive iterations never choose the same
    // kind. The 20 iterations choose each of the four kinds five times.
    kind = kind % 4 + 1;
    combo->setCurrentIndex(kind - 1);
    // QComboBox emits activated() only for a choice made by the user, not for setCurrentIndex(),
    // so the signal is sent by hand.
    Q_EMIT combo->activated(kind - 1);
    QApplication::processEvents();
  }
  // The editor lives until the end of the function, so it must release the container before the
  // container is freed.
  editor.SetObject(nullptr);
  TkvGraphicObject::Free(container);
  state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_ContainerKindSwitched)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_GasCatalogueViewOf2000(benchmark::State& state) {
  if (!Server().Ready) return state.SkipWithError("no test server");
  for (auto _ : state) {
    // Declared before the view, so it is destroyed after it. A new catalogue in each iteration
    // means that no rows loaded earlier are reused.
    T_kv_CombustibleCatalogGas catalogue;
    catalogue.SetConnection(Server().Connection.get());
    TFr_kv_CombustibleTableViewGas view;
    view.resize(1200, 700);
    view.show();
    view.SetTable(&catalogue);
    view.OpenTable();
    QApplication::processEvents();
    // Other gases may be in the catalogue besides the 2000 inserted ones, so only a smaller count
    // is an error.
    if (view.GetGrid()->Items()->Count() < Entries) return state.SkipWithError("the grid misses rows");
    view.SetTable(nullptr);
  }
  state.counters["goal_ms"] = 500;
}
BENCHMARK(BM_GasCatalogueViewOf2000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace bench_models_industrial_equipment

BENCHMARK_MAIN();

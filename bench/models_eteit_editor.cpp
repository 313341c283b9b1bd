// The individual-flow editor frame bound to a loaded calculation of 10,000 plots on 20
// floors (1,000 routes of 10 linked plots, two people at each route's start): binding with
// its load into the controls (goal: under 1 s, the pages filled only when first shown), and
// a reload of the bound frame, offscreen.

#include <benchmark/benchmark.h>

#include <memory>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/evacuation/editor/kv_fr_eteitmodeledit.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotsmap.h"

#include "kv_bench_app.h"

namespace bench_models_eteit_editor {

constexpr int Floors = 20;
constexpr int Routes = 1000;
constexpr int RouteLength = 10;
constexpr int PersonsEach = 2;

void PrepareGroups() {
  kvbench::OffscreenApp(true);
  TkvMobilityGroupTable* groups = GetMobilityGroups(false);
  if (groups->IsActive()) return;
  groups->Open(true);
  for (int id = 1; id <= 4; ++id) {
    auto* group = static_cast<TkvMobilityGroup*>(groups->AddItem(false));
    group->GroupID = id;
    group->ShortName = QStringLiteral("М%1").arg(id);
  }
}

std::unique_ptr<TkvEteItModel> Calculation() {
  auto model = std::make_unique<TkvEteItModel>();
  for (int f = 0; f < Floors; ++f) model->Map->AddFloor(QStringLiteral("Этаж %1").arg(f + 1), 3.0 * f);
  model->SetDefaults();
  model->SetState(csReady);
  T_kv_EteItPlotTable* plots = model->Plots;
  plots->GeometrySync = false;
  plots->BeginUpdate();
  int number = 0;
  for (int r = 0; r < Routes; ++r) {
    T_kv_PlotsLayer* floor = model->Map->GetFloor(r % Floors);
    std::vector<T_kv_EteItPlot*> route;
    for (int k = 0; k < RouteLength; ++k) {
      auto* plot = static_cast<T_kv_EteItPlot*>(plots->AddItem(false));
      plot->SetName(QString::number(++number));
      plot->SetLayer(floor);
      plot->LengthField() = 5.0 + k;
      if (!route.empty()) route.back()->LinkTo(plot, false, 0);
      route.push_back(plot);
    }
    T_kv_EteItPlot* start = route.front();
    start->set_peoples_manually = true;
    T_kv_PeopleTable* people = start->GetPeople();
    people->AutoRespace = false;
    people->BeginUpdate();
    for (int i = 0; i < PersonsEach; ++i) {
      auto* person = static_cast<T_kv_People*>(people->AddItem(false));
      person->SetNameText(QStringLiteral("Человек %1-%2").arg(r + 1).arg(i + 1));
      person->MakeOutcome().StartPlot = start;
      model->People.push_back(person);
    }
    people->EndUpdate();
    start->SyncPeopleCount(false, false);
  }
  plots->EndUpdate();
  return model;
}

// A new frame bound to the loaded calculation (CalculationChanged, DataLoaded, the edit
// mode and the check), then unbound.
void BM_BindLoaded(benchmark::State& state) {
  PrepareGroups();
  std::unique_ptr<TkvEteItModel> model = Calculation();
  for (auto _ : state) {
    TFr_kv_EteIt_ModelEdit frame;
    frame.resize(1200, 800);
    frame.SetModel(model.get());
    if (frame.GetModel() != model.get()) state.SkipWithError("not bound");
    frame.SetModel(nullptr);
  }
  state.counters["plots"] = model->Plots->GetCount();
}
BENCHMARK(BM_BindLoaded)->Unit(benchmark::kMillisecond)->Iterations(3);

// The data of the bound frame loaded again, as after a reload.
void BM_DataLoaded(benchmark::State& state) {
  PrepareGroups();
  std::unique_ptr<TkvEteItModel> model = Calculation();
  TFr_kv_EteIt_ModelEdit frame;
  frame.resize(1200, 800);
  frame.SetModel(model.get());
  for (auto _ : state) frame.DataLoaded();
  frame.SetModel(nullptr);
}
BENCHMARK(BM_DataLoaded)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace bench_models_eteit_editor

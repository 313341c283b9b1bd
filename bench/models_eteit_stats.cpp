// The individual-flow statistics and result view: the statistics of 10,000 plots on 20
// floors with results (goal: under 50 ms) and the result view refreshed with 100,000
// persons (goal: under 1 s), offscreen.

#include <benchmark/benchmark.h>

#include <memory>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitresultview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitstatistics.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/eteit/kv_eteitstatistics.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "ui/kv_gridview.h"

#include "kv_bench_app.h"

namespace bench_models_eteit_stats {

// Routes go to floors by r % Floors, so Routes has to stay a multiple of Floors for equal floors:
// 1000 / 20 = 50 routes of 10 plots on each.
constexpr int Floors = 20;
constexpr int PlotsEach = 500;
constexpr int Routes = 1000;
// Has to stay above 3: the crowd entry in Calculation indexes route[3].
constexpr int RouteLength = 10;
constexpr int PersonsEach = 100;

// The benchmarks share one group table, and each calls this first. Only the call that finds it
// inactive fills it; without that test, ids 1 to 4 would be added again by every later benchmark.
void PrepareGroups() {
  kvbench::OffscreenApp(true);
  TkvMobilityGroupTable* groups = GetMobilityGroups(false);
  if (groups->IsActive())
    return;
  groups->Open(true);
  for (int id = 1; id <= 4; ++id) {
    auto* group = static_cast<TkvMobilityGroup*>(groups->AddItem(false));
    group->GroupID = id;
    group->ShortName = QStringLiteral("М%1").arg(id);
  }
}

// Results as the loader leaves them: a record per person and plot of its route.
void AddRecord(T_kv_People* person, T_kv_EteItPlot* plot, double exit) {
  // The record is created in the person's result table, and the plot's list further down receives
  // the same pointer, not a second record.
  auto* record = static_cast<T_kv_PeopleResult*>(person->GetResults()->AddItem());
  record->Person = person;
  record->Plot = plot;
  record->res_exit_time = exit;
  record->res_lag_time = exit / 10;
  record->res_transit_time = exit / 5;
  // Reads the plot's flag, so Congested must be set before records are added. One crowded plot is
  // enough to mark the whole person.
  if (plot->Congested) {
    record->OnCongestedPlot = true;
    person->MakeOutcome().CrossesCongestion = true;
  }
  plot->GetResults()->push_back(record);
  // Comes after the three times are filled in, since this call and the next are handed the
  // finished record.
  plot->AddResultTimes(record);
  RaiseResultMaxima(person->MakeOutcome().MaxExitTime, person->MakeOutcome().MaxLagTime,
                    person->MakeOutcome().MaxTransitTime, record);
}

// 1,000 routes of 10 plots, each route on one of 20 floors (10,000 plots, 500 per floor);
// the first plot of each route holds `persons` people who cross the whole route, each at
// times of its own; every seventh plot is crowded; every hundredth person never gets out.
std::unique_ptr<TkvEteItModel> Calculation(int persons) {
  auto model = std::make_unique<TkvEteItModel>();
  for (int f = 0; f < Floors; ++f)
    model->Map->AddFloor(QStringLiteral("Этаж %1").arg(f + 1), 3.0 * f);
  model->SetDefaults();
  model->SetStatus(kvInt(5));
  // Created here because the person loop pushes into it through the pointer.
  model->DiedPeople = std::make_unique<T_kv_PeopleList>();
  T_kv_EteItPlotTable* plots = model->Plots;
  plots->GeometrySync = false;
  plots->BeginUpdate();
  int number = 0;
  for (int r = 0; r < Routes; ++r) {
    // Routes 0, 20, 40 and so on share floor 0, so a floor's plots are not numbered consecutively
    // throughout.
    T_kv_PlotsLayer* floor = model->Map->GetFloor(r % Floors);
    std::vector<T_kv_EteItPlot*> route;
    for (int k = 0; k < RouteLength; ++k) {
      auto* plot = static_cast<T_kv_EteItPlot*>(plots->AddItem(false));
      plot->SetName(QString::number(++number));
      plot->SetLayer(floor);
      plot->SetPlotType(k % 6);
      plot->LengthField() = 5.0 + k;
      // Crowded plots get 6 to 15, the rest 0 to 2: plot 7 (k = 6) gets 12, plot 8 (k = 7) gets 1.
      plot->t_z = double(number % 7 == 0 ? 6 + k : k % 3);
      plot->Congested = number % 7 == 0;
      // Runs before push_back, so back() is still the previous plot. A route gets 9 links and none
      // leads into another route.
      if (!route.empty())
        route.back()->LinkTo(plot, false, 0);
      route.push_back(plot);
    }
    T_kv_EteItPlot* start = route.front();
    start->set_peoples_manually = true;
    T_kv_PeopleTable* people = start->GetPeople();
    people->AutoRespace = false;
    people->BeginUpdate();
    for (int i = 0; i < persons; ++i) {
      auto* person = static_cast<T_kv_People*>(people->AddItem(false));
      person->SetNameText(QStringLiteral("Человек %1-%2").arg(r + 1).arg(i + 1));
      person->MakeOutcome().StartPlot = start;
      // With 100 persons, only i = 99 has no end plot, one per route; with 2 persons everyone gets
      // out. Those without an end plot still receive records on all ten plots.
      person->MakeOutcome().EndPlot = i % 100 == 99 ? nullptr : route.back();
      for (int k = 0; k < RouteLength; ++k)
        AddRecord(person, route[size_t(k)], 0.1 * (k + 1) + 1e-5 * (r * persons + i));
      // With 100 persons this picks i = 0 and 50, with crowd values 1.5 and 2.0; with 2 persons
      // only i = 0.
      if (i % 50 == 0) {
        person->AddCrowdPlot(route[3], 1.5 + 0.01 * i);
        model->DiedPeople->push_back(person);
      }
      model->People.push_back(person);
    }
    people->EndUpdate();
    // Called after EndUpdate, when all the start plot's persons are in its table.
    start->SyncPeopleCount(false, false);
  }
  plots->EndUpdate();
  return model;
}

void BM_Statistics(benchmark::State& state) {
  PrepareGroups();
  std::unique_ptr<TkvEteItModel> model = Calculation(2);
  TkvStatistic statistic;
  for (auto _ : state) {
    kv_eteit::ComputeStatistic(&statistic, model.get());
    benchmark::DoNotOptimize(statistic.Sections->Count());
  }
  // One statistic is reused by all iterations, so this also catches rows piling up from one
  // computation to the next.
  if (statistic.Sections->Count() != Floors + 1 || statistic.Items->Count() != 17)
    state.SkipWithError("not a row per floor and 17 figures");
  state.counters["plots"] = model->Plots->GetCount();
}
BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond)->Iterations(20);

// The page as the editor shows it: figures and grid.
void BM_StatisticsPage(benchmark::State& state) {
  PrepareGroups();
  std::unique_ptr<TkvEteItModel> model = Calculation(2);
  TFr_kv_EteItStatistic page;
  page.resize(1200, 500);
  page.SetModel(model.get());
  for (auto _ : state)
    page.Refresh();
  if (page.TableControl()->Items()->Count() != Floors + 1)
    state.SkipWithError("not a row per floor and the total");
}
BENCHMARK(BM_StatisticsPage)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ResultViewRefresh(benchmark::State& state) {
  PrepareGroups();
  // Builds 100,000 persons with ten records each, a million in all, before the timed loop starts.
  std::unique_ptr<TkvEteItModel> model = Calculation(PersonsEach);
  TFr_kv_EteIt_ResultView view;
  view.resize(1200, 600);
  view.SetCalculation(model.get());
  for (auto _ : state)
    view.Refresh();
  // The two grids are summed, so the check holds when each person appears in exactly one of them.
  if (view.AllPeoples->TableControl()->Items()->Count() + view.NotEvacuatedPeoples->TableControl()->Items()->Count() !=
      Routes * PersonsEach)
    state.SkipWithError("not every person is listed");
  state.counters["persons"] = Routes * PersonsEach;
  // Detaches the view while the model still exists.
  view.SetCalculation(nullptr);
}
BENCHMARK(BM_ResultViewRefresh)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_models_eteit_stats

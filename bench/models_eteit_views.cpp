// The individual-flow model's list views offscreen: the people view of a calculation of
// 100,000 persons filled (goal: under 1 s) and the links view over 12,000 links filled
// (goal: under 0.5 s). The plot editor's benchmark follows at the end of the file.

#include <benchmark/benchmark.h>

#include <memory>

#include "calc/kv_cat_mobilitygroups.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinksview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpeopleview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotpeople.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "ui/kv_gridview.h"

#include "kv_bench_app.h"

namespace bench_models_eteit_views {

constexpr int PeoplePlots = 1000;
constexpr int PersonsEach = 100;
constexpr int LinkPlots = 9000;

// The four usual groups, as the catalogue's cache would give them.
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

// A calculation of 1,000 plots with 100 persons each, every tenth with a group of its own.
std::unique_ptr<TkvEteItModel> PeopleModel() {
  auto model = std::make_unique<TkvEteItModel>();
  model->SetDefaults();
  T_kv_EteItPlotTable* plots = model->Plots;
  plots->BeginUpdate();
  for (int i = 0; i < PeoplePlots; ++i) {
    auto* plot = static_cast<T_kv_EteItPlot*>(plots->AddItem(false));
    plot->SetName(QString::number(i + 1));
    plot->set_peoples_manually = true;
    T_kv_PeopleTable* people = plot->GetPeople();
    people->AutoRespace = false;
    people->BeginUpdate();
    for (int k = 0; k < PersonsEach; ++k) {
      auto* person = static_cast<T_kv_People*>(people->AddItem(false));
      person->SetNameText(QStringLiteral("Человек %1").arg(k + 1));
      person->x = 0.1 * k;
      if (k % 10 == 0)
        person->id_mobility_group = 1 + k % 4;
    }
    people->EndUpdate();
    plot->SyncPeopleCount(false, false);
  }
  plots->EndUpdate();
  return model;
}

void BM_PeopleViewFill(benchmark::State& state) {
  PrepareGroups();
  std::unique_ptr<TkvEteItModel> model = PeopleModel();
  TkvEteItCalculationPeoplesView view;
  view.resize(800, 600);
  for (auto _ : state) {
    view.SetCalculation(model.get());
    state.PauseTiming();
    if (view.TableControl()->Items()->Count() != PeoplePlots * PersonsEach)
      state.SkipWithError("not every person is shown");
    view.SetCalculation(nullptr);
    state.ResumeTiming();
  }
  state.counters["persons"] = PeoplePlots * PersonsEach;
}
BENCHMARK(BM_PeopleViewFill)->Unit(benchmark::kMillisecond)->Iterations(5);

// 9,000 plots in a row: two of three joined directly, every third through an opening,
// every hundredth leaving outside as well: 12,000 links with the openings' onward halves.
std::unique_ptr<TkvEteItModel> LinksModel(int& shown) {
  auto model = std::make_unique<TkvEteItModel>();
  model->SetDefaults();
  T_kv_EteItPlotTable* plots = model->Plots;
  std::vector<T_kv_EteItPlot*> row;
  for (int i = 0; i < LinkPlots; ++i) {
    auto* plot = static_cast<T_kv_EteItPlot*>(plots->AddItem(false));
    plot->SetName(QString::number(i + 1));
    plot->GetPoints()->SetRect2D(i * 12.0, 0, i * 12.0 + 10, 2);
    row.push_back(plot);
  }
  shown = 0;
  for (int i = 0; i + 1 < LinkPlots; ++i) {
    row[i]->LinkTo(row[i + 1], i % 3 == 2, 0.9);
    ++shown;
    if (i % 100 == 0) {
      row[i]->LinkTo(nullptr, true, 1.2);
      ++shown;
    }
  }
  return model;
}

void BM_LinksViewFill(benchmark::State& state) {
  PrepareGroups();
  int shown = 0;
  std::unique_ptr<TkvEteItModel> model = LinksModel(shown);
  TFr_kv_EteIt_LinksTableView view;
  view.resize(800, 600);
  for (auto _ : state) {
    view.SetTable(model->Links);
    state.PauseTiming();
    if (view.TableControl()->Items()->Count() != shown)
      state.SkipWithError("the rows are not one per path");
    view.SetTable(nullptr);
    state.ResumeTiming();
  }
  state.counters["links"] = model->Links->GetCount();
  state.counters["rows"] = shown;
}
BENCHMARK(BM_LinksViewFill)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace bench_models_eteit_views

// ---- plot editor

namespace bench_eteit_plot_editor {

// A plot of 5,000 generated persons in a calculation of its own.
struct TPlotOf5000 {
  TkvEteItModel Model;
  T_kv_EteItPlot* Plot = nullptr;
  TPlotOf5000() {
    Model.Plots->GeometrySync = false;
    Plot = static_cast<T_kv_EteItPlot*>(Model.Plots->AddItem(false));
    Plot->SetName(QStringLiteral("1"));
    Plot->WidthField() = 20.0;
    Plot->LengthField() = 500.0;
    Plot->people_count = 5000;
    Plot->ResetPeople();
  }
};

// The plot editor opened on the plot and its people page shown (goal: under 0.3 s).
void BM_PlotEditorOpen(benchmark::State& state) {
  kvbench::OffscreenApp(true);
  TPlotOf5000 data;
  for (auto _ : state) {
    state.PauseTiming();
    auto editor = std::make_unique<TFr_kv_PlotEdit>();
    editor->resize(640, 520);
    state.ResumeTiming();
    editor->SetItem(data.Plot);
    editor->Pages->setCurrentIndex(TFr_kv_PlotEdit::PagePeoples);
    benchmark::DoNotOptimize(editor->PeoplesEdit->GetTable());
    state.PauseTiming();
    editor.reset();
    state.ResumeTiming();
  }
  state.counters["persons"] = double(data.Plot->GetPeople()->GetCount());
}
BENCHMARK(BM_PlotEditorOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace bench_eteit_plot_editor

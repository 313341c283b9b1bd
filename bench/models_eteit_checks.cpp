// The checks of an individual-flow plot network. A building of 10 floors with 10 wings
// each: 50 rooms of 20 people along a corridor of 49 plots that ends at the wing's stairs,
// the stairs leading down to an exit (10,000 plots, 12,000 links, 100,000 persons in 5,000
// groups): the link checks and the route walk (goal: each under 1 s). The walk through 40
// consecutive split-and-merge pairs (goal: under 10 ms). Placing 50 passages on one edge
// anew (goal: under 5 ms). The whole check of a chain, a tree and a grid of 10,000 plots,
// and 10,000 plots numbered as they are added (goal: under 1 s each).

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <vector>

#include "core/kv_errorlist.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitoutwidth.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotgeometry.h"

#include "kv_bench_coreapp.h"

namespace bench_models_eteit_checks {

constexpr int Floors = 10;
constexpr int Wings = 10;
constexpr int Rooms = 50;
constexpr int SecondDoors = 20;  // rooms with a second door into the corridor
constexpr int PeopleInRoom = 20;

void EnsureApp() { kvbench::CoreApp(); }

// A calculation of the older format: no floors, sizes as entered, a passage as wide as the
// narrower plot.
class TFlatModel {
public:
  TFlatModel() {
    EnsureApp();
    Model.model_version_data = 0;
    Model.Plots->FloorBased = false;
    Model.Plots->GeometrySync = false;
    Model.Plots->AutoNumbering = false;
  }
  T_kv_EteItPlot* Add(const QString& number, double width, double length, int people = 0) {
    auto* plot = static_cast<T_kv_EteItPlot*>(Model.Plots->AddItem(false));
    plot->SetName(number);
    plot->WidthField() = width;
    plot->LengthField() = length;
    if (people > 0) {
      plot->people_count = people;
      plot->ResetPeople();
    }
    return plot;
  }
  TkvEteItModel Model;
};

class TBuilding : public TFlatModel {
public:
  TBuilding() {
    std::vector<T_kv_EteItPlot*> stairsBelow(Wings, nullptr);
    for (int f = 0; f < Floors; ++f)
      for (int w = 0; w < Wings; ++w) {
        const QString prefix = QStringLiteral("%1.%2.").arg(f + 1).arg(w + 1);
        std::vector<T_kv_EteItPlot*> corridor;
        for (int i = 0; i + 1 < Rooms; ++i) {
          corridor.push_back(Add(prefix + QStringLiteral("к%1").arg(i + 1), 2, 4));
          if (i > 0)
            corridor[size_t(i) - 1]->LinkTo(corridor.back(), false, 0);
        }
        T_kv_EteItPlot* stairs = Add(prefix + QStringLiteral("л"), 1.2, 6);
        corridor.back()->LinkTo(stairs, false, 0);
        for (int r = 0; r < Rooms; ++r) {
          T_kv_EteItPlot* room = Add(prefix + QStringLiteral("%1").arg(r + 1), 4, 5, PeopleInRoom);
          room->LinkTo(corridor[size_t(std::min(r, Rooms - 2))], false, 0);
          if (r < SecondDoors)
            room->LinkTo(corridor[size_t(r + 1)], false, 0);
        }
        if (stairsBelow[size_t(w)])
          stairs->LinkTo(stairsBelow[size_t(w)], false, 0);
        else
          stairs->LinkTo(nullptr, true, 1.2);  // the exit
        stairsBelow[size_t(w)] = stairs;
      }
  }
};

TBuilding& Building() {
  // kept to the end of the process: taking it apart is not what is measured
  static TBuilding* made = new TBuilding();
  return *made;
}

void Counters(benchmark::State& state, TkvEteItModel& model, const TkvErrorList& errors) {
  int persons = 0;
  for (int i = 0; i < model.Plots->GetCount(); ++i)
    persons += model.Plots->GetEteItPlot(i)->GetPeople()->GetCount();
  state.counters["plots"] = model.Plots->GetCount();
  state.counters["links"] = model.Links->GetCount();
  state.counters["persons"] = persons;
  state.counters["entries"] = errors.Count();
}

// Each run checks every link anew, as after an edit of them all.
void ForgetChecks(TkvEteItModel& model, TkvErrorList& errors) {
  errors.Clear();
  for (int i = 0; i < model.Links->GetCount(); ++i)
    model.Links->GetEteItLink(i)->CheckState = T_kv_EteItPlotLink::csUnchecked;
}

void BM_CheckAll(benchmark::State& state) {
  TBuilding& building = Building();
  TkvErrorList errors;
  for (auto _ : state) {
    state.PauseTiming();
    ForgetChecks(building.Model, errors);
    state.ResumeTiming();
    building.Model.Links->CheckAll(&errors, TkvEteItLocator());
  }
  Counters(state, building.Model, errors);
}

void BM_CheckRoutes(benchmark::State& state) {
  TBuilding& building = Building();
  TkvErrorList errors;
  for (auto _ : state) {
    state.PauseTiming();
    errors.Clear();
    state.ResumeTiming();
    building.Model.Plots->CheckRoutes(&errors, TkvEteItLocator());
  }
  Counters(state, building.Model, errors);
}

void BM_SplitAndMerge(benchmark::State& state) {
  TFlatModel net;
  T_kv_EteItPlot* previous = net.Add(QStringLiteral("S"), 2, 10, 3);
  for (int i = 0; i < 40; ++i) {
    T_kv_EteItPlot* left = net.Add(QStringLiteral("L%1").arg(i), 2, 10);
    T_kv_EteItPlot* right = net.Add(QStringLiteral("R%1").arg(i), 2, 10);
    T_kv_EteItPlot* merge = net.Add(QStringLiteral("M%1").arg(i), 2, 10);
    previous->LinkTo(left, false, 0);
    previous->LinkTo(right, false, 0);
    left->LinkTo(merge, false, 0);
    right->LinkTo(merge, false, 0);
    previous = merge;
  }
  TkvErrorList errors;
  for (auto _ : state) {
    state.PauseTiming();
    errors.Clear();
    state.ResumeTiming();
    net.Model.Plots->CheckRoutes(&errors, TkvEteItLocator());
  }
  state.counters["last_passing"] = previous->PassingCount;
}

void BM_AutoPlace50(benchmark::State& state) {
  EnsureApp();
  TkvEteItModel model;
  model.SetDefaults();
  // one 100 m plot whose upper edge leads into 50 plots side by side above it
  auto add = [&](double x1, double y1, double x2, double y2, int facet) {
    auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
    plot->GetPoints()->SetRect2D(x1, y1, x2, y2);
    TOutputFacet edge;
    edge.SetIndexes(facet, (facet + 1) % 4);
    plot->SetOutputFacet(&edge);
    plot->SetDirectionLocked(true);
    plot->UpdateDerivedGeometry(false, true);
    return plot;
  };
  T_kv_EteItPlot* hall = add(0, 0, 100, 3, 2);
  std::vector<TkvEteItOutWidth*> passages;
  for (int i = 0; i < 50; ++i) {
    T_kv_EteItPlot* room = add(i * 2.0, 5, i * 2.0 + 2, 8, 2);
    passages.push_back(TkvEteItOutWidth::Of(hall->LinkTo(room, false, 0)));
  }
  for (auto _ : state) {
    state.PauseTiming();
    passages.front()->InvalidateNeighbours();
    state.ResumeTiming();
    passages.front()->AutoPlace();
  }
  state.counters["passages"] = double(passages.size());
  state.counters["first_pos"] = passages.front()->FromEnd().GetPos();
}

// 10,000 plots of 2 people each, every one linked on towards the exit: a chain, a tree
// whose leaves lead to its root, a grid of 100 × 100 leading right and down. The whole
// check before a save (goal: under 1 s each).
enum TShape { shChain, shTree, shGrid };

class TShapeNetwork : public TFlatModel {
public:
  explicit TShapeNetwork(TShape shape) {
    constexpr int count = 10000;
    constexpr int side = 100;
    std::vector<T_kv_EteItPlot*> plots;
    for (int i = 0; i < count; ++i)
      plots.push_back(Add(QString::number(i + 1), 2, 4, 2));
    for (int i = 0; i < count; ++i) {
      if (shape == shChain && i + 1 < count)
        plots[size_t(i) + 1]->LinkTo(plots[size_t(i)], false, 0);
      else if (shape == shTree && i > 0)
        plots[size_t(i)]->LinkTo(plots[size_t((i - 1) / 2)], false, 0);
      else if (shape == shGrid) {
        if (i % side + 1 < side)
          plots[size_t(i)]->LinkTo(plots[size_t(i) + 1], false, 0);
        if (i + side < count)
          plots[size_t(i)]->LinkTo(plots[size_t(i + side)], false, 0);
      }
    }
    T_kv_EteItPlot* exit = shape == shGrid ? plots.back() : plots.front();
    exit->LinkTo(nullptr, true, 1.2);
  }
};

void BM_ValidateShape(benchmark::State& state) {
  TShapeNetwork net(TShape(state.range(0)));
  TkvErrorList errors;
  for (auto _ : state) {
    state.PauseTiming();
    ForgetChecks(net.Model, errors);
    state.ResumeTiming();
    net.Model.Validate(&errors, TkvEteItLocator());
  }
  Counters(state, net.Model, errors);
}

// 10,000 plots added one by one to a table that names each with the next free number
// (goal: under 1 s).
void BM_AutoNumbered10000(benchmark::State& state) {
  EnsureApp();
  int last = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* model = new TkvEteItModel();
    model->Plots->GeometrySync = false;
    state.ResumeTiming();
    for (int i = 0; i < 10000; ++i)
      last = model->Plots->AddItem(false)->GetName().toInt();
    state.PauseTiming();
    delete model;
    state.ResumeTiming();
  }
  state.counters["last_number"] = last;
}

BENCHMARK(BM_CheckAll)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CheckRoutes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SplitAndMerge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoPlace50)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ValidateShape)->ArgName("chain_tree_grid")->DenseRange(shChain, shGrid)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->UseRealTime();
BENCHMARK(BM_AutoNumbered10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace bench_models_eteit_checks

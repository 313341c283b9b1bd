// Placing people on individual-flow plots. People of limited mobility: 500 rooms of 20
// people (10,000 candidates) along corridors to exits, three kinds of 340 people each,
// checked against the routes, spread and placed by each of the four methods (goal: each
// under 0.5 s). A total of 100,000 people spread over 1,000 plots (mode 1: order,
// capacities and the spread, goal under 50 ms), and the same with every plot's people made
// anew from its count.

#include <benchmark/benchmark.h>

#include <QString>

#include <memory>
#include <vector>

#include "models/evacuation/eteit/kv_eteitallocation.h"
#include "models/evacuation/eteit/kv_eteitmgn.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

#include "kv_bench_coreapp.h"

namespace bench_models_eteit_mgn {

constexpr int Rooms = 500;
constexpr int PeopleInRoom = 20;
constexpr int RoomsPerCorridor = 25;

class TFlatModel {
public:
  TFlatModel() {
    kvbench::CoreApp();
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

// Rooms in groups of 25 along a corridor chain of 5 plots that ends at an exit.
class TRooms : public TFlatModel {
public:
  TRooms() {
    for (int g = 0; g < Rooms / RoomsPerCorridor; ++g) {
      std::vector<T_kv_EteItPlot*> corridor;
      for (int i = 0; i < 5; ++i) {
        corridor.push_back(Add(QStringLiteral("к%1.%2").arg(g).arg(i), 2, 20));
        if (i > 0) corridor[size_t(i) - 1]->LinkTo(corridor.back(), false, 0);
      }
      corridor.back()->LinkTo(nullptr, true, 1.2);
      for (int r = 0; r < RoomsPerCorridor; ++r) {
        T_kv_EteItPlot* room = Add(QStringLiteral("%1.%2").arg(g).arg(r), 4, 6, PeopleInRoom);
        room->LinkTo(corridor[size_t(r % 5)], false, 0);
        RoomList.push_back(room);
      }
    }
  }
  void ResetPeople() {
    for (T_kv_EteItPlot* room : RoomList) {
      T_kv_PeopleTable* people = room->GetPeople();
      for (int i = 0; i < people->GetCount(); ++i) {
        T_kv_People* person = people->GetPeople(i);
        person->a.SetNull();
        person->c.SetNull();
        person->people_projection.SetNull();
        person->id_mobility_group.SetNull();
        person->id_typical_pp.clear();
      }
      people->InvalidateGroups();
      room->set_peoples_manually = false;
    }
  }
  std::vector<T_kv_EteItPlot*> RoomList;
};

TRooms& Building() {
  // kept to the end of the process: taking it apart is not what is measured
  static TRooms* made = new TRooms();
  return *made;
}

std::unique_ptr<TmgnMethod> MakeMethod(int kind) {
  switch (kind) {
    case 0: {
      auto random = std::make_unique<TmgnMethodRandom>();
      random->Seed = 1;
      return random;
    }
    case 1:
      return std::make_unique<TmgnMethodFromStart>();
    case 2:
      return std::make_unique<TmgnMethodFromEnd>();
    default:
      return std::make_unique<TmgnMethodProportional>();
  }
}

// The dialog's confirmation as the frame runs it: plots, rows, their numbers, the check
// against the routes, the spread and the placing.
void BM_AllocateMGN(benchmark::State& state) {
  TRooms& building = Building();
  std::unique_ptr<TmgnMethod> method = MakeMethod(int(state.range(0)));
  int converted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    building.ResetPeople();
    state.ResumeTiming();
    std::vector<std::unique_ptr<TmgnPlot>> owned;
    TmgnPlotList plots;
    int total = 0;
    for (T_kv_EteItPlot* room : building.RoomList) {
      owned.push_back(std::make_unique<TmgnPlot>(room));
      plots.push_back(owned.back().get());
      total += owned.back()->PeopleCount;
    }
    auto table = TkvTable::Create<TmgnProjectionTable>();
    table->PeopleTotal = total;
    for (int group = 2; group <= 4; ++group) {
      TmgnProjection* row = table->FindOrAdd(nullptr, 0.5 + 0.05 * group, 0.4, 0.2 + 0.1 * group, group, 0);
      row->Auto = true;
    }
    table->SetDesired(1020);
    TmgnAllocator allocator(plots, table.get(), total, method.get());
    allocator.Execute();
    converted = 1020 - allocator.Remaining;
  }
  state.counters["rooms"] = double(building.RoomList.size());
  state.counters["converted"] = converted;
}

constexpr int Plots = 1000;
constexpr int People = 100000;

class TPlotRow : public TFlatModel {
public:
  TPlotRow() {
    for (int i = 0; i < Plots; ++i) {
      // areas of 60 to 159 m²; every fifth plot leads into the next
      T_kv_EteItPlot* plot = Add(QString::number(i + 1), 6, 10 + (i % 100));
      if (i % 5 == 4) PlotList[size_t(i) - 1]->LinkTo(plot, false, 0);
      PlotList.push_back(plot);
      TotalArea += plot->GetArea();
    }
  }
  std::vector<T_kv_EteItPlot*> PlotList;
  double TotalArea = 0;
};

TPlotRow& Row() {
  static TPlotRow* made = new TPlotRow();
  return *made;
}

// Mode 1 without the persons: the order, each plot's capacity and the spread.
std::vector<kv_eteit_alloc::TSlot> Spread(TPlotRow& row, std::vector<T_kv_EteItPlot*>& order, int& left) {
  order = row.PlotList;
  kv_eteit_alloc::SortForDistribution(order);
  std::vector<kv_eteit_alloc::TSlot> slots;
  slots.reserve(order.size());
  for (T_kv_EteItPlot* plot : order)
    slots.push_back({plot->GetArea(), kv_eteit_alloc::MaxPeopleBySize(plot, 0.5, 0.32), 0});
  left = kv_eteit_alloc::Distribute(People, slots, row.TotalArea);
  return slots;
}

void BM_DistributeMode1(benchmark::State& state) {
  TPlotRow& row = Row();
  int left = 0;
  std::vector<T_kv_EteItPlot*> order;
  for (auto _ : state) {
    std::vector<kv_eteit_alloc::TSlot> slots = Spread(row, order, left);
    benchmark::DoNotOptimize(slots.data());
  }
  state.counters["left"] = left;
}

void BM_DistributeMode1WithPeople(benchmark::State& state) {
  TPlotRow& row = Row();
  int left = 0;
  std::vector<T_kv_EteItPlot*> order;
  const TkvEteItPeopleParams params;
  for (auto _ : state) {
    state.PauseTiming();
    for (T_kv_EteItPlot* plot : row.PlotList) kv_eteit_alloc::SetPlotCount(plot, params, 0);
    state.ResumeTiming();
    std::vector<kv_eteit_alloc::TSlot> slots = Spread(row, order, left);
    for (size_t j = 0; j < order.size(); ++j) kv_eteit_alloc::SetPlotCount(order[j], params, slots[j].Assigned);
  }
  state.counters["left"] = left;
}

BENCHMARK(BM_AllocateMGN)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DistributeMode1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistributeMode1WithPeople)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace bench_models_eteit_mgn

// The plot network of a large building on its plots map: 5,000 four-point plots on 10
// floors with 6,000 links, 1,000 of them through doorways. The map's end of loading
// rebuilds every plot's derived geometry and every link (goal: under 0.5 s on one core);
// one step of dragging a vertex of a plot with 6 links costs the same on that map and on
// one ten times larger (goal: within 1.5×).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include <map>
#include <memory>

#include "db/kv_table.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "models/evacuation/plots/kv_plotsmap.h"

namespace bench_models_plots {

constexpr int FloorsPerUnit = 10;
constexpr int Columns = 25;  // plots of one floor: 25 × 20 of 4 × 2 m
constexpr int Rows = 20;
constexpr double PlotWidth = 4.0;
constexpr double PlotDepth = 2.0;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static const bool once = [] {
    new QCoreApplication(argc, argv);
    return true;
  }();
  (void)once;
}

template <class T>
std::unique_ptr<T> MemoryTable() {
  auto table = std::make_unique<T>(nullptr);
  table->SetOptions(table->Options() | (1u << TkvTable::toVirtual));
  table->AfterConstruction();
  return table;
}

// A network of `scale` × 5,000 plots; the hub is a plot with 6 links, away from the grid.
class TBuilding {
public:
  explicit TBuilding(int scale) : Map(KvNewGraphic<TkvPlotsMap>()) {
    Plots->LinkTable = Links.get();
    Links->PlotTable = Plots.get();
    Plots->PlotsMap = Map;
    // names do not matter here, and the next free number is searched for every new plot
    Plots->AutoNumbering = false;
    Map->SetPlotTable(Plots.get());
    for (int f = 0; f < FloorsPerUnit * scale; ++f) FillFloor(Map->AddFloor(QString::number(f + 1), f * 3.0));
    MakeHub(Map->GetFloor(0));
  }
  ~TBuilding() {
    Links.reset();
    Plots.reset();
    TkvGraphicObject::Free(Map);
  }
  TBuilding(const TBuilding&) = delete;
  TBuilding& operator=(const TBuilding&) = delete;

  T_kv_Plot* Add(T_kv_PlotsLayer* floor, double x, double y) {
    auto* plot = static_cast<T_kv_Plot*>(Plots->AddItem());
    plot->GetPoints()->SetRect2D(x, y, x + PlotWidth, y + PlotDepth);
    plot->SetLayer(floor);
    KvNewGraphic<TPlotOutputArrow>(plot);
    return plot;
  }

  // 500 plots; every plot of a row flows to its right neighbour (480 links), the last of
  // each row to the row above (20), and 100 more go up through doorways.
  void FillFloor(T_kv_PlotsLayer* floor) {
    T_kv_Plot* grid[Rows][Columns];
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Columns; ++c) grid[r][c] = Add(floor, c * PlotWidth, r * PlotDepth);
    for (int r = 0; r < Rows; ++r) {
      for (int c = 0; c + 1 < Columns; ++c) grid[r][c]->LinkTo(grid[r][c + 1], false, 0);
      grid[r][Columns - 1]->LinkTo(grid[(r + 1) % Rows][Columns - 1], false, 0);
    }
    for (int r = 0; r + 1 < Rows; ++r)
      for (int c = 0; c < Columns; c += 5) grid[r][c]->LinkTo(grid[r + 1][c], true, 0.9);
    // the top row's doorways lead out
    for (int c = 0; c < Columns; c += 5) grid[Rows - 1][c]->LinkTo(nullptr, true, 0.9);
  }

  // Three links out (one through a doorway) and three in (one through a doorway).
  void MakeHub(T_kv_PlotsLayer* floor) {
    const double y = -20;
    Hub = Add(floor, 20, y);
    Hub->LinkTo(Add(floor, 24, y), false, 0);
    Hub->LinkTo(Add(floor, 20, y + 2), true, 0.9);
    Hub->LinkTo(Add(floor, 20, y - 2), false, 0);
    Add(floor, 16, y)->LinkTo(Hub, false, 0);
    Add(floor, 16, y + 2)->LinkTo(Hub, true, 0.9);
    Add(floor, 16, y - 2)->LinkTo(Hub, false, 0);
  }

  std::unique_ptr<T_kv_PlotTable> Plots = MemoryTable<T_kv_PlotTable>();
  std::unique_ptr<TkvLinkTable> Links = MemoryTable<TkvLinkTable>();
  TkvPlotsMap* Map;
  T_kv_Plot* Hub = nullptr;
};

TBuilding& Building(int scale) {
  // kept to the end of the process: taking 60,000 rows apart is not what is measured
  static auto* made = new std::map<int, std::unique_ptr<TBuilding>>();
  auto& building = (*made)[scale];
  if (!building) {
    EnsureApp();
    building = std::make_unique<TBuilding>(scale);
  }
  return *building;
}

void BM_EndOfLoading(benchmark::State& state) {
  TBuilding& building = Building(1);
  for (auto _ : state) {
    building.Map->BeginLoad();
    building.Map->EndLoad();
  }
  state.counters["plots"] = building.Plots->GetCount();
  state.counters["links"] = building.Links->GetCount();
}
BENCHMARK(BM_EndOfLoading)->Unit(benchmark::kMillisecond);

// One step of a vertex drag as the vertex handle applies it: the corner moves, the plot
// and its links follow.
void BM_DragHubVertex(benchmark::State& state) {
  TBuilding& building = Building(int(state.range(0)));
  TkvPoint* corner = building.Hub->GetPoints()->GetItem(2);
  const TPoint3 home = corner->GetPoint();
  bool out = false;
  for (auto _ : state) {
    out = !out;
    corner->SetValue(out ? TPoint3(home.X + 0.25, home.Y + 0.1, 0) : home);
  }
  corner->SetValue(home);
  state.counters["plots"] = building.Plots->GetCount();
  state.counters["hub links"] = double(building.Hub->OutputLinks().size() + building.Hub->InputLinks().size());
}
BENCHMARK(BM_DragHubVertex)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace bench_models_plots

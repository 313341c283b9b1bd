#pragma once
// A plot network in memory: a plot table and a link table bound to each other and,
// when asked, to a plots map that counts its refreshes, with helpers to make plots with
// rectangular outlines and links between them.

#include <QString>

#include <memory>
#include <type_traits>

#include "graphics/engine/kv_points.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "models/evacuation/plots/kv_plotsmap.h"

namespace kvtest_plots {

class TCountingMap : public TkvPlotsMap {
public:
  int Refreshes = 0;
  void Refresh() override { ++Refreshes; }
};

template <class T>
std::unique_ptr<T> MakeMemoryTable(TkvDBItemClass itemClass = nullptr) {
  std::unique_ptr<T> table;
  if constexpr (std::is_constructible_v<T, QObject*, TkvDBItemClass>)
    table = itemClass ? std::make_unique<T>(nullptr, itemClass) : std::make_unique<T>(nullptr);
  else
    table = std::make_unique<T>(nullptr);
  table->SetOptions(table->Options() | (1u << TkvTable::toVirtual));
  table->AfterConstruction();
  return table;
}

struct TNetwork {
  explicit TNetwork(bool withMap, TkvDBItemClass plotClass = nullptr)
      : Plots(MakeMemoryTable<T_kv_PlotTable>(plotClass)), Links(MakeMemoryTable<TkvLinkTable>()) {
    Plots->LinkTable = Links.get();
    Links->PlotTable = Plots.get();
    if (withMap) {
      Map = KvNewGraphic<TCountingMap>();
      Map->SetPlotTable(Plots.get());
      Plots->PlotsMap = Map;
    }
  }
  ~TNetwork() {
    // the links leave their plots while the plots and the map still stand
    Links.reset();
    Plots.reset();
    TkvGraphicObject::Free(Map);
  }
  TNetwork(const TNetwork&) = delete;
  TNetwork& operator=(const TNetwork&) = delete;

  // A plot named `name` with the outline (x1, y1), (x2, y1), (x2, y2), (x1, y2); an
  // empty name keeps the automatic one.
  T_kv_Plot* AddPlot(const QString& name, double x1 = 0, double y1 = 0, double x2 = 1, double y2 = 1) {
    T_kv_Plot* plot = CheckIsPlot(Plots->AddItem(false));
    if (!name.isEmpty())
      plot->SetName(name);
    plot->GetPoints()->SetRect2D(x1, y1, x2, y2);
    return plot;
  }

  std::unique_ptr<T_kv_PlotTable> Plots;
  std::unique_ptr<TkvLinkTable> Links;
  TCountingMap* Map = nullptr;
};

}  // namespace kvtest_plots

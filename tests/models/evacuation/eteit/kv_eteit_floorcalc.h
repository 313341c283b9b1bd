#pragma once
// A link calculation whose plots lie on the first floor of its map: their outlines, link
// lines and passage bands hang in the floor's groups, get the map's settings and record
// their edits in the history the map is given.

#include <QString>

#include "core/kv_history.h"
#include "models/evacuation/eteit/kv_eteit_linkcalc.h"
#include "models/evacuation/plots/kv_plotsmap.h"

namespace eteit_floorcalc {

class FloorCalc : public eteit_linkcalc::LinkCalc {
public:
  FloorCalc() { Map->SetHistorySlot(&History); }
  ~FloorCalc() override { Map->SetHistorySlot(nullptr); }

  T_kv_PlotsLayer* Floor() const { return Map->GetFloor(0); }
  TPlotsMapSettings* Settings() const { return Map->GetPlotsSettings(); }
  // AddRect on the floor.
  T_kv_EteItPlot* AddOnFloor(const QString& name, double x1, double y1, double x2, double y2, int facet) {
    T_kv_EteItPlot* plot = AddRect(name, x1, y1, x2, y2, facet);
    plot->SetLayer(Floor());
    return plot;
  }

  TkvEditHistory History;
};

struct FloorCalcDeleter {
  void operator()(FloorCalc* calc) const { TkvCalculation::Free(calc); }
};
using TFloorCalcPtr = std::unique_ptr<FloorCalc, FloorCalcDeleter>;
inline TFloorCalcPtr MakeFloorCalc() { return TFloorCalcPtr(new FloorCalc()); }

}  // namespace eteit_floorcalc

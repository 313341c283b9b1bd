#pragma once
// A calculation with a drawing, its plot table and an individual-flow link table, whose
// plots get their exit edges and axes from their outlines; for tests of links and passages.

#include <QString>

#include <memory>

#include "graphics/engine/kv_points.h"
#include "models/evacuation/eteit/kv_eteit_testcalc.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitoutwidth.h"

namespace eteit_linkcalc {

class LinkCalc : public eteit_testcalc::Calc {
public:
  LinkCalc() {
    Links = new T_kv_EteItLinkTable(this);
    Links->AfterConstruction();
    Map = KvNewGraphic<T_kv_EteIt_Map>();
    Map->SetPlotTable(Plots);
    Plots->PlotsMap = Map;
    Plots->LinkTable = Links;
    Plots->FloorBased = true;
    Links->PlotTable = Plots;
    Map->AddLayer(QStringLiteral("Этаж1"), QStringLiteral("Этаж 1"), false, true);
  }
  ~LinkCalc() override {
    // the rows go before the drawing their graphics live in
    Plots->PlotsMap = nullptr;
    delete Links;
    delete Plots;
    TkvGraphicObject::Free(Map);
  }
  int GetModelVersionData() const override { return Version; }
  void Notify(int code, void* data) override {
    if (code == cnPlotChanged)
      ++SelectionNotices;
    eteit_testcalc::Calc::Notify(code, data);
  }

  // A plot with the outline (x1, y1)–(x2, y2) (corners 0 (x1, y1), 1 (x2, y1), 2 (x2, y2),
  // 3 (x1, y2)) and its exit edge `facet`, its sizes as entered taken from the outline.
  T_kv_EteItPlot* AddRect(const QString& name, double x1, double y1, double x2, double y2, int facet) {
    auto* plot = static_cast<T_kv_EteItPlot*>(Plots->AddItem(false));
    plot->SetName(name);
    plot->GetPoints()->SetRect2D(x1, y1, x2, y2);
    TOutputFacet edge;
    edge.SetIndexes(facet, (facet + 1) % 4);
    plot->SetOutputFacet(&edge);
    plot->SetDirectionLocked(true);
    plot->UpdateDerivedGeometry(false, true);
    return plot;
  }
  T_kv_EteItPlotLink* Link(T_kv_Plot* from, T_kv_Plot* to) {
    return static_cast<T_kv_EteItPlotLink*>(from->LinkTo(to, false, 0));
  }
  T_kv_EteItPlotLink* LinkThrough(T_kv_Plot* from, T_kv_Plot* to, double doorwayWidth) {
    return static_cast<T_kv_EteItPlotLink*>(from->LinkTo(to, true, doorwayWidth));
  }

  T_kv_EteItLinkTable* Links;
  T_kv_EteIt_Map* Map;
  int Version = 1;
  int SelectionNotices = 0;
};

struct LinkCalcDeleter {
  void operator()(LinkCalc* calc) const { TkvCalculation::Free(calc); }
};
using TLinkCalcPtr = std::unique_ptr<LinkCalc, LinkCalcDeleter>;
inline TLinkCalcPtr MakeLinkCalc() { return TLinkCalcPtr(new LinkCalc()); }

// Plot "1" (0, 0)–(4, 3) under plot "2" (0, 5)–(4, 8), both leaving through their upper
// edge, numbered 0 and 1, with fixed ids; linked from 1 to 2 when asked.
struct TStacked {
  TLinkCalcPtr Calc = MakeLinkCalc();
  T_kv_EteItPlot* S;
  T_kv_EteItPlot* T;
  T_kv_EteItPlotLink* Link = nullptr;
  explicit TStacked(bool linked = false) {
    S = Calc->AddRect(QStringLiteral("1"), 0, 0, 4, 3, 2);
    T = Calc->AddRect(QStringLiteral("2"), 0, 5, 4, 8, 2);
    RenumberIndexedItems(Calc->Plots, false);
    S->SetID(QStringLiteral("00000000-0000-0000-0000-00000000000a"));
    T->SetID(QStringLiteral("00000000-0000-0000-0000-00000000000b"));
    if (linked)
      Link = Calc->Link(S, T);
  }
};

}  // namespace eteit_linkcalc

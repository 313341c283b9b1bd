// The update chain of the plot network: an outline edit measures the plot once, an
// entered size reshapes the outline without measuring it again, nothing runs while the
// map loads, change notices reach the map once per outermost bracket, and a link's
// merge coordinate is updated without raising whatever plots it lacks.

#include "models/evacuation/plots/kv_plotnetwork.h"

#include "models/evacuation/plots/kv_plotgeometry.h"
#include "plotnetwork_fixture.h"
#include "support/kv_test_errors.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace kv_plotchain_test {

using kvtest::ErrorOf;
using kvtest_plots::TNetwork;

// Counts how often the outline is measured.
class TCountingPlot : public T_kv_Plot {
public:
  using T_kv_Plot::T_kv_Plot;
  void MeasureSizes(double& width, double& length) override {
    ++Measures;
    T_kv_Plot::MeasureSizes(width, length);
  }
  int Measures = 0;
};

TCountingPlot* Counting(T_kv_Plot* plot) { return dynamic_cast<TCountingPlot*>(plot); }

std::vector<TPoint2> OutlineOf(T_kv_Plot* plot) {
  std::vector<TPoint2> points;
  for (int i = 0; i < plot->GetPointCount(); ++i)
    points.push_back(plot->GetPoints()->GetItem(i)->GetPoint2());
  return points;
}

void ExpectOutline(T_kv_Plot* plot, const std::vector<TPoint2>& expected) {
  const std::vector<TPoint2> points = OutlineOf(plot);
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].X, expected[i].X, 1e-9) << i;
    EXPECT_NEAR(points[i].Y, expected[i].Y, 1e-9) << i;
  }
}

struct TChainNetwork : TNetwork {
  TChainNetwork() : TNetwork(true, &kvMakeDBItem<TCountingPlot>) {}
};

// A 2 m wide, 4 m long plot leaving through its top edge (2,4)→(0,4).
TCountingPlot* AddTallPlot(TNetwork& net) {
  TCountingPlot* plot = Counting(net.AddPlot("1", 0, 0, 2, 4));
  plot->Measures = 0;
  return plot;
}

TEST(PlotChain, AnOutlineEditMeasuresThePlotOnce) {
  TChainNetwork net;
  TCountingPlot* plot = AddTallPlot(net);
  ASSERT_EQ(plot->OutputFacet().GetStart(), 2);
  EXPECT_DOUBLE_EQ(plot->GetWidth().Value(), 2);
  EXPECT_DOUBLE_EQ(plot->GetLength().Value(), 4);
  // the lower right corner goes up past the top: the exit edge moves to (1,2)
  net.Map->Refreshes = 0;
  plot->GetPoints()->GetItem(1)->SetXYZ(2, 6, 0);
  EXPECT_EQ(plot->Measures, 1);
  EXPECT_EQ(net.Map->Refreshes, 1);
  EXPECT_EQ(plot->OutputFacet().GetStart(), 1);
  EXPECT_TRUE(plot->Axle().Valid);
}

TEST(PlotChain, AnEnteredSizeReshapesTheOutlineWithoutMeasuringIt) {
  TChainNetwork net;
  TCountingPlot* plot = AddTallPlot(net);
  plot->SetWidth(3.0);
  EXPECT_EQ(plot->Measures, 0);
  EXPECT_DOUBLE_EQ(plot->GetWidth().Value(), 3);
  EXPECT_DOUBLE_EQ(plot->GetLength().Value(), 4);
  // the exit edge and the opposite edge, widened about their middles
  ExpectOutline(plot, {{-0.5, 0}, {2.5, 0}, {2.5, 4}, {-0.5, 4}});
  plot->SetLength(5.0);
  EXPECT_EQ(plot->Measures, 0);
  ExpectOutline(plot, {{-0.5, -1}, {2.5, -1}, {2.5, 4}, {-0.5, 4}});
  // inside a bracket the reshape waits for its end
  plot->BeginUpdate();
  plot->SetWidth(2.0);
  ExpectOutline(plot, {{-0.5, -1}, {2.5, -1}, {2.5, 4}, {-0.5, 4}});
  plot->EndUpdate();
  ExpectOutline(plot, {{0, -1}, {2, -1}, {2, 4}, {0, 4}});
  EXPECT_EQ(plot->Measures, 0);
}

TEST(PlotChain, StairsTakeTheirLengthFromProjectionAndHeight) {
  TChainNetwork net;
  T_kv_Plot* stairs = CheckIsPlot(net.Plots->AddItem(false));
  stairs->SetPlotType(PTP_LADDER_UP);
  stairs->SetLadderHeight(4.0);
  stairs->GetPoints()->SetRect2D(0, 0, 2, 3);
  EXPECT_DOUBLE_EQ(stairs->GetWidth().Value(), 2);
  EXPECT_DOUBLE_EQ(stairs->GetLadderLength().Value(), 3);
  EXPECT_DOUBLE_EQ(stairs->GetLength().Value(), 5);
}

TEST(PlotChain, NothingRunsWhileTheMapLoadsOrWithoutGeometrySync) {
  struct Case {
    const char* What;
    bool MapLoading;
    bool Sync;
  };
  for (const Case& k : std::vector<Case>{{"map loading", true, true}, {"no sync", false, false}}) {
    TChainNetwork net;
    TCountingPlot* plot = AddTallPlot(net);
    net.Plots->GeometrySync = k.Sync;
    if (k.MapLoading)
      net.Map->BeginLoad();
    plot->GetPoints()->GetItem(1)->SetXYZ(2, 6, 0);
    EXPECT_EQ(plot->Measures, 0) << k.What;
    if (k.MapLoading)
      net.Map->EndLoad();
    // the end of loading keeps the stored exit edge and sizes
    EXPECT_EQ(plot->Measures, 0) << k.What;
    EXPECT_EQ(plot->OutputFacet().GetStart(), 2) << k.What;
    EXPECT_DOUBLE_EQ(plot->GetLength().Value(), 4) << k.What;
  }
}

TEST(PlotChain, NoticesReachTheMapOnceAtTheOutermostBracket) {
  TChainNetwork net;
  T_kv_Plot* a = AddTallPlot(net);
  T_kv_Plot* b = net.AddPlot("2", 3, 0, 5, 4);
  TkvPlotLink* link = a->LinkTo(b, false, 0);
  net.Map->Refreshes = 0;

  net.Plots->BeginUpdate();
  net.Plots->BeginUpdate();
  a->NotifyChanged();
  link->SetGroupAllowed(2, false);
  link->ClearExcludedGroups();  // notifies its source
  b->NotifyChanged();
  net.Plots->EndUpdate();
  EXPECT_EQ(net.Map->Refreshes, 0);
  a->NotifyChanged();
  net.Plots->EndUpdate();
  EXPECT_EQ(net.Map->Refreshes, 1);

  // a plot's own bracket holds its notices too
  a->BeginUpdate();
  a->NotifyChanged();
  a->NotifyChanged();
  EXPECT_EQ(net.Map->Refreshes, 1);
  a->EndUpdate();
  EXPECT_EQ(net.Map->Refreshes, 2);
}

TEST(PlotChain, MergeCoordinateOfALinkMissingPlotsBecomesZeroWithoutRaising) {
  struct Case {
    const char* What;
    bool Exit;  // else a link without plots
    double Stored;
  };
  for (const Case& k : std::vector<Case>{{"no plots", false, 2.5}, {"no plots, 0", false, 0}, {"exit", true, 1.5}}) {
    TChainNetwork net;
    TkvPlotLink* link = k.Exit ? AddTallPlot(net)->LinkTo(nullptr, true, 0) : CheckIsLink(net.Links->AddItem(false));
    link->MergeCoordinateField() = k.Stored;
    bool changed = true;
    EXPECT_EQ(ErrorOf([&] { changed = link->UpdateMergeCoordinate(); }), "<no error>") << k.What;
    EXPECT_FALSE(changed) << k.What;
    EXPECT_EQ(link->GetMergeCoordinate().Value(), 0) << k.What;
  }
}

TEST(PlotChain, ALinkMergesIntoItsTargetAlongTheTargetsAxis) {
  TChainNetwork net;
  // a feeds b from below: b's exit edge is its top, a faces b through its own top
  T_kv_Plot* a = net.AddPlot("1", 0, 0, 2, 2);
  T_kv_Plot* b = net.AddPlot("2", 0, 3, 2, 7);
  TkvPlotLink* link = a->LinkTo(b, false, 0);
  EXPECT_EQ(a->OutputFacet().GetStart(), 2);
  ASSERT_EQ(b->OutputFacet().GetStart(), 2);
  // a's exit middle (1,2) projects behind b's exit edge (y = 7) onto its far end
  EXPECT_DOUBLE_EQ(link->GetMergeCoordinate().Value(), 4);
  EXPECT_NEAR(link->GetEndPoint().X, 1, 1e-9);
  EXPECT_NEAR(link->GetEndPoint().Y, 3, 1e-9);
  // a value set above the target's length is stored as the length
  link->SetMergeCoordinate(10);
  EXPECT_DOUBLE_EQ(link->GetMergeCoordinate().Value(), 4);
  link->SetMergeCoordinate(1.5);
  EXPECT_NEAR(link->GetEndPoint().Y, 5.5, 1e-9);
  // b grows downwards: the merge point stays clamped to b's length
  b->GetPoints()->GetItem(0)->SetXYZ(0, 1, 0);
  b->GetPoints()->GetItem(1)->SetXYZ(2, 1, 0);
  EXPECT_DOUBLE_EQ(b->GetLength().Value(), 6);
  EXPECT_DOUBLE_EQ(link->GetMergeCoordinate().Value(), 5);
}

TEST(PlotChain, TheExitEdgeFacesTheNextPlotUnlessLocked) {
  for (bool locked : {false, true}) {
    TChainNetwork net;
    T_kv_Plot* a = net.AddPlot("1", 0, 0, 2, 2);
    T_kv_Plot* b = net.AddPlot("2", 3, 0, 5, 2);  // to the right of a
    ASSERT_EQ(a->OutputFacet().GetStart(), 2) << locked;  // the top edge
    a->SetDirectionLocked(locked);
    TkvPlotLink* link = a->LinkTo(b, false, 0);
    EXPECT_EQ(a->OutputFacet().GetStart(), locked ? 2 : 1) << locked;
    EXPECT_DOUBLE_EQ(a->GetWidth().Value(), 2) << locked;
    a->SetDirectionLocked(false);
    EXPECT_EQ(a->OutputFacet().GetStart(), 1) << locked;
    a->SetDirectionLocked(true);
    link->Delete(false);
    EXPECT_EQ(a->OutputFacet().GetStart(), 1) << locked;
    a->SetDirectionLocked(false);
    EXPECT_EQ(a->OutputFacet().GetStart(), 2) << locked;
  }
}

TEST(PlotChain, DoorwaysStandOnTheExitEdgeAsTheyAreMade) {
  TChainNetwork net;
  T_kv_Plot* plot = net.AddPlot("1", 0, 0, 4, 2);  // leaves through (4,2)→(0,2)
  std::vector<T_kv_Plot*> doorways;
  for (int i = 0; i < 3; ++i)
  {
    // LinkTo would give the one exit back: three exit links made by hand
    TkvPlotLink* exit = CheckIsLink(net.Links->AddItem(false));
    exit->SetEnds(plot, nullptr, true);
    doorways.push_back(exit->GetDoorway());
  }
  std::vector<double> xs;
  for (T_kv_Plot* doorway : doorways) {
    ASSERT_EQ(doorway->GetPointCount(), 1);
    EXPECT_NEAR(doorway->GetPoints()->GetItem(0)->GetY(), 2, 1e-6);
    xs.push_back(doorway->GetPoints()->GetItem(0)->GetX());
  }
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], 1, 1e-6);
  EXPECT_NEAR(xs[1], 2, 1e-6);
  EXPECT_NEAR(xs[2], 3, 1e-6);
  // a doorway's centre is its point: the path arrow of its link ends there
  EXPECT_NEAR(doorways[0]->GetCenter().Y, 2, 1e-6);
}

}  // namespace kv_plotchain_test

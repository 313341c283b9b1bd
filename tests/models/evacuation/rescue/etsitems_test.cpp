// Rescue start plots and chains of paths: trips, lengths and times computed on the
// client, names, loops refused or walked to an end, connected ends kept together, the
// stored form read back and the server's results tied to people and plots.

#include "models/evacuation/rescue/kv_etsgraphics.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etspeople.h"

#include "core/kv_xmldocument.h"
#include "db/kv_xmldataset.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "support/kv_test_errors.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace etsitems_test {

using kvtest::ErrorOf;

// Both tables as partners, which lets a plot find its first path and a path its plot. The partners
// are set before any row exists, and the paths are destroyed before the plots.
struct TRescue {
  TRescue() {
    Plots->SetPartner(Paths.get());
    Paths->SetPartner(Plots.get());
  }
  // A 2 m square plot around (1, 1) on z 0 with its people and staff.
  TkvEtsPlot* AddPlot(int nonMobile, int staff) {
    // People and staff are two tables within the plot, each with its own count of names. Leaving
    // either at 0 is how the tests get a plot without a trip count.
    auto* plot = static_cast<TkvEtsPlot*>(Plots->AddItem());
    plot->GetPoints()->SetRect(0, 0, 2, 2, 0);
    for (int i = 0; i < nonMobile; ++i)
      plot->GetPeoples()->AddItem();
    for (int i = 0; i < staff; ++i)
      plot->GetStaff()->AddItem();
    return plot;
  }
  // The path is still unlinked while its vertices are set, so no neighbour is dragged along.
  TkvEtsPath* AddPath(const TPoint3& from, const TPoint3& to) {
    auto* path = static_cast<TkvEtsPath*>(Paths->AddItem());
    path->GetPoints()->GetItem(0)->SetPoint(from);
    path->GetPoints()->GetItem(1)->SetPoint(to);
    return path;
  }

  std::unique_ptr<TkvEtsPlotTable> Plots = TkvTable::Create<TkvEtsPlotTable>(nullptr);
  std::unique_ptr<TkvEtsPathTable> Paths = TkvTable::Create<TkvEtsPathTable>(nullptr);
};

// Vertex 0 is the start and vertex 1 the end. The point comes back by value, so it does not follow
// later moves.
TPoint3 StartOf(TkvEtsPath* path) {
  return path->GetPoints()->GetItem(0)->GetPoint();
}

TPoint3 EndOf(TkvEtsPath* path) {
  return path->GetPoints()->GetItem(1)->GetPoint();
}

// Compares to within a few units in the last place, with no fixed tolerance, so the expected
// values must be exact results.
void ExpectAt(const TPoint3& p, double x, double y, double z) {
  EXPECT_DOUBLE_EQ(p.X, x);
  EXPECT_DOUBLE_EQ(p.Y, y);
  EXPECT_DOUBLE_EQ(p.Z, z);
}

TEST(EtsTripsTest, MaxRunCountIsTheCeilingOfTwiceThePeoplePerStaffMember) {
  struct Case {
    int NonMobile, Staff, Trips;
  };
  // For 5 people and 4 staff 2 * 5 / 4 = 2.5 gives 3, and for 3 and 4 it is 1.5, giving 2. No
  // staff gives 0 instead of a division by zero.
  for (const Case& c : {Case{3, 4, 2}, Case{4, 4, 2}, Case{1, 2, 1}, Case{5, 0, 0}, Case{5, 2, 5}, Case{5, 4, 3},
                        Case{0, 3, 0}})
    EXPECT_EQ(CalcMaxRunCount(c.NonMobile, c.Staff), c.Trips) << c.NonMobile << " / " << c.Staff;
}

TEST(EtsTripsTest, AllowableRunCountFollowsTheFloorFromBelowAndAbove) {
  struct Case {
    int Floor, Trips;
  };
  // The count falls as the floor lies further from the ground on either side: 20 on floor 1, 5 on
  // floors 4 and 5, and still 1 on floor 40. Floor 0 has no trips.
  for (const Case& c : {Case{-3, 8}, Case{2, 11}, Case{40, 1}, Case{0, 0}, Case{1, 20}, Case{4, 5}, Case{5, 5},
                        Case{7, 3}, Case{8, 2}, Case{12, 2}, Case{13, 1}, Case{-15, 1}})
    EXPECT_EQ(GetAllowableRunCount(c.Floor), c.Trips) << c.Floor;
}

TEST(EtsTripsTest, PlotWithoutStaffOrPeopleHasNoTripCountAndAStoredOneStays) {
  TRescue rescue;
  // The plot answers with null where CalcMaxRunCount itself gives 0, so "not known" can be told
  // from a computed count.
  EXPECT_TRUE(rescue.AddPlot(3, 0)->GetMaxRunCount().IsNull());
  EXPECT_TRUE(rescue.AddPlot(0, 2)->GetMaxRunCount().IsNull());
  TkvEtsPlot* plot = rescue.AddPlot(3, 2);
  EXPECT_EQ(plot->GetMaxRunCount().Value(), 3);
  // A third member would make it 2 * 3 / 3 = 2, but the count was stored when first asked for and
  // stays 3.
  plot->GetStaff()->AddItem();
  EXPECT_EQ(plot->GetMaxRunCount().Value(), 3);
}

TEST(EtsTripsTest, PathTypesGiveNamesAndDefaultSpeeds) {
  EXPECT_EQ(GetPathTypeName(2), "Лестница вверх");
  // A type not in the table raises no error: it has an empty name, a null default speed and no row
  // of speeds.
  EXPECT_EQ(GetPathTypeName(4), "");
  EXPECT_EQ(GetDefaultSpeed(3, true).Value(), 30);
  EXPECT_EQ(GetDefaultSpeed(3, false).Value(), 80);
  EXPECT_TRUE(GetDefaultSpeed(0, true).IsNull());
  EXPECT_EQ(FindPathSpeeds(0), nullptr);
}

// A plot of the given people with a chain of paths; each path: length along x (the
// last ones may climb in z), type, v, v_c.
struct TChainCase {
  const char* Name;
  int NonMobile, Staff;
  struct Leg {
    double Run, Rise;
    int Type;
    double V, VC;
    // When set, V is passed over and the speed is given as null, which a plain double cannot say.
    bool NullV;
  };
  std::vector<Leg> Legs;
  // L is the chain walked once, LMax and TMax the length and time of the longest trip. That trip
  // is there and back once there is more than one, so 3 trips over 16 m give 32 and not 48.
  double L, LMax, TMax;
};

TEST(EtsCalculationTest, TripLengthAndTimeByHand) {
  // A leg with speed 0 or null adds its length but no time, so just the 0.3 for the two fixed
  // times is left. The chain's 0.917857... is rounded to 4 decimals.
  const TChainCase cases[] = {
      // default speeds and times, one trip: t = 0.3 + 14 / 70
      {"one trip", 1, 2, {{14, 0, 1, 70, 100, false}}, 14, 14, 0.5},
      // two trips add the way back without a person: + 14 / 100
      {"two trips", 1, 1, {{14, 0, 1, 70, 100, false}}, 14, 28, 0.64},
      // 3 trips: 0.3 + 10/70 + 6/20 + 10/100 + 6/80 = 0.917857...
      {"chain", 3, 2, {{10, 0, 1, 70, 100, false}, {0, 6, 2, 20, 80, false}}, 16, 32, 0.9179},
      {"speed 0", 1, 2, {{14, 0, 1, 0, 100, false}}, 14, 14, 0.3},
      {"speed null", 1, 2, {{14, 0, 1, 0, 100, true}}, 14, 14, 0.3},
  };
  for (const TChainCase& c : cases) {
    TRescue rescue;
    TkvEtsPlot* plot = rescue.AddPlot(c.NonMobile, c.Staff);
    // The chain starts in the middle of the plot, so SetPath has no reason to move the first
    // vertex.
    TPoint3 at(1, 1, 0);
    TkvEtsPath* last = nullptr;
    for (const auto& leg : c.Legs) {
      const TPoint3 to(at.X + leg.Run, at.Y, at.Z + leg.Rise);
      TkvEtsPath* path = rescue.AddPath(at, to);
      path->SetType(leg.Type);
      path->SetSpeedWithPeople(leg.NullV ? kvDouble() : kvDouble(leg.V));
      path->SetSpeedWithoutPeople(leg.VC);
      // The first leg hangs on the plot and each later one on the leg before it. Walking from the
      // plot therefore meets them in the order of the case.
      if (last)
        last->SetNextPath(path);
      else
        plot->SetPath(path);
      last = path;
      // Each leg starts where the last one ended. With a gap, linking would pull the end of the
      // earlier path over and change its length.
      at = to;
    }
    EXPECT_DOUBLE_EQ(plot->GetPathLength().Value(), c.L) << c.Name;
    EXPECT_DOUBLE_EQ(plot->GetMaxTripLength().Value(), c.LMax) << c.Name;
    EXPECT_DOUBLE_EQ(plot->GetMaxTripTime().Value(), c.TMax) << c.Name;
  }
}

TEST(EtsCalculationTest, ValuesAreComputedOnceAndAPlotWithoutPathKeepsThemNull) {
  TRescue rescue;
  TkvEtsPlot* lonely = rescue.AddPlot(1, 2);
  // Null and not 0: without a path there is nothing to compute from.
  EXPECT_TRUE(lonely->GetPathLength().IsNull());
  EXPECT_TRUE(lonely->GetMaxTripTime().IsNull());

  TkvEtsPlot* plot = rescue.AddPlot(1, 2);
  TkvEtsPath* path = rescue.AddPath({1, 1, 0}, {15, 1, 0});
  plot->SetPath(path);
  EXPECT_DOUBLE_EQ(plot->GetPathLength().Value(), 14);
  // The path itself is lengthened to 20, while the plot goes on giving the 14 stored at the first
  // call. A test that wants new values must set up its paths before it asks.
  path->SetLength(20);
  EXPECT_DOUBLE_EQ(path->GetLength(), 20);
  EXPECT_DOUBLE_EQ(plot->GetPathLength().Value(), 14);
}

TEST(EtsPathTest, LengthRoundsHalvesToEven) {
  TRescue rescue;
  // In units of 0.0001 the two halves are 312.5 and 313.5: one goes down to 312, the other up to
  // 314, both even.
  struct Case {
    double X, Length;
  };
  // 0.03125 lies exactly halfway: to even gives 0.0312 (away from zero would give 0.0313)
  for (const Case& c : {Case{0.03125, 0.0312}, Case{0.03135, 0.0314}, Case{14, 14}, Case{0, 0}}) {
    TkvEtsPath* path = rescue.AddPath({0, 0, 0}, {c.X, 0, 0});
    EXPECT_DOUBLE_EQ(path->GetLength(), c.Length) << c.X;
  }
}

TEST(EtsPathTest, SetLengthMovesTheEndAndIgnoresZeroAndLoading) {
  TRescue rescue;
  TkvEtsPath* path = rescue.AddPath({0, 0, 0}, {3, 4, 0});
  // The end moves along the path's own direction: (3, 4) has length 5 and direction (0.6, 0.8), so
  // length 10 puts it at (6, 8). The start stays.
  path->SetLength(10);
  ExpectAt(EndOf(path), 6, 8, 0);
  // A zero is passed over, as it would put both vertices on one point and lose the direction.
  path->SetLength(0);
  ExpectAt(EndOf(path), 6, 8, 0);
  // While loading, the stored vertices count and a length read beside them moves nothing.
  path->InLoad([&] { path->SetLength(5); });
  ExpectAt(EndOf(path), 6, 8, 0);

  TkvEtsPath* point = rescue.AddPath({1, 1, 1}, {1, 1, 1});
  // Equal vertices give no direction to stretch along, so the path stays a point, without an
  // error.
  point->SetLength(2);
  EXPECT_DOUBLE_EQ(point->GetLength(), 0);
}

TEST(EtsNamesTest, ItemsAndPeopleTakeTheirPrefixes) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot(2, 2);
  TkvEtsPath* path = rescue.AddPath({1, 1, 0}, {5, 1, 0});
  // Plots and paths are counted apart, so both start with 1. People count per table in the same
  // way, which is why place 1 is "НМ 2" while the first of the staff is "П 1".
  EXPECT_EQ(plot->GetName(), "НС 1");
  EXPECT_EQ(path->GetName(), "ПС 1");
  EXPECT_EQ(rescue.AddPath({5, 1, 0}, {6, 1, 0})->GetName(), "ПС 2");
  EXPECT_EQ(plot->GetPeoples()->GetPeople(1)->GetName(), "НМ 2");
  EXPECT_EQ(plot->GetStaff()->GetPeople(0)->GetName(), "П 1");
  // a default name with a prefix still counts as default
  plot->SetNumber(5);
  EXPECT_EQ(plot->GetName(), "НС 5");
}

TEST(EtsChainTest, LinksThatWouldCloseALoopAreRefused) {
  TRescue rescue;
  TkvEtsPath* a = rescue.AddPath({0, 0, 0}, {1, 0, 0});
  TkvEtsPath* b = rescue.AddPath({1, 0, 0}, {2, 0, 0});
  TkvEtsPath* c = rescue.AddPath({2, 0, 0}, {3, 0, 0});
  a->SetNextPath(b);
  b->SetNextPath(c);
  struct Case {
    TkvEtsPath* From;
    TkvEtsPath* To;
    const char* Message;
  };
  // With a -> b -> c in place, the walk from the target a meets b, then c, so a link from either
  // back to a closes a loop. The third case is a path linked to itself.
  for (const Case& k : {Case{b, a, "Соединение пути спасения 'ПС 2' с 'ПС 1' зацикливает эвакуационный путь"},
                        Case{c, a, "Соединение пути спасения 'ПС 3' с 'ПС 1' зацикливает эвакуационный путь"},
                        Case{a, a, "Соединение пути спасения 'ПС 1' с 'ПС 1' зацикливает эвакуационный путь"}}) {
    // The old link must outlive the refusal: b still leads to c, so the check has to come before
    // the old link is dropped.
    TkvEtsPath* before = k.From->GetNextPath();
    EXPECT_EQ(ErrorOf([&] { k.From->SetNextPath(k.To); }), QString::fromUtf8(k.Message));
    EXPECT_EQ(k.From->GetNextPath(), before);
  }
  // A refused link leaves no trace on the target either, where it would appear as an incoming
  // path.
  EXPECT_TRUE(a->InPaths().empty());
  EXPECT_EQ(c->InPaths(), std::vector<TkvEtsPath*>{b});
}

// A loop stored before any check (a file or the server) must not hang any walk.
TEST(EtsChainTest, StoredLoopIsWalkedToAnEnd) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot(1, 2);
  TkvEtsPath* a = rescue.AddPath({1, 1, 0}, {4, 1, 0});
  TkvEtsPath* b = rescue.AddPath({4, 1, 0}, {4, 5, 0});
  plot->SetPath(a);
  a->SetNextPath(b);
  b->InLoad([&] { b->SetNextPath(a); });  // loading skips the loop check
  ASSERT_EQ(b->GetNextPath(), a);

  // two paths, two steps: each counted once
  EXPECT_DOUBLE_EQ(plot->GetPathLength().Value(), 7);
  // One trip over 3 + 4 = 7 m at 70 takes 0.1, and with the fixed 0.3 that makes 0.4. Going round
  // the loop again would raise both values.
  EXPECT_DOUBLE_EQ(plot->GetMaxTripTime().Value(), 0.4);
  // a loop the walk from the target never leaves
  TkvEtsPath* c = rescue.AddPath({9, 9, 0}, {4, 1, 0});
  // From a the walk goes to b and back to a without meeting c, so it must notice the repeat itself
  // and answer no. Here the answer is returned, not raised as in SetNextPath.
  EXPECT_FALSE(c->CheckCycle(a, false));
  EXPECT_TRUE(a->CheckCycle(b, false));
  // This walk goes backwards over the incoming paths, from b to a and on to the plot that holds a.
  // The same loop lies in its way when the plot is not found.
  EXPECT_TRUE(b->LeadsFrom(plot));
  TkvEtsPlot* other = rescue.AddPlot(1, 1);
  EXPECT_FALSE(b->LeadsFrom(other));
  EXPECT_FALSE(c->LeadsFrom(plot));
}

TEST(EtsChainTest, ReachableFinalAndLeadsFrom) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot(1, 2);
  TkvEtsPath* a = rescue.AddPath({1, 1, 0}, {4, 1, 0});
  TkvEtsPath* b = rescue.AddPath({4, 1, 0}, {6, 1, 0});
  TkvEtsPath* loose = rescue.AddPath({8, 1, 0}, {9, 1, 0});
  // Being in the table is not enough: a path is reachable once some plot leads to it, be it
  // directly or through other paths.
  EXPECT_FALSE(a->IsReachable());
  plot->SetPath(a);
  a->SetNextPath(b);
  EXPECT_TRUE(a->IsReachable());
  EXPECT_FALSE(a->IsFinal());
  EXPECT_TRUE(b->IsFinal());
  // Nothing follows the loose path, just as nothing follows b, but no plot leads to it.
  EXPECT_FALSE(loose->IsReachable());
  EXPECT_TRUE(b->LeadsFrom(plot));
  EXPECT_EQ(a->GetPlot(), plot);
  // a second plot takes the path away from the first
  TkvEtsPlot* second = rescue.AddPlot(1, 2);
  // A path has one plot at a time. Giving it to the second plot must clear the first one's pointer
  // too, or both would claim the same chain.
  second->SetPath(a);
  EXPECT_EQ(plot->CurrentPath(), nullptr);
  EXPECT_EQ(a->GetPlot(), second);
}

TEST(EtsChainTest, LinkingSnapsTheEndAndDraggingMovesTheNeighbours) {
  TRescue rescue;
  TkvEtsPath* a = rescue.AddPath({0, 0, 0}, {1, 0, 0});
  TkvEtsPath* b = rescue.AddPath({2, 0, 0}, {3, 0, 0});
  TkvEtsPath* c = rescue.AddPath({2, 5, 0}, {2, 1, 0});
  // The end of the path being linked jumps to the start of its next path: a ends at (2, 0) instead
  // of (1, 0), and b does not move.
  a->SetNextPath(b);
  ExpectAt(EndOf(a), 2, 0, 0);
  c->SetNextPath(b);
  ExpectAt(EndOf(c), 2, 0, 0);

  // dragging the start of b takes the ends of both incoming paths along
  b->GetPoints()->GetItem(0)->SetXYZ(2, 2, 0);
  ExpectAt(EndOf(a), 2, 2, 0);
  ExpectAt(EndOf(c), 2, 2, 0);
  // dragging the end of a takes the start of b, and b the end of c
  a->GetPoints()->GetItem(1)->SetXYZ(7, 7, 0);
  ExpectAt(StartOf(b), 7, 7, 0);
  ExpectAt(EndOf(c), 7, 7, 0);
  // Dragging moves just the vertices that meet at the joint. The far end of the dragged path stays
  // where it was.
  ExpectAt(StartOf(a), 0, 0, 0);

  // a link made while loading keeps the stored vertices
  TkvEtsPath* d = rescue.AddPath({9, 9, 0}, {9, 8, 0});
  d->InLoad([&] { d->SetNextPath(b); });
  EXPECT_EQ(d->GetNextPath(), b);
  ExpectAt(EndOf(d), 9, 8, 0);
}

TEST(EtsGraphicsTest, PlotOutlineIsClosedBluePathArrowHasTwoPoints) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot(0, 0);
  TkvGraphicObject* outline = plot->GetGraphic();
  ASSERT_NE(dynamic_cast<TkvEtsGraphicPlot*>(outline), nullptr);
  EXPECT_TRUE(outline->HasOption(goClosed));
  // Blue is in the high byte of a colour here, so 0xFF0000 is blue and not the red it would be in
  // RGB order.
  EXPECT_EQ(outline->GetPen()->GetColor(), 0xFF0000u);
  EXPECT_EQ(outline->GetBrush()->GetColor(), 0xFF0000u);
  EXPECT_EQ(outline->GetBrush()->GetAlpha(), 100);
  EXPECT_EQ(outline->GetParent(), nullptr);

  TkvEtsPath* path = rescue.AddPath({0, 0, 0}, {1, 0, 0});
  auto* arrow = dynamic_cast<TkvEtsGraphicPath*>(path->GetGraphic());
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->GetPoints()->GetCount(), 2);
  EXPECT_EQ(arrow->GetPath(), path);
  EXPECT_EQ(arrow->GetPen()->GetColor(), 0u);
  EXPECT_EQ(arrow->GetBrush()->GetAlpha(), 100);
  EXPECT_FALSE(arrow->HasOption(goClosed));
  // -1 says that the arrow's points have not been built: nothing has asked for them yet.
  EXPECT_DOUBLE_EQ(arrow->GetArrowSize(), -1);
}

TEST(EtsChainTest, FirstPathStartIsPlacedInsideItsPlot) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot(1, 2);
  TkvEtsPath* inside = rescue.AddPath({0.5, 1.5, 0}, {5, 1, 0});
  // The square runs from 0 to 2, so (0.5, 1.5) lies inside and is kept as drawn, not pulled to the
  // middle.
  plot->SetPath(inside);
  ExpectAt(StartOf(inside), 0.5, 1.5, 0);
  TkvEtsPath* outside = rescue.AddPath({-3, 1, 0}, {5, 1, 0});
  // A start at x = -3 lies outside the plot and is moved to its middle, (1, 1).
  plot->SetPath(outside);
  ExpectAt(StartOf(outside), 1, 1, 0);
  // Without a plot the answer is no, whatever the path.
  EXPECT_FALSE(IsPointInPlot(nullptr, outside));
}

TEST(EtsChainTest, DeletingAPathUnlinksItsNeighboursAndPlot) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot(1, 2);
  TkvEtsPath* a = rescue.AddPath({1, 1, 0}, {4, 1, 0});
  TkvEtsPath* b = rescue.AddPath({4, 1, 0}, {6, 1, 0});
  TkvEtsPath* c = rescue.AddPath({6, 1, 0}, {8, 1, 0});
  plot->SetPath(a);
  a->SetNextPath(b);
  b->SetNextPath(c);
  // The neighbours are not joined across the gap: a ends the chain and c has no incoming path, so
  // neither keeps a pointer to the deleted b.
  rescue.Paths->DeleteItem(b, false);
  EXPECT_EQ(a->GetNextPath(), nullptr);
  EXPECT_TRUE(c->InPaths().empty());
  // The deleted path is the plot's first, so the plot has to let go of it as well.
  rescue.Paths->DeleteItem(a, false);
  EXPECT_EQ(plot->CurrentPath(), nullptr);
}

// ---- the stored form

QByteArray XMLOf(TkvTable* table) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  table->SaveToXMLStream(&buffer);
  // Returns the bytes as a value, so they outlive the local buffer.
  return buffer.data();
}

void LoadXML(TkvTable* table, const QByteArray& xml) {
  QBuffer buffer;
  // The data goes in before the buffer is opened, as setData does nothing on an open one.
  buffer.setData(xml);
  buffer.open(QIODevice::ReadOnly);
  table->LoadFromXMLStream(&buffer);
}

TEST(EtsStoredFormTest, TablesRoundTripWithLinksResolved) {
  TRescue source;
  TkvEtsPlot* plot = source.AddPlot(1, 2);
  plot->SetFloor(3);
  plot->SetTimeLaying(0.25);
  plot->SetLayerID("{layer-1}");
  TkvEtsPath* a = source.AddPath({1, 1, 0}, {5, 1, 0});
  TkvEtsPath* b = source.AddPath({5, 1, 0}, {5, 1, 3});
  b->SetType(etsPathStairUp);
  b->SetLadderHeight(3);
  // A null speed has to come back as null and not as 0 or the default.
  b->SetSpeedWithPeople(kvDouble());
  plot->SetPath(a);
  a->SetNextPath(b);
  a->SetName("Коридор");

  TRescue copy;
  // The plots are read first and keep the id of their first path until the paths arrive. Loading
  // the paths then turns the ids into pointers on both sides.
  LoadXML(copy.Plots.get(), XMLOf(source.Plots.get()));
  LoadXML(copy.Paths.get(), XMLOf(source.Paths.get()));
  ASSERT_EQ(copy.Plots->GetCount(), 1);
  ASSERT_EQ(copy.Paths->GetCount(), 2);
  TkvEtsPlot* p = copy.Plots->GetPlot(0);
  TkvEtsPath* pa = copy.Paths->GetPath(0);
  TkvEtsPath* pb = copy.Paths->GetPath(1);
  EXPECT_EQ(p->GetID(), plot->GetID());
  EXPECT_EQ(p->GetName(), "НС 1");
  EXPECT_EQ(p->GetFloor().Value(), 3);
  EXPECT_DOUBLE_EQ(p->GetTimeLaying().Value(), 0.25);
  // The test sets no such time, so this is the default, carried through the stored form.
  EXPECT_DOUBLE_EQ(p->GetTimeShifting().Value(), 0.15);
  EXPECT_EQ(p->GetLayerID(), "{layer-1}");
  EXPECT_EQ(p->GetPoints()->GetCount(), 4);
  EXPECT_EQ(p->CurrentPath(), pa);
  EXPECT_EQ(pa->GetPlot(), p);
  EXPECT_EQ(pa->GetNextPath(), pb);
  EXPECT_EQ(pb->InPaths(), std::vector<TkvEtsPath*>{pa});
  EXPECT_EQ(pa->GetName(), "Коридор");
  // The name set by hand must not turn into a default one on loading, or the next change of number
  // would overwrite it.
  EXPECT_FALSE(pa->IsDefaultName());
  EXPECT_EQ(pb->GetNumber(), 2);
  EXPECT_TRUE(pb->IsStair());
  EXPECT_DOUBLE_EQ(pb->GetLadderHeight().Value(), 3);
  EXPECT_TRUE(pb->GetSpeedWithPeople().IsNull());
  EXPECT_DOUBLE_EQ(pb->GetSpeedWithoutPeople().Value(), 100);
  EXPECT_DOUBLE_EQ(pb->GetLength(), 3);
  // Computed in the copy from the restored links: 4 m along x and 3 m up.
  EXPECT_DOUBLE_EQ(p->GetPathLength().Value(), 7);
  // Tying the links after reading must not mark the row as changed by the user.
  EXPECT_FALSE(pa->HasState(TkvDBItem::isModified));
}

TEST(EtsStoredFormTest, UnknownNextPathFailsNamingItAndUnknownFirstPathIsDropped) {
  TRescue source;
  TkvEtsPlot* plot = source.AddPlot(1, 2);
  TkvEtsPath* a = source.AddPath({1, 1, 0}, {5, 1, 0});
  TkvEtsPath* b = source.AddPath({5, 1, 0}, {6, 1, 0});
  plot->SetPath(b);
  a->SetNextPath(b);
  // Both forms are taken while b still exists, so the plot and path a name an id that the later
  // forms no longer hold.
  const QByteArray plots = XMLOf(source.Plots.get());
  const QByteArray paths = XMLOf(source.Paths.get());
  const QString bID = b->GetID();
  source.Paths->DeleteItem(b, false);

  // the plot's first path is missing: logged and dropped
  TRescue onlyA;
  LoadXML(onlyA.Plots.get(), plots);
  // Saved after b was deleted, so a has no next path any more and just the plot's id finds
  // nothing.
  LoadXML(onlyA.Paths.get(), XMLOf(source.Paths.get()));
  EXPECT_EQ(onlyA.Plots->GetPlot(0)->GetPath(), nullptr);
  // The waiting id is cleared with the link, so a later load does not look for it again.
  EXPECT_TRUE(onlyA.Plots->GetPlot(0)->PendingPathID().isEmpty());

  // a path whose next path is missing fails the load with the id
  QByteArray broken = paths;
  broken.replace(("<id_track_salvation_to>" + bID).toUtf8(),
                 "<id_track_salvation_to>{00000000-0000-0000-0000-000000000042}");
  // Makes sure the replacement took hold. Otherwise the form would load without an error and the
  // checks below would fail for the wrong reason.
  ASSERT_NE(broken, paths);
  TRescue failed;
  LoadXML(failed.Plots.get(), plots);
  const QString error = ErrorOf([&] { LoadXML(failed.Paths.get(), broken); });
  EXPECT_TRUE(error.contains("{00000000-0000-0000-0000-000000000042}")) << error.toStdString();
  // The failure empties the table: neither of its two rows stays behind half linked.
  EXPECT_EQ(failed.Paths->GetCount(), 0);
}

// A file or the server may hold loops (no check runs while loading): the load leaves
// each loop's closing link unset, so that the chain ends again.
TEST(EtsStoredFormTest, StoredLoopsLoadWithTheirClosingLinkUnset) {
  TRescue source;
  TkvEtsPath* a = source.AddPath({0, 0, 0}, {1, 0, 0});
  TkvEtsPath* b = source.AddPath({1, 0, 0}, {2, 0, 0});
  TkvEtsPath* c = source.AddPath({2, 0, 0}, {3, 0, 0});
  TkvEtsPath* self = source.AddPath({5, 0, 0}, {6, 0, 0});
  a->SetNextPath(b);
  b->SetNextPath(c);
  // SetNextPath refuses a loop in normal use, so both loops are made in load mode, c back to b and
  // a path to itself.
  c->InLoad([&] { c->SetNextPath(b); });
  self->InLoad([&] { self->SetNextPath(self); });

  TRescue copy;
  // The plots are empty here but are still loaded first, in the same order as in the other tests.
  LoadXML(copy.Plots.get(), XMLOf(source.Plots.get()));
  LoadXML(copy.Paths.get(), XMLOf(source.Paths.get()));
  ASSERT_EQ(copy.Paths->GetCount(), 4);
  TkvEtsPath* ra = copy.Paths->GetPath(0);
  TkvEtsPath* rb = copy.Paths->GetPath(1);
  TkvEtsPath* rc = copy.Paths->GetPath(2);
  TkvEtsPath* rself = copy.Paths->GetPath(3);
  EXPECT_EQ(ra->GetNextPath(), rb);
  EXPECT_EQ(rb->GetNextPath(), rc);
  // Of b -> c -> b the later link is dropped, and the two links before it stay. The chain is whole
  // from a to c.
  EXPECT_EQ(rc->GetNextPath(), nullptr);
  // Dropping the link has to undo its other side too, so c is not among the incoming paths of b.
  EXPECT_EQ(rb->InPaths(), std::vector<TkvEtsPath*>{ra});
  EXPECT_EQ(rself->GetNextPath(), nullptr);
  EXPECT_TRUE(rself->InPaths().empty());
  EXPECT_TRUE(rc->IsFinal());
}

// ---- results

std::unique_ptr<TkvXMLDataSet> Rows(const QString& xml) {
  auto document = std::make_unique<TkvXMLDocument>();
  // EXPECT and not ASSERT, as a fatal assertion cannot be used in a function that returns a value.
  EXPECT_TRUE(document->LoadFromString(xml));
  auto rows = std::make_unique<TkvXMLDataSet>();
  // release hands the document over to the data set, so this function no longer frees it.
  rows->OpenRead(document.release(), nullptr, TkvDataSet::dmTable);
  return rows;
}

QString ResultRow(const QString& people, const QString& plot, const QString& path, const QString& t) {
  // The four values are put in by a single arg call, so a percent sign within one of them would
  // not be taken for a place to fill. An empty time stays an empty element and reads as null.
  return QStringLiteral(
             "<Item><id_people>%1</id_people><id_plot_salvations>%2</id_plot_salvations>"
             "<id_track_salvation>%3</id_track_salvation><t>%4</t><t_pr>0.5</t_pr></Item>")
      .arg(people, plot, path, t);
}

TEST(EtsResultsTest, ResultsAttachByIdIgnoringCaseAndGiveTheRescueTime) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot(2, 2);
  TkvEtsPlot* quiet = rescue.AddPlot(1, 1);
  TkvEtsPath* path = rescue.AddPath({1, 1, 0}, {5, 1, 0});
  plot->SetPath(path);
  // a second path under the same id: the first one in the table wins
  rescue.AddPath({5, 1, 0}, {6, 1, 0})->SetID(path->GetID());
  TkvEtsPeople* first = plot->GetPeoples()->GetEtsPeople(0);
  TkvEtsPeople* second = plot->GetPeoples()->GetEtsPeople(1);
  TkvEtsPeople* staff = plot->GetStaff()->GetEtsPeople(0);
  const QString plotID = plot->GetID();
  const QString pathID = path->GetID().toUpper();
  // Five rows: two times for the first person, one with the id in capitals, then staff without a
  // path, a person with an empty time, and a person nobody knows.
  const QString xml = QStringLiteral("<RudodedTable>") + ResultRow(first->GetID(), plotID, pathID, "2.5") +
                      ResultRow(first->GetID().toUpper(), plotID, pathID, "4.00004") +
                      ResultRow(staff->GetID(), plotID, "", "1") + ResultRow(second->GetID(), plotID, pathID, "") +
                      ResultRow("{no-such-person}", plotID, pathID, "9") + QStringLiteral("</RudodedTable>");

  // Declared after the rescue tables and so destroyed before them, while the people and plots it
  // points to still exist.
  TkvEtsPeopleResultTable results;
  results.SetPlotTable(rescue.Plots.get());
  results.SetPathTable(rescue.Paths.get());
  auto rows = Rows(xml);
  results.Load(rows.get());

  // The row of the unknown person is kept too, with its path found and its person null.
  ASSERT_EQ(results.ResultCount(), 5);
  EXPECT_EQ(results.GetResult(0)->Path, path);
  EXPECT_EQ(results.GetResult(4)->Path, path);
  EXPECT_EQ(results.GetResult(2)->Path, nullptr);
  EXPECT_EQ(results.GetResult(1)->People, first);
  EXPECT_EQ(results.GetResult(1)->Plot, plot);
  EXPECT_EQ(results.GetResult(4)->People, nullptr);
  // result times keep 4 decimals, halves to even
  EXPECT_DOUBLE_EQ(results.GetResult(1)->T.Value(), 4.0);
  EXPECT_TRUE(results.GetResult(3)->T.IsNull());

  ASSERT_EQ(first->Results().size(), 2u);
  EXPECT_EQ(first->MaxResult(), results.GetResult(1));
  // Sorted by time, largest first: the 4.0 was read second but stands ahead of the 2.5.
  EXPECT_EQ(first->Results()[0], results.GetResult(1));
  // The largest time among the plot's people. The 9 of the unknown person does not count, though
  // its row names this plot.
  EXPECT_DOUBLE_EQ(plot->GetRescueTime().Value(), 4.0);
  EXPECT_TRUE(quiet->GetRescueTime().IsNull());

  // staff first per plot, then sorted by the largest time, the people without results last
  const std::vector<TkvEtsPeople*> people = results.People();
  // Two people and two staff of the first plot plus one of each from the second: those without
  // results are listed as well.
  ASSERT_EQ(people.size(), 6u);
  EXPECT_EQ(people[0], first);
  EXPECT_EQ(people[1], staff);
  // This person has a result, but with a null time. That places them after the times 4.0 and 1,
  // yet ahead of the three people with no result.
  EXPECT_EQ(people[2], second);

  // People hold pointers to results that belong to this table, so clearing it must empty their
  // lists and their largest result as well.
  results.Clear();
  EXPECT_TRUE(first->Results().empty());
  EXPECT_EQ(first->MaxResult(), nullptr);
}

TEST(EtsResultsTest, LoadWithoutTablesRaises) {
  TkvEtsPeopleResultTable results;
  TRescue rescue;
  // The tables are checked before the rows are touched, the plots first and then the paths. That
  // is why null rows are enough to reach both messages.
  EXPECT_EQ(ErrorOf([&] { results.Load(nullptr); }), "Не указана таблица участков спасения");
  results.SetPlotTable(rescue.Plots.get());
  EXPECT_EQ(ErrorOf([&] { results.Load(nullptr); }), "Не указана таблица путей спасения");
}

}  // namespace etsitems_test

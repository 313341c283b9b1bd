// The plot geometry over plain outlines: rounding, exit edges, sizes, axes, the
// imaginary plot, merge coordinates and doorway places.

#include <gtest/gtest.h>

#include "graphics/engine/kv_points.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "plotnetwork_fixture.h"
#include "support/kv_test_errors.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TkvPoints> Outline(std::initializer_list<TPoint2> points) {
  auto result = std::make_unique<TkvPoints>();
  for (const TPoint2& p : points) result->AddXYZ(p.X, p.Y, 0);
  return result;
}

// 2 wide, 4 long, clockwise (orientation 1), its top edge (1, 2) 2 m long.
std::unique_ptr<TkvPoints> Clockwise4x2() { return Outline({{0, 0}, {0, 4}, {2, 4}, {2, 0}}); }
// The same rectangle counter-clockwise; its top edge is (2, 3).
std::unique_ptr<TkvPoints> CounterClockwise4x2() { return Outline({{0, 0}, {2, 0}, {2, 4}, {0, 4}}); }

void ExpectPoint(const TPoint2& expected, const TPoint2& actual, double tolerance = 1e-12) {
  EXPECT_NEAR(expected.X, actual.X, tolerance);
  EXPECT_NEAR(expected.Y, actual.Y, tolerance);
}

// --- Round4

TEST(PlotRound4, DividesByTheStepAndTruncatesAwayFromZero) {
  // Halves go away from zero on both sides; the result is the step count times 0.0001
  // exactly, and the division (not a multiplication by 10000) decides the binary halves.
  struct Case {
    double X;
    long long Steps;
  };
  const Case cases[] = {
      {0.00005, 1},       {-0.00005, -1},     {0.00025, 3},        {-0.00025, -3},   {0.12345, 1235},
      {-1.23455, -12346}, {2.00025, 20002},   {0.30005, 3000},     {4.999e-05, 0},   {-4.999e-05, 0},
      {0, 0},             {3.14159, 31416},   {-3.14159, -31416}, {1234.56789, 12345679},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.X);
    EXPECT_EQ(double(c.Steps) * 0.0001, PlotRound4(c.X));
  }
}

TEST(PlotRound4, SlopeLengthIsTheRoundedHypotenuse) {
  EXPECT_EQ(5.0, PlotSlopeLength(3, 4));
  EXPECT_EQ(14142 * 0.0001, PlotSlopeLength(1, 1));
  EXPECT_EQ(2.0, PlotSlopeLength(0, 2));
}

// --- exit edge by top edge

TEST(PlotTopEdge, PicksTheGreatestYSumAndTheEarlierOnTies) {
  struct Case {
    const char* Name;
    std::vector<TPoint2> Points;
    int Edge;
  };
  const Case cases[] = {
      {"square", {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, 1},
      {"top edge wraps", {{0, 2}, {0, 0}, {2, 0}, {2, 2}}, 3},
      {"diamond, two equal top edges", {{0, 1}, {1, 3}, {2, 1}, {1, -1}}, 0},
      {"pentagon, flat top in two edges", {{0, 0}, {0, 2}, {1, 2}, {2, 2}, {2, 0}}, 1},
      {"two points", {{0, 0}, {1, 1}}, 0},
      {"one point", {{0, 0}}, -1},
      {"none", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvPoints points;
    for (const TPoint2& p : c.Points) points.AddXYZ(p.X, p.Y, 0);
    EXPECT_EQ(c.Edge, PlotTopEdge(points));
  }
}

TEST(OutputFacet, SetToTopEdgeSetsTheEdgeAndItsCorners) {
  auto wrap = Outline({{0, 2}, {0, 0}, {2, 0}, {2, 2}});
  TOutputFacet facet;
  facet.SetToTopEdge(*wrap);
  EXPECT_TRUE(facet.SameIndexes(3, 0));
  EXPECT_EQ(2, facet.GetSideIndex(false));
  EXPECT_EQ(1, facet.GetSideIndex(true));

  // Fewer than two points leave the facet as it was.
  auto single = Outline({{5, 5}});
  facet.SetToTopEdge(*single);
  EXPECT_TRUE(facet.SameIndexes(3, 0));
}

// --- exit edge by facing the next plot

TEST(PlotFacingEdge, FacesTheNextPlotByAxisCrossingOrNearestEdge) {
  struct Case {
    const char* Name;
    std::vector<TPoint2> Next;
    TPoint2 NextCenter;
    int Edge;
    TPlotFacingMethod Method;
  };
  const Case cases[] = {
      // The horizontal axis meets the next plot's vertical axis inside it: the right edge.
      {"to the right", {{3, 0}, {3, 2}, {5, 2}, {5, 0}}, {4, 1}, 2, TPlotFacingMethod::Intersection},
      // Only the vertical axis crosses inside: the top edge.
      {"above", {{-10, 3}, {-10, 13}, {10, 13}, {10, 3}}, {0, 8}, 1, TPlotFacingMethod::Intersection},
      // A tall plot to the right reaching far down: the crossing still picks the right
      // edge where the nearest midpoint would pick the bottom one.
      {"tall to the right", {{3, -20}, {3, 2}, {5, 2}, {5, -20}}, {4, -9}, 2, TPlotFacingMethod::Intersection},
      // Diagonal: no crossing inside, the top and right midpoints are equally near, the
      // earlier (top) wins.
      {"diagonal", {{4, 4}, {4, 6}, {6, 6}, {6, 4}}, {5, 5}, 1, TPlotFacingMethod::NearestEdge},
      {"three points", {{3, 0}, {3, 2}, {5, 2}}, {4, 1}, -1, TPlotFacingMethod::None},
      {"five points", {{3, 0}, {3, 2}, {4, 3}, {5, 2}, {5, 0}}, {4, 1.5}, -1, TPlotFacingMethod::None},
  };
  auto plot = Outline({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvPoints next;
    for (const TPoint2& p : c.Next) next.AddXYZ(p.X, p.Y, 0);
    TPlotFacingMethod method = TPlotFacingMethod::Intersection;
    EXPECT_EQ(c.Edge, PlotFacingEdge(*plot, next, c.NextCenter, &method));
    EXPECT_EQ(c.Method, method);
  }
}

TEST(PlotFacingEdge, NearestCrossingToTheCentreDecidesTheEarlierOnTies) {
  // Both axes of the plot cross inside the large next plot, at (0, 1) (horizontal axis ×
  // vertical axis of the next) and at (1, 0) (vertical × horizontal); the one nearer the
  // next plot's centre picks the axis, and that axis's edge nearer the crossing wins.
  auto plot = Outline({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  auto next = Outline({{-20, -20}, {-20, 20}, {20, 20}, {20, -20}});
  struct Case {
    TPoint2 Center;
    int Edge;
  };
  const Case cases[] = {
      {{0, 0}, 0},     // equally near: the earlier crossing, of the horizontal axis
      {{15, 1}, 3},    // (1, 0) nearer: the vertical axis, its bottom edge
      {{1, 15}, 0},    // (0, 1) nearer: the horizontal axis, its left edge
      {{-1, -15}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Center.X << ", " << c.Center.Y);
    TPlotFacingMethod method = TPlotFacingMethod::None;
    EXPECT_EQ(c.Edge, PlotFacingEdge(*plot, *next, c.Center, &method));
    EXPECT_EQ(TPlotFacingMethod::Intersection, method);
  }
}

// --- crossed edge, upper edge and left-bottom vertex

TEST(OutputFacet, SetToCrossedEdgeTakesTheFirstCrossedEdge) {
  auto square = Outline({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  TOutputFacet facet;
  TPoint2 hit(-1, -1);
  ASSERT_TRUE(facet.SetToCrossedEdge(*square, {1, 1}, {1, 5}, hit));
  EXPECT_TRUE(facet.SameIndexes(1, 2));
  ExpectPoint({1, 2}, hit);
  // Through two edges: the earlier in point order.
  ASSERT_TRUE(facet.SetToCrossedEdge(*square, {-1, 1}, {3, 1}, hit));
  EXPECT_TRUE(facet.SameIndexes(0, 1));
  ExpectPoint({0, 1}, hit);
  // Crossing nothing leaves facet and hit alone.
  EXPECT_FALSE(facet.SetToCrossedEdge(*square, {5, 5}, {6, 6}, hit));
  EXPECT_TRUE(facet.SameIndexes(0, 1));
  ExpectPoint({0, 1}, hit);
}

TEST(PlotUpperEdge, StoredInTheOutlinesDirectionWithTheLeftBottomVertex) {
  struct Case {
    const char* Name;
    std::unique_ptr<TkvPoints> Points;
    int A, B, LeftBottom;
  };
  Case cases[] = {
      {"clockwise", Clockwise4x2(), 1, 2, 0},
      {"counter-clockwise", CounterClockwise4x2(), 3, 2, 0},
      {"clockwise, first point elsewhere", Outline({{0, 4}, {2, 4}, {2, 0}, {0, 0}}), 0, 1, 3},
      {"counter-clockwise, first point elsewhere", Outline({{2, 0}, {2, 4}, {0, 4}, {0, 0}}), 2, 1, 3},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int a = 7, b = 7;
    EXPECT_TRUE(PlotUpperEdge(*c.Points, {1, 2}, 4, 2, a, b));
    EXPECT_EQ(c.A, a);
    EXPECT_EQ(c.B, b);
    EXPECT_EQ(c.LeftBottom, PlotLeftBottomVertex(*c.Points, {1, 2}, 4, 2));
  }
}

TEST(PlotUpperEdge, NothingBelowThreePointsOrWithoutReach) {
  int a = 7, b = 7;
  auto two = Outline({{0, 4}, {2, 4}});
  EXPECT_FALSE(PlotUpperEdge(*two, {1, 2}, 4, 2, a, b));
  EXPECT_EQ(-1, a);
  EXPECT_EQ(-1, b);
  // Sizes of 0 give a ray of no length: nothing is crossed.
  auto square = Clockwise4x2();
  EXPECT_FALSE(PlotUpperEdge(*square, {1, 2}, 0, 0, a, b));
  EXPECT_EQ(0, PlotLeftBottomVertex(*square, {1, 2}, 0, 0));
}

// --- sizes

TEST(PlotSizes, MeasuresAcrossAndAlongTheExitEdge) {
  struct Case {
    const char* Name;
    TPlotCorners Corners;
    double Width, Length;
  };
  const Case cases[] = {
      {"4 x 2 by its 2 m edge", {{0, 4}, {2, 4}, {0, 0}, {2, 0}}, 2, 4},
      {"4 x 2 by its 4 m edge", {{2, 4}, {2, 0}, {0, 4}, {0, 0}}, 4, 2},
      {"trapezoid", {{1, 4}, {3, 4}, {0, 0}, {4, 0}}, 3, 41231 * 0.0001},
      {"stairs 3 long", {{0, 3}, {1.2, 3}, {0, 0}, {1.2, 0}}, 12000 * 0.0001, 3},
      // the length is the mean of both sides along the flow
      {"trapezoid with sides 3 and 5", {{0, 3}, {2, 3}, {0, 0}, {2, -2}}, 24142 * 0.0001, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    double w = -1, l = -1;
    PlotMeasureCorners(c.Corners, w, l);
    EXPECT_EQ(c.Width, w);
    EXPECT_EQ(c.Length, l);
  }
  // Stairs measured 3 long with a height of 4 slope 5 m.
  double w, l;
  PlotMeasureCorners(cases[3].Corners, w, l);
  EXPECT_EQ(5.0, PlotSlopeLength(l, 4));
}

TEST(PlotSizes, ReshapesTheCornersToEnteredSizes) {
  const TPlotCorners plot{{0, 4}, {2, 4}, {0, 0}, {2, 0}};  // 2 wide, 4 long
  struct Case {
    const char* Name;
    double Width, Length;
    TPlotCorners Expected;
    bool Moved;
  };
  const Case cases[] = {
      {"widened to 3", 3, 4, {{-0.5, 4}, {2.5, 4}, {-0.5, 0}, {2.5, 0}}, true},
      {"lengthened to 5", 2, 5, {{0, 4}, {2, 4}, {0, -1}, {2, -1}}, true},
      {"narrowed to 1 and shortened to 2", 1, 2, {{0.5, 4}, {1.5, 4}, {0.5, 2}, {1.5, 2}}, true},
      {"as measured", 2, 4, plot, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPlotCorners corners = plot;
    EXPECT_EQ(c.Moved, PlotReshapeCorners(corners, c.Width, c.Length));
    ExpectPoint(c.Expected.P0, corners.P0);
    ExpectPoint(c.Expected.P1, corners.P1);
    ExpectPoint(c.Expected.P2, corners.P2);
    ExpectPoint(c.Expected.P3, corners.P3);
    double w, l;
    PlotMeasureCorners(corners, w, l);
    EXPECT_EQ(c.Width, w);
    EXPECT_EQ(c.Length, l);
  }
  // No size of 0: the corners would collapse onto one end.
  TPlotCorners kept = plot;
  EXPECT_FALSE(PlotReshapeCorners(kept, 0, -1));
  ExpectPoint(plot.P1, kept.P1);
  ExpectPoint(plot.P3, kept.P3);
  // A collapsed edge cannot be scaled and is left as it is.
  TPlotCorners flat{{1, 4}, {1, 4}, {1, 0}, {1, 0}};
  EXPECT_TRUE(PlotReshapeCorners(flat, 3, 5));
  ExpectPoint({1, 4}, flat.P0);
  ExpectPoint({1, 4}, flat.P1);
  ExpectPoint({1, -1}, flat.P2);
}

// --- axis and imaginary plot

TEST(PlotAxis, RunsInwardFromTheExitEdgeInBothOrientations) {
  TPoint2 start, end;
  PlotAxisPoints({0, 4}, {2, 4}, 1, 4, start, end);
  ExpectPoint({1, 4}, start);
  ExpectPoint({1, 0}, end);
  PlotAxisPoints({2, 4}, {0, 4}, -1, 3, start, end);
  ExpectPoint({1, 4}, start);
  ExpectPoint({1, 1}, end);
  ExpectPoint({0, -1}, PlotInwardDirection({0, 4}, {2, 4}, 1, true));
  ExpectPoint({0, -1}, PlotInwardDirection({2, 4}, {0, 4}, -1, true));
  ExpectPoint({0, -2}, PlotInwardDirection({0, 4}, {2, 4}, 1, false));
}

TEST(PlotBounds, KeepsTheImaginaryOutlineOnlyWhereItDiffers) {
  struct Case {
    const char* Name;
    double Width, Length;
    bool Differs;
  };
  const Case cases[] = {
      {"as drawn", 2, 4, false},
      {"wider within 0.001", 2.0018, 4, false},
      {"longer within 0.001", 2, 4.0009, false},
      {"wider by more", 2.0022, 4, true},
      {"longer by more", 2, 4.0011, true},
      {"shorter by more", 2, 3.9989, true},
  };
  for (bool clockwise : {true, false}) {
    auto outline = clockwise ? Clockwise4x2() : CounterClockwise4x2();
    const int a = clockwise ? 1 : 2, b = clockwise ? 2 : 3;
    const int sideStart = clockwise ? 0 : 1, sideEnd = clockwise ? 3 : 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (clockwise ? ", clockwise" : ", counter-clockwise"));
      std::vector<TPoint2> points{{9, 9}};
      EXPECT_EQ(c.Differs, PlotImaginaryOutline(*outline, a, b, sideStart, sideEnd, c.Width, c.Length, points));
      EXPECT_EQ(c.Differs ? 4u : 0u, points.size());
    }
  }
}

TEST(PlotBounds, PlacesTheEnteredSizesOnTheExitEdge) {
  std::vector<TPoint2> points;
  auto cw = Clockwise4x2();
  ASSERT_TRUE(PlotImaginaryOutline(*cw, 1, 2, 0, 3, 3, 5, points));
  ASSERT_EQ(4u, points.size());
  ExpectPoint({-0.5, -1}, points[0]);
  ExpectPoint({-0.5, 4}, points[1]);
  ExpectPoint({2.5, 4}, points[2]);
  ExpectPoint({2.5, -1}, points[3]);

  auto ccw = CounterClockwise4x2();
  ASSERT_TRUE(PlotImaginaryOutline(*ccw, 2, 3, 1, 0, 3, 5, points));
  ASSERT_EQ(4u, points.size());
  ExpectPoint({-0.5, -1}, points[0]);
  ExpectPoint({2.5, -1}, points[1]);
  ExpectPoint({2.5, 4}, points[2]);
  ExpectPoint({-0.5, 4}, points[3]);
}

// --- merge coordinate

TEST(PlotMergeCoordinate, DistanceAlongTheTargetAxisClampedAndZeroBehind) {
  // The target's exit edge middle A (1, 10), its opposite edge middle B (1, 0).
  const TPoint2 a(1, 10), b(1, 0);
  struct Case {
    const char* Name;
    TPoint2 C;
    double TargetLength;
    double Expected;
  };
  const Case cases[] = {
      {"on the axis", {1, 7}, 10, 3},
      {"beside the axis", {6, 7}, 10, 3},
      {"rounded", {1, 10 - 2.34567}, 10, 23457 * 0.0001},
      {"at the exit edge", {1, 10}, 10, 0},
      {"behind the exit edge", {5, 12}, 10, 0},
      {"beyond the far edge", {1, -5}, 9.5, 9.5},
      {"at the far edge", {1, 0}, 9.5, 9.5},
      {"inside, longer than the stored length", {1, 0.2}, 9.5, 98000 * 0.0001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Expected, PlotMergeCoordinate(a, b, c.C, c.TargetLength));
  }
  // A target collapsed to a point: no axis to measure along.
  EXPECT_EQ(4.0, PlotMergeCoordinate(a, a, {3, 3}, 4));
}

// --- doorway places

TEST(PlotDoorways, AnglesFromTheExitEdge) {
  const TPoint2 p(0, 4), q(2, 4);
  struct Case {
    TPoint2 Target;
    double Angle;
  };
  const Case cases[] = {
      {{-10, 4}, 0}, {{10, 4}, 180}, {{2, 10}, 90}, {{2, -2}, -90}, {{2, 4}, 0}, {{3, 5}, 135}, {{3, 3}, -45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Target.X << ", " << c.Target.Y);
    EXPECT_NEAR(c.Angle, TkvPlotOutputLinkArrange::AngleOf(p, q, c.Target), 1e-9);
  }
}

TEST(PlotDoorways, OneDoorwaySitsInTheMiddle) {
  TkvPlotOutputLinkArrange arrange({0, 4}, {2, 4});
  arrange.Add(nullptr, {1, 10}, false);
  arrange.Arrange();
  ASSERT_EQ(1, arrange.Count());
  EXPECT_EQ(TPoint2(1, 4), arrange.Item(0).Position);
}

TEST(PlotDoorways, ExitsNearestQThenByAngle) {
  TkvPlotOutputLinkArrange arrange({0, 4}, {2, 4});
  const TPoint2 left(-10, 4), right(10, 4);
  arrange.Add(nullptr, left, false);
  arrange.Add(nullptr, {}, true);
  arrange.Add(nullptr, right, false);
  arrange.Arrange();
  ASSERT_EQ(3, arrange.Count());
  EXPECT_EQ(100000, arrange.Item(0).Angle);
  EXPECT_EQ(TPoint2(1.5, 4), arrange.Item(0).Position);
  EXPECT_EQ(right, arrange.Item(1).Target);
  EXPECT_EQ(TPoint2(1, 4), arrange.Item(1).Position);
  EXPECT_EQ(left, arrange.Item(2).Target);
  EXPECT_EQ(TPoint2(0.5, 4), arrange.Item(2).Position);
}

TEST(PlotDoorways, FractionsAccumulateInSinglePrecision) {
  // Thirds of a 3 m edge: 1/3 and 2/3 as floats, not as doubles.
  TkvPlotOutputLinkArrange arrange({3, 0}, {0, 0});
  arrange.Add(nullptr, {0, 5}, false);
  arrange.Add(nullptr, {0, 6}, false);
  arrange.Arrange();
  ASSERT_EQ(2, arrange.Count());
  EXPECT_EQ(3 * 0.3333333432674408, arrange.Item(0).Position.X);
  EXPECT_EQ(3 * 0.6666666865348816, arrange.Item(1).Position.X);
  // Seven doorways: the sum of seven eighths drifts from k/8 only where floats do.
  TkvPlotOutputLinkArrange seven({1, 0}, {0, 0});
  for (int k = 0; k < 7; ++k) seven.Add(nullptr, {0, double(k + 1)}, false);
  seven.Arrange();
  for (int k = 0; k < 7; ++k) EXPECT_EQ((k + 1) * 0.125, seven.Item(k).Position.X);
  // Equal angles keep their order.
  EXPECT_EQ(TPoint2(0, 1), seven.Item(0).Target);
}

// --- facet records without a plot

TEST(PlotFacet, ChecksIndexesAndRaisesTheSystemsMessages) {
  struct Case {
    int Count, A, B;
    bool Ok;
  };
  const Case cases[] = {
      {4, 0, 1, true}, {4, 3, 0, true}, {4, 1, 1, false}, {4, -1, 0, false},
      {4, 3, 4, false}, {4, 0, -1, false}, {0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Count << ": " << c.A << ", " << c.B);
    EXPECT_EQ(c.Ok, TPlotFacet::CheckIndexes(c.Count, c.A, c.B, false));
  }
  EXPECT_EQ(QStringLiteral("Индексы точек грани [3, 4] выходят за границы массива точек."),
            kvtest::ErrorOf([] { TPlotFacet::CheckIndexes(4, 3, 4, true); }));
  EXPECT_EQ(QStringLiteral("<no error>"), kvtest::ErrorOf([] { TPlotFacet::CheckIndexes(4, 3, 0, true); }));
  EXPECT_EQ(QStringLiteral("Грань не связана с участком"), kvtest::ErrorOf([] { TPlotFacet facet(nullptr); }));
  EXPECT_EQ(QStringLiteral("Грань не связана с участком"), kvtest::ErrorOf([] { TOutputFacet facet(nullptr); }));
  EXPECT_EQ(QStringLiteral("<no error>"), kvtest::ErrorOf([] { TPlotFacet facet(nullptr, false); }));
  EXPECT_EQ(QStringLiteral("Ось должна принадлежать участку."), kvtest::ErrorOf([] { TPlotAxle axle(nullptr); }));
}

TEST(PlotFacet, WithoutAPlotOnlyTheIndexesCount) {
  TOutputFacet facet;
  EXPECT_FALSE(facet.IsValid());
  EXPECT_EQ(-1, facet.GetIndex());
  EXPECT_EQ(TPoint2(), facet.GetStartPoint());
  EXPECT_EQ(TPoint2(), facet.GetMidPoint());
  facet.SetIndexes(1, 2);
  EXPECT_TRUE(facet.IsValid());
  EXPECT_EQ(1, facet.GetIndex());
  EXPECT_EQ(0, facet.GetSideIndex(false));
  EXPECT_EQ(3, facet.GetSideIndex(true));
  // Valid indexes but no outline to read them from.
  EXPECT_EQ(QStringLiteral("Грань не связана с участком"), kvtest::ErrorOf([&] { facet.GetStartPoint(); }));
  EXPECT_EQ(QStringLiteral("Индексы точек грани [1, 2] выходят за границы массива точек."),
            kvtest::ErrorOf([&] { facet.GetPoint(0); }));

  facet.SetIndexes(2, 2);  // unchecked without a plot, and then invalid
  EXPECT_FALSE(facet.IsValid());
  facet.Reset();
  EXPECT_TRUE(facet.SameIndexes(-1, -1));
  EXPECT_EQ(-1, facet.SideStart);
  EXPECT_EQ(-1, facet.SideEnd);
}

TEST(PlotFacet, SideIndexesOfEveryEdge) {
  struct Case {
    int A, B, SideStart, SideEnd;
  };
  const Case cases[] = {{0, 1, 3, 2}, {1, 2, 0, 3}, {2, 3, 1, 0}, {3, 0, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.A << ", " << c.B);
    TOutputFacet facet;
    facet.SetIndexes(c.A, c.B);
    EXPECT_EQ(c.SideStart, facet.SideStart);
    EXPECT_EQ(c.SideEnd, facet.SideEnd);
    // Assignment goes through SetIndexes and so brings the corners along.
    TOutputFacet other;
    other.SetIndexes((c.A + 1) % 4, (c.B + 1) % 4);
    other = TPlotFacet::IndexesOf(facet);
    EXPECT_EQ(c.SideStart, other.GetSideIndex(false));
    EXPECT_EQ(c.SideEnd, other.GetSideIndex(true));
  }
}

// --- the records on plots
//
// A network without a map: the outline's centre follows the points, but nothing else
// runs, so each record is driven by hand.

using kvtest_plots::TNetwork;

class TFacetCountingPlot : public T_kv_Plot {
public:
  using T_kv_Plot::T_kv_Plot;
  int FacetChanges = 0;
  void OutputFacetChanged() override { ++FacetChanges; }
};

void SetOutline(T_kv_Plot* plot, std::initializer_list<TPoint2> points) {
  TPointList list;
  for (const TPoint2& p : points) list.Add(p.X, p.Y);
  plot->GetPoints()->AssignPointList(list);
}

void SetSizes(T_kv_Plot* plot, double width, double length) {
  plot->WidthField() = width;
  plot->LengthField() = length;
}

TEST(PlotRecords, ExitEdgeOfA4x2Plot) {
  TNetwork net(false, &kvMakeDBItem<TFacetCountingPlot>);
  auto* plot = static_cast<TFacetCountingPlot*>(net.AddPlot("1", 0, 0, 2, 4));  // (0,0) (2,0) (2,4) (0,4)
  TOutputFacet& exit = plot->OutputFacet();
  EXPECT_FALSE(exit.IsValid());

  exit.SetToTopEdge(*plot->GetPoints());
  EXPECT_TRUE(exit.SameIndexes(2, 3));
  EXPECT_EQ(1, plot->FacetChanges);
  exit.SetToTopEdge(*plot->GetPoints());  // unchanged: the plot is not told again
  EXPECT_EQ(1, plot->FacetChanges);

  EXPECT_EQ(TPoint2(2, 4), exit.GetPoint(0));
  EXPECT_EQ(TPoint2(0, 4), exit.GetPoint(1));
  EXPECT_EQ(TPoint2(2, 0), exit.GetPoint(2));
  EXPECT_EQ(TPoint2(0, 0), exit.GetPoint(3));
  EXPECT_EQ(TPoint2(), exit.GetPoint(4));
  EXPECT_EQ(TPoint2(1, 4), exit.GetMidPoint());
  EXPECT_EQ(2.0, exit.GetLength());
  EXPECT_EQ(0, exit.GetOppositeIndex());

  double w = -1, l = -1;
  EXPECT_TRUE(PlotMeasureSizes(plot, w, l));
  EXPECT_EQ(2.0, w);
  EXPECT_EQ(4.0, l);

  // Indexes beyond the outline are refused with the system's message, the edge stays.
  EXPECT_EQ(QStringLiteral("Индексы точек грани [1, 4] выходят за границы массива точек."),
            kvtest::ErrorOf([&] { exit.SetIndexes(1, 4); }));
  EXPECT_TRUE(exit.SameIndexes(2, 3));
  EXPECT_EQ(1, plot->FacetChanges);

  // SetIndex moves only the two indexes; outside the outline it unsets them.
  exit.SetIndex(3);
  EXPECT_TRUE(exit.SameIndexes(3, 0));
  EXPECT_EQ(1, plot->FacetChanges);
  exit.SetIndex(4);
  EXPECT_TRUE(exit.SameIndexes(-1, -1));
  EXPECT_FALSE(PlotMeasureSizes(plot, w, l));
  EXPECT_EQ(0.0, w);
  EXPECT_EQ(0.0, l);
}

TEST(PlotRecords, WidenedTo3TheOutlineIsReshaped) {
  TNetwork net(false);
  T_kv_Plot* plot = net.AddPlot("1", 0, 0, 2, 4);
  plot->OutputFacet().SetIndexes(2, 3);
  SetSizes(plot, 2, 4);
  EXPECT_FALSE(PlotApplySizesToOutline(plot, false));  // as measured
  EXPECT_TRUE(PlotApplySizesToOutline(plot, true));    // entered sizes rewrite it anyway

  plot->WidthField() = 3;
  EXPECT_TRUE(PlotApplySizesToOutline(plot, false));
  const TPoint2 widened[] = {{-0.5, 0}, {2.5, 0}, {2.5, 4}, {-0.5, 4}};
  for (int i = 0; i < 4; ++i) ExpectPoint(widened[i], plot->GetPoints()->GetItem(i)->GetPoint2());
  double w, l;
  PlotMeasureSizes(plot, w, l);
  EXPECT_EQ(3.0, w);
  EXPECT_EQ(4.0, l);

  // Stairs are shaped to their horizontal projection, not to the slope length.
  plot->SetPlotType(PTP_LADDER_DOWN);
  plot->LadderLengthField() = 3;
  plot->LengthField() = 5;
  EXPECT_TRUE(PlotApplySizesToOutline(plot, false));
  PlotMeasureSizes(plot, w, l);
  EXPECT_EQ(3.0, w);
  EXPECT_EQ(3.0, l);
  EXPECT_EQ(5.0, PlotSlopeLength(l, 4));
}

TEST(PlotRecords, AxisBoundsUpperEdgeAndLeftBottomVertex) {
  TNetwork net(false);
  T_kv_Plot* plot = net.AddPlot("1");
  SetOutline(plot, {{2, 0}, {2, 4}, {0, 4}, {0, 0}});  // counter-clockwise, left-bottom last
  EXPECT_EQ(TPoint3(1, 2, 0), plot->GetCenter());

  // Nothing derived without an exit edge.
  plot->Axle().Update();
  EXPECT_FALSE(plot->Axle().Valid);
  plot->Bounds().Update();
  EXPECT_FALSE(plot->Bounds().Differs);
  EXPECT_EQ(-1, plot->Bounds().Facet.GetStart());
  TPoint2 p, q;
  EXPECT_FALSE(TkvPlotOutputLinkArrange::ForPlot(plot, p, q));

  plot->OutputFacet().SetIndexes(1, 2);  // the top edge (2,4)→(0,4)
  SetSizes(plot, 3, 5);
  plot->Axle().Update();
  ASSERT_TRUE(plot->Axle().Valid);
  EXPECT_EQ(TPoint2(1, 4), plot->Axle().Start);
  EXPECT_EQ(TPoint2(1, -1), plot->Axle().End);

  EXPECT_FALSE(TkvPlotOutputLinkArrange::ForPlot(plot, p, q));  // bounds not yet placed
  plot->Bounds().Update();
  EXPECT_TRUE(plot->Bounds().Differs);
  EXPECT_TRUE(plot->Bounds().Facet.SameIndexes(1, 2));
  const std::vector<TPoint2> bounds{{2.5, -1}, {2.5, 4}, {-0.5, 4}, {-0.5, -1}};
  ASSERT_EQ(bounds.size(), plot->Bounds().Points.size());
  for (size_t i = 0; i < bounds.size(); ++i) ExpectPoint(bounds[i], plot->Bounds().Points[i]);
  // Counter-clockwise: P is the end of the exit edge, Q its start.
  ASSERT_TRUE(TkvPlotOutputLinkArrange::ForPlot(plot, p, q));
  EXPECT_EQ(TPoint2(0, 4), p);
  EXPECT_EQ(TPoint2(2, 4), q);

  SetSizes(plot, 2, 4);
  plot->Bounds().Update();
  EXPECT_FALSE(plot->Bounds().Differs);
  EXPECT_TRUE(plot->Bounds().Points.empty());
  EXPECT_TRUE(plot->Bounds().Facet.SameIndexes(1, 2));  // kept: the doorways still find their edge
  EXPECT_TRUE(TkvPlotOutputLinkArrange::ForPlot(plot, p, q));
  plot->OutputFacet().Reset();
  plot->Bounds().Update();
  EXPECT_TRUE(plot->Bounds().Facet.SameIndexes(-1, -1));
  EXPECT_FALSE(TkvPlotOutputLinkArrange::ForPlot(plot, p, q));

  plot->UpperEdge().SetToUpperEdge();
  EXPECT_TRUE(plot->UpperEdge().SameIndexes(2, 1));
  plot->VertexLB().Invalidate();
  EXPECT_EQ(3, plot->VertexLB().GetIndex());
  SetSizes(plot, 0, 0);  // cached until invalidated
  EXPECT_EQ(3, plot->VertexLB().GetIndex());
  plot->VertexLB().Invalidate();
  EXPECT_EQ(0, plot->VertexLB().GetIndex());
  plot->UpperEdge().SetToUpperEdge();
  EXPECT_TRUE(plot->UpperEdge().SameIndexes(-1, -1));

  SetOutline(plot, {});
  plot->VertexLB().Invalidate();
  EXPECT_EQ(-1, plot->VertexLB().GetIndex());
}

TEST(PlotRecords, FaceTowardsTheNextPlot) {
  TNetwork net(false);
  T_kv_Plot* plot = net.AddPlot("1", 0, 0, 2, 2);
  T_kv_Plot* right = net.AddPlot("2", 3, 0, 5, 2);
  T_kv_Plot* diagonal = net.AddPlot("3", 4, 4, 6, 6);
  T_kv_Plot* triangle = net.AddPlot("4", 3, 0, 5, 2);
  SetOutline(triangle, {{3, 0}, {5, 0}, {4, 2}});
  T_kv_Plot* pentagon = net.AddPlot("5", 3, 0, 5, 2);
  SetOutline(pentagon, {{3, 0}, {5, 0}, {5, 2}, {4, 3}, {3, 2}});

  TOutputFacet facet;
  facet.FaceTowards(plot, right);  // by the crossing of the axes
  EXPECT_TRUE(facet.SameIndexes(1, 2));
  facet.FaceTowards(plot, diagonal);  // by the nearest edge middle, the earlier of two
  EXPECT_TRUE(facet.SameIndexes(1, 2));
  facet.Reset();
  facet.FaceTowards(plot, diagonal);
  EXPECT_TRUE(facet.SameIndexes(1, 2));
  facet.FaceTowards(right, plot);
  EXPECT_TRUE(facet.SameIndexes(3, 0));

  // Left as they are: no next plot, the same plot, outlines of three or five points.
  for (T_kv_Plot* next : {static_cast<T_kv_Plot*>(nullptr), plot, triangle, pentagon}) {
    facet.FaceTowards(plot, next);
    EXPECT_TRUE(facet.SameIndexes(3, 0));
  }
  facet.FaceTowards(triangle, right);
  EXPECT_TRUE(facet.SameIndexes(3, 0));
  facet.FaceTowards(nullptr, right);
  EXPECT_TRUE(facet.SameIndexes(3, 0));
}

TEST(PlotRecords, FiveAndThreePointPlotsHaveNoSizesOrCorners) {
  TNetwork net(false);
  T_kv_Plot* pentagon = net.AddPlot("1");
  SetOutline(pentagon, {{0, 0}, {0, 2}, {1, 3}, {2, 2}, {2, 0}});
  pentagon->OutputFacet().SetIndexes(1, 2);
  SetSizes(pentagon, 3, 3);
  TPlotCorners corners;
  EXPECT_FALSE(pentagon->OutputFacet().GetCorners(corners));
  double w = -1, l = -1;
  EXPECT_FALSE(PlotMeasureSizes(pentagon, w, l));
  EXPECT_EQ(0.0, w);
  EXPECT_FALSE(PlotApplySizesToOutline(pentagon, true));
  EXPECT_EQ(5, pentagon->GetPointCount());
  EXPECT_EQ(TPoint2(1, 3), pentagon->GetPoints()->GetItem(2)->GetPoint2());

  T_kv_Plot* target = net.AddPlot("2", 0, 0, 2, 10);
  target->OutputFacet().SetIndexes(2, 3);
  target->LengthField() = 10;
  // Into a five-point plot there is no axis to merge along, whatever its exit edge.
  EXPECT_EQ(0.0, ComputeMergeCoordinate(target, pentagon));
  EXPECT_EQ(75000 * 0.0001, ComputeMergeCoordinate(pentagon, target));
}

TEST(PlotRecords, MergeCoordinateBetweenPlots) {
  TNetwork net(false);
  T_kv_Plot* target = net.AddPlot("T", 0, 0, 2, 10);
  target->OutputFacet().SetIndexes(2, 3);  // top edge: A (1, 10), B (1, 0)
  target->LengthField() = 9.5;
  struct Case {
    const char* Name;
    double X1, Y1, X2, Y2;
    int Exit;  // start index of the source's exit edge
    double Expected;
  };
  const Case cases[] = {
      {"beside, its left edge at y 7", 3, 6, 5, 8, 3, 3},
      {"behind the exit edge", 0, 12, 2, 14, 0, 0},
      {"beyond the far edge: the stored length", 0, -5, 2, -3, 2, 9.5},
      {"no exit edge", 3, 6, 5, 8, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    T_kv_Plot* source = net.AddPlot(QString(), c.X1, c.Y1, c.X2, c.Y2);
    if (c.Exit >= 0) source->OutputFacet().SetIndexes(c.Exit, (c.Exit + 1) % 4);
    EXPECT_EQ(c.Expected, ComputeMergeCoordinate(source, target));
  }
  EXPECT_EQ(0.0, ComputeMergeCoordinate(nullptr, target));
  EXPECT_EQ(0.0, ComputeMergeCoordinate(target, nullptr));
}

// --- the records through the update chain (a network with a map)

TEST(PlotGeometryChain, ExitEdgeFacesTheFirstLinkedPlotUnlessLocked) {
  TNetwork net(true);
  T_kv_Plot* plot = net.AddPlot("1", 0, 0, 2, 2);
  T_kv_Plot* right = net.AddPlot("2", 3, 0, 5, 2);
  EXPECT_TRUE(plot->OutputFacet().SameIndexes(2, 3));  // no links: the top edge

  T_kv_Plot* locked = net.AddPlot("3", 0, 5, 2, 7);
  locked->SetDirectionLocked(true);
  locked->LinkTo(right, false, 0);
  EXPECT_TRUE(locked->OutputFacet().SameIndexes(2, 3));

  plot->LinkTo(right, false, 0);
  EXPECT_TRUE(plot->OutputFacet().SameIndexes(1, 2));
  EXPECT_EQ(2.0, plot->GetWidth().Value());  // measured across the new edge
  ExpectPoint({2, 1}, plot->Axle().Start);
  ExpectPoint({0, 1}, plot->Axle().End);

  // Unlocked it turns towards its target, below and to the right: no axis crossing lies
  // inside it, and the bottom edge's middle is the nearest.
  locked->SetDirectionLocked(false);
  EXPECT_TRUE(locked->OutputFacet().SameIndexes(0, 1));
}

TEST(PlotGeometryChain, ThreeAndFivePointPlotsGetNoDerivedGeometry) {
  TNetwork net(true);
  T_kv_Plot* source = net.AddPlot("1", 0, 0, 2, 2);
  struct Case {
    const char* Name;
    std::initializer_list<TPoint2> Points;
  };
  const Case cases[] = {
      {"three points", {{3, 0}, {5, 0}, {4, 2}}},
      {"five points", {{3, 0}, {5, 0}, {5, 2}, {4, 3}, {3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    T_kv_Plot* plot = CheckIsPlot(net.Plots->AddItem(false));
    SetOutline(plot, c.Points);
    EXPECT_EQ(int(c.Points.size()), plot->GetPointCount());
    EXPECT_FALSE(plot->OutputFacet().IsValid());
    EXPECT_TRUE(plot->GetWidth().IsNull());
    EXPECT_TRUE(plot->GetLength().IsNull());
    EXPECT_FALSE(plot->Axle().Valid);
    EXPECT_FALSE(plot->Bounds().Differs);
    EXPECT_EQ(-1, plot->Bounds().Facet.GetStart());

    // A link into it merges at 0, and its source keeps the edge it had.
    TkvPlotLink* link = source->LinkTo(plot, false, 0);
    EXPECT_EQ(0.0, link->GetMergeCoordinate().Value());
    EXPECT_TRUE(source->OutputFacet().SameIndexes(2, 3));
  }
}

}  // namespace

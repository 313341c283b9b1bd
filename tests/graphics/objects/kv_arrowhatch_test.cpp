// Arrows, circles and hatching call by call on a recording scene: the arrow head for each
// placement and its shaft, fill and outline, the circle's steps per pixel and its angles,
// and the hatching's scan lines over squares, concave outlines and vertices on a line.

#include "graphics/engine/kv_matrix3d.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_arrow.h"
#include "graphics/objects/kv_hatching.h"
#include "graphics/engine/kv_fonts.h"

#include "kv_objectscene_testutil.h"
#include "kv_test_scenes.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <numbers>
#include <vector>

namespace kv_arrowhatch_test {

using kvscenetest::RecordedPrimitive;

// Checks shapes against hand-worked coordinates at three levels: the arrow's getters, the
// primitives a scene records while drawing, and the calls an export consumer receives. The
// fixture's helpers build the arrows and circles, and each test reads Scene.Primitives straight
// after Draw, counting on it to hold that drawing alone. Hatching is tested first as a bare
// calculation without a scene, then as an object that recomputes lazily when drawn. Computed
// coordinates are mostly compared with a tolerance, while recorded vertices are often compared
// with plain equality.
void ExpectPoint(const TPoint2& actual, const TPoint2& expected, const char* what) {
  EXPECT_NEAR(actual.X, expected.X, 1e-12) << what;
  EXPECT_NEAR(actual.Y, expected.Y, 1e-12) << what;
}

// Drops Z, so a recorded primitive can be compared with a list of plane points even when the shape
// has an end point off the plane.
std::vector<TPoint2> Flat(const RecordedPrimitive& p) {
  std::vector<TPoint2> out;
  for (const TPoint3& v : p.Vertices) out.emplace_back(v.X, v.Y);
  return out;
}

// Make, Draw and Scene come from the base fixture. The circle tests count on its scene showing 20
// pixels per unit: 0.1 units is 2 pixels.
class ShapesTest : public kvobjecttest::ObjectSceneTest<> {
protected:
  // The points are set last, so the geometry is built with the head size and placement already in
  // place. goClosed is not touched here: a caller that sets it afterwards must change a point
  // again before the outline takes the new kind.
  TkvArrow* MakeArrow(const TPoint2& a, const TPoint2& b, double width, double length, qint32 placement) {
    auto* arrow = Make<TkvArrow>();
    arrow->SetHeadSize(width, length);
    arrow->SetPlacement(placement);
    arrow->GetStartPoint()->SetPoint(TPoint3(a));
    arrow->GetEndPoint()->SetPoint(TPoint3(b));
    return arrow;
  }
  // Unit 1 takes the radius in pixels, unit 0 in scene units. The angles are in degrees.
  TkvCircle* MakeCircle(double radius, qint32 unit, double start, double end) {
    auto* circle = Make<TkvCircle>();
    circle->SetRadius(radius);
    circle->SetRadiusUnit(unit);
    circle->StartAngle = start;
    circle->EndAngle = end;
    return circle;
  }
};

// --- TkvArrow

TEST_F(ShapesTest, ArrowHeadForEachPlacementAndDegenerateShapes) {
  struct Case {
    const char* Name;
    TPoint2 A, B;
    double Length;
    qint32 Placement;
    TPoint2 Tip, Base, Corner1, Corner2;
  };
  // The head width is 2 throughout, so each corner lies 1 from the base. In the middle placement
  // the head is centred on the midpoint: 5 plus and minus 1.5 gives 6.5 and 3.5. Corner 1 is on
  // the right when looking along the arrow, except for coinciding points, where the head points up
  // and corner 1 is at the left, x = 4. A zero length gives the origin, not the start point.
  const Case cases[] = {
      {"at the end", {0, 0}, {10, 0}, 3, 1, {10, 0}, {7, 0}, {7, -1}, {7, 1}},
      {"at the start", {0, 0}, {10, 0}, 3, 0, {3, 0}, {0, 0}, {0, -1}, {0, 1}},
      {"in the middle", {0, 0}, {10, 0}, 3, 2, {6.5, 0}, {3.5, 0}, {3.5, -1}, {3.5, 1}},
      {"upwards: corners left and right", {0, 0}, {0, 10}, 3, 1, {0, 10}, {0, 7}, {1, 7}, {-1, 7}},
      {"coinciding points point up", {5, 5}, {5, 5}, 3, 0, {5, 8}, {5, 5}, {4, 5}, {6, 5}},
      {"no head length: all at the origin", {1, 1}, {10, 1}, 0, 1, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvArrow* arrow = MakeArrow(c.A, c.B, 2, c.Length, c.Placement);
    // The end points are reported as set in every case, even when the head has collapsed to the
    // origin.
    ExpectPoint(arrow->GetStart(), c.A, "start");
    ExpectPoint(arrow->GetEnd(), c.B, "end");
    ExpectPoint(arrow->GetTip(), c.Tip, "tip");
    ExpectPoint(arrow->GetBase(), c.Base, "base");
    ExpectPoint(arrow->GetCorner1(), c.Corner1, "corner 1");
    ExpectPoint(arrow->GetCorner2(), c.Corner2, "corner 2");
  }
  // the setters rebuild: a wider head moves the corners
  TkvArrow* arrow = MakeArrow({0, 0}, {10, 0}, 2, 3, 1);
  // Half of the width 4 goes to each side, so corner 1 moves from y = -1 to y = -2 while the base
  // stays at x = 7.
  arrow->SetHeadWidth(4);
  ExpectPoint(arrow->GetCorner1(), {7, -2}, "wider");
  // The tip is fixed at x = 10 in this placement, so the base moves back to 10 - 5 = 5.
  arrow->SetHeadLength(5);
  ExpectPoint(arrow->GetBase(), {5, 0}, "longer");
}

TEST_F(ShapesTest, ArrowDrawsFillShaftAndOutlineByOptionAndPlacement) {
  struct Case {
    bool Closed;
    qint32 Placement;
    std::vector<TPoint2> Shaft;
  };
  // Shaft points are read in pairs, one segment each. A closed head interrupts the shaft: in the
  // middle placement it runs 0 to 3.5 and 6.5 to 10. An open head leaves it whole from end to end,
  // whatever the placement.
  const Case cases[] = {
      {true, 1, {{0, 0}, {7, 0}}},
      {true, 0, {{3, 0}, {10, 0}}},
      {true, 2, {{0, 0}, {3.5, 0}, {6.5, 0}, {10, 0}}},
      {false, 1, {{0, 0}, {10, 0}}},
      {false, 0, {{0, 0}, {10, 0}}},
      {false, 2, {{0, 0}, {10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "closed " << c.Closed << " placement " << c.Placement);
    auto* arrow = Make<TkvArrow>();
    // Set before the points, unlike with MakeArrow, so the rebuild they cause already sees the
    // option and the outline comes out as a loop.
    arrow->SetOption(goClosed, c.Closed);
    arrow->SetHeadSize(2, 3);
    arrow->SetPlacement(c.Placement);
    arrow->GetStartPoint()->SetPoint(TPoint3(0, 0, 0));
    arrow->GetEndPoint()->SetPoint(TPoint3(10, 0, 0));
    Draw(arrow);
    // The recorded order is fill, shaft, outline. An open arrow has no fill, so the shaft moves to
    // index 0, which is what i follows below.
    ASSERT_EQ(Scene.Primitives.size(), c.Closed ? 3u : 2u);
    size_t i = 0;
    if (c.Closed) {
      EXPECT_EQ(Scene.Primitives[0].Kind, kvpTriangles);
      const std::vector<TPoint2> head = {arrow->GetCorner1(), arrow->GetTip(), arrow->GetCorner2()};
      EXPECT_EQ(Flat(Scene.Primitives[0]), head);
      i = 1;
    }
    EXPECT_EQ(Scene.Primitives[i].Kind, kvpLines);
    EXPECT_EQ(Flat(Scene.Primitives[i]), c.Shaft);
    EXPECT_EQ(Scene.Primitives[i + 1].Kind, c.Closed ? kvpLineLoop : kvpLineStrip);
    // Three vertices suffice for both kinds, since a line loop adds the side from the last corner
    // back to the first by itself.
    EXPECT_EQ(Scene.Primitives[i + 1].Vertices.size(), 3u);
  }
}

TEST_F(ShapesTest, ArrowOptionToggleChangesOutlineKindOnlyAfterGeometryChange) {
  TkvArrow* arrow = MakeArrow({0, 0}, {10, 0}, 2, 3, 1);
  arrow->SetOption(goClosed, true);
  Draw(arrow);
  // fill and shaft follow at once, the outline keeps the kind of the last rebuild
  ASSERT_EQ(Scene.Primitives.size(), 3u);
  EXPECT_EQ(Flat(Scene.Primitives[1]), (std::vector<TPoint2>{{0, 0}, {7, 0}}));
  EXPECT_EQ(Scene.Primitives[2].Kind, kvpLineStrip);
  // Only Z changes, so the head looks the same in the plane, yet this is enough to rebuild the
  // outline with the current option.
  arrow->GetEndPoint()->SetPoint(TPoint3(10, 0, 0.5));
  Draw(arrow);
  EXPECT_EQ(Scene.Primitives.back().Kind, kvpLineLoop);
  // a disabled brush: no fill, the shaft still stops at the base
  arrow->GetBrush()->SetEnabled(false);
  Draw(arrow);
  ASSERT_EQ(Scene.Primitives.size(), 2u);
  // With the fill gone the shaft is at index 0. The stop at x = 7 therefore depends on goClosed
  // and not on whether the head is filled. The end point still has Z 0.5, which Flat ignores.
  EXPECT_EQ(Flat(Scene.Primitives[0]), (std::vector<TPoint2>{{0, 0}, {7, 0}}));
}

// Turns each export call into one line of text, so a single list comparison checks the calls,
// their arguments and their order.
class ExportLog : public TkvGeometryConsumer {
public:
  // Logs only the second point, which for an arrow head is the tip, so at least two points are
  // needed. The other vertices are only counted.
  void ExportPolyline(const TPoint3* points, qint32 count, bool closed) override {
    Log.push_back(QStringLiteral("polyline %1 %2 %3,%4").arg(count).arg(closed).arg(points[1].X).arg(points[1].Y));
  }
  void ExportPolygon(const TPoint3* points, qint32 count) override {
    Log.push_back(QStringLiteral("polygon %1 %2,%3").arg(count).arg(points[1].X).arg(points[1].Y));
  }
  // Hexadecimal without padding: 0x00FF00 is logged as "ff00" and 0x0000FF as "ff".
  void ExportColor(quint32 color) override { Log.push_back(QStringLiteral("color %1").arg(color, 0, 16)); }
  void ExportSegment(const TPoint3& p1, const TPoint3& p2) override {
    Log.push_back(QStringLiteral("segment %1,%2 %3,%4").arg(p1.X).arg(p1.Y).arg(p2.X).arg(p2.Y));
  }
  QStringList Log;
};

TEST_F(ShapesTest, ArrowExportsThroughTheMatrix) {
  TkvArrow* arrow = MakeArrow({0, 0}, {10, 0}, 2, 3, 2);
  arrow->SetOption(goClosed, true);
  arrow->GetEndPoint()->SetPoint(TPoint3(10, 0, 0));  // rebuild with the option
  arrow->GetPen()->SetColor(0x0000FF);
  arrow->GetBrush()->SetColor(0x00FF00);
  arrow->GetPosition()->SetPoint(TPoint3(100, 0, 0));
  ExportLog log;
  arrow->ExportTo(&log, nullptr);
  // The position adds 100 to every X, so the tip at 6.5 becomes 106.5. The brush colour must come
  // before the polygon and the pen colour before the lines. The second shaft segment is exported
  // from the arrow's end inwards, 110 to 106.5, while drawing records it outwards.
  EXPECT_EQ(log.Log, (QStringList{"color ff00", "polygon 3 106.5,0", "color ff", "segment 100,0 103.5,0",
                                  "segment 110,0 106.5,0", "polyline 3 1 106.5,0"}));
  // open: one shaft segment, no fill
  arrow->SetOption(goClosed, false);
  // The log accumulates over exports, so it has to be emptied before the second one.
  log.Log.clear();
  arrow->ExportTo(&log, nullptr);
  EXPECT_EQ(log.Log, (QStringList{"color ff", "segment 100,0 110,0"}));
}

// --- TkvCircle

TEST_F(ShapesTest, CircleStepsPerTwoPixelsAndAngles) {
  struct Case {
    const char* Name;
    double Radius;
    qint32 Unit;
    double Start, End;
    // n arc points bound n - 1 slices, and the closing slice brings the count back to n, so this
    // is also the number of strokes expected.
    int Points;           // arc points (slices = points - 1, plus the closing one)
    double FirstDegrees;  // of the first arc point
    double LastRadians;   // of the last arc point, from the start
  };
  // The step at the limit of 500 per full turn. A radius of 100 units is 2000 pixels and would
  // otherwise need about 6283 steps.
  const double step500 = 2 * std::numbers::pi / 500;
  // A step spans about 2 pixels of arc, that is 2 / radius in pixels, in radians. Points are taken
  // while t is at most the sweep plus one step, so the last may pass the end angle: radius 2 gives
  // t = 0, 1 .. 7 against 6.28, hence 8 points. For 40 to 70 degrees at radius 10 the sweep is
  // 0.524 and the step 0.2, so t = 0, 0.2, 0.4, 0.6.
  const Case cases[] = {
      {"2 pixels: 6.28 steps of 1 radian", 2, 1, 0, 360, 8, 0, 7},
      {"0.1 units = 2 pixels", 0.1, 0, 0, 360, 8, 0, 7},
      // 100 pixels: steps of 0.02 radians while t <= 20 degrees + a step
      {"350 to 10 runs past 360 to 370", 100, 1, 350, 10, 19, 350, 18 * 0.02},
      {"at most 500 steps", 100, 0, 0, 360, 502, 0, 501 * step500},
      {"reduced above 360: 400 to 430 is 40 to 70", 10, 1, 400, 430, 4, 40, 3 * 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvCircle* circle = MakeCircle(c.Radius, c.Unit, c.Start, c.End);
    // Without a fill each slice records just its stroke, so primitives can be counted and indexed
    // as slices.
    circle->GetBrush()->SetEnabled(false);
    Draw(circle);
    ASSERT_EQ(int(Scene.Primitives.size()), c.Points) << "slices with the closing one";
    const TPoint3 first = Scene.Primitives.front().Vertices[0];
    // Recorded vertices are in scene units, so a pixel radius is divided by the 20 pixels per
    // unit.
    const double r = c.Unit == 1 ? c.Radius / 20 : c.Radius;
    // atan2 answers within -pi .. pi, so the expected angle is folded into the same range: 350
    // degrees becomes -10.
    EXPECT_NEAR(std::atan2(first.Y, first.X), std::remainder(c.FirstDegrees * std::numbers::pi / 180, 2 * std::numbers::pi), 1e-9);
    EXPECT_NEAR(std::hypot(first.X, first.Y), r, 1e-12);
    // the last arc point ends the slice before the closing one
    const TPoint3 last = Scene.Primitives[Scene.Primitives.size() - 2].Vertices[1];
    const double t = c.FirstDegrees * std::numbers::pi / 180 + c.LastRadians;
    EXPECT_NEAR(last.X, std::cos(t) * r, 1e-9);
    EXPECT_NEAR(last.Y, std::sin(t) * r, 1e-9);
    // the closing slice returns to the first point
    EXPECT_EQ(Scene.Primitives.back().Vertices[1], first);
  }
}

TEST_F(ShapesTest, CircleDrawsNothingBelowAPixelOrWithoutArc) {
  struct Case {
    const char* Name;
    double Radius;
    qint32 Unit;
    double Start, End;
  };
  // The limit is one pixel on screen, so 0.04 units counts as 0.04 * 20 = 0.8. An end angle of 720
  // folds to 0 and leaves no arc, whereas 360 is kept and gives the full circle in the tests
  // above.
  const Case cases[] = {
      {"0.9 pixels", 0.9, 1, 0, 360},
      {"0.04 units = 0.8 pixels", 0.04, 0, 0, 360},
      {"radius 0", 0, 0, 0, 360},
      {"equal angles", 5, 0, 30, 30},
      {"0 and 720: the end reduces to 0", 5, 0, 0, 720},
      {"not a number", 5, 0, 0, std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Draw(MakeCircle(c.Radius, c.Unit, c.Start, c.End));
    EXPECT_TRUE(Scene.Primitives.empty());
  }
}

TEST_F(ShapesTest, CircleSliceFillsFromTheCentreThenStrokes) {
  TkvCircle* circle = MakeCircle(2, 1, 0, 360);
  circle->CloseArc = false;
  Draw(circle);
  // 7 slices of a fan and a stroke each, no closing slice
  ASSERT_EQ(Scene.Primitives.size(), 14u);
  EXPECT_EQ(Scene.Primitives[0].Kind, kvpTriangles);
  EXPECT_EQ(Scene.Primitives[0].Vertices[0], TPoint3(0, 0, 0));
  EXPECT_EQ(Scene.Primitives[1].Kind, kvpLines);
  // The fan's vertex 0 is the centre and vertex 1 the first arc point, so the stroke follows the
  // arc only and leaves out the radii.
  EXPECT_EQ(Scene.Primitives[1].Vertices[0], Scene.Primitives[0].Vertices[1]);
  circle->GetPen()->SetEnabled(false);
  Draw(circle);
  EXPECT_EQ(Scene.Count(QStringLiteral("Begin 1")), 0);
  EXPECT_EQ(Scene.Primitives.size(), 7u);
}

// --- TkvHatchingCalc

std::vector<TPoint2> Hatch(const std::vector<TPoint2>& outline, double angle, double step) {
  // The calculator lives only for this call, so the segments are returned by value.
  TkvHatchingCalc calc;
  calc.Angle = angle;
  calc.Step = step;
  calc.Compute(outline);
  return calc.GetResult();
}

// Order matters: points come in pairs, one pair per segment, line after line. The fatal size check
// keeps the loop within both lists, but it ends only this helper and the calling test goes on.
void ExpectSegments(const std::vector<TPoint2>& actual, const std::vector<TPoint2>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].X, expected[i].X, 1e-9) << i;
    EXPECT_NEAR(actual[i].Y, expected[i].Y, 1e-9) << i;
  }
}

TEST(HatchingCalc, ScanLinesOverOutlines) {
  struct Case {
    const char* Name;
    std::vector<TPoint2> Outline;
    double Angle, Step;
    std::vector<TPoint2> Segments;
  };
  const std::vector<TPoint2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Lines on the outline's lowest and highest levels are left out: height 1 at step 0.25 gives
  // 0.25, 0.5 and 0.75, and at step 1 nothing. Crossings are paired along each line, so their
  // number must stay even. In the ledge case, also keeping the edge end at (1, 1) would give x =
  // 0, 1, 3 and break the pairing.
  const Case cases[] = {
      {"unit square, quarter step", square, 0, 0.25,
       {{0, 0.25}, {1, 0.25}, {0, 0.5}, {1, 0.5}, {0, 0.75}, {1, 0.75}}},
      {"moved square", {{10, 10}, {11, 10}, {11, 11}, {10, 11}}, 0, 0.25,
       {{10, 10.25}, {11, 10.25}, {10, 10.5}, {11, 10.5}, {10, 10.75}, {11, 10.75}}},
      {"step 1: the top is not hatched", square, 0, 1, {}},
      {"vertical lines at 90 degrees", square, 90, 0.5, {{0.5, 0}, {0.5, 1}}},
      {"two vertices", {{0, 0}, {1, 1}}, 0, 0.25, {}},
      {"all coincide", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, 0, 0.25, {}},
      {"U shape: both arms", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 0, 2,
       {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
      // the line passes through the side vertices: each counts once
      {"diamond through its side vertices", {{0, 1}, {1, 0}, {2, 1}, {1, 2}}, 0, 1, {{0, 1}, {2, 1}}},
      // the outline turns back at (2, 1): both edges report it, it stays twice
      {"notch turning back on the line", {{0, 0}, {4, 0}, {4, 2}, {2, 1}, {0, 2}}, 0, 1,
       {{0, 1}, {2, 1}, {2, 1}, {4, 1}}},
      // the edge that ends on a ledge lying on the line gives way to the next one
      {"ledge on the line", {{0, 0}, {3, 0}, {3, 2}, {1, 2}, {1, 1}, {0, 1}}, 0, 1, {{0, 1}, {3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSegments(Hatch(c.Outline, c.Angle, c.Step), c.Segments);
  }
}

TEST(HatchingCalc, FortyFiveDegreesStayInsideAndAreEvenlySpaced) {
  const std::vector<TPoint2> segments = Hatch({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 45, 0.5);
  ASSERT_FALSE(segments.empty());
  ASSERT_EQ(segments.size() % 2, 0u);
  // diagonal 4 * sqrt 2 = 5.66: lines at 0.5 .. 5.5
  EXPECT_EQ(segments.size() / 2, 11u);
  for (size_t i = 0; i < segments.size(); i += 2) {
    // Equal X and Y differences mean the segment runs along the 45 degree diagonal.
    const TPoint2 d = segments[i + 1] - segments[i];
    EXPECT_NEAR(d.X, d.Y, 1e-9) << "at 45 degrees";
    for (const TPoint2& p : {segments[i], segments[i + 1]}) {
      EXPECT_GE(p.X, -1e-9);
      EXPECT_LE(p.X, 4 + 1e-9);
      EXPECT_GE(p.Y, -1e-9);
      EXPECT_LE(p.Y, 4 + 1e-9);
    }
  }
  // neighbouring lines 0.5 apart across the hatch direction
  const TPoint2 n(-std::sqrt(0.5), std::sqrt(0.5));
  // n is a unit vector, so the dot product is the distance between the lines whatever their start
  // points are. Its positive sign also fixes the order: lines advance from the lower right corner
  // to the upper left.
  EXPECT_NEAR((segments[2] - segments[0]).Dot(n), 0.5, 1e-9);
}

TEST(HatchingCalc, TinyStepOnALargeOutlineIsCapped) {
  // 1e-4 over 100 m would be a million scan lines
  TkvHatchingCalc calc;
  calc.Angle = 0;
  calc.Step = 1e-4;
  QElapsedTimer timer;
  timer.start();
  calc.Compute({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  // The capped step divides the height into KMaxScanLines intervals, and with bottom and top left
  // out one line fewer remains.
  EXPECT_EQ(calc.GetResult().size() / 2, size_t(TkvHatchingCalc::KMaxScanLines - 1));
  EXPECT_DOUBLE_EQ(calc.GetUsedStep(), 100.0 / TkvHatchingCalc::KMaxScanLines);
  // A loose bound, meant to catch a runaway computation and not to measure speed.
  EXPECT_LT(timer.elapsed(), 5000);
  // below the cap the step is kept
  calc.Step = 0.5;
  // The same calculator is used again, so the step in use must be derived afresh from Step and not
  // stay at the capped value. 100 / 0.5 is 200 intervals, hence 199 lines.
  calc.Compute({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  EXPECT_EQ(calc.GetResult().size() / 2, 199u);
  EXPECT_EQ(calc.GetUsedStep(), 0.5);
}

// --- TkvHatching

TEST_F(ShapesTest, HatchingRecomputesOncePerChange) {
  auto* hatching = Make<TkvHatching>();
  EXPECT_TRUE(hatching->HasOption(goClosed));
  for (const TPoint3& p : {TPoint3(0, 0, 0), TPoint3(1, 0, 0), TPoint3(1, 1, 0), TPoint3(0, 1, 0)})
    hatching->GetPoints()->AddPoint(p);
  hatching->SetAngle(0);
  hatching->SetStep(0.25);
  // Changes only mark the hatching as pending. The scan lines are computed by the next Draw, so
  // several edits in a row cost one computation.
  EXPECT_TRUE(hatching->GetRecalcPending());
  Draw(hatching);
  EXPECT_FALSE(hatching->GetRecalcPending());
  ASSERT_EQ(Scene.Primitives.size(), 1u);
  EXPECT_EQ(Scene.Primitives[0].Kind, kvpLines);
  // All segments share one primitive: 3 lines with 2 vertices each.
  EXPECT_EQ(Scene.Primitives[0].Vertices.size(), 6u);
  // a moved vertex: recomputed at the next drawing
  hatching->GetPoint(2)->SetPoint(TPoint3(1, 2, 0));
  hatching->GetPoint(3)->SetPoint(TPoint3(0, 2, 0));
  EXPECT_TRUE(hatching->GetRecalcPending());
  Draw(hatching);
  // The outline is now 2 high: 2 / 0.25 is 8 intervals, so 7 lines and 14 vertices.
  EXPECT_EQ(Scene.Primitives[0].Vertices.size(), 14u);
  // steps at or below 0 become 1
  for (double step : {0.0, -3.0, std::nan("")}) {
    // Going back to 0.25 first makes sure that the 1.0 read below comes from the bad step and not
    // from the round before. NaN needs its own round because it compares false with 0 either way.
    hatching->SetStep(0.25);
    hatching->SetStep(step);
    EXPECT_EQ(hatching->GetStep(), 1.0) << step;
  }
  // the capped step of a huge hatching still draws
  hatching->SetStep(1e-6);
  Draw(hatching);
  // A height of 2 at step 1e-6 would be two million lines, so the calculator's cap decides the
  // count, with two vertices per line.
  EXPECT_EQ(Scene.Primitives[0].Vertices.size(), size_t(2 * (TkvHatchingCalc::KMaxScanLines - 1)));
}

}  // namespace kv_arrowhatch_test

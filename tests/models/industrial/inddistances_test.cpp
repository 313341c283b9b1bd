// Outline distances of site-plan objects: the shortest distance between outlines, a
// centre and an outline, two centres; the half-open crossing test deciding "inside".

#include <gtest/gtest.h>

#include <vector>

#include "models/industrial/kv_inddistances.h"

namespace kv_inddistances_test {

using TPoints = std::vector<TPoint3>;

TPoint3 P(double x, double y, double z = 0) { return TPoint3(x, y, z); }

// Of the three flags, the first is false only for Circle, which is measured by its single centre.
// The second, set only here, lets the outline hold points of the other shape at distance 0. The
// third marks a pipeline, the one polyline kind still measured when it has a single vertex.
TkvIndShapePoints Closed(TPoints points) { return {std::move(points), true, true, false}; }
TkvIndShapePoints Open(TPoints points) { return {std::move(points), true, false, false}; }
TkvIndShapePoints Pipeline(TPoints points) { return {std::move(points), true, false, true}; }
TkvIndShapePoints Circle(const TPoint3& centre) { return {{centre}, false, false, false}; }

const TPoints Square10 = {P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
const TPoints Square2In = {P(4, 4), P(6, 4), P(6, 6), P(4, 6)};
const TPoints Segment4 = {P(0, 0), P(4, 0)};

struct TDistanceCase {
  const char* Name;
  TkvIndShapePoints A;
  TkvIndShapePoints B;
  bool Null;
  double Expected;
};

TEST(IndDistances, ShapesMeasureAsTheirKindsSay) {
  // Expected counts only when Null is false. The sides of an open shape are measured but enclose
  // nothing: the small square inside the open Square10 is 4 away, from x = 4 to the side x = 0,
  // while inside the closed one it is at 0. Between outlines apart the nearest ends count, (1,0)
  // to (4,0) giving 3.
  const TDistanceCase cases[] = {
      {"point beyond the first end", Circle(P(-3, 4)), Open(Segment4), false, 5},
      {"point beyond the last end", Circle(P(7, -4)), Open(Segment4), false, 5},
      {"point above the middle", Circle(P(2, 3)), Open(Segment4), false, 3},
      {"crossing segments", Open({P(0, -1), P(0, 1)}), Open({P(-1, 0), P(1, 0)}), false, 0},
      {"touching at an end", Open({P(0, 0), P(2, 0)}), Open({P(2, 0), P(2, 5)}), false, 0},
      {"parallel 2 apart", Open({P(0, 0), P(5, 0)}), Open({P(1, 2), P(4, 2)}), false, 2},
      {"point inside a closed square", Circle(P(1, 5)), Closed(Square10), false, 0},
      {"the same point, open polyline: nearest drawn side", Circle(P(1, 5)), Open(Square10), false, 5},
      {"closed square inside a closed square", Closed(Square2In), Closed(Square10), false, 0},
      {"the inner square is the first", Closed(Square10), Closed(Square2In), false, 0},
      {"open square inside a closed one", Open(Square2In), Closed(Square10), false, 0},
      {"closed square inside an open one", Closed(Square2In), Open(Square10), false, 4},
      {"building to a pipeline inside it", Closed(Square10), Pipeline({P(2, 2), P(3, 8)}), false, 0},
      {"outlines apart", Closed({P(0, 0), P(1, 0), P(1, 1)}), Closed({P(4, 0), P(5, 0), P(5, 1)}), false, 3},
      {"two risk points by their centres, z counts", Circle(P(0, 0, 0)), Circle(P(3, 4, 12)), false, 13},
      {"a circle counts by its centre", Circle(P(-5, 5)), Closed(Square10), false, 5},
      {"outline to circle, the other way round", Closed(Square10), Circle(P(13, 14)), false, 5},
      {"one-vertex pipeline first", Pipeline({P(0, 3)}), Circle(P(4, 0)), false, 5},
      {"one-vertex pipeline second", Circle(P(4, 0)), Pipeline({P(0, 3)}), false, 5},
      {"one-vertex pipeline against an outline", Pipeline({P(20, 5)}), Closed(Square10), false, 10},
      {"open one-point outline has no edge", Circle(P(4, 0)), Open({P(0, 3)}), false, kvIndFarDistance},
      {"no vertex first", Open({}), Circle(P(1, 1)), true, 0},
      {"no vertex second", Closed(Square10), Closed({}), true, 0},
  };
  for (const TDistanceCase& c : cases) {
    const kvDouble d = IndastrialShapesDistance(c.A, c.B);
    EXPECT_EQ(d.IsNull(), c.Null) << c.Name;
    // A null distance carries no number, so the value is read only for shapes that both have a
    // vertex.
    if (!c.Null) {
      EXPECT_NEAR(d.Value(), c.Expected, 1e-9) << c.Name;
    }
  }
}

// Coordinates near 1e300 square beyond the largest double: the distance still comes out,
// to the same relative precision as a small one (outlines stop at kvIndFarDistance anyway).
TEST(IndDistances, HugeCoordinatesMeasureWithoutOverflow) {
  // The square of 1e300 would be 1e600, past the largest double of about 1.8e308, so a plain root
  // of summed squares would come out infinite.
  const double h = 1e300;
  const double near = h + h * 1e-10;  // as near as the doubles there allow
  struct TCase {
    const char* Name;
    TPoint3 Point;
    TPoint3 A, B;  // the segment; a point when equal
    double Expected;
  };
  // The second case keeps even the coordinate difference, 1.6e308, within range. For the point
  // beyond the end, the nearest place is (2h, 0), so the legs are 3h and 4h. The small distance is
  // expected as near - h, not 1e290, because doubles around 1e300 lie about 1.5e284 apart and that
  // rounding exceeds the tolerance.
  const TCase cases[] = {
      {"two points 3-4-5 apart", P(0, 0), P(3 * h, 4 * h), P(3 * h, 4 * h), 5 * h},
      {"points at opposite ends", P(-8e307, 0), P(8e307, 0), P(8e307, 0), 1.6e308},
      {"point above a segment's middle", P(0, h), P(-h, 0), P(h, 0), h},
      {"point beyond a segment's end", P(5 * h, 4 * h), P(0, 0), P(2 * h, 0), 5 * h},
      {"small distance among huge coordinates", P(h, h), P(h, near), P(h, near), near - h},
      {"z counts", P(0, 0, 0), P(0, 3 * h, 4 * h), P(0, 3 * h, 4 * h), 5 * h},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The tolerance scales with the result, since an absolute 1e-9 would mean exact equality at
    // this size.
    EXPECT_NEAR(DistancePointSegment(c.Point, c.A, c.B), c.Expected, c.Expected * 1e-12);
  }
  // two site objects that count by their centres
  const kvDouble d = IndastrialShapesDistance(Circle(P(0, 0)), Circle(P(3 * h, 4 * h)));
  ASSERT_FALSE(d.IsNull());
  EXPECT_NEAR(d.Value(), 5 * h, 5 * h * 1e-12);
}

struct TInsideCase {
  const char* Name;
  TPoints Points;
  TPoints Outline;
  bool Inside;
};

TEST(IndDistances, InsideByHalfOpenUpwardCrossings) {
  const TPoints triangle = {P(0, 0), P(4, 0), P(2, 4)};
  // A point is inside when a ray going up from it meets an odd number of edges. From (2,-1) it
  // meets the base and, at x = 2, only the left slope, because the right slope's x interval leaves
  // out its lower end: two, so outside. At (10,5) the top side and the right side both count,
  // again two; at (0,5) only the left side counts.
  const TInsideCase cases[] = {
      {"inside", {P(2, 1)}, triangle, true},
      {"ray through the apex counts once", {P(2, -1)}, triangle, false},
      {"above the apex", {P(2, 5)}, triangle, false},
      {"on the apex", {P(2, 4)}, triangle, true},
      {"on the right corner", {P(4, 0)}, triangle, false},
      {"on the left corner", {P(0, 0)}, triangle, false},
      {"on the left vertical edge", {P(0, 5)}, Square10, true},
      {"on the right vertical edge", {P(10, 5)}, Square10, false},
      {"the second point is inside", {P(20, 20), P(5, 5)}, Square10, true},
      {"no point", {}, Square10, false},
      {"no outline", {P(1, 1)}, {}, false},
      {"one-point outline holds its equal", {P(1, 1), P(3, 2, 1)}, {P(3, 2, 1)}, true},
      {"one-point outline: z differs", {P(3, 2, 0)}, {P(3, 2, 1)}, false},
  };
  for (const TInsideCase& c : cases) EXPECT_EQ(AnyPointInside(c.Points, c.Outline), c.Inside) << c.Name;

  // the edge's own intervals
  EXPECT_TRUE(CrossesUpward(P(2, 1), P(2, 0), P(2, 5))) << "on a vertical edge";
  // On a vertical edge the y interval is half-open as well: the lower end is left out, so the
  // point (2,0) doesn't count while (2,1) does.
  EXPECT_FALSE(CrossesUpward(P(2, 0), P(2, 0), P(2, 5))) << "at the vertical edge's lower end";
  EXPECT_TRUE(CrossesUpward(P(4, 0), P(0, 0), P(4, 0))) << "upper x end is in";
  EXPECT_FALSE(CrossesUpward(P(0, 0), P(0, 0), P(4, 0))) << "lower x end is out";
  // The edge is at y = 2 where x = 2, so a ray starting at y = 3 has already passed it. A point
  // exactly on the edge does count, as the upper x end above shows.
  EXPECT_FALSE(CrossesUpward(P(2, 3), P(0, 0), P(4, 4))) << "above the edge";
}

}  // namespace kv_inddistances_test

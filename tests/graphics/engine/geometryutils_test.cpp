/*
 * Checks the free geometry functions: distances, interpolation, segments, angles, triangles,
 * curves, circles, the red/blue byte swap, the random generator and the point-in-polygon test.
 * Many cases pin down what happens on degenerate input and whether an output is reset or left
 * alone when a function reports failure. Others fix the precision, because some parameters and
 * weights are float while the coordinates are double. The polygon test casts a ray with a random
 * offset from a shared generator, so those tests set the seed first and repeat over many seeds to
 * show where the answer must not vary.
 */
#include "graphics/engine/kv_geometryutils.h"

#include "kv_geometry_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kv_geometryutils_test {

using kvgeomtest::Near;

constexpr double Pi = 3.141592653589793;

// --- distances and interpolation

TEST(KvGeometryUtils, Distances) {
  EXPECT_EQ(Length3(2, 3, 6), 7.0);
  EXPECT_EQ(Length3(0, 0, 0), 0.0);
  // The differences are 2, 3 and 6, so the sum is 4 + 9 + 36 = 49 and the root exactly 7. Squaring
  // removes the sign, which is why the reversed call gives the same.
  EXPECT_EQ(Distance3D(1, 2, 3, 3, 5, 9), 7.0);
  EXPECT_EQ(Distance3D(3, 5, 9, 1, 2, 3), 7.0);
  EXPECT_EQ(Distance2D(TPoint3(0, 0, 5), TPoint3(3, 4, -7)), 5.0);  // z ignored
  // Here z counts: differences of 3, 4 and 12 give sqrt(169) = 13, against 5 without z.
  EXPECT_EQ(Distance(TPoint3(0, 0, 5), TPoint3(3, 4, -7)), 13.0);
  EXPECT_EQ(DistanceSquared2(TPoint2(1, 1), TPoint2(4, 5)), 25.0);
  EXPECT_EQ(DistanceSquared2(TPoint2(4, 5), TPoint2(1, 1)), 25.0);
}

TEST(KvGeometryUtils, LerpTakesASinglePrecisionParameter) {
  // The result is a + (b - a) * t, here (2 + 4t, -2 + 8t). T = 2 gives (10, 14) and T = -1 gives
  // (-2, -10), as t is not limited to 0..1.
  const TPoint2 a(2, -2), b(6, 6);
  const struct {
    float T;
    TPoint2 Expected;
  } cases[] = {
      {0, a}, {1, b}, {0.5f, {4, 2}}, {-1, {-2, -10}}, {2, {10, 14}},  // outside 0..1 extrapolates
  };
  for (const auto& c : cases) EXPECT_EQ(Lerp2(a, b, c.T), c.Expected) << c.T;
  // The parameter is the float nearest 0.1, not 0.1.
  EXPECT_EQ(Lerp2(TPoint2(), TPoint2(1, 0), 0.1f).X, double(0.1f));
}

TEST(KvGeometryUtils, PointTowards2) {
  const struct {
    TPoint2 From, To;
    double Distance;
    TPoint2 Expected;
  } cases[] = {
      {{1, 1}, {1, 1}, 5, {1, 1}},  // coinciding ends: no division by 0
      {{0, 0}, {3, 4}, 10, {6, 8}},
      {{0, 0}, {3, 4}, -5, {-3, -4}},
      {{2, 3}, {3, 4}, 0, {2, 3}},
      {{1, 1}, {1, -9}, 2.5, {1, -1.5}},
  };
  // Distance is measured from the first point and not limited to the second: (3, 4) is 5 away, so
  // 10 reaches (6, 8) and -5 goes backwards.
  for (const auto& c : cases)
    EXPECT_EQ(PointTowards2(c.From, c.To, c.Distance), c.Expected) << c.Distance;
}

TEST(KvGeometryUtils, MidPointsAndCentroid) {
  EXPECT_EQ(MidPoint2(-1, 2, 5, 4), TPoint2(2, 3));
  EXPECT_EQ(MidPoint2(TPoint2(-1, 2), TPoint2(5, 4)), TPoint2(2, 3));
  EXPECT_EQ(MidPoint3(TPoint3(-1, 2, 7), TPoint3(5, 4, -1)), TPoint3(2, 3, 3));
  // Each coordinate is the mean of three: 3/3, 6/3 and (6 - 3)/3.
  EXPECT_EQ(Centroid(TPoint3(0, 0, 0), TPoint3(3, 0, 6), TPoint3(0, 6, -3)), TPoint3(1, 2, 1));
}

// --- segments

TEST(KvGeometryUtils, ResizeSegmentKeepsMiddleAndDirection) {
  // In the first row the middle is x = 1 and half the new length is 2, giving -1 and 3. Length 0
  // is the exception to keeping the middle: both ends finish on p1 at (0, 0), not at (1, 0).
  const struct {
    TPoint2 P1, P2;
    double Length;
    TPoint2 E1, E2;
  } cases[] = {
      {{0, 0}, {2, 0}, 4, {-1, 0}, {3, 0}},
      {{0, 0}, {2, 0}, 0, {0, 0}, {0, 0}},     // p2 collapses onto p1
      {{5, 5}, {5, 5}, 3, {5, 5}, {5, 5}},     // zero length: nothing to resize
      {{0, 0}, {2, 0}, -4, {3, 0}, {-1, 0}},   // a negative length turns the segment round
      {{1, 1}, {1, 9}, 2, {1, 4}, {1, 6}},
      {{-3, -4}, {3, 4}, 5, {-1.5, -2}, {1.5, 2}},
  };
  for (const auto& c : cases) {
    // Both points are changed in place, so each row works on copies and the table keeps its
    // inputs.
    TPoint2 p1 = c.P1, p2 = c.P2;
    ResizeSegment2(p1, p2, c.Length);
    EXPECT_EQ(p1, c.E1) << c.Length;
    EXPECT_EQ(p2, c.E2) << c.Length;
  }
}

TEST(KvGeometryUtils, ResizeSegmentToItsOwnLengthLeavesTheEndsBitExact) {
  // These coordinates have no exact binary form, so rebuilding the ends from middle and direction
  // could alter their last bits. Asking for the present length must therefore leave them as they
  // are, and the comparison is exact.
  TPoint2 p1(0.1, 0.7), p2(0.3, 1.9);
  ResizeSegment2(p1, p2, (p2 - p1).Length());
  EXPECT_EQ(p1, TPoint2(0.1, 0.7));
  EXPECT_EQ(p2, TPoint2(0.3, 1.9));
  TPoint3 q1(0.1, 0.7, 0.3), q2(0.3, 1.9, -2.2);
  ResizeSegment3(q1, q2, (q2 - q1).Length());
  EXPECT_EQ(q1, TPoint3(0.1, 0.7, 0.3));
  EXPECT_EQ(q2, TPoint3(0.3, 1.9, -2.2));
}

TEST(KvGeometryUtils, ResizeSegment3) {
  // Traced: the middle is (1, 2, 2), and half of the new length 12 along (1/3, 2/3, 2/3) is (2, 4,
  // 4), giving (-1, -2, -2) and (3, 6, 6). The later calls continue from these changed points.
  TPoint3 p1(0, 0, 0), p2(2, 4, 4);  // length 6
  ResizeSegment3(p1, p2, 12);
  EXPECT_EQ(p1, TPoint3(-1, -2, -2));
  EXPECT_EQ(p2, TPoint3(3, 6, 6));
  ResizeSegment3(p1, p2, 0);
  EXPECT_EQ(p2, TPoint3(-1, -2, -2));
  ResizeSegment3(p1, p2, 7);  // now zero length: stays
  EXPECT_EQ(p1, TPoint3(-1, -2, -2));
  EXPECT_EQ(p2, TPoint3(-1, -2, -2));
}

TEST(KvGeometryUtils, ProjectPointOnSegmentByMode) {
  const TPoint2 a(0, 0), b(10, 0);
  // A marker that no projection here can produce. It shows that a refused projection does not
  // write to its output.
  const TPoint2 untouched(77, 77);
  const struct {
    TPoint2 P;
    TkvProjectionMode Mode;
    bool Ok;
    TPoint2 Foot;
  } cases[] = {
      {{-5, 3}, pmLine, true, {-5, 0}},     {{-5, 3}, pmClamp, true, {0, 0}},
      {{-5, 3}, pmSegment, false, untouched}, {{15, 3}, pmLine, true, {15, 0}},
      {{15, 3}, pmClamp, true, {10, 0}},    {{15, 3}, pmSegment, false, untouched},
      {{3, -4}, pmSegment, true, {3, 0}},   {{10, 5}, pmSegment, true, {10, 0}},  // exactly at b is on it
      {{0, 5}, pmSegment, true, {0, 0}},    // exactly at a is on it
  };
  for (const auto& c : cases) {
    // Set again for each row, or a refused row would be compared with the foot of the row before
    // it.
    TPoint2 foot = untouched;
    // The modes differ only when the foot falls outside a..b: pmLine returns it as it is, pmClamp
    // moves it to the nearer end and pmSegment refuses it. The ends themselves belong to the
    // segment.
    EXPECT_EQ(ProjectPointOnSegment2(a, b, c.P, c.Mode, foot), c.Ok) << c.P.X << ' ' << c.Mode;
    EXPECT_EQ(foot, c.Foot) << c.P.X << ' ' << c.Mode;
  }
}

TEST(KvGeometryUtils, ProjectPointOnDegenerateOrSlantedSegment) {
  TPoint2 foot(77, 77);
  // A segment without length has no direction to project on, so even pmClamp, which could have
  // returned the common point, reports failure.
  for (auto mode : {pmLine, pmClamp, pmSegment})
    EXPECT_FALSE(ProjectPointOnSegment2(TPoint2(2, 2), TPoint2(2, 2), TPoint2(5, 5), mode, foot));
  EXPECT_EQ(foot, TPoint2(77, 77));
  // Ends that differ by less than the square root of the smallest double square to 0.
  EXPECT_FALSE(ProjectPointOnSegment2(TPoint2(0, 0), TPoint2(1e-200, 0), TPoint2(1, 1), pmLine, foot));
  EXPECT_EQ(foot, TPoint2(77, 77));

  // The position along the segment is (0*4 + 4*4) / 32 = 0.5, so the foot is the middle.
  ASSERT_TRUE(ProjectPointOnSegment2(TPoint2(0, 0), TPoint2(4, 4), TPoint2(0, 4), pmSegment, foot));
  EXPECT_EQ(foot, TPoint2(2, 2));
  // Running from (4, 4) to the origin, the position is (6*-4 + 4*-4) / 32 = -1.25. It is clamped
  // to 0, the start of the segment, which here is the end with the larger coordinates.
  ASSERT_TRUE(ProjectPointOnSegment2(TPoint2(4, 4), TPoint2(0, 0), TPoint2(10, 8), pmClamp, foot));
  EXPECT_EQ(foot, TPoint2(4, 4));
}

// Two segments, whether they meet and where. X and Y are 0 in the rows without a hit, because a
// miss writes zeros.
struct TIntersectCase {
  double X1, Y1, X2, Y2, X3, Y3, X4, Y4;
  bool Hit;
  double X, Y;
};

TEST(KvGeometryUtils, SegmentsIntersect) {
  const TIntersectCase cases[] = {
      {0, 0, 2, 2, 0, 2, 2, 0, true, 1, 1},
      {0, 0, 2, 0, 1, 0, 3, 0, false, 0, 0},   // collinear and overlapping
      {0, 0, 2, 0, 0, 0, 2, 0, false, 0, 0},   // the same segment twice
      {0, 0, 2, 0, 0, 1, 2, 1, false, 0, 0},   // parallel
      {0, 0, 1, 0, 1, 0, 1, 1, true, 1, 0},    // touching at both ends
      {0, 0, 4, 0, 2, 0, 2, 5, true, 2, 0},    // one end on the other's middle
      {0, 0, 1, 1, 3, 0, 0, 3, false, 0, 0},   // the lines cross beyond the first
      {0, 0, 4, 4, 0, 4, 1, 3, false, 0, 0},   // ... beyond the second
      {0, 0, 4, 0, 2, 0.5, 2, 1, false, 0, 0}, // would touch if extended
      {0, 0, 0, 0, 1, -1, -1, 1, false, 0, 0}, // a zero-length segment counts as parallel
      {-1, -1, 3, 3, 3, -1, -1, 3, true, 1, 1},
  };
  for (const auto& c : cases) {
    // Starts away from 0 so that the reset on a miss is visible.
    double x = 9, y = 9;
    EXPECT_EQ(SegmentsIntersect(c.X1, c.Y1, c.X2, c.Y2, c.X3, c.Y3, c.X4, c.Y4, &x, &y), c.Hit)
        << c.X1 << ',' << c.Y1 << ' ' << c.X2 << ',' << c.Y2 << " / " << c.X3 << ',' << c.Y3;
    EXPECT_EQ(x, c.X);  // a miss also resets the outputs
    EXPECT_EQ(y, c.Y);
    // Both output pointers may be left out, and below only one is given; the answer must not
    // depend on them.
    EXPECT_EQ(SegmentsIntersect(c.X1, c.Y1, c.X2, c.Y2, c.X3, c.Y3, c.X4, c.Y4), c.Hit);
    double onlyY = 9;
    SegmentsIntersect(c.X1, c.Y1, c.X2, c.Y2, c.X3, c.Y3, c.X4, c.Y4, nullptr, &onlyY);
    EXPECT_EQ(onlyY, c.Y);
  }
}

TEST(KvGeometryUtils, SegmentsIntersect2DIgnoresZAndResetsItsOutput) {
  TPoint2 at(9, 9);
  EXPECT_TRUE(SegmentsIntersect2D(TPoint3(0, 0, 5), TPoint3(2, 2, -5), TPoint3(0, 2, 100), TPoint3(2, 0, 0), &at));
  EXPECT_EQ(at, TPoint2(1, 1));
  EXPECT_FALSE(SegmentsIntersect2D(TPoint3(0, 0, 0), TPoint3(1, 0, 0), TPoint3(0, 1, 0), TPoint3(1, 1, 0), &at));
  // A miss writes (0, 0), which could also be a real crossing at the origin. Callers have to use
  // the returned value to tell them apart.
  EXPECT_EQ(at, TPoint2(0, 0));
  EXPECT_TRUE(SegmentsIntersect2D(TPoint3(0, 0, 0), TPoint3(2, 2, 0), TPoint3(0, 2, 0), TPoint3(2, 0, 0)));
}

// The normal of (dx, dy) is (-dy, dx), as long as the segment unless a unit one is asked for. From
// (3, 4) to (0, 0) the difference is (-3, -4), so the normal is (4, -3), divided by 5.
TEST(KvGeometryUtils, SegmentNormalTurnsCounterClockwise) {
  const struct {
    TPoint2 P1, P2;
    bool Unit;
    TPoint2 Expected;
  } cases[] = {
      {{0, 0}, {2, 0}, false, {0, 2}},  {{0, 0}, {2, 0}, true, {0, 1}},
      {{1, 1}, {1, 4}, false, {-3, 0}}, {{1, 1}, {1, 4}, true, {-1, 0}},
      {{3, 4}, {0, 0}, true, {0.8, -0.6}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SegmentNormal2(c.P1, c.P2, c.Unit), c.Expected) << c.P2.X << ',' << c.P2.Y << ' ' << c.Unit;
    EXPECT_EQ(SegmentNormal2(c.P1.X, c.P1.Y, c.P2.X, c.P2.Y, c.Unit), c.Expected);
  }
}

// Deliberate: a unit normal of a zero-length segment is (0, 0), not the start point.
TEST(KvGeometryUtils, SegmentNormalOfZeroLengthSegmentWithUnitIsZero) {
  EXPECT_EQ(SegmentNormal2(5, 7, 5, 7, true), TPoint2(0, 0));
  EXPECT_EQ(SegmentNormal2(TPoint2(-3, 2), TPoint2(-3, 2), true), TPoint2(0, 0));
  EXPECT_EQ(SegmentNormal2(5, 7, 5, 7, false), TPoint2(0, 0));
}

// --- angles

TEST(KvGeometryUtils, Angles) {
  // The vertex comes first, and the angle turns counter-clockwise from the second point to the
  // third. From +x to -y that is 270 degrees, not 90.
  EXPECT_NEAR(AngleAtVertex(TPoint3(0, 0, 0), TPoint3(1, 0, 0), TPoint3(0, -1, 0)), 270, 1e-12);
  EXPECT_NEAR(AngleAtVertex(TPoint3(5, 5, 0), TPoint3(6, 5, 0), TPoint3(5, 6, 0)), 90, 1e-12);
  EXPECT_NEAR(AngleAtVertex(TPoint3(5, 5, 0), TPoint3(6, 5, 0), TPoint3(4, 5, 0)), 180, 1e-12);
  EXPECT_EQ(AngleAtVertex(TPoint3(1, 1, 1), TPoint3(1, 1, 1), TPoint3(2, 3, 4)), 0);  // a zero arm
  EXPECT_EQ(AngleBetween(1, 2, 3, 1, 2, 3), 0);
  EXPECT_EQ(AngleBetween(1, 2, 3, 0, 0, 0), 0);
  EXPECT_EQ(AngleBetween(0, 0, 0, 0, 0, 0), 0);
  EXPECT_NEAR(AngleBetween(1, 0, 0, 1, 1, 0), 45, 1e-12);
  EXPECT_NEAR(AngleBetween(1, 1, 0, 1, 0, 0), 315, 1e-12);
  // Only the directions of the segments count, not where they lie. Swapping the two segments turns
  // 90 into 360 - 90 = 270.
  EXPECT_NEAR(AngleBetweenSegments(TPoint3(0, 0, 0), TPoint3(1, 0, 0), TPoint3(5, 5, 0), TPoint3(5, 6, 0)), 90,
              1e-12);
  EXPECT_NEAR(AngleBetweenSegments(TPoint3(5, 5, 0), TPoint3(5, 6, 0), TPoint3(0, 0, 0), TPoint3(1, 0, 0)), 270,
              1e-12);
}

TEST(KvGeometryUtils, AngleOfParallelVectorsIsClampedNotNaN) {
  // For these the rounded cosine comes out as 1.0000000000000002.
  const TPoint3 a(1.5, 5.56, 0), b = a * 3;
  const double angle = AngleBetween(a.X, a.Y, a.Z, b.X, b.Y, b.Z);
  ASSERT_FALSE(std::isnan(angle));
  // Rounding may put the angle a hair above 0 or a hair below 360. Both mean parallel, so the
  // distance to the nearer of the two is checked.
  EXPECT_LT(std::min(angle, 360 - angle), 1e-6);
  const double opposite = AngleBetween(a.X, a.Y, a.Z, -b.X, -b.Y, -b.Z);
  ASSERT_FALSE(std::isnan(opposite));
  EXPECT_NEAR(opposite, 180, 1e-6);
}

// --- triangles, curves and circles

TEST(KvGeometryUtils, TriangleMeasures) {
  // Area is half the length of the cross product of two sides, and the normal is its direction.
  // Third row: (0, 5, 0) x (0, 0, 4) = (20, 0, 0), so the area is 10 and the normal +x. Exchanging
  // B and C turns the normal round but not the area. Without area there is no direction, and the
  // normal is zero instead of NaN.
  const struct {
    TPoint3 A, B, C;
    double Area;
    TPoint3 Normal;
  } cases[] = {
      {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, 6, {0, 0, 1}},
      {{0, 0, 0}, {0, 3, 0}, {4, 0, 0}, 6, {0, 0, -1}},  // clockwise
      {{0, 0, 2}, {0, 5, 2}, {0, 0, 6}, 10, {1, 0, 0}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, std::sqrt(3.0) / 2, TPoint3(1, 1, 1) / std::sqrt(3.0)},
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0, {0, 0, 0}},  // collinear
      {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(TriangleArea(c.A, c.B, c.C), c.Area, 1e-12);
    EXPECT_TRUE(Near(TriangleNormal(c.A, c.B, c.C), c.Normal));
  }
}

TEST(KvGeometryUtils, CubicBezier) {
  // At 0.5 the weights below give x = 3/8*8 + 1/8*8 = 4, y = 3/8*8 + 3/8*8 = 6 and z = 3/8*8 +
  // 1/8*16 = 5. These weights are exact in binary, so exact equality works.
  const TPoint3 p0(0, 0, 0), p1(0, 8, 0), p2(8, 8, 8), p3(8, 0, 16);
  EXPECT_EQ(CubicBezier(p0, p1, p2, p3, 0), p0);
  EXPECT_EQ(CubicBezier(p0, p1, p2, p3, 1), p3);
  // weights 1/8, 3/8, 3/8, 1/8
  EXPECT_EQ(CubicBezier(p0, p1, p2, p3, 0.5f), TPoint3(4, 6, 5));
  // A straight control polygon with even spacing moves linearly.
  EXPECT_TRUE(Near(CubicBezier(TPoint3(0, 0, 0), TPoint3(1, 0, 0), TPoint3(2, 0, 0), TPoint3(3, 0, 0), 0.25f),
                   TPoint3(0.75, 0, 0), 1e-6));
}

TEST(KvGeometryUtils, CubicBezierWeightsAreSinglePrecision) {
  const float t = 0.1f;
  const float single = t * t * t;
  const double wide = double(t) * double(t) * double(t);
  ASSERT_NE(double(single), wide);  // the case tells the two precisions apart
  // With three control points at the origin and the last at x = 1, the resulting x is the last
  // weight, t cubed, by itself.
  const TPoint3 o;
  EXPECT_EQ(CubicBezier(o, o, o, TPoint3(1, 0, 0), t).X, double(single));
}

TEST(KvGeometryUtils, Circles) {
  EXPECT_EQ(CircleArea(1), 3.141592653589793);
  EXPECT_EQ(CircleArea(0), 0.0);
  // The radius is squared, so its sign disappears.
  EXPECT_EQ(CircleArea(-2), 4 * Pi);
  EXPECT_NEAR(RadiusFromArea(CircleArea(2)), 2, 1e-15);
  EXPECT_NEAR(RadiusFromArea(CircleArea(1234.5)), 1234.5, 1e-9);
  EXPECT_EQ(RadiusFromArea(0), 0.0);
}

// --- the red/blue swap

TEST(KvGeometryUtils, SwapRedBlue) {
  // Two pixels of three bytes; the first and third byte of each change places and the middle one
  // stays.
  std::vector<uchar> six{1, 2, 3, 4, 5, 6};
  SwapRedBlue(six.data(), 6);
  EXPECT_EQ(six, (std::vector<uchar>{3, 2, 1, 6, 5, 4}));
  SwapRedBlue(six.data(), 6);  // and back
  EXPECT_EQ(six, (std::vector<uchar>{1, 2, 3, 4, 5, 6}));
  // A count that is not a multiple of 3, or not positive, leaves the whole buffer alone. With 5
  // there is one complete pixel, and even that is not swapped.
  for (qsizetype count : {5, 4, 2, 1, 0, -3}) {
    std::vector<uchar> bytes{1, 2, 3, 4, 5, 6};
    SwapRedBlue(bytes.data(), count);
    EXPECT_EQ(bytes, (std::vector<uchar>{1, 2, 3, 4, 5, 6})) << count;
  }
  SwapRedBlue(nullptr, 3);  // no buffer: nothing
}

// Rows of RGB pixels padded to 4 bytes, as OpenGL reads them back with its default
// alignment: each pixel is (row, column, 200 + column) and padding bytes are 0xEE.
std::vector<uchar> PaddedRows(int width, int height, int stride) {
  // The size is widened before multiplying, so the product is not computed in int. The fill value
  // 0xEE (238) cannot be mistaken for pixel data, which in these tests stays at 206 or below.
  std::vector<uchar> bytes(size_t(stride) * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uchar* px = bytes.data() + y * stride + x * 3;
      px[0] = uchar(y);
      px[1] = uchar(x);
      px[2] = uchar(200 + x);
    }
  return bytes;
}

TEST(KvGeometryUtils, SwapRedBlueRowByRowLeavesThePadding) {
  for (int width : {1, 2, 3, 5, 7}) {
    // Rounds the row up to a multiple of 4: width 5 has 15 bytes, (15 + 3) / 4 * 4 = 16. Width 1
    // gives 4 and width 7 gives 24.
    const int height = 3, stride = (width * 3 + 3) / 4 * 4;
    std::vector<uchar> bytes = PaddedRows(width, height, stride);
    // The count covers the pixels only, so it is a multiple of 3 and the swap starts afresh at
    // each row. One call over all rows would drift out of step with the pixels at the first
    // padding byte.
    for (int y = 0; y < height; ++y) SwapRedBlue(bytes.data() + y * stride, width * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uchar* px = bytes.data() + y * stride + x * 3;
        EXPECT_EQ(px[0], 200 + x);
        EXPECT_EQ(px[1], x);
        EXPECT_EQ(px[2], y);
      }
      for (int i = width * 3; i < stride; ++i) EXPECT_EQ(bytes[y * stride + i], 0xEE) << width << ' ' << i;
    }
  }
}

TEST(KvGeometryUtils, SwapRedBlueOfAPaddedBufferNotInWholePixelsChangesNothing) {
  // Width 1 and 5 pad rows to 4 and 16 bytes: two rows are not a whole number of pixels.
  for (int width : {1, 5}) {
    // Two rows make 8 or 32 bytes, and both leave a remainder of 2 when divided by 3.
    const int stride = (width * 3 + 3) / 4 * 4;
    std::vector<uchar> bytes = PaddedRows(width, 2, stride);
    const std::vector<uchar> before = bytes;
    SwapRedBlue(bytes.data(), qsizetype(bytes.size()));
    EXPECT_EQ(bytes, before) << width;
  }
}

// --- the generator and the point-in-polygon test

TEST(KvGeometryUtils, GeneratorRepeatsPerSeedAndStaysInRange) {
  TkvgRandom a, b;
  a.Seed(42);
  b.Seed(42);
  // Both start outside the range, each beyond the opposite end, so the first draw replaces them.
  int low = 20000, high = -1;
  for (int i = 0; i < 100000; ++i) {
    const int r = a.Below(20000);
    // Drawn from b at every step to keep both generators in line; one skipped draw would make the
    // later values differ.
    ASSERT_EQ(r, b.Below(20000));
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 20000);
    low = std::min(low, r);
    high = std::max(high, r);
  }
  // 100000 draws over 20000 values hit the lowest 20 about 100 times, so a generator that covers
  // its range reaches both bounds easily. The fixed seed makes the outcome the same on every run.
  EXPECT_LT(low, 20);
  EXPECT_GT(high, 19980);
  // A limit of 0 or less has no valid result below it, so 0 is returned.
  EXPECT_EQ(a.Below(0), 0);
  EXPECT_EQ(a.Below(-5), 0);
  b.Seed(43);
  a.Seed(42);
  EXPECT_NE(a.Next64(), b.Next64());

  KvgSeedRandom(7);
  const int first = KvgRandom().Below(1000000);
  KvgSeedRandom(7);
  EXPECT_EQ(KvgRandom().Below(1000000), first);
}

using TOutline = std::vector<TPoint3>;

TOutline Outline(std::initializer_list<TPoint2> points) {
  TOutline outline;
  for (const TPoint2& p : points) outline.push_back(TPoint3(p));
  return outline;
}

// Passes no generator, so the ray comes from the shared one and KvgSeedRandom decides the result
// wherever the ray matters.
bool Inside(const TPoint2& p, const TOutline& outline) {
  return PointInPolygon2(p, outline.data(), qsizetype(outline.size()));
}

// Steps of 144 degrees join every second point of a pentagon. Five of them make 720 degrees, so
// the outline goes round the centre twice, which the even-odd rule counts as outside.
TOutline Pentagram() {
  TOutline star;
  for (int i = 0; i < 5; ++i) {
    const double a = (90 + i * 144) * KvDegToRad;
    star.push_back(TPoint3(10 * std::cos(a), 10 * std::sin(a), 0));
  }
  return star;
}

TEST(KvGeometryUtils, PointInPolygonWithoutOutline) {
  // An outline of a single point contains just that point, compared exactly in x and y.
  const TPoint3 one(2, 3, 99);
  EXPECT_FALSE(PointInPolygon2(TPoint2(0, 0), nullptr, 5));
  EXPECT_FALSE(PointInPolygon2(TPoint2(2, 3), &one, 0));
  EXPECT_TRUE(PointInPolygon2(TPoint2(2, 3), &one, 1));  // z does not matter
  EXPECT_FALSE(PointInPolygon2(TPoint2(2, 3.0000001), &one, 1));
}

// Cases whose answer must not depend on the ray's random offset.
TEST(KvGeometryUtils, PointInPolygonDoesNotDependOnTheSeed) {
  const TOutline square = Outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // Every edge appears twice, so a ray crosses an even number of edges and the centre counts as
  // outside.
  const TOutline twice = Outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // Repeated points make edges of zero length, which must not add crossings.
  const TOutline repeated = Outline({{0, 0}, {0, 0}, {10, 0}, {10, 10}, {10, 10}, {10, 10}, {0, 10}, {0, 0}});
  // A U open at the top: the notch is outside.
  const TOutline u = Outline({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}});
  const TOutline line = Outline({{0, 0}, {5, 0}, {10, 0}});
  const TOutline two = Outline({{0, 0}, {10, 10}});
  const TOutline star = Pentagram();
  const struct {
    const char* Name;
    // A reference, so the outlines have to be named variables that live as long as the table.
    const TOutline& Points;
    TPoint2 P;
    bool Inside;
  } cases[] = {
      {"square centre", square, {5, 5}, true},
      {"square, just inside a corner", square, {9.999, 0.001}, true},
      {"far outside", square, {1e6, -3e5}, false},
      {"below", square, {5, -1}, false},
      {"above", square, {5, 11}, false},
      {"directly under a vertex", square, {10, -5}, false},
      {"square walked twice", twice, {5, 5}, false},
      {"repeated points", repeated, {5, 5}, true},
      {"U arm", u, {5, 20}, true},
      {"U notch", u, {15, 20}, false},
      {"U base under the notch", u, {15, 5}, true},
      {"zero area, beside", line, {5, 1}, false},
      {"zero area, below a vertex", line, {5, -1}, false},
      {"two points, crossed", two, {5, 0}, false},
      {"two points, off the line", two, {2, 8}, false},
      {"pentagram centre (even-odd)", star, {0, 0}, false},
      {"pentagram tip", star, {0, 8}, true},
      {"pentagram, outside between tips", star, {0, -9}, false},
  };
  for (quint64 seed = 1; seed <= 40; ++seed) {
    KvgSeedRandom(seed);
    for (const auto& c : cases) EXPECT_EQ(Inside(c.P, c.Points), c.Inside) << c.Name << ", seed " << seed;
  }
}

// Deliberate: a ray through a vertex would count both of its edges, so it is drawn
// again instead of reporting an inside point as outside.
TEST(KvGeometryUtils, PointInPolygonRedrawsARayThroughAVertex) {
  for (quint64 seed = 1; seed <= 40; ++seed) {
    KvgSeedRandom(seed);
    // A copy of the shared generator: drawing from it shows the offset the polygon test will draw
    // first, without using up that draw.
    TkvgRandom probe = KvgRandom();
    // Lies between -9999 and 10000 and must follow the same formula as the ray in PointInPolygon2.
    // If that changes, the vertex no longer lies on the ray and this test stops covering the
    // redraw.
    const double r = 10000 - probe.Below(20000);
    // Exactly on the first ray from the origin: (r, 1e10) scaled by 2^-30.
    const TPoint2 v(std::ldexp(r, -30), std::ldexp(10000000000.0, -30));
    // The vertex is about 9.3 above the origin and the base 10 below it, so the origin is well
    // inside, whatever r is.
    const TOutline triangle = Outline({v, {-10, -10}, {10, -10}});
    EXPECT_TRUE(Inside(TPoint2(0, 0), triangle)) << "seed " << seed;
  }
}

TEST(KvGeometryUtils, PointInPolygonOnTheOutlineRepeatsPerSeed) {
  // On the left edge: either answer is allowed, but one seed always gives the same.
  const TOutline square = Outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const TPoint2 onEdge(0, 5);
  int insides = 0;
  for (quint64 seed = 1; seed <= 40; ++seed) {
    KvgSeedRandom(seed);
    const bool first = Inside(onEdge, square);
    // Both calls have to start from the same generator state, since the first one used up at least
    // one draw.
    KvgSeedRandom(seed);
    EXPECT_EQ(Inside(onEdge, square), first) << "seed " << seed;
    insides += first;
  }
  // Both answers must turn up among the 40 seeds. If only one did, the ray would not really vary
  // and the comparison above would prove little.
  EXPECT_GT(insides, 0);
  EXPECT_LT(insides, 40);

  KvgSeedRandom(1);
  // A new ray cannot help when the point is itself a vertex, so the redrawing has to stop at some
  // point. Only the return and the repeatability are checked, not the answer.
  const bool atVertex = Inside(TPoint2(10, 10), square);  // every ray touches it: still ends
  KvgSeedRandom(1);
  EXPECT_EQ(Inside(TPoint2(10, 10), square), atVertex);
}

TEST(KvGeometryUtils, PointInPolygonTakesAGeneratorOfItsOwn) {
  const TOutline square = Outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  TkvgRandom own;
  own.Seed(5);
  KvgSeedRandom(99);
  // Read after seeding and compared after the call: with a generator passed in, the shared one
  // must not advance, or other callers would get a different sequence.
  const quint64 shared = KvgRandom().State;
  EXPECT_TRUE(PointInPolygon2(TPoint2(5, 5), square.data(), 4, own));
  EXPECT_EQ(KvgRandom().State, shared);
  EXPECT_NE(own.State, 5u);
}

}  // namespace kv_geometryutils_test

/*
 * Checks the value types of the geometry code: points, segments, rectangles, sizes, a quaternion
 * and an arc ball. Most tests run a table of inputs through one method, with degenerate input such
 * as zero vectors, flat rectangles and zero sizes beside the ordinary rows. Point equality is
 * exact, so EXPECT_EQ is used where the arithmetic gives an exact or correctly rounded result, and
 * Near or a tolerance where trigonometry or rounding gets in. Rectangles are written left, top,
 * right, bottom with y pointing up, so a normalized one has its top at or above its bottom.
 */
#include "graphics/engine/kv_geometry.h"

#include "kv_geometry_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv_geometry_test {

using kvgeomtest::Near;

// --- TPoint2

TEST(KvPoint2, SameValueIsStrictlyInsideTheTolerance) {
  const struct {
    TPoint2 A, B;
    double Tolerance;
    bool Same;
  } cases[] = {
      {{1, 1}, {1, 1}, 0, false},  // a zero tolerance never matches, even exactly
      {{1, 1}, {1, 1}, 1e-9, true},
      {{0, 0}, {0.5, 0}, 0.5, false},  // a difference equal to the tolerance is out
      {{0, 0}, {0.25, -0.25}, 0.5, true},
      {{0, 0}, {0.25, 0.75}, 0.5, false},  // both coordinates must be inside
  };
  for (const auto& c : cases) EXPECT_EQ(c.A.SameValue(c.B, c.Tolerance), c.Same) << c.B.X << ' ' << c.B.Y;
}

TEST(KvPoint2, LengthNormalizeAndPerpendicular) {
  EXPECT_EQ(TPoint2().Length(), 0.0);
  EXPECT_EQ(TPoint2(3, -4).Length(), 5.0);
  TPoint2 zero;
  zero.Normalize();  // no division by a zero length
  EXPECT_EQ(zero, TPoint2());
  TPoint2 p(3, -4);
  p.Normalize();
  // Exact equality holds because 3/5 and -4/5 each round once, to the same doubles as the
  // literals. Multiplying by 1/5 instead would give 0.6000000000000001 and fail.
  EXPECT_EQ(p, TPoint2(0.6, -0.8));
  EXPECT_EQ(TPoint2(2, 1).Perpendicular(), TPoint2(-1, 2));  // counter-clockwise in a y-up plane
  EXPECT_EQ(TPoint2(2, 1).Dot(TPoint2(-1, 2)), 0.0);
}

TEST(KvPoint2, ArithmeticAndConversion) {
  TPoint2 p(1, 5);
  // Works on each coordinate separately: (1, 5) with (3, 2) gives (1, 2), which is neither of the
  // two points.
  p.MinWith({3, 2});
  EXPECT_EQ(p, TPoint2(1, 2));
  p.MaxWith({0, 4});
  EXPECT_EQ(p, TPoint2(1, 4));
  EXPECT_EQ(TPoint2(1, 2) + TPoint2(3, 5) - TPoint2(1, 1), TPoint2(3, 6));
  EXPECT_EQ(-TPoint2(1, -2), TPoint2(-1, 2));
  EXPECT_EQ(TPoint2(1, 2) * 3, TPoint2(3, 6));
  EXPECT_EQ(TPoint2(3, 6) / 3, TPoint2(1, 2));
  // p is (1, 4) here. Both coordinates must be non-zero for this check, as 0 / 0 would give NaN
  // and not infinity.
  p /= 0;  // no guard: infinities, not a fault
  EXPECT_TRUE(std::isinf(p.X) && std::isinf(p.Y));
  EXPECT_EQ(TPoint2(TPoint2F(0.1f, -2.5f)), TPoint2(double(0.1f), -2.5));  // widened exactly
  // Equality has no tolerance; SameValue is the method for comparing with one.
  EXPECT_NE(TPoint2(0, 0), TPoint2(0, 1e-300));
}

// --- TPoint3

TEST(KvPoint3, NormalizeLeavesZeroAndUnitVectorsUntouched) {
  const struct {
    TPoint3 In, Out;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{0, 1, 0}, {0, 1, 0}},
      {{0, -1, 0}, {0, -1, 0}},
      {{0, 3, 4}, {0, 0.6, 0.8}},
      {{2, 0, 0}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    TPoint3 p = c.In;
    p.Normalize();
    EXPECT_TRUE(Near(p, c.Out));
  }
  TPoint3 unit(0.6, 0.8, 0);  // 0.36 + 0.64 rounds to exactly 1: not divided again
  ASSERT_EQ(unit.LengthSquared(), 1.0);
  unit.Normalize();
  EXPECT_EQ(unit, TPoint3(0.6, 0.8, 0));
}

// Argument order matters. The angle comes from the cosine, and a negative z in the cross product
// of A and B mirrors it: from (0, 1, 0) to (1, 0, 0) z is -1, so 90 becomes 360 - 90 = 270.
TEST(KvPoint3, AngleBetweenTurnsCounterClockwiseFrom0To360) {
  const struct {
    TPoint3 A, B;
    double Degrees;
  } cases[] = {
      {{1, 0, 0}, {1, 0, 0}, 0},
      {{0, 0, 0}, {1, 0, 0}, 0},  // a zero vector has no angle
      {{1, 0, 0}, {0, 0, 0}, 0},
      {{1, 0, 0}, {0, 1, 0}, 90},
      {{1, 0, 0}, {-1, 0, 0}, 180},
      {{1, 0, 0}, {0, -1, 0}, 270},
      {{0, 1, 0}, {1, 0, 0}, 270},
      {{1, 0, 0}, {1, -1, 0}, 315},
      {{1, 0, 0}, {0, 0, 1}, 90},  // out of the plane: no turn sign, so not mirrored
      // the cosine rounds to 1.0000000000000002 and -1.0000000000000002: clamped, not NaN
      {{1, 1, 1}, {2, 2, 2}, 0},
      {{1, 3.1, 3.2}, {-1.0 * 3, -3.1 * 3, -3.2 * 3}, 180},
  };
  for (const auto& c : cases) {
    const double angle = TPoint3::AngleBetween(c.A, c.B);
    EXPECT_NEAR(angle, c.Degrees, 1e-9) << ::testing::PrintToString(c.A) << ' ' << ::testing::PrintToString(c.B);
  }
}

TEST(KvPoint3, AngleAndAngleTo) {
  // Angle() measures the direction of the point from the positive x axis.
  EXPECT_NEAR(TPoint3(0, -2, 0).Angle(), 270, 1e-9);
  EXPECT_NEAR(TPoint3(-1, 1, 0).Angle(), 135, 1e-9);
  // AngleTo takes the direction from this point to the other, not the angle between the two as
  // vectors: (1, 3) - (1, 1) = (0, 2), which points at 90 degrees.
  EXPECT_NEAR(TPoint3(1, 1, 0).AngleTo(TPoint3(1, 3, 0)), 90, 1e-9);
  EXPECT_EQ(TPoint3(1, 1, 0).AngleTo(TPoint3(1, 1, 0)), 0.0);
}

TEST(KvPoint3, PointTowardsAndDistance) {
  const TPoint3 a(1, 1, 1);
  EXPECT_EQ(TPoint3::PointTowards(a, a, 5), a);  // no direction: the target itself
  // The distance is not limited to the target. The target is 5 away, so 10 goes twice as far, and
  // -5 on the next line goes the opposite way.
  EXPECT_TRUE(Near(TPoint3::PointTowards({0, 0, 0}, {0, 3, 4}, 10), {0, 6, 8}));
  EXPECT_TRUE(Near(TPoint3::PointTowards({0, 0, 0}, {0, 3, 4}, -5), {0, -3, -4}));
  EXPECT_EQ(TPoint3(1, 2, 3).DistanceTo(TPoint3(1, 5, 7)), 5.0);
}

TEST(KvPoint3, CrossMayOverwriteAnOperand) {
  TPoint3 p;
  EXPECT_EQ(p.Cross({1, 0, 0}, {0, 1, 0}), TPoint3(0, 0, 1));
  TPoint3 a(1, 2, 3);
  // The result is stored in a while a is also read, so all three coordinates must be computed
  // before any is written. If X were already -3, Y would come out as 3*4 - (-3)*6 = 30 instead of
  // 6.
  a.Cross(a, {4, 5, 6});
  EXPECT_EQ(a, TPoint3(-3, 6, -3));
}

TEST(KvPoint3, RotateXYIsAlwaysAboutZ) {
  TPoint3 p(1, 0, 5);
  p.RotateXY(90);
  EXPECT_TRUE(Near(p, {0, 1, 5}));
  TPoint3 q(1, 0, 5);
  q.RotateXY(90, TPoint3(1, 0, 0));  // the axis is ignored
  EXPECT_EQ(q, p);
  TPoint3 r(2, 1, 7);
  // Relative to the centre the point is (1, 0); turned by -90 it is (0, -1), and adding the centre
  // back gives (1, 0). The z of 7 is kept although the centre has z 0.
  r.RotateXYAround({1, 1, 0}, -90);
  EXPECT_TRUE(Near(r, {1, 0, 7}));
  TPoint3 s(0.1, 0.7, 0.3);
  // An angle of 0 must return the point bit for bit. Subtracting and adding 5 would round away the
  // last digits of 0.1.
  s.RotateXYAround({5, 5, 5}, 0);
  EXPECT_EQ(s, TPoint3(0.1, 0.7, 0.3));  // not moved through the centre and back
}

TEST(KvPoint3, Operators) {
  TPoint3 p(1, 2, 3);
  p += 1;
  EXPECT_EQ(p, TPoint3(2, 3, 4));
  p -= TPoint3(2, 2, 2);
  EXPECT_EQ(p, TPoint3(0, 1, 2));
  p *= 2;
  EXPECT_EQ(p, TPoint3(0, 2, 4));
  EXPECT_EQ(p / 2 - TPoint3(1, 1, 1), TPoint3(-1, 0, 1));
  EXPECT_EQ(TPoint3(TPoint2(3, 4)), TPoint3(3, 4, 0));
  TPoint3 n(-1, 2, -0.5);
  n.Abs();
  EXPECT_EQ(n, TPoint3(1, 2, 0.5));
  // Negative zero compares equal to zero, so the sign does not matter, while the tiny value on the
  // next line does count.
  EXPECT_TRUE(TPoint3(-0.0, 0, 0).IsZero());
  EXPECT_FALSE(TPoint3(0, 0, 1e-300).IsZero());
  TPoint3 m(1, 5, -1);
  m.MinWith({0, 6, -2});
  EXPECT_EQ(m, TPoint3(0, 5, -2));
  m.MaxWith({1, 1, 1});
  EXPECT_EQ(m, TPoint3(1, 5, 1));
}

// --- TSegment3

TEST(KvSegment3, ExtendMovesEachEndAwayFromTheOther) {
  TSegment3 s(0, 0, 1, 0);
  // The argument is the distance of each new end from the other old end, not the final length. P1
  // = 1 - 10 = -9 and P2 = 0 + 10 = 10, so the segment becomes 19 long.
  s.Extend(10);
  EXPECT_EQ(s.P1, TPoint3(-9, 0, 0));
  EXPECT_EQ(s.P2, TPoint3(10, 0, 0));
  TSegment3 line(1, 1, 2, 2);
  line.Extend(100000);  // as callers do before intersecting lines
  // Along a diagonal each coordinate moves 100000 / sqrt(2), about 70711, hence bounds of 70000.
  EXPECT_LT(line.P1.X, -70000);
  EXPECT_GT(line.P2.X, 70000);
  EXPECT_DOUBLE_EQ(line.P1.X, line.P1.Y);
  TSegment3 point(3, 4, 3, 4);
  point.Extend(10);
  EXPECT_EQ(point.P1, TPoint3(3, 4, 0));
  EXPECT_EQ(point.P2, TPoint3(3, 4, 0));
}

// --- TRect2

TEST(KvRect2, NormalizePutsTheTopLeftCornerFirst) {
  const struct {
    TRect2 In, Out;
  } cases[] = {
      {{0, 10, 10, 0}, {0, 10, 10, 0}},
      {{10, 10, 0, 0}, {0, 10, 10, 0}},
      {{0, 0, 10, 10}, {0, 10, 10, 0}},
      {{10, 0, 0, 10}, {0, 10, 10, 0}},
  };
  // The four rows are the same square given by different corner pairs. Width, height and centre
  // must be right without normalizing first.
  for (const auto& c : cases) {
    EXPECT_EQ(c.In.Normalized(), c.Out);
    EXPECT_EQ(c.In.Width(), 10.0);
    EXPECT_EQ(c.In.Height(), 10.0);
    EXPECT_EQ(c.In.Center(), TPoint2(5, 5));
  }
  EXPECT_EQ(TRect2(TPoint3(1, 2, 9), TPoint3(3, 4, 9)), TRect2(1, 2, 3, 4));
}

TEST(KvRect2, ContainsPointTakesTheCornersAsTheyAre) {
  const TRect2 r(0, 10, 10, 0);
  const struct {
    double X, Y;
    bool Inside;
  } cases[] = {
      {5, 5, true}, {0, 0, true}, {10, 10, true}, {0, 10, true},  // edges included
      {10.000001, 5, false}, {5, -0.000001, false}, {-1, 5, false}, {5, 11, false},
  };
  for (const auto& c : cases) EXPECT_EQ(r.Contains(c.X, c.Y), c.Inside) << c.X << ' ' << c.Y;
  // y-down corners contain nothing, not even their centre
  const TRect2 yDown(0, 0, 10, 10);
  // A point would need y <= 0 for the top and y >= 10 for the bottom at once, which no value
  // meets. Callers with y-down corners have to normalize first.
  EXPECT_FALSE(yDown.Contains(5, 5));
  EXPECT_FALSE(yDown.Contains(TPoint3(0, 0, 0)));
}

TEST(KvRect2, ContainsRectNormalizesBoth) {
  const TRect2 outer(10, 0, 0, 10);  // y-down and right-to-left
  const struct {
    TRect2 Inner;
    bool Inside;
  } cases[] = {
      {{2, 2, 8, 8}, true},
      {{0, 10, 10, 0}, true},  // equal
      {{5, 5, 11, 0}, false},
      {{-1, 5, 5, 0}, false},
      {{2, 11, 8, 2}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(outer.Contains(c.Inner), c.Inside) << ::testing::PrintToString(c.Inner);
}

TEST(KvRect2, OutCodes) {
  // Each side has a bit: 8 above, 4 below, 2 right, 1 left. Beyond a corner two bits add up, so
  // (11, 11) gives 8 + 2 = 10.
  const struct {
    double X, Y;
    int Code;
  } cases[] = {
      {5, 5, 0}, {0, 0, 0}, {10, 10, 0},  // on the edges is inside
      {5, 11, 8}, {5, -1, 4}, {11, 5, 2}, {-1, 5, 1},
      {11, 11, 10}, {-1, 11, 9}, {11, -1, 6}, {-1, -1, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TRect2(0, 10, 10, 0).OutCode(c.X, c.Y), c.Code) << c.X << ' ' << c.Y;
    // The same square with its corners swapped gives the same codes, so OutCode normalizes, unlike
    // Contains for a point.
    EXPECT_EQ(TRect2(10, 0, 0, 10).OutCode(TPoint3(c.X, c.Y, 0)), c.Code) << c.X << ' ' << c.Y;
  }
}

TEST(KvRect2, IntersectsSegment) {
  // The two corner rows lie close together. The line through (-1, 9) and (1, 11) meets x = 0 at y
  // = 10, the corner itself. The one through (-2, 9) and (1, 12) meets it at 11 and misses, though
  // its ends lie beyond different sides, so their codes alone cannot rule it out.
  const TRect2 r(0, 10, 10, 0);
  const struct {
    const char* What;
    TRect2 Rect;
    TPoint3 P, Q;
    bool Hit;
  } cases[] = {
      {"wholly inside", r, {2, 2, 0}, {3, 3, 0}, true},
      {"one end inside", r, {5, 5, 0}, {50, 50, 0}, true},
      {"zero length outside", r, {20, 20, 0}, {20, 20, 0}, false},
      {"through a corner only", r, {-1, 9, 0}, {1, 11, 0}, true},
      {"past a corner", r, {-2, 9, 0}, {1, 12, 0}, false},
      {"top to bottom", r, {5, 20, 0}, {5, -20, 0}, true},
      {"left to right", r, {-5, 5, 0}, {15, 5, 0}, true},
      {"left to above through the left edge", r, {-5, 4, 0}, {5, 14, 0}, true},
      {"both right", r, {11, -5, 0}, {12, 15, 0}, false},
      {"along the top line, outside", r, {11, 10, 0}, {20, 10, 0}, false},
      {"along the top edge from outside", r, {-5, 10, 0}, {5, 10, 0}, true},
      {"below to right through the bottom edge", r, {5, -4, 0}, {15, 6, 0}, true},
      {"y-down corners are normalized", TRect2(0, 0, 10, 10), {2, 2, 0}, {3, 3, 0}, true},
      {"flat rectangle crossed", TRect2(0, 5, 10, 5), {-1, 4, 0}, {11, 6, 0}, true},
      // every edge of a point rectangle has no length, so none is crossed
      {"point rectangle crossed", TRect2(5, 5, 5, 5), {4, 4, 0}, {6, 6, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Rect.IntersectsSegment(c.P, c.Q), c.Hit) << c.What;
    // Swapping the ends must not change the answer, so each row also covers the opposite
    // direction.
    EXPECT_EQ(c.Rect.IntersectsSegment(c.Q, c.P), c.Hit) << c.What << " (reversed)";
  }
}

// --- TSize2, TkvQuaternion, TkvArcBall

TEST(KvSize2, ZeroAndDivision) {
  EXPECT_TRUE(TSize2().IsZero());
  EXPECT_FALSE(TSize2(0, 1e-300).IsZero());
  const TSize2 half = TSize2(3, 5) / 2;
  EXPECT_EQ(half.CX, 1.5);
  EXPECT_EQ(half.CY, 2.5);
}

TEST(KvQuaternion, ToMatrixIsColumnMajor) {
  float m[16];
  TkvQuaternion().ToMatrix(m);
  // In 16 values of a 4x4 matrix, the indexes divisible by 5 are the diagonal: 0, 5, 10 and 15.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  TkvQuaternion q;
  // A quaternion holds the sine and cosine of half the angle; for 90 degrees both are sqrt(0.5).
  // The first column of the matrix is then (0, 1, 0), the image of the x axis.
  const float h = std::sqrt(0.5f);
  q.Set(0, 0, h, h);  // 90 degrees about z: x goes to y
  q.ToMatrix(m);
  const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
  // With x = 2 the diagonal terms are 1 - 2 * 4 = -7. A unit quaternion would give values between
  // -1 and 1, so this shows that the input is used as given.
  q.Set(2, 0, 0, 0);  // not normalized first
  q.ToMatrix(m);
  EXPECT_EQ(m[5], -7.0f);
  EXPECT_EQ(m[10], -7.0f);
  // A null target must be accepted; the test passes if the call returns.
  q.ToMatrix(nullptr);
}

TEST(KvArcBall, SetBounds) {
  TkvArcBall ball;
  EXPECT_EQ(ball.AdjustWidth, 2.0f);
  EXPECT_EQ(ball.AdjustHeight, 2.0f);
  EXPECT_TRUE(ball.StartVector.IsZero() && ball.EndVector.IsZero());
  // The factors are 2 / (size - 1): 101 gives 2 / 100 = 0.02 and 51 gives 2 / 50 = 0.04.
  const struct {
    float Width, Height, AdjustWidth, AdjustHeight;
  } cases[] = {
      {101, 51, 0.02f, 0.04f},
      {0, 51, 0.02f, 0.04f},  // ignored: no width
      {51, 0, 0.02f, 0.04f},  // ignored: no height
      {2, 1, 2, 2},           // one pixel less is 0 on one axis, taken as 1
  };
  // One ball goes through the rows in order. The two ignored rows expect the values left by the
  // first, so the order of the table matters.
  for (const auto& c : cases) {
    ball.SetBounds(c.Width, c.Height);
    EXPECT_FLOAT_EQ(ball.AdjustWidth, c.AdjustWidth) << c.Width << 'x' << c.Height;
    EXPECT_FLOAT_EQ(ball.AdjustHeight, c.AdjustHeight) << c.Width << 'x' << c.Height;
  }
}

}  // namespace kv_geometry_test

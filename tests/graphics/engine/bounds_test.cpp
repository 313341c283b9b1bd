/*
 * Checks how a box grows from points, merges with and is compared to other boxes, and passes
 * through a matrix. Most boxes come from Box, which uses Add, so the later tests rest on the
 * growth rules checked in the earlier ones. Empty is a stored flag: adding a point clears it,
 * while Clear, or UpdateEmpty and Transform on finding both corners at the origin, set it. Where a
 * test runs a table of cases, What names the failing one.
 */
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_matrix3d.h"

#include "kv_geometry_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace kv_bounds_test {

using kvgeomtest::Near;

// Going through Add clears Empty and sorts each coordinate, so the two corners may come in any
// order.
TkvBounds Box(const TPoint3& min, const TPoint3& max) {
  TkvBounds b;
  b.Add(min);
  b.Add(max);
  return b;
}

TEST(KvBounds, AtTheOriginCountsAsEmptyOnceComputed) {
  TkvBounds b;
  EXPECT_TRUE(b.Empty);
  b.Add({0, 0, 0});
  EXPECT_FALSE(b.Empty);  // a point was added...
  b.UpdateEmpty();
  EXPECT_TRUE(b.Empty);  // ...but a box at the origin is no box
  // Tiny but not zero: the check for the origin is exact, and a tolerance would lose this box.
  b.Add({0, 0, 1e-300});
  b.UpdateEmpty();
  EXPECT_FALSE(b.Empty);
  b.Clear();
  EXPECT_TRUE(b.Empty);
  EXPECT_TRUE(b.Min.IsZero() && b.Max.IsZero());
}

TEST(KvBounds, AddGrowsPerCoordinate) {
  TkvBounds b;
  b.Add({5, -1, 2});
  EXPECT_EQ(b.Min, TPoint3(5, -1, 2));  // the first point is both corners
  EXPECT_EQ(b.Max, TPoint3(5, -1, 2));
  b.Add({1, 3, 2});
  b.Add({2, 0, -4});
  // Each coordinate grows alone: x 1 comes from the second point, y -1 from the first and z -4
  // from the third, so the corner is none of the points added.
  EXPECT_EQ(b.Min, TPoint3(1, -1, -4));
  EXPECT_EQ(b.Max, TPoint3(5, 3, 2));
  // Max less Min: 5 - 1, 3 - (-1) and 2 - (-4). The centre is the mean of the corners, for x (1 +
  // 5) / 2 = 3.
  EXPECT_EQ(b.Width(), 4.0);
  EXPECT_EQ(b.Height(), 4.0);
  EXPECT_EQ(b.Depth(), 6.0);
  EXPECT_EQ(b.Center(), TPoint3(3, 1, -1));
}

TEST(KvBounds, AddPlanarPointsAndTheirZ) {
  const TPoint2 points[] = {{3, 4}, {1, 8}, {5, 6}};
  // Small whole numbers are exact as floats, so the corners can be compared without a tolerance.
  const TPoint2F floats[] = {{3, 4}, {1, 8}, {5, 6}};
  const struct {
    std::string What;
    std::function<void(TkvBounds&)> Add;
    double MinZ, MaxZ;
  } cases[] = {
      // an empty box with a z left over: doubles start from z 0, floats keep it
      {"doubles", [&](TkvBounds& b) { b.AddPoints2(points, 3); }, 0, 0},
      {"floats", [&](TkvBounds& b) { b.AddPoints2F(floats, 3); }, -2, 7},
  };
  for (const auto& c : cases) {
    TkvBounds b;
    // Written straight into the fields, so Empty stays true and the z range is only a leftover
    // that shows which method overwrites it.
    b.Min.Z = -2;
    b.Max.Z = 7;
    c.Add(b);
    EXPECT_FALSE(b.Empty) << c.What;
    EXPECT_EQ(b.Min, TPoint3(1, 4, c.MinZ)) << c.What;
    EXPECT_EQ(b.Max, TPoint3(5, 8, c.MaxZ)) << c.What;
  }
  TkvBounds b = Box({0, 0, -1}, {1, 1, 1});
  // A count of zero or below adds nothing and leaves the box as it was.
  b.AddPoints2(points, 0);
  b.AddPoints2(points, -1);
  EXPECT_EQ(b.Max, TPoint3(1, 1, 1));
  b.AddPoints2(points, 3);  // a box that has points keeps its z
  EXPECT_EQ(b.Min, TPoint3(0, 0, -1));
  EXPECT_EQ(b.Max, TPoint3(5, 8, 1));
}

TEST(KvBounds, Union) {
  // An empty box has zero corners that must not count as a point: merged into b, they would pull
  // its low y from 2 down to 0.
  const TkvBounds empty;
  const TkvBounds a = Box({0, 0, 0}, {1, 1, 1});
  const TkvBounds b = Box({-1, 2, 0.5}, {0.5, 3, 0.75});
  const struct {
    const char* What;
    TkvBounds Self, Other;
    bool Empty;
    TPoint3 Min, Max;
  } cases[] = {
      {"empty with empty", empty, empty, true, {0, 0, 0}, {0, 0, 0}},
      {"empty takes the other", empty, b, false, b.Min, b.Max},
      {"nothing from an empty one", a, empty, false, a.Min, a.Max},
      {"both", a, b, false, {-1, 0, 0}, {1, 3, 1}},
  };
  for (const auto& c : cases) {
    TkvBounds u = c.Self;
    u.Union(c.Other);
    EXPECT_EQ(u.Empty, c.Empty) << c.What;
    EXPECT_EQ(u.Min, c.Min) << c.What;
    EXPECT_EQ(u.Max, c.Max) << c.What;
  }
}

TEST(KvBounds, ContainsAndIntersects) {
  const TkvBounds unit = Box({0, 0, 0}, {1, 1, 1});
  const struct {
    const char* What;
    TkvBounds Other;
    // Intersects2D leaves z out, and WithinTenth is Intersects with a margin of 0.1, which bridges
    // the gap of 0.05 but not the one of 1 in z. Touching counts as intersecting. The empty box
    // fails throughout, although its zero corners coincide with a corner of unit.
    bool Contains, Intersects, Intersects2D, WithinTenth;
  } cases[] = {
      {"itself", unit, true, true, true, true},
      {"inside", Box({0.25, 0.25, 0.25}, {0.75, 0.75, 0.75}), true, true, true, true},
      {"overlapping", Box({0.5, 0.5, 0.5}, {2, 2, 2}), false, true, true, true},
      {"touching a face", Box({1, 0, 0}, {2, 1, 1}), false, true, true, true},
      {"apart in z only", Box({0, 0, 2}, {1, 1, 3}), false, false, true, false},
      {"a twentieth away in x", Box({1.05, 0, 0}, {2, 1, 1}), false, false, false, true},
      {"far", Box({5, 5, 5}, {6, 6, 6}), false, false, false, false},
      {"empty", TkvBounds(), false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unit.Contains(c.Other), c.Contains) << c.What;
    EXPECT_EQ(unit.Intersects(c.Other), c.Intersects) << c.What;
    EXPECT_EQ(unit.Intersects2D(c.Other), c.Intersects2D) << c.What;
    EXPECT_EQ(unit.Intersects(c.Other, 0.1), c.WithinTenth) << c.What;
    // Intersecting must not depend on which box is asked; containing does, so it is not swapped.
    EXPECT_EQ(c.Other.Intersects(unit), c.Intersects) << c.What << " (swapped)";
  }
  EXPECT_FALSE(TkvBounds().Contains(TkvBounds()));
}

// Mend: the box around all eight transformed corners. Four corners pair the low
// x only with the low z, so a turn about y (or about x and y) loses extent.
TEST(KvBounds, TransformMendUsesAllEightCorners) {
  // Three different side lengths, so that a mix-up of axes changes the result.
  const TkvBounds box = Box({0, 0, 0}, {2, 1, 3});
  const struct {
    const char* What;
    std::function<void(TkvMatrix3D&)> Build;
  } cases[] = {
      {"about x", [](TkvMatrix3D& m) { m.Rotate(30, 1, 0, 0); }},
      {"about y", [](TkvMatrix3D& m) { m.Rotate(45, 0, 1, 0); }},
      {"about z", [](TkvMatrix3D& m) { m.Rotate(-60, 0, 0, 1); }},
      {"about a slanted axis, moved and scaled",
       [](TkvMatrix3D& m) {
         m.MultiplyTransform({5, -2, 1}, {20, 40, 0}, {1, 2, 0.5});
       }},
  };
  for (const auto& c : cases) {
    TkvMatrix3D m;
    c.Build(m);
    TkvBounds expected;
    // The expected box is built the long way, from 2 x 2 x 2 corners transformed one by one as
    // points.
    for (double x : {box.Min.X, box.Max.X})
      for (double y : {box.Min.Y, box.Max.Y})
        for (double z : {box.Min.Z, box.Max.Z}) {
          TPoint3 corner(x, y, z);
          m.TransformPoint(corner);
          expected.Add(corner);
        }
    // Transform changes the box in place, so each case works on a copy.
    TkvBounds b = box;
    b.Transform(m);
    EXPECT_FALSE(b.Empty) << c.What;
    EXPECT_TRUE(Near(b.Min, expected.Min)) << c.What;
    EXPECT_TRUE(Near(b.Max, expected.Max)) << c.What;
  }
  // by hand: a unit square in xz turned 45 degrees about y reaches both sides of z = 0
  TkvMatrix3D m;
  m.Rotate(45, 0, 1, 0);
  TkvBounds square = Box({0, 0, 0}, {1, 1, 1});
  square.Transform(m);
  // The sine and cosine of 45 degrees, about 0.707. The turn takes x to h(x + z) and z to h(z -
  // x): corner (1, 1) in xz gives the largest x, 2h, while (1, 0) and (0, 1) give z -h and h. The
  // y range stays 0 to 1.
  const double h = std::sqrt(0.5);
  EXPECT_TRUE(Near(square.Min, {0, 0, -h}));
  EXPECT_TRUE(Near(square.Max, {2 * h, 1, h}));
}

TEST(KvBounds, TransformSkipsAndEmpties) {
  TkvMatrix3D identity;
  TkvBounds b = Box({1, 2, 3}, {4, 5, 6});
  b.Transform(identity);
  EXPECT_EQ(b.Min, TPoint3(1, 2, 3));
  TkvMatrix3D move;
  move.Translate(1, 1, 1);
  TkvBounds empty;
  // An empty box stays empty with zero corners; moving them would make a box at (1, 1, 1) out of
  // nothing.
  empty.Transform(move);
  EXPECT_TRUE(empty.Empty);
  EXPECT_TRUE(empty.Min.IsZero());
  TkvMatrix3D flatten;
  flatten.Scale(0, 0, 0);  // everything onto the origin: no box any more
  b.Transform(flatten);
  EXPECT_TRUE(b.Empty);
  // the matrix's point buffer is the caller's, not the box's
  TPoint3* buffer = move.ReservePoints(1);
  // A marker that would be overwritten if Transform kept its corners in the matrix's buffer; it is
  // read back at the end.
  buffer[0] = TPoint3(9, 9, 9);
  TkvBounds other = Box({1, 2, 3}, {4, 5, 6});
  other.Transform(move);
  EXPECT_EQ(other.Min, TPoint3(2, 3, 4));
  EXPECT_EQ(other.Max, TPoint3(5, 6, 7));
  EXPECT_EQ(move.Buffer()[0], TPoint3(9, 9, 9));
}

}  // namespace kv_bounds_test

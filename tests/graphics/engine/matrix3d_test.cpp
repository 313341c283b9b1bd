#include "graphics/engine/kv_matrix3d.h"

#include "kv_geometry_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kv_matrix3d_test {

using kvgeomtest::Near;

TPoint3 Transformed(const TkvMatrix3D& m, const TPoint3& p) {
  TPoint3 out;
  m.TransformPoint(p, out);
  return out;
}

// Each case builds a matrix and names where hand-transformed vertices must land.
struct VertexCase {
  std::string What;
  std::function<void(TkvMatrix3D&)> Build;
  TPoint3 In, Out;
};

void CheckVertices(const std::vector<VertexCase>& cases) {
  for (const VertexCase& c : cases) {
    TkvMatrix3D m;
    c.Build(m);
    EXPECT_TRUE(Near(Transformed(m, c.In), c.Out)) << c.What;
    TPoint3 inPlace = c.In;
    m.TransformPoint(inPlace);
    EXPECT_EQ(inPlace, Transformed(m, c.In)) << c.What;
  }
}

TEST(KvMatrix3D, RotationsScaleAndTranslationMoveVerticesByHand) {
  CheckVertices({
      {"z 90: x to y", [](TkvMatrix3D& m) { m.Rotate(90, 0, 0, 1); }, {1, 0, 0}, {0, 1, 0}},
      {"z 90: y to -x", [](TkvMatrix3D& m) { m.Rotate(90, 0, 0, 1); }, {0, 1, 3}, {-1, 0, 3}},
      {"x 90: y to z", [](TkvMatrix3D& m) { m.Rotate(90, 1, 0, 0); }, {5, 1, 0}, {5, 0, 1}},
      {"x 90: z to -y", [](TkvMatrix3D& m) { m.Rotate(90, 1, 0, 0); }, {0, 0, 1}, {0, -1, 0}},
      {"y 90: z to x", [](TkvMatrix3D& m) { m.Rotate(90, 0, 1, 0); }, {0, 7, 1}, {1, 7, 0}},
      {"y 90: x to -z", [](TkvMatrix3D& m) { m.Rotate(90, 0, 1, 0); }, {1, 0, 0}, {0, 0, -1}},
      {"z -45", [](TkvMatrix3D& m) { m.Rotate(-45, 0, 0, 1); }, {1, 1, 0}, {std::sqrt(2.0), 0, 0}},
      // the axis is used as given: a longer axis also scales
      {"z 90 about (0, 0, 2)", [](TkvMatrix3D& m) { m.Rotate(90, 0, 0, 2); }, {1, 0, 1}, {0, 2, 4}},
      {"scale", [](TkvMatrix3D& m) { m.Scale(2, 3, 4); }, {1, -1, 0.5}, {2, -3, 2}},
      {"scale x only", [](TkvMatrix3D& m) { m.Scale(2, 1, 1); }, {1, 1, 1}, {2, 1, 1}},
      {"translate", [](TkvMatrix3D& m) { m.Translate(5, 6, 7); }, {1, 1, 1}, {6, 7, 8}},
      {"planar as z rotation", [](TkvMatrix3D& m) { m.RotatePlanar(90, 9, 9, 1); }, {1, 0, 2}, {0, 1, 2}},
      {"planar scales by z", [](TkvMatrix3D& m) { m.RotatePlanar(90, 0, 0, 2); }, {1, 0, 2}, {0, 2, 2}},
      {"scale then rotate: rotation applies first",
       [](TkvMatrix3D& m) { m.Scale(2, 1, 1); m.Rotate(90, 0, 0, 1); },
       {1, 0, 0}, {0, 1, 0}},
      {"rotate then scale: scale applies first",
       [](TkvMatrix3D& m) { m.Rotate(90, 0, 0, 1); m.Scale(2, 1, 1); },
       {1, 0, 0}, {0, 2, 0}},
      // Translate adds to the outer column, whatever was multiplied before it
      {"rotate then Translate",
       [](TkvMatrix3D& m) { m.Rotate(90, 0, 0, 1); m.Translate(5, 6, 7); },
       {1, 0, 0}, {5, 7, 7}},
      {"Translate then rotate",
       [](TkvMatrix3D& m) { m.Translate(5, 6, 7); m.Rotate(90, 0, 0, 1); },
       {1, 0, 0}, {5, 7, 7}},
      // TranslateLocal moves in the current frame, as the scene's Translate does
      {"rotate then TranslateLocal",
       [](TkvMatrix3D& m) { m.Rotate(90, 0, 0, 1); m.TranslateLocal(5, 6, 7); },
       {1, 0, 0}, {-6, 6, 7}},
  });
}

TEST(KvMatrix3D, NoOpsKeepTheIdentityFlag) {
  TkvMatrix3D m;
  m.Translate(0, 0, 0);
  m.TranslateLocal(0, 0, 0);
  m.Rotate(0, 0, 0, 1);
  m.RotatePlanar(30, 1, 1, 0);  // z is 0
  m.RotatePlanar(0, 0, 0, 1);
  m.Scale(1, 1, 1);
  TkvMatrix3D other;
  m.Multiply(other.Current());
  m.MultiplyTransform({0, 0, 0}, {0, 0, 0}, {1, 1, 1});
  EXPECT_TRUE(m.IsIdentity());
  m.Scale(2, 1, 1);
  EXPECT_FALSE(m.IsIdentity());
  // a product with an identity node is still taken once the matrix is not one
  m.Multiply(other.Current());
  EXPECT_TRUE(Near(Transformed(m, {1, 1, 1}), {2, 1, 1}));
}

TEST(KvMatrix3D, MultiplyAppliesTheNodeFirst) {
  TkvMatrix3D rotation;
  rotation.Rotate(90, 0, 0, 1);
  TkvMatrix3D m;
  m.Translate(10, 0, 0);
  m.Multiply(rotation.Current());
  EXPECT_FALSE(m.IsIdentity());
  EXPECT_TRUE(Near(Transformed(m, {1, 0, 0}), {10, 1, 0}));
  const TkvMatrix3D copy(m);  // the current matrix only
  EXPECT_FALSE(copy.IsIdentity());
  EXPECT_TRUE(Near(Transformed(copy, {1, 0, 0}), {10, 1, 0}));
}

TEST(KvMatrix3D, StackPushPopAndReset) {
  TkvMatrix3D m;
  const TkvMatrixNode* bottom = &m.Current();
  m.Pop();  // nothing at the bottom
  EXPECT_EQ(&m.Current(), bottom);
  m.Translate(1, 0, 0);
  m.Push();
  const TkvMatrixNode* second = &m.Current();
  EXPECT_NE(second, bottom);
  EXPECT_TRUE(Near(Transformed(m, {0, 0, 0}), {1, 0, 0}));  // pushed as a copy
  m.Rotate(90, 0, 0, 1);
  m.Push();
  m.Scale(2, 2, 2);
  EXPECT_TRUE(Near(Transformed(m, {1, 0, 0}), {1, 2, 0}));
  m.Pop();
  EXPECT_TRUE(Near(Transformed(m, {1, 0, 0}), {1, 1, 0}));
  m.Pop();
  EXPECT_EQ(&m.Current(), bottom);
  EXPECT_TRUE(Near(Transformed(m, {1, 0, 0}), {2, 0, 0}));
  m.Push();
  EXPECT_EQ(&m.Current(), second);  // the popped node is reused
  EXPECT_TRUE(Near(Transformed(m, {1, 0, 0}), {2, 0, 0}));
  m.Push();
  m.Reset();
  EXPECT_EQ(&m.Current(), bottom);
  EXPECT_TRUE(m.IsIdentity());
  m.Push();
  EXPECT_TRUE(m.IsIdentity());
  EXPECT_EQ(Transformed(m, {3, 4, 5}), TPoint3(3, 4, 5));
}

// Mend: the scene composes an object's transform as translate, rotate, scale and
// nests a child's inside its parent's; the matrix must agree with what is drawn.
TEST(KvMatrix3D, MultiplyTransformMendComposesAsTheSceneDraws) {
  // non-uniform scale with a rotation: scaled on the object's own axes first
  TkvMatrix3D single;
  single.MultiplyTransform({0, 0, 0}, {0, 0, 90}, {2, 1, 1});
  EXPECT_TRUE(Near(Transformed(single, {1, 0, 0}), {0, 2, 0}));
  // a child's position turns with its parent
  TkvMatrix3D nested;
  nested.MultiplyTransform({10, 0, 0}, {0, 0, 90}, {1, 1, 1});
  nested.Push();
  nested.MultiplyTransform({1, 0, 0}, {0, 0, 0}, {1, 1, 1});
  EXPECT_TRUE(Near(Transformed(nested, {0, 0, 0}), {10, 1, 0}));
  nested.Pop();
  EXPECT_TRUE(Near(Transformed(nested, {0, 0, 0}), {10, 0, 0}));
  // rotations about x, then y, then z, each in the frame of the one before
  TkvMatrix3D xyz;
  xyz.MultiplyTransform({1, 2, 3}, {90, 90, 0}, {1, 1, 1});
  // y 90 takes z to x, then x 90 leaves x, then the translation
  EXPECT_TRUE(Near(Transformed(xyz, {0, 0, 1}), {2, 2, 3}));
  // y 90 takes x to -z, then x 90 takes -z to y
  EXPECT_TRUE(Near(Transformed(xyz, {1, 0, 0}), {1, 3, 3}));
}

TEST(KvMatrix3D, TransformPointLists) {
  TkvMatrix3D m;
  TPoint3 points[] = {{1, 2, 3}, {4, 5, 6}};
  m.TransformPoints(points, 2);  // identity: untouched
  EXPECT_EQ(points[1], TPoint3(4, 5, 6));
  m.Translate(1, 2, 3);
  m.Rotate(90, 1, 0, 0);
  m.TransformPoints(points, 2);
  EXPECT_TRUE(Near(points[0], {2, -1, 5}));
  EXPECT_TRUE(Near(points[1], {5, -4, 8}));
  // 2D points ignore the z column and keep no z
  TPoint2 flat[] = {{1, 1}, {0, 0}};
  m.TransformPoints2(flat, 2);
  EXPECT_NEAR(flat[0].X, 2, 1e-12);
  EXPECT_NEAR(flat[0].Y, 2, 1e-12);
  EXPECT_NEAR(flat[1].Y, 2, 1e-12);
}

TEST(KvMatrix3D, ReservePointsGrowsInStepsOf50) {
  const struct {
    int Count, Capacity;
  } cases[] = {{0, 50}, {1, 50}, {49, 50}, {50, 100}, {120, 150}, {-5, 50}};
  for (const auto& c : cases) {
    TkvMatrix3D m;
    ASSERT_NE(m.ReservePoints(c.Count), nullptr) << c.Count;
    EXPECT_EQ(m.Capacity(), c.Capacity) << c.Count;
  }
  TkvMatrix3D m;
  TPoint3* first = m.ReservePoints(10);
  EXPECT_EQ(m.ReservePoints(50), first);  // 50 fits the 50 reserved
  TPoint3* grown = m.ReservePoints(51);
  EXPECT_EQ(m.Capacity(), 100);
  EXPECT_EQ(m.ReservePoints(100), grown);
  EXPECT_EQ(m.ReservePoints(3), grown);  // never shrinks
}

TEST(KvMatrix3D, TransformPointsToTheBuffer) {
  TkvMatrix3D m;
  m.TransformPointsTo(nullptr, 5);
  const TPoint3 source[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  m.TransformPointsTo(source, 0);
  EXPECT_EQ(m.Buffer(), nullptr);  // nothing asked, nothing reserved
  m.TransformPointsTo(source, 3);  // identity: a plain copy
  ASSERT_NE(m.Buffer(), nullptr);
  EXPECT_EQ(m.Buffer()[2], TPoint3(0, 0, 1));
  m.Scale(2, 3, 4);
  m.TransformPointsTo(source, 3);
  EXPECT_EQ(m.Buffer()[0], TPoint3(2, 0, 0));
  EXPECT_EQ(m.Buffer()[2], TPoint3(0, 0, 4));
  EXPECT_EQ(source[0], TPoint3(1, 0, 0));  // the source is left alone
  m.TransformBuffer(1);
  EXPECT_EQ(m.Buffer()[0], TPoint3(4, 0, 0));
  EXPECT_EQ(m.Buffer()[1], TPoint3(0, 3, 0));  // beyond the count: untouched
}

// Mend: a count beyond the buffer stops at its end instead of running past it.
TEST(KvMatrix3D, TransformBufferMendStopsAtTheCapacity) {
  TkvMatrix3D m;
  m.TransformBuffer(10);  // no buffer yet
  TPoint3* buffer = m.ReservePoints(1);
  for (int i = 0; i < m.Capacity(); ++i) buffer[i] = TPoint3(i, 0, 0);
  m.Translate(0, 1, 0);
  m.TransformBuffer(1000);
  EXPECT_EQ(buffer[49], TPoint3(49, 1, 0));
}

}  // namespace kv_matrix3d_test

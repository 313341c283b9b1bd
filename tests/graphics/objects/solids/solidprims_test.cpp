/*
 * Checks the building blocks of the solid code by hand-worked numbers: vertices, the vertex list,
 * triangles and lines. Vertices come from one small helper that keeps them owned by the test,
 * while triangles and neighbour lists refer to them by raw pointer, so the vertices must outlive
 * both. The triangle tests share a fixture with one right triangle in the plane z = 0, and the
 * line tests build their own planes.
 */
#include "graphics/objects/solids/kv_solidprims.h"

#include "platform/sysutils.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv_solidprims_test {

std::unique_ptr<TkvVertex> V(double x, double y, double z, quint32 colour = 0) {
  auto v = std::make_unique<TkvVertex>();
  v->SetXYZ(x, y, z);
  v->Colour = colour;
  return v;
}

TEST(KvVertex, EqualsIsStrictBelowOneMillionthAndColourSensitive) {
  // The vertex compared against is at the origin with colour 0, so Other is the offset itself. The
  // first row is about 1.7e-6 away in a straight line yet equal: the limit holds for each axis,
  // not for the distance.
  const struct {
    TPoint3 Other;
    quint32 Colour;
    bool Equal;
  } cases[] = {
      {{9.9e-7, -9.9e-7, 9.9e-7}, 0, true},
      {{1e-6, 0, 0}, 0, false},  // 1e-6 itself is out
      {{0, 0, -1e-6}, 0, false},
      {{0, 0, 0}, 7, false},  // same place, another colour
  };
  auto a = V(0, 0, 0);
  for (const auto& c : cases) {
    auto b = V(c.Other.X, c.Other.Y, c.Other.Z, c.Colour);
    EXPECT_EQ(a->Equals(b.get()), c.Equal) << c.Other.X << ' ' << c.Other.Z << ' ' << c.Colour;
  }
  EXPECT_FALSE(a->Equals(nullptr));
}

TEST(KvVertex, StatusSpreadsOneLevelToUnknownNeighbours) {
  auto a = V(0, 0, 0), b = V(1, 0, 0), c = V(2, 0, 0), d = V(3, 0, 0);
  a->AddNeighbour(b.get());
  a->AddNeighbour(c.get());
  a->AddNeighbour(b.get());  // once only
  a->AddNeighbour(a.get());  // never itself
  a->AddNeighbour(nullptr);
  b->AddNeighbour(d.get());
  // Set before the spread, so that SetStatus meets one neighbour with a known status and one
  // without.
  c->Status = kvsOutside;
  a->SetStatus(kvsInside);
  EXPECT_EQ(a->Neighbours.size(), 2u);
  EXPECT_EQ(b->Status, kvsInside);
  EXPECT_EQ(c->Status, kvsOutside);  // already known
  EXPECT_EQ(d->Status, kvsUnknown);  // two levels away
  // Resetting also drops the neighbours, so they must be added again before a status can spread
  // from this vertex.
  a->ResetStatus();
  EXPECT_EQ(a->Status, kvsUnknown);
  EXPECT_TRUE(a->Neighbours.empty());
}

TEST(KvVertex, AssignTakesColourAndStatusFromAVertex) {
  auto a = V(1, 2, 3, 5);
  a->Status = kvsOutside;
  auto b = V(0, 0, 0);
  b->Assign(a.get());
  EXPECT_EQ(b->GetPoint(), TPoint3(1, 2, 3));
  EXPECT_EQ(b->Colour, 5u);
  EXPECT_EQ(b->Status, kvsOutside);
  // A plain point brings coordinates only, so the colour 5 taken from the vertex before must
  // survive.
  TkvPoint plain;
  plain.SetXYZ(4, 5, 6);
  b->Assign(&plain);
  EXPECT_EQ(b->GetPoint(), TPoint3(4, 5, 6));
  EXPECT_EQ(b->Colour, 5u);
}

TEST(KvVertexList, LookupBoundsAndOwnership) {
  TkvVertexList list;
  // release() hands the vertex over to the list, and Clear(true) at the end deletes what is left.
  list.Add(V(0, 0, 0).release());
  list.Add(V(1, 1, 1, 9).release());
  list.Add(V(1, 1, 1).release());
  EXPECT_EQ(list.FindByPosition(TPoint3(1 + 5e-7, 1, 1)), list[1]);  // any colour, the first
  EXPECT_EQ(list.FindByPositionAndColour(TPoint3(1, 1, 1), 0), list[2]);
  EXPECT_EQ(list.FindByPosition(TPoint3(1, 1, 1 + 1.5e-6)), nullptr);
  EXPECT_EQ(list.GetBounds().Max, TPoint3(1, 1, 1));
  list.AddAt(new TkvVertex, TPoint3(-2, 5, 0));
  EXPECT_EQ(list.GetBounds().Min, TPoint3(-2, 0, 0));
  EXPECT_EQ(list.GetBounds().Max, TPoint3(1, 5, 1));
  // Index 3 is the vertex just added at (-2, 5, 0). Without it the maximum falls from y = 5 back
  // to 1, so bounds must shrink as well as grow.
  list.Delete(3, true);
  EXPECT_EQ(list.GetBounds().Max, TPoint3(1, 1, 1));
  list.Clear(true);
  EXPECT_EQ(list.Count(), 0);
}

// The corners run counter-clockwise seen from +z. They are declared before T and so destroyed
// after it, which keeps its pointers valid.
struct TriangleFixture : ::testing::Test {
  std::unique_ptr<TkvVertex> A = V(0, 0, 0), B = V(1, 0, 0), C = V(0, 1, 0);
  TkvTriangle T;
  void SetUp() override { T.SetVertices(A.get(), B.get(), C.get()); }
};

TEST_F(TriangleFixture, NormalBoundsAndMissingVertices) {
  EXPECT_EQ(T.GetNormal(), TPoint3(0, 0, 1));
  EXPECT_EQ(T.GetBounds().Max, TPoint3(1, 1, 0));
  // cached by vertex references: moving a vertex shows only after SetVertices
  C->SetXYZ(0, 0, 1);
  EXPECT_EQ(T.GetNormal(), TPoint3(0, 0, 1));
  T.SetVertices(A.get(), B.get(), C.get());
  // With C at (0, 0, 1) the normal is (1, 0, 0) x (0, 0, 1) = (0, -1, 0).
  EXPECT_EQ(T.GetNormal(), TPoint3(0, -1, 0));

  TkvTriangle missing;
  missing.SetVertices(A.get(), nullptr, C.get());
  EXPECT_TRUE(missing.GetNormal().IsZero());
  try {
    missing.LinkVertices();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Для грани не установлены все вершины"));
  }
  TkvTriangleList list;
  list.Add(&missing);
  TkvTriangleList other;
  other.Add(&T);
  EXPECT_THROW(list.Classify(other), Exception);
  // The triangles are a local and a fixture member, so the lists must let go of them without
  // deleting.
  list.Clear(false);
  other.Clear(false);
}

TEST_F(TriangleFixture, SimpleClassifyTakesTheFirstInsideOrOutside) {
  const struct {
    qint32 S1, S2, S3;
    bool Found;
    qint32 Status;
  } cases[] = {
      {kvsBoundary, kvsOutside, kvsInside, true, kvsOutside},
      {kvsInside, kvsOutside, kvsUnknown, true, kvsInside},
      {kvsBoundary, kvsUnknown, kvsBoundary, false, kvsUnknown},
  };
  for (const auto& c : cases) {
    A->Status = c.S1;
    B->Status = c.S2;
    C->Status = c.S3;
    // Without this the third row would still hold kvsInside from the second, as a failed
    // SimpleClassify leaves the status alone.
    T.Status = kvsUnknown;
    EXPECT_EQ(T.SimpleClassify(), c.Found);
    EXPECT_EQ(T.Status, c.Status);
  }
}

// Projected on the favoured plane; on an edge or a vertex counts as inside.
TEST_F(TriangleFixture, ContainsPoint) {
  // The slanted edge is x + y = 1. The last two rows bracket the edge tolerance: 5e-6 outside
  // still counts, 1e-4 does not.
  const struct {
    TPoint3 P;
    bool In;
  } cases[] = {
      {{0.25, 0.25, 0}, true},  {{0.5, 0.5, 0}, true},  // on the slanted edge
      {{0.5, 0, 0}, true},                              // on the bottom edge
      {{0, 0, 0}, true},                                // a vertex
      {{0.6, 0.6, 0}, false},   {{-0.1, 0.5, 0}, false},
      {{0.5, -1e-4, 0}, false}, {{0.5, -5e-6, 0}, true},  // within the tolerance of an edge
  };
  for (const auto& c : cases) EXPECT_EQ(T.ContainsPoint(c.P), c.In) << c.P.X << ' ' << c.P.Y;
}

TEST(KvSolidLine, PlanesLinesAndDistances) {
  auto a1 = V(0, 0, 0), a2 = V(1, 0, 0), a3 = V(0, 1, 0);  // z = 0
  auto b1 = V(0, 0, 2), b2 = V(0, 1, 2), b3 = V(0, 0, 3);  // x = 0
  TkvTriangle a, b;
  a.SetVertices(a1.get(), a2.get(), a3.get());
  b.SetVertices(b1.get(), b2.get(), b3.get());
  TkvSolidLine line;
  // Triangle b spans z = 2 to 3 and never touches a; the line comes from the unbounded planes.
  ASSERT_TRUE(TkvSolidLine::FromPlanes(a, b, line));
  EXPECT_EQ(line.Direction, TPoint3(0, 1, 0));  // (0, 0, 1) x (1, 0, 0)
  EXPECT_EQ(line.Origin.X, 0);
  EXPECT_EQ(line.Origin.Z, 0);
  EXPECT_FALSE(TkvSolidLine::FromPlanes(a, a, line));

  const TkvSolidLine l = TkvSolidLine::FromPointDirection(TPoint3(1, 1, 0), TPoint3(2, 0, 0));
  EXPECT_EQ(l.Direction, TPoint3(1, 0, 0));
  // From the origin (1, 1, 0) the offset is (3, 4, 0), length 5: the full distance, not the 3
  // along the line. The sign tells the side, so (-3, 4, 0) below gives -5.
  EXPECT_EQ(l.DistanceTo(TPoint3(4, 5, 0)), 5.0);
  EXPECT_EQ(l.DistanceTo(TPoint3(-2, 5, 0)), -5.0);
  EXPECT_EQ(l.IntersectLine(TPoint3(3, 4, 0), TPoint3(0, -2, 0)), TPoint3(3, 1, 0));
  EXPECT_EQ(l.IntersectLine(TPoint3(3, 1, 4), TPoint3(0, 0, -1)), TPoint3(3, 1, 0));  // in xz
  EXPECT_EQ(l.IntersectLine(TPoint3(3, 4, 0), TPoint3(1, 0, 0)), l.Origin);           // parallel

  TPoint3 x;
  ASSERT_TRUE(l.IntersectPlane(TPoint3(1, 0, 0), TPoint3(5, 0, 0), x));
  EXPECT_EQ(x, TPoint3(5, 1, 0));
  EXPECT_FALSE(l.IntersectPlane(TPoint3(0, 1, 0), TPoint3(0, 3, 0), x));  // parallel, apart
  ASSERT_TRUE(l.IntersectPlane(TPoint3(0, 1, 0), TPoint3(0, 1, 0), x));   // lies in the plane
  EXPECT_EQ(x, l.Origin);

  TkvSolidRandom r1(1), r2(1);
  TkvSolidLine p1 = l, p2 = l;
  p1.Perturb(r1);
  p2.Perturb(r2);
  EXPECT_EQ(p1.Direction, p2.Direction);  // the generator alone decides
  // A sideways tilt of 1e-4 alone would lengthen the direction by about 5e-9, so this holds only
  // if Perturb normalises again.
  EXPECT_NEAR(p1.Direction.Length(), 1.0, 1e-15);
  EXPECT_GT(p1.Direction.Y, 0);
  EXPECT_LT(p1.Direction.Y, 1.5e-4);
}

}  // namespace kv_solidprims_test

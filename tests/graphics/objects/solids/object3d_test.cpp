#include "graphics/objects/solids/kv_object3d.h"

#include "kv_solid_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <thread>

namespace kv_object3d_test {

using kvsolidtest::AddBox;
using kvsolidtest::MeshArea;
using kvsolidtest::Statuses;

TEST(KvObject3D, DegenerateTrianglesAreNeverMade) {
  TkvObject3D o;
  EXPECT_EQ(o.AddTriangleFromPoints({0, 0, 0}, {1, 0, 0}, {0, 1e-6, 0}), nullptr);  // area 5e-7
  EXPECT_EQ(o.AddTriangleFromPoints({0, 0, 0}, {1, 0, 0}, {0, 2e-6, 0}), nullptr);  // 1e-6 is not above
  EXPECT_EQ(o.AddTriangleFromPoints({0, 0, 0}, {0, 0, 0}, {0, 1, 0}), nullptr);
  EXPECT_EQ(o.Vertices().Count(), 0);
  TkvTriangle* t = o.AddTriangleFromPoints({0, 0, 0}, {1, 0, 0}, {0, 4e-6, 0});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->V1()->Colour, KvSolidNoColour);
  EXPECT_TRUE(o.Added());

  // vertices 5e-7 apart are one vertex: the triangle would have two equal corners
  TkvVertex* a = o.AddVertex({5, 5, 5}, 0, kvsInside);
  TkvVertex* b = o.AddVertex({5 + 5e-7, 5, 5}, 0, kvsOutside);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->Status, kvsOutside);  // the status of the last call
  TkvVertex* other = o.AddVertex({5, 5, 5}, 3, kvsUnknown);
  EXPECT_NE(other, a);  // another colour
  EXPECT_EQ(o.AddTriangle(a, b, o.AddVertex({6, 5, 5}, 0, kvsUnknown), 0), nullptr);
  EXPECT_EQ(o.Triangles().Count(), 1);
}

// One triangle A = (0,0,0) (2,0,0) (0,2,0) cut by one triangle B standing across it:
// how many pieces, the pieces cover A exactly, keep its facing and are of A's type.
TEST(KvObject3D, SplitsOfOneTriangle) {
  const struct {
    const char* Name;
    TPoint3 B1, B2, B3;
    int Pieces;
  } cases[] = {
      {"vertex to the opposite edge", {-5, -5, -5}, {5, 5, -5}, {0, 0, 5}, 2},
      {"vertex to inside", {-1, -1, -1}, {-1, -1, 1}, {0.5, 0.5, 0}, 3},
      {"corner cut", {1.5, -5, -5}, {1.5, 5, -5}, {1.5, 0, 5}, 3},
      {"edge to inside", {0.5, -1, -1}, {0.5, -1, 1}, {0.5, 0.5, 0}, 4},
      {"inside to inside", {0.3, 0.3, -1}, {0.3, 0.3, 1}, {0.6, 0.6, 0}, 5},
      {"apart", {5, -5, -5}, {5, 5, -5}, {5, 0, 5}, 1},
  };
  for (const auto& c : cases) {
    TkvObject3D a, b;
    a.AddTriangleFromPoints({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    a.Triangles()[0]->SetType(7);
    b.AddTriangleFromPoints(c.B1, c.B2, c.B3);
    a.UpdateBounds();
    b.UpdateBounds();
    EXPECT_EQ(a.SplitBy(&b), c.Pieces > 1) << c.Name;
    ASSERT_EQ(a.Triangles().Count(), c.Pieces) << c.Name;
    EXPECT_NEAR(MeshArea(a), 2.0, 1e-12) << c.Name;
    for (TkvTriangle* t : a.Triangles().Items()) {
      EXPECT_TRUE(t->GetNormal().SameValue({0, 0, 1}, 1e-12)) << c.Name;
      EXPECT_EQ(t->Type(), 7) << c.Name;
    }
    // the new points lie on B's plane and are marked as on the boundary
    for (TkvVertex* v : a.Vertices().Items()) {
      if (v->GetPoint() == TPoint3(0, 0, 0) || v->GetPoint() == TPoint3(2, 0, 0) || v->GetPoint() == TPoint3(0, 2, 0))
        continue;
      EXPECT_EQ(v->Status, kvsBoundary) << c.Name;
      EXPECT_NEAR(b.Triangles()[0]->GetNormal().Dot(v->GetPoint() - c.B1), 0, 1e-12) << c.Name;
    }
  }
}

// A corner cut whose corner piece would have an area of 5e-7: that piece is not made.
TEST(KvObject3D, SplitNeverMakesATriangleOfArea5e7) {
  const double d = std::sqrt(2e-6);
  TkvObject3D a, b;
  a.AddTriangleFromPoints({0, 0, 0}, {2, 0, 0}, {0, 1, 0});
  b.AddTriangleFromPoints({2 - d, -5, -5}, {2 - d, 5, -5}, {2 - d, 0, 5});
  ASSERT_TRUE(a.SplitBy(&b));
  EXPECT_EQ(a.Triangles().Count(), 2);
  for (TkvTriangle* t : a.Triangles().Items())
    EXPECT_GT(TriangleArea(t->V1()->GetPoint(), t->V2()->GetPoint(), t->V3()->GetPoint()), 1e-6);
  EXPECT_NEAR(MeshArea(a), 1.0 - 5e-7, 1e-12);
}

// Two unit cubes sharing all of a face, or lying on each other: nothing is split, the
// shared faces come out same or opposite, the rest by where it lies.
TEST(KvObject3D, CubesSharingFaces) {
  const struct {
    const char* Name;
    TPoint3 Lo, Hi;
    qint32 Top, Others;
  } cases[] = {
      {"on top", {0, 0, 1}, {1, 1, 2}, kvsOpposite, kvsOutside},
      {"the same cube", {0, 0, 0}, {1, 1, 1}, kvsSame, kvsSame},
  };
  for (const auto& c : cases) {
    TkvObject3D a, b;
    AddBox(a, {0, 0, 0}, {1, 1, 1});
    AddBox(b, c.Lo, c.Hi);
    EXPECT_FALSE(a.SplitBy(&b)) << c.Name;
    EXPECT_FALSE(b.SplitBy(&a)) << c.Name;
    ASSERT_EQ(a.Triangles().Count(), 12);
    ASSERT_EQ(b.Triangles().Count(), 12);
    a.ClassifyAgainst(&b);
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(a.Triangles()[i]->Status, i < 2 ? c.Top : c.Others) << c.Name << " triangle " << i;
    b.ClassifyAgainst(&a);
    EXPECT_EQ(b.Triangles()[2]->Status, c.Top) << c.Name;  // b's bottom
    EXPECT_EQ(b.Triangles()[3]->Status, c.Top) << c.Name;
  }
}

TEST(KvObject3D, ClassifyAgainstNothingOrItselfDoesNothing) {
  TkvObject3D a;
  AddBox(a, {0, 0, 0}, {1, 1, 1});
  a.ClassifyAgainst(nullptr);
  a.ClassifyAgainst(&a);
  EXPECT_EQ(Statuses(a), std::vector<qint32>(12, kvsUnknown));
  EXPECT_FALSE(a.SplitBy(&a));
}

// Two boxes overlapping in a corner: after splitting both ways every triangle is
// wholly in or out, the area is kept, and the triangles of a inside b make up the
// part of a's surface inside b.
TEST(KvObject3D, BoxesOverlappingInACornerSplitAndClassify) {
  TkvObject3D a, b;
  AddBox(a, {0, 0, 0}, {1, 1, 1}, 3, 3, 3);
  AddBox(b, {0.55, 0.45, 0.5}, {1.5, 1.5, 1.5}, 2, 2, 2);
  const double areaA = MeshArea(a);
  ASSERT_TRUE(a.SplitBy(&b));
  ASSERT_TRUE(b.SplitBy(&a));
  EXPECT_NEAR(MeshArea(a), areaA, 1e-9);
  a.ClassifyAgainst(&b);
  double inside = 0;
  for (TkvTriangle* t : a.Triangles().Items()) {
    ASSERT_TRUE(t->Status == kvsInside || t->Status == kvsOutside) << t->Status;
    const TPoint3 centre = (t->V1()->GetPoint() + t->V2()->GetPoint() + t->V3()->GetPoint()) / 3;
    const bool in = centre.X > 0.55 && centre.Y > 0.45 && centre.Z > 0.5;
    EXPECT_EQ(t->Status == kvsInside, in) << centre.X << ' ' << centre.Y << ' ' << centre.Z;
    if (t->Status == kvsInside) inside += TriangleArea(t->V1()->GetPoint(), t->V2()->GetPoint(), t->V3()->GetPoint());
  }
  // a's three faces at 1 inside b: 0.45 x 0.55 + 0.45 x 0.5 + 0.55 x 0.5
  EXPECT_NEAR(inside, 0.45 * 0.55 + 0.45 * 0.5 + 0.55 * 0.5, 1e-9);
}

// The ray from the centroid meets the other mesh exactly on an edge shared by two
// triangles: "on" counts, so the triangle still gets its status.
TEST(KvObject3D, RayThroughAnEdgeStillClassifies) {
  TkvObject3D t, other;
  t.AddTriangleFromPoints({-1, -1, 0}, {1, -1, 0}, {0, 2, 0});
  other.AddTriangleFromPoints({-1, 0, 1}, {1, 0, 1}, {0, 1, 1});
  other.AddTriangleFromPoints({1, 0, 1}, {-1, 0, 1}, {0, -1, 1});
  t.ClassifyAgainst(&other);
  EXPECT_EQ(t.Triangles()[0]->Status, kvsInside);
}

// Triangles standing in planes through the z axis, one every 180/4000 degrees: a ray
// along z from the origin lies in one of their planes however it is perturbed, so all
// 100 attempts are perturbed and the last one's partial scan decides. A cap above,
// scanned before the fan, is found; scanned after it, never.
void AddFan(TkvObject3D& o, int count) {
  for (int k = 0; k < count; ++k) {
    const double a = M_PI * k / count, c = std::cos(a), s = std::sin(a);
    o.AddTriangleFromPoints({c, s, -1}, {2 * c, 2 * s, -1}, {1.5 * c, 1.5 * s, 1});
  }
}

TEST(KvObject3D, HundredthPerturbedAttemptDecides) {
  for (bool capFirst : {true, false}) {
    TkvObject3D t, other;
    t.AddTriangleFromPoints({-1, -1, 0}, {1, -1, 0}, {0, 2, 0});  // centroid at the origin
    if (capFirst) other.AddTriangleFromPoints({-1, -1, 1}, {1, -1, 1}, {0, 2, 1});
    AddFan(other, 4000);
    if (!capFirst) other.AddTriangleFromPoints({-1, -1, 1}, {1, -1, 1}, {0, 2, 1});
    t.ClassifyAgainst(&other);
    EXPECT_EQ(t.Triangles()[0]->Status, capFirst ? kvsInside : kvsOutside) << capFirst;
  }
}

// A pair whose statuses hang on the perturbation: the cap is split along x = y into a
// half facing up and a half facing down, and where the last perturbed ray meets it
// depends on the random numbers drawn. Several triangles on the z axis, one above the
// other, each cast their own 100 rays.
struct TkvRandomPair {
  TkvObject3D Own, Other;
  explicit TkvRandomPair(int variant) {
    for (int i = 0; i < 6; ++i) {
      const double z = -0.1 * i - 0.01 * variant;
      Own.AddTriangleFromPoints({-1, -1, z}, {1, -1, z}, {0, 2, z});
    }
    Other.AddTriangleFromPoints({-1, -1, 1}, {1, 1, 1}, {-1, 1, 1});  // y > x, up
    Other.AddTriangleFromPoints({-1, -1, 1}, {1, 1, 1}, {1, -1, 1});  // y < x, down
    AddFan(Other, 3000 + 7 * variant);
  }
  std::vector<qint32> Classify(quint32 seed = KvSolidClassifySeed) {
    Own.Vertices().ResetStatuses();
    Own.Triangles().ResetStatuses();
    Own.ClassifyAgainst(&Other, seed);
    return Statuses(Own);
  }
};

TEST(KvObject3D, ClassificationIsTheSameEveryTime) {
  TkvRandomPair pair(0);
  const std::vector<qint32> first = pair.Classify();
  std::set<qint32> seen(first.begin(), first.end());
  EXPECT_EQ(pair.Classify(), first);
  EXPECT_EQ(TkvRandomPair(0).Classify(), first);
  // the perturbation does decide here: other seeds give other statuses
  for (quint32 seed = 1; seed <= 8; ++seed)
    for (qint32 s : pair.Classify(seed)) seen.insert(s);
  EXPECT_EQ(seen, (std::set<qint32>{kvsInside, kvsOutside}));
}

// The field model's build classifies on several threads at once: each classification has
// its own generator, so eight threads give what one thread gives.
TEST(KvObject3D, EightThreadsClassifyAsOne) {
  constexpr int kThreads = 8;
  std::vector<std::unique_ptr<TkvRandomPair>> pairs;
  std::vector<std::vector<qint32>> expected;
  for (int i = 0; i < kThreads; ++i) {
    pairs.push_back(std::make_unique<TkvRandomPair>(i));
    expected.push_back(pairs.back()->Classify());
  }
  for (int round = 0; round < 3; ++round) {
    std::vector<std::vector<qint32>> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { got[size_t(i)] = pairs[size_t(i)]->Classify(); });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i)
      EXPECT_EQ(got[size_t(i)], expected[size_t(i)]) << "pair " << i << " round " << round;
  }
}

}  // namespace kv_object3d_test

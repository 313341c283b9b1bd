/*
 * Checks how triangles are gathered into faces, marked as part of an opening and merged in pairs.
 * The face modeller is compared with a plain recursive growth kept here as the reference, triangle
 * by triangle and in order, because the order within a face counts as part of the result. The
 * vertex adjacency, the aperture marking and the optimizer are driven directly on small hand-made
 * inputs. Meshes own the triangles and vertices, while faces come back as bare pointers that the
 * fixture deletes.
 */
#include "models/field/modeller/kv_polfaces.h"

#include "kv_modeller_meshes.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

namespace {

struct FacesFixture {
  TkvPolSolidMesh mesh;
  std::vector<TkvPolFace*> faces;
  // BuildFaces hands over bare pointers, so the fixture deletes them. The destructor body runs
  // before the members are destroyed, so the mesh still exists while the faces go.
  ~FacesFixture() {
    for (TkvPolFace* face : faces) delete face;
  }
};

// Face growth written the plain way, one call per triangle: the order the modeller must keep.
std::vector<std::vector<TkvTriangle*>> RecursiveFaces(const TkvTriangleList& triangles) {
  std::vector<TkvTriangle*> work(triangles.Items());
  // Contact goes by vertex object, not by position. Indices are pushed in ascending order, and
  // that order decides which neighbour the growth enters first.
  std::unordered_map<TkvVertex*, std::vector<int>> around;
  for (int i = 0; i < int(work.size()); ++i)
    for (int k = 0; k < 3; ++k) around[work[size_t(i)]->Vertex(k)].push_back(i);
  std::vector<int> visit(work.size(), -1), faceOf(work.size(), -1);
  std::vector<std::vector<TkvTriangle*>> faces;
  std::function<void(int, int)> grow = [&](int index, int seed) {
    TkvTriangle* t = work[size_t(index)];
    // A triangle refused for its facing is not tried again for the same seed, but a later seed may
    // still take it. Without the visit mark the recursion would keep returning to refused
    // neighbours.
    if (faceOf[size_t(index)] >= 0 || visit[size_t(index)] == seed) return;
    visit[size_t(index)] = seed;
    std::vector<TkvTriangle*>& face = faces.back();
    // Facing is compared with the face's first triangle, not with the neighbour just left, so
    // small turns cannot add up along a curved strip. The limit 1e-6 on 1 - cos is about 0.08
    // degrees.
    if (!face.empty() && std::fabs(1 - t->GetNormal().Dot(face[0]->GetNormal())) > 1e-6) return;
    face.push_back(t);
    faceOf[size_t(index)] = int(faces.size()) - 1;
    for (int k = 0; k < 3; ++k)
      for (int next : around[t->Vertex(k)]) grow(next, seed);
  };
  for (int i = 0; i < int(work.size()); ++i) {
    if (faceOf[size_t(i)] >= 0) continue;
    faces.emplace_back();
    // The seed's own index serves as the visit mark, so it differs for each face.
    grow(i, i);
  }
  return faces;
}

// Triangle pointers in stored order, so a comparison covers both which triangles a face has and
// their sequence.
std::vector<std::vector<TkvTriangle*>> FacesOf(const std::vector<TkvPolFace*>& faces) {
  std::vector<std::vector<TkvTriangle*>> result;
  for (TkvPolFace* face : faces) result.emplace_back(face->Triangles.Items());
  return result;
}

}  // namespace

// Each vertex's triangles come back in the order they were added, a removed one as -1;
// adds after questions, and a new round after Clear, leave nothing of the earlier layout.
TEST(PolVertexAdjacency, ListsEachVertexsTrianglesInTheOrderAdded) {
  // Vertices 0 to 36 are filled in the loop, 38 is first added after lists have been asked for,
  // and 39 stays without triangles.
  std::vector<TkvVertex> v(40);
  TkvPolVertexAdjacency a;
  // Copies the span, so the list taken here does not change with later Add calls.
  const auto of = [&a](TkvVertex* vertex) {
    const std::span<const int> s = a.Of(vertex);
    return std::vector<int>(s.begin(), s.end());
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    a.Clear();
    // many vertices, so the table probes past taken slots
    for (int t = 0; t < 60; ++t) {
      a.Add(&v[size_t(t % 37)], t);
      a.Add(&v[size_t((t * 7 + round) % 37)], t);
    }
    // Null is a key like the others, with a list of its own.
    a.Add(nullptr, 5);
    EXPECT_EQ(of(&v[39]), std::vector<int>{});
    EXPECT_EQ(of(nullptr), std::vector<int>{5});
    for (int k = 0; k < 37; ++k) {
      // Mirrors the two adds above, so a triangle that hits the same vertex twice is listed twice:
      // in round 0, t = 0 gives vertex 0 both times.
      std::vector<int> expected;
      for (int t = 0; t < 60; ++t) {
        if (t % 37 == k) expected.push_back(t);
        if ((t * 7 + round) % 37 == k) expected.push_back(t);
      }
      ASSERT_EQ(of(&v[size_t(k)]), expected) << k;
    }
    a.Remove(&v[0], 0);
    a.Remove(&v[0], 99);  // not there: nothing changes
    // round 0: two adds of 0 and of 37; round 1: 0, 21, 37, 58
    const std::vector<int> zero = of(&v[0]);
    // One Remove blanks one entry, not both: round 0 goes from 0, 0, 37, 37 to -1, 0, 37, 37. The
    // entry keeps its place until the next Add.
    EXPECT_EQ(zero, (round == 0 ? std::vector<int>{-1, 0, 37, 37} : std::vector<int>{-1, 21, 37, 58}));
    a.Add(&v[0], 3);
    a.Add(&v[38], 4);
    std::vector<int> expected(zero.begin() + 1, zero.end());  // the removed one is gone
    expected.push_back(3);
    EXPECT_EQ(of(&v[0]), expected);
    EXPECT_EQ(of(&v[38]), std::vector<int>{4});
    EXPECT_EQ(of(nullptr), std::vector<int>{5});
  }
}

TEST(PolFaceModeller, GroupsTrianglesByFacingAndVertexContact) {
  struct Case {
    const char* name;
    std::function<void(TkvPolSolidMesh&)> make;
    size_t faces;
    // Zero means the outline is not checked, as for two triangles that meet in a single point.
    size_t outline;  // of the first face
  };
  const Case cases[] = {
      {"coplanar, one shared vertex",
       [](TkvPolSolidMesh& m) {
         KvTestSplitTriangle(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
         KvTestSplitTriangle(m, {1, 0, 0}, {2, 0, 0}, {2, 1, 0});
       },
       1, 0},
      {"shared edge, opposite facing",
       [](TkvPolSolidMesh& m) {
         // Runs along the shared edge so that its normal points down while the first triangle's
         // points up; contact alone must not join them.
         KvTestSplitTriangle(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
         KvTestSplitTriangle(m, {1, 0, 0}, {0, 0, 0}, {1, 1, 0});
       },
       2, 3},
      {"box", [](TkvPolSolidMesh& m) { KvTestBox(m, {0, 0, 0}, {2, 3, 4}); }, 6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FacesFixture f;
    c.make(f.mesh);
    TkvPolFaceModeller modeller(false);
    modeller.BuildFaces(&f.mesh.Triangles(), &f.mesh.Vertices(), f.faces);
    ASSERT_EQ(f.faces.size(), c.faces);
    for (TkvPolFace* face : f.faces) EXPECT_TRUE(face->New);
    if (c.outline) {
      EXPECT_EQ(size_t(f.faces[0]->Outline.Count()), c.outline);
    }
    EXPECT_EQ(FacesOf(f.faces), RecursiveFaces(f.mesh.Triangles()));
  }
}

TEST(PolFaceModeller, KeepsTheOrderOfTheRecursiveGrowth) {
  // A grid folded into ridges: faces of one facing meet others at every vertex row.
  FacesFixture f;
  KvTestGrid(f.mesh, 12);
  // Columns 1, 4, 7 and 10 are raised, which gives strips one square wide that rise, fall and lie
  // flat in turn. Strips of the same facing never touch, so they must stay separate faces.
  for (TkvVertex* v : f.mesh.Vertices().Items()) v->SetZ(int(v->GetPoint().X) % 3 == 1 ? 0.5 : 0);
  // The vertices moved after the triangles were set, so each triangle is set again on its own
  // corners before normals are compared.
  for (TkvTriangle* t : f.mesh.Triangles().Items()) t->SetVertices(t->V1(), t->V2(), t->V3());
  const auto expected = RecursiveFaces(f.mesh.Triangles());
  TkvPolFaceModeller modeller(false);
  modeller.BuildOutlines = false;
  modeller.BuildFaces(&f.mesh.Triangles(), &f.mesh.Vertices(), f.faces);
  EXPECT_GT(expected.size(), 2u);
  EXPECT_EQ(FacesOf(f.faces), expected);
}

TEST(PolFaceModeller, GrowsAHugeFaceOnASmallStack) {
  FacesFixture f;
  // 60 x 60 squares make 7,200 triangles in one face. On a 512 KB stack, one nested call per
  // triangle would have about 73 bytes each, so the growth has to work without such recursion.
  KvTestGrid(f.mesh, 60);
  // pthread is used directly because std::thread offers no way to set the stack size.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* data) -> void* {
                  auto* fixture = static_cast<FacesFixture*>(data);
                  TkvPolFaceModeller modeller(false);
                  modeller.BuildOutlines = false;
                  modeller.BuildFaces(&fixture->mesh.Triangles(), &fixture->mesh.Vertices(), fixture->faces);
                  return nullptr;
                },
                &f),
            0);
  // The faces are read only after the join, since the thread writes them into the shared fixture.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(f.faces.size(), 1u);
  EXPECT_EQ(f.faces[0]->Triangles.Count(), f.mesh.Triangles().Count());
}

TEST(PolFaceModeller, RetriangulatesOnlyFacesWithSplitTriangles) {
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "one split triangle" : "primary only");
    FacesFixture f;
    KvTestGrid(f.mesh, 3);
    // One triangle that is not primary is enough to have the whole face triangulated anew.
    if (split) static_cast<TkvModTriangle*>(f.mesh.Triangles()[4])->Primary = false;
    const int before = f.mesh.Triangles().Count();
    TkvPolFaceModeller modeller(true);
    modeller.BuildFaces(&f.mesh.Triangles(), &f.mesh.Vertices(), f.faces);
    ASSERT_EQ(f.faces.size(), 1u);
    TkvPolFace* face = f.faces[0];
    EXPECT_EQ(modeller.Retriangulated, split);
    // The outline of the 3 x 3 grid passes 12 points, 3 a side; after re-triangulation only the 4
    // corners are left. The area of 9 and the upward facing must survive either way.
    EXPECT_FALSE(face->Retessellate);
    // Re-triangulation drops the grid's points along the edges.
    EXPECT_EQ(face->Outline.Count(), split ? 4 : 12);
    double area = 0;
    for (TkvTriangle* t : face->Triangles.Items()) {
      area += KvTestArea(t);
      EXPECT_TRUE(static_cast<TkvModTriangle*>(t)->Primary);
      EXPECT_GT(t->GetNormal().Z, 0.999);
    }
    EXPECT_NEAR(area, 9, 1e-9);
    // A re-triangulated face is made of new triangles, the old ones left without a face.
    if (split) {
      EXPECT_LT(face->Triangles.Count(), before);
      // New triangles are appended and the old ones stay in the mesh's list, so the count grows by
      // the size of the new face. Code that walks the list afterwards meets triangles without a
      // face.
      EXPECT_EQ(f.mesh.Triangles().Count(), before + face->Triangles.Count());
      EXPECT_EQ(static_cast<TkvPolTriangle*>(f.mesh.Triangles()[0])->GetFace(), nullptr);
    } else {
      EXPECT_EQ(face->Triangles.Count(), before);
    }
  }
}

TEST(PolFaceModeller, RefusesTrianglesWithoutVertexList) {
  FacesFixture f;
  KvTestBox(f.mesh, {0, 0, 0}, {1, 1, 1});
  TkvPolFaceModeller modeller(true);
  // A modeller created with true needs the vertex list and raises an error without it; a null
  // triangle list is simply nothing to do.
  EXPECT_THROW(modeller.BuildFaces(&f.mesh.Triangles(), nullptr, f.faces), Exception);
  EXPECT_NO_THROW(modeller.BuildFaces(nullptr, nullptr, f.faces));
}

TEST(PolApertureModeller, MarksByCallOrientationAndStatus) {
  // A horizontal (floor) and a vertical (wall) triangle.
  struct Case {
    bool room;
    bool vertical;
    qint32 status;
    bool floorMarked;
    bool wallMarked;
  };
  // With kvsSame the choice depends on both flags: the wall is marked when room and vertical are
  // equal, the floor when they differ. In the rows with the inside, opposite and unknown status
  // both are marked, and with the outside status neither.
  const Case cases[] = {
      {true, true, kvsSame, false, true},      // a door: the floor under it stays
      {true, false, kvsSame, true, false},     // a hatch: its wall-coincident sides stay
      {false, true, kvsSame, true, false},     // the door's own sides stay
      {false, false, kvsSame, false, true},    //
      {true, true, kvsInside, true, true},     //
      {false, false, kvsOpposite, true, true}, //
      {true, true, kvsUnknown, true, true},    //
      {true, true, kvsOutside, false, false},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "room " << c.room << " vertical " << c.vertical << " status " << c.status);
    TkvPolSolidMesh mesh;
    TkvModTriangle* floor = KvTestSplitTriangle(mesh, {0, 0, 0}, {0, 1, 0}, {1, 0, 0});
    TkvModTriangle* wall = KvTestSplitTriangle(mesh, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    // The status is set by hand, so the marking is tested without a cut before it.
    floor->Status = wall->Status = c.status;
    TkvPolApertureModeller marker;
    const bool found = c.room ? marker.MarkForRoom(&mesh.Triangles(), c.vertical)
                              : marker.MarkForOpening(&mesh.Triangles(), c.vertical);
    EXPECT_EQ(floor->Type() == KvPolApertureType, c.floorMarked);
    EXPECT_EQ(wall->Type() == KvPolApertureType, c.wallMarked);
    // The return value tells whether at least one triangle was marked.
    EXPECT_EQ(found, c.floorMarked || c.wallMarked);
  }
}

TEST(PolTrianglesOptimizer, MergesOnTheFirstSharedEdgeWhenCollinear) {
  struct Case {
    const char* name;
    TPoint3 t[3];
    TPoint3 u[3];
    bool primary;
    bool merged;
    TPoint3 result[3];
  };
  // In the first case the shared edge runs from (1, 0) to (1, 1). The point (1, 0) lies on the
  // line between the far corners (0, 0) and (2, 0), so it drops out and one triangle remains. With
  // the far corner at (2, 0.5), neither end of the edge is on that line and nothing merges.
  const Case cases[] = {
      {"the merge example", {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, {{1, 1, 0}, {1, 0, 0}, {2, 0, 0}}, false, true,
       {{1, 1, 0}, {0, 0, 0}, {2, 0, 0}}},
      {"second end on the line", {{1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 1, 0}, {2, 0, 0}}, false, true,
       {{1, 1, 0}, {2, 0, 0}, {0, 0, 0}}},
      {"union not a triangle", {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, {{1, 1, 0}, {1, 0, 0}, {2, 0.5, 0}}, false, false,
       {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}}},
      {"primary triangles", {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, {{1, 1, 0}, {1, 0, 0}, {2, 0, 0}}, true, false,
       {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkvPolSolidMesh mesh;
    TkvModTriangle* t = KvTestSplitTriangle(mesh, c.t[0], c.t[1], c.t[2]);
    // Corners are looked up by position, so both triangles hold the same two vertex objects on the
    // shared edge.
    TkvModTriangle* u = KvTestSplitTriangle(mesh, c.u[0], c.u[1], c.u[2]);
    t->Primary = u->Primary = c.primary;
    TkvPolTrianglesOptimizer optimizer;
    EXPECT_EQ(optimizer.Merge(&mesh.Triangles(), KvPolMergedType), c.merged);
    // The first triangle takes over the joined shape and the second is only given the merged type;
    // it stays in the list for the caller to remove.
    EXPECT_EQ(u->Type() == KvPolMergedType, c.merged);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(t->Vertex(k)->GetPoint().SameValue(c.result[k], 1e-12)) << k;
  }
}

TEST(PolTrianglesOptimizer, SkipsMergedAndApertureTriangles) {
  // One pair merges; the aperture triangle beside it and the merged-away one stay out.
  TkvPolSolidMesh mesh;
  KvTestSplitTriangle(mesh, {2, 0, 0}, {2, 2, 0}, {0, 0, 0});
  KvTestSplitTriangle(mesh, {2, 2, 0}, {2, 0, 0}, {4, 0, 0});
  KvTestSplitTriangle(mesh, {2, 0, 0}, {4, 0, 0}, {4, -1, 0})->SetType(KvPolApertureType);
  TkvPolTrianglesOptimizer optimizer;
  EXPECT_TRUE(optimizer.Merge(&mesh.Triangles(), KvPolMergedType));
  EXPECT_EQ(optimizer.MergeCount(), 1);
  EXPECT_EQ(mesh.Triangles()[2]->Type(), KvPolApertureType);
  // The merged-away triangle is still in the list here, so a second pass must skip it by its type
  // and find nothing to do.
  EXPECT_FALSE(optimizer.Merge(&mesh.Triangles(), KvPolMergedType));
}

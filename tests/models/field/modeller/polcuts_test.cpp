/*
 * Checks cutting, clipping, merging and face building on small solids whose results can be worked
 * out by hand. A room box or plane is built, handed by reference to a TkvPolSolidCutter, changed
 * in place and then measured by volume, area, triangle count or type. The tests also follow state
 * kept on the mesh between calls: ReferenceTriangleCount sets when merging starts, and
 * AperturePending decides whether marked triangles are removed.
 */
#include "models/field/modeller/kv_polcuts.h"

#include "models/field/modeller/kv_polfaces.h"

#include "kv_modeller_meshes.h"

#include <gtest/gtest.h>

namespace {

double TotalArea(const TkvTriangleList& triangles) {
  double area = 0;
  for (TkvTriangle* t : triangles.Items()) area += KvTestArea(t);
  return area;
}

// count split triangles: mergeable pairs side by side, one loose triangle for an odd count.
void SplitPairs(TkvPolSolidMesh& mesh, int count) {
  for (int i = 0; i < count; ++i) {
    // Integer division gives both triangles of a pair the same x: 0 and 1 start at 0, 2 and 3 at
    // 10. The gap keeps neighbouring pairs from sharing vertices, so a merge stays within its
    // pair.
    const double x = 10.0 * (i / 2);
    if (i % 2 == 0)
      KvTestSplitTriangle(mesh, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 0, 0});
    else
      KvTestSplitTriangle(mesh, {x + 1, 1, 0}, {x + 1, 0, 0}, {x + 2, 0, 0});
  }
}

}  // namespace

TEST(PolSolidCutter, SubtractsTheOverlapOrLeavesTheRoom) {
  struct Case {
    const char* name;
    TPoint3 lo, hi;
    // Volume the room loses. Through the wall, x 8 to 12 is cut off at the room's side x = 10,
    // leaving 2 x 2 x 2 = 8 of the 300.
    double overlap;
    bool changed;
  };
  const Case cases[] = {
      {"through the wall", {8, 2, 0.5}, {12, 4, 2.5}, 2 * 2 * 2, true},
      {"corner from above", {9, 9, 2}, {11, 11, 4}, 1 * 1 * 1, true},
      {"inside, touching nothing", {2, 2, 1}, {3, 3, 2}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkvPolSolidMesh room, volume;
    KvTestBox(room, {0, 0, 0}, {10, 10, 3});
    KvTestBox(volume, c.lo, c.hi);
    const int before = room.Triangles().Count();
    TkvPolSolidCutter(room).Subtract(volume);
    EXPECT_NEAR(KvTestVolume(room.Triangles()), 300 - c.overlap, 1e-6);
    EXPECT_EQ(room.Triangles().Count() != before, c.changed);
    // A volume that touches no wall must leave both the triangles and the reference count alone.
    if (!c.changed) {
      EXPECT_EQ(room.Triangles().Count(), before);
      EXPECT_EQ(room.ReferenceTriangleCount, before);
    }
  }
}

TEST(PolSolidCutter, ClipsAFloorPlaneByTheRoom) {
  struct Case {
    const char* name;
    double from, to;
    double area;
  };
  const Case cases[] = {
      {"reaching beyond the room", -5, 15, 100},  // the floor faces down, the plane up: kept as opposite
      {"wholly on the floor", 2, 8, 36},          // nothing split: the plane keeps everything
  };
  // The plane starts at z = 0, in the room's floor, and its remaining vertices must end at the
  // height passed last, 1.5. From -5 to 15 only the room's 10 x 10 is left; from 2 to 8 the whole
  // 6 x 6 stays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkvPolSolidMesh room, plane;
    KvTestBox(room, {0, 0, 0}, {10, 10, 3});
    TkvArray<TPoint3> points;
    for (TPoint3 p : {TPoint3{c.from, c.from, 0}, TPoint3{c.to, c.from, 0}, TPoint3{c.to, c.to, 0},
                      TPoint3{c.from, c.to, 0}})
      points.Add(p);
    TkvArray<quint32> indices;
    for (quint32 index : {0u, 1u, 2u, 0u, 2u, 3u}) indices.Add(index);
    plane.BuildFromArrays(points, indices);
    TkvPolSolidCutter(plane).ClipByVolume(room, true, 1.5);
    EXPECT_NEAR(TotalArea(plane.Triangles()), c.area, 1e-9);
    for (TkvVertex* v : plane.Vertices().Items()) EXPECT_EQ(v->GetPoint().Z, 1.5);
  }
}

TEST(PolSolidCutter, MergesOnceTheCountReachesFiveTimesTheLastCheck) {
  struct Case {
    int count;
    int after;
  };
  const Case cases[] = {{499, 499}, {500, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TkvPolSolidMesh mesh;
    SplitPairs(mesh, c.count);
    // Puts the threshold at 5 x 100 = 500: 499 triangles stay as they are, 500 merge pairwise into
    // 250.
    mesh.ReferenceTriangleCount = 100;
    TkvPolSolidCutter(mesh).CheckOptimize();
    EXPECT_EQ(mesh.Triangles().Count(), c.after);
    // After a merge the new count becomes the reference, so the next threshold moves with it.
    EXPECT_EQ(mesh.ReferenceTriangleCount, c.after == c.count ? 100 : c.after);
    for (TkvTriangle* t : mesh.Triangles().Items()) EXPECT_NE(t->Type(), KvPolMergedType);
  }
}

TEST(PolSolidCutter, ADoorCutMarksTheWallNotTheFloor) {
  TkvPolSolidMesh room, door;
  KvTestBox(room, {0, 0, 0}, {10, 10, 3});
  // In the corner: its side y = 0 lies in the room's wall, its bottom in the floor.
  KvTestBox(door, {9.5, 0, 0}, {10.5, 1, 2});
  door.VerticalOpening = true;
  TkvPolSolidCutter cutter(room);
  ASSERT_TRUE(cutter.CutOpening(door));
  EXPECT_TRUE(room.AperturePending);
  double floorMarked = 0, wallMarked = 0, sideMarked = 0;
  for (TkvTriangle* t : room.Triangles().Items()) {
    if (t->Type() != KvPolApertureType) continue;
    const TPoint3 n = t->GetNormal();
    // Outward normals tell the sides apart: down is the floor, -Y the wall y = 0, +X the wall x =
    // 10. The door overlaps them by 0.5 x 2 and 1 x 2 on the walls.
    if (n.Z < -0.999) floorMarked += KvTestArea(t);
    if (n.Y < -0.999) wallMarked += KvTestArea(t);
    if (n.X > 0.999) sideMarked += KvTestArea(t);
  }
  EXPECT_EQ(floorMarked, 0);
  EXPECT_NEAR(wallMarked, 0.5 * 2, 1e-9);
  EXPECT_NEAR(sideMarked, 1 * 2, 1e-9);
  const int before = room.Triangles().Count();
  cutter.RemoveApertureTriangles();
  EXPECT_FALSE(room.AperturePending);
  EXPECT_LT(room.Triangles().Count(), before);
  for (TkvTriangle* t : room.Triangles().Items()) EXPECT_NE(t->Type(), KvPolApertureType);
}

TEST(PolSolidCutter, RemovesApertureTrianglesOnlyWhenPending) {
  TkvPolSolidMesh room;
  KvTestBox(room, {0, 0, 0}, {1, 1, 1});
  // Marked by hand while AperturePending is unset, so the removal must pass it over and keep the
  // box's 12 triangles.
  room.Triangles()[0]->SetType(KvPolApertureType);
  TkvPolSolidCutter(room).RemoveApertureTriangles();
  EXPECT_EQ(room.Triangles().Count(), 12);
  EXPECT_EQ(room.Triangles()[0]->Type(), KvPolApertureType);
}

TEST(PolSolidCutter, BuildsFacesAfterASubtractionAndPurges) {
  TkvPolSolidMesh room, volume;
  KvTestBox(room, {0, 0, 0}, {10, 10, 3});
  KvTestBox(volume, {8, 2, 0.5}, {12, 4, 2.5});
  TkvPolSolidCutter cutter(room);
  cutter.Subtract(volume);
  cutter.BuildFaces();
  // Six room sides, the wall with a hole, and the pit's five.
  EXPECT_EQ(room.Faces.size(), 11u);
  EXPECT_NEAR(KvTestVolume(room.Triangles()), 292, 1e-6);
  for (TkvTriangle* t : room.Triangles().Items()) EXPECT_NE(static_cast<TkvPolTriangle*>(t)->GetFace(), nullptr);
  // A vertex that no triangle uses any longer must be gone from the list after BuildFaces.
  for (TkvVertex* v : room.Vertices().Items()) EXPECT_GT(v->UseCount, 0);
}

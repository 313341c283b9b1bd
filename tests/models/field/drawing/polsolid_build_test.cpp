// Every kind of drawing object builds its solid from its outline and heights: volumes
// closed and outward, strips and plates of the right size, the kinds' colours; the fire
// plane's solid with its fire point and owner; building away from the main thread.

#include "kv_polmap_testutil.h"
#include "models/field/drawing/kv_polbodies.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polsolid.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/modeller/kv_modeller_meshes.h"
#include "support/kv_test_errors.h"

#include "graphics/engine/kv_pens.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <utility>

namespace polsolid_build_test {

using kvpoltest::Rect;

// Builds solids from drawing objects and measures their meshes against expected figures. GetSolid
// supplies a solid and PrepareSolid then fills it, so the calls come in that order. The
// parameterised test runs this for each TKindCase, and the shape picks the checks: volume and
// paired edges for Closed, area and upright triangles for Strip, area and upward normals for
// Plate. The remaining tests cover the opening flag, a failing script, the fire point, a change of
// owner and building on a second thread.
enum TShape { Closed, Strip, Plate };

// Measure depends on Outline and Height and has to be worked out again when either changes: the L
// outline of 18 at height 3 makes 54.
struct TKindCase {
  const char* Key;
  std::vector<TPoint3> Outline;
  double Height;  // of the volume, strip or vertical ventilation
  TShape Shape;
  double Measure;  // the volume of a closed solid, the area of a strip or plate
  quint32 Brush;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TKindCase; failures then print the key.
void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.Key; }

// The area is 6 by 2 plus 2 by 3. The inner corner at (2, 2) makes the outline concave, so filling
// its convex hull would give too much.
const std::vector<TPoint3> KLShape = {{0, 0, 1}, {6, 0, 1}, {6, 2, 1}, {2, 2, 1}, {2, 5, 1}, {0, 5, 1}};  // 18 m²
// Two segments of 3 and 4, left open; the strip is 7 × 2 = 14 for the wall and 7 × 0.5 = 3.5 for
// the ventilation.
const std::vector<TPoint3> KPolyline = {{0, 0, 0.5}, {3, 0, 0.5}, {3, 4, 0.5}};                        // 7 m long

// Directed edges by their two vertices, and how often each is used.
std::map<std::pair<const TkvVertex*, const TkvVertex*>, int> DirectedEdges(const TkvTriangleList& triangles) {
  // The keys are vertex addresses, not coordinates. Triangles that meet must therefore share
  // vertex objects; two vertices at one place would count as different and leave a closed solid's
  // edges unpaired.
  std::map<std::pair<const TkvVertex*, const TkvVertex*>, int> edges;
  for (const TkvTriangle* t : triangles.Items())
    for (int k = 0; k < 3; ++k) ++edges[{t->Vertex(k), t->Vertex((k + 1) % 3)}];
  return edges;
}

class PolSolidObjects : public kvpoltest::PolDrawing {
protected:
  // The fire plane is fetched from the map after creation instead of coming from Add, and gets its
  // outline only then.
  TkvPolFirePlane* NewFirePlane(const std::vector<TPoint3>& outline) {
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolFirePlane");
    Map->CreateObject(desc);
    TkvPolFirePlane* plane = Map->GetFirePlane();
    plane->SetOutline(outline, 1);
    return plane;
  }
};

class PolSolidBuild : public PolSolidObjects, public ::testing::WithParamInterface<TKindCase> {
protected:
  // The casts pick out the kinds with a height setter of their own; for the others the height goes
  // in through Add alone.
  TkvPolDBGItem* AddKind(const TKindCase& c) {
    if (std::string(c.Key) == "PolFirePlane") return NewFirePlane(c.Outline);
    TkvPolDBGItem* row = Add(c.Key, c.Outline, c.Height);
    if (auto* wall = dynamic_cast<TkvPolWall*>(row)) wall->SetHeight(c.Height);
    if (auto* vent = dynamic_cast<TkvPolVentilation*>(row)) vent->SetVerticalHeight(c.Height);
    return row;
  }
};

TEST_P(PolSolidBuild, SolidOfTheOutlineAndHeight) {
  const TKindCase& c = GetParam();
  TkvPolDBGItem* row = AddKind(c);
  ASSERT_NE(row, nullptr);
  TkvPolOwnedSolidObject* solid = row->GetSolid();
  // The true lets the object's script take part in the build; with false the script is left out,
  // as the script test below shows.
  row->PrepareSolid(solid, true);
  const TkvTriangleList& triangles = solid->Mesh().Triangles();
  ASSERT_GT(triangles.Count(), 0);

  const auto edges = DirectedEdges(triangles);
  double area = 0;
  for (TkvTriangle* t : triangles.Items()) area += KvTestArea(t);
  for (const auto& [edge, uses] : edges) {
    // Neighbouring triangles wound alike run along their shared edge in opposite directions, so a
    // repeated direction means a flipped triangle or an edge with too many triangles.
    EXPECT_EQ(uses, 1) << "an edge used twice the same way";
    // Closed: every edge also the other way; otherwise the border has edges used once.
    if (c.Shape == Closed) {
      // Together with the single use above, this gives every edge exactly two triangles, which
      // leaves no gap in the surface.
      EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
    }
  }
  switch (c.Shape) {
  case Closed: EXPECT_NEAR(KvTestVolume(triangles), c.Measure, 1e-6); break;
  case Strip:
    // The area counts one side only: 7 m by 2 m is 14, not 28.
    EXPECT_NEAR(area, c.Measure, 1e-6);
    for (TkvTriangle* t : triangles.Items()) EXPECT_NEAR(t->GetNormal().Z, 0, 1e-9);
    break;
  case Plate:
    // A plate's height does not enter its area: the horizontal wall has height 2 and still
    // measures 18, like the section with height 0.
    EXPECT_NEAR(area, c.Measure, 1e-6);
    for (TkvTriangle* t : triangles.Items()) EXPECT_NEAR(t->GetNormal().Z, 1, 1e-9) << "planes face up";
    break;
  }
  ASSERT_NE(solid->GetBrush(), nullptr);
  EXPECT_EQ(solid->GetBrush()->GetColor(), c.Brush);
  EXPECT_EQ(solid->GetBrush()->GetAlpha(), 70);
}

// The key also becomes the test's name, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PolSolidBuild,
    ::testing::Values(TKindCase{"PolRoom", KLShape, 3, Closed, 54, 0xC0C0C0},
                      TKindCase{"PolRemVolume", Rect(1, 1, 3, 4, 0.2), 1.5, Closed, 9, 0xC0C0C0},
                      TKindCase{"PolEmbrasure", Rect(0, 0, 1, 0.2), 2, Closed, 0.4, 0xC0C0C0},
                      TKindCase{"PolWallVert", KPolyline, 2, Strip, 14, 0xC0C0C0},
                      TKindCase{"PolWallHoriz", KLShape, 2, Plate, 18, 0xC0C0C0},
                      TKindCase{"PolVentVert", KPolyline, 0.5, Strip, 3.5, 0xFF9B9B},
                      TKindCase{"PolVentHoriz", Rect(0, 0, 2, 1.5, 2.8), 0.3, Plate, 3, 0xFF9B9B},
                      TKindCase{"PolPlot", KLShape, 0, Plate, 18, 0xFF0000},
                      TKindCase{"PolFirePlane", Rect(0, 0, 2, 2, 0.7), 0, Plate, 4, 0x0000FF}),
    [](const auto& info) { return std::string(info.param.Key); });

TEST_F(PolSolidObjects, VolumesHaveAWhitePenAndAnOpeningsSolidStandsAsTheOpening) {
  auto* opening = static_cast<TkvPolEmbrasure*>(Add("PolEmbrasure", Rect(0, 0, 1, 0.2), 2));
  for (bool vertical : {false, true}) {
    opening->SetVertical(vertical);
    TkvPolOwnedSolidObject* solid = opening->GetSolid();
    solid->SetVerticalOpening(!vertical);  // a solid that missed the change
    // The solid holds the opposite flag in both passes, so a build that did not copy the opening's
    // own flag would fail each time.
    opening->PrepareSolid(solid, false);
    EXPECT_EQ(solid->GetVerticalOpening(), vertical);
    EXPECT_EQ(solid->GetPenColor(), 0xFFFFFFu);
  }
}

TEST_F(PolSolidObjects, TheObjectsScriptDrivesTheSolidAndItsErrorRaises) {
  TkvPolDBGItem* room = Add("PolRoom", Rect(0, 0, 4, 5), 3);
  // The bad text is accepted here; it fails only when a build runs the script.
  room->SetBuild3DScript(QStringLiteral("no such command"));
  TkvPolOwnedSolidObject* solid = room->GetSolid();
  room->PrepareSolid(solid, false);
  // 4 by 5 by 3 is 60, the plain build from outline and height.
  EXPECT_NEAR(KvTestVolume(solid->Mesh().Triangles()), 60, 1e-6) << "without the script";
  const QString error = kvtest::ErrorOf([&] { room->PrepareSolid(solid, true); });
  EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка генерации 3D объекта на основе 2D модели: "))) << error.toStdString();
  EXPECT_EQ(solid->Mesh().CommandText, QStringLiteral("no such command"));
  // The solid held the 60 m³ mesh from the build before, so the failed build must empty it and not
  // leave the old triangles.
  EXPECT_TRUE(solid->IsEmpty());
}

TEST_F(PolSolidObjects, FirePlaneSolidTakesTheFirePointAtThePlanesLevel) {
  TkvPolFirePlane* plane = NewFirePlane(Rect(0, 0, 4, 4, 1.25));
  // The point's own Z is 0 and the outline lies at 1.25, so the Z checked after the build shows
  // that the level comes from the plane. X and Y are there as soon as GetSolid returns.
  plane->FirePoint = TPoint3(1, 2, 0);
  auto* solid = dynamic_cast<TkvPolFirePlaneSolidObject*>(plane->GetSolid());
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->FirePoint.X, 1);
  EXPECT_EQ(solid->FirePoint.Y, 2);
  plane->PrepareSolid(solid, false);
  EXPECT_EQ(solid->FirePoint.X, 1);
  EXPECT_EQ(solid->FirePoint.Y, 2);
  EXPECT_EQ(solid->FirePoint.Z, 1.25);
  EXPECT_EQ(solid->GetOwnerItem(), plane);
}

TEST_F(PolSolidObjects, AFirePlaneSolidMovesToANewOwnerAndItsEndClearsTheOwner) {
  TkvPolFirePlane* plane = NewFirePlane(Rect(0, 0, 1, 1));
  TkvPolDBGItem* room = Add("PolRoom", Rect(0, 0, 4, 5), 3);
  TkvPolOwnedSolidObject* solid = plane->GetSolid();
  // The move has to update both sides: the plane lets go of the solid and the room takes it,
  // otherwise two objects would point at one solid.
  solid->SetOwnerItem(room);
  EXPECT_EQ(plane->CurrentSolid(), nullptr);
  EXPECT_EQ(room->CurrentSolid(), solid);
  EXPECT_EQ(solid->GetOwnerItem(), room);
  TkvGraphicObject::Free(solid);
  // Without this reset the room would keep a pointer to a freed solid.
  EXPECT_EQ(room->CurrentSolid(), nullptr);
}

// The build's workers make solids: no scene, no history, another thread.
TEST_F(PolSolidObjects, BuildsOnAWorkerThread) {
  TkvPolDBGItem* room = Add("PolRoom", KLShape, 3);
  TkvPolDBGItem* plot = Add("PolPlot", Rect(0, 0, 2, 2, 1.5));
  // Both solids are obtained on the main thread, and only the filling happens on the worker.
  TkvPolOwnedSolidObject* roomSolid = room->GetSolid();
  TkvPolOwnedSolidObject* plotSolid = plot->GetSolid();
  std::thread worker([&] {
    room->PrepareSolid(roomSolid, true);
    plot->PrepareSolid(plotSolid, true);
  });
  // The worker captured these locals by reference and writes to the solids, so it must finish
  // before the checks read them.
  worker.join();
  EXPECT_NEAR(KvTestVolume(roomSolid->Mesh().Triangles()), 54, 1e-6);
  EXPECT_FALSE(plotSolid->IsEmpty());
  EXPECT_EQ(roomSolid->GetScene(), nullptr);
}

}  // namespace polsolid_build_test

// The fire plane: one per drawing, the flame height following the user's moves (above the
// room, or by the distance moved without one), linking to a room lifting it to the stored
// height, and its outline restored from stored triangles.

#include "kv_polmap_testutil.h"
#include "kv_polrooms_testutil.h"
#include "graphics/objects/solids/kv_solidprims.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polmodellink.h"
#include "platform/sysutils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace polfireplane_test {

using kvpoltest::Rect;

// The calculation's side: the flame height in memory, every change counted.
class TFakeModel : public IkvPolModelLink {
public:
  kvDouble GetFlameHeight() const override { return Flame; }
  void SetFlameHeight(const kvDouble& value) override {
    // Setting the same height again is not a change, so it is not counted.
    if (value == Flame) return;
    Flame = value;
    ++Changes;
  }
  kvInt GetVersion() const override { return 1; }
  kvDouble GetDrawingScale() const override { return 1.0; }

  kvDouble Flame;
  int Changes = 0;
};

class PolFirePlane : public kvpoltest::PolDrawing {
protected:
  // Replaces the base fixture's drawing with one linked to the fake model. The model is a member
  // of this class, so it is already constructed when its address is passed.
  PolFirePlane() { Map.reset(KvNewGraphic<TkvPolMap>(&Model, QStringLiteral("sh_test"))); }

  // The plane is made through the drawing's own creation path and then read back from it. The
  // check is EXPECT because ASSERT cannot be used in a function that returns a value; hence the
  // null test after it. An empty outline leaves the new plane without points.
  TkvPolFirePlane* NewPlane(const std::vector<TPoint3>& outline) {
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolFirePlane");
    Map->CreateObject(desc);
    TkvPolFirePlane* plane = Map->GetFirePlane();
    EXPECT_NE(plane, nullptr);
    if (plane && !outline.empty()) plane->SetOutline(outline, 1);
    return plane;
  }
  TkvPolRoom* NewRoom(double level) {
    return static_cast<TkvPolRoom*>(Add("PolRoom", Rect(0, 0, 10, 10, level), 3));
  }
  // What the editor does when the user drags the plane up or down.
  static void UserMoves(TkvPolFirePlane* plane, double dz) { plane->GetGraphic()->GetPoints()->Offset(TPoint3(0, 0, dz)); }
  int FirePlaneGraphics() const {
    int count = 0;
    for (int i = 0; i < Map->GetFirePlaneLayer()->GetChildCount(); ++i)
      if (dynamic_cast<TkvPolFirePlaneGraphic*>(Map->GetFirePlaneLayer()->GetChild(i))) ++count;
    return count;
  }

  TFakeModel Model;
};

TEST_F(PolFirePlane, ANewPlaneReplacesTheOldAndTheModelMustBeRebuilt) {
  TkvPolFirePlane* first = NewPlane(Rect(1, 1, 2, 2));
  // Lowers the rebuild flag, so that finding it raised later can only come from the second plane.
  Map->Invalidate3D(false);
  ASSERT_FALSE(Map->GetRebuild3D());
  TkvPolFirePlane* second = NewPlane(Rect(3, 3, 4, 4));
  EXPECT_NE(second, first);
  EXPECT_EQ(Map->GetFirePlane(), second);
  EXPECT_TRUE(Map->GetRebuild3D());
  // The replaced plane's graphic must have left the layer too, not just the drawing's pointer to
  // it.
  EXPECT_EQ(FirePlaneGraphics(), 1);

  EXPECT_EQ(second->GetName(), QString());
  // The plane takes no name: setting one has no effect, and the display name is fixed.
  second->SetName(QStringLiteral("Очаг"));
  EXPECT_EQ(second->GetName(), QString());
  EXPECT_EQ(second->GetDisplayName(), QStringLiteral("Плоскость пожара"));

  second->FirePointVertexID = QStringLiteral("v");
  (void)second->GetID();
  // Clearing the plane's id also clears the vertex id kept for its fire point.
  second->ClearID();
  EXPECT_TRUE(second->FirePointVertexID.isEmpty());
}

TEST_F(PolFirePlane, WithoutADrawingNothingIsMade) {
  try {
    TkvPolFirePlane plane(nullptr);
    // Reached only if the constructor did not throw.
    FAIL() << "made without a drawing";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Плоскость пожара должна принадлежать чертежу"));
  }
  EXPECT_EQ(Map->GetFirePlane(), nullptr);
}

TEST_F(PolFirePlane, MovingARoomlessPlaneAddsTheDistanceRounded) {
  // The height is rounded to three decimals: 0.5 - 0.2004 = 0.2996 gives 0.3, and 0 - 0.0006 gives
  // -0.001, so it may go below zero. The fire point's z keeps the unrounded move.
  const struct {
    double flame, dz, expected;
  } cases[] = {{0.5, 0.25, 0.75}, {0.5, -0.2004, 0.3}, {0.0, -0.0006, -0.001}, {1.0, 0.12345678, 1.123}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dz);
    TkvPolFirePlane* plane = NewPlane(Rect(1, 1, 2, 2, 1.0));
    plane->FirePoint.Z = 1.0;
    // Set after the plane is made and directly in the field, so each case starts from exactly this
    // height.
    Model.Flame = c.flame;
    UserMoves(plane, c.dz);
    EXPECT_DOUBLE_EQ(Model.Flame.Value(), c.expected);
    EXPECT_DOUBLE_EQ(plane->FirePoint.Z, 1.0 + c.dz);
  }
}

// The height comes from the levels, not from adding the distance: the plane at 3.0 in a room at
// 2.5 gives 0.5.
TEST_F(PolFirePlane, InARoomTheHeightIsTheLevelAboveIt) {
  TkvPolRoom* room = NewRoom(2.5);
  TkvPolFirePlane* plane = NewPlane(Rect(1, 1, 2, 2, 2.5));
  Model.Flame = 0.0;
  plane->SetRoom(room, kvDouble());
  ASSERT_EQ(plane->GetRoom(), room);
  UserMoves(plane, 0.5);  // 3.0 in a room at 2.5
  EXPECT_DOUBLE_EQ(Model.Flame.Value(), 0.5);
  EXPECT_DOUBLE_EQ(plane->FirePoint.Z, 3.0);

  // while the drawing loads nothing follows
  Map->BeginLoadLock();
  // The points do move here, but under the load lock the stored height has to stay at 0.5.
  UserMoves(plane, 1.0);
  Map->EndLoadLock();
  EXPECT_DOUBLE_EQ(Model.Flame.Value(), 0.5);
}

// The level follows from the room and a height: 3.0 + 0.5 = 3.5 with the stored one. A height
// given explicitly wins, so 1.25 gives 4.25 and 0.75 gives 3.75. Neither is written back to the
// model, which still holds 0.5 at the end.
TEST_F(PolFirePlane, LinkingToARoomLiftsThePlaneToTheStoredHeight) {
  TkvPolRoom* room = NewRoom(3.0);
  TkvPolFirePlane* plane = NewPlane(Rect(1, 1, 2, 2, 0.0));
  Model.Flame = 0.5;
  ASSERT_TRUE(plane->GetRoomLink()->Link(room, true));
  EXPECT_DOUBLE_EQ(plane->GetLevel(), 3.5);
  EXPECT_DOUBLE_EQ(plane->FirePoint.Z, 3.5);
  EXPECT_DOUBLE_EQ(Model.Flame.Value(), 0.5);  // its own move leaves the height alone
  EXPECT_FALSE(plane->IsAdjusting());

  plane->SetHeightAboveRoom(1.25);
  EXPECT_DOUBLE_EQ(plane->GetLevel(), 4.25);
  EXPECT_DOUBLE_EQ(plane->FirePoint.Z, 4.25);
  // Without a room there is nothing to measure from, so the height passed is ignored and the plane
  // stays at 4.25.
  plane->SetRoom(nullptr, 1.0);
  EXPECT_EQ(plane->GetRoom(), nullptr);
  EXPECT_DOUBLE_EQ(plane->GetLevel(), 4.25);
  plane->SetRoom(room, 0.75);
  EXPECT_DOUBLE_EQ(plane->GetLevel(), 3.75);
  EXPECT_DOUBLE_EQ(Model.Flame.Value(), 0.5);
}

// Mend: dropping the 3D lists left the plane's triangle links naming the freed triangles,
// and the next save uploaded them.
TEST_F(PolFirePlane, ANewCollectionDropsTheTriangleLinks) {
  TkvPolFirePlane* plane = NewPlane(Rect(1, 1, 2, 2));
  TkvPolVertexTable* vertices = Map->GetVertexTable();
  TkvPolDBTriangle* triangle = Map->GetTriangleTable()->AddTriangle(
      vertices->AddVertex({0, 0, 0}, false), vertices->AddVertex({1, 0, 0}, false), vertices->AddVertex({0, 1, 0}, false), 3);
  plane->GetTriangleLinks()->AddTriangleLink(plane, triangle);
  ASSERT_EQ(plane->GetTriangleLinks()->Count(), 1);
  // Collecting the 2D data anew must drop the triangle link made above, while the vertex links are
  // filled again, one for each of the rectangle's four corners.
  Map->Collect2DData();
  EXPECT_EQ(plane->GetTriangleLinks()->Count(), 0);
  EXPECT_EQ(plane->GetVertexLinks()->Count(), 4);
}

class PolFirePlaneOutline : public PolFirePlane {
protected:
  TkvVertex* V(double x, double y, double z) {
    auto* v = new TkvVertex();
    v->SetPoint(TPoint3(x, y, z));
    Vertices.emplace_back(v);
    return v;
  }
  TkvTriangle* T(TkvVertex* a, TkvVertex* b, TkvVertex* c) {
    auto* t = new TkvTriangle();
    t->SetVertices(a, b, c);
    Triangles.emplace_back(t);
    return t;
  }
  std::vector<TPoint3> Outline(TkvPolFirePlane* plane) {
    return plane->GetGraphic()->GetPoints()->GetValues();
  }
  // Triangles refer to the vertices, so they go first. Left to the default order, the members
  // would be destroyed in reverse of their declaration, vertices first.
  ~PolFirePlaneOutline() override {
    Triangles.clear();
    Vertices.clear();
  }
  std::vector<std::unique_ptr<TkvTriangle>> Triangles;
  std::vector<std::unique_ptr<TkvVertex>> Vertices;
};

TEST_F(PolFirePlaneOutline, OneTriangleIsTheOutlineManyGiveTheirBoundary) {
  TkvPolFirePlane* plane = NewPlane({});
  plane->SetOutlineFromTriangles({}, 1.0);
  EXPECT_TRUE(Outline(plane).empty());
  // The second argument is added to each vertex's own z, so a slope survives: 0.5 becomes 1.5.
  plane->SetOutlineFromTriangles({T(V(0, 0, 0), V(2, 0, 0.5), V(0, 3, 0))}, 1.0);
  EXPECT_EQ(Outline(plane), (std::vector<TPoint3>{{0, 0, 1}, {2, 0, 1.5}, {0, 3, 1}}));

  // two triangles of a square, and a third lying inside it: the square's four corners
  TkvPolFirePlane* other = NewPlane({});
  TkvVertex* a = V(0, 0, 0);
  TkvVertex* b = V(4, 0, 0);
  TkvVertex* c = V(4, 4, 0);
  TkvVertex* d = V(0, 4, 0);
  // The edge from a to c belongs to two triangles and drops out, and the small triangle lies
  // wholly inside, so neither adds to the boundary.
  other->SetOutlineFromTriangles({T(a, b, c), T(a, c, d), T(V(1, 1, 0), V(2, 1, 0), V(1, 2, 0))}, 2.0);
  std::vector<TPoint3> outline = Outline(other);
  ASSERT_EQ(outline.size(), 4u);
  // Each corner is looked up on its own, because neither the starting corner nor the direction of
  // the boundary is fixed.
  for (const TPoint3& corner : std::vector<TPoint3>{{0, 0, 2}, {4, 0, 2}, {4, 4, 2}, {0, 4, 2}})
    EXPECT_NE(std::find(outline.begin(), outline.end(), corner), outline.end()) << corner.X << "," << corner.Y;
  // The area, 4 x 4 = 16, also shows that the corners are joined in order round the square; a
  // crossed outline would give another value.
  EXPECT_DOUBLE_EQ(other->GetArea(), 16.0);
}

}  // namespace polfireplane_test

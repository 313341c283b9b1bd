/*
 * Drives the vertex handles of a drawn outline with simulated mouse and key events, then checks
 * which drops are accepted and what the object's Z properties show and change. In the handle tests
 * an outline is added under the scene's model and selected, which gives it handles in the scene's
 * container. Mouse events then go to that container, and the result is read from three places: the
 * captured handle, the vertex coordinates and a global beep counter. The property test uses a
 * separate fixture with a map and floors.
 */
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_propmodel.h"
#include "graphics/engine/kv_stdprops.h"
#include "models/field/drawing/kv_polhandles.h"
#include "support/kv_test_errors.h"

#include "kv_polmap_testutil.h"
#include "kv_test_scenes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kv_polhandles_test {

using kvtest::ErrorOf;

// An outline with the field model's vertex handles.
class TPolOutline : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  // Mode is read at the moment the handles are created, so it has to be set before the outline is
  // selected.
  void CreateHandles(TKvHandleContainer* container) override { KvPolCreateVertexHandles(this, container, Mode); }
  int Mode = 1;
};

// Global so that the beep hook can be a lambda without captures; SetUp resets it for each test.
int GBeeps = 0;

// 800 × 400 pixels over 8 × 4 m around the origin: a handle marker is 0.1 m wide.
class PolVertexHandle : public ::testing::Test {
protected:
  void SetUp() override {
    GBeeps = 0;
    KvSetHandleBeep([] { ++GBeeps; });
    Scene.SetDC(&Surface);
    Scene.SetViewportSize(800, 400);
    Scene.SetExtents2D(8, 4);
    Model = KvNewGraphic<TkvGraphicObject>();
    Scene.SetModelObject(Model);
  }
  // The scene lets go of the model before it is freed, so it never holds a pointer to a deleted
  // object.
  void TearDown() override {
    Scene.SetModelObject(nullptr);
    TkvGraphicObject::Free(Model);
    KvSetHandleBeep(nullptr);
  }
  TPolOutline* AddOutline(const std::vector<TPoint3>& points, int mode = 1) {
    auto* object = KvNewGraphic<TPolOutline>(Model);
    Model->InsertChild(object);
    object->Mode = mode;
    object->SetOption(goClosed, true);
    for (const TPoint3& p : points) object->GetPoints()->AddPoint(p);
    return object;
  }
  TKvHandleContainer* Handles() { return Scene.GetHandles(); }
  // What the scene window passes on: the scene point under the mouse (z 0 in the plan).
  void MoveTo(double x, double y) {
    Handles()->ScenePoint = TPoint3(x, y, 0);
    Handles()->MouseMove();
  }
  // One full click at a point. Capture outlasts the button release, so a drag takes two clicks:
  // the first picks the handle up, the second tries to drop it.
  void Click(double x, double y) {
    MoveTo(x, y);
    Handles()->Button = mbLeft;
    Handles()->MouseDown();
    Handles()->MouseUp();
  }

  kvscenetest::TestSurface Surface;
  kvscenetest::RecordingScene Scene;
  TkvGraphicObject* Model = nullptr;
};

// The corner (2, 0) of the rectangle (0, 0)-(2, 1) is dragged to a spot and dropped there;
// another object has a corner at (3, 0).
struct TDropCase {
  const char* Name;
  double X, Y;
  // True when the drop ends the capture without a beep; false when it beeps once and the handle
  // stays captured.
  bool Taken;
};

// The offsets lie on both sides of the 0.001 tolerance: (0.0005, -0.0005) is about 0.0007 away and
// is refused, while 0.002 along one axis is accepted. Only corners of the same outline block a
// drop, and the dragged vertex does not block itself.
const TDropCase kDropCases[] = {
    {"onto another corner", 0, 0, false},
    {"half a millimetre from another corner", 0.0005, -0.0005, false},
    {"two millimetres from another corner", 0.002, 0, true},
    {"two millimetres from another corner in y", 0, 0.002, true},
    {"back onto its own start", 2, 0, true},
    {"onto a corner of another object", 3, 0, true},
    {"onto the next corner", 2, 1, false},
};

TEST_F(PolVertexHandle, DropNearAnotherPointOfItsObjectIsRefusedAndStaysCaptured) {
  // on a floor above 0 too: the plan's z is not the vertex's; and with and without live edit
  for (double z : {0.0, 3.0})
    for (int mode : {1, 0})
      for (const TDropCase& c : kDropCases) {
        SCOPED_TRACE(testing::Message() << c.Name << ", z " << z << ", mode " << mode);
        TPolOutline* rect = AddOutline({{0, 0, z}, {2, 0, z}, {2, 1, z}, {0, 1, z}}, mode);
        TPolOutline* other = AddOutline({{3, 0, z}, {4, 0, z}, {4, 1, z}});
        rect->SetSelected(true);
        // SetUp runs once for the whole test, not for each round of the loops, so the count is
        // cleared here.
        GBeeps = 0;
        Click(2, 0);
        auto* handle = dynamic_cast<TkvPolVertexHandle*>(Handles()->GetCapturedHandle());
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->GetTolerance(), 0.001);
        MoveTo(1, 0.5);  // away first, so that a drop back home is a real move
        Click(c.X, c.Y);
        EXPECT_EQ(Handles()->GetCapturedHandle() == nullptr, c.Taken);
        EXPECT_EQ(GBeeps, c.Taken ? 0 : 1);
        if (c.Taken) {
          // Index 1 is the corner that started at (2, 0). Mouse points carry z 0, so a result at z
          // 3 shows that the vertex kept its own height.
          EXPECT_TRUE(rect->GetPoint(1)->GetPoint().SameValue(TPoint3(c.X, c.Y, z), 1e-9));
        } else {
          // placed elsewhere, the same handle is taken
          Click(1.5, -0.5);
          EXPECT_EQ(Handles()->GetCapturedHandle(), nullptr);
          EXPECT_TRUE(rect->GetPoint(1)->GetPoint().SameValue(TPoint3(1.5, -0.5, z), 1e-9));
          // Still the one beep from the refusal; the accepted drop adds none.
          EXPECT_EQ(GBeeps, 1);
        }
        // Both outlines go at the end of a round, so the next one starts without leftover corners
        // or handles.
        rect->SetSelected(false);
        TkvGraphicObject::Free(rect);
        TkvGraphicObject::Free(other);
      }
}

TEST_F(PolVertexHandle, EscapeAfterARefusalPutsTheVertexBack) {
  TPolOutline* rect = AddOutline({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
  rect->SetSelected(true);
  Click(2, 0);
  Click(0, 0);
  ASSERT_NE(Handles()->GetCapturedHandle(), nullptr);
  // Key 27 is Escape. The refused drop at (0, 0) left the handle captured, so there is still a
  // drag to cancel, and the vertex must return exactly to (2, 0, 0).
  Handles()->Key = 27;
  Handles()->KeyDown();
  EXPECT_EQ(Handles()->GetCapturedHandle(), nullptr);
  EXPECT_EQ(rect->GetPoint(1)->GetPoint(), TPoint3(2, 0, 0));
}

TEST_F(PolVertexHandle, OneHandlePerVertexAndNoneWithoutObject) {
  TPolOutline* rect = AddOutline({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}});
  rect->SetSelected(true);
  ASSERT_EQ(Handles()->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    auto* handle = dynamic_cast<TkvPolVertexHandle*>(Handles()->Handle(i));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetVertex(), rect->GetPoint(i));
    EXPECT_TRUE(handle->GetFollowCursor());
  }
  // This handle is given the container but no object, so asking whether it can be captured must
  // raise the error.
  auto* loose = KvNewGraphic<TkvPolVertexHandle>(Handles());
  EXPECT_EQ(ErrorOf([&] { (void)loose->CanCapture(); }), QStringLiteral("Ручка не связана с объектом."));
}

class PolZProperties : public kvpoltest::PolDrawing {};

TEST_F(PolZProperties, LevelLevelAboveFloorAndHeightInTheObjectGroup) {
  auto* floor = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
  floor->SetLevel(3);
  // The floor at level 3 is made current before the objects are added. The room lies at z 4, hence
  // the expected height above the layer of 4 - 3 = 1.
  Map->GetFloors()->SetCurrent(floor);
  TkvPolDBGItem* room = Add("PolRoom", {{0, 0, 4}, {2, 0, 4}, {2, 1, 4}}, 2.5);
  TkvPolDBGItem* wall = Add("PolWallHoriz", {{0, 0, 4}, {2, 0, 4}});
  TkvPropertySet set;
  KvPolAddZProperties(room, &set);
  ASSERT_EQ(set.GetCount(), 3);
  const char* keys[] = {"pol_z", "pol_ul_z", "pol_height"};
  const char* captions[] = {"Уровень Z", "Z над слоем", "Высота"};
  for (int i = 0; i < 3; ++i) {
    const KVG_PROP* info = set.GetProperty(i)->GetPropInfo();
    EXPECT_STREQ(info->Key, keys[i]);
    EXPECT_STREQ(info->Caption, captions[i]);
    EXPECT_STREQ(info->Group->Caption, "Свойства объекта");
  }
  auto value = [&](const char* key) { return static_cast<TkvDoubleProperty*>(set.FindByKey(key))->GetDouble(); };
  EXPECT_DOUBLE_EQ(value("pol_z"), 4);
  EXPECT_DOUBLE_EQ(value("pol_ul_z"), 1);
  EXPECT_DOUBLE_EQ(value("pol_height"), 2.5);
  // Editing the height above the layer moves the object itself: 3 + 0.5 gives level 3.5.
  set.FindByKey(QStringLiteral("pol_ul_z"))->SetValueText(QStringLiteral("0.5"));
  EXPECT_DOUBLE_EQ(room->GetLevel(), 3.5);
  set.FindByKey(QStringLiteral("pol_height"))->SetValueText(QStringLiteral("4"));
  EXPECT_DOUBLE_EQ(static_cast<TkvPolVolume*>(room)->GetHeight(), 4);
  // not a volume: no height
  TkvPropertySet wallSet;
  KvPolAddZProperties(wall, &wallSet);
  EXPECT_EQ(wallSet.GetCount(), 2);
  EXPECT_EQ(wallSet.FindByKey(QStringLiteral("pol_height")), nullptr);
}

}  // namespace kv_polhandles_test

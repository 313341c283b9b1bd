/*
 * Checks how a scene selects, picks and follows the mouse, using small drawings of filled
 * rectangles on recording or raster scenes. An object's selected flag and the scene's selection
 * list are two views of one state: a change made through either reaches the other and is reported
 * to the registered clients. Picking is tried along two paths, by hit-testing drawn pixels and
 * through a selector object that judges candidates from the topmost down. Much of the rest
 * concerns lifetime: who frees the selection, selector and cursor, and what remains when an
 * object, the scene or one of these helpers is destroyed first.
 */
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_scenecursor.h"
#include "graphics/engine/kv_sceneinput.h"
#include "graphics/engine/kv_sceneselection.h"
#include "support/kv_test_errors.h"

#include "kv_test_scenes.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace kv_sceneselection_test {

using kvscenetest::RasterScene;
using kvscenetest::RecordingScene;
using kvscenetest::TestSurface;
using kvtest::ErrorOf;

// A filled outline through its points.
class TArea : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;

protected:
  // The interior is filled, not just outlined, so the pixel picks below can hit a point well
  // inside the area.
  void DoDraw(TkvScene* scene) override {
    scene->SetBrushColorOpaque(0x00FF00);
    scene->FillPointList(GetPoints()->ToPointList());
  }
};

// Logs only the kind of each notification, not its object, so tests can compare the exact sequence
// and notice a repeated or missing call.
class Client : public IkvSelectionNotification {
public:
  void SelectionAttached(TkvSceneSelection*) override { Log << QStringLiteral("attached"); }
  void SelectionDetached(TkvSceneSelection*) override { Log << QStringLiteral("detached"); }
  void ObjectSelected(TkvGraphicObject*) override { Log << QStringLiteral("selected"); }
  void SelectionCleared() override { Log << QStringLiteral("cleared"); }
  void ObjectDeselected(TkvGraphicObject*) override { Log << QStringLiteral("deselected"); }
  QStringList Log;
};

// Adds a rectangle whose corners run round from (x1, y1). Among siblings the one added later lies
// on top, and the picking tests depend on that order.
TArea* AddArea(TkvGraphicObject* parent, double x1, double y1, double x2, double y2) {
  auto* area = KvNewGraphic<TArea>(parent);
  parent->InsertChild(area);
  for (const TPoint3& p : {TPoint3(x1, y1, 0), TPoint3(x2, y1, 0), TPoint3(x2, y2, 0), TPoint3(x1, y2, 0)})
    area->GetPoints()->AddPoint(p);
  area->SetOption(goClosed, true);
  return area;
}

// 800 × 400 pixels showing (-20, -10) .. (20, 10): 20 pixels per unit.
class SelectionFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The density is fixed so that nothing derived from it varies with the screen of the machine
    // running the tests.
    SetScreenPixelsPerInchY(96);
    Scene = std::make_unique<RecordingScene>();
    Scene->SetDC(&Surface);
    Scene->SetViewportSize(800, 400);
    Scene->SetExtents2D(40, 20);
    Model = KvNewGraphic<TkvGraphicObject>();
    Model->SetSelectMode(3);  // as a drawing: selection goes to its children
    Scene->SetModelObject(Model);
  }
  // The model is not owned by the scene and has to be freed here. The scene goes first, while the
  // model it was given still exists.
  void TearDown() override {
    Scene.reset();
    TkvGraphicObject::Free(Model);
  }
  // Asks the scene on every call instead of keeping the pointer, because the selection object can
  // be replaced during a test.
  TkvSceneSelection* Sel() { return Scene->GetSelection(); }

  TestSurface Surface;
  std::unique_ptr<RecordingScene> Scene;
  TkvGraphicObject* Model = nullptr;
};

TEST_F(SelectionFixture, SelectTwiceListsOnceAndUnlistedDeselectIsSilent) {
  auto client = std::make_shared<Client>();
  Sel()->AddClient(client);
  Sel()->AddClient(client);
  EXPECT_EQ(Sel()->GetClientCount(), 1);
  // One reference is the test's own and one is held by the selection. A third would mean that the
  // second AddClient had registered the client again.
  EXPECT_EQ(client.use_count(), 2);
  TArea* a = AddArea(Model, 0, 0, 1, 1);
  TArea* b = AddArea(Model, 2, 2, 3, 3);
  Sel()->Select(a);  // runs the object's SetSelected, which comes back
  Sel()->Select(a);
  a->SetSelected(true);
  EXPECT_TRUE(a->GetSelected());
  EXPECT_EQ(Sel()->GetCount(), 1);
  Sel()->Deselect(b);
  // Three attempts to select the same object gave a single notification, and deselecting the
  // unlisted b gave none.
  EXPECT_EQ(client->Log, QStringList({"attached", "selected"}));
  a->SetSelected(false);
  EXPECT_EQ(Sel()->GetCount(), 0);
  EXPECT_EQ(client->Log.last(), QStringLiteral("deselected"));

  // The client hears "detached" and is then released, which brings the count back to the test's
  // own reference.
  Sel()->RemoveClient(client.get());
  EXPECT_EQ(client->Log.last(), QStringLiteral("detached"));
  EXPECT_EQ(client.use_count(), 1);
}

TEST_F(SelectionFixture, DisabledSelectionIsEmptyAndTakesNothing) {
  TArea* a = AddArea(Model, 0, 0, 1, 1);
  a->SetSelected(true);
  // Disabling empties the list and resets the objects' flags too. While disabled, neither Select
  // nor SetBand has any effect.
  Sel()->SetEnabled(false);
  EXPECT_EQ(Sel()->GetCount(), 0);
  EXPECT_FALSE(a->GetSelected());
  Sel()->Select(a);
  EXPECT_EQ(Sel()->GetCount(), 0);
  Sel()->SetBand(TRect2(0, 0, 5, 5));
  EXPECT_FALSE(Sel()->GetBandVisible());
}

TEST_F(SelectionFixture, CountersLeaveServiceObjectsOut) {
  struct Item {
    bool service;
    bool deletable;
    bool movable;
    bool rotatable;
  };
  // The last two rows are service objects. They are kept out of the object count (rows 1 and 2)
  // and the deletable count (row 1, though row 3 has the option as well). They still count as
  // movable (rows 1, 2 and 4) and rotatable (rows 1 and 3).
  const Item items[] = {
      {false, true, true, true}, {false, false, true, false}, {true, true, false, true}, {true, false, true, false}};
  for (const Item& it : items) {
    TArea* a = AddArea(Model, 0, 0, 1, 1);
    a->SetOption(goService, it.service);
    a->SetOption(goDeletable, it.deletable);
    a->SetOption(goMovable, it.movable);
    a->SetOption(goRotatable, it.rotatable);
    a->SetSelected(true);
  }
  EXPECT_EQ(Sel()->GetCount(), 4);
  EXPECT_EQ(Sel()->GetObjectCount(), 2);
  EXPECT_EQ(Sel()->GetDeletableCount(), 1);
  EXPECT_EQ(Sel()->GetMovableCount(), 3);
  EXPECT_EQ(Sel()->GetRotatableCount(), 2);
  std::vector<TkvGraphicObject*> movable;
  EXPECT_EQ(Sel()->CollectWithOption(movable, goMovable), 3);
  EXPECT_EQ(Sel()->CountWithOption(goService), 2);
  Sel()->GetItem(0)->SetSelected(false);  // the cache follows the change
  EXPECT_EQ(Sel()->GetObjectCount(), 1);
  EXPECT_EQ(Sel()->GetMovableCount(), 2);
  // Three objects remain, so the valid indices are 0 to 2 and 3 is the first one refused. The
  // message carries the offending index.
  EXPECT_EQ(ErrorOf([&] { Sel()->GetItem(3); }), Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {3}));
}

TEST_F(SelectionFixture, BandsSelectInBothDirections) {
  struct Case {
    TRect2 band;
    bool crossing;
    int selected;  // of the inner and the touched area
  };
  // Only the horizontal direction decides: a band drawn from right to left (X1 > X2) is crossing,
  // whichever way Y runs. The area 2..3 lies wholly inside the band 0..10 and is always taken. The
  // area 8..12 sticks out, so only a crossing band takes it.
  const Case cases[] = {
      {TRect2(0, 0, 10, 10), false, 1},
      {TRect2(10, 0, 0, 10), true, 2},
      {TRect2(10, 10, 0, 0), true, 2},
      {TRect2(0, 10, 10, 0), false, 1},
  };
  TArea* inner = AddArea(Model, 2, 2, 3, 3);
  TArea* touched = AddArea(Model, 8, 8, 12, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.band.X1 << "," << c.band.Y1 << " -> " << c.band.X2 << "," << c.band.Y2);
    // Finishing a band does not have to start from an empty selection, so the previous case is
    // cleared to keep the count meaningful.
    Sel()->Clear();
    Sel()->SetBand(c.band);
    EXPECT_TRUE(Sel()->GetBandVisible());
    EXPECT_EQ(Sel()->GetCrossing(), c.crossing);
    Sel()->FinishBand(false, nullptr);
    EXPECT_FALSE(Sel()->GetBandVisible());
    EXPECT_TRUE(inner->GetSelected());
    EXPECT_EQ(touched->GetSelected(), c.selected == 2);
    EXPECT_EQ(Sel()->GetCount(), c.selected);
  }
  // The last case left the inner area selected. This crossing band covers it, and the true flag
  // turns the same search into a deselection.
  Sel()->SetBand(TRect2(10, 0, 0, 10));
  Sel()->FinishBand(true, nullptr);  // deselects what the band takes
  EXPECT_EQ(Sel()->GetCount(), 0);
}

TEST_F(SelectionFixture, BandIsDrawnGreenDashedWhenCrossing) {
  struct Case {
    TRect2 band;
    QString fill;
    QString stipple;
  };
  // The crossing pattern 3333 has gaps, while ffff has all its bits set and gives an unbroken
  // line.
  for (const Case& c : {Case{TRect2(10, 0, 0, 10), "SetBrushColor 008000 70", "SetLineStipple 003333 1"},
                        Case{TRect2(0, 0, 10, 10), "SetBrushColor ff0000 70", "SetLineStipple 00ffff 1"}}) {
    Sel()->SetBand(c.band);
    Scene->ClearLog();
    Sel()->DrawBand();
    EXPECT_TRUE(Scene->Log.contains(c.fill)) << Scene->Log.join('\n').toStdString();
    EXPECT_TRUE(Scene->Log.contains(c.stipple));
    // The fill comes before the outline, so the border is drawn over it and stays visible.
    ASSERT_EQ(Scene->Primitives.size(), 2u);
    EXPECT_EQ(Scene->Primitives[0].Kind, kvpQuads);
    EXPECT_EQ(Scene->Primitives[1].Kind, kvpLineLoop);
    Sel()->HideBand();
  }
  Scene->ClearLog();
  Sel()->DrawBand();
  EXPECT_TRUE(Scene->Log.isEmpty());
}

TEST_F(SelectionFixture, SelectAllLooksIntoGroups) {
  TArea* a = AddArea(Model, 0, 0, 1, 1);
  auto* group = KvNewGraphic<TkvGraphicObject>(Model);
  Model->InsertChild(group);
  // With mode 3 the group passes selection on to its children: inGroup is taken and the group
  // itself is not. Mode 0 on the last area keeps it out altogether, which leaves two selected
  // objects.
  group->SetSelectMode(3);
  TArea* inGroup = AddArea(group, 2, 2, 3, 3);
  TArea* off = AddArea(Model, 4, 4, 5, 5);
  off->SetSelectMode(0);
  Scene->SelectAll(Model);
  EXPECT_TRUE(a->GetSelected());
  EXPECT_TRUE(inGroup->GetSelected());
  EXPECT_FALSE(group->GetSelected());
  EXPECT_FALSE(off->GetSelected());
  EXPECT_EQ(Sel()->GetCount(), 2);
  Scene->SelectAll(nullptr);
}

TEST_F(SelectionFixture, DestroyedObjectLeavesTheList) {
  auto client = std::make_shared<Client>();
  Sel()->AddClient(client);
  TArea* a = AddArea(Model, 0, 0, 1, 1);
  a->SetSelected(true);
  // Freeing a selected object takes it off the list and notifies the clients as an ordinary
  // deselection would, so no dangling pointer stays listed and the bounds become empty.
  TkvGraphicObject::Free(a);
  EXPECT_EQ(Sel()->GetCount(), 0);
  EXPECT_EQ(client->Log.last(), QStringLiteral("deselected"));
  EXPECT_TRUE(Sel()->GetBounds().Empty);
}

// The new selection takes over the listed objects (mend): a selected flag nobody lists
// could neither be cleared through the selection nor set again.
TEST_F(SelectionFixture, ReplacedOrDestroyedSelectionIsRenewed) {
  auto client = std::make_shared<Client>();
  TArea* a = AddArea(Model, 0, 0, 1, 1);
  a->SetSelected(true);
  TkvSceneSelection* first = Sel();
  first->AddClient(client);
  // The listed objects move to the new selection but the clients do not: this one is detached and
  // released. The pointer in first is dangling from here on and may only be forgotten.
  Scene->SetSelection(nullptr);  // a new default; the old one is destroyed
  EXPECT_NE(Sel(), nullptr);
  EXPECT_EQ(client->Log.last(), QStringLiteral("detached"));
  EXPECT_EQ(client.use_count(), 1);
  EXPECT_EQ(Sel()->GetCount(), 1);
  // Deleting the selection directly is allowed as well. The scene notices, and the next request
  // yields a working selection that again lists the object.
  delete Sel();
  ASSERT_NE(Sel(), nullptr);
  EXPECT_EQ(Sel()->GetScene(), Scene.get());
  EXPECT_EQ(Sel()->GetCount(), 1);
  Sel()->Clear();
  EXPECT_FALSE(a->GetSelected());
  // Clearing through the renewed selection leaves no handles in the scene either.
  EXPECT_EQ(Scene->GetHandles()->Count(), 0);
  EXPECT_EQ(ErrorOf([] { TkvSceneSelection s(nullptr); }), QStringLiteral("Объект выделения должен принадлежать сцене."));
}

// --- Picking by pixels

// Counts the hit-test brackets; may fail in the middle of the walk.
class PickScene : public RasterScene {
public:
  PickScene() : RasterScene(200, 100) {}
  // Counted before the base call, so Ended records every time the bracket is closed, whatever the
  // base class does afterwards.
  void EndHitTest(QByteArray& buffer) override {
    ++Ended;
    RasterScene::EndHitTest(buffer);
  }
  bool HitTestObject(QByteArray& buffer, TkvGraphicObject* object) override {
    if (Fail) throw std::runtime_error("no pixels");
    // Sampled during the hit test because the scene switches monochrome drawing off again before
    // PickObject returns.
    SawMonochrome = GetMonochrome();
    return RasterScene::HitTestObject(buffer, object);
  }
  int Ended = 0;
  bool Fail = false;
  bool SawMonochrome = false;
};

// 200 × 100 pixels showing 0 .. 20 × 0 .. 10: 10 pixels per unit.
class PickFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SetScreenPixelsPerInchY(96);
    Scene = std::make_unique<PickScene>();
    Scene->ZoomToRect(TPoint3(0, 0, 0), TPoint3(20, 10, 0));
    Model = KvNewGraphic<TkvGraphicObject>();
    Scene->SetModelObject(Model);
  }
  void TearDown() override {
    Scene.reset();
    TkvGraphicObject::Free(Model);
  }
  // The object under the scene point, with a 2-pixel aperture.
  TkvGraphicObject* PickAt(double x, double y) {
    QPoint p;
    const TPoint3 at(x, y, 0);
    Scene->SceneToScreen(&at, p);
    return Scene->PickObject(p.x() - 1, p.y() - 1, 2, 2, Model);
  }
  std::unique_ptr<PickScene> Scene;
  TkvGraphicObject* Model = nullptr;
};

TEST_F(PickFixture, OverlappingObjectsPickTheLaterOne) {
  TArea* below = AddArea(Model, 2, 2, 8, 8);
  TArea* above = AddArea(Model, 5, 5, 10, 9);
  // The point (6, 6) lies in both areas and goes to the later one, (3, 3) lies only in the first,
  // and (15, 3) in neither.
  EXPECT_EQ(PickAt(6, 6), above);
  EXPECT_EQ(PickAt(3, 3), below);
  EXPECT_EQ(PickAt(15, 3), nullptr);
  EXPECT_TRUE(Scene->SawMonochrome);
  EXPECT_FALSE(Scene->GetMonochrome());
  // Three picks, three closed brackets: a pick that finds nothing closes its bracket too.
  EXPECT_EQ(Scene->Ended, 3);
  above->SetVisible(false);
  EXPECT_EQ(PickAt(6, 6), below);
  EXPECT_EQ(Scene->PickObject(0, 0, 2, 2, nullptr), nullptr);
}

TEST_F(PickFixture, GroupsGiveTheirChildren) {
  enum { kNone, kChild, kGroup };
  struct Case {
    qint32 mode;
    int expected;
  };
  // mode 1 tests the group itself, which draws its children with it
  for (const Case& c : {Case{3, kChild}, Case{2, kChild}, Case{1, kGroup}, Case{0, kNone}}) {
    SCOPED_TRACE(c.mode);
    TArea* group = AddArea(Model, 0, 0, 0.1, 0.1);  // nothing of its own under the point
    group->SetSelectMode(c.mode);
    TArea* child = AddArea(group, 4, 4, 6, 6);
    // The enum values index this array, so their order must match: nothing, child, group. Modes 3
    // and 2 lead to the child, mode 1 to the group, and mode 0 hides the child along with the
    // group.
    TkvGraphicObject* const expected[] = {nullptr, child, group};
    EXPECT_EQ(PickAt(5, 5), expected[c.expected]);
    // Freed on each pass so that the next case finds only its own group under the point.
    TkvGraphicObject::Free(group);
  }
}

TEST_F(PickFixture, FailingHitTestStillEndsTheBracket) {
  AddArea(Model, 2, 2, 8, 8);
  Scene->Fail = true;
  // The exception reaches the caller, but the monochrome mode must be restored and the bracket
  // closed exactly once on the way out. Otherwise later drawing would stay in hit-test mode.
  EXPECT_THROW(PickAt(3, 3), std::runtime_error);
  EXPECT_FALSE(Scene->GetMonochrome());
  EXPECT_EQ(Scene->Ended, 1);
}

TEST_F(PickFixture, CanSelectObjectFiltersThePick) {
  TArea* below = AddArea(Model, 2, 2, 8, 8);
  TArea* above = AddArea(Model, 5, 5, 10, 9);
  // The callback vetoes only the upper area. The pick then goes on to the object beneath instead
  // of giving up with null.
  Scene->SetOnCanSelect([&](TkvScene*, TkvGraphicObject* object, bool& can) { can = object != above; });
  EXPECT_EQ(PickAt(6, 6), below);
}

// --- Picking with a selector

int GSelectorsAlive = 0;

// Keeps the first object found: the walk goes from the topmost down.
class FirstSelector : public TkvSceneSelector {
public:
  FirstSelector() { ++GSelectorsAlive; }
  ~FirstSelector() override { --GSelectorsAlive; }
  // The scene uses one selector for many picks, so the last result must be dropped first; a pick
  // over empty space would otherwise return the object found before.
  void BeginSearch() override {
    Found = nullptr;
    Visited.clear();
  }
  void CheckObject(TkvGraphicObject* object, bool& accept) override { accept = object != Refused; }
  void ObjectFound(TkvGraphicObject* object, bool& keepSearching) override {
    Visited.push_back(object);
    Found = object;
    // Stopping at the first hit is what makes the topmost object win. If the search went on, a
    // lower object would overwrite Found.
    keepSearching = false;
  }
  void GetResult(TkvGraphicObject*& object) override { object = Found; }
  TkvGraphicObject* Found = nullptr;
  TkvGraphicObject* Refused = nullptr;
  std::vector<TkvGraphicObject*> Visited;
};

class SelectorScene : public RecordingScene {
public:
  // The scene owns what is returned here and deletes it when the selector is replaced or the scene
  // is destroyed.
  TkvSceneSelector* CreateSelector() override { return new FirstSelector; }
};

TEST(SceneSelector, PicksTheTopmostWithinTheApertureAndIsOwnedByTheScene) {
  SetScreenPixelsPerInchY(96);
  GSelectorsAlive = 0;
  TestSurface surface;
  {
    SelectorScene scene;
    scene.SetDC(&surface);
    scene.SetViewportSize(800, 400);
    scene.SetExtents2D(40, 20);
    auto* model = KvNewGraphic<TkvGraphicObject>();
    TArea* below = AddArea(model, 0, 0, 4, 4);
    TArea* above = AddArea(model, 2, 2, 6, 6);
    AddArea(model, 10, 5, 12, 7);  // far away
    auto* selector = static_cast<FirstSelector*>(scene.GetSelector());
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(scene.GetSelector(), selector);  // made once
    // window (460, 140) is scene (3, 3)
    EXPECT_EQ(scene.PickObject(460, 140, 4, 4, model), above);
    // The given window position becomes the centre: x = (460 - 400) / 20 = 3 and y = (200 - 140) /
    // 20 = 3, since window Y runs downwards. The aperture of 4 pixels is 4 / 20 = 0.2 units wide.
    EXPECT_EQ(selector->GetPickCenter(), TPoint3(3, 3, 0));
    EXPECT_NEAR(selector->GetPickBox().Max.X - selector->GetPickBox().Min.X, 0.2, 1e-12);  // 4 pixels
    // CheckObject now refuses the upper area, so the walk continues to the lower one, which also
    // contains (3, 3).
    selector->Refused = above;
    EXPECT_EQ(scene.PickObject(460, 140, 4, 4, model), below);
    EXPECT_EQ(scene.PickObject(20, 20, 1, 1, model), nullptr);  // nothing there
    EXPECT_FALSE(scene.GetMonochrome());

    // A selector on the stack: the count of 1 shows that the scene deleted its own. It has to be
    // detached before it goes out of scope, or the scene would be left with a local object it does
    // not own.
    FirstSelector own;
    scene.SetSelector(&own);  // the scene's own one is freed
    EXPECT_EQ(GSelectorsAlive, 1);
    EXPECT_EQ(own.GetScene(), &scene);
    own.SetScene(nullptr);
    // Once detached, the scene makes a fresh selector on request and then keeps it, so two calls
    // in a row return the same one.
    EXPECT_EQ(scene.GetSelector(), scene.GetSelector());
    EXPECT_NE(scene.GetSelector(), &own);
    EXPECT_EQ(ErrorOf([&] { own.Pick(model, QPoint(0, 0), QSize(1, 1)); }), QString::fromUtf8(KVG_ERR_NO_SCENE));
    // The model was only passed as the root of each pick and never set on the scene, so it can be
    // freed while the scene is alive.
    TkvGraphicObject::Free(model);
  }
  EXPECT_EQ(GSelectorsAlive, 0);
}

// --- Input and cursor

TEST_F(SelectionFixture, CursorFollowsTheMouseThroughTheSceneInput) {
  TkvSceneCursor* cursor = Scene->GetCursor();
  ASSERT_NE(cursor, nullptr);
  Scene->ClearLog();
  cursor->DrawCursor();
  EXPECT_TRUE(Scene->Primitives.empty());  // no cross in the corner before the mouse came (mend)
  TkvSceneInput* input = Scene->GetInput();
  // At 20 pixels per unit with the origin in the middle of the window, (460, 140) converts to
  // scene (3, 3).
  input->MousePos = QPoint(460, 140);
  input->MouseMove();
  EXPECT_EQ(cursor->GetMousePos(), QPoint(460, 140));
  EXPECT_EQ(cursor->GetPosition(), TPoint3(3, 3, 0));  // no snap: the converted point
  EXPECT_EQ(input->ScenePoint, TPoint3(3, 3, 0));
  EXPECT_DOUBLE_EQ(cursor->GetSize().CX, 3.75);

  Scene->ClearLog();
  cursor->DrawCursor();
  ASSERT_EQ(Scene->Primitives.size(), 2u);
  // Each arm is half the size of 3.75, that is 1.875. The horizontal line starts at x = 1.125 and
  // the vertical one ends at y = 4.875.
  EXPECT_EQ(Scene->Primitives[0].Vertices[0], TPoint3(3 - 1.875, 3, 0));
  EXPECT_EQ(Scene->Primitives[1].Vertices[1], TPoint3(3, 3 + 1.875, 0));
  cursor->SetEnabled(false);
  Scene->ClearLog();
  cursor->DrawCursor();
  EXPECT_TRUE(Scene->Primitives.empty());
}

TEST(SceneSelection, DrawingOutlivingItsSceneKeepsNoSelection) {
  auto* model = KvNewGraphic<TkvGraphicObject>();
  TArea* a = AddArea(model, 0, 0, 1, 1);
  {
    // The scene is destroyed at the end of this block with the object still selected. Its
    // selection has to reset the flag and the model's count, as the model lives on.
    RecordingScene scene;
    scene.SetModelObject(model);
    a->SetSelected(true);
  }
  EXPECT_FALSE(a->GetSelected());
  EXPECT_EQ(model->GetSelectedCount(), 0);
  TkvGraphicObject::Free(model);
}

TEST_F(SelectionFixture, NewCursorReplacesTheOld) {
  // The constructor registers the cursor with the scene and destroys the previous one, so pointers
  // to the old cursor are invalid after this line.
  auto* second = new TkvSceneCursor(Scene.get());  // the first is destroyed
  EXPECT_EQ(Scene->GetCursor(), second);
  // Deleting the cursor unregisters it, and the scene does not create another, unlike the
  // selection, which is renewed on the next request.
  delete second;
  EXPECT_EQ(Scene->GetCursor(), nullptr);
  Scene->GetInput()->MouseMove();  // no cursor: nothing to follow
  EXPECT_EQ(ErrorOf([] { TkvSceneCursor c(nullptr); }), QStringLiteral("Курсор должен быть связан со сценой."));
  EXPECT_EQ(ErrorOf([] { TkvSceneInput i(nullptr); }), QStringLiteral("Объект должен принадлежать сцене."));
}

}  // namespace kv_sceneselection_test

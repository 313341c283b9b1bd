/*
 * Exercises how a handle container makes, picks up, drags, drops, draws and discards the handles
 * through which a user edits an object's vertices. Selecting an object makes the container call
 * its CreateHandles; simulated clicks, moves and keys then go through the scene to the container,
 * whose captured handle writes the new position back into the vertex. The test handle counts its
 * hook calls and live instances, so the tests can check when hooks run and that no handle outlives
 * its container. Later fixtures add a cursor that warps and a child object destroyed while its
 * handles still exist.
 */
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneinput.h"
#include "graphics/engine/kv_sceneselection.h"
#include "support/kv_test_errors.h"

#include "kv_handle_scene_testutil.h"
#include "kv_test_scenes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kv_handles_test {

using kvscenetest::FakeWindow;
using kvscenetest::RecordingScene;
using kvtest::ErrorOf;

// Goes up in the handle constructor and down in the destructor, so it also sees handles that the
// container's own Count() no longer lists.
int GHandlesAlive = 0;

// Moves one vertex of its object; counts its hooks.
class TTestHandle : public TKvGraphicHandle {
public:
  // The count rises only after the base constructor has succeeded. If that throws, as for a null
  // container, neither this body nor the destructor runs and the count stays balanced.
  TTestHandle(TKvHandleContainer* container, int index) : TKvGraphicHandle(container), Index(index) {
    ++GHandlesAlive;
  }
  ~TTestHandle() override { --GHandlesAlive; }

  // Writes straight into vertex Index of the attached object, so SetGraphic must have been called
  // and the index must still exist. Applied tells a vertex that was never written from one that
  // was written and put back.
  void ApplyPosition(const TPoint3& point) override {
    ++Applied;
    GetGraphic()->GetPoint(Index)->SetPoint(point);
  }
  void DoDragStart() override { ++Starts; }
  void DoDragEnd() override { ++Ends; }
  void DoDrop() override { ++Drops; }
  // Tests that refuse a drop set RefuseDrop after the pick-up, so that the pick-up itself is still
  // allowed.
  void DoCanCapture(bool& allow) override { allow = !RefuseDrop; }

  int Index;
  int Applied = 0;
  int Starts = 0;
  int Ends = 0;
  int Drops = 0;
  bool RefuseDrop = false;
};

// One handle per vertex.
class TPoly : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  // Handles are made in vertex order, so with a single object selected Handle(i) belongs to vertex
  // i; several tests rely on this. Passing the container to the constructor is all it takes to
  // register the handle there.
  void CreateHandles(TKvHandleContainer* container) override {
    for (int i = 0; i < GetPointCount(); ++i) {
      auto* handle = KvNewGraphic<TTestHandle>(container, i);
      handle->SetGraphic(this);
      handle->GetPosition()->SetPoint(GetPoint(i)->GetPoint());
    }
  }
};

// A window that can (or cannot) move the mouse cursor and reports the move only later.
class WarpWindow : public FakeWindow {
public:
  // The result tells the caller whether a move is to be expected. Nothing is sent to the scene
  // from here, so a test has to deliver the warp's move itself.
  bool WarpCursor(const QPoint& windowPoint) override {
    if (!CanWarp) return false;
    Warps.push_back(windowPoint);
    return true;
  }
  bool CanWarp = true;
  std::vector<QPoint> Warps;
};

// Shared base of the scene tests: it resets the live count before each one and checks it after the
// scene is torn down.
class HandleFixture : public kvhandletest::HandleSceneFixture<> {
protected:
  void SetUp() override {
    GHandlesAlive = 0;
    HandleSceneFixture::SetUp();
  }
  // The base goes first because handles may still exist, even captured, when a test body ends.
  // Only after its teardown must the count be zero.
  void TearDown() override {
    HandleSceneFixture::TearDown();
    EXPECT_EQ(GHandlesAlive, 0);
  }
  // Selection comes last because CreateHandles makes one handle for each point present when it
  // runs; selecting an empty polygon would give none. With select false the polygon is in the
  // model but has no handles.
  TPoly* AddPoly(std::initializer_list<TPoint3> points, bool select = true) {
    auto* poly = KvNewGraphic<TPoly>(Model);
    Model->InsertChild(poly);
    for (const TPoint3& p : points) poly->GetPoints()->AddPoint(p);
    if (select) poly->SetSelected(true);
    return poly;
  }
  // The cast is unchecked and holds because the handles in these tests are all TTestHandle. With
  // nothing captured the result is null.
  TTestHandle* Captured() { return static_cast<TTestHandle*>(Handles()->GetCapturedHandle()); }
};

TEST_F(HandleFixture, PickUpDragDropByClicksAndMoves) {
  TPoly* poly = AddPoly({{0, 0, 0}, {5, 5, 0}, {-5, 5, 0}});
  ASSERT_EQ(Handles()->Count(), 3);

  EXPECT_TRUE(Click(5.1, 4.9));  // inside the half-unit marker
  TTestHandle* handle = Captured();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->Index, 1);
  // the object's other handles go while one is dragged
  EXPECT_EQ(Handles()->Count(), 1);
  EXPECT_EQ(handle->GetStartPosition(), TPoint3(5, 5, 0));

  MoveTo(6, 5);
  MoveTo(7, 3);
  EXPECT_EQ(handle->Starts, 1);
  EXPECT_EQ(poly->GetPoint(1)->GetPoint(), TPoint3(7, 3, 0));  // follows the cursor
  // The delta is measured from the previous move, not from the start: (7, 3) - (6, 5) = (1, -2),
  // while from (5, 5) it would be (2, -2).
  EXPECT_EQ(handle->GetLastDelta(), TPoint3(1, -2, 0));

  EXPECT_TRUE(Click(7, 3));  // dropped where it is
  EXPECT_EQ(Captured(), nullptr);
  // The drop brings back the full set, and handle 1 stands at the vertex's new place.
  ASSERT_EQ(Handles()->Count(), 3);
  EXPECT_EQ(Handles()->Handle(1)->GetPosition()->GetPoint(), TPoint3(7, 3, 0));
  // Three alive for three listed: the drag and the rebuilding left no extra handle behind.
  EXPECT_EQ(GHandlesAlive, 3);
}

// Captures and releases through the API instead of clicks, so that a release without any movement
// can be tested.
TEST_F(HandleFixture, DragHooksRunOnlyAroundARealMove) {
  AddPoly({{0, 0, 0}, {5, 5, 0}});
  Handles()->CaptureHandle(Handles()->Handle(0), true);
  TTestHandle* handle = Captured();
  MoveTo(0, 0);  // the current position: no drag
  EXPECT_EQ(handle->Starts, 0);
  EXPECT_TRUE(handle->GetNotDragged());
  handle->SetCaptured(false);
  EXPECT_EQ(handle->Ends, 0);

  // The same handle is captured again and its counters are not reset, so the totals of 1 below
  // also confirm that the first capture added nothing.
  handle->SetCaptured(true);
  MoveTo(1, 1);
  MoveTo(2, 1);
  EXPECT_EQ(handle->Starts, 1);
  handle->SetCaptured(false);
  EXPECT_EQ(handle->Ends, 1);
  EXPECT_EQ(Captured(), nullptr);
}

TEST_F(HandleFixture, NotFollowingHandleChangesTheObjectOnlyAtTheDrop) {
  Handles()->SetDefaultFollowCursor(false);
  TPoly* poly = AddPoly({{0, 0, 0}, {5, 5, 0}});
  Click(0, 0);
  TTestHandle* handle = Captured();
  ASSERT_NE(handle, nullptr);
  MoveTo(2, 3);
  EXPECT_EQ(poly->GetPoint(0)->GetPoint(), TPoint3(0, 0, 0));
  // Zero rules out that the vertex was moved and then put back.
  EXPECT_EQ(handle->Applied, 0);
  Click(2, 3);
  EXPECT_EQ(poly->GetPoint(0)->GetPoint(), TPoint3(2, 3, 0));
}

TEST_F(HandleFixture, EscapeRestores) {
  struct Case {
    bool follow;
    const char* name;
  };
  // When following, the vertex has already reached (8, 8) and must be brought back to (5, 5);
  // otherwise it never moved. Both ways must end in the same state.
  for (const Case c : {Case{true, "following"}, Case{false, "at drop"}}) {
    SCOPED_TRACE(c.name);
    Handles()->SetDefaultFollowCursor(c.follow);
    TPoly* poly = AddPoly({{0, 0, 0}, {5, 5, 0}});
    Click(5, 5);
    ASSERT_NE(Captured(), nullptr);
    MoveTo(8, 8);
    EXPECT_TRUE(PressKey(27));  // consumed
    EXPECT_EQ(Captured(), nullptr);
    EXPECT_EQ(poly->GetPoint(1)->GetPoint(), TPoint3(5, 5, 0));
    EXPECT_EQ(Handles()->Count(), 2);  // the full set again
    // Removes this case's handles. The polygon stays in the model, unselected, so in the next case
    // the click at (5, 5) can only meet the new polygon's handle.
    poly->SetSelected(false);
    EXPECT_EQ(Handles()->Count(), 0);
  }
}

TEST_F(HandleFixture, OtherKeysAndButtonsPassWithoutCapture) {
  AddPoly({{0, 0, 0}});
  EXPECT_FALSE(PressKey(27));           // nothing captured: Esc passes on
  EXPECT_FALSE(Click(0, 0, mbRight));   // only the left button picks up
  EXPECT_FALSE(Click(3, 3));            // no handle there
  EXPECT_EQ(Captured(), nullptr);
  EXPECT_TRUE(Click(0, 0));
  // A key the drag has no use for is passed on and does not end the capture.
  EXPECT_FALSE(PressKey('A'));
  EXPECT_NE(Captured(), nullptr);
}

TEST_F(HandleFixture, AxisLockKeepsOneCoordinate) {
  struct Case {
    qint32 lock;
    TPoint3 expected;
  };
  // The cursor goes to (5, 7) in each case: lock 0 takes both coordinates, 1 only x, 2 only y. The
  // locked one stays at its starting 0.
  for (const Case& c : {Case{0, {5, 7, 0}}, Case{1, {5, 0, 0}}, Case{2, {0, 7, 0}}}) {
    SCOPED_TRACE(c.lock);
    TPoly* poly = AddPoly({{0, 0, 0}});
    TTestHandle* handle = static_cast<TTestHandle*>(Handles()->Handle(0));
    // Set before the pick-up, on the very handle the click will capture.
    handle->SetAxisLock(c.lock);
    Click(0, 0);
    MoveTo(5, 7);
    EXPECT_EQ(poly->GetPoint(0)->GetPoint(), c.expected);
    EXPECT_EQ(handle->GetPosition()->GetPoint(), c.expected);
    Click(5, 7);
    // Freeing the polygon takes its handle with it, so Handle(0) in the next case is the new
    // polygon's.
    TkvGraphicObject::Free(poly);
  }
}

TEST_F(HandleFixture, OverlappingHandlesCaptureTheLastMade) {
  // The click at 1.05 is 0.05 from both centres and inside both markers, so distance does not
  // decide; the later handle, index 1, wins.
  AddPoly({{1, 1, 0}, {1.1, 1, 0}});
  Click(1.05, 1);
  ASSERT_NE(Captured(), nullptr);
  EXPECT_EQ(Captured()->Index, 1);
}

TEST_F(HandleFixture, RefusedDropKeepsTheHandleCaptured) {
  AddPoly({{0, 0, 0}});
  Click(0, 0);
  TTestHandle* handle = Captured();
  handle->RefuseDrop = true;
  MoveTo(1, 0);
  // A refused drop is reported as not consumed, and DoDrop is not called.
  EXPECT_FALSE(Click(1, 0));
  EXPECT_EQ(Captured(), handle);
  EXPECT_EQ(handle->Drops, 0);
}

TEST_F(HandleFixture, PointIndexNeighbours) {
  struct Case {
    int points;
    bool closed;
    int index;
    int prev;
    int next;
  };
  // -1 means no neighbour. Closing wraps the ends, so with three points index 0 has 2 before it
  // and 2 has 0 after it. A single point has no neighbour even when closed, and in a closed pair
  // the other point is both previous and next.
  const Case cases[] = {
      {1, false, 0, -1, -1}, {1, true, 0, -1, -1}, {3, false, 0, -1, 1}, {3, false, 2, 1, 3},
      {3, true, 0, 2, 1},    {3, true, 2, 1, 0},   {2, true, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << (c.closed ? " closed " : " open ") << c.index);
    auto* poly = KvNewGraphic<TPoly>();
    for (int i = 0; i < c.points; ++i) poly->GetPoints()->AddPoint(TPoint3(i, 0, 0));
    poly->SetOption(goClosed, c.closed);
    // The handle's own Index stays 0; the vertex asked about is the argument. The polygon is
    // outside the model and unselected, so the test makes this handle and frees both itself.
    auto* handle = KvNewGraphic<TTestHandle>(Handles(), 0);
    handle->SetGraphic(poly);
    EXPECT_EQ(handle->PrevPointIndex(c.index), c.prev);
    EXPECT_EQ(handle->NextPointIndex(c.index), c.next);
    TkvGraphicObject::Free(handle);
    TkvGraphicObject::Free(poly);
  }
}

TEST_F(HandleFixture, DisabledContainerMakesNoHandlesAndIgnoresInput) {
  TPoly* poly = AddPoly({{0, 0, 0}, {5, 5, 0}});
  // Disabling drops the existing handles at once, and AddObject then does nothing rather than
  // fail.
  Handles()->SetEnabled(false);
  EXPECT_EQ(Handles()->Count(), 0);
  EXPECT_EQ(GHandlesAlive, 0);
  Handles()->AddObject(poly);
  EXPECT_EQ(Handles()->Count(), 0);
  Handles()->SetEnabled(true);
  Handles()->AddObject(poly);
  ASSERT_EQ(Handles()->Count(), 2);
  // Capturing handle 0 takes the object's other handle away, which is why one is left to count at
  // the end.
  Handles()->CaptureHandle(Handles()->Handle(0), true);
  // The qualified call turns off the base handler's flag without the container's own disabling
  // step, which would have removed the handles.
  Handles()->TkvInputHandler::SetEnabled(false);  // input alone
  Handles()->DeleteHandlesOf(poly, nullptr);
  EXPECT_EQ(Handles()->Count(), 1);  // deleting is switched off too
}

TEST_F(HandleFixture, Failures) {
  TPoly* poly = AddPoly({{0, 0, 0}}, false);
  EXPECT_EQ(ErrorOf([] { KvNewGraphic<TTestHandle>(nullptr, 0); }), QStringLiteral("Ручка не связана с контейнером."));
  EXPECT_EQ(ErrorOf([] { TKvHandleContainer c(nullptr); }),
            QStringLiteral("Коллекция ручек должна быть связана с объектом сцены"));
  // Handles are made only for selected objects, and the refused call must leave none behind.
  EXPECT_EQ(ErrorOf([&] { Handles()->AddObject(poly); }), QString::fromUtf8(KvgErrCreateHandlesWithNotSelected));
  EXPECT_EQ(Handles()->Count(), 0);
  EXPECT_EQ(ErrorOf([&] { Handles()->CaptureHandle(nullptr, true); }), QStringLiteral("Не указана объект ручки."));

  // Never attached to an object and never captured, so each call below meets its own error. It is
  // not freed here: its container takes it along at teardown.
  auto* loose = KvNewGraphic<TTestHandle>(Handles(), 0);
  EXPECT_EQ(ErrorOf([&] { loose->PrevPointIndex(0); }), QStringLiteral("Ручка не связана с объектом."));
  EXPECT_EQ(ErrorOf([&] { loose->DragTo(TPoint3(1, 1, 0)); }),
            QStringLiteral("Попытка переместить не захваченную ручку."));

  // A second scene brings a second container. It is destroyed with its handle at the end of this
  // body, before TearDown checks the count.
  RecordingScene other;
  auto* foreign = KvNewGraphic<TTestHandle>(other.GetHandles(), 0);
  EXPECT_EQ(ErrorOf([&] { Handles()->CaptureHandle(foreign, true); }), QStringLiteral("Ручка не принадлежит контейнеру."));
  EXPECT_EQ(Handles()->GetCapturedHandle(), nullptr);
}

TEST_F(HandleFixture, DrawsTheMarkerAndWhileCapturedTheCross) {
  AddPoly({{0, 0, 0}});
  TKvGraphicHandle* handle = Handles()->Handle(0);
  Scene->ClearLog();
  // The log was cleared just before, so the two primitives, fill and outline, come from this one
  // call.
  Handles()->Draw(Scene.get());
  ASSERT_EQ(Scene->Primitives.size(), 2u);
  EXPECT_EQ(Scene->Primitives[0].Kind, kvpQuads);
  EXPECT_EQ(Scene->Primitives[0].Vertices[0], TPoint3(-0.25, -0.25, 0));
  EXPECT_EQ(Scene->Primitives[1].Kind, kvpLineLoop);
  // Colours are logged with red in the low byte, so ff0000 is blue and 0000ff below is red.
  EXPECT_TRUE(Scene->Log.contains(QStringLiteral("SetBrushColor ff0000 255")));

  handle->SetCaptured(true);
  MoveTo(2, 0);
  Scene->ClearLog();
  Handles()->Draw(Scene.get());
  EXPECT_TRUE(Scene->Log.contains(QStringLiteral("SetBrushColor 0000ff 255")));  // red while captured
  // Two for the marker left at the start and two for the lines of the cross.
  ASSERT_EQ(Scene->Primitives.size(), 4u);
  EXPECT_EQ(Scene->Primitives[0].Vertices[0], TPoint3(-0.25, -0.25, 0));  // still at the start
  // 75 pixels of cross around the drag point
  EXPECT_EQ(Scene->Primitives[2].Vertices[0], TPoint3(2 - 1.875, 0, 0));
  // The cross reaches 1.875 units to each side of (2, 0), so its horizontal line begins at x =
  // 0.125 and its vertical one ends at y = 1.875.
  EXPECT_EQ(Scene->Primitives[3].Vertices[1], TPoint3(2, 1.875, 0));
}

TEST_F(HandleFixture, HitTestIncludesTheEdges) {
  AddPoly({{0, 0, 0}});
  TKvGraphicHandle* handle = Handles()->Handle(0);
  // A corner, on the edge in both directions. 0.25 has an exact binary form, so the comparison at
  // the edge is not blurred by rounding.
  EXPECT_TRUE(handle->HitTest(TPoint2(0.25, -0.25)));
  EXPECT_FALSE(handle->HitTest(TPoint2(0.26, 0)));
  EXPECT_FALSE(handle->HitTest(TPoint2(0, -0.26)));
}

// The platform reports a warp later as an ordinary move; only that move is ignored.
TEST_F(HandleFixture, WarpedCursorMoveIsIgnoredOnce) {
  WarpWindow window;
  Scene->SetWindowHandle(&window);
  Scene->SetViewportSize(800, 400);
  AddPoly({{0, 0, 0}});
  Click(0.2, 0.1);  // off the centre: the capture warps to it
  TTestHandle* handle = Captured();
  ASSERT_NE(handle, nullptr);
  // One warp, aimed at the handle's centre in window pixels rather than at the clicked point.
  ASSERT_EQ(window.Warps.size(), 1u);
  EXPECT_EQ(window.Warps[0], Px(0, 0));
  EXPECT_TRUE(Handles()->GetMovingCursor());
  EXPECT_EQ(window.Cursor, KvCursorNone);

  MoveTo(Px(0, 0));  // the warp's own move
  EXPECT_FALSE(Handles()->GetMovingCursor());
  MoveTo(Px(0, 0));  // now a real move to the same point: no drag (unchanged)
  // The first move was swallowed by the flag, this one was ignored because the position did not
  // change; neither may start a drag.
  EXPECT_EQ(handle->Starts, 0);
  MoveTo(3, 0);
  EXPECT_EQ(handle->Starts, 1);
  Click(3, 0);
  EXPECT_EQ(window.Cursor, 0);  // restored
  // The window is a local that dies before the fixture tears down the scene, so the scene must let
  // go of it first.
  Scene->SetWindowHandle(nullptr);
}

TEST_F(HandleFixture, NoWarpWhereTheWindowCannot) {
  WarpWindow window;
  window.CanWarp = false;
  Scene->SetWindowHandle(&window);
  Scene->SetViewportSize(800, 400);
  TPoly* poly = AddPoly({{0, 0, 0}});
  // x = 0.25 is just on the marker's edge and still picks it up.
  Click(0.25, 0);
  EXPECT_FALSE(Handles()->GetMovingCursor());
  MoveTo(0.25, 0);  // a real move that must not be swallowed
  // The vertex jumps to the cursor: the 0.25 between the click and the centre is not kept as an
  // offset.
  EXPECT_EQ(poly->GetPoint(0)->GetPoint(), TPoint3(0.25, 0, 0));
  Scene->SetWindowHandle(nullptr);
}

TEST_F(HandleFixture, HandlesGoWithClearDeselectAndTheScene) {
  TPoly* a = AddPoly({{0, 0, 0}, {1, 1, 0}});
  TPoly* b = AddPoly({{3, 3, 0}});
  // Two handles of a and one of b; deselecting a leaves 1, and selecting it again restores 3.
  EXPECT_EQ(GHandlesAlive, 3);
  a->SetSelected(false);
  EXPECT_EQ(GHandlesAlive, 1);
  a->SetSelected(true);
  Click(3, 3);  // capture one of b's
  ASSERT_NE(Captured(), nullptr);
  TkvGraphicObject::Free(b);  // deselected on destruction: its captured handle goes
  EXPECT_EQ(Captured(), nullptr);
  // Both handles of a survive the removal of b's.
  EXPECT_EQ(GHandlesAlive, 2);
  Click(1, 1);
  EXPECT_NE(Captured(), nullptr);
  // The scene is destroyed in mid-drag, and the captured handle must go with it.
  Scene.reset();  // with a captured handle
  EXPECT_EQ(GHandlesAlive, 0);
}

// Handles are found by the object they were last set to, also after being moved to another.
TEST_F(HandleFixture, HandlesGoWithTheObjectTheyWereLastSetTo) {
  TPoly* a = AddPoly({{0, 0, 0}});
  TPoly* b = AddPoly({{3, 3, 0}}, false);
  ASSERT_EQ(Handles()->Count(), 1);
  // The handle was made for a and now belongs to b, so deselecting a must leave it alone although
  // b itself is not selected.
  Handles()->Handle(0)->SetGraphic(b);
  a->SetSelected(false);
  EXPECT_EQ(Handles()->Count(), 1);
  Handles()->DeleteHandlesOf(b, nullptr);
  EXPECT_EQ(GHandlesAlive, 0);
}

// Selecting all of many objects gives each exactly its own handles; deselecting every
// other one takes just those.
TEST_F(HandleFixture, SelectAllOfManyKeepsEachObjectsHandles) {
  std::vector<TPoly*> polys;
  // one redraw of the recording scene, not one per object
  KvInUpdate(*Scene, [&] {
    for (int i = 0; i < 300; ++i) polys.push_back(AddPoly({{double(i), 0, 0}, {double(i), 1, 0}}, false));
    Scene->SelectAll(Model);
  });
  ASSERT_EQ(Handles()->Count(), 600);
  KvInUpdate(*Scene, [&] {
    // Deselects the even ones: 150 of the 300 objects remain, with two handles each.
    for (size_t i = 0; i < polys.size(); i += 2) polys[i]->SetSelected(false);
  });
  ASSERT_EQ(Handles()->Count(), 300);
  for (int i = 0; i < Handles()->Count(); ++i) {
    const TkvGraphicObject* owner = Handles()->Handle(i)->GetGraphic();
    // The remaining handles keep their order, in pairs owned by the odd objects: handles 0 and 1
    // belong to polys[1], 2 and 3 to polys[3], and i = 5 gives 2 * 2 + 1 = 5.
    EXPECT_EQ(owner, polys[size_t(i / 2) * 2 + 1]) << i;
  }
  polys[1]->SetSelected(true);  // already selected: nothing doubled
  EXPECT_EQ(GHandlesAlive, 300);
}

// A selected parent shows its child's handles too; the child is destroyed while the
// parent stays selected, so the container still holds handles of an object that is gone.
class DestroyedChildFixture : public HandleFixture {
protected:
  void SetUp() override {
    HandleFixture::SetUp();
    Parent = AddPoly({{0, 0, 0}}, false);
    Child = KvNewGraphic<TPoly>(Parent);
    Parent->InsertChild(Child);
    for (const TPoint3& p : {TPoint3(3, 3, 0), TPoint3(6, 3, 0)}) Child->GetPoints()->AddPoint(p);
    // Selected only once the child and its points exist, so that one selection makes all three
    // handles: one for the parent, two for the child.
    Parent->SetSelected(true);
    ASSERT_EQ(Handles()->Count(), 3);
  }
  void DestroyChild() {
    // The child itself was never selected, so its destruction brings no deselection that would
    // remove its handles.
    TkvGraphicObject::Free(Child);
    Child = nullptr;
  }
  // Nothing of the child is left, and the parent's own handle still edits it.
  void ExpectOnlyTheParentsHandleLeft() {
    EXPECT_EQ(Captured(), nullptr);
    // Callers give the container a draw or some input first, so this does not require the handles
    // to vanish at the moment of destruction.
    EXPECT_EQ(GHandlesAlive, 1);
    EXPECT_EQ(Parent->GetPoint(0)->GetPoint(), TPoint3(0, 0, 0));
    EXPECT_TRUE(Click(0, 0));
    MoveTo(1, 2);
    EXPECT_TRUE(Click(1, 2));
    EXPECT_EQ(Parent->GetPoint(0)->GetPoint(), TPoint3(1, 2, 0));
  }

  TPoly* Parent = nullptr;
  TPoly* Child = nullptr;
};

TEST_F(DestroyedChildFixture, ItsHandlesAreNeitherDrawnNorPickedUp) {
  DestroyChild();
  Scene->ClearLog();
  Handles()->Draw(Scene.get());
  EXPECT_EQ(Scene->Primitives.size(), 2u);  // the parent's marker alone
  // A false result means that nothing was picked up, so the click is left for other handlers.
  EXPECT_FALSE(Click(3, 3));                // where the child's first handle stood
  MoveTo(4, 4);
  EXPECT_FALSE(Click(4, 4));
  ExpectOnlyTheParentsHandleLeft();
}

// The child goes while its handle is dragged; what the user does next finds no handle.
enum class TNextInput { Move, Drop, Escape };

class ChildDestroyedWhileDraggedTest : public DestroyedChildFixture,
                                       public ::testing::WithParamInterface<TNextInput> {
protected:
  // True when the container consumed it.
  bool Next() {
    switch (GetParam()) {
      // MoveTo gives no result to return, so the container's own flag tells whether it consumed
      // the move.
      case TNextInput::Move: MoveTo(5, 1); return Handles()->GetTerminated();
      case TNextInput::Drop: return Click(5, 1);
      case TNextInput::Escape: return PressKey(27);
    }
    // Reached only for a value outside the enum; true then makes the caller's EXPECT_FALSE fail.
    return true;
  }
};

TEST_P(ChildDestroyedWhileDraggedTest, NextInputFindsNoHandle) {
  ASSERT_TRUE(Click(3, 3));
  MoveTo(4, 2);
  // Confirms that the drag is really under way before the child is destroyed.
  ASSERT_EQ(Child->GetPoint(0)->GetPoint(), TPoint3(4, 2, 0));
  DestroyChild();
  // The input at (5, 1) is far from the parent's marker at the origin, so a click there cannot
  // count as a new pick-up.
  EXPECT_FALSE(Next());
  ExpectOnlyTheParentsHandleLeft();
}

// Indexed by the enum's value, so the names must stay in the order of TNextInput and grow with it.
std::string NextInputName(const ::testing::TestParamInfo<TNextInput>& info) {
  static const char* const names[] = {"Move", "Drop", "Escape"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Handles, ChildDestroyedWhileDraggedTest,
                         ::testing::Values(TNextInput::Move, TNextInput::Drop, TNextInput::Escape), NextInputName);

// Runs without the fixture: the scene is local, the live count is reset by hand, and the model is
// freed at the end.
TEST(HandleContainer, ChildHandlesComeWithTheSelectedParent) {
  RecordingScene scene;
  auto* model = KvNewGraphic<TkvGraphicObject>();
  scene.SetModelObject(model);
  auto* group = KvNewGraphic<TkvGraphicObject>(model);
  model->InsertChild(group);
  for (int i = 0; i < 2; ++i) {
    auto* poly = KvNewGraphic<TPoly>(group);
    group->InsertChild(poly);
    poly->GetPoints()->AddPoint(TPoint3(i, 0, 0));
  }
  GHandlesAlive = 0;
  group->SetSelected(true);
  // The group makes no handles of its own; these are one for each child.
  EXPECT_EQ(scene.GetHandles()->Count(), 2);
  scene.GetHandles()->Clear();
  EXPECT_EQ(GHandlesAlive, 0);
  // The child is not selected itself. The container goes up to the selected group and makes the
  // handles of both children again, hence 2 and not 1.
  scene.GetHandles()->AddSelectedAncestor(group->GetChild(1));
  EXPECT_EQ(scene.GetHandles()->Count(), 2);
  // unbinding the drawing lets go of its selection: nothing points into it afterwards
  scene.SetModelObject(nullptr);
  EXPECT_EQ(scene.GetSelection()->GetCount(), 0);
  EXPECT_EQ(scene.GetHandles()->Count(), 0);
  EXPECT_FALSE(group->GetSelected());
  // Unbinding did not destroy the drawing, so the test still owns it and frees it with its
  // children.
  TkvGraphicObject::Free(model);
}

}  // namespace kv_handles_test

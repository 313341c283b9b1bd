/*
 * Tests the handles that edit selected objects, together with the undo history they write to.
 * Selecting a TEditable makes its handles; the fixture's Drag then clicks to pick one up, moves
 * the mouse and clicks again to drop, or presses Esc to cancel. A handle edits either live, on
 * every move, or once on the drop, and both ways have to leave the same geometry and a single undo
 * step. Cancelling has to restore object and history. Corner handles of rectangles are driven
 * directly through a probe that records what they apply.
 */
#include "core/kv_history.h"
#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneinput.h"
#include "support/kv_test_errors.h"

#include "kv_handle_scene_testutil.h"
#include "kv_test_scenes.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace kv_edithandles_test {

using kvtest::ErrorOf;

// Which handles a test object makes.
enum class THandleKind { Points, Lines, Move, MoveObject };

// An object whose handles are chosen by two fields. Kind and Mode are read when the handles are
// made, so they have to be set before the object is selected.
class TEditable : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  void CreateHandles(TKvHandleContainer* container) override {
    switch (Kind) {
      case THandleKind::Points: CreatePointHandles(container, Mode); break;
      case THandleKind::Lines: CreateLineHandles(container, Mode); break;
      case THandleKind::Move: CreateMoveHandle(container, Mode); break;
      case THandleKind::MoveObject: {
        auto* handle = KvNewGraphic<TkvHandleMoveObject>(container);
        handle->SetGraphic(this);
        // The handle stands on the first point, so an object of this kind needs at least one
        // before it is selected.
        handle->GetPosition()->SetPoint(GetPoint(0)->GetPoint());
        if (Mode >= 0) handle->SetFollowCursor(Mode == 1);
        break;
      }
    }
  }
  THandleKind Kind = THandleKind::Points;
  // 0 edits on the drop and 1 edits live. -1 states no wish: vertex handles then follow the
  // container's default, while the handle moving all points stays on the drop.
  int Mode = -1;
};

// Logs the rectangles a corner handle applies.
class TRectProbe : public TKvHandleRectSize {
public:
  using TKvHandleRectSize::TKvHandleRectSize;
  void ApplyRect(const TRect2& rect) override { Applied.push_back(rect); }
  std::vector<TRect2> Applied;
};

// Compares with a tolerance, because a rectangle that went through the origin shift and the
// rotation can carry rounding errors.
bool SameRect(const TRect2& a, const TRect2& b) {
  return std::fabs(a.X1 - b.X1) < 1e-9 && std::fabs(a.Y1 - b.Y1) < 1e-9 && std::fabs(a.X2 - b.X2) < 1e-9 &&
         std::fabs(a.Y2 - b.Y2) < 1e-9;
}

// The handle scene whose model has an undo history.
class EditHandleFixture : public kvhandletest::HandleSceneFixture<kvhandletest::THistoryRoot> {
protected:
  TkvEditHistory* History() { return Model->History.get(); }
  int UndoCount() { return History()->GetItems()->GetUndoCount(); }
  TEditable* AddEditable(std::initializer_list<TPoint3> points, THandleKind kind = THandleKind::Points,
                         int mode = -1, bool closed = false) {
    auto* object = KvNewGraphic<TEditable>(Model);
    Model->InsertChild(object);
    object->Kind = kind;
    object->Mode = mode;
    object->SetOption(goClosed, closed);
    for (const TPoint3& p : points) object->GetPoints()->AddPoint(p);
    // Comes last, since selecting makes the handles from the kind, the mode, the closed option and
    // the points present at that moment.
    object->SetSelected(true);
    return object;
  }
  void Escape() { PressKey(27); }
  // Picks up at from, moves through the points, then drops (or cancels) at the last.
  void Drag(TPoint2 from, std::initializer_list<TPoint2> path, bool drop = true) {
    Click(from.X, from.Y);
    // A fatal assertion in a helper leaves just the helper; the calling test carries on, so a
    // missing handle may show further failures after this one.
    ASSERT_NE(Handles()->GetCapturedHandle(), nullptr) << "no handle at " << from.X << " " << from.Y;
    for (const TPoint2& p : path) MoveTo(p.X, p.Y);
    if (drop) {
      // The path must hold at least one point, as the drop happens at its last one.
      const TPoint2 last = *(path.end() - 1);
      Click(last.X, last.Y);
    } else {
      Escape();
    }
    ASSERT_EQ(Handles()->GetCapturedHandle(), nullptr);
  }
  template <class T>
  T* HandleOfType(int index = 0) {
    int seen = 0;
    for (int i = 0; i < Handles()->Count(); ++i) {
      // The counter goes up for matching handles alone, because seen++ is not reached when the
      // cast fails. Index 3 is therefore the fourth handle of type T, wherever it stands in the
      // container; past the last match the result is null.
      if (auto* h = dynamic_cast<T*>(Handles()->Handle(i)); h && seen++ == index) return h;
    }
    return nullptr;
  }
  // The single item of the drag's block.
  template <class T>
  T* LastRecorded() {
    auto* block = dynamic_cast<TkvHistoryBlock*>(History()->GetItems()->GetUndoItem(UndoCount() - 1));
    // Gives null unless the block holds exactly one item, so a live drag that recorded every move
    // separately would fail the test here.
    if (!block || block->GetItems()->GetUndoCount() != 1) return nullptr;
    return dynamic_cast<T*>(block->GetItems()->GetUndoItem(0));
  }
};

TEST_F(EditHandleFixture, VertexDragEditsInThePlaneOnly) {
  TEditable* object = AddEditable({{1, 1, 2}, {4, 4, 0}});
  auto* handle = HandleOfType<TKvPointHandle>(0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetVertex(), object->GetPoint(0));
  EXPECT_EQ(handle->GetPrevIndex(), -1);
  EXPECT_EQ(handle->GetNextIndex(), 1);
  Handles()->CaptureHandle(handle, true);
  handle->DragTo({6, 6, 5});
  // The new position is read without any drop, so the edit went in during the drag. X and Y follow
  // the cursor, while the vertex keeps its own Z of 2 and ignores the 5.
  EXPECT_EQ(object->GetPoint(0)->GetPoint(), TPoint3(6, 6, 2));
}

TEST_F(EditHandleFixture, VertexDragIsOneUndoStepLiveOrOnDrop) {
  for (const bool follow : {true, false}) {
    SCOPED_TRACE(follow ? "live" : "on drop");
    Handles()->SetDefaultFollowCursor(follow);
    TEditable* object = AddEditable({{0, 0, 0}, {5, 5, 0}});
    // The history is shared by both passes and the first leaves its step behind, so the count is
    // compared with the value before the drag and not with a fixed number.
    const int before = UndoCount();
    Drag({5, 5}, {{6, 5}, {7, 4}, {8, 2}});
    EXPECT_EQ(object->GetPoint(1)->GetPoint(), TPoint3(8, 2, 0));
    ASSERT_EQ(UndoCount(), before + 1);
    auto* item = LastRecorded<TkvSetVertexValue>();
    ASSERT_NE(item, nullptr);
    // In live mode the vertex has already passed through (6, 5) and (7, 4). The item still has to
    // hold the position from before the drag, or one undo would stop halfway.
    EXPECT_EQ(item->GetOldValue(), TPoint3(5, 5, 0));
    EXPECT_EQ(item->GetNewValue(), TPoint3(8, 2, 0));
    ASSERT_TRUE(History()->Undo());
    EXPECT_EQ(object->GetPoint(1)->GetPoint(), TPoint3(5, 5, 0));
    ASSERT_TRUE(History()->Redo());
    EXPECT_EQ(object->GetPoint(1)->GetPoint(), TPoint3(8, 2, 0));
    // Takes the handles of this object away; its first vertex lies where the next object's will
    // be.
    object->SetSelected(false);
  }
}

TEST_F(EditHandleFixture, ClickWithoutDragRecordsNothing) {
  Handles()->SetDefaultFollowCursor(false);
  AddEditable({{0, 0, 0}, {5, 5, 0}});
  Click(5, 5);
  // The second click drops the handle where it was picked up. Nothing has changed, so there must
  // be no undo step.
  Click(5, 5);
  EXPECT_TRUE(History()->GetItems()->IsEmpty());
}

// Mend: the vertex handle asked only whether a history was there, and recorded into a
// switched-off one.
TEST_F(EditHandleFixture, DisabledHistoryRecordsNoVertexDrag) {
  TEditable* object = AddEditable({{0, 0, 0}, {5, 5, 0}});
  History()->SetEnabled(false);
  Drag({5, 5}, {{6, 6}, {7, 7}});
  EXPECT_EQ(object->GetPoint(1)->GetPoint(), TPoint3(7, 7, 0));
  EXPECT_TRUE(History()->GetItems()->IsEmpty());
  History()->SetEnabled(true);
  // The disabled history did not stop the edit, so the vertex is now picked up at (7, 7). With
  // recording on again, this drag alone is counted.
  Drag({7, 7}, {{8, 8}});
  EXPECT_EQ(UndoCount(), 1);
}

struct TCancelCase {
  const char* Name;
  THandleKind Kind;
  bool Closed;
  // Where the handle stands for the outline (0, 0), (4, 0), (4, 4): on the vertex (4, 4), at the
  // middle (2, 2) of the closing segment, or at the centre (2, 2) of the bounds.
  TPoint2 Grab;
};

// GoogleTest finds this by argument type and so prints the case's name instead of its raw bytes.
// It has to stay in the namespace of TCancelCase for that.
void PrintTo(const TCancelCase& c, std::ostream* os) { *os << c.Name; }

// Mend: Esc after a live drag left an empty block behind, an undo step that does nothing.
// The drag's item and the block opened for it both go; the edit is reverted.
class CancelledDragTest : public EditHandleFixture, public ::testing::WithParamInterface<TCancelCase> {};

TEST_P(CancelledDragTest, LeavesObjectAndHistoryAsTheyWere) {
  const TCancelCase& c = GetParam();
  TEditable* earlier = AddEditable({{-10, -5, 0}}, THandleKind::Points);
  earlier->SetSelected(false);
  // The item joins the history it is given, so the pointer is not kept here. It provides an undo
  // step that the cancelled drag must neither remove nor cover; the test compares its address
  // afterwards.
  new TkvHistoryAddGraphic(History(), earlier);
  TkvHistoryItem* top = History()->GetItems()->GetUndoItem(0);

  // Mode 1 makes the edit live, so both moves have changed the points by the time Esc comes and
  // there is something to revert.
  TEditable* object = AddEditable({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, c.Kind, 1, c.Closed);
  const std::vector<TPoint3> before = object->GetPoints()->GetValues();
  Drag(c.Grab, {{c.Grab.X + 1, c.Grab.Y + 1}, {c.Grab.X + 2, c.Grab.Y + 3}}, false);

  EXPECT_EQ(object->GetPoints()->GetValues(), before);
  EXPECT_EQ(UndoCount(), 1);
  EXPECT_EQ(History()->GetItems()->GetUndoItem(0), top);
  EXPECT_EQ(History()->GetActiveBlockCount(), 0);
  EXPECT_GT(Handles()->Count(), 0) << "the handles are made again";
}

INSTANTIATE_TEST_SUITE_P(Handles, CancelledDragTest,
                         ::testing::Values(TCancelCase{"Vertex", THandleKind::Points, false, {4, 4}},
                                           TCancelCase{"ClosingSegment", THandleKind::Lines, true, {2, 2}},
                                           TCancelCase{"AllPoints", THandleKind::Move, false, {2, 2}}),
                         [](const ::testing::TestParamInfo<TCancelCase>& info) { return std::string(info.param.Name); });

TEST_F(EditHandleFixture, CancelledDragInsideAnOpenBlockLeavesTheBlockEmpty) {
  TEditable* object = AddEditable({{0, 0, 0}, {5, 5, 0}});
  TkvHistoryBlock* outer = History()->BeginBlock();
  Drag({5, 5}, {{6, 6}}, false);
  EXPECT_EQ(object->GetPoint(1)->GetPoint(), TPoint3(5, 5, 0));
  // The drag's own block must be gone, but not the one around it: the caller's block is still the
  // active one and is empty. Ending it then adds no undo step either.
  EXPECT_EQ(History()->GetActiveBlock(), outer);
  EXPECT_TRUE(outer->IsEmpty());
  History()->EndBlock(outer, true);
  EXPECT_TRUE(History()->GetItems()->IsEmpty());
}

TEST_F(EditHandleFixture, MovePointsHandleRecordsOnlyARealDrag) {
  TEditable* object = AddEditable({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}}, THandleKind::Move);
  auto* handle = HandleOfType<TKvMovePointsHandle>();
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(handle->GetFollowCursor()) << "never live unless its creator says so";
  // The handle stands at the centre of the bounds: X from 0 to 4 and Y from 0 to 2 give (2, 1).
  EXPECT_EQ(handle->GetPosition()->GetPoint(), TPoint3(2, 1, 0));

  Click(2, 1);
  Click(2, 1);
  EXPECT_TRUE(History()->GetItems()->IsEmpty());

  Drag({2, 1}, {{3, 1}, {4, 3}});
  EXPECT_EQ(object->GetPoint(0)->GetPoint(), TPoint3(2, 2, 0));
  ASSERT_EQ(UndoCount(), 1);
  auto* item = LastRecorded<TkvActionMoveVertices>();
  ASSERT_NE(item, nullptr);
  // The offset is the whole way from the pick-up at (2, 1) to the drop at (4, 3). Undo takes it
  // off again, bringing point 2 back from (6, 4) to (4, 2).
  EXPECT_EQ(item->GetOffset(), TPoint3(2, 2, 0));
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(object->GetPoint(2)->GetPoint(), TPoint3(4, 2, 0));
}

TEST_F(EditHandleFixture, LiveMovePointsDragSumsItsSteps) {
  TEditable* object = AddEditable({{0, 0, 0}, {4, 2, 0}}, THandleKind::Move, 1);
  Drag({2, 1}, {{3, 1}, {3, 4}, {5, 4}});
  EXPECT_EQ(object->GetPoint(0)->GetPoint(), TPoint3(3, 3, 0));
  auto* item = LastRecorded<TkvActionMoveVertices>();
  ASSERT_NE(item, nullptr);
  // The moves are (1, 0), (0, 3) and (2, 0). They are summed into one item of (3, 3), so a single
  // undo covers the whole drag.
  EXPECT_EQ(item->GetOffset(), TPoint3(3, 3, 0));
}

// Mend: Esc before the first move put back the saved points, which a drag only saves
// when it starts, and so emptied the object.
TEST_F(EditHandleFixture, LiveMovePointsEscapeBeforeAnyMoveKeepsThePoints) {
  TEditable* object = AddEditable({{0, 0, 0}, {4, 2, 0}}, THandleKind::Move, 1);
  Click(2, 1);
  Escape();
  EXPECT_EQ(object->GetPointCount(), 2);
  EXPECT_EQ(object->GetPoint(1)->GetPoint(), TPoint3(4, 2, 0));
}

TEST_F(EditHandleFixture, EscapeOfALiveObjectMoveReturnsItExactly) {
  TEditable* object = AddEditable({{1, 1, 0}, {3, 2, 0}}, THandleKind::MoveObject, 1);
  Drag({1, 1}, {{2.5, 1}, {2.5, 3.25}, {-4, 7.75}, {0.5, 0.5}}, false);
  // Compared without a tolerance: after several moves in different directions the points have to
  // be the original ones, not merely close to them.
  EXPECT_EQ(object->GetPoint(0)->GetPoint(), TPoint3(1, 1, 0));
  EXPECT_EQ(object->GetPoint(1)->GetPoint(), TPoint3(3, 2, 0));

  // Picking up at (1, 1) again works only if the cancel also left a handle at the old place. The
  // drag by (2, 3) then takes (3, 2) to (5, 5).
  Drag({1, 1}, {{2, 1}, {3, 4}});
  EXPECT_EQ(object->GetPoint(1)->GetPoint(), TPoint3(5, 5, 0));
}

TEST_F(EditHandleFixture, MoveObjectHandleOnDropMovesOnce) {
  TEditable* object = AddEditable({{1, 1, 0}}, THandleKind::MoveObject, 0);
  Drag({1, 1}, {{2, 1}, {3, 4}});
  // The intermediate stop at (2, 1) must not count. Applying that step of (1, 0) on top of the
  // full (2, 3) would end at (4, 4).
  EXPECT_EQ(object->GetPoint(0)->GetPoint(), TPoint3(3, 4, 0));
}

TEST_F(EditHandleFixture, ClosingSegmentHandleMovesLastAndFirstVertex) {
  TEditable* object = AddEditable({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, THandleKind::Lines, -1, true);
  ASSERT_EQ(Handles()->Count(), 4);
  auto* closing = HandleOfType<TKvMoveLineHandle>(3);
  ASSERT_NE(closing, nullptr);
  // The closing segment runs from the last vertex to the first, so the indices wrap: 3 to 0, with
  // 2 before and 1 after. Its handle stands halfway between (0, 4) and (0, 0).
  EXPECT_EQ(closing->GetFirstIndex(), 3);
  EXPECT_EQ(closing->GetSecondIndex(), 0);
  EXPECT_EQ(closing->GetBeforeIndex(), 2);
  EXPECT_EQ(closing->GetAfterIndex(), 1);
  EXPECT_EQ(closing->GetPosition()->GetPoint(), TPoint3(0, 2, 0));

  Drag({0, 2}, {{-1, 2}, {-2, 3}});
  // The drag from (0, 2) to (-2, 3) moves both ends by (-2, 1): vertex 0 to (-2, 1) and vertex 3
  // to (-2, 5). The other two stay, and one undo item restores both ends.
  EXPECT_EQ(object->GetPoints()->GetValues(),
            (std::vector<TPoint3>{{-2, 1, 0}, {4, 0, 0}, {4, 4, 0}, {-2, 5, 0}}));
  auto* item = LastRecorded<TkvSetLineVertexValue>();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetPoint1(), object->GetPoint(3));
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(object->GetPoint(0)->GetPoint(), TPoint3(0, 0, 0));
  EXPECT_EQ(object->GetPoint(3)->GetPoint(), TPoint3(0, 4, 0));
}

TEST_F(EditHandleFixture, LineHandlesSkipEmptySegments) {
  struct Case {
    const char* name;
    std::vector<TPoint3> points;
    bool closed;
    int handles;
  };
  const Case cases[] = {
      {"closed square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, 4},
      {"open square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false, 3},
      {"repeated point", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, false, 1},
      {"closed onto the first", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, true, 2},
      {"single point closed", {{0, 0, 0}}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEditable* object = AddEditable({}, THandleKind::Lines, -1, c.closed);
    // The points of a case sit in a vector, which AddEditable does not take. They are added while
    // the object is deselected, and selecting it again makes the handles from the full list.
    object->SetSelected(false);
    for (const TPoint3& p : c.points) object->GetPoints()->AddPoint(p);
    object->SetSelected(true);
    EXPECT_EQ(Handles()->Count(), c.handles);
    // The return value is the number of points, not of handles made: the open square gives 4 with
    // 3 handles, the single closed point 1 with none. Callers must not use it as a handle count.
    EXPECT_EQ(object->CreateLineHandles(Handles(), -1), int(c.points.size()));
    object->SetSelected(false);
  }
}

TEST_F(EditHandleFixture, FollowModeOfCreatedHandles) {
  struct Case {
    bool containerDefault;
    int mode;
    bool expected;
  };
  for (const Case c : {Case{true, -1, true}, Case{false, -1, false}, Case{true, 0, false}, Case{false, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "default " << c.containerDefault << " mode " << c.mode);
    // Has to be set before the object is added, because the handles are made on selection. Modes 0
    // and 1 override this default; -1 takes it over.
    Handles()->SetDefaultFollowCursor(c.containerDefault);
    TEditable* object = AddEditable({{0, 0, 0}, {1, 0, 0}}, THandleKind::Points, c.mode);
    ASSERT_EQ(Handles()->Count(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Handles()->Handle(i)->GetFollowCursor(), c.expected);
    object->SetSelected(false);
  }
}

TEST_F(EditHandleFixture, MoveHandleOfAPositionedObjectDragsThePosition) {
  TEditable* object = AddEditable({{0, 0, 0}}, THandleKind::Move);
  object->SetSelected(false);
  // Giving the object a position changes which handle it makes, hence the deselecting before and
  // selecting after. The handle now edits the position, which is not in the point list and so has
  // no neighbours.
  object->NeedPosition()->SetPoint({2, 3, 0});
  object->SetSelected(true);
  auto* handle = HandleOfType<TKvPointHandle>();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetVertex(), object->GetPosition());
  EXPECT_EQ(handle->GetPrevIndex(), -1);
  EXPECT_EQ(handle->GetNextIndex(), -1);
  Drag({2, 3}, {{5, 5}});
  EXPECT_EQ(object->GetPosition()->GetPoint(), TPoint3(5, 5, 0));
}

// What a handle that edits on the drop shows while dragged, and that a live one shows none.
TEST_F(EditHandleFixture, DragPreviewsOfHandlesThatWaitForTheDrop) {
  struct Case {
    const char* name;
    THandleKind kind;
    TPoint2 grab;
    // Worked for an offset of (1, 2): vertex 1 goes from (4, 0) to (5, 2) and is linked to both
    // neighbours. Segment 0-1 becomes (1, 2) to (5, 2) with a link to vertex 2 alone, as vertex 0
    // of an open outline has nothing before it.
    std::vector<std::vector<TPoint3>> lines;
  };
  // the open outline (0, 0), (4, 0), (4, 4), dragged by (1, 2)
  const Case cases[] = {
      {"vertex 1: to both neighbours, then from its start",
       THandleKind::Points,
       {4, 0},
       {{{5, 2, 0}, {0, 0, 0}}, {{5, 2, 0}, {4, 4, 0}}, {{4, 0, 0}, {5, 2, 0}}}},
      {"segment 0-1: the moved segment and on to vertex 2", THandleKind::Lines, {2, 0},
       {{{1, 2, 0}, {5, 2, 0}}, {{5, 2, 0}, {4, 4, 0}}}},
      {"all points: the moved outline", THandleKind::Move, {2, 2}, {{{1, 2, 0}, {5, 2, 0}, {5, 6, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int mode : {0, 1}) {
      TEditable* object = AddEditable({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, c.kind, mode);
      Click(c.grab.X, c.grab.Y);
      TKvGraphicHandle* handle = Handles()->GetCapturedHandle();
      ASSERT_NE(handle, nullptr);
      MoveTo(c.grab.X + 1, c.grab.Y + 2);
      // Drops what the move itself may have drawn, so the primitives compared below come from the
      // preview call alone.
      Scene->ClearLog();
      handle->DrawDragPreview(Scene.get());
      std::vector<std::vector<TPoint3>> drawn;
      for (const kvscenetest::RecordedPrimitive& p : Scene->Primitives) drawn.push_back(p.Vertices);
      // A live handle draws no preview, since the object itself already shows the result.
      EXPECT_EQ(drawn, mode == 0 ? c.lines : std::vector<std::vector<TPoint3>>{});
      Escape();
      // The next object is made with the same points, so the handles of this one have to go first
      // or they would lie under the same grab position.
      object->SetSelected(false);
    }
  }
}

TEST_F(EditHandleFixture, HandlesWithoutObjectRefuseBinding) {
  const QString unbound = QStringLiteral("Ручка не связана с объектом.");
  auto* point = KvNewGraphic<TKvPointHandle>(Handles());
  EXPECT_EQ(ErrorOf([&] { point->SetPoint(nullptr); }), unbound);
  auto* line = KvNewGraphic<TKvMoveLineHandle>(Handles());
  EXPECT_EQ(ErrorOf([&] { line->SetLine(0, 1); }), unbound);
  auto* rect = KvNewGraphic<TRectProbe>(Handles());
  // Corners are numbered 0 to 3, so 4 and -1 lie just outside at either end. This handle has no
  // object either, yet the error raised is the one about the corner.
  EXPECT_EQ(ErrorOf([&] { rect->SetRect(TRect2(0, 1, 1, 0), 4); }),
            QStringLiteral("Не удалось обработать угол прямоугольника"));
  EXPECT_EQ(ErrorOf([&] { rect->SetRect(TRect2(0, 1, 1, 0), -1); }),
            QStringLiteral("Не удалось обработать угол прямоугольника"));
}

// Drives a corner handle directly: a frame at (10, 0) and the given angle.
class RectHandleTest : public EditHandleFixture {
protected:
  TRectProbe* MakeRect(double angle, const TRect2& rect, int corner) {
    Target = AddEditable({{0, 0, 0}}, THandleKind::Points);
    auto* handle = KvNewGraphic<TRectProbe>(Handles());
    handle->SetGraphic(Target);
    handle->SetOrigin({10, 0, 0});
    handle->SetRectRotation({0, 0, angle});
    // Places the handle on the corner as seen in the scene, using the origin and rotation set
    // above: with an angle of 90, corner (6, 0) goes to (10, 6).
    handle->SetRect(rect, corner);
    return handle;
  }
  TEditable* Target = nullptr;
};

TEST_F(RectHandleTest, CornerStopsAtTheOppositeEdge) {
  TRectProbe* handle = MakeRect(0, TRect2(0, 4, 6, 0), 0);
  EXPECT_EQ(handle->GetPosition()->GetPoint(), TPoint3(10, 4, 0));
  Handles()->CaptureHandle(handle, true);
  handle->DragTo({19, 5, 0});
  // Corner 0 moves by (9, 1) from (10, 4). The left edge would reach 19 but stops at the right
  // edge, 16, while the top goes to 5. Current rectangles include the origin shift of 10.
  EXPECT_TRUE(SameRect(handle->GetCurrentRect(), TRect2(16, 5, 16, 0)));
  handle->DragTo({11, -9, 0});
  // The left edge comes back to 11 and the top stops at the bottom edge, 0. The rectangle follows
  // from the start and the present cursor, so an earlier stop leaves no trace.
  EXPECT_TRUE(SameRect(handle->GetCurrentRect(), TRect2(11, 0, 16, 0)));
  ASSERT_FALSE(handle->Applied.empty());
  EXPECT_TRUE(SameRect(handle->Applied.back(), handle->GetCurrentRect()));
}

TEST_F(RectHandleTest, RotatedFrameTurnsASceneYDragIntoWidth) {
  TRectProbe* handle = MakeRect(90, TRect2(0, 4, 6, 0), 3);
  // corner 3 (6, 0) of the frame stands at (10, 6) in the scene
  EXPECT_NEAR(handle->GetPosition()->GetX(), 10, 1e-9);
  EXPECT_NEAR(handle->GetPosition()->GetY(), 6, 1e-9);
  Handles()->CaptureHandle(handle, true);
  handle->DragTo(handle->GetPosition()->GetPoint() + TPoint3(0, 2, 0));
  // The start and current points are in the frame's own axes: 2 units up in the scene are 2 units
  // along the turned X. The width grows from 6 to 8 and the height stays 4.
  EXPECT_NEAR(handle->GetCurrentPoint().X - handle->GetStartPoint().X, 2, 1e-9);
  EXPECT_NEAR(handle->GetCurrentRect().Width(), 8, 1e-9);
  EXPECT_NEAR(handle->GetCurrentRect().Height(), 4, 1e-9);
}

TEST_F(RectHandleTest, SetRectStandsOnTheCornerAsGivenAndStoresItNormalised) {
  TRectProbe* handle = MakeRect(0, TRect2(6, 0, 0, 4), 0);
  // The corner is picked before the rectangle is put in order: corner 0 as given is (6, 0), which
  // is (16, 0) in the scene. Ordering first would put the handle at (10, 4).
  EXPECT_EQ(handle->GetPosition()->GetPoint(), TPoint3(16, 0, 0));
  EXPECT_TRUE(SameRect(handle->GetStartRect(), TRect2(0, 4, 6, 0)));
}

// Mend: a cancel applied the start rectangle without the origin shift every other
// rectangle handed to ApplyRect has.
TEST_F(RectHandleTest, CancelAppliesTheStartRectangleInTheSameFrame) {
  TRectProbe* handle = MakeRect(0, TRect2(0, 4, 6, 0), 3);
  Handles()->CaptureHandle(handle, true);
  handle->DragTo({18, -1, 0});
  handle->Cancel();
  ASSERT_FALSE(handle->Applied.empty());
  // The start rectangle (0, 4, 6, 0) arrives shifted by the origin's 10, as (10, 4, 16, 0), so
  // ApplyRect can treat a cancel like any other step.
  EXPECT_TRUE(SameRect(handle->Applied.back(), TRect2(10, 4, 16, 0)));
}

}  // namespace kv_edithandles_test

// Editing by hand through the scene window, as a user would: a click selects an outline,
// a click on a vertex handle picks it up, moves drag it, a click drops it, Esc puts it
// back; every drag is one undo step of the drawing's history.

#include "core/kv_history.h"
#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_sceneselection.h"
#include "support/kv_test_widgets.h"

#include "kv_scenewindow_testutil.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace kv_sceneediting_test {

// A closed outline with a handle on each vertex and on each side.
class TOutline : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  void CreateHandles(TKvHandleContainer* container) override {
    CreateLineHandles(container, -1);
    CreatePointHandles(container, -1);
  }

protected:
  void DoDraw(TkvScene* scene) override {
    scene->SetPenColorOpaque(0xC00000);
    scene->SetLineWidth(2);
    scene->DrawPoints(GetPoints(), true);
  }
};

// Selects the outline under a left press (nothing selected when none is there).
class TSelectByClick : public TkvSceneEvents {
public:
  using TkvSceneEvents::TkvSceneEvents;
  void DoMouseDown(TkvSceneWindow*, TMouseButton button, TShiftState, const QPoint&, const TPoint3& at) override {
    if (button != mbLeft) return;
    TkvGraphicObject* model = GetScene()->GetModelObject();
    const double r = GetScene()->PixelsToScene(3);
    TkvGraphicObject* hit = nullptr;
    for (int i = 0; i < model->GetChildCount(); ++i)
      if (model->GetChild(i)->HitTestRect(TRect2{at.X - r, at.Y + r, at.X + r, at.Y - r}, false)) hit = model->GetChild(i);
    model->DeselectAll();
    if (hit) hit->SetSelected(true);
  }
};

// A square (0, 0) (5, 0) (5, 5) (0, 5) in the window.
class SceneEditingFixture : public kvscenetest::SceneWindowTest {
protected:
  void SetUp() override {
    SceneWindowTest::SetUp();
    Square = KvNewGraphic<TOutline>(Drawing);
    Drawing->InsertChild(Square);
    Square->SetOption(goClosed, true);
    for (const TPoint3& p : {TPoint3(0, 0, 0), TPoint3(5, 0, 0), TPoint3(5, 5, 0), TPoint3(0, 5, 0)})
      Square->GetPoints()->AddPoint(p);
    KvNewSceneEvents<TSelectByClick>(Window.get());
    ShowFocused();
  }

  void Escape() { QTest::keyClick(Window.get(), Qt::Key_Escape); }
  TPoint3 Vertex(int i) const { return Square->GetPoint(i)->GetPoint(); }
  int UndoCount() const { return History()->GetItems()->GetUndoCount(); }
  int RedoCount() const { return History()->GetItems()->GetRedoCount(); }
  TKvHandleContainer* Handles() const { return Scene->GetHandles(); }
  // The handles the container made for the square, by class.
  int HandlesOf(const QString& className) const {
    int n = 0;
    for (int i = 0; i < Handles()->Count(); ++i) n += Handles()->Handle(i)->ClassName() == className;
    return n;
  }

  TOutline* Square = nullptr;
};

TEST_F(SceneEditingFixture, ClickSelectsAndTheSquareGetsVertexAndSideHandles) {
  ClickAt(2.5, 0);  // on the bottom side
  ASSERT_TRUE(Square->GetSelected());
  EXPECT_EQ(HandlesOf(QStringLiteral("TKvPointHandle")), 4);
  EXPECT_EQ(HandlesOf(QStringLiteral("TKvMoveLineHandle")), 4);  // the closing side too
  ClickAt(-15, -8);  // empty space
  EXPECT_FALSE(Square->GetSelected());
  EXPECT_EQ(Handles()->Count(), 0);
}

TEST_F(SceneEditingFixture, VertexDraggedAndDroppedIsOneUndoStep) {
  ClickAt(2.5, 0);
  ClickAt(5, 5);  // picks up the vertex handle
  ASSERT_NE(Handles()->GetCapturedHandle(), nullptr);
  for (double x : {6.0, 7.0, 8.0}) MoveTo(x, 6);
  EXPECT_EQ(Vertex(2), TPoint3(5, 5, 0));  // applied on the drop, not while dragging
  ClickAt(8, 7);                            // drops
  EXPECT_EQ(Handles()->GetCapturedHandle(), nullptr);
  EXPECT_EQ(Vertex(2), TPoint3(8, 7, 0));
  EXPECT_EQ(UndoCount(), 1);

  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Vertex(2), TPoint3(5, 5, 0));
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(Vertex(2), TPoint3(8, 7, 0));
}

TEST_F(SceneEditingFixture, LiveSideDragFollowsTheCursorAndEscRestoresWithoutAStep) {
  Handles()->SetDefaultFollowCursor(true);
  ClickAt(2.5, 0);
  ClickAt(2.5, 0);  // the bottom side's handle sits at its middle
  ASSERT_NE(Handles()->GetCapturedHandle(), nullptr);
  MoveTo(2.5, -1);
  MoveTo(2.5, -3);
  EXPECT_EQ(Vertex(0), TPoint3(0, -3, 0));  // live
  EXPECT_EQ(Vertex(1), TPoint3(5, -3, 0));
  Escape();
  EXPECT_EQ(Handles()->GetCapturedHandle(), nullptr);
  EXPECT_EQ(Vertex(0), TPoint3(0, 0, 0));
  EXPECT_EQ(Vertex(1), TPoint3(5, 0, 0));
  // the history ends as it was before the drag: no step that does nothing
  EXPECT_EQ(UndoCount(), 0);
  EXPECT_EQ(RedoCount(), 0);
  EXPECT_FALSE(History()->CanUndo());
}

TEST_F(SceneEditingFixture, LiveDragIsOneStepAndUndoingAfterTheSquareIsGoneFails) {
  Handles()->SetDefaultFollowCursor(true);
  ClickAt(2.5, 0);
  ClickAt(0, 5);
  for (double y : {6.0, 7.0, 8.0}) MoveTo(-1, y);
  ClickAt(-1, 8);
  EXPECT_EQ(Vertex(3), TPoint3(-1, 8, 0));
  EXPECT_EQ(UndoCount(), 1);

  TkvGraphicObject::Free(Square);  // destroyed outside the history
  Square = nullptr;
  EXPECT_THROW(History()->Undo(), KvHisException);
  EXPECT_EQ(UndoCount(), 1);
}

TEST_F(SceneEditingFixture, ScreenshotOfTheWindowWithHandles) {
  ClickAt(2.5, 0);
  EXPECT_TRUE(Window->grab().toImage().save(kvtest::ScreenshotDir() + QStringLiteral("/scenewindow_selected.png")));
  ClickAt(5, 5);
  MoveTo(9, 8);  // the drag preview
  const QImage shot = Window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // the outline is drawn in dark blue along its bottom side
  const QPoint bottom = At(1.5, 0);
  bool blue = false;
  for (int dy = -2; dy <= 2 && !blue; ++dy) blue = shot.pixelColor(bottom + QPoint(0, dy)) == QColor(0, 0, 0xC0);
  EXPECT_TRUE(blue) << "no outline at the bottom side";
  EXPECT_TRUE(shot.save(kvtest::ScreenshotDir() + QStringLiteral("/scenewindow_dragging.png")));
}

}  // namespace kv_sceneediting_test

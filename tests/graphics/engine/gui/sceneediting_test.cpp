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

// Selects the outline under a left press (nothing selected when none is there) among the
// children of Layer, the model's own when none is given.
class TSelectByClick : public TkvSceneEvents {
public:
  explicit TSelectByClick(TkvSceneWindow* window, TkvGraphicObject* layer = nullptr)
      : TkvSceneEvents(window), Layer(layer) {}
  void DoMouseDown(TkvSceneWindow*, TMouseButton button, TShiftState, const QPoint&, const TPoint3& at) override {
    if (button != mbLeft) return;
    TkvGraphicObject* model = GetScene()->GetModelObject();
    TkvGraphicObject* layer = Layer ? Layer : model;
    const double r = GetScene()->PixelsToScene(3);
    TkvGraphicObject* hit = nullptr;
    for (int i = 0; i < layer->GetChildCount(); ++i)
      if (layer->GetChild(i)->HitTestRect(TRect2{at.X - r, at.Y + r, at.X + r, at.Y - r}, false)) hit = layer->GetChild(i);
    model->DeselectAll();
    if (hit) hit->SetSelected(true);
  }

private:
  TkvGraphicObject* Layer;
};

// An outline of the points in the layer.
TOutline* AddOutline(TkvGraphicObject* layer, std::initializer_list<TPoint3> points, bool closed) {
  auto* outline = KvNewGraphic<TOutline>(layer);
  layer->InsertChild(outline);
  outline->SetOption(goClosed, closed);
  for (const TPoint3& p : points) outline->GetPoints()->AddPoint(p);
  return outline;
}

// A square (0, 0) (5, 0) (5, 5) (0, 5) in the window.
class SceneEditingFixture : public kvscenetest::SceneWindowTest {
protected:
  void SetUp() override {
    SceneWindowTest::SetUp();
    Square = AddOutline(Drawing, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}}, true);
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

  // The window as painted now shows a handle's fill there.
  bool HandleShownAt(double x, double y) const {
    return Window->grab().toImage().pixelColor(At(x, y)) == QColor(0, 0, 0xFF);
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

// The square's selection shows the handles of an outline inside it too; that outline is
// destroyed while the square stays selected. Where its handles stood nothing is shown and
// a click picks nothing up: it reaches the square's side instead.
TEST_F(SceneEditingFixture, HandlesOfADestroyedInnerOutlineAreGone) {
  TOutline* inner = AddOutline(Square, {{1, 0, 0}, {2, 2, 0}, {1, 3, 0}}, false);
  ClickAt(2.5, 0);
  ASSERT_TRUE(Square->GetSelected());
  ASSERT_EQ(Handles()->Count(), 8 + 5);
  ASSERT_TRUE(HandleShownAt(2, 2));
  TkvGraphicObject::Free(inner);
  EXPECT_FALSE(HandleShownAt(2, 2));

  ClickAt(1, 0);  // the inner outline's first vertex lay on the square's bottom side
  EXPECT_EQ(Handles()->GetCapturedHandle(), nullptr);
  MoveTo(3, -2);
  MoveTo(4, -3);
  EXPECT_TRUE(Square->GetSelected());
  EXPECT_EQ(Handles()->Count(), 8);
  EXPECT_EQ(Square->GetChildCount(), 0);
  const TPoint3 corners[] = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Vertex(i), corners[i]) << i;
  EXPECT_EQ(UndoCount(), 0);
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

// --- Over a drawing with layers

// The scene's model is a drawing with layers; the square lives on its work layer.
class MapEditingFixture : public kvscenetest::SceneWindowTest {
protected:
  void SetUp() override {
    SceneWindowTest::SetUp();
    OnMap = std::make_unique<kvscenetest::TMapOnScene>(Scene.get());
    Square = AddOutline(OnMap->Work, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}}, true);
    KvNewSceneEvents<TSelectByClick>(Window.get(), OnMap->Work);
    ShowFocused();
  }
  void TearDown() override {
    OnMap.reset();
    SceneWindowTest::TearDown();
  }
  TkvEditHistory* History() const override { return OnMap->Map->History.get(); }
  TPoint3 Vertex(int i) const { return Square->GetPoint(i)->GetPoint(); }

  std::unique_ptr<kvscenetest::TMapOnScene> OnMap;
  TOutline* Square = nullptr;
};

TEST_F(MapEditingFixture, SquareOnTheWorkLayerIsSelectedDraggedAndUndone) {
  ASSERT_EQ(Scene->GetModelObject(), OnMap->Map);
  ASSERT_EQ(OnMap->Map->GetMapScene(), Scene.get());
  ClickAt(2.5, 0);
  ASSERT_TRUE(Square->GetSelected());
  EXPECT_EQ(Scene->GetHandles()->Count(), 8);

  ClickAt(5, 5);
  ASSERT_NE(Scene->GetHandles()->GetCapturedHandle(), nullptr);
  MoveTo(7, 6);
  ClickAt(8, 7);
  EXPECT_EQ(Scene->GetHandles()->GetCapturedHandle(), nullptr);
  EXPECT_EQ(Vertex(2), TPoint3(8, 7, 0));
  EXPECT_EQ(History()->GetItems()->GetUndoCount(), 1);
  EXPECT_EQ(Drawing->History->GetItems()->GetUndoCount(), 0);  // the unbound drawing heard nothing

  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Vertex(2), TPoint3(5, 5, 0));
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(Vertex(2), TPoint3(8, 7, 0));
  // the drawing's content: its two layers, the square alone on the work layer
  ASSERT_EQ(OnMap->Map->GetChildCount(), 2);
  EXPECT_EQ(OnMap->Map->GetWorkLayer(), OnMap->Work);
  EXPECT_EQ(OnMap->Work->GetChildCount(), 1);
  EXPECT_EQ(Square->GetParent(), OnMap->Work);
  EXPECT_EQ(OnMap->Other->GetChildCount(), 0);
  EXPECT_TRUE(Square->GetSelected());
}

}  // namespace kv_sceneediting_test

// The site-plan editor's undo by keys: a reservoir placed, moved and deleted goes back step
// by step with Ctrl+Z and comes again with Ctrl+Y or Ctrl+Shift+Z.

#include <QAction>

#include "graphics/engine/kv_sceneselection.h"
#include "kv_indplanview_fixture.h"

namespace kvindplanviewtest {
namespace {

using PlanUndoTest = PlanViewTest;

TEST_F(PlanUndoTest, APlacedMovedAndDeletedObjectIsUndoneAndRedoneByKeys) {
  TkvLayer* reservoirs = Layer("Reservoir");
  const auto count = [reservoirs] { return reservoirs->GetChildCount(); };
  const auto x = [reservoirs] { return reservoirs->GetChild(0)->GetPoints()->GetItem(0)->GetPoint().X; };
  const double pixel = Scene()->PixelsToScene(1.5);
  View->ActAddReservoire->trigger();
  ClickAt(10, 10);
  ASSERT_EQ(count(), 1);
  const double placed = x();
  EXPECT_NEAR(placed, 10, pixel);
  // picked and moved twenty metres to the right
  ClickAt(10, 10);
  ASSERT_EQ(Scene()->GetSelection()->GetCount(), 1);
  View->ActMoveObjects->trigger();
  ClickAt(10, 10);
  ClickAt(30, 10);
  ASSERT_FALSE(View->CommandRunning());
  const double moved = x();
  EXPECT_NEAR(moved, placed + 20, pixel);
  // deleted, confirmed
  Scene()->GetSelection()->Clear();
  ClickAt(30, 10);
  ASSERT_EQ(Scene()->GetSelection()->GetCount(), 1);
  Key(Qt::Key_Delete);
  ASSERT_EQ(count(), 0);

  const auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    Window()->setFocus();
    QTest::keyClick(Window(), key, modifiers);
    QApplication::processEvents();
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  press(Qt::Key_Z, ctrl);
  ASSERT_EQ(count(), 1);
  EXPECT_NEAR(x(), moved, 1e-9);
  press(Qt::Key_Z, ctrl);
  EXPECT_NEAR(x(), placed, 1e-9);
  press(Qt::Key_Z, ctrl);
  EXPECT_EQ(count(), 0);
  press(Qt::Key_Y, ctrl);
  ASSERT_EQ(count(), 1);
  EXPECT_NEAR(x(), placed, 1e-9);
  press(Qt::Key_Z, ctrlShift);
  EXPECT_NEAR(x(), moved, 1e-9);
  press(Qt::Key_Y, ctrl);
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(", ").toStdString();
}

}  // namespace
}  // namespace kvindplanviewtest

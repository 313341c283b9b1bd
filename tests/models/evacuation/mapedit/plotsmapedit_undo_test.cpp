// The plot-map editor's undo by keys: a plot moved and a floor deleted from the chooser go
// back with Ctrl+Z and come again with Ctrl+Y or Ctrl+Shift+Z.

#include "plotsmapedit_fixture.h"

#include "graphics/objects/gui/kv_fr_layerscombobox.h"

namespace plotsmapedit_test {

TEST_F(PlotsMapEditTest, AMovedPlotAndADeletedFloorAreUndoneAndRedoneByKeys) {
  T_kv_EteItPlot* plot = AddPlot("1", -10, 0, -6, 3);
  T_kv_PlotsLayer* second = AddFloor(QStringLiteral("Этаж 2"));
  ASSERT_EQ(Map()->GetLayerCount(), 2);
  const auto left = [plot] { return plot->GetPoints()->GetItem(0)->GetPoint().X; };
  const double pixel = Scene()->PixelsToScene(1.5);

  // the plot's floor made current, the plot moved by the view's move command
  Frame->LayersEdit->SelectLayer(Floor(0));
  QApplication::processEvents();
  const double drawn = left();
  Select({plot});
  Run(Frame->ActMoveObjects);
  ClickAt(-10, 0);
  ClickAt(-5, 0);
  ASSERT_FALSE(Frame->CommandRunning());
  const double moved = left();
  EXPECT_NEAR(moved, drawn + 5, pixel);
  // the second floor deleted from the chooser, confirmed
  Frame->LayersEdit->SelectLayer(second);
  Answer = true;
  QTest::mouseClick(Frame->LayersEdit->BtnDelete, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(Map()->GetLayerCount(), 1);

  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  Key(Qt::Key_Z, ctrl);
  EXPECT_EQ(Map()->GetLayerCount(), 2) << "the floor back";
  Key(Qt::Key_Z, ctrl);
  EXPECT_NEAR(left(), drawn, 1e-9) << "the plot back in place";
  Key(Qt::Key_Y, ctrl);
  EXPECT_NEAR(left(), moved, 1e-9);
  Key(Qt::Key_Z, ctrlShift);
  EXPECT_EQ(Map()->GetLayerCount(), 1);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(", ").toStdString();
}

}  // namespace plotsmapedit_test

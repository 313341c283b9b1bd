// The tool pages at the frame's usual widths: every button shown whole (none hidden in an
// overflow menu, none cut off by the page), rows added as the frame narrows, and the floor
// chooser whole right of the pages.

#include "kv_mapview2d_fixture.h"

#include "models/field/ui/kv_fr_pollayers.h"
#include "ui/kv_fr_tools.h"

#include <QTabWidget>

namespace mapview2d_toolpages_test {

using kvmapview2dtest::MapView2D;

class MapView2DToolPages : public MapView2D {
protected:
  // Rows of buttons on the panel (distinct tops).
  static int Rows(QWidget* panel) {
    QList<int> tops;
    for (QToolButton* button : panel->findChildren<QToolButton*>())
      if (!tops.contains(button->y())) tops << button->y();
    return static_cast<int>(tops.size());
  }
  void CheckPage(QWidget* page, QWidget* panel, int width) {
    Frame->ToolTabs->setCurrentWidget(page);
    Settle();
    const QList<QToolButton*> buttons = panel->findChildren<QToolButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QToolButton* button : buttons)
      EXPECT_TRUE(ShownWhole(button)) << width << " " << button->objectName().toStdString();
    // the page lies whole inside the tab control, above the lists
    const QRect pageInFrame(page->mapTo(Frame.get(), QPoint(0, 0)), page->size());
    const QRect lists(Frame->Pages->mapTo(Frame.get(), QPoint(0, 0)), Frame->Pages->size());
    EXPECT_LE(pageInFrame.bottom(), lists.top()) << width;
  }
  void Resize(int width) {
    Frame->resize(width, 700);
    Settle();
  }
  // A wrap changes the page's height, which lays the frame out once more.
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
};

TEST_F(MapView2DToolPages, EveryButtonShownWholeAtUsualWidths) {
  for (int width : {1100, 1400, 1920, 900}) {
    Resize(width);
    CheckPage(Frame->TabDrawing, Frame->DrawingToolBar, width);
    CheckPage(Frame->TabImages, Frame->ImagesToolBar, width);
    // the floor chooser stays right of the pages and inside the frame
    const QRect tabs(Frame->ToolTabs->mapTo(Frame.get(), QPoint(0, 0)), Frame->ToolTabs->size());
    const QRect layers(Frame->Layers->mapTo(Frame.get(), QPoint(0, 0)), Frame->Layers->size());
    EXPECT_GE(layers.left(), tabs.right()) << width;
    EXPECT_LE(layers.right(), Frame->width() - 1) << width;
  }
}

TEST_F(MapView2DToolPages, NarrowerFrameTakesMoreRows) {
  Resize(1920);
  Frame->ToolTabs->setCurrentWidget(Frame->TabDrawing);
  Settle();
  const int wideRows = Rows(Frame->DrawingToolBar);
  const int wideHeight = Frame->ToolTabs->height();
  Resize(900);
  Frame->ToolTabs->setCurrentWidget(Frame->TabDrawing);
  Settle();
  EXPECT_GT(Rows(Frame->DrawingToolBar), wideRows);
  EXPECT_GT(Frame->ToolTabs->height(), wideHeight);
  // and back: the page gives the height up again
  Resize(1920);
  EXPECT_EQ(Rows(Frame->DrawingToolBar), wideRows);
  EXPECT_EQ(Frame->ToolTabs->height(), wideHeight);
}

// The floor chooser's own widgets lie whole inside it: no caption runs past its edge, and
// its small square buttons show their pictures (a caption in one is cut to a few letters).
TEST_F(MapView2DToolPages, FloorChooserShownWhole) {
  for (QToolButton* button : {Frame->Layers->BtnAddLayer, Frame->Layers->BtnEditLayer, Frame->Layers->BtnDeleteLayer}) {
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << button->objectName().toStdString();
  }
  for (int width : {1100, 1400}) {
    Resize(width);
    const QRect box = Frame->Layers->rect();
    for (QWidget* child : Frame->Layers->findChildren<QWidget*>()) {
      if (!child->isVisibleTo(Frame->Layers) || child->isWindow()) continue;
      const QRect inBox(child->mapTo(Frame->Layers, QPoint(0, 0)), child->size());
      EXPECT_TRUE(box.contains(inBox)) << width << " " << child->metaObject()->className() << " "
                                       << child->objectName().toStdString() << " at " << inBox.x() << ","
                                       << inBox.y() << " " << inBox.width() << "x" << inBox.height() << " in "
                                       << box.width() << "x" << box.height();
    }
  }
}

}  // namespace mapview2d_toolpages_test

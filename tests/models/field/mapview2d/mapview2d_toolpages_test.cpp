// The tool pages at the frame's usual widths: one row of buttons, each shown whole or, where
// the row has no room for it, offered by the row's "»" menu (none cut in part), and the floor
// chooser whole right of the pages.

#include "kv_mapview2d_fixture.h"

#include "models/field/ui/kv_fr_pollayers.h"
#include "support/kv_test_widgets.h"
#include "support/kv_toolbar_fit.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_overflowlayout.h"
#include "ui/kv_wraptabwidget.h"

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
  static TkvOverflowLayout* Row(QWidget* panel) { return dynamic_cast<TkvOverflowLayout*>(panel->layout()); }
  void CheckPage(QWidget* page, QWidget* panel, int width) {
    Frame->ToolTabs->setCurrentWidget(page);
    Settle();
    TkvOverflowLayout* row = Row(panel);
    ASSERT_NE(row, nullptr);
    const QList<QAction*> offered = kvtest::OverflowMenuActions(panel);
    const QList<QToolButton*> buttons = panel->findChildren<QToolButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QToolButton* button : buttons) {
      if (button == row->OverflowButton()) continue;
      const std::string name = std::to_string(width) + " " + button->objectName().toStdString();
      if (panel->rect().contains(button->geometry())) {
        EXPECT_TRUE(ShownWhole(button)) << name;
        continue;
      }
      // past the row's end: wholly, and in the menu
      EXPECT_FALSE(panel->rect().intersects(button->geometry())) << name << " cut in part";
      EXPECT_TRUE(offered.contains(button->defaultAction())) << name << " offered by no menu";
      EXPECT_TRUE(ShownWhole(row->OverflowButton())) << name;
    }
    EXPECT_EQ(Rows(panel), 1) << width;
    // the page lies whole inside the tab control, above the lists
    const QRect pageInFrame(page->mapTo(Frame.get(), QPoint(0, 0)), page->size());
    const QRect lists(Frame->Pages->mapTo(Frame.get(), QPoint(0, 0)), Frame->Pages->size());
    EXPECT_LE(pageInFrame.bottom(), lists.top()) << width;
  }
  void Resize(int width) {
    Frame->resize(width, 700);
    Settle();
  }
  // A changed row lays the frame out once more.
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
};

TEST_F(MapView2DToolPages, EveryButtonShownWholeAtUsualWidths) {
  for (int width : {1100, 1400, 1920, 900, 1067, 700}) {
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

// Deliberately no longer wrapping: at a large font (a 1600 px screen at 144 dpi gives 1067 of
// the program's pixels) the wrapped buttons took eleven rows and most of the plan's height.
TEST_F(MapView2DToolPages, NarrowFrameKeepsOneRowAndThePlanItsHeight) {
  Resize(1920);
  Frame->ToolTabs->setCurrentWidget(Frame->TabDrawing);
  Settle();
  const int wideHeight = Frame->ToolTabs->height();
  const int widePlan = Frame->GetSceneWindow()->height();
  for (int width : {1067, 700}) {
    Resize(width);
    EXPECT_EQ(Rows(Frame->DrawingToolBar), 1) << width;
    EXPECT_EQ(Frame->ToolTabs->height(), wideHeight) << width;
    EXPECT_EQ(Frame->GetSceneWindow()->height(), widePlan) << width;
    ASSERT_NE(Row(Frame->DrawingToolBar), nullptr);
    EXPECT_TRUE(Row(Frame->DrawingToolBar)->OverflowButton()->isVisible()) << width;
  }
  kvtest::Snapshot(Frame.get()).save(kvtest::ScreenshotDir() + QStringLiteral("/field_mapview2d_toolbar_700.png"));
  // the commands past the row's end run from its menu, a drop-down's item through a sub-menu
  RunFromToolBar(Frame->ActMeasereDistance);
  EXPECT_TRUE(Frame->CommandRunning());
  Frame->EndCommand();
  QApplication::processEvents();
  const QList<QAction*> offered = kvtest::OverflowMenuActions(Frame->DrawingToolBar);
  for (QAction* action : {Frame->ActSaveMap, Frame->ActScaleHatching, Frame->ActEditObject3D, Frame->ActScaleMap})
    EXPECT_TRUE(offered.contains(action)) << action->objectName().toStdString();
  // and a wide frame puts them back in the row
  Resize(1920);
  Resize(4000);
  EXPECT_FALSE(Row(Frame->DrawingToolBar)->OverflowButton()->isVisible());
  EXPECT_TRUE(kvtest::OverflowMenuActions(Frame->DrawingToolBar).isEmpty());
  EXPECT_EQ(Frame->ToolTabs->height(), wideHeight);
}

// The object lists' side tabs: a frame too short for one column of them puts them in more
// columns, every caption whole (a scrolling tab bar left the last one shown half cut), and
// a click on a tab shows its list.
TEST_F(MapView2DToolPages, ObjectTabsTakeMoreColumnsWhenShort) {
  auto* tabs = dynamic_cast<TkvWrapTabWidget*>(Frame->TabsObjects);
  ASSERT_NE(tabs, nullptr);
  for (const auto& [height, columns] : {std::pair{1100, 1}, std::pair{560, 2}, std::pair{380, 3}}) {
    Frame->resize(1067, height);
    Settle();
    QWidget* strip = tabs->TabStrip();
    EXPECT_EQ(tabs->ColumnsAt(strip->height()), columns) << height;
    for (int i = 0; i < tabs->count(); ++i)
      EXPECT_TRUE(strip->rect().contains(tabs->StripTabRect(i))) << height << " " << tabs->tabText(i).toStdString();
    // the lists stand right of the tabs
    EXPECT_GE(Frame->Rooms->mapTo(tabs, QPoint(0, 0)).x(), strip->width()) << height;
  }
  const int sensors = tabs->indexOf(Frame->Sensors);
  QTest::mouseClick(tabs->TabStrip(), Qt::LeftButton, {}, tabs->StripTabRect(sensors).center());
  EXPECT_EQ(tabs->currentWidget(), Frame->Sensors);
  kvtest::Snapshot(Frame.get()).save(kvtest::ScreenshotDir() + QStringLiteral("/field_mapview2d_sidetabs_380.png"));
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

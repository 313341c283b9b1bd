// The tool rows of the three tabs at any width: every button shown whole or, where the row
// has no room for it, offered with its drop-down by the row's "»" menu; "Сохранить схему"
// runs from that menu in a narrow editor.

#include "plotsmapedit_fixture.h"

#include "support/kv_test_widgets.h"
#include "support/kv_toolbar_fit.h"
#include "ui/kv_overflowlayout.h"

namespace plotsmapedit_test {

class PlotsMapToolBarTest : public PlotsMapEditTest {
protected:
  static TkvOverflowLayout* Row(QWidget* bar) { return dynamic_cast<TkvOverflowLayout*>(bar->layout()); }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  void Resize(int width) {
    Frame->resize(width, 700);
    Settle();
  }
  // Every button of the row a user can reach: whole in the row, or past its end and in the
  // menu with every item of its drop-down.
  void CheckRow(QWidget* page, QWidget* bar, int width) {
    Frame->ToolTabs->setCurrentWidget(page);
    Settle();
    TkvOverflowLayout* row = Row(bar);
    ASSERT_NE(row, nullptr) << bar->objectName().toStdString() << " lays out no overflow row";
    const QList<QAction*> offered = kvtest::OverflowMenuActions(bar);
    int past = 0;
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
      if (button == row->OverflowButton()) continue;
      const std::string name = std::to_string(width) + " " + button->objectName().toStdString();
      if (bar->rect().contains(button->geometry())) {
        EXPECT_TRUE(ShownWhole(button)) << name;
        continue;
      }
      ++past;
      EXPECT_FALSE(bar->rect().intersects(button->geometry())) << name << " cut in part";
      EXPECT_TRUE(offered.contains(button->defaultAction())) << name << " offered by no menu";
      if (button->menu())
        for (QAction* item : button->menu()->actions())
          if (!item->isSeparator() && !item->menu())
            EXPECT_TRUE(offered.contains(item)) << name << " " << item->objectName().toStdString();
    }
    EXPECT_EQ(row->OverflowButton()->isVisible(), past > 0) << width;
    if (past > 0) EXPECT_TRUE(bar->rect().contains(row->OverflowButton()->geometry())) << width;
  }
};

TEST_F(PlotsMapToolBarTest, EveryToolIsReachableAtAnyWidth) {
  for (int width : {1600, 1067, 760, 560, 380}) {
    Resize(width);
    CheckRow(Frame->TabDrawing, Frame->DrawingToolBar, width);
    CheckRow(Frame->TabSalvage, Frame->SalvageToolBar, width);
    CheckRow(Frame->TabImages, Frame->ImagesToolBar, width);
  }
  // a narrow editor does need the menu for the drawing row
  Resize(560);
  Frame->ToolTabs->setCurrentWidget(Frame->TabDrawing);
  Settle();
  ASSERT_NE(Row(Frame->DrawingToolBar), nullptr);
  EXPECT_TRUE(Row(Frame->DrawingToolBar)->OverflowButton()->isVisible());
}

TEST_F(PlotsMapToolBarTest, SaveSchemeRunsFromTheOverflowMenuOfANarrowEditor) {
  int asked = 0;
  Frame->OnAskSaveFileName = [&asked](bool) {
    ++asked;
    return QString();  // cancelled: nothing written
  };
  Resize(560);
  ClickTab(Tfr_kv_PlotsMapEdit::tabDrawing);
  Settle();
  QToolButton* save = Frame->ButtonOf(Frame->ActSaveMapToJPG);
  ASSERT_NE(save, nullptr);
  ASSERT_FALSE(ShownWhole(save)) << "the row should have no room for it at this width";
  ASSERT_TRUE(Frame->ActSaveMapToJPG->isEnabled());
  kvtest::Snapshot(Frame.get()).save(kvtest::ScreenshotDir() + QStringLiteral("/plotsmap_toolbar_560.png"));
  {
    // the menu as it opens under its arrow
    TkvOverflowLayout* row = Row(Frame->DrawingToolBar);
    ASSERT_NE(row, nullptr);
    QToolButton* arrow = row->OverflowButton();
    row->OverflowMenu()->popup(arrow->mapToGlobal(QPoint(0, arrow->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row->OverflowMenu()));
    row->OverflowMenu()->grab().save(kvtest::ScreenshotDir() + QStringLiteral("/plotsmap_toolbar_560_menu.png"));
    row->OverflowMenu()->close();
    Settle();
  }
  ASSERT_TRUE(kvtest::RunFromOverflowMenu(Frame->DrawingToolBar, Frame->ActSaveMapToJPG));
  EXPECT_EQ(asked, 1) << "the save dialog was not asked";
  // and the screen picture from the same sub-menu
  ASSERT_TRUE(kvtest::RunFromOverflowMenu(Frame->DrawingToolBar, Frame->ActSaveCurrentDisplayToJPG));
  EXPECT_EQ(asked, 2);
}

}  // namespace plotsmapedit_test

// The integral editor's pages come back on the first open of a calculation in the next run
// of the program (the UI-state file the pool writes when it goes).

#include <QFile>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "core/kv_application.h"
#include "kv_test_int_workdir.h"
#include "models/common/gui/kv_uistatefile.h"

namespace {

// A click on the page's tab, as the user turns to it.
void turn_to(QTabWidget* pages, QWidget* page) {
  QTabBar* bar = pages->tabBar();
  const int index = pages->indexOf(page);
  ASSERT_TRUE(pages->isTabVisible(index));
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  ASSERT_EQ(pages->currentWidget(), page);
}

TEST_F(IntModelWorkDirTest, PagesComeBackOnTheFirstOpenAfterARestart) {
  const QString id = SaveCalculation(QStringLiteral("Страницы"));
  ASSERT_FALSE(id.isEmpty());
  const QString state = kv_ui_state_file_name(KvApplication()->DataFolder(), kv_int_ui_state_tag, id);
  ASSERT_FALSE(state.isEmpty());
  const auto removeState = qScopeGuard([&state] { QFile::remove(state); });
  const auto open = [this, &id] {
    MakeFrame();
    Select(id);
    FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
    return ShownViewer();
  };
  Tfr_int_model_* viewer = open();
  ASSERT_NE(viewer, nullptr);
  turn_to(viewer->pc_int_model, viewer->th_calc);
  turn_to(viewer->pc_calc, viewer->th_ofp_const);
  turn_to(viewer->pc_int_model, viewer->th_embrasure);
  // the program ends: the pool writes the state of its frames
  FFrame.reset();
  ASSERT_EQ(QFile(state).size(), 16);

  viewer = open();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->pc_int_model->currentWidget(), viewer->th_embrasure);
  EXPECT_EQ(viewer->pc_calc->currentWidget(), viewer->th_ofp_const);
}

}  // namespace

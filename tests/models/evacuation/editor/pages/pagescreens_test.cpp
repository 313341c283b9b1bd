// Screenshots of both pages against references: the plots page while editing (group boxes,
// a crowded plot's yellow row, the second plot's people and links), the scheme page with a
// plot selected.

#include "pages_fixture.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_dbtableview.h"

namespace eteitpages_test {

TEST_F(EteItPages, PlotsPageScreenshot) {
  Model->HasDrawing = false;
  P[2]->Congested = true;
  Show(false, false, QSize(1100, 560));
  Plots->PlotsTableView->SelectItem(P[1]);
  QApplication::processEvents();
  EXPECT_TRUE(kvtest::CompareWithReference(Top->grab().toImage(), QStringLiteral("models/evacuation/editor/pages/plots_page")));
}

TEST_F(EteItPages, SchemePageScreenshot) {
  Model->HasDrawing = false;
  Show(false, true, QSize(900, 420));
  Select(P[1]);
  ASSERT_NE(Scheme->SchemePanel(), nullptr);
  Scheme->SchemePanel()->FitView();
  QApplication::processEvents();
  EXPECT_TRUE(kvtest::CompareWithReference(Top->grab().toImage(), QStringLiteral("models/evacuation/editor/pages/scheme_page")));
}

}  // namespace eteitpages_test

// The result pages of both network editors driven as a user does: the grids' cells, units
// and colours, the crowd filter, header sorts, a rebuild over a route from an unknown segment,
// the multi-stream summary, exit streams and compositions, the jump to "Анализ" and the
// lazy read of the stream results.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QTabWidget>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/u_j_functions.h"
#include "models/network/gui/u_fr_net_model.h"
#include "models/network/gui/u_fr_net_ms_model.h"
#include "models/network/net_results_data.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace net_results_view_test {

using namespace net_results_data;

QStringList Row(Tj_fr_sg_control_* grid, int row) {
  QStringList out;
  TStringGrid* g = grid->sg();
  for (int c = 1; c < g->ColCount(); ++c) out << g->Cells(c, row);
  return out;
}

int DataRows(Tj_fr_sg_control_* grid) { return grid->sg()->isHidden() ? 0 : grid->sg()->RowCount() - 1; }

// The colour painted at the cell's lower right (the text starts at its upper left).
QColor CellColour(Tj_fr_sg_control_* grid, int col, int row) {
  TStringGrid* g = grid->sg();
  g->viewport()->repaint();
  const QImage picture = g->viewport()->grab().toImage();
  const QRect r = g->CellRect(col, row);
  return picture.pixelColor(r.right() - 2, r.bottom() - 2);
}

void ClickCell(Tj_fr_sg_control_* grid, int col, int row) {
  TStringGrid* g = grid->sg();
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(col, row).center());
}

class NetResultsView : public ::testing::Test {
protected:
  void SetUp() override {
    set_decimal_separator(',');
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(FErrors, FInfos, FQuestions, FAnswerYes));
  }
  void TearDown() override {
    SetKvMessageAnswerer(FOldAnswerer);
    set_decimal_separator(QChar());
  }
  // A finished calculation in view mode on its results page, as the frame shows it after
  // filling its controls.
  template <class Frame>
  void ShowResults(Frame& frame, QWidget* page) {
    frame.resize(2200, 700);
    frame.show();
    TkvLegacyEditorFrame::set_page_visible(frame.pc_net_model, frame.th_data_res, true);
    frame.pc_net_model->setCurrentWidget(frame.th_data_res);
    frame.pc_res->setCurrentWidget(page);
  }

  TkvMessageAnswerer FOldAnswerer;
  QStringList FErrors, FInfos, FQuestions;
  bool FAnswerYes = false;
};

TEST_F(NetResultsView, NetworkGridsShowEveryRouteAndTheSelectedRoutesSegments) {
  Tfr_net_model_ frame;
  BuildFork(*frame.calc);
  frame.calc->sort_segment_results();
  ShowResults(frame, frame.th_analysis);
  frame.cb_show_over_6_minClick();
  // "Итог": b's route alone reaches its exit's maximum; the segments with people by exit time
  ASSERT_EQ(DataRows(frame.sg_data_res_max_time), 1);
  EXPECT_EQ(Row(frame.sg_data_res_max_time, 1), QStringList({"3", "1", "9,500", "4,500"}));
  ASSERT_EQ(DataRows(frame.sg_data_res_intermediate), 4);
  EXPECT_EQ(Row(frame.sg_data_res_intermediate, 1), QStringList({"4", "", "0,500"}));
  EXPECT_EQ(Row(frame.sg_data_res_intermediate, 4), QStringList({"1", "", "9,000"}));
  // "Анализ": both routes, the first one's segments with their running sums
  ASSERT_EQ(DataRows(frame.sg_data_res_routes), 2);
  EXPECT_EQ(Row(frame.sg_data_res_routes, 2), QStringList({"4", "1", "6,000", "2,500"}));
  ASSERT_EQ(DataRows(frame.sg_data_res_plots), 3);
  EXPECT_EQ(Row(frame.sg_data_res_plots, 1), QStringList({"3", "5,00", "2,00", "10", "0,500", "1,250", "2,500", "2,000",
                                                          "2,000", "2,000", "-", "4,000", "4,000"}));
  EXPECT_EQ(Row(frame.sg_data_res_plots, 3), QStringList({"1", "5,00", "2,00", "20", "0,500", "1,250", "2,500", "4,500",
                                                          "1,500", "7,500", "3", "9,500", "6,000"}));
  // the max-time route is yellow in the route grid; the 6-minute crowd orange
  EXPECT_EQ(CellColour(frame.sg_data_res_routes, 2, 2), QColor(Qt::white));
  const QColor first = CellColour(frame.sg_data_res_routes, 2, 1);
  EXPECT_TRUE(first == QColor(255, 255, 0) || first == QColor(221, 221, 0)) << first.name().toStdString();
  EXPECT_EQ(CellColour(frame.sg_data_res_plots, 13, 3), QColor(255, 128, 0));
  EXPECT_NE(CellColour(frame.sg_data_res_plots, 13, 2), QColor(255, 128, 0));
  // the second route by a click on its row: its own delays on the shared segments
  ClickCell(frame.sg_data_res_routes, 1, 2);
  ASSERT_EQ(DataRows(frame.sg_data_res_plots), 3);
  EXPECT_EQ(Row(frame.sg_data_res_plots, 2).mid(8, 4), QStringList({"1,000", "1,500", "2", "2,500"}));
  // seconds: × 60 with one decimal, the units in the headers, 6 minutes still orange
  frame.cb_show_by_seconds->click();
  EXPECT_EQ(Row(frame.sg_data_res_max_time, 1).mid(2), QStringList({"570,0", "270,0"}));
  EXPECT_EQ(frame.sg_data_res_plots->cols->cols[8].lines[2].text, QStringLiteral("t, сек"));
  EXPECT_EQ(frame.sg_data_res_max_time->cols->cols[3].lines[1].text, QStringLiteral("сек"));
  ASSERT_EQ(DataRows(frame.sg_data_res_plots), 3);
  EXPECT_EQ(frame.sg_data_res_plots->sg()->Cells(13, 3), QStringLiteral("360,0"));
  EXPECT_EQ(CellColour(frame.sg_data_res_plots, 13, 3), QColor(255, 128, 0));
  EXPECT_EQ(frame.sg_data_res_plots->sg()->Cells(8, 3), QStringLiteral("270,0"));
}

TEST_F(NetResultsView, TheCrowdFilterHidesRowsAndKeepsTheSums) {
  Tfr_net_model_ frame;
  BuildFork(*frame.calc);
  ShowResults(frame, frame.th_analysis);
  frame.cb_show_over_6_minClick();
  frame.cb_show_all_crowds->click();
  // e alone, under b's route, with the sums of the whole route; c's route is gone
  ASSERT_EQ(DataRows(frame.sg_data_res_routes), 1);
  EXPECT_EQ(Row(frame.sg_data_res_routes, 1).first(), QStringLiteral("3"));
  ASSERT_EQ(DataRows(frame.sg_data_res_plots), 1);
  EXPECT_EQ(Row(frame.sg_data_res_plots, 1).mid(9), QStringList({"7,500", "3", "9,500", "6,000"}));
  // the scheme's marks are the load's
  EXPECT_TRUE(frame.calc->segment(0)->crowd);
  EXPECT_EQ(frame.calc->segment(1)->role, kv_net_role_ordinary_lag);
  // no crowd at all: both analysis grids hidden, "Итог" still filled
  frame.calc->segment_results[0].res_lag_time = 1.4;
  frame.cb_show_over_6_minClick();
  EXPECT_EQ(DataRows(frame.sg_data_res_routes), 0);
  EXPECT_EQ(DataRows(frame.sg_data_res_plots), 0);
  EXPECT_EQ(DataRows(frame.sg_data_res_max_time), 1);
  // unchecked again: every route
  frame.cb_show_all_crowds->click();
  EXPECT_EQ(DataRows(frame.sg_data_res_routes), 2);
}

TEST_F(NetResultsView, WithoutRoutesOnlyTheIntermediateGridIsFilled) {
  Tfr_net_model_ frame;
  BuildNet(*frame.calc, {{"e", "", "1", 1, 0, 3, 2}, {"b", "e", "2", 1, 0, 0, 1}}, {});
  ShowResults(frame, frame.th_total);
  frame.cb_show_over_6_minClick();
  EXPECT_EQ(DataRows(frame.sg_data_res_max_time), 0);
  EXPECT_EQ(DataRows(frame.sg_data_res_routes), 0);
  EXPECT_EQ(DataRows(frame.sg_data_res_plots), 0);
  EXPECT_EQ(DataRows(frame.sg_data_res_intermediate), 1);
}

TEST_F(NetResultsView, ARouteFromAnUnknownSegmentLeavesNoStaleRowsBehind) {
  Tfr_net_model_ frame;
  BuildFork(*frame.calc);
  ShowResults(frame, frame.th_analysis);
  frame.cb_show_over_6_minClick();
  ASSERT_EQ(DataRows(frame.sg_data_res_routes), 2);
  // another calculation whose first route starts at a segment it does not hold
  frame.calc = std::make_unique<Raraduru_net_model_calc>();
  BuildNet(*frame.calc, {{"z", "", "7", 2, 0}, {"x", "z", "9", 1, 0}}, {{"gone", "z", 30}, {"x", "z", 3}});
  frame.cb_show_over_6_minClick();
  ASSERT_EQ(DataRows(frame.sg_data_res_routes), 1);
  EXPECT_EQ(Row(frame.sg_data_res_routes, 1), QStringList({"9", "7", "3,000", "0,000"}));
  EXPECT_EQ(DataRows(frame.sg_data_res_plots), 2);
  // "Итог" lists the route as the calculation has it
  ASSERT_EQ(DataRows(frame.sg_data_res_max_time), 1);
  EXPECT_EQ(Row(frame.sg_data_res_max_time, 1), QStringList({"", "7", "30,000", "0,000"}));
}

TEST_F(NetResultsView, ASortedRouteGridShowsTheSegmentsOfTheRouteClicked) {
  Tfr_net_model_ frame;
  BuildFork(*frame.calc);
  ShowResults(frame, frame.th_analysis);
  frame.cb_show_over_6_minClick();
  // by the evacuation time, ascending: c's route comes first
  ClickCell(frame.sg_data_res_routes, 3, 0);
  TStringGrid* g = frame.sg_data_res_routes->sg();
  ASSERT_EQ(g->Cells(1, 1), QStringLiteral("4"));
  ClickCell(frame.sg_data_res_routes, 1, 2);
  EXPECT_EQ(frame.sg_data_res_plots->sg()->Cells(1, 1), QStringLiteral("3"));
  ClickCell(frame.sg_data_res_routes, 1, 1);
  ASSERT_EQ(DataRows(frame.sg_data_res_plots), 3);
  EXPECT_EQ(frame.sg_data_res_plots->sg()->Cells(1, 1), QStringLiteral("4"));
  // the yellow stays with b's route, now in row 2
  const QColor first = CellColour(frame.sg_data_res_routes, 3, 1);
  EXPECT_TRUE(first != QColor(255, 255, 0) && first != QColor(221, 221, 0)) << first.name().toStdString();
  const QColor second = CellColour(frame.sg_data_res_routes, 3, 2);
  EXPECT_TRUE(second == QColor(255, 255, 0) || second == QColor(221, 221, 0)) << second.name().toStdString();
}

// 1 <- 2 <- 3; two roots numbered 5; the streams of the second "5" differ from the first's.
void BuildStreams(Raraduru_net_ms_model_calc& c) {
  BuildMs(c, {{"s1", "", "1"}, {"s2", "s1", "2"}, {"s3", "s2", "3"}, {"s5", "", "5"}, {"t5", "", "5"}},
          {{"s5", "Б", 1, 0, 1},
           {"s5", "А", 2, 0, 2},
           {"s5", "В", 3, 0, 6, 0.5},
           {"t5", "Я", 4, 0, 6.5},
           {"s2", "Ю", 5, 1, 2, N},
           {"zz", "Э", 6, 0, 7}},
          {{3, 1}, {3, 2}, {3, 42}});
}

TEST_F(NetResultsView, MultiStreamSummaryExitStreamsAndTheJumpToTheAnalysis) {
  Tfr_net_ms_model_ frame;
  BuildStreams(*frame.calc);
  frame.results_loaded = true;
  frame.results_read();
  frame.results_dirty = true;
  ShowResults(frame, frame.th_total);
  frame.fill_results();
  // one row per segment; the unknown segment's row with an empty number; NULL lag "-"
  ASSERT_EQ(DataRows(frame.sg_summary_routes), 4);
  EXPECT_EQ(Row(frame.sg_summary_routes, 1),
            QStringList({"5", "Б", "6,00", "1,50", "10", "0,250", "-", "3,000", "1,000", "0,000", "1,000", "1,000"}));
  EXPECT_EQ(Row(frame.sg_summary_routes, 3).mid(8), QStringList({"-", "-", "2,000", "1,000"}));
  EXPECT_EQ(Row(frame.sg_summary_routes, 4).first(2), QStringList({"", "Э"}));
  EXPECT_EQ(CellColour(frame.sg_summary_routes, 12, 2), QColor(255, 128, 0));
  EXPECT_NE(CellColour(frame.sg_summary_routes, 12, 1), QColor(255, 128, 0));
  // the filter: every crowded row
  frame.cb_show_all_crowds->click();
  ASSERT_EQ(DataRows(frame.sg_summary_routes), 3);
  EXPECT_EQ(Row(frame.sg_summary_routes, 1).mid(1, 1), QStringList({"В"}));
  // the scheme's marks came from every row once per load, not from the rows shown
  EXPECT_TRUE(frame.calc->segment(3)->crowd);
  EXPECT_EQ(frame.calc->segment(3)->role, kv_net_role_end_lag);
  EXPECT_EQ(frame.calc->segment(2)->role, kv_net_role_start);
  // the second "5": its own streams, and "Анализ" shown
  TStringGrid* g = frame.sg_summary_routes->sg();
  g->SetRow(2);
  ASSERT_EQ(g->Cells(2, 2), QStringLiteral("Я"));
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(2, 2).center());
  EXPECT_EQ(frame.pc_res->currentWidget(), frame.th_analysis);
  EXPECT_EQ(frame.cb_plot->currentIndex(), 4);
  ASSERT_EQ(DataRows(frame.sg_exit_streams), 1);
  EXPECT_EQ(Row(frame.sg_exit_streams, 1).first(), QStringLiteral("Я"));
  // the first "5": В (crowded), А, Б; В made of Б and А (42 has no row)
  frame.pc_res->setCurrentWidget(frame.th_total);
  g->SetRow(1);
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(2, 1).center());
  EXPECT_EQ(frame.cb_plot->currentIndex(), 3);
  ASSERT_EQ(DataRows(frame.sg_exit_streams), 3);
  QStringList names;
  for (int r = 1; r <= 3; ++r) names << frame.sg_exit_streams->sg()->Cells(1, r);
  EXPECT_EQ(names, QStringList({"В", "А", "Б"}));
  EXPECT_EQ(CellColour(frame.sg_exit_streams, 9, 1), QColor(255, 128, 0));
  // the first exit stream is selected with the list
  ASSERT_EQ(DataRows(frame.sg_stream_comp), 2);
  EXPECT_EQ(Row(frame.sg_stream_comp, 1).first(2), QStringList({"А", "5"}));
  // a row whose segment is unknown changes nothing
  frame.pc_res->setCurrentWidget(frame.th_total);
  g->SetRow(3);
  ASSERT_EQ(g->Cells(1, 3), QString());
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(2, 3).center());
  EXPECT_EQ(frame.pc_res->currentWidget(), frame.th_total);
  EXPECT_EQ(frame.cb_plot->currentIndex(), 3);
}

TEST_F(NetResultsView, AFailedLazyReadLeavesTheResultsUnread) {
  Tfr_net_ms_model_ frame;
  BuildStreams(*frame.calc);
  frame.calc_id = QStringLiteral("00000000-0000-0000-0000-000000000001");
  frame.results_dirty = true;
  // no server answers: the read fails, the retry is declined
  FAnswerYes = false;
  ShowResults(frame, frame.th_total);
  EXPECT_FALSE(frame.results_loaded);
  EXPECT_FALSE(FQuestions.isEmpty());
  // the next showing tries again
  const qsizetype asked = FQuestions.size();
  frame.pc_net_model->setCurrentWidget(frame.th_calc);
  frame.pc_net_model->setCurrentWidget(frame.th_data_res);
  EXPECT_FALSE(frame.results_loaded);
  EXPECT_GT(FQuestions.size(), asked);
}

// Both editors' result pages against their references, no text cut.
TEST_F(NetResultsView, ResultPagesLookAsBefore) {
  const auto shoot = [](auto& frame, QWidget* page, const char* name) {
    frame.pc_res->setCurrentWidget(page);
    const QImage picture = kvtest::Snapshot(&frame);
    EXPECT_EQ(kvtest::ClippedTexts(frame.th_data_res), QStringList()) << name;
    EXPECT_TRUE(kvtest::CompareWithReference(picture, QString::fromLatin1(name)));
  };
  {
    Tfr_net_model_ frame;
    BuildFork(*frame.calc);
    frame.calc->sort_segment_results();
    ShowResults(frame, frame.th_total);
    frame.resize(1073, 640);
    frame.cb_show_over_6_minClick();
    shoot(frame, frame.th_total, "net_results_total");
    shoot(frame, frame.th_analysis, "net_results_analysis");
  }
  {
    Tfr_net_ms_model_ frame;
    BuildStreams(*frame.calc);
    frame.results_loaded = true;
    frame.results_read();
    frame.results_dirty = true;
    ShowResults(frame, frame.th_total);
    frame.resize(1073, 640);
    frame.fill_results();
    shoot(frame, frame.th_total, "net_ms_results_total");
    frame.cb_plot->setCurrentIndex(3);
    shoot(frame, frame.th_analysis, "net_ms_results_analysis");
  }
}

}  // namespace net_results_view_test

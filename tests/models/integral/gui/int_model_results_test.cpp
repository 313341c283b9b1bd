// The integral editor's result pages: the dynamics table and its room list, the charts
// with their colours and critical lines, the rooms no hazard reaches, the hazard times
// (НВЭ) and the events, and the series read again after a failed read.

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_functions.h"
#include "ui/kv_msgbox.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_stringgrid.h"

namespace {

QList<QLineSeries*> series_of(QChartView* view) {
  QList<QLineSeries*> out;
  for (QAbstractSeries* s : view->chart()->series()) out << qobject_cast<QLineSeries*>(s);
  return out;
}

// A finished calculation of `rooms` rooms held in memory (no server): room i has
// `steps` steps whose temperature rises with i; rooms 3 and 1 have hazard rows.
class IntModelResultsTest : public ::testing::Test {
protected:
  IntModelResultsTest() {
    set_decimal_separator(QChar('.'));
    FOld = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&,
                                       QMessageBox::StandardButtons) {
      boxes << text;
      return int(QMessageBox::Ok);
    });
    frame = std::make_unique<Tfr_int_model_>();
    frame->resize(900, 650);
  }
  ~IntModelResultsTest() override {
    frame.reset();
    SetKvMessageAnswerer(FOld);
    set_decimal_separator(QChar(0));
  }
  void make(int rooms, int steps) {
    auto& c = *frame->calc;
    c.params.id = frame->calc_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    c.params.id_last_status = 3;
    c.params.fire_time_second = steps - 1;
    c.params.critical_temperature = 70;
    c.add_placements(rooms);
    for (int i = 0; i < rooms; ++i) {
      auto& r = c.placements[i];
      r.name = QStringLiteral("П%1").arg(i + 1);
      r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      r.data_changing = true;
      r.data.add(steps);
      for (int s = 0; s < steps; ++s) {
        auto& d = r.data[s];
        d.fire_time_second = s;
        d.temperature = 20 + i + s * 0.25;
        d.dm = 0.001 * s;
        d.o2 = 0.23;
        d.co = 0.000001 * s;
        d.co2 = 0.0005 * s;
        d.hcl = 0;
      }
    }
    c.data_res.add(2);
    c.data_res[0].placement = 3;
    c.data_res[0].danger_factor_name = QStringLiteral("Температура");
    c.data_res[0].fire_time_sec = 100;
    c.data_res[0].evacuation_time = 80;
    c.data_res[0].is_room_min = true;
    c.data_res[1].placement = 1;
    c.data_res[1].danger_factor_name = QStringLiteral("CO");
    c.data_res[1].fire_time_sec = 40;
    c.data_res[1].evacuation_time = 32;
    frame->read_only = true;
    frame->fill_rooms();
    frame->data_loaded = true;  // as the load at opening on the dynamics page leaves it
    frame->data_table_filled = false;
    frame->charts_dirty = true;
  }
  QListWidget* list() const { return frame->clp_placement->j_fr_clb_1->clb; }

  std::unique_ptr<Tfr_int_model_> frame;
  QStringList boxes;

private:
  TkvMessageAnswerer FOld;
};

TEST_F(IntModelResultsTest, HazardRoomsComeFirstAndOnlyTheFirstFifteenAreChecked) {
  make(17, 3);
  frame->sg_data_select();
  ASSERT_EQ(list()->count(), 17);
  EXPECT_EQ(list()->item(0)->text(), QStringLiteral("П4"));  // data_res order
  EXPECT_EQ(list()->item(1)->text(), QStringLiteral("П2"));
  EXPECT_EQ(list()->item(2)->text(), QStringLiteral("П1"));  // then room order, the listed skipped
  EXPECT_EQ(list()->item(3)->text(), QStringLiteral("П3"));
  for (int k = 0; k < 17; ++k) EXPECT_EQ(list()->item(k)->checkState(), k < 15 ? Qt::Checked : Qt::Unchecked) << k;
  // one series per checked room in every chart, the CO2 chart's colour in all of them
  for (QChartView* view : {frame->c_t, frame->c_dm, frame->c_o2, frame->c_co, frame->c_co2, frame->c_hcl})
    EXPECT_EQ(series_of(view).size(), view == frame->c_dm ? 15 : 16) << view->objectName().toStdString();
  for (int k = 0; k < 15; ++k) {
    const QColor colour = series_of(frame->c_co2)[k]->color();
    EXPECT_EQ(frame->placement_props[k].series_color, colour);
    EXPECT_EQ(series_of(frame->c_t)[k]->color(), colour);
    EXPECT_EQ(series_of(frame->c_dm)[k]->color(), colour);
    EXPECT_EQ(list()->item(k)->data(Qt::DecorationRole).value<QColor>(), colour);
  }
  EXPECT_FALSE(list()->item(15)->data(Qt::DecorationRole).isValid());
  // the black critical temperature line over the whole fire time
  QLineSeries* critical = series_of(frame->c_t).last();
  EXPECT_EQ(critical->color(), QColor(Qt::black));
  EXPECT_EQ(critical->points(), (QList<QPointF>{{0, 70}, {2, 70}}));
}

TEST_F(IntModelResultsTest, RowsGoBySecondThenListOrderRoundedHalvesToEven) {
  make(2, 3);
  auto& c = *frame->calc;
  c.placements[0].data[1].temperature = 20.25;  // exact in binary: the half goes to even
  c.placements[0].data[2].temperature = 20.75;
  c.placements[0].data[1].co = 0.000000123456;
  c.placements[0].data[1].data_flag = true;
  c.placements[0].data[1].data_text = QStringLiteral("03");
  c.placements[1].data_changing = false;  // no row, listed as unaffected
  c.data_res.clear();
  frame->sg_data_select();
  TStringGrid* g = frame->sg_data->sg();
  ASSERT_EQ(g->RowCount(), 4);
  EXPECT_EQ(g->Cells(0, 2), QStringLiteral("1"));
  EXPECT_EQ(g->Cells(1, 2), QStringLiteral("П1"));
  EXPECT_EQ(g->Cells(2, 2), QStringLiteral("20.2"));
  EXPECT_EQ(g->Cells(2, 3), QStringLiteral("20.8"));
  EXPECT_DOUBLE_EQ(g->Cells(5, 2).toDouble(), 1.2e-7);  // eight decimals
  EXPECT_EQ(g->Cells(8, 2), QStringLiteral("t"));
  EXPECT_EQ(g->Cells(9, 2), QStringLiteral("03"));
  EXPECT_EQ(g->Cells(8, 1), QString());
  EXPECT_EQ(g->ColCount(), 8);  // the marks are hidden cells
  EXPECT_FALSE(frame->sg_not_data->isHidden());
  EXPECT_EQ(frame->sg_not_data->RowCount(), 2);
  EXPECT_EQ(frame->sg_not_data->Cells(1, 1), QStringLiteral("П2"));
  // a running calculation lists none
  c.params.id_last_status = 7;
  frame->j_fr_clb_1clbClickCheck();
  EXPECT_TRUE(frame->sg_not_data->isHidden());
}

TEST_F(IntModelResultsTest, UncheckingEveryRoomLeavesOnlyTheCriticalLines) {
  make(3, 4);
  frame->sg_data_select();
  for (int k = 0; k < list()->count(); ++k) list()->item(k)->setCheckState(Qt::Unchecked);
  frame->j_fr_clb_1clbClickCheck();
  for (QChartView* view : {frame->c_t, frame->c_o2, frame->c_co, frame->c_co2, frame->c_hcl}) {
    ASSERT_EQ(series_of(view).size(), 1);
    EXPECT_EQ(series_of(view)[0]->color(), QColor(Qt::black));
  }
  EXPECT_TRUE(series_of(frame->c_dm).isEmpty());
  // the table is built once per read: a check mark only redraws the charts
  EXPECT_TRUE(frame->data_table_filled);
}

TEST_F(IntModelResultsTest, AFailedSeriesReadIsTriedAgainOnTheNextShowing) {
  make(2, 3);
  frame->data_loaded = false;  // opened on another page
  frame->sg_data_select();     // no server: the read fails
  EXPECT_FALSE(frame->data_loaded);
  // the page is still filled from what the calculation holds
  EXPECT_EQ(list()->count(), 2);
}

TEST_F(IntModelResultsTest, HazardTimesAndEventsWithNullTimesReadEmpty) {
  make(4, 3);
  auto& c = *frame->calc;
  c.data_res.add(1);
  c.data_res[2].placement = -1;  // unknown room
  c.data_res[2].danger_factor_name = QStringLiteral("HCl");
  c.data_res[2].fire_time_sec = legacy_null_double;
  c.data_res[2].evacuation_time = legacy_null_double;
  c.data_res[2].is_room_min = true;
  c.add_embrasures(1);
  c.embrasures[0].name = QStringLiteral("Дверь");
  c.events.add(2);
  c.events[0].event_name = QStringLiteral("Вскрытие");
  c.events[0].firetime_second = 12.5;  // halves to even
  c.events[0].embrasure = 0;
  c.events[0].placement = 1;
  c.events[1].event_name = QStringLiteral("Пусто");
  c.events[1].firetime_second = legacy_null_double;
  frame->sg_data_res_select();
  frame->sg_event_select();
  TStringGrid* r = frame->sg_data_res->sg();
  ASSERT_EQ(r->RowCount(), 4);
  EXPECT_EQ(r->Cells(1, 1), QStringLiteral("П4"));
  EXPECT_EQ(r->Cells(3, 1), QStringLiteral("100"));
  EXPECT_EQ(r->Cells(4, 1), QStringLiteral("80"));
  EXPECT_EQ(r->Cells(1, 3), QString());
  EXPECT_EQ(r->Cells(3, 3), QString());
  EXPECT_EQ(r->Cells(4, 3), QString());
  TStringGrid* e = frame->sg_event->sg();
  ASSERT_EQ(e->RowCount(), 3);
  EXPECT_EQ(e->Cells(1, 1), QStringLiteral("12"));
  EXPECT_EQ(e->Cells(2, 1), QStringLiteral("Вскрытие - проём 'Дверь'. - помещение 'П2'."));
  EXPECT_EQ(e->Cells(1, 2), QString());
  EXPECT_EQ(e->Cells(2, 2), QStringLiteral("Пусто"));
}

// The colour a grid paints in the middle of a cell.
QColor cell_colour(TStringGrid* grid, int col, int row) {
  const QImage image = grid->viewport()->grab().toImage();
  const QRect rect = grid->CellRect(col, row);
  return image.pixelColor(rect.left() + 1, rect.bottom() - 1);
}

TEST_F(IntModelResultsTest, MarkedRowsAreYellowWithTheirHazardsRedAndNullTimesUnmarked) {
  make(2, 3);
  auto& c = *frame->calc;
  c.placements[0].data[1].data_flag = true;
  c.placements[0].data[1].data_text = QStringLiteral("03");  // temperature and CO
  c.data_res.add(1);
  c.data_res[2].placement = 0;
  c.data_res[2].fire_time_sec = legacy_null_double;
  c.data_res[2].is_room_min = true;
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  frame->pc_int_model->setCurrentWidget(frame->th_data_ofp);
  frame->sg_data_select();
  frame->sg_data->sg()->SetRow(1);
  QApplication::processEvents();
  TStringGrid* g = frame->sg_data->sg();
  int row = -1;
  for (int r = 1; r < g->RowCount(); ++r)
    if (g->Cells(8, r) == QStringLiteral("t")) row = r;
  ASSERT_GT(row, 0);
  EXPECT_EQ(cell_colour(g, 1, row), QColor(255, 255, 0));  // yellow
  EXPECT_EQ(cell_colour(g, 2, row), QColor(255, 0, 0));    // temperature red
  EXPECT_EQ(cell_colour(g, 3, row), QColor(255, 255, 0));
  EXPECT_EQ(cell_colour(g, 5, row), QColor(255, 0, 0));  // CO red
  EXPECT_NE(cell_colour(g, 2, row + 1 < g->RowCount() ? row + 1 : row - 1), QColor(255, 0, 0));

  frame->sg_data_res_select();
  frame->pc_int_model->setCurrentWidget(frame->th_data_res);
  QApplication::processEvents();
  TStringGrid* r = frame->sg_data_res->sg();
  r->SetRow(2);
  QApplication::processEvents();
  EXPECT_EQ(cell_colour(r, 2, 1), QColor(255, 255, 0));  // the room's earliest hazard
  EXPECT_NE(cell_colour(r, 2, 2), QColor(255, 255, 0));
  EXPECT_NE(cell_colour(r, 2, 3), QColor(255, 255, 0));  // NULL time: no mark
  // sorting by the time keeps the mark on the same hazard
  frame->sg_data_res->sort_rows(3, false);
  QApplication::processEvents();
  for (int row2 = 1; row2 < r->RowCount(); ++row2)
    EXPECT_EQ(cell_colour(r, 2, row2) == QColor(255, 255, 0), r->Cells(2, row2) == QStringLiteral("Температура"))
        << row2;
}

}  // namespace

namespace {

// The dynamics page (table, room list, chart of temperatures) and the hazard-time page of a
// small calculation, against their reference pictures.
TEST_F(IntModelResultsTest, DynamicsAndHazardTimesLookAsBefore) {
  make(3, 4);
  auto& c = *frame->calc;
  c.placements[0].data[2].data_flag = true;
  c.placements[0].data[2].data_text = QStringLiteral("0");
  c.placements[2].data_changing = false;
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  frame->pc_int_model->setTabVisible(frame->pc_int_model->indexOf(frame->th_data_ofp), true);
  frame->pc_int_model->setTabVisible(frame->pc_int_model->indexOf(frame->th_data_res), true);
  frame->pc_int_model->setCurrentWidget(frame->th_data_ofp);
  frame->sg_data_select();
  frame->pc_data_ofp->setCurrentWidget(frame->th_data);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(frame.get()), QStringLiteral("int_results_dynamics")));
  frame->pc_data_ofp->setCurrentWidget(frame->th_t);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(frame.get()), QStringLiteral("int_results_chart_t")));
  frame->sg_data_res_select();
  frame->pc_int_model->setCurrentWidget(frame->th_data_res);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(frame.get()), QStringLiteral("int_results_hazard_times")));
}

}  // namespace

// The zone editor's result pages from a calculation filled in memory: the dynamics table
// and its room list, the charts, НВЭ and events, and a failed read of the series.

#include "models/common/gui/kv_resultvalues.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/gui/u_fr_zon_model_tables.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "ui/kv_msgbox.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QLineSeries>
#include <QListWidget>

#include <gtest/gtest.h>

namespace zon_results_test {

using Data = _RARADURU_ZON_MODEL_DATA_;

// Fills a frame's calculation in memory, calls the methods that show the result pages, and reads
// back the grids, room list, chart series and, in one test, painted cell colours. A test builds
// its data with add_rooms and add_result, adjusts single values if needed, and only then calls
// show_dynamics, which marks the series as read and has the page built from memory. The fixture
// replaces the process-wide separator, error box and message answerer for the length of each test.
// The test of a failed read sets the loading flags itself instead.
class ZonResults : public ::testing::Test {
protected:
  // Both setters return the handler they replace, which is kept for TearDown. Errors are swallowed
  // and questions answered with Cancel, so no message box can stop the run waiting for a user.
  void SetUp() override {
    set_decimal_separator(QChar('.'));
    FOldBox = set_legacy_error_box([](const QString&) {});
    FOldAnswerer = SetKvMessageAnswerer(
        [](TkvMessageKind, const QString&, const QString&, QMessageBox::StandardButtons) { return int(QMessageBox::Cancel); });
  }
  // gtest calls this even after a failed assertion, so the replaced handlers never leak into the
  // next test.
  void TearDown() override {
    SetKvMessageAnswerer(FOldAnswerer);
    set_legacy_error_box(FOldBox);
    set_decimal_separator(QChar(0));
  }

  // Rooms r0 .. r<count-1>; those in `with_series` get seconds 0 .. seconds-1.
  static void add_rooms(Raraduru_zon_model_calc& calc, int count, const std::vector<int>& with_series, int seconds) {
    calc.placements.add(count);
    for (int i = 0; i < count; ++i) {
      calc.placements[i].id = QStringLiteral("id%1").arg(i);
      calc.placements[i].name = QStringLiteral("r%1").arg(i);
    }
    // The list holds room indexes, and rooms not in it keep an empty series. Only the temperature
    // changes with time, 20 + t, so second 2 reads 22. No second is marked critical here; tests do
    // that themselves.
    for (int i : with_series)
      for (int t = 0; t < seconds; ++t) {
        Data d;
        d.fire_time_second = t;
        d.temperature = 20 + t;
        d.o2 = 0.23;
        d.co2 = 0.001;
        d.co = 0.0001;
        d.hcl = 0;
        d.dm = 0.01;
        d.zd = 2;
        calc.placements[i].data.push_back(d);
      }
    // Seconds count from 0, so three of them end at second 2.
    calc.param.fire_time_second = seconds - 1;
    calc.param.critical_temperature = 70;
    calc.param.critical_o2 = 0.226;
    calc.param.critical_co2 = 0.11;
    calc.param.critical_co = 0.00116;
    calc.param.critical_hcl = 2.3e-5;
  }
  // The room is given by id and not checked, so a test can pass an id no room has. The time may be
  // legacy_null_double for a hazard that was not reached.
  static void add_result(Raraduru_zon_model_calc& calc, const QString& room, double time, bool first) {
    const int32_t i = calc.data_res.add(1);
    calc.data_res[i].id_placement = room;
    calc.data_res[i].caption = QStringLiteral("Температура");
    calc.data_res[i].fire_time_sec = time;
    calc.data_res[i].evacuation_time = 12;
    calc.data_res[i].is_first = first;
  }
  // As if the series had been read with the calculation.
  static void show_dynamics(Tfr_zon_model_& frame) {
    // The flags must be set before the select call: data_loaded keeps it from reading the series
    // from the server, and the other two make it build the table and draw the charts anew.
    frame.placements_loaded = true;
    frame.data_loaded = true;
    frame.data_table_built = false;
    frame.charts_dirty = true;
    frame.sg_data_select();
  }
  // Limit lines share the chart with the rooms and are told apart only by their object name,
  // "critical".
  static int room_series(const QChartView* view) {
    int n = 0;
    for (const QAbstractSeries* s : view->chart()->series())
      if (s->objectName() != QLatin1String("critical")) ++n;
    return n;
  }
  // Gives the texts in list order, whether the rooms are checked or not.
  static QStringList listed(Tfr_zon_model_& frame) {
    QStringList names;
    QListWidget* list = frame.clp_placement->j_fr_clb_1->clb;
    for (int k = 0; k < list->count(); ++k) names << list->item(k)->text();
    return names;
  }

private:
  TLegacyErrorBox FOldBox;
  TkvMessageAnswerer FOldAnswerer;
};

// The halves used here are exact in binary, so they are true ties: 20.25 goes down to 20.2 and
// 20.75 up to 20.8, each to the even digit. EXPECT_DOUBLE_EQ treats -0.0 and 0.0 as equal.
TEST(ZonResultValues, RoundingTakesHalvesToEvenAndKeepsUnset) {
  const struct {
    double value;
    int digits;
    double rounded;
  } cases[] = {{20.25, 1, 20.2}, {20.75, 1, 20.8}, {1.125, 2, 1.12}, {1.375, 2, 1.38}, {-0.5, 0, -0.0}, {2.5, 0, 2}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(kv_round_to(c.value, c.digits), c.rounded) << c.value;
  // The unset marker must pass through rounding unchanged, because a later step recognises it by
  // its value and shows an empty text.
  EXPECT_EQ(kv_round_to(legacy_null_double, 2), legacy_null_double);
  EXPECT_EQ(kv_seconds_text(legacy_null_double), QString());
  EXPECT_EQ(kv_seconds_text(12.5), QStringLiteral("12"));
  EXPECT_EQ(kv_seconds_text(13.6), QStringLiteral("14"));
}

// The list starts with rooms in the order the results first name them, here r2 and r1, followed by
// r0, which has only a series. The second result of r2 adds nothing, and r3, with neither, is left
// out.
TEST_F(ZonResults, RoomsOfResultsComeFirstAndRowsRunSecondByRoom) {
  Tfr_zon_model_ frame;
  Raraduru_zon_model_calc& calc = *frame.calc;
  // r1 has no series but a result; r3 neither; a result of an unknown room is skipped
  add_rooms(calc, 4, {0, 2}, 3);
  add_result(calc, QStringLiteral("id2"), 5, true);
  add_result(calc, QStringLiteral("gone"), 6, true);
  add_result(calc, QStringLiteral("id1"), 7, true);
  add_result(calc, QStringLiteral("id2"), 8, false);
  calc.placements[2].data[1].temperature = 20.25;
  calc.placements[2].data[1].zd = 1.125;
  calc.placements[2].data[1].is_critical = true;
  calc.placements[2].data[1].critical_kinds = QStringLiteral("0,3");
  show_dynamics(frame);

  EXPECT_EQ(listed(frame), (QStringList{"r2", "r1", "r0"}));
  ASSERT_EQ(frame.placement_props.size(), 3u);
  // The entries run parallel to the list, and room_index leads from a list position back to the
  // room in calc.placements.
  EXPECT_EQ(frame.placement_props[1].room_index, 1);
  TStringGrid* g = frame.sg_data->sg();
  // One heading row, then three seconds for each of the two rooms with series. r1 is listed but
  // gives no rows.
  ASSERT_EQ(g->RowCount(), 1 + 3 * 2);
  const char* order[][2] = {{"0", "r2"}, {"0", "r0"}, {"1", "r2"}, {"1", "r0"}, {"2", "r2"}, {"2", "r0"}};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(g->Cells(0, r + 1), QLatin1String(order[r][0])) << r;
    EXPECT_EQ(g->Cells(1, r + 1), QLatin1String(order[r][1])) << r;
  }
  // Row 3 is second 1 of r2: one heading row, two rows for second 0, then the first room of the
  // next second. Row 4 is r0 at the same second, which is not critical, so its mark stays empty.
  EXPECT_EQ(g->Cells(2, 3), QStringLiteral("20.2"));
  EXPECT_EQ(g->Cells(8, 3), QStringLiteral("1.12"));
  EXPECT_EQ(g->Cells(9, 3), QStringLiteral("t"));
  EXPECT_EQ(g->Cells(10, 3), QStringLiteral("0,3"));
  EXPECT_EQ(g->Cells(9, 4), QString());
}

// With 20 rooms, positions 0 to 14 start checked and drawn, and position 15 is the first one left
// off.
TEST_F(ZonResults, FirstFifteenRoomsAreDrawnInOneColourEachAndChecksRedraw) {
  Tfr_zon_model_ frame;
  std::vector<int> all(20);
  for (int i = 0; i < 20; ++i) all[i] = i;
  add_rooms(*frame.calc, 20, all, 5);
  show_dynamics(frame);
  QListWidget* list = frame.clp_placement->j_fr_clb_1->clb;
  ASSERT_EQ(list->count(), 20);
  EXPECT_EQ(list->item(14)->checkState(), Qt::Checked);
  EXPECT_EQ(list->item(15)->checkState(), Qt::Unchecked);
  for (QChartView* view : frame.charts) EXPECT_EQ(room_series(view), 15) << view->objectName().toStdString();
  // black limits on five charts, none for smoke density and the smoke layer
  const int limits[7] = {1, 0, 1, 1, 1, 1, 0};
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(frame.charts[k]->chart()->series().size() - room_series(frame.charts[k]), limits[k]) << k;
    for (QAbstractSeries* s : frame.charts[k]->chart()->series())
      if (s->objectName() == QLatin1String("critical")) {
        EXPECT_EQ(static_cast<QLineSeries*>(s)->color(), QColor(Qt::black));
      }
  }
  // a room's colour is the same on every chart and in its list entry, and rooms differ
  for (int room = 0; room < 15; ++room) {
    // There are no results here, so list order is room order. The rooms come first among a chart's
    // series, which lets one number index both placement_props and series().
    const QColor colour = frame.placement_props[room].series_color;
    ASSERT_TRUE(colour.isValid());
    for (QChartView* view : frame.charts)
      EXPECT_EQ(static_cast<QLineSeries*>(view->chart()->series()[room])->color(), colour);
    EXPECT_FALSE(list->item(room)->icon().isNull());
  }
  EXPECT_NE(frame.placement_props[0].series_color, frame.placement_props[1].series_color);

  // Kept to show that the check marks steer the charts only: the table still has 1 + 5 * 20 = 101
  // rows when no room is checked.
  const int rows = frame.sg_data->sg()->RowCount();
  list->item(15)->setCheckState(Qt::Checked);
  // The charts are checked only after the event loop has run, to let a redraw put off by the check
  // change take place.
  QCoreApplication::processEvents();
  EXPECT_EQ(room_series(frame.c_zd), 16);
  EXPECT_FALSE(frame.charts_dirty);
  for (int k = 0; k < 20; ++k) list->item(k)->setCheckState(Qt::Unchecked);
  QCoreApplication::processEvents();
  for (QChartView* view : frame.charts) EXPECT_EQ(room_series(view), 0);
  EXPECT_EQ(frame.sg_data->sg()->RowCount(), rows);
  EXPECT_FALSE(frame.sg_data->sg()->isHidden());
}

// A result alone puts r1 on the list, while r0 has nothing to show. With no series at all, even
// the limit lines are left out of the charts.
TEST_F(ZonResults, WithoutSeriesTheTableAndChartsStayEmpty) {
  Tfr_zon_model_ frame;
  add_rooms(*frame.calc, 2, {}, 1);
  add_result(*frame.calc, QStringLiteral("id1"), 3, true);
  show_dynamics(frame);
  EXPECT_EQ(listed(frame), QStringList{"r1"});
  EXPECT_TRUE(frame.sg_data->sg()->isHidden());
  for (QChartView* view : frame.charts) EXPECT_TRUE(view->chart()->series().isEmpty());
}

TEST_F(ZonResults, FailedReadOfTheSeriesIsTriedAgainOnTheNextShowing) {
  Tfr_zon_model_ frame;
  add_rooms(*frame.calc, 1, {0}, 2);
  // With an id present and data_loaded false, the select call has to go to the server.
  // show_dynamics would mark the series as read and is therefore not used.
  frame.calc_id = QStringLiteral("6f1c2a9e-3b7d-4c11-9a52-0d2e4f6b8c10");
  frame.placements_loaded = true;
  frame.data_loaded = false;
  frame.sg_data_select();  // no server: the read fails
  // Both flags must stay false after the failure, or the next showing would take the page as done
  // and not read again.
  EXPECT_FALSE(frame.data_loaded);
  EXPECT_FALSE(frame.data_table_built);
}

// Openings and rooms are given to events as indexes, with -1 for none. The three events cover an
// opening with a room, a room alone and neither, and each part is added to the caption only if it
// is there.
TEST_F(ZonResults, UnsetTimesShowEmptyAndEventsNameOpeningThenRoom) {
  Tfr_zon_model_ frame;
  Raraduru_zon_model_calc& calc = *frame.calc;
  add_rooms(calc, 2, {}, 1);
  add_result(calc, QStringLiteral("id0"), legacy_null_double, true);
  add_result(calc, QStringLiteral("id1"), 61.5, true);
  calc.embrasures.add(1);
  calc.embrasures[0].name = QStringLiteral("Д1");
  calc.events.add(3);
  const struct {
    double time;
    int opening, room;
  } events[] = {{10.6, 0, 1}, {legacy_null_double, -1, 0}, {3, -1, -1}};
  for (int i = 0; i < 3; ++i) {
    calc.events[i].caption = QStringLiteral("Вскрытие");
    calc.events[i].firetime_second = events[i].time;
    calc.events[i].embrasure = events[i].opening;
    calc.events[i].placement = events[i].room;
  }
  // The select methods fill the grids directly, so the frame does not have to be shown. Item i
  // lands in row i + 1, below the heading.
  frame.sg_data_res_select();
  frame.sg_event_select();
  TStringGrid* res = frame.sg_data_res->sg();
  EXPECT_EQ(res->Cells(1, 1), QStringLiteral("r0"));
  EXPECT_EQ(res->Cells(3, 1), QString());
  // A result keeps its decimal, 61.5, while an event time is shown in whole seconds, 10.6 as 11.
  EXPECT_EQ(res->Cells(3, 2), QStringLiteral("61.5"));
  TStringGrid* ev = frame.sg_event->sg();
  EXPECT_EQ(ev->Cells(1, 1), QStringLiteral("11"));
  EXPECT_EQ(ev->Cells(2, 1), QStringLiteral("Вскрытие - проём 'Д1'. - помещение 'r1'."));
  EXPECT_EQ(ev->Cells(1, 2), QString());
  EXPECT_EQ(ev->Cells(2, 2), QStringLiteral("Вскрытие - помещение 'r0'."));
  EXPECT_EQ(ev->Cells(2, 3), QStringLiteral("Вскрытие"));
}

// The viewport as painted now and the colour inside a cell.
QColor cell_colour(TStringGrid* g, int col, int row) {
  const QImage image = g->viewport()->grab().toImage();
  const QRect r = g->CellRect(col, row);
  // The point lies just inside the lower right corner, away from the grid line and normally clear
  // of the text, so it gives the cell's background.
  return image.pixelColor(r.right() - 2, r.bottom() - 2);
}

// Colours exist only once painted, so this test shows the frame and opens each page before
// sampling it.
TEST_F(ZonResults, CriticalRowsAreYellowWithRedHazardCellsAndFirstHazardsFollowSorting) {
  Tfr_zon_model_ frame;
  Raraduru_zon_model_calc& calc = *frame.calc;
  add_rooms(calc, 2, {0, 1}, 3);
  calc.placements[0].data[1].is_critical = true;
  calc.placements[0].data[1].critical_kinds = QStringLiteral("0,3");
  add_result(calc, QStringLiteral("id0"), 5, true);
  add_result(calc, QStringLiteral("id1"), 9, false);
  add_result(calc, QStringLiteral("id1"), legacy_null_double, true);
  // Large enough for the sampled cells to lie inside the viewport, since only its visible part is
  // grabbed.
  frame.resize(1200, 800);
  frame.show();
  show_dynamics(frame);
  TStringGrid* g = frame.sg_data->sg();
  for (QWidget* page : {frame.th_data_ofp, frame.th_data_res})
    frame.pc_zon_model->setTabVisible(frame.pc_zon_model->indexOf(page), true);
  frame.pc_zon_model->setCurrentWidget(frame.th_data_ofp);
  frame.pc_data_ofp->setCurrentIndex(0);
  ASSERT_EQ(g->Cells(1, 3), QStringLiteral("r0"));
  // Row 3 is second 1 of r0, marked with kinds "0,3": kind 0 turns column 2 red and kind 3 column
  // 5, while the rest of the row is yellow. Row 4 is r1 at the same second and has neither colour.
  const struct {
    int col, row;
    QColor colour;
  } cells[] = {{0, 3, Qt::yellow}, {2, 3, Qt::red}, {3, 3, Qt::yellow}, {5, 3, Qt::red}, {8, 3, Qt::yellow}};
  for (const auto& c : cells) EXPECT_EQ(cell_colour(g, c.col, c.row), c.colour) << c.col;
  EXPECT_NE(cell_colour(g, 2, 4), QColor(Qt::red));
  EXPECT_NE(cell_colour(g, 2, 4), QColor(Qt::yellow));

  frame.sg_data_res_select();
  frame.pc_zon_model->setCurrentWidget(frame.th_data_res);
  TStringGrid* res = frame.sg_data_res->sg();
  // the later time first: the first hazard of r0 leaves the first row with its mark
  frame.sg_data_res->sort_rows(3 - frame.sg_data_res->sg()->FixedCols(), false);
  // The rows are found by their text, as the sort has moved them; 0 means not found.
  int first = 0, unset = 0;
  for (int row = 1; row <= 3; ++row) {
    if (res->Cells(3, row) == QLatin1String("5")) first = row;
    if (res->Cells(3, row).isEmpty()) unset = row;
  }
  // The result at 5 was added first and would stand in row 1 unsorted. Being below it now proves
  // that the row has moved behind the one at 9.
  ASSERT_GT(first, 1);
  ASSERT_GT(unset, 0);
  // The unset result of r1 also has is_first set, yet must stay unmarked, so exactly one row is
  // yellow.
  for (int row = 1; row <= 3; ++row)
    EXPECT_EQ(cell_colour(res, 2, row) == QColor(Qt::yellow), row == first) << row;
}

}  // namespace zon_results_test

// The zone editor's result pages and its report-order dialog against their reference
// pictures: three rooms with series, a critical second, НВЭ rows sorted by time, events.

#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/u_f_zon_model_report.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "support/kv_test_widgets.h"

#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace zon_results_screenshot_test {

// Draws one calculation, made up in memory, on the zone frame's result pages and in the
// report-order dialog, and compares each picture with its stored reference. The data is written
// straight into the frame's own calc, so the test itself makes the tabs visible, sets the loaded
// flags and calls the select methods before taking pictures. The dialog then works on the same
// calculation through a pointer, while the frame is still alive. The decimal separator is fixed at
// the start and reset at the end, because it shows in the pictures.
TEST(ZonResultsScreenshot, DynamicsResultsEventsAndTheOrderDialogLookAsBefore) {
  set_decimal_separator(QChar('.'));
  Tfr_zon_model_ frame;
  // The size is fixed so that the layout, and with it the picture, comes out the same on each run.
  frame.resize(900, 650);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  Raraduru_zon_model_calc& calc = *frame.calc;
  calc.placements.add(3);
  const char* names[] = {"Зал", "Холл", "Коридор"};
  for (int i = 0; i < 3; ++i) {
    calc.placements[i].id = QStringLiteral("id%1").arg(i);
    calc.placements[i].name = QString::fromUtf8(names[i]);
    for (int t = 0; t <= 60; ++t) {
      _RARADURU_ZON_MODEL_DATA_ d;
      d.fire_time_second = t;
      // The factor i + 1 keeps the rooms' curves apart: at second 60 the first room reaches 20 +
      // 54 = 74 degrees and the third 20 + 162 = 182.
      d.temperature = 20 + t * (i + 1) * 0.9;
      d.dm = t * 0.002 * (i + 1);
      d.o2 = 0.23 - t * 0.00004 * (i + 1);
      d.co = t * 0.00002 * (i + 1);
      d.co2 = t * 0.002 * (i + 1);
      d.hcl = t * 4e-7 * (i + 1);
      d.zd = 3 - t * 0.02 * (i + 1);
      // The critical mark is set by hand for the third room from second 1 on; it is not worked out
      // from the limits assigned below.
      d.is_critical = i == 2 && t >= 1;
      d.critical_kinds = d.is_critical ? QStringLiteral("0,3") : QString();
      calc.placements[i].data.push_back(d);
    }
  }
  calc.param.fire_time_second = 60;
  calc.param.critical_temperature = 70;
  calc.param.critical_o2 = 0.226;
  calc.param.critical_co2 = 0.11;
  calc.param.critical_co = 0.00116;
  calc.param.critical_hcl = 2.3e-5;
  const struct {
    int room;
    const char* caption;
    double time;
    bool first;
  } results[] = {{2, "Температура", 28, true}, {2, "CO", 40, false}, {1, "Температура", 56, true}};
  for (const auto& r : results) {
    // add() gives the index of the new row, and the row names its room by id, not by index.
    const int32_t k = calc.data_res.add(1);
    calc.data_res[k].id_placement = calc.placements[r.room].id;
    calc.data_res[k].caption = QString::fromUtf8(r.caption);
    calc.data_res[k].fire_time_sec = r.time;
    calc.data_res[k].evacuation_time = r.time * 0.8;
    calc.data_res[k].is_first = r.first;
  }
  calc.events.add(1);
  calc.events[0].caption = QStringLiteral("Вскрытие проёма");
  calc.events[0].firetime_second = 12.4;
  calc.events[0].placement = 1;
  for (QWidget* page : {frame.th_data_ofp, frame.th_data_res, frame.th_event})
    frame.pc_zon_model->setTabVisible(frame.pc_zon_model->indexOf(page), true);
  // Set before the dynamics page is opened, so the series count as read already and the charts as
  // due for drawing.
  frame.placements_loaded = true;
  frame.data_loaded = true;
  frame.charts_dirty = true;
  frame.sg_data_res_select();
  frame.sg_event_select();
  frame.pc_zon_model->setCurrentWidget(frame.th_data_ofp);
  frame.sg_data->sg()->SetRow(1);
  // The reference name ends with the page's objectName, so renaming a page object means renaming
  // its picture too.
  for (int p : {0, 1, 7}) {
    frame.pc_data_ofp->setCurrentIndex(p);
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame),
                                             QStringLiteral("zon_results_") + frame.pc_data_ofp->currentWidget()->objectName()));
  }
  frame.pc_zon_model->setCurrentWidget(frame.th_data_res);
  // the latest first: the first-hazard marks go with their rows
  frame.sg_data_res->sort_rows(3 - frame.sg_data_res->sg()->FixedCols(), false);
  // The rows now run 56, 40, 28, so the two first-hazard rows stand at the top and the bottom.
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), QStringLiteral("zon_results_th_data_res")));
  frame.pc_zon_model->setCurrentWidget(frame.th_event);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), QStringLiteral("zon_results_th_event")));

  calc.param.name = QStringLiteral("Склад");
  calc.report_order_index = -1;
  Tf_zon_model_report dialog;
  dialog.calc = &calc;
  dialog.set_mode(TkvReportOrderDialog::kModeCreate);
  dialog.resize(493, 470);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&dialog), QStringLiteral("zon_report_order_dialog")));
  dialog.hide();
  set_decimal_separator(QChar(0));
}

}  // namespace zon_results_screenshot_test

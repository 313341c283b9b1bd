// Every page of the zone editor frame and of its report options frame against its
// reference picture, a new calculation with two rooms and an opening in edit mode.

#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/gui/u_fr_zon_model_report.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "support/kv_test_widgets.h"

#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace zon_frame_screenshot_test {

// Builds a new calculation in memory, loads it into the frame and compares a picture of the whole
// frame with a stored one for each visible page. Pages that hold tabs of their own are walked one
// level deeper: the calculation page through its inner pages, and the report page through its
// option tabs. The innermost page's object name completes the picture's name, so renaming a page
// object changes the reference it is compared with.
TEST(ZonFrameScreenshot, EveryPageLooksAsBefore) {
  set_decimal_separator(QChar('.'));
  Tfr_zon_model_ frame;
  frame.resize(900, 650);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  frame.edit_calc(QString(), QStringLiteral("folder"), {});
  Raraduru_zon_model_calc& calc = *frame.calc;
  calc.placements.add(2);
  const char* names[] = {"Зал", "Холл"};
  for (int i = 0; i < 2; ++i) {
    calc.placements[i].name = QString::fromUtf8(names[i]);
    calc.placements[i].number = i;
    calc.placements[i].area = 20 + 10 * i;
    calc.placements[i].height = 3;
    calc.placements[i].free_volume_percent = 80;
    calc.placements[i].floor_level = 0;
    calc.placements[i].work_zone_level = 1.7;
    calc.placements[i].start_illumination = 50;
  }
  calc.embrasures.add(1);
  calc.embrasures[0].name = QStringLiteral("Д1");
  // Each room's number equals its index here, so these two fields and the two numbers below hold
  // the same 0 and 1.
  calc.embrasures[0].placement1 = 0;
  calc.embrasures[0].placement2 = 1;
  calc.embrasures[0].width = 0.9;
  calc.embrasures[0].height = 2;
  calc.embrasures[0].level = 0;
  calc.embrasures[0].consumption_coeff = 0.64;
  calc.embrasures[0].placement1_number = 0;
  calc.embrasures[0].placement2_number = 1;
  // One past the highest room number in use, which is 1.
  calc.next_placement_number = 2;
  calc.relink();
  // the hall is the fire room: its row and the door's cell into it coloured
  calc.param.fire_placement_number = 1;
  // The values above went straight into the calculation; the controls take them over in this call,
  // so it has to follow the last of them.
  frame.load_controls();

  for (int p = 0; p < frame.pc_zon_model->count(); ++p) {
    // Result pages are hidden for a new calculation, so no picture is taken of them.
    if (!frame.pc_zon_model->isTabVisible(p)) continue;
    frame.pc_zon_model->setCurrentIndex(p);
    const QString page = frame.pc_zon_model->widget(p)->objectName();
    if (frame.pc_zon_model->currentWidget() != frame.th_calc) {
      EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), QStringLiteral("zon_frame_") + page));
      continue;
    }
    for (int c = 0; c < frame.pc_calc->count(); ++c) {
      frame.pc_calc->setCurrentIndex(c);
      const QString calcPage = frame.pc_calc->widget(c)->objectName();
      if (frame.pc_calc->currentWidget() != frame.th_report) {
        EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), QStringLiteral("zon_frame_") + calcPage));
        continue;
      }
      QTabWidget* options = frame.fr_zon_model_report_1->pc_level_options;
      for (int o = 0; o < options->count(); ++o) {
        options->setCurrentIndex(o);
        EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame),
                                                 QStringLiteral("zon_frame_report_") + options->widget(o)->objectName()));
      }
    }
  }
  set_decimal_separator(QChar(0));
}

}  // namespace zon_frame_screenshot_test

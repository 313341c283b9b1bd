// Every page of the integral editor frame and of its report options frame against its
// reference picture: a new calculation with two rooms and an opening in edit mode.

#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/gui/u_fr_int_model_report.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_functions.h"
#include "support/kv_test_widgets.h"

namespace {

// Fills a calculation in code, shows it in the editor frame and walks the tabs, comparing a
// snapshot of the whole frame at each stop. The outer loop takes the main pages, a nested one the
// calculation pages, and the innermost the report options. The links are updated before the
// controls are filled, so the pages show the finished data.
TEST(IntFrameScreenshot, EveryPageLooksAsBefore) {
  // Fixes how numbers are written, so that the pictures do not depend on the system's locale.
  set_decimal_separator(QChar('.'));
  Tfr_int_model_ frame;
  frame.resize(900, 650);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  frame.edit_calc(QString(), QStringLiteral("folder"), {});
  Raraduru_int_model_calc& calc = *frame.calc;
  calc.add_placements(2);
  const char* names[] = {"Зал", "Холл"};
  for (int i = 0; i < 2; ++i) {
    auto& room = calc.placements[i];
    room.name = QString::fromUtf8(names[i]);
    room.area = 20 + 10 * i;
    room.height = 3;
    room.free_volume_percent = 80;
    room.floor_level = 0;
    room.work_zone_level = 1.7;
    room.start_illumination = 50;
  }
  calc.add_embrasures(1);
  auto& door = calc.embrasures[0];
  door.name = QStringLiteral("Д1");
  // Openings refer to rooms by number, not by position in the array.
  door.placement1_number = calc.placements[0].number;
  door.placement2_number = calc.placements[1].number;
  door.width = 0.9;
  door.height = 2;
  door.level = 0;
  door.consumption_coeff = 0.64;
  calc.update_links();
  frame.fill_controls();

  for (int p = 0; p < frame.pc_int_model->count(); ++p) {
    if (!frame.pc_int_model->isTabVisible(p)) continue;
    frame.pc_int_model->setCurrentIndex(p);
    // The calculation page holds tabs of its own, so it gets no picture here and its inner pages
    // are taken below.
    if (frame.pc_int_model->currentWidget() != frame.th_calc) {
      const QString page = frame.pc_int_model->widget(p)->objectName();
      EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), QStringLiteral("int_frame_") + page));
      continue;
    }
    for (int c = 0; c < frame.pc_calc->count(); ++c) {
      frame.pc_calc->setCurrentIndex(c);
      if (frame.pc_calc->currentWidget() != frame.th_report) {
        const QString page = frame.pc_calc->widget(c)->objectName();
        EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), QStringLiteral("int_frame_") + page));
        continue;
      }
      QTabWidget* options = frame.fr_int_model_report_1->pc_level_options;
      for (int o = 0; o < options->count(); ++o) {
        options->setCurrentIndex(o);
        // Option pages are named by position, int_frame_report_0 being the first, so reordering
        // the tabs changes which reference each one meets.
        EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame),
                                                 QStringLiteral("int_frame_report_%1").arg(o)));
      }
    }
  }
  set_decimal_separator(QChar(0));
}

}  // namespace

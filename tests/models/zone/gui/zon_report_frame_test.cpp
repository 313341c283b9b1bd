// The zone report options frame as the user meets it: what it shows from a record, what
// a save writes back, the room lists and a read-only frame.

#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/zone/gui/u_fr_zon_model_report.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "support/kv_test_widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace zon_report_frame_test {

// Three rooms numbered 1, 2, 5, and a frame shown with them.
class ZonReportFrame : public ::testing::Test {
protected:
  // Rooms and the 600-second maximum go into Calc before the frame is shown, but nothing is loaded
  // here: a test that needs the record shown first fills Format and then calls load(). The third
  // room has index 2 and number 5, so a test can tell a key built from the room number from one
  // built from the row.
  void SetUp() override {
    Calc.param.max_calc_time_second = 600;
    const char* names[] = {"Холл", "Коридор", "Склад"};
    const int32_t numbers[] = {1, 2, 5};
    Calc.placements.add(3);
    for (int i = 0; i < 3; ++i) {
      Calc.placements[i].name = QString::fromUtf8(names[i]);
      Calc.placements[i].number = numbers[i];
    }
    Frame.show();
    // Later checks use isVisible() and simulated clicks, which need a window that is really on
    // screen. A failed ASSERT in SetUp makes gtest skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
  }
  void load() { Frame.load_format(Format, &Calc); }
  QListWidget* tables() { return Frame.clb_placement_table->j_fr_clb_1->clb; }
  QListWidget* charts() { return Frame.clb_placement_chart->j_fr_clb_1->clb; }
  // The user's space key on an item's check mark.
  void toggle(QListWidget* list, int row) {
    // The space key acts on the list's current item, so the row has to be made current first, or
    // another room's mark would change.
    list->setFocus();
    list->setCurrentRow(row);
    QTest::keyClick(list, Qt::Key_Space);
  }

  // Members are destroyed in reverse order, so Calc, whose address load() hands to the frame,
  // outlives Frame. Keep it declared first.
  Raraduru_zon_model_calc Calc;
  _RARADURU_ZON_MODEL_REPORT_FORMAT_ Format;
  Tfr_zon_model_report_ Frame;
};

// The typed range counts only when tables are included and the hand-set option is chosen. Missing
// either one, the save gives step 1 and seconds 0 to 600, where 600 equals the maximum set in
// SetUp.
TEST_F(ZonReportFrame, TableRangeIsSavedOnlyWhenSetByHand) {
  struct Case {
    bool tables, by_hand;
    int32_t step, first, last;
  } cases[] = {{true, false, 1, 0, 600}, {false, true, 1, 0, 600}, {true, true, 5, 10, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tables << c.by_hand);
    // One frame serves all the cases, so a fresh record and a new load() clear the clicks and
    // texts left by the previous case.
    Format = {};
    load();
    // isVisible() is true only if every ancestor is shown too, so the page must be the open one
    // before the panels on it are checked.
    Frame.pc_level_options->setCurrentWidget(Frame.th_data);
    // A check box reacts to clicks on its indicator and label only. The default click point is the
    // widget's centre, which can lie past the label in a wide box, so the click goes near the left
    // edge.
    if (!c.tables) QTest::mouseClick(Frame.cb_includeTables, Qt::LeftButton, {}, QPoint(5, 5));
    if (c.by_hand) QTest::mouseClick(Frame.rb_table_set, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Frame.gb_properties_mode->isVisible(), c.tables);
    EXPECT_EQ(Frame.p_include_tables_true->isVisible(), c.tables && c.by_hand);
    // The texts are typed in every case, even where the range is not in use. That way the 1, 0 and
    // 600 expected from the first two cases show that the save ignored 5, 10 and 300.
    Frame.e_tableStep->e_text->setText(QStringLiteral("5"));
    Frame.e_startSecond->e_text->setText(QStringLiteral("10"));
    Frame.e_endSecond->e_text->setText(QStringLiteral("300"));
    _RARADURU_ZON_MODEL_REPORT_FORMAT_ saved;
    Frame.save_format(saved);
    EXPECT_EQ(saved.includeTables, c.tables);
    EXPECT_EQ(saved.autoTable, !c.by_hand);
    EXPECT_EQ(saved.tableStep, c.step);
    EXPECT_EQ(saved.startSecond, c.first);
    EXPECT_EQ(saved.endSecond, c.last);
  }
}

// The save goes into a separate record, so the expected values can only have come through the
// frame or from that record's own defaults.
TEST_F(ZonReportFrame, ShowsTheRecordAndSavesItBack) {
  Format.sectionTitle = QStringLiteral("Расчёт ОФП");
  Format.sectionNumber = QStringLiteral("3.1");
  Format.fileFormat = QStringLiteral("docx");
  Format.showHClChart = false;
  Format.methodicSection = false;
  // This is the same 600 as the calculation's maximum. With it the edit's default box comes up
  // checked, and the save leaves useEndSecond false.
  Format.endSecond = 600;
  Format.roomCountOnChart = 3;
  Format.includeChart = false;
  load();
  EXPECT_EQ(Frame.e_sectionTitle->e_text->text(), QStringLiteral("Расчёт ОФП"));
  EXPECT_TRUE(Frame.rb_fileFormat_docx->isChecked());
  EXPECT_FALSE(Frame.rb_fileFormat_doc->isChecked());
  EXPECT_TRUE(Frame.e_endSecond->cb->isChecked());
  EXPECT_FALSE(Frame.cb_showHClChart->isChecked());
  // isHidden() reads the panel's own flag, so the answer does not depend on which tab page is
  // open, as it would with isVisible().
  EXPECT_TRUE(Frame.p_includeChart_true->isHidden());
  _RARADURU_ZON_MODEL_REPORT_FORMAT_ saved;
  // The placeholder shows that the save really writes the format: "docx" was loaded, the button is
  // checked, and "DOCX" comes back in capitals.
  saved.fileFormat = QStringLiteral("x");
  Frame.save_format(saved);
  EXPECT_EQ(saved.fileFormat, QStringLiteral("DOCX"));
  EXPECT_FALSE(saved.useEndSecond);
  EXPECT_FALSE(saved.useStartSecond);
  EXPECT_EQ(saved.sectionNumber, QStringLiteral("3.1"));
  EXPECT_FALSE(saved.showHClChart);
  EXPECT_FALSE(saved.methodicSection);
  EXPECT_FALSE(saved.includeChart);
  EXPECT_EQ(saved.roomCountOnChart, 3);

  // another format leaves both buttons off and the record's value as it was
  Format.fileFormat = QStringLiteral("PDF");
  load();
  EXPECT_FALSE(Frame.rb_fileFormat_docx->isChecked());
  EXPECT_FALSE(Frame.rb_fileFormat_doc->isChecked());
  // The record still holds "DOCX" from the first save, so it is set anew here. With neither button
  // checked the save must not touch the field.
  saved.fileFormat = QStringLiteral("PDF");
  Frame.save_format(saved);
  EXPECT_EQ(saved.fileFormat, QStringLiteral("PDF"));
}

// A key is the room number in brackets followed by a comma, so "(2)," checks row 1, the room
// numbered 2, and leaves row 0 unchecked.
TEST_F(ZonReportFrame, RoomChoiceGoesIntoKeys) {
  Format.allPlacementsTable = false;
  Format.placementsTableKeys = QStringLiteral("(2),");
  load();
  Frame.pc_level_options->setCurrentWidget(Frame.th_data);
  QTest::mouseClick(Frame.rb_table_set, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(tables()->count(), 3);
  EXPECT_EQ(tables()->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(tables()->item(1)->checkState(), Qt::Checked);
  EXPECT_FALSE(Frame.all_tables);

  toggle(tables(), 2);
  // The key string follows the click at once, before any save. Row 2 adds "(5),", its room number.
  EXPECT_EQ(Frame.table_keys, QStringLiteral("(2),(5),"));
  _RARADURU_ZON_MODEL_REPORT_FORMAT_ saved;
  Frame.save_format(saved);
  EXPECT_TRUE(saved.includeTables);
  EXPECT_FALSE(saved.allPlacementsTable);
  EXPECT_EQ(saved.placementsTableKeys, QStringLiteral("(2),(5),"));

  // every room chosen: all, no keys
  toggle(tables(), 0);
  // The same record is saved into again, so the keys written by the previous save have to be
  // cleared as well.
  Frame.save_format(saved);
  EXPECT_TRUE(saved.allPlacementsTable);
  EXPECT_TRUE(saved.placementsTableKeys.isEmpty());
}

// Tables are emptied with one click on the common box, charts room by room, and both ways must end
// the same.
TEST_F(ZonReportFrame, NoRoomChosenSwitchesTheirPartOff) {
  load();
  Frame.pc_level_options->setCurrentWidget(Frame.th_data);
  QTest::mouseClick(Frame.rb_table_set, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(Frame.clb_placement_table->j_fr_clb_1->cb_all, Qt::LeftButton, {}, QPoint(5, 5));
  Frame.pc_level_options->setCurrentWidget(Frame.th_chart);
  for (int i = 0; i < 3; ++i) toggle(charts(), i);
  _RARADURU_ZON_MODEL_REPORT_FORMAT_ saved;
  Frame.save_format(saved);
  // Nobody clicked the include boxes; the empty choice alone turns both parts off. The flags for
  // all rooms must be false too, since empty keys with such a flag set stand for every room.
  EXPECT_FALSE(saved.includeTables);
  EXPECT_FALSE(saved.allPlacementsTable);
  EXPECT_TRUE(saved.placementsTableKeys.isEmpty());
  EXPECT_FALSE(saved.includeChart);
  EXPECT_FALSE(saved.allPlacementsChart);
  EXPECT_TRUE(saved.placementsChartKeys.isEmpty());
}

TEST_F(ZonReportFrame, ReadOnlyUndoesAClickAndLocksThePanels) {
  Format.allPlacementsChart = false;
  Format.placementsChartKeys = QStringLiteral("(5),");
  // The flag is set before load(), after which the frame is expected to be locked.
  Frame.read_only = true;
  load();
  Frame.pc_level_options->setCurrentWidget(Frame.th_chart);
  // One unchecked and one checked row are tried, so the undoing is tested in both directions.
  toggle(charts(), 0);
  toggle(charts(), 2);
  EXPECT_EQ(charts()->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(charts()->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(Frame.chart_keys, QStringLiteral("(5),"));
  EXPECT_TRUE(Frame.e_sectionTitle->e_text->isReadOnly());
  EXPECT_TRUE(Frame.e_roomCountOnChart->e_text->isReadOnly());
  // A braced list in a range-based for needs elements of one type, hence the cast for the check
  // box.
  for (QWidget* w : {Frame.p_includeTables, Frame.p_fileFormat, Frame.p_methodicSection, Frame.p_char_insert,
                     static_cast<QWidget*>(Frame.clb_placement_chart->j_fr_clb_1->cb_all)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

// Mend: viewing an order left "Максимальное количество помещений" looking editable and its
// "по умолчанию" box (and the other default boxes) clickable. Viewed, the number edits and
// their boxes take no input and show it; editable again, all of it comes back.
TEST_F(ZonReportFrame, AViewedOrderLooksReadOnlyThroughout) {
  // A read-only edit is recognised by its background: its Base colour equals the application's
  // Window colour.
  const auto looksReadOnly = [](QLineEdit* e) {
    return e->palette().color(QPalette::Base) == QApplication::palette(e).color(QPalette::Window);
  };
  // The viewed state comes first, so the second pass on the same frame shows that load() gives
  // back everything the first one locked.
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "viewed" : "edited");
    Frame.read_only = readOnly;
    load();
    for (Tfr_gb_edit_cb_* e : {Frame.e_tableStep, Frame.e_startSecond, Frame.e_endSecond, Frame.e_roomCountOnChart}) {
      EXPECT_EQ(e->cb->isEnabled(), !readOnly) << e->objectName().toStdString();
      EXPECT_EQ(e->e_text->isReadOnly(), readOnly) << e->objectName().toStdString();
      EXPECT_EQ(looksReadOnly(e->e_text), readOnly) << e->objectName().toStdString();
    }
    EXPECT_EQ(looksReadOnly(Frame.e_sectionTitle->e_text), readOnly);
    // The picture is only stored for looking at; nothing is compared with it.
    if (readOnly) {
      Frame.pc_level_options->setCurrentWidget(Frame.th_chart);
      kvtest::Snapshot(&Frame).save(kvtest::ScreenshotDir() + QStringLiteral("/zon_report_viewed_charts.png"));
    }
  }
}

TEST_F(ZonReportFrame, WithoutRoomsBothListsHide) {
  Calc.placements.clear();
  load();
  EXPECT_TRUE(tables()->isHidden());
  EXPECT_TRUE(charts()->isHidden());
  EXPECT_TRUE(Frame.clb_placement_table->j_fr_clb_1->p_sel_all->isHidden());
  Calc.placements.add(1);
  // The frame still refers to Calc, so refilling the lists is enough to bring them back without
  // another load().
  Frame.fill_placement_lists();
  EXPECT_FALSE(tables()->isHidden());
  EXPECT_EQ(charts()->count(), 1);
}

// The number follows the page open at the moment of the call, and no record has to be loaded for
// it.
TEST_F(ZonReportFrame, ActivePageGivesTheHelpContext) {
  const struct {
    QWidget* page;
    int help;
  } cases[] = {{Frame.th_main, 1215}, {Frame.th_data, 1217}, {Frame.th_chart, 1220}};
  for (const auto& c : cases) {
    Frame.pc_level_options->setCurrentWidget(c.page);
    EXPECT_EQ(Frame.help_context(), c.help);
  }
}

}  // namespace zon_report_frame_test

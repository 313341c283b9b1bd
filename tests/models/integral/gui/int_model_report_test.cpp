// The integral report options frame: fill and store, the room choices as "(number)," texts,
// the values stored for automatic tables, and a read-only frame undoing clicks.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "models/integral/gui/u_fr_int_model_report.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"

namespace {

class IntModelReportFrameTest : public ::testing::Test {
protected:
  IntModelReportFrameTest() {
    calc.params.max_calc_time_second = 600;
    calc.params.name = QStringLiteral("Склад");
    calc.add_placements(13);
    for (int i = 0; i < 13; ++i) calc.placements[i].name = QStringLiteral("П%1").arg(i);
    calc.report_format_default(options);
  }
  QListWidget* tableList() const { return frame.clb_placement_table->j_fr_clb_1->clb; }
  Raraduru_int_model_calc calc;
  _RARADURU_INT_MODEL_REPORT_FORMAT_ options;
  Tfr_int_model_report_ frame;
};

TEST_F(IntModelReportFrameTest, FillAndStoreKeepTheOptions) {
  options.sectionTitle = QStringLiteral("Расчёт времени");
  options.fileFormat = QStringLiteral("docx");
  options.table_shown = true;
  options.table_auto = false;
  options.tableStep = 5;
  options.startSecond = 10;
  options.endSecond = 600;
  options.showDmChart = true;
  frame.fill(options, &calc);
  EXPECT_TRUE(frame.rb_fileFormat_docx->isChecked());
  EXPECT_TRUE(frame.e_endSecond->cb->isChecked());   // the calculation's last second is the default
  EXPECT_FALSE(frame.e_startSecond->cb->isChecked());
  EXPECT_EQ(tableList()->count(), 13);

  _RARADURU_INT_MODEL_REPORT_FORMAT_ stored;
  frame.store(stored);
  EXPECT_EQ(stored.sectionTitle, options.sectionTitle);
  EXPECT_EQ(stored.fileFormat, QStringLiteral("DOCX"));
  EXPECT_EQ(stored.tableStep, 5);
  EXPECT_EQ(stored.startSecond, 10);
  EXPECT_TRUE(stored.useStartSecond);
  EXPECT_FALSE(stored.useEndSecond);
  EXPECT_TRUE(stored.showDmChart);

  // automatic tables store the defaults whatever the edits hold
  frame.rb_table_auto->setChecked(true);
  frame.store(stored);
  EXPECT_EQ(stored.tableStep, 1);
  EXPECT_EQ(stored.startSecond, 0);
  EXPECT_EQ(stored.endSecond, 600);
}

TEST_F(IntModelReportFrameTest, RoomChoicesAreStoredAsNumberEntries) {
  options.table_shown = true;
  options.table_all = true;
  frame.fill(options, &calc);
  _RARADURU_INT_MODEL_REPORT_FORMAT_ stored;
  frame.store(stored);
  EXPECT_TRUE(stored.table_all);
  EXPECT_TRUE(stored.idsPlacementsTable.isEmpty());

  for (int i = 0; i < 13; ++i) tableList()->item(i)->setCheckState(i == 1 || i == 12 ? Qt::Checked : Qt::Unchecked);
  frame.store(stored);
  EXPECT_FALSE(stored.table_all);
  EXPECT_EQ(stored.idsPlacementsTable, QStringLiteral("(1),(12),"));
  EXPECT_TRUE(stored.table_shown);

  // room 2's entry is not inside room 12's
  options = stored;
  frame.fill(options, &calc);
  EXPECT_EQ(tableList()->item(2)->checkState(), Qt::Unchecked);
  EXPECT_EQ(tableList()->item(12)->checkState(), Qt::Checked);

  for (int i = 0; i < 13; ++i) tableList()->item(i)->setCheckState(Qt::Unchecked);
  frame.store(stored);
  EXPECT_FALSE(stored.table_all);
  EXPECT_TRUE(stored.idsPlacementsTable.isEmpty());
  EXPECT_FALSE(stored.table_shown);
}

TEST_F(IntModelReportFrameTest, ReadOnlyFrameUndoesClicksAndLocksItsPanels) {
  options.table_all = false;
  options.idsPlacementsTable = QStringLiteral("(3),");
  frame.read_only = true;
  frame.fill(options, &calc);
  tableList()->item(3)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(tableList()->item(3)->checkState(), Qt::Checked);
  EXPECT_TRUE(frame.e_sectionTitle->e_text->isReadOnly());
  EXPECT_FALSE(frame.p_tables->isEnabled());
  EXPECT_FALSE(frame.p_file_format->isEnabled());
  EXPECT_TRUE(frame.cb_showSchema->isEnabled());  // never locked
  EXPECT_TRUE(frame.cb_showSertificate->isEnabled());
}

// Mend: viewing an order left "Максимальное количество помещений" looking editable and its
// "по умолчанию" box (and the other default boxes) clickable. Viewed, the number edits and
// their boxes take no input and show it; editable again, all of it comes back.
TEST_F(IntModelReportFrameTest, AViewedOrderLooksReadOnlyThroughout) {
  const auto looksReadOnly = [](QLineEdit* e) {
    return e->palette().color(QPalette::Base) == QApplication::palette(e).color(QPalette::Window);
  };
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "viewed" : "edited");
    frame.read_only = readOnly;
    frame.fill(options, &calc);
    for (Tfr_gb_edit_cb_* e : {frame.e_tableStep, frame.e_startSecond, frame.e_endSecond, frame.e_roomCountOnChart}) {
      EXPECT_EQ(e->cb->isEnabled(), !readOnly) << e->objectName().toStdString();
      EXPECT_EQ(e->e_text->isReadOnly(), readOnly) << e->objectName().toStdString();
      EXPECT_EQ(looksReadOnly(e->e_text), readOnly) << e->objectName().toStdString();
    }
    for (QCheckBox* box : {frame.cb_showSchema, frame.cb_includeCombustibleData, frame.cb_showSertificate})
      EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();  // never locked
    EXPECT_EQ(looksReadOnly(frame.e_sectionTitle->e_text), readOnly);
  }
}

}  // namespace

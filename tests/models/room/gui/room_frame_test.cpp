// The room editor frame without a server: its layout after construction, the load grid over
// a catalogue of the test's own (marks, sorting, the catalogue's actions), the geometry
// coupling, the save's checks, the results page and the report-order actions.

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/room/gui/u_fr_6m_model.h"
#include "models/room/gui/u_fr_6m_model_report.h"
#include "models/room/u_rudoded_6m_model.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace room_frame_test {

// A catalogue out of name order (the grid's fill order is the catalogue's): wool, paper,
// petrol (a liquid), wood.
class RoomFrame : public ::testing::Test {
protected:
  // The catalogue pointer, the access service, the message answerer and the decimal separator are
  // all global, and they are set before the frame is built because its constructor already fills
  // in texts such as "1.7". TearDown has to put back each of them, or the next test would reach
  // into a destroyed fixture.
  void SetUp() override {
    const char* names[] = {"Шерсть", "Бумага", "Бензин", "Дерево"};
    // Petrol alone has a negative speed. The tests below see has_spill_load go on and off with it.
    const double speeds[] = {0.02, 0.0108, -1, 0.0145};
    for (int i = 0; i < 4; ++i) {
      _RARADURU_COMBUSTIBLE_SUBSTANCE_ s;
      s.id = QStringLiteral("c0000000-0000-4000-8000-00000000000%1").arg(i + 1);
      s.name = QString::fromUtf8(names[i]);
      s.q = 13800000 + i;
      s.lin_speed = speeds[i];
      // Gives every load its own value: 0.014, 0.028, 0.042 and 0.056. Paper's 0.028 is the one
      // that the extinguishing test expects to see halved to 0.014.
      s.psi_ud = 0.014 * (i + 1);
      s.dm = 270;
      s.l_o2 = 1.03;
      s.l_co = 0.0022;
      s.l_co2 = 0.203;
      s.l_hcl = 0.014;
      s.write = i != 3;  // wood is the catalogue's own
      s.number = i;
      FCatalogue.items.push_back(s);
    }
    // The records are put in by hand instead of through load(), so the count and the load time
    // have to be set to match. CatalogueChangeRefillsTheGridOnce later raises the load time to 2
    // to announce a change.
    FCatalogue.item_count = 4;
    FCatalogue.load_time = 1;
    FSavedCatalogue = combustible_substances;
    combustible_substances = &FCatalogue;
    FAccess.RetIModelCombSubstanceUpdate = true;
    FAccess.RetIModelCombSubstanceDelete = true;
    KvApplication()->SetUserAccessService(&FAccess);
    // Messages are recorded instead of shown. A question is answered No, so a delete stops after
    // asking and the data stays as it was for the rest of the test. Whatever is neither a question
    // nor an error goes to FInfos, which is where the save's checks report.
    FOldAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind kind, const QString& text, const QString&, QMessageBox::StandardButtons) {
          if (kind == TkvMessageKind::Question) {
            FQuestions << text;
            return int(QMessageBox::No);
          }
          (kind == TkvMessageKind::Error ? FErrors : FInfos) << text;
          return int(QMessageBox::Ok);
        });
    // no modal dialog may hold a test: any one shown is closed
    FModalGuard.setInterval(50);
    // A modal dialog runs an event loop of its own in which this timer still fires, so a click
    // that opens one is held for about 50 ms instead of forever.
    QObject::connect(&FModalGuard, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    FModalGuard.start();
    // The expected texts and the typed numbers are written with a point, whatever the locale of
    // the machine.
    set_decimal_separator(QLatin1Char('.'));
    F = std::make_unique<Tfr_6m_model_>();
    F->resize(900, 700);
    F->show();
  }
  // The frame is destroyed first, while the catalogue, the access service and the answerer it was
  // built with are still in place. The answerer's lambda holds this fixture, so it must not stay
  // installed after the fixture is gone.
  void TearDown() override {
    F.reset();
    SetKvMessageAnswerer(FOldAnswerer);
    KvApplication()->SetUserAccessService(nullptr);
    combustible_substances = FSavedCatalogue;
    set_decimal_separator(QChar());
  }

  // A new calculation in edit mode, on the loads page.
  void EditNew() {
    // The empty first argument is the id of a calculation that has not been saved. The loads page
    // has to be current and the events processed before the mouse helpers run, since they take
    // their positions from the grid's laid-out cells.
    F->edit_calc(QString(), QStringLiteral("df000000-0000-4000-8000-000000000002"), {});
    F->pc_6m_model->setCurrentWidget(F->th_calc);
    F->pc_calc->setCurrentWidget(F->th_comb);
    QApplication::processEvents();
  }
  TStringGrid* Loads() const { return F->sg_combustible_substances->sg(); }
  // A double click on a cell of the load grid, through the grid's own mouse events.
  void DoubleClick(int col, int row) {
    TStringGrid* g = Loads();
    // The cell's rectangle is used in the viewport's coordinates, so the event has to go to the
    // viewport and not to the grid around it.
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(col, row).center());
    QApplication::processEvents();
  }
  // Row 0 is the header, and a single click there sorts the list by that column. In the load grid
  // a double click on the header of column 1 marks the rows instead.
  void ClickHeader(Tj_fr_sg_control_* list, int col) {
    TStringGrid* g = list->sg();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(col, 0).center());
    QApplication::processEvents();
  }
  // The marked loads in the order the calculation holds them, so that a comparison checks the
  // order as well as the membership.
  QStringList LoadNames() const {
    QStringList names;
    for (int i = 0; i < F->calc->loads.count(); ++i) names << F->calc->loads[i].name;
    return names;
  }
  // Looks a load up by the name shown in column 2, starting below the header, and gives -1 when no
  // row shows it. Call it again after a sort or a refill, because a row number kept from before
  // may then belong to another load.
  int RowOf(const QString& name) const {
    for (int r = 1; r < Loads()->RowCount(); ++r)
      if (Loads()->Cells(2, r) == name) return r;
    return -1;
  }

  Raraduru_combustible_substances FCatalogue;
  Raraduru_combustible_substances* FSavedCatalogue = nullptr;
  TkvUserAccess FAccess;
  TkvMessageAnswerer FOldAnswerer;
  QStringList FErrors, FInfos, FQuestions;
  QTimer FModalGuard;
  // Declared last, so it is destroyed before the catalogue and the access service above it even if
  // TearDown has not released it.
  std::unique_ptr<Tfr_6m_model_> F;
};

// Checks the frame as the constructor leaves it, read-only and with no calculation opened. Only
// the column headers at the end are read after EditNew.
TEST_F(RoomFrame, ConstructionLaysOutPagesEditsAndHeaders) {
  EXPECT_TRUE(F->read_only);
  EXPECT_TRUE(F->bb_yes_no->isHidden());
  EXPECT_EQ(F->calc_control->bb_export->text(), QStringLiteral("<нет экспорта>"));
  EXPECT_TRUE(F->calc_control->bb_export->isHidden());
  const QStringList pages = {QStringLiteral("Расчёт"), QStringLiteral("Результаты"), QStringLiteral("Ошибки"),
                             QStringLiteral("Отчёты"), QStringLiteral("Доступ к файлу")};
  // Stops here on a wrong count, since the loop below asks for a tab by each index.
  ASSERT_EQ(F->pc_6m_model->count(), pages.size());
  for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(F->pc_6m_model->tabText(i), pages[i]);
  EXPECT_EQ(F->pc_calc->tabText(1), QStringLiteral("Параметры горючих нагрузок"));
  EXPECT_EQ(F->pc_6m_model->currentWidget(), F->th_calc);
  EXPECT_EQ(F->pc_calc->currentWidget(), F->th_fire);
  // caption, text after construction, check kind, help context
  struct Row {
    Tj_fr_gb_edit* edit;
    const char* caption;
    const char* text;
    int check;
    int help;
  };
  for (const Row& r : {Row{F->e_name, "Наименование расчёта", "", 0, 1228}, Row{F->e_length, "Длина, м", "0", 102, 1232},
                       Row{F->e_area, "Площадь, м²", "0", 102, 1232},
                       Row{F->e_height, "Высота помещения (от пола), м", "3", 102, 1232},
                       Row{F->e_platform_height, "Высота площадки, м", "0", 105, 1230},
                       Row{F->e_spill_square, "Площадь розлива, м²", "0", 102, 1243},
                       Row{F->e_fire_zone,
                           "Перепендикулярный к направлению движения пламени размер зоны горения, м", "0", 102,
                           1245}}) {
    SCOPED_TRACE(r.caption);
    EXPECT_EQ(r.edit->gb_caption->title(), QString::fromUtf8(r.caption));
    EXPECT_EQ(r.edit->e_text->text(), QString::fromUtf8(r.text));
    EXPECT_EQ(r.edit->check_kind, r.check);
    EXPECT_EQ(r.edit->e_text->property("kvHelpContext").toInt(), r.help);
  }
  struct DefaultRow {
    Tfr_gb_edit_cb_* edit;
    const char* text;
    const char* box;
    int check;
  };
  for (const DefaultRow& r :
       {DefaultRow{F->e_free_volume_percent, "80", "по умолчанию (80%)", 102},
        DefaultRow{F->e_work_zone_level, "1.7", "по умолчанию (1.7м)", 102},
        DefaultRow{F->e_begin_temperature, "38", "по умолчанию (38°C)", 106},
        DefaultRow{F->e_max_smoke_visibility_distance, "20", "по умолчанию (20 м)", 102},
        DefaultRow{F->e_specific_heat_isobaric_flue_gas, "1003.4", "по умолчанию (1003.4)", 102}}) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(r.edit->e_text->text(), QString::fromUtf8(r.text));
    EXPECT_EQ(r.edit->cb->text(), QString::fromUtf8(r.box));
    EXPECT_TRUE(r.edit->cb->isChecked());
    EXPECT_EQ(r.edit->check_kind, r.check);
  }
  EXPECT_TRUE(F->rb_rectangle->isChecked());
  EXPECT_TRUE(F->p_area->isHidden());
  EXPECT_TRUE(F->rb_work_zone_level->isChecked());
  EXPECT_TRUE(F->p_platform_height->isHidden());
  EXPECT_TRUE(F->rb_fire_type_radial->isChecked());
  EXPECT_TRUE(F->rb_after_calc_mode_NOTIFY->isChecked());
  EXPECT_TRUE(F->fr_6m_model_report_1->rb_fileFormat_docx->isChecked());
  // the load grid's Ψ and ² are the characters themselves
  EditNew();
  // The highest index used below is 12, so the count of 13 is asserted first.
  Tcols* cols = F->sg_combustible_substances->cols;
  ASSERT_EQ(cols->col_count, 13);
  EXPECT_EQ(cols->cols[1].lines[0].text, QStringLiteral("..."));
  // The bracket is put in front of the character and the rest appended, which gives "(Ψ), кг/м".
  EXPECT_EQ(cols->cols[6].lines[4].text, QString(QChar(0x03A8)).prepend('(') + QStringLiteral("), кг/м"));
  EXPECT_EQ(cols->cols[7].lines[5].text, QStringLiteral("Нп*м") + QChar(0x00B2) + QStringLiteral("/кг"));
  EXPECT_EQ(cols->cols[10].lines[6].text, QStringLiteral("(CO), кг/кг"));
  EXPECT_EQ(cols->cols[12].lines[0].text, QStringLiteral("Описание"));
}

// The fraction of a second is cut off, not rounded: 125.9 becomes 125 s, which is 2 min 5 s. 1800
// itself is still shown as a time, and 1800.05 is already past the limit. 1e300 fits no integer
// type, so the limit has to be applied before any conversion to whole seconds.
TEST_F(RoomFrame, FireTimeOfTheStrip) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{1800, "00:30:00"}, {125.9, "00:02:05"}, {1800.05, "более 1800"}, {1e300, "более 1800"}, {0, "00:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(Tfr_6m_model_::fire_time_text(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

// The header mark does not simply mean that all rows are marked. It goes on when the last unmarked
// row is marked and goes off only when none is left: with four loads it stays on at three marked
// and clears at zero.
TEST_F(RoomFrame, HeaderMarksAllAndTheMarkFollowsTheRows) {
  EditNew();
  ASSERT_FALSE(Loads()->isHidden());
  // Four loads and the header row.
  ASSERT_EQ(Loads()->RowCount(), 5);
  EXPECT_FALSE(F->all_selected);
  // the header's double click marks every row
  DoubleClick(1, 0);
  EXPECT_TRUE(F->all_selected);
  EXPECT_EQ(F->calc->loads.count(), 4);
  EXPECT_TRUE(F->calc->params.has_spill_load);
  EXPECT_TRUE(F->calc->params.has_spread_load);
  // unmarking one keeps the header mark; unmarking all clears it
  DoubleClick(1, RowOf(QStringLiteral("Бензин")));
  EXPECT_TRUE(F->all_selected);
  EXPECT_EQ(LoadNames().size(), 3);
  EXPECT_FALSE(LoadNames().contains(QStringLiteral("Бензин")));
  // Petrol was the only load that asked for a spill area, so the flag and the panel for that area
  // go with it.
  EXPECT_FALSE(F->calc->params.has_spill_load);
  EXPECT_TRUE(F->p_spill_square->isHidden());
  for (const char* name : {"Шерсть", "Бумага", "Дерево"}) DoubleClick(1, RowOf(QString::fromUtf8(name)));
  EXPECT_FALSE(F->all_selected);
  EXPECT_TRUE(F->calc->loads.count() == 0);
  EXPECT_TRUE(F->p_luquid_square->isHidden());
  // one by one up to all sets it
  for (const char* name : {"Шерсть", "Бумага", "Бензин", "Дерево"}) DoubleClick(1, RowOf(QString::fromUtf8(name)));
  EXPECT_TRUE(F->all_selected);
  EXPECT_TRUE(F->dirty);
}

// Sorted by name the grid's rows are no longer the catalogue's records: the marks, the
// flag button and the catalogue's actions must reach the load the row shows.
TEST_F(RoomFrame, SortedGridMarksAndActsOnTheLoadShown) {
  EditNew();
  // Sorted, the rows show petrol, paper, wood and wool, which are records 2, 1, 3 and 0. Row 2
  // would reach paper even if the row less one were taken for the record. Row 1 tells the
  // difference: it shows petrol, while record 0 is wool.
  ClickHeader(F->sg_combustible_substances, 2);
  ASSERT_EQ(Loads()->Cells(2, 1), QStringLiteral("Бензин"));  // catalogue record 2
  ASSERT_EQ(Loads()->Cells(2, 2), QStringLiteral("Бумага"));  // record 1
  DoubleClick(1, 2);
  EXPECT_EQ(LoadNames(), QStringList{QStringLiteral("Бумага")});
  // the flag button toggles the current row's load
  Loads()->SetRow(1);
  // Works on the current row and needs no click on the mark's cell.
  F->sg_combustible_substances->j_fr_sb_control_1->sb_dop1->click();
  // in the order of the rows
  EXPECT_EQ(LoadNames(), (QStringList{QStringLiteral("Бензин"), QStringLiteral("Бумага")}));
  EXPECT_TRUE(F->calc->params.has_spill_load);
  EXPECT_FALSE(F->p_spill_square->isHidden());

  // delete asks about the load shown (answered No)
  Loads()->SetRow(2);
  F->sg_comb_Click();
  // The click handler called just above sets the buttons for the current row. It has to run after
  // each SetRow, or they would still be those of the row before.
  EXPECT_TRUE(F->sg_combustible_substances->j_fr_sb_control_1->sb_delete->isEnabled());
  F->sg_combustible_substances->j_fr_sb_control_1->sb_delete->click();
  ASSERT_EQ(FQuestions.size(), 1);
  EXPECT_TRUE(FQuestions[0].contains(QStringLiteral("'Бумага'"))) << FQuestions[0].toStdString();
  // An index into the catalogue and not a row. It is set although the question was answered No.
  EXPECT_EQ(FCatalogue.current, 1);
  // view works on it too
  Loads()->SetRow(1);
  F->sg_combustible_substances->j_fr_sb_control_1->sb_view->click();
  // Row 1 shows record 2. Any modal dialog the view opens is closed by FModalGuard.
  EXPECT_EQ(FCatalogue.current, 2);
  // the catalogue's own load may be neither changed nor deleted
  Loads()->SetRow(RowOf(QStringLiteral("Дерево")));
  F->sg_comb_Click();
  // Wood was given write = false in SetUp, and that closes both buttons even though both rights
  // are granted.
  EXPECT_FALSE(F->sg_combustible_substances->j_fr_sb_control_1->sb_update->isEnabled());
  EXPECT_FALSE(F->sg_combustible_substances->j_fr_sb_control_1->sb_delete->isEnabled());
  // In Qt click() does nothing on a disabled button, so the number of questions stays at one.
  F->sg_combustible_substances->j_fr_sb_control_1->sb_delete->click();
  EXPECT_EQ(FQuestions.size(), 1);
}

// The delete button needs the user's right as well as the record's own write flag. Wool in row 1
// is writable, so only the withdrawn right can disable it here. The right is changed after the
// frame was built and before EditNew, so the frame may not settle the matter in its constructor.
TEST_F(RoomFrame, CatalogueFlagsDecideUpdateAndDelete) {
  FAccess.RetIModelCombSubstanceDelete = false;
  EditNew();
  Loads()->SetRow(1);
  F->sg_comb_Click();
  Tj_fr_sb_control_* bar = F->sg_combustible_substances->j_fr_sb_control_1;
  EXPECT_TRUE(bar->sb_update->isEnabled());
  EXPECT_FALSE(bar->sb_delete->isEnabled());
  EXPECT_TRUE(bar->sb_view->isEnabled());
  EXPECT_FALSE(bar->sb_insert->isHidden());
  EXPECT_FALSE(bar->sb_dop1->isHidden());
  EXPECT_EQ(bar->sb_dop1->toolTip(), QStringLiteral("Поменять флаг использования"));
}

// Paper's 0.028 has to become 0.014 in two places: in the grid and in the load that was already
// marked. The load is therefore marked before the box is checked, which shows that the change
// reaches copies made earlier.
TEST_F(RoomFrame, ExtinguishingHalvesPsiInTheGridAndTheLoads) {
  EditNew();
  const int row = RowOf(QStringLiteral("Бумага"));
  EXPECT_EQ(Loads()->Cells(6, row), float_to_str(0.028));
  DoubleClick(1, row);
  // The click lands near the left edge, on the box itself. The widget can be wider than its
  // caption, and a click beyond the caption would not toggle it.
  QTest::mouseClick(F->FirePlacementContainsAUP, Qt::LeftButton, {}, QPoint(5, F->FirePlacementContainsAUP->height() / 2));
  ASSERT_TRUE(F->FirePlacementContainsAUP->isChecked());
  // The row is looked up anew, since the change may have refilled the grid.
  EXPECT_EQ(Loads()->Cells(6, RowOf(QStringLiteral("Бумага"))), float_to_str(0.014));
  ASSERT_EQ(F->calc->loads.count(), 1);
  EXPECT_DOUBLE_EQ(F->calc->loads[0].psi_ud, 0.014);
  EXPECT_TRUE(F->calc->params.fire_extinguishing_device);
}

// The timer notices the new load time but only posts the refill, so the grid shows the new name
// after the events have run. Until then catalogue_tick equals the old load time of 1, and
// afterwards the new one of 2.
TEST_F(RoomFrame, CatalogueChangeRefillsTheGridOnce) {
  EditNew();
  FCatalogue.items[0].name = QStringLiteral("Шерсть овечья");
  FCatalogue.load_time = 2;
  F->Timer1Timer();
  F->Timer1Timer();  // a second tick before the refill posts nothing more
  EXPECT_EQ(F->catalogue_tick, 1u);
  QApplication::processEvents();
  EXPECT_EQ(F->catalogue_tick, 2u);
  EXPECT_EQ(Loads()->Cells(2, 1), QStringLiteral("Шерсть овечья"));
}

// The spill area follows length times width until it is typed by hand: 8 by 5 gives 40. With 30
// typed, a width of 6 leaves it at 30 instead of 48. Once the field is emptied the hand flag
// drops, and a width of 7 gives 56.
TEST_F(RoomFrame, GeometryCouplingOfSpillAreaAndFireZone) {
  EditNew();
  // Wood and petrol are both marked because the test needs the fire zone as well as the spill area
  // to be in use.
  DoubleClick(1, RowOf(QStringLiteral("Дерево")));
  DoubleClick(1, RowOf(QStringLiteral("Бензин")));
  ASSERT_TRUE(F->calc->params.has_spread_load);
  const auto type = [](Tj_fr_gb_edit* edit, const char* text) {
    // With everything selected the first key replaces the old text. The text changes at every key,
    // so "30" passes through "3" and the coupling runs for both.
    edit->e_text->selectAll();
    QTest::keyClicks(edit->e_text, QString::fromUtf8(text));
  };
  F->pc_calc->setCurrentWidget(F->th_fire);
  type(F->e_length, "8");
  type(F->e_width, "5");
  EXPECT_EQ(F->e_fire_zone->e_text->text(), QStringLiteral("8"));
  EXPECT_EQ(F->e_spill_square->e_text->text(), QStringLiteral("40"));
  // typed by hand the spill area stays, emptied it follows the room again
  type(F->e_spill_square, "30");
  EXPECT_TRUE(F->calc->params.spill_square_by_hand);
  type(F->e_width, "6");
  EXPECT_EQ(F->e_spill_square->e_text->text(), QStringLiteral("30"));
  F->e_spill_square->e_text->clear();
  EXPECT_FALSE(F->calc->params.spill_square_by_hand);
  type(F->e_width, "7");
  EXPECT_EQ(F->e_spill_square->e_text->text(), QStringLiteral("56"));
  // the inputs reach the data class as they change
  EXPECT_DOUBLE_EQ(F->calc->params.width, 7);
  EXPECT_DOUBLE_EQ(F->calc->params.length, 8);
  // The height of 3 and the free share of 80 percent are the values from construction, so the
  // result is 134.4.
  EXPECT_DOUBLE_EQ(F->calc->params.free_volume, 7 * 8 * 3 * 0.8);
}

// Two conditions guard the copy, and each is tried alone: first not dirty, then dirty but loading.
// The name is copied only by the third call, when dirty is set and loading is not.
TEST_F(RoomFrame, CollectCopiesOnlyWhileDirtyAndNeverWhileLoading) {
  EditNew();
  // Emptied so that a name found in params later can only have come from a copy.
  F->calc->params.name.clear();
  F->e_name->e_text->setText(QStringLiteral("Склад"));  // the name alone makes nothing dirty
  F->dirty = false;
  F->collect_inputs();
  EXPECT_TRUE(F->calc->params.name.isEmpty());
  F->dirty = true;
  F->loading = true;
  F->collect_inputs();
  EXPECT_TRUE(F->calc->params.name.isEmpty());
  F->loading = false;
  F->collect_inputs();
  EXPECT_EQ(F->calc->params.name, QStringLiteral("Склад"));
  EXPECT_EQ(F->calc->params.after_calc_mode, QStringLiteral("NOTIFY"));
  // 0 belongs to the level typed in directly. Choosing the calculated level below turns it into 2.
  EXPECT_EQ(F->calc->params.calc_work_zone, 0);
  // "Рассчитать": the level from the platform and the floor difference
  F->rb_calcule_work_zone_level->click();
  F->e_platform_height->e_text->setText(QStringLiteral("1"));
  F->e_level_difference->e_text->setText(QStringLiteral("0.6"));
  EXPECT_EQ(F->calc->params.calc_work_zone, 2);
  // The numbers agree with 1 + 1.7 - 0.6 / 2 = 2.4. collect_inputs is not called here, because the
  // edits pass their values on as they change.
  EXPECT_DOUBLE_EQ(F->calc->params.work_zone_level, 2.4);
}

// The save's checks stop at the first failure, in order, before anything reaches a server.
TEST_F(RoomFrame, SaveChecksStopAtTheFirstFailure) {
  // Each row spoils one input of a calculation that is otherwise filled in, with a value on the
  // limit or just past it: 6.01 against 6, both ends of the temperature range, and 3.5 against the
  // room height of 3. No case marks a load, so the messages also prove that the load check comes
  // after the others. The row with the empty field spoils nothing and reaches that last check.
  const struct {
    const char* field;
    const char* text;
    const char* message;
  } cases[] = {
      {"e_height", "6.01", "Высота помещения должна быть не больше 6 м."},
      {"e_begin_temperature", "70", "Начальная температура воздуха в помещениях должна быть больше -273°C и меньше 70°C"},
      {"e_begin_temperature", "-273", "Начальная температура воздуха в помещениях должна быть больше -273°C и меньше 70°C"},
      {"e_heat_loss_coeff", "1", "Коэффициент теплопотерь не может быть больше или равен 1."},
      {"e_free_volume_percent", "101", "Процент свободного объёма не может больше 100%."},
      {"e_work_zone_level", "3.5", "Высота рабочей зоны не должна превышать высоту помещения."},
      {"", "", "Должна быть выбрана хотя бы одна пожарная нагрузка."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // a new calculation keeps the inputs the frame showed last: a fresh frame each
    F = std::make_unique<Tfr_6m_model_>();
    EditNew();
    F->e_name->e_text->setText(QStringLiteral("Склад"));
    F->e_length->e_text->setText(QStringLiteral("5"));
    F->e_width->e_text->setText(QStringLiteral("4"));
    F->e_height->e_text->setText(QStringLiteral("3"));
    if (*c.field) {
      // The edit is found by its object name and its line edit as a child of it, so the names in
      // the table have to match the object names the frame gives.
      auto* edit = F->findChild<QWidget*>(QString::fromLatin1(c.field));
      ASSERT_NE(edit, nullptr);
      edit->findChild<QLineEdit*>()->setText(QString::fromUtf8(c.text));
    }
    // Cleared after the inputs are set, so that only what the save itself says is counted.
    FInfos.clear();
    FErrors.clear();
    F->bb_yes_no->bb_yes->click();
    // Exactly one message shows that the checks stopped at the first failure. If the save reported
    // an error instead, its text is printed.
    ASSERT_EQ(FInfos.size(), 1) << FErrors.join('\n').toStdString();
    EXPECT_EQ(FInfos[0], QString::fromUtf8(c.message));
    // The id is still empty, so the calculation was not saved.
    EXPECT_TRUE(F->calc->params.id.isEmpty());
  }
  // 6 m itself is allowed: the next check (the loads) speaks
  F = std::make_unique<Tfr_6m_model_>();
  EditNew();
  F->e_name->e_text->setText(QStringLiteral("Склад"));
  F->e_height->e_text->setText(QStringLiteral("6"));
  F->e_length->e_text->setText(QStringLiteral("5"));
  F->e_width->e_text->setText(QStringLiteral("4"));
  FInfos.clear();
  F->bb_yes_no->bb_yes->click();
  ASSERT_EQ(FInfos.size(), 1);
  EXPECT_EQ(FInfos[0], QStringLiteral("Должна быть выбрана хотя бы одна пожарная нагрузка."));
  EXPECT_EQ(F->pc_calc->currentWidget(), F->th_comb);
}

// Two loads, the second critical by visibility; a third that reached nothing.
void FillResults(Raraduru_6m_model_calc& c) {
  auto& rows = c.results.rows;
  // The third row gets nothing but a name and keeps the default times, which are shown as not
  // reached.
  rows.add(3);
  rows[0].name = QStringLiteral("Дерево");
  rows[0].time_temperature = 300;
  // 45.04 and petrol's 45 both read 45.0 with one decimal. Petrol is still the critical load,
  // being the smaller by value.
  rows[0].time_visible = 45.04;
  rows[0].time_o2 = 1800;
  rows[1].name = QStringLiteral("Бензин");
  rows[1].time_visible = 45;
  // Lies past the 1800 s limit, so the grid shows "более 1800" for it and not the number.
  rows[1].time_co = 1900;
  // Together with is_linear_speed_crop2_10min this brings up the note in p_can_decrase. The
  // results test turns the parameter off again and expects the note to go.
  rows[1].can_decrease_linear_speed = false;
  rows[2].name = QStringLiteral("Бумага");
  c.params.id_last_status = 3;
}

TEST_F(RoomFrame, ResultsShowTheCriticalLoadAndMarkItsCells) {
  FillResults(*F->calc);
  F->calc->params.is_linear_speed_crop2_10min = true;
  F->show_results();
  EXPECT_EQ(F->critical_factor_label->text(), QStringLiteral("Оптическая плотность дыма"));
  EXPECT_EQ(F->critical_time_label->text(), QStringLiteral("45.0 c"));
  EXPECT_EQ(F->combustible_substance_label->text(),
            F->calc->results.rows[F->calc->results.critical_row].name);
  TStringGrid* g = F->sg_data_res->sg();
  ASSERT_EQ(g->RowCount(), 4);
  // Petrol's row is found by name, so the checks do not depend on the order in which the grid
  // lists the loads.
  int petrol = -1;
  for (int r = 1; r < 4; ++r)
    if (g->Cells(1, r) == QStringLiteral("Бензин")) petrol = r;
  ASSERT_GT(petrol, 0);
  // The star marks the smallest time of the row, here 45 against 1900. Petrol has no temperature
  // time, so that cell holds a dash.
  EXPECT_EQ(g->Cells(3, petrol), QStringLiteral("45.0*"));  // its earliest factor
  EXPECT_EQ(g->Cells(5, petrol), QStringLiteral("более 1800"));
  EXPECT_EQ(g->Cells(2, petrol), QStringLiteral("-"));
  EXPECT_FALSE(F->p_can_decrase->isHidden());
  // both cells of 45.0 are yellow, the others are not
  F->pc_6m_model->setTabVisible(1, true);
  // The page has to be shown and current for its grid to be laid out and painted before the
  // picture is taken.
  F->pc_6m_model->setCurrentWidget(F->th_data_res);
  const QImage picture = kvtest::Snapshot(g->viewport());
  // Reads a pixel two steps in from the bottom right corner, to get the cell's background and not
  // its text.
  const auto colour = [&](int c, int r) {
    const QRect rect = g->CellRect(c, r);
    return picture.pixelColor(rect.right() - 2, rect.bottom() - 2);
  };
  for (int r = 1; r < 4; ++r) {
    // Takes in wood as well as petrol, since the colour goes by the time as displayed and both
    // show 45.0. Column 2 must stay plain in every row.
    const bool critical = g->Cells(3, r).startsWith(QStringLiteral("45.0"));
    EXPECT_EQ(colour(3, r) == QColor(255, 255, 0), critical) << r;
    EXPECT_NE(colour(2, r), QColor(255, 255, 0)) << r;
  }
  // the note only when the halved speed was asked for
  F->calc->params.is_linear_speed_crop2_10min = false;
  F->show_results();
  EXPECT_TRUE(F->p_can_decrase->isHidden());
}

// No time reached at all: no row is the critical one and none is read for the label.
TEST_F(RoomFrame, ResultsWithoutCriticalRowLeaveTheLoadEmpty) {
  auto& rows = F->calc->results.rows;
  // Both rows keep their default times, so there is no smallest one to choose and critical_row
  // ends up as -1. Using that as an index would read in front of the rows.
  rows.add(2);
  rows[0].name = QStringLiteral("Дерево");
  rows[1].name = QStringLiteral("Бензин");
  // An old text is put in first, so that an empty label proves it was cleared and not merely left
  // alone.
  F->combustible_substance_label->setText(QStringLiteral("прежняя"));
  F->show_results();
  EXPECT_EQ(F->calc->results.critical_row, -1);
  EXPECT_TRUE(F->combustible_substance_label->text().isEmpty());
  EXPECT_EQ(F->critical_time_label->text(), QStringLiteral("более 1800"));
  EXPECT_EQ(F->sg_data_res->sg()->Cells(2, 1), QStringLiteral("-"));
}

// The report grid sorted by name: delete and download take the order the row shows.
TEST_F(RoomFrame, SortedOrderGridActsOnTheOrderShown) {
  auto& orders = F->calc->reports;
  orders.add(2);
  // The names are given in reverse order, so sorting swaps the rows: row 1 then shows order 1.
  // Taking order 0 for it would ask about "Ясли", and the download would not be refused, since
  // that one is ready.
  orders[0].filename = QStringLiteral("Ясли");
  orders[0].status = QStringLiteral("READY");
  orders[1].filename = QStringLiteral("Архив");
  orders[1].status = QStringLiteral("BUSY");
  F->fill_report_grid();
  Tj_fr_sg_control_* list = F->sg_files_report_options;
  list->show();
  F->pc_6m_model->setCurrentWidget(F->th_files_report_options);
  QApplication::processEvents();
  ClickHeader(list, 1);
  ASSERT_EQ(list->sg()->Cells(1, 1), QStringLiteral("Архив"));
  list->sg()->SetRow(1);
  list->j_fr_sb_control_1->sb_delete->click();
  // The answer was No, so the order is still there for the download tried next.
  ASSERT_EQ(FQuestions.size(), 1);
  EXPECT_EQ(FQuestions[0], QStringLiteral("Вы уверены, что хотите удалить отчёт 'Архив'?"));
  // "Архив" is not ready: refused, nothing fetched
  list->j_fr_sb_control_1->sb_ok->click();
  ASSERT_EQ(FErrors.size(), 1);
  EXPECT_EQ(FErrors[0], QStringLiteral("В действие отказано!  Отчёт который Вы хотите загрузить ещё не готов."));
}

TEST_F(RoomFrame, OrderButtonsFollowTheWriteRight) {
  F->calc->reports.add(1);
  // A ready order could be downloaded, so the disabled button below is due to the missing write
  // right alone.
  F->calc->reports[0].status = QStringLiteral("READY");
  F->write_right = false;
  F->fill_report_grid();
  Tj_fr_sb_control_* bar = F->sg_files_report_options->j_fr_sb_control_1;
  EXPECT_FALSE(bar->sb_insert->isEnabled());
  EXPECT_FALSE(bar->sb_delete->isEnabled());
  EXPECT_FALSE(bar->sb_ok->isEnabled());
  EXPECT_TRUE(bar->sb_view->isEnabled());
  EXPECT_TRUE(bar->sb_copy->isHidden());
  EXPECT_TRUE(bar->sb_select->isHidden());
  // the limit of three refuses a fourth before any dialog
  F->calc->reports.add(2);
  // The handler is called directly because the insert button is disabled in this frame. One order
  // and the two just added make three, which is the limit.
  F->sg_files_report_options_insert_Click();
  ASSERT_EQ(FErrors.size(), 1);
  EXPECT_EQ(FErrors[0], QStringLiteral("В действие отказано!  По 1 расчёту можно заказать максимум 3 отчёта. Если Вам "
                                       "нужен новый отчёт, то удалите старый и повторите попытку."));
}

// The pane is used alone, without a frame or a calculation. show_options fills it from an order's
// format and read_options writes the choice back. The lower-case "doc" has to check its button
// too, and read_only decides whether the panels can be changed.
TEST_F(RoomFrame, OptionsPaneShowsAndReadsTheFormat) {
  Tfr_6m_model_report_ pane;
  _RARADURU_6M_MODEL_REPORT_FORMAT_ o;
  o.fileFormat = QStringLiteral("doc");
  o.methodicSection = false;
  pane.read_only = true;
  pane.show_options(o);
  EXPECT_TRUE(pane.rb_fileFormat_doc->isChecked());
  EXPECT_FALSE(pane.rb_fileFormat_docx->isChecked());
  EXPECT_FALSE(pane.cb_methodicSection->isChecked());
  EXPECT_FALSE(pane.p_fileFormat->isEnabled());
  EXPECT_FALSE(pane.p_methodicSection->isEnabled());
  // another format checks neither and reads back as it was
  o.fileFormat = QStringLiteral("PDF");
  pane.read_only = false;
  pane.show_options(o);
  // The call before left this button checked. Radio buttons that exclude each other do not let the
  // checked one go by a plain setChecked(false), so showing neither takes extra care in the pane.
  EXPECT_FALSE(pane.rb_fileFormat_doc->isChecked());
  EXPECT_FALSE(pane.rb_fileFormat_docx->isChecked());
  EXPECT_TRUE(pane.p_fileFormat->isEnabled());
  pane.cb_methodicSection->setChecked(true);
  pane.read_options(o);
  // With neither button checked the stored format is kept, so opening and accepting the options
  // does not change a format the pane cannot show.
  EXPECT_EQ(o.fileFormat, QStringLiteral("PDF"));
  EXPECT_TRUE(o.methodicSection);
  pane.rb_fileFormat_docx->setChecked(true);
  pane.read_options(o);
  EXPECT_EQ(o.fileFormat, QStringLiteral("DOCX"));
}

}  // namespace room_frame_test

namespace room_frame_test {

// Every page of the frame and the order dialog against its reference picture: a new
// calculation with a solid and a liquid load, results of three loads and two orders.
TEST_F(RoomFrame, EveryPageLooksAsBefore) {
  EditNew();
  // The window has to be on screen before it is compared, or the picture could be taken ahead of
  // its first layout.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(F.get()));
  F->e_name->e_text->setText(QStringLiteral("Склад №1"));
  F->re_description->re_text->setPlainText(QStringLiteral("Стеллажи вдоль стен"));
  DoubleClick(1, RowOf(QStringLiteral("Дерево")));
  DoubleClick(1, RowOf(QStringLiteral("Бензин")));
  F->rb_fire_type_both_way->click();
  F->e_length->e_text->setText(QStringLiteral("8"));
  F->e_width->e_text->setText(QStringLiteral("5"));
  // Compares the whole frame with the picture named room_frame_ plus the given name. A mismatch is
  // recorded without ending the test, so the later pages are still compared.
  const auto shot = [this](const char* name) {
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(F.get()), QStringLiteral("room_frame_") +
                                                                              QLatin1String(name)));
  };
  F->pc_6m_model->setCurrentWidget(F->th_calc);
  for (QWidget* page : {F->th_fire, F->th_comb, F->th_report}) {
    F->pc_calc->setCurrentWidget(page);
    // The object name of the page becomes the picture's name, so renaming a page calls for a
    // renamed picture. The temporary byte array lives until the call returns, which keeps the
    // pointer valid.
    shot(page->objectName().toLatin1().constData());
  }
  // the missing inputs of a new calculation are listed
  F->calc->params.height = 7;
  // The height of 7 went straight into params past the edits, and it exceeds the 6 m the save
  // allows. validate() collects the errors, and sg_error_select() then has to bring up their page.
  F->calc->validate();
  F->sg_error_select();
  ASSERT_TRUE(F->pc_6m_model->isTabVisible(F->pc_6m_model->indexOf(F->th_error)));
  F->pc_6m_model->setCurrentWidget(F->th_error);
  shot("th_error");

  FillResults(*F->calc);
  F->calc->params.is_linear_speed_crop2_10min = true;
  F->show_results();
  F->pc_6m_model->setTabVisible(F->pc_6m_model->indexOf(F->th_data_res), true);
  F->pc_6m_model->setCurrentWidget(F->th_data_res);
  shot("th_data_res");

  auto& orders = F->calc->reports;
  orders.add(2);
  // The second name holds characters that Windows file names may not contain. The dialog must
  // still show it unchanged.
  const char* names[] = {"Записка", "a?b*c #1"};
  for (int i = 0; i < 2; ++i) {
    orders[i].filename = QString::fromUtf8(names[i]);
    orders[i].status = i == 0 ? QStringLiteral("READY") : QStringLiteral("START");
    orders[i].status_text = i == 0 ? QStringLiteral("Отчёт создан") : QStringLiteral("Поставлен на подготовку");
    // The second order is only queued, so it has no size and no generation time yet, and -1 is
    // given for both.
    orders[i].size = i == 0 ? 35840 : -1;
    // Fixed times, 10:00 and 10:01, keep the picture the same on every run.
    orders[i].oper_date = QStringLiteral("2026-12-13 10:0%1:00").arg(i);
    orders[i].generation_time = i == 0 ? 4 : -1;
    orders[i].send_email = i == 1;
    orders[i].format.fileFormat = i == 0 ? QStringLiteral("DOCX") : QStringLiteral("DOC");
    orders[i].format.methodicSection = i == 0;
  }
  F->fill_report_grid();
  F->pc_6m_model->setTabVisible(F->pc_6m_model->indexOf(F->th_files_report_options), true);
  F->pc_6m_model->setCurrentWidget(F->th_files_report_options);
  shot("th_files_report_options");

  // the order dialog, viewing the second order
  Tf_6m_model_report* dialog = kv_6m_model_report_dialog(F.get());
  ASSERT_NE(dialog, nullptr);
  // The dialog gets a plain pointer, and the calculation still belongs to the frame. The
  // calculation, the order's index and the mode are all set before show(), after which the fields
  // are expected to hold the second order.
  dialog->calc = F->calc.get();
  F->calc->report_index = 1;
  // The mode for viewing: the confirming button and the format panel are expected to be disabled.
  dialog->mode = 3;
  dialog->setWindowTitle(QStringLiteral("Просмотр заказа на отчёт"));
  // Otherwise the guard could close the dialog, if it is modal, within 50 ms and before its
  // picture is taken. Each test has a timer of its own, so the others keep theirs.
  FModalGuard.stop();
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_EQ(dialog->e_filename->e_text->text(), QStringLiteral("a?b*c #1"));
  EXPECT_TRUE(dialog->cb_send_email->isChecked());
  EXPECT_FALSE(dialog->j_fr_bb_yes_no1->bb_yes->isEnabled());
  EXPECT_FALSE(dialog->fr_6m_model_report_1->p_fileFormat->isEnabled());
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(dialog), QStringLiteral("room_report_dialog")));
  dialog->hide();
}

}  // namespace room_frame_test

// The zone editor frame and its pool without a server: a new calculation, loads that
// fail in edit and in view mode, the UI-state file and the pool's frames.

#include "models/common/gui/kv_editfields.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/gui/u_fr_zon_model_report.h"
#include "models/zone/gui/u_rudoded_mem_zon_model.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "platform/sysutils.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "ui/kv_msgbox.h"

#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zon_frame_test {

// Runs the frame and its pool with no connection, so the tests cover control states and failing
// loads. Where no load is needed, a test fills the frame's calculation by hand and calls
// load_controls, which works out what is shown, hidden and checked. Where a failure is wanted, it
// passes kId, which makes the frame try to read. The fixture answers message boxes from a queue so
// that none blocks the run. The pool test follows the page state into a file named by the id and
// back into a second pool.
const QString kId = QStringLiteral("6f1c2a9e-3b7d-4c11-9a52-0d2e4f6b8c10");

// Answers every box with `answers` in turn (then Cancel) and keeps the texts; the load's
// own error goes nowhere.
class ZonFrame : public ::testing::Test {
protected:
  // The separator and both handlers are set through free functions and outlast the test, so the
  // old handlers are kept for TearDown.
  void SetUp() override {
    set_decimal_separator(QChar('.'));
    FOldBox = set_legacy_error_box([](const QString&) {});
    FOldAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
          Texts << text;
          // Cancel on an empty queue ends a failing load, where a standing Yes would ask for one
          // retry after another.
          return Answers.isEmpty() ? int(QMessageBox::Cancel) : Answers.takeFirst();
        });
  }
  // The answerer holds a pointer to this fixture, so it has to be replaced before the fixture is
  // destroyed.
  void TearDown() override {
    SetKvMessageAnswerer(FOldAnswerer);
    set_legacy_error_box(FOldBox);
    set_decimal_separator(QChar(0));
  }
  // Gives equal values on each call, so a second open with them counts as unchanged unless the
  // frame has forgotten its stamps in between.
  static TFileChanges stamps() {
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
  }

  QStringList Texts;
  QList<int> Answers;

private:
  TLegacyErrorBox FOldBox;
  TkvMessageAnswerer FOldAnswerer;
};

TEST_F(ZonFrame, NewCalculationShowsTheDefaultsInEditMode) {
  Tfr_zon_model_ frame;
  int changed = 0;
  frame.on_changed = [&](TkvLegacyEditorFrame*) { ++changed; };
  // The isVisible checks below are true only while the frame itself is shown, and the mouse click
  // needs a visible button too.
  frame.show();
  frame.edit_calc(QString(), QStringLiteral("folder"), stamps());
  EXPECT_TRUE(frame.editing);
  EXPECT_FALSE(frame.read_only);
  EXPECT_TRUE(frame.e_name->e_text->text().isEmpty());
  EXPECT_TRUE(frame.rb_after_calc_mode_NOTIFY->isChecked());
  EXPECT_EQ(frame.calc->param.id_parent, QStringLiteral("folder"));
  const struct {
    const char* edit;
    const char* text;
  } defaults[] = {{"e_heat_loss_coeff", "0.25"},     {"e_max_calc_time_second", "1800"},
                  {"e_pressure_at_zero", "101325"},  {"e_critical_hcl", "0.000023"},
                  {"e_completeness_combustion_coeff", ""}};
  for (const auto& d : defaults) {
    SCOPED_TRACE(d.edit);
    const Tfr_gb_edit_cb_* e = frame.parameter_edit(d.edit);
    // The edit is looked up by its name as a string, so a misspelt or renamed one is caught here
    // before it is dereferenced.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->e_text->text(), QString::fromUtf8(d.text));
    EXPECT_FALSE(e->e_text->isReadOnly());
  }
  // the step needs its access key
  EXPECT_TRUE(frame.parameter_edit("e_count_step")->e_text->isReadOnly());
  for (QWidget* page : {frame.th_data_ofp, frame.th_data_res, frame.th_event, frame.th_files_report_options,
                        frame.th_shared})
    EXPECT_FALSE(frame.pc_zon_model->isTabVisible(frame.pc_zon_model->indexOf(page)));
  // In edit mode the yes/no bar takes the place of the calculation control strip.
  EXPECT_TRUE(frame.bb_yes_no->isVisible());
  EXPECT_FALSE(frame.calc_control->isVisible());
  EXPECT_FALSE(frame.fr_zon_model_report_1->read_only);
  EXPECT_EQ(frame.c_zd->objectName(), QStringLiteral("c_zd"));

  // Declining ends the edit and tells the owner once.
  QTest::mouseClick(frame.bb_yes_no->bb_no, Qt::LeftButton);
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(frame.editing);
}

TEST_F(ZonFrame, VentilationAsksSwitchOnTimesWithoutDetectorsAndInertiaWithThem) {
  Tfr_zon_model_ frame;
  const struct {
    // Supply and extraction follow the same rule separately. A count of 0 shows neither field;
    // with fans present, no detectors shows the switch-on time and a detector shows the delay
    // instead. So {1, 0, 1} shows only the forced delay, and {0, 2, 0} only the extraction time.
    int32_t vent_in, vent_out, smoke;
    bool forced_time, forced_delay, extraction_time, extraction_delay;
  } cases[] = {{0, 0, 0, false, false, false, false},
               {1, 0, 0, true, false, false, false},
               {1, 0, 1, false, true, false, false},
               {0, 2, 1, false, false, false, true},
               {0, 2, 0, false, false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vent_in << c.vent_out << c.smoke);
    frame.calc->param.count_vent_in = c.vent_in;
    frame.calc->param.count_vent_out = c.vent_out;
    frame.calc->param.count_smoke_detector = c.smoke;
    frame.load_controls();
    // isHidden reads the widget's own flag, so it gives the right answer although the frame is
    // never shown here.
    EXPECT_EQ(!frame.e_forced_ventilation_time->isHidden(), c.forced_time);
    EXPECT_EQ(!frame.parameter_edit("e_forced_vent_delay")->isHidden(), c.forced_delay);
    EXPECT_EQ(!frame.e_extraction_ventilation_time->isHidden(), c.extraction_time);
    EXPECT_EQ(!frame.parameter_edit("e_extraction_vent_delay")->isHidden(), c.extraction_delay);
  }
}

TEST_F(ZonFrame, ActivePageGivesTheHelpContext) {
  Tfr_zon_model_ frame;
  const struct {
    QWidget* page;
    QWidget* calc_page;
    int help;
  } cases[] = {{frame.th_calc, frame.th_const, 1123},   {frame.th_calc, frame.th_report, 1147},
               {frame.th_placement, nullptr, 1114},      {frame.th_error, nullptr, 1187},
               {frame.th_shared, nullptr, 0}};
  // On the calculation page the inner page gives the number: th_const 1123, th_report 1147. The
  // case with 0 comes last, after 1187, so it also proves that an earlier page's number does not
  // linger.
  for (const auto& c : cases) {
    frame.pc_zon_model->setCurrentWidget(c.page);
    if (c.calc_page) frame.pc_calc->setCurrentWidget(c.calc_page);
    EXPECT_EQ(frame.property(kv_help_property).toInt(), c.help) << c.page->objectName().toStdString();
  }
}

TEST_F(ZonFrame, FireLoadPlacementFollowsTheSubstanceAndFireRoom) {
  // Declared before the frame, which is given its address, so it is destroyed after the frame.
  Raraduru_combustible_substances catalogue;
  catalogue.items.resize(2);
  catalogue.items[0].number = 0;
  catalogue.items[0].lin_speed = 0.01;  // solid
  catalogue.items[1].number = 1;
  catalogue.items[1].lin_speed = -1;    // spilled liquid
  catalogue.item_count = 2;
  Tfr_zon_model_ frame;
  frame.calc_id = kId;  // a stored calculation's values
  frame.calc->substances = &catalogue;
  frame.calc->placements.add(2);
  frame.calc->placements[0].name = QStringLiteral("Зал");
  // The numbers 4 and 7 differ from the indexes 0 and 1 on purpose of the check: fire room 7 has
  // to give Холл by number, and a lookup by index would fail.
  frame.calc->placements[0].number = 4;
  frame.calc->placements[1].name = QStringLiteral("Холл");
  frame.calc->placements[1].number = 7;
  const struct {
    int32_t substance, fire_room;
    double length, spill;
    bool circle, spill_shown, rectangle;
    // A pointer to member, so that each case can name the radio button expected to be checked; it
    // is applied to the frame below.
    QRadioButton* Tfr_zon_model_::*checked;
    QString room;
  } cases[] = {
      {-1, 7, 3, 0, false, false, false, &Tfr_zon_model_::rb_geom_comb_subst_is_all_placement, "Холл"},
      {0, -1, 3, 0, false, false, false, &Tfr_zon_model_::rb_geom_comb_subst_is_all_placement, ""},
      {0, 4, 3, 0, true, false, true, &Tfr_zon_model_::rb_geom_comb_subst_is_w_l, "Зал"},
      {1, 4, 3, 5, false, true, false, &Tfr_zon_model_::rb_geom_comb_subst_is_spill_square, "Зал"},
  };
  // Without a known substance or a fire room the whole room is chosen, even though a length is
  // set. Substance 0 in room 4 with length 3 and no spill gives the rectangle. Substance 1 with
  // spill area 5 gives the spill, and the same length 3 is then not shown.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.substance << " " << c.fire_room);
    frame.calc->param.combustible_substance_index = c.substance;
    frame.calc->param.fire_placement_number = c.fire_room;
    frame.calc->param.geom_comb_subst_l = c.length;
    frame.calc->param.geom_comb_subst_w = 2;
    frame.calc->param.spill_square = c.spill;
    frame.load_controls();
    EXPECT_EQ(frame.cb_name_fire_placement->cb->currentText(), c.room);
    // Stays at 2 through all four loads, so the list is refilled each time and not added to.
    EXPECT_EQ(frame.cb_name_fire_placement->cb->count(), 2);
    EXPECT_EQ(!frame.rb_geom_comb_subst_is_radius->isHidden(), c.circle);
    EXPECT_EQ(!frame.rb_geom_comb_subst_is_spill_square->isHidden(), c.spill_shown);
    EXPECT_EQ(!frame.rb_geom_comb_subst_is_w_l->isHidden(), c.rectangle);
    EXPECT_TRUE((frame.*c.checked)->isChecked());
    // The length and width fields go with the rectangle's button, so their visibility is derived
    // from the expected choice.
    const bool rect = c.checked == &Tfr_zon_model_::rb_geom_comb_subst_is_w_l;
    EXPECT_EQ(!frame.p_l->isHidden(), rect);
    EXPECT_EQ(!frame.p_w->isHidden(), rect);
    EXPECT_EQ(!frame.p_s->isHidden(), c.spill > 0);
    if (rect) {
      EXPECT_EQ(frame.e_l->e_text->text(), QStringLiteral("3"));
    }
    if (c.spill > 0) {
      EXPECT_EQ(frame.e_s->e_text->text(), QStringLiteral("5"));
    }
  }
  // view mode: the choice is shown, not offered
  EXPECT_FALSE(frame.p_combustible_substance_geom->isEnabled());
  EXPECT_FALSE(frame.cb_name_fire_placement->isEnabled());
}

TEST_F(ZonFrame, FailedEditLoadEndsTheEdit) {
  Tfr_zon_model_ frame;
  int changed = 0;
  frame.on_changed = [&](TkvLegacyEditorFrame*) { ++changed; };
  // With an id the edit has to read the calculation first, which fails without a connection.
  frame.edit_calc(kId, QStringLiteral("folder"), stamps());
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(frame.editing);
  // The stamp passed in was 1, so the frame did not keep it and the same stamps will not match
  // next time.
  EXPECT_EQ(frame.change_stamps.Calc, QStringLiteral("-1"));
  EXPECT_FALSE(frame.bb_yes_no->isVisibleTo(&frame));
}

TEST_F(ZonFrame, FailedViewLoadRetriesThenClosesThroughTheMainWindow) {
  QMainWindow main;
  main.show();
  Tfr_zon_model_ frame;
  frame.set_owner_form(&main);
  // One Yes buys one retry. The first failure asks and gets Yes, the second asks and gets Cancel
  // from the empty queue, which makes the two texts expected below.
  Answers = {int(QMessageBox::Yes)};
  frame.open(kId, stamps());
  ASSERT_EQ(Texts.size(), 2);
  EXPECT_TRUE(Texts[0].startsWith(QStringLiteral("Произошла ошибка загрузки расчёта.")));
  // nothing half loaded counts as shown: the same stamps load again
  EXPECT_EQ(frame.change_stamps.Calc, QStringLiteral("-1"));
  // The window need not be closed yet when open returns, so the check waits while events are
  // processed.
  QTRY_VERIFY(main.isHidden());
  Texts.clear();
  frame.open(kId, stamps());
  // Had the stamps been kept, this open would have read nothing and left no text at all.
  EXPECT_EQ(Texts.size(), 1);
}

TEST_F(ZonFrame, UiStateValuesAreChecked) {
  Tfr_zon_model_ frame;
  // The values are the current page of the main tabs, of the calculation tabs and of the result
  // data tabs, and then a width.
  frame.apply_ui_state({1, 2, 3, 150});
  EXPECT_EQ(frame.ui_state().mid(0, 3), QVector<int32_t>({1, 2, 3}));
  frame.apply_ui_state({99, -5, 8, 1000000});
  // Each of the page values 99, -5 and 8 is out of range, so the earlier 1, 2 and 3 stay.
  EXPECT_EQ(frame.ui_state().mid(0, 3), QVector<int32_t>({1, 2, 3}));
  frame.apply_ui_state({0, 0});  // short: nothing
  // Using the short list would have moved the page to 0.
  EXPECT_EQ(frame.pc_zon_model->currentIndex(), 1);
}

TEST_F(ZonFrame, PoolKeepsOneFramePerIdAndItsStateAcrossRuns) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QWidget host;
  QPointer<Tfr_zon_model_> first;
  QString file;
  {
    Raraduru_mem_zon_model pool(&host, dir.path());
    int shown = 0;
    pool.on_show = [&](QWidget* f, bool) {
      f->setParent(&host);
      ++shown;
    };
    pool.write_right = false;
    pool.open(kId, stamps());
    // The same id finds the frame already in the pool, so the count stays at 1.
    pool.open(kId, stamps());
    ASSERT_EQ(pool.count(), 1);
    // no server: each load failed and was given up, so nothing half loaded was shown
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(pool.active()->open_cancelled);
    // A guarded pointer turns null when the frame is deleted, which is checked after the pool has
    // gone.
    first = pool.active();
    EXPECT_TRUE(first->calc_control->bb_start->isHidden());
    EXPECT_TRUE(first->calc_control->bb_export->isHidden());
    // The indexes 2 and 3 are what the second pool has to bring back at the end.
    first->pc_zon_model->setCurrentIndex(2);
    first->pc_calc->setCurrentIndex(3);
    // the failed load forgot the stamps, not the id
    first->calc_id = kId;
    file = pool.ui_state_file(kId);
    // Asking for an id that has no frame returns false and does not create one, as the unchanged
    // count shows.
    EXPECT_FALSE(pool.show_if_open(QStringLiteral("other"), stamps()));
    EXPECT_EQ(pool.count(), 1);
    pool.hide_active();
    // Hiding a second time has to be harmless.
    pool.hide_active();
  }
  // the pool wrote the state, then freed its frames
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(file.isEmpty());
  // Four values of type int32_t at 4 bytes each make 16 bytes.
  EXPECT_EQ(QFile(file).size(), 16);

  Raraduru_mem_zon_model pool(&host, dir.path());
  // Here the failed load reaches the caller as an exception. The frame has been made and given its
  // stored pages by then, so they can be checked although nothing was loaded.
  EXPECT_THROW(pool.open(kId, stamps()), Exception);
  ASSERT_NE(pool.active(), nullptr);
  EXPECT_EQ(pool.active()->pc_zon_model->currentIndex(), 2);
  EXPECT_EQ(pool.active()->pc_calc->currentIndex(), 3);
}

}  // namespace zon_frame_test

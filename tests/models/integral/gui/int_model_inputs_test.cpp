// The integral editor's inputs reaching the calculation, the report options following the
// name and the fire time, the combustible load's properties and list, the colours of the
// fire room and the street, and the error page.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include "models/common/gui/kv_legacykindadapter.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/gui/u_fr_int_model_report.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_f_combustible_substances.h"
#include "models/legacy/gui/u_fr_combustible_substances.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_symbols.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_stringgrid.h"

namespace {

_RARADURU_COMBUSTIBLE_SUBSTANCE_ load(const char* name, double lin_speed, double psi_ud) {
  _RARADURU_COMBUSTIBLE_SUBSTANCE_ r;
  r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  r.name = QString::fromUtf8(name);
  r.q = 13.8;
  r.lin_speed = lin_speed;
  r.psi_ud = psi_ud;
  r.dm = 270;
  r.l_o2 = 1.03;
  r.l_co = 0.0022;
  r.l_co2 = 0.203;
  r.l_hcl = legacy_null_double;
  return r;
}

// A frame over a catalogue of three loads (solid, liquid, without properties) and a
// calculation of two rooms joined by a door and a window to the street.
class IntModelInputsTest : public ::testing::Test {
protected:
  IntModelInputsTest() {
    set_decimal_separator(QChar('.'));
    FSavedCatalogue = combustible_substances;
    combustible_substances = &catalogue;
    _RARADURU_COMBUSTIBLE_SUBSTANCE_ empty = load("Пустая", legacy_null_double, legacy_null_double);
    empty.q = legacy_null_double;
    set_catalogue({load("Мебель", 0.0108, 0.0145), load("Бензин", -1, 0.06), empty});
    frame = std::make_unique<Tfr_int_model_>();
  }
  // Two rooms joined by a door, and a window to the street.
  void add_rooms() {
    auto& c = *frame->calc;
    c.add_placements(2);
    const char* names[] = {"Зал", "Холл"};
    for (int i = 0; i < 2; ++i) {
      auto& r = c.placements[i];
      r.name = QString::fromUtf8(names[i]);
      r.area = 20;
      r.height = 3;
      r.free_volume_percent = 80;
      r.floor_level = 0;
      r.work_zone_level = 1.7;
      r.start_illumination = 50;
    }
    c.add_embrasures(2);
    for (int i = 0; i < 2; ++i) {
      auto& e = c.embrasures[i];
      e.name = i == 0 ? QStringLiteral("Дверь") : QStringLiteral("Окно");
      e.placement1_number = c.placements[i].number;
      e.placement2_number = i == 0 ? c.placements[1].number : -1;
      e.width = 0.9;
      e.height = 2;
      e.level = 0;
      e.consumption_coeff = 0.64;
    }
    c.update_links();
  }
  ~IntModelInputsTest() override {
    frame.reset();
    combustible_substances = FSavedCatalogue;
    set_decimal_separator(QChar(0));
  }
  void set_catalogue(std::vector<_RARADURU_COMBUSTIBLE_SUBSTANCE_> items) {
    for (size_t i = 0; i < items.size(); ++i) items[i].number = static_cast<int32_t>(i);
    catalogue.items = std::move(items);
    catalogue.item_count = static_cast<int32_t>(catalogue.items.size());
    ++catalogue.load_time;
  }
  // A new calculation with the rooms in edit mode, the controls filled.
  void edit_new() {
    if (frame->isHidden()) {
      frame->resize(900, 650);
      frame->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    frame->edit_calc(QString(), QStringLiteral("folder"), {});
    add_rooms();
    frame->fill_controls();
  }
  // Picks a combo's item with the keyboard, as a user does.
  static void pick(QComboBox* combo, int index) {
    for (int i = 0; i < 10 && combo->currentIndex() < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
    for (int i = 0; i < 10 && combo->currentIndex() > index; ++i) QTest::keyClick(combo, Qt::Key_Up);
    ASSERT_EQ(combo->currentIndex(), index);
  }
  // Types the text key by key (QTest::keyClicks knows Latin letters only).
  static void type(QLineEdit* edit, const QString& text) {
    edit->clear();
    for (QChar ch : text) {
      QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }

  Raraduru_combustible_substances catalogue;
  std::unique_ptr<Tfr_int_model_> frame;

private:
  Raraduru_combustible_substances* FSavedCatalogue = nullptr;
};

TEST_F(IntModelInputsTest, TheInputsReachTheCalculationOnlyWhileReadingControls) {
  edit_new();
  auto& p = frame->calc->params;
  pick(frame->cb_name_fire_placement->cb, 1);
  pick(frame->cb_name_combustible_substance->cb, 0);
  type(frame->e_name->e_text, QStringLiteral("Торговый зал"));
  frame->FirePlacementContainsAUP->click();
  ASSERT_FALSE(frame->rb_geom_comb_subst_is_radius->isHidden());
  frame->rb_geom_comb_subst_is_radius->click();
  type(frame->e_r->e_text, QStringLiteral("1.5"));
  type(frame->e_critical_temperature->e_text, QStringLiteral("65"));
  frame->rb_after_calc_mode_NOTSEND->click();

  // a new calculation reads its controls from the first fill on
  ASSERT_TRUE(frame->read_controls);
  frame->controls_to_data();
  EXPECT_EQ(p.name, QStringLiteral("Торговый зал"));
  EXPECT_EQ(p.fire_placement_number, frame->calc->placements[1].number);
  EXPECT_EQ(p.combustible_substance_number, 0);
  EXPECT_EQ(p.q, 13.8);
  EXPECT_DOUBLE_EQ(p.psi_ud, 0.0145 / 2);  // extinguishing halves the burn-out rate
  EXPECT_TRUE(p.fire_extinguishing_device);
  EXPECT_EQ(p.geom_comb_subst_radius, 1.5);
  EXPECT_EQ(p.geom_comb_subst_l, legacy_null_double);
  EXPECT_EQ(p.critical_temperature, 65);
  EXPECT_EQ(p.after_calc_mode, QStringLiteral("NOTHING"));
  EXPECT_EQ(p.heat_loss_coeff, legacy_null_double);  // empty: worked out by the server
  EXPECT_EQ(p.max_calc_time_second, 1800);
  EXPECT_EQ(p.report_options.sectionTitle, QStringLiteral("Торговый зал"));

  // an unreadable (pasted) text keeps that field alone; the fields after it are still copied
  frame->e_mass_combust_subst_m2->e_text->setText(QStringLiteral("12a"));
  type(frame->e_critical_co->e_text, QStringLiteral("0.002"));
  type(frame->e_heat_loss_coeff->e_text, QStringLiteral("0.6"));
  frame->controls_to_data();
  EXPECT_EQ(p.mass_combust_subst_m2, 200);
  EXPECT_EQ(p.critical_co, 0.002);
  EXPECT_EQ(p.heat_loss_coeff, 0.6);

  // not reading: the calculation keeps its values, the messages are still made again
  frame->read_controls = false;
  type(frame->e_critical_temperature->e_text, QStringLiteral("80"));
  frame->calc->errors[frame->calc->add_errors(1, 3)].text = QStringLiteral("старое");
  frame->controls_to_data();
  EXPECT_EQ(p.critical_temperature, 65);
  EXPECT_EQ(frame->calc->error_count(), 0);
}

TEST_F(IntModelInputsTest, TheSectionTitleFollowsTheNameUntilTheUserGivesItAnother) {
  edit_new();
  QLineEdit* title = frame->fr_int_model_report_1->e_sectionTitle->e_text;
  type(frame->e_name->e_text, QStringLiteral("Склад"));
  EXPECT_EQ(title->text(), QStringLiteral("Склад"));
  // the user's own title, left with Enter
  type(title, QStringLiteral("Раздел 2"));
  QTest::keyClick(title, Qt::Key_Return);
  type(frame->e_name->e_text, QStringLiteral("Склад 2"));
  EXPECT_EQ(title->text(), QStringLiteral("Раздел 2"));
  // the lock is a flag of its own: the change handlers are not silenced by it
  EXPECT_TRUE(frame->title_locked);
  EXPECT_FALSE(frame->filling);
  // the next fill lets the title follow again
  frame->fill_controls();
  type(frame->e_name->e_text, QStringLiteral("Склад 3"));
  EXPECT_EQ(title->text(), QStringLiteral("Склад 3"));
}

TEST_F(IntModelInputsTest, TheLastReportSecondFollowsTheFireTimeWhileAtItsDefault) {
  edit_new();
  Tfr_gb_edit_cb_* end = frame->fr_int_model_report_1->e_endSecond;
  ASSERT_TRUE(end->cb->isChecked());
  type(frame->e_max_calc_time_second->e_text, QStringLiteral("900"));
  EXPECT_EQ(end->default_value, 900);
  EXPECT_EQ(end->e_text->text(), QStringLiteral("900"));
  EXPECT_TRUE(end->cb->isChecked());
  frame->e_max_calc_time_second->e_text->setText(QStringLiteral("9x"));
  EXPECT_EQ(end->default_value, 900);
  EXPECT_TRUE(end->cb->isChecked());
  // a last second of the user's own stays
  type(end->e_text, QStringLiteral("300"));
  ASSERT_FALSE(end->cb->isChecked());
  type(frame->e_max_calc_time_second->e_text, QStringLiteral("1200"));
  EXPECT_EQ(end->e_text->text(), QStringLiteral("300"));
  EXPECT_EQ(end->default_value, 900);
}

TEST_F(IntModelInputsTest, TheLoadPropertiesShowTheCatalogueOrTheStoredCopies) {
  struct Case {
    const char* what;
    int32_t status;
    int item;
    bool extinguishing;
    const char* type;
    bool speed_shown;
    const char* psi;
  };
  const Case cases[] = {
      {"solid", -1, 0, false, "Твёрдая", true, "0.0145"},
      {"solid, extinguished", -1, 0, true, "Твёрдая", true, "0.00725"},
      {"liquid", -1, 1, false, "Жидкая", false, "0.06"},
      {"no properties", -1, 2, false, "-", true, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit_new();
    frame->l_v->show();
    frame->l_v_caption->show();
    pick(frame->cb_name_combustible_substance->cb, c.item);
    if (frame->FirePlacementContainsAUP->isChecked() != c.extinguishing) frame->FirePlacementContainsAUP->click();
    EXPECT_EQ(frame->calc->params.combustible_substance_number, c.item);
    EXPECT_EQ(frame->l_type->text(), QString::fromUtf8(c.type));
    // neither kind (the liquid hid the speed before): the speed reads "-"
    EXPECT_EQ(frame->l_v->isHidden(), !c.speed_shown);
    EXPECT_EQ(frame->l_v_caption->isHidden(), !c.speed_shown);
    if (c.item == 2) {
      EXPECT_EQ(frame->l_v->text(), QStringLiteral("-"));
    }
    EXPECT_EQ(frame->l_psi_ud->text(), QString::fromUtf8(c.psi));
    EXPECT_EQ(frame->l_hcl->text(), QStringLiteral("-"));  // NULL
    EXPECT_EQ(frame->l_q->text(), c.item == 2 ? QStringLiteral("-") : QStringLiteral("13.8"));
  }
  // a computed calculation shows what it ran with, whatever the catalogue holds now
  auto& p = frame->calc->params;
  p.id_last_status = 3;
  p.combustible_substance_number = 0;
  p.q = 20;
  p.lin_speed = 0.02;
  p.psi_ud = 0.5;
  frame->show_combustible_properties();
  EXPECT_EQ(frame->l_q->text(), QStringLiteral("20"));
  EXPECT_EQ(frame->l_v->text(), QStringLiteral("0.02"));
  EXPECT_EQ(frame->l_psi_ud->text(), QStringLiteral("0.5"));
}

TEST_F(IntModelInputsTest, AReloadedCatalogueRefillsTheLoadListKeepingTheChosenName) {
  edit_new();
  QComboBox* combo = frame->cb_name_combustible_substance->cb;
  pick(combo, 1);
  // another window reloads the catalogue: the chosen name moved, a new one came first
  set_catalogue({load("Бумага", 0.01, 0.01), load("Мебель", 0.0108, 0.0145), load("Торф", 0.01, 0.01),
                 load("Бензин", -1, 0.06)});
  frame->Timer1Timer();
  EXPECT_EQ(combo->count(), 3);  // the refill waits for the event loop
  QCoreApplication::processEvents();
  EXPECT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("Бумага"));
  EXPECT_EQ(combo->currentText(), QStringLiteral("Бензин"));
  EXPECT_EQ(frame->combustible_stamp, catalogue.load_time);
  // the name is gone: nothing chosen
  set_catalogue({load("Бумага", 0.01, 0.01)});
  frame->Timer1Timer();
  QCoreApplication::processEvents();
  EXPECT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->currentIndex(), -1);
  // view mode: only the stored name
  frame->read_only = true;
  frame->calc->params.name_combustible_substance = QStringLiteral("Хранимая");
  set_catalogue({load("Бумага", 0.01, 0.01), load("Мебель", 0.0108, 0.0145)});
  frame->Timer1Timer();
  QCoreApplication::processEvents();
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Хранимая"));
}

QColor pixel_in_cell(TStringGrid* grid, int col, int row) {
  const QRect r = grid->CellRect(col, row);
  return grid->viewport()->grab().toImage().pixelColor(r.right() - 2, r.center().y());
}

TEST_F(IntModelInputsTest, TheFireRoomAndTheStreetShowInTheirColours) {
  edit_new();
  pick(frame->cb_name_fire_placement->cb, 1);  // Холл
  const QColor fire(colorref_red(cl_object_placement_fire), colorref_green(cl_object_placement_fire),
                    colorref_blue(cl_object_placement_fire));
  const QColor street(colorref_red(cl_object_street), colorref_green(cl_object_street),
                      colorref_blue(cl_object_street));
  frame->pc_int_model->setCurrentWidget(frame->th_placement);
  TStringGrid* rooms = frame->sg_placement->sg();
  // sorted by name the other way round, the fire room is still the one painted
  frame->sg_placement->j_fr_sg_1sgFixedCellClick(1, 0);
  frame->sg_placement->j_fr_sg_1sgFixedCellClick(1, 0);
  ASSERT_EQ(rooms->Cells(1, 1), QStringLiteral("Холл"));
  EXPECT_EQ(pixel_in_cell(rooms, 1, 1), fire);
  EXPECT_EQ(pixel_in_cell(rooms, 2, 1), fire);
  EXPECT_NE(pixel_in_cell(rooms, 1, 2), fire);

  frame->pc_int_model->setCurrentWidget(frame->th_embrasure);
  TStringGrid* openings = frame->sg_embrasure->sg();
  // the door: into the fire room (column 3); the window: from it, to the street
  EXPECT_NE(pixel_in_cell(openings, 2, 1), fire);
  EXPECT_EQ(pixel_in_cell(openings, 3, 1), fire);
  EXPECT_EQ(pixel_in_cell(openings, 2, 2), fire);
  EXPECT_EQ(pixel_in_cell(openings, 3, 2), street);
  EXPECT_NE(pixel_in_cell(openings, 1, 2), fire);
}

TEST_F(IntModelInputsTest, TheErrorPageShowsOnlyWithMessagesAndThePageStays) {
  edit_new();
  QTabWidget* pages = frame->pc_int_model;
  const auto shown = [pages](QWidget* page) { return pages->isTabVisible(pages->indexOf(page)); };
  ASSERT_GT(frame->calc->error_count(), 0);  // no fire room, no load
  EXPECT_TRUE(shown(frame->th_error));
  EXPECT_GT(frame->sg_error->sg()->RowCount(), 1);
  pages->setCurrentWidget(frame->th_embrasure);
  frame->calc->clear_errors();
  frame->sg_error_select();
  EXPECT_FALSE(shown(frame->th_error));
  EXPECT_EQ(pages->currentWidget(), frame->th_embrasure);
  // the user on the error page: another visible page takes over
  frame->controls_to_data();
  ASSERT_TRUE(shown(frame->th_error));
  pages->setCurrentWidget(frame->th_error);
  frame->calc->clear_errors();
  frame->sg_error_select();
  EXPECT_NE(pages->currentWidget(), frame->th_error);
  EXPECT_TRUE(shown(pages->currentWidget()));
}

TEST_F(IntModelInputsTest, TheHelpContextIsThatOfTheActivePage) {
  frame->th_const->setProperty("kvHelpContext", 2001);
  frame->th_placement->setProperty("kvHelpContext", 2002);
  frame->pc_int_model->setCurrentWidget(frame->th_placement);
  EXPECT_EQ(frame->pc_int_model->property("kvHelpContext").toInt(), 2002);
  frame->pc_calc->setCurrentWidget(frame->th_const);
  EXPECT_EQ(frame->pc_calc->property("kvHelpContext").toInt(), 2001);
  frame->pc_int_model->setCurrentWidget(frame->th_calc);
  EXPECT_EQ(frame->pc_int_model->property("kvHelpContext").toInt(), 2001);
}

// The openings of the current room follow the room list's selection, by keys too, with
// the unused columns dropped under their own headers and the fire and street colours.
TEST_F(IntModelInputsTest, TheAttachedOpeningsFollowTheCurrentRoom) {
  edit_new();
  pick(frame->cb_name_fire_placement->cb, 0);  // Зал
  frame->pc_int_model->setCurrentWidget(frame->th_placement);
  TStringGrid* rooms = frame->sg_placement->sg();
  TStringGrid* attached = frame->sg_sub_embrasure->sg();
  ASSERT_EQ(rooms->Row(), 1);
  frame->sg_sub_embrasure_select();
  ASSERT_FALSE(attached->isHidden());
  ASSERT_EQ(attached->RowCount(), 2);
  EXPECT_EQ(attached->Cells(1, 1), QStringLiteral("Дверь"));
  // no opening temperature, close time or slits: nine columns, each under its header
  ASSERT_EQ(attached->ColCount(), 9);
  for (int c = 0; c < 9; ++c) EXPECT_EQ(attached->Cells(c, 0), QString::number(c));
  EXPECT_EQ(attached->Cells(2, 1), QStringLiteral("Зал"));

  // a key moves the selection; the list follows once it has moved
  rooms->setFocus();
  QTest::keyClick(rooms, Qt::Key_Down);
  QCoreApplication::processEvents();
  ASSERT_EQ(rooms->Row(), 2);
  EXPECT_EQ(frame->calc->placement_index, 1);
  ASSERT_EQ(attached->RowCount(), 3);
  QStringList names{attached->Cells(1, 1), attached->Cells(1, 2)};
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Дверь"), QStringLiteral("Окно")}));
  const int window = attached->Cells(1, 1) == QStringLiteral("Окно") ? 1 : 2;
  EXPECT_EQ(attached->Cells(3, window), QStringLiteral("На улицу"));
  const QColor street(colorref_red(cl_object_street), colorref_green(cl_object_street),
                      colorref_blue(cl_object_street));
  const QColor fire(colorref_red(cl_object_placement_fire), colorref_green(cl_object_placement_fire),
                    colorref_blue(cl_object_placement_fire));
  EXPECT_EQ(pixel_in_cell(attached, 3, window), street);
  EXPECT_EQ(pixel_in_cell(attached, 2, 3 - window), fire);  // the door leads from the fire room
  EXPECT_NE(pixel_in_cell(attached, 1, 3 - window), fire);

  // a room without openings: the list hides and its changing buttons go off
  frame->calc->clear_embrasures();
  frame->calc->update_links();
  frame->sg_placement_select();
  EXPECT_TRUE(attached->isHidden());
  EXPECT_FALSE(frame->sg_sub_embrasure->j_fr_sb_control_1->sb_update->isEnabled());
  EXPECT_TRUE(frame->sg_sub_embrasure->j_fr_sb_control_1->sb_insert->isEnabled());
}

// The catalogue button: the load chosen in the catalogue dialog becomes the calculation's;
// closed without a choice, the load chosen before stays, wherever the catalogue moved it.
TEST_F(IntModelInputsTest, TheCatalogueButtonTakesTheLoadChosenThere) {
  Tf_combustible_substances dialog;
  ASSERT_EQ(f_combustible_substances, &dialog);
  edit_new();
  QComboBox* combo = frame->cb_name_combustible_substance->cb;
  pick(combo, 0);
  kvtest::WhenShown(&dialog, [&dialog] {
    Tj_fr_sg_control_* list = dialog.fr_combustible_substances_1->sg_combustible_substances;
    list->select_index(2);  // the second record, Бензин
    QTest::mouseClick(dialog.fr_combustible_substances_1->bar()->sb_ok, Qt::LeftButton);
  });
  QTest::mouseClick(frame->cb_name_combustible_substance->sb_update, Qt::LeftButton);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Бензин"));
  EXPECT_EQ(frame->calc->params.combustible_substance_number, 1);
  EXPECT_EQ(frame->l_type->text(), QStringLiteral("Жидкая"));

  // closed without a choice after another record came first: Бензин is still the one
  kvtest::WhenShown(&dialog, [this, &dialog] {
    set_catalogue({load("Бумага", 0.01, 0.01), catalogue.items[0], catalogue.items[1], catalogue.items[2]});
    dialog.reject();
  });
  QTest::mouseClick(frame->cb_name_combustible_substance->sb_update, Qt::LeftButton);
  EXPECT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Бензин"));
  EXPECT_EQ(frame->calc->params.combustible_substance_number, 2);
}

// The main form the working directory hands over owns the edits' check messages, but not
// those of the two-box edits, which the save checks itself.
TEST(IntModelOwnerForm, TheMainFormReachesTheEditsThroughTheKindAdapter) {
  QWidget form;
  TkvLegacyEditorAdapter<Tfr_int_model_> adapter(nullptr);
  adapter.SetMainForm(&form);
  Tfr_int_model_* frame = adapter.frame();
  EXPECT_EQ(frame->owner_form, &form);
  for (Tj_fr_gb_edit* edit : {frame->e_name, frame->e_s, frame->e_forced_ventilation_time})
    EXPECT_EQ(edit->owner_form, &form) << edit->objectName().toStdString();
  for (Tfr_gb_edit_cb_* edit : {frame->e_mass_combust_subst_m2, frame->e_count_step, frame->e_critical_co})
    EXPECT_EQ(edit->owner_form, &form) << edit->objectName().toStdString();
  EXPECT_EQ(frame->e_heat_loss_coeff->owner_form, nullptr);
  EXPECT_EQ(frame->e_completeness_combustion_coeff->owner_form, nullptr);
  EXPECT_EQ(frame->fr_int_model_report_1->e_tableStep->owner_form, &form);
}

}  // namespace

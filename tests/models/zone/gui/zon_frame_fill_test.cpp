// The zone editor's filling runs without a server: the combustible load's list and values,
// its refill when the catalogue reloads, the copy of the controls with the errors page, the
// report orders list, the cell colours of the fire room and the outside, and the scheme
// built without a view.

#include "models/common/gui/kv_combustiblepanel.h"
#include "models/common/gui/kv_schemeview.h"
#include "models/common/kv_modelcache.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_symbols.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/gui/u_fr_zon_model_report.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zon_frame_fill_test {

const QString kId = QStringLiteral("0b7c4f1e-2d3a-4e5f-8a9b-1c2d3e4f5a6b");

class ZonFrameFill : public ::testing::Test {
protected:
  void SetUp() override {
    set_decimal_separator(QChar('.'));
    FOldBox = set_legacy_error_box([](const QString&) {});
    FOldAnswerer = SetKvMessageAnswerer(
        [](TkvMessageKind, const QString&, const QString&, QMessageBox::StandardButtons) { return int(QMessageBox::Ok); });
    add_load("Древесина", 0.01, 0.02);
    add_load("Бензин", -1, 0.06);
    Catalogue.load_time = 1;
    Frame.calc->substances = &Catalogue;
    Frame.calc->calc_flags = [] { return TkvModelCalcFlags{}; };
    Frame.resize(900, 650);
    Frame.show();
  }
  void TearDown() override {
    SetKvMessageAnswerer(FOldAnswerer);
    set_legacy_error_box(FOldBox);
    set_decimal_separator(QChar(0));
  }
  void add_load(const char* name, double v, double psi) {
    _RARADURU_COMBUSTIBLE_SUBSTANCE_ r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.name = QString::fromUtf8(name);
    r.lin_speed = v;
    r.psi_ud = psi;
    r.q = 13.8;
    r.number = Catalogue.item_count;
    Catalogue.items.push_back(r);
    Catalogue.item_count = static_cast<int32_t>(Catalogue.items.size());
  }
  // Two rooms (the hall the fire room) and a door from the hall to the outside.
  void add_rooms() {
    Raraduru_zon_model_calc& c = *Frame.calc;
    c.add_placements(2);
    const char* names[] = {"Зал", "Холл"};
    for (int i = 0; i < 2; ++i) {
      c.placements[i].name = QString::fromUtf8(names[i]);
      c.placements[i].area = 20 + 10 * i;
      c.placements[i].height = 3;
      c.placements[i].free_volume_percent = 80;
    }
    c.param.fire_placement_number = c.placements[1].number;
    c.add_embrasures(1);
    c.embrasures[0].name = QStringLiteral("Выход");
    c.embrasures[0].placement1_number = c.placements[1].number;
    c.embrasures[0].width = 1;
    c.embrasures[0].height = 2;
    c.embrasures[0].consumption_coeff = 0.64;
    c.relink();
  }
  void choose_load(int index) {
    QComboBox* loads = Frame.cb_name_combustible_substance->cb;
    loads->setCurrentIndex(index);
    Q_EMIT loads->activated(index);
  }
  QString label(QLabel* TkvCombustibleLabels::*which) const { return (Frame.substance_labels.*which)->text(); }
  // The colour of a cell away from its text.
  QColor cell_colour(Tj_fr_sg_control_* table, int col, int row) {
    TStringGrid* g = table->sg();
    g->viewport()->repaint();
    const QRect r = g->CellRect(col, row);
    return g->viewport()->grab().toImage().pixelColor(r.right() - 2, r.bottom() - 3);
  }

  Raraduru_combustible_substances Catalogue;
  Tfr_zon_model_ Frame;

private:
  TLegacyErrorBox FOldBox;
  TkvMessageAnswerer FOldAnswerer;
};

TEST_F(ZonFrameFill, LoadListAndValuesFollowTheChoiceTheInstallationAndTheStatus) {
  Frame.edit_calc(QString(), QStringLiteral("folder"), {});
  QComboBox* loads = Frame.cb_name_combustible_substance->cb;
  ASSERT_EQ(loads->count(), 2);
  EXPECT_EQ(loads->currentIndex(), -1);
  EXPECT_EQ(label(&TkvCombustibleLabels::l_type), QStringLiteral("-"));
  choose_load(0);
  EXPECT_EQ(Frame.calc->param.combustible_substance_index, 0);
  EXPECT_EQ(label(&TkvCombustibleLabels::l_type), QStringLiteral("Твёрдая"));
  EXPECT_EQ(label(&TkvCombustibleLabels::l_v), QStringLiteral("0.01"));
  EXPECT_EQ(label(&TkvCombustibleLabels::l_psi_ud), QStringLiteral("0.02"));
  // an extinguishing installation halves the burn-out rate of a calculation not yet run
  QTest::mouseClick(Frame.FirePlacementContainsAUP, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(Frame.FirePlacementContainsAUP->isChecked());
  EXPECT_EQ(label(&TkvCombustibleLabels::l_psi_ud), QStringLiteral("0.01"));
  choose_load(1);
  EXPECT_EQ(label(&TkvCombustibleLabels::l_type), QStringLiteral("Жидкая"));
  EXPECT_TRUE(Frame.substance_labels.l_v->isHidden());
  EXPECT_EQ(label(&TkvCombustibleLabels::l_psi_ud), QStringLiteral("0.03"));

  // a calculated calculation whose load left the catalogue: its stored name and values,
  // the stored Ψ as saved whatever the box says
  Raraduru_zon_model_calc& c = *Frame.calc;
  Frame.calc_id = kId;
  Frame.read_only = true;
  Frame.write_back = false;  // as the open sets them
  c.param.id_last_status = 3;
  c.param.combustible_substance_index = 7;
  c.param.name_combustible_substance = QStringLiteral("Бумага");
  c.param.lin_speed = 0.005;
  c.param.psi_ud = 0.004;
  c.param.fire_extinguishing_device = true;
  Frame.load_controls();
  ASSERT_EQ(loads->count(), 1);
  EXPECT_EQ(loads->currentText(), QStringLiteral("Бумага"));
  EXPECT_EQ(label(&TkvCombustibleLabels::l_psi_ud), QStringLiteral("0.004"));
  EXPECT_EQ(label(&TkvCombustibleLabels::l_v), QStringLiteral("0.005"));
  EXPECT_FALSE(Frame.cb_name_combustible_substance->isEnabled());
}

// The tick only asks for the refill; the list changes on the next turn of the event loop
// and keeps the chosen name.
TEST_F(ZonFrameFill, CatalogueReloadRefillsTheListOnTheNextTurn) {
  Frame.edit_calc(QString(), QStringLiteral("folder"), {});
  choose_load(1);
  Frame.Timer1Timer();
  QCoreApplication::processEvents();
  QComboBox* loads = Frame.cb_name_combustible_substance->cb;
  ASSERT_EQ(loads->count(), 2);
  add_load("Картон", 0.02, 0.01);
  std::swap(Catalogue.items[0], Catalogue.items[2]);  // the chosen one moves
  Catalogue.load_time = 2;
  Frame.Timer1Timer();
  EXPECT_EQ(loads->count(), 2);  // not inside the tick
  QTRY_COMPARE(loads->count(), 3);
  EXPECT_EQ(loads->currentText(), QStringLiteral("Бензин"));
  EXPECT_EQ(Frame.substances_tick, 2u);
  // the real timer does the same within about a second
  Catalogue.items.pop_back();
  Catalogue.item_count = 2;
  Catalogue.load_time = 3;
  QTRY_COMPARE_WITH_TIMEOUT(loads->count(), 2, 3000);
}

TEST_F(ZonFrameFill, CopyOfTheControlsGoesPastAnUnreadableFieldAndFillsTheErrorsPage) {
  add_rooms();
  Frame.edit_calc(QString(), QStringLiteral("folder"), {});
  // edit_calc of a new calculation empties the rooms: put them back as a room command would
  add_rooms();
  Frame.sg_placement_select();
  ASSERT_TRUE(Frame.write_back);
  Frame.parameter_edit("e_mass_combust_subst_m2")->e_text->setText(QStringLiteral("2O0"));
  Frame.parameter_edit("e_critical_temperature")->e_text->setText(QStringLiteral("65"));
  Frame.e_name->e_text->setText(QStringLiteral("Склад"));
  Frame.controls_to_calc();
  const auto& p = Frame.calc->param;
  EXPECT_EQ(p.mass_combust_subst_m2, 200);  // kept
  EXPECT_EQ(p.critical_temperature, 65);    // the copy went on
  EXPECT_EQ(p.name, QStringLiteral("Склад"));
  EXPECT_EQ(p.fire_placement_number, Frame.calc->placements[1].number);
  EXPECT_EQ(p.after_calc_mode, QStringLiteral("NOTIFY"));

  // no load chosen: the validation says so on the errors page, one row per message
  ASSERT_GT(Frame.calc->error_count(), 0);
  const int tab = Frame.pc_zon_model->indexOf(Frame.th_error);
  EXPECT_TRUE(Frame.pc_zon_model->isTabVisible(tab));
  TStringGrid* g = Frame.sg_error->sg();
  EXPECT_EQ(g->RowCount(), Frame.calc->error_count() + 1);
  EXPECT_EQ(g->Cells(0, 1), QStringLiteral("1"));
  EXPECT_EQ(g->Cells(1, 1), Frame.calc->errors[0].text);
  // without messages the page goes and the page the user was on stays
  Frame.pc_zon_model->setCurrentWidget(Frame.th_embrasure);
  Frame.calc->errors.clear();
  Frame.sg_error_select();
  EXPECT_FALSE(Frame.pc_zon_model->isTabVisible(tab));
  EXPECT_EQ(Frame.pc_zon_model->currentWidget(), Frame.th_embrasure);

  // view mode copies nothing
  Frame.write_back = false;
  Frame.e_name->e_text->setText(QStringLiteral("другое"));
  Frame.controls_to_calc();
  EXPECT_EQ(p.name, QStringLiteral("Склад"));
}

TEST_F(ZonFrameFill, ReportOrdersListTheirCellsAndTheButtonsFollowTheRight) {
  Raraduru_zon_model_calc& c = *Frame.calc;
  c.report_orders.add(2);
  c.report_orders[0].filename = QStringLiteral("Отчёт 1");
  c.report_orders[0].send_email = true;
  c.report_orders[0].status_text = QStringLiteral("Готов");
  c.report_orders[0].size = 2048;
  c.report_orders[0].oper_date = QStringLiteral("13.12.2026 10:00");
  c.report_orders[0].generation_time = 12;
  c.report_orders[1].filename = QStringLiteral("Отчёт 2");
  Frame.write_right = false;
  Frame.fill_report_orders();
  TStringGrid* g = Frame.sg_files_report_options->sg();
  ASSERT_FALSE(g->isHidden());
  ASSERT_EQ(g->RowCount(), 3);
  const QStringList first = {"1", "Отчёт 1", "Да", "Готов", "2048", "13.12.2026 10:00", "12"};
  const QStringList second = {"2", "Отчёт 2", "Нет", "", "-1", "", "-"};
  for (int col = 0; col < 7; ++col) {
    EXPECT_EQ(g->Cells(col, 1), first[col]) << col;
    EXPECT_EQ(g->Cells(col, 2), second[col]) << col;
  }
  Tj_fr_sb_control_* bar = Frame.sg_files_report_options->j_fr_sb_control_1;
  EXPECT_FALSE(bar->sb_insert->isEnabled());
  EXPECT_FALSE(bar->sb_delete->isEnabled());
  EXPECT_FALSE(bar->sb_ok->isEnabled());
  EXPECT_TRUE(bar->sb_view->isEnabled());
  EXPECT_TRUE(bar->sb_update->isHidden());
  EXPECT_TRUE(bar->sb_select->isHidden());
  Frame.write_right = true;
  c.report_orders.clear();
  Frame.fill_report_orders();
  EXPECT_TRUE(g->isHidden());
  EXPECT_TRUE(bar->sb_insert->isEnabled());
  EXPECT_FALSE(bar->sb_view->isEnabled());
}

TEST_F(ZonFrameFill, FireRoomAndTheOutsideAreColouredThroughTheSortMap) {
  add_rooms();
  Frame.calc_id = kId;
  Frame.load_controls();
  Frame.pc_zon_model->setCurrentWidget(Frame.th_placement);
  const QColor fire(0x80, 0, 0), street(0, 0x40, 0x40);
  EXPECT_EQ(cell_colour(Frame.sg_placement, 1, 2), fire);   // Холл
  EXPECT_NE(cell_colour(Frame.sg_placement, 1, 1), fire);   // Зал
  EXPECT_NE(cell_colour(Frame.sg_placement, 0, 2), fire);   // the number column stays
  // sorted by name descending the hall moves up, its colour with it
  Frame.sg_placement->j_fr_sg_1sgFixedCellClick(1, 0);
  Frame.sg_placement->j_fr_sg_1sgFixedCellClick(1, 0);
  ASSERT_EQ(Frame.sg_placement->sg()->Cells(1, 1), QStringLiteral("Холл"));
  EXPECT_EQ(cell_colour(Frame.sg_placement, 1, 1), fire);
  EXPECT_NE(cell_colour(Frame.sg_placement, 1, 2), fire);

  Frame.pc_zon_model->setCurrentWidget(Frame.th_embrasure);
  EXPECT_EQ(cell_colour(Frame.sg_embrasure, 2, 1), fire);    // from the fire room
  EXPECT_EQ(cell_colour(Frame.sg_embrasure, 3, 1), street);  // to the outside
  EXPECT_NE(cell_colour(Frame.sg_embrasure, 1, 1), fire);
}

TEST_F(ZonFrameFill, SchemeIsBuiltWithoutAViewAndViewModeRewritesTheInputCache) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  add_rooms();
  Raraduru_zon_model_calc& c = *Frame.calc;
  c.param.id = kId;
  c.cache_folder = dir.path();
  c.loaded_stamp = {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3"), QStringLiteral("s4")};
  c.cache_stamp = c.loaded_stamp;  // every file as current as the object
  const QString cpe = c.cache_file_name(TkvCachePart::Cpe);
  ASSERT_FALSE(cpe.isEmpty());
  Frame.calc_id = kId;
  Frame.read_only = true;
  c.scheme_built = false;
  Frame.show_scheme();
  EXPECT_TRUE(c.scheme_built);
  EXPECT_FALSE(c.draw.canvas_object.empty());
  EXPECT_TRUE(Frame.scheme_ready);
  EXPECT_TRUE(QFile::exists(cpe));
  EXPECT_EQ(Frame.scheme_view, nullptr);  // no view registered: the bars only
  EXPECT_TRUE(Frame.sb_save_shema->sb_dop2->isEnabled());
  // a built scheme shown again writes nothing
  QFile::remove(cpe);
  Frame.show_scheme();
  EXPECT_FALSE(QFile::exists(cpe));
  // edit mode builds without writing
  Frame.read_only = false;
  Frame.scheme_ready = false;
  c.scheme_built = false;
  Frame.show_scheme();
  EXPECT_TRUE(c.scheme_built);
  EXPECT_FALSE(QFile::exists(cpe));

  // a registered view is made once, on the scheme page, over the calculation's scheme
  TkvSchemeData* shown = nullptr;
  kv_set_scheme_view_factory(2, [&shown](QWidget* parent, TkvSchemeData& scheme, const TkvSchemeViewHooks&) {
    shown = &scheme;
    return new QWidget(parent);
  });
  Frame.scheme_ready = false;
  Frame.show_scheme();
  kv_set_scheme_view_factory(2, {});
  ASSERT_NE(Frame.scheme_view, nullptr);
  EXPECT_EQ(Frame.scheme_view->parentWidget(), Frame.th_shema);
  EXPECT_EQ(shown, &c.draw);
}

TEST_F(ZonFrameFill, ReportTitleAndLastSecondFollowTheNameAndTheLongestFire) {
  Frame.edit_calc(QString(), QStringLiteral("folder"), {});
  QLineEdit* title = Frame.fr_zon_model_report_1->e_sectionTitle->e_text;
  Frame.e_name->e_text->insert(QStringLiteral("Склад"));  // as typed
  EXPECT_EQ(title->text(), QStringLiteral("Склад"));
  // a title of the user's own stays
  title->setText(QStringLiteral("Раздел"));
  Q_EMIT title->editingFinished();
  Frame.e_name->e_text->insert(QStringLiteral(" 2"));
  EXPECT_EQ(title->text(), QStringLiteral("Раздел"));

  Tfr_gb_edit_cb_* end = Frame.fr_zon_model_report_1->e_endSecond;
  QLineEdit* longest = Frame.parameter_edit("e_max_calc_time_second")->e_text;
  ASSERT_TRUE(end->cb->isChecked());
  longest->setText(QStringLiteral("900"));
  EXPECT_EQ(end->e_text->text(), QStringLiteral("900"));
  EXPECT_EQ(end->default_value, 900);
  EXPECT_TRUE(end->cb->isChecked());
  longest->setText(QStringLiteral("9x"));  // no number: nothing moves
  EXPECT_EQ(end->e_text->text(), QStringLiteral("900"));
  // a last second of the user's own stays
  end->e_text->setText(QStringLiteral("600"));
  ASSERT_FALSE(end->cb->isChecked());
  longest->setText(QStringLiteral("1200"));
  EXPECT_EQ(end->e_text->text(), QStringLiteral("600"));
}

// Moving to another room by key shows that room's openings at once (the row's first
// moves along the inner columns included).
TEST_F(ZonFrameFill, OpeningsOfTheSelectedRoomFollowTheRowByKey) {
  add_rooms();
  Frame.calc_id = kId;
  Frame.load_controls();
  Frame.pc_zon_model->setCurrentWidget(Frame.th_placement);
  TStringGrid* rooms = Frame.sg_placement->sg();
  TStringGrid* openings = Frame.sg_sub_embrasure->sg();
  rooms->setFocus();
  rooms->SetCol(2);
  rooms->SetRow(1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(openings->isHidden());  // Зал has none
  for (int step = 0; step < 3; ++step) {
    QTest::keyClick(rooms, step % 2 == 0 ? Qt::Key_Down : Qt::Key_Up);
    QCoreApplication::processEvents();
    const bool hall = step % 2 == 0;
    ASSERT_EQ(rooms->Row(), hall ? 2 : 1);
    EXPECT_EQ(openings->isHidden(), !hall) << step;
    if (hall) {
      EXPECT_EQ(openings->Cells(1, 1), QStringLiteral("Выход"));
    }
  }
}

}  // namespace zon_frame_fill_test

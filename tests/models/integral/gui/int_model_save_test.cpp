// The integral editor's save checks (in order, each on its page), start refusals, the
// report orders' refusals and download address, and the report-order dialog.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/common/gui/kv_modeldialogs.h"
#include "models/integral/gui/u_f_int_model_report.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/gui/u_fr_int_model_report.h"
#include "models/integral/int_model_support.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "ui/kv_msgbox.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_stringgrid.h"

namespace {

// Checks what the integral editor refuses and what it lets through, without a server. A fixture
// builds a calculation that passes every check, then each test spoils one thing and looks at the
// recorded message boxes, the page brought to the front and the control named in refused_control.
// A second fixture, derived from the first, adds one stored order and drives the report-order
// dialog in its create, copy and view modes. Message boxes are answered by a process-wide hook and
// the load catalogue is a process-wide pointer, so both are replaced before the frame is created
// and put back after it is destroyed.
const QString kRefused = QStringLiteral("В действие отказано! ");

// A new calculation in edit mode: one room 10 m wide and 5 m long without area, a load
// from a one-item catalogue, every field valid; boxes recorded and answered by `answer`.
class IntModelSaveTest : public ::testing::Test {
protected:
  // The order matters: the separator, catalogue and message hook are in place before the frame
  // exists, and the room is added before fill_controls so that the room list can offer it to
  // findText.
  IntModelSaveTest() {
    set_decimal_separator(QChar('.'));
    FSavedCatalogue = combustible_substances;
    combustible_substances = &catalogue;
    const _RARADURU_COMBUSTIBLE_SUBSTANCE_ r = int_model_support::furniture_load();
    // A copy of the solid load that differs in id, name, number and speed. Its number 1 equals its
    // place in the list, because place() uses one value both as list index and as load number.
    _RARADURU_COMBUSTIBLE_SUBSTANCE_ liquid = r;
    liquid.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    liquid.name = QStringLiteral("Бензин");
    liquid.number = 1;
    liquid.lin_speed = -1;  // a liquid: spilled
    catalogue.items = {r, liquid};
    catalogue.item_count = 2;
    ++catalogue.load_time;
    // Boxes are sorted by kind into questions, errors and, for the remaining kinds, infos. The
    // hook returns `answer` as it stands at that moment, so a test can change it between two
    // steps.
    FOldAnswerer = SetKvMessageAnswerer([this](TkvMessageKind kind, const QString& text, const QString&,
                                               QMessageBox::StandardButtons) {
      (kind == TkvMessageKind::Question ? questions : kind == TkvMessageKind::Error ? errors : infos) << text;
      return int(answer);
    });
    frame = std::make_unique<Tfr_int_model_>();
    frame->set_owner_form(frame.get());
    frame->on_changed = [this](TkvLegacyEditorFrame*) { ++changed; };
    frame->resize(900, 650);
    frame->show();
    frame->edit_calc(QString(), QStringLiteral("folder"), {});
    const auto& room = int_model_support::add_hall(*frame->calc);
    frame->fill_controls();
    frame->e_name->e_text->setText(QStringLiteral("Склад"));
    frame->cb_name_fire_placement->cb->setCurrentIndex(frame->cb_name_fire_placement->cb->findText(room.name));
    frame->cb_name_combustible_substance->cb->setCurrentIndex(0);
  }
  ~IntModelSaveTest() override {
    // The frame goes first, while the catalogue and the hook it was built with are still in place.
    // The rest is process-wide state that would otherwise leak into the next test.
    frame.reset();
    KvApplication()->SetUserAccessService(nullptr);
    SetKvMessageAnswerer(FOldAnswerer);
    combustible_substances = FSavedCatalogue;
    set_decimal_separator(QChar(0));
  }
  // The load (0 solid, 1 liquid) placed in the fire room the chosen way.
  void place(QRadioButton* how, int load) {
    // The load and the fire room are set before update_geometry_choices, which settles the shapes
    // on offer. A shape that stays hidden for this load fails the assertion below.
    frame->cb_name_combustible_substance->cb->setCurrentIndex(load);
    frame->calc->params.combustible_substance_number = load;
    frame->calc->params.fire_placement_number = frame->calc->placements[0].number;
    frame->update_geometry_choices();
    ASSERT_FALSE(how->isHidden());
    // setChecked from code does not emit clicked(), so the click handler is called by hand.
    how->setChecked(true);
    frame->rb_geom_comb_subst_Click();
  }
  // Gives an empty string when no box was shown, so a comparison fails plainly instead of reading
  // past an empty list.
  QString last_error() const { return errors.isEmpty() ? QString() : errors.last(); }

  Raraduru_combustible_substances catalogue;
  std::unique_ptr<Tfr_int_model_> frame;
  QStringList errors, infos, questions;
  QMessageBox::StandardButton answer = QMessageBox::Ok;
  // Counts the on_changed calls; zero after an action means that the frame did not report a change
  // to its owner.
  int changed = 0;

private:
  Raraduru_combustible_substances* FSavedCatalogue = nullptr;
  TkvMessageAnswerer FOldAnswerer;
};

// The starting point for the tests below: unless the untouched fixture passes, a refusal there
// proves nothing about the field they spoil.
TEST_F(IntModelSaveTest, AValidCalculationPassesEveryCheck) {
  EXPECT_TRUE(frame->save_checks()) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(frame->refused_control, nullptr);
}

TEST_F(IntModelSaveTest, TheFirstFailingFieldIsFocusedOnItsPage) {
  // One row per spoiled input: `spoil` breaks it, `page` is the tab expected in front afterwards,
  // and `focused` finds the widget that must be recorded as refused. Functions and member pointers
  // are used because the frame differs from test to test.
  struct Case {
    const char* what;
    std::function<void(Tfr_int_model_*)> spoil;
    QWidget* Tfr_int_model_::*page;
    std::function<QWidget*(Tfr_int_model_*)> focused;
  };
  const Case cases[] = {
      {"name", [](Tfr_int_model_* f) { f->e_name->e_text->clear(); }, &Tfr_int_model_::th_fire,
       [](Tfr_int_model_* f) { return f->e_name->e_text; }},
      {"fire room", [](Tfr_int_model_* f) { f->cb_name_fire_placement->cb->setCurrentIndex(-1); },
       &Tfr_int_model_::th_fire, [](Tfr_int_model_* f) { return f->cb_name_fire_placement->cb; }},
      {"pressure", [](Tfr_int_model_* f) { f->e_pressure_at_zero->e_text->setText(QStringLiteral("abc")); },
       &Tfr_int_model_::th_const, [](Tfr_int_model_* f) { return f->e_pressure_at_zero->e_text; }},
      {"critical CO", [](Tfr_int_model_* f) { f->e_critical_co->e_text->setText(QStringLiteral("-")); },
       &Tfr_int_model_::th_ofp_const, [](Tfr_int_model_* f) { return f->e_critical_co->e_text; }},
      // two failing fields: the earlier page's wins
      {"name and critical CO",
       [](Tfr_int_model_* f) {
         // Critical CO is spoiled first and the name second, yet the name is reported: the order
         // of the checks decides, not the order of the edits.
         f->e_critical_co->e_text->setText(QStringLiteral("-"));
         f->e_name->e_text->clear();
       },
       &Tfr_int_model_::th_fire, [](Tfr_int_model_* f) { return f->e_name->e_text; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The frame is shared by all rows, so each field a previous row may have spoiled gets a valid
    // value again.
    frame->e_name->e_text->setText(QStringLiteral("Склад"));
    frame->cb_name_fire_placement->cb->setCurrentIndex(0);
    frame->e_pressure_at_zero->e_text->setText(QStringLiteral("101325"));
    frame->e_critical_co->e_text->setText(QStringLiteral("0.00116"));
    // No row expects the report page, so finding the expected page in front shows that save_checks
    // switched to it.
    frame->pc_calc->setCurrentWidget(frame->th_report);
    errors.clear();
    c.spoil(frame.get());
    EXPECT_FALSE(frame->save_checks());
    // The raw pointer is needed because std::unique_ptr has no ->* operator.
    EXPECT_EQ(frame->pc_calc->currentWidget(), frame.get()->*c.page);
    EXPECT_EQ(frame->refused_control, c.focused(frame.get()));
    // One box and no more: checking stops at the first field that fails.
    EXPECT_EQ(errors.size(), 1);
  }
}

TEST_F(IntModelSaveTest, MaximumFireTimeAbove1800NeedsTheAccessFlag) {
  TkvUserAccess access;
  // The service is installed once and its flag is then changed in place, so the rows hold only if
  // the flag is looked up at each check.
  KvApplication()->SetUserAccessService(&access);
  const QString message = QStringLiteral(
      "В действие отказано!  Поле 'Максимальное время пожара, с' должно быть меньше 1800 с. Исправьте ошибку и "
      "повторите попытку.");
  // The limit itself passes: 1800 is accepted without the flag, 1801 is refused, and 3600 is
  // accepted once the flag is set.
  for (const auto& [text, flag, passes] : {std::tuple{"1800", false, true}, std::tuple{"1801", false, false},
                                           std::tuple{"3600", true, true}}) {
    SCOPED_TRACE(text);
    access.RetIModelCalcMaxTime = flag;
    errors.clear();
    frame->e_max_calc_time_second->e_text->setText(QString::fromLatin1(text));
    EXPECT_EQ(frame->save_checks(), passes);
    if (!passes) {
      EXPECT_EQ(errors, QStringList{message});
      EXPECT_EQ(frame->pc_calc->currentWidget(), frame->th_const);
      EXPECT_EQ(frame->refused_control, frame->e_max_calc_time_second->e_text);
    }
  }
}

TEST_F(IntModelSaveTest, HeatLossIsEmptyOrPositive) {
  // An empty text counts as not given and passes. Zero is refused, so a given value must be
  // strictly above it; text that is no number is refused in the same way as a negative value.
  for (const auto& [text, passes] : {std::pair{"", true}, std::pair{"0.4", true}, std::pair{"0", false},
                                     std::pair{"-1", false}, std::pair{"x", false}}) {
    SCOPED_TRACE(text);
    errors.clear();
    frame->e_heat_loss_coeff->e_text->setText(QString::fromLatin1(text));
    EXPECT_EQ(frame->save_checks(), passes);
    if (!passes) {
      ASSERT_EQ(errors.size(), 1);
      EXPECT_TRUE(errors[0].startsWith(QStringLiteral("В действие отказано!  Поле 'Коэффициент теплопотерь")))
          << errors[0].toStdString();
      EXPECT_TRUE(errors[0].contains(QStringLiteral("(Если не указанно \"По эмперичиским зависимостям\")")));
      EXPECT_EQ(frame->refused_control, frame->e_heat_loss_coeff->e_text);
    }
  }
}

TEST_F(IntModelSaveTest, TheLoadMustFitTheFireRoom) {
  // This reference stays valid because no room is added after it is taken.
  auto& room = frame->calc->placements[0];
  struct Case {
    const char* what;
    QRadioButton* Tfr_int_model_::*how;
    std::vector<std::pair<Tj_fr_gb_edit * Tfr_int_model_::*, const char*>> values;
    // legacy_null_double stands for a room without an area of its own; the limit is then width
    // times length, here 10 x 5 = 50.
    double area;
    const char* refusal;  // null: passes
    Tj_fr_gb_edit* Tfr_int_model_::*focused;
  };
  // The limits are inclusive. Radius 3 gives a diameter of 6, over the shorter side of 5, while
  // 2.5 gives exactly 5 and passes. 2 x 12 is only 24 in area but 12 exceeds the side of 10; 4 x 9
  // fits both sides. 4 x 4 fits the sides too, but its 16 exceeds the given area of 15. A spill of
  // 51 is over 50, and 50 passes.
  const Case cases[] = {
      {"circle r 3 in 10 x 5", &Tfr_int_model_::rb_geom_comb_subst_is_radius, {{&Tfr_int_model_::e_r, "3"}},
       legacy_null_double, "Диаметр(радиус*2)", &Tfr_int_model_::e_r},
      {"circle r 2.5 in 10 x 5", &Tfr_int_model_::rb_geom_comb_subst_is_radius, {{&Tfr_int_model_::e_r, "2.5"}},
       legacy_null_double, nullptr, nullptr},
      {"rectangle 2 x 12", &Tfr_int_model_::rb_geom_comb_subst_is_w_l,
       {{&Tfr_int_model_::e_l, "2"}, {&Tfr_int_model_::e_w, "12"}}, legacy_null_double, "Прямоугольник",
       &Tfr_int_model_::e_l},
      {"rectangle 4 x 9", &Tfr_int_model_::rb_geom_comb_subst_is_w_l,
       {{&Tfr_int_model_::e_l, "4"}, {&Tfr_int_model_::e_w, "9"}}, legacy_null_double, nullptr, nullptr},
      {"rectangle over the area", &Tfr_int_model_::rb_geom_comb_subst_is_w_l,
       {{&Tfr_int_model_::e_l, "4"}, {&Tfr_int_model_::e_w, "4"}}, 15, "Площадь размещения(длина * ширина)",
       &Tfr_int_model_::e_l},
      {"spill over width x length", &Tfr_int_model_::rb_geom_comb_subst_is_spill_square,
       {{&Tfr_int_model_::e_s, "51"}}, legacy_null_double, "Площадь разлива горючей нагрузки", &Tfr_int_model_::e_s},
      {"spill of width x length", &Tfr_int_model_::rb_geom_comb_subst_is_spill_square,
       {{&Tfr_int_model_::e_s, "50"}}, legacy_null_double, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room.area = c.area;
    errors.clear();
    // The spill is tried with the liquid and the other shapes with the solid load, because place()
    // insists that the chosen shape is on offer.
    place(frame.get()->*c.how, c.how == &Tfr_int_model_::rb_geom_comb_subst_is_spill_square ? 1 : 0);
    for (const auto& [edit, text] : c.values) (frame.get()->*edit)->e_text->setText(QString::fromLatin1(text));
    EXPECT_EQ(frame->save_checks(), c.refusal == nullptr) << errors.join('\n').toStdString();
    if (c.refusal) {
      ASSERT_EQ(errors.size(), 1);
      EXPECT_TRUE(errors[0].startsWith(kRefused + QString::fromUtf8(c.refusal))) << errors[0].toStdString();
      EXPECT_EQ(frame->refused_control, (frame.get()->*c.focused)->e_text);
      EXPECT_EQ(frame->pc_calc->currentWidget(), frame->th_fire);
    }
  }
}

TEST_F(IntModelSaveTest, TableStepAndFirstSecondReachingTheLastAreRefusedOnTheReportPage) {
  Tfr_int_model_report_* r = frame->fr_int_model_report_1;
  r->cb_includeTables->setChecked(true);
  // The step and seconds typed below count only for tables set by hand; automatic tables use
  // default values instead.
  r->rb_table_set->setChecked(true);
  r->e_tableStep->e_text->setText(QStringLiteral("10"));
  r->e_startSecond->e_text->setText(QStringLiteral("0"));
  r->e_endSecond->e_text->setText(QStringLiteral("10"));
  // Step 10 plus first second 0 equals the last second 10, which is already refused. With 11
  // further down, 10 is below the last second and the same inputs pass.
  EXPECT_FALSE(frame->save_checks());
  EXPECT_EQ(frame->pc_calc->currentWidget(), frame->th_report);
  // The report page has tabs of its own, so the refusal has to bring the tables tab forward as
  // well as the outer page.
  EXPECT_EQ(r->pc_level_options->currentWidget(), r->th_tables);
  EXPECT_EQ(frame->refused_control, r->e_startSecond->e_text);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("В действие отказано! Сумма полей 'Шаг в таблицах, с'")));
  r->e_endSecond->e_text->setText(QStringLiteral("11"));
  EXPECT_TRUE(frame->save_checks());
}

TEST_F(IntModelSaveTest, AFailedSaveKeepsTheEditAndReturnsToThePageItStartedOn) {
  // Starts on a page other than the first, so that the return to it after the checks can be told
  // from simply landing on a default page.
  frame->pc_calc->setCurrentWidget(frame->th_ofp_const);
  frame->bb_yes_no->bb_yes->click();
  // no server: the save fails after every check passed
  EXPECT_TRUE(errors.contains(
      QStringLiteral("Не закрывайте программу. Обратитесь в службу технической поддержки Vizedavа.")))
      << errors.join('\n').toStdString();
  // No information box may appear, as that would tell the user the save had worked.
  EXPECT_TRUE(infos.isEmpty());
  EXPECT_EQ(frame->pc_calc->currentWidget(), frame->th_ofp_const);
  // The owner is not told of a change and editing stays on, so the user keeps the typed values and
  // can try again.
  EXPECT_EQ(changed, 0);
  EXPECT_FALSE(frame->reload_tree);
  EXPECT_TRUE(frame->editing);
  // the inputs reached the calculation, the report options as the page shows them
  EXPECT_EQ(frame->calc->params.name, QStringLiteral("Склад"));
  EXPECT_TRUE(frame->read_controls);
}

TEST_F(IntModelSaveTest, CancelEndsTheEditWithoutReloadingTheTree) {
  frame->bb_yes_no->bb_no->click();
  // The owner is told once that the edit is over, while reload_tree stays false because nothing
  // was stored.
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(frame->reload_tree);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(IntModelSaveTest, StartRefusesBlockingMessagesAndAsksAboutRemarks) {
  auto& c = *frame->calc;
  // blocking messages: refused without a question
  c.clear_errors();
  c.error_level = 2;
  // add_errors returns the index of the new entry, which is filled straight away. error_level is 2
  // in both halves of this test, so what separates a blocking message from a remark is the second
  // argument: 3 here, 2 below.
  c.errors[c.add_errors(1, 3)].text = QStringLiteral("плохо");
  // The calculation page is put in front first, so that ending on the errors page is the work of
  // the start handler.
  frame->pc_int_model->setCurrentWidget(frame->th_calc);
  frame->calc_controlbb_startClick();
  EXPECT_EQ(last_error(), QStringLiteral("В действие отказано! Исправьте ошибки в расчёте."));
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(frame->pc_int_model->currentWidget(), frame->th_error);
  // remarks only, answered No: the errors page, nothing started
  c.clear_errors();
  c.error_level = 2;
  c.errors[c.add_errors(1, 2)].text = QStringLiteral("замечание");
  frame->pc_int_model->setCurrentWidget(frame->th_calc);
  errors.clear();
  // The hook returns this value for the question that follows. Declining must show no further box,
  // which is why the errors were cleared just above.
  answer = QMessageBox::No;
  frame->calc_controlbb_startClick();
  EXPECT_EQ(questions, QStringList{QStringLiteral("В расчёте имеются замечания по исходным данным. Вы хотите продолжить?")});
  EXPECT_EQ(frame->pc_int_model->currentWidget(), frame->th_error);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(changed, 0);
  EXPECT_FALSE(frame->reload_tree);
}

TEST_F(IntModelSaveTest, OrdersAreRefusedAtTheLimitAndWithoutAChosenRow) {
  auto& c = *frame->calc;
  const QString limit = QStringLiteral(
      "В действие отказано!  По 1 расчёту можно заказать максимум 3 отчёта. Если Вам нужен новый отчёт, то удалите "
      "старый и повторите попытку.");
  // no orders: the grid is hidden
  frame->fill_reports();
  // With no row to act on, each handler names its own action in the refusal and returns before it
  // reports any change.
  frame->sg_files_report_options_view_Click();
  EXPECT_EQ(last_error(), QStringLiteral("В действие отказано!  Выберите отчёт, который хотите посмотреть."));
  frame->sg_files_report_options_delete_Click();
  EXPECT_EQ(last_error(), QStringLiteral("В действие отказано!  Выберите отчёт, который хотите удалить."));
  frame->sg_files_report_options_copy_Click();
  EXPECT_EQ(last_error(), QStringLiteral("В действие отказано!  Выберите отчёт, который хотите копировать."));
  frame->sg_files_report_options_getClick();
  EXPECT_EQ(last_error(), QStringLiteral("В действие отказано!  Выберите отчёт, который хотите загрузить."));
  EXPECT_EQ(changed, 0);
  // three orders: a fourth and a copy give the limit, even without a chosen row
  for (int i = 0; i < 3; ++i) {
    // The orders are put straight into the calculation, since placing them the usual way needs a
    // server.
    _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS o;
    o.id = QString::number(i + 1);
    o.filename = QStringLiteral("Отчёт %1").arg(i + 1);
    o.status = QStringLiteral("START");
    c.reports.items().push_back(o);
  }
  errors.clear();
  // The limit is tested before the chosen row: the grid has not been filled again since the orders
  // were added, and still the copy reports the limit and not the lack of a choice.
  frame->sg_files_report_options_insert_Click();
  frame->sg_files_report_options_copy_Click();
  EXPECT_EQ(errors, (QStringList{limit, limit}));
  EXPECT_EQ(changed, 0);
  // an unfinished report is not downloaded
  frame->fill_reports();
  // Row 0 holds the headings, so row 2 is reports[1], the order whose status the loop changes.
  frame->sg_files_report_options->sg()->SetRow(2);
  for (const char* status : {"START", "BUSY", "ERROR"}) {
    SCOPED_TRACE(status);
    c.reports[1].status = QString::fromLatin1(status);
    errors.clear();
    frame->sg_files_report_options_getClick();
    EXPECT_EQ(errors, QStringList{QStringLiteral("В действие отказано!  Отчёт который Вы хотите загрузить ещё не готов.")});
  }
}

TEST(IntModelReportUrl, TheNameIsMadeSafeThenPercentEncoded) {
  // an empty name and format: the shared defaults
  _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS blank;
  blank.id = QStringLiteral("9");
  // The base address has no closing slash here and one is added; in the next case it already ends
  // with one and it is not doubled.
  EXPECT_EQ(Tfr_int_model_::report_download_url(QStringLiteral("http://h"), blank),
            QStringLiteral("http://h/rudoded-war/getreport/report.docx?id=9"));
  _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS o;
  o.id = QStringLiteral("7f0c");
  // '/' and '?' become '_' and ':' becomes '-', giving "A_B- test_ #1"; encoding then turns each
  // space into %20 and '#' into %23. The format DOCX is lowered for the extension.
  o.filename = QStringLiteral("A/B: test? #1");
  o.report_options.fileFormat = QStringLiteral("DOCX");
  // '/' and ':' made safe as every order list does; ' ' and '#' encoded, which would
  // otherwise end the path or begin a fragment
  EXPECT_EQ(Tfr_int_model_::report_download_url(QStringLiteral("http://h:8080/"), o),
            QStringLiteral("http://h:8080/rudoded-war/getreport/A_B-%20test_%20%231.docx?id=7f0c"));
  // '*' and the quote become '_', while '&' is kept and encoded as %26. "Doc" gives the extension
  // doc.
  o.filename = QStringLiteral("a*b\"c&d");
  o.report_options.fileFormat = QStringLiteral("Doc");
  EXPECT_EQ(Tfr_int_model_::report_download_url(QStringLiteral("http://h"), o),
            QStringLiteral("http://h/rudoded-war/getreport/a_b_c%26d.doc?id=7f0c"));
}

// The dialog alone over a calculation without a server.
class IntModelReportDialogTest : public IntModelSaveTest {
protected:
  // Adds one order whose file name, mail flag, section title and format are set apart from what a
  // new order starts with, so the tests can tell a copied value from a default one.
  IntModelReportDialogTest() {
    dialog = int_model_report_dialog(frame.get());
    dialog->calc = frame->calc.get();
    // The name is set before report_format_default is called, as the default section title is
    // taken from it.
    frame->calc->params.name = QStringLiteral("Склад");
    frame->calc->params.max_calc_time_second = 900;
    _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS o;
    o.id = QStringLiteral("1");
    o.filename = QStringLiteral("Старый");
    o.send_email = true;
    frame->calc->report_format_default(o.report_options);
    // Set after the defaults, which would otherwise overwrite both values.
    o.report_options.sectionTitle = QStringLiteral("Раздел заказа");
    o.report_options.fileFormat = QStringLiteral("docx");
    frame->calc->reports.items().push_back(o);
  }
  Tf_int_model_report* dialog = nullptr;
};

TEST_F(IntModelReportDialogTest, NewFromDefaultsCopyFromTheOrderViewLocked) {
  auto& c = *frame->calc;
  Tfr_int_model_report_* f = dialog->fr_int_model_report_1;
  // new: the calculation's name and the defaults
  c.report_index = -1;
  dialog->set_mode(TkvReportOrderDialog::kModeCreate);
  // Called directly, so the controls are filled without opening a window.
  dialog->FormShow();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Создание заказа на отчёт"));
  EXPECT_EQ(dialog->e_filename->e_text->text(), QStringLiteral("Склад"));
  EXPECT_FALSE(dialog->cb_send_email->isChecked());
  EXPECT_EQ(f->e_sectionTitle->e_text->text(), QStringLiteral("Склад"));
  EXPECT_TRUE(dialog->j_fr_bb_yes_no1->bb_yes->isEnabled());
  // copy: everything from the chosen order
  c.report_index = 0;
  dialog->set_mode(TkvReportOrderDialog::kModeCopy);
  dialog->FormShow();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Копирование заказа на отчёт"));
  EXPECT_EQ(dialog->e_filename->e_text->text(), QStringLiteral("Старый"));
  EXPECT_TRUE(dialog->cb_send_email->isChecked());
  EXPECT_EQ(f->e_sectionTitle->e_text->text(), QStringLiteral("Раздел заказа"));
  EXPECT_TRUE(f->rb_fileFormat_docx->isChecked());
  EXPECT_FALSE(dialog->e_filename->e_text->isReadOnly());
  // view: locked, and OK writes nothing even when reached
  dialog->set_mode(TkvReportOrderDialog::kModeView);
  dialog->FormShow();
  EXPECT_FALSE(dialog->j_fr_bb_yes_no1->bb_yes->isEnabled());
  EXPECT_TRUE(dialog->e_filename->e_text->isReadOnly());
  EXPECT_FALSE(dialog->cb_send_email->isEnabled());
  EXPECT_TRUE(f->read_only);
  // Goes round the locked controls on purpose: text is put into the read-only edit and the OK
  // handler is called without its disabled button. The order keeps its old name, so the handler
  // itself must heed the view mode.
  dialog->e_filename->e_text->setText(QStringLiteral("Другой"));
  dialog->j_fr_bb_yes_no1bb_yesClick();
  EXPECT_EQ(dialog->order.filename, QStringLiteral("Старый"));
  EXPECT_FALSE(dialog->order_placed);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(IntModelReportDialogTest, OkChecksTheRangeBeforeTheOrderLeaves) {
  frame->calc->report_index = -1;
  dialog->set_mode(TkvReportOrderDialog::kModeCreate);
  dialog->FormShow();
  Tfr_int_model_report_* f = dialog->fr_int_model_report_1;
  f->cb_includeTables->setChecked(true);
  f->rb_table_set->setChecked(true);
  // The box for the default step is cleared so that the typed 10 is used. As on the editor's own
  // report page, 0 + 10 reaches the last second 10 and is refused.
  f->e_tableStep->cb->setChecked(false);
  f->e_tableStep->e_text->setText(QStringLiteral("10"));
  f->e_startSecond->e_text->setText(QStringLiteral("0"));
  f->e_endSecond->e_text->setText(QStringLiteral("10"));
  dialog->e_filename->e_text->setText(QStringLiteral("Новый"));
  dialog->j_fr_bb_yes_no1bb_yesClick();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("В действие отказано! Сумма полей")));
  EXPECT_EQ(f->pc_level_options->currentWidget(), f->th_tables);
  // The typed name has not reached the order, which shows that the controls are copied into it
  // only after the checks pass.
  EXPECT_TRUE(dialog->order.filename.isEmpty());  // nothing stored, nothing sent
  EXPECT_FALSE(dialog->order_placed);
  // 11 passes the checks; the order is stored and, with no server, refused: the dialog
  // stays open without the success box
  f->e_endSecond->e_text->setText(QStringLiteral("11"));
  errors.clear();
  dialog->j_fr_bb_yes_no1bb_yesClick();
  // The name and last second are now in the order although sending failed: storing comes before
  // sending, and order_placed, not the stored values, tells whether the order went through.
  EXPECT_EQ(dialog->order.filename, QStringLiteral("Новый"));
  EXPECT_EQ(dialog->order.report_options.endSecond, 11);
  // The refusal had left the tables tab in front; an attempt that passes the checks ends on the
  // charts tab.
  EXPECT_EQ(f->pc_level_options->currentWidget(), f->th_charts);
  EXPECT_FALSE(dialog->order_placed);
  EXPECT_TRUE(infos.isEmpty());
}

TEST(IntModelReportDialogHolder, TheHoldersSlotKeepsTheOneDialog) {
  // The holder must exist before the first request, which places the dialog in its slot. The
  // second request returns that same dialog instead of building another.
  TkvModelDialogs holder;
  QWidget owner;
  Tf_int_model_report* first = int_model_report_dialog(&owner);
  EXPECT_EQ(holder.f_int_model_report.data(), first);
  EXPECT_EQ(int_model_report_dialog(&owner), first);
  EXPECT_EQ(first->objectName(), QStringLiteral("f_int_model_report"));
}

}  // namespace

namespace {

// The report dialog copying an order, against its reference picture.
TEST_F(IntModelReportDialogTest, TheDialogLooksAsBefore) {
  // Index 0 is the fixture's order, so the picture shows a dialog filled with its values. Both
  // settings come before show(), so they are in place when the window fills itself.
  frame->calc->report_index = 0;
  dialog->set_mode(TkvReportOrderDialog::kModeCopy);
  dialog->show();
  // The snapshot waits until the window is exposed, because before that its contents may not have
  // been laid out and painted.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(dialog), QStringLiteral("int_report_dialog")));
  dialog->hide();
}

}  // namespace

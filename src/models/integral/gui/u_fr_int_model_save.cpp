// The editor frame's actions that reach the server: save, cancel, start, export and the
// report orders.

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "calc/gui/kv_fr_reportstableview.h"
#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/common/gui/kv_editorcommands.h"
#include "models/common/gui/kv_firepagechecks.h"
#include "models/common/gui/kv_reportorderdialog.h"
#include "models/common/gui/kv_savechecks.h"
#include "models/integral/gui/u_f_int_model_report.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/gui/u_fr_int_model_report.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "ui/kv_msgbox.h"

void Tfr_int_model_::connect_save_actions() {
  connect(bb_yes_no->bb_yes, &QPushButton::clicked, this, [this] { bb_yes_nobb_yesClick(); });
  connect(calc_control->bb_start, &QPushButton::clicked, this, [this] { calc_controlbb_startClick(); });
  connect(calc_control->bb_export, &QPushButton::clicked, this, [this] { calc_controlbb_exportClick(); });
  Tj_fr_sb_control_* bar = sg_files_report_options->j_fr_sb_control_1;
  const std::pair<QToolButton*, void (Tfr_int_model_::*)()> actions[] = {
      {bar->sb_insert, &Tfr_int_model_::sg_files_report_options_insert_Click},
      {bar->sb_delete, &Tfr_int_model_::sg_files_report_options_delete_Click},
      {bar->sb_select, &Tfr_int_model_::sg_files_report_options_select_Click},
      {bar->sb_ok, &Tfr_int_model_::sg_files_report_options_getClick},
      {bar->sb_copy, &Tfr_int_model_::sg_files_report_options_copy_Click},
      {bar->sb_view, &Tfr_int_model_::sg_files_report_options_view_Click}};
  // The member pointer is copied into the lambda by name, because a structured binding can't be
  // captured directly in C++17 and the loop variable is gone by the time of the click.
  for (const auto& [button, action] : actions)
    connect(button, &QToolButton::clicked, this, [this, action = action] { (this->*action)(); });
  bar->sb_select->setToolTip(QStringLiteral("Обновить (Ctrl+R)"));
}

// Collects the rules page by page in the order of the tabs and runs them in one go at the end.
// Each page() call names the tab that the checks after it belong to, so a new check must be added
// under its own page.
bool Tfr_int_model_::save_checks() {
  TkvSaveChecks checks;
  // Filled by position, so the controls must stay in the order in which TkvFirePageControls
  // declares its fields.
  const TkvFirePageControls fire{e_name,
                                 cb_name_fire_placement,
                                 cb_name_combustible_substance,
                                 rb_geom_comb_subst_is_all_placement,
                                 rb_geom_comb_subst_is_spill_square,
                                 rb_geom_comb_subst_is_w_l,
                                 rb_geom_comb_subst_is_radius,
                                 e_s,
                                 e_r,
                                 e_l,
                                 e_w};
  checks.page(pc_calc, th_fire);
  kv_add_fire_page_checks(
      checks, fire,
      [this](const QString& name, TkvRoomFloor& floor) {
        // The room is looked up by its name; an unknown name returns false and leaves floor
        // untouched.
        const int32_t fire_room = calc->find_placement_by_name(name, -1);
        if (fire_room < 0) return false;
        const auto& room = calc->placements[fire_room];
        floor = {room.width, room.length, room.area};
        return true;
      },
      [](const QString& name) { return combustible_substances && combustible_substances->index_of_name(name, -1) >= 0; },
      nullptr);
  checks.check(e_mass_combust_subst_m2)
      .check(e_adiabat_value)
      .page(pc_calc, th_const)
      .check(e_begin_temperature)
      .check(e_atmospheric_temperature)
      .check(e_pressure_at_zero)
      .check(e_specific_heat_isobaric);
  // empty: the empirical dependencies; else a positive number
  for (Tfr_gb_edit_cb_* edit : {e_heat_loss_coeff, e_completeness_combustion_coeff})
    kv_add_empty_or_positive_check(checks, edit);
  checks.check(e_min_oxygen_concentration).check(e_count_step).check(e_max_calc_time_second);
  kv_add_fire_time_limit_check(checks, e_max_calc_time_second);
  // Skipped just when the field is both hidden and empty: text left in a hidden field is still
  // checked. isHidden tells whether the control itself was hidden, so a field on a tab that isn't
  // in front still counts as shown.
  for (Tj_fr_gb_edit* edit : {e_extraction_ventilation_time, e_forced_ventilation_time})
    checks.check_if([edit] { return !edit->isHidden() || !edit->e_text->text().isEmpty(); }, edit);
  // Unlike the times above, a hidden delay is not checked even if it holds text.
  for (Tfr_gb_edit_cb_* edit : {e_extraction_vent_delay, e_forced_vent_delay})
    checks.check_if([edit] { return !edit->isHidden(); }, edit);
  checks.page(pc_calc, th_ofp_const);
  for (Tfr_gb_edit_cb_* edit : {e_critical_temperature, e_critical_o2, e_critical_co2, e_critical_hcl, e_critical_co,
                                e_reflection_coeff, e_visibility_threshold, e_max_smoke_visibility_distance})
    checks.check(edit);
  checks.page(pc_calc, th_report);
  kv_add_report_range_checks(checks, fr_int_model_report_1->range_controls());
  const bool passed = checks.run();
  // Kept after a passed run as well, so a control from an earlier refusal doesn't linger.
  refused_control = checks.refused_control();
  return passed;
}

// Saves in a fixed order: check, copy the controls into the calculation, add the report options,
// write to the server, and leave editing once that has succeeded.
void Tfr_int_model_::bb_yes_nobb_yesClick() {
  pc_int_model->setCurrentWidget(th_calc);
  // Remembered so that the user returns to the same tab after the save attempt. A refused check
  // leaves the method earlier, without going back to it.
  const int page = pc_calc->currentIndex();
  if (!save_checks()) return;
  read_controls = true;
  controls_to_data();
  // the section title and the rest of the options as the report page shows them
  fr_int_model_report_1->store(calc->params.report_options);
  // Comes after both copying steps, since report_options is part of the params being saved.
  const bool saved = calc->save();
  pc_calc->setCurrentIndex(page);
  // Returning here skips end_edit, so the frame stays in editing and the user can try again.
  if (!saved) {
    legacy_error_box(kv_support_text());
    return;
  }
  InformationMessageBox(KvApplicationTitle(), QStringLiteral("Расчёт успешно сохранён в БД Vizedavа."));
  report_saved(calc->params.id);
  end_edit();
}

void Tfr_int_model_::calc_controlbb_startClick() {
  // The calculation's error count and level decide first; the error page is passed along with its
  // tab control. A refusal leaves the server untouched.
  if (!kv_start_allowed(calc->error_count(), calc->error_level, pc_int_model, th_error)) return;
  if (!calc->start_calc()) return;
  // Set before notify_changed so that whoever reacts to the notice already finds the request to
  // reload the tree.
  reload_tree = true;
  notify_changed();
}

void Tfr_int_model_::calc_controlbb_exportClick() {
  // The result is the new calculation's id, and an empty one means the export failed. The id is
  // passed on if a callback has been set.
  const QString id = calc->export_to_zon();
  if (id.isEmpty()) {
    legacy_error_box(kv_support_text());
    return;
  }
  if (on_new_calc) on_new_calc(id);
}

// Gives the chosen order's index in calc->reports, or -1 when the grid is hidden or no valid order
// is chosen. Grid rows count from 1, so row 1 becomes index 0. Callers must test for -1 before
// indexing.
int32_t Tfr_int_model_::current_order() {
  if (sg_files_report_options->sg()->isHidden()) return -1;
  const int32_t index = sg_files_report_options->row_to_index(-1) - 1;
  return index >= 0 && index < calc->report_count() ? index : -1;
}

bool Tfr_int_model_::below_order_limit() { return kv_below_order_limit(calc->report_count()); }

// Callers set calc->report_index first, as the dialog works on the calculation it is handed here.
// Viewing changes nothing and returns early; creating and copying go on to reload the tree
// whatever came of the dialog.
void Tfr_int_model_::run_report_dialog(int32_t mode) {
  Tf_int_model_report* dialog = int_model_report_dialog(this);
  // The dialog gets a plain pointer while the frame keeps ownership, so it is set again on each
  // opening.
  dialog->calc = calc.get();
  if (mode == TkvReportOrderDialog::kModeCreate) dialog->show_create();
  else if (mode == TkvReportOrderDialog::kModeCopy) dialog->show_copy();
  else {
    dialog->show_view();
    return;
  }
  reload_tree = true;
  notify_changed();
}

void Tfr_int_model_::sg_files_report_options_insert_Click() {
  if (!below_order_limit()) return;
  // No existing order serves as the source of a new one.
  calc->report_index = -1;
  run_report_dialog(TkvReportOrderDialog::kModeCreate);
}

void Tfr_int_model_::sg_files_report_options_copy_Click() {
  // The limit is tested before the choice, since a copy adds an order just as a new one does;
  // viewing and deleting skip this test.
  if (!below_order_limit()) return;
  const int32_t index = current_order();
  if (!kv_order_chosen(index, QStringLiteral("копировать"))) return;
  calc->report_index = index;
  run_report_dialog(TkvReportOrderDialog::kModeCopy);
}

void Tfr_int_model_::sg_files_report_options_view_Click() {
  const int32_t index = current_order();
  if (!kv_order_chosen(index, QStringLiteral("посмотреть"))) return;
  calc->report_index = index;
  run_report_dialog(TkvReportOrderDialog::kModeView);
}

void Tfr_int_model_::sg_files_report_options_delete_Click() {
  const int32_t index = current_order();
  if (!kv_order_chosen(index, QStringLiteral("удалить"))) return;
  // The deletion itself is handed over as a callback, and a false result ends here with no reload.
  // The name is read from the order while it still exists.
  if (!kv_delete_order(calc->reports[index].filename, [&] { return calc->delete_report_options(index); })) return;
  reload_tree = true;
  notify_changed();
}

void Tfr_int_model_::sg_files_report_options_select_Click() {
  // Reads just the orders again and refills their grid; the tree isn't reloaded and no change is
  // announced.
  calc->load_report_options();
  fill_reports();
}

QString Tfr_int_model_::report_download_url(const QString& server,
                                            const _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS& order) {
  // the shared rule: '/', '?', '*', '"' … made safe, the rest (blanks, '#', '&') encoded,
  // so that no name can end the path or start the query
  return kv_report_file_url(server, order.filename, order.report_options.fileFormat, order.id);
}

void Tfr_int_model_::sg_files_report_options_getClick() {
  // With no orders the grid isn't asked for a row at all; -1 then takes the same refusal path as a
  // missing choice.
  const int32_t index = calc->report_count() > 0 ? current_order() : -1;
  if (!kv_order_chosen(index, QStringLiteral("загрузить"))) return;
  const auto& order = calc->reports[index];
  TkvApplication* app = KvApplication();
  // The order's status goes along with the address, so the shared helper can take it into account.
  // Without an application object the server part is an empty string.
  kv_download_order(order.status, report_download_url(app ? app->ServerURL() : QString(), order), order.id);
}

// The zone editor's commands that reach the server: save, start, export and the report
// orders.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

#include "calc/gui/kv_fr_reportstableview.h"
#include "core/kv_application.h"
#include "models/common/gui/kv_editorcommands.h"
#include "models/common/gui/kv_firepagechecks.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/common/gui/kv_savechecks.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/u_f_zon_model_report.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/gui/u_fr_zon_model_report.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "ui/kv_msgbox.h"

namespace {

// Shared by a failed save and a failed export, so both refusals show the same text.
const QString kZonSupport = kv_support_text();

}  // namespace

// Needs build_lists to have run, because it takes the orders list's bar from
// sg_files_report_options, which is created there.
void Tfr_zon_model_::connect_commands() {
  connect(bb_yes_no->bb_yes, &QPushButton::clicked, this, [this] { bb_yes_nobb_yesClick(); });
  connect(calc_control->bb_start, &QPushButton::clicked, this, [this] { calc_controlbb_startClick(); });
  connect(calc_control->bb_export, &QPushButton::clicked, this, [this] { calc_controlbb_exportClick(); });
  Tj_fr_sb_control_* bar = sg_files_report_options->j_fr_sb_control_1;
  // Each row pairs a button with the member function it runs, so a new order command needs one row
  // here and no connect call of its own.
  const std::pair<QToolButton*, void (Tfr_zon_model_::*)()> actions[] = {
      {bar->sb_insert, &Tfr_zon_model_::sg_files_report_options_insert_Click},
      {bar->sb_delete, &Tfr_zon_model_::sg_files_report_options_delete_Click},
      {bar->sb_select, &Tfr_zon_model_::sg_files_report_options_select_Click},
      {bar->sb_ok, &Tfr_zon_model_::sg_files_report_options_getClick},
      {bar->sb_copy, &Tfr_zon_model_::sg_files_report_options_copy_Click},
      {bar->sb_view, &Tfr_zon_model_::sg_files_report_options_view_Click}};
  // The handler is copied into the lambda by the init capture: the table is a local and is gone by
  // the time a button is clicked.
  for (const auto& [button, action] : actions)
    connect(button, &QToolButton::clicked, this, [this, action = action] { (this->*action)(); });
}

// Adds the checks page by page, in the order the pages are shown, then runs them together. The
// control that refused stays in refused_control for the caller's side, and the result says whether
// the values may be copied and saved.
bool Tfr_zon_model_::save_checks() {
  TkvSaveChecks checks;
  // the fire room's floor and height, found by the fire-room step
  auto height = std::make_shared<double>(0);
  // An unknown room name gives false and leaves both the floor and the shared height as they were,
  // so the height stays 0 until a room is found.
  const auto room = [this, height](const QString& name, TkvRoomFloor& floor) {
    const int32_t i = calc->index_of_placement_name(name, -1);
    if (i < 0) return false;
    const _RARADURU_ZON_MODEL_PLACEMENT_& p = calc->placements[i];
    floor = {p.width, p.length, p.area};
    *height = p.height;
    return true;
  };
  // A catalogue that is not loaded counts as an unknown load, not as a pass.
  const auto loadKnown = [this](const QString& name) {
    return calc->substances && calc->substances->index_of_name(name, -1) >= 0;
  };
  Tfr_gb_edit_cb_* flame = parameter_edit("e_flame_height");
  checks.page(pc_calc, th_fire);
  kv_add_fire_page_checks(checks,
                          {e_name, cb_name_fire_placement, cb_name_combustible_substance,
                           rb_geom_comb_subst_is_all_placement, rb_geom_comb_subst_is_spill_square,
                           rb_geom_comb_subst_is_w_l, rb_geom_comb_subst_is_radius, e_s, e_r, e_l, e_w},
                          room, loadKnown, nullptr);
  // The flame check reads the height that the room lambda stores, so it has to stand after the
  // fire page checks. The bound is strict: in a room 3 m high, 2.5 passes and 3 is refused. With
  // the height still 0, a value of 0 is refused too.
  checks.check(parameter_edit("e_mass_combust_subst_m2"))
      .check(flame)
      .refuse_if([flame, height] { return !(kv_edit_number(flame->e_text) < *height); },
                 kv_refusal_text(QStringLiteral(
                     "Расстояние от поверхности горения до пола должно быть меньше высоты помещения.")),
                 flame)
      .check(parameter_edit("e_absorption_part"))
      .check(parameter_edit("e_adiabat_value"))
      .page(pc_calc, th_const);
  for (const char* name : {"e_begin_temperature", "e_atmospheric_temperature", "e_pressure_at_zero",
                           "e_specific_heat_isobaric", "e_heat_loss_coeff"})
    checks.check(parameter_edit(name));
  // This field may stay empty; controls_to_calc then leaves the coefficient at the null value.
  kv_add_empty_or_positive_check(checks, parameter_edit("e_completeness_combustion_coeff"));
  for (const char* name : {"e_min_oxygen_concentration", "e_count_step", "e_max_calc_time_second"})
    checks.check(parameter_edit(name));
  kv_add_fire_time_limit_check(checks, parameter_edit("e_max_calc_time_second"));
  // A hidden time is still checked when it holds text. isHidden is asked, not isVisible, because
  // an edit on a tab that is not in front is not visible either and would escape the check.
  for (Tj_fr_gb_edit* edit : {e_extraction_ventilation_time, e_forced_ventilation_time})
    checks.check_if([edit] { return !edit->isHidden() || !edit->e_text->text().isEmpty(); }, edit);
  // For the delays being hidden is enough to skip the check, whatever text they hold;
  // controls_to_calc skips hidden delays in the same way.
  for (const char* name : {"e_extraction_vent_delay", "e_forced_vent_delay"}) {
    Tfr_gb_edit_cb_* edit = parameter_edit(name);
    checks.check_if([edit] { return !edit->isHidden(); }, edit);
  }
  checks.page(pc_calc, th_ofp_const);
  for (const char* name : {"e_critical_temperature", "e_critical_o2", "e_critical_co2", "e_critical_hcl",
                           "e_critical_co", "e_reflection_coeff", "e_visibility_threshold",
                           "e_max_smoke_visibility_distance"})
    checks.check(parameter_edit(name));
  checks.page(pc_calc, th_report);
  kv_add_report_range_checks(checks, fr_zon_model_report_1->range_controls());
  const bool passed = checks.run();
  // Stored after every run, so a passed save replaces the control noted by an earlier refusal.
  refused_control = checks.refused_control();
  return passed;
}

// The page is noted before the checks because they work with the pages of pc_calc. A refusal
// returns at once and leaves the page as the checks left it; after a save attempt the user's own
// page comes back, whether the save succeeded or not.
void Tfr_zon_model_::bb_yes_nobb_yesClick() {
  pc_zon_model->setCurrentWidget(th_calc);
  const int page = pc_calc->currentIndex();
  if (!save_checks()) return;
  // Without this flag controls_to_calc would only validate, and the old values would be saved.
  write_back = true;
  controls_to_calc();
  // Has to follow controls_to_calc, which passes the same record to report_format_default; in the
  // other order the settings chosen in the report frame could be lost to the defaults.
  fr_zon_model_report_1->save_format(calc->param.report_format_record);
  const bool saved = calc->save();
  pc_calc->setCurrentIndex(page);
  // On failure the method leaves before end_edit, so editing goes on and the typed values stay in
  // the controls.
  if (!saved) {
    legacy_error_box(kZonSupport);
    return;
  }
  InformationMessageBox(KvApplicationTitle(), QStringLiteral("Расчёт успешно сохранён в БД Vizedavа."));
  report_saved(calc->param.id);
  end_edit();
}

// The gate uses the error list left by the last validation, not a new one. The tree reload is
// requested before notify_changed, so that the flag is already set when the listeners run.
void Tfr_zon_model_::calc_controlbb_startClick() {
  if (!kv_start_allowed(calc->error_count(), calc->error_level, pc_zon_model, th_error)) return;
  if (!calc->start_calc()) return;
  reload_tree = true;
  notify_changed();
}

// An empty id means that the export failed. The callback is optional: without one a successful
// export ends silently.
void Tfr_zon_model_::calc_controlbb_exportClick() {
  const QString id = calc->export_to_int();
  if (id.isEmpty()) {
    legacy_error_box(kZonSupport);
    return;
  }
  if (on_new_calc) on_new_calc(id);
}

// Gives the position in report_orders, or -1 while the grid is hidden and so has no usable
// selection.
int32_t Tfr_zon_model_::current_order() {
  if (sg_files_report_options->sg()->isHidden()) return -1;
  return kv_selected_record(sg_files_report_options, calc->report_order_count());
}

bool Tfr_zon_model_::below_order_limit() { return kv_below_order_limit(calc->report_order_count()); }

// Callers set report_order_index first. The dialog borrows the calculation, which the editor goes
// on owning. Viewing changes nothing and returns before the reload.
void Tfr_zon_model_::run_report_dialog(int32_t mode) {
  Tf_zon_model_report* dialog = zon_model_report_dialog(this);
  dialog->calc = calc.get();
  if (mode == TkvReportOrderDialog::kModeView) {
    dialog->show_view();
    return;
  }
  if (mode == TkvReportOrderDialog::kModeCreate)
    dialog->show_create();
  else
    dialog->show_copy();
  // placed or not, the list is read again from the server
  reload_tree = true;
  notify_changed();
}

void Tfr_zon_model_::sg_files_report_options_insert_Click() {
  if (!below_order_limit()) return;
  // A new order has no source, so -1 clears the index left by an earlier copy or view.
  calc->report_order_index = -1;
  run_report_dialog(TkvReportOrderDialog::kModeCreate);
}

void Tfr_zon_model_::sg_files_report_options_copy_Click() {
  // A copy adds an order as well, so it meets the same limit as a new one; viewing has no such
  // test.
  if (!below_order_limit()) return;
  const int32_t index = current_order();
  if (!kv_order_chosen(index, QStringLiteral("копировать"))) return;
  calc->report_order_index = index;
  run_report_dialog(TkvReportOrderDialog::kModeCopy);
}

void Tfr_zon_model_::sg_files_report_options_view_Click() {
  const int32_t index = current_order();
  if (!kv_order_chosen(index, QStringLiteral("посмотреть"))) return;
  calc->report_order_index = index;
  run_report_dialog(TkvReportOrderDialog::kModeView);
}

void Tfr_zon_model_::sg_files_report_options_delete_Click() {
  const int32_t index = current_order();
  if (!kv_order_chosen(index, QStringLiteral("удалить"))) return;
  if (!kv_delete_order(calc->report_orders[index].filename, [&] { return calc->delete_report_options(index); }))
    return;
  // a failed deletion too: the list is read again from the server
  reload_tree = true;
  notify_changed();
}

void Tfr_zon_model_::sg_files_report_options_getClick() {
  // With no orders the grid is not asked at all and the index is -1, which kv_order_chosen handles
  // like a missing selection.
  const int32_t index = calc->report_order_count() > 0 ? current_order() : -1;
  if (!kv_order_chosen(index, QStringLiteral("загрузить"))) return;
  const _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS& order = calc->report_orders[index];
  TkvApplication* app = KvApplication();
  kv_download_order(order.status,
                    kv_report_file_url(app ? app->ServerURL() : QString(), order.filename, order.format.fileFormat, order.id),
                    order.id);
}

// Reads the orders again and refills this list alone, with no tree reload and no notification.
void Tfr_zon_model_::sg_files_report_options_select_Click() {
  calc->load_report_options();
  fill_report_orders();
}

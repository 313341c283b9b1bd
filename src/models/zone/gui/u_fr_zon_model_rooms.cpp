// The zone editor's room and opening commands of the three lists: insert, update, copy,
// view and delete through the shared room and opening forms, the fire room, and the
// refreshes that follow each of them.

#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>

#include "models/common/gui/kv_gridheaders.h"
#include "models/common/kv_itemcommands.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/zone/gui/u_f_zon_model_embrasure.h"
#include "models/zone/gui/u_f_zon_model_placement.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/gui/u_fr_zon_model_report.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

// Connects the tool buttons of the room table, the full opening table and the selected room's
// opening table to their commands, and carries those commands out. A command first turns the table
// selection into calc->placement_index or calc->embrasure_index, which tell the rest which record
// is meant, then opens a shared form or asks before deleting. Afterwards the tables concerned are
// filled again. Deleting also clears scheme_built and validates the model before the tables are
// refreshed.
void Tfr_zon_model_::connect_room_commands() {
  using TAction = void (Tfr_zon_model_::*)();
  Tj_fr_sb_control_* rooms = sg_placement->j_fr_sb_control_1;
  Tj_fr_sb_control_* sub = sg_sub_embrasure->j_fr_sb_control_1;
  Tj_fr_sb_control_* all = sg_embrasure->j_fr_sb_control_1;
  const std::pair<QToolButton*, TAction> actions[] = {
      {rooms->sb_insert, &Tfr_zon_model_::sb_placement_insertClick},
      {rooms->sb_update, &Tfr_zon_model_::sb_placement_updateClick},
      {rooms->sb_delete, &Tfr_zon_model_::sb_placement_deleteClick},
      {rooms->sb_copy, &Tfr_zon_model_::sb_placement_copyClick},
      {rooms->sb_view, &Tfr_zon_model_::sb_placement_viewClick},
      {rooms->sb_dop1, &Tfr_zon_model_::sb_placement_set_fire_Click},
      {all->sb_insert, &Tfr_zon_model_::sb_embrasure_insertClick},
      {all->sb_update, &Tfr_zon_model_::sb_embrasure_updateClick},
      {all->sb_delete, &Tfr_zon_model_::sb_embrasure_deleteClick},
      {all->sb_copy, &Tfr_zon_model_::sb_embrasure_copyClick},
      {all->sb_view, &Tfr_zon_model_::sb_embrasure_viewClick},
      {sub->sb_insert, &Tfr_zon_model_::sb_sub_embrasure_insertClick},
      {sub->sb_update, &Tfr_zon_model_::sb_sub_embrasure_updateClick},
      {sub->sb_delete, &Tfr_zon_model_::sb_sub_embrasure_deleteClick},
      {sub->sb_copy, &Tfr_zon_model_::sb_sub_embrasure_copyClick},
      {sub->sb_view, &Tfr_zon_model_::sb_sub_embrasure_viewClick},
      {sub->sb_select, &Tfr_zon_model_::sg_sub_embrasure_select}};
  for (const auto& [button, action] : actions)
    connect(button, &QToolButton::clicked, this, [this, action = action] { (this->*action)(); });
}

// The calculation is handed over at each call, before the form is shown; the frame keeps ownership
// of it.
Tf_zon_model_placement* Tfr_zon_model_::placement_form() {
  Tf_zon_model_placement* form = zon_model_placement_form(this);
  form->calc = calc.get();
  return form;
}

Tf_zon_model_embrasure* Tfr_zon_model_::embrasure_form() {
  Tf_zon_model_embrasure* form = zon_model_embrasure_form(this);
  form->calc = calc.get();
  return form;
}

const _RARADURU_ZON_MODEL_PLACEMENT_* Tfr_zon_model_::scheme_selected_placement() const {
  // a selected link's index is no room's: only a selected room presets one
  const auto& draw = calc->draw;
  // Kind 0 stands for a room; with any other kind the index counts something else and must not
  // reach the room array.
  if (draw.selected_kind != 0) return nullptr;
  return calc->placements.at_or_null(draw.selected_index);
}

// Besides answering, it stores the selected row as calc->placement_index for the command that
// follows. On refusal it shows the message and leaves the index alone.
bool Tfr_zon_model_::room_chosen(TkvItemAction action) {
  if (!sg_placement->sg()->isHidden() && selected_placement() >= 0) {
    calc->placement_index = selected_placement();
    return true;
  }
  legacy_error_box(kv_room_refusal(action));
  return false;
}

void Tfr_zon_model_::placement_added_to_report() {
  Tfr_zon_model_report_* report = fr_zon_model_report_1;
  // Equal counts mean the form added no room, for instance after a cancel, and the report is left
  // untouched.
  if (report->clb_placement_table->j_fr_clb_1->clb->count() == calc->placement_count()) return;
  // The new room is taken to be the last one, so this has to run right after the form closes. Its
  // number goes into both key strings before the lists are rebuilt.
  if (const _RARADURU_ZON_MODEL_PLACEMENT_* last = calc->placements.at_or_null(calc->placement_count() - 1)) {
    kv_append_room_key(report->table_keys, report->all_tables, last->number);
    kv_append_room_key(report->chart_keys, report->all_charts, last->number);
  }
  report->fill_placement_lists();
}

// ---- rooms --------------------------------------------------------------------------------------

void Tfr_zon_model_::sb_placement_insertClick() {
  // No room is current while a new one is being entered.
  calc->placement_index = -1;
  placement_form()->show_create();
  placement_added_to_report();
  sg_placement_select();
  controls_to_calc();
}

void Tfr_zon_model_::sb_placement_updateClick() {
  if (!room_chosen(TkvItemAction::Update)) return;
  // The form's outcome is not examined, so the report lists and tables are refreshed after a
  // cancel as well.
  placement_form()->show_edit();
  fr_zon_model_report_1->fill_placement_lists();
  sg_placement_select();
  sg_embrasure_select();
  controls_to_calc();
}

void Tfr_zon_model_::sb_placement_copyClick() {
  if (!room_chosen(TkvItemAction::Copy)) return;
  placement_form()->show_copy();
  placement_added_to_report();
  sg_placement_select();
  sg_error_select();
}

void Tfr_zon_model_::sb_placement_viewClick() {
  if (!room_chosen(TkvItemAction::View)) return;
  placement_form()->show_view();
}

void Tfr_zon_model_::sb_placement_deleteClick() {
  if (!room_chosen(TkvItemAction::Delete)) return;
  // This reference is good only until delete_placement below; the question needs the name and the
  // number of openings before that.
  const _RARADURU_ZON_MODEL_PLACEMENT_& room = calc->placements[calc->placement_index];
  if (!QuestionYesNo(kv_room_delete_question(room.name, room.embrasure_ref_count()))) return;
  calc->delete_placement(calc->placement_index);
  // After the removal the old index would name another room or none at all.
  calc->placement_index = -1;
  calc->scheme_built = false;
  fr_zon_model_report_1->fill_placement_lists();
  calc->validate();
  sg_placement_select();
  sg_embrasure_select();
  sg_error_select();
}

void Tfr_zon_model_::sb_placement_set_fire_Click() {
  // The scheme tab reaches this method without the button, so a hidden button has to block the
  // command here too.
  if (sg_placement->j_fr_sb_control_1->sb_dop1->isHidden()) return;
  if (!room_chosen(TkvItemAction::SetFire)) return;
  // the fire-room list holds the rooms in their order
  cb_name_fire_placement->cb->setCurrentIndex(calc->placement_index);
  // Called directly because setCurrentIndex signals nothing when the room is already the current
  // one.
  cb_name_fire_placementcbChange();
}

// ---- openings -----------------------------------------------------------------------------------

bool Tfr_zon_model_::opening_chosen(Tj_fr_sg_control_* list, TkvItemAction action) {
  // A hidden grid means there are no rows to choose from. In the full list the record number is
  // the opening's index itself; in a room's list it is a position in that room's references and
  // has to be translated.
  if (!list->sg()->isHidden()) {
    if (list == sg_embrasure) {
      calc->embrasure_index = kv_selected_record(sg_embrasure, calc->embrasure_count());
      if (calc->embrasure_index >= 0) return true;
    } else if (const _RARADURU_ZON_MODEL_PLACEMENT_* room = calc->placements.at_or_null(selected_placement())) {
      calc->placement_index = selected_placement();
      const int32_t k = kv_selected_record(sg_sub_embrasure, room->embrasure_ref_count());
      if (k >= 0) {
        // With references {4, 7}, choosing the second row gives k = 1 and embrasure_index 7.
        calc->embrasure_index = room->embrasure_refs[k];
        return true;
      }
    }
  }
  legacy_error_box(kv_opening_refusal(action));
  return false;
}

// The room table is refreshed along with the openings, and the error list comes last so that it
// follows the changed model.
void Tfr_zon_model_::openings_changed() {
  sg_embrasure_select();
  sg_placement_select();
  sg_error_select();
}

// Update, copy and a confirmed delete leave the switch by break and refresh the tables; view and a
// declined delete return early, as nothing has changed.
void Tfr_zon_model_::opening_command(Tj_fr_sg_control_* list, TkvItemAction action) {
  if (!opening_chosen(list, action)) return;
  Tf_zon_model_embrasure* form = embrasure_form();
  switch (action) {
    case TkvItemAction::Update:
      form->show_edit();
      break;
    case TkvItemAction::Copy:
      form->show_copy();
      break;
    case TkvItemAction::View:
      form->show_view();
      return;
    case TkvItemAction::Delete:
      if (!QuestionYesNo(kv_opening_delete_question(calc->embrasures[calc->embrasure_index].name))) return;
      calc->delete_embrasure(calc->embrasure_index);
      calc->scheme_built = false;
      calc->validate();
      break;
    case TkvItemAction::SetFire:
      return;
  }
  openings_changed();
}

void Tfr_zon_model_::sb_embrasure_insertClick() {
  calc->embrasure_index = -1;
  // A room is preset only while the scheme tab is in front. A selection left there must not affect
  // an insert made from another tab.
  const _RARADURU_ZON_MODEL_PLACEMENT_* room =
      pc_zon_model->currentWidget() == th_shema ? scheme_selected_placement() : nullptr;
  embrasure_form()->show_create(room);
  openings_changed();
}

void Tfr_zon_model_::sb_embrasure_updateClick() { opening_command(sg_embrasure, TkvItemAction::Update); }
void Tfr_zon_model_::sb_embrasure_copyClick() { opening_command(sg_embrasure, TkvItemAction::Copy); }
void Tfr_zon_model_::sb_embrasure_viewClick() { opening_command(sg_embrasure, TkvItemAction::View); }
void Tfr_zon_model_::sb_embrasure_deleteClick() { opening_command(sg_embrasure, TkvItemAction::Delete); }

void Tfr_zon_model_::sb_sub_embrasure_insertClick() {
  calc->embrasure_index = -1;
  // Here the room comes from the room table's selection; with none selected the form gets a null
  // room.
  embrasure_form()->show_create(calc->placements.at_or_null(selected_placement()));
  openings_changed();
}

void Tfr_zon_model_::sb_sub_embrasure_updateClick() { opening_command(sg_sub_embrasure, TkvItemAction::Update); }
void Tfr_zon_model_::sb_sub_embrasure_copyClick() { opening_command(sg_sub_embrasure, TkvItemAction::Copy); }
void Tfr_zon_model_::sb_sub_embrasure_viewClick() { opening_command(sg_sub_embrasure, TkvItemAction::View); }
void Tfr_zon_model_::sb_sub_embrasure_deleteClick() { opening_command(sg_sub_embrasure, TkvItemAction::Delete); }

// The integral editor's room and opening actions: the buttons of the room list, of the
// current room's openings and of the opening list, the fire room, and the frame's own
// message that refills the load list.

#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>

#include "models/common/gui/kv_gridheaders.h"
#include "models/common/kv_itemcommands.h"
#include "models/integral/gui/u_f_int_model_embrasure.h"
#include "models/integral/gui/u_f_int_model_placement.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/gui/u_fr_int_model_report.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_msgbox.h"

namespace {

// The record of the list's current row; -1, after the refusal, without one.
int32_t chosen(Tj_fr_sg_control_* list, int32_t count, const QString& refusal) {
  // The refusal is shown here, so callers only have to leave when they get a negative index, and
  // must do so before they index any list with it.
  const int32_t index = kv_selected_record(list, count);
  if (index < 0) legacy_error_box(refusal);
  return index;
}

}  // namespace

// Joins the buttons of the three lists to their handlers. The room list also uses its spare
// button, as the fire button; the error list needs only its select button.
void Tfr_int_model_::connect_room_actions() {
  // The inner lambda drops the checked flag that clicked carries, so plain handlers without
  // arguments fit. The handler is captured by value because bind has returned long before the
  // click comes.
  const auto bind = [this](QToolButton* button, void (Tfr_int_model_::*handler)()) {
    connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  Tj_fr_sb_control_* rooms = sg_placement->j_fr_sb_control_1;
  bind(rooms->sb_insert, &Tfr_int_model_::sb_placement_insertClick);
  bind(rooms->sb_update, &Tfr_int_model_::sb_placement_updateClick);
  bind(rooms->sb_delete, &Tfr_int_model_::sb_placement_deleteClick);
  bind(rooms->sb_copy, &Tfr_int_model_::sb_placement_copyClick);
  bind(rooms->sb_view, &Tfr_int_model_::sb_placement_viewClick);
  bind(rooms->sb_dop1, &Tfr_int_model_::sb_placement_set_fire_Click);
  set_fire_button(rooms->sb_dop1);
  Tj_fr_sb_control_* attached = sg_sub_embrasure->j_fr_sb_control_1;
  bind(attached->sb_insert, &Tfr_int_model_::sb_sub_embrasure_insertClick);
  bind(attached->sb_update, &Tfr_int_model_::sb_sub_embrasure_updateClick);
  bind(attached->sb_delete, &Tfr_int_model_::sb_sub_embrasure_deleteClick);
  bind(attached->sb_copy, &Tfr_int_model_::sb_sub_embrasure_copyClick);
  bind(attached->sb_view, &Tfr_int_model_::sb_sub_embrasure_viewClick);
  Tj_fr_sb_control_* openings = sg_embrasure->j_fr_sb_control_1;
  bind(openings->sb_insert, &Tfr_int_model_::sb_embrasure_insertClick);
  bind(openings->sb_update, &Tfr_int_model_::sb_embrasure_updateClick);
  bind(openings->sb_delete, &Tfr_int_model_::sb_embrasure_deleteClick);
  bind(openings->sb_copy, &Tfr_int_model_::sb_embrasure_copyClick);
  bind(openings->sb_view, &Tfr_int_model_::sb_embrasure_viewClick);
  bind(sg_error->j_fr_sb_control_1->sb_select, &Tfr_int_model_::sg_error_select);
}

void Tfr_int_model_::Dispatch(int message) {
  if (message != kRefillMessage) return;
  // Cleared before the refill, so that a later timer tick can post again. While the flag stays
  // set, Timer1Timer posts nothing.
  refill_posted = false;
  refill_combustible_list();
}

// Runs after a create or copy dialog. The report's room list still has its old length then, so a
// difference from the room count shows that a room was added.
void Tfr_int_model_::keep_report_rooms() {
  Tfr_int_model_report_* report = fr_int_model_report_1;
  const int n = calc->placement_count();
  // With 3 listed rows and 4 rooms the check passes and placements[3] is the new room. Equal
  // counts mean nothing was added. The test for zero protects the n - 1 below.
  if (n == 0 || report->clb_placement_table->j_fr_clb_1->clb->count() == n) return;
  // the room added at the end is ticked in both lists
  const int32_t number = calc->placements[n - 1].number;
  kv_append_room_key(report->table_ids, report->table_all, number);
  kv_append_room_key(report->chart_ids, report->chart_all, number);
  report->fill_room_lists();
}

// ---- rooms ---------------------------------------------------------------------------

void Tfr_int_model_::sb_placement_insertClick() {
  // No existing room is the subject of a creation, so the index left by an earlier action is
  // cleared before the dialog opens.
  calc->placement_index = -1;
  Tf_int_model_placement* dialog = int_model_placement_dialog(this);
  // The dialog only borrows the calculation, which the frame goes on owning.
  dialog->calc = calc.get();
  dialog->show_create();
  // Must follow the dialog and precede any other refill of the report's room lists, as it detects
  // the new room by the difference in counts.
  keep_report_rooms();
  sg_placement_select();
  controls_to_data();
  sg_error_select();
}

void Tfr_int_model_::sb_placement_updateClick() {
  const int32_t index = chosen(sg_placement, calc->placement_count(), kv_room_refusal(TkvItemAction::Update));
  if (index < 0) return;
  // The dialog is handed the calculation and no index, so the chosen room has to be noted there
  // before it opens.
  calc->placement_index = index;
  Tf_int_model_placement* dialog = int_model_placement_dialog(this);
  dialog->calc = calc.get();
  dialog->show_edit();
  // An edit leaves the number of rooms as it was, which keep_report_rooms would take as nothing to
  // do, so the report lists are filled directly.
  fr_int_model_report_1->fill_room_lists();
  sg_placement_select();
  sg_embrasure_select();
  controls_to_data();
  sg_error_select();
}

void Tfr_int_model_::sb_placement_copyClick() {
  const int32_t index = chosen(sg_placement, calc->placement_count(), kv_room_refusal(TkvItemAction::Copy));
  if (index < 0) return;
  calc->placement_index = index;
  Tf_int_model_placement* dialog = int_model_placement_dialog(this);
  dialog->calc = calc.get();
  dialog->show_copy();
  // A copy adds a room just as a creation does, so the report takes it up in the same way.
  keep_report_rooms();
  sg_placement_select();
  sg_error_select();
}

// Viewing changes no data, so no list is refreshed and nothing is validated afterwards.
void Tfr_int_model_::sb_placement_viewClick() {
  const int32_t index = chosen(sg_placement, calc->placement_count(), kv_room_refusal(TkvItemAction::View));
  if (index < 0) return;
  calc->placement_index = index;
  Tf_int_model_placement* dialog = int_model_placement_dialog(this);
  dialog->calc = calc.get();
  dialog->show_view();
}

void Tfr_int_model_::sb_placement_deleteClick() {
  const int32_t index = chosen(sg_placement, calc->placement_count(), kv_room_refusal(TkvItemAction::Delete));
  if (index < 0) return;
  calc->placement_index = index;
  // This reference points into the room list and must not be used once delete_placement has run.
  const auto& room = calc->placements[index];
  if (!QuestionYesNo(kv_room_delete_question(room.name, room.embrasure_link_count()))) return;
  calc->delete_placement(index);
  // The old index would now name another room or, if the last one was removed, lie past the end.
  calc->placement_index = -1;
  // Marks the scheme as out of date; cb_name_fire_placementcbChange shows it only while this flag
  // is set.
  calc->scheme_built = false;
  fr_int_model_report_1->fill_room_lists();
  // Validation comes before sg_error_select, so that the error list is refreshed from the state
  // without the room.
  calc->validate();
  sg_placement_select();
  sg_embrasure_select();
  sg_error_select();
}

void Tfr_int_model_::sb_placement_set_fire_Click() {
  if (sg_placement->j_fr_sb_control_1->sb_dop1->isHidden()) return;  // view mode hides it
  const int32_t index = chosen(sg_placement, calc->placement_count(), kv_room_refusal(TkvItemAction::SetFire));
  if (index < 0) return;
  // the combo lists the rooms in their order
  cb_name_fire_placement->cb->setCurrentIndex(index);
  // Setting the index in code does not raise the combo's activated signal, so the handler is
  // called directly. It looks the room up by the combo's text and stores its number.
  cb_name_fire_placementcbChange();
  sg_placement->sg()->viewport()->update();
  if (!sg_sub_embrasure->isHidden()) sg_sub_embrasure->sg()->viewport()->update();
}

// ---- openings ------------------------------------------------------------------------

void Tfr_int_model_::sb_embrasure_insertClick() {
  // only a room chosen on the scheme is preset, never a link's namesake
  const _RARADURU_INT_MODEL_PLACEMENT_* preset = pc_int_model->currentWidget() == th_shema ? selected_room() : nullptr;
  calc->embrasure_index = -1;
  Tf_int_model_embrasure* dialog = int_model_embrasure_dialog(this);
  dialog->calc = calc.get();
  // The preset may be null, in which case the opening is created without a room chosen beforehand.
  dialog->show_create(preset);
  sg_embrasure_select();
  sg_placement_select();
  sg_error_select();
}

void Tfr_int_model_::sb_sub_embrasure_insertClick() {
  // The room is taken whichever page is open, unlike in sb_embrasure_insertClick, which presets
  // one on the scheme page only.
  const _RARADURU_INT_MODEL_PLACEMENT_* preset = current_room();
  calc->embrasure_index = -1;
  Tf_int_model_embrasure* dialog = int_model_embrasure_dialog(this);
  dialog->calc = calc.get();
  dialog->show_create(preset);
  sg_placement_select();
  sg_embrasure_select();
  sg_error_select();
}

// Does the work of eight buttons. The flag tells whether the row comes from the current room's
// openings or from the full list; both ways end in an index into calc->embrasures.
void Tfr_int_model_::opening_action(bool attached, TkvItemAction action) {
  const QString refusal = kv_opening_refusal(action);
  int32_t index = -1;
  if (attached) {
    const int32_t position = chosen(sg_sub_embrasure, static_cast<int32_t>(FSubOpenings.size()), refusal);
    if (position < 0) return;
    calc->placement_index = kv_selected_record(sg_placement, calc->placement_count());
    // A row of the room's list is only a position in FSubOpenings. If that holds 4 and 7, the
    // second row gives position 1 and so opening 7.
    index = FSubOpenings[position];
  } else {
    index = chosen(sg_embrasure, calc->embrasure_count(), refusal);
    if (index < 0) return;
  }
  calc->embrasure_index = index;
  Tf_int_model_embrasure* dialog = int_model_embrasure_dialog(this);
  dialog->calc = calc.get();
  switch (action) {
    case TkvItemAction::Update: dialog->show_edit(); break;
    case TkvItemAction::Delete: {
      // A refusal leaves the function at once, with the data and the lists untouched.
      if (!QuestionYesNo(kv_opening_delete_question(calc->embrasures[index].name))) return;
      calc->delete_embrasure(index);
      // As with rooms, the scheme is marked out of date and the data validated before the lists
      // below are refreshed.
      calc->scheme_built = false;
      calc->validate();
      break;
    }
    case TkvItemAction::Copy: dialog->show_copy(); break;
    // Viewing returns here and skips the refreshes, since nothing has changed. Any action without
    // a case of its own would also end up as a view.
    default: dialog->show_view(); return;
  }
  if (attached) {
    sg_placement_select();
    sg_embrasure_select();
  } else {
    sg_embrasure_select();
    sg_placement_select();
  }
  sg_error_select();
}

// These thin members give connect_room_actions the argument-free handlers it binds; the behaviour
// itself belongs in opening_action.
void Tfr_int_model_::sb_embrasure_updateClick() { opening_action(false, TkvItemAction::Update); }
void Tfr_int_model_::sb_embrasure_deleteClick() { opening_action(false, TkvItemAction::Delete); }
void Tfr_int_model_::sb_embrasure_copyClick() { opening_action(false, TkvItemAction::Copy); }
void Tfr_int_model_::sb_embrasure_viewClick() { opening_action(false, TkvItemAction::View); }
void Tfr_int_model_::sb_sub_embrasure_updateClick() { opening_action(true, TkvItemAction::Update); }
void Tfr_int_model_::sb_sub_embrasure_deleteClick() { opening_action(true, TkvItemAction::Delete); }
void Tfr_int_model_::sb_sub_embrasure_copyClick() { opening_action(true, TkvItemAction::Copy); }
void Tfr_int_model_::sb_sub_embrasure_viewClick() { opening_action(true, TkvItemAction::View); }

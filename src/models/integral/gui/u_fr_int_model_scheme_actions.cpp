// The integral model's side of the scheme page's commands (kv_schemecommands.h): the
// selection in the scheme's pick words, the list commands, the opening choice and the
// picture.

#include <QLineEdit>

#include "models/common/kv_itemcommands.h"
#include "models/integral/gui/u_f_int_model_embrasure_shema_select.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_gb_edit.h"

QWidget* Tfr_int_model_::scheme_view_widget() const { return gl_shema; }

// Returned by reference, so the shared commands write the selection straight into the pick word
// that selected_kind reads and update_scheme_buttons acts on. The index below works the same way.
int32_t& Tfr_int_model_::scheme_selected_kind() { return calc->scheme.pick[4]; }

int32_t& Tfr_int_model_::scheme_selected_index() { return calc->scheme.pick[5]; }

int32_t Tfr_int_model_::scheme_room_count() const { return calc->placement_count(); }

int32_t Tfr_int_model_::scheme_opening_count() const { return calc->embrasure_count(); }

// An index outside the openings, such as -1 for no selection, gives -1 instead of reaching into
// the array.
int32_t Tfr_int_model_::scheme_link_of(int32_t opening) const {
  return opening >= 0 && opening < calc->embrasure_count() ? calc->embrasures[opening].scheme_link : -1;
}

int32_t Tfr_int_model_::scheme_next_opening(int32_t link, int32_t start) const {
  return calc->find_embrasure_by_scheme_link(link, start);
}

// The dialog gets a bare pointer to the calculation, which this editor goes on owning, and the
// choice is read from result_index once execute has returned.
int32_t Tfr_int_model_::scheme_choose_opening() {
  Tf_int_model_embrasure_shema_select* dialog = int_model_embrasure_shema_select_dialog(this);
  dialog->execute(calc.get());
  return dialog->result_index;
}

// Runs the same click handlers as the room list's own buttons, so a command given on the scheme
// and one given on the list cannot drift apart.
void Tfr_int_model_::scheme_run_room_list(TkvItemAction action) {
  switch (action) {
    case TkvItemAction::Update: sb_placement_updateClick(); break;
    case TkvItemAction::Copy: sb_placement_copyClick(); break;
    case TkvItemAction::View: sb_placement_viewClick(); break;
    case TkvItemAction::Delete: sb_placement_deleteClick(); break;
    case TkvItemAction::SetFire: sb_placement_set_fire_Click(); break;
  }
}

void Tfr_int_model_::scheme_run_room_insert() { sb_placement_insertClick(); }

void Tfr_int_model_::scheme_run_opening_list(TkvItemAction action) {
  switch (action) {
    case TkvItemAction::Update: sb_embrasure_updateClick(); break;
    case TkvItemAction::Copy: sb_embrasure_copyClick(); break;
    case TkvItemAction::View: sb_embrasure_viewClick(); break;
    case TkvItemAction::Delete: sb_embrasure_deleteClick(); break;
    // Fire is set on a room, so for openings this action does nothing; the case is there to keep
    // the switch complete.
    case TkvItemAction::SetFire: break;
  }
}

void Tfr_int_model_::scheme_run_opening_insert() { sb_embrasure_insertClick(); }

bool Tfr_int_model_::scheme_is_built() const { return calc->scheme_built; }

// Only the flag is cleared. The layout is made anew when show_scheme next runs, which
// refresh_scheme_if_needed brings about if forced or if the scheme page is open.
void Tfr_int_model_::scheme_mark_changed() { calc->scheme_built = false; }

// Moves the calculation's current room; the selection in the pick words is not touched.
void Tfr_int_model_::scheme_set_current_room(int32_t room) { calc->placement_index = room; }

void Tfr_int_model_::scheme_room_updated() {}

// the copy is shown at once
void Tfr_int_model_::scheme_room_copied() { show_scheme(); }

bool Tfr_int_model_::scheme_read_only() const { return read_only; }

// in edit mode the name as the name edit holds it now
QString Tfr_int_model_::scheme_calc_name() const { return read_only ? calc->params.name : e_name->e_text->text(); }

TkvSchemeData& Tfr_int_model_::scheme_data() { return calc->scheme; }

// This is the same image that taken_down empties, so it can be null until the picture is drawn
// again.
QImage& Tfr_int_model_::scheme_picture() { return calc->scheme.bitmap; }

void Tfr_int_model_::scheme_draw_picture() { calc->scheme_draw_canvas(); }

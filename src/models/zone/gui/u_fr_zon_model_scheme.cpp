// The zone model's side of the scheme tab's commands (kv_schemecommands.h): the selection
// of the scheme data, the list commands, the opening choice and the picture.

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "models/common/kv_itemcommands.h"
#include "models/zone/gui/u_f_zon_model_embrasure_shema_select.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "models/legacy/gui/u_fr_gb_edit.h"

// Gives the shared scheme commands access to this zone model: its selection, counts, links and
// picture come straight from the calculation object. Room and opening commands are passed on to
// the click handlers of the tables, so a command from the scheme has the same questions, refusals
// and refreshes as one from a list.
QWidget* Tfr_zon_model_::scheme_view_widget() const { return scheme_view; }

// Returned by reference, so the shared code changes the selection in calc->draw itself.
int32_t& Tfr_zon_model_::scheme_selected_kind() { return calc->draw.selected_kind; }

int32_t& Tfr_zon_model_::scheme_selected_index() { return calc->draw.selected_index; }

int32_t Tfr_zon_model_::scheme_room_count() const { return calc->placement_count(); }

int32_t Tfr_zon_model_::scheme_opening_count() const { return calc->embrasure_count(); }

// An index without an opening gives -1, the same as no link.
int32_t Tfr_zon_model_::scheme_link_of(int32_t opening) const {
  const _RARADURU_ZON_MODEL_EMBRESURE_* e = calc->embrasures.at_or_null(opening);
  return e ? e->link_index : -1;
}

int32_t Tfr_zon_model_::scheme_next_opening(int32_t link, int32_t start) const {
  return calc->index_of_embrasure_link(link, start);
}

int32_t Tfr_zon_model_::scheme_choose_opening() {
  Tf_zon_model_embrasure_shema_select* form = zon_model_embrasure_shema_select_form(this);
  form->execute(calc.get());
  // The result is read from the form after execute returns, so the two calls must stay in this
  // order.
  return form->result_index;
}

// The handlers act on the row selected in the room table, not on the scheme's own selection, so
// the two have to agree before this is called.
void Tfr_zon_model_::scheme_run_room_list(TkvItemAction action) {
  switch (action) {
    case TkvItemAction::Update: sb_placement_updateClick(); break;
    case TkvItemAction::Copy: sb_placement_copyClick(); break;
    case TkvItemAction::View: sb_placement_viewClick(); break;
    case TkvItemAction::Delete: sb_placement_deleteClick(); break;
    case TkvItemAction::SetFire: sb_placement_set_fire_Click(); break;
  }
}

void Tfr_zon_model_::scheme_run_room_insert() { sb_placement_insertClick(); }

void Tfr_zon_model_::scheme_run_opening_list(TkvItemAction action) {
  switch (action) {
    case TkvItemAction::Update: sb_embrasure_updateClick(); break;
    case TkvItemAction::Copy: sb_embrasure_copyClick(); break;
    case TkvItemAction::View: sb_embrasure_viewClick(); break;
    case TkvItemAction::Delete: sb_embrasure_deleteClick(); break;
    // Only a room can be the fire room, so this action does nothing for an opening.
    case TkvItemAction::SetFire: break;
  }
}

void Tfr_zon_model_::scheme_run_opening_insert() { sb_embrasure_insertClick(); }

bool Tfr_zon_model_::scheme_is_built() const { return calc->scheme_built; }

void Tfr_zon_model_::scheme_mark_changed() { calc->scheme_built = false; }

void Tfr_zon_model_::scheme_set_current_room(int32_t room) { calc->placement_index = room; }

void Tfr_zon_model_::scheme_room_updated() {
  // the picture and its highlights are painted again where the picture is shown
  const QImage& picture = calc->draw.canvas_bitmap;
  if (picture.isNull()) return;
  // Highlights are painted on a copy; the stored picture stays without them, and a former
  // selection leaves no trace.
  QPixmap shown = QPixmap::fromImage(picture);
  QPainter painter(&shown);
  calc->scheme_highlight_canvas(painter, 0, 0);
  // Painting has to be finished before the pixmap is handed to the label.
  painter.end();
  i_shema->setPixmap(shown);
}

// the zone shows a copied room with the next display
void Tfr_zon_model_::scheme_room_copied() {}

bool Tfr_zon_model_::scheme_read_only() const { return read_only; }

// in edit mode the name as the name edit holds it now
QString Tfr_zon_model_::scheme_calc_name() const { return read_only ? calc->param.name : e_name->e_text->text(); }

TkvSchemeData& Tfr_zon_model_::scheme_data() { return calc->draw; }

// The same bitmap that scheme_room_updated shows, given by reference so that the caller can
// replace it.
QImage& Tfr_zon_model_::scheme_picture() { return calc->draw.canvas_bitmap; }

void Tfr_zon_model_::scheme_draw_picture() { calc->scheme_draw_canvas(); }

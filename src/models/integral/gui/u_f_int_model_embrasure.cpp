/*
 * Ties the shared opening dialog to the integral model's calculation. The base class drives the
 * form and calls the overrides to read rooms, selection, stored values and defaults from calc,
 * then to write an edited opening back. The caller sets calc first: reading or storing an opening
 * dereferences it, while the other queries have a fallback for null.
 */
#include "models/integral/gui/u_f_int_model_embrasure.h"

#include "models/common/gui/kv_helddialog.h"
#include "models/integral/gui/u_f_int_model_embrasure_shema_select.h"
#include "models/integral/gui/u_f_int_model_placement.h"
#include "models/integral/u_rudoded_int_dialog.h"

Tf_int_model_embrasure::Tf_int_model_embrasure(QWidget* parent)
    : TkvOpeningDialog(
          {"f_int_model_embrasure", QSize(457, 581), 1102, 1110, 1109, 1108, 1107, 1106, 1105, 1104, 1103, 1102},
          parent) {}

void Tf_int_model_embrasure::show_create(const _RARADURU_INT_MODEL_PLACEMENT_* start) {
  // The room is found by address, not by content, so a copy of a record never matches. Passing
  // &placements[2] gives 2; a null start or calc leaves -1.
  int32_t index = -1;
  for (int32_t i = 0; calc && start && i < calc->placement_count(); ++i)
    if (&calc->placements[i] == start) index = i;
  TkvOpeningDialog::show_create(index);
}

std::vector<TkvDialogRoom> Tf_int_model_embrasure::dialog_rooms() const {
  return calc ? int_model_dialog_rooms(*calc) : std::vector<TkvDialogRoom>{};
}

int32_t Tf_int_model_embrasure::opening_index() const { return calc ? calc->embrasure_index : -1; }

void Tf_int_model_embrasure::set_opening_index(int32_t index) {
  if (calc) calc->embrasure_index = index;
}

TkvStoredOpening Tf_int_model_embrasure::read_opening(int32_t index) const {
  return int_model_opening_values(calc->embrasures[index]);
}

bool Tf_int_model_embrasure::opening_name_taken(const QString& name, int32_t except) const {
  return calc && calc->find_embrasure_by_name(name, except) >= 0;
}

void Tf_int_model_embrasure::store_opening(int32_t index, const TkvOpeningValues& values) {
  // The selection follows the index the store returns, which need not be the one passed in.
  calc->embrasure_index = int_model_store_opening(*calc, index, values);
}

TkvOpeningDefaults Tf_int_model_embrasure::opening_defaults() const {
  const _RARADURU_INT_MODEL_DEFAULTS_ d = calc ? calc->defaults : _RARADURU_INT_MODEL_DEFAULTS_{};
  return {d.door_consumption_coeff, d.window_consumption_coeff, d.opening_temperature};
}

Tf_int_model_embrasure* int_model_embrasure_dialog(QWidget* owner) {
  return kv_held_dialog<Tf_int_model_embrasure>(&TkvModelDialogs::f_int_model_embrasure, owner);
}

void MakeIntModelDialogs() {
  // The dialogs live in the holder's slots, so without a holder none are built.
  if (!kv_model_dialogs) return;
  int_model_placement_dialog(nullptr);
  int_model_embrasure_dialog(nullptr);
  int_model_embrasure_shema_select_dialog(nullptr);
}

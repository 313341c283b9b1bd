/*
 * Ties the shared room dialog to the integral model's calculation. The base class reads the
 * selected room, its values and the defaults through the overrides, and stores an edited room the
 * same way. calc must be set before a room is read or stored, since those two dereference it.
 */
#include "models/integral/gui/u_f_int_model_placement.h"

#include "models/common/gui/kv_helddialog.h"
#include "models/integral/u_rudoded_int_dialog.h"

Tf_int_model_placement::Tf_int_model_placement(QWidget* parent)
    : TkvRoomDialog({"f_int_model_placement", QSize(620, 620), 1085, 1086, 1087, 1088, 1089, 1090, 1091, 1092},
                    parent) {}

int32_t Tf_int_model_placement::room_index() const { return calc ? calc->placement_index : -1; }

void Tf_int_model_placement::set_room_index(int32_t index) {
  if (calc) calc->placement_index = index;
}

TkvRoomValues Tf_int_model_placement::read_room(int32_t index) const {
  return int_model_room_values(calc->placements[index]);
}

bool Tf_int_model_placement::room_name_taken(const QString& name, int32_t except) const {
  return calc && calc->find_placement_by_name(name, except) >= 0;
}

int32_t Tf_int_model_placement::store_room(int32_t index, const TkvRoomValues& values, const QString& old_name) {
  // The resulting index goes back to the base class; unlike the opening dialog, the selection is
  // not changed here.
  return int_model_store_room(*calc, index, values, old_name);
}

TkvRoomDefaults Tf_int_model_placement::room_defaults() const {
  // Without a calculation the defaults come from an empty record.
  const _RARADURU_INT_MODEL_DEFAULTS_ d = calc ? calc->defaults : _RARADURU_INT_MODEL_DEFAULTS_{};
  return {d.free_volume_percent, d.work_zone_level, d.start_illumination, d.ofp_t, d.ofp_nu};
}

Tf_int_model_placement* int_model_placement_dialog(QWidget* owner) {
  return kv_held_dialog<Tf_int_model_placement>(&TkvModelDialogs::f_int_model_placement, owner);
}

/*
 * Carries rooms and openings between the calculation's records and the plain value structs that
 * the dialogs edit. The read functions copy a record out; the store functions add or reset a
 * record, copy the values in, refresh the links and mark the scheme as not built. A negative index
 * means a new record, and the index actually used is returned. A field has to be in both copy
 * lists of its kind, or an edit loses it.
 */
#include "models/integral/u_rudoded_int_dialog.h"

std::vector<TkvDialogRoom> int_model_dialog_rooms(const Raraduru_int_model_calc& calc) {
  std::vector<TkvDialogRoom> rooms;
  rooms.reserve(calc.placement_count());
  for (int32_t i = 0; i < calc.placement_count(); ++i) {
    const auto& r = calc.placements[i];
    rooms.push_back({r.name, r.number, r.floor_level, r.height, r.width, r.length, r.area});
  }
  return rooms;
}

TkvRoomValues int_model_room_values(const _RARADURU_INT_MODEL_PLACEMENT_& r) {
  TkvRoomValues v;
  v.name = r.name;
  v.floor_level = r.floor_level, v.length = r.length, v.width = r.width, v.area = r.area, v.height = r.height;
  v.free_volume_percent = r.free_volume_percent, v.work_zone_level = r.work_zone_level;
  v.platform_height = r.platform_height, v.level_difference = r.level_difference;
  v.start_illumination = r.start_illumination;
  v.vent_in = r.vent_in_consumption_coeff, v.vent_out = r.vent_out_consumption_coeff;
  v.is_old_in_cc_unit = r.is_old_in_cc_unit, v.is_old_out_cc_unit = r.is_old_out_cc_unit;
  v.h_ofp_t = r.h_ofp_t, v.ofp_t = r.ofp_t, v.h_ofp_nu = r.h_ofp_nu, v.ofp_nu = r.ofp_nu;
  return v;
}

// A negative index adds a room; any other must be an existing one, as it is not checked here. For
// example, -1 with three rooms loaded gives the new room's index back, which the caller needs to
// find it.
int32_t int_model_store_room(Raraduru_int_model_calc& calc, int32_t index, const TkvRoomValues& v,
                             const QString& old_name) {
  if (index < 0) {
    index = calc.add_placements(1);
  } else {
    // An existing room is reset before the copy, so a field that the value struct does not carry
    // is left as the reset makes it, not as it was before the edit.
    calc.reset_placement(index);
  }
  auto& r = calc.placements[index];
  r.name = v.name;
  r.floor_level = v.floor_level, r.length = v.length, r.width = v.width, r.area = v.area, r.height = v.height;
  r.free_volume_percent = v.free_volume_percent, r.work_zone_level = v.work_zone_level;
  r.platform_height = v.platform_height, r.level_difference = v.level_difference;
  r.start_illumination = v.start_illumination;
  r.vent_in_consumption_coeff = v.vent_in, r.vent_out_consumption_coeff = v.vent_out;
  r.is_old_in_cc_unit = v.is_old_in_cc_unit, r.is_old_out_cc_unit = v.is_old_out_cc_unit;
  r.h_ofp_t = v.h_ofp_t, r.ofp_t = v.ofp_t, r.h_ofp_nu = v.h_ofp_nu, r.ofp_nu = v.ofp_nu;
  // The links are refreshed before the loop below walks embrasure_links, so that the renaming
  // reaches the openings that belong to this room now.
  calc.update_links();
  // An empty old name skips the renaming, as suits a new room that no opening is named after yet.
  if (!old_name.isEmpty()) {
    for (int32_t opening : calc.placements[index].embrasure_links) {
      // A reference, so the new name is written straight into the opening.
      QString& name = calc.embrasures[opening].name;
      name = kv_rename_room_in_opening(name, old_name, v.name);
    }
  }
  // Size or level may have changed, so the layout must be made again; show_scheme does that when
  // it next runs.
  calc.scheme_built = false;
  return index;
}

TkvOpeningValues int_model_opening_values(const _RARADURU_INT_MODEL_EMBRESURE_& e) {
  TkvOpeningValues v;
  v.name = e.name;
  v.placement1_number = e.placement1_number, v.placement2_number = e.placement2_number;
  v.square = e.square, v.height = e.height, v.width = e.width, v.consumption_coeff = e.consumption_coeff;
  v.close_time = e.close_time, v.opening_temperature = e.opening_temperature, v.level = e.level;
  v.slit_h1 = e.slit_h1, v.slit_h2 = e.slit_h2, v.slit_w1 = e.slit_w1, v.slit_w2 = e.slit_w2;
  return v;
}

// Works like int_model_store_room without a renaming step. The rooms are given by number, not by
// position, so update_links must follow the copy to bring the links in line with them.
int32_t int_model_store_opening(Raraduru_int_model_calc& calc, int32_t index, const TkvOpeningValues& v) {
  if (index < 0) {
    index = calc.add_embrasures(1);
  } else {
    calc.reset_embrasure(index);
  }
  auto& e = calc.embrasures[index];
  e.name = v.name;
  e.placement1_number = v.placement1_number, e.placement2_number = v.placement2_number;
  e.square = v.square, e.height = v.height, e.width = v.width, e.consumption_coeff = v.consumption_coeff;
  e.close_time = v.close_time, e.opening_temperature = v.opening_temperature, e.level = v.level;
  e.slit_h1 = v.slit_h1, e.slit_h2 = v.slit_h2, e.slit_w1 = v.slit_w1, e.slit_w2 = v.slit_w2;
  calc.update_links();
  calc.scheme_built = false;
  return index;
}

/*
 * Connects the shared room dialog to a zone calculation. The base dialog reads a room through
 * read_room, checks its name and returns the edited values to store_room, which also keeps the
 * names of the linked openings in step. The rooms stay in calc, which the caller sets before a
 * show; with no calc the overrides return empty values or do nothing. A single table of member
 * pairs serves both reading and storing.
 */
#include "models/zone/gui/u_f_zon_model_placement.h"

#include <utility>

#include "models/common/gui/kv_helddialog.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace {

const TkvRoomDialogSetup kZonRoomSetup{"f_zon_model_placement", QSize(619, 621), 1159, 1160, 1162, 1161,
                                       1163, 1164, 1165, 1166};

using TZonRoomRecord = _RARADURU_ZON_MODEL_PLACEMENT_;

// The room's numbers as the form's values name them.
const std::pair<double TkvRoomValues::*, double TZonRoomRecord::*> kZonRoomNumbers[] = {
    {&TkvRoomValues::floor_level, &TZonRoomRecord::floor_level},
    {&TkvRoomValues::length, &TZonRoomRecord::length},
    {&TkvRoomValues::width, &TZonRoomRecord::width},
    {&TkvRoomValues::area, &TZonRoomRecord::area},
    {&TkvRoomValues::height, &TZonRoomRecord::height},
    {&TkvRoomValues::free_volume_percent, &TZonRoomRecord::free_volume_percent},
    {&TkvRoomValues::work_zone_level, &TZonRoomRecord::work_zone_level},
    {&TkvRoomValues::platform_height, &TZonRoomRecord::platform_height},
    {&TkvRoomValues::level_difference, &TZonRoomRecord::level_difference},
    {&TkvRoomValues::start_illumination, &TZonRoomRecord::start_illumination},
    {&TkvRoomValues::vent_in, &TZonRoomRecord::vent_in_consumption_coeff},
    {&TkvRoomValues::vent_out, &TZonRoomRecord::vent_out_consumption_coeff},
    {&TkvRoomValues::h_ofp_t, &TZonRoomRecord::h_ofp_t2},
    {&TkvRoomValues::ofp_t, &TZonRoomRecord::ofp_t2},
    {&TkvRoomValues::h_ofp_nu, &TZonRoomRecord::h_ofp_nu},
    {&TkvRoomValues::ofp_nu, &TZonRoomRecord::ofp_nu}};

}  // namespace

Tf_zon_model_placement::Tf_zon_model_placement(QWidget* parent) : TkvRoomDialog(kZonRoomSetup, parent) {}

int32_t Tf_zon_model_placement::room_index() const { return calc ? calc->placement_index : -1; }

void Tf_zon_model_placement::set_room_index(int32_t index) {
  if (calc) calc->placement_index = index;
}

// An index outside the list gives default-made values, so a new room at -1 needs no special case
// here.
TkvRoomValues Tf_zon_model_placement::read_room(int32_t index) const {
  TkvRoomValues v;
  const _RARADURU_ZON_MODEL_PLACEMENT_* room = calc ? calc->placements.at_or_null(index) : nullptr;
  if (!room) return v;
  v.name = room->name;
  // The names differ between the two sides for some pairs, such as ofp_t and ofp_t2, so a new
  // number has to be added to the table and not matched by name.
  for (const auto& [value, field] : kZonRoomNumbers) v.*value = room->*field;
  v.is_old_in_cc_unit = room->is_old_in_cc_unit;
  v.is_old_out_cc_unit = room->is_old_out_cc_unit;
  return v;
}

bool Tf_zon_model_placement::room_name_taken(const QString& name, int32_t except) const {
  return calc && calc->index_of_placement_name(name, except) >= 0;
}

// Stores the form into a new or an existing room and returns the index really used, or -1 with no
// calculation. For a new room that index is the one add_placements gave, not the negative one
// passed in.
int32_t Tf_zon_model_placement::store_room(int32_t index, const TkvRoomValues& v, const QString& old_name) {
  if (!calc) return -1;
  if (index < 0) {
    index = calc->add_placements(1);
  } else {
    // Fields that the form doesn't carry go back to their reset state here instead of keeping old
    // values.
    calc->reset_placement(index);
  }
  // Taken after the room was added, because adding may move the elements of the list.
  _RARADURU_ZON_MODEL_PLACEMENT_& room = calc->placements[index];
  room.name = v.name;
  for (const auto& [value, field] : kZonRoomNumbers) room.*field = v.*value;
  room.is_old_in_cc_unit = v.is_old_in_cc_unit;
  room.is_old_out_cc_unit = v.is_old_out_cc_unit;
  // Must run before the renaming below, which relies on this room's embrasure_refs being up to
  // date.
  calc->relink();
  // Opening names can contain the room's name, so a rename is carried into each opening linked to
  // this room. With an empty old name or an unchanged one there is nothing to replace.
  if (!old_name.isEmpty() && old_name != v.name) {
    for (const int32_t e : calc->placements[index].embrasure_refs) {
      QString& name = calc->embrasures[e].name;
      name = kv_rename_room_in_opening(name, old_name, v.name);
    }
  }
  // The built scheme still shows the room as it was, so it has to be made again.
  calc->scheme_built = false;
  return index;
}

// Only these five values come from the calculation; the other defaults stay as TkvRoomDefaults
// sets them.
TkvRoomDefaults Tf_zon_model_placement::room_defaults() const {
  TkvRoomDefaults d;
  if (!calc) return d;
  d.free_volume_percent = calc->def_free_volume_percent;
  d.work_zone_level = calc->def_work_zone_level;
  d.start_illumination = calc->def_start_illumination;
  d.ofp_t = calc->def_ofp_t2;
  d.ofp_nu = calc->def_ofp_nu;
  return d;
}

Tf_zon_model_placement* zon_model_placement_form(QWidget* owner) {
  return kv_held_dialog<Tf_zon_model_placement>(&TkvModelDialogs::f_zon_model_placement, owner);
}

/*
 * Maps the integral model's records to server columns through field tables and keeps the
 * calculation's arrays consistent as rooms and openings are added, reset, deleted or cleared. A
 * room has a lasting number and a shifting index: openings remember the number, and update_links
 * turns it into the current index, then rebuilds attached openings, groups and counters. Results
 * and events are tied to rooms and openings by id instead. The delete methods relink by
 * themselves; after adding, resetting or clearing, the caller has to run update_links before
 * relying on indices.
 */
#include "models/integral/u_rudoded_int_model.h"

#include <algorithm>

#include "models/common/kv_modelderive.h"
#include "models/common/kv_modellinks.h"

namespace {

using TParamRec = _RARADURU_INT_MODEL_CALC_PARAMETR_;
using TRoomRec = _RARADURU_INT_MODEL_PLACEMENT_;
using TOpeningRec = _RARADURU_INT_MODEL_EMBRESURE_;
constexpr TkvSaveForm kIntId = TkvSaveForm::Id;
constexpr TkvSaveForm kIntQuoted = TkvSaveForm::Quoted;
constexpr TkvSaveForm kIntNone = TkvSaveForm::None;

// "-1" stands for a part with no stamp yet; the video stamp starts empty instead.
void reset_int_stamps(TFileChanges& changes) {
  changes.Calc = changes.Res = changes.Data = changes.Report = QStringLiteral("-1");
  changes.VideoRes.clear();
}

}  // namespace

// The number in each entry is its server column, and it is independent of the entry's place in the
// list: fire_extinguishing_device reads column 8 but stands after column 36. Adding or moving an
// entry therefore means checking both, as the list order is the cache order.
const TkvFieldTable<_RARADURU_INT_MODEL_CALC_PARAMETR_>& int_model_param_fields() {
  using P = TParamRec;
  // Built on the first call and kept for the life of the program, so callers may hold on to the
  // reference. The extra value in the integer entries is what a NULL gives, and it equals the
  // default in the record: -1 for max_calc_time_second, 0 for fire_time_second.
  static const TkvFieldTable<P> table({
      kv_text_field("id", &P::id, 0, kIntId, false),
      kv_text_field("id_parent", &P::id_parent, 1),
      kv_text_field("name", &P::name, 2, kIntQuoted),
      kv_text_field("description", &P::description, 3, kIntQuoted),
      kv_text_field("id_fire_placement", &P::id_fire_placement, 4),
      kv_text_field("id_combustible_substance", &P::id_combustible_substance, 5),
      kv_text_field("after_calc_mode", &P::after_calc_mode, 6),
      kv_text_field("report_format", &P::report_format, 7, kIntQuoted),
      kv_real_field("geom_comb_subst_w", &P::geom_comb_subst_w, 9),
      kv_real_field("geom_comb_subst_l", &P::geom_comb_subst_l, 10),
      kv_real_field("geom_comb_subst_radius", &P::geom_comb_subst_radius, 11),
      kv_real_field("spill_square", &P::spill_square, 12),
      kv_real_field("mass_combust_subst_m2", &P::mass_combust_subst_m2, 13),
      kv_real_field("begin_temperature", &P::begin_temperature, 14),
      kv_real_field("specific_heat_isobaric", &P::specific_heat_isobaric, 15),
      kv_real_field("heat_loss_coeff", &P::heat_loss_coeff, 16),
      kv_real_field("completeness_combustion_coeff", &P::completeness_combustion_coeff, 17),
      kv_real_field("min_oxygen_concentration", &P::min_oxygen_concentration, 18),
      kv_flag_field("is_linear_speed_crop2_10min", &P::is_linear_speed_crop2_10min, 19),
      kv_real_field("count_step", &P::count_step, 20),
      kv_int_field("max_calc_time_second", &P::max_calc_time_second, 21, -1.0),
      kv_real_field("pressure_at_zero", &P::pressure_at_zero, 22),
      kv_real_field("atmospheric_temperature", &P::atmospheric_temperature, 23),
      kv_real_field("forced_ventilation_time", &P::forced_ventilation_time, 24),
      kv_real_field("extraction_ventilation_time", &P::extraction_ventilation_time, 25),
      kv_real_field("critical_temperature", &P::critical_temperature, 26),
      kv_real_field("critical_o2", &P::critical_o2, 27),
      kv_real_field("critical_co2", &P::critical_co2, 28),
      kv_real_field("critical_hcl", &P::critical_hcl, 29),
      kv_real_field("critical_co", &P::critical_co, 30),
      kv_real_field("reflection_coeff", &P::reflection_coeff, 31),
      kv_real_field("visibility_threshold", &P::visibility_threshold, 32),
      kv_real_field("max_smoke_visibility_distance", &P::max_smoke_visibility_distance, 33),
      kv_real_field("adiabat_value", &P::adiabat_value, 34),
      kv_real_field("extraction_vent_delay", &P::extraction_vent_delay, 35),
      kv_real_field("forced_vent_delay", &P::forced_vent_delay, 36),
      kv_flag_field("fire_extinguishing_device", &P::fire_extinguishing_device, 8),
      kv_real_field("q", &P::q, 37),
      kv_real_field("lin_speed", &P::lin_speed, 38),
      kv_real_field("psi_ud", &P::psi_ud, 39),
      kv_real_field("dm", &P::dm, 40),
      kv_real_field("l_o2", &P::l_o2, 41),
      kv_real_field("l_co", &P::l_co, 42),
      kv_real_field("l_co2", &P::l_co2, 43),
      kv_real_field("l_hcl", &P::l_hcl, 44),
      kv_int_field("id_last_status", &P::id_last_status, 45, -1.0, kIntNone),
      kv_int_field("fire_time_second", &P::fire_time_second, 46, 0.0, kIntNone),
      kv_int_field("calc_time_second", &P::calc_time_second, 47, 0.0, kIntNone),
      kv_text_field("name_combustible_substance", &P::name_combustible_substance, 48, kIntNone),
  });
  return table;
}

// A NULL free_volume_percent reads as 80, whereas a new or reset room holds -1. The room's number,
// links, group and scheme box are not columns: they are worked out after reading.
const TkvFieldTable<_RARADURU_INT_MODEL_PLACEMENT_>& int_model_placement_fields() {
  using R = TRoomRec;
  static const TkvFieldTable<R> table({
      kv_text_field("id", &R::id, 0),
      kv_text_field("name", &R::name, 1, kIntQuoted),
      kv_real_field("width", &R::width, 2),
      kv_real_field("height", &R::height, 3),
      kv_real_field("length", &R::length, 4),
      kv_real_field("area", &R::area, 5),
      kv_real_field("free_volume_percent", &R::free_volume_percent, 6, TkvSaveForm::Number, 80.0),
      kv_real_field("floor_level", &R::floor_level, 7),
      kv_real_field("work_zone_level", &R::work_zone_level, 8),
      kv_real_field("platform_height", &R::platform_height, 9),
      kv_real_field("level_difference", &R::level_difference, 10),
      kv_real_field("start_illumination", &R::start_illumination, 11),
      kv_real_field("start_temperature_atmosphere", &R::start_temperature_atmosphere, 12),
      kv_real_field("vent_in_consumption_coeff", &R::vent_in_consumption_coeff, 13),
      kv_real_field("vent_out_consumption_coeff", &R::vent_out_consumption_coeff, 14),
      kv_real_field("h_ofp_t", &R::h_ofp_t, 15),
      kv_real_field("ofp_t", &R::ofp_t, 16),
      kv_real_field("h_ofp_nu", &R::h_ofp_nu, 17),
      kv_real_field("ofp_nu", &R::ofp_nu, 18),
      kv_flag_field("is_old_in_cc_unit", &R::is_old_in_cc_unit, 19),
      kv_flag_field("is_old_out_cc_unit", &R::is_old_out_cc_unit, 20),
  });
  return table;
}

// Only the room ids are columns. load_inputs derives the room numbers from them, and update_links
// derives the indices from the numbers.
const TkvFieldTable<_RARADURU_INT_MODEL_EMBRESURE_>& int_model_embrasure_fields() {
  using E = TOpeningRec;
  static const TkvFieldTable<E> table({
      kv_text_field("id", &E::id, 0),
      kv_text_field("name", &E::name, 1, kIntQuoted),
      kv_text_field("id_placement1", &E::id_placement1, 2),
      kv_text_field("id_placement2", &E::id_placement2, 3),
      kv_real_field("square", &E::square, 4),
      kv_real_field("height", &E::height, 5),
      kv_real_field("width", &E::width, 6),
      kv_real_field("level", &E::level, 7),
      kv_real_field("consumption_coeff", &E::consumption_coeff, 8),
      kv_real_field("opening_temperature", &E::opening_temperature, 9),
      kv_real_field("close_time", &E::close_time, 10),
      kv_real_field("slit_h1", &E::slit_h1, 11),
      kv_real_field("slit_h2", &E::slit_h2, 12),
      kv_real_field("slit_w1", &E::slit_w1, 13),
      kv_real_field("slit_w2", &E::slit_w2, 14),
      kv_int_field("scheme_link", &E::scheme_link, 15, -1.0, kIntNone, false),
  });
  return table;
}

// Only the raw result columns are here, none with a save form. The factor's name and kind, the
// evacuation time and the room-minimum flag are filled later by derive_data_res.
const TkvFieldTable<_RARADURU_INT_MODEL_DATA_RES_>& int_model_data_res_fields() {
  using D = _RARADURU_INT_MODEL_DATA_RES_;
  static const TkvFieldTable<D> table({
      kv_text_field("id", &D::id, 0, kIntNone),
      kv_text_field("id_placement", &D::id_placement, 1, kIntNone),
      kv_text_field("dff_name", &D::dff_name, 2, kIntNone),
      kv_real_field("fire_time_sec", &D::fire_time_sec, 3, kIntNone),
      kv_real_field("danger_factor_value", &D::danger_factor_value, 4, kIntNone),
  });
  return table;
}

// The event's name and its room and opening indices are not columns; the indices are looked up
// from the two ids here.
const TkvFieldTable<_RARADURU_INT_MODEL_EVENT>& int_model_event_fields() {
  using V = _RARADURU_INT_MODEL_EVENT;
  static const TkvFieldTable<V> table({
      kv_text_field("id", &V::id, 0, kIntNone),
      kv_text_field("id_embrasure", &V::id_embrasure, 1, kIntNone),
      kv_text_field("id_placement", &V::id_placement, 2, kIntNone),
      kv_int_field("id_type_event", &V::id_type_event, 3, -1.0, kIntNone),
      kv_real_field("firetime_second", &V::firetime_second, 4, kIntNone),
  });
  return table;
}

// A step does not name its room: it belongs to the room whose data array holds it. A temperature
// column of 293.15 ends up as 20 °C in the record.
const TkvFieldTable<_RARADURU_INT_MODEL_DATA_>& int_model_data_fields() {
  using D = _RARADURU_INT_MODEL_DATA_;
  // temperature comes in kelvin: its reader subtracts 273.15
  static const TkvFieldTable<D> table({
      kv_int_field("fire_time_second", &D::fire_time_second, 0, 0.0, kIntNone),
      kv_real_field("temperature", &D::temperature, 1, kIntNone),
      kv_real_field("o2", &D::o2, 2, kIntNone),
      kv_real_field("co2", &D::co2, 3, kIntNone),
      kv_real_field("hcl", &D::hcl, 4, kIntNone),
      kv_real_field("dm", &D::dm, 5, kIntNone),
      kv_real_field("co", &D::co, 6, kIntNone),
      kv_flag_field("data_flag", &D::data_flag, 7, kIntNone, false),
      kv_text_field("data_text", &D::data_text, 8, kIntNone, false),
  });
  return table;
}

// The three stamp sets start alike: what the object holds, what the server has and what the cache
// files have.
Raraduru_int_model_calc::Raraduru_int_model_calc() {
  reset_int_stamps(loaded_changes);
  reset_int_stamps(server_changes);
  reset_int_stamps(cache_changes);
}

Raraduru_int_model_calc::~Raraduru_int_model_calc() = default;

// next_placement_number is left alone, so later rooms do not take over the numbers of the removed
// ones. Openings, results and events keep their old indices until they are cleared too or
// update_links runs.
void Raraduru_int_model_calc::clear_placements() {
  placements.clear();
  placement_index = -1;
  last_group = 0;
}

// Drops one room's time series and keeps the room; an index out of range does nothing.
void Raraduru_int_model_calc::clear_placement_data(int32_t index) {
  if (TRoomRec* room = placements.at_or_null(index)) room->data.clear();
}

// The rooms' embrasure_links still name the removed openings until update_links rebuilds them.
void Raraduru_int_model_calc::clear_embrasures() {
  embrasures.clear();
  embrasure_index = -1;
}

void Raraduru_int_model_calc::clear_errors() {
  errors.clear();
  error_index = -1;
  // 2 is the starting level; add_errors can only raise it, so this reset is what brings it down
  // again.
  error_level = 2;
}

void Raraduru_int_model_calc::clear_data_res() { data_res.clear(); }

void Raraduru_int_model_calc::clear_events() { events.clear(); }

void Raraduru_int_model_calc::clear_reports() {
  reports.clear();
  report_index = -1;
}

// With the level at 2, adding at 3 makes it 3, and a later add at 2 leaves it at 3. The current
// message selection is dropped.
int32_t Raraduru_int_model_calc::add_errors(int32_t n, int32_t level) {
  const int32_t first = errors.add(n);
  error_level = std::max(error_level, level);
  error_index = -1;
  return first;
}

// except_index leaves one room out, so a room can be checked for a namesake without finding
// itself.
int32_t Raraduru_int_model_calc::find_placement_by_name(const QString& name, int32_t except_index) const {
  return kv_index_of(placements, &TRoomRec::name, name, except_index);
}

int32_t Raraduru_int_model_calc::find_placement_by_id(const QString& id) const {
  return kv_index_of(placements, &TRoomRec::id, id);
}

// Number and index differ once a room has been deleted: of rooms 0, 1 and 2, removing the first
// leaves number 2 at index 1.
int32_t Raraduru_int_model_calc::find_placement_by_number(int32_t number) const {
  return kv_index_of_number(placements, &TRoomRec::number, number);
}

int32_t Raraduru_int_model_calc::find_embrasure_by_name(const QString& name, int32_t except_index) const {
  return kv_index_of(embrasures, &TOpeningRec::name, name, except_index);
}

int32_t Raraduru_int_model_calc::find_embrasure_by_id(const QString& id) const {
  return kv_index_of(embrasures, &TOpeningRec::id, id);
}

// The search begins at start, so a caller can go on past an earlier hit when several openings
// share a link.
int32_t Raraduru_int_model_calc::find_embrasure_by_scheme_link(int32_t link, int32_t start) const {
  return kv_index_of_from(embrasures, &TOpeningRec::scheme_link, link, start);
}

// Numbers come from a running counter and are not reused: after rooms 0, 1 and 2 with room 1
// deleted, the next one gets 3. A reused number would attach openings that still hold it to the
// new room.
int32_t Raraduru_int_model_calc::add_placements(int32_t n) {
  const int32_t first = placements.add(n);
  for (int32_t i = first; i < placements.count(); ++i) {
    reset_placement(i);
    placements[i].number = next_placement_number++;
  }
  return first;
}

// An index out of range does nothing. Openings go first, while the room's list of them is still
// valid.
void Raraduru_int_model_calc::delete_placement(int32_t index) {
  if (!placements.valid(index)) return;
  // The list is read afresh on each turn because delete_embrasure relinks and so replaces it. With
  // openings 1 and 3 attached, deleting 1 shifts 3 down to 2, the list becomes {2}, and the next
  // turn empties it.
  while (!placements[index].embrasure_links.empty()) {
    const int32_t opening = placements[index].embrasure_links.front();
    const int32_t before = embrasure_count();
    delete_embrasure(opening);
    // An invalid index in the list would delete nothing, and without this exit the loop would not
    // end.
    if (embrasure_count() == before) break;  // a list out of step with the openings
  }
  placements.remove(index);
  // Needed again after the room itself is gone: the rooms behind it have moved down by one, so an
  // opening that pointed at index 3 must now point at 2.
  update_links();
  scheme_build();
  scheme_legend();
}

// Clears the name and the entered values. The id, number, unit flags, time series and links stay,
// so openings attached to the room remain attached.
void Raraduru_int_model_calc::reset_placement(int32_t index) {
  TRoomRec* room = placements.at_or_null(index);
  if (!room) return;
  room->name.clear();
  // Resets through a list of member pointers; a double field added to the record must be added
  // here too, or it keeps its old value after a reset.
  for (double TRoomRec::*f :
       {&TRoomRec::width, &TRoomRec::height, &TRoomRec::length, &TRoomRec::area, &TRoomRec::floor_level,
        &TRoomRec::work_zone_level, &TRoomRec::platform_height, &TRoomRec::level_difference,
        &TRoomRec::start_illumination, &TRoomRec::start_temperature_atmosphere, &TRoomRec::vent_in_consumption_coeff,
        &TRoomRec::vent_out_consumption_coeff, &TRoomRec::h_ofp_t, &TRoomRec::ofp_t, &TRoomRec::h_ofp_nu,
        &TRoomRec::ofp_nu})
    room->*f = legacy_null_double;
  // The unset mark of this field is -1, not legacy_null_double, as in the record's default.
  room->free_volume_percent = -1.0;
}

// New openings start without rooms. The caller sets the room numbers and then runs update_links,
// which fills the indices.
int32_t Raraduru_int_model_calc::add_embrasures(int32_t n) {
  const int32_t first = embrasures.add(n);
  for (int32_t i = first; i < embrasures.count(); ++i) reset_embrasure(i);
  return first;
}

void Raraduru_int_model_calc::delete_embrasure(int32_t index) {
  if (!embrasures.valid(index)) return;
  embrasures.remove(index);
  // Later openings have moved down by one, so the rooms' lists and the events' opening indices
  // must be rebuilt.
  update_links();
}

// The opening's id, its two room ids and scheme_link are kept.
void Raraduru_int_model_calc::reset_embrasure(int32_t index) {
  TOpeningRec* opening = embrasures.at_or_null(index);
  if (!opening) return;
  opening->name.clear();
  for (double TOpeningRec::*f :
       {&TOpeningRec::square, &TOpeningRec::height, &TOpeningRec::width, &TOpeningRec::level,
        &TOpeningRec::opening_temperature, &TOpeningRec::close_time, &TOpeningRec::slit_h1, &TOpeningRec::slit_h2,
        &TOpeningRec::slit_w1, &TOpeningRec::slit_w2})
    opening->*f = legacy_null_double;
  opening->consumption_coeff = -1.0;
  opening->placement1 = opening->placement2 = -1;
  // The numbers must be cleared along with the indices: update_links works from the numbers and
  // would otherwise restore the old rooms.
  opening->placement1_number = opening->placement2_number = -1;
}

// Rebuilds what follows from the arrays, starting from zero, so it can be repeated at any time
// with the same result. It reads the openings' room numbers, not their room ids, so a change made
// only to an id has no effect here.
void Raraduru_int_model_calc::update_links() {
  TParamRec& p = params;
  p.supply_vent_count = p.exhaust_vent_count = p.heat_detector_count = p.smoke_detector_count = 0;
  for (const TRoomRec& room : placements) {
    if (room.vent_in_consumption_coeff > 0) ++p.supply_vent_count;
    if (room.vent_out_consumption_coeff > 0) ++p.exhaust_vent_count;
    // The threshold is in °C, so the test is against absolute zero: a setting of 0 or -10 counts
    // as a detector, which a test for a positive value would miss.
    if (room.ofp_t > -273.15) ++p.heat_detector_count;
    if (room.ofp_nu > 0) ++p.smoke_detector_count;
  }
  const TkvNumberIndex by_number(placements, &TRoomRec::number);
  // One entry per opening at the same position, so the attached lists that come back hold opening
  // indices.
  std::vector<TkvOpeningRooms> sides(static_cast<size_t>(embrasure_count()));
  for (int32_t e = 0; e < embrasure_count(); ++e) {
    TOpeningRec& opening = embrasures[e];
    // A number that belongs to no room leaves the opening without one on that side.
    opening.placement1 = kv_find_number(by_number, opening.placement1_number);
    opening.placement2 = kv_find_number(by_number, opening.placement2_number);
    sides[static_cast<size_t>(e)] = {opening.placement1, opening.placement2};
  }
  TkvRoomLinks links = kv_link_rooms(placement_count(), sides);
  for (int32_t i = 0; i < placement_count(); ++i) {
    // links is local and not read again for this room, so its list can be moved instead of copied.
    placements[i].embrasure_links = std::move(links.attached[static_cast<size_t>(i)]);
    placements[i].group = links.group[static_cast<size_t>(i)];
  }
  // Highest group number, counting from 0: three groups give 2. Without rooms the count is 0, and
  // the lower bound keeps the result at 0 instead of -1.
  last_group = std::max(0, links.group_count - 1);
  // Deleting a room or opening shifts indices in results and events as well, so they are looked up
  // again here.
  link_results();
}

// Results and events name their room and opening by id; the indices follow the arrays.
void Raraduru_int_model_calc::link_results() {
  // Spares building both id indexes when there is nothing to link.
  if (data_res.empty() && events.empty()) return;
  const TkvIdIndex rooms(placements, &TRoomRec::id);
  const TkvIdIndex openings(embrasures, &TOpeningRec::id);
  // An empty id is not looked up, since it could match a new room or opening that has no id yet.
  const auto find = [](const TkvIdIndex& index, const QString& id) { return id.isEmpty() ? -1 : index.find(id); };
  for (_RARADURU_INT_MODEL_DATA_RES_& row : data_res) row.placement = find(rooms, row.id_placement);
  // The two lookups are independent: an event may have a room, an opening, both or neither, with
  // -1 for what is not found.
  for (_RARADURU_INT_MODEL_EVENT& event : events) {
    event.placement = find(rooms, event.id_placement);
    event.embrasure = find(openings, event.id_embrasure);
  }
}

// Hands the shared hazard code the members it should read and write. It changes both arrays: the
// result rows get their derived values, and the rooms get min_fire_time_sec.
void Raraduru_int_model_calc::derive_data_res() {
  using D = _RARADURU_INT_MODEL_DATA_RES_;
  // Filled by position, and several members share a type, so swapping two of them, such as
  // fire_time_sec and evacuation_time, would still compile. It holds only member pointers, no data
  // of a calculation, so one static copy serves all objects.
  static const TkvHazardMembers<D, TRoomRec> members{
      &D::id_placement,    &D::dff_name,    &D::fire_time_sec,      &D::danger_factor_name, &D::placement,
      &D::evacuation_time, &D::is_room_min, &D::danger_factor_kind, &TRoomRec::id,          &TRoomRec::min_fire_time_sec};
  kv_derive_hazards(data_res, placements, members);
}

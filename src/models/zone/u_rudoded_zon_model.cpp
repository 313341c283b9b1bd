/*
 * Keeps the records of one zone calculation consistent while rooms, openings, results and events
 * are added, reset, looked up or removed, and describes the record fields in static tables for
 * generic code. A room has a lasting number besides its index, which shifts when an earlier room
 * is deleted. Openings remember room numbers, and relink turns these into current indices, then
 * renews everything that depends on them: opening lists, groups, counters and the indices in
 * results and events. The two delete methods relink and rebuild the scheme themselves; after an
 * add, reset or clear the caller has to relink.
 */
#include "models/zone/u_rudoded_zon_model.h"

#include "calc/kv_calcstatus.h"
#include "models/common/kv_modelderive.h"
#include "models/common/kv_modellinks.h"

using Param = _RARADURU_ZON_MODEL_CALC_PARAMETR_;
using Room = _RARADURU_ZON_MODEL_PLACEMENT_;
using Opening = _RARADURU_ZON_MODEL_EMBRESURE_;
using Hazard = _RARADURU_ZON_MODEL_DATA_RES_;
using Event = _RARADURU_ZON_MODEL_EVENT;
using Second = _RARADURU_ZON_MODEL_DATA_;
using Order = _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS;

// Field tables: the records' field order; the cache order is the cache file's.

const TkvFieldTable<Param>& Param::fields() {
  using S = TkvSaveForm;
  // Built on the first call and shared afterwards, so a returned reference stays valid for the
  // rest of the program. The number after the member pointer is the cache order, here 0 to 50
  // without gap or repeat; moving a field to another position changes the layout of the cache
  // file. The last six fields have -1, and relink recounts four of them. report_format_record has
  // no row, because its content travels as text in report_format.
  static const TkvFieldTable<Param> table({
      kv_text_field<Param>("id", &Param::id, 0),
      kv_text_field<Param>("id_parent", &Param::id_parent, 1),
      kv_text_field<Param>("name", &Param::name, 2, S::Quoted),
      kv_text_field<Param>("description", &Param::description, 3, S::Quoted),
      kv_text_field<Param>("id_fire_placement", &Param::id_fire_placement, 4),
      kv_text_field<Param>("id_combustible_substance", &Param::id_combustible_substance, 5),
      kv_text_field<Param>("after_calc_mode", &Param::after_calc_mode, 6),
      kv_text_field<Param>("report_format", &Param::report_format, 7, S::Quoted),
      kv_flag_field<Param>("fire_extinguishing_device", &Param::fire_extinguishing_device, 8),
      kv_real_field<Param>("geom_comb_subst_w", &Param::geom_comb_subst_w, 9),
      kv_real_field<Param>("geom_comb_subst_l", &Param::geom_comb_subst_l, 10),
      kv_real_field<Param>("geom_comb_subst_radius", &Param::geom_comb_subst_radius, 11),
      kv_real_field<Param>("spill_square", &Param::spill_square, 12),
      kv_real_field<Param>("mass_combust_subst_m2", &Param::mass_combust_subst_m2, 13),
      kv_real_field<Param>("begin_temperature", &Param::begin_temperature, 14),
      kv_real_field<Param>("specific_heat_isobaric", &Param::specific_heat_isobaric, 15),
      kv_real_field<Param>("heat_loss_coeff", &Param::heat_loss_coeff, 16),
      kv_real_field<Param>("completeness_combustion_coeff", &Param::completeness_combustion_coeff, 17),
      kv_real_field<Param>("min_oxygen_concentration", &Param::min_oxygen_concentration, 18),
      kv_flag_field<Param>("is_linear_speed_crop2_10min", &Param::is_linear_speed_crop2_10min, 19),
      kv_real_field<Param>("count_step", &Param::count_step, 20),
      kv_int_field<Param>("max_calc_time_second", &Param::max_calc_time_second, 21, -1),
      kv_real_field<Param>("pressure_at_zero", &Param::pressure_at_zero, 22),
      kv_real_field<Param>("atmospheric_temperature", &Param::atmospheric_temperature, 23),
      kv_real_field<Param>("forced_ventilation_time", &Param::forced_ventilation_time, 24),
      kv_real_field<Param>("extraction_ventilation_time", &Param::extraction_ventilation_time, 25),
      kv_real_field<Param>("critical_temperature", &Param::critical_temperature, 26),
      kv_real_field<Param>("critical_o2", &Param::critical_o2, 27),
      kv_real_field<Param>("critical_co2", &Param::critical_co2, 28),
      kv_real_field<Param>("critical_hcl", &Param::critical_hcl, 29),
      kv_real_field<Param>("critical_co", &Param::critical_co, 30),
      kv_real_field<Param>("reflection_coeff", &Param::reflection_coeff, 31),
      kv_real_field<Param>("visibility_threshold", &Param::visibility_threshold, 32),
      kv_real_field<Param>("max_smoke_visibility_distance", &Param::max_smoke_visibility_distance, 33),
      kv_real_field<Param>("flame_height", &Param::flame_height, 34),
      kv_real_field<Param>("absorption_part", &Param::absorption_part, 35),
      kv_real_field<Param>("adiabat_value", &Param::adiabat_value, 36),
      kv_real_field<Param>("extraction_vent_delay", &Param::extraction_vent_delay, 37),
      kv_real_field<Param>("forced_vent_delay", &Param::forced_vent_delay, 38),
      kv_real_field<Param>("q", &Param::q, 39),
      kv_real_field<Param>("lin_speed", &Param::lin_speed, 40),
      kv_real_field<Param>("psi_ud", &Param::psi_ud, 41),
      kv_real_field<Param>("dm", &Param::dm, 42),
      kv_real_field<Param>("l_o2", &Param::l_o2, 43),
      kv_real_field<Param>("l_co", &Param::l_co, 44),
      kv_real_field<Param>("l_co2", &Param::l_co2, 45),
      kv_real_field<Param>("l_hcl", &Param::l_hcl, 46),
      kv_int_field<Param>("id_last_status", &Param::id_last_status, 47, -1, S::None),
      kv_int_field<Param>("fire_time_second", &Param::fire_time_second, 48, 0, S::None),
      kv_int_field<Param>("calc_time_second", &Param::calc_time_second, 49, 0, S::None),
      kv_text_field<Param>("name_combustible_substance", &Param::name_combustible_substance, 50, S::None),
      kv_int_field<Param>("fire_placement_number", &Param::fire_placement_number, -1, -1, S::None, false),
      kv_int_field<Param>("combustible_substance_index", &Param::combustible_substance_index, -1, -1, S::None, false),
      kv_int_field<Param>("count_vent_in", &Param::count_vent_in, -1, 0, S::None, false),
      kv_int_field<Param>("count_vent_out", &Param::count_vent_out, -1, 0, S::None, false),
      kv_int_field<Param>("count_heat_detector", &Param::count_heat_detector, -1, 0, S::None, false),
      kv_int_field<Param>("count_smoke_detector", &Param::count_smoke_detector, -1, 0, S::None, false),
  });
  return table;
}

// Identity and geometry take positions 0 to 20. The rows with -1 hold values that belong to the
// running session: number comes from add_placements, group_number from relink. The series in data
// and the list embrasure_refs are vectors and have no row.
const TkvFieldTable<Room>& Room::fields() {
  using S = TkvSaveForm;
  // The 80 on free_volume_percent stands where min_fire_time passes legacy_null_double. It equals
  // def_free_volume_percent, whereas a new or reset room holds -1 in that member, so the two
  // values must not be taken for each other.
  static const TkvFieldTable<Room> table({
      kv_text_field<Room>("id", &Room::id, 0),
      kv_text_field<Room>("name", &Room::name, 1, S::Quoted),
      kv_real_field<Room>("width", &Room::width, 2),
      kv_real_field<Room>("height", &Room::height, 3),
      kv_real_field<Room>("length", &Room::length, 4),
      kv_real_field<Room>("area", &Room::area, 5),
      kv_real_field<Room>("free_volume_percent", &Room::free_volume_percent, 6, S::Number, 80),
      kv_real_field<Room>("floor_level", &Room::floor_level, 7),
      kv_real_field<Room>("work_zone_level", &Room::work_zone_level, 8),
      kv_real_field<Room>("platform_height", &Room::platform_height, 9),
      kv_real_field<Room>("level_difference", &Room::level_difference, 10),
      kv_real_field<Room>("start_illumination", &Room::start_illumination, 11),
      kv_real_field<Room>("start_temperature_atmosphere", &Room::start_temperature_atmosphere, 12),
      kv_real_field<Room>("vent_in_consumption_coeff", &Room::vent_in_consumption_coeff, 13),
      kv_real_field<Room>("vent_out_consumption_coeff", &Room::vent_out_consumption_coeff, 14),
      kv_real_field<Room>("h_ofp_t2", &Room::h_ofp_t2, 15),
      kv_real_field<Room>("ofp_t2", &Room::ofp_t2, 16),
      kv_real_field<Room>("h_ofp_nu", &Room::h_ofp_nu, 17),
      kv_real_field<Room>("ofp_nu", &Room::ofp_nu, 18),
      kv_flag_field<Room>("is_old_in_cc_unit", &Room::is_old_in_cc_unit, 19),
      kv_flag_field<Room>("is_old_out_cc_unit", &Room::is_old_out_cc_unit, 20),
      kv_int_field<Room>("number", &Room::number, -1, -1, S::None, false),
      kv_real_field<Room>("min_fire_time", &Room::min_fire_time, -1, S::None, legacy_null_double, false),
      kv_int_field<Room>("group_number", &Room::group_number, -1, 0, S::None, false),
      kv_int_field<Room>("draw_node", &Room::draw_node, -1, -1, S::None, false),
  });
  return table;
}

// The rooms of an opening are in the cache order by id (positions 2 and 3), not by index or
// number. Rooms get fresh numbers from add_placements, so a stored number would not match the room
// after the next load. link_index is the one row of the last five that has a position, 15.
const TkvFieldTable<Opening>& Opening::fields() {
  using S = TkvSaveForm;
  static const TkvFieldTable<Opening> table({
      kv_text_field<Opening>("id", &Opening::id, 0),
      kv_text_field<Opening>("name", &Opening::name, 1, S::Quoted),
      kv_text_field<Opening>("id_placement1", &Opening::id_placement1, 2),
      kv_text_field<Opening>("id_placement2", &Opening::id_placement2, 3),
      kv_real_field<Opening>("square", &Opening::square, 4),
      kv_real_field<Opening>("height", &Opening::height, 5),
      kv_real_field<Opening>("width", &Opening::width, 6),
      kv_real_field<Opening>("level", &Opening::level, 7),
      kv_real_field<Opening>("consumption_coeff", &Opening::consumption_coeff, 8),
      kv_real_field<Opening>("opening_temperature", &Opening::opening_temperature, 9),
      kv_real_field<Opening>("close_time", &Opening::close_time, 10),
      kv_real_field<Opening>("slit_h1", &Opening::slit_h1, 11),
      kv_real_field<Opening>("slit_h2", &Opening::slit_h2, 12),
      kv_real_field<Opening>("slit_w1", &Opening::slit_w1, 13),
      kv_real_field<Opening>("slit_w2", &Opening::slit_w2, 14),
      kv_int_field<Opening>("placement1", &Opening::placement1, -1, -1, S::None, false),
      kv_int_field<Opening>("placement2", &Opening::placement2, -1, -1, S::None, false),
      kv_int_field<Opening>("placement1_number", &Opening::placement1_number, -1, -1, S::None, false),
      kv_int_field<Opening>("placement2_number", &Opening::placement2_number, -1, -1, S::None, false),
      kv_int_field<Opening>("link_index", &Opening::link_index, 15, -1, S::None, false),
  });
  return table;
}

// Every row uses S::None. The five rows with -1 are the members that hazard_members hands to
// kv_derive_hazards next to the three source fields id_placement, dff_name and fire_time_sec, so
// they can be derived again once results and rooms are present.
const TkvFieldTable<Hazard>& Hazard::fields() {
  using S = TkvSaveForm;
  static const TkvFieldTable<Hazard> table({
      kv_text_field<Hazard>("id", &Hazard::id, 0, S::None),
      kv_text_field<Hazard>("id_placement", &Hazard::id_placement, 1, S::None),
      kv_text_field<Hazard>("dff_name", &Hazard::dff_name, 2, S::None),
      kv_real_field<Hazard>("fire_time_sec", &Hazard::fire_time_sec, 3, S::None),
      kv_real_field<Hazard>("danger_factor_value", &Hazard::danger_factor_value, 4, S::None),
      kv_text_field<Hazard>("caption", &Hazard::caption, -1, S::None, false),
      kv_int_field<Hazard>("placement", &Hazard::placement, -1, -1, S::None, false),
      kv_real_field<Hazard>("evacuation_time", &Hazard::evacuation_time, -1, S::None, legacy_null_double, false),
      kv_flag_field<Hazard>("is_first", &Hazard::is_first, -1, S::None, false),
      kv_int_field<Hazard>("kind", &Hazard::kind, -1, -1, S::None, false),
  });
  return table;
}

// An event is tied to its opening and room by id; the caption and the two indices have no cache
// position because they depend on the arrays in memory. derive_event works on all three, and
// relink renews just the indices.
const TkvFieldTable<Event>& Event::fields() {
  using S = TkvSaveForm;
  static const TkvFieldTable<Event> table({
      kv_text_field<Event>("id", &Event::id, 0, S::None),
      kv_text_field<Event>("id_embrasure", &Event::id_embrasure, 1, S::None),
      kv_text_field<Event>("id_placement", &Event::id_placement, 2, S::None),
      kv_int_field<Event>("id_type_event", &Event::id_type_event, 3, -1, S::None),
      kv_real_field<Event>("firetime_second", &Event::firetime_second, 4, S::None),
      kv_text_field<Event>("caption", &Event::caption, -1, S::None, false),
      kv_int_field<Event>("embrasure", &Event::embrasure, -1, -1, S::None, false),
      kv_int_field<Event>("placement", &Event::placement, -1, -1, S::None, false),
  });
  return table;
}

// The record names no room: a second belongs to the room whose data vector holds it. Unlike the
// derived rows of the other tables, is_critical and critical_kinds do have cache positions, 8 and
// 9.
const TkvFieldTable<Second>& Second::fields() {
  using S = TkvSaveForm;
  static const TkvFieldTable<Second> table({
      kv_int_field<Second>("fire_time_second", &Second::fire_time_second, 0, 0, S::None),
      kv_real_field<Second>("temperature", &Second::temperature, 1, S::None),
      kv_real_field<Second>("o2", &Second::o2, 2, S::None),
      kv_real_field<Second>("co2", &Second::co2, 3, S::None),
      kv_real_field<Second>("hcl", &Second::hcl, 4, S::None),
      kv_real_field<Second>("dm", &Second::dm, 5, S::None),
      kv_real_field<Second>("co", &Second::co, 6, S::None),
      kv_real_field<Second>("zd", &Second::zd, 7, S::None),
      kv_flag_field<Second>("is_critical", &Second::is_critical, 8, S::None, false),
      kv_text_field<Second>("critical_kinds", &Second::critical_kinds, 9, S::None, false),
  });
  return table;
}

// Just id, data and send_email have a save form; the remaining rows, such as status, size and file
// name, use S::None. The format record has no row, so code that walks this table does not see it.
const TkvFieldTable<Order>& Order::fields() {
  using S = TkvSaveForm;
  static const TkvFieldTable<Order> table({
      kv_text_field<Order>("id", &Order::id, 0),
      kv_text_field<Order>("data", &Order::data, 1, S::Quoted),
      kv_text_field<Order>("status", &Order::status, 2, S::None),
      kv_text_field<Order>("filename", &Order::filename, 3, S::None),
      kv_text_field<Order>("filepath", &Order::filepath, 4, S::None),
      kv_flag_field<Order>("send_email", &Order::send_email, 5),
      kv_int_field<Order>("size", &Order::size, 6, -1, S::None),
      kv_int_field<Order>("generation_time", &Order::generation_time, 7, -1, S::None),
      kv_text_field<Order>("oper_date", &Order::oper_date, 8, S::None),
      kv_text_field<Order>("status_text", &Order::status_text, -1, S::None, false),
  });
  return table;
}

namespace {

// Tells the shared hazard code which members to use, by position. Several of them are QString
// members of the same record, so swapping two, for example id_placement and caption, would still
// compile and silently mix up the fields. Room::min_fire_time is included, which ties the
// derivation to the rooms as well as to the results.
const TkvHazardMembers<Hazard, Room> hazard_members{
    &Hazard::id_placement, &Hazard::dff_name, &Hazard::fire_time_sec, &Hazard::caption, &Hazard::placement,
    &Hazard::evacuation_time, &Hazard::is_first, &Hazard::kind, &Room::id, &Room::min_fire_time};

// Positional like hazard_members: the two ids come before the type, and embrasure before
// placement, while the closing pair has the room's id before the opening's.
const TkvEventMembers<Event, Room, Opening> event_members{
    &Event::id_embrasure, &Event::id_placement, &Event::id_type_event, &Event::caption,
    &Event::embrasure, &Event::placement, &Room::id, &Opening::id};

}  // namespace

Raraduru_zon_model_calc::Raraduru_zon_model_calc() {
  // The text -1 marks a part as having no stamp yet, and the three arrays start out equal in their
  // first four entries.
  loaded_stamp.fill(QStringLiteral("-1"));
  cache_stamp.fill(QStringLiteral("-1"));
  // server_stamp has five entries but the loop stops at four, so the fifth stays an empty string.
  // It is never compared, and the cast only satisfies the array's unsigned index.
  for (int i = 0; i < 4; ++i) server_stamp[static_cast<size_t>(i)] = QStringLiteral("-1");
}

// db and substances are not owned, so destroying the calculation leaves both objects alive.
Raraduru_zon_model_calc::~Raraduru_zon_model_calc() = default;

// next_placement_number is kept on purpose of identity: after rooms 0, 1 and 2 are cleared, the
// next room gets 3, so an opening that still remembers number 1 cannot attach itself to an
// unrelated new room. Openings, results and events hold their old room indices until relink runs.
void Raraduru_zon_model_calc::clear_placements() {
  placements.clear();
  placement_index = -1;
  extra_group_count = 0;
}

// Empties the time series and leaves the room itself, its number and its links in place. An index
// outside the list is ignored.
void Raraduru_zon_model_calc::clear_placement_data(int32_t index) {
  if (Room* room = placements.at_or_null(index)) room->data.clear();
}

// The rooms' embrasure_refs and the indices in events still point into the old list until relink
// runs.
void Raraduru_zon_model_calc::clear_embrasures() {
  embrasures.clear();
  embrasure_index = -1;
}

// The level has to go back to 0 here, since add_errors can only raise it.
void Raraduru_zon_model_calc::clear_errors() {
  errors.clear();
  error_index = -1;
  error_level = 0;
}

// The rooms' min_fire_time values are not touched by this; they belong to the derivation that
// derive_data_res and relink run.
void Raraduru_zon_model_calc::clear_data_res() { data_res.clear(); }

void Raraduru_zon_model_calc::clear_events() { events.clear(); }

void Raraduru_zon_model_calc::clear_report_orders() {
  report_orders.clear();
  report_order_index = -1;
}

int32_t Raraduru_zon_model_calc::index_of_placement_id(const QString& id) const {
  return kv_index_of(placements, &Room::id, id);
}

int32_t Raraduru_zon_model_calc::index_of_placement_name(const QString& name, int32_t excluded) const {
  return kv_index_of(placements, &Room::name, name, excluded);
}

// A number is not an index. After the first of rooms 0, 1 and 2 is deleted, number 2 is found at
// index 1.
int32_t Raraduru_zon_model_calc::index_of_placement_number(int32_t number) const {
  return kv_index_of_number(placements, &Room::number, number);
}

int32_t Raraduru_zon_model_calc::index_of_embrasure_id(const QString& id) const {
  return kv_index_of(embrasures, &Opening::id, id);
}

int32_t Raraduru_zon_model_calc::index_of_embrasure_name(const QString& name, int32_t excluded) const {
  return kv_index_of(embrasures, &Opening::name, name, excluded);
}

int32_t Raraduru_zon_model_calc::index_of_embrasure_link(int32_t link_index, int32_t start) const {
  return kv_index_of_from(embrasures, &Opening::link_index, link_index, start);
}

// Gives each new room the next unused number and returns the index of the first one. With three
// rooms present, next_placement_number at 5 and n = 2, the rooms at indices 3 and 4 get numbers 5
// and 6, the counter ends at 7 and the result is 3.
int32_t Raraduru_zon_model_calc::add_placements(int32_t n) {
  const int32_t first = placements.add(n);
  // Starts at the first new room so that existing rooms keep their numbers; renumbering them would
  // cut them off from the openings that remember those numbers.
  for (int32_t i = first; i < placements.count(); ++i) placements[i].number = next_placement_number++;
  return first;
}

// Blanks the entered values but keeps id, number, series, opening references, group and the two
// is_old flags, so the room stays linked. The ventilation and detector counts in param still
// reflect the old values until relink runs.
void Raraduru_zon_model_calc::reset_placement(int32_t index) {
  Room* room = placements.at_or_null(index);
  if (!room) return;
  room->name.clear();
  room->width = room->height = room->length = room->area = legacy_null_double;
  // The unset value of this field is -1 and not legacy_null_double, as in a newly created room.
  room->free_volume_percent = -1;
  room->floor_level = room->work_zone_level = room->platform_height = room->level_difference = legacy_null_double;
  room->start_illumination = room->start_temperature_atmosphere = legacy_null_double;
  room->vent_in_consumption_coeff = room->vent_out_consumption_coeff = legacy_null_double;
  room->h_ofp_t2 = room->ofp_t2 = room->h_ofp_nu = room->ofp_nu = legacy_null_double;
}

// Removes the room together with every opening attached to it, including those that lead to
// another room. If the openings stayed, their lost side would get index -1 at the next relink,
// which for placement2 means the outside. embrasure_refs must be current when this is called,
// because the loop trusts them to choose what to delete; an invalid index changes nothing.
void Raraduru_zon_model_calc::delete_placement(int32_t index) {
  if (!placements.valid(index)) return;
  // the room's openings first; each deletion relinks, so the list shrinks
  while (placements[index].embrasure_ref_count() > 0) {
    // The list is read afresh in each round because every removal shifts the later openings. With
    // references 1 and 4, deleting opening 1 moves the other to index 3, so walking a saved copy
    // would hit the wrong opening.
    delete_embrasure(placements[index].embrasure_refs.front());
    // delete_embrasure returns without relinking when the index is invalid. Relinking here renews
    // the references in that case too; otherwise the loop would read the same front entry forever.
    relink();
  }
  placements.remove(index);
  // Rooms behind the removed one have moved down by one. An opening that remembers number 2 among
  // rooms 0, 1 and 2 goes from index 2 to 1 when room 0 is deleted. The scheme is rebuilt after
  // this, from current indices.
  relink();
  scheme_build();
  scheme_legend();
}

// Unlike rooms, openings get no number of their own. A new one has -1 for both room numbers and
// stays unattached until the caller sets them and relinks.
int32_t Raraduru_zon_model_calc::add_embrasures(int32_t n) { return embrasures.add(n); }

// Keeps id, the two room ids and link_index. The rooms still list the opening in embrasure_refs
// until relink runs.
void Raraduru_zon_model_calc::reset_embrasure(int32_t index) {
  Opening* opening = embrasures.at_or_null(index);
  if (!opening) return;
  opening->name.clear();
  opening->square = opening->height = opening->width = opening->level = legacy_null_double;
  opening->consumption_coeff = -1;
  opening->opening_temperature = opening->close_time = legacy_null_double;
  opening->slit_h1 = opening->slit_h2 = opening->slit_w1 = opening->slit_w2 = legacy_null_double;
  opening->placement1 = opening->placement2 = -1;
  // The numbers must be cleared along with the indices: relink computes the indices from the
  // numbers and would otherwise attach the opening to its former rooms again.
  opening->placement1_number = opening->placement2_number = -1;
}

// Later openings move down by one, so the references in rooms and events are renewed before the
// scheme is drawn from them.
void Raraduru_zon_model_calc::delete_embrasure(int32_t index) {
  if (!embrasures.valid(index)) return;
  embrasures.remove(index);
  relink();
  scheme_build();
  scheme_legend();
}

// Rebuilds all derived links from the lasting keys, numbers for openings and ids for results and
// events, so it can be repeated without changing the outcome. The order matters: openings first
// find their rooms, then rooms get their lists and groups, then results and events follow. It does
// not rebuild the scheme.
void Raraduru_zon_model_calc::relink() {
  // The counters are incremented below, so without this reset each call would add to the totals of
  // the previous one.
  param.count_vent_in = param.count_vent_out = 0;
  param.count_heat_detector = param.count_smoke_detector = 0;
  extra_group_count = 0;
  for (const Room& room : placements) {
    // These are counts of rooms, not of devices: a room adds at most one to each counter.
    if (room.vent_in_consumption_coeff > 0) ++param.count_vent_in;
    if (room.vent_out_consumption_coeff > 0) ++param.count_vent_out;
    // The limit is absolute zero in Celsius, so a threshold of 0 or -10 degrees still counts as a
    // heat detector, which a test against 0 would miss.
    if (room.ofp_t2 > -273.15) ++param.count_heat_detector;
    if (room.ofp_nu > 0) ++param.count_smoke_detector;
  }
  // Built once for all openings, so that the two lookups per opening need no scan of the rooms. It
  // describes the array as it is now and must not outlive a change to it.
  const TkvNumberIndex numbers(placements, &Room::number);
  std::vector<TkvOpeningRooms> sides(static_cast<size_t>(embrasures.count()));
  for (int32_t e = 0; e < embrasures.count(); ++e) {
    Opening& opening = embrasures[e];
    opening.placement1 = kv_find_number(numbers, opening.placement1_number);
    opening.placement2 = kv_find_number(numbers, opening.placement2_number);
    // Entry e must describe opening e, because the lists that come back hold positions in this
    // vector and are stored as opening indices.
    sides[static_cast<size_t>(e)] = {opening.placement1, opening.placement2};
  }
  TkvRoomLinks links = kv_link_rooms(placements.count(), sides);
  for (int32_t i = 0; i < placements.count(); ++i) {
    // The list is moved out of links, which is fine as each entry is read once; group_count, used
    // after the loop, is unaffected.
    placements[i].embrasure_refs = std::move(links.attached[static_cast<size_t>(i)]);
    placements[i].group_number = links.group[static_cast<size_t>(i)];
  }
  // Counts the groups beyond the first: three separate groups give 2, and one connected set of
  // rooms gives 0. Without rooms the 0 set at the start stays, as subtracting from no groups would
  // give -1.
  if (placements.count() > 0) extra_group_count = links.group_count - 1;
  // results and events name rooms and openings by index: renew them for the new arrays
  kv_derive_hazards(data_res, placements, hazard_members);
  // Without events the two id indexes need not be built. The results are handled before this
  // return because they need renewing in either case.
  if (events.empty()) return;
  const TkvIdIndex room_ids(placements, &Room::id);
  const TkvIdIndex opening_ids(embrasures, &Opening::id);
  for (Event& event : events) {
    // Renews the indices alone; the caption keeps its text until derive_event is called for the
    // event.
    event.embrasure = opening_ids.find(event.id_embrasure);
    event.placement = room_ids.find(event.id_placement);
  }
}

// Returns the index of the first new message, whose text the caller fills in. The level belongs to
// the whole list, not to a message, and keeps the highest value: calls with 1, 3 and 2 leave 3. It
// is raised even if n is 0.
int32_t Raraduru_zon_model_calc::add_errors(int32_t n, int32_t level) {
  const int32_t first = errors.add(n);
  if (level > error_level) error_level = level;
  return first;
}

// The same derivation relink runs, for use when the results changed but the rooms did not. The
// rooms must already be in place, since results find them by id.
void Raraduru_zon_model_calc::derive_data_res() { kv_derive_hazards(data_res, placements, hazard_members); }

// Handles one event and needs rooms and openings loaded first, because both are looked up for it.
// An invalid index is ignored.
void Raraduru_zon_model_calc::derive_event(int32_t index) {
  Event* event = events.at_or_null(index);
  if (!event) return;
  // The type name is supplied through a callback, so the shared helper needs no knowledge of the
  // list of event types.
  kv_derive_event(*event, placements, embrasures, event_members,
                  [](int32_t type) { return GetCalcEventTypes()->GetName(type, true, false); });
}

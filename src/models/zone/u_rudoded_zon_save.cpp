// Saving a zone-model calculation: one transaction of the schema's write functions,
// the error finder last.

#include "models/common/kv_modelcheck.h"
#include "models/common/kv_modelorders.h"
#include "models/common/kv_modelorders_save.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "models/legacy/u_j_combustible_substances.h"

namespace {

using TParamRec = _RARADURU_ZON_MODEL_CALC_PARAMETR_;
using TRoomRec = _RARADURU_ZON_MODEL_PLACEMENT_;
using TOpeningRec = _RARADURU_ZON_MODEL_EMBRESURE_;
using R = TkvArgRule;

// slots: 0 user, 1 address, 2-5 load geometry
const TkvSaveCall<TParamRec>& zon_calc_call() {
  // The entries stand in the order of the database function's arguments, so a new one goes in at
  // the place where that function takes it, not at the end for convenience. A kv_arg names a field
  // of the record, and a kv_slot stands for a value handed in from outside it. Slots may sit
  // between fields, as the four of the load geometry do after report_format. The object is built
  // on the first call and reused by later saves.
  static const TkvSaveCall<TParamRec> call(
      "sh_computing_zone.fnw_calcs_iu", TParamRec::fields(),
      {kv_slot(0),
       kv_slot(1),
       kv_arg("id"),
       kv_arg("id_parent"),
       kv_arg("name"),
       kv_arg("description"),
       kv_arg("id_fire_placement"),
       kv_arg("fire_extinguishing_device"),
       kv_arg("id_combustible_substance"),
       kv_arg("after_calc_mode"),
       kv_arg("report_format"),
       kv_slot(2),
       kv_slot(3),
       kv_slot(4),
       kv_slot(5),
       kv_arg("mass_combust_subst_m2"),
       kv_arg("begin_temperature"),
       kv_arg("specific_heat_isobaric"),
       kv_arg("heat_loss_coeff"),
       kv_arg("completeness_combustion_coeff", R::Positive),
       kv_arg("min_oxygen_concentration"),
       kv_arg("is_linear_speed_crop2_10min"),
       kv_arg("count_step"),
       kv_arg("max_calc_time_second"),
       kv_arg("pressure_at_zero"),
       kv_arg("atmospheric_temperature"),
       kv_arg("forced_ventilation_time", R::NonNegative),
       kv_arg("extraction_ventilation_time", R::NonNegative),
       kv_arg("critical_temperature"),
       kv_arg("critical_o2"),
       kv_arg("critical_co2"),
       kv_arg("critical_hcl"),
       kv_arg("critical_co"),
       kv_arg("reflection_coeff"),
       kv_arg("visibility_threshold"),
       kv_arg("max_smoke_visibility_distance"),
       kv_arg("flame_height"),
       kv_arg("absorption_part"),
       kv_arg("adiabat_value"),
       kv_arg("extraction_vent_delay", R::NonNegative),
       kv_arg("forced_vent_delay", R::NonNegative),
       kv_arg("q", R::NonNegative),
       kv_arg("lin_speed", R::NonNegativeElseMinusOne),
       kv_arg("psi_ud", R::NonNegative),
       kv_arg("dm", R::NonNegative),
       kv_arg("l_o2", R::NonNegative),
       kv_arg("l_co", R::NonNegative),
       kv_arg("l_co2", R::NonNegative),
       kv_arg("l_hcl", R::NonNegative)});
  return call;
}

// slots: 0 user, 1 address, 2 calculation id, 3 free volume, 4 initial temperature
const TkvSaveCall<TRoomRec>& zon_room_call() {
  // A third argument to kv_arg names another field of the same record for the rule to work with:
  // width and length go by area, platform_height by level_difference, h_ofp_t2 by ofp_t2 and
  // h_ofp_nu by ofp_nu. Renaming a record field therefore means changing both the entry itself and
  // the entries that refer to it.
  static const TkvSaveCall<TRoomRec> call(
      "sh_computing_zone.fnw_placement_iu", TRoomRec::fields(),
      {kv_slot(0),
       kv_slot(1),
       kv_arg("id"),
       kv_slot(2),
       kv_arg("name"),
       kv_slot(3),
       kv_arg("width", R::NullWhenPositive, "area"),
       kv_arg("height"),
       kv_arg("length", R::NullWhenPositive, "area"),
       kv_arg("area", R::Positive),
       kv_arg("work_zone_level"),
       kv_arg("platform_height", R::Positive, "level_difference"),
       kv_arg("level_difference", R::Positive),
       kv_arg("floor_level"),
       kv_arg("start_illumination"),
       kv_slot(4),
       kv_arg("vent_in_consumption_coeff", R::Positive),
       kv_arg("vent_out_consumption_coeff", R::Positive),
       kv_arg("free_volume_percent"),
       kv_arg("h_ofp_t2", R::AbsoluteZero, "ofp_t2"),
       kv_arg("ofp_t2", R::AbsoluteZero),
       kv_arg("h_ofp_nu", R::Positive, "ofp_nu"),
       kv_arg("ofp_nu", R::Positive),
       kv_arg("is_old_in_cc_unit"),
       kv_arg("is_old_out_cc_unit")});
  return call;
}

// slots: 0 user, 1 address, 2 calculation id, 3 close time
const TkvSaveCall<TOpeningRec>& zon_opening_call() {
  // Height, width and consumption_coeff are all ruled by square. Only the second room has a rule
  // for being empty; the first is passed as it stands.
  static const TkvSaveCall<TOpeningRec> call(
      "sh_computing_zone.fnw_embrasure_iu", TOpeningRec::fields(),
      {kv_slot(0),
       kv_slot(1),
       kv_arg("id"),
       kv_slot(2),
       kv_arg("id_placement1"),
       kv_arg("id_placement2", R::NullWhenEmpty),
       kv_arg("square", R::Positive),
       kv_arg("height", R::NullWhenPositive, "square"),
       kv_arg("width", R::NullWhenPositive, "square"),
       kv_arg("level"),
       kv_arg("consumption_coeff", R::OneWhenPositive, "square"),
       kv_arg("opening_temperature", R::AbsoluteZero),
       kv_slot(3),
       kv_arg("slit_h1"),
       kv_arg("slit_h2"),
       kv_arg("slit_w1"),
       kv_arg("slit_w2"),
       kv_arg("name")});
  return call;
}

}  // namespace

// Builds the whole save text, or shows why it cannot and returns an empty string. The checks come
// first because the steps after them change the calculation itself: ids are prepared and three
// fields of param are overwritten. A refused save leaves all of that untouched.
QString Raraduru_zon_model_calc::save_sql() {
  const int32_t fire_room = index_of_placement_number(param.fire_placement_number);
  // Without a substance table the index is -1, and the refusal check gets to see it.
  const int32_t load =
      substances ? substances->index_of_number(param.combustible_substance_index) : -1;
  // Has to run before anything below: fire_room and load are used as plain indexes later, which
  // relies on this check to turn a negative one away.
  QString refused = kv_save_sql::refusal(placements, embrasures, fire_room, load);
  // NaN or ±inf would go out as NULL and the save would still succeed
  if (refused.isEmpty())
    refused = kv_nonfinite_save_refusal(param, TParamRec::fields(), placements, TRoomRec::fields(), embrasures,
                                        TOpeningRec::fields());
  if (!refused.isEmpty()) {
    show_legacy_error(refused);
    // Empty text is the sign of refusal that save looks for.
    return QString();
  }
  // kept whatever the server answers
  kv_save_sql::prepare_ids(placements, embrasures);
  // Read after prepare_ids, so that param refers to the id the fire room is saved under. Taken
  // earlier, it could be one that prepare_ids then replaces.
  param.id_fire_placement = placements[fire_room].id;
  param.id_combustible_substance = substances->items[static_cast<size_t>(load)].id;
  // The calculation call sends the report_format text, not the record, so the text is refreshed
  // here; without this step edits to the record would not reach the database.
  param.report_format = report_format_to_xml(param.report_format_record);
  return kv_save_sql::text(QStringLiteral("sh_computing_zone"), param, placements, embrasures, zon_calc_call(),
                           zon_room_call(), zon_opening_call());
}

// On empty text it returns without a message of its own, since save_sql has already shown the
// reason. Otherwise the whole text goes to the server in one run.
bool Raraduru_zon_model_calc::save() {
  const QString sql = save_sql();
  if (sql.isEmpty()) return false;
  return kv_legacy_run(db.data(), sql, TkvRunAccept::TuplesOrCommand, {}, TkvLegacyShow(), true);
}

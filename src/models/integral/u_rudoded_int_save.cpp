// Saving an integral-model calculation: one transaction of the schema's write functions,
// the error finder last.

#include "models/common/kv_modelcheck.h"
#include "models/common/kv_modelorders.h"
#include "models/common/kv_modelorders_save.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"

namespace {

using TParamRec = _RARADURU_INT_MODEL_CALC_PARAMETR_;
using TRoomRec = _RARADURU_INT_MODEL_PLACEMENT_;
using TOpeningRec = _RARADURU_INT_MODEL_EMBRESURE_;
using R = TkvArgRule;

// slots: 0 user, 1 address, 2-5 load geometry
const TkvSaveCall<TParamRec>& int_calc_call() {
  // Built on the first call and returned again by later ones, so the argument list is put together
  // once. The same holds for the two calls below.
  static const TkvSaveCall<TParamRec> call(
      "sh_computing_integral.fnw_calcs_iu", int_model_param_fields(),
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
       kv_arg("heat_loss_coeff", R::Positive),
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
const TkvSaveCall<TRoomRec>& int_room_call() {
  // Slot 2 follows the room's own id, so each room row carries both its own id and that of the
  // calculation it belongs to.
  static const TkvSaveCall<TRoomRec> call(
      "sh_computing_integral.fnw_placement_iu", int_model_placement_fields(),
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
       kv_arg("h_ofp_t", R::AbsoluteZero, "ofp_t"),
       kv_arg("ofp_t", R::AbsoluteZero),
       kv_arg("h_ofp_nu", R::Positive, "ofp_nu"),
       kv_arg("ofp_nu", R::Positive),
       kv_arg("is_old_in_cc_unit"),
       kv_arg("is_old_out_cc_unit")});
  return call;
}

// slots: 0 user, 1 address, 2 calculation id, 3 close time
const TkvSaveCall<TOpeningRec>& int_opening_call() {
  // Of the two room ids only the second has the NullWhenEmpty rule, for an opening whose second
  // room id is empty.
  static const TkvSaveCall<TOpeningRec> call(
      "sh_computing_integral.fnw_embrasure_iu", int_model_embrasure_fields(),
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

// Builds the text of the whole save, or shows the reason for a refusal and returns an empty
// string. The checks come first and the model is changed only after they pass, so a refused save
// leaves the stored ids, the load id and the report format as they were. The text is made last,
// from records that are complete by then.
QString Raraduru_int_model_calc::save_sql() {
  // The parameters name the fire room by its number, while placements is indexed by position; this
  // is the position used further down.
  const int32_t fire_room = find_placement_by_number(params.fire_placement_number);
  // A missing catalogue gives -1, so the check below has a value to judge without touching the
  // null pointer.
  const int32_t load =
      combustible_substances ? combustible_substances->index_of_number(params.combustible_substance_number) : -1;
  // Empty text means the save may go on. The lines that read placements[fire_room] and the
  // catalogue's items do not test their indexes again, so they rely on this call to answer a bad
  // position with a reason.
  QString refused = kv_save_sql::refusal(placements, embrasures, fire_room, load);
  // NaN or ±inf would go out as NULL and the save would still succeed
  if (refused.isEmpty())
    refused = kv_nonfinite_save_refusal(params, int_model_param_fields(), placements, int_model_placement_fields(),
                                        embrasures, int_model_embrasure_fields());
  // The reason is shown here, once; the empty string then tells save() to send nothing.
  if (!refused.isEmpty()) {
    show_legacy_error(refused);
    return QString();
  }
  // kept whatever the server answers
  kv_save_sql::prepare_ids(placements, embrasures);
  // Read after prepare_ids, so the parameters get the fire room's id as that call left it.
  params.id_fire_placement = placements[fire_room].id;
  // The load's position becomes its catalogue id. The cast needs a load of 0 or more: -1 would
  // turn into a huge index.
  params.id_combustible_substance = combustible_substances->items[static_cast<size_t>(load)].id;
  // The calculation's call names report_format among its arguments, so the options have to be
  // turned into XML before the text is made.
  params.report_format = report_format_to_xml(params.report_options);
  return kv_save_sql::text(QStringLiteral("sh_computing_integral"), params, placements, embrasures, int_calc_call(),
                           int_room_call(), int_opening_call());
}

// Returns false for a refused save as well as for a failed run. In the first case save_sql() has
// already shown the message, so none is added here.
bool Raraduru_int_model_calc::save() {
  const QString sql = save_sql();
  if (sql.isEmpty()) return false;
  return kv_legacy_run(db, sql, TkvRunAccept::TuplesOrCommand, {}, TkvLegacyShow(), true);
}

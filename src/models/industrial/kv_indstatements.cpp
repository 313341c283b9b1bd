/*
 * Declares the argument lists of four positional server functions and turns SQL templates into
 * statements that are ready to send. Each list is a plain array closed by an entry with an empty
 * name, which is how its length is found. The fill functions take a template with holes and return
 * a new text. Ids pass through one check that raises an exception before anything is built, while
 * other values enter as literals. The shorter forms add the current user, and for deletes also the
 * client address, at the moment of the call.
 */
#include "models/industrial/kv_indstatements.h"

#include "core/kv_application.h"
#include "core/kv_exception.h"
#include "core/kv_guid.h"
#include "db/kv_dbfields.h"
#include "db/kv_sqltemplate.h"
#include "platform/sysutils.h"

namespace iasql {

namespace {
// Short names for the field type codes keep one argument per row in the lists below. The closing
// entries use 0 in place of a type.
constexpr uint8_t Bool = kvftBoolean;
constexpr uint8_t Small = kvftSmallInt;
constexpr uint8_t Int = kvftInteger;
constexpr uint8_t Dbl = kvftDouble;
constexpr uint8_t Txt = kvftText;
constexpr uint8_t Uuid = kvftUUID;
constexpr uint8_t Inet = kvftInet;
}  // namespace

// The server function takes its arguments by position, so an entry may be neither moved nor
// dropped without the same change on the server. There are 53 entries before the closing one.
const TkvFieldDef EquipmentArgs[] = {
    {u"oper_id_user", Uuid, false},
    {u"id", Uuid, true},
    {u"id_object", Uuid, true},
    {u"banking_spill_coeff", Dbl, false},
    {u"emergency_dumping_diameter", Dbl, false},
    {u"warmup_time", Dbl, false},
    {u"time_to_shutdown", Dbl, false},
    {u"length", Dbl, false},
    {u"diameter", Dbl, false},
    {u"consumption", Dbl, false},
    {u"mass", Dbl, false},
    {u"excess_pressure", Dbl, false},
    {u"pressure_after_shutdown", Dbl, false},
    {u"destruction_temperature", Dbl, false},
    {u"delta_pressure", Dbl, false},
    {u"damage_probability", Dbl, false},
    {u"spill_coeff", Dbl, false},
    {u"operating_temperature", Dbl, false},
    {u"critical_heat_transferrate", Dbl, false},
    {u"banking_drainage_diameter", Dbl, true},
    {u"banking_height", Dbl, true},
    {u"banking_area", Dbl, false},
    {u"banking_gross_volume", Dbl, false},
    {u"has_banking", Bool, false},
    {u"banking_neighbors_area", Dbl, false},
    {u"calculate_destruction", Bool, false},
    {u"head_after_shutdown", Dbl, false},
    {u"drainage_diameter", Dbl, false},
    {u"calculate_length", Bool, false},
    {u"area", Dbl, false},
    {u"banking_type", Txt, false},
    {u"circular_fire_risk", Dbl, false},
    {u"distance_to_banking", Dbl, false},
    {u"filling_height", Dbl, false},
    {u"max_spill_area", Dbl, false},
    {u"vent_explosion_probability", Dbl, false},
    {u"volume", Dbl, false},
    {u"id_tank_type", Txt, false},
    {u"with_safeguard", Bool, true},
    {u"liquefied_gas_temperature", Dbl, false},
    {u"liquefied_gas_pressure", Dbl, false},
    {u"underlayer_start_temperature", Dbl, false},
    {u"underlayer_id", Uuid, false},
    {u"gas_phase_share", Dbl, false},
    {u"liquid_phase_share", Dbl, false},
    {u"liquid_phase_temperature", Dbl, false},
    {u"safeguard_activation_pressure", Dbl, false},
    {u"underlayer_density", Dbl, false},
    {u"underlayer_specific_heat", Dbl, false},
    {u"underlayer_heat_conductivity_coeff", Dbl, false},
    {u"underlayer_name", Txt, false},
    {u"slave", Bool, true},
    {u"custom_jet_formula", Bool, true},
    {u"", 0, false},
};

// The row id is not among these 30 entries: the insert has none, and the update gets it appended
// after is_oil_product. The Antoine constants stand in the order ca, b, a, so values must not be
// listed here in the usual a, b, c order.
const TkvFieldDef LiquefiedGasArgs[] = {
    {u"oper_id_user", Uuid, true},
    {u"oper_ip", Inet, true},
    {u"name", Txt, true},
    {u"long_name", Txt, false},
    {u"description", Txt, false},
    {u"molar_mass", Dbl, false},
    {u"fireball_generation_time", Dbl, false},
    {u"fireball_radiation_density", Dbl, false},
    {u"heat_of_combustion", Dbl, false},
    {u"jet_radiation_density", Dbl, false},
    {u"flash_temperature", Dbl, false},
    {u"id_liquid_type", Int, false},
    {u"saturated_vapour_pressure", Dbl, false},
    {u"combustible_class", Int, true},
    {u"antoine_constant_ca", Dbl, false},
    {u"antoine_constant_b", Dbl, false},
    {u"antoine_constant_a", Dbl, false},
    {u"critical_pressure", Dbl, false},
    {u"critical_temperature", Dbl, false},
    {u"density", Dbl, false},
    {u"vapour_density", Dbl, false},
    {u"vaporization_heat", Dbl, false},
    {u"specific_burnout_speed", Dbl, false},
    {u"evaporation_rate", Dbl, false},
    {u"normal_boiling_point", Dbl, false},
    {u"specific_heat", Dbl, false},
    {u"expansion_degree", Dbl, false},
    {u"coeff_z_value", Dbl, false},
    {u"ignition_concentration", Dbl, false},
    {u"is_oil_product", Bool, false},
    {u"", 0, false},
};

// The order is the server's and differs from the member order of T_kv_Situation: Multiplier comes
// first among the numbers there but is entry 25 of 27 here. The two radii safe_radius_maximum and
// safe_radius_flash stand apart from the others, after frequency.
const TkvFieldDef SituationArgs[] = {
    {u"oper_id_user", Uuid, true},
    {u"id", Uuid, true},
    {u"id_object", Uuid, false},
    {u"code", Txt, false},
    {u"type", Txt, false},
    {u"opening_diameter", Dbl, false},
    {u"outflow", Dbl, false},
    {u"safe_radius_heat_wave", Dbl, false},
    {u"safe_radius_pressure", Dbl, false},
    {u"safe_radius_fireball", Dbl, false},
    {u"safe_radius_splinters", Dbl, false},
    {u"safe_radius_flame", Dbl, false},
    {u"safe_radius_horizontal_jet", Dbl, false},
    {u"safe_radius_vertical_jet", Dbl, false},
    {u"equipment_radius_heat", Dbl, false},
    {u"equipment_radius_shockwave", Dbl, false},
    {u"consumption_before_shutdown", Dbl, false},
    {u"standart", Bool, false},
    {u"frequency", Dbl, false},
    {u"safe_radius_maximum", Dbl, false},
    {u"safe_radius_flash", Dbl, false},
    {u"vertical_jet_width", Dbl, false},
    {u"accident_mass", Dbl, false},
    {u"is_on", Bool, true},
    {u"multiplier", Dbl, true},
    {u"safe_radius_heat_wave_no_wind", Dbl, true},
    {u"secondary_accident_mass", Dbl, true},
    {u"", 0, false},
};

// Unlike in the three lists above, the user id is not the first argument but the fifth, after
// data. The field id_apparatus_class is the one small integer in the four lists, so it needs its
// own type code.
const TkvFieldDef SiteObjectArgs[] = {
    {u"id", Uuid, true},
    {u"id_calc", Uuid, true},
    {u"name", Txt, false},
    {u"data", Txt, false},
    {u"oper_id_user", Uuid, true},
    {u"code", Txt, false},
    {u"object_type", Txt, true},
    {u"uid", Uuid, false},
    {u"risk", Dbl, false},
    {u"calculate_destruction", Bool, false},
    {u"accident_risk", Dbl, false},
    {u"id_apparatus_class", Small, false},
    {u"accident_risk_value", Dbl, false},
    {u"average_death_toll", Dbl, false},
    {u"density", Dbl, false},
    {u"density_set", Bool, false},
    {u"population", Dbl, false},
    {u"social_risk", Dbl, false},
    {u"above_premises", Bool, false},
    {u"fire_risk_value", Dbl, false},
    {u"neighbor_risk_value", Dbl, false},
    {u"using_fire_risk", Bool, false},
    {u"using_accident_risk", Bool, false},
    {u"using_neighbor_risk", Bool, false},
    {u"flash_on", Bool, true},
    {u"heat_wave_on", Bool, true},
    {u"pressure_on", Bool, true},
    {u"fireball_on", Bool, false},
    {u"splinters_on", Bool, true},
    {u"flame_on", Bool, true},
    {u"horizontal_jet_on", Bool, true},
    {u"vertical_jet_on", Bool, true},
    {u"mobile", Bool, true},
    {u"disposition_probability", Dbl, true},
    {u"id_primary_combustible", Uuid, false},
    {u"id_secondary_combustible", Uuid, false},
    {u"gas_contents", Dbl, true},
    {u"liquid_contents", Dbl, true},
    {u"id_primary_equipment", Uuid, false},
    {u"id_secondary_equipment", Uuid, false},
    {u"two_phase_consumption", Dbl, true},
    {u"two_phase_mass", Dbl, true},
    {u"fire_risk_value_ovr", Dbl, false},
    {u"neighbor_risk_value_ovr", Dbl, false},
    {u"accident_risk_value_ovr", Dbl, false},
    {u"", 0, false},
};

// Counts up to the closing entry, which is not included: in SituationArgs the empty name is at
// index 27, so the result is 27. A null list gives 0. A list without a closing entry would be read
// past its end.
int ArgCount(const TkvFieldDef* defs) {
  int count = 0;
  if (defs)
    while (defs[count].Name && defs[count].Name[0]) ++count;
  return count;
}

// Returns the reference it was given, not a copy, so the result must not outlive the argument. An
// empty id passes, which means that callers needing a real id must test for that themselves.
const QString& CheckedID(const QString& id) {
  if (!id.isEmpty() && !IsGUIDText(id)) throw Exception(Format(sqlsBadItemID, {id}));
  return id;
}

// Nothing is checked here: ids and values must already be in the field set in the order the server
// function expects, because the literal list carries no names.
QString FillValues(const QString& sqlTemplate, const TkvDBFields* fields) {
  // the builder of row statements: "$VALUES$", else the one "%s"
  return BuildInsertSQL(QString(), sqlTemplate, fields);
}

// The check comes first, so a malformed id raises before either way of filling is tried.
// FireRiskS, for example, is filled through its named hole and CalcCsS through its "%s".
QString FillID(const QString& sqlTemplate, const QString& id) {
  CheckedID(id);
  if (sqlTemplate.contains(sqlvCalcID)) return ReplaceSQLID(sqlTemplate, sqlvCalcID, id);
  return FormatSQLID(sqlTemplate, id);
}

// The catalogue templates put the user id where the other reads have the calculation id, so the
// same filling and the same GUID check serve both.
QString CatalogueSelect(const QString& sqlTemplate) { return FillID(sqlTemplate, KvCurrentUserId()); }

QString FillDelete(const QString& sqlTemplate, const QString& userID, const QString& clientIP,
                   const QString& itemID) {
  // Only the two ids must have GUID form. The client address has another form and is therefore not
  // checked, but it enters the text only as a literal.
  CheckedID(userID);
  CheckedID(itemID);
  // the three holes become named ones, so each value is placed once and as one literal
  QString text = sqlTemplate;
  // Each search starts from the beginning and finds the first hole still open, so the order of
  // this list must be the argument order of the delete functions: user, address, row. In
  // UnderlayerD the first "%s" becomes the user's name, the second the address's and the third the
  // row's. A template with fewer holes ends the loop early.
  for (const QString& name : {sqlvUserID, sqlvClientIP, sqlvItemID}) {
    const qsizetype at = text.indexOf(QStringLiteral("%s"));
    if (at < 0) break;
    text.replace(at, 2, name);
  }
  return FillSQLLiterals(text, {{sqlvUserID, userID}, {sqlvClientIP, clientIP}, {sqlvItemID, itemID}});
}

// The user and the address are read at each call, so the statement carries the login that is
// current when it is built, not when the row was loaded.
QString FillDelete(const QString& sqlTemplate, const QString& itemID) {
  return FillDelete(sqlTemplate, KvCurrentUserId(), KvCurrentClientIP(), itemID);
}

}  // namespace iasql

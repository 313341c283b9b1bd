/*
 * Keeps one set of equipment parameters and moves it between a data set, a save statement, another
 * set and a validator. The constructor gives defaults and limits; the other work is driven by four
 * tables that pair a member pointer with its column and validator name. Loading, writing, copying
 * and validating loop over the same tables, so a field and its names are tied together in one
 * place. Before a write, SettleForSave brings the set into the form that is stored.
 */
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indcolumns.h"

#include "core/kv_application.h"
#include "core/kv_datavalidator.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "models/industrial/kv_indstatements.h"

namespace kv_indequipment_impl {

// Text needs a row type of its own because some texts are written as UUIDs and others as plain
// text; Type decides that in WriteFields.
struct TEquipmentTextColumn {
  QString T_kv_EquipmentParams::*Value;
  const char16_t* Column;
  const char16_t* Name;  // of the validator
  uint8_t Type;          // of the written value
};
// In the validator's order.
constexpr TEquipmentTextColumn TextColumns[] = {
    {&T_kv_EquipmentParams::UnderlayerId, u"underlayer_id", u"UnderlayerId", kvftUUID},
    {&T_kv_EquipmentParams::IdObject, u"id_object", u"IdObject", kvftUUID},
    {&T_kv_EquipmentParams::UnderlayerName, u"underlayer_name", u"UnderlayerName", kvftText},
    {&T_kv_EquipmentParams::BankingType, u"banking_type", u"BankingType", kvftText},
    {&T_kv_EquipmentParams::IdTankType, u"id_tank_type", u"IdTankType", kvftText},
};

// One row makes a field take part in LoadFromDataSet, WriteFields, AssignFrom and FillValidator
// alike; a field without a row would be skipped by all four. The second entry is both the column
// read and the argument written, so it must suit both.
constexpr TkvIndColumn<T_kv_EquipmentParams, kvDouble> DoubleColumns[] = {
    {&T_kv_EquipmentParams::Diameter, u"diameter", u"Diameter"},
    {&T_kv_EquipmentParams::Consumption, u"consumption", u"Consumption"},
    {&T_kv_EquipmentParams::Mass, u"mass", u"Mass"},
    {&T_kv_EquipmentParams::ExcessPressure, u"excess_pressure", u"ExcessPressure"},
    {&T_kv_EquipmentParams::PressureAfterShutdown, u"pressure_after_shutdown", u"PressureAfterShutdown"},
    {&T_kv_EquipmentParams::DeltaPressure, u"delta_pressure", u"DeltaPressure"},
    {&T_kv_EquipmentParams::DamageProbability, u"damage_probability", u"DamageProbability"},
    {&T_kv_EquipmentParams::CriticalHeatTransferrate, u"critical_heat_transferrate", u"CriticalHeatTransferrate"},
    {&T_kv_EquipmentParams::BankingDrainageDiameter, u"banking_drainage_diameter", u"BankingDrainageDiameter"},
    {&T_kv_EquipmentParams::BankingHeight, u"banking_height", u"BankingHeight"},
    {&T_kv_EquipmentParams::BankingArea, u"banking_area", u"BankingArea"},
    {&T_kv_EquipmentParams::BankingGrossVolume, u"banking_gross_volume", u"BankingGrossVolume"},
    {&T_kv_EquipmentParams::BankingNeighborsArea, u"banking_neighbors_area", u"BankingNeighborsArea"},
    {&T_kv_EquipmentParams::HeadAfterShutdown, u"head_after_shutdown", u"HeadAfterShutdown"},
    {&T_kv_EquipmentParams::DrainageDiameter, u"drainage_diameter", u"DrainageDiameter"},
    {&T_kv_EquipmentParams::Area, u"area", u"Area"},
    {&T_kv_EquipmentParams::CircularFireRisk, u"circular_fire_risk", u"CircularFireRisk"},
    {&T_kv_EquipmentParams::DistanceToBanking, u"distance_to_banking", u"DistanceToBanking"},
    {&T_kv_EquipmentParams::FillingHeight, u"filling_height", u"FillingHeight"},
    {&T_kv_EquipmentParams::MaxSpillArea, u"max_spill_area", u"MaxSpillArea"},
    {&T_kv_EquipmentParams::VentExplosionProbability, u"vent_explosion_probability", u"VentExplosionProbability"},
    {&T_kv_EquipmentParams::Volume, u"volume", u"Volume"},
    {&T_kv_EquipmentParams::SpillCoeff, u"spill_coeff", u"SpillCoeff"},
    {&T_kv_EquipmentParams::BankingSpillCoeff, u"banking_spill_coeff", u"BankingSpillCoeff"},
    {&T_kv_EquipmentParams::EmergencyDumpingDiameter, u"emergency_dumping_diameter", u"EmergencyDumpingDiameter"},
    {&T_kv_EquipmentParams::WarmupTime, u"warmup_time", u"WarmupTime"},
    {&T_kv_EquipmentParams::TimeToShutdown, u"time_to_shutdown", u"TimeToShutdown"},
    {&T_kv_EquipmentParams::Length, u"length", u"Length"},
    {&T_kv_EquipmentParams::LiquefiedGasPressure, u"liquefied_gas_pressure", u"LiquefiedGasPressure"},
    {&T_kv_EquipmentParams::GasPhaseShare, u"gas_phase_share", u"GasPhaseShare"},
    {&T_kv_EquipmentParams::LiquidPhaseShare, u"liquid_phase_share", u"LiquidPhaseShare"},
    {&T_kv_EquipmentParams::SafeguardActivationPressure, u"safeguard_activation_pressure",
     u"SafeguardActivationPressure"},
    {&T_kv_EquipmentParams::UnderlayerDensity, u"underlayer_density", u"UnderlayerDensity"},
    {&T_kv_EquipmentParams::UnderlayerSpecificHeat, u"underlayer_specific_heat", u"UnderlayerSpecificHeat"},
    {&T_kv_EquipmentParams::UnderlayerHeatConductivityCoeff, u"underlayer_heat_conductivity_coeff",
     u"UnderlayerHeatConductivityCoeff"},
};

// The constructor also loops over this table, so a new row gets its default of false without
// further code.
constexpr TkvIndColumn<T_kv_EquipmentParams, kvBool> BoolColumns[] = {
    {&T_kv_EquipmentParams::CustomJetFormula, u"custom_jet_formula", u"CustomJetFormula"},
    {&T_kv_EquipmentParams::CalculateLength, u"calculate_length", u"CalculateLength"},
    {&T_kv_EquipmentParams::CalculateDestruction, u"calculate_destruction", u"CalculateDestruction"},
    {&T_kv_EquipmentParams::Slave, u"slave", u"Slave"},
    {&T_kv_EquipmentParams::HasBanking, u"has_banking", u"HasBanking"},
    {&T_kv_EquipmentParams::WithSafeguard, u"with_safeguard", u"WithSafeguard"},
};

// Kept apart from the doubles because copying must carry the unit along and validating must
// convert to kelvin.
constexpr TkvIndColumn<T_kv_EquipmentParams, kvTemperature> TemperatureColumns[] = {
    {&T_kv_EquipmentParams::UnderlayerStartTemperature, u"underlayer_start_temperature", u"UnderlayerStartTemperature"},
    {&T_kv_EquipmentParams::LiquefiedGasTemperature, u"liquefied_gas_temperature", u"LiquefiedGasTemperature"},
    {&T_kv_EquipmentParams::LiquidPhaseTemperature, u"liquid_phase_temperature", u"LiquidPhaseTemperature"},
    {&T_kv_EquipmentParams::OperatingTemperature, u"operating_temperature", u"OperatingTemperature"},
    {&T_kv_EquipmentParams::DestructionTemperature, u"destruction_temperature", u"DestructionTemperature"},
};

// The id and the user stand outside the tables: the id goes through SetID and GetID, and the user
// is not a field of the set.
const QString ColumnID = QStringLiteral("id");
const QString ColumnOperIDUser = QStringLiteral("oper_id_user");

// Both bounds inclusive, no caption.
void SetRange(kvDouble& value, double lower, double upper, bool required) {
  // GetLimits hands out the value's own limits, which are changed in place; the required flag
  // travels with the same call.
  value.GetLimits(required)->SetRange(lower, true, upper, true);
}

// Greater than zero (1e-300), no practical maximum (1e300).
void SetPositive(kvDouble& value, bool required) { SetRange(value, 1e-300, 1e300, required); }

// Unlike SetPositive this accepts 0 itself, and it sets no upper bound.
void SetNonNegative(kvDouble& value, bool required) {
  TDoubleLimits* limits = value.GetLimits(required);
  limits->SetLower(0.0);
  limits->LowerInclusive = true;
}

}  // namespace kv_indequipment_impl

namespace kveq = kv_indequipment_impl;

T_kv_EquipmentParams::T_kv_EquipmentParams(TCollection* collection) : TkvDBItem(collection) {
  // The two phase shares start as all liquid and no gas, so together they make 1.
  LiquidPhaseShare = 1.0;
  GasPhaseShare = 0.0;
  SpillCoeff = 20.0;
  kveq::SetRange(SpillCoeff, 0, 300, false);
  // The density gets a range but no default, so it starts null; the lower bound of 1e-10 keeps 0
  // out.
  kveq::SetRange(UnderlayerDensity, 1e-10, 22600, false);
  ExcessPressure = 0.0;
  Mass = 0.0;
  Consumption = 0.0;
  Diameter = 0.0;
  kveq::SetPositive(Diameter, false);
  // Length is required and has no default, so a new set starts without a value that has to be
  // supplied.
  kveq::SetPositive(Length, true);
  TimeToShutdown = 120.0;
  WarmupTime = 15.0;
  kveq::SetPositive(EmergencyDumpingDiameter, false);
  BankingSpillCoeff = 150.0;
  kveq::SetRange(BankingSpillCoeff, 0, 300, false);
  VentExplosionProbability = 1.0;
  // The default of 1 lies on the upper bound and is accepted, as both bounds are inclusive.
  kveq::SetRange(VentExplosionProbability, 0, 1, false);
  kveq::SetPositive(FillingHeight, false);
  kveq::SetPositive(DistanceToBanking, false);
  DrainageDiameter = 0.0;
  // Here 0 is a permitted value, so the default just given lies within the limits.
  kveq::SetNonNegative(DrainageDiameter, false);
  kveq::SetPositive(HeadAfterShutdown, false);
  BankingNeighborsArea = 0.0;
  BankingGrossVolume = 0.0;
  kveq::SetPositive(BankingGrossVolume, false);
  BankingArea = 0.0;
  BankingHeight = 0.0;
  kveq::SetPositive(BankingHeight, true);
  BankingDrainageDiameter = 0.0;
  // The same lower limit as for DrainageDiameter, but required; SettleForSave turns a null into 0
  // before it is stored.
  kveq::SetNonNegative(BankingDrainageDiameter, true);
  DeltaPressure = 0.0;

  // Units are fixed before numbers are given, because the plain numbers assigned below carry no
  // unit: 273.15 is meant in kelvin and 300 in degrees Celsius.
  for (kvTemperature* kelvin : {&UnderlayerStartTemperature, &LiquefiedGasTemperature, &LiquidPhaseTemperature})
    kelvin->SetUnit(kvTemperature::unitKelvin);
  OperatingTemperature.SetUnit(kvTemperature::unitCelsius);
  DestructionTemperature.SetUnit(kvTemperature::unitCelsius);
  // This is 0 degrees Celsius expressed in the field's kelvin, the same temperature that
  // OperatingTemperature starts with as 0.
  UnderlayerStartTemperature = 273.15;
  OperatingTemperature = 0.0;
  // The bounds are in the field's own unit: -270.45 and 4826.85 degrees Celsius are 2.7 and 5100
  // kelvin.
  kveq::SetRange(OperatingTemperature, -270.45, 4826.85, false);
  DestructionTemperature = 300.0;
  kveq::SetRange(DestructionTemperature, -270.45, 4826.85, false);

  // Assigning false makes the flags definite from the start instead of null.
  for (const auto& column : kveq::BoolColumns)
    this->*column.Value = false;
  // The set can be identified before it was ever stored; loading a row replaces this id, while
  // AssignFrom leaves it alone.
  SetID(NewGUIDText());
}

T_kv_EquipmentParams::~T_kv_EquipmentParams() = default;

// Replaces the id and every field named in the tables, so no default survives from the
// constructor; limits and units are not touched here.
void T_kv_EquipmentParams::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(kveq::ColumnID));
  for (const kveq::TEquipmentTextColumn& column : kveq::TextColumns)
    this->*column.Value = dataSet->GetString(QString::fromUtf16(column.Column));
  for (const auto& column : kveq::DoubleColumns)
    this->*column.Value = dataSet->GetDouble(QString::fromUtf16(column.Column));
  // a plain number goes into a temperature as it is, whatever the field's unit
  for (const auto& column : kveq::TemperatureColumns)
    this->*column.Value = dataSet->GetDouble(QString::fromUtf16(column.Column));
  for (const auto& column : kveq::BoolColumns)
    this->*column.Value = dataSet->GetBool(QString::fromUtf16(column.Column));
}

// Can be run ahead of the write with the owner's id; WriteFields runs it again with an empty text,
// which leaves IdObject as it is. By then the diameter is no longer null, so the second run
// changes nothing.
void T_kv_EquipmentParams::SettleForSave(const QString& objectID) {
  if (!objectID.isEmpty()) KvIndSettle(IdObject, objectID);
  // Only a null is replaced; an entered diameter, 0 included, stays.
  if (BankingDrainageDiameter.IsNull())
    BankingDrainageDiameter = 0.0;
}

void T_kv_EquipmentParams::WriteFields(TkvDBFields* fields) {
  // Must precede the loop over the doubles, or a null banking drainage diameter would be written
  // as null.
  SettleForSave(QString());
  // The argument list has to be in place before values are set by name.
  fields->DefineFields(iasql::EquipmentArgs);
  // The user and the id come on top of the tables: 2 here, 5 texts, 35 doubles, 5 temperatures and
  // 6 booleans make the 53 arguments.
  fields->SetUUID(kveq::ColumnOperIDUser, KvCurrentUserId());
  fields->SetUUID(kveq::ColumnID, GetID());
  for (const kveq::TEquipmentTextColumn& column : kveq::TextColumns) {
    const QString name = QString::fromUtf16(column.Column);
    // UnderlayerId and IdObject go as UUIDs; IdTankType goes as text in spite of its name.
    if (column.Type == kvftUUID)
      fields->SetUUID(name, this->*column.Value);
    else
      fields->SetText(name, this->*column.Value);
  }
  for (const auto& column : kveq::DoubleColumns)
    fields->SetDouble(QString::fromUtf16(column.Column), this->*column.Value);
  // The number is written in the field's unit, the counterpart of loading: an operating
  // temperature of 25 degrees Celsius goes out as 25.
  for (const auto& column : kveq::TemperatureColumns)
    fields->SetDouble(QString::fromUtf16(column.Column), this->*column.Value);
  for (const auto& column : kveq::BoolColumns)
    fields->SetBoolean(QString::fromUtf16(column.Column), (this->*column.Value).Value());
}

void T_kv_EquipmentParams::DoAssign(TkvDBItem* source) {
  // The cast gives null for an object of another class, and for a null source too; both are left
  // to the base class.
  auto* other = dynamic_cast<T_kv_EquipmentParams*>(source);
  if (!other)
    return TkvDBItem::DoAssign(source);
  AssignFrom(other);
}

// Builds the text from a temporary field list filled by WriteFields, so it has the same side
// effect: a null banking drainage diameter becomes 0 in the set.
QString T_kv_EquipmentParams::GetSaveStatement() {
  TkvDBFields fields;
  WriteFields(&fields);
  return iasql::FillValues(iasql::EquipmentIU, &fields);
}

void T_kv_EquipmentParams::AssignFrom(const T_kv_EquipmentParams* other) {
  // A null source leaves the set unchanged, and copying onto itself is skipped.
  if (!other || other == this)
    return;
  // Comparing member pointers picks out the one row to skip, so the copy stays with its own owner
  // object.
  for (const kveq::TEquipmentTextColumn& column : kveq::TextColumns)
    if (column.Value != &T_kv_EquipmentParams::IdObject)
      this->*column.Value = other->*column.Value;
  for (const auto& column : kveq::DoubleColumns)
    this->*column.Value = other->*column.Value;
  for (const auto& column : kveq::TemperatureColumns) {
    kvTemperature& target = this->*column.Value;
    const kvTemperature& source = other->*column.Value;
    // The unit is taken over before the number so that the two stay a pair: 300 kelvin copied into
    // a field set to Celsius must not end up as 300 degrees Celsius. The cast then assigns the
    // source's number as a plain double.
    target.SetUnit(source.Unit());
    target = static_cast<const kvDouble&>(source);
  }
  for (const auto& column : kveq::BoolColumns)
    this->*column.Value = other->*column.Value;
}

void T_kv_EquipmentParams::FillValidator(T_kv_DataValidator* validator) const {
  // Values of a set checked earlier must not remain beside the new ones.
  validator->Clear();
  // The name from the table is used here, not the column: the validator knows underlayer_id as
  // UnderlayerId.
  for (const kveq::TEquipmentTextColumn& column : kveq::TextColumns)
    validator->AddValue(QString::fromUtf16(column.Name), this->*column.Value);
  for (const auto& column : kveq::DoubleColumns)
    validator->AddValue(QString::fromUtf16(column.Name), this->*column.Value);
  for (const auto& column : kveq::BoolColumns)
    validator->AddValue(QString::fromUtf16(column.Name), this->*column.Value);
  // Operating and destruction temperatures are kept in Celsius, so all five are brought to one
  // scale here; the default destruction temperature of 300 arrives as 573.15. The set itself keeps
  // its units.
  for (const auto& column : kveq::TemperatureColumns)
    validator->AddValue(QString::fromUtf16(column.Name),
                        static_cast<const kvDouble&>(kvTemperature::ToKelvin(this->*column.Value)));
}

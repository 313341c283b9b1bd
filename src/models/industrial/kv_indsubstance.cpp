/*
 * Holds the data of one combustible substance as a calculation uses it, and moves that data
 * between the database row, the catalogue entries and the validator. Tables of member pointers
 * drive loading, copying and validation, while writing names its columns one by one, so a new
 * field needs both a table entry and a write line. Vapour pressure and burnout speed can be given
 * or computed, as two flags decide, and the computation takes its temperature from the owner.
 * Before a row is written the object is settled, so that flags and values agree with the substance
 * type.
 */
#include "models/industrial/kv_indsubstance.h"
#include "models/industrial/kv_indcolumns.h"

#include <cmath>

#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "core/kv_datavalidator.h"
#include "core/kv_errorlist.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"

namespace kv_indsubstance_impl {

using TInst = T_kv_CombustibleInstance;

// In the validator's order.
constexpr TkvIndColumn<TInst, kvDouble> Doubles[] = {
    {&TInst::CoeffZValue, u"coeff_z_value", u"CoeffZValue"},
    {&TInst::ExpansionDegree, u"expansion_degree", u"ExpansionDegree"},
    {&TInst::FireballGenerationTime, u"fireball_generation_time", u"FireballGenerationTime"},
    {&TInst::HeatOfCombustion, u"heat_of_combustion", u"HeatOfCombustion"},
    {&TInst::IgnitionConcentration, u"ignition_concentration", u"IgnitionConcentration"},
    {&TInst::JetRadiationDensity, u"jet_radiation_density", u"JetRadiationDensity"},
    {&TInst::FireballRadiationDensity, u"fireball_radiation_density", u"FireballRadiationDensity"},
    {&TInst::MolarMass, u"molar_mass", u"MolarMass"},
    {&TInst::Density, u"density", u"Density"},
    {&TInst::AdiabatValue, u"adiabat_value", u"AdiabatValue"},
    {&TInst::SpillCoeff, u"spill_coeff", u"SpillCoeff"},
    {&TInst::AntoineConstantCa, u"antoine_constant_ca", u"AntoineConstantCa"},
    {&TInst::AntoineConstantB, u"antoine_constant_b", u"AntoineConstantB"},
    {&TInst::AntoineConstantA, u"antoine_constant_a", u"AntoineConstantA"},
    {&TInst::SpecificHeat, u"specific_heat", u"SpecificHeat"},
    {&TInst::CriticalPressure, u"critical_pressure", u"CriticalPressure"},
    {&TInst::LiquidDensity, u"liquid_density", u"LiquidDensity"},
    {&TInst::VapourDensity, u"vapour_density", u"VapourDensity"},
    {&TInst::VaporizationHeat, u"vaporization_heat", u"VaporizationHeat"},
    {&TInst::SaturatedVapourDensity, u"saturated_vapour_density", u"SaturatedVapourDensity"},
    {&TInst::EvaporationRate, u"evaporation_rate", u"EvaporationRate"},
    {&TInst::SaturatedVapourPressure, u"saturated_vapour_pressure", u"SaturatedVapourPressure"},
    {&TInst::SpecificBurnoutSpeed, u"specific_burnout_speed", u"SpecificBurnoutSpeed"},
};

// Flags have a table of their own because the load must test each column for NULL before it reads
// a plain bool.
constexpr TkvIndColumn<TInst, kvBool> Bools[] = {
    {&TInst::CalculateVapourPressure, u"calculate_vapour_pressure", u"CalculateVapourPressure"},
    {&TInst::IsOilProduct, u"is_oil_product", u"IsOilProduct"},
    {&TInst::CalculateHeatRadiationDensity, u"calculate_heat_radiation_density", u"CalculateHeatRadiationDensity"},
    {&TInst::CalculateSpecificBurnoutSpeed, u"calculate_specific_burnout_speed", u"CalculateSpecificBurnoutSpeed"},
};

// Temperatures are kept apart from the other numbers because their unit matters: a copy takes it
// over, the validator gets kelvins, and a load puts the bare number under the unit the member
// already has.
constexpr TkvIndColumn<TInst, kvTemperature> Temperatures[] = {
    {&TInst::FlashTemperature, u"flash_temperature", u"FlashTemperature"},
    {&TInst::NormalBoilingPoint, u"normal_boiling_point", u"NormalBoilingPoint"},
    {&TInst::CriticalTemperature, u"critical_temperature", u"CriticalTemperature"},
};

constexpr TkvIndColumn<TInst, kvInt> Ints[] = {
    {&TInst::CombustibleClass, u"combustible_class", u"CombustibleClass"},
    {&TInst::IdCsType, u"id_cs_type", u"IdCsType"},
};

// IdObject is listed for loading and copying, and FillValidator leaves it out again.
constexpr TkvIndColumn<TInst, QString> Texts[] = {
    {&TInst::IdCombustibleSubstance, u"id_combustible_substance", u"IdCombustibleSubstance"},
    {&TInst::LongName, u"long_name", u"LongName"},
    {&TInst::Name, u"name", u"Name"},
    {&TInst::LiquidType, u"liquid_type", u"LiquidType"},
    {&TInst::IdObject, u"id_object", u"IdObject"},
};

inline QString S(const char16_t* text) { return QString::fromUtf16(text); }

// Lets the formulas below go on with missing inputs: a null counts as 0, and the formulas then
// test for the zeros that would break them.
double OrZero(const kvDouble& value) { return value.IsNull() ? 0.0 : value.Value(); }

// The value with the source's unit, as an instance copy keeps it.
void CopyTemperature(kvTemperature& target, const kvTemperature& source) {
  // The unit is set first and the source is then read as a plain number, so nothing is converted:
  // 373.15 under kelvins arrives as 373.15 under kelvins.
  target.SetUnit(source.Unit());
  target = static_cast<const kvDouble&>(source);
}

// Used when writing back to the catalogue, where a null stands for a value that is to be computed.
kvDouble NullIf(bool condition, const kvDouble& value) { return condition ? kvDouble() : value; }

const QString ColID = QStringLiteral("id");
const QString ColOperIDUser = QStringLiteral("oper_id_user");

}  // namespace kv_indsubstance_impl

namespace kvsub = kv_indsubstance_impl;

// A new instance starts as a gas with the vapour pressure and burnout speed calculations switched
// off. The owner is only kept as a pointer and may be null, but then the calculation temperature
// cannot be asked for.
T_kv_CombustibleInstance::T_kv_CombustibleInstance(TCollection* collection, IkvIndSubstanceOwner* owner)
    : TkvDBItem(collection), FOwner(owner) {
  SetState(isAutoID, true);
  CalculateHeatRadiationDensity = true;
  CalculateSpecificBurnoutSpeed = false;
  IsOilProduct = false;
  CalculateVapourPressure = false;
  SpecificHeat = 1000.0;
  AntoineConstantA = 0.0;
  AntoineConstantB = 0.0;
  AntoineConstantCa = 0.0;
  EvaporationRate = 1.0;
  JetRadiationDensity = 40.0;
  IgnitionConcentration = 1.0;
  IgnitionConcentration.GetLimits(true);
  SaturatedVapourDensity = 0.0;
  Density = 0.0;
  Density.GetLimits(true);
  SpillCoeff = 20.0;
  SpecificBurnoutSpeed = 0.0;
  SaturatedVapourPressure = 0.0;
  // The units must be in place before the numbers below, since 373.15 is meant in kelvins and 28.0
  // in degrees Celsius. They are also the units of the database columns, on which LoadFromDataSet
  // relies. The critical temperature gets a unit but no value.
  CriticalTemperature.SetUnit(kvTemperature::unitKelvin);
  NormalBoilingPoint.SetUnit(kvTemperature::unitKelvin);
  FlashTemperature.SetUnit(kvTemperature::unitCelsius);
  NormalBoilingPoint = 373.15;
  FlashTemperature = 28.0;
  CombustibleClass = 0;
  IdCsType = kvCsGas;
}

T_kv_CombustibleInstance::~T_kv_CombustibleInstance() = default;

// Tells two cases apart: without an owner it raises, while an owner that has no calculation gives
// a null temperature. GetSaturatedVapourPressure tests for the owner beforehand, but
// ComputeBurnoutSpeed does not and so needs one.
kvTemperature T_kv_CombustibleInstance::GetCalcTemperature() const {
  if (!FOwner)
    throw Exception(Format(kvsTypeCastError, {QStringLiteral("T_kv_IndastrialObject"), QStringLiteral("NULL")}));
  if (!FOwner->SubstanceCalcExists())
    return kvTemperature();  // null, Celsius
  return kvTemperature::ToCelsius(FOwner->SubstanceCalcTemperature());
}

// Uses the Antoine equation, log10 P = A - B / (Ca + t) with t in degrees Celsius. With A = 5, B =
// 1000, Ca = 230 and t = 20 the divisor is 250, the exponent 1 and the result 10. Whenever the
// equation cannot be used, the stored pressure is returned instead, so a caller can't tell from
// the result which of the two it got.
kvDouble T_kv_CombustibleInstance::GetSaturatedVapourPressure(TkvErrorList* errors) const {
  kvDouble result = SaturatedVapourPressure;
  if (!CalculateVapourPressure.Value() || !FOwner || !FOwner->SubstanceCalcExists())
    return result;
  const kvTemperature t = GetCalcTemperature();
  if (t.IsNull())
    return result;
  // 0 °C is a temperature like any other: only the divisor and Ca must not vanish.
  const double ca = kvsub::OrZero(AntoineConstantCa);
  // A temperature of exactly -Ca makes the divisor 0. A zero or null Ca is taken as constants not
  // filled in, which is the state after construction.
  const double s = ca + t.Value();
  if (ca == 0 || s == 0)
    return result;
  const double x = kvsub::OrZero(AntoineConstantA) - kvsub::OrZero(AntoineConstantB) / s;
  // The limit keeps the power far below the largest double, about 1.8e308, so no infinity gets
  // into the row. The error is added only if the caller passed a list; when saving, none is passed
  // and the stored pressure is kept silently.
  if (x > 150) {
    if (errors)
      errors->AddObjectError(FOwner->SubstanceErrorOwner(), FOwner->SubstanceOwnerCode(),
                             Format(kvsAntoineOverflow, {FloatToText(t.Value()), Name}), errors->OnGoTo());
    return result;
  }
  result = std::pow(10.0, x);
  return result;
}

// The pressure itself is of no interest here: the calculation is run for the error it adds when
// the exponent is too large.
void T_kv_CombustibleInstance::Validate(TkvErrorList* errors) const { (void)GetSaturatedVapourPressure(errors); }

// Computes 0.001 * heat of combustion / (vaporization heat + specific heat * (boiling point - air
// temperature)). Dividing all three heats by 1000 cancels out in the quotient. For 44000000,
// 300000 and 2000 with 80 K between the temperatures, q is 44000, h is 2 * 80 + 300 = 460, and the
// speed is about 0.0957. A zero denominator gives 0, not null.
kvDouble T_kv_CombustibleInstance::ComputeBurnoutSpeed() const {
  const kvTemperature air = kvTemperature::ToKelvin(GetCalcTemperature());
  const double ta = kvsub::OrZero(air);
  const double tb = kvsub::OrZero(kvTemperature::ToKelvin(NormalBoilingPoint));
  const double q = kvsub::OrZero(HeatOfCombustion) / 1000;
  const double l = kvsub::OrZero(VaporizationHeat) / 1000;
  const double c = kvsub::OrZero(SpecificHeat) / 1000;
  const double h = (tb - ta) * c + l;
  return h == 0 ? kvDouble(0.0) : kvDouble(0.001 * q / h);
}

// Brings the members into the state the saved row will have, so a save may change the object. The
// id is fetched only to make sure that it exists. An empty objectID, as WriteFields passes it,
// leaves IdObject as it is.
void T_kv_CombustibleInstance::SettleForSave(const QString& objectID) {
  (void)GetID();
  if (!objectID.isEmpty()) KvIndSettle(IdObject, objectID);
  // The id of the link row is made once and then kept, so that repeated saves address the same
  // row. GetLinkStatement does the same in case it is called first.
  if (FLinkID.isEmpty()) FLinkID = NewGUIDText();
  // Unlike the speed, the computed pressure is stored in the member. That does no harm to later
  // saves, because with the flag on it is computed afresh and the stored number serves only as the
  // fallback.
  KvIndSettle(SaturatedVapourPressure, GetSaturatedVapourPressure());
  // Only liquids and liquefied gases have a burnout speed. A missing speed turns its calculation
  // on, so after this step a switched-off flag means that a speed was given.
  if (IdCsType.Value() == kvCsLiquid || IdCsType.Value() == kvCsLiquefied) {
    // Storing the computed speed would make the next write take it for a given one.
    KvIndSettle(CalculateSpecificBurnoutSpeed, CalculateSpecificBurnoutSpeed.Value() || SpecificBurnoutSpeed.IsNull());
  } else {
    // For other types the flag and the speed are both cleared, so a value left from an earlier
    // type does not reach the row.
    KvIndSettle(CalculateSpecificBurnoutSpeed, false);
    if (!SpecificBurnoutSpeed.IsNull()) SpecificBurnoutSpeed.SetNull();
  }
}

// Settling must come before any field is read, because it may change the pressure, the flag and
// the speed. The server function takes its arguments by position and no argument list is declared
// here, so the order of the calls below matters.
void T_kv_CombustibleInstance::WriteFields(TkvDBFields* fields) {
  SettleForSave(QString());
  // The speed to be written is kept in a local variable, leaving the member null while it is
  // computed. For types without a burnout speed the variable stays null.
  kvDouble burnoutSpeed;
  if (IdCsType.Value() == kvCsLiquid || IdCsType.Value() == kvCsLiquefied)
    burnoutSpeed = CalculateSpecificBurnoutSpeed.Value() ? ComputeBurnoutSpeed() : SpecificBurnoutSpeed;

  const bool liquefied = IdCsType.Value() == kvCsLiquefied;
  fields->SetUUID(kvsub::ColOperIDUser, KvCurrentUserId());
  fields->SetUUID(kvsub::ColID, GetID());
  fields->SetUUID(QStringLiteral("id_object"), IdObject);
  fields->SetUUID(QStringLiteral("id_combustible_substance"), IdCombustibleSubstance);
  fields->SetSmallInt(QStringLiteral("id_cs_type"), IdCsType);
  fields->SetText(QStringLiteral("name"), Name);
  fields->SetDouble(QStringLiteral("molar_mass"), MolarMass);
  // A liquefied gas has its density in LiquidDensity, so that value fills this column as well as
  // liquid_density. LoadFromDataSet makes the matching step back.
  fields->SetDouble(QStringLiteral("density"), liquefied ? LiquidDensity : Density);
  fields->SetDouble(QStringLiteral("adiabat_value"), AdiabatValue);
  fields->SetDouble(QStringLiteral("coeff_z_value"), CoeffZValue);
  fields->SetDouble(QStringLiteral("expansion_degree"), ExpansionDegree);
  fields->SetDouble(QStringLiteral("fireball_generation_time"), FireballGenerationTime);
  fields->SetDouble(QStringLiteral("fireball_radiation_density"), FireballRadiationDensity);
  fields->SetDouble(QStringLiteral("heat_of_combustion"), HeatOfCombustion);
  fields->SetDouble(QStringLiteral("ignition_concentration"), IgnitionConcentration);
  fields->SetDouble(QStringLiteral("jet_radiation_density"), JetRadiationDensity);
  fields->SetText(QStringLiteral("long_name"), LongName);
  fields->SetDouble(QStringLiteral("evaporation_rate"), EvaporationRate);
  // The column holds degrees Celsius, while the boiling and critical temperatures below are
  // written in kelvins, whatever unit the members carry at the time.
  fields->SetDouble(QStringLiteral("flash_temperature"), kvTemperature::ToCelsius(FlashTemperature));
  fields->SetText(QStringLiteral("liquid_type"), LiquidType);
  fields->SetDouble(QStringLiteral("saturated_vapour_pressure"), SaturatedVapourPressure);
  fields->SetDouble(QStringLiteral("specific_burnout_speed"), burnoutSpeed);
  fields->SetDouble(QStringLiteral("spill_coeff"), SpillCoeff);
  fields->SetInteger(QStringLiteral("combustible_class"), CombustibleClass);
  fields->SetBoolean(QStringLiteral("calculate_vapour_pressure"), CalculateVapourPressure.Value());
  fields->SetDouble(QStringLiteral("antoine_constant_ca"), AntoineConstantCa);
  fields->SetDouble(QStringLiteral("antoine_constant_b"), AntoineConstantB);
  fields->SetDouble(QStringLiteral("antoine_constant_a"), AntoineConstantA);
  fields->SetDouble(QStringLiteral("specific_heat"), SpecificHeat);
  fields->SetDouble(QStringLiteral("normal_boiling_point"), kvTemperature::ToKelvin(NormalBoilingPoint));
  fields->SetDouble(QStringLiteral("critical_pressure"), CriticalPressure);
  fields->SetDouble(QStringLiteral("critical_temperature"), kvTemperature::ToKelvin(CriticalTemperature));
  fields->SetDouble(QStringLiteral("liquid_density"), LiquidDensity);
  fields->SetDouble(QStringLiteral("vapour_density"), VapourDensity);
  fields->SetDouble(QStringLiteral("vaporization_heat"), VaporizationHeat);
  fields->SetBoolean(QStringLiteral("calculate_specific_burnout_speed"), CalculateSpecificBurnoutSpeed.Value());
  fields->SetBoolean(QStringLiteral("calculate_heat_radiation_density"), CalculateHeatRadiationDensity.Value());
  fields->SetBoolean(QStringLiteral("is_oil_product"), IsOilProduct.Value());
  fields->SetDouble(QStringLiteral("saturated_vapour_density"), SaturatedVapourDensity);
}

// Not const, because writing the fields settles the object first.
QString T_kv_CombustibleInstance::GetSaveStatement() {
  TkvDBFields fields;
  WriteFields(&fields);
  return iasql::FillValues(iasql::CombustibleInstanceIU, &fields);
}

// Builds the row that ties the substance to a calculation. It has its own id, separate from the
// substance's, and refers to the substance through id_cs. Nothing is settled here, so the
// substance's values don't change.
QString T_kv_CombustibleInstance::GetLinkStatement(const QString& calcID) {
  if (FLinkID.isEmpty())
    FLinkID = NewGUIDText();
  TkvDBFields fields;
  fields.SetUUID(kvsub::ColOperIDUser, KvCurrentUserId());
  fields.SetUUID(kvsub::ColID, FLinkID);
  fields.SetUUID(QStringLiteral("id_calc"), calcID);
  fields.SetUUID(QStringLiteral("id_cs"), GetID());
  return iasql::FillValues(iasql::CalcCsIU, &fields);
}

void T_kv_CombustibleInstance::LoadFromDataSet(TkvDataSet* dataSet) {
  // by column, not through the field set: a query's row has none
  for (const auto& column : kvsub::Bools) {
    const QString name = kvsub::S(column.Column);
    this->*column.Value = dataSet->IsNull(name) ? kvBool() : kvBool(dataSet->GetBool(name));
  }
  // Only the number comes from the row, so the members must still have the units set in the
  // constructor: 28 in flash_temperature is read as 28 degrees Celsius.
  for (const auto& column : kvsub::Temperatures)
    this->*column.Value = dataSet->GetDouble(kvsub::S(column.Column));
  for (const auto& column : kvsub::Doubles)
    this->*column.Value = dataSet->GetDouble(kvsub::S(column.Column));
  for (const auto& column : kvsub::Ints)
    this->*column.Value = dataSet->GetInt(kvsub::S(column.Column));
  for (const auto& column : kvsub::Texts)
    this->*column.Value = dataSet->GetString(kvsub::S(column.Column));
  SetID(dataSet->GetString(kvsub::ColID));
  // Runs after the loops because it needs both the type and the density. It replaces the value
  // just read from liquid_density, so for liquefied gases the density column decides.
  if (IdCsType.Value() == kvCsLiquefied && !IdCsType.IsNull())
    LiquidDensity = Density;
  // With the flag on, the column holds a speed computed at the last save. Dropping it keeps a
  // computed number from passing for one that was given.
  if (CalculateSpecificBurnoutSpeed.Value())
    SpecificBurnoutSpeed.SetNull();
}

// Values go in under the names of the third table column, not the database names, and the
// validator must know them by these.
void T_kv_CombustibleInstance::FillValidator(T_kv_DataValidator* validator) const {
  for (const auto& column : kvsub::Texts)
    if (column.Value != &T_kv_CombustibleInstance::IdObject)
      validator->AddValue(kvsub::S(column.Name), this->*column.Value);
  for (const auto& column : kvsub::Doubles)
    validator->AddValue(kvsub::S(column.Name), this->*column.Value);
  for (const auto& column : kvsub::Ints)
    validator->AddValue(kvsub::S(column.Name), this->*column.Value);
  for (const auto& column : kvsub::Bools)
    validator->AddValue(kvsub::S(column.Name), this->*column.Value);
  // Converted to kelvins and passed as plain numbers, so a check gives the same answer whichever
  // unit the member is in.
  for (const auto& column : kvsub::Temperatures)
    validator->AddValue(kvsub::S(column.Name),
                        static_cast<const kvDouble&>(kvTemperature::ToKelvin(this->*column.Value)));
}

// Copies everything in the five tables, including IdObject and the temperature units. The row id,
// the link id and the owner are not in the tables and stay as they are, so the copy remains a row
// of its own. A null source or the object itself changes nothing.
void T_kv_CombustibleInstance::AssignFrom(const T_kv_CombustibleInstance* other) {
  if (!other || other == this)
    return;
  for (const auto& column : kvsub::Bools)
    this->*column.Value = other->*column.Value;
  for (const auto& column : kvsub::Doubles)
    this->*column.Value = other->*column.Value;
  for (const auto& column : kvsub::Temperatures)
    kvsub::CopyTemperature(this->*column.Value, other->*column.Value);
  for (const auto& column : kvsub::Ints)
    this->*column.Value = other->*column.Value;
  for (const auto& column : kvsub::Texts)
    this->*column.Value = other->*column.Value;
}

// A source of another class is left to the base class.
void T_kv_CombustibleInstance::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_CombustibleInstance*>(source);
  if (!other)
    return TkvDBItem::DoAssign(source);
  AssignFrom(other);
}

// ---- catalogue entries ----

namespace kv_indsubstance_impl {

// The part common to all three kinds of catalogue entry. Neither this nor the functions built on
// it touch IdCsType or IdCombustibleSubstance, so the type has to be set separately.
void FromEntry(TInst& inst, const T_kv_Combustible& entry) {
  inst.Name = entry.GetName();
  inst.LongName = entry.LongName;
  inst.CombustibleClass = entry.GetCombustibleClass();
  inst.HeatOfCombustion = entry.HeatOfCombustion;
  inst.MolarMass = entry.MolarMass;
  inst.CoeffZValue = entry.CoeffZValue;
  inst.IgnitionConcentration = entry.IgnitionConcentration;
  inst.FireballGenerationTime = entry.FireballGenerationTime;
}

void ToEntry(const TInst& inst, T_kv_Combustible& entry) {
  entry.SetName(inst.Name);
  entry.LongName = inst.LongName;
  entry.SetCombustibleClass(inst.CombustibleClass.Value());
  entry.HeatOfCombustion = inst.HeatOfCombustion;
  entry.MolarMass = inst.MolarMass;
  entry.CoeffZValue = inst.CoeffZValue;
  entry.IgnitionConcentration = inst.IgnitionConcentration;
  entry.FireballGenerationTime = inst.FireballGenerationTime;
}

// The part liquids and liquefied gases share, from the entry.
template <class E>
void FromLiquidLike(TInst& inst, const E& entry) {
  // Starts with the common part; the flags at the end are derived from values assigned on the way,
  // so they have to stay last.
  FromEntry(inst, entry);
  inst.ExpansionDegree = entry.ExpansionDegree;
  inst.JetRadiationDensity = entry.JetRadiationDensity;
  inst.FireballRadiationDensity = entry.FireballRadiationDensity;
  inst.SpecificHeat = entry.SpecificHeat;
  inst.AntoineConstantA = entry.AntoineConstantA;
  inst.AntoineConstantB = entry.AntoineConstantB;
  inst.AntoineConstantCa = entry.AntoineConstantCA;
  inst.EvaporationRate = entry.EvaporationRate;
  inst.SpecificBurnoutSpeed = entry.SpecificBurnoutSpeed;
  inst.SaturatedVapourPressure = entry.SaturatedVapourPressure;
  inst.VaporizationHeat = entry.VaporizationHeat;
  CopyTemperature(inst.NormalBoilingPoint, entry.NormalBoilingPoint);
  inst.FlashTemperature.SetUnit(kvTemperature::unitCelsius);
  inst.FlashTemperature = static_cast<const kvTemperature&>(entry.FlashTemperature);
  inst.LiquidType = LiquidTypeKey(entry.IdLiquidType);
  inst.IsOilProduct = static_cast<bool>(entry.IsOilProduct);
  // An empty pressure or speed in the catalogue means that it is to be computed. ToLiquidLike
  // reverses this by writing null when the flag is on, so an entry comes back without computed
  // numbers.
  inst.CalculateVapourPressure = entry.SaturatedVapourPressure.IsNull();
  inst.CalculateSpecificBurnoutSpeed = entry.SpecificBurnoutSpeed.IsNull();
  // Reads the instance's own members, so both must already be taken from the entry. Either a jet
  // radiation density or a known liquid type is enough to switch the calculation off.
  inst.CalculateHeatRadiationDensity = inst.JetRadiationDensity.IsNull() && inst.LiquidType.isEmpty();
}

template <class E>
void ToLiquidLike(const TInst& inst, E& entry) {
  ToEntry(inst, entry);
  entry.ExpansionDegree = inst.ExpansionDegree;
  entry.JetRadiationDensity = inst.JetRadiationDensity;
  entry.FireballRadiationDensity = inst.FireballRadiationDensity;
  entry.SpecificHeat = inst.SpecificHeat;
  entry.AntoineConstantA = inst.AntoineConstantA;
  entry.AntoineConstantB = inst.AntoineConstantB;
  entry.AntoineConstantCA = inst.AntoineConstantCa;
  entry.EvaporationRate = inst.EvaporationRate;
  entry.VaporizationHeat = inst.VaporizationHeat;
  entry.NormalBoilingPoint = static_cast<const kvTemperature&>(inst.NormalBoilingPoint);
  entry.FlashTemperature = static_cast<const kvTemperature&>(inst.FlashTemperature);
  entry.IdLiquidType = LiquidTypeFromKey(inst.LiquidType);
  entry.IsOilProduct = inst.IsOilProduct.Value();
  // SettleForSave may have left a computed pressure in the member; without this test it would
  // enter the catalogue as a given one.
  entry.SaturatedVapourPressure = NullIf(inst.CalculateVapourPressure.Value(), inst.SaturatedVapourPressure);
  entry.SpecificBurnoutSpeed = NullIf(inst.CalculateSpecificBurnoutSpeed.Value(), inst.SpecificBurnoutSpeed);
}

}  // namespace kv_indsubstance_impl

// Sets only what a gas entry has. Fields that belong to liquids, and the calculation flags, keep
// their earlier values.
void T_kv_CombustibleInstance::AssignFromGas(const T_kv_CombustibleGas* entry) {
  if (!entry)
    return;
  kvsub::FromEntry(*this, *entry);
  ExpansionDegree = entry->ExpansionDegree;
  JetRadiationDensity = entry->JetRadiationDensity;
  FireballRadiationDensity = entry->FireballRadiationDensity;
  Density = entry->Density;
  AdiabatValue = entry->AdiabatValue;
}

void T_kv_CombustibleInstance::AssignFromLiquid(const T_kv_CombustibleLiquid* entry) {
  if (!entry)
    return;
  kvsub::FromLiquidLike(*this, *entry);
  Density = entry->Density;
}

// The density goes to LiquidDensity and leaves Density alone; WriteFields picks the right one by
// the type. The critical temperature is taken over together with the entry's unit.
void T_kv_CombustibleInstance::AssignFromLiquefied(const T_kv_CombustibleLiquefied* entry) {
  if (!entry)
    return;
  kvsub::FromLiquidLike(*this, *entry);
  kvsub::CopyTemperature(CriticalTemperature, entry->CriticalTemperature);
  CriticalPressure = entry->CriticalPressure;
  VapourDensity = entry->VapourDensity;
  LiquidDensity = entry->LiquidDensity;
}

// The entry must exist: the AssignFrom functions accept null, but the three functions that write
// to an entry dereference it at once.
void T_kv_CombustibleInstance::AssignToGas(T_kv_CombustibleGas* entry) const {
  kvsub::ToEntry(*this, *entry);
  entry->ExpansionDegree = ExpansionDegree;
  entry->JetRadiationDensity = JetRadiationDensity;
  entry->FireballRadiationDensity = FireballRadiationDensity;
  entry->Density = Density;
  entry->AdiabatValue = AdiabatValue;
}

void T_kv_CombustibleInstance::AssignToLiquid(T_kv_CombustibleLiquid* entry) const {
  kvsub::ToLiquidLike(*this, *entry);
  entry->Density = Density;
}

// Density is not passed on, as the entry takes its liquid and vapour densities from their own
// members.
void T_kv_CombustibleInstance::AssignToLiquefied(T_kv_CombustibleLiquefied* entry) const {
  kvsub::ToLiquidLike(*this, *entry);
  entry->LiquidDensity = LiquidDensity;
  entry->VapourDensity = VapourDensity;
  entry->CriticalTemperature = static_cast<const kvTemperature&>(CriticalTemperature);
  entry->CriticalPressure = CriticalPressure;
}

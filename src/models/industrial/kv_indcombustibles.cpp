/*
 * Turns rows of combustible substances into typed entries with value limits, and turns the entries
 * back into argument lists for server functions. A load puts the current user into the catalogue's
 * select before the base table runs it, and ReadFields fills an entry from its row. A save goes
 * the other way: WriteFields declares the argument list and fills it by column name, then
 * WriteItemToDB places the resulting text in the insert or the update call. The base entry keeps
 * the name and the class private; setters guard both, and rows being read bypass the name check
 * but not the class check. The application-wide catalogues sit in three weak pointers that the
 * getters at the end fill on demand.
 */
#include "models/industrial/kv_indcombustibles.h"

#include <QPointer>

#include <cmath>
#include <limits>

#include "calc/kv_cat_plottypes.h"
#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"

namespace kv_indcombustibles_impl {

// The catalogue constructor adds the kind and a suffix: "gas" with "_i" gives
// sh_computing_industrial_accident.fnw_cs_gas_i for inserts; "_u" stands for updates and "_d" for
// deletions.
const QString FnPrefix = QStringLiteral("sh_computing_industrial_accident.fnw_cs_");

// Columns.
const QString ColID = QStringLiteral("id");
const QString ColName = QStringLiteral("name");
const QString ColDescription = QStringLiteral("description");
const QString ColLongName = QStringLiteral("long_name");
const QString ColMolarMass = QStringLiteral("molar_mass");
// Gases and liquids keep this column in Density, liquefied gases in LiquidDensity.
const QString ColDensity = QStringLiteral("density");
const QString ColCoeffZ = QStringLiteral("coeff_z_value");
const QString ColExpansion = QStringLiteral("expansion_degree");
const QString ColHeat = QStringLiteral("heat_of_combustion");
const QString ColAdiabat = QStringLiteral("adiabat_value");
const QString ColFireballRadiation = QStringLiteral("fireball_radiation_density");
const QString ColIgnition = QStringLiteral("ignition_concentration");
const QString ColJetRadiation = QStringLiteral("jet_radiation_density");
const QString ColFireballTime = QStringLiteral("fireball_generation_time");
const QString ColClass = QStringLiteral("combustible_class");
const QString ColFlash = QStringLiteral("flash_temperature");
const QString ColVapourPressure = QStringLiteral("saturated_vapour_pressure");
const QString ColAntoineA = QStringLiteral("antoine_constant_a");
const QString ColAntoineB = QStringLiteral("antoine_constant_b");
const QString ColAntoineCA = QStringLiteral("antoine_constant_ca");
const QString ColBurnout = QStringLiteral("specific_burnout_speed");
const QString ColEvaporation = QStringLiteral("evaporation_rate");
const QString ColBoiling = QStringLiteral("normal_boiling_point");
const QString ColSpecificHeat = QStringLiteral("specific_heat");
const QString ColOilProduct = QStringLiteral("is_oil_product");
const QString ColLiquidType = QStringLiteral("id_liquid_type");
const QString ColVaporizationHeat = QStringLiteral("vaporization_heat");
const QString ColVapourDensity = QStringLiteral("vapour_density");
const QString ColCriticalTemperature = QStringLiteral("critical_temperature");
const QString ColCriticalPressure = QStringLiteral("critical_pressure");

// The arguments of the server functions in their order (the update appends the id).
const TkvFieldDef GasArguments[] = {
    {u"oper_id_user", kvftUUID, true},
    {u"oper_ip", kvftInet, true},
    {u"name", kvftText, true},
    {u"description", kvftText, false},
    {u"long_name", kvftText, false},
    {u"molar_mass", kvftDouble, false},
    {u"density", kvftDouble, false},
    {u"coeff_z_value", kvftDouble, false},
    {u"expansion_degree", kvftDouble, false},
    {u"fireball_radiation_density", kvftDouble, false},
    {u"heat_of_combustion", kvftDouble, false},
    {u"adiabat_value", kvftDouble, false},
    {u"ignition_concentration", kvftDouble, false},
    {u"jet_radiation_density", kvftDouble, false},
    {u"combustible_class", kvftInteger, false},
    {u"", 0, false},
};

// The order is the liquid function's own and differs from the gas list: here long_name stands
// before description. Moving a row moves an argument of the server call. The row with the empty
// name ends the list and is no argument.
const TkvFieldDef LiquidArguments[] = {
    {u"oper_id_user", kvftUUID, true},
    {u"oper_ip", kvftInet, true},
    {u"name", kvftText, true},
    {u"long_name", kvftText, false},
    {u"description", kvftText, false},
    {u"molar_mass", kvftDouble, false},
    {u"fireball_generation_time", kvftDouble, false},
    {u"fireball_radiation_density", kvftDouble, false},
    {u"heat_of_combustion", kvftDouble, false},
    {u"jet_radiation_density", kvftDouble, false},
    {u"flash_temperature", kvftDouble, false},
    {u"id_liquid_type", kvftInteger, false},
    {u"saturated_vapour_pressure", kvftDouble, false},
    {u"combustible_class", kvftInteger, false},
    {u"antoine_constant_ca", kvftDouble, false},
    {u"antoine_constant_b", kvftDouble, false},
    {u"antoine_constant_a", kvftDouble, false},
    {u"density", kvftDouble, true},
    {u"specific_burnout_speed", kvftDouble, false},
    {u"evaporation_rate", kvftDouble, false},
    {u"normal_boiling_point", kvftDouble, false},
    {u"specific_heat", kvftDouble, false},
    {u"expansion_degree", kvftDouble, false},
    {u"coeff_z_value", kvftDouble, false},
    {u"ignition_concentration", kvftDouble, true},
    {u"is_oil_product", kvftBoolean, false},
    {u"vaporization_heat", kvftDouble, false},
    {u"", 0, false},
};

// A QPointer turns null by itself when its table is destroyed, so a getter finds an empty slot
// afterwards and not a dangling address.
QPointer<T_kv_CombustibleCatalogGas> GGas;
QPointer<T_kv_CombustibleCatalogLiquid> GLiquid;
QPointer<T_kv_CombustibleCatalogLiquefied> GLiquefied;

// Bounds of a value; a bound given as NaN is left open.
void SetRange(kvDouble& value, bool required, double lower, bool lowerInclusive, double upper,
              bool upperInclusive) {
  // The required flag goes to the limits even when both bounds are left open. The two inclusive
  // flags are likewise set for an open side.
  TDoubleLimits* limits = value.GetLimits(required);
  if (!std::isnan(lower))
    limits->SetLower(lower);
  if (!std::isnan(upper))
    limits->SetUpper(upper);
  limits->LowerInclusive = lowerInclusive;
  limits->UpperInclusive = upperInclusive;
}

// NaN marks an open side because every ordinary number, 0 included, can be a real bound. It
// compares unequal even to itself, so SetRange has to test it with isnan and not with ==.
constexpr double NoBound = std::numeric_limits<double>::quiet_NaN();

// Ranges shared by the liquid kinds.
void SetTemperatureRange(kvDouble& value) { SetRange(value, true, 2.7, false, 5100, false); }
// Both ends are excluded: 60 itself is out and 60.1, the preset of a new liquid, is in.
void SetLiquidDensityRange(kvDouble& value) { SetRange(value, true, 60, false, 13500, false); }
void SetPositiveMolarMass(kvDouble& value) { SetRange(value, true, 0, false, NoBound, false); }

// A null flag is written false.
bool FlagOf(const kvBool& value) { return !value.IsNull() && value.Value(); }

// The stored entry's id after every argument; a new one has none.
void AppendID(TkvDBItem* item, TkvDBFields* fields) {
  // Has to be the last call of a WriteFields: the id is in none of the argument lists defined here
  // and takes its place behind whatever was set before it. An insert therefore has one argument
  // fewer than an update of the same kind.
  if (!item->HasState(TkvDBItem::isNew))
    fields->SetUUID(ColID, item->GetID());
}

// Whether the one letter is the other one, the Latin a to z also in the other case.
bool SameLetter(QChar a, QChar b) {
  if (a == b)
    return true;
  // Setting bit 0x20 maps a Latin capital to its small letter: 'A' is 0x41 and becomes 0x61, 'a'.
  const char16_t x = a.unicode() | 0x20, y = b.unicode() | 0x20;
  // The range test is needed because the same bit also joins characters that are not Latin
  // letters: '[' (0x5B) would meet '{' (0x7B), and Cyrillic 'Б' (0x0411) would meet 'б' (0x0431).
  // Such pairs stay different.
  return x == y && x >= u'a' && x <= u'z';
}

}  // namespace kv_indcombustibles_impl

// ---------------------------------------------------------------- constants

const QStringList& CombustibleClassNames() {
  // The index is the stored class itself, so class 0 shows as "Класс 1". The list is built on the
  // first call and then shared, which keeps the returned reference valid for later use.
  static const QStringList names = {QStringLiteral("Класс 1"), QStringLiteral("Класс 2"), QStringLiteral("Класс 3"),
                                    QStringLiteral("Класс 4")};
  return names;
}

// The types count from 1 while the list counts from 0: type 2, "Горючая жидкость", is at index 1.
const QStringList& CombustibleSubstanceTypeNames() {
  static const QStringList names = {QStringLiteral("Горючий газ"), QStringLiteral("Горючая жидкость"),
                                    QStringLiteral("Сжиженный газ"), QStringLiteral("Двухфазная смесь")};
  return names;
}

// The two lookups below search by Code and by Key, not by position, so they do not depend on the
// order of the rows. The keys have to stay distinct even when Latin letter case is ignored, or the
// search by key would stop at the first match.
const std::array<T_kv_LiquidTypeRec, 4>& LiquidTypeList() {
  static const std::array<T_kv_LiquidTypeRec, 4> list = {{
      {1, QStringLiteral("LiquefiedGas"), QStringLiteral("Сжиженный природный газ")},
      {2, QStringLiteral("HydrocarbonGas"), QStringLiteral("СУГ (пропан-бутан)")},
      {3, QStringLiteral("Gasoline"), QStringLiteral("Бензин")},
      {4, QStringLiteral("Diesel"), QStringLiteral("Дизельное топливо")},
  }};
  return list;
}

// Code 3 gives "Gasoline"; a code such as 0 or 5 passes through the whole list and gives the empty
// text.
QString LiquidTypeKey(const kvInt& code) {
  if (code.IsNull())
    return QString();
  for (const T_kv_LiquidTypeRec& rec : LiquidTypeList())
    if (rec.Code == code.Value())
      return rec.Key;
  return QString();
}

// Inverse of LiquidTypeKey: "diesel" matches "Diesel" and gives 4. A null code gives an empty key,
// and the empty key gives null again, so an unset type survives the round trip.
kvInt LiquidTypeFromKey(const QString& key) {
  if (key.isEmpty())
    return kvInt();
  for (const T_kv_LiquidTypeRec& rec : LiquidTypeList())
    if (SameCombustibleName(rec.Key, key))
      return kvInt(rec.Code);
  return kvInt();
}

// Compares one UTF-16 unit at a time without any locale. "Diesel" and "DIESEL" are the same,
// "Бензин" and "бензин" are two names. The length test comes first because the loop indexes both
// texts by the length of the first; two empty texts are equal.
bool SameCombustibleName(const QString& a, const QString& b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (!kv_indcombustibles_impl::SameLetter(a[i], b[i]))
      return false;
  return true;
}

QString CombustibleClassText(const T_kv_Combustible* entry) {
  if (!entry)
    return QString();
  // The range is tested before the list is indexed, since QList::at requires a valid index.
  const int32_t value = entry->GetCombustibleClass();
  return value >= 0 && value < CombustibleClassNames().size() ? CombustibleClassNames().at(value) : QString();
}

// ---------------------------------------------------------------- entries

T_kv_Combustible::T_kv_Combustible(TCollection* collection) : TkvDBItem(collection) {
  // Called for its effect on the limits, the result is not needed: both values become required,
  // with no bounds yet. The constructors of the kinds run after this one and add the bounds that
  // apply to them.
  Density.GetLimits(true);
  MolarMass.GetLimits(true);
  kv_indcombustibles_impl::SetRange(IgnitionConcentration, true, 0, true, 100, true);
}

// The one place that changes the class. As the field starts at 0 and a bad value raises before the
// assignment, the class stays within 0 to 3 and a refused call leaves the old one. An equal value
// returns early and reports no change.
void T_kv_Combustible::SetCombustibleClass(int32_t value) {
  if (value == FCombustibleClass)
    return;
  if (value < 0 || value > 3)
    throw Exception(kvsCombustibleClassRange);
  FCombustibleClass = value;
  DoChanged();
}

// The exact comparison lets an entry be given its present name again without a search. A new
// spelling that differs only in Latin case, "Diesel" to "diesel", does reach the search and finds
// the entry itself, so it is refused. An entry outside a catalogue has nothing to be compared with
// and takes any name.
void T_kv_Combustible::SetName(const QString& name) {
  if (name == FName)
    return;
  if (const T_kv_CombustibleCatalog* catalog = GetCatalog(); catalog && catalog->FindByName(name))
    throw Exception(Format(kvsCombustibleNameTaken, {name}));
  FName = name;
  DoChanged();
}

// The cast gives null both for an entry without a table and for one held by a table of another
// type, so callers have to test the result.
T_kv_CombustibleCatalog* T_kv_Combustible::GetCatalog() const {
  return dynamic_cast<T_kv_CombustibleCatalog*>(GetTable());
}

// Goes through the setter so that a row is held to the same range as an edit. A stored 4 raises
// here and ends the reading of that row, with the fields read before it already assigned.
void T_kv_Combustible::ReadClass(TkvDataSet* dataSet) {
  const kvInt value = dataSet->GetInt(kv_indcombustibles_impl::ColClass);
  SetCombustibleClass(value.IsNull() ? 0 : value.Value());
}

// The name stays out because a copy within one catalogue would otherwise bring the same name in
// twice. The class goes through its setter, which may report a change while the copy is half done;
// each DoAssign reports once more when every field is in place.
void T_kv_Combustible::AssignBase(const T_kv_Combustible* source) {
  Description = source->Description;
  LongName = source->LongName;
  SetCombustibleClass(source->GetCombustibleClass());
  Density = source->Density;
  MolarMass = source->MolarMass;
  HeatOfCombustion = source->HeatOfCombustion;
  CoeffZValue = source->CoeffZValue;
  IgnitionConcentration = source->IgnitionConcentration;
  FireballGenerationTime = source->FireballGenerationTime;
}

// ---------------------------------------------------------------- gas

T_kv_CombustibleGas::T_kv_CombustibleGas(TCollection* collection) : T_kv_Combustible(collection) {
  using namespace kv_indcombustibles_impl;
  // Replaces the open density limits of the base constructor. The presets below lie inside their
  // limits: density 1 between 1e-10 and 10, molar mass 1 above 0, ignition concentration 1 within
  // 0 to 100.
  SetRange(Density, true, 1e-10, false, 10, false);
  SetPositiveMolarMass(MolarMass);
  Density = 1.0;
  MolarMass = 1.0;
  HeatOfCombustion = 1.0;
  CoeffZValue = 0.1;
  IgnitionConcentration = 1.0;
  ExpansionDegree = 1.0;
  FireballRadiationDensity = 350.0;
  AdiabatValue = 3.0;
  JetRadiationDensity = 200.0;
}

// StoreName is used and not SetName: the latter would search the catalogue for every row and raise
// on a name already there.
void T_kv_CombustibleGas::ReadFields(TkvDataSet* dataSet) {
  using namespace kv_indcombustibles_impl;
  SetID(dataSet->GetString(ColID));
  StoreName(dataSet->GetString(ColName));
  Description = dataSet->GetString(ColDescription);
  LongName = dataSet->GetString(ColLongName);
  MolarMass = dataSet->GetDouble(ColMolarMass);
  Density = dataSet->GetDouble(ColDensity);
  CoeffZValue = dataSet->GetDouble(ColCoeffZ);
  ExpansionDegree = dataSet->GetDouble(ColExpansion);
  HeatOfCombustion = dataSet->GetDouble(ColHeat);
  AdiabatValue = dataSet->GetDouble(ColAdiabat);
  FireballRadiationDensity = dataSet->GetDouble(ColFireballRadiation);
  IgnitionConcentration = dataSet->GetDouble(ColIgnition);
  JetRadiationDensity = dataSet->GetDouble(ColJetRadiation);
  FireballGenerationTime = dataSet->GetDouble(ColFireballTime);
  ReadClass(dataSet);
}

void T_kv_CombustibleGas::WriteFields(TkvDBFields* fields) {
  using namespace kv_indcombustibles_impl;
  // Comes before the setters: the list fixes the order of the arguments, and the setters then find
  // their places by column name. Their own order therefore does not matter for declared columns,
  // only for those outside the list.
  fields->DefineFields(GasArguments);
  // Nothing else in this method fills the two leading arguments, oper_id_user and oper_ip.
  SetOperatorFields(fields);
  fields->SetText(ColName, GetName());
  fields->SetText(ColDescription, Description);
  fields->SetText(ColLongName, LongName);
  fields->SetDouble(ColMolarMass, MolarMass);
  fields->SetDouble(ColDensity, Density);
  fields->SetDouble(ColCoeffZ, CoeffZValue);
  fields->SetDouble(ColExpansion, ExpansionDegree);
  fields->SetDouble(ColFireballRadiation, FireballRadiationDensity);
  fields->SetDouble(ColHeat, HeatOfCombustion);
  fields->SetDouble(ColAdiabat, AdiabatValue);
  fields->SetDouble(ColIgnition, IgnitionConcentration);
  fields->SetDouble(ColJetRadiation, JetRadiationDensity);
  fields->SetInteger(ColClass, kvInt(GetCombustibleClass()));
  // As the list has 15 arguments, this one becomes the 16th and the id of a stored entry the 17th.
  // Swapping this call with AppendID would swap the two in the server call.
  fields->SetDouble(ColFireballTime, FireballGenerationTime);  // not in the list: after it
  AppendID(this, fields);
}

void T_kv_CombustibleGas::DoAssign(TkvDBItem* source) {
  // The class of the source is checked before the first field is touched, so a source of another
  // kind leaves the entry as it was.
  const auto* other = CheckObjectClass<T_kv_CombustibleGas>(source);
  AssignBase(other);
  ExpansionDegree = other->ExpansionDegree;
  FireballRadiationDensity = other->FireballRadiationDensity;
  AdiabatValue = other->AdiabatValue;
  JetRadiationDensity = other->JetRadiationDensity;
  DoChanged();
}

// ---------------------------------------------------------------- liquid

T_kv_CombustibleLiquid::T_kv_CombustibleLiquid(TCollection* collection) : T_kv_Combustible(collection) {
  using namespace kv_indcombustibles_impl;
  // The two temperatures are both required, but only the flash temperature gets a preset; the
  // boiling point stays null until it is read or entered.
  SetTemperatureRange(FlashTemperature);
  SetTemperatureRange(NormalBoilingPoint);
  SetPositiveMolarMass(MolarMass);
  SetLiquidDensityRange(Density);
  // The presets sit just above lower bounds that are themselves excluded: 60.1 over 60, 0.1 over 0
  // and 2.8 over 2.7.
  Density = 60.1;
  MolarMass = 0.1;
  FlashTemperature = 2.8;
}

// Follows the gas reading: the name is stored without the catalogue search, and a class out of
// range raises.
void T_kv_CombustibleLiquid::ReadFields(TkvDataSet* dataSet) {
  using namespace kv_indcombustibles_impl;
  SetID(dataSet->GetString(ColID));
  StoreName(dataSet->GetString(ColName));
  Description = dataSet->GetString(ColDescription);
  LongName = dataSet->GetString(ColLongName);
  Density = dataSet->GetDouble(ColDensity);
  HeatOfCombustion = dataSet->GetDouble(ColHeat);
  MolarMass = dataSet->GetDouble(ColMolarMass);
  FireballGenerationTime = dataSet->GetDouble(ColFireballTime);
  FireballRadiationDensity = dataSet->GetDouble(ColFireballRadiation);
  FlashTemperature = dataSet->GetDouble(ColFlash);
  SaturatedVapourPressure = dataSet->GetDouble(ColVapourPressure);
  ReadClass(dataSet);
  AntoineConstantA = dataSet->GetDouble(ColAntoineA);
  AntoineConstantB = dataSet->GetDouble(ColAntoineB);
  AntoineConstantCA = dataSet->GetDouble(ColAntoineCA);
  SpecificBurnoutSpeed = dataSet->GetDouble(ColBurnout);
  EvaporationRate = dataSet->GetDouble(ColEvaporation);
  NormalBoilingPoint = dataSet->GetDouble(ColBoiling);
  SpecificHeat = dataSet->GetDouble(ColSpecificHeat);
  ExpansionDegree = dataSet->GetDouble(ColExpansion);
  CoeffZValue = dataSet->GetDouble(ColCoeffZ);
  IgnitionConcentration = dataSet->GetDouble(ColIgnition);
  JetRadiationDensity = dataSet->GetDouble(ColJetRadiation);
  // The member is a plain bool with no null state, so a null column counts as false. IsNull is
  // asked first, and GetBool is then not called for a null.
  IsOilProduct = !dataSet->IsNull(ColOilProduct) && dataSet->GetBool(ColOilProduct);
  IdLiquidType = dataSet->GetInt(ColLiquidType);
  VaporizationHeat = dataSet->GetDouble(ColVaporizationHeat);
}

// An insert passes the 27 declared arguments, an update 28 with the id. A column added here
// without a row in LiquidArguments would land behind the declared ones.
void T_kv_CombustibleLiquid::WriteFields(TkvDBFields* fields) {
  using namespace kv_indcombustibles_impl;
  fields->DefineFields(LiquidArguments);
  SetOperatorFields(fields);
  fields->SetText(ColName, GetName());
  fields->SetText(ColLongName, LongName);
  fields->SetText(ColDescription, Description);
  fields->SetDouble(ColMolarMass, MolarMass);
  fields->SetDouble(ColFireballTime, FireballGenerationTime);
  fields->SetDouble(ColFireballRadiation, FireballRadiationDensity);
  fields->SetDouble(ColHeat, HeatOfCombustion);
  fields->SetDouble(ColJetRadiation, JetRadiationDensity);
  fields->SetDouble(ColFlash, FlashTemperature);
  fields->SetInteger(ColLiquidType, IdLiquidType);
  fields->SetDouble(ColVapourPressure, SaturatedVapourPressure);
  fields->SetInteger(ColClass, kvInt(GetCombustibleClass()));
  fields->SetDouble(ColAntoineCA, AntoineConstantCA);
  fields->SetDouble(ColAntoineB, AntoineConstantB);
  fields->SetDouble(ColAntoineA, AntoineConstantA);
  fields->SetDouble(ColDensity, Density);
  fields->SetDouble(ColBurnout, SpecificBurnoutSpeed);
  fields->SetDouble(ColEvaporation, EvaporationRate);
  fields->SetDouble(ColBoiling, NormalBoilingPoint);
  fields->SetDouble(ColSpecificHeat, SpecificHeat);
  fields->SetDouble(ColExpansion, ExpansionDegree);
  fields->SetDouble(ColCoeffZ, CoeffZValue);
  fields->SetDouble(ColIgnition, IgnitionConcentration);
  fields->SetBoolean(ColOilProduct, IsOilProduct);
  fields->SetDouble(ColVaporizationHeat, VaporizationHeat);
  AppendID(this, fields);
}

void T_kv_CombustibleLiquid::DoAssign(TkvDBItem* source) {
  const auto* other = CheckObjectClass<T_kv_CombustibleLiquid>(source);
  // Copies the shared fields, density and ignition concentration among them; the lines below add
  // only what the liquid declares itself.
  AssignBase(other);
  AntoineConstantA = other->AntoineConstantA;
  AntoineConstantB = other->AntoineConstantB;
  AntoineConstantCA = other->AntoineConstantCA;
  SaturatedVapourPressure = other->SaturatedVapourPressure;
  VaporizationHeat = other->VaporizationHeat;
  EvaporationRate = other->EvaporationRate;
  SpecificBurnoutSpeed = other->SpecificBurnoutSpeed;
  SpecificHeat = other->SpecificHeat;
  ExpansionDegree = other->ExpansionDegree;
  FireballRadiationDensity = other->FireballRadiationDensity;
  JetRadiationDensity = other->JetRadiationDensity;
  FlashTemperature = other->FlashTemperature;
  NormalBoilingPoint = other->NormalBoilingPoint;
  IdLiquidType = other->IdLiquidType;
  IsOilProduct = other->IsOilProduct;
  DoChanged();
}

// ---------------------------------------------------------------- liquefied gas

T_kv_CombustibleLiquefied::T_kv_CombustibleLiquefied(TCollection* collection) : T_kv_Combustible(collection) {
  using namespace kv_indcombustibles_impl;
  // Only required ranges up to the liquid density. The bounds of the liquid kinds go on
  // LiquidDensity here, the member that carries this kind's density column.
  SetTemperatureRange(NormalBoilingPoint);
  SetTemperatureRange(CriticalTemperature);
  SetTemperatureRange(FlashTemperature);
  SetPositiveMolarMass(MolarMass);
  SetLiquidDensityRange(LiquidDensity);
  // These three are optional and include their ends, unlike the ranges above.
  SetRange(VapourDensity, false, 1e-10, true, 10, true);
  // From 1e-300 to 1e300 is in practice any positive number: the range keeps out zero and negative
  // values without setting a real upper limit.
  SetRange(VaporizationHeat, false, 1e-300, true, 1e300, true);
  SetRange(FireballRadiationDensity, false, 1e-300, true, 1e300, true);
}

void T_kv_CombustibleLiquefied::ReadFields(TkvDataSet* dataSet) {
  using namespace kv_indcombustibles_impl;
  SetID(dataSet->GetString(ColID));
  LongName = dataSet->GetString(ColLongName);
  StoreName(dataSet->GetString(ColName));
  Description = dataSet->GetString(ColDescription);
  IgnitionConcentration = dataSet->GetDouble(ColIgnition);
  CoeffZValue = dataSet->GetDouble(ColCoeffZ);
  ExpansionDegree = dataSet->GetDouble(ColExpansion);
  SpecificHeat = dataSet->GetDouble(ColSpecificHeat);
  NormalBoilingPoint = dataSet->GetDouble(ColBoiling);
  EvaporationRate = dataSet->GetDouble(ColEvaporation);
  SpecificBurnoutSpeed = dataSet->GetDouble(ColBurnout);
  VaporizationHeat = dataSet->GetDouble(ColVaporizationHeat);
  VapourDensity = dataSet->GetDouble(ColVapourDensity);
  // The counterpart is in WriteFields, which sends LiquidDensity back under the same column. Both
  // have to name the same member, or a load followed by a save would change the stored density.
  LiquidDensity = dataSet->GetDouble(ColDensity);
  CriticalTemperature = dataSet->GetDouble(ColCriticalTemperature);
  CriticalPressure = dataSet->GetDouble(ColCriticalPressure);
  AntoineConstantA = dataSet->GetDouble(ColAntoineA);
  AntoineConstantB = dataSet->GetDouble(ColAntoineB);
  AntoineConstantCA = dataSet->GetDouble(ColAntoineCA);
  MolarMass = dataSet->GetDouble(ColMolarMass);
  FireballGenerationTime = dataSet->GetDouble(ColFireballTime);
  FireballRadiationDensity = dataSet->GetDouble(ColFireballRadiation);
  HeatOfCombustion = dataSet->GetDouble(ColHeat);
  SaturatedVapourPressure = dataSet->GetDouble(ColVapourPressure);
  FlashTemperature = dataSet->GetDouble(ColFlash);
  JetRadiationDensity = dataSet->GetDouble(ColJetRadiation);
  ReadClass(dataSet);
  IdLiquidType = dataSet->GetInt(ColLiquidType);
  // Keeps the three states of the column, unlike the liquid's reading: null stays null and is not
  // turned into false.
  IsOilProduct = dataSet->IsNull(ColOilProduct) ? kvBool() : kvBool(dataSet->GetBool(ColOilProduct));
}

void T_kv_CombustibleLiquefied::WriteFields(TkvDBFields* fields) {
  using namespace kv_indcombustibles_impl;
  // The argument list of this kind comes from the iasql declarations, not from a table above. The
  // column names set below have to match it, since a name outside the list goes behind the
  // declared arguments.
  fields->DefineFields(iasql::LiquefiedGasArgs);
  SetOperatorFields(fields);
  fields->SetText(ColName, GetName());
  fields->SetText(ColLongName, LongName);
  fields->SetText(ColDescription, Description);
  fields->SetDouble(ColMolarMass, MolarMass);
  fields->SetDouble(ColFireballTime, FireballGenerationTime);
  fields->SetDouble(ColFireballRadiation, FireballRadiationDensity);
  fields->SetDouble(ColHeat, HeatOfCombustion);
  fields->SetDouble(ColJetRadiation, JetRadiationDensity);
  fields->SetDouble(ColFlash, FlashTemperature);
  fields->SetInteger(ColLiquidType, IdLiquidType);
  fields->SetDouble(ColVapourPressure, SaturatedVapourPressure);
  fields->SetInteger(ColClass, kvInt(GetCombustibleClass()));
  fields->SetDouble(ColAntoineCA, AntoineConstantCA);
  fields->SetDouble(ColAntoineB, AntoineConstantB);
  fields->SetDouble(ColAntoineA, AntoineConstantA);
  fields->SetDouble(ColCriticalPressure, CriticalPressure);
  fields->SetDouble(ColCriticalTemperature, CriticalTemperature);
  fields->SetDouble(ColDensity, LiquidDensity);
  fields->SetDouble(ColVapourDensity, VapourDensity);
  fields->SetDouble(ColVaporizationHeat, VaporizationHeat);
  fields->SetDouble(ColBurnout, SpecificBurnoutSpeed);
  fields->SetDouble(ColEvaporation, EvaporationRate);
  fields->SetDouble(ColBoiling, NormalBoilingPoint);
  fields->SetDouble(ColSpecificHeat, SpecificHeat);
  fields->SetDouble(ColExpansion, ExpansionDegree);
  fields->SetDouble(ColCoeffZ, CoeffZValue);
  fields->SetDouble(ColIgnition, IgnitionConcentration);
  // The null that ReadFields preserves ends here: saving an entry with an unset flag stores false,
  // and the reload then shows false.
  fields->SetBoolean(ColOilProduct, FlagOf(IsOilProduct));
  AppendID(this, fields);
}

// The oil-product flag is copied with its null state; only writing turns a null into false.
void T_kv_CombustibleLiquefied::DoAssign(TkvDBItem* source) {
  const auto* other = CheckObjectClass<T_kv_CombustibleLiquefied>(source);
  AssignBase(other);
  ExpansionDegree = other->ExpansionDegree;
  SpecificHeat = other->SpecificHeat;
  EvaporationRate = other->EvaporationRate;
  SpecificBurnoutSpeed = other->SpecificBurnoutSpeed;
  VaporizationHeat = other->VaporizationHeat;
  VapourDensity = other->VapourDensity;
  LiquidDensity = other->LiquidDensity;
  CriticalPressure = other->CriticalPressure;
  AntoineConstantA = other->AntoineConstantA;
  AntoineConstantB = other->AntoineConstantB;
  AntoineConstantCA = other->AntoineConstantCA;
  FireballRadiationDensity = other->FireballRadiationDensity;
  SaturatedVapourPressure = other->SaturatedVapourPressure;
  JetRadiationDensity = other->JetRadiationDensity;
  NormalBoilingPoint = other->NormalBoilingPoint;
  CriticalTemperature = other->CriticalTemperature;
  FlashTemperature = other->FlashTemperature;
  IdLiquidType = other->IdLiquidType;
  IsOilProduct = other->IsOilProduct;
  DoChanged();
}

// ---------------------------------------------------------------- catalogues

T_kv_CombustibleCatalog::T_kv_CombustibleCatalog(QObject* owner, TkvDBItemClass itemClass, const QString& view,
                                                 const QString& function, const QString& caption)
    : TkvTable(owner, DefaultOptions | (1u << toRefreshAlways), itemClass) {
  using namespace kv_indcombustibles_impl;
  // The table option added above is given as a bit number, hence the shift. It asks for a refresh,
  // through which a new row receives its server id.
  SetTableName(view);
  SetCaption(caption);
  // $VALUES$ stands without quotes because a whole argument list replaces it. In the delete text
  // each variable stands for a single value inside its own quotes.
  InsertSQL = QStringLiteral("SELECT %1%2_i($VALUES$) AS id;").arg(FnPrefix, function);
  UpdateSQL = QStringLiteral("SELECT %1%2_u($VALUES$) AS id;").arg(FnPrefix, function);
  DeleteSQL = QStringLiteral("SELECT %1%2_d('$USER_ID$','$CLIENT_IP$','$ITEM_ID$');").arg(FnPrefix, function);
}

// A linear search in the present order of the rows; SetName runs it for each real change of a name
// in a catalogue. Null means that the name is free.
T_kv_Combustible* T_kv_CombustibleCatalog::FindByName(const QString& name) const {
  for (int i = 0; i < GetCount(); ++i)
    if (SameCombustibleName(GetEntry(i)->GetName(), name))
      return GetEntry(i);
  return nullptr;
}

void T_kv_CombustibleCatalog::LoadFromQuery(TkvQuery* query) {
  // The text is built again for every load, since the user may have changed since the last one,
  // and has to be set before the base method runs the query. Only the user is filled in here;
  // $TABLE$ is still in the text handed over.
  GetSQL()->SetSelect(ReplaceSQLID(kvCombustibleLoadSQL, sqlvUserID, iasql::CheckedID(KvCurrentUserId())));
  TkvTable::LoadFromQuery(query);
}

void T_kv_CombustibleCatalog::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  // Both texts are tested whatever the state of the entry, so an empty UpdateSQL stops an insert
  // too. The tests come before the one for null arguments: a catalogue without its functions
  // raises even when there is nothing to write.
  if (InsertSQL.isEmpty())
    throw Exception(kvsCombustibleNoInsert);
  if (UpdateSQL.isEmpty())
    throw Exception(kvsCombustibleNoUpdate);
  if (!query || !item || !fields)
    return;
  // The state of the entry chooses the call, and AppendID tests the same state. The two have to
  // agree: the update function expects the id as its last argument, the insert function does not.
  const QString sql = item->HasState(TkvDBItem::isNew) ? InsertSQL : UpdateSQL;
  // the server's id comes back with the reload after the write
  query->ExecSQL(ReplaceSQLVariable(sql, sqlvValues, fields->GetValuesText()));
}

void T_kv_CombustibleCatalog::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  // a working copy deletes on the server only through its merge
  if (IsMemoryOnly())
    return;
  // Reached only by a catalogue that is not memory-only; a working copy returns before this test
  // and never raises for a missing function.
  if (DeleteSQL.isEmpty())
    throw Exception(kvsCombustibleNoDelete);
  if (!query || !item)
    return;
  query->ExecSQL(FillSQLLiterals(DeleteSQL, {{sqlvUserID, iasql::CheckedID(KvCurrentUserId())},
                                             {sqlvClientIP, KvCurrentClientIP()},
                                             {sqlvItemID, iasql::CheckedID(item->GetID())}}));
}

// The item class given here makes every row a T_kv_CombustibleGas, which is what the unchecked
// static_cast in GetGas relies on.
T_kv_CombustibleCatalogGas::T_kv_CombustibleCatalogGas(QObject* owner)
    : T_kv_CombustibleCatalog(owner, &kvMakeDBItem<T_kv_CombustibleGas>, ViewName, QStringLiteral("gas"),
                              kvsFireLoadGas) {}

// "liquid" leads to fnw_cs_liquid_i, _u and _d, whose arguments are those of LiquidArguments. The
// kind's word, the item class and the view have to be changed together.
T_kv_CombustibleCatalogLiquid::T_kv_CombustibleCatalogLiquid(QObject* owner)
    : T_kv_CombustibleCatalog(owner, &kvMakeDBItem<T_kv_CombustibleLiquid>, ViewName, QStringLiteral("liquid"),
                              kvsFireLoadLiquid) {}

// The word is "liquefied_gas", not "liquefied": the update call becomes fnw_cs_liquefied_gas_u.
T_kv_CombustibleCatalogLiquefied::T_kv_CombustibleCatalogLiquefied(QObject* owner)
    : T_kv_CombustibleCatalog(owner, &kvMakeDBItem<T_kv_CombustibleLiquefied>, ViewName,
                              QStringLiteral("liquefied_gas"), kvsFireLoadLiquefiedGas) {}

namespace kv_indcombustibles_impl {

// The slot is passed by reference so that the new table can be remembered in it. The maker gives
// the table its connection but does not open it, so a caller has to open the catalogue before
// expecting rows.
template <class T>
T* ApplicationCatalog(QPointer<T>& slot) {
  return KvApplicationTable(slot, [] {
    auto* made = new T();
    made->SetConnection(KvApplication()->Connection());
    return made;
  });
}

}  // namespace kv_indcombustibles_impl

// The caller does not own the result and must not delete it. Holding the plain pointer for long is
// risky if the table may be freed; calling the getter again gives the current one.
T_kv_CombustibleCatalogGas* GetCombustibleCatalogGas() {
  return kv_indcombustibles_impl::ApplicationCatalog(kv_indcombustibles_impl::GGas);
}

T_kv_CombustibleCatalogLiquid* GetCombustibleCatalogLiquid() {
  return kv_indcombustibles_impl::ApplicationCatalog(kv_indcombustibles_impl::GLiquid);
}

T_kv_CombustibleCatalogLiquefied* GetCombustibleCatalogLiquefied() {
  return kv_indcombustibles_impl::ApplicationCatalog(kv_indcombustibles_impl::GLiquefied);
}

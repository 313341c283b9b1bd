// Equipment parameters: defaults, ranges and required flags, the text a set is saved
// with, reading a row, copies and the values handed to the object validator.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "core/kv_datavalidator.h"
#include "core/kv_guid.h"
#include "db/kv_dbfields.h"
#include "kv_indrows_testutil.h"
#include "models/industrial/kv_indequipment.h"

namespace kv_indequipment_test {

using kvindtest::TIndRow;
using kvindtest::TUserScope;
using kvindtest::UserID;

// The ids are lower case and without braces, the form in which they must appear in the save text,
// since the texts are compared character by character.
const QString SetID = QStringLiteral("e0000000-0000-4000-8000-0000000000e1");
const QString ObjectID = QStringLiteral("0b000000-0000-4000-8000-0000000000b1");
const QString UnderlayerID = QStringLiteral("0c000000-0000-4000-8000-0000000000c1");

// The order is that of the database function's arguments, which are passed by position and not by
// name. An index plus one is the argument's position: banking_spill_coeff has index 3 and is
// argument 4. Moving a name here shifts the numbers in PositionText and in the tables of members.
const QStringList ArgumentNames = {
    "oper_id_user", "id", "id_object", "banking_spill_coeff", "emergency_dumping_diameter", "warmup_time",
    "time_to_shutdown", "length", "diameter", "consumption", "mass", "excess_pressure", "pressure_after_shutdown",
    "destruction_temperature", "delta_pressure", "damage_probability", "spill_coeff", "operating_temperature",
    "critical_heat_transferrate", "banking_drainage_diameter", "banking_height", "banking_area",
    "banking_gross_volume", "has_banking", "banking_neighbors_area", "calculate_destruction", "head_after_shutdown",
    "drainage_diameter", "calculate_length", "area", "banking_type", "circular_fire_risk", "distance_to_banking",
    "filling_height", "max_spill_area", "vent_explosion_probability", "volume", "id_tank_type", "with_safeguard",
    "liquefied_gas_temperature", "liquefied_gas_pressure", "underlayer_start_temperature", "underlayer_id",
    "gas_phase_share", "liquid_phase_share", "liquid_phase_temperature", "safeguard_activation_pressure",
    "underlayer_density", "underlayer_specific_heat", "underlayer_heat_conductivity_coeff", "underlayer_name",
    "slave", "custom_jet_formula"};

// A row of the view whose every number is its argument's position, so that a value in
// the wrong place shows.
void FillPositionRow(TIndRow& row) {
  // Ids, texts and booleans go in first, because the loop at the end gives a number to each
  // argument that has no field yet.
  TkvDBFields* f = row.Fields();
  f->SetUUID(QStringLiteral("id"), SetID);
  f->SetUUID(QStringLiteral("id_object"), ObjectID);
  f->SetUUID(QStringLiteral("underlayer_id"), UnderlayerID);
  f->SetText(QStringLiteral("id_tank_type"), QStringLiteral("Т-5"));
  f->SetText(QStringLiteral("underlayer_name"), QStringLiteral("Бетон"));
  f->SetText(QStringLiteral("banking_type"), QStringLiteral("Обвалование"));
  const QStringList booleans = {"has_banking", "calculate_destruction", "calculate_length", "with_safeguard",
                                "slave", "custom_jet_formula"};
  // The values pair with the names by index and are mixed, so that two swapped booleans can show
  // up where their values differ: has_banking is true, calculate_destruction false.
  const bool values[] = {true, false, true, true, false, true};
  for (int i = 0; i < booleans.size(); ++i) f->SetBoolean(booleans[i], values[i]);
  // The user's id is left out because it isn't a column of the row; the save text takes it from
  // the current user. As an example of the numbering, mass has index 10 and gets 11.
  for (int i = 0; i < ArgumentNames.size(); ++i)
    if (!f->FindField(ArgumentNames[i]) && ArgumentNames[i] != QStringLiteral("oper_id_user"))
      f->SetDouble(ArgumentNames[i], kvDouble(i + 1));
}

// The numbers skip the places held by ids, texts and booleans: after 23 comes TRUE for argument
// 24, then 25. Any value that moves breaks the sequence.
const QString PositionText = QStringLiteral(
    "SELECT sh_computing_industrial_accident.fnw_equipment_iu('0a000000-0000-4000-8000-0000000000a1',"
    "'e0000000-0000-4000-8000-0000000000e1','0b000000-0000-4000-8000-0000000000b1',4,5,6,7,8,9,10,11,12,13,14,15,"
    "16,17,18,19,20,21,22,23,TRUE,25,FALSE,27,28,TRUE,30,'Обвалование',32,33,34,35,36,37,'Т-5',TRUE,40,41,42,"
    "'0c000000-0000-4000-8000-0000000000c1',44,45,46,47,48,49,50,'Бетон',FALSE,TRUE);");

TEST(IndEquipment, NewSetWritesItsDefaultsInTheFunctionsOrder) {
  // The save text begins with the current user's id, so a user has to be in force before
  // GetSaveStatement is called.
  TUserScope user(UserID);
  T_kv_EquipmentParams params;
  // A new set makes its own id, so a fixed one is put in to keep the expected text constant.
  params.SetID(SetID);
  params.IdObject = ObjectID;
  // Defaults are of three sorts: real values such as 150 for banking_spill_coeff, zeros such as
  // diameter, and NULL where nothing is assumed, such as length. The underlayer's start
  // temperature is 273.15 because it is held in kelvin, while the operating temperature's 0 is in
  // Celsius.
  EXPECT_EQ(params.GetSaveStatement(),
            QStringLiteral("SELECT sh_computing_industrial_accident.fnw_equipment_iu("
                           "'0a000000-0000-4000-8000-0000000000a1','e0000000-0000-4000-8000-0000000000e1',"
                           "'0b000000-0000-4000-8000-0000000000b1',150,NULL,15,120,NULL,0,0,0,0,NULL,300,0,NULL,20,0,"
                           "NULL,0,0,0,0,FALSE,0,FALSE,NULL,0,FALSE,NULL,NULL,NULL,NULL,NULL,NULL,1,NULL,NULL,FALSE,"
                           "NULL,NULL,273.15,NULL,0,1,NULL,NULL,NULL,NULL,NULL,NULL,FALSE,FALSE);"));

  TkvDBFields fields;
  params.WriteFields(&fields);
  // The names are checked apart from the text because the statement shows values only: two
  // neighbouring NULL arguments could change places there without a trace.
  EXPECT_EQ(kvindtest::FieldNames(fields), ArgumentNames);
}

TEST(IndEquipment, RowOfTheViewGoesOutWithEveryValueInItsPlace) {
  TUserScope user(UserID);
  TIndRow row;
  FillPositionRow(row);
  T_kv_EquipmentParams params;
  params.LoadFrom(&row);
  EXPECT_EQ(params.GetID(), SetID) << "the stored id replaces the one made at construction";
  EXPECT_EQ(params.IdObject, ObjectID);
  // temperatures as they stand, each in its own unit
  EXPECT_EQ(params.OperatingTemperature, kvDouble(18));
  EXPECT_EQ(params.OperatingTemperature.Unit(), kvTemperature::unitCelsius);
  // The number read is kept without conversion: column 42 stays 42 in kelvin, just as 18 stays 18
  // in Celsius.
  EXPECT_EQ(params.UnderlayerStartTemperature, kvDouble(42));
  EXPECT_EQ(params.UnderlayerStartTemperature.Unit(), kvTemperature::unitKelvin);
  EXPECT_EQ(params.GetSaveStatement(), PositionText);
  // each column into the value of its own name
  const std::pair<kvDouble T_kv_EquipmentParams::*, int> members[] = {
      {&T_kv_EquipmentParams::BankingSpillCoeff, 4}, {&T_kv_EquipmentParams::EmergencyDumpingDiameter, 5},
      {&T_kv_EquipmentParams::WarmupTime, 6}, {&T_kv_EquipmentParams::TimeToShutdown, 7},
      {&T_kv_EquipmentParams::Length, 8}, {&T_kv_EquipmentParams::Diameter, 9},
      {&T_kv_EquipmentParams::Consumption, 10}, {&T_kv_EquipmentParams::Mass, 11},
      {&T_kv_EquipmentParams::ExcessPressure, 12}, {&T_kv_EquipmentParams::PressureAfterShutdown, 13},
      {&T_kv_EquipmentParams::DeltaPressure, 15}, {&T_kv_EquipmentParams::DamageProbability, 16},
      {&T_kv_EquipmentParams::SpillCoeff, 17}, {&T_kv_EquipmentParams::CriticalHeatTransferrate, 19},
      {&T_kv_EquipmentParams::BankingDrainageDiameter, 20}, {&T_kv_EquipmentParams::BankingHeight, 21},
      {&T_kv_EquipmentParams::BankingArea, 22}, {&T_kv_EquipmentParams::BankingGrossVolume, 23},
      {&T_kv_EquipmentParams::BankingNeighborsArea, 25}, {&T_kv_EquipmentParams::HeadAfterShutdown, 27},
      {&T_kv_EquipmentParams::DrainageDiameter, 28}, {&T_kv_EquipmentParams::Area, 30},
      {&T_kv_EquipmentParams::CircularFireRisk, 32}, {&T_kv_EquipmentParams::DistanceToBanking, 33},
      {&T_kv_EquipmentParams::FillingHeight, 34}, {&T_kv_EquipmentParams::MaxSpillArea, 35},
      {&T_kv_EquipmentParams::VentExplosionProbability, 36}, {&T_kv_EquipmentParams::Volume, 37},
      {&T_kv_EquipmentParams::LiquefiedGasPressure, 41}, {&T_kv_EquipmentParams::GasPhaseShare, 44},
      {&T_kv_EquipmentParams::LiquidPhaseShare, 45}, {&T_kv_EquipmentParams::SafeguardActivationPressure, 47},
      {&T_kv_EquipmentParams::UnderlayerDensity, 48}, {&T_kv_EquipmentParams::UnderlayerSpecificHeat, 49},
      {&T_kv_EquipmentParams::UnderlayerHeatConductivityCoeff, 50}};
  // The text alone can't prove the mapping: if reading and writing both swapped two columns, the
  // swaps would cancel out and the text would still match. Reading each member directly catches
  // that.
  for (const auto& [member, position] : members) EXPECT_EQ(params.*member, kvDouble(position)) << position;
  // The temperatures need a table of their own, since a pointer to a kvTemperature member doesn't
  // convert to a pointer to a kvDouble member.
  const std::pair<kvTemperature T_kv_EquipmentParams::*, int> temperatures[] = {
      {&T_kv_EquipmentParams::DestructionTemperature, 14}, {&T_kv_EquipmentParams::OperatingTemperature, 18},
      {&T_kv_EquipmentParams::LiquefiedGasTemperature, 40}, {&T_kv_EquipmentParams::UnderlayerStartTemperature, 42},
      {&T_kv_EquipmentParams::LiquidPhaseTemperature, 46}};
  for (const auto& [member, position] : temperatures) EXPECT_EQ(params.*member, kvDouble(position)) << position;
  EXPECT_TRUE(params.HasBanking.Value() && params.CalculateLength.Value() && params.WithSafeguard.Value() &&
              params.CustomJetFormula.Value());
  EXPECT_FALSE(params.CalculateDestruction.Value() || params.Slave.Value());
  EXPECT_EQ(params.UnderlayerId, UnderlayerID);
  EXPECT_EQ(params.IdTankType, QStringLiteral("Т-5"));
  EXPECT_EQ(params.UnderlayerName, QStringLiteral("Бетон"));
  EXPECT_EQ(params.BankingType, QStringLiteral("Обвалование"));

  // null booleans read as false, null numbers stay null
  TkvDBFields* f = row.Fields();
  // The fields stay in the row and only lose their values, so this covers a null column and not an
  // absent one.
  f->FieldByName(QStringLiteral("has_banking"))->Clear();
  f->FieldByName(QStringLiteral("mass"))->Clear();
  f->FieldByName(QStringLiteral("operating_temperature"))->Clear();
  // Loading into the same set also shows that a null column replaces the earlier value: mass was
  // 11 and has to become null, not keep 11.
  params.LoadFrom(&row);
  EXPECT_FALSE(params.HasBanking.IsNull());
  EXPECT_FALSE(params.HasBanking.Value());
  EXPECT_TRUE(params.Mass.IsNull());
  EXPECT_TRUE(params.OperatingTemperature.IsNull());
}

// Writing is not a read-only step here: WriteFields puts 0 into the set itself when the banking
// drainage diameter is null. The height is the control, a neighbouring value that is also required
// yet goes out as NULL.
TEST(IndEquipment, MissingBankingDrainageGoesAsZeroOtherNullsAsNull) {
  struct Case {
    const char* What;
    std::function<void(T_kv_EquipmentParams&)> Change;
    const char16_t* Drainage;  // literal of banking_drainage_diameter
    const char16_t* Height;    // literal of banking_height
    // False in each case, the cleared one included, because the zero is stored in the set before
    // its state is checked.
    bool DrainageNullAfter;
  };
  const Case cases[] = {
      {"defaults", [](T_kv_EquipmentParams&) {}, u"0", u"0", false},
      {"drainage cleared", [](T_kv_EquipmentParams& p) { p.BankingDrainageDiameter.SetNull(); }, u"0", u"0", false},
      {"height cleared", [](T_kv_EquipmentParams& p) { p.BankingHeight.SetNull(); }, u"0", u"NULL", false},
      {"both set", [](T_kv_EquipmentParams& p) {
         p.BankingDrainageDiameter = 0.2;
         p.BankingHeight = 1.5;
       }, u"0.2", u"1.5", false},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh set, since the write changes the set and would otherwise carry
    // over into the next case.
    T_kv_EquipmentParams params;
    c.Change(params);
    TkvDBFields fields;
    params.WriteFields(&fields);
    // The count is asserted first because the lookups below dereference the field they find. It is
    // 53, one field for each argument.
    ASSERT_EQ(fields.Count(), 53) << c.What;
    EXPECT_EQ(fields.FieldByName(QStringLiteral("banking_drainage_diameter"))->GetSQLValue(),
              QString::fromUtf16(c.Drainage))
        << c.What;
    EXPECT_EQ(fields.FieldByName(QStringLiteral("banking_height"))->GetSQLValue(), QString::fromUtf16(c.Height))
        << c.What;
    EXPECT_EQ(params.BankingDrainageDiameter.IsNull(), c.DrainageNullAfter) << c.What << ": the set keeps the 0";
  }

  // a set read with a null drainage diameter
  TIndRow row;
  FillPositionRow(row);
  row.Fields()->FieldByName(QStringLiteral("banking_drainage_diameter"))->Clear();
  T_kv_EquipmentParams read;
  read.LoadFrom(&row);
  // The null has to survive the load; the replacement by 0 belongs to the save, as the last check
  // of this test confirms on the same object.
  EXPECT_TRUE(read.BankingDrainageDiameter.IsNull());
  TUserScope user(UserID);
  const QString text = read.GetSaveStatement();
  // The neighbours 19 and 21 pin the zero to argument 20, where the row's own number would have
  // been 20.
  EXPECT_TRUE(text.contains(QStringLiteral(",19,0,21,"))) << text.toStdString();
  EXPECT_EQ(read.BankingDrainageDiameter, kvDouble(0.0));
}

TEST(IndEquipment, EachSetHasItsOwnGuidFromTheStart) {
  T_kv_EquipmentParams a;
  T_kv_EquipmentParams b;
  EXPECT_TRUE(IsGUIDText(a.GetID()));
  EXPECT_EQ(a.GetID(), a.GetID().toLower());
  // Qt writes a GUID with braces by default, so this and the lower-case check fix the plain form
  // that goes between quotes in the save text.
  EXPECT_FALSE(a.GetID().startsWith(QLatin1Char('{')));
  EXPECT_NE(a.GetID(), b.GetID());
}

TEST(IndEquipment, AssignFromCopiesAllButTheIds) {
  TUserScope user(UserID);
  TIndRow row;
  FillPositionRow(row);
  T_kv_EquipmentParams source;
  source.LoadFrom(&row);
  T_kv_EquipmentParams target;
  const QString targetID = target.GetID();
  // An id different from the source's is needed here, as an equal one would hide an unwanted copy.
  target.IdObject = QStringLiteral("0b000000-0000-4000-8000-0000000000b2");
  target.AssignFrom(&source);
  EXPECT_EQ(target.GetID(), targetID);
  EXPECT_EQ(target.IdObject, QStringLiteral("0b000000-0000-4000-8000-0000000000b2"));
  QString expected = PositionText;
  // Both replacements change the string in place. The user's id at the front stays, because it
  // belongs to whoever saves and not to the set, so the two sets' texts differ in arguments 2 and
  // 3 only.
  expected.replace(SetID, targetID).replace(ObjectID, target.IdObject);
  EXPECT_EQ(target.GetSaveStatement(), expected);
  // The units are compared as well because the text carries bare numbers: 14 would read the same
  // in Celsius and in kelvin.
  EXPECT_EQ(target.DestructionTemperature.Unit(), kvTemperature::unitCelsius);
  EXPECT_EQ(target.LiquidPhaseTemperature.Unit(), kvTemperature::unitKelvin);
}

TEST(IndEquipment, RangesAndRequiredFlagsOfTheValues) {
  T_kv_EquipmentParams p;
  // NaN stands for "no bound" and never equals anything, itself included, so it has to be
  // recognised with std::isnan and not by comparison.
  constexpr double none = NAN;
  struct Case {
    const char* Name;
    // A reference and not a copy, so the limits inspected are those of the set's own member; p has
    // to outlive the table.
    const kvDouble& Value;
    double Lower;  // NaN: no bound
    double Upper;
    bool Required;
  };
  // The inclusive lower bound 1e-300 admits any ordinary positive number but keeps out zero,
  // whereas a lower bound of 0 lets zero through, as for the two drainage diameters. The
  // temperature bounds are in Celsius: -270.45 is 2.7 K and 4826.85 is 5100 K.
  const Case cases[] = {
      {"spill_coeff", p.SpillCoeff, 0, 300, false},
      {"banking_spill_coeff", p.BankingSpillCoeff, 0, 300, false},
      {"underlayer_density", p.UnderlayerDensity, 1e-10, 22600, false},
      {"diameter", p.Diameter, 1e-300, 1e300, false},
      {"length", p.Length, 1e-300, 1e300, true},
      {"emergency_dumping_diameter", p.EmergencyDumpingDiameter, 1e-300, 1e300, false},
      {"vent_explosion_probability", p.VentExplosionProbability, 0, 1, false},
      {"filling_height", p.FillingHeight, 1e-300, 1e300, false},
      {"distance_to_banking", p.DistanceToBanking, 1e-300, 1e300, false},
      {"drainage_diameter", p.DrainageDiameter, 0, none, false},
      {"head_after_shutdown", p.HeadAfterShutdown, 1e-300, 1e300, false},
      {"banking_gross_volume", p.BankingGrossVolume, 1e-300, 1e300, false},
      {"banking_height", p.BankingHeight, 1e-300, 1e300, true},
      {"banking_drainage_diameter", p.BankingDrainageDiameter, 0, none, true},
      {"operating_temperature", p.OperatingTemperature, -270.45, 4826.85, false},
      {"destruction_temperature", p.DestructionTemperature, -270.45, 4826.85, false},
  };
  for (const Case& c : cases) {
    const TDoubleLimits* limits = c.Value.Limits();
    ASSERT_NE(limits, nullptr) << c.Name;
    // The required flag is independent of the range: spill_coeff has limits from 0 to 300 and
    // still returns false, while length has limits and returns true.
    EXPECT_EQ(c.Value.RangeCheck(), c.Required) << c.Name;
    EXPECT_EQ(limits->Lower(), c.Lower) << c.Name;
    EXPECT_TRUE(limits->LowerInclusive) << c.Name;
    EXPECT_EQ(limits->HasUpper(), !std::isnan(c.Upper)) << c.Name;
    // The upper bound is read only where there is one; for the drainage diameters the table holds
    // NaN, and a comparison with it would fail whatever the limits return.
    if (limits->HasUpper()) {
      EXPECT_EQ(limits->Upper(), c.Upper) << c.Name;
      EXPECT_TRUE(limits->UpperInclusive) << c.Name;
    }
    EXPECT_TRUE(limits->MessageText.isEmpty()) << c.Name;
  }
  // These values stand for those that aren't required; only the flag is checked, not whether they
  // have limits.
  for (const kvDouble* free : {&p.Mass, &p.Volume, &p.Area, &p.LiquidPhaseShare, &p.DeltaPressure})
    EXPECT_FALSE(free->RangeCheck());
}

TEST(IndEquipment, ValidatorGetsTheNamedValuesTemperaturesInKelvin) {
  TIndRow row;
  FillPositionRow(row);
  T_kv_EquipmentParams params;
  params.LoadFrom(&row);
  // Assigning a plain number keeps the member's unit, so this is 20 degrees Celsius and should
  // reach the validator as 20 + 273.15 = 293.15.
  params.OperatingTemperature = 20.0;
  // A null must pass through the conversion as null; treated as zero it would arrive as 273.15, a
  // plausible but false temperature.
  params.DestructionTemperature.SetNull();

  T_kv_DataValidator validator;
  // A leftover entry shows that FillValidator empties the validator before filling it: if it only
  // appended, "Stale" would lead the list of names.
  validator.AddValue(QStringLiteral("Stale"), QStringLiteral("x"));
  params.FillValidator(&validator);
  QStringList names;
  for (int i = 0; i < validator.Count(); ++i) names << validator.Item(i)->Name();
  const QStringList expected = {
      "UnderlayerId", "IdObject", "UnderlayerName", "BankingType", "IdTankType", "Diameter", "Consumption", "Mass",
      "ExcessPressure", "PressureAfterShutdown", "DeltaPressure", "DamageProbability", "CriticalHeatTransferrate",
      "BankingDrainageDiameter", "BankingHeight", "BankingArea", "BankingGrossVolume", "BankingNeighborsArea",
      "HeadAfterShutdown", "DrainageDiameter", "Area", "CircularFireRisk", "DistanceToBanking", "FillingHeight",
      "MaxSpillArea", "VentExplosionProbability", "Volume", "SpillCoeff", "BankingSpillCoeff",
      "EmergencyDumpingDiameter", "WarmupTime", "TimeToShutdown", "Length", "LiquefiedGasPressure", "GasPhaseShare",
      "LiquidPhaseShare", "SafeguardActivationPressure", "UnderlayerDensity", "UnderlayerSpecificHeat",
      "UnderlayerHeatConductivityCoeff", "CustomJetFormula", "CalculateLength", "CalculateDestruction", "Slave",
      "HasBanking", "WithSafeguard", "UnderlayerStartTemperature", "LiquefiedGasTemperature",
      "LiquidPhaseTemperature", "OperatingTemperature", "DestructionTemperature"};
  // The order is compared too, with the temperatures last. There are 51 names against 53 save
  // arguments: the user's id and the set's own id aren't handed over.
  EXPECT_EQ(names, expected);

  struct Value {
    const char* Name;
    double Expected;  // NaN: null
  };
  // The sample covers both temperature paths: 42 and 46 are in kelvin already and must arrive
  // unchanged, while the Celsius member is shifted. The other numbers are the row's positions, so
  // a value filed under the wrong name shows.
  const Value doubles[] = {
      {"Diameter", 9}, {"BankingHeight", 21}, {"SpillCoeff", 17}, {"UnderlayerHeatConductivityCoeff", 50},
      {"UnderlayerStartTemperature", 42}, {"LiquidPhaseTemperature", 46},  // kelvin already
      {"OperatingTemperature", 293.15}, {"DestructionTemperature", NAN},
  };
  for (const Value& v : doubles) {
    const kvDouble& value = validator.ValueByName(QString::fromLatin1(v.Name))->DoubleValue();
    // A null is tested for by itself, because NaN as an expected number would fail a nearness
    // check.
    if (std::isnan(v.Expected)) {
      EXPECT_TRUE(value.IsNull()) << v.Name;
    } else {
      // Adding 273.15 in binary floating point may leave a tiny rounding error, hence a tolerance
      // and not equality.
      EXPECT_NEAR(value.Value(), v.Expected, 1e-9) << v.Name;
    }
  }
  // Texts and booleans are read through their own getters, which shows that each value was handed
  // over in its own type. Of the booleans, one true and one false are taken, so a constant result
  // can't pass.
  EXPECT_EQ(validator.ValueByName(QStringLiteral("UnderlayerName"))->TextValue(), QStringLiteral("Бетон"));
  EXPECT_TRUE(validator.ValueByName(QStringLiteral("CustomJetFormula"))->BoolValue().Value());
  EXPECT_FALSE(validator.ValueByName(QStringLiteral("Slave"))->BoolValue().Value());
}

}  // namespace kv_indequipment_test

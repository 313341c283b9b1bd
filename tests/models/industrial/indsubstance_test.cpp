// The substance held in equipment: the values written, the burnout speed and vapour
// pressure computed before a write, reading a row, copies to and from the catalogues
// and the values handed to the object validator.

#include <gtest/gtest.h>

#include <cmath>

#include "core/kv_datavalidator.h"
#include "core/kv_errorlist.h"
#include "db/kv_dbfields.h"
#include "kv_indrows_testutil.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indsubstance.h"
#include "platform/sysutils.h"

namespace kv_indsubstance_test {

using kvindtest::TIndRow;
using kvindtest::TUserScope;
using kvindtest::UserID;

// The three ids appear character for character in the SQL the tests expect, so changing one here
// means changing the literals of the save and link statements too. They are lower case because
// generated ids are lower case as well.
const QString SubstanceID = QStringLiteral("c5000000-0000-4000-8000-0000000000c5");
const QString ObjectID = QStringLiteral("0b000000-0000-4000-8000-0000000000b1");
const QString CalcID = QStringLiteral("ca000000-0000-4000-8000-0000000000ca");

// The piece of equipment: on a plan of a calculation with a design temperature.
class TOwner : public IkvIndSubstanceOwner {
public:
  // Set to false by one vapour pressure case: the substance must then fall back to its stored
  // pressure although a design temperature is still there to be read.
  bool CalcExists = true;
  // A bare number assigned later keeps the unit, so 30.0 means 30 °C. Cases that need kelvin or no
  // temperature at all replace the whole kvTemperature. The overflow message also prints this
  // default of 20.
  kvTemperature Temperature{20.0, kvTemperature::unitCelsius};
  bool SubstanceCalcExists() const override { return CalcExists; }
  kvTemperature SubstanceCalcTemperature() const override { return Temperature; }
  QString SubstanceOwnerCode() const override { return QStringLiteral("Р1"); }
  // The substance puts this pointer into the errors it reports, so an error names the equipment as
  // its owner object and not the substance inside it.
  void* SubstanceErrorOwner() override { return this; }
};

// The written value of that argument.
kvDouble Written(T_kv_CombustibleInstance& substance, const QString& name) {
  // A fresh field set is filled on each call, so the result is what a save would send at this
  // moment. The call is no pure read: for a liquid that has no burnout speed, WriteFields also
  // turns on the flag in the substance itself.
  TkvDBFields fields;
  substance.WriteFields(&fields);
  return fields.FieldByName(name)->AsDouble();
}

// Reads the flag from the written column and not from the member, which lets a test follow what
// several saves in a row would send.
bool WrittenFlag(T_kv_CombustibleInstance& substance, const QString& name) {
  TkvDBFields fields;
  substance.WriteFields(&fields);
  return fields.FieldByName(name)->AsBool().Value();
}

// The save statement passes its arguments by position, so both the order and the defaults matter.
// Nothing has to be computed here: the default type 1 writes no burnout speed, and the instance
// can be saved without an owner.
TEST(IndSubstance, NewInstanceWritesItsDefaultsInTheFunctionsOrder) {
  TUserScope user(UserID);
  T_kv_CombustibleInstance substance;
  substance.SetID(SubstanceID);
  substance.IdObject = ObjectID;
  // The expected text pins how each kind of value is spelled: an unset value as NULL, a flag as
  // FALSE or TRUE, the type with a smallint cast, and a number without trailing zeros, as in
  // 373.15.
  EXPECT_EQ(substance.GetSaveStatement(),
            QStringLiteral("SELECT sh_computing_industrial_accident.fnw_combustible_instance_iu("
                           "'0a000000-0000-4000-8000-0000000000a1','c5000000-0000-4000-8000-0000000000c5',"
                           "'0b000000-0000-4000-8000-0000000000b1',NULL,1::smallint,NULL,NULL,0,NULL,NULL,NULL,NULL,"
                           "NULL,NULL,1,40,NULL,1,28,NULL,0,NULL,20,0,FALSE,0,0,0,1000,373.15,NULL,NULL,NULL,NULL,NULL,FALSE,TRUE,"
                           "FALSE,0);"));
  TkvDBFields fields;
  substance.WriteFields(&fields);
  // The names are compared besides the statement because equal values hide a swap there:
  // critical_pressure and critical_temperature are both NULL, and the three Antoine constants,
  // written in the order Ca, B, A, are all 0.
  const QStringList names = {
      "oper_id_user", "id", "id_object", "id_combustible_substance", "id_cs_type", "name", "molar_mass", "density",
      "adiabat_value", "coeff_z_value", "expansion_degree", "fireball_generation_time",
      "fireball_radiation_density", "heat_of_combustion", "ignition_concentration", "jet_radiation_density",
      "long_name", "evaporation_rate", "flash_temperature", "liquid_type", "saturated_vapour_pressure",
      "specific_burnout_speed", "spill_coeff", "combustible_class", "calculate_vapour_pressure",
      "antoine_constant_ca", "antoine_constant_b", "antoine_constant_a", "specific_heat", "normal_boiling_point",
      "critical_pressure", "critical_temperature", "liquid_density", "vapour_density", "vaporization_heat",
      "calculate_specific_burnout_speed", "calculate_heat_radiation_density", "is_oil_product",
      "saturated_vapour_density"};
  EXPECT_EQ(kvindtest::FieldNames(fields), names);
  // Density and the ignition concentration start at 0 and 1, not at NULL, which is why a new
  // instance already passes the range check of these two values.
  EXPECT_TRUE(substance.Density.RangeCheck() && substance.IgnitionConcentration.RangeCheck()) << "required";
}

// An id is made when it is first asked for and then kept. The link id follows the same rule but
// stays empty until the first link statement needs it, so reading LinkID alone does not create
// one.
TEST(IndSubstance, IdAndLinkIdAreMadeOnceAsLowerCaseGuids) {
  TUserScope user(UserID);
  T_kv_CombustibleInstance substance;
  const QString id = substance.GetID();
  // 32 hexadecimal digits and 4 hyphens make 36 characters, so this length leaves no room for
  // surrounding braces.
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(id, id.toLower());
  EXPECT_EQ(substance.GetID(), id);
  EXPECT_TRUE(substance.LinkID().isEmpty());
  const QString link = substance.GetLinkStatement(CalcID);
  // Has to be read after GetLinkStatement, which is the call that makes the link id. In the
  // statement it comes before the calculation's id, and the substance's own id comes last.
  const QString linkID = substance.LinkID();
  EXPECT_EQ(link, QStringLiteral("SELECT sh_computing_industrial_accident.fnw_calc_cs_iu("
                                 "'0a000000-0000-4000-8000-0000000000a1','%1',"
                                 "'ca000000-0000-4000-8000-0000000000ca','%2');")
                      .arg(linkID, id));
  EXPECT_EQ(substance.GetLinkStatement(CalcID), link) << "the link id is kept";
}

// Flag and Speed are what the substance holds before the write, WrittenFlag and WrittenSpeed what
// the write must produce. A null speed and a speed of 0 are different results here.
struct TBurnoutCase {
  const char* Name;
  int Type;
  kvBool Flag;
  kvDouble Speed;
  kvTemperature Air;
  double VaporizationHeat;
  bool WrittenFlag;
  kvDouble WrittenSpeed;
};

// For a liquid or a liquefied gas the speed is computed when the flag is set or no speed is given,
// and the flag is then written as true. For a gas or a two-phase mixture the speed is written as
// NULL and the flag as false, whatever the substance holds.
TEST(IndSubstance, BurnoutSpeedOfLiquidsIsComputedUnlessGiven) {
  TUserScope user(UserID);
  const kvTemperature air20(20.0, kvTemperature::unitCelsius);
  // The speed is 0.001 · Q / h, with the heat of combustion Q and the heat h in kJ/kg: 0.001 ·
  // 43700 / 460 ≈ 0.095. Without a design temperature, h = 373.15 · 2 + 300 = 1046.3 and the speed
  // is about 0.0418. Where h is 0 the result is 0 and no division takes place.
  const TBurnoutCase cases[] = {
      // h = (373.15 − 293.15) · 2 + 300 = 460
      {"liquid without a speed", kvCsLiquid, false, kvDouble(), air20, 300000, true, 0.001 * 43700 / 460},
      {"liquefied gas without a speed", kvCsLiquefied, false, kvDouble(), air20, 300000, true, 0.001 * 43700 / 460},
      {"air temperature in kelvin", kvCsLiquid, false, kvDouble(), kvTemperature(293.15, kvTemperature::unitKelvin),
       300000, true, 0.001 * 43700 / 460},
      {"a given speed is kept", kvCsLiquid, false, 0.07, air20, 300000, false, 0.07},
      {"a set flag overrides a stale speed", kvCsLiquid, true, 0.07, air20, 300000, true, 0.001 * 43700 / 460},
      {"no design temperature counts as 0 K", kvCsLiquid, false, kvDouble(), kvTemperature(), 300000, true,
       0.001 * 43700 / (373.15 * 2 + 300)},
      {"h = 0 gives 0", kvCsLiquid, false, kvDouble(), kvTemperature(373.15, kvTemperature::unitKelvin), 0, true,
       0.0},
      {"gas: never", kvCsGas, true, 0.07, air20, 300000, false, kvDouble()},
      {"two-phase: never", kvCsTwoPhase, true, kvDouble(), air20, 300000, false, kvDouble()},
  };
  for (const TBurnoutCase& c : cases) {
    TOwner owner;
    owner.Temperature = c.Air;
    T_kv_CombustibleInstance substance(nullptr, &owner);
    substance.IdCsType = c.Type;
    // Given in J/kg, while the expected values use 43700 kJ/kg. In the same way the specific heat
    // of 2000 below enters h as 2. The normal boiling point is not set, so the default of 373.15 K
    // takes part.
    substance.HeatOfCombustion = 43700000.0;
    substance.VaporizationHeat = c.VaporizationHeat;
    substance.SpecificHeat = 2000.0;
    substance.CalculateSpecificBurnoutSpeed = c.Flag;
    substance.SpecificBurnoutSpeed = c.Speed;
    TkvDBFields fields;
    substance.WriteFields(&fields);
    EXPECT_EQ(fields.FieldByName("calculate_specific_burnout_speed")->AsBool().Value(), c.WrittenFlag) << c.Name;
    const kvDouble speed = fields.FieldByName("specific_burnout_speed")->AsDouble();
    // The null state is compared apart from the number, since the h = 0 case must write a real 0
    // while the gas cases must write NULL.
    EXPECT_EQ(speed.IsNull(), c.WrittenSpeed.IsNull()) << c.Name;
    EXPECT_NEAR(speed.Value(), c.WrittenSpeed.Value(), 1e-12) << c.Name;
    // The write also changes the substance: the flag it sends is stored in the member, so an unset
    // flag becomes true once a speed has been computed and a gas loses a flag that was set.
    EXPECT_EQ(substance.CalculateSpecificBurnoutSpeed.Value(), c.WrittenFlag) << c.Name;
  }
  // Checks the formula against a plain number, because the cases above repeat the same expression:
  // 43.7 / 460 = 0.0950 to four places.
  EXPECT_NEAR(0.001 * 43700 / 460, 0.0950, 5e-5);
}

// The first write turns the flag on and sends the computed speed without storing it. Were it
// stored, it could later pass for a speed given by the user and stay the same when the temperature
// changes.
TEST(IndSubstance, TwoWritesInARowKeepTheFlagAndComputeAnew) {
  TUserScope user(UserID);
  TOwner owner;
  T_kv_CombustibleInstance substance(nullptr, &owner);
  substance.IdCsType = kvCsLiquid;
  substance.HeatOfCombustion = 43700000.0;
  substance.VaporizationHeat = 300000.0;
  substance.SpecificHeat = 2000.0;
  substance.SpecificBurnoutSpeed.SetNull();

  EXPECT_NEAR(Written(substance, "specific_burnout_speed").Value(), 43.7 / 460, 1e-12);
  EXPECT_TRUE(substance.SpecificBurnoutSpeed.IsNull()) << "the computed speed stays out of the field";
  // the user changes the design temperature between two saves of the same run
  owner.Temperature = 30.0;
  // At 30 °C, which is 303.15 K, h = (373.15 − 303.15) · 2 + 300 = 440, so the second write must
  // send 43.7 / 440 ≈ 0.0993 and not the first result of 0.0950.
  TkvDBFields second;
  substance.WriteFields(&second);
  EXPECT_TRUE(second.FieldByName("calculate_specific_burnout_speed")->AsBool().Value());
  EXPECT_NEAR(second.FieldByName("specific_burnout_speed")->AsDouble().Value(), 43.7 / 440, 1e-12);
  EXPECT_TRUE(WrittenFlag(substance, "calculate_specific_burnout_speed")) << "and the third";
}

// The design temperature is asked of the owner only when the burnout speed has to be computed. A
// liquid without an owner can therefore be saved as long as its speed is given and the flag is
// off.
TEST(IndSubstance, WritingALiquidWithoutOwnerRaisesOnlyWhenItComputes) {
  TUserScope user(UserID);
  T_kv_CombustibleInstance substance;
  EXPECT_THROW(substance.GetCalcTemperature(), Exception);
  substance.IdCsType = kvCsLiquid;
  substance.SpecificBurnoutSpeed = 0.05;
  EXPECT_NO_THROW(substance.GetSaveStatement()) << "a given speed needs no temperature";
  // With the speed gone the write has to compute one, needs the temperature and raises, so no
  // statement is returned.
  substance.SpecificBurnoutSpeed.SetNull();
  EXPECT_THROW(substance.GetSaveStatement(), Exception);
}

// Ca is the constant added to the temperature in °C. Expected is either the computed pressure or
// the stored 5, which shows that the formula was not used.
struct TVapourCase {
  const char* Name;
  bool Calculate;
  bool CalcExists;
  kvTemperature Air;
  double Ca;
  double Expected;
};

// The pressure is 10^(A − B / (t + Ca)) with t in °C. With A = 6, B = 1000, Ca = 200 and t = 20
// the exponent is 6 − 1000 / 220 ≈ 1.4545, giving about 28.48.
TEST(IndSubstance, VapourPressureByAntoineAtTheDesignTemperature) {
  TUserScope user(UserID);
  const kvTemperature air20(20.0, kvTemperature::unitCelsius);
  const double stored = 5;
  // At 0 °C the exponent is 6 − 1000 / 200 = 1, so the result is 10; a temperature of zero is a
  // value and not an absent one. Ca = −20 would make the divisor zero at 20 °C. A null design
  // temperature falls back to the stored pressure here, unlike in the burnout speed, where it
  // counts as 0 K.
  const TVapourCase cases[] = {
      {"20 °C", true, true, air20, 200, std::pow(10.0, 6 - 1000.0 / 220)},
      {"293.15 K", true, true, kvTemperature(293.15, kvTemperature::unitKelvin), 200, std::pow(10.0, 6 - 1000.0 / 220)},
      {"exactly 0 °C is computed too", true, true, kvTemperature(0.0, kvTemperature::unitCelsius), 200, 10},
      {"Ca = 0", true, true, air20, 0, stored},
      {"Ca = −t", true, true, air20, -20, stored},
      {"not to be calculated", false, true, air20, 200, stored},
      {"no calculation", true, false, air20, 200, stored},
      {"no design temperature", true, true, kvTemperature(), 200, stored},
  };
  for (const TVapourCase& c : cases) {
    TOwner owner;
    owner.CalcExists = c.CalcExists;
    owner.Temperature = c.Air;
    T_kv_CombustibleInstance substance(nullptr, &owner);
    substance.CalculateVapourPressure = c.Calculate;
    substance.AntoineConstantA = 6.0;
    substance.AntoineConstantB = 1000.0;
    substance.AntoineConstantCa = c.Ca;
    substance.SaturatedVapourPressure = stored;
    EXPECT_NEAR(substance.GetSaturatedVapourPressure().Value(), c.Expected, 1e-9) << c.Name;
    // The getter and the write return the computed pressure but leave the field alone, so the
    // stored value is still there when a later change makes the formula unusable.
    EXPECT_EQ(substance.SaturatedVapourPressure, kvDouble(stored)) << c.Name << ": the field is untouched";
    EXPECT_NEAR(Written(substance, "saturated_vapour_pressure").Value(), c.Expected, 1e-9) << c.Name;
  }
  EXPECT_NEAR(std::pow(10.0, 6 - 1000.0 / 220), 28.48, 0.005);

  // Without an owner the getter returns the stored pressure and does not raise, although
  // GetCalcTemperature does in the same situation.
  T_kv_CombustibleInstance alone;
  alone.CalculateVapourPressure = true;
  alone.SaturatedVapourPressure = stored;
  EXPECT_EQ(alone.GetSaturatedVapourPressure(), kvDouble(stored)) << "without an owner";
}

// With B = 0 the temperature drops out and the pressure is 10^A. A = 200 passes the limit of
// 10^150, so the write falls back to the stored 7 without raising, and the problem is reported by
// Validate.
TEST(IndSubstance, AntoineOverflowKeepsTheStoredValueAndReportsTheSubstance) {
  TUserScope user(UserID);
  TOwner owner;
  T_kv_CombustibleInstance substance(nullptr, &owner);
  substance.Name = QStringLiteral("Бензин");
  substance.CalculateVapourPressure = true;
  substance.AntoineConstantA = 200.0;
  substance.AntoineConstantB = 0.0;
  substance.AntoineConstantCa = 1.0;
  substance.SaturatedVapourPressure = 7.0;
  EXPECT_EQ(Written(substance, "saturated_vapour_pressure"), kvDouble(7));

  TkvErrorList errors;
  int wentTo = 0;
  // Set before Validate, because the error takes over the list's handler; calling the error's own
  // OnGoTo below must reach this counter.
  errors.SetOnGoTo([&](void*) { ++wentTo; });
  substance.Validate(&errors);
  ASSERT_EQ(errors.Count(), 1);
  const TkvError* error = errors.GetItem(0);
  EXPECT_EQ(error->Level(), 4);
  EXPECT_EQ(error->OwnerObject(), static_cast<void*>(&owner));
  EXPECT_EQ(error->SectionText(), QStringLiteral("Р1"));
  EXPECT_EQ(error->Text(), QStringLiteral("Некорректно заданы константы Антуана и температура расчёта 20 для горючей "
                                          "нагрузки 'Бензин', так как величина давления насыщенного пара превышает "
                                          "10 в степени 150 Па."));
  // The next line calls the handler, so the test has to stop here if there is none.
  ASSERT_TRUE(error->OnGoTo());
  error->OnGoTo()(nullptr);
  EXPECT_EQ(wentTo, 1);

  // 10^150 sits exactly on the limit, which is inclusive, so no error is reported.
  substance.AntoineConstantA = 150.0;
  TkvErrorList none;
  substance.Validate(&none);
  EXPECT_EQ(none.Count(), 0) << "10^150 itself is allowed";
}

// Every column of the view; the numbers are their positions.
void FillRow(TIndRow& row, int type, bool calculateSpeed) {
  // Gives each numeric column its own value so that a column read into the wrong member is
  // noticed. The calculation flag is a parameter because it decides whether the speed in the row
  // survives reading.
  TkvDBFields* f = row.Fields();
  f->SetBoolean("calculate_heat_radiation_density", false);
  f->SetBoolean("calculate_specific_burnout_speed", calculateSpeed);
  f->SetBoolean("is_oil_product", true);
  f->SetBoolean("calculate_vapour_pressure", false);
  const char* doubles[] = {"critical_temperature", "critical_pressure", "normal_boiling_point", "specific_heat",
                           "antoine_constant_a", "antoine_constant_b", "antoine_constant_ca",
                           "fireball_radiation_density", "vaporization_heat", "flash_temperature",
                           "evaporation_rate", "jet_radiation_density", "ignition_concentration",
                           "heat_of_combustion", "saturated_vapour_density", "fireball_generation_time",
                           "expansion_degree", "coeff_z_value", "adiabat_value", "molar_mass", "spill_coeff",
                           "specific_burnout_speed", "saturated_vapour_pressure", "density", "vapour_density",
                           "liquid_density"};
  int position = 1;
  // The first name gets 101 and the last one 126: flash_temperature is tenth and gets 110, density
  // 124, vapour_density 125. Inserting a name shifts the numbers the reading test expects.
  for (const char* name : doubles) f->SetDouble(name, kvDouble(100 + position++));
  f->SetInteger("combustible_class", 2);
  f->SetSmallInt("id_cs_type", type);
  f->SetText("long_name", QStringLiteral("АИ-92"));
  f->SetText("liquid_type", QStringLiteral("Gasoline"));
  f->SetText("name", QStringLiteral("Бензин"));
  f->SetUUID("id_combustible_substance", QStringLiteral("c0000000-0000-4000-8000-0000000000c0"));
  f->SetUUID("id_object", ObjectID);
  f->SetUUID("id", SubstanceID);
}

// For a liquefied gas the density column is the liquid density: reading puts 124 into
// LiquidDensity and passes over the 126 of the row's own liquid_density. A liquid keeps 126.
TEST(IndSubstance, ReadingARowTakesEveryColumnAndTheLiquefiedDensityRule) {
  TUserScope user(UserID);
  TOwner owner;
  {
    TIndRow row;
    FillRow(row, kvCsLiquefied, false);
    T_kv_CombustibleInstance substance(nullptr, &owner);
    substance.LoadFrom(&row);
    EXPECT_EQ(substance.GetID(), SubstanceID);
    EXPECT_EQ(substance.Name, QStringLiteral("Бензин"));
    EXPECT_EQ(substance.LiquidType, QStringLiteral("Gasoline"));
    EXPECT_EQ(substance.CriticalTemperature, kvDouble(101));
    EXPECT_EQ(substance.CriticalTemperature.Unit(), kvTemperature::unitKelvin);
    EXPECT_EQ(substance.FlashTemperature, kvDouble(110)) << "as it stands";
    EXPECT_EQ(substance.FlashTemperature.Unit(), kvTemperature::unitCelsius);
    EXPECT_EQ(substance.Density, kvDouble(124));
    EXPECT_EQ(substance.VapourDensity, kvDouble(125));
    EXPECT_EQ(substance.LiquidDensity, kvDouble(124)) << "a liquefied gas's density is its liquid density";
    EXPECT_EQ(substance.SpecificBurnoutSpeed, kvDouble(122));
    EXPECT_EQ(substance.CombustibleClass, kvInt(2));
    EXPECT_TRUE(substance.IsOilProduct.Value());
    EXPECT_FALSE(substance.CalculateHeatRadiationDensity.Value());
    // Density still holds 124 at this point, so a written 300 shows that both columns take their
    // value from LiquidDensity.
    substance.LiquidDensity = 300.0;
    EXPECT_EQ(Written(substance, "density"), kvDouble(300)) << "written back as the density";
    EXPECT_EQ(Written(substance, "liquid_density"), kvDouble(300));
  }
  {
    TIndRow row;
    // With the flag set, the 122 in the row is a computed result of an earlier save, so it is
    // dropped on reading and made anew on writing. That write needs the owner's temperature.
    FillRow(row, kvCsLiquid, true);
    T_kv_CombustibleInstance substance(nullptr, &owner);
    substance.LoadFrom(&row);
    EXPECT_EQ(substance.LiquidDensity, kvDouble(126)) << "a liquid keeps its own";
    EXPECT_TRUE(substance.SpecificBurnoutSpeed.IsNull()) << "a speed to be calculated is dropped";
    EXPECT_EQ(Written(substance, "density"), kvDouble(124));
  }
}

// The catalogue entry holds the flash temperature in kelvin and the instance in °C: 300 − 273.15 =
// 26.85, and back again. A value absent from the entry turns on the matching calculation flag in
// the instance.
TEST(IndSubstance, CopiesFromAndToALiquidConvertTheFlashTemperature) {
  T_kv_CombustibleLiquid liquid;
  liquid.SetName(QStringLiteral("Дизель"));
  liquid.FlashTemperature = 300.0;
  liquid.SaturatedVapourPressure.SetNull();
  liquid.SpecificBurnoutSpeed = 0.04;
  // An absent radiation density would call for computing it, but the liquid type set on the next
  // line takes precedence, so that flag stays off.
  liquid.JetRadiationDensity.SetNull();
  liquid.IdLiquidType = 4;
  liquid.IsOilProduct = true;
  liquid.Density = 850.0;

  T_kv_CombustibleInstance substance;
  substance.AssignFromLiquid(&liquid);
  EXPECT_NEAR(substance.FlashTemperature.Value(), 26.85, 1e-9);
  EXPECT_EQ(substance.FlashTemperature.Unit(), kvTemperature::unitCelsius);
  EXPECT_TRUE(substance.CalculateVapourPressure.Value());
  EXPECT_FALSE(substance.CalculateSpecificBurnoutSpeed.Value());
  EXPECT_FALSE(substance.CalculateHeatRadiationDensity.Value()) << "a liquid type is set";
  EXPECT_EQ(substance.LiquidType, QStringLiteral("Diesel"));
  EXPECT_EQ(substance.Name, QStringLiteral("Дизель"));
  EXPECT_EQ(substance.Density, kvDouble(850));
  EXPECT_TRUE(substance.IsOilProduct.Value());

  // The flag set by the copy is still on, so this 99 must not reach the catalogue: the entry
  // receives NULL for a pressure that is to be computed.
  substance.SaturatedVapourPressure = 99.0;
  T_kv_CombustibleLiquid back;
  substance.AssignToLiquid(&back);
  EXPECT_NEAR(back.FlashTemperature.Value(), 300.0, 1e-9);
  EXPECT_TRUE(back.SaturatedVapourPressure.IsNull()) << "a pressure to be calculated is not stored";
  EXPECT_EQ(back.SpecificBurnoutSpeed, kvDouble(0.04));
  EXPECT_EQ(back.IdLiquidType, kvInt(4));
  EXPECT_EQ(back.GetName(), QStringLiteral("Дизель"));
}

// For a liquefied gas the copy fills LiquidDensity and leaves Density as it was. The 7 set
// beforehand would change if the two were mixed up.
TEST(IndSubstance, CopiesOfALiquefiedGasKeepTheLiquidDensityApart) {
  T_kv_CombustibleLiquefied gas;
  gas.SetName(QStringLiteral("Пропан"));
  gas.LiquidDensity = 510.0;
  gas.VapourDensity = 2.0;
  gas.CriticalTemperature = 369.8;
  gas.CriticalPressure = 4.25e6;
  T_kv_CombustibleInstance substance;
  substance.Density = 7.0;
  substance.AssignFromLiquefied(&gas);
  EXPECT_EQ(substance.LiquidDensity, kvDouble(510));
  EXPECT_EQ(substance.Density, kvDouble(7)) << "not changed";
  EXPECT_EQ(substance.CriticalTemperature, kvDouble(369.8));
  EXPECT_EQ(substance.CriticalPressure, kvDouble(4.25e6));

  substance.LiquidDensity = 520.0;
  T_kv_CombustibleLiquefied back;
  // A value different from the expected 520, so that the copy is seen to overwrite what the entry
  // held.
  back.LiquidDensity = 1.0;
  substance.AssignToLiquefied(&back);
  EXPECT_EQ(back.LiquidDensity, kvDouble(520));
  EXPECT_EQ(back.CriticalPressure, kvDouble(4.25e6));

  // a class outside 0 to 3 fails after the name and the long name were set
  substance.Name = QStringLiteral("Бутан");
  substance.LongName = QStringLiteral("C4H10");
  // The copy runs member by member and is not undone on failure: when the class is refused, the
  // entry already has its new name and long name. A caller must not go on using it as if it were
  // unchanged.
  substance.CombustibleClass = 5;
  T_kv_CombustibleGas entry;
  EXPECT_THROW(substance.AssignToGas(&entry), Exception);
  EXPECT_EQ(entry.GetName(), QStringLiteral("Бутан"));
  EXPECT_EQ(entry.LongName, QStringLiteral("C4H10"));
}

TEST(IndSubstance, ValidatorGetsTheValuesByNameWithTemperaturesInKelvin) {
  T_kv_CombustibleInstance substance;
  substance.Name = QStringLiteral("Метан");
  substance.CriticalTemperature.SetNull();
  T_kv_DataValidator validator;
  // FillValidator appends to what the set already holds, so a caller that reuses a set has to
  // clear it first. This value must stay in front of the 36 the substance adds.
  validator.AddValue(QStringLiteral("Earlier"), kvDouble(1));
  substance.FillValidator(&validator);
  EXPECT_EQ(validator.Count(), 1 + 36) << "not cleared first";
  EXPECT_EQ(validator.Item(0)->Name(), QStringLiteral("Earlier"));
  EXPECT_EQ(validator.Item(1)->Name(), QStringLiteral("IdCombustibleSubstance"));
  EXPECT_EQ(validator.ValueByName("Name")->TextValue(), QStringLiteral("Метан"));
  // The default flash temperature of 28 °C arrives as 28 + 273.15 = 301.15 K, while the boiling
  // point, already in kelvin, arrives unchanged. A null temperature stays null and does not turn
  // into 273.15.
  EXPECT_NEAR(validator.ValueByName("FlashTemperature")->DoubleValue().Value(), 301.15, 1e-9);
  EXPECT_NEAR(validator.ValueByName("NormalBoilingPoint")->DoubleValue().Value(), 373.15, 1e-9);
  EXPECT_TRUE(validator.ValueByName("CriticalTemperature")->DoubleValue().IsNull());
  EXPECT_EQ(validator.ValueByName("IdCsType")->IntValue(), kvInt(1));
  EXPECT_TRUE(validator.ValueByName("CalculateHeatRadiationDensity")->BoolValue().Value());
  EXPECT_EQ(validator.ValueByName("SpillCoeff")->DoubleValue(), kvDouble(20));
  EXPECT_EQ(validator.Item(validator.Count() - 1)->Name(), QStringLiteral("CriticalTemperature"));
}

// The id, the link id and the owner belong to the instance and are not taken over. The id of the
// object is copied like the other data, so a caller that copies between objects has to set it
// afterwards.
TEST(IndSubstance, AssignFromCopiesAllButTheIdentityAndOwner) {
  TOwner owner;
  T_kv_CombustibleInstance source(nullptr, &owner);
  source.Name = QStringLiteral("Нефть");
  source.IdObject = ObjectID;
  // The unit is switched before the number is assigned, so 310 is meant in kelvin. The copy must
  // bring both, as 310 read in °C would be another temperature.
  source.FlashTemperature.SetUnit(kvTemperature::unitKelvin);
  source.FlashTemperature = 310.0;
  source.SpillCoeff = 5.0;
  source.IdCsType = kvCsLiquid;
  source.CalculateVapourPressure = true;
  source.SetLinkID(CalcID);
  T_kv_CombustibleInstance copy;
  copy.SetID(SubstanceID);
  copy.AssignFrom(&source);
  EXPECT_EQ(copy.GetID(), SubstanceID);
  EXPECT_TRUE(copy.LinkID().isEmpty());
  EXPECT_EQ(copy.Owner(), nullptr);
  EXPECT_EQ(copy.Name, QStringLiteral("Нефть"));
  EXPECT_EQ(copy.IdObject, ObjectID);
  EXPECT_EQ(copy.FlashTemperature.Unit(), kvTemperature::unitKelvin);
  EXPECT_EQ(copy.FlashTemperature, kvDouble(310));
  EXPECT_EQ(copy.SpillCoeff, kvDouble(5));
  EXPECT_EQ(copy.IdCsType, kvInt(kvCsLiquid));
  EXPECT_TRUE(copy.CalculateVapourPressure.Value());
}

}  // namespace kv_indsubstance_test

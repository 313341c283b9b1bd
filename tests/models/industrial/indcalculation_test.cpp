// The industrial-risk calculation as a document: its parameters' defaults and input
// ranges, the air properties it derives from the design temperature, the 42 values of
// its row write in the server's order, reading a row back and clearing.

#include "models/industrial/kv_indcalculation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/kv_errorlist.h"
#include "db/kv_dbfields.h"
#include "kv_indrows_testutil.h"
#include "models/industrial/kv_indliterature.h"
#include "models/industrial/kv_indmeasures.h"

namespace kv_indcalculation_test {

using kvindtest::TIndRow;
using kvindtest::TUserScope;
using kvindtest::UserID;
using TCalc = T_kv_IndastrialRiskCalculation;

// NaN marks "no value" because 0 is a real default and a real bound. It never equals itself, so it
// has to be tested with std::isnan and not with ==.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// The three ids differ from each other, so a calculation, folder or owner id put in another's
// place shows up.
const QString CalcID = QStringLiteral("c0000000-0000-4000-8000-0000000000c1");
const QString FolderID = QStringLiteral("f0000000-0000-4000-8000-0000000000f1");
const QString OwnerID = QStringLiteral("0e000000-0000-4000-8000-0000000000e1");

// A number parameter: its default (none for null), whether it has a range object at all,
// its bounds (none for no bound) and whether it is required.
struct TParam {
  const char* Name;
  // Points into the calculation handed to Params, so the list is good only while that object
  // lives, and writing through it changes the calculation.
  kvDouble* Value;
  double Default;
  // Kept apart from the bounds because a range object may have none: wind direction has one
  // without a lower or upper bound, while damage probability has no range object at all.
  bool HasLimits;
  double Lower, Upper;
  // Compared with the value's RangeCheck(). It is independent of the bounds: calm probability is
  // limited to 0..1 but not required.
  bool Required;
};

std::vector<TParam> Params(TCalc& c) {
  return {
      {"wind direction", &c.WindDirection, 0, true, none, none, true},
      {"air density", &c.AirDensity, 1.29, true, 1e-10, 10, true},
      {"human mass", &c.HumanMass, 70, true, 10, 200, true},
      {"damage probability", &c.DamageProbability, none, false, none, none, false},
      {"adiabat value", &c.AdiabatValue, none, false, none, none, false},
      {"calm probability", &c.CalmProbability, 0.5, true, 0, 1, false},
      {"containment time", &c.ContainmentTime, 3600, true, 0, none, true},
      {"evacuation path multiplier", &c.EvacuationPathMultiplier, 1.35, true, none, none, true},
      {"fireball probability", &c.FireballProbability, 0.5, true, 0, 1, true},
      {"horizontal jet probability", &c.HorizontalJetProbability, 0.67, false, none, none, false},
      {"pre-evacuation time", &c.PreEvacuationTime, 5, true, 0, none, true},
      {"social risk", &c.SocialRisk, none, false, none, none, false},
      {"residential individual risk", &c.ResidentialIndividualRisk, none, false, none, none, false},
      {"individual risk", &c.IndividualRisk, none, false, none, none, false},
      {"air heat conductivity", &c.AirHeatConductivity, 0.0251376, false, none, none, false},
      {"air kinematic viscosity", &c.AirKinematicViscosity, 1.513e-5, false, none, none, false},
      {"average wind speed", &c.AverageWindSpeed, none, true, 0, 300, true},
      {"pressure wave share", &c.PressureWaveShare, none, false, none, none, false},
      {"width", &c.Width, none, false, none, none, false},
      {"height", &c.Height, none, false, none, none, false},
      {"design temperature", &c.Temperature, 20, true, -90.15, 59.85, true},
      {"maximum temperature", &c.MaxTemperature, 37, true, -90.15, 59.85, true},
  };
}

struct TFlag {
  const char* Name;
  kvBool* Value;
  bool Default;
  // The field list counts from 0, so the value is found at Position - 1: use cascades, argument
  // 21, is Fields(20).
  int Position;  // 1-based among the arguments of fnw_calcs_iu
};

std::vector<TFlag> Flags(TCalc& c) {
  return {
      {"use cascades", &c.UseCascades, false, 21},
      {"residential area affected", &c.ResidentialAreaAffected, false, 25},
      {"shock wave, pipeline gas", &c.ShockwaveForPipelineGas, false, 30},
      {"shock wave, pipeline liquid", &c.ShockwaveForPipelineLiquid, false, 31},
      {"shock wave, tank gas", &c.ShockwaveForTankGas, false, 32},
      {"shock wave, tank liquid", &c.ShockwaveForTankLiquid, false, 33},
      {"calculate conductivity", &c.CalculateAirHeatConductivity, true, 37},
      {"calculate viscosity", &c.CalculateAirKinematicViscosity, true, 38},
      {"has liquefied gas", &c.HasLiquefiedGas, false, 41},
  };
}

// Shared by the tests of a new and of a cleared calculation, so both are held to the same state. A
// default changed in the model has to be changed in Params or Flags, and then counts for both.
void ExpectDefaults(TCalc& c) {
  for (const TParam& p : Params(c)) {
    SCOPED_TRACE(p.Name);
    const kvDouble& v = *p.Value;
    if (std::isnan(p.Default)) {
      EXPECT_TRUE(v.IsNull());
    } else {
      EXPECT_FALSE(v.IsNull());
      // The tolerance scales with the default: 3600 may be off by 3.6e-9, the viscosity 1.513e-5
      // by about 1.5e-17. For wind direction it is 0, so that default must match exactly.
      EXPECT_NEAR(v.Value(), p.Default, std::abs(p.Default) * 1e-12);
    }
    const TDoubleLimits* limits = v.Limits();
    // A range object that is there when it should not be, or the reverse, ends the whole helper
    // here, so the flags and texts below are not checked in that case.
    ASSERT_EQ(limits != nullptr, p.HasLimits);
    EXPECT_EQ(v.RangeCheck(), p.Required);
    if (!limits) continue;
    // Whether a bound exists is checked before its value, because a parameter without one has no
    // number to compare: containment time has the lower bound 0 and no upper one.
    EXPECT_EQ(limits->HasLower(), !std::isnan(p.Lower));
    EXPECT_EQ(limits->HasUpper(), !std::isnan(p.Upper));
    if (limits->HasLower()) {
      EXPECT_EQ(limits->Lower(), p.Lower);
      EXPECT_TRUE(limits->LowerInclusive);
    }
    if (limits->HasUpper()) {
      EXPECT_EQ(limits->Upper(), p.Upper);
      EXPECT_TRUE(limits->UpperInclusive);
    }
    EXPECT_TRUE(limits->MessageText.isEmpty());
  }
  for (const TFlag& f : Flags(c)) {
    SCOPED_TRACE(f.Name);
    EXPECT_FALSE(f.Value->IsNull());
    EXPECT_EQ(f.Value->Value(), f.Default);
  }
  EXPECT_EQ(c.EncumberClass, kvInt(0));
  // The addresses of Name(), Description() and ParentID() can be taken because these return
  // references into the calculation. Naming the list keeps its array of pointers alive through the
  // loop.
  const std::initializer_list<const QString*> texts = {&c.Data,         &c.Address, &c.Customer,
                                                         &c.Executor,     &c.GenitiveName, &c.Name(),
                                                         &c.Description(), &c.ParentID()};
  for (const QString* text : texts)
    EXPECT_TRUE(text->isEmpty());
  // The bounds -90.15 and 59.85 hold in degrees Celsius, that is 183 K and 333 K, so a changed
  // unit would make them wrong without changing a number.
  for (const kvTemperatureC* t : {&c.Temperature, &c.MaxTemperature}) {
    EXPECT_TRUE(t->IsTemperature());
    EXPECT_EQ(t->Unit(), int(kvTemperature::unitCelsius));
  }
}

TEST(IndCalculation, NewCalculationHoldsTheDefaultsAndRanges) {
  TCalc calc;
  ExpectDefaults(calc);
  EXPECT_EQ(calc.StatusValue(), 0);
  TkvCalcTypeInfo info;
  calc.GetFileType(info);
  EXPECT_EQ(info.Code, 7);
  EXPECT_EQ(info.Key, QStringLiteral("TF_CALC_RISK_INDUSTRIAL"));
  EXPECT_EQ(info.Name, QStringLiteral("Vizedav-РП"));
  EXPECT_TRUE(info.Extension.isEmpty());

  // the bounds themselves are accepted, what lies past them is not
  const struct {
    const char* What;
    // A reference into calc. The inputs are only put to its range object and never assigned, so
    // the rows do not affect each other and their order does not matter.
    const kvDouble& Value;
    double Input;
    bool Accepted;
  } inputs[] = {
      {"air density at its lowest", calc.AirDensity, 1e-10, true},
      {"air density 0", calc.AirDensity, 0, false},
      {"air density 10", calc.AirDensity, 10, true},
      {"design temperature lowest", calc.Temperature, -90.15, true},
      {"design temperature highest", calc.Temperature, 59.85, true},
      {"design temperature below", calc.Temperature, -90.16, false},
      {"design temperature above", calc.Temperature, 59.86, false},
      {"maximum temperature lowest", calc.MaxTemperature, -90.15, true},
      {"maximum temperature above", calc.MaxTemperature, 59.86, false},
      {"containment time 0", calc.ContainmentTime, 0, true},
      {"containment time negative", calc.ContainmentTime, -1, false},
      {"containment time large", calc.ContainmentTime, 1e9, true},
      {"calm probability 1", calc.CalmProbability, 1, true},
      {"calm probability over 1", calc.CalmProbability, 1.01, false},
      {"wind speed 300", calc.AverageWindSpeed, 300, true},
      {"wind speed over 300", calc.AverageWindSpeed, 300.5, false},
      {"wind direction anything", calc.WindDirection, -720, true},
  };
  // Asks the range object alone: containment time takes 0 because its lower bound is inclusive,
  // and 1e9 because it has no upper bound.
  for (const auto& in : inputs) EXPECT_EQ(in.Value.Limits()->Contains(in.Input), in.Accepted) << in.What;
}

TEST(IndCalculation, ClearDataLeavesNothingOfThePreviousCalculation) {
  TCalc calc;
  // No parameter has -3.5 as its default, and the parameters that start as null get a value too,
  // so any number the clear misses shows up.
  for (const TParam& p : Params(calc)) *p.Value = -3.5;
  // Each flag is turned to the opposite of its own default, because the two that switch on the air
  // calculations start as true and the others as false.
  for (const TFlag& f : Flags(calc)) *f.Value = !f.Default;
  calc.EncumberClass = 3;
  calc.Data = calc.Address = calc.Customer = calc.Executor = calc.GenitiveName = QStringLiteral("x");
  calc.SetName(QStringLiteral("Склад"));
  calc.SetDescription(QStringLiteral("описание"));
  calc.SetParentID(FolderID);
  calc.SetID(CalcID);
  calc.SetStatus(kvInt(4));
  // One entry in each list, so the counts of 0 below show that the clear reaches the lists the
  // calculation holds and not just its own fields.
  calc.Literature()->AddItem();
  calc.Activitys()->Add();
  calc.Errors()->AddError(QStringLiteral("ошибка"), 4);

  calc.ClearData();
  ExpectDefaults(calc);
  EXPECT_EQ(calc.Literature()->GetCount(), 0);
  EXPECT_EQ(calc.Activitys()->Count(), 0);
  EXPECT_EQ(calc.Errors()->Count(), 0);
  // identity and status are the base's to reset
  EXPECT_EQ(calc.ID(), CalcID);
  EXPECT_EQ(calc.StatusValue(), 4);
}

TEST(IndCalculation, AirPropertiesFollowTheTemperature) {
  const struct {
    // At 0 degrees the terms with a power of T vanish and only the constant is left; the row for
    // 20 degrees gives the same pair that a new calculation holds as its defaults.
    double T, Viscosity, Conductivity;
  } cases[] = {
      {20, 1.513e-5, 0.0251376},
      {0, 1.3388e-5, 0.0238},
      {10, 1.4249e-5, 0.0244768},
      {50, 1.7893e-5, 0.0273},
      // odd powers of a negative temperature stay negative
      {-40, 1.0144e-5, 0.0205968},
  };
  for (const auto& c : cases) {
    // The tolerances are about 1e-13 of the viscosity and 4e-14 of the conductivity: room for
    // rounding, but not for a coefficient changed in any digit that matters.
    EXPECT_NEAR(CalcAirKinematicViscosity(c.T), c.Viscosity, 1e-18) << c.T;
    EXPECT_NEAR(CalcAirHeatConductivity(c.T), c.Conductivity, 1e-15) << c.T;
  }
}

// Every value different from its neighbours, so a value in the wrong place shows.
void FillByHand(TCalc& c) {
  c.SetID(CalcID);
  c.SetName(QStringLiteral("Склад ГСМ"));
  // The percent sign must come through unchanged; a statement put together by a formatting call
  // would take "%s" for a placeholder.
  c.Data = QStringLiteral("исходные данные: 100%s");
  c.SetParentID(FolderID);
  c.Width = 120.5;
  c.Height = 80.25;
  // Negative, because the statement puts a negative number in parentheses: (-12.5).
  c.Temperature = -12.5;
  c.AirDensity = 1.25;
  c.HumanMass = 75.0;
  c.DamageProbability.SetNull();
  c.AdiabatValue = 1.4;
  c.EncumberClass = 2;
  c.CalmProbability = 0.15;
  c.ContainmentTime = 1800.0;
  c.EvacuationPathMultiplier = 1.5;
  c.FireballProbability = 0.7;
  c.HorizontalJetProbability = 0.6;
  c.MaxTemperature = 38.5;
  c.PreEvacuationTime = 10.0;
  c.UseCascades = true;
  c.SocialRisk = 1e-7;
  c.ResidentialIndividualRisk = 2e-8;
  c.IndividualRisk = 3.5e-5;
  c.ResidentialAreaAffected = false;
  c.Address = QStringLiteral("г. Тверь, ул. Заводская, 1");
  // The apostrophe makes the text go out in its escaped form, with the E prefix and the quote
  // doubled.
  c.Customer = QStringLiteral("ООО «Завод им. д'Арка»");
  // A null text must arrive as NULL and not as a pair of quotes.
  c.SetDescription(QString());
  c.Executor = QStringLiteral("ИП Петров");
  c.ShockwaveForPipelineGas = true;
  c.ShockwaveForPipelineLiquid = false;
  c.ShockwaveForTankGas = true;
  c.ShockwaveForTankLiquid = false;
  c.AirHeatConductivity = 0.0245;
  // Not what the formula gives for -12.5 degrees, although the flag to calculate the viscosity is
  // set below. The statement must still carry 1.4e-05, so writing sends the stored value and does
  // not derive it again.
  c.AirKinematicViscosity = 1.4e-5;
  c.AverageWindSpeed = 3.2;
  c.CalculateAirHeatConductivity = false;
  c.CalculateAirKinematicViscosity = true;
  c.PressureWaveShare = 0.4;
  c.GenitiveName = QStringLiteral("склада ГСМ");
  c.HasLiquefiedGas = true;
  c.WindDirection = 270.0;
}

// Typed out by hand and compared character for character, so it also fixes how values are printed:
// 75.0 goes as 75 and 1e-7 as 1e-07. The first value is the current user set by TUserScope and not
// something the calculation holds.
const QString HandStatement = QStringLiteral(
    "SELECT sh_computing_industrial_accident.fnw_calcs_iu("
    "'0a000000-0000-4000-8000-0000000000a1',"  // 1 oper_id_user
    "'c0000000-0000-4000-8000-0000000000c1',"  // 2 id
    "'Склад ГСМ',"                             // 3 name
    "'исходные данные: 100%s',"                // 4 data
    "'f0000000-0000-4000-8000-0000000000f1',"  // 5 id_parent
    "120.5,80.25,(-12.5),1.25,75,"             // 6-10 width .. human_mass
    "NULL,1.4,2,0.15,1800,"                    // 11-15 damage_probability .. containment_time
    "1.5,0.7,0.6,38.5,10,"                     // 16-20 evacuation_path_multiplier .. pre_evacuation_time
    "TRUE,1e-07,2e-08,3.5e-05,FALSE,"          // 21-25 use_cascades .. residential_area_affected
    "'г. Тверь, ул. Заводская, 1',"            // 26 address
    "E'ООО «Завод им. д''Арка»',"              // 27 customer
    "NULL,"                                    // 28 description
    "'ИП Петров',"                             // 29 executor
    "TRUE,FALSE,TRUE,FALSE,"                   // 30-33 shock waves
    "0.0245,1.4e-05,3.2,FALSE,TRUE,0.4,"       // 34-39 air_heat_conductivity .. pressure_wave_share
    "'склада ГСМ',"                            // 40 genitive_object_name
    "TRUE,270) AS id;");                       // 41-42 has_liquefied_gas, wind_direction

// The order is the rule here: the name at index i belongs to argument i + 1, the same places as in
// HandStatement and in the positions of Flags.
const QStringList ArgumentNames = {
    "oper_id_user", "id", "name", "data", "id_parent", "width", "height", "temperature", "air_density",
    "human_mass", "damage_probability", "adiabat_value", "encumber_class", "calm_probability", "containment_time",
    "evacuation_path_multiplier", "fireball_probability", "horizontal_jet_probability", "max_temperature",
    "pre_evacuation_time", "use_cascades", "social_risk", "residential_individual_risk", "individual_risk",
    "residential_area_affected", "address", "customer", "description", "executor", "shockwave_for_pipeline_gas",
    "shockwave_for_pipeline_liquid", "shockwave_for_tank_gas", "shockwave_for_tank_liquid",
    "air_heat_conductivity", "air_kinematic_viscosity", "average_wind_speed", "calculate_air_heat_conductivity",
    "calculate_air_kinematic_viscosity", "pressure_wave_share", "genitive_object_name", "has_liquefied_gas",
    "wind_direction"};

TEST(IndCalculation, WriteGivesTheFortyTwoValuesInTheServersOrder) {
  // Makes UserID the current user for the length of the test; without it the first value would not
  // match.
  TUserScope user(UserID);
  TCalc calc;
  FillByHand(calc);
  EXPECT_EQ(calc.GetParametersStatement(), HandStatement);
  TkvDBFields fields;
  // The statement shows the values in their places but no names; the field list gives the names,
  // so the two checks together tie each value to its argument.
  calc.WriteFields(&fields);
  // Guards the expected list itself, so that a name dropped from it is reported as such.
  ASSERT_EQ(ArgumentNames.size(), 42);
  EXPECT_EQ(kvindtest::FieldNames(fields), ArgumentNames);

  // each flag alone: TRUE lands in its own place, a null flag goes as FALSE
  for (const TFlag& f : Flags(calc)) *f.Value = false;
  calc.EncumberClass.SetNull();
  // In each pass one flag is true, the flags before it are null from their own pass and the ones
  // after it are still false. For the third flag that means two nulls, one TRUE and six false, and
  // all but the one must be written as FALSE.
  for (const TFlag& f : Flags(calc)) {
    SCOPED_TRACE(f.Name);
    *f.Value = true;
    // A new field list for each pass, so no value of the pass before can be read by mistake.
    TkvDBFields one;
    calc.WriteFields(&one);
    ASSERT_EQ(one.Count(), 42);
    for (const TFlag& g : Flags(calc))
      EXPECT_EQ(one.Fields(g.Position - 1)->GetSQLValue(), g.Position == f.Position ? "TRUE" : "FALSE")
          << g.Name;
    EXPECT_EQ(one.Fields(12)->GetSQLValue(), QStringLiteral("0"));  // a null class goes as 0
    f.Value->SetNull();
  }
}

TEST(IndCalculation, NewCalculationWritesItsDefaults) {
  TUserScope user(UserID);
  TCalc calc;
  calc.SetID(CalcID);
  // Replaces the default false by null; the expected line still has FALSE as its 21st value.
  calc.UseCascades.SetNull();
  TkvDBFields fields;
  calc.WriteFields(&fields);
  ASSERT_EQ(fields.Count(), 42);
  QStringList values;
  for (int i = 0; i < fields.Count(); ++i) values << fields.Fields(i)->GetSQLValue();
  // the viscosity and conductivity at 20 °C, as the formulas give them
  const QString viscosity = fields.Fields(34)->GetSQLValue();
  const QString conductivity = fields.Fields(33)->GetSQLValue();
  EXPECT_NEAR(viscosity.toDouble(), 1.513e-5, 1e-18);
  EXPECT_NEAR(conductivity.toDouble(), 0.0251376, 1e-15);
  // Texts and the parent that were never set go as NULL, and so does the average wind speed
  // although it is a required value: writing does not check that the input is complete.
  EXPECT_EQ(values.join(','), QStringLiteral("'0a000000-0000-4000-8000-0000000000a1',"
                                             "'c0000000-0000-4000-8000-0000000000c1',NULL,NULL,NULL,"
                                             "NULL,NULL,20,1.29,70,NULL,NULL,0,0.5,3600,1.35,0.5,0.67,37,5,"
                                             "FALSE,NULL,NULL,NULL,FALSE,NULL,NULL,NULL,NULL,"
                                             "FALSE,FALSE,FALSE,FALSE,") +
                                  conductivity + ',' + viscosity +
                                  QStringLiteral(",NULL,TRUE,TRUE,NULL,NULL,FALSE,0"));
}

TEST(IndCalculation, ReadBackGivesWhatWasWritten) {
  TUserScope user(UserID);
  TCalc written;
  FillByHand(written);
  TIndRow row;
  // The same row is written to and read from, so the two directions must agree on the column
  // names; a value stored under one name and looked up under another would be missing from the
  // statement compared below.
  written.WriteFields(row.Fields());
  TkvDBFields* f = row.Fields();
  // The owner, the log and the last status are not among the 42 written values. They come only
  // with a row read from the server, so they are added by hand.
  f->SetUUID(QStringLiteral("id_user_owner"), OwnerID);
  f->SetText(QStringLiteral("log"), QStringLiteral("расчёт завершён"));
  f->SetInteger(QStringLiteral("id_last_status"), kvInt(3));

  // a calculation that held other values before: none of them may stay
  TCalc read;
  // Every number gets 99 and every flag true beforehand, so a NULL column such as damage
  // probability has to empty its field and a FALSE one has to reset its flag; skipping either
  // would leave the old value.
  for (const TParam& p : Params(read)) *p.Value = 99.0;
  for (const TFlag& flag : Flags(read)) *flag.Value = true;
  read.SetDescription(QStringLiteral("прежний"));
  read.ReadFields(&row);

  // One comparison covers the calculation's written values at once. The user in it comes from the
  // user scope and not from the row, which is why the owner is checked separately.
  EXPECT_EQ(read.GetParametersStatement(), HandStatement);
  EXPECT_EQ(read.OwnerUserID(), OwnerID);
  EXPECT_EQ(read.Log(), QStringLiteral("расчёт завершён"));
  EXPECT_EQ(read.StatusValue(), 3);
  EXPECT_TRUE(read.DamageProbability.IsNull());
  // the Celsius column is taken as it is, and the ranges stay
  EXPECT_EQ(read.Temperature.Value(), -12.5);
  EXPECT_EQ(read.Temperature.Unit(), int(kvTemperature::unitCelsius));
  // Stops the test before the next line uses the pointer.
  ASSERT_NE(read.Temperature.Limits(), nullptr);
  EXPECT_EQ(read.Temperature.Limits()->Lower(), -90.15);
  EXPECT_TRUE(read.AirDensity.RangeCheck());
  // a null status reads as 0
  f->SetInteger(QStringLiteral("id_last_status"), kvInt());
  read.ReadFields(&row);
  EXPECT_EQ(read.StatusValue(), 0);
}

}  // namespace kv_indcalculation_test

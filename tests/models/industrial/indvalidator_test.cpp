// The equipment input check: every rule of the substance and of the technical
// parameters firing and not, the section texts with and without a code, the order of
// a two-phase mixture's four checks, and a check that cannot run (no calculation, a
// value missing from its set) reported instead of passing the object as valid.

#include "models/industrial/kv_indvalidator.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/kv_datavalidator.h"
#include "core/kv_errorlist.h"
#include "graphics/engine/kv_points.h"
#include "kv_indplan_testutil.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indsubstance.h"

namespace kv_indvalidator_test {

using TValidator = T_kv_IndastrialObjectValidator;
using TSet = T_kv_DataValidator;

// These numbers go straight into TypeCode and SubstanceKind. Together they decide which rules run
// and therefore which values the validator asks its sets for.
constexpr int Pipeline = 1002, Reservoir = 1004, Container = 1005, Valves = 1007;
constexpr int Gas = 1, Liquid = 2, Liquefied = 3, TwoPhase = 4;

// AddValue under a name that is already in the set replaces the value, which is how a test changes
// a single value of a filled set. It cannot take a value out; that needs Clear and a new fill.
void Put(TSet* set, const char* name, double value) { set->AddValue(QString::fromUtf8(name), kvDouble(value)); }
// A null value is present but unset, and the rule for it answers with its own message. A name
// absent from the set is another matter: asking for it ends the whole check.
void PutNull(TSet* set, const char* name) { set->AddValue(QString::fromUtf8(name), kvDouble()); }
void PutFlag(TSet* set, const char* name, bool value) { set->AddValue(QString::fromUtf8(name), kvBool(value)); }
void PutText(TSet* set, const char* name, const char* value) {
  set->AddValue(QString::fromUtf8(name), QString::fromUtf8(value));
}

// Values that pass every rule of every type and kind; 293.15 K is the design air
// temperature of 20 °C, so the boiling point sits on every compared temperature.
void FillSubstance(TSet* s, const std::vector<std::string>& without = {}) {
  // Leaves out the names in without, so that a test can show what happens when a rule asks for a
  // value the set does not have. It has an effect only on a cleared set, since a fill does not
  // remove values.
  auto skip = [&](const char* name) {
    for (const auto& w : without)
      if (w == name) return true;
    return false;
  };
  // Some values sit near a limit on purpose: the adiabat and the expansion degree must exceed 1,
  // and the boiling point equals the air, operating and underlayer temperatures, so neither
  // "above" nor "below" applies. Changing one of them can make rules fire in many cases at once.
  const std::pair<const char*, double> numbers[] = {{"Density", 1},
                                                    {"HeatOfCombustion", 4.6e7},
                                                    {"CoeffZValue", 0.1},
                                                    {"IgnitionConcentration", 2},
                                                    {"FireballRadiationDensity", 350},
                                                    {"MolarMass", 44},
                                                    {"ExpansionDegree", 7},
                                                    {"AdiabatValue", 1.4},
                                                    {"FireballGenerationTime", 30},
                                                    {"JetRadiationDensity", 100},
                                                    {"NormalBoilingPoint", 293.15},
                                                    {"FlashTemperature", 300},
                                                    {"SpecificHeat", 2000},
                                                    {"SaturatedVapourPressure", 1000},
                                                    {"SpecificBurnoutSpeed", 0.06},
                                                    {"VaporizationHeat", 3e5},
                                                    {"CriticalPressure", 4e6},
                                                    {"VapourDensity", 2},
                                                    {"CriticalTemperature", 400}};
  for (const auto& [name, value] : numbers)
    if (!skip(name)) Put(s, name, value);
  if (!skip("CombustibleClass")) s->AddValue(QStringLiteral("CombustibleClass"), kvInt(1));
  if (!skip("LiquidType")) PutText(s, "LiquidType", "");
  // With these flags off the given pressure, burnout speed and radiation are the ones checked. A
  // case turns a flag on to show that the given value is no longer looked at.
  for (const char* flag : {"CalculateHeatRadiationDensity", "CalculateVapourPressure", "CalculateSpecificBurnoutSpeed"})
    if (!skip(flag)) PutFlag(s, flag, false);
}

void FillParams(TSet* t) {
  // The values fit together: the dumping diameter 0.05 is below the pipe's 0.1, the reservoir's
  // area 100 below the banking's 500, the gross volume 1000 above 1 · 10 for the neighbours, and
  // the phase shares add up to 0.8.
  const std::pair<const char*, double> numbers[] = {{"Diameter", 0.1},
                                                    {"TwoPhaseConsumption", 1},
                                                    {"Consumption", 1},
                                                    {"ExcessPressure", 1e5},
                                                    {"LiquefiedGasPressure", 1e5},
                                                    {"Length", 10},
                                                    {"EmergencyDumpingDiameter", 0.05},
                                                    {"HeadAfterShutdown", 1},
                                                    {"BankingSpillCoeff", 1},
                                                    {"BankingArea", 500},
                                                    {"DistanceToBanking", 2},
                                                    {"BankingGrossVolume", 1000},
                                                    {"BankingNeighborsArea", 10},
                                                    {"BankingHeight", 1},
                                                    {"Area", 100},
                                                    {"Volume", 50},
                                                    {"FillingHeight", 3},
                                                    {"VentExplosionProbability", 0.1},
                                                    {"SpillCoeff", 1},
                                                    {"OperatingTemperature", 293.15},
                                                    {"SafeguardActivationPressure", 1e5},
                                                    {"LiquefiedGasTemperature", 293.15},
                                                    {"UnderlayerStartTemperature", 293.15},
                                                    {"DeltaPressure", 1e5},
                                                    {"DestructionTemperature", 300},
                                                    {"WarmupTime", 10},
                                                    {"LiquidPhaseShare", 0.8},
                                                    {"GasPhaseShare", 0},
                                                    {"UnderlayerHeatConductivityCoeff", 1},
                                                    {"UnderlayerSpecificHeat", 1000},
                                                    {"UnderlayerDensity", 1500},
                                                    {"TimeToShutdown", 120},
                                                    {"Mass", 1000}};
  for (const auto& [name, value] : numbers) Put(t, name, value);
  PutText(t, "BankingType", "Общее");
  // Banking, destruction and the safeguard start switched off, so their rules are silent until a
  // case turns them on. The values those rules need are already filled in and valid.
  for (const char* flag : {"HasBanking", "CalculateDestruction", "WithSafeguard"}) PutFlag(t, flag, false);
}

// "level|section|text" per entry, in list order.
std::vector<std::string> Entries(const TkvErrorList& list, bool withSection) {
  // Turns the list into plain strings so that a single comparison covers the number of entries,
  // their order, levels and texts. The section is left out where a test is about the rules alone.
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) {
    const TkvError* e = list.GetItem(i);
    QString line = QString::number(e->Level()) + QLatin1Char('|');
    if (withSection) line += e->SectionText() + QLatin1Char('|');
    out.push_back((line + e->Text()).toStdString());
  }
  return out;
}

// Starts each test from equipment that passes, so whatever is reported comes from the test's own
// change. Run then sets the type and the kind and returns the findings as text.
class IndValidatorTest : public ::testing::Test {
 protected:
  // Also called by hand in a test that damages the sets several times. It refills the values and
  // sets the calculation again, but it leaves Errors, Code, TypeCode and SubstanceKind as they
  // are.
  void SetUp() override {
    // 20 °C is the 293.15 K that the messages about the air temperature print and the substance's
    // boiling point equals.
    Calc.Temperature = 20.0;
    V.Calculation = &Calc;
    // Both sides are filled because a two-phase mixture is checked as a gas on the primary sets
    // and as a liquid on the secondary ones.
    for (TSet* s : {V.PrimarySubstance(), V.SecondarySubstance()}) FillSubstance(s);
    for (TSet* t : {V.PrimaryParams(), V.SecondaryParams()}) FillParams(t);
  }
  // Does not empty Errors, so a test that calls it more than once has to clear the list in
  // between, or the earlier findings are returned again.
  std::vector<std::string> Run(int type, int kind, bool withSection = false) {
    V.TypeCode = type;
    V.SubstanceKind = kind;
    V.Validate(&Errors);
    return Entries(Errors, withSection);
  }

  // Declared before the validator that points to it, so it is destroyed after it.
  T_kv_IndastrialRiskCalculation Calc;
  TValidator V;
  TkvErrorList Errors;
};

// This is the ground the rule cases stand on: if the filled values broke a rule by themselves, the
// exact lists expected further down would no longer match.
TEST_F(IndValidatorTest, FullyGivenEquipmentPassesForEveryTypeAndKind) {
  const std::pair<int, int> cases[] = {
      {Pipeline, Gas},        {Pipeline, Liquid},  {Pipeline, Liquefied}, {Pipeline, TwoPhase},   {Reservoir, Liquid},
      {Reservoir, Liquefied}, {Container, Gas},    {Container, Liquid},   {Container, Liquefied}, {Container, TwoPhase},
      {Valves, Gas},          {Valves, Liquefied}, {Valves, TwoPhase}};
  for (const auto& [type, kind] : cases) {
    Errors.Clear();
    EXPECT_EQ(Run(type, kind), std::vector<std::string>{}) << type << " kind " << kind;
  }
}

using TEdit = std::function<void(TSet* s, TSet* t)>;
// One row of the rule tables. The number in front of Rule is the rule's place in the order they
// run. Edit gets the primary substance set as s and the primary parameter set as t.
struct TRuleCase {
  const char* Rule;
  int Type;
  int Kind;
  TEdit Edit;
  std::vector<std::string> Expected;  // "level|text"; empty: the rule does not fire
};

// googletest finds this function through the parameter's namespace and prints the rule's name when
// a case fails; otherwise it would print the bytes of the struct.
void PrintTo(const TRuleCase& c, std::ostream* out) { *out << c.Rule; }

// Builds the same "level|text" form that Entries returns without sections, so the two can be
// compared directly.
std::string E(int level, const char* text) { return std::to_string(level) + "|" + text; }

const char* const kHeatRadiationPool = "Среднеповерхностная плотность теплового излучения пожара пролива не задана";
// Two rules share this text: the substance's rule 13 and the parameters' rule 26. Liquefied gas in
// valves without a boiling point therefore gets it twice.
const char* const kNoBoiling = "Не задана нормальная температура кипения";

// Substance rules, in the order they run.
const std::vector<TRuleCase>& SubstanceCases() {
  // A null boiling point of a liquid gives three entries: rule 13 reports it as unset, and rules
  // 26 and 27 then read it as 0 K, which is below both 293.15 K temperatures. For rules 8 and 8a
  // unset and too small are separate messages, and the limit of 1 is itself refused. An unset
  // class passes, while an unset density does not.
  static const std::vector<TRuleCase> cases = {
      {"1 class above IV",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { s->AddValue(QStringLiteral("CombustibleClass"), kvInt(4)); },
       {E(4, "Класс горючего вещества должен быть в пределах от I до IV")}},
      {"1 class below I",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { s->AddValue(QStringLiteral("CombustibleClass"), kvInt(-1)); },
       {E(4, "Класс горючего вещества должен быть в пределах от I до IV")}},
      {"1 class unset passes",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { s->AddValue(QStringLiteral("CombustibleClass"), kvInt()); },
       {}},
      {"2 density of a gas",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { Put(s, "Density", 0); },
       {E(4, "Плотность горючей нагрузки должна быть положительной")}},
      {"2 density of a liquid",
       Pipeline,
       Liquid,
       [](TSet* s, TSet*) { PutNull(s, "Density"); },
       {E(4, "Плотность горючей нагрузки должна быть положительной")}},
      {"2 not for liquefied gas", Pipeline, Liquefied, [](TSet* s, TSet*) { Put(s, "Density", 0); }, {}},
      {"3 heat of combustion unset",
       Pipeline,
       Liquid,
       [](TSet* s, TSet*) { PutNull(s, "HeatOfCombustion"); },
       {E(4,
          "Удельная теплота сгорания должна быть задана и быть положительной для расчета эффективного энергозапаса")}},
      {"4 coefficient Z",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { Put(s, "CoeffZValue", 0); },
       {E(4, "Коэффициент Z должен быть положительным для расчета эффективного энергозапаса")}},
      {"5 ignition concentration",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { Put(s, "IgnitionConcentration", -1); },
       {E(4, "НКПР (%) должен быть положительным")}},
      {"6 fireball radiation",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet*) { Put(s, "FireballRadiationDensity", 0); },
       {E(4,
          "Среднеповерхностная плотность теплового излучения огненного шара должна быть задана и быть положительной")}},
      {"7 molar mass",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { Put(s, "MolarMass", 0); },
       {E(4, "Молярная масса должна быть положительной")}},
      {"8 expansion degree unset",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { PutNull(s, "ExpansionDegree"); },
       {E(4, "Степень расширения продуктов сгорания не задана!")}},
      {"8a expansion degree of 1",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { Put(s, "ExpansionDegree", 1); },
       {E(4, "Степень расширения продуктов сгорания должна быть больше 1")}},
      {"8a just above 1 passes", Pipeline, Gas, [](TSet* s, TSet*) { Put(s, "ExpansionDegree", 1.01); }, {}},
      {"9 adiabat of a gas",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { Put(s, "AdiabatValue", 1); },
       {E(4, "Показатель адиабаты должен быть больше 1")}},
      {"9 not for a liquid", Pipeline, Liquid, [](TSet* s, TSet*) { Put(s, "AdiabatValue", 1); }, {}},
      {"10 fireball time",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { Put(s, "FireballGenerationTime", 0); },
       {E(4, "Максимальное время образования огненного шара не задано!")}},
      {"11 jet radiation of a gas",
       Pipeline,
       Gas,
       [](TSet* s, TSet*) { Put(s, "JetRadiationDensity", 0); },
       {E(4, "Среднеповерхностная плотность теплового излучения факела не задана")}},
      {"12 pool radiation of a liquid",
       Pipeline,
       Liquid,
       [](TSet* s, TSet*) { Put(s, "JetRadiationDensity", 0); },
       {E(4, kHeatRadiationPool)}},
      {"12 pool radiation of liquefied gas",
       Reservoir,
       Liquefied,
       [](TSet* s, TSet*) { PutNull(s, "JetRadiationDensity"); },
       {E(4, kHeatRadiationPool)}},
      {"12 a liquid type settles it",
       Pipeline,
       Liquid,
       [](TSet* s, TSet*) {
         // A density of 0 raises the pool fire message in the cases before this one. Here the
         // named liquid type is enough, so the 0 is not reported.
         Put(s, "JetRadiationDensity", 0);
         PutText(s, "LiquidType", "Gasoline");
       },
       {}},
      {"12 computed radiation settles it",
       Pipeline,
       Liquid,
       [](TSet* s, TSet*) {
         // The second way to satisfy rule 12: when the radiation is to be computed, the given 0 is
         // not looked at.
         Put(s, "JetRadiationDensity", 0);
         PutFlag(s, "CalculateHeatRadiationDensity", true);
       },
       {}},
      {"13 boiling point of a liquid unset",
       Pipeline,
       Liquid,
       [](TSet* s, TSet*) { PutNull(s, "NormalBoilingPoint"); },
       {E(4, kNoBoiling), E(2, "Нормальная температура кипения 0 К ГЖ ниже расчетной температуры воздуха 293.15 К."),
        E(2, "Нормальная температура кипения 0 K ГЖ ниже рабочей температуры 293.15 К.")}},
      {"13 not for a gas", Pipeline, Gas, [](TSet* s, TSet*) { PutNull(s, "NormalBoilingPoint"); }, {}},
      {"14 flash point below 0",
       Pipeline,
       Liquid,
       [](TSet* s, TSet*) { Put(s, "FlashTemperature", -1); },
       {E(4, "Температура вспышки (°C) задана неверно")}},
      {"14 flash point 0 passes", Pipeline, Liquid, [](TSet* s, TSet*) { Put(s, "FlashTemperature", 0); }, {}},
      {"15 specific heat",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet*) { Put(s, "SpecificHeat", 0); },
       {E(4, "Удельная теплоемкость жидкости должна быть положительной")}},
      {"16 vapour pressure given",
       Pipeline,
       Liquid,
       [](TSet* s, TSet*) { Put(s, "SaturatedVapourPressure", 0); },
       {E(2, "Давление насыщенного пара должно быть положительным")}},
      {"16 vapour pressure computed",
       Pipeline,
       Liquid,
       [](TSet* s, TSet*) {
         // Given as 0 this pressure brings a finding of level 2, not 4. With the flag on the next
         // line the stored number is not used, so the rule keeps silent.
         Put(s, "SaturatedVapourPressure", 0);
         PutFlag(s, "CalculateVapourPressure", true);
       },
       {}},
      {"17 burnout speed given",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet*) { PutNull(s, "SpecificBurnoutSpeed"); },
       {E(4, "Удельная массовая скорость выгорания должна быть положительной")}},
      {"17 burnout speed computed",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet*) {
         // The null speed is an error only as long as the speed is to be given. The filled
         // vaporization heat of 3e5 keeps rule 18 quiet once the flag is on.
         PutNull(s, "SpecificBurnoutSpeed");
         PutFlag(s, "CalculateSpecificBurnoutSpeed", true);
       },
       {}},
      {"18 computed burnout needs the vaporization heat",
       Pipeline,
       Liquid,
       [](TSet* s, TSet*) {
         // The heat is needed by the formula for the burnout speed, so for a liquid its absence
         // counts only together with the flag. The next case leaves the flag off and expects
         // nothing.
         PutNull(s, "VaporizationHeat");
         PutFlag(s, "CalculateSpecificBurnoutSpeed", true);
       },
       {E(4, "Удельная теплота испарения жидкости должна быть положительной")}},
      {"18 a given burnout does not", Pipeline, Liquid, [](TSet* s, TSet*) { PutNull(s, "VaporizationHeat"); }, {}},
      {"19 vaporization heat of liquefied gas",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet*) { Put(s, "VaporizationHeat", 0); },
       {E(4, "Удельная теплота парообразования сжиженного газа должна быть положительной")}},
      {"20 boiling above the air",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet* t) {
         // 300 K lies above the air's 293.15 K. The operating and the underlayer temperatures are
         // raised to 400 so that rules 21 and 22, which compare the same boiling point, stay out
         // of the result.
         Put(s, "NormalBoilingPoint", 300);
         Put(t, "OperatingTemperature", 400);
         Put(t, "UnderlayerStartTemperature", 400);
       },
       {E(2, "Нормальная температура кипения 300 К СУГ выше расчетной температуры воздуха 293.15 К.")}},
      {"21 boiling above the operating temperature",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet* t) {
         // 290 K is below the air and the underlayer, both at 293.15 K, so only the operating
         // temperature of 280.5 K is exceeded. The fraction also shows that the message prints the
         // value without rounding it to a whole number.
         Put(s, "NormalBoilingPoint", 290);
         Put(t, "OperatingTemperature", 280.5);
       },
       {E(2, "Нормальная температура кипения 290 K СУГ выше рабочей температуры 280.5 К.")}},
      {"22 boiling above the underlayer",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet* t) {
         // The same 290 K against an underlayer of 280 K; the operating temperature keeps its
         // 293.15 K and rule 21 does not join in.
         Put(s, "NormalBoilingPoint", 290);
         Put(t, "UnderlayerStartTemperature", 280);
       },
       {E(2, "Нормальная температура кипения 290 K СУГ выше начальной температуры подстилающей поверхности 280 K.")}},
      {"23 critical pressure",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet*) { Put(s, "CriticalPressure", 0); },
       {E(4, "Критическое давление должно быть положительным")}},
      {"24 vapour density",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet*) { Put(s, "VapourDensity", 0); },
       {E(4, "Плотность паровой фазы должна быть положительной")}},
      {"25 critical temperature",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet*) { PutNull(s, "CriticalTemperature"); },
       {E(4, "Критическая температура (К) должна быть задана и быть положительной")}},
      {"23-25 not for a liquid",
       Pipeline,
       Liquid,
       [](TSet* s, TSet*) {
         // Each of these zeros is refused for a liquefied gas in the cases above. A liquid has no
         // rule for them.
         for (const char* name : {"CriticalPressure", "VapourDensity", "CriticalTemperature"}) Put(s, name, 0);
       },
       {}},
      {"26 boiling below the air",
       Pipeline,
       Liquid,
       [](TSet* s, TSet* t) {
         // For a liquid the comparison is turned round: boiling below the air is reported. 290 <
         // 293.15 fires rule 26, and the operating temperature of 280 K stays below 290 so that
         // rule 27 does not fire too.
         Put(s, "NormalBoilingPoint", 290);
         Put(t, "OperatingTemperature", 280);
       },
       {E(2, "Нормальная температура кипения 290 К ГЖ ниже расчетной температуры воздуха 293.15 К.")}},
      {"27 boiling below the operating temperature",
       Pipeline,
       Liquid,
       [](TSet* s, TSet* t) {
         // Now 300 K is above the air, which silences rule 26, while the operating temperature of
         // 310 K is above 300 and fires rule 27.
         Put(s, "NormalBoilingPoint", 300);
         Put(t, "OperatingTemperature", 310);
       },
       {E(2, "Нормальная температура кипения 300 K ГЖ ниже рабочей температуры 310 К.")}},
      {"26-27 not for liquefied gas",
       Pipeline,
       Liquefied,
       [](TSet* s, TSet* t) {
         // 250 K lies below both the air and the operating temperature, which would give a liquid
         // two findings. For a liquefied gas only a boiling point above them counts.
         Put(s, "NormalBoilingPoint", 250);
         Put(t, "OperatingTemperature", 310);
       },
       {}},
  };
  return cases;
}

// The short text is used without banking. With banking, rule 21 says instead that the coefficient
// beyond the banking is unset.
const char* const kSpill = "Не задан коэффициент разлития жидкости";
const char* const kGross =
    "Грязный объем обвалования должен превышать произведение высоты обвалования и площади других резервуаров в "
    "обваловании";
const char* const kBankingArea = "Площадь обвалования должна превышать площадь поверхности резервуара";
const char* const kConsumption = "Не задан расход вещества";
const char* const kPressure = "Не задано избыточное давление";

// Switches on the banking rules while the banking values filled before remain valid, so a case has
// to spoil just the one value it is about.
void Banked(TSet* t) { PutFlag(t, "HasBanking", true); }
// Does the same for the destruction rules 27 to 29, whose limits are not looked at while the flag
// is off.
void Destroyed(TSet* t) { PutFlag(t, "CalculateDestruction", true); }

// Technical-parameter rules, in the order they run.
const std::vector<TRuleCase>& EquipmentCases() {
  // Rule 3 treats a container differently: an unset consumption passes there but a 0 is refused,
  // while valves need the value. Rule 4 covers the liquefied gas in a container, whereas in valves
  // rule 5 looks at LiquefiedGasPressure. Rules 8 and 35 ask only whether a value is set, so 0
  // passes them.
  static const std::vector<TRuleCase> cases = {
      {"1 diameter",
       Container,
       Liquid,
       [](TSet*, TSet* t) { Put(t, "Diameter", 0); },
       {E(4, "Не задан диаметр трубопровода / макс. диаметр подводящего трубопровода")}},
      {"1 not for a reservoir", Reservoir, Liquid, [](TSet*, TSet* t) { Put(t, "Diameter", 0); }, {}},
      {"2 not for one phase", Pipeline, Gas, [](TSet*, TSet* t) { Put(t, "TwoPhaseConsumption", 0); }, {}},
      {"3 consumption of a pipeline",
       Pipeline,
       Gas,
       [](TSet*, TSet* t) { Put(t, "Consumption", 0); },
       {E(4, kConsumption)}},
      {"3 consumption of valves",
       Valves,
       Liquid,
       [](TSet*, TSet* t) { PutNull(t, "Consumption"); },
       {E(4, kConsumption)}},
      {"3 container with consumption 0",
       Container,
       Gas,
       [](TSet*, TSet* t) { Put(t, "Consumption", 0); },
       {E(4, kConsumption)}},
      {"3 container without consumption", Container, Gas, [](TSet*, TSet* t) { PutNull(t, "Consumption"); }, {}},
      {"3 not for a reservoir", Reservoir, Liquid, [](TSet*, TSet* t) { Put(t, "Consumption", 0); }, {}},
      {"4 pressure of a gas pipeline",
       Pipeline,
       Gas,
       [](TSet*, TSet* t) { Put(t, "ExcessPressure", 0); },
       {E(4, kPressure)}},
      {"4 pressure of a liquefied-gas container",
       Container,
       Liquefied,
       [](TSet*, TSet* t) { Put(t, "ExcessPressure", 0); },
       {E(4, kPressure)}},
      {"4 not for a liquefied-gas pipeline",
       Pipeline,
       Liquefied,
       [](TSet*, TSet* t) { Put(t, "ExcessPressure", 0); },
       {}},
      {"4 not for a reservoir", Reservoir, Liquid, [](TSet*, TSet* t) { Put(t, "ExcessPressure", 0); }, {}},
      {"5 liquefied-gas pressure of valves",
       Valves,
       Liquefied,
       [](TSet*, TSet* t) { Put(t, "LiquefiedGasPressure", 0); },
       {E(4, "Не задано избыточное давление сжиженного газа")}},
      {"5 not for a container", Container, Liquefied, [](TSet*, TSet* t) { Put(t, "LiquefiedGasPressure", 0); }, {}},
      {"6 pipeline length",
       Pipeline,
       Gas,
       [](TSet*, TSet* t) { PutNull(t, "Length"); },
       {E(4, "Не задана длина трубопровода")}},
      {"7 dumping wider than the pipe",
       Pipeline,
       Gas,
       [](TSet*, TSet* t) { Put(t, "EmergencyDumpingDiameter", 0.2); },
       {E(4, "Диаметр трубопровода меньше диаметра аварийного сброса")}},
      {"7 dumping as wide as the pipe",
       Pipeline,
       Gas,
       [](TSet*, TSet* t) { Put(t, "EmergencyDumpingDiameter", 0.1); },
       {}},
      {"8 valves length unset",
       Valves,
       Gas,
       [](TSet*, TSet* t) { PutNull(t, "Length"); },
       {E(4, "Не задана длина запоно-регулирующей арматуры")}},
      {"8 valves length 0 is set", Valves, Gas, [](TSet*, TSet* t) { Put(t, "Length", 0); }, {}},
      {"9 head of a liquid pipeline",
       Pipeline,
       Liquid,
       [](TSet*, TSet* t) { Put(t, "HeadAfterShutdown", 0); },
       {E(4, "Не задан напор после отключения")}},
      {"9 not for a gas", Pipeline, Gas, [](TSet*, TSet* t) { Put(t, "HeadAfterShutdown", 0); }, {}},
      {"9 not for a reservoir", Reservoir, Liquid, [](TSet*, TSet* t) { Put(t, "HeadAfterShutdown", 0); }, {}},
      {"10 banking spill coefficient",
       Pipeline,
       Gas,
       [](TSet*, TSet* t) {
         // Rule 10 depends on the banking alone: it fires even for a gas pipeline, for which the
         // reservoir's rules 12 to 16 do not run.
         Banked(t);
         Put(t, "BankingSpillCoeff", 0);
       },
       {E(4, "Задано обвалование, но не задан коэффициент разлития жидкости внутри обвалования")}},
      {"10-16 not without banking",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) {
         // Each of these values would be refused for a banked reservoir. HasBanking stays false
         // here, so none of them is looked at.
         for (const char* name : {"BankingSpillCoeff", "BankingArea", "DistanceToBanking", "BankingGrossVolume"})
           Put(t, name, 0);
         PutText(t, "BankingType", "");
       },
       {}},
      {"11 and 16: no banking area",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) {
         // An unset banking area gives the entry of rule 11 alone. Rule 16 adds nothing, although
         // the reservoir's area of 100 is set.
         Banked(t);
         PutNull(t, "BankingArea");
       },
       {E(4, "Задано обвалование, но не задана его площадь")}},
      {"12 banking type",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) {
         Banked(t);
         PutText(t, "BankingType", "");
       },
       {E(4, "Задано обвалование у резервуара, но не задан тип обвалования")}},
      {"12-16 not for a pipeline",
       Pipeline,
       Liquid,
       [](TSet*, TSet* t) {
         // The banking type, the distance, the gross volume of 1 against 10 for the neighbours,
         // and the area of 600 against 500 would each break a reservoir's rule. For a pipeline
         // they do not count.
         Banked(t);
         PutText(t, "BankingType", "");
         Put(t, "DistanceToBanking", 0);
         Put(t, "BankingGrossVolume", 1);
         Put(t, "Area", 600);
       },
       {}},
      {"13 distance to the banking",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) {
         Banked(t);
         Put(t, "DistanceToBanking", 0);
       },
       {E(4, "Задано обвалование у резервуара, но не задано расстояние от стенки резервуара до обвалования")}},
      {"14 gross volume, no neighbours",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) {
         // With the neighbours' area unset the product of height and area is no limit to fall
         // below, so a gross volume of 0 is reported as unset by rule 14 and rule 15 adds nothing.
         Banked(t);
         Put(t, "BankingGrossVolume", 0);
         PutNull(t, "BankingNeighborsArea");
       },
       {E(4, "Задано обвалование у резервуара, но не задан грязный объем обвалования")}},
      {"15 gross volume below the neighbours'",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) {
         // The neighbours take up 1 · 10 = 10, the banking's height times their area, and 9.5 is
         // below that. The finding appears three times in the list, and the exact comparison pins
         // that number.
         Banked(t);
         Put(t, "BankingGrossVolume", 9.5);
       },
       {E(4, kGross), E(4, kGross), E(4, kGross)}},
      {"15 gross volume equal to the neighbours'",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) {
         // A volume equal to the product passes: rule 15 fires only below it.
         Banked(t);
         Put(t, "BankingGrossVolume", 10);
       },
       {}},
      {"16 banking smaller than the reservoir",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) {
         // An area of 600 inside a banking of 500 is reported twice, and both entries belong to
         // the expected result.
         Banked(t);
         Put(t, "Area", 600);
       },
       {E(4, kBankingArea), E(4, kBankingArea)}},
      {"16 banking as large as the reservoir",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) {
         // Unlike the gross volume, equality is refused here: the banking has to be larger than
         // the reservoir, so 500 against 500 gives the same two entries as 600 did.
         Banked(t);
         Put(t, "Area", 500);
       },
       {E(4, kBankingArea), E(4, kBankingArea)}},
      {"17 reservoir area",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) { Put(t, "Area", 0); },
       {E(4, "Не задана площадь поверхности резервуата")}},
      {"17a container area",
       Container,
       Gas,
       [](TSet*, TSet* t) { PutNull(t, "Area"); },
       {E(4, "Не задана площадь горизонтального сечения емкости")}},
      {"17 not for a pipeline", Pipeline, Gas, [](TSet*, TSet* t) { Put(t, "Area", 0); }, {}},
      {"18 reservoir volume",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) { Put(t, "Volume", 0); },
       {E(4, "Объем резервуара не задан")}},
      {"19 filling height",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) { PutNull(t, "FillingHeight"); },
       {E(4, "Высота взлива резервуара не задана")}},
      {"20 vent explosion probability",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) { PutNull(t, "VentExplosionProbability"); },
       {E(4, "Не задана вероятность взрыва при пожаре на дыхательной арматуре")}},
      {"18-20 not for a container",
       Container,
       Liquid,
       [](TSet*, TSet* t) {
         // These three values describe a reservoir. A container's Area is still checked, with a
         // text of its own, but these are not.
         Put(t, "Volume", 0);
         PutNull(t, "FillingHeight");
         PutNull(t, "VentExplosionProbability");
       },
       {}},
      {"21 spill coefficient of a liquid",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) { Put(t, "SpillCoeff", 0); },
       {E(4, kSpill)}},
      {"21 beyond the banking",
       Pipeline,
       Liquid,
       [](TSet*, TSet* t) {
         // With banking the same unset coefficient is reported in other words, as the one beyond
         // the banking. The coefficient inside it is BankingSpillCoeff, checked by rule 10.
         Banked(t);
         PutNull(t, "SpillCoeff");
       },
       {E(4, "Не задан коэффициент разлития жидкости за обвалованием")}},
      {"21 liquefied gas in a pipeline",
       Pipeline,
       Liquefied,
       [](TSet*, TSet* t) { Put(t, "SpillCoeff", 0); },
       {E(4, kSpill)}},
      {"21 not for liquefied gas in a reservoir",
       Reservoir,
       Liquefied,
       [](TSet*, TSet* t) { Put(t, "SpillCoeff", 0); },
       {}},
      {"21 not for a gas", Pipeline, Gas, [](TSet*, TSet* t) { Put(t, "SpillCoeff", 0); }, {}},
      {"22 operating temperature",
       Pipeline,
       Liquid,
       [](TSet*, TSet* t) { PutNull(t, "OperatingTemperature"); },
       {E(4, "Рабочая температура жидкости не задана")}},
      {"23 safeguard pressure",
       Pipeline,
       Liquid,
       [](TSet*, TSet* t) {
         // The safeguard's pressure matters only when there is a safeguard; the next case leaves
         // WithSafeguard off with the same 0 and expects nothing.
         Destroyed(t);
         PutFlag(t, "WithSafeguard", true);
         Put(t, "SafeguardActivationPressure", 0);
       },
       {E(4, "Не указано давление срабатывания предохранительного клапана")}},
      {"23 not without a safeguard",
       Pipeline,
       Liquid,
       [](TSet*, TSet* t) {
         Destroyed(t);
         Put(t, "SafeguardActivationPressure", 0);
       },
       {}},
      {"24 liquefied gas temperature",
       Pipeline,
       Liquefied,
       [](TSet*, TSet* t) { PutNull(t, "LiquefiedGasTemperature"); },
       {E(4, "Температура сжиженного газа в оборудовании должна быть задана")}},
      {"25 underlayer temperature (and 22 of the substance)",
       Container,
       Liquefied,
       [](TSet*, TSet* t) { Put(t, "UnderlayerStartTemperature", 0); },
       {E(2, "Нормальная температура кипения 293.15 K СУГ выше начальной температуры подстилающей поверхности 0 K."),
        E(4, "Не задана начальная температура подстилающей поверхности")}},
      {"26 boiling point, after the substance's 13",
       Valves,
       Liquefied,
       [](TSet* s, TSet*) { PutNull(s, "NormalBoilingPoint"); },
       {E(4, kNoBoiling), E(4, kNoBoiling)}},
      {"24-26 not for a liquid",
       Pipeline,
       Liquid,
       [](TSet*, TSet* t) {
         // Both values are needed for liquefied gas only. The liquid's own OperatingTemperature is
         // still filled, so rule 22 passes.
         PutNull(t, "LiquefiedGasTemperature");
         PutNull(t, "UnderlayerStartTemperature");
       },
       {}},
      {"27 destruction pressure",
       Pipeline,
       Gas,
       [](TSet*, TSet* t) {
         // The filled destruction temperature of 300 and warm-up time of 10 stay valid, which
         // leaves rule 27 as the only one to fire.
         Destroyed(t);
         Put(t, "DeltaPressure", 0);
       },
       {E(4, "Не указано давление, при котором происходит разрушение")}},
      {"28 destruction temperature 249.9",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) {
         // The limit is 250 and it is inclusive: 249.9 counts as not set although a number is
         // there, and the next case passes with exactly 250.
         Destroyed(t);
         Put(t, "DestructionTemperature", 249.9);
       },
       {E(4, "Не задана температура, при которой происходит разрушение")}},
      {"28 destruction temperature 250",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) {
         Destroyed(t);
         Put(t, "DestructionTemperature", 250);
       },
       {}},
      {"29 warm-up time",
       Pipeline,
       Gas,
       [](TSet*, TSet* t) {
         // A positive value is not enough for this rule: 0.5 is refused as not set, while the
         // filled value of 10 passes.
         Destroyed(t);
         Put(t, "WarmupTime", 0.5);
       },
       {E(4, "Не задано время прогрева до разрушения")}},
      {"27-29 not without destruction",
       Pipeline,
       Gas,
       [](TSet*, TSet* t) {
         // All three would be refused with CalculateDestruction on. The flag is off, so zeros are
         // left alone.
         Put(t, "DeltaPressure", 0);
         Put(t, "DestructionTemperature", 0);
         Put(t, "WarmupTime", 0);
       },
       {}},
      {"30 and 31 shares 0.8 and 0.3",
       Container,
       Liquefied,
       [](TSet*, TSet* t) { Put(t, "GasPhaseShare", 0.3); },
       {E(4,
          "В объекте некорректно указаны доля паровой фазы 30 и доля жидкой фазы 80 так как сумма долей превышает "
          "100%."),
        E(4,
          "В объекте указано наличие паровой фазы для СУГ - это недопустимо. Если в объекте должна быть именно паровая "
          "фаза СУГ, то её следует оформить как горючий газ.")}},
      {"30 shares of exactly 100 %",
       Container,
       Liquefied,
       [](TSet*, TSet* t) {
         // A share of 1 is 100 %. The unset gas share adds nothing, so the sum sits exactly on the
         // limit and passes. In the case before, 0.8 + 0.3 = 1.1 exceeds it, and the message
         // prints the shares as 80 and 30.
         Put(t, "LiquidPhaseShare", 1);
         PutNull(t, "GasPhaseShare");
       },
       {}},
      {"30-34 not for a liquid",
       Container,
       Liquid,
       [](TSet*, TSet* t) {
         // For a liquefied gas 0.8 + 0.5 would exceed 100 %, any gas share would be refused, and
         // the unset underlayer values would bring three more findings. None of this concerns a
         // liquid.
         Put(t, "GasPhaseShare", 0.5);
         for (const char* name : {"UnderlayerHeatConductivityCoeff", "UnderlayerSpecificHeat", "UnderlayerDensity"})
           PutNull(t, name);
       },
       {}},
      {"32 underlayer conductivity",
       Pipeline,
       Liquefied,
       [](TSet*, TSet* t) { PutNull(t, "UnderlayerHeatConductivityCoeff"); },
       {E(4, "Не заполнен параметр «Коэффициент теплопроводности материала» подстилающей поверхности.")}},
      {"33 underlayer specific heat",
       Pipeline,
       Liquefied,
       [](TSet*, TSet* t) { PutNull(t, "UnderlayerSpecificHeat"); },
       {E(4, "Не заполнен параметр «Удельная теплоёмкость материала» подстилающей поверхности.")}},
      {"34 underlayer density",
       Pipeline,
       Liquefied,
       [](TSet*, TSet* t) { PutNull(t, "UnderlayerDensity"); },
       {E(4, "Не заполнен параметр «Плотность материала» подстилающей поверхности.")}},
      {"35 shutdown time",
       Valves,
       Gas,
       [](TSet*, TSet* t) { PutNull(t, "TimeToShutdown"); },
       {E(4, "У объекта не указано время отключения.")}},
      {"35 shutdown time 0 is set", Valves, Gas, [](TSet*, TSet* t) { Put(t, "TimeToShutdown", 0); }, {}},
      {"36 reservoir mass: starting only",
       Reservoir,
       Liquid,
       [](TSet*, TSet* t) { Put(t, "Mass", 0); },
       {E(3, "Масса вещества на участке должна быть больше 0.")}},
      {"36 not for a pipeline", Pipeline, Liquid, [](TSet*, TSet* t) { Put(t, "Mass", 0); }, {}},
  };
  return cases;
}

// Takes over the fixture's SetUp, so each row of the tables runs on newly filled sets and no edit
// reaches the next case.
class IndValidatorRuleTest : public IndValidatorTest, public ::testing::WithParamInterface<TRuleCase> {};

TEST_P(IndValidatorRuleTest, FiresExactlyWhenItApplies) {
  const TRuleCase& c = GetParam();
  // Only the primary sets are edited. That is enough because no row of the tables uses the
  // two-phase kind, the one that brings in the secondary sets.
  c.Edit(V.PrimarySubstance(), V.PrimaryParams());
  // The whole list is compared, so a case fails both when its rule stays silent and when another
  // rule fires along with it.
  EXPECT_EQ(Run(c.Type, c.Kind), c.Expected) << c.Rule;
}

// googletest accepts only letters, digits and underscores in a test name, so the Russian or spaced
// texts of a case cannot serve. The index is the position in the table; inserting a row renumbers
// the later tests.
std::string CaseName(const ::testing::TestParamInfo<TRuleCase>& info) { return "r" + std::to_string(info.index); }
// Runs while the tests are being registered, before main starts them. The tables are therefore
// function-local statics, which are built on the first call.
INSTANTIATE_TEST_SUITE_P(Substance, IndValidatorRuleTest, ::testing::ValuesIn(SubstanceCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Equipment, IndValidatorRuleTest, ::testing::ValuesIn(EquipmentCases()), CaseName);

// A value that is no number (from a file, the clipboard or the server) breaks the rule that
// looks at it, with the rule's own message: NaN that alone, the infinities among what their
// sign breaks besides.
TEST_F(IndValidatorTest, AValueThatIsNoNumberBreaksItsRule) {
  // Message is the rule's usual text. The point is that a non-number gets the same answer as a bad
  // number, without a second entry for the same value.
  struct TCase {
    const char* Name;
    bool Substance;  // else the technical parameters
    int Type;
    int Kind;
    int Level;
    const char* Message;
  };
  const TCase cases[] = {
      {"MolarMass", true, Reservoir, Liquid, 4, "Молярная масса должна быть положительной"},
      {"HeatOfCombustion", true, Pipeline, Gas, 4,
       "Удельная теплота сгорания должна быть задана и быть положительной для расчета эффективного энергозапаса"},
      {"ExpansionDegree", true, Pipeline, Gas, 4, "Степень расширения продуктов сгорания должна быть больше 1"},
      {"FlashTemperature", true, Pipeline, Liquid, 4, "Температура вспышки (°C) задана неверно"},
      {"NormalBoilingPoint", true, Pipeline, Liquid, 4, "Не задана нормальная температура кипения"},
      {"Diameter", false, Pipeline, Gas, 4, "Не задан диаметр трубопровода / макс. диаметр подводящего трубопровода"},
      {"Area", false, Reservoir, Liquid, 4, "Не задана площадь поверхности резервуата"},
      {"TimeToShutdown", false, Valves, Gas, 4, "У объекта не указано время отключения."},
      {"Mass", false, Reservoir, Liquid, 3, "Масса вещества на участке должна быть больше 0."},
  };
  // A plain test such as value <= 0 lets NaN and +infinity through, as comparisons with NaN are
  // false and infinity is positive. These inputs therefore show whether a rule accepts only finite
  // numbers.
  const double inf = std::numeric_limits<double>::infinity();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string expected = E(c.Level, c.Message);
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
      SCOPED_TRACE(v);
      // Filling again without Clear is enough to undo the previous round, because the names in
      // this table are all among those the fill functions write.
      for (TSet* s : {V.PrimarySubstance(), V.SecondarySubstance()}) FillSubstance(s);
      for (TSet* t : {V.PrimaryParams(), V.SecondaryParams()}) FillParams(t);
      Put(c.Substance ? V.PrimarySubstance() : V.PrimaryParams(), c.Name, v);
      Errors.Clear();
      const std::vector<std::string> entries = Run(c.Type, c.Kind);
      // NaN makes no comparison true, so exactly one entry is expected. An infinity has a sign: a
      // boiling point of minus infinity also lies below the air temperature, so the expected entry
      // only has to be among the others.
      if (std::isnan(v))
        EXPECT_EQ(entries, std::vector<std::string>{expected});
      else
        EXPECT_NE(std::find(entries.begin(), entries.end(), expected), entries.end());
    }
  }
}

// A value that is no number and that no rule of the object's type and kind names is still
// named, once, by the caption of its edit (a value no edit shows in plain words), in
// its side's section; the save and the start stay blocked.
TEST_F(IndValidatorTest, AValueThatIsNoNumberWithoutARuleIsNamedByItsCaption) {
  // Section and Caption replace the message here, because the text is built from the caption. The
  // section shows which of the two sets the value was found in.
  struct TCase {
    const char* Name;
    bool Substance;  // else the technical parameters
    int Type;
    int Kind;
    const char* Section;
    const char* Caption;
  };
  // The same value can fall on either side of the line: Diameter has a rule for a pipeline and
  // gets that rule's text, but for a reservoir no rule looks at it and the caption is used.
  const TCase cases[] = {
      {"AntoineConstantA", true, Reservoir, Liquid, "Горючая нагрузка", "Константа Антуана: A"},
      {"LiquidDensity", true, Container, Liquefied, "Горючая нагрузка", "Плотность жидкой фазы, кг/м³"},
      {"EvaporationRate", true, Pipeline, Liquid, "Горючая нагрузка", "Коэффициент интенсивности испарения"},
      {"SaturatedVapourDensity", true, Pipeline, Gas, "Горючая нагрузка", "Плотность насыщенного пара"},
      // looked at by liquids only
      {"SpecificHeat", true, Pipeline, Gas, "Горючая нагрузка", "Удельная теплоёмкость жидкости, кДж/(кг*К)"},
      // compared with another value only
      {"EmergencyDumpingDiameter", false, Pipeline, Gas, "Тех. параметры", "Диаметр аварийного сброса, м"},
      {"BankingHeight", false, Reservoir, Liquid, "Тех. параметры", "Высота обвалования, м"},
      {"LiquidPhaseShare", false, Container, Liquefied, "Тех. параметры", "Объём жидкой фазы, %"},
      // a pipeline's rule only
      {"Diameter", false, Reservoir, Liquid, "Тех. параметры", "Диаметр, м"},
      {"MaxSpillArea", false, Reservoir, Liquid, "Тех. параметры", "Максимальная площадь разлива, м²"},
      {"DrainageDiameter", false, Container, Liquid, "Тех. параметры", "Диаметр дренажа, м"},
      {"LiquidPhaseTemperature", false, Container, Liquefied, "Тех. параметры", "Температура жидкой фазы"},
      // no edit shows these
      {"PressureAfterShutdown", false, Pipeline, Gas, "Тех. параметры", "Давление после отключения"},
      {"CriticalHeatTransferrate", false, Pipeline, Gas, "Тех. параметры",
       "Критическая интенсивность теплового излучения"},
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The section has no object code in front because the fixture leaves V.Code empty.
    const std::string expected =
        std::string("4|") + c.Section + "|Поле '" + c.Caption + "' должно быть действительным числом.";
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
      SCOPED_TRACE(v);
      for (TSet* s : {V.PrimarySubstance(), V.SecondarySubstance()}) {
        // Clear is needed here: names such as AntoineConstantA or MaxSpillArea are not written by
        // the fill functions, so a non-number put there by an earlier case would stay and be
        // reported again.
        s->Clear();
        FillSubstance(s);
      }
      for (TSet* t : {V.PrimaryParams(), V.SecondaryParams()}) {
        t->Clear();
        FillParams(t);
      }
      Put(c.Substance ? V.PrimarySubstance() : V.PrimaryParams(), c.Name, v);
      Errors.Clear();
      const std::vector<std::string> entries = Run(c.Type, c.Kind, true);
      // an infinity may break a comparison that then names the value in its own words
      if (std::isnan(v))
        EXPECT_EQ(entries, std::vector<std::string>{expected});
      else
        EXPECT_LE(std::count(entries.begin(), entries.end(), expected), 1);
      // Holds for the infinities as well. An infinite dumping diameter may be reported by the
      // comparison with the pipe instead of by its caption, but the highest level must still be 4.
      EXPECT_EQ(Errors.MaxLevel(), 4);
    }
  }
}

// Every number the substance and the parameters hand over, no number at once: each named
// once, by a caption of its edit or a plain Russian description, never by its own name.
TEST_F(IndValidatorTest, EveryNumberHandedOverIsNamedInRussian) {
  for (const auto& [type, kind] : std::vector<std::pair<int, int>>{
           {Pipeline, Gas}, {Reservoir, Liquid}, {Container, Liquefied}, {Valves, TwoPhase}}) {
    // A new validator and not the fixture's, whose sets are already filled. These sets get their
    // names from the objects' own FillValidator, so a value added there later is covered without
    // changing this test.
    TValidator v;
    v.Calculation = &Calc;
    v.TypeCode = type;
    v.SubstanceKind = kind;
    T_kv_CombustibleInstance substance;
    T_kv_EquipmentParams params;
    for (TSet* s : {v.PrimarySubstance(), v.SecondarySubstance()}) substance.FillValidator(s);
    for (TSet* t : {v.PrimaryParams(), v.SecondaryParams()}) params.FillValidator(t);
    // Counts the values spoiled in the four sets, as an upper bound for the entries that name a
    // value by its caption.
    int numbers = 0;
    for (TSet* set : {v.PrimarySubstance(), v.SecondarySubstance(), v.PrimaryParams(), v.SecondaryParams()})
      for (int i = 0; i < set->Count(); ++i)
        if (set->Item(i)->Kind() == vvkDouble) {
          // Replaces the number in place and keeps the item's name. Texts, flags and whole numbers
          // are passed over, as only a double can hold NaN.
          set->Item(i)->SetDouble(std::numeric_limits<double>::quiet_NaN());
          ++numbers;
        }
    // Put in after the loop so that it stays a real number: the two-phase run asks for this value
    // in both parameter sets, and it is not part of the count.
    for (TSet* t : {v.PrimaryParams(), v.SecondaryParams()}) Put(t, "TwoPhaseConsumption", 1);
    TkvErrorList errors;
    v.Validate(&errors);
    int named = 0;
    for (int i = 0; i < errors.Count(); ++i) {
      const QString text = errors.GetItem(i)->Text();
      SCOPED_TRACE(text.toStdString());
      // This wording means that a rule asked for a name the set lacks. The check would have ended
      // there and the remaining values would not have been looked at.
      EXPECT_FALSE(text.contains(QStringLiteral("не содержит значения")));
      // Entries in a rule's own words are skipped; the wording below applies only to values named
      // by their caption.
      if (!text.startsWith(QStringLiteral("Поле '"))) continue;
      ++named;
      EXPECT_TRUE(text.endsWith(QStringLiteral("' должно быть действительным числом.")));
      // A quoted word of Latin letters alone would be the value's internal name. A caption such as
      // 'Константа Антуана: A' does not match, because the pattern needs nothing but Latin letters
      // between the quotes.
      EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("'[A-Za-z]+'"))));
    }
    // At least one value must be named by its caption, or the loop above would prove nothing. The
    // count must also stay below that of the spoiled values, since part of them is reported by
    // rules in their own words.
    EXPECT_GT(named, 0) << type << " kind " << kind;
    EXPECT_LT(named, numbers);
  }
}

// Each finding's section is the code followed by the set's title in brackets, or the bare title
// when there is no code. One substance finding and one parameter finding cover both titles.
TEST_F(IndValidatorTest, SectionsCarryTheCodeWhenThereIsOne) {
  Put(V.PrimarySubstance(), "MolarMass", 0);
  Put(V.PrimaryParams(), "Mass", 0);
  Errors.SetSectionText(QStringLiteral("Резервуар 1"));
  V.Code = QStringLiteral("Р1");
  EXPECT_EQ(Run(Reservoir, Liquid, true),
            (std::vector<std::string>{"4|Р1 (Горючая нагрузка)|Молярная масса должна быть положительной",
                                      "3|Р1 (Тех. параметры)|Масса вещества на участке должна быть больше 0."}));
  // The validator changes the list's section while it runs and has to put the caller's text back,
  // or later entries of the caller would appear under the wrong heading.
  EXPECT_EQ(Errors.SectionText(), QStringLiteral("Резервуар 1"));

  Errors.Clear();
  // The spoiled values are still in the sets, so the second run finds the same two entries and
  // only the sections differ.
  V.Code.clear();
  EXPECT_EQ(Run(Reservoir, Liquid, true),
            (std::vector<std::string>{"4|Горючая нагрузка|Молярная масса должна быть положительной",
                                      "3|Тех. параметры|Масса вещества на участке должна быть больше 0."}));
}

// Gas side as a gas, liquid side as a liquid, substances before parameters.
TEST_F(IndValidatorTest, TwoPhaseMixtureChecksGasThenLiquidSides) {
  // Each side gets a fault that only its own kind reports: the adiabat counts for the gas, the
  // pool fire's radiation for the liquid. The titles of the sections tell the four checks apart.
  Put(V.PrimarySubstance(), "AdiabatValue", 1);           // gas only
  Put(V.SecondarySubstance(), "JetRadiationDensity", 0);  // the liquid's pool fire
  // Set to 0 on both sides, because the rule for the two-phase consumption runs for the gas and
  // for the liquid parameters and is expected once in each section.
  Put(V.PrimaryParams(), "TwoPhaseConsumption", 0);
  Put(V.SecondaryParams(), "TwoPhaseConsumption", 0);
  Put(V.SecondaryParams(), "HeadAfterShutdown", 0);  // liquid only
  // The gas side has no rule for the head after shutdown, so this 0 must bring no entry. The same
  // 0 on the liquid side brings one, after the consumption.
  Put(V.PrimaryParams(), "HeadAfterShutdown", 0);
  V.Code = QStringLiteral("Т2");
  const char* twoPhaseConsumption = "Не задан максимальный расход двухфазной смеси";
  EXPECT_EQ(Run(Pipeline, TwoPhase, true), (std::vector<std::string>{
                                               "4|Т2 (Параметры газа)|Показатель адиабаты должен быть больше 1",
                                               std::string("4|Т2 (Параметры жидкости)|") + kHeatRadiationPool,
                                               std::string("4|Т2 (Тех. параметры газа)|") + twoPhaseConsumption,
                                               std::string("4|Т2 (Тех. параметры жидкости)|") + twoPhaseConsumption,
                                               "4|Т2 (Тех. параметры жидкости)|Не задан напор после отключения",
                                           }));
}

TEST_F(IndValidatorTest, FindingsPointAtTheValuesControlAndOwner) {
  QObject control;
  // Replaces the filled length by a 0 that is tied to a control. The finding has to carry that
  // control along so that the user can be led to the field.
  V.PrimaryParams()->AddValue(QStringLiteral("Length"), &control, kvDouble(0));
  int owner = 0;
  // Set on the list and not on the validator: entries take over the owner the list has when they
  // are added. Any address will do, as the test only compares it.
  Errors.SetOwnerObject(&owner);
  Run(Pipeline, Gas);
  ASSERT_EQ(Errors.Count(), 1);
  EXPECT_EQ(Errors.GetItem(0)->Control(), &control);
  EXPECT_EQ(Errors.GetItem(0)->OwnerObject(), &owner);
}

// A check that cannot run must not leave the object looking valid: one blocking entry
// under the section and owner the caller set, the findings made so far kept.
TEST_F(IndValidatorTest, CheckThatCannotRunIsReportedOnce) {
  // Break damages the validator after the common settings were made; Expected includes the
  // section, since the closing entry stands under the caller's section and the earlier ones under
  // their own.
  struct TCase {
    const char* Name;
    std::function<void(TValidator&)> Break;
    std::vector<std::string> Expected;
  };
  const std::vector<TCase> cases = {
      {"no calculation",
       [](TValidator& v) { v.Calculation = nullptr; },
       {"4|Цех|Для объекта проверки данных объекта не установлен расчёт."}},
      {"a value missing from the substance",
       [](TValidator& v) {
         // Clearing comes first because a fill cannot remove the MolarMass that SetUp has put in.
         v.PrimarySubstance()->Clear();
         FillSubstance(v.PrimarySubstance(), {"MolarMass"});
         // The heat of combustion is rule 3 and the molar mass rule 7, so this finding is in the
         // list before the check stops. The fireball time is rule 10 and is no longer reached.
         Put(v.PrimarySubstance(), "HeatOfCombustion", 0);        // before: kept
         Put(v.PrimarySubstance(), "FireballGenerationTime", 0);  // after: not reached
         Put(v.PrimaryParams(), "Length", 0);                     // parameters: not reached
       },
       {"4|Горючая нагрузка|Удельная теплота сгорания должна быть задана и быть положительной для расчета "
        "эффективного энергозапаса",
        "4|Цех|Объект проверки значений 'Горючая нагрузка' не содержит значения 'MolarMass'"}},
      {"a value missing from the liquid's parameters",
       [](TValidator& v) {
         // The name reported is OperatingTemperature and not the diameter, the first parameter
         // rule: the liquid's substance rules run before the parameters and compare the boiling
         // point with this temperature.
         v.SecondaryParams()->Clear();
         v.SubstanceKind = TwoPhase;
       },
       {"4|Цех|Объект проверки значений 'Тех. параметры (жидкость)' не содержит значения 'OperatingTemperature'"}},
  };
  for (const TCase& c : cases) {
    // Undoes the damage of the previous case: it sets the calculation again after it was taken
    // away and refills the sets that were cleared.
    SetUp();
    Errors.Clear();
    int owner = 0;
    Errors.SetOwnerObject(&owner);
    Errors.SetSectionText(QStringLiteral("Цех"));
    // Has to come before Break, which changes the kind to two-phase in the last case. For the same
    // reason Validate is called directly below and not through Run, which would set the kind
    // again.
    V.SubstanceKind = Liquid;
    c.Break(V);
    V.TypeCode = Pipeline;
    V.Validate(&Errors);
    EXPECT_EQ(Entries(Errors, true), c.Expected) << c.Name;
    // Level 4 even where the rules themselves found nothing, so a check that broke off cannot be
    // taken for one that passed.
    EXPECT_EQ(Errors.MaxLevel(), 4) << c.Name;
    ASSERT_GT(Errors.Count(), 0) << c.Name;
    // The last entry is the one about the check that could not run. The count is asserted before
    // it, as an empty list would give the index −1.
    EXPECT_EQ(Errors.GetItem(Errors.Count() - 1)->OwnerObject(), &owner) << c.Name;
    // The section must also be put back when the check breaks off half way, where the second case
    // was working under the substance's own section.
    EXPECT_EQ(Errors.SectionText(), QStringLiteral("Цех")) << c.Name;
  }
}

// Rules of other types and kinds never ask for their values.
TEST_F(IndValidatorTest, GasPipelineNeedsNoLiquidValues) {
  // The names left out are truly absent and not null. If a rule for liquids asked for one before
  // looking at the kind, the check would end with an entry about the missing value.
  V.PrimarySubstance()->Clear();
  FillSubstance(V.PrimarySubstance(),
                {"LiquidType", "NormalBoilingPoint", "FlashTemperature", "SpecificHeat", "CalculateVapourPressure",
                 "SaturatedVapourPressure", "VaporizationHeat", "CalculateSpecificBurnoutSpeed", "SpecificBurnoutSpeed",
                 "CriticalPressure", "VapourDensity", "CriticalTemperature", "CalculateHeatRadiationDensity"});
  EXPECT_EQ(Run(Pipeline, Gas), std::vector<std::string>{});
}

// The values the substance and the parameters hand over carry every name a rule asks for.
TEST_F(IndValidatorTest, SubstanceAndParametersFillEveryNeededValue) {
  // One kind per type is enough to pass through the rules for gas, liquid, liquefied gas and the
  // two-phase mixture, the last of which needs all four sets.
  for (const auto& [type, kind] : std::vector<std::pair<int, int>>{
           {Pipeline, Gas}, {Reservoir, Liquid}, {Container, Liquefied}, {Valves, TwoPhase}}) {
    TValidator v;
    v.Calculation = &Calc;
    v.TypeCode = type;
    v.SubstanceKind = kind;
    // New objects with their defaults: the test is about the names they hand over, so it does not
    // matter that the values themselves break rules.
    T_kv_CombustibleInstance primary, secondary;
    T_kv_EquipmentParams primaryParams, secondaryParams;
    primary.FillValidator(v.PrimarySubstance());
    secondary.FillValidator(v.SecondarySubstance());
    primaryParams.FillValidator(v.PrimaryParams());
    secondaryParams.FillValidator(v.SecondaryParams());
    // Null but present, so the two-phase rule may report it as unset while the check still runs to
    // its end.
    for (TSet* t : {v.PrimaryParams(), v.SecondaryParams()}) PutNull(t, "TwoPhaseConsumption");
    TkvErrorList errors;
    v.Validate(&errors);
    for (int i = 0; i < errors.Count(); ++i)
      EXPECT_FALSE(errors.GetItem(i)->Text().contains(QStringLiteral("не содержит значения")))
          << type << " kind " << kind << ": " << errors.GetItem(i)->Text().toStdString();
    // The defaults are not valid equipment, so a run without any finding would mean that the rules
    // did not run and that the loop above had nothing to look at.
    EXPECT_GT(errors.Count(), 0);
  }
}

// Through the plan: an object's own check hands its values over under its code, and an
// object on a plan without a calculation is not passed as valid.
TEST(IndValidatorOnPlan, ObjectsCheckReachesTheValidator) {
  // Both calls come before the first plan or pipeline is created, and they are made once for the
  // two passes.
  kvindplantest::EnsureFontManager();
  KvRegisterIndastrialObjects();
  T_kv_IndastrialRiskCalculation calc;
  // The second pass uses no calculation. The cast gives the null pointer the same type as &calc,
  // which the braced list needs to work out its element type.
  for (T_kv_IndastrialRiskCalculation* plansCalc : {&calc, static_cast<T_kv_IndastrialRiskCalculation*>(nullptr)}) {
    auto* plan = KvNewGraphic<T_kv_IndastrialMap>();
    // Set before the pipeline joins the plan. The pipeline is given no calculation of its own, so
    // what its check uses has to come through the plan.
    plan->SetCalculation(plansCalc);
    auto* pipe = KvNewGraphic<T_kv_Pipeline>(plan);
    pipe->GetPoints()->AddXYZ(0, 0, 0);
    pipe->SetParent(plan);  // numbered Т1, "Трубопровод 1"
    TkvErrorList errors;
    plan->ValidateObjects(&errors);
    std::vector<std::string> sections;
    for (int i = 0; i < errors.Count(); ++i) {
      const TkvError* e = errors.GetItem(i);
      // The plan's list may hold milder entries and entries of other owners. Only blocking ones
      // that belong to this pipeline show that its own check was made.
      if (e->Level() == 4 && e->OwnerObject() == pipe) sections.push_back(e->SectionText().toStdString());
    }
    if (plansCalc) {
      // The default pipeline breaks rules of both sets, so both sections must appear, each with
      // the code Т1 that the object received on joining the plan.
      EXPECT_NE(std::find(sections.begin(), sections.end(), "Т1 (Горючая нагрузка)"), sections.end());
      EXPECT_NE(std::find(sections.begin(), sections.end(), "Т1 (Тех. параметры)"), sections.end());
    } else {
      // The test has to stop here when nothing was found, because back() on an empty vector is
      // undefined.
      ASSERT_FALSE(sections.empty());
      // Without a calculation no set is reached, so the entry stands under the section of the
      // object's own name and not under a code with a title in brackets.
      EXPECT_EQ(sections.back(), "Трубопровод 1");
      EXPECT_EQ(errors.GetItem(errors.Count() - 1)->Text(),
                QStringLiteral("Для объекта проверки данных объекта не установлен расчёт."));
    }
    // Each pass makes its own plan and frees it here, while calc, which the first plan points to,
    // still exists.
    TkvGraphicObject::Free(plan);
  }
}

}  // namespace kv_indvalidator_test

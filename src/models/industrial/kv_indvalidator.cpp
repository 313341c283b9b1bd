/*
 * Checks the substance and equipment values of one object and writes the findings into an error
 * list under section titles. The values lie in four sets, a substance and a parameter set for each
 * of two sides; the second side is checked only for a two-phase object. Validate runs the rules of
 * each set and then sweeps it for values that are no number, while the shared FNamed keeps the
 * sweep from repeating what a rule has named. The sets, the codes and Calculation must be filled
 * in before Validate; without a calculation the substance rules raise, and Validate turns that
 * into a finding.
 */
#include "models/industrial/kv_indvalidator.h"

#include "core/kv_datavalidator.h"
#include "core/kv_errorlist.h"
#include "core/kv_nullable.h"
#include "models/common/kv_modelcheck.h"
#include "models/industrial/kv_indcalculation.h"
#include "platform/sysutils.h"

#include <functional>
#include <initializer_list>

namespace kv_indvalidator_impl {

// Type codes compared with TypeCode in CheckEquipment. A code outside these four still gets the
// rules that ask for no type, and the diameter rule, which leaves out only the reservoir.
constexpr int Pipeline = 1002;
constexpr int Reservoir = 1004;
constexpr int Container = 1005;
constexpr int Valves = 1007;

bool OneOf(int value, std::initializer_list<int> values) {
  for (int v : values)
    if (v == value) return true;
  return false;
}

// The stored number whatever the value's kind; null counts 0.
double Number(const TValidatorValue* value) {
  // A text gives 0, which is finite, so Empty can call this for a value of whatever kind and still
  // reach its own emptiness test.
  switch (value->Kind()) {
    case vvkDouble:
      return value->DoubleValue().IsNull() ? 0.0 : value->DoubleValue().Value();
    case vvkInt:
      return static_cast<int>(value->IntValue());
    case vvkBool:
      return value->BoolValue().Value() ? 1.0 : 0.0;
    case vvkText:
      break;
  }
  return 0.0;
}

// Null and 0 look alike in the result; a rule that must tell them apart asks IsSet first.
double Number(const T_kv_DataValidator* set, const QString& name) { return Number(set->ValueByName(name)); }
bool Flag(const T_kv_DataValidator* set, const QString& name) { return set->ValueByName(name)->BoolValue().Value(); }
bool IsSet(const T_kv_DataValidator* set, const QString& name) { return !set->ValueByName(name)->IsEmpty(); }
// As the message texts write it: the stored number whatever the null flag.
QString NumberText(double value) { return kvDouble(value).ValueToText(); }

using TNamed = QSet<const TValidatorValue*>;

// The value counts as named when the rule gave a message.
template <class Rule>
void Apply(TNamed& named, T_kv_DataValidator* set, const QString& name, Rule rule) {
  // The rules return nothing, so a grown list is the sign that a message was given. The set must
  // therefore have its error list before the first rule runs, which Validate sees to.
  const int before = set->ErrorList()->Count();
  rule();
  if (set->ErrorList()->Count() > before) named.insert(set->ValueByName(name));
}

// NaN and the infinities pass the sets' comparisons and emptiness unnoticed and would go to
// the server: each rule also breaks on a value that is no number, with its own message.
void NotAbove(TNamed& named, T_kv_DataValidator* set, const QString& name, double limit, int level,
              const QString& text) {
  // With a limit of 1, both NaN <= 1 and infinity <= 1 are false, so the finiteness test has to
  // come before the comparison. The message keeps the level of the rule, whichever of the two
  // tests breaks.
  Apply(named, set, name, [&] {
    if (kv_nonfinite(Number(set, name)))
      set->AddMessage(name, level, text);
    else
      set->ErrorIfNotAbove(name, limit, level, text);
  });
}
void Below(TNamed& named, T_kv_DataValidator* set, const QString& name, double limit, const QString& text) {
  Apply(named, set, name, [&] {
    if (kv_nonfinite(Number(set, name)))
      set->AddError(name, text);
    else
      set->ErrorIfBelow(name, limit, text);
  });
}
void Empty(TNamed& named, T_kv_DataValidator* set, const QString& name, const QString& text) {
  Apply(named, set, name, [&] {
    if (kv_nonfinite(Number(set, name)))
      set->AddError(name, text);
    else
      set->ErrorIfEmpty(name, text);
  });
}

// The captions of the values' edits (without the colon, a line break as a space); the few
// values no edit shows are described in plain words.
struct TCaption {
  // The name under which the value lies in its set; NotANumberText matches it without regard to
  // letter case.
  const char* Value;
  const char* Caption;
};
// One table serves all four sets, so a name that occurs in both a substance and a parameter set
// has a single caption.
const TCaption Captions[] = {
    // the substance
    {"CoeffZValue", "Коэффициент участия во взрыве (z)"},
    {"ExpansionDegree", "Степень расширения продуктов сгорания"},
    {"FireballGenerationTime", "Максимальное время образования огненного шара, с"},
    {"HeatOfCombustion", "Удельная теплота сгорания, МДж/кг"},
    {"IgnitionConcentration", "НКПР, нижний концентрационный предел распространения пламени, %"},
    {"JetRadiationDensity", "Среднеповерхностная плотность теплового излучения факела, кВт/м²"},
    {"FireballRadiationDensity", "Среднеповерхностная плотность теплового излучения огненного шара, кВт/м²"},
    {"MolarMass", "Молярная масса, г/моль"},
    {"Density", "Плотность, кг/м³"},
    {"AdiabatValue", "Показатель адиабаты"},
    {"AntoineConstantCa", "Константа Антуана: Ca"},
    {"AntoineConstantB", "Константа Антуана: B"},
    {"AntoineConstantA", "Константа Антуана: A"},
    {"SpecificHeat", "Удельная теплоёмкость жидкости, кДж/(кг*К)"},
    {"CriticalPressure", "Критическое давление сжиженного газа, МПа"},
    {"LiquidDensity", "Плотность жидкой фазы, кг/м³"},
    {"VapourDensity", "Плотность паровой фазы, кг/м³"},
    {"VaporizationHeat", "Удельная теплота парообразования, кДж/кг"},
    {"SaturatedVapourDensity", "Плотность насыщенного пара"},
    {"EvaporationRate", "Коэффициент интенсивности испарения"},
    {"SaturatedVapourPressure", "Давление насыщенного пара, кПа"},
    {"SpecificBurnoutSpeed", "Удельная массовая скорость выгорания, кг/(м²с)"},
    {"FlashTemperature", "Температура вспышки"},
    {"NormalBoilingPoint", "Нормальная температура кипения"},
    {"CriticalTemperature", "Критическая температура сжиженного газа"},
    // both: the spill coefficient of the parameters' edit
    {"SpillCoeff", "Коэффициент разлития, мˉ¹"},
    // the technical parameters
    {"Diameter", "Диаметр, м"},
    {"Consumption", "Максимальный расход вещества, кг/с"},
    {"Mass", "Масса вещества, кг"},
    {"ExcessPressure", "Избыточное давление, МПа"},
    {"PressureAfterShutdown", "Давление после отключения"},
    {"DeltaPressure", "Давление, при котором происходит полное разрушение, кПа"},
    {"DamageProbability", "Вероятность повреждения оборудования"},
    {"CriticalHeatTransferrate", "Критическая интенсивность теплового излучения"},
    {"BankingDrainageDiameter", "Диаметр дренажа обвалования, м"},
    {"BankingHeight", "Высота обвалования, м"},
    {"BankingArea", "Площадь обвалования, м²"},
    {"BankingGrossVolume", "Грязный объём обвалования, м³"},
    {"BankingNeighborsArea", "Площадь других резервуаров в обваловании, м²"},
    {"HeadAfterShutdown", "Напор после отключения, м"},
    {"DrainageDiameter", "Диаметр дренажа, м"},
    {"Area", "Площадь, м²"},
    {"CircularFireRisk", "Риск кругового пожара"},
    {"DistanceToBanking", "Расстояние от стенки резервуара до обвалования, м"},
    {"FillingHeight", "Высота взлива, м"},
    {"MaxSpillArea", "Максимальная площадь разлива, м²"},
    {"VentExplosionProbability", "Вероятность взрыва при пожаре на дыхательной арматуре"},
    {"Volume", "Объём, м³"},
    {"BankingSpillCoeff", "Коэффициент разлития для обвалования, мˉ¹"},
    {"EmergencyDumpingDiameter", "Диаметр аварийного сброса, м"},
    {"WarmupTime", "Время прогрева до разрушения, мин"},
    {"TimeToShutdown", "Время отключения, с"},
    {"Length", "Длина, м"},
    {"LiquefiedGasPressure", "Избыточное давление сжиженного газа в оборудовании, МПа"},
    {"GasPhaseShare", "Объём паровой фазы, %"},
    {"LiquidPhaseShare", "Объём жидкой фазы, %"},
    {"SafeguardActivationPressure", "Давление срабатывания предохранительного устройства, кПа"},
    {"UnderlayerDensity", "Плотность материала, кг/м³"},
    {"UnderlayerSpecificHeat", "Удельная теплоёмкость материала, Дж/(кгхК)"},
    {"UnderlayerHeatConductivityCoeff", "Коэффициент теплопроводимости материала, Вт/(мхК)"},
    {"UnderlayerStartTemperature", "Начальная температура подстилающей поверхности"},
    {"LiquefiedGasTemperature", "Температура сжиженного газа в оборудовании"},
    {"LiquidPhaseTemperature", "Температура жидкой фазы"},
    {"OperatingTemperature", "Рабочая температура жидкости"},
    {"DestructionTemperature", "Температура, при которой происходит разрушение, °C"},
    {"TwoPhaseConsumption", "Максимальный расход двухфазной смеси, кг/с"},
};

// Every value the objects hand over has its caption; any other is named as it is called.
QString NotANumberText(const QString& value) {
  // The first match ends the search. For a name without an entry the UTF-8 bytes in the last line
  // are a temporary that lives until that statement ends, so the called function must not keep the
  // pointer.
  for (const TCaption& c : Captions)
    if (value.compare(QLatin1String(c.Value), Qt::CaseInsensitive) == 0) return kv_not_a_number_text(c.Caption);
  return kv_not_a_number_text(value.toUtf8().constData());
}

}  // namespace kv_indvalidator_impl

// The four sets take this object as their owner, which is why the destructor has nothing to
// delete.
T_kv_IndastrialObjectValidator::T_kv_IndastrialObjectValidator(QObject* owner)
    : T_kv_Component(owner),
      FPrimarySubstance(new T_kv_DataValidator(this)),
      FSecondarySubstance(new T_kv_DataValidator(this)),
      FPrimaryParams(new T_kv_DataValidator(this)),
      FSecondaryParams(new T_kv_DataValidator(this)) {
  // The set's name is part of the message about a value missing from it.
  FPrimarySubstance->setObjectName(QStringLiteral("Горючая нагрузка"));
  // The secondary sets bear the word for liquid because Validate checks them as kind 2, the liquid
  // side of a two-phase object.
  FSecondarySubstance->setObjectName(QStringLiteral("Горючая нагрузка (жидкость)"));
  FPrimaryParams->setObjectName(QStringLiteral("Тех. параметры"));
  FSecondaryParams->setObjectName(QStringLiteral("Тех. параметры (жидкость)"));
}

T_kv_IndastrialObjectValidator::~T_kv_IndastrialObjectValidator() = default;

// With the code E5 the title "Тех. параметры" becomes "E5 (Тех. параметры)"; with an empty code
// the title stands alone.
QString T_kv_IndastrialObjectValidator::SectionText(const QString& text) const {
  return Code.isEmpty() ? text : Code + QStringLiteral(" (") + text + QLatin1Char(')');
}

// CheckSubstance calls this before its first rule, for a gas too, although only the rules for
// liquids and liquefied gases read the calculation's temperature. The exception ends in Validate's
// catch.
void T_kv_IndastrialObjectValidator::CheckCalculation() const {
  if (!Calculation) throw Exception(QStringLiteral("Для объекта проверки данных объекта не установлен расчёт."));
}

void T_kv_IndastrialObjectValidator::Validate(TkvErrorList* errors) {
  // The list is handed on even when it is null: that replaces the list of an earlier run before
  // the method returns.
  for (T_kv_DataValidator* set : {FPrimarySubstance, FSecondarySubstance, FPrimaryParams, FSecondaryParams})
    set->SetErrorList(errors);
  if (!errors) return;
  // The caller's section text, kept because each check below overwrites it.
  const QString section = errors->SectionText();
  // The kinds are those of kvCsGas to kvCsTwoPhase: 1 gas, 2 liquid, 3 liquefied gas, 4 two-phase.
  // Kind 4 itself never reaches the rules; it is split into a run with kind 1 on the primary sets
  // and a run with kind 2 on the secondary ones.
  const bool twoPhase = SubstanceKind == 4;
  QString failure;
  // Holds addresses of values, not names. Left over from an earlier run, an address would hide a
  // value that has become NaN since then.
  FNamed.clear();
  // each side's values that are no number and that its rules did not name, in its section
  const auto check = [this, errors](const QString& title, const std::function<void()>& rules,
                                    T_kv_DataValidator* set) {
    // The title has to be set before the rules, as both their findings and those of the sweep take
    // the list's current section.
    errors->SetSectionText(SectionText(title));
    rules();
    // Runs after the rules, since it relies on what they put into FNamed, and sweeps only the set
    // this check is about, not the other one its rules may read.
    NameNonFinite(set);
  };
  // The first exception skips all checks after it, not just the rest of its own; the findings made
  // by then stay in the list.
  try {
    T_kv_DataValidator* const s1 = FPrimarySubstance;
    T_kv_DataValidator* const s2 = FSecondarySubstance;
    T_kv_DataValidator* const t1 = FPrimaryParams;
    T_kv_DataValidator* const t2 = FSecondaryParams;
    if (twoPhase) {
      // Each check gets both sets of the same side, so the liquid's boiling point is compared with
      // the liquid's operating temperature and not with the gas's. Both substances come before
      // both parameter sets, which gives the order of the sections.
      check(QStringLiteral("Параметры газа"), [&] { CheckSubstance(s1, t1, 1); }, s1);
      check(QStringLiteral("Параметры жидкости"), [&] { CheckSubstance(s2, t2, 2); }, s2);
      check(QStringLiteral("Тех. параметры газа"), [&] { CheckEquipment(t1, s1, true, 1); }, t1);
      check(QStringLiteral("Тех. параметры жидкости"), [&] { CheckEquipment(t2, s2, true, 2); }, t2);
    } else {
      // The secondary sets are not read here, whatever they hold. A kind other than 1, 2 and 3
      // gets just the rules that ask for no kind.
      check(QStringLiteral("Горючая нагрузка"), [&] { CheckSubstance(s1, t1, SubstanceKind); }, s1);
      check(QStringLiteral("Тех. параметры"), [&] { CheckEquipment(t1, s1, false, SubstanceKind); }, t1);
    }
  } catch (const Exception& e) {
    failure = e.Message();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Restored before the failure is added, so that this finding stands in the caller's section and
  // not in the one the exception interrupted.
  errors->SetSectionText(section);
  if (!failure.isEmpty()) errors->AddError(failure, 4);
}

// For rules that do their own comparison. They must report through this method and not through the
// set's AddMessage, or a NaN they have named would get a second finding from the sweep.
void T_kv_IndastrialObjectValidator::Name(T_kv_DataValidator* set, int level, const QString& name,
                                          const QString& text) {
  set->AddMessage(name, level, text);
  FNamed.insert(set->ValueByName(name));
}

// Catches the NaN and infinite values that no rule looked at, or that slipped through a plain
// comparison. Only doubles can hold them, so other kinds are skipped, and a null is skipped before
// its number is read. FNamed is asked by address, so the same name in another set counts
// separately.
void T_kv_IndastrialObjectValidator::NameNonFinite(T_kv_DataValidator* set) {
  for (int i = 0; i < set->Count(); ++i) {
    const TValidatorValue* value = set->Item(i);
    if (value->Kind() != vvkDouble || value->DoubleValue().IsNull() || !kv_nonfinite(value->DoubleValue().Value()) ||
        FNamed.contains(value))
      continue;
    set->AddError(value->Name(), kv_indvalidator_impl::NotANumberText(value->Name()));
  }
}

// Takes the substance set, the parameter set of the same side and the kind of that side. The rules
// for all kinds come first, mixed with those for a gas; after the early return come the rules for
// liquids and liquefied gases, which also compare the boiling point with temperatures from the
// parameter set and the calculation.
void T_kv_IndastrialObjectValidator::CheckSubstance(T_kv_DataValidator* s, T_kv_DataValidator* t, int k) {
  using namespace kv_indvalidator_impl;
  CheckCalculation();
  // Covers the liquefied gas as well; where the two differ, the rules ask for k itself.
  const bool liquid = k == 2 || k == 3;

  const double combustibleClass = Number(s, QStringLiteral("CombustibleClass"));
  if (combustibleClass < 0 || combustibleClass > 3)
    Name(s, 4, QStringLiteral("CombustibleClass"),
                QStringLiteral("Класс горючего вещества должен быть в пределах от I до IV"));
  // A liquefied gas is left out because its density is kept as the liquid density; its vapour
  // density is asked for further down.
  if (k == 1 || k == 2)
    NotAbove(FNamed, s, QStringLiteral("Density"), 0, 4,
                       QStringLiteral("Плотность горючей нагрузки должна быть положительной"));
  NotAbove(FNamed, s, QStringLiteral("HeatOfCombustion"), 0, 4,
                     QStringLiteral("Удельная теплота сгорания должна быть задана и быть положительной для "
                                    "расчета эффективного энергозапаса"));
  NotAbove(FNamed, s, QStringLiteral("CoeffZValue"), 0, 4,
                     QStringLiteral("Коэффициент Z должен быть положительным для расчета эффективного энергозапаса"));
  NotAbove(FNamed, s, QStringLiteral("IgnitionConcentration"), 0, 4,
                     QStringLiteral("НКПР (%) должен быть положительным"));
  NotAbove(FNamed, s, QStringLiteral("FireballRadiationDensity"), 0, 4,
                     QStringLiteral("Среднеповерхностная плотность теплового излучения огненного шара должна быть "
                                    "задана и быть положительной"));
  NotAbove(FNamed, s, QStringLiteral("MolarMass"), 0, 4, QStringLiteral("Молярная масса должна быть положительной"));
  // A null and a degree that is too small have texts of their own, and the branch sees to it that
  // only one of them is given.
  if (!IsSet(s, QStringLiteral("ExpansionDegree")))
    Name(s, 4, QStringLiteral("ExpansionDegree"), QStringLiteral("Степень расширения продуктов сгорания не задана!"));
  else
    NotAbove(FNamed, s, QStringLiteral("ExpansionDegree"), 1, 4,
                       QStringLiteral("Степень расширения продуктов сгорания должна быть больше 1"));
  if (k == 1)
    NotAbove(FNamed, s, QStringLiteral("AdiabatValue"), 1, 4,
                       QStringLiteral("Показатель адиабаты должен быть больше 1"));
  NotAbove(FNamed, s, QStringLiteral("FireballGenerationTime"), 0, 4,
                     QStringLiteral("Максимальное время образования огненного шара не задано!"));
  // A gas has to bring this value itself. For liquids and liquefied gases it can be settled in
  // other ways, tested after the return below.
  if (k == 1)
    NotAbove(FNamed, s, QStringLiteral("JetRadiationDensity"), 0, 4,
                       QStringLiteral("Среднеповерхностная плотность теплового излучения факела не задана"));
  if (!liquid) return;

  // Every value the rule names must be there, whichever of them already settles it.
  const bool jetGiven = Number(s, QStringLiteral("JetRadiationDensity")) > 0;
  const bool liquidTyped = IsSet(s, QStringLiteral("LiquidType"));
  const bool jetComputed = Flag(s, QStringLiteral("CalculateHeatRadiationDensity"));
  // One of the three is enough: a positive density, a liquid type key, or the flag that has the
  // density calculated. A null density with an empty type and the flag off is the finding; the
  // same null with a type set passes.
  if (!jetGiven && !liquidTyped && !jetComputed)
    Name(s, 4, QStringLiteral("JetRadiationDensity"),
                QStringLiteral("Среднеповерхностная плотность теплового излучения пожара пролива не задана"));

  Empty(FNamed, s, QStringLiteral("NormalBoilingPoint"), QStringLiteral("Не задана нормальная температура кипения"));
  Below(FNamed, s, QStringLiteral("FlashTemperature"), 0, QStringLiteral("Температура вспышки (°C) задана неверно"));
  NotAbove(FNamed, s, QStringLiteral("SpecificHeat"), 0, 4,
                     QStringLiteral("Удельная теплоемкость жидкости должна быть положительной"));
  // A pressure that is to be calculated comes from Antoine's equation, so only an entered one has
  // to be positive. This finding has level 2, where the other single-value rules of this method
  // have 4.
  if (!Flag(s, QStringLiteral("CalculateVapourPressure")))
    NotAbove(FNamed, s, QStringLiteral("SaturatedVapourPressure"), 0, 2,
                       QStringLiteral("Давление насыщенного пара должно быть положительным"));
  // Kept for the rule on the vaporization heat below: the flag lifts the demand for an entered
  // speed and brings the demand for the heat it is computed from.
  const bool burnoutComputed = Flag(s, QStringLiteral("CalculateSpecificBurnoutSpeed"));
  if (!burnoutComputed)
    NotAbove(FNamed, s, QStringLiteral("SpecificBurnoutSpeed"), 0, 4,
                       QStringLiteral("Удельная массовая скорость выгорания должна быть положительной"));
  const bool noVaporizationHeat = Number(s, QStringLiteral("VaporizationHeat")) <= 0;  // null counts 0
  // For a liquid the heat matters only when the burnout speed is computed: a null heat is a
  // finding with the flag set and passes without it. A liquefied gas needs the heat in either case
  // and is asked below. A NaN is not <= 0, so it passes this test and is left to the sweep.
  if (k == 2 && noVaporizationHeat && burnoutComputed)
    Name(s, 4, QStringLiteral("VaporizationHeat"),
                QStringLiteral("Удельная теплота испарения жидкости должна быть положительной"));

  const double boiling = Number(s, QStringLiteral("NormalBoilingPoint"));
  // The calculation keeps its temperature in degrees Celsius, while the substance's values are
  // handed over in kelvin: 20 becomes 293.15 before it is compared.
  const double air = kvTemperature::ToKelvin(Calculation->Temperature).Value();
  // The caller passes the outcome of the comparison, since its direction differs between the two
  // kinds. Each call that finds something adds its own message, so one boiling point can collect
  // several.
  const auto compareBoiling = [&](bool finding, const QString& format, double other) {
    if (finding)
      Name(s, 2, QStringLiteral("NormalBoilingPoint"), Format(format, {NumberText(boiling), NumberText(other)}));
  };
  // A liquefied gas is expected to boil below the temperatures around it, a liquid above them.
  // Against air at 293.15 K a boiling point of 231 K passes here and 300 K is a finding; in the
  // other branch it is the reverse. Equal temperatures pass in both.
  if (k == 3) {
    if (noVaporizationHeat)
      Name(s, 4, QStringLiteral("VaporizationHeat"),
                  QStringLiteral("Удельная теплота парообразования сжиженного газа должна быть положительной"));
    compareBoiling(boiling > air,
                   QStringLiteral("Нормальная температура кипения %s К СУГ выше расчетной температуры воздуха %s К."),
                   air);
    // Comes from the parameter set, so that set must be filled before the substance is checked.
    const double operating = Number(t, QStringLiteral("OperatingTemperature"));
    compareBoiling(boiling > operating,
                   QStringLiteral("Нормальная температура кипения %s K СУГ выше рабочей температуры %s К."), operating);
    // Compared for the liquefied gas only; the liquid's branch stops at the air and operating
    // temperatures.
    const double underlayer = Number(t, QStringLiteral("UnderlayerStartTemperature"));
    compareBoiling(
        boiling > underlayer,
        QStringLiteral(
            "Нормальная температура кипения %s K СУГ выше начальной температуры подстилающей поверхности %s K."),
        underlayer);
    NotAbove(FNamed, s, QStringLiteral("CriticalPressure"), 0, 4,
                       QStringLiteral("Критическое давление должно быть положительным"));
    NotAbove(FNamed, s, QStringLiteral("VapourDensity"), 0, 4,
                       QStringLiteral("Плотность паровой фазы должна быть положительной"));
    NotAbove(FNamed, s, QStringLiteral("CriticalTemperature"), 0, 4,
                       QStringLiteral("Критическая температура (К) должна быть задана и быть положительной"));
  } else {
    compareBoiling(boiling < air,
                   QStringLiteral("Нормальная температура кипения %s К ГЖ ниже расчетной температуры воздуха %s К."),
                   air);
    const double operating = Number(t, QStringLiteral("OperatingTemperature"));
    compareBoiling(boiling < operating,
                   QStringLiteral("Нормальная температура кипения %s K ГЖ ниже рабочей температуры %s К."), operating);
  }
}

// Takes the parameter set, the substance set of the same side, whether the object is two-phase,
// and the kind of that side. The substance set is read for a single value, the boiling point of a
// liquefied gas. A two-phase object passes through here twice, so a rule that asks for no kind can
// report the same lack in both sections.
void T_kv_IndastrialObjectValidator::CheckEquipment(T_kv_DataValidator* t, T_kv_DataValidator* s, bool twoPhase,
                                                    int k) {
  using namespace kv_indvalidator_impl;
  const int type = TypeCode;
  const bool flowing = OneOf(type, {Pipeline, Container, Valves});
  if (type != Reservoir)
    NotAbove(FNamed, t, QStringLiteral("Diameter"), 0, 4,
                       QStringLiteral("Не задан диаметр трубопровода / макс. диаметр подводящего трубопровода"));
  // Asked of both sides, so each parameter set has to carry the rate of the mixture beside its own
  // consumption.
  if (flowing && twoPhase)
    NotAbove(FNamed, t, QStringLiteral("TwoPhaseConsumption"), 0, 4,
                       QStringLiteral("Не задан максимальный расход двухфазной смеси"));
  // In a container the consumption may be left out, but once given it must be positive: null
  // passes, 0 is a finding.
  if (OneOf(type, {Pipeline, Valves}) || (type == Container && IsSet(t, QStringLiteral("Consumption"))))
    NotAbove(FNamed, t, QStringLiteral("Consumption"), 0, 4, QStringLiteral("Не задан расход вещества"));
  // Together with the next rule this asks each flowing object of kinds 1 to 3 for exactly one of
  // the two pressures: the liquefied gas pressure for kind 3 in a pipeline or valves, the excess
  // pressure otherwise.
  if (flowing && (k == 1 || k == 2 || (type == Container && k == 3)))
    NotAbove(FNamed, t, QStringLiteral("ExcessPressure"), 0, 4, QStringLiteral("Не задано избыточное давление"));
  if (k == 3 && OneOf(type, {Pipeline, Valves}))
    NotAbove(FNamed, t, QStringLiteral("LiquefiedGasPressure"), 0, 4,
                       QStringLiteral("Не задано избыточное давление сжиженного газа"));
  if (type == Pipeline) {
    NotAbove(FNamed, t, QStringLiteral("Length"), 0, 4, QStringLiteral("Не задана длина трубопровода"));
    // A null dumping diameter reads as 0, so a pipeline without one passes. Equal diameters pass
    // too; 0.5 m of dumping on a 0.3 m pipeline is a finding.
    if (Number(t, QStringLiteral("EmergencyDumpingDiameter")) > Number(t, QStringLiteral("Diameter")))
      Name(t, 4, QStringLiteral("EmergencyDumpingDiameter"),
                  QStringLiteral("Диаметр трубопровода меньше диаметра аварийного сброса"));
  }
  // Here the length only has to be filled in, while a pipeline's must be positive.
  if (type == Valves)
    Empty(FNamed, t, QStringLiteral("Length"), QStringLiteral("Не задана длина запоно-регулирующей арматуры"));
  if (k == 2 && OneOf(type, {Pipeline, Container}))
    NotAbove(FNamed, t, QStringLiteral("HeadAfterShutdown"), 0, 4, QStringLiteral("Не задан напор после отключения"));

  // Read once for three uses: the values asked of every type with banking, the further ones asked
  // of a reservoir, and the wording of the spill coefficient's message.
  const bool banking = Flag(t, QStringLiteral("HasBanking"));
  if (banking) {
    NotAbove(FNamed, t,
        QStringLiteral("BankingSpillCoeff"), 0, 4,
        QStringLiteral("Задано обвалование, но не задан коэффициент разлития жидкости внутри обвалования"));
    NotAbove(FNamed, t, QStringLiteral("BankingArea"), 0, 4,
                       QStringLiteral("Задано обвалование, но не задана его площадь"));
  }
  if (banking && type == Reservoir) {
    Empty(FNamed, t, QStringLiteral("BankingType"),
                    QStringLiteral("Задано обвалование у резервуара, но не задан тип обвалования"));
    NotAbove(FNamed, t,
        QStringLiteral("DistanceToBanking"), 0, 4,
        QStringLiteral("Задано обвалование у резервуара, но не задано расстояние от стенки резервуара до "
                       "обвалования"));
    NotAbove(FNamed, t, QStringLiteral("BankingGrossVolume"), 0, 4,
                       QStringLiteral("Задано обвалование у резервуара, но не задан грязный объем обвалования"));
    // The banking must hold more than its height times the area of the neighbouring reservoirs.
    // With 1000 m³, 2 m and 300 m² the spare volume is 400 and passes; with 500 m³ it is −100 and
    // a finding. A spare of exactly 0 passes. A null height reads as 0, which leaves the whole
    // gross volume spare.
    if (IsSet(t, QStringLiteral("BankingGrossVolume")) && IsSet(t, QStringLiteral("BankingNeighborsArea"))) {
      const double spare =
          Number(t, QStringLiteral("BankingGrossVolume")) -
          Number(t, QStringLiteral("BankingHeight")) * Number(t, QStringLiteral("BankingNeighborsArea"));
      // The same message goes to all three values, as a change to whichever of them can settle it.
      if (spare < 0)
        for (const char* name : {"BankingNeighborsArea", "BankingHeight", "BankingGrossVolume"})
          Name(t, 4, QLatin1String(name),
                      QStringLiteral("Грязный объем обвалования должен превышать произведение высоты обвалования и "
                                     "площади других резервуаров в обваловании"));
    }
    // Unlike the volume above, equality is a finding here: a reservoir of 500 m² in a banking of
    // 500 m² leaves no room around it. An area that is not filled in is left to the rule above.
    if (IsSet(t, QStringLiteral("BankingArea")) &&
        Number(t, QStringLiteral("Area")) >= Number(t, QStringLiteral("BankingArea")))
      for (const char* name : {"BankingArea", "Area"})
        Name(t, 4, QLatin1String(name),
                    QStringLiteral("Площадь обвалования должна превышать площадь поверхности резервуара"));
  }
  if (type == Reservoir) {
    NotAbove(FNamed, t, QStringLiteral("Area"), 0, 4, QStringLiteral("Не задана площадь поверхности резервуата"));
  } else if (type == Container) {
    NotAbove(FNamed, t, QStringLiteral("Area"), 0, 4,
                       QStringLiteral("Не задана площадь горизонтального сечения емкости"));
  }
  if (type == Reservoir) {
    NotAbove(FNamed, t, QStringLiteral("Volume"), 0, 4, QStringLiteral("Объем резервуара не задан"));
    Empty(FNamed, t, QStringLiteral("FillingHeight"), QStringLiteral("Высота взлива резервуара не задана"));
    Empty(FNamed, t, QStringLiteral("VentExplosionProbability"),
                    QStringLiteral("Не задана вероятность взрыва при пожаре на дыхательной арматуре"));
  }
  // A liquefied gas in a reservoir is the one case of these two kinds that is not asked. With
  // banking the message speaks of the ground outside it, since the coefficient inside has its own
  // rule.
  if (k == 2 || (k == 3 && type != Reservoir)) {
    QString text = QStringLiteral("Не задан коэффициент разлития жидкости");
    if (banking) text += QStringLiteral(" за обвалованием");
    NotAbove(FNamed, t, QStringLiteral("SpillCoeff"), 0, 4, text);
  }
  if (k == 2) {
    Empty(FNamed, t, QStringLiteral("OperatingTemperature"), QStringLiteral("Рабочая температура жидкости не задана"));
    // Both flags are needed: the activation pressure counts only where destruction is calculated
    // and the equipment has a safeguard.
    if (Flag(t, QStringLiteral("CalculateDestruction")) && Flag(t, QStringLiteral("WithSafeguard")))
      NotAbove(FNamed, t, QStringLiteral("SafeguardActivationPressure"), 0, 4,
                         QStringLiteral("Не указано давление срабатывания предохранительного клапана"));
  }
  if (k == 3) {
    Empty(FNamed, t, QStringLiteral("LiquefiedGasTemperature"),
                    QStringLiteral("Температура сжиженного газа в оборудовании должна быть задана"));
    NotAbove(FNamed, t, QStringLiteral("UnderlayerStartTemperature"), 0, 4,
                       QStringLiteral("Не задана начальная температура подстилающей поверхности"));
    // CheckSubstance asks for this value as well. The rules do not look into FNamed before
    // reporting, so a boiling point left empty appears in the substance's section and again in
    // this one.
    Empty(FNamed, s, QStringLiteral("NormalBoilingPoint"), QStringLiteral("Не задана нормальная температура кипения"));
  }
  // These three are asked of every type and kind as soon as destruction is to be calculated.
  if (Flag(t, QStringLiteral("CalculateDestruction"))) {
    NotAbove(FNamed, t, QStringLiteral("DeltaPressure"), 0, 4,
                       QStringLiteral("Не указано давление, при котором происходит разрушение"));
    Below(FNamed, t, QStringLiteral("DestructionTemperature"), 250,
                    QStringLiteral("Не задана температура, при которой происходит разрушение"));
    Below(FNamed, t, QStringLiteral("WarmupTime"), 1, QStringLiteral("Не задано время прогрева до разрушения"));
  }
  if (k == 3) {
    // The shares are stored as fractions and turned into percent: 0.8 liquid and 0.3 gas give 80 +
    // 30 = 110, a finding, while 0.9 and 0.1 give 100 and pass this test. The doubled percent sign
    // in the text is Format's way of writing one.
    const double liquidShare = Number(t, QStringLiteral("LiquidPhaseShare")) * 100;
    const double gasShare = Number(t, QStringLiteral("GasPhaseShare")) * 100;
    if (liquidShare + gasShare > 100)
      Name(t, 4, QStringLiteral("LiquidPhaseShare"),
                  Format(QStringLiteral("В объекте некорректно указаны доля паровой фазы %s и доля жидкой фазы %s так "
                                        "как сумма долей превышает 100%%."),
                         {NumberText(gasShare), NumberText(liquidShare)}));
    // Independent of the sum: 0.1 of gas passes above and is still refused here. A NaN differs
    // from 0 and is named by this rule, while a NaN liquid share passes the sum test and is left
    // to the sweep.
    if (gasShare != 0)
      Name(t, 4, QStringLiteral("GasPhaseShare"),
                  QStringLiteral("В объекте указано наличие паровой фазы для СУГ - это недопустимо. Если в объекте "
                                 "должна быть именно паровая фаза СУГ, то её следует оформить как горючий газ."));
    // This and the next two values are copied into the parameters from an entry of the underlying
    // surface catalogue; only a liquefied gas is asked for them.
    Empty(FNamed, t, QStringLiteral("UnderlayerHeatConductivityCoeff"),
                    QStringLiteral("Не заполнен параметр «Коэффициент теплопроводности материала» подстилающей "
                                   "поверхности."));
    Empty(FNamed, t, QStringLiteral("UnderlayerSpecificHeat"),
                    QStringLiteral("Не заполнен параметр «Удельная теплоёмкость материала» подстилающей поверхности."));
    Empty(FNamed, t, QStringLiteral("UnderlayerDensity"),
                    QStringLiteral("Не заполнен параметр «Плотность материала» подстилающей поверхности."));
  }
  Empty(FNamed, t, QStringLiteral("TimeToShutdown"), QStringLiteral("У объекта не указано время отключения."));
  // The only finding of level 3 in these rules. Pipelines and valves are not asked for a mass.
  if (OneOf(type, {Reservoir, Container}))
    NotAbove(FNamed, t, QStringLiteral("Mass"), 0, 3,
             QStringLiteral("Масса вещества на участке должна быть больше 0."));
}

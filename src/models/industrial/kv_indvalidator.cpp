#include "models/industrial/kv_indvalidator.h"

#include "core/kv_datavalidator.h"
#include "core/kv_errorlist.h"
#include "core/kv_nullable.h"
#include "models/common/kv_modelcheck.h"
#include "models/industrial/kv_indcalculation.h"
#include "platform/sysutils.h"

#include <initializer_list>

namespace kv_indvalidator_impl {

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

double Number(const T_kv_DataValidator* set, const QString& name) { return Number(set->ValueByName(name)); }
bool Flag(const T_kv_DataValidator* set, const QString& name) { return set->ValueByName(name)->BoolValue().Value(); }
bool IsSet(const T_kv_DataValidator* set, const QString& name) { return !set->ValueByName(name)->IsEmpty(); }
// As the message texts write it: the stored number whatever the null flag.
QString NumberText(double value) { return kvDouble(value).ValueToText(); }

// NaN and the infinities pass the sets' comparisons and emptiness unnoticed and would go to
// the server: each rule also breaks on a value that is no number, with its own message.
void NotAbove(T_kv_DataValidator* set, const QString& name, double limit, int level, const QString& text) {
  if (kv_nonfinite(Number(set, name)))
    set->AddMessage(name, level, text);
  else
    set->ErrorIfNotAbove(name, limit, level, text);
}
void Below(T_kv_DataValidator* set, const QString& name, double limit, const QString& text) {
  if (kv_nonfinite(Number(set, name)))
    set->AddError(name, text);
  else
    set->ErrorIfBelow(name, limit, text);
}
void Empty(T_kv_DataValidator* set, const QString& name, const QString& text) {
  if (kv_nonfinite(Number(set, name)))
    set->AddError(name, text);
  else
    set->ErrorIfEmpty(name, text);
}

}  // namespace kv_indvalidator_impl

T_kv_IndastrialObjectValidator::T_kv_IndastrialObjectValidator(QObject* owner)
    : T_kv_Component(owner),
      FPrimarySubstance(new T_kv_DataValidator(this)),
      FSecondarySubstance(new T_kv_DataValidator(this)),
      FPrimaryParams(new T_kv_DataValidator(this)),
      FSecondaryParams(new T_kv_DataValidator(this)) {
  // The set's name is part of the message about a value missing from it.
  FPrimarySubstance->setObjectName(QStringLiteral("Горючая нагрузка"));
  FSecondarySubstance->setObjectName(QStringLiteral("Горючая нагрузка (жидкость)"));
  FPrimaryParams->setObjectName(QStringLiteral("Тех. параметры"));
  FSecondaryParams->setObjectName(QStringLiteral("Тех. параметры (жидкость)"));
}

T_kv_IndastrialObjectValidator::~T_kv_IndastrialObjectValidator() = default;

QString T_kv_IndastrialObjectValidator::SectionText(const QString& text) const {
  return Code.isEmpty() ? text : Code + QStringLiteral(" (") + text + QLatin1Char(')');
}

void T_kv_IndastrialObjectValidator::CheckCalculation() const {
  if (!Calculation) throw Exception(QStringLiteral("Для объекта проверки данных объекта не установлен расчёт."));
}

void T_kv_IndastrialObjectValidator::Validate(TkvErrorList* errors) {
  for (T_kv_DataValidator* set : {FPrimarySubstance, FSecondarySubstance, FPrimaryParams, FSecondaryParams})
    set->SetErrorList(errors);
  if (!errors) return;
  const QString section = errors->SectionText();
  const bool twoPhase = SubstanceKind == 4;
  QString failure;
  try {
    if (twoPhase) {
      errors->SetSectionText(SectionText(QStringLiteral("Параметры газа")));
      CheckSubstance(FPrimarySubstance, FPrimaryParams, 1);
      errors->SetSectionText(SectionText(QStringLiteral("Параметры жидкости")));
      CheckSubstance(FSecondarySubstance, FSecondaryParams, 2);
      errors->SetSectionText(SectionText(QStringLiteral("Тех. параметры газа")));
      CheckEquipment(FPrimaryParams, FPrimarySubstance, true, 1);
      errors->SetSectionText(SectionText(QStringLiteral("Тех. параметры жидкости")));
      CheckEquipment(FSecondaryParams, FSecondarySubstance, true, 2);
    } else {
      errors->SetSectionText(SectionText(QStringLiteral("Горючая нагрузка")));
      CheckSubstance(FPrimarySubstance, FPrimaryParams, SubstanceKind);
      errors->SetSectionText(SectionText(QStringLiteral("Тех. параметры")));
      CheckEquipment(FPrimaryParams, FPrimarySubstance, false, SubstanceKind);
    }
  } catch (const Exception& e) {
    failure = e.Message();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  errors->SetSectionText(section);
  if (!failure.isEmpty()) errors->AddError(failure, 4);
}

void T_kv_IndastrialObjectValidator::CheckSubstance(T_kv_DataValidator* s, T_kv_DataValidator* t, int k) {
  using namespace kv_indvalidator_impl;
  CheckCalculation();
  const bool liquid = k == 2 || k == 3;

  const double combustibleClass = Number(s, QStringLiteral("CombustibleClass"));
  if (combustibleClass < 0 || combustibleClass > 3)
    s->AddError(QStringLiteral("CombustibleClass"),
                QStringLiteral("Класс горючего вещества должен быть в пределах от I до IV"));
  if (k == 1 || k == 2)
    NotAbove(s, QStringLiteral("Density"), 0, 4,
                       QStringLiteral("Плотность горючей нагрузки должна быть положительной"));
  NotAbove(s, QStringLiteral("HeatOfCombustion"), 0, 4,
                     QStringLiteral("Удельная теплота сгорания должна быть задана и быть положительной для "
                                    "расчета эффективного энергозапаса"));
  NotAbove(s, QStringLiteral("CoeffZValue"), 0, 4,
                     QStringLiteral("Коэффициент Z должен быть положительным для расчета эффективного энергозапаса"));
  NotAbove(s, QStringLiteral("IgnitionConcentration"), 0, 4,
                     QStringLiteral("НКПР (%) должен быть положительным"));
  NotAbove(s, QStringLiteral("FireballRadiationDensity"), 0, 4,
                     QStringLiteral("Среднеповерхностная плотность теплового излучения огненного шара должна быть "
                                    "задана и быть положительной"));
  NotAbove(s, QStringLiteral("MolarMass"), 0, 4, QStringLiteral("Молярная масса должна быть положительной"));
  if (!IsSet(s, QStringLiteral("ExpansionDegree")))
    s->AddError(QStringLiteral("ExpansionDegree"), QStringLiteral("Степень расширения продуктов сгорания не задана!"));
  else
    NotAbove(s, QStringLiteral("ExpansionDegree"), 1, 4,
                       QStringLiteral("Степень расширения продуктов сгорания должна быть больше 1"));
  if (k == 1)
    NotAbove(s, QStringLiteral("AdiabatValue"), 1, 4,
                       QStringLiteral("Показатель адиабаты должен быть больше 1"));
  NotAbove(s, QStringLiteral("FireballGenerationTime"), 0, 4,
                     QStringLiteral("Максимальное время образования огненного шара не задано!"));
  if (k == 1)
    NotAbove(s, QStringLiteral("JetRadiationDensity"), 0, 4,
                       QStringLiteral("Среднеповерхностная плотность теплового излучения факела не задана"));
  if (!liquid) return;

  // Every value the rule names must be there, whichever of them already settles it.
  const bool jetGiven = Number(s, QStringLiteral("JetRadiationDensity")) > 0;
  const bool liquidTyped = IsSet(s, QStringLiteral("LiquidType"));
  const bool jetComputed = Flag(s, QStringLiteral("CalculateHeatRadiationDensity"));
  if (!jetGiven && !liquidTyped && !jetComputed)
    s->AddError(QStringLiteral("JetRadiationDensity"),
                QStringLiteral("Среднеповерхностная плотность теплового излучения пожара пролива не задана"));

  Empty(s, QStringLiteral("NormalBoilingPoint"), QStringLiteral("Не задана нормальная температура кипения"));
  Below(s, QStringLiteral("FlashTemperature"), 0, QStringLiteral("Температура вспышки (°C) задана неверно"));
  NotAbove(s, QStringLiteral("SpecificHeat"), 0, 4,
                     QStringLiteral("Удельная теплоемкость жидкости должна быть положительной"));
  if (!Flag(s, QStringLiteral("CalculateVapourPressure")))
    NotAbove(s, QStringLiteral("SaturatedVapourPressure"), 0, 2,
                       QStringLiteral("Давление насыщенного пара должно быть положительным"));
  const bool burnoutComputed = Flag(s, QStringLiteral("CalculateSpecificBurnoutSpeed"));
  if (!burnoutComputed)
    NotAbove(s, QStringLiteral("SpecificBurnoutSpeed"), 0, 4,
                       QStringLiteral("Удельная массовая скорость выгорания должна быть положительной"));
  const bool noVaporizationHeat = Number(s, QStringLiteral("VaporizationHeat")) <= 0;  // null counts 0
  if (k == 2 && noVaporizationHeat && burnoutComputed)
    s->AddError(QStringLiteral("VaporizationHeat"),
                QStringLiteral("Удельная теплота испарения жидкости должна быть положительной"));

  const double boiling = Number(s, QStringLiteral("NormalBoilingPoint"));
  const double air = kvTemperature::ToKelvin(Calculation->Temperature).Value();
  const auto compareBoiling = [&](bool finding, const QString& format, double other) {
    if (finding)
      s->AddMessage(QStringLiteral("NormalBoilingPoint"), 2, Format(format, {NumberText(boiling), NumberText(other)}));
  };
  if (k == 3) {
    if (noVaporizationHeat)
      s->AddError(QStringLiteral("VaporizationHeat"),
                  QStringLiteral("Удельная теплота парообразования сжиженного газа должна быть положительной"));
    compareBoiling(boiling > air,
                   QStringLiteral("Нормальная температура кипения %s К СУГ выше расчетной температуры воздуха %s К."),
                   air);
    const double operating = Number(t, QStringLiteral("OperatingTemperature"));
    compareBoiling(boiling > operating,
                   QStringLiteral("Нормальная температура кипения %s K СУГ выше рабочей температуры %s К."), operating);
    const double underlayer = Number(t, QStringLiteral("UnderlayerStartTemperature"));
    compareBoiling(
        boiling > underlayer,
        QStringLiteral(
            "Нормальная температура кипения %s K СУГ выше начальной температуры подстилающей поверхности %s K."),
        underlayer);
    NotAbove(s, QStringLiteral("CriticalPressure"), 0, 4,
                       QStringLiteral("Критическое давление должно быть положительным"));
    NotAbove(s, QStringLiteral("VapourDensity"), 0, 4,
                       QStringLiteral("Плотность паровой фазы должна быть положительной"));
    NotAbove(s, QStringLiteral("CriticalTemperature"), 0, 4,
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

void T_kv_IndastrialObjectValidator::CheckEquipment(T_kv_DataValidator* t, T_kv_DataValidator* s, bool twoPhase,
                                                    int k) {
  using namespace kv_indvalidator_impl;
  const int type = TypeCode;
  const bool flowing = OneOf(type, {Pipeline, Container, Valves});
  if (type != Reservoir)
    NotAbove(t, QStringLiteral("Diameter"), 0, 4,
                       QStringLiteral("Не задан диаметр трубопровода / макс. диаметр подводящего трубопровода"));
  if (flowing && twoPhase)
    NotAbove(t, QStringLiteral("TwoPhaseConsumption"), 0, 4,
                       QStringLiteral("Не задан максимальный расход двухфазной смеси"));
  if (OneOf(type, {Pipeline, Valves}) || (type == Container && IsSet(t, QStringLiteral("Consumption"))))
    NotAbove(t, QStringLiteral("Consumption"), 0, 4, QStringLiteral("Не задан расход вещества"));
  if (flowing && (k == 1 || k == 2 || (type == Container && k == 3)))
    NotAbove(t, QStringLiteral("ExcessPressure"), 0, 4, QStringLiteral("Не задано избыточное давление"));
  if (k == 3 && OneOf(type, {Pipeline, Valves}))
    NotAbove(t, QStringLiteral("LiquefiedGasPressure"), 0, 4,
                       QStringLiteral("Не задано избыточное давление сжиженного газа"));
  if (type == Pipeline) {
    NotAbove(t, QStringLiteral("Length"), 0, 4, QStringLiteral("Не задана длина трубопровода"));
    if (Number(t, QStringLiteral("EmergencyDumpingDiameter")) > Number(t, QStringLiteral("Diameter")))
      t->AddError(QStringLiteral("EmergencyDumpingDiameter"),
                  QStringLiteral("Диаметр трубопровода меньше диаметра аварийного сброса"));
  }
  if (type == Valves)
    Empty(t, QStringLiteral("Length"), QStringLiteral("Не задана длина запоно-регулирующей арматуры"));
  if (k == 2 && OneOf(type, {Pipeline, Container}))
    NotAbove(t, QStringLiteral("HeadAfterShutdown"), 0, 4, QStringLiteral("Не задан напор после отключения"));

  const bool banking = Flag(t, QStringLiteral("HasBanking"));
  if (banking) {
    NotAbove(t, 
        QStringLiteral("BankingSpillCoeff"), 0, 4,
        QStringLiteral("Задано обвалование, но не задан коэффициент разлития жидкости внутри обвалования"));
    NotAbove(t, QStringLiteral("BankingArea"), 0, 4,
                       QStringLiteral("Задано обвалование, но не задана его площадь"));
  }
  if (banking && type == Reservoir) {
    Empty(t, QStringLiteral("BankingType"),
                    QStringLiteral("Задано обвалование у резервуара, но не задан тип обвалования"));
    NotAbove(t, 
        QStringLiteral("DistanceToBanking"), 0, 4,
        QStringLiteral("Задано обвалование у резервуара, но не задано расстояние от стенки резервуара до "
                       "обвалования"));
    NotAbove(t, QStringLiteral("BankingGrossVolume"), 0, 4,
                       QStringLiteral("Задано обвалование у резервуара, но не задан грязный объем обвалования"));
    if (IsSet(t, QStringLiteral("BankingGrossVolume")) && IsSet(t, QStringLiteral("BankingNeighborsArea"))) {
      const double spare =
          Number(t, QStringLiteral("BankingGrossVolume")) -
          Number(t, QStringLiteral("BankingHeight")) * Number(t, QStringLiteral("BankingNeighborsArea"));
      if (spare < 0)
        for (const char* name : {"BankingNeighborsArea", "BankingHeight", "BankingGrossVolume"})
          t->AddError(QLatin1String(name),
                      QStringLiteral("Грязный объем обвалования должен превышать произведение высоты обвалования и "
                                     "площади других резервуаров в обваловании"));
    }
    if (IsSet(t, QStringLiteral("BankingArea")) &&
        Number(t, QStringLiteral("Area")) >= Number(t, QStringLiteral("BankingArea")))
      for (const char* name : {"BankingArea", "Area"})
        t->AddError(QLatin1String(name),
                    QStringLiteral("Площадь обвалования должна превышать площадь поверхности резервуара"));
  }
  if (type == Reservoir) {
    NotAbove(t, QStringLiteral("Area"), 0, 4, QStringLiteral("Не задана площадь поверхности резервуата"));
  } else if (type == Container) {
    NotAbove(t, QStringLiteral("Area"), 0, 4,
                       QStringLiteral("Не задана площадь горизонтального сечения емкости"));
  }
  if (type == Reservoir) {
    NotAbove(t, QStringLiteral("Volume"), 0, 4, QStringLiteral("Объем резервуара не задан"));
    Empty(t, QStringLiteral("FillingHeight"), QStringLiteral("Высота взлива резервуара не задана"));
    Empty(t, QStringLiteral("VentExplosionProbability"),
                    QStringLiteral("Не задана вероятность взрыва при пожаре на дыхательной арматуре"));
  }
  if (k == 2 || (k == 3 && type != Reservoir)) {
    QString text = QStringLiteral("Не задан коэффициент разлития жидкости");
    if (banking) text += QStringLiteral(" за обвалованием");
    NotAbove(t, QStringLiteral("SpillCoeff"), 0, 4, text);
  }
  if (k == 2) {
    Empty(t, QStringLiteral("OperatingTemperature"), QStringLiteral("Рабочая температура жидкости не задана"));
    if (Flag(t, QStringLiteral("CalculateDestruction")) && Flag(t, QStringLiteral("WithSafeguard")))
      NotAbove(t, QStringLiteral("SafeguardActivationPressure"), 0, 4,
                         QStringLiteral("Не указано давление срабатывания предохранительного клапана"));
  }
  if (k == 3) {
    Empty(t, QStringLiteral("LiquefiedGasTemperature"),
                    QStringLiteral("Температура сжиженного газа в оборудовании должна быть задана"));
    NotAbove(t, QStringLiteral("UnderlayerStartTemperature"), 0, 4,
                       QStringLiteral("Не задана начальная температура подстилающей поверхности"));
    Empty(s, QStringLiteral("NormalBoilingPoint"), QStringLiteral("Не задана нормальная температура кипения"));
  }
  if (Flag(t, QStringLiteral("CalculateDestruction"))) {
    NotAbove(t, QStringLiteral("DeltaPressure"), 0, 4,
                       QStringLiteral("Не указано давление, при котором происходит разрушение"));
    Below(t, QStringLiteral("DestructionTemperature"), 250,
                    QStringLiteral("Не задана температура, при которой происходит разрушение"));
    Below(t, QStringLiteral("WarmupTime"), 1, QStringLiteral("Не задано время прогрева до разрушения"));
  }
  if (k == 3) {
    const double liquidShare = Number(t, QStringLiteral("LiquidPhaseShare")) * 100;
    const double gasShare = Number(t, QStringLiteral("GasPhaseShare")) * 100;
    if (liquidShare + gasShare > 100)
      t->AddError(QStringLiteral("LiquidPhaseShare"),
                  Format(QStringLiteral("В объекте некорректно указаны доля паровой фазы %s и доля жидкой фазы %s так "
                                        "как сумма долей превышает 100%%."),
                         {NumberText(gasShare), NumberText(liquidShare)}));
    if (gasShare != 0)
      t->AddError(QStringLiteral("GasPhaseShare"),
                  QStringLiteral("В объекте указано наличие паровой фазы для СУГ - это недопустимо. Если в объекте "
                                 "должна быть именно паровая фаза СУГ, то её следует оформить как горючий газ."));
    Empty(t, QStringLiteral("UnderlayerHeatConductivityCoeff"),
                    QStringLiteral("Не заполнен параметр «Коэффициент теплопроводности материала» подстилающей "
                                   "поверхности."));
    Empty(t, QStringLiteral("UnderlayerSpecificHeat"),
                    QStringLiteral("Не заполнен параметр «Удельная теплоёмкость материала» подстилающей поверхности."));
    Empty(t, QStringLiteral("UnderlayerDensity"),
                    QStringLiteral("Не заполнен параметр «Плотность материала» подстилающей поверхности."));
  }
  Empty(t, QStringLiteral("TimeToShutdown"), QStringLiteral("У объекта не указано время отключения."));
  if (OneOf(type, {Reservoir, Container}))
    NotAbove(t, QStringLiteral("Mass"), 0, 3, QStringLiteral("Масса вещества на участке должна быть больше 0."));
}

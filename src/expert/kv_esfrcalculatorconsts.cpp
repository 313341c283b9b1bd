#include "expert/kv_esfrcalculatorconsts.h"

namespace kvfr {

const char16_t* const SocialVariableIds[] = {
    IdIndividualRisk, IdPresenceProbability, IdEvacuationProbability, IdEvacuationStart, IdTimeBlockPath,
    IdPotentialRisk, IdEvacuationTime, IdObjectType, IdFireFrequency,
    IdSocialClass, IdSocialDislocation, IdSocialPrimaryMeans, IdSocialEscapeRoutes, IdSocialScenarioCount,
    IdSocialScenarioList, IdSocialRescueProbability, IdSocialHoursPerDay, IdSocialCrowdTime, IdSocialInputs,
    IdSocialAUPCoof, IdSocialPDZCoof, IdSocialSOUECoof, IdSocialSPSCoof, IdSocialRoomArea, IdSocialSOUEType,
    u""};

const char16_t* const IndustrialVariableIds[] = {
    IdIndividualRisk, IdPresenceProbability, IdEvacuationProbability, IdEvacuationStart, IdTimeBlockPath,
    IdPotentialRisk, IdEvacuationTime, IdObjectType, IdFireFrequency,
    IdIndOutputProbability, IdIndDamageProbability, IdIndRouteProbability, IdIndProtectionFactor, IdIndAUPTCoof,
    IdIndPDZCoof, IdIndSOUECoof, IdIndSPSCoof, IdIndAUPTKind, IdIndSOUEInertTime, IdIndSOUEStartTime,
    IdIndHoursPerYear, IdIndInputs, IdIndHoursPerDay, IdIndHoursPerShift, IdIndDaysPerYear, IdIndShiftsPerYear,
    IdIndArea, IdIndHasOutputs, u""};

QStringList FillStringList(const char16_t* const* ids) {
  QStringList list;
  if (!ids) return list;
  for (; *ids && **ids; ++ids) list << QString::fromUtf16(*ids);
  return list;
}

const TkvFRPurposeRow IndustrialPurposes[] = {
    {u"Здания пищевой, табачной промышленности", 0.0011, 0.6},
    {u"Переработка горючих веществ, химическая промышленность", 0.0069, 0.46},
    {u"Размещение электротехнического оборудования", 0.0061, 0.59},
    {u"Обслуживание транспортных средств", 0.00012, 0.86},
    {u"Текстильная промышленность", 0.0075, 0.35},
    {u"Полиграфические предприятия, издательское дело", 0.0007, 0.91},
    {u"Административные здания производственных объектов", 6e-05, 0.9},
    {u"Другие виды зданий производственных объектов", 0.0084, 0.41},
    {u"", 0, 0}};

const TkvFRValueRow IndustrialWorkshops[] = {
    {u"Электростанции", 2.2e-05},
    {u"Склады химической продукции", 1.2e-05},
    {u"Склады многономенклатурной продукции", 9e-05},
    {u"Инструментально-механические цеха", 6e-06},
    {u"Цеха по обработке синтетического каучука и искусственных волокон", 2.7e-05},
    {u"Литейные и плавильные цеха", 1.9e-05},
    {u"Цеха по переработке мясных и рыбных продуктов", 1.5e-05},
    {u"Цеха горячей прокатки металлов", 1.9e-05},
    {u"Текстильные производства", 1.5e-05},
    {u"", 0}};

const TkvFRValueRow AUPTTypes[] = {
    {u"Автоматические установки пожаротушения или водного орошения при наличии контроля за работоспособностью "
     u"установки независимой организацией (вне зависимости от типа установки пожаротушения)",
     0.95},
    {u"Автоматические установки водяного (пенного) пожаротушения или водного орошения при отсутствии контроля за "
     u"работоспособностью установки независимой организацией",
     0.6},
    {u"Остальные типы автоматических установок пожаротушения при отсутствии контроля за работоспособностью "
     u"установки независимой организацией",
     0.5},
    {u"", 0}};

const TkvFRValueRow FireObjects[] = {{u"Помещение пожара", 0}, {u"Этаж пожара", 0.5}, {u"Другое", 2}, {u"", 0}};

const double DaysPerYearMax = static_cast<double>(HoursPerYearMax) / 24.0;

}  // namespace kvfr

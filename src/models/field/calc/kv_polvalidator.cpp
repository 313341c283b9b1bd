/*
 * Checks a field model and turns what it finds into warnings (level 2) and errors (level 3) with
 * texts from the constants below. One validator looks at the model as a whole; the four others
 * take a table each, leave at once when it is empty, have its names checked and then judge its
 * items in ValidateItem. They reach the data through Model(), so CheckCalculation has to pass
 * before a DoValidate runs. The checks do not stop at the first finding, so one run can report
 * several. Many comparisons are written negated, so that NaN counts as a breach.
 */
#include "models/field/calc/kv_polvalidator.h"

#include <cmath>
#include <vector>

#include "calc/kv_cat_combustiblesubstances.h"
#include "core/kv_sharedtexts.h"
#include "models/common/kv_modelcheck.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "platform/sysutils.h"

namespace kv_polvalidator_impl {

const QString sCaption = QStringLiteral("Полевая модель");
const QString sNoModel = QStringLiteral("Валидатор данных полевой модели не связан с расчётом.");
const QString sRoomItem = QStringLiteral("Помещение '%s'");
const QString sEmbrasureItem = QStringLiteral("Проём '%s'");
const QString sPlotItem = QStringLiteral("Участок замера '%s'");
const QString sVentilationItem = QStringLiteral("Вентиляция '%s'");

const QString s3DErrors = QStringLiteral("3D модель построена с ошибками.");
const QString sNoRooms = QStringLiteral("В расчёте отсутствуют помещения.");
const QString sUnlinkedRooms = QStringLiteral("В расчёте имеются не связанные помещения.");
const QString sNoPlots = QStringLiteral("В расчёте отсутствуют участки замера.");
const QString sBadDelay = QStringLiteral("Недопустимое значение времени инерционности %s противодымной вентиляции.");
const QString sBadSwitchOn = QStringLiteral("Недопустимое значение времени включения %s противодымной вентиляции.");
const QString sPlaneNoRoom = QStringLiteral("Плоскость пожара не связана с помещением.");
const QString sNoPlane = QStringLiteral("В расчёте отсутствует плоскость пожара.");
const QString sRoomNoOpenings = QStringLiteral("В помещение нет дверных проёмов");
// The bounds in the text are written out: change them together with MinRoomHeight and
// MaxRoomHeight.
const QString sRoomHeight = QStringLiteral("Высота помещения должна быть в интервале от 0.25 до 100 м.");
const QString sOpeningNoRoom = QStringLiteral("Проём не связан ни с одним помещением.");
const QString sZeroCloseTime = QStringLiteral("Время закрытия проёма равно нулю.");
const QString sLateCloseTime = QStringLiteral("Время закрытия проёма больше или равно максимальному времени пожара.");
const QString sWindowTemperature = QStringLiteral(
    "Температура вскрытия проёма %f °C должна быть больше начальной температуры воздуха в помещениях %f °C.");
const QString sGlassOutside = QStringLiteral("Стекло находится за пределами проёма.");
const QString sDoorOutside = QStringLiteral("Дверь находится за пределами проёма.");
const QString sPlotNoRoom = QStringLiteral("Участок замера не связан с помещением.");
const QString sBadVentType = QStringLiteral("Для вентиляции не корректно указан тип.");
const QString sVentNoRoom = QStringLiteral("Вентиляция не связана с помещением.");
const QString sImpossibleFlow = QStringLiteral(
    "Введённый расход вентиляции невозможен для проведения расчёта. Проверьте площадь вентиляционного отверстия, "
    "величину расхода и его единицы измерения.");
// The 5,4 is part of the text, so it has to follow WarnAirSpeed by hand.
const QString sFastFlow = QStringLiteral(
    "Указанный расход вентиляции создаёт поток воздуха со скоростью более 5,4 м/с. Проверьте площадь "
    "вентиляционного отверстия, величину расхода и его единицы измерения.");

// The lowest switch-on time that passes: 0.1 is accepted, while 0.05, 0 and an empty value are
// errors.
constexpr double MinSwitchOnTime = 0.1;
// The heights the room editor allows: a file may hold any other, 0 builds no volume.
constexpr double MinRoomHeight = 0.25;
constexpr double MaxRoomHeight = 100;
constexpr double MaxAirSpeed = 100;
constexpr double WarnAirSpeed = 5.4;

// A ventilation kind with its word in the messages and its two parameters.
struct TVentKind {
  int32_t ID;
  const char* Word;
  // Pointer to the parameter that is checked when the drawing has detectors.
  kvDouble TkvPolModelParams::*Delay;
  // Pointer to the parameter that is checked when it has none.
  kvDouble TkvPolModelParams::*SwitchOn;
};

// Extraction, supply, natural: the order of the checks.
const TVentKind VentKinds[] = {
    {2, "вытяжной", &TkvPolModelParams::extraction_vent_delay, &TkvPolModelParams::extraction_ventilation_time},
    {1, "приточной", &TkvPolModelParams::forced_vent_delay, &TkvPolModelParams::forced_ventilation_time},
    {3, "естественной", &TkvPolModelParams::natural_vent_delay, &TkvPolModelParams::natural_ventilation_time},
};

// The rules below are written so that a value that is no number (a file or the server may
// hold one) breaks them too.
bool Below(const kvDouble& value, double minimum) { return value.IsNull() || !(value.Value() >= minimum); }

// The message tails for the parameters that are no number (a file or the server may hold
// one): the edits' captions, the fire load's as its editor shows them. The ventilation
// times have rules of their own, and only while such a ventilation exists.
std::vector<QString> ParamNumberFaults(const TkvPolModelParams* p) {
  // An empty parameter is passed on as 0 and so draws no message: only a stored value that is no
  // number does.
  const auto n = [](const kvDouble& value) { return value.IsNull() ? 0.0 : value.Value(); };
  // The load is read without a null check, so the parameters must have one whenever the checks
  // run.
  const TkvCombustibleInstance* load = p->GetCombustible();
  return kv_number_faults({
      {n(p->mass_combust_subst_m2), "Масса горючей нагрузки на единицу поверхности пола, кг/м²"},
      {n(p->flame_height), "Расстояние от плоскости горения до пола, м"},
      {n(p->begin_temperature_external), "Температура наружного воздуха"},
      {n(p->begin_temperature_internal), "Начальная температура воздуха в помещениях"},
      {n(p->begin_pressure_internal), "Начальное давление в помещениях, Па"},
      {n(p->begin_pressure_external), "Атмосферное давление, Па"},
      {n(p->min_oxygen_concentration), "Концентрация кислорода, при которой прекращается горение"},
      {n(p->critical_temperature), "Предельно допустимая температура"},
      {n(p->reflection_coeff), "Коэффициент отражения предметов"},
      {n(p->visibility_threshold), "Яркостной порог чувствительности, кд/м²"},
      {n(p->max_smoke_visibility_distance), "Предельная дальность видимости в дыму, м"},
      {n(p->critical_o2), "Предельно допустимая парциальная плотность O2"},
      {n(p->critical_co), "Предельно допустимая парциальная плотность CO"},
      {n(p->critical_co2), "Предельно допустимая парциальная плотность CO2"},
      {n(p->critical_hcl), "Предельно допустимая парциальная плотность HCl"},
      // sent with the rest, though no edit shows them
      {n(p->critical_q), "Предельно допустимая интенсивность теплового потока, кВт/м²"},
      {n(p->ef), "Среднеповерхностная плотность теплового излучения пламени, кВт/м²"},
      {n(load->Q), "Низшая теплота сгорания материала (Q),  МДж/кг"},
      {n(load->LinSpeed), "Линейная скорость распространения пламени (V),  м/с"},
      {n(load->PsiUd), "Удельная массовая скорость выгорания (Ψ), кг/(м²*с)"},
      {n(load->Dm), "Дымообразующая способность (Dm), Нп*м²/кг"},
      {n(load->LO2), "Количество поглощающегося O2 при сгорании 1 кг вещества (O2), кг/кг"},
      {n(load->LCo2), "Количество выделяющегося CO2 при сгорании 1 кг вещества (CO2), кг/кг"},
      {n(load->LCo), "Количество выделяющегося CO при сгорании 1 кг вещества (CO), кг/кг"},
      {n(load->LHcl), "Количество выделяющегося HCl при сгорании 1 кг вещества (HCl), кг/кг"},
      // its edit is shown for a liquid load only; another load's is not computed with
      {load->IsLiquid() ? n(load->TSt) : 0.0, "Время стабилизации горения поверхности жидкости, с"},
  });
}

// The grid steps come from the server's last run and are neither edited nor sent: one that
// is no number is told, but blocks nothing (the next run gives new ones).
std::vector<QString> GridStepFaults(const TkvPolModelParams* p) {
  const auto n = [](const kvDouble& value) { return value.IsNull() ? 0.0 : value.Value(); };
  return kv_number_faults({
      {n(p->dx), "Шаг сетки вдоль оси X, м"},
      {n(p->dy), "Шаг сетки вдоль оси Y, м"},
      {n(p->dz), "Шаг сетки вдоль оси Z, м"},
  });
}

}  // namespace kv_polvalidator_impl

// Example: 101325 Pa at 293.15 K gives 0.029 · 101325 / (8.31446 · 293.15) = 2938.4 / 2437.4,
// about 1.206 kg/m³. The result can be 0, for instance at 0 K, so a caller that divides by the
// density must test for it, as AirSpeed does.
double KvPolAirDensity(double pressure, double kelvin) {
  const double denominator = kelvin * kvPolGasConstant;
  return denominator == 0 ? 0.0 : kvPolAirMolarMass * pressure / denominator;
}

// ---------------------------------------------------------------- TkvPolCustomValidator

TkvPolCustomValidator::TkvPolCustomValidator(QObject* owner) : TkvCalcValidator(owner) {
  // Set in the shared base, so the model's validator and the four table validators use the same
  // section text; the table ones add an item format of their own.
  SetSectionText(kv_polvalidator_impl::sCaption);
}

TkvPolModel* TkvPolCustomValidator::Model() const { return qobject_cast<TkvPolModel*>(Calculation()); }

// The DoValidate and ValidateItem bodies below use Model() without a null check, so this has to
// raise before they are reached.
void TkvPolCustomValidator::CheckCalculation() {
  if (!Model()) throw Exception(kv_polvalidator_impl::sNoModel);
}

// ---------------------------------------------------------------- TkvPolModelValidator

TkvPolModelValidator::TkvPolModelValidator(QObject* owner) : TkvPolCustomValidator(owner) {
  FRooms = new TkvPolRoomValidator(this);
  FEmbrasures = new TkvPolEmbrasureValidator(this);
  FPlots = new TkvPolPlotValidator(this);
  FVentilations = new TkvPolVentilationValidator(this);
}

// Looks at what concerns the model as a whole. A finding does not end the run, so the order of the
// checks is the order in which the messages are added.
void TkvPolModelValidator::DoValidate() {
  using namespace kv_polvalidator_impl;
  TkvPolMap* map = Model()->GetMap();
  if (map->GetError3D()) AddError(ErrorLevel, s3DErrors + QLatin1Char(' ') + kvsContactSupport);
  TkvPolRoomTable* rooms = map->GetRooms();
  if (rooms->GetCount() == 0) AddError(ErrorLevel, sNoRooms);
  rooms->InvalidateGroups(false);
  if (rooms->GetGroupCount() > 1) AddError(WarningLevel, sUnlinkedRooms);
  if (map->GetPlots()->GetCount() == 0) AddError(ErrorLevel, sNoPlots);
  if (!SkipTimeChecks) CheckVentilationTimes();
  const TkvPolModelParams* params = Model()->GetParams();
  for (const QString& text : ParamNumberFaults(params)) AddError(ErrorLevel, text);
  for (const QString& text : GridStepFaults(params)) AddError(WarningLevel, text);
  // A plane without a room is reported on the plane itself; a missing plane has no item to report
  // on.
  if (TkvPolFirePlane* plane = map->GetFirePlane()) {
    if (!plane->GetRoom()) AddItemError(ErrorLevel, plane, sPlaneNoRoom);
  } else {
    AddError(ErrorLevel, sNoPlane);
  }
}

// Checks one time per ventilation kind. With at least one detector the delay counts and must not
// be below 0; without detectors the switch-on time counts and must be at least 0.1. Example:
// supply ventilation with a switch-on time of 0.05 and a delay of 0 is an error without detectors
// and passes with one, because the switch-on time is then not looked at.
void TkvPolModelValidator::CheckVentilationTimes() {
  using namespace kv_polvalidator_impl;
  TkvPolModel* model = Model();
  TkvPolMap* map = model->GetMap();
  TkvPolModelParams* params = model->GetParams();
  const bool detectors = map->GetSensors()->GetCount() > 0;
  for (const TVentKind& kind : VentKinds) {
    // A kind that the drawing lacks is skipped, so a bad time left in its parameters blocks
    // nothing.
    if (!KvPolHasVentilationOfType(map->GetVentilation(), kind.ID)) continue;
    const QString word = QString::fromUtf8(kind.Word);
    if (detectors) {
      if (Below(params->*kind.Delay, 0)) AddError(ErrorLevel, Format(sBadDelay, {word}));
    } else if (Below(params->*kind.SwitchOn, MinSwitchOnTime)) {
      AddError(ErrorLevel, Format(sBadSwitchOn, {word}));
    }
  }
}

// ---------------------------------------------------------------- TkvPolRoomValidator

TkvPolRoomValidator::TkvPolRoomValidator(QObject* owner) : TkvPolCustomValidator(owner) {
  SetItemFormat(kv_polvalidator_impl::sRoomItem);
}

void TkvPolRoomValidator::DoValidate() {
  TkvPolRoomTable* rooms = Model()->GetMap()->GetRooms();
  // Having no rooms is already an error of the model's validator, so it is not repeated here.
  if (rooms->GetCount() == 0) return;
  CheckNames(rooms, true, true);
  ValidateItems(rooms);
  // a single room needs no way into another
  if (rooms->GetCount() < 2) return;
  for (int i = 0; i < rooms->GetCount(); ++i) {
    auto* room = dynamic_cast<TkvPolRoom*>(rooms->GetItem(i));
    // An opening can name a room as its first or its second, so the warning needs both lists to be
    // empty.
    if (room && room->GetFirstRoomOpenings().empty() && room->GetSecondRoomOpenings().empty())
      AddItemError(WarningLevel, room, kv_polvalidator_impl::sRoomNoOpenings);
  }
}

// Accepts the closed range from 0.25 to 100: a height of 0.25 passes, 0.2 and 100.5 are errors.
// Items of another class are passed over.
void TkvPolRoomValidator::ValidateItem(TkvDBItem* item) {
  using namespace kv_polvalidator_impl;
  auto* room = dynamic_cast<TkvPolRoom*>(item);
  if (!room) return;
  // written so that NaN breaks it too
  if (!(room->GetHeight() >= MinRoomHeight && room->GetHeight() <= MaxRoomHeight))
    AddItemError(ErrorLevel, room, sRoomHeight);
}

// ---------------------------------------------------------------- TkvPolEmbrasureValidator

TkvPolEmbrasureValidator::TkvPolEmbrasureValidator(QObject* owner) : TkvPolCustomValidator(owner) {
  SetItemFormat(kv_polvalidator_impl::sEmbrasureItem);
}

void TkvPolEmbrasureValidator::DoValidate() {
  TkvPolEmbrasureTable* openings = Model()->GetMap()->GetOpenings();
  if (openings->GetCount() == 0) return;
  CheckNames(openings, true, true);
  ValidateItems(openings);
}

// An opening that is always open is checked for its rooms only. Of the others, a window is judged
// by its opening temperature and the rest by their closing time, then both by the place of their
// symbol.
void TkvPolEmbrasureValidator::ValidateItem(TkvDBItem* item) {
  using namespace kv_polvalidator_impl;
  auto* opening = dynamic_cast<TkvPolEmbrasure*>(item);
  if (!opening) return;
  TkvPolModelParams* params = Model()->GetParams();
  // One linked room is enough; the error needs both sides empty.
  if (!opening->GetFirstRoom() && !opening->GetSecondRoom()) AddItemError(ErrorLevel, opening, sOpeningNoRoom);
  const bool closable = !opening->GetAlwaysOpen();
  if (closable && !opening->GetWindow()) {
    // The two findings below are warnings and exclude each other. With a maximum time of 600 s, a
    // closing time of 0 gives the zero message, 600 the late one and 599 none. A negative time or
    // NaN also falls under the zero message.
    const double closeTime = opening->GetCloseTime();
    if (!(closeTime > 0))
      AddItemError(WarningLevel, opening, sZeroCloseTime);
    // without a maximum time there is nothing to close too late for
    else if (!params->max_calc_time_second.IsNull() && double(params->max_calc_time_second.Value()) <= closeTime)
      AddItemError(WarningLevel, opening, sLateCloseTime);
  }
  if (closable && opening->GetWindow()) {
    const kvTemperature& opens = opening->GetOpeningTemperature();
    const kvTemperatureC& initial = params->begin_temperature_internal;
    if (!(opens.Value() > initial.Value()))
      AddItemError(ErrorLevel, opening,
                   Format(sWindowTemperature, {kvTemperature::ToCelsius(opens).Value(),
                                               kvTemperature::ToCelsius(initial).Value()}));
  }
  // An opening without a door symbol passes. Glass and doors go through the same test, and only
  // the message depends on the kind.
  if (closable)
    if (TkvPolEmbrasureDoor* door = opening->GetDoorSymbol(); door && door->MissesOpening())
      AddItemError(ErrorLevel, opening, opening->GetWindow() ? sGlassOutside : sDoorOutside);
}

// ---------------------------------------------------------------- TkvPolPlotValidator

TkvPolPlotValidator::TkvPolPlotValidator(QObject* owner) : TkvPolCustomValidator(owner) {
  SetItemFormat(kv_polvalidator_impl::sPlotItem);
}

void TkvPolPlotValidator::DoValidate() {
  TkvPolPlotTable* plots = Model()->GetMap()->GetPlots();
  // The model's validator reports a missing section as an error, so an empty table is left without
  // a message.
  if (plots->GetCount() == 0) return;
  CheckNames(plots, true, true);
  ValidateItems(plots);
}

void TkvPolPlotValidator::ValidateItem(TkvDBItem* item) {
  if (auto* plot = dynamic_cast<TkvPolPlot*>(item); plot && !plot->GetRoom())
    AddItemError(ErrorLevel, plot, kv_polvalidator_impl::sPlotNoRoom);
}

// ---------------------------------------------------------------- TkvPolVentilationValidator

TkvPolVentilationValidator::TkvPolVentilationValidator(QObject* owner) : TkvPolCustomValidator(owner) {
  SetItemFormat(kv_polvalidator_impl::sVentilationItem);
}

void TkvPolVentilationValidator::DoValidate() {
  TkvPolVentilationTable* ventilations = Model()->GetMap()->GetVentilation();
  if (ventilations->GetCount() == 0) return;
  CheckNames(ventilations, true, true);
  ValidateItems(ventilations);
}

double TkvPolVentilationValidator::AirSpeed(TkvDBItem* item) const {
  auto* vent = dynamic_cast<TkvPolVentilation*>(item);
  TkvPolModel* model = Model();
  // The method is public, so it checks the item and the model itself; the 0 stays below both
  // limits.
  if (!vent || !model) return 0;
  double flow = vent->GetConsumption();
  if (vent->GetOldConsumptionUnit()) {
    const TkvPolModelParams* params = model->GetParams();
    const double density = KvPolAirDensity(params->begin_pressure_internal,
                                           kvTemperature::ToKelvin(params->begin_temperature_internal).Value());
    // A pressure of 0 or a temperature of 0 K gives no density; the flow then becomes 0 instead of
    // a division by zero.
    flow = density == 0 ? 0.0 : flow / density;
  }
  const double area = vent->GetOpeningArea();
  // Without an area there is no speed to judge, so this returns 0 and ValidateItem adds no speed
  // message.
  return area == 0 ? 0.0 : flow / area;
}

void TkvPolVentilationValidator::ValidateItem(TkvDBItem* item) {
  using namespace kv_polvalidator_impl;
  auto* vent = dynamic_cast<TkvPolVentilation*>(item);
  if (!vent) return;
  if (!vent->GetTypeRow()) AddItemError(ErrorLevel, vent, sBadVentType);
  if (!vent->GetRoom()) AddItemError(ErrorLevel, vent, sVentNoRoom);
  const double speed = AirSpeed(vent);
  // The negated test sends NaN to the error as well. Speeds above 5.4 and up to 100 inclusive give
  // the warning, so at most one of the two messages appears.
  if (!(speed <= MaxAirSpeed))
    AddItemError(ErrorLevel, vent, sImpossibleFlow);
  else if (speed > WarnAirSpeed)
    AddItemError(WarningLevel, vent, sFastFlow);
}

/*
 * Checks the rescue model with three validators: the root asks whether there are plots and paths
 * at all, and its two children look at the items of each table. The children hold no model of
 * their own but climb to the root whenever they need it, so setting another model on the root is
 * enough to redirect all three. An empty table is reported by the root alone. Numeric faults are
 * raised at a higher level than the other messages added here.
 */
#include "models/evacuation/rescue/kv_etsvalidator.h"

#include <initializer_list>

#include "models/common/kv_modelcheck.h"

#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "platform/sysutils.h"

namespace kv_etsvalidator_impl {

const QString RootTitle = QStringLiteral("Модель спасения немобильных людей");
const QString PlotsTitle = QStringLiteral("Участки начала спасения");
const QString PlotsItem = QStringLiteral("Участок начала спасения '%s'");
const QString PathsTitle = QStringLiteral("Пути спасения немобильных людей");
const QString PathsItem = QStringLiteral("Путь спасения '%s'");

const QString NoModel = QStringLiteral("Не указана модель спасения");
const QString NoPlots = QStringLiteral("Нет участков начала спасения");
const QString NoPaths = QStringLiteral("Нет путей эвакуации");
const QString PlotNoPath = QStringLiteral("Участок начала спасения не связан с путём спасения");
const QString PlotNoPeople = QStringLiteral("На участке начала спасения отсутствуют немобильные люди");
// the leading "Н" is the program's own text
const QString PlotOddStaff = QStringLiteral("НКоличество персонала должно быть кратно двум");
const QString PlotNoStaff = QStringLiteral("На участке начала спасения отсутствует персонал");
// One above ErrorLevel, so that a bad number stops a save and not only a start.
constexpr int NumberErrorLevel = 4;
const QString PathUnreached = QStringLiteral("Путь спасения немобильных людей не связан с участком начала спасения");

// Climbs from the validator itself through its parents and passes over a root that has no model.
// It throws when none is found, so callers use the result without a null check.
TkvEtsModel* ModelOf(const TkvCalcValidator* validator) {
  for (const TkvCalcValidator* v = validator; v; v = v->Parent())
    if (auto* root = qobject_cast<const TkvEtsValidator*>(v))
      if (root->Model())
        return root->Model();
  throw Exception(NoModel);
}

// An item error whose source is the caption with the item's own name, empty or not.
void AddItemMessage(TkvCalcValidator* validator, TkvDBItem* item, const QString& text) {
  validator->AddNamedItemError(TkvEtsValidator::ErrorLevel, item, text, item->GetName());
}

// A value that is no number (from a file, a paste or the server) would be computed and
// saved with: it blocks the save, named by the caption of its edit.
void AddNumberFaults(TkvCalcValidator* validator, TkvDBItem* item, std::initializer_list<TkvCaptionedNumber> values) {
  // Each faulty value gives its own message, so an item with two bad numbers is listed twice.
  for (const QString& text : kv_number_faults(values))
    validator->AddNamedItemError(NumberErrorLevel, item, text, item->GetName());
}

}  // namespace kv_etsvalidator_impl


TkvEtsValidator::TkvEtsValidator(QObject* owner) : TkvCalcValidator(owner) {
  // An owner that is null or no rescue model leaves this null; SetModel must then be called before
  // validating.
  FModel = qobject_cast<TkvEtsModel*>(owner);
  SetSectionText(kv_etsvalidator_impl::RootTitle);
  // The children are handed over to this validator as their owner, so no pointer is kept here.
  new TkvEtsValidatorPlots(this);
  new TkvEtsValidatorPaths(this);
}

// Has to come before DoValidate, which uses the model without checking it.
void TkvEtsValidator::CheckCalculation() {
  if (!FModel)
    throw Exception(kv_etsvalidator_impl::NoModel);
}

void TkvEtsValidator::DoValidate() {
  // The two tests are independent: an empty model gives both messages.
  if (FModel->Plots()->GetCount() == 0)
    AddError(ErrorLevel, kv_etsvalidator_impl::NoPlots);
  if (FModel->Paths()->GetCount() == 0)
    AddError(ErrorLevel, kv_etsvalidator_impl::NoPaths);
}

TkvEtsValidatorPlots::TkvEtsValidatorPlots(QObject* owner) : TkvCalcValidator(owner) {
  SetSectionText(kv_etsvalidator_impl::PlotsTitle);
  SetItemFormat(kv_etsvalidator_impl::PlotsItem);
}

// Called only for its exception when no model is found; the result is not needed.
void TkvEtsValidatorPlots::CheckCalculation() { kv_etsvalidator_impl::ModelOf(this); }

void TkvEtsValidatorPlots::DoValidate() {
  TkvEtsPlotTable* plots = kv_etsvalidator_impl::ModelOf(this)->Plots();
  // The root has already reported the missing plots, so nothing is added a second time.
  if (plots->GetCount() == 0)
    return;
  CheckNames(plots, true, true);
  ValidateItems(plots);
}

// The checks do not stop at the first fault, so one plot can collect several messages. Items of
// another type are passed over.
void TkvEtsValidatorPlots::ValidateItem(TkvDBItem* item) {
  auto* plot = dynamic_cast<TkvEtsPlot*>(item);
  if (!plot)
    return;
  if (!plot->GetPath())
    kv_etsvalidator_impl::AddItemMessage(this, plot, kv_etsvalidator_impl::PlotNoPath);
  if (plot->GetPeoples()->GetCount() == 0)
    kv_etsvalidator_impl::AddItemMessage(this, plot, kv_etsvalidator_impl::PlotNoPeople);
  const int staff = plot->GetStaff()->GetCount();
  // Zero is even and so falls through to the second test: 3 staff give the odd-number message, 0
  // the no-staff message, and 2 or 4 none.
  if (staff % 2 != 0)
    kv_etsvalidator_impl::AddItemMessage(this, plot, kv_etsvalidator_impl::PlotOddStaff);
  else if (staff == 0)
    kv_etsvalidator_impl::AddItemMessage(this, plot, kv_etsvalidator_impl::PlotNoStaff);
  kv_etsvalidator_impl::AddNumberFaults(
      this, plot,
      {{plot->GetTimeLaying().Value(), "Время укладывания человека на носилки (t_1), мин"},
       {plot->GetTimeShifting().Value(),
        "Время перекладывания человека с носилок на подготовленную поверхность (t_2), мин"}});
}

TkvEtsValidatorPaths::TkvEtsValidatorPaths(QObject* owner) : TkvCalcValidator(owner) {
  SetSectionText(kv_etsvalidator_impl::PathsTitle);
  SetItemFormat(kv_etsvalidator_impl::PathsItem);
}

void TkvEtsValidatorPaths::CheckCalculation() { kv_etsvalidator_impl::ModelOf(this); }

void TkvEtsValidatorPaths::DoValidate() {
  TkvEtsPathTable* paths = kv_etsvalidator_impl::ModelOf(this)->Paths();
  // As with the plots, an empty table is left to the root's message.
  if (paths->GetCount() == 0)
    return;
  CheckNames(paths, true, true);
  ValidateItems(paths);
}

void TkvEtsValidatorPaths::ValidateItem(TkvDBItem* item) {
  auto* path = dynamic_cast<TkvEtsPath*>(item);
  if (!path)
    return;
  // This asks the path itself, which may be reached from a plot directly or by way of another
  // path.
  if (!path->IsReachable())
    kv_etsvalidator_impl::AddItemMessage(this, path, kv_etsvalidator_impl::PathUnreached);
  // Affects only the caption of the length, so that the message names the edit as the user sees
  // it. The stair height is checked for both kinds of path.
  const bool stair = path->IsStair();
  kv_etsvalidator_impl::AddNumberFaults(
      this, path,
      {{path->GetLength(), stair ? "Длинна лестничного марша (L), м" : "Длинна (L), м"},
       {path->GetLadderHeight().Value(), "Высота лестничного марша (H), м"},
       {path->GetSpeedWithPeople().Value(), "Скорость с человеком (Vc), м/мин"},
       {path->GetSpeedWithoutPeople().Value(), "Скорость без человека (V), м/мин"}});
}

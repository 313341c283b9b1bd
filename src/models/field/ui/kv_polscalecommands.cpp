/*
 * Moves or scales a drawing one object at a time, and changes one of three element scales in the
 * drawing's settings. Completing the zero point or scale command builds an action, hands it the
 * offset or factor and runs it over the drawing: DoCanExecute filters by floor, DoExecute changes
 * the current object. The drawing is held by weak reference, so code that needs it fetches it anew
 * and raises when there is none.
 */
#include "models/field/ui/kv_polscalecommands.h"

#include "models/field/drawing/kv_polmap.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "platform/sysutils.h"

const char* const KvPolErrCommandNoMap = "Команда не связана с чертежом.";

namespace {

[[noreturn]] void PolScaleRaiseNoMap() { throw Exception(QString::fromUtf8(KvPolErrCommandNoMap)); }

// The unchecked cast holds because the FDrawing references are filled only from TkvPolMap
// pointers; null stays null.
TkvPolMap* PolScaleMapOf(const TkvWeakRef<TkvGraphicObject>& ref) { return static_cast<TkvPolMap*>(ref.Get()); }

}  // namespace

// ---------------------------------------------------------------- actions

TkvPolCustomLayerAction::TkvPolCustomLayerAction(TkvPolMap* drawing) : FDrawing(drawing) {}

TkvPolMap* TkvPolCustomLayerAction::GetDrawing() const { return PolScaleMapOf(FDrawing); }

void TkvPolCustomLayerAction::SetDrawing(TkvPolMap* drawing) { FDrawing = drawing; }

void TkvPolCustomLayerAction::DoCanExecute(bool& canExecute) {
  // A refusal by the base is final; the floor test below can only narrow its answer.
  TkvgAction::DoCanExecute(canExecute);
  TkvGraphicObject* object = GetCurrent();
  TkvPolMap* drawing = GetDrawing();
  // layers and the like have no points: the walk goes through them
  if (!canExecute || !FCurrentFloorOnly || !object || !object->HasPoints()) return;
  if (drawing && object == static_cast<TkvGraphicObject*>(drawing)) return;
  // Raised only once a floor test is really needed, so a walk over all floors, or over objects
  // without points, gets by with no drawing set.
  if (!drawing) PolScaleRaiseNoMap();
  canExecute = drawing->IsOnCurrentFloor(object, false);
}

bool TkvPolSetZeroPointAction::DoExecute() {
  TkvGraphicObject* object = GetCurrent();
  if (!object || !object->HasOption(goMovable)) return false;
  // The false leaves the children out. Moved here as well as on their own visit, a child would
  // shift twice: an offset of 5 would become 10.
  object->Move(Offset, false);
  return true;
}

bool TkvPolScaleAction::DoExecute() {
  TkvGraphicObject* object = GetCurrent();
  if (!object || !object->HasOption(goScalable)) return false;
  object->Scale(Factor, false);
  return true;
}

// ---------------------------------------------------------------- TkvPolCommandSetZeroPoint

TkvPolCommandSetZeroPoint::TkvPolCommandSetZeroPoint(TkvSceneWindow* window) : TkvCommandSetZeroPoint(window) {}

TkvPolMap* TkvPolCommandSetZeroPoint::GetDrawing() const { return PolScaleMapOf(FDrawing); }

void TkvPolCommandSetZeroPoint::SetDrawing(TkvPolMap* drawing) { FDrawing = drawing; }

void TkvPolCommandSetZeroPoint::DoComplete() {
  TkvPolMap* drawing = GetDrawing();
  if (!drawing) PolScaleRaiseNoMap();
  // The action keeps its default of the current floor only, as this command has no switch for it.
  TkvPolSetZeroPointAction action(drawing);
  action.Offset = GetOffset();
  action.Execute(drawing, true);
  // the base would move the whole target
  TkvGraphicCommand::DoComplete();
}

// ---------------------------------------------------------------- TkvPolCommandScaleGraphic

TkvPolCommandScaleGraphic::TkvPolCommandScaleGraphic(TkvSceneWindow* window) : TkvCommandScaleGraphic(window) {}

TkvPolMap* TkvPolCommandScaleGraphic::GetDrawing() const { return PolScaleMapOf(FDrawing); }

void TkvPolCommandScaleGraphic::SetDrawing(TkvPolMap* drawing) { FDrawing = drawing; }

void TkvPolCommandScaleGraphic::DoComplete() {
  TkvPolMap* drawing = GetDrawing();
  if (!drawing) PolScaleRaiseNoMap();
  TkvPolScaleAction action(drawing);
  action.Factor = GetFactor();
  // Passes on the caller's choice; with false the floor test is skipped and objects on other
  // floors are scaled too.
  action.SetCurrentFloorOnly(FCurrentFloorOnly);
  action.Execute(drawing, true);
  TkvGraphicCommand::DoComplete();
}

// ---------------------------------------------------------------- TkvPolCommandScaleElement

TkvPolCommandScaleElement::TkvPolCommandScaleElement(TkvPolMap* drawing, TMode mode) : FDrawing(drawing), FMode(mode) {
  LiveApply = true;
  // Settings() reads FDrawing, which the initialiser list has already set.
  const TkvPmsScale& scales = Settings()->Scales();
  // The start value must come from the same scale that ApplyScale writes, or a cancel would put
  // back a wrong one; a new mode needs a case in both switches.
  switch (FMode) {
    case smHatching: InitialScale = scales.GetHatching(); break;
    case smFirePoint: InitialScale = scales.GetFirePoint(); break;
    case smVentilation: InitialScale = scales.GetVentilation(); break;
  }
}

TkvPolMap* TkvPolCommandScaleElement::GetDrawing() const { return PolScaleMapOf(FDrawing); }

TkvPolMapSettings* TkvPolCommandScaleElement::Settings() const {
  TkvPolMap* drawing = GetDrawing();
  if (!drawing) PolScaleRaiseNoMap();
  // The cast yields null both for missing settings and for settings of another class, so one
  // exception covers the two.
  auto* settings = dynamic_cast<TkvPolMapSettings*>(drawing->GetSettings());
  if (!settings) throw Exception(QStringLiteral("Чертёж полевой модели не имеет настроек отображения."));
  return settings;
}

void TkvPolCommandScaleElement::ApplyScale(double factor) {
  TkvPmsScale& scales = Settings()->Scales();
  switch (FMode) {
    case smHatching: scales.SetHatching(factor); break;
    case smFirePoint: scales.SetFirePoint(factor); break;
    case smVentilation: scales.SetVentilation(factor); break;
  }
  TkvScaleElementCommand::ApplyScale(factor);
}

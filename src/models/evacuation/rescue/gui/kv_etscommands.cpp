/*
 * Turns clicks and moves of the mouse into plots and paths of the rescue model. The base command
 * checks the model and layer id and puts items under the target graphic; the path command draws a
 * chain through the current path; the plot command collects four corners, then hands its mouse
 * events to the path command for the rest of its life. The item being drawn is stored in the model
 * from the first click and reshaped by each move, so the destructors have to remove a half-drawn
 * one. Everything goes through weak references that LiveItem reads and clears.
 */
#include "models/evacuation/rescue/gui/kv_etscommands.h"

#include "core/kv_exception.h"
#include "core/kv_log.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/rescue/kv_etsgraphics.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"

#include <QApplication>

// Kept as plain UTF-8 bytes, so whoever raises them has to decode them with QString::fromUtf8, as
// CheckReady does.
const char* const KvEtsCmdErrNoModel = "Для команды не установлен объект модели спасения.";
const char* const KvEtsCmdErrNoLayer = "Для команды не установлен идентификатор слоя.";

namespace kv_etscommands_impl {

const QString PromptFirst = QStringLiteral("Укажите первую точку");
const QString PromptNext = QStringLiteral("Укажите следующую точку");

// The item behind a graphic the command drew; a graphic gone, or an item deleted (kept
// for undo or freed), is forgotten.
template <class T>
T* LiveItem(TkvWeakRef<TkvGraphicObject>& ref) {
  // A cast of a null pointer gives null, so a graphic that went needs no test of its own and falls
  // through to the reset.
  auto* line = dynamic_cast<TkvDBPolyLine*>(ref.Get());
  auto* item = line ? dynamic_cast<T*>(line->GetDBGItem()) : nullptr;
  if (item && !item->HasState(TkvDBItem::isDeleting) && !item->HasState(TkvDBItem::isDeleted)) return item;
  // Cleared on reading, which is why the const getters need mutable references. The caller then
  // sees no current item and starts a new one.
  ref.Reset();
  return nullptr;
}

// The index must exist: callers test the point count first or rely on a path having its two ends.
TPoint3 VertexOf(TkvEtsCustomPlot* item, int index) { return item->GetPoints()->GetItem(index)->GetPoint(); }

// A destructor must not raise: what cannot be deleted stays and is logged.
template <class F>
void Quietly(F&& body) {
  // Handles std::exception and its descendants; the body must throw nothing else.
  try {
    body();
  } catch (const std::exception& e) {
    KvLog()->WriteFmt(QStringLiteral("TkvEtsCmdAddSalvationPath: %s"), {ExceptionMessage(e)});
  }
}

}  // namespace kv_etscommands_impl

using namespace kv_etscommands_impl;

// ---------------------------------------------------------------- TkvEtsCustomCommand

TkvEtsCustomCommand::TkvEtsCustomCommand(TkvSceneWindow* window) : TkvGraphicCommand(window) {
  UseCursorSnap = true;
}

void TkvEtsCustomCommand::CheckReady() const {
  if (!FModel) throw Exception(QString::fromUtf8(KvEtsCmdErrNoModel));
  if (FLayerID.isEmpty()) throw Exception(QString::fromUtf8(KvEtsCmdErrNoLayer));
}

void TkvEtsCustomCommand::GetTarget(TkvGraphicObject*& target, QString& layerID) const {
  // The command's own target and layer are filled in first, so a callback that changes neither, or
  // no callback, leaves usable values.
  target = GetParentGraphic();
  layerID = FLayerID;
  if (OnFloorInfo) OnFloorInfo(target, layerID);
}

void TkvEtsCustomCommand::PlaceOnTarget(TkvEtsCustomPlot* item) const {
  // Asked anew for each placement: the mouse moves call this too, so an item being drawn follows
  // the floor under the cursor.
  TkvGraphicObject* target = nullptr;
  QString layerID;
  GetTarget(target, layerID);
  item->SetLayerID(layerID);
  item->SetGraphicParent(target);
  // The graphic is moved only if it does not hang under the target already, so repeated moves over
  // one floor cause no reparenting here.
  if (TkvGraphicObject* graphic = item->GetGraphic(); graphic && graphic->GetParent() != target)
    graphic->SetParent(target);
}

void TkvEtsCustomCommand::Beep() { QApplication::beep(); }

// ---------------------------------------------------------------- TkvEtsCmdAddSalvationPath

TkvEtsCmdAddSalvationPath::TkvEtsCmdAddSalvationPath(TkvSceneWindow* window) : TkvEtsCustomCommand(window) {
  SetPrompt(PromptFirst);
}

TkvEtsCmdAddSalvationPath::~TkvEtsCmdAddSalvationPath() {
  if (TkvEtsPath* path = GetCurrentPath()) Quietly([path] { DeleteUnfinished(path); });
}

TkvEtsPath* TkvEtsCmdAddSalvationPath::GetCurrentPath() const {
  return LiveItem<TkvEtsPath>(FPath);
}

// The graphic is held, not the path, so that LiveItem can find out later whether the row was
// deleted. A null path empties the reference.
void TkvEtsCmdAddSalvationPath::SetCurrentPath(TkvEtsPath* path) { FPath = path ? path->GetGraphic() : nullptr; }

void TkvEtsCmdAddSalvationPath::DeleteUnfinished(TkvEtsCustomPlot* item) {
  if (auto* path = dynamic_cast<TkvEtsPath*>(item)) {
    // The loop runs over its own copy of the list, so clearing the links cannot shift it underway.
    const std::vector<TkvEtsPath*> before = path->InPaths();
    for (TkvEtsPath* in : before) in->SetNextPath(nullptr);
    path->SetPlot(nullptr);
  }
  // the next item drawn takes the number this one never showed as the user's
  TkvEtePlotTable* table = item->GetPlotTable();
  // Table and number are read before the deletion, as the item must not be touched after it. An
  // item without a table returns no number.
  const int number = item->GetNumber();
  item->Delete(false);
  if (table) table->ReturnNumber(number);
}

TkvEtsPath* TkvEtsCmdAddSalvationPath::CreatePath(const TPoint3& start, const TPoint3& end) {
  // Both checks come before AddItem, so a command that is not ready raises without leaving a stray
  // row in the model.
  CheckReady();
  CheckParentGraphic();
  auto* path = static_cast<TkvEtsPath*>(GetModel()->Paths()->AddItem());
  TkvPoints* points = path->GetPoints();
  // A new path is expected to bring its two points with it, 0 the start and 1 the end; they are
  // only moved here.
  points->GetItem(0)->SetPoint(start);
  points->GetItem(1)->SetPoint(end);
  PlaceOnTarget(path);
  return path;
}

TkvEtsPlot* TkvEtsCmdAddSalvationPath::CreatePlot(const TPoint3& first, int shape) {
  CheckReady();
  CheckParentGraphic();
  auto* plot = static_cast<TkvEtsPlot*>(GetModel()->Plots()->AddItem());
  TkvGraphicObject* graphic = plot->GetGraphic();
  KvInUpdate(*graphic, [&] {
    TkvPoints* points = graphic->GetPoints();
    // The points all start in one place and are spread by the mouse moves. DoMouseDown of the plot
    // command reads its progress from this count, so a new plot may hold no others.
    const int count = shape == TkvEtsAddPlotCommand::ShapeRectangle ? 4 : 2;
    for (int i = 0; i < count; ++i) points->AddPoint(first);
  });
  PlaceOnTarget(plot);
  return plot;
}

void TkvEtsCmdAddSalvationPath::PathMouseDown(const TPoint3& point) {
  TkvEtsPath* finished = GetCurrentPath();
  if (finished) {
    // The end is set from the click itself, as no move need have come before it. With the start at
    // (0,0,0), a click at (0.005,0,0) is 0.005 long, below 0.01, and is refused while the path
    // stays current; a click at (3,4,0) is 5 long and finishes it.
    finished->GetPoints()->GetItem(1)->SetPoint(point);
    if (VertexOf(finished, 0).DistanceTo(VertexOf(finished, 1)) < MinPathLength) {
      Beep();
      return;
    }
  }
  SetPrompt(PromptNext);
  TkvEtsPath* path = CreatePath(point, point);
  SetCurrentPath(path);
  // Linked last: if creating the new path raises, the finished one is still current and has no
  // link to a path that was never made.
  if (finished) finished->SetNextPath(path);
}

void TkvEtsCmdAddSalvationPath::PathMouseMove(const TPoint3& point) {
  TkvEtsPath* path = GetCurrentPath();
  if (!path) return;
  PlaceOnTarget(path);
  path->GetPoints()->GetItem(1)->SetPoint(point);
}

void TkvEtsCmdAddSalvationPath::DoMouseDown(TkvSceneWindow*, TMouseButton button, TShiftState, const QPoint&,
                                            const TPoint3& scenePoint) {
  if (button == mbLeft) PathMouseDown(scenePoint);
}

void TkvEtsCmdAddSalvationPath::DoMouseMove(TkvSceneWindow*, TShiftState, const QPoint&, const TPoint3& scenePoint) {
  PathMouseMove(scenePoint);
}

// ---------------------------------------------------------------- TkvEtsAddPlotCommand

TkvEtsAddPlotCommand::TkvEtsAddPlotCommand(TkvSceneWindow* window, int shape)
    : TkvEtsCmdAddSalvationPath(window), FShape(shape) {}

TkvEtsAddPlotCommand::~TkvEtsAddPlotCommand() {
  if (TkvEtsPlot* plot = GetCurrentPlot()) Quietly([plot] { DeleteUnfinished(plot); });
}

TkvEtsPlot* TkvEtsAddPlotCommand::GetCurrentPlot() const {
  return LiveItem<TkvEtsPlot>(FPlot);
}

void TkvEtsAddPlotCommand::DoMouseDown(TkvSceneWindow* window, TMouseButton button, TShiftState shift,
                                       const QPoint& windowPoint, const TPoint3& scenePoint) {
  // Once the plot is finished, clicks and moves belong to the path chain.
  if (!FPlotPhase) {
    TkvEtsCmdAddSalvationPath::DoMouseDown(window, button, shift, windowPoint, scenePoint);
    return;
  }
  if (button != mbLeft) return;
  TkvEtsPlot* plot = GetCurrentPlot();
  if (!plot) {
    FPlot = CreatePlot(scenePoint, FShape)->GetGraphic();
    SetPrompt(PromptNext);
    return;
  }
  TkvPoints* points = plot->GetPoints();
  const int count = points->GetCount();
  // The last vertex stands where the latest move left it; the click does not move it.
  if (count >= 2 && VertexOf(plot, count - 2).DistanceTo(VertexOf(plot, count - 1)) < MinPlotSide) {
    Beep();
    return;
  }
  // A free plot goes through 2, 3 and 4 points on the first three clicks, and the fourth click
  // finishes it. A rectangle has 4 from the start, so its second click does.
  if (count < 4)
    points->AddPoint(scenePoint);
  else
    FinishPlot(plot, scenePoint);
}

void TkvEtsAddPlotCommand::FinishPlot(TkvEtsPlot* plot, const TPoint3& point) {
  // Phase and reference change first: from here on the destructor no longer treats the plot as
  // unfinished.
  FPlotPhase = false;
  FPlot.Reset();
  TkvBounds bounds;
  // Without four points and valid bounds there is no centre to start a path from, so the plot is
  // removed and the command ends; no member is used after Delete().
  if (plot->GetPoints()->GetCount() != 4 || !plot->GetPoints()->GetBounds(bounds)) {
    DeleteUnfinished(plot);
    Delete();
    return;
  }
  // Middle of the bounding box: corners (0,0,0) and (4,2,0) give (2,1,0), where the first path
  // starts.
  const TPoint3 centre = (bounds.Min + bounds.Max) * 0.5;
  TkvEtsPath* path = CreatePath(centre, point);
  SetCurrentPath(path);
  path->SetPlot(plot);
}

void TkvEtsAddPlotCommand::DoMouseMove(TkvSceneWindow* window, TShiftState shift, const QPoint& windowPoint,
                                       const TPoint3& scenePoint) {
  if (!FPlotPhase) {
    TkvEtsCmdAddSalvationPath::DoMouseMove(window, shift, windowPoint, scenePoint);
    return;
  }
  TkvEtsPlot* plot = GetCurrentPlot();
  if (!plot) return;
  TkvGraphicObject* graphic = plot->GetGraphic();
  KvInUpdate(*graphic, [&] {
    TkvPoints* points = graphic->GetPoints();
    if (FShape == ShapeRectangle && points->GetCount() == 4) {
      // Corner 0 is the fixed one and keeps its X and Y. From (0,0) with the cursor at (4,2) the
      // corners become (0,0), (4,0), (4,2) and (0,2). All take the cursor's Z, so the rectangle
      // stays level when the cursor passes to another height.
      const TPoint3 first = points->GetItem(0)->GetPoint();
      const double z = scenePoint.Z;
      points->GetItem(0)->SetXYZ(first.X, first.Y, z);
      points->GetItem(1)->SetXYZ(scenePoint.X, first.Y, z);
      points->GetItem(2)->SetXYZ(scenePoint.X, scenePoint.Y, z);
      points->GetItem(3)->SetXYZ(first.X, scenePoint.Y, z);
    } else if (points->GetCount() > 0) {
      // In a free plot only the newest vertex follows the cursor; the earlier ones stay where they
      // were clicked.
      points->GetLast()->SetPoint(scenePoint);
    }
  });
  PlaceOnTarget(plot);
}

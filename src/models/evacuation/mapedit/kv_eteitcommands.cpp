/*
 * Shared groundwork for the map editor's commands: it holds plots weakly through their outlines,
 * turns a click into a plot, and picks, draws and stores a plot's exit edge. The exit edge lives
 * in FFacet and FDirectionPoint, which FindFacetByDirection fills, DrawFacet and DrawDirection
 * show, and ApplyDirection writes to the plot. FFacet holds bare indexes into whatever GetPoints
 * returns, so both must refer to the same outline. Editor has to be set before CheckEditor or
 * GetMap is called, or they raise.
 */
#include "models/evacuation/mapedit/kv_eteitcommands.h"

#include "core/kv_classfactory.h"
#include "core/kv_exception.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "ui/kv_msgbox.h"

const char* const KvEteItCmdErrNoEditor = "Для команды не задан редактор карты";
const char* const KvEteItCmdErrNoMap = "Редактор карты не связан с картой.";
const char* const KvEteItCmdErrNoMapSet = "Для команды не установлена карта";
const char* const KvEteItCmdErrNoMarkerKind = "Для команды не указан тип маркера.";

T_kv_EteIt_Map* AsEteItMap(TkvGraphicObject* object) { return CheckObjectClass<T_kv_EteIt_Map>(object); }

T_kv_EteItPlot* AsEteItPlot(TkvDBItem* object) { return CheckObjectClass<T_kv_EteItPlot>(object); }

// ---------------------------------------------------------------- TkvEteItPlotRef

T_kv_Plot* TkvEteItPlotRef::Get() const {
  // The plot is reached anew from the outline on each call, so no plot pointer is stored that
  // could outlive its object.
  auto* line = dynamic_cast<TEtePolyLine*>(FGraphic.Get());
  auto* plot = line ? dynamic_cast<T_kv_Plot*>(line->GetItem()) : nullptr;
  if (plot && !plot->IsDestroyedOrDeleted()) return plot;
  // Dropping the reference here makes later calls return null at once; FGraphic is mutable so that
  // this const getter can do it.
  FGraphic.Reset();
  return nullptr;
}

// Null has two meanings here: no living plot, or a living plot of another class.
T_kv_EteItPlot* TkvEteItPlotRef::GetEteIt() const { return dynamic_cast<T_kv_EteItPlot*>(Get()); }

void TkvEteItPlotRef::Set(T_kv_Plot* plot) {
  // a plot without an outline cannot be watched: it is not held at all
  FGraphic = plot && !plot->IsDestroyedOrDeleted() ? plot->GetGraphic() : nullptr;
}

// ---------------------------------------------------------------- TEteItCustomCommand

TEteItCustomCommand::TEteItCustomCommand(TkvSceneWindow* window) : TkvGraphicCommand(window) {}

void TEteItCustomCommand::CheckEditor() const {
  if (!Editor) throw Exception(QString::fromUtf8(KvEteItCmdErrNoEditor));
  if (!Editor->GetMap()) throw Exception(QString::fromUtf8(KvEteItCmdErrNoMap));
}

T_kv_EteIt_Map* TEteItCustomCommand::GetMap() const {
  CheckEditor();
  return AsEteItMap(Editor->GetMap());
}

T_kv_EteItPlot* TEteItCustomCommand::PlotAt(const QPoint& windowPoint, bool pick) {
  TkvScene* scene = GetScene();
  if (!scene) return nullptr;
  // The search starts at the command's own pick root, then the editor's map, then the parent
  // graphic; with none of them nothing is hit.
  TkvGraphicObject* root = GetPickRoot();
  if (!root && Editor) root = Editor->GetMap();
  if (!root) root = GetParentGraphic();
  if (!root) return nullptr;
  TkvGraphicObject* hit = scene->PickObject(windowPoint.x(), windowPoint.y(), 1, 1, root);
  if (!hit) return nullptr;
  // Picking comes before the plot test, so the object hit is picked even when the method then
  // returns null.
  if (pick) Pick(hit);
  // A hit on a label inside a plot climbs to the outline around it. The first outline met decides:
  // if its plot is gone or of another class, the climb stops with null.
  for (TkvGraphicObject* object = hit; object; object = object->GetParent())
    if (auto* outline = dynamic_cast<TEtePolyLine*>(object)) {
      auto* plot = dynamic_cast<T_kv_EteItPlot*>(outline->GetItem());
      return plot && !plot->IsDestroyedOrDeleted() ? plot : nullptr;
    }
  return nullptr;
}

bool TEteItCustomCommand::AskYesNo(const QString& caption, const QString& text) {
  const bool yes = MessageYesNo(caption, text);
  if (Editor) Editor->RegainSceneFocus();
  return yes;
}

void TEteItCustomCommand::ShowError(const QString& text) {
  if (Editor)
    Editor->ShowMapError(text);
  else
    ShowErrorMessage(text);
}

// ---------------------------------------------------------------- TEteItCustomPlotCommand

TEteItCustomPlotCommand::TEteItCustomPlotCommand(TkvSceneWindow* window) : TEteItCustomCommand(window) {}

bool TEteItCustomPlotCommand::CanPick(TkvGraphicObject* object) {
  auto* outline = dynamic_cast<TEtePolyLine*>(object);
  return outline && dynamic_cast<T_kv_EteItPlot*>(outline->GetItem());
}

void TEteItCustomPlotCommand::DrawFacet(TkvScene* scene) {
  TkvPoints* points = GetPoints();
  if (!points || points->GetCount() < 2 || !FFacet.IsValid()) return;
  const int n = points->GetCount();
  // The indexes may come from an outline with more points than the current one, so they are
  // checked before they are used.
  if (FFacet.GetStart() >= n || FFacet.GetEnd() >= n) return;
  scene->SetPenColorOpaque(0xFF0000);
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(3);
  scene->DrawLine2D(points->GetItem(FFacet.GetStart())->GetPoint(), points->GetItem(FFacet.GetEnd())->GetPoint());
  scene->SetLineWidth(1);
}

void TEteItCustomPlotCommand::DrawDirection(TkvScene* scene, const TPoint2& from, const TPoint2& facetPoint) {
  const TPoint2 cursor = CursorPoint2();
  scene->SetPenColorOpaque(0xFF0000);
  scene->SetLineWidth(2);
  scene->SetLineStipple(0x3333, 1);
  scene->DrawLine2D(TPoint3(from), TPoint3(cursor));
  // The second segment appears only when the edge lies beyond the cursor. From (0,0) with the
  // cursor at (3,0), an edge point at (5,0) gives 25 > 9 and a dotted piece from 3 to 5; one at
  // (2,0) gives 4 and nothing more.
  if (facetPoint != cursor && DistanceSquared2(from, facetPoint) > DistanceSquared2(from, cursor)) {
    scene->SetPenColorOpaque(0x000000);
    scene->SetLineWidth(1);
    scene->SetLineStipple(0x1111, 1);
    scene->DrawLine2D(TPoint3(cursor), TPoint3(facetPoint));
  }
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(1);
}

bool TEteItCustomPlotCommand::FindFacetByDirection(const TPoint2& from, const TPoint2& cursor) {
  TkvPoints* points = GetPoints();
  // The ray runs far past the cursor, so an edge is found even while the cursor is still inside
  // the plot.
  const TPoint2 far = PointTowards2(from, cursor, 1e10);
  TPoint2 hit;
  if (points && FFacet.SetToCrossedEdge(*points, from, far, hit)) {
    FDirectionPoint = hit;
    return true;
  }
  // With no edge crossed the cursor stands in as the direction point, and DrawDirection then
  // leaves out its dotted part.
  FDirectionPoint = cursor;
  return false;
}

void TEteItCustomPlotCommand::ApplyDirection(T_kv_Plot* plot) {
  // The answer is kept in FLocked even when there is no plot to apply it to.
  FLocked = AskYesNo(QStringLiteral("Задание направление движения"),
                     QStringLiteral("Запретить автоматически изменять направление движение по данному участку?"));
  if (!plot) return;
  plot->SetDirectionLocked(FLocked);
  plot->SetOutputFacet(&FFacet);
}

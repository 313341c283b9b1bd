// The map-object commands of the plot-map editor: markers, the floor legend, the size of
// visual elements, mirrored plots and the placing of pasted objects.

#include "models/evacuation/mapedit/kv_eteitcommands.h"

#include "core/kv_convert.h"
#include "core/kv_exception.h"
#include "core/kv_log.h"
#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/gui/kv_scaleband.h"
#include "graphics/objects/kv_textobjects.h"
#include "models/evacuation/eteit/kv_eteitlegend.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <cmath>

namespace kv_eteitcommands_map_impl {

// Runs the interactive edits as two-click commands: the first click stores an anchor, mouse moves
// refresh a preview from it, and the second click commits. Markers and legends are real map
// objects from the first click on, so their destructors undo a placement that was never finished.
// The size and mirror commands only draw until the second click and write their result then. After
// the second click the marker command waits for another marker, while the legend, size and mirror
// commands delete themselves. Pasting takes its flow from its base class and changes only how a
// discarded object is freed.
const QString PromptFirst = QStringLiteral("Укажите первую точку");
const QString PromptSecond = QStringLiteral("Укажите вторую точку");

TPoint2 MapXY(const TPoint3& p) { return {p.X, p.Y}; }

// The floor new objects go on: the editor's active one, else an error the user can act on.
T_kv_PlotsLayer* ActiveFloor(Tfr_kv_PlotsMapEdit* editor) {
  T_kv_PlotsLayer* floor = editor ? editor->GetActiveLayer() : nullptr;
  if (!floor) throw Exception(QString::fromUtf8(KvPlotsMapEditErrNoFloor));
  return floor;
}

// Keeps the cursor from snapping to the very object it is stretching. The search before the
// insertion keeps an object from being listed twice.
void SkipSnapping(TkvScene* scene, bool snapping, TkvGraphicObject* object) {
  if (!scene || !snapping || !object) return;
  std::vector<const TkvGraphicObject*>& skipped = scene->GetCursorSnap()->ExcludedObjects();
  if (std::find(skipped.begin(), skipped.end(), object) == skipped.end()) skipped.push_back(object);
}

// A destructor must not raise: what cannot be undone stays and is logged.
template <class F>
void Quietly(const char* where, F&& body) {
  // A destructor is noexcept by default, so an exception leaving it would end the program.
  // Whatever derives from std::exception is turned into a log line that names the caller.
  try {
    body();
  } catch (const std::exception& e) {
    KvLog()->WriteFmt(QStringLiteral("%s: %s"), {QString::fromLatin1(where), ExceptionMessage(e)});
  }
}

// How far, in map units, the mirror axis is drawn past each clicked point, so that it looks
// endless on screen.
constexpr double AxisReach = 1000000;

}  // namespace kv_eteitcommands_map_impl

using namespace kv_eteitcommands_map_impl;

// ---------------------------------------------------------------- T_kv_EteItCreateMarkerCommand

T_kv_EteItCreateMarkerCommand::T_kv_EteItCreateMarkerCommand(TkvSceneWindow* window) : TEteItCustomCommand(window) {
  UseCursorSnap = true;
  SetPrompt(PromptFirst);
}

// A marker is still held here only between its two clicks. The second click resets FMarker, so
// finished markers survive the command and a half-placed one is deleted.
T_kv_EteItCreateMarkerCommand::~T_kv_EteItCreateMarkerCommand() {
  if (T_kv_EteItMarker* marker = GetMarker())
    Quietly("T_kv_EteItCreateMarkerCommand", [marker] { marker->Delete(false); });
}

// FMarker holds the graphic, and the marker is reached through it. A marker that has been deleted
// meanwhile counts as none, and the stale reference is dropped even though the method is const, so
// the next click starts a new marker.
T_kv_EteItMarker* T_kv_EteItCreateMarkerCommand::GetMarker() const {
  auto* graphic = dynamic_cast<TEtePolyLine*>(FMarker.Get());
  auto* marker = graphic ? dynamic_cast<T_kv_EteItMarker*>(graphic->GetItem()) : nullptr;
  if (marker && !marker->IsDestroyedOrDeleted()) return marker;
  FMarker.Reset();
  return nullptr;
}

// The anchor and the cursor are opposite corners, while the marker is positioned by its centre.
// With the anchor at (2, 3) and the cursor at (10, 7), d is (8, 4), the centre (6, 5) and the size
// 8 by 4. The absolute values let the user drag in either direction.
void T_kv_EteItCreateMarkerCommand::PlaceMarker(T_kv_EteItMarker* marker, const TPoint3& cursor) const {
  const TPoint3 d = cursor - FAnchor;
  KvInUpdate(*marker, [&] {
    marker->GetPosition()->SetPoint(TPoint3(cursor.X - d.X / 2, cursor.Y - d.Y / 2, cursor.Z - d.Z / 2));
    marker->SetSize(std::fabs(d.X), std::fabs(d.Y));
  });
}

void T_kv_EteItCreateMarkerCommand::MouseDown() {
  if (Button != mbLeft) return;
  if (MarkerKind == 0) throw Exception(QString::fromUtf8(KvEteItCmdErrNoMarkerKind));
  CheckParentGraphic();
  CheckEditor();
  KvInUpdate(*GetParentGraphic(), [&] {
    // Second click: the marker takes its final size, and letting go of it is what makes it
    // permanent. The command stays alive for the next one.
    if (T_kv_EteItMarker* marker = GetMarker()) {
      PlaceMarker(marker, ScenePoint);
      FMarker.Reset();
      SetPrompt(PromptFirst);
      return;
    }
    T_kv_EteIt_Map* map = GetMap();
    // The floor is looked up before a marker is added, so the error for a missing floor leaves no
    // stray item in the map.
    T_kv_PlotsLayer* floor = ActiveFloor(Editor);
    FAnchor = ScenePoint;
    auto* marker = static_cast<T_kv_EteItMarker*>(map->GetMarkers()->AddItem());
    marker->SetMarkerType(MarkerKind);
    // held at once: whatever fails below, the destructor deletes it
    FMarker = marker->GetGraphic();
    marker->CheckGraphic();
    marker->SetFloor(floor);
    // Cursor and anchor are the same point here, so the marker starts with zero size and grows
    // with the mouse moves.
    PlaceMarker(marker, ScenePoint);
    SetPrompt(PromptSecond);
    SkipSnapping(GetScene(), UseCursorSnap, marker->GetGraphic());
  });
}

void T_kv_EteItCreateMarkerCommand::MouseMove() {
  TEteItCustomCommand::MouseMove();
  if (T_kv_EteItMarker* marker = GetMarker()) PlaceMarker(marker, ScenePoint);
}

// ---------------------------------------------------------------- T_kv_EteItCreateLegendCommand

T_kv_EteItCreateLegendCommand::T_kv_EteItCreateLegendCommand(TkvSceneWindow* window) : TEteItCustomCommand(window) {
  UseCursorSnap = true;
  SetPrompt(PromptFirst);
}

// Acts only when the command ends between its two clicks: a legend made by this command is
// removed, and one that was already on the floor gets its old size and place back.
T_kv_EteItCreateLegendCommand::~T_kv_EteItCreateLegendCommand() {
  auto* legend = dynamic_cast<TkvLegend*>(FLegend.Get());
  if (!FPlacing || !legend) return;
  Quietly("T_kv_EteItCreateLegendCommand", [&] {
    auto* floor = dynamic_cast<T_kv_PlotsLayer*>(FFloor.Get());
    // A new legend belongs to the floor, so it is taken away through the floor as long as the
    // floor still holds it. It is freed directly only if the floor is gone or has another legend.
    if (FNew) {
      if (floor && floor->GetLegend() == legend)
        floor->SetLegend(nullptr);
      else
        TkvGraphicObject::Free(legend);
      return;
    }
    KvInUpdate(*legend, [&] {
      legend->SetSize(FSavedSize.CX, FSavedSize.CY);
      legend->GetPosition()->SetPoint(FSavedPosition);
    });
  });
}

// Unlike a marker, a legend is positioned by its corner with the smallest X and Y. With the anchor
// at (10, 2) and the cursor at (4, 7), it is put at (4, 2) with a size of 6 by 5.
void T_kv_EteItCreateLegendCommand::SizeLegend(const TPoint3& cursor) {
  auto* legend = dynamic_cast<TkvLegend*>(FLegend.Get());
  if (!legend) return;
  const double x1 = std::min(FAnchor.X, cursor.X);
  const double y1 = std::min(FAnchor.Y, cursor.Y);
  const double width = std::fabs(cursor.X - FAnchor.X);
  const double height = std::fabs(cursor.Y - FAnchor.Y);
  KvInUpdate(*legend, [&] {
    legend->SetSize(width, height);
    legend->GetPosition()->SetPoint(TPoint3(x1, y1, 0));
  });
}

void T_kv_EteItCreateLegendCommand::MouseDown() {
  if (Button != mbLeft) return;
  CheckScene();
  CheckEditor();
  if (FPlacing) {
    // a legend gone meanwhile leaves nothing to finish
    if (FLegend) SizeLegend(ScenePoint);
    // Must be cleared before the command is deleted, otherwise the destructor would take the
    // placement for an abandoned one and roll it back.
    FPlacing = false;
    FLegend.Reset();
    Delete();
    return;
  }
  T_kv_EteIt_Map* map = GetMap();
  T_kv_PlotsLayer* floor = ActiveFloor(Editor);
  auto* legend = dynamic_cast<TkvLegend*>(floor->GetLegend());
  // The floor's existing legend is moved rather than a second one made. Its size and position are
  // saved before anything changes, because the destructor restores them.
  if (legend) {
    FSavedPosition = legend->GetPosition()->GetPoint();
    FSavedSize = TSize2(legend->GetWidth(), legend->GetHeight());
    FNew = false;
  } else {
    legend = KvNewGraphic<TkvEteItLegend>(map, nullptr);
    FNew = true;
  }
  FFloor = floor;
  FLegend = legend;
  // the floor owns it from here on
  floor->SetLegend(legend);
  // From here on the destructor undoes the placement, so the saved values, FNew, FFloor and
  // FLegend must be set by now.
  FPlacing = true;
  // The legend starts one screen pixel large, converted to scene units at the current zoom,
  // instead of with zero size.
  const TSize2 pixel = GetScene()->PixelsToSceneSize(TSize2(1, 1));
  KvInUpdate(*legend, [&] {
    legend->SetSize(pixel.CX, pixel.CY);
    legend->GetPosition()->SetPoint(ScenePoint);
  });
  FAnchor = ScenePoint;
  SetPrompt(PromptSecond);
  SkipSnapping(GetScene(), UseCursorSnap, legend);
}

void T_kv_EteItCreateLegendCommand::MouseMove() {
  TEteItCustomCommand::MouseMove();
  if (FPlacing) SizeLegend(ScenePoint);
}

// ---------------------------------------------------------------- T_kv_EteItVisualElementsScaleCommand

namespace kv_eteitcommands_map_impl {
const QString ScaleHeader = QStringLiteral("Установка размеров визуальныъ элементов.\r\n");
}

T_kv_EteItVisualElementsScaleCommand::T_kv_EteItVisualElementsScaleCommand(TkvSceneWindow* window)
    : TEteItCustomCommand(window), FText(KvNewGraphic<TkvText>(nullptr)) {
  GetCommandGraphic();
  SetPrompt(ScaleHeader + PromptFirst);
}

// The text object was created without a parent, so the command has to free it itself.
T_kv_EteItVisualElementsScaleCommand::~T_kv_EteItVisualElementsScaleCommand() {
  TkvGraphicObject::Free(std::exchange(FText, nullptr));
}

void T_kv_EteItVisualElementsScaleCommand::MouseDown() {
  if (Button != mbLeft) return;
  CheckEditor();
  // The first click only starts the measurement. Both ends are set to the same point, so the
  // preview has valid data before the mouse moves.
  if (FStep == 0) {
    FFirst = FSecond = MapXY(ScenePoint);
    FNewSize = 0;
    FStep = 1;
    SetPrompt(ScaleHeader + PromptSecond);
    return;
  }
  FSecond = MapXY(ScenePoint);
  FNewSize = PlotRound4((FSecond - FFirst).Length());
  // Two clicks on the same spot measure 0, and 0.01 is stored instead so that the element size
  // stays positive.
  const double size = FNewSize > 0 ? FNewSize : 0.01;
  GetMap()->GetPlotsSettings()->SetElementsSize(size);
  Delete();
}

// Refreshes the measured length for the preview only. The map settings stay as they are until the
// second click.
void T_kv_EteItVisualElementsScaleCommand::MouseMove() {
  TEteItCustomCommand::MouseMove();
  if (FStep != 1) return;
  FSecond = MapXY(ScenePoint);
  FNewSize = PlotRound4((FSecond - FFirst).Length());
  GetCommandGraphic()->Invalidate();
}

void T_kv_EteItVisualElementsScaleCommand::DrawBand(TkvScene* scene, double value, quint32 colour, int side) {
  KvDrawScaleBand(scene, FFirst, FSecond, value, colour, side, FText);
}

void T_kv_EteItVisualElementsScaleCommand::DrawPreview(TkvScene* scene) {
  if (FStep != 1) return;
  scene->SetPenColorOpaque(0x000000);
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(2);
  scene->DrawLine2D(TPoint3(FFirst), TPoint3(FSecond));
  scene->SetLineWidth(1);
  // With both points equal there is no direction to lay the bands along, so only the line is
  // drawn.
  if (FSecond == FFirst) return;
  const double current = Editor && Editor->GetMap() ? Editor->GetMap()->GetPlotsSettings()->GetElementsSize() : 0;
  // The size in force and the size being measured are drawn on opposite sides of the line, so the
  // user can compare them.
  DrawBand(scene, current, 0x008000, 1);
  DrawBand(scene, FNewSize, 0xFF0000, -1);
}

// ---------------------------------------------------------------- TkvEteItCommandRotateMirror

TkvEteItCommandRotateMirror::TkvEteItCommandRotateMirror(TkvSceneWindow* window) : TEteItCustomCommand(window) {
  UseCursorSnap = true;
  GetCommandGraphic();
  SetPrompt(QStringLiteral("Укажите первую точку оси поворота"));
}

void TkvEteItCommandRotateMirror::SetPlots(const std::vector<T_kv_EteItPlot*>& plots) {
  FPlots.assign(plots.begin(), plots.end());
}

// The plots are held by reference objects, and those that no longer lead to a plot are skipped. A
// plot deleted between the clicks is therefore left out.
std::vector<T_kv_Plot*> TkvEteItCommandRotateMirror::GetPlots() const {
  std::vector<T_kv_Plot*> plots;
  for (const TkvEteItPlotRef& ref : FPlots)
    if (T_kv_Plot* plot = ref.Get()) plots.push_back(plot);
  return plots;
}

// f is the foot of the perpendicular from v to the axis, and the mirror image lies as far beyond
// it: 2f - v. For an axis along X and v = (3, 4), f is (3, 0) and the result (3, -4). The axis
// counts as an endless line, so plots beyond the clicked points are mirrored too. Z becomes 0 in
// either case.
TPoint3 TkvEteItCommandRotateMirror::MirrorPoint(const TPoint2& a, const TPoint2& b, const TPoint3& v) {
  TPoint2 f;
  // no axis, no mirror (the foot would be undefined)
  if (!ProjectPointOnSegment2(a, b, MapXY(v), pmLine, f)) return TPoint3(v.X, v.Y, 0);
  return TPoint3(2 * f.X - v.X, 2 * f.Y - v.Y, 0);
}

// Does the same reflection in two ways: the preview draws mirrored copies and leaves the plots
// alone, the final run writes the new corners into them.
void TkvEteItCommandRotateMirror::Mirror(TkvScene* scene, bool preview) {
  for (T_kv_Plot* plot : GetPlots()) {
    TkvPoints* points = plot->GetPoints();
    if (!points) continue;
    if (preview) {
      if (!scene) continue;
      TPointList mirrored;
      for (const TPoint3& v : points->GetValues()) mirrored.Add(MirrorPoint(FFirst, FSecond, v));
      scene->SetPenColorOpaque(0xFF0000);
      scene->SetLineWidth(1);
      scene->SetLineStipple(0x3333, 1);
      scene->DrawPointList(mirrored, true);
      continue;
    }
    // The corners of a plot change inside one update bracket. Each new corner depends only on its
    // own old value and the axis, so overwriting them one by one is correct.
    KvInUpdate(*points, [&] {
      for (int i = 0; i < points->GetCount(); ++i)
        points->GetItem(i)->SetPoint(MirrorPoint(FFirst, FSecond, points->GetItem(i)->GetPoint()));
    });
  }
  if (scene) scene->SetLineStipple(0xFFFF, 1);
}

void TkvEteItCommandRotateMirror::MouseDown() {
  if (Button != mbLeft) return;
  if (FStep == 0) {
    FFirst = FSecond = MapXY(ScenePoint);
    SetPrompt(QStringLiteral("Укажите вторую точку оси поворота"));
    FStep = 1;
    return;
  }
  FSecond = MapXY(ScenePoint);
  TkvScene* scene = GetScene();
  Mirror(scene, false);
  // The selection is cleared only after the plots have been mirrored and before the command ends.
  if (scene && scene->GetSelection()) scene->GetSelection()->Clear();
  Delete();
}

void TkvEteItCommandRotateMirror::MouseMove() {
  TEteItCustomCommand::MouseMove();
  if (FStep != 1) return;
  FSecond = MapXY(ScenePoint);
  GetCommandGraphic()->Invalidate();
}

void TkvEteItCommandRotateMirror::DrawPreview(TkvScene* scene) {
  if (FStep != 1) return;
  scene->SetPenColorOpaque(0xFF0000);
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(2);
  scene->DrawLine2D(TPoint3(FFirst), TPoint3(FSecond));
  // A zero vector cannot be normalized, so the extended axis and the mirrored outlines wait until
  // the two points differ. For points (0, 0) and (3, 4), d is (0.6, 0.8) and the far end is drawn
  // to (600003, 800004).
  if (FSecond != FFirst) {
    TPoint2 d = FSecond - FFirst;
    d.Normalize();
    scene->SetLineWidth(1);
    scene->SetLineStipple(0x3333, 1);
    scene->DrawLine2D(TPoint3(FFirst), TPoint3(FFirst - d * AxisReach));
    scene->DrawLine2D(TPoint3(FSecond), TPoint3(FSecond + d * AxisReach));
    Mirror(scene, true);
  }
  // The pen state belongs to the scene, so the solid line and the width of 1 are put back for
  // whatever is drawn next.
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(1);
}

// ---------------------------------------------------------------- TkvEteItCommandPasteObjects

TkvEteItCommandPasteObjects::TkvEteItCommandPasteObjects(TkvSceneWindow* window) : TkvCommandPasteObjects(window) {
  HotChange = true;
}

// An outline that belongs to a database item is removed by deleting that item. Other objects are
// freed by the base class.
void TkvEteItCommandPasteObjects::FreeObject(TkvGraphicObject* object) {
  auto* outline = dynamic_cast<TEtePolyLine*>(object);
  if (TEteDBItem* item = outline ? outline->GetItem() : nullptr) {
    // the row takes its outline with it
    if (!item->IsDestroyedOrDeleted()) item->Delete(false);
    // Returns even when the item was already deleted, so the base class does not free an outline
    // that belongs to an item.
    return;
  }
  TkvCommandPasteObjects::FreeObject(object);
}

/*
 * Turns drags on the handles of a passage band into a new width or a new place on a plot edge,
 * with undo and cancel. A handle snapshots the passage, its link's modified bit and the doorway
 * width when it is built. Each drag step projects the cursor onto an edge, writes the result to
 * the passage or its doorway, and ends in StepDone, which opens the undo item once and then
 * refreshes its after state. Cancelling restores the snapshot, while dropping only lets go of the
 * item. Drag code looks the passage up anew and stops if it is gone.
 */
#include "models/evacuation/eteit/kv_eteithandles.h"

#include <algorithm>
#include <cmath>

#include "core/kv_history.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "platform/sysutils.h"

const char* const KvEteItHandleWithoutOutWidth = "Для ручки управления не установлен объект ширины выхода";

namespace kv_eteithandles_impl {

constexpr quint16 PreviewPattern = 0x3333;
constexpr quint32 PreviewColour = 0xFF0000;
// The width shown while dragging, as a share of the screen height.
constexpr double PreviewTextShare = 0.025;

TPoint2 Flat(const TPoint3& p) { return {p.X, p.Y}; }

// A null plot or an index out of range gives a facet with no index set, so callers test IsValid
// before using its points.
TPlotFacet FacetOf(T_kv_Plot* plot, int index) {
  TPlotFacet facet(plot, false);
  if (plot && index >= 0 && index < plot->GetPointCount())
    facet.SetIndex(index);
  return facet;
}

// An end without a valid edge counts as length 0, which the corner handle later reads as "no upper
// limit".
double FacetLength(TkvOutWidthFace& end) {
  const TPlotFacet facet = end.GetFacet();
  return facet.IsValid() ? facet.GetLength() : 0.0;
}

// An end's flag held at a value for the rest of a scope, then put back, also on an
// exception.
class THeldFlag {
public:
  // FSaved copies the flag in the initialiser list, before the body overwrites it. The flag is
  // held by reference, so its owner must outlive this object.
  THeldFlag(bool& flag, bool value) : FFlag(flag), FSaved(flag) { flag = value; }
  ~THeldFlag() { FFlag = FSaved; }
  THeldFlag(const THeldFlag&) = delete;
  THeldFlag& operator=(const THeldFlag&) = delete;

private:
  bool& FFlag;
  bool FSaved;
};

}  // namespace kv_eteithandles_impl

namespace ehi = kv_eteithandles_impl;

// ---------------------------------------------------------------- saved state

void TkvEteItOutWidthState::Take(TkvEteItOutWidth* graphic) {
  Width = graphic->WidthValue();
  AutoWidth = graphic->GetAutoWidth();
  FromEnd = graphic->FromEnd();
  // The copied end would still point at the passage. The snapshot can outlive it inside an undo
  // item, so the pointer is cleared.
  FromEnd.Owner = nullptr;
  ToEnd = graphic->ToEnd();
  ToEnd.Owner = nullptr;
  TkvPlotLink* link = graphic->GetLink();
  Modified = link && link->HasState(TkvDBItem::isModified);
  T_kv_Plot* doorway = link ? link->GetDoorway() : nullptr;
  // Presence is kept apart from the width, so Restore can tell "no doorway then" from a doorway
  // width that was taken.
  HasDoorway = doorway != nullptr;
  DoorwayWidth = doorway ? doorway->GetWidth() : kvDouble();
}

// The doorway is looked up afresh. Its width is written only if there was one at Take and there is
// one now.
void TkvEteItOutWidthState::Restore(TkvEteItOutWidth* graphic) const {
  TkvPlotLink* link = graphic->GetLink();
  // the doorway first: its width change works the passages out anew, which the values
  // below then override
  if (T_kv_Plot* doorway = link ? link->GetDoorway() : nullptr; doorway && HasDoorway)
    doorway->SetWidth(DoorwayWidth);
  graphic->LoadWidth(Width, AutoWidth);
  graphic->FromEnd().Assign(FromEnd);
  graphic->ToEnd().Assign(ToEnd);
  graphic->NotifyLink(AutoWidth);
  graphic->InvalidateNeighbours();
  // The modified bit goes last, so whatever the calls above do to it, the saved value stands.
  if (link)
    link->SetState(TkvDBItem::isModified, Modified);
}

// ---------------------------------------------------------------- undo step

TkvEteItOutWidthItem::TkvEteItOutWidthItem(TkvEditHistory* owner, TkvEteItOutWidth* graphic,
                                           const TkvEteItOutWidthState& before)
    : TkvHistoryItem(owner), FGraphic(graphic), FBefore(before), FAfter(before) {}

// The item holds the passage weakly: once it is gone there is nothing to restore, and the step
// reports false.
bool TkvEteItOutWidthItem::Undo() {
  TkvEteItOutWidth* graphic = FGraphic.Get();
  if (!graphic)
    return false;
  FBefore.Restore(graphic);
  return true;
}

bool TkvEteItOutWidthItem::Redo() {
  TkvEteItOutWidth* graphic = FGraphic.Get();
  if (!graphic)
    return false;
  FAfter.Restore(graphic);
  return true;
}

// ---------------------------------------------------------------- base handle

TkvEteItCustomOutWidthHandle::TkvEteItCustomOutWidthHandle(TKvHandleContainer* container, bool fromEnd,
                                                           TkvEteItOutWidth* graphic)
    : TKvGraphicHandle(container), FFromEnd(fromEnd) {
  // The derived constructors use the graphic without a check of their own; they rely on this
  // throw, which comes before their bodies run.
  if (!graphic)
    throw Exception(QString::fromUtf8(KvEteItHandleWithoutOutWidth));
  SetFollowCursor(true);
  SetGraphic(graphic);
  // Taken when the handle is created, not at the first drag step, so it must precede any change
  // made through the handle.
  FSaved.Take(graphic);
}

TkvEteItOutWidth* TkvEteItCustomOutWidthHandle::GetOutWidth() const {
  return static_cast<TkvEteItOutWidth*>(GetGraphic());
}

// The result points into the passage itself, so it is asked for at each use and not kept.
TkvOutWidthFace* TkvEteItCustomOutWidthHandle::GetEnd() const {
  TkvEteItOutWidth* graphic = GetOutWidth();
  if (!graphic)
    return nullptr;
  return FFromEnd ? &graphic->FromEnd() : &graphic->ToEnd();
}

T_kv_Plot* TkvEteItCustomOutWidthHandle::GetPlot() const {
  TkvOutWidthFace* end = GetEnd();
  return end ? end->GetPlot() : nullptr;
}

// A drag of three steps calls Record for the first one only, with the snapshot as the before
// state, and updates the after state three times; one undo then goes back over all three. Callers
// have already made sure that the passage exists.
void TkvEteItCustomOutWidthHandle::StepDone() {
  TkvEteItOutWidth* graphic = GetOutWidth();
  if (!FPending.Get())
    FPending.Record(graphic->GetHistory(), graphic, FSaved);
  if (TkvEteItOutWidthItem* item = FPending.Get())
    item->SetNewState(graphic);
}

// Forgetting the item leaves FPending empty, so a later StepDone opens a new undo step and does
// not extend this one.
void TkvEteItCustomOutWidthHandle::DoDrop() {
  if (TkvEteItOutWidth* graphic = GetOutWidth())
    graphic->InvalidateNeighbours();
  TKvGraphicHandle::DoDrop();
  FPending.Forget();
}

// The point is not used: cancelling puts back the whole snapshot, since a position alone could not
// bring back the width, the automatic flags or the doorway.
void TkvEteItCustomOutWidthHandle::MoveHandleTo(const TPoint3& /*point*/) {
  if (TkvEteItOutWidth* graphic = GetOutWidth())
    FSaved.Restore(graphic);
  FPending.Discard();
}

void TkvEteItCustomOutWidthHandle::DrawPreviewLine(TkvScene* scene, const TPoint3& from, const TPoint2& to) {
  scene->SetLineStipple(ehi::PreviewPattern, 1);
  scene->SetLineWidth(1.0);
  scene->SetPenColorOpaque(ehi::PreviewColour);
  scene->DrawLine(from, TPoint3(to));
  // A full pattern makes lines solid again, so that later drawing is not dashed. Line width and
  // colour stay as set above.
  scene->SetLineStipple(0xFFFF, 1);
}

// ---------------------------------------------------------------- corner

TkvEteItHandleOutWidth::TkvEteItHandleOutWidth(TKvHandleContainer* container, int corner, bool fromEnd,
                                               TkvEteItOutWidth* graphic)
    : TkvEteItCustomOutWidthHandle(container, fromEnd, graphic) {
  if (corner >= 0 && corner < graphic->GetPointCount())
    GetPosition()->SetPoint(graphic->GetPoint(corner)->GetPoint());
  // The centre is fixed for the life of the handle; widths are measured from it, not from a centre
  // that might shift during the drag.
  FCenter = GetEnd()->GetCenter();
}

void TkvEteItHandleOutWidth::ApplyPosition(const TPoint3& point) {
  TkvEteItOutWidth* graphic = GetOutWidth();
  TkvOutWidthFace* end = GetEnd();
  if (!graphic || !end)
    return;
  // Negative means not worked out yet. The limit is found at the first step and then kept; the
  // clamp to 0 stops it from looking unset again.
  if (FMaxWidth < 0) {
    FMaxWidth = std::min(ehi::FacetLength(graphic->FromEnd()), ehi::FacetLength(graphic->ToEnd()));
    FMaxWidth = std::max(FMaxWidth, 0.0);
  }
  const TPlotFacet facet = end->GetFacet();
  if (!facet.IsValid() ||
      !ProjectPointOnSegment2(facet.GetStartPoint(), facet.GetEndPoint(), ehi::Flat(point), pmLine, FProjection))
    return;
  // With the centre at (5, 0) on an edge along the X axis and the cursor at (7, 3), the projection
  // is (7, 0) and the width 2 * 2 = 4. If the shorter edge is 3 long, the width becomes 3.
  double w = 2 * (FProjection - FCenter).Length();
  if (FMaxWidth > 0 && w > FMaxWidth)
    w = FMaxWidth;
  // Rounded before the comparison below, so moves that round to the present width do not switch
  // the automatic width off.
  w = PlotRound4(w);
  {
    // the width changes about the centre: this end's position must not follow it
    ehi::THeldFlag held(end->AutoPos, false);
    TkvPlotLink* link = graphic->GetLink();
    // With a doorway the width belongs to it, and the passage's automatic flag is left alone.
    // Without one the passage takes the width itself, as a manual value.
    if (T_kv_Plot* doorway = link ? link->GetDoorway() : nullptr) {
      doorway->SetWidth(kvDouble(w));
      graphic->InvalidateNeighbours();
    } else if (!(graphic->GetWidth() == kvDouble(w))) {
      graphic->SetAutoWidth(false);
      graphic->SetWidth(kvDouble(w));
    }
  }
  StepDone();
}

void TkvEteItHandleOutWidth::DrawDragPreview(TkvScene* scene) {
  const TPoint3 at = GetCurrentPosition();
  DrawPreviewLine(scene, at, FProjection);
  TkvEteItOutWidth* graphic = GetOutWidth();
  // a scene without fonts shows the line only
  if (!graphic || !scene->GetFontManager())
    return;
  TkvFont* font = scene->GetFont();
  // A share of the screen height turned into scene units, so the text keeps its size on screen at
  // any zoom: 800 pixels give 20 pixels of text.
  const double height = scene->PixelsToScene(scene->GetHeight() * ehi::PreviewTextShare);
  font->SetHeight(float(height));
  font->SetColor(qint32(ehi::PreviewColour));
  font->SetStyle(TkvFontStyles(font->GetStyle() | fsBold));
  const kvDouble width = graphic->GetWidth();
  const TPoint3 textAt(at.X + 0.05 * height, at.Y - 1.05 * height, at.Z);
  scene->DrawTextAt(&textAt, width.ToTextDef(QString()));
}

// ---------------------------------------------------------------- position

TkvEteItHandleOutWidthPos::TkvEteItHandleOutWidthPos(TKvHandleContainer* container, int cornerA, int cornerB,
                                                     bool fromEnd, TkvEteItOutWidth* graphic)
    : TkvEteItCustomOutWidthHandle(container, fromEnd, graphic) {
  // The handle sits midway between the two corners: (0, 0) and (4, 2) give (2, 1). A bad corner
  // index leaves the position unset.
  const int n = graphic->GetPointCount();
  if (cornerA >= 0 && cornerA < n && cornerB >= 0 && cornerB < n)
    GetPosition()->SetPoint((graphic->GetPoint(cornerA)->GetPoint() + graphic->GetPoint(cornerB)->GetPoint()) / 2);
}

int TkvEteItHandleOutWidthPos::FindFacetNear(const TPoint3& point) const {
  TkvScene* scene = GetContainer() ? GetContainer()->GetScene() : nullptr;
  TkvOutWidthFace* end = GetEnd();
  T_kv_Plot* plot = GetPlot();
  if (!scene || SnapPixels <= 0 || !end || !plot)
    return -1;
  const double tolerance = scene->PixelsToScene(SnapPixels);
  const TPoint2 p = ehi::Flat(point);
  const int current = end->GetFaceIndex();
  const TPlotFacet facet = end->GetFacet();
  TPoint2 foot;
  // The current edge is tried first and as an endless line, so sliding past its end does not jump
  // to a neighbour until the cursor is off the line by more than the tolerance.
  if (facet.IsValid() && ProjectPointOnSegment2(facet.GetStartPoint(), facet.GetEndPoint(), p, pmLine, foot) &&
      (foot - p).Length() <= tolerance)
    return -1;
  const int n = plot->GetPointCount();
  // The first edge within reach wins, by index, even if a later one is nearer.
  for (int i = 0; i < n; ++i) {
    if (i == current)
      continue;
    const TPlotFacet other = ehi::FacetOf(plot, i);
    if (other.IsValid() &&
        ProjectPointOnSegment2(other.GetStartPoint(), other.GetEndPoint(), p, pmSegment, foot) &&
        (foot - p).Length() <= tolerance)
      return i;
  }
  return -1;
}

void TkvEteItHandleOutWidthPos::ApplyPosition(const TPoint3& point) {
  TkvOutWidthFace* end = GetEnd();
  T_kv_Plot* plot = GetPlot();
  if (!end || !plot)
    return;
  const int near = FindFacetNear(point);
  const int index = near >= 0 ? near : end->GetFaceIndex();
  const TPlotFacet facet = ehi::FacetOf(plot, index);
  // Clamping keeps the foot on the edge: for an edge from (0, 0) to (10, 0) and the cursor at (12,
  // 1) it is (10, 0), so the position is 10. A failed step leaves the passage as it was and hides
  // the preview line.
  FValid = facet.IsValid() &&
           ProjectPointOnSegment2(facet.GetStartPoint(), facet.GetEndPoint(), ehi::Flat(point), pmClamp, FProjection);
  if (!FValid)
    return;
  // Both automatic modes go off before the values are written, so the place chosen by hand is not
  // worked out again.
  end->SetAutoFace(false);
  end->SetAutoPos(false);
  end->SetFaceIndex(index);
  // The position is the distance from the start of the edge just set, so it has a meaning only
  // together with that index.
  end->SetPos((FProjection - facet.GetStartPoint()).Length());
  StepDone();
}

void TkvEteItHandleOutWidthPos::DrawDragPreview(TkvScene* scene) {
  if (FValid)
    DrawPreviewLine(scene, GetCurrentPosition(), FProjection);
}

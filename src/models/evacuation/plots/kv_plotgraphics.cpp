/*
 * Draws the arrows of the plot network and lets the user slide them. The output arrow derives its
 * head and tail from the plot's exit edge and one number, the head's distance along that edge;
 * both kinds of arrow take their colour from the links when they are drawn. Dragging the handle
 * turns the cursor into that distance, sets it on the arrow and keeps the matching undo step up to
 * date. Graphics and network items point at each other, so whichever side goes first must clear
 * the other's pointer.
 */
#include "models/evacuation/plots/kv_plotgraphics.h"

#include "core/kv_classfactory.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_pens.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <utility>

namespace kv_plotgraphics_impl {

const char* const KErrArrowWithoutPlot = "Стрелка направления движения должна принадлежать участку.";

// Green through a doorway that is an exit, blue through one that goes on, else red.
quint32 PathColorOf(const TkvPlotLink* link) {
  // The tests come first because GetDoorway is dereferenced below: a missing link, a missing end
  // or a direct link must already have left with red.
  if (!link || !link->HasBothPlots() || !link->IsThroughDoorway()) return KvPlotArrowRed;
  return link->GetDoorway()->OutputLinks().empty() ? KvPlotArrowGreen : KvPlotArrowBlue;
}

void PaintWith(TkvGraphicObject* object, quint32 color) {
  object->NeedPen()->SetColor(color);
  object->NeedBrush()->SetColor(color);
}

TPoint2 Flat2(const TPoint3& p) { return {p.X, p.Y}; }

}  // namespace kv_plotgraphics_impl


// --- TEtePolyLine

TEtePolyLine::TEtePolyLine(TkvGraphicObject* owner) : TkvPolyLine(owner) {}

TEtePolyLine::~TEtePolyLine() {
  // FItem is emptied before the call, so nothing reached from GraphicDestroyed can come back to
  // the item through this outline. An item that released the outline itself has already set it to
  // null and gets no call.
  if (TEteDBItem* item = std::exchange(FItem, nullptr)) item->GraphicDestroyed(this);
}

QString TEtePolyLine::GetDisplayName() const { return FItem ? FItem->GetDisplayName() : QString(); }

void TEtePolyLine::DoGeometryChanged() {
  TkvPolyLine::DoGeometryChanged();
  if (FItem && !IsLoading()) FItem->GraphicChanged();
}

// --- TPlotOutputArrow

TPlotOutputArrow::TPlotOutputArrow(T_kv_Plot* plot) : FPlot(plot) {
  if (!plot) throw Exception(QString::fromUtf8(kv_plotgraphics_impl::KErrArrowWithoutPlot));
  SetHeadSize(0.585, 0.9);
  SetOption(goClosed, true);
  SetOption(goInParentBounds, false);
  SetOption(goDeletable, false);
  kv_plotgraphics_impl::PaintWith(this, KvPlotArrowRed);
}

TPlotOutputArrow::~TPlotOutputArrow() {
  // A plot that replaced or dropped this arrow has already set FPlot to null, so only an arrow
  // destroyed from the graphics side reports back.
  if (T_kv_Plot* plot = std::exchange(FPlot, nullptr)) plot->OutputArrowDestroyed(this);
}

void TPlotOutputArrow::AfterConstruction() {
  TkvArrow::AfterConstruction();
  if (TkvGraphicObject* outline = FPlot->GetGraphic()) SetOwner(outline);
  FPlot->SetOutputArrow(this);
}

bool TPlotOutputArrow::IsDoorwayPlot() const { return FPlot && FPlot->IsDoorway(); }

void TPlotOutputArrow::SetPositionSet(bool value) {
  if (value == FPositionSet) return;
  FPositionSet = value;
  UpdateGeometry();
}

// A negative x gives up the fixed place, and UpdateGeometry then centres the head. On an edge 2
// long, SetPosition(0.5) puts it a quarter of the way along and SetPosition(-1) moves it to 1.
// Unlike SetPositionSet, this marks the plot modified.
void TPlotOutputArrow::SetPosition(double x) {
  if (FPositionSet && FPosition == x) return;
  if (x >= 0) {
    FPositionSet = true;
    FPosition = x;
  } else {
    FPositionSet = false;
  }
  if (FPlot) FPlot->MarkModified();
  UpdateGeometry();
}

void TPlotOutputArrow::SetArrowLength(double x) {
  if (x == FArrowLength) return;
  FArrowLength = x;
  UpdateGeometry();
  Invalidate();
}

void TPlotOutputArrow::UpdateGeometry() {
  if (!FPlot) return;
  TkvPoints* points = FPlot->GetPoints();
  if (!points || points->GetCount() < 2) return;
  const TOutputFacet& facet = FPlot->OutputFacet();
  if (!facet.IsValid()) return;
  const TPoint2 p0 = facet.GetStartPoint();
  const TPoint2 p1 = facet.GetEndPoint();
  const double length = (p1 - p0).Length();
  if (length == 0) return;
  // A fixed position past the end, as after the edge has shrunk, also falls back to the middle: a
  // stored 3.5 on an edge 3 long becomes 1.5.
  if (!FPositionSet || FPosition > length) FPosition = length / 2;
  const TPoint2 head = p0 + (p1 - p0) * (FPosition / length);
  // the tail lies inside the plot
  const TPoint2 tail = head + PlotInwardDirection(p0, p1, points->GetOrientation(), true) * FArrowLength;
  KvInUpdate(*this, [&] {
    GetStartPoint()->SetPoint2(tail);
    GetEndPoint()->SetPoint2(head);
  });
}

void TPlotOutputArrow::ApplySettings(TPlotsMapSettings* settings) {
  if (!settings) return;
  KvInUpdate(*this, [&] {
    SetVisible(settings->GetShowOutputArrow());
    SetArrowLength(settings->GetArrowLength());
    SetHeadSize(settings->GetArrowHeadWidth(), settings->GetArrowHeadLength());
  });
}

quint32 TPlotOutputArrow::GetArrowColor() const {
  if (!FPlot || FPlot->OutputLinks().empty()) return KvPlotArrowRed;
  // Two exits give green, an exit and a doorway leading on give black, and a third link of another
  // colour changes nothing.
  const TPlotLinkList& links = FPlot->OutputLinks();
  const quint32 first = kv_plotgraphics_impl::PathColorOf(links[0]);
  // only the first two links count
  if (links.size() > 1 && kv_plotgraphics_impl::PathColorOf(links[1]) != first) return KvPlotArrowBlack;
  return first;
}

void TPlotOutputArrow::DoDraw(TkvScene* scene) {
  if (IsDoorwayPlot()) return;
  kv_plotgraphics_impl::PaintWith(this, GetArrowColor());
  TkvArrow::DoDraw(scene);
}

void TPlotOutputArrow::DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) {
  if (IsDoorwayPlot()) return;
  TkvArrow::DoExportTo(consumer, matrix);
}

void TPlotOutputArrow::CreateHandles(TKvHandleContainer* container) {
  if (!FPlot || !FPlot->OutputFacet().IsValid()) return;
  const TOutputFacet& facet = FPlot->OutputFacet();
  auto* handle = KvNewGraphic<TMoveOutputArrowHandle>(container);
  handle->SetGraphic(this);
  handle->GetPosition()->SetPoint(GetEndPoint()->GetPoint());
  handle->EdgeStart = TPoint3(facet.GetStartPoint());
  handle->EdgeEnd = TPoint3(facet.GetEndPoint());
}

// --- TEvacuationPathArrow

TEvacuationPathArrow::TEvacuationPathArrow(TkvGraphicObject* owner) : TkvArrow(owner) {
  SetOption(goClosed, true);
  SetHeadSize(0.585, 0.9);
  SetPlacement(2);
  kv_plotgraphics_impl::PaintWith(this, KvPlotArrowRed);
}

TEvacuationPathArrow::~TEvacuationPathArrow() {
  if (TkvPlotLink* link = std::exchange(FLink, nullptr)) link->PathArrowDestroyed(this);
}

quint32 TEvacuationPathArrow::GetColor() const { return kv_plotgraphics_impl::PathColorOf(FLink); }

void TEvacuationPathArrow::SetEnds(const TPoint2& from, const TPoint2& to) {
  KvInUpdate(*this, [&] {
    GetStartPoint()->SetPoint2(from);
    GetEndPoint()->SetPoint2(to);
  });
}

void TEvacuationPathArrow::ApplySettings(TPlotsMapSettings* settings) {
  if (settings) SetHeadSize(settings->GetArrowHeadWidth(), settings->GetArrowHeadLength());
}

void TEvacuationPathArrow::DoDraw(TkvScene* scene) {
  kv_plotgraphics_impl::PaintWith(this, GetColor());
  TkvArrow::DoDraw(scene);
}

// --- TPlotArrowPositionItem

TPlotArrowPositionItem::TPlotArrowPositionItem(TkvEditHistory* owner, TPlotOutputArrow* arrow)
    : TkvHistoryItem(owner), FArrow(arrow) {
  if (!arrow) return;
  FOldSet = FNewSet = arrow->GetPositionSet();
  FOldPosition = FNewPosition = arrow->GetPosition();
}

void TPlotArrowPositionItem::SetNewState(bool positionSet, double position) {
  FNewSet = positionSet;
  FNewPosition = position;
}

void TPlotArrowPositionItem::ApplyState(TPlotOutputArrow* arrow, bool positionSet, double position) {
  if (positionSet)
    arrow->SetPosition(position);
  else
    arrow->SetPositionSet(false);
}

bool TPlotArrowPositionItem::Undo() {
  // The arrow is held weakly: once it is gone there is nothing to restore, and the step reports
  // failure.
  TPlotOutputArrow* arrow = FArrow.Get();
  if (!arrow) return false;
  ApplyState(arrow, FOldSet, FOldPosition);
  return true;
}

bool TPlotArrowPositionItem::Redo() {
  TPlotOutputArrow* arrow = FArrow.Get();
  if (!arrow) return false;
  ApplyState(arrow, FNewSet, FNewPosition);
  return true;
}

// --- TMoveOutputArrowHandle

TMoveOutputArrowHandle::TMoveOutputArrowHandle(TKvHandleContainer* container) : TCustomOutputArrowHandle(container) {
  SetFollowCursor(true);
}

TPlotOutputArrow* TMoveOutputArrowHandle::GetArrow() const {
  CheckGraphic();
  return CheckObjectClass<TPlotOutputArrow>(GetGraphic());
}

void TMoveOutputArrowHandle::DoDragStart() {
  TPlotOutputArrow* arrow = GetArrow();
  FSavedPositionSet = arrow->GetPositionSet();
  FSavedPosition = arrow->GetPosition();
  FStarted = true;
  const TPoint2 start = kv_plotgraphics_impl::Flat2(EdgeStart);
  const TPoint2 end = kv_plotgraphics_impl::Flat2(EdgeEnd);
  const double edge = (end - start).Length();
  // The head keeps one head width from both ends. With an edge of 4 and a head 0.585 wide, slide
  // is 2.83 and the slide line runs from 0.585 to 3.415 along the edge.
  const double slide = edge - 2 * arrow->GetHeadWidth();
  if (slide > 0) {
    const TPoint2 middle = (start + end) / 2;
    const TPoint2 along = (end - start) / edge * (slide / 2);
    FSlideStart = middle - along;
    FSlideEnd = middle + along;
  } else {
    FSlideStart = FSlideEnd = start;
  }
}

void TMoveOutputArrowHandle::DoDrag(const TPoint3& point) {
  if (!FStarted) return;
  TPlotOutputArrow* arrow = GetArrow();
  const TPoint2 d = FSlideEnd - FSlideStart;
  const double d2 = d.Dot(d);
  // The cursor is projected on the slide line as a fraction t, and clamping holds it between the
  // line's ends. For an edge from (0,0) to (4,0) and a head 0.585 wide, a cursor at (5,1) gives t
  // of about 1.56, cut to 1, so the position is 3.415. A slide line of zero length takes t = 0
  // instead of dividing by zero.
  double t = d2 > 0 ? (kv_plotgraphics_impl::Flat2(point) - FSlideStart).Dot(d) / d2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const TPoint2 projected = FSlideStart + d * t;
  const double position = PlotRound4((projected - kv_plotgraphics_impl::Flat2(EdgeStart)).Length());
  if (arrow->GetPositionSet() && arrow->GetPosition() == position) return;
  // The step is recorded at the first real move, so a click without movement leaves none, and
  // before SetPosition, because its constructor reads the old state from the arrow.
  if (!FPending.Get()) FPending.Record(arrow->GetHistory(), arrow);
  arrow->SetPosition(position);
  // Read back from the arrow, since UpdateGeometry may have replaced the position.
  if (TPlotArrowPositionItem* item = FPending.Get()) item->SetNewState(arrow->GetPositionSet(), arrow->GetPosition());
}

void TMoveOutputArrowHandle::DoDrop() {
  FStarted = false;
  FPending.Forget();
}

// Puts the arrow back as DoDragStart found it, whatever the point. Clearing FStarted first makes a
// second call, or a late DoDrag, do nothing.
void TMoveOutputArrowHandle::MoveHandleTo(const TPoint3& /*point*/) {
  if (!FStarted) return;
  FStarted = false;
  TPlotOutputArrow* arrow = GetArrow();
  if (FSavedPositionSet)
    arrow->SetPosition(FSavedPosition);
  else
    arrow->SetPositionSet(false);
  FPending.Discard();
}

void TMoveOutputArrowHandle::DrawDragPreview(TkvScene* scene) { DrawLine(scene, GetCurrentPosition(), EdgeStart); }

// --- TPlotVertexHandle

void TPlotVertexHandle::DoCanCapture(bool& allow) {
  // The base answer comes first and this override can only refuse; the outline of a link or
  // another item keeps that answer.
  TKvPointHandle::DoCanCapture(allow);
  auto* outline = dynamic_cast<TEtePolyLine*>(GetGraphic());
  auto* plot = outline ? dynamic_cast<T_kv_Plot*>(outline->GetItem()) : nullptr;
  if (plot && plot->IsDoorway()) allow = false;
}

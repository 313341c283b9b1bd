/*
 * Turns handle drags into changes of vertices, whole objects, segments or rectangle corners. Live
 * edits and drops both go through ApplyPosition, while MoveHandleTo puts the object at a target or
 * back at its start. The vertex, all-points and segment handles keep one pending undo item per
 * drag: the first real change creates it, later changes update it, a finished drag forgets it and
 * MoveHandleTo discards it. Without a recording history the edits still happen, only with no item.
 */
#include "graphics/engine/kv_edithandles.h"

#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_points.h"
#include "platform/sysutils.h"

#include <algorithm>

namespace {

// Handles edit in the x-y plane.
TPoint3 Flat(TPoint3 d) {
  d.Z = 0;
  return d;
}

TPoint3 FlatOffset(const TPoint3& to, const TPoint3& from) { return Flat(to - from); }

TkvEditHistory* HistoryOf(const TkvGraphicObject* object) { return object ? object->GetHistory() : nullptr; }

}  // namespace

// --- TkvHandleRecordBase

void TkvHandleRecordBase::DiscardItem(TkvHistoryItem* item) {
  // an item is only made with a history, and destructors do not raise
  TkvEditHistory* history = item->GetOwner();
  history->Lock();
  // Has to be worked out before the item is deleted, since its list tells whether it still sits in
  // the block opened for it. FBlock is used only when it does.
  TkvHistoryBlock* block = FBlockItems && item->GetList() == FBlockItems ? FBlock : nullptr;
  delete item;
  if (block && !block->GetActive() && block->IsEmpty()) delete block;
  history->Unlock();
  ForgetBlock();
}

// --- TKvPointHandle

TKvPointHandle::TKvPointHandle(TKvHandleContainer* container) : TKvGraphicHandle(container) {}

void TKvPointHandle::SetPoint(TkvPoint* vertex) {
  CheckGraphic();
  SetBoundPoint(vertex);
  FPrevIndex = FNextIndex = -1;
  if (!vertex) return;
  FVertexStart = vertex->GetPoint();
  GetPosition()->SetPoint(FVertexStart);
  // A point outside any collection has no neighbours, so both indices stay -1 and the preview
  // draws no lines to them.
  if (vertex->Collection()) {
    const int index = vertex->Index();
    FPrevIndex = PrevPointIndex(index);
    FNextIndex = NextPointIndex(index);
  }
}

void TKvPointHandle::ApplyPosition(const TPoint3& point) {
  TkvPoint* vertex = GetVertex();
  if (!vertex) return;
  // Counted from the drag's start, not from the last position, so repeated live calls do not add
  // up. With the vertex and the handle starting at (10, 5), a drag to (13, 9) gives the offset (3,
  // 4) and the value (13, 9).
  const TPoint3 value = FVertexStart + FlatOffset(point, GetStartPosition());
  // a click without a drag leaves no undo step
  if (!FPending.Get() && value == vertex->GetPoint()) return;
  // The item is made while the vertex still holds its old value, so this has to stay ahead of
  // SetValue.
  if (!FPending.Get()) FPending.Record(HistoryOf(GetGraphic()), vertex);
  vertex->SetValue(value);
  if (TkvSetVertexValue* item = FPending.Get()) item->SetNewValue(value);
}

void TKvPointHandle::DoDrop() { FPending.Forget(); }

// With the start position as target the offset is zero and the vertex returns to FVertexStart.
// Discarding comes last because ApplyPosition may itself record an item.
void TKvPointHandle::MoveHandleTo(const TPoint3& point) {
  ApplyPosition(point);
  FPending.Discard();
}

void TKvPointHandle::DrawDragPreview(TkvScene* scene) {
  if (GetFollowCursor() || !GetVertex()) return;
  if (FPrevIndex != -1) DrawLineToVertex(scene, FPrevIndex);
  if (FNextIndex != -1) DrawLineToVertex(scene, FNextIndex);
  DrawLine(scene, FVertexStart, GetCurrentPosition());
}

// --- TKvMovePointsHandle

TKvMovePointsHandle::TKvMovePointsHandle(TKvHandleContainer* container) : TKvGraphicHandle(container) {
  SetFollowCursor(false);
}

void TKvMovePointsHandle::DoDragStart() {
  TkvGraphicObject* graphic = GetGraphic();
  // Two copies are kept: FSaved stays untouched for a cancel, while FPreview is shifted step by
  // step.
  FSaved = graphic ? graphic->GetPoints()->ToPointList() : TPointList();
  FPreview = FSaved;
  FStarted = true;
}

void TKvMovePointsHandle::DoDrag(const TPoint3& /*point*/) {
  const TPoint3 step = Flat(GetLastDelta());
  if (!step.IsZero()) FPreview.Offset(step);
}

void TKvMovePointsHandle::ApplyPosition(const TPoint3& point) {
  TkvGraphicObject* graphic = GetGraphic();
  if (!graphic) return;
  // A live edit has already moved the points by the earlier steps, so only the last one is added;
  // otherwise the whole way is applied at once. Steps of (1, 0) and (2, 0) move the points by 1
  // and then 2 when live, but by (3, 0) in a single drop.
  const TPoint3 d = GetFollowCursor() ? Flat(GetLastDelta()) : FlatOffset(point, GetStartPosition());
  // a drop without a move records nothing
  if (d.IsZero()) return;
  TkvPoints* points = graphic->GetPoints();
  if (!FPending.Get()) FPending.Record(HistoryOf(graphic), points);
  points->Offset(d);
  // Live steps are summed in the one item, so it covers the whole drag.
  if (TkvActionMoveVertices* item = FPending.Get()) item->SetOffset(item->GetOffset() + d);
}

void TKvMovePointsHandle::DoDragEnd() {
  FSaved.Clear();
  FPreview.Clear();
  // The saved list is empty from here on, and clearing the flag keeps a later MoveHandleTo from
  // assigning it to the object.
  FStarted = false;
  FPending.Forget();
}

// Puts back the saved coordinates themselves instead of subtracting the steps, so no rounding is
// left behind.
void TKvMovePointsHandle::MoveHandleTo(const TPoint3& /*point*/) {
  // before the drag began nothing was saved: the points must not be emptied
  if (FStarted) {
    if (TkvGraphicObject* graphic = GetGraphic()) graphic->GetPoints()->AssignPointList(FSaved);
  }
  FPending.Discard();
}

void TKvMovePointsHandle::DrawDragPreview(TkvScene* scene) {
  if (GetFollowCursor() || FPreview.GetCount() < 2) return;
  DrawPolyline(scene, FPreview, FPreview.GetCount() > 2);
}

// --- TkvHandleMoveObject

void TkvHandleMoveObject::MoveGraphic(const TPoint3& offset) {
  if (TkvGraphicObject* graphic = GetGraphic()) graphic->Move(offset, true);
}

void TkvHandleMoveObject::DoDragStart() { FOffset = TPoint3(); }

void TkvHandleMoveObject::ApplyPosition(const TPoint3& point) {
  if (GetFollowCursor()) {
    const TPoint3 step = Flat(GetLastDelta());
    // The sum tells MoveHandleTo how far the live drag has already taken the object.
    FOffset += step;
    MoveGraphic(step);
  } else {
    MoveGraphic(FlatOffset(point, GetStartPosition()));
  }
}

// Without live editing the object has not moved yet, so the full offset applies. After live steps
// adding up to (5, 2), a return to the start moves it by (-5, -2).
void TkvHandleMoveObject::MoveHandleTo(const TPoint3& point) {
  if (!GetFollowCursor()) {
    ApplyPosition(point);
    return;
  }
  // One move from where the live drag left the object: applying the last step again
  // and then taking the whole way back would only add rounding.
  const TPoint3 back = FlatOffset(point, GetStartPosition()) - FOffset;
  FOffset = TPoint3();
  MoveGraphic(back);
}

void TkvHandleMoveObject::DrawDragPreview(TkvScene* scene) {
  if (!GetFollowCursor()) DrawLine(scene, GetStartPosition(), GetCurrentPosition());
}

// --- TKvMoveLineHandle

void TKvMoveLineHandle::SetLine(qint32 i, qint32 j) {
  CheckGraphic();
  TkvGraphicObject* graphic = GetGraphic();
  FA0 = graphic->GetPoint(i)->GetPoint();
  FB0 = graphic->GetPoint(j)->GetPoint();
  // FA0 and FB0 remain the ends before the drag; FA and FB travel with it.
  FA = FA0;
  FB = FB0;
  FI = i;
  FJ = j;
  FBefore = PrevPointIndex(i);
  FAfter = NextPointIndex(j);
  // Ends at (0, 0) and (10, 4) put the handle at (5, 2).
  GetPosition()->SetPoint(TPoint3((FA0.X + FB0.X) / 2, (FA0.Y + FB0.Y) / 2, 0));
}

void TKvMoveLineHandle::DoDrag(const TPoint3& /*point*/) {
  const TPoint3 step = Flat(GetLastDelta());
  FA += step;
  FB += step;
}

// Writes the ends that DoDrag or MoveHandleTo has already moved, so one of them must run first.
// They are absolute positions, and applying them twice changes nothing more.
void TKvMoveLineHandle::ApplyPosition(const TPoint3& /*point*/) {
  TkvGraphicObject* graphic = GetGraphic();
  if (FI == -1 || FJ == -1 || !graphic) return;
  TkvPoints* points = graphic->GetPoints();
  // the object may have lost points since the handle was made
  if (FI >= points->GetCount() || FJ >= points->GetCount()) return;
  TkvPoint* first = points->GetItem(FI);
  TkvPoint* second = points->GetItem(FJ);
  if (!FPending.Get() && first->GetPoint() == FA && second->GetPoint() == FB) return;
  if (!FPending.Get()) FPending.Record(HistoryOf(graphic), first, second);
  KvInUpdate(*points, [&] {
    first->SetValue(FA);
    second->SetValue(FB);
  });
  if (TkvSetLineVertexValue* item = FPending.Get()) item->SetNewValues(FA, FB);
}

void TKvMoveLineHandle::DoDrop() { FPending.Forget(); }

void TKvMoveLineHandle::MoveHandleTo(const TPoint3& point) {
  // The ends follow the target: a cancel (the target is the start) puts them back
  // instead of applying the dragged ends again.
  const TPoint3 d = FlatOffset(point, GetStartPosition());
  FA = FA0 + d;
  FB = FB0 + d;
  ApplyPosition(point);
  FPending.Discard();
}

void TKvMoveLineHandle::DrawDragPreview(TkvScene* scene) {
  TkvGraphicObject* graphic = GetGraphic();
  if (GetFollowCursor() || !graphic) return;
  DrawLine(scene, FA, FB);
  const int count = graphic->GetPointCount();
  // The neighbour may be -1, or lie past the end if points were removed since SetLine.
  if (FBefore >= 0 && FBefore < count) DrawLine(scene, FA, graphic->GetPoint(FBefore)->GetPoint());
  if (FAfter >= 0 && FAfter < count) DrawLine(scene, FB, graphic->GetPoint(FAfter)->GetPoint());
}

// --- TKvHandleRectSize

TPoint3 TKvHandleRectSize::FromFrame(double x, double y) const {
  // Rotates first and shifts afterwards; ToFrame undoes both in reverse order. With the origin
  // (100, 50) and 180 degrees, (10, 0) becomes (-10, 0) and then (90, 50).
  TPoint3 p(x, y, 0);
  p.RotateXY(FRotation.Z);
  return p + FOrigin;
}

TPoint3 TKvHandleRectSize::ToFrame(const TPoint3& point) const {
  TPoint3 p = point - FOrigin;
  p.RotateXY(-FRotation.Z);
  return p;
}

// Adds the origin but not the rotation, so the result still lies along the rectangle's own axes.
TRect2 TKvHandleRectSize::Shifted(const TRect2& rect) const {
  return TRect2(rect.X1 + FOrigin.X, rect.Y1 + FOrigin.Y, rect.X2 + FOrigin.X, rect.Y2 + FOrigin.Y);
}

// Origin and rotation must be set beforehand, because the current rectangle and the handle's
// position are computed from them here.
void TKvHandleRectSize::SetRect(const TRect2& rect, qint32 corner) {
  if (corner < 0 || corner > 3) throw Exception(QStringLiteral("Не удалось обработать угол прямоугольника"));
  FCorner = corner;
  FStartRect = rect.Normalized();
  FCurrentRect = Shifted(FStartRect);
  const double x = (corner == 0 || corner == 2) ? rect.X1 : rect.X2;
  const double y = (corner == 0 || corner == 1) ? rect.Y1 : rect.Y2;
  const TPoint3 at = FromFrame(x, y);
  TPoint3 position = GetPosition()->GetPoint();
  position.X = at.X;
  position.Y = at.Y;
  GetPosition()->SetPoint(position);
}

void TKvHandleRectSize::DoDrag(const TPoint3& point) {
  // Both points are taken into the frame so that dx and dy run along the rectangle's sides even
  // when it is rotated. The change is applied to FStartRect every time, so steps do not
  // accumulate.
  FStartPoint = ToFrame(GetStartPosition());
  FCurrentPoint = ToFrame(point);
  const double dx = FCurrentPoint.X - FStartPoint.X;
  const double dy = FCurrentPoint.Y - FStartPoint.Y;
  TRect2 r = FStartRect;
  // the dragged corner's edges move, and stop at the opposite edges
  const bool leftEdge = FCorner == 0 || FCorner == 2;
  const bool topEdge = FCorner == 0 || FCorner == 1;
  if (leftEdge) {
    // With X1 = 0 and X2 = 10, a dx of 15 stops at 10: the width shrinks to zero but the sides
    // never swap.
    r.X1 = std::min(r.X1 + dx, r.X2);
  } else {
    r.X2 = std::max(r.X2 + dx, r.X1);
  }
  if (topEdge) {
    // The top is the larger y, hence max here: from Y1 = 10 and Y2 = 0, a dy of -15 stops at 0.
    r.Y1 = std::max(r.Y1 + dy, r.Y2);
  } else {
    r.Y2 = std::min(r.Y2 + dy, r.Y1);
  }
  FCurrentRect = Shifted(r);
}

// The point is not needed, as DoDrag has already worked it into FCurrentRect.
void TKvHandleRectSize::ApplyPosition(const TPoint3& /*point*/) { ApplyRect(FCurrentRect); }

void TKvHandleRectSize::MoveHandleTo(const TPoint3& point) {
  ApplyPosition(point);
  // in the frame ApplyRect always receives: shifted by the origin
  ApplyRect(Shifted(FStartRect));
}

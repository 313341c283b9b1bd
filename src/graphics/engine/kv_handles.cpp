/*
 * Turns clicks, moves and Esc into edits of drawn objects through markers that are picked up,
 * dragged and dropped. The container's input methods find or use the captured handle; DragTo and
 * Drop lead to ApplyMove, which hands the drag point to the ApplyPosition hook. Capture is
 * recorded twice, in FCapturedHandle and in the handle's FCaptured, and CaptureHandle and
 * SetCaptured call each other to keep the two in step. FHandleOwners counts handles per object, so
 * deletion can skip objects that have none. Ending a capture rebuilds the handles, so the handle
 * just released may be freed there.
 */
#include "graphics/engine/kv_handles.h"

#include "graphics/engine/kv_cursorsnap.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "platform/sysutils.h"

#include <utility>

namespace {

// Null until one is installed, and Reject is then silent.
void (*GHandleBeep)() = nullptr;

[[noreturn]] void RaiseHandle(const char* text) { throw Exception(QString::fromUtf8(text)); }

}  // namespace

void KvSetHandleBeep(void (*beep)()) { GHandleBeep = beep; }

// --- TKvGraphicHandle

TKvGraphicHandle::TKvGraphicHandle(TKvHandleContainer* container)
    : TkvGraphicObject(container ? container->GetRoot() : nullptr), FContainer(container) {
  // The base is built before this check, which is why the initializer list tests the container for
  // null as well.
  if (!container) RaiseHandle("Ручка не связана с контейнером.");
  NeedPen()->SetColor(0);
  NeedBrush()->SetColor(0xFF0000);
  FFollowCursor = container->GetDefaultFollowCursor();
  NeedPosition();
  container->GetRoot()->InsertChild(this);
}

// The index entry moves from the old key to the new object. FHadGraphic separates a handle that
// lost its object, an orphan, from one that was never given any.
void TKvGraphicHandle::SetGraphic(TkvGraphicObject* object) {
  FContainer->IndexHandle(FGraphicKey, object);
  FGraphicKey = object;
  FGraphic = object;
  FHadGraphic = object != nullptr;
}

// The index entry goes first, and clearing the key keeps it from being counted down twice.
void TKvGraphicHandle::BeforeDestruction() {
  FContainer->IndexHandle(std::exchange(FGraphicKey, nullptr), nullptr);
  // releasing still calls the handle's own hooks, so it comes before the teardown
  SetCaptured(false);
  TkvGraphicObject::BeforeDestruction();
}

// Goes through the parent, so it is null for a handle without one; HandleScene asks the container
// and does not depend on the parent.
IkvObjectScene* TKvGraphicHandle::GetScene() const { return GetParent() ? GetParent()->GetScene() : nullptr; }

TkvScene* TKvGraphicHandle::HandleScene() const { return FContainer->GetScene(); }

void TKvGraphicHandle::CheckGraphic() const {
  if (!FGraphic) RaiseHandle("Ручка не связана с объектом.");
}

void TKvGraphicHandle::SetHandlePosition(const TPoint3& point) { GetPosition()->SetPoint(point); }

// May be entered here or through CaptureHandle. FCaptured changes before the container is called,
// so the container's call back with the same value ends at the first line instead of recursing.
void TKvGraphicHandle::SetCaptured(bool captured) {
  if (captured == FCaptured) return;
  FCaptured = captured;
  if (captured) {
    FNotDragged = true;
    FStartPosition = GetPosition()->GetPoint();
    FPreviousPosition = FStartPosition;
    // the cross would otherwise show where the last drag of this handle ended
    FCurrentPosition = FStartPosition;
    FLastDelta = TPoint3();
    if (FUseSnap) UpdateSnapClient(true);
  } else {
    // FNotDragged stays true until the first real move, so DoDragEnd runs only after a drag that
    // reached DoDragStart; a click without movement gets neither.
    if (!FNotDragged) DoDragEnd();
    FNotDragged = false;
    UpdateSnapClient(false);
  }
  FContainer->CaptureHandle(this, captured);
  // FDrawCross is read both at capture and at release, so it must not change in between, or the
  // window cursor is hidden or restored without its counterpart.
  if (FDrawCross) {
    if (captured)
      FSavedCursor = qint16(HandleScene()->SetWindowCursor(KvCursorNone));
    else
      HandleScene()->SetWindowCursor(FSavedCursor);
  }
  if (!HasState(gsDestroying)) Invalidate();
}

// Raises unless the handle is captured. With axis lock 1 and a start of (10, 20), a cursor at (15,
// 40) gives (15, 20).
void TKvGraphicHandle::DragTo(const TPoint3& point) {
  if (!FCaptured) RaiseHandle("Попытка переместить не захваченную ручку.");
  TPoint3 p = point;
  if (FAxisLock == 1)
    p.Y = FStartPosition.Y;
  else if (FAxisLock == 2)
    p.X = FStartPosition.X;
  // Compared after the lock: from a start of (10, 20) with lock 1, a cursor at (10, 35) becomes
  // (10, 20) again and does not start a drag.
  if (p == FCurrentPosition) return;
  KvInUpdate(*this, [&] {
    if (FNotDragged) {
      FNotDragged = false;
      DoDragStart();
    }
    FCurrentPosition = p;
    // The step since the last move, not since the start: from 10 to 13 and then 17 in x gives 3
    // and then 4.
    FLastDelta = p - FPreviousPosition;
    DoDrag(p);
    // A following handle changes its object at each move; otherwise the object waits for Drop and
    // only the drawing is refreshed.
    if (GetFollowCursor()) {
      SetHandlePosition(p);
      ApplyMove();
    } else {
      Invalidate();
    }
    // Set last, so the hooks called above still see the position before this move.
    FPreviousPosition = FCurrentPosition;
  });
}

// Applies FCurrentPosition, which already has the axis lock in it. EndEdit must match BeginEdit
// also when ApplyPosition raises, hence the catch that rethrows.
void TKvGraphicHandle::ApplyMove() {
  CheckGraphic();
  TkvGraphicObject* graphic = GetGraphic();
  graphic->BeginEdit();
  try {
    KvInUpdate(*this, [&] { ApplyPosition(FCurrentPosition); });
  } catch (...) {
    graphic->EndEdit();
    throw;
  }
  graphic->EndEdit();
}

void TKvGraphicHandle::Drop() {
  // A following handle has already applied its last position in DragTo, so applying it again here
  // would repeat the edit.
  if (!GetFollowCursor()) ApplyMove();
  DoDrop();
}

// Without following, the object was not moved by the drag, so putting the handle back is enough;
// with it, the object is sent back to the start too.
void TKvGraphicHandle::Cancel() {
  CheckGraphic();
  KvInUpdate(*this, [&] {
    SetHandlePosition(FStartPosition);
    if (GetFollowCursor()) MoveHandleTo(FStartPosition);
  });
}

// The hook can only veto: allow starts true and stays so unless an override clears it. The
// container asks on the click that would drop the handle, not on the one that picks it up.
bool TKvGraphicHandle::CanCapture() {
  bool allow = true;
  DoCanCapture(allow);
  return allow;
}

TPoint2 TKvGraphicHandle::GetMarkerSize(const TkvScene* scene) const {
  TPoint2 size(FMarkerWidth, FMarkerHeight);
  scene->PixelsToSceneXY(size.X, size.Y);
  return size;
}

void TKvGraphicHandle::Reject() {
  if (GHandleBeep) GHandleBeep();
}

// With 4 points, index 0 gives 3 on a closed outline and -1 on an open one. Callers must check the
// range before using the result as an index.
int TKvGraphicHandle::PrevPointIndex(int index) const {
  CheckGraphic();
  const TkvGraphicObject* graphic = GetGraphic();
  const int count = graphic->GetPointCount();
  if (count < 2) return -1;
  if (index - 1 < 0 && graphic->HasOption(goClosed)) return count - 1;
  return index - 1;
}

// With 4 points, index 3 gives 0 on a closed outline and 4 on an open one, which is one past the
// last point.
int TKvGraphicHandle::NextPointIndex(int index) const {
  CheckGraphic();
  const TkvGraphicObject* graphic = GetGraphic();
  const int count = graphic->GetPointCount();
  if (count < 2) return -1;
  if (index + 1 >= count && graphic->HasOption(goClosed)) return 0;
  return index + 1;
}

// With a marker 10 by 10 scene units at (100, 50), x from 95 to 105 and y from 45 to 55 hit.
bool TKvGraphicHandle::HitTest(const TPoint2& point) {
  if (IsOrphan()) return false;
  const TPoint3 at = GetPosition()->GetPoint();
  const double dx = point.X - at.X, dy = point.Y - at.Y;
  const TPoint2 size = GetMarkerSize(HandleScene());
  const double hx = size.X / 2, hy = size.Y / 2;
  return -hx <= dx && dx <= hx && -hy <= dy && dy <= hy;
}

void TKvGraphicHandle::DoDraw(TkvScene* scene) {
  // a paint may come between the object's end and the next input, which drops the handle
  if (IsOrphan()) return;
  if (!FCaptured || FMarkerWhileCaptured) {
    TPoint2 h = GetMarkerSize(scene);
    h.X /= 2;
    h.Y /= 2;
    // During a drag the marker stays where the drag began, in another colour, while the cross
    // shows the current point.
    const TPoint3 c = FCaptured ? FStartPosition : GetPosition()->GetPoint();
    if (FCaptured)
      scene->SetBrushColorOpaque(0x0000FF);
    else
      scene->SetBrush(GetBrush());
    scene->SetLineWidth(1.0);
    // The corners run round the rectangle in order, so the same four serve the filled quad and the
    // closed outline without crossing lines.
    const double xs[4] = {c.X - h.X, c.X - h.X, c.X + h.X, c.X + h.X};
    const double ys[4] = {c.Y - h.Y, c.Y + h.Y, c.Y + h.Y, c.Y - h.Y};
    scene->BeginPrimitive(kvpQuads);
    for (int i = 0; i < 4; ++i) scene->Vertex2D(xs[i], ys[i]);
    scene->EndPrimitive();
    // scenes keep one current colour: the outline takes the handle's pen again
    if (const TkvPen* pen = GetPen()) scene->SetPenColorAlpha(pen->GetColor(), pen->GetAlpha());
    scene->SetLineStipple(0xFFFF, 1);
    scene->BeginPrimitive(kvpLineLoop);
    for (int i = 0; i < 4; ++i) scene->Vertex2D(xs[i], ys[i]);
    scene->EndPrimitive();
  }
  if (FCaptured) {
    DrawDragPreview(scene);
    if (FDrawCross) {
      // A copy is converted because PixelsToSceneXY changes its arguments in place, and FCrossSize
      // must stay in pixels.
      TPoint2 size = FCrossSize;
      scene->PixelsToSceneXY(size.X, size.Y);
      DrawCrossAt(scene, FCurrentPosition, size);
    }
  }
}

void TKvGraphicHandle::DrawCrossAt(TkvScene* scene, const TPoint3& p, const TPoint2& size) {
  const double hx = size.X / 2, hy = size.Y / 2;
  scene->SetPenColorOpaque(0);
  scene->DrawLine(TPoint3(p.X - hx, p.Y, p.Z), TPoint3(p.X + hx, p.Y, p.Z));
  scene->DrawLine(TPoint3(p.X, p.Y - hy, p.Z), TPoint3(p.X, p.Y + hy, p.Z));
}

void TKvGraphicHandle::DrawLine(TkvScene* scene, const TPoint3& p1, const TPoint3& p2) {
  scene->SetLineWidth(1.0);
  scene->SetPenColorOpaque(0);
  scene->DrawLine(p1, p2);
}

// An index out of range draws nothing, so results of PrevPointIndex and NextPointIndex can be
// passed on unchecked.
void TKvGraphicHandle::DrawLineToVertex(TkvScene* scene, int index) {
  TkvGraphicObject* graphic = GetGraphic();
  if (!graphic || index < 0 || index >= graphic->GetPointCount()) return;
  DrawLine(scene, FCurrentPosition, graphic->GetPoint(index)->GetPoint());
}

void TKvGraphicHandle::DrawPolyline(TkvScene* scene, const TPointList& points, bool closed) {
  scene->SetLineWidth(1.0);
  scene->SetPenColorOpaque(0);
  scene->DrawPointList(points, closed);
}

// --- THandlesGraphic

THandlesGraphic::THandlesGraphic(TkvScene* scene, TKvHandleContainer* container)
    : FScene(scene), FContainer(container) {}

IkvObjectScene* THandlesGraphic::GetScene() const { return FScene; }

// --- TKvHandleContainer

TKvHandleContainer::TKvHandleContainer(TkvScene* scene) : TkvInputHandler(scene), FScene(scene) {
  if (!scene) RaiseHandle("Коллекция ручек должна быть связана с объектом сцены");
  FRoot = KvNewGraphic<THandlesGraphic>(scene, this);
}

// With no captured handle recorded, the release each handle does while being destroyed finds
// nothing to undo in CaptureHandle.
TKvHandleContainer::~TKvHandleContainer() {
  FCapturedHandle = nullptr;
  THandlesGraphic* root = FRoot;
  TkvGraphicObject::Free(root);
  FRoot = nullptr;
}

// Handles go on either change. Clear works on the root directly, since DeleteHandlesOf does
// nothing once the container is disabled.
void TKvHandleContainer::SetEnabled(bool enabled) {
  if (enabled == GetEnabled()) return;
  TkvInputHandler::SetEnabled(enabled);
  Clear();
}

void TKvHandleContainer::Clear() {
  FCapturedHandle = nullptr;
  FMovingCursor = false;
  FRoot->Clear();
}

int TKvHandleContainer::Count() const { return FRoot->GetChildCount(); }

TKvGraphicHandle* TKvHandleContainer::Handle(int index) const {
  return static_cast<TKvGraphicHandle*>(FRoot->GetChild(index));
}

void TKvHandleContainer::Draw(TkvScene* scene) { FRoot->Draw(scene); }

// A disabled container returns before the selection check, so it does not raise for an unselected
// object.
void TKvHandleContainer::AddObject(TkvGraphicObject* object) {
  if (!GetEnabled() || !object) return;
  if (!object->GetSelected()) RaiseHandle(KvgErrCreateHandlesWithNotSelected);
  KvInUpdate(*FRoot, [&] { CreateHandlesFor(object); });
}

// Old handles go first, so calling this again for the same object does not double them.
void TKvHandleContainer::CreateHandlesFor(TkvGraphicObject* object) {
  DeleteHandlesOf(object, nullptr);
  object->CreateHandles(this);
  object->CreateChildHandles(this);
}

void TKvHandleContainer::AddSelectedAncestor(TkvGraphicObject* object) {
  for (TkvGraphicObject* o = object; o; o = o->GetParent()) {
    if (o->GetSelected()) {
      AddObject(o);
      return;
    }
  }
}

// Runs from the end so that freeing one does not shift those still to be tested. If freeing index
// 4 of 5 takes two more along, Count() is 2, indices 3 and 2 are skipped and the walk resumes at
// 1.
template <class F>
void TKvHandleContainer::FreeHandlesWhere(F&& test) {
  KvInUpdate(*FRoot, [&] {
    for (int i = Count() - 1; i >= 0; --i) {
      // releasing a handle runs its hooks, which may take others with them
      if (i >= Count()) continue;
      TKvGraphicHandle* handle = Handle(i);
      if (!test(handle)) continue;
      if (handle == FCapturedHandle) CaptureHandle(handle, false);
      TkvGraphicObject::Free(handle);
    }
  });
}

// The pointers serve as keys only and are not dereferenced, so from may name a destroyed object.
// Three handles on one object count 3, and the entry is erased when the last one leaves, so being
// present means having handles.
void TKvHandleContainer::IndexHandle(const TkvGraphicObject* from, const TkvGraphicObject* to) {
  if (from == to) return;
  if (from) {
    const auto at = FHandleOwners.find(from);
    if (at != FHandleOwners.end() && --at->second <= 0) FHandleOwners.erase(at);
  }
  if (to) ++FHandleOwners[to];
}

void TKvHandleContainer::DeleteHandlesOf(TkvGraphicObject* object, TKvGraphicHandle* except) {
  if (!GetEnabled() || !object) return;
  // an object without handles of its own leaves the orphans to the next one that has some
  const bool owner = FHandleOwners.count(object) > 0;
  // The quick way out for a leaf without handles, which spares the scan over the whole root.
  if (!owner && object->GetChildCount() == 0) return;
  KvInUpdate(*FRoot, [&] {
    // Children are handled first and even when the object itself owns no handles, as theirs may
    // exist without its own.
    for (int i = 0, n = object->GetChildCount(); i < n; ++i) DeleteHandlesOf(object->GetChild(i), except);
    if (!owner) return;
    // an object being destroyed no longer answers its handles' references: they are orphans by then
    FreeHandlesWhere([&](TKvGraphicHandle* handle) {
      return handle != except && (handle->GetGraphic() == object || handle->IsOrphan());
    });
  });
}

void TKvHandleContainer::DropOrphans() {
  FreeHandlesWhere([](TKvGraphicHandle* handle) { return handle->IsOrphan(); });
}

// Raises for a null or foreign handle. Releasing one that is not the captured handle does nothing,
// which also ends the call back from SetCaptured.
void TKvHandleContainer::CaptureHandle(TKvGraphicHandle* handle, bool capture) {
  if (!handle) RaiseHandle("Не указана объект ручки.");
  if (handle->GetContainer() != this) RaiseHandle("Ручка не принадлежит контейнеру.");
  if (capture) {
    if (handle == FCapturedHandle) return;
    // The previous handle is fully released, its drag end included, before the new one is
    // recorded.
    if (TKvGraphicHandle* previous = FCapturedHandle) CaptureHandle(previous, false);
    FCapturedHandle = handle;
    handle->SetCaptured(true);
    // Drag points come from the cursor, so it is put on the handle's own position to keep the
    // first move from jumping by the click's offset.
    SetCursorTo(handle->GetPosition()->GetPoint());
    // while a handle is dragged the object's other handles are in the way
    DeleteHandlesOf(handle->GetGraphic(), handle);
  } else if (handle == FCapturedHandle) {
    FCapturedHandle = nullptr;
    FMovingCursor = false;
    handle->SetCaptured(false);
  }
}

void TKvHandleContainer::SetCursorTo(const TPoint3& scenePoint) {
  QPoint window;
  FScene->SceneToScreen(&scenePoint, window);
  // The platform reports the warp as a move later, never inside this call.
  if (!FScene->WarpCursor(window)) return;
  FWarpPoint = window;
  FMovingCursor = true;
}

// Needs a captured handle. The object is fetched before the release because rebuilding the handles
// may free this one; a null object just leaves AddSelectedAncestor with nothing to do.
void TKvHandleContainer::EndCapture(bool drop) {
  TKvGraphicHandle* handle = FCapturedHandle;
  KvInUpdate(*FScene, [&] {
    if (drop)
      handle->Drop();
    else
      handle->Cancel();
    TkvGraphicObject* graphic = handle->GetGraphic();
    CaptureHandle(handle, false);
    AddSelectedAncestor(graphic);
  });
}

void TKvHandleContainer::DoMouseDown() {
  TkvInputHandler::DoMouseDown();
  if (!GetEnabled() || Button != mbLeft) return;
  DropOrphans();
  if (FCapturedHandle) {
    if (!FCapturedHandle->CanCapture()) return;
    EndCapture(true);
    Terminate();
    return;
  }
  const TPoint2 at(ScenePoint.X, ScenePoint.Y);
  // Where markers overlap, the one with the highest index is picked up.
  for (int i = Count() - 1; i >= 0; --i) {
    TKvGraphicHandle* handle = Handle(i);
    if (!handle->HitTest(at)) continue;
    Terminate();
    CaptureHandle(handle, true);
    return;
  }
}

void TKvHandleContainer::DoMouseMove() {
  TkvInputHandler::DoMouseMove();
  if (!GetEnabled()) return;
  DropOrphans();
  if (!FCapturedHandle) return;
  Terminate();
  // After a warp to (200, 150), a move reported at exactly that point is swallowed once and clears
  // the flag; a move to (203, 150) drags.
  if (FMovingCursor && MousePos == FWarpPoint) {
    FMovingCursor = false;
    return;
  }
  KvInUpdate(*FScene, [&] { FCapturedHandle->DragTo(ScenePoint); });
}

void TKvHandleContainer::DoKeyDown() {
  TkvInputHandler::DoKeyDown();
  if (!GetEnabled()) return;
  // Orphans go before the captured handle is looked at, because Cancel raises for a handle whose
  // object is gone.
  DropOrphans();
  if (!FCapturedHandle || Key != 27) return;
  Terminate();
  Key = 0;
  EndCapture(false);
}

// FSnapClient records whether this handle was activated, so a release without an activation does
// nothing, and changing UseSnap during a drag does not prevent the release.
void TKvGraphicHandle::UpdateSnapClient(bool on) {
  TkvScene* scene = HandleScene();
  TkvCursorSnap* snap = scene ? scene->GetCursorSnap() : nullptr;
  if (!snap || on == FSnapClient) return;
  if (on) snap->ActivateClient(this);
  else snap->ReleaseClient(this);
  FSnapClient = on;
}

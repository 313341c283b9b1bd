#pragma once
// Edit handles: the small squares drawn over selected objects. A click picks a handle
// up, mouse moves drag it (no button held), a second click drops it and Esc puts it
// back. The container owns every handle of one scene and turns the scene window's
// events into capture, drag, drop and cancel.

#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_inputhandler.h"
#include "graphics/engine/kv_weakref.h"

#include <QPoint>

#include <unordered_map>

class TkvScene;
class TKvHandleContainer;

// The window cursor that shows nothing.
constexpr int KvCursorNone = -1;

// What a handle's Reject sounds; the interface library installs the system beep.
void KvSetHandleBeep(void (*beep)());

// --- TKvGraphicHandle

class TKvGraphicHandle : public TkvGraphicObject {
public:
  // Owned by and a child of the container's root; a null container raises.
  explicit TKvGraphicHandle(TKvHandleContainer* container);

  QString ClassName() const override { return QStringLiteral("TKvGraphicHandle"); }
  // Releases the handle while it is still whole.
  void BeforeDestruction() override;
  // The parent's scene: handles never reach the model's scene directly.
  IkvObjectScene* GetScene() const override;

  TKvHandleContainer* GetContainer() const { return FContainer; }
  // Null also once the object is destroyed: a child's handles live under a selected
  // ancestor, whose selection does not hear of the child going.
  TkvGraphicObject* GetGraphic() const { return FGraphic.Get(); }
  void SetGraphic(TkvGraphicObject* object);
  // Its object is gone: the handle is neither drawn nor hit, and the container drops it.
  bool IsOrphan() const { return FHadGraphic && !FGraphic; }
  void CheckGraphic() const;
  // Null once the vertex is destroyed.
  TkvPoint* GetBoundPoint() const { return FBoundPoint.Get(); }
  void SetBoundPoint(TkvPoint* point) { FBoundPoint = point; }

  // 0 free, 1 the y stays at the start, 2 the x stays at the start.
  qint32 GetAxisLock() const { return FAxisLock; }
  void SetAxisLock(qint32 lock) { FAxisLock = lock; }
  qint32 GetMarkerWidth() const { return FMarkerWidth; }
  qint32 GetMarkerHeight() const { return FMarkerHeight; }
  void SetMarkerSize(qint32 width, qint32 height) {
    FMarkerWidth = width;
    FMarkerHeight = height;
  }
  bool GetCaptured() const { return FCaptured; }
  void SetCaptured(bool captured);
  void SetFollowCursor(bool on) { FFollowCursor = on; }
  bool GetDrawCross() const { return FDrawCross; }
  void SetDrawCross(bool on) { FDrawCross = on; }
  bool GetNotDragged() const { return FNotDragged; }
  bool GetMarkerWhileCaptured() const { return FMarkerWhileCaptured; }
  void SetMarkerWhileCaptured(bool on) { FMarkerWhileCaptured = on; }
  bool GetUseSnap() const { return FUseSnap; }
  void SetUseSnap(bool on) { FUseSnap = on; }
  const TPoint3& GetStartPosition() const { return FStartPosition; }
  const TPoint3& GetCurrentPosition() const { return FCurrentPosition; }
  const TPoint3& GetPreviousPosition() const { return FPreviousPosition; }
  const TPoint3& GetLastDelta() const { return FLastDelta; }
  qint16 GetSavedCursor() const { return FSavedCursor; }
  const TPoint2& GetCrossSize() const { return FCrossSize; }
  void SetCrossSize(const TPoint2& pixels) { FCrossSize = pixels; }

  void DragTo(const TPoint3& point);
  void Drop();
  void Cancel();
  bool CanCapture();
  void ApplyMove();
  // The marker size in scene units.
  TPoint2 GetMarkerSize(const TkvScene* scene) const;

  // --- Virtual interface, in slot order

  // Sounds the system beep.
  virtual void Reject();
  virtual void DoCanCapture(bool& /*allow*/) {}
  virtual void DoDrop() {}
  virtual void DrawCrossAt(TkvScene* scene, const TPoint3& point, const TPoint2& size);
  virtual void DrawDragPreview(TkvScene* /*scene*/) {}
  virtual void DoDrag(const TPoint3& /*point*/) {}
  virtual void ApplyPosition(const TPoint3& /*point*/) {}
  virtual void DoDragEnd() {}
  virtual void DoDragStart() {}
  virtual void MoveHandleTo(const TPoint3& point) { ApplyPosition(point); }
  virtual bool GetFollowCursor() const { return FFollowCursor; }
  // -1 below two points; the neighbours wrap only on a closed outline (the next index
  // of an open outline's last point is the point count).
  virtual int PrevPointIndex(int index) const;
  virtual int NextPointIndex(int index) const;
  // Edges included.
  virtual bool HitTest(const TPoint2& point);

protected:
  void DoDraw(TkvScene* scene) override;
  void ApplyTranslation(TkvScene* /*scene*/, double /*x*/, double /*y*/, double /*z*/) override {}

  // Drawing aids, black lines of one pixel.
  void DrawLine(TkvScene* scene, const TPoint3& p1, const TPoint3& p2);
  // From the drag point to the object's point; nothing outside the points.
  void DrawLineToVertex(TkvScene* scene, int index);
  void DrawPolyline(TkvScene* scene, const TPointList& points, bool closed);

private:
  TkvScene* HandleScene() const;
  void SetHandlePosition(const TPoint3& point);
  // The cursor snap takes captured handles as clients once the scene has one.
  // While captured with UseSnap, the handle is a client of the scene's cursor snap.
  void UpdateSnapClient(bool on);

  TKvHandleContainer* FContainer;
  TkvWeakRef<TkvGraphicObject> FGraphic;
  // The container's index key: kept after the object goes, so its orphans are still found.
  const TkvGraphicObject* FGraphicKey = nullptr;
  bool FHadGraphic = false;
  qint32 FAxisLock = 0;
  qint32 FMarkerWidth = 10;
  qint32 FMarkerHeight = 10;
  bool FCaptured = false;
  bool FFollowCursor = false;
  bool FDrawCross = true;
  bool FSnapClient = false;
  bool FNotDragged = false;
  bool FMarkerWhileCaptured = true;
  TPoint3 FStartPosition;
  TPoint3 FCurrentPosition;
  TPoint3 FPreviousPosition;
  TPoint3 FLastDelta;
  qint16 FSavedCursor = 0;
  TPoint2 FCrossSize{75, 75};
  bool FUseSnap = true;
  TkvWeakRef<TkvPoint> FBoundPoint;
};

// --- THandlesGraphic

// The invisible root of a container's handles; the scene draws it after its model.
class THandlesGraphic : public TkvGraphicObject {
public:
  THandlesGraphic(TkvScene* scene, TKvHandleContainer* container);
  QString ClassName() const override { return QStringLiteral("THandlesGraphic"); }
  IkvObjectScene* GetScene() const override;
  TKvHandleContainer* GetContainer() const { return FContainer; }

private:
  TkvScene* FScene;
  TKvHandleContainer* FContainer;
};

// --- TKvHandleContainer

class TKvHandleContainer : public TkvInputHandler {
public:
  // A null scene raises. The scene owns the container.
  explicit TKvHandleContainer(TkvScene* scene);
  ~TKvHandleContainer() override;

  TkvScene* GetScene() const { return FScene; }
  THandlesGraphic* GetRoot() const { return FRoot; }
  TKvGraphicHandle* GetCapturedHandle() const { return FCapturedHandle; }
  bool GetDefaultFollowCursor() const { return FDefaultFollowCursor; }
  void SetDefaultFollowCursor(bool on) { FDefaultFollowCursor = on; }
  bool GetMovingCursor() const { return FMovingCursor; }
  // Also the input handler's switch: a disabled container makes and deletes no
  // handles and ignores all input.
  void SetEnabled(bool enabled);
  void Clear();

  int Count() const;
  TKvGraphicHandle* Handle(int index) const;
  void Draw(TkvScene* scene);

  // The object must be selected.
  void AddObject(TkvGraphicObject* object);
  void CreateHandlesFor(TkvGraphicObject* object);
  // The first selected object from this one upwards gets its handles.
  void AddSelectedAncestor(TkvGraphicObject* object);
  // Also the handles of the object's children, and every orphan.
  void DeleteHandlesOf(TkvGraphicObject* object, TKvGraphicHandle* except);
  void CaptureHandle(TKvGraphicHandle* handle, bool capture);
  // Warps the mouse cursor to the point; the move the platform delivers for the warp
  // later is ignored. Nothing where the window cannot warp.
  void SetCursorTo(const TPoint3& scenePoint);

protected:
  void DoKeyDown() override;
  void DoMouseDown() override;
  void DoMouseMove() override;
  void DoMouseUp() override {}

private:
  // Drop or cancel, then the object's full set of handles again.
  void EndCapture(bool drop);
  // Frees the handles the test picks, the captured one released first.
  template <class F>
  void FreeHandlesWhere(F&& test);
  // Before input: a handle whose object went meanwhile must not be picked up or dragged.
  void DropOrphans();
  friend class TKvGraphicHandle;
  // Moves one handle's entry in the index from one object to another (either may be null).
  void IndexHandle(const TkvGraphicObject* from, const TkvGraphicObject* to);

  // Handles per object they were made for: selecting many objects one by one must not
  // scan every handle for each of them.
  std::unordered_map<const TkvGraphicObject*, int> FHandleOwners;

  TkvScene* FScene;
  THandlesGraphic* FRoot = nullptr;
  TKvGraphicHandle* FCapturedHandle = nullptr;
  bool FDefaultFollowCursor = false;
  bool FMovingCursor = false;
  QPoint FWarpPoint;
};

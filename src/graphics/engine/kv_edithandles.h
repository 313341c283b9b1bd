#pragma once
// The engine's concrete edit handles: a vertex, all points of an object, the whole object,
// a segment, and a rectangle corner. A handle records one undo item per drag, whether it
// edits live or only on the drop; every offset it applies lies in the x-y plane.

#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_historyitems.h"

#include <utility>

// --- TkvHandleRecord

// The undo item a handle records for the drag under way, with the block it opened for it.
class TkvHandleRecordBase {
protected:
  // Opens a block unless one is open; make registers the item inside it; the block is
  // closed again (destroyed when still empty) also when make raises.
  template <class F>
  void Open(TkvEditHistory* history, F&& make) {
    ForgetBlock();
    TkvHistoryBlock* block = history->BeginBlockEx(true);
    TkvHistoryBlockGuard guard(history, block);
    std::forward<F>(make)();
    guard.Close();
    // the item keeps the block alive
    if (!block) return;
    FBlock = block;
    FBlockItems = block->GetItems();
  }
  // Destroys the item and, when the item sat in the block opened for it and that block
  // is left empty, the block too: a cancelled drag leaves the history as it found it.
  void DiscardItem(TkvHistoryItem* item);
  void ForgetBlock() {
    FBlock = nullptr;
    FBlockItems = nullptr;
  }

private:
  TkvHistoryBlock* FBlock = nullptr;
  // Compared only: the block lives as long as its item sits in this list.
  TkvHistoryList* FBlockItems = nullptr;
};

template <class TItem>
class TkvHandleRecord : public TkvHandleRecordBase {
public:
  // Null when nothing is recorded, or the history has dropped the item meanwhile.
  TItem* Get() const { return FItem.Get(); }

  // Only into a history that records (present, enabled, no undo running).
  template <class... A>
  TItem* Record(TkvEditHistory* history, A&&... args) {
    if (!KvHistoryRecords(history)) return nullptr;
    Open(history, [&] { FItem = new TItem(history, std::forward<A>(args)...); });
    return FItem.Get();
  }
  // The item stays in the history as the drag's undo step.
  void Forget() {
    FItem.Reset();
    ForgetBlock();
  }
  void Discard() {
    if (TItem* item = FItem.Get()) DiscardItem(item);
    Forget();
  }

private:
  TkvWeakRef<TItem> FItem;
};

// --- TKvPointHandle

// Drags one vertex (or an object's position point).
class TKvPointHandle : public TKvGraphicHandle {
public:
  explicit TKvPointHandle(TKvHandleContainer* container);

  QString ClassName() const override { return QStringLiteral("TKvPointHandle"); }

  // The handle needs its object first; binds the vertex and stands on it.
  void SetPoint(TkvPoint* vertex);
  // Null once the vertex was destroyed.
  TkvPoint* GetVertex() const { return GetBoundPoint(); }
  const TPoint3& GetVertexStart() const { return FVertexStart; }
  qint32 GetPrevIndex() const { return FPrevIndex; }
  qint32 GetNextIndex() const { return FNextIndex; }
  TkvSetVertexValue* GetPendingItem() const { return FPending.Get(); }

  void DoDrop() override;
  void DrawDragPreview(TkvScene* scene) override;
  void ApplyPosition(const TPoint3& point) override;
  void MoveHandleTo(const TPoint3& point) override;

private:
  TPoint3 FVertexStart;
  qint32 FPrevIndex = -1;
  qint32 FNextIndex = -1;
  TkvHandleRecord<TkvSetVertexValue> FPending;
};

// --- TKvMovePointsHandle

// Moves every point of its object. Follows the cursor only when its creator says so.
class TKvMovePointsHandle : public TKvGraphicHandle {
public:
  explicit TKvMovePointsHandle(TKvHandleContainer* container);

  QString ClassName() const override { return QStringLiteral("TKvMovePointsHandle"); }

  const TPointList& GetSavedPoints() const { return FSaved; }
  const TPointList& GetPreviewPoints() const { return FPreview; }
  TkvActionMoveVertices* GetPendingItem() const { return FPending.Get(); }

  void DrawDragPreview(TkvScene* scene) override;
  void DoDrag(const TPoint3& point) override;
  void ApplyPosition(const TPoint3& point) override;
  void DoDragEnd() override;
  void DoDragStart() override;
  void MoveHandleTo(const TPoint3& point) override;

private:
  TPointList FSaved;
  TPointList FPreview;
  TkvHandleRecord<TkvActionMoveVertices> FPending;
  // The saved points are valid only from the drag's start.
  bool FStarted = false;
};

// --- TkvHandleMoveObject

// Moves its object with the following children; the object records its own undo steps.
class TkvHandleMoveObject : public TKvGraphicHandle {
public:
  explicit TkvHandleMoveObject(TKvHandleContainer* container) : TKvGraphicHandle(container) {}

  QString ClassName() const override { return QStringLiteral("TkvHandleMoveObject"); }
  const TPoint3& GetAccumulatedOffset() const { return FOffset; }

  void DrawDragPreview(TkvScene* scene) override;
  void ApplyPosition(const TPoint3& point) override;
  void DoDragStart() override;
  void MoveHandleTo(const TPoint3& point) override;

private:
  // The offset is flat already.
  void MoveGraphic(const TPoint3& offset);

  TPoint3 FOffset;
};

// --- TKvMoveLineHandle

// Moves the two ends of one segment together.
class TKvMoveLineHandle : public TKvGraphicHandle {
public:
  explicit TKvMoveLineHandle(TKvHandleContainer* container) : TKvGraphicHandle(container) {}

  QString ClassName() const override { return QStringLiteral("TKvMoveLineHandle"); }

  // The segment from vertex i to vertex j of the handle's object; stands at its middle.
  void SetLine(qint32 i, qint32 j);
  qint32 GetFirstIndex() const { return FI; }
  qint32 GetSecondIndex() const { return FJ; }
  qint32 GetBeforeIndex() const { return FBefore; }
  qint32 GetAfterIndex() const { return FAfter; }
  const TPoint3& GetFirstStart() const { return FA0; }
  const TPoint3& GetSecondStart() const { return FB0; }
  const TPoint3& GetFirstEnd() const { return FA; }
  const TPoint3& GetSecondEnd() const { return FB; }
  TkvSetLineVertexValue* GetPendingItem() const { return FPending.Get(); }

  void DoDrop() override;
  void DrawDragPreview(TkvScene* scene) override;
  void DoDrag(const TPoint3& point) override;
  void ApplyPosition(const TPoint3& point) override;
  void MoveHandleTo(const TPoint3& point) override;

private:
  TPoint3 FA0;
  TPoint3 FB0;
  TPoint3 FA;
  TPoint3 FB;
  qint32 FI = -1;
  qint32 FJ = -1;
  qint32 FBefore = -1;
  qint32 FAfter = -1;
  TkvHandleRecord<TkvSetLineVertexValue> FPending;
};

// --- TKvHandleRectSize

// Drags one corner of a rectangle that lives in a frame of its own (an origin and a
// rotation about z); subclasses apply the rectangle to their object in ApplyRect.
// Rectangles: X1 left, Y1 top, X2 right, Y2 bottom; top >= bottom once normalised.
class TKvHandleRectSize : public TKvGraphicHandle {
public:
  explicit TKvHandleRectSize(TKvHandleContainer* container) : TKvGraphicHandle(container) {}

  QString ClassName() const override { return QStringLiteral("TKvHandleRectSize"); }

  const TPoint3& GetOrigin() const { return FOrigin; }
  void SetOrigin(const TPoint3& origin) { FOrigin = origin; }
  // Its z is the angle about the z axis, in degrees.
  const TPoint3& GetRectRotation() const { return FRotation; }
  void SetRectRotation(const TPoint3& rotation) { FRotation = rotation; }
  // Corners: 0 left top, 1 right top, 2 left bottom, 3 right bottom; others raise.
  void SetRect(const TRect2& rect, qint32 corner);
  qint32 GetCorner() const { return FCorner; }
  const TRect2& GetStartRect() const { return FStartRect; }
  // Shifted by the origin, as ApplyRect receives it.
  const TRect2& GetCurrentRect() const { return FCurrentRect; }
  const TPoint3& GetStartPoint() const { return FStartPoint; }
  const TPoint3& GetCurrentPoint() const { return FCurrentPoint; }
  TPoint3 FromFrame(double x, double y) const;
  TPoint3 ToFrame(const TPoint3& point) const;

  void DrawDragPreview(TkvScene* /*scene*/) override {}
  void DoDrag(const TPoint3& point) override;
  void ApplyPosition(const TPoint3& point) override;
  void MoveHandleTo(const TPoint3& point) override;

  // Nothing here.
  virtual void ApplyRect(const TRect2& /*rect*/) {}

private:
  TRect2 Shifted(const TRect2& rect) const;

  TPoint3 FOrigin;
  TPoint3 FRotation;
  TRect2 FStartRect;
  TRect2 FCurrentRect;
  qint32 FCorner = 0;
  TPoint3 FStartPoint;
  TPoint3 FCurrentPoint;
};

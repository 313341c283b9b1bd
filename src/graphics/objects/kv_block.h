#pragma once
// A block groups child objects into one unit that is selected, moved and resized as a
// whole (a symbol inserted from a stored drawing, with that drawing's shared properties).
// It stands at the minimum corner of its bounds and is resized by uniform scaling about
// that corner.

#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_sharedprops.h"

#include <QString>

#include <memory>

class TkvGraphicBlock;

// --- TkvBlockPos

// The block's position: read, it is the minimum of the block's bounds; written, it moves
// the whole block there.
class TkvBlockPos : public TkvOwnedPoint {
public:
  explicit TkvBlockPos(TkvGraphicBlock* block);

  void Changed() override;
  TPoint3* GetValuePtr() override;

  bool IsStale() const { return FStale; }
  void MarkStale() { FStale = true; }

private:
  TkvGraphicBlock* FBlock;
  bool FStale = true;
};

// --- TkvGraphicBlock

class TkvGraphicBlock : public TkvGraphicObject {
public:
  explicit TkvGraphicBlock(TkvGraphicObject* owner = nullptr);
  ~TkvGraphicBlock() override;

  QString ClassName() const override { return QStringLiteral("TkvGraphicBlock"); }
  QString GetClassKey() const override;
  QString GetClassCaption() const override;
  qint32 GetSelectMode() const override { return 2; }

  TkvBlockPos* GetBlockPosition() const { return FPosition.get(); }
  TkvSharedPropList* GetOwnSharedProps() override { return FSharedProps.get(); }
  // Kept as read from the file; nothing uses them.
  qint32 GetReservedValue() const { return FReservedValue; }
  const TPoint3& GetReservedPoint() const { return FReservedPoint; }

  // Moves the block so that the minimum of its bounds lands on point.
  void MoveBlockTo(const TPoint3& point);
  // Scales uniformly about the minimum corner: the block fits width x height (keepAspect,
  // or both changed), else follows the one that changed. Nothing for an empty block or a
  // size not above 0.
  void SetBlockSize(bool keepAspect, double width, double height);

  // A child is never selected itself: the block is, in its place.
  void CanSelectChild(TkvGraphicObject* child, bool& allow, TkvGraphicObject** redirect, bool select) override;
  void WriteData(TkvgObjectEntry* record) override;
  void ReadData(TkvgObjectEntry* record) override;
  void CreateHandles(TKvHandleContainer* container) override;
  // The children of a block get no handles.
  int CreateChildHandles(TKvHandleContainer* /*container*/) override { return 0; }
  void CreateProperties(TkvPropertySet* set) override;
  void Clear() override;

protected:
  void DoGeometryChanged() override;
  void DoMarkDirty(quint8 kinds) override;
  // A dashed outline of the bounds while selected; the children draw themselves.
  void DoDraw(TkvScene* scene) override;

private:
  std::unique_ptr<TkvBlockPos> FPosition;
  std::unique_ptr<TkvSharedPropList> FSharedProps;
  qint32 FReservedValue = 0;
  TPoint3 FReservedPoint;
  bool FPositioning = false;
};

// --- TkvBlockSizeHandle

// Stands at the block's top-right corner; dragging it resizes the block keeping its aspect.
class TkvBlockSizeHandle : public TKvHandleRectSize {
public:
  TkvBlockSizeHandle(TKvHandleContainer* container, TkvGraphicBlock* block);

  QString ClassName() const override { return QStringLiteral("TkvBlockSizeHandle"); }
  TkvGraphicBlock* GetBlock() const { return FBlock.Get(); }

  void DrawDragPreview(TkvScene* scene) override;
  void ApplyRect(const TRect2& rect) override;

private:
  TkvWeakRef<TkvGraphicBlock> FBlock;
};

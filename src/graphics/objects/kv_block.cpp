/*
 * Keeps a group of child objects behaving as one body with a single position and a single size.
 * Position and bounds feed each other: a write to the position point shifts the children through
 * MoveBlockTo, and a change of geometry marks the point stale so that its next read takes the
 * minimum of the bounds again. Resizing, from the property set or the size handle, goes through
 * SetBlockSize, which reduces the request to one scale factor. FPositioning separates the block's
 * own move from other changes.
 */
#include "graphics/objects/kv_block.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_propinfo.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_stdprops.h"
#include "graphics/engine/kv_storedvalue.h"

#include <cmath>

// --- TkvBlockPos

TkvBlockPos::TkvBlockPos(TkvGraphicBlock* block) : TkvOwnedPoint(block), FBlock(block) {}

// Reads the written value through the base class, because the override below would replace it with
// the current bounds while the point is stale. The mark set first makes the next read report where
// the block really ended up.
void TkvBlockPos::Changed() {
  FStale = true;
  FBlock->MoveBlockTo(*TkvPoint::GetValuePtr());
}

// The mark is cleared before the bounds are read, so a mark set during that read survives to the
// next call.
TPoint3* TkvBlockPos::GetValuePtr() {
  TPoint3* value = TkvPoint::GetValuePtr();
  if (FStale) {
    FStale = false;
    *value = FBlock->GetBounds().Min;
  }
  return value;
}

// --- TkvGraphicBlock

TkvGraphicBlock::TkvGraphicBlock(TkvGraphicObject* owner)
    : TkvGraphicObject(owner), FPosition(std::make_unique<TkvBlockPos>(this)),
      FSharedProps(std::make_unique<TkvSharedPropList>()) {
  FSharedProps->SetRoot(this);
  SetOption(goBlockOption, true);
}

// Resetting a unique_ptr nulls it before deleting the object, so a change hook that runs meanwhile
// finds no point and skips it.
TkvGraphicBlock::~TkvGraphicBlock() {
  // the destruction marks the position stale: the point must still be there
  EnsureDestroyed();
  FSharedProps.reset();
  FPosition.reset();
}

QString TkvGraphicBlock::GetClassKey() const { return QString::fromUtf8(KVG_CLASS_BLOCK); }
QString TkvGraphicBlock::GetClassCaption() const { return QString::fromUtf8(KVG_CLASS_DISPLAY_BLOCK); }

// The offset is measured from the current bounds: minimum (2, 3, 0) and point (5, 3, 0) give a
// move by (3, 0, 0). FPositioning must be dropped on an exception too, or later changes would no
// longer mark the position stale.
void TkvGraphicBlock::MoveBlockTo(const TPoint3& point) {
  const TPoint3 offset = point - GetBounds().Min;
  if (offset.IsZero()) return;
  FPositioning = true;
  try {
    Move(offset, true);
  } catch (...) {
    FPositioning = false;
    throw;
  }
  FPositioning = false;
}

void TkvGraphicBlock::SetBlockSize(bool keepAspect, double width, double height) {
  if (width <= 0 || height <= 0) return;
  const TkvBounds& bounds = GetBounds();
  const double width0 = std::fabs(bounds.Max.X - bounds.Min.X);
  const double height0 = std::fabs(bounds.Max.Y - bounds.Min.Y);
  if (width0 == 0 || height0 == 0) return;
  double factor;
  // A 100 x 50 block asked for 200 x 60 starts with factor 2, but 50 * 2 exceeds 60, so 60 / 50 =
  // 1.2 wins and the result is 120 x 60. Asked for 150 x 50 without keepAspect, only the width
  // differs, and the result is 150 x 75.
  if (keepAspect || (width != width0 && height != height0)) {
    factor = width / width0;
    if (height0 * factor > height) factor = height / height0;
  } else {
    factor = width != width0 ? width / width0 : height / height0;
  }
  KvInUpdate(*this, [&] {
    // The corner is copied before scaling, since the bounds change with it; the block is then put
    // back on that corner. Z keeps factor 1.
    const TPoint3 corner = GetBounds().Min;
    Scale(TPoint3(factor, factor, 1), true);
    MoveTo(corner, true);
  });
}

void TkvGraphicBlock::CanSelectChild(TkvGraphicObject* /*child*/, bool& allow, TkvGraphicObject** redirect,
                                     bool select) {
  allow = false;
  if (select) SetSelected(true);
  if (redirect) *redirect = this;
}

void TkvGraphicBlock::DoGeometryChanged() {
  TkvGraphicObject::DoGeometryChanged();
  if (!FPositioning && FPosition) FPosition->MarkStale();
}

void TkvGraphicBlock::DoMarkDirty(quint8 kinds) {
  TkvGraphicObject::DoMarkDirty(kinds);
  if (!FPositioning && FPosition) FPosition->MarkStale();
}

void TkvGraphicBlock::DoDraw(TkvScene* scene) {
  if (!GetSelected()) return;
  const TkvBounds& b = GetBounds();
  scene->SetLineWidth(1.0);
  scene->SetPenColorOpaque(0);
  scene->SetLineStipple(0x3333, 1);
  scene->BeginPrimitive(2);
  scene->Vertex3D(b.Min.X, b.Min.Y, b.Min.Z);
  scene->Vertex3D(b.Min.X, b.Max.Y, b.Min.Z);
  scene->Vertex3D(b.Max.X, b.Max.Y, b.Min.Z);
  scene->Vertex3D(b.Max.X, b.Min.Y, b.Min.Z);
  scene->EndPrimitive();
  // the children draw after this
  scene->SetLineStipple(0xFFFF, 1);
}

// ReadData must take the same fields in the same order.
void TkvGraphicBlock::WriteData(TkvgObjectEntry* record) {
  TkvgStreamHelper& w = *record->Writer;
  w.WriteInt32(FReservedValue);
  w.WritePoint3(FReservedPoint);
  w.WriteColor(qint32(GetColor()));
  w.WriteSingle(float(GetOpacity()));
  w.WriteStipple(0xFFFF, 1);
  FSharedProps->WriteToStream(w.Stream());
}

void TkvGraphicBlock::ReadData(TkvgObjectEntry* record) {
  TkvgStreamHelper& r = *record->Writer;
  FReservedValue = r.ReadInt32();
  FReservedPoint = r.ReadPoint3();
  SetColor(quint32(r.ReadColor()));
  SetOpacity(KvgStoredValue(r.ReadSingle()));
  quint16 pattern = 0;
  qint32 factor = 0;
  // A block has no stipple of its own; the values are read only to bring the stream to the shared
  // properties.
  r.ReadStipple(pattern, factor);
  FSharedProps->ReadFromStream(r.Stream());
}

void TkvGraphicBlock::CreateHandles(TKvHandleContainer* container) {
  auto* handle = KvNewGraphic<TKvPointHandle>(container);
  handle->SetGraphic(this);
  handle->SetFollowCursor(true);
  handle->SetPoint(FPosition.get());
  KvNewGraphic<TkvBlockSizeHandle>(container, this);
}

void TkvGraphicBlock::CreateProperties(TkvPropertySet* set) {
  const TkvPropGuard guard(this);
  // Each setter passes the current other dimension, so SetBlockSize sees one changed side and
  // scales the other along with it.
  new TkvDoubleProperty(
      set, [this](double width) { SetBlockSize(false, width, GetBounds().Height()); },
      [this] { return GetBounds().Width(); }, &KVG_PROP_WIDTH, guard);
  new TkvDoubleProperty(
      set, [this](double height) { SetBlockSize(false, GetBounds().Width(), height); },
      [this] { return GetBounds().Height(); }, &KVG_PROP_HEIGHT, guard);
  new TkvPositionPropertyX(set, FPosition.get());
  new TkvPositionPropertyY(set, FPosition.get());
  new TkvPositionPropertyZ(set, FPosition.get());
  FSharedProps->BuildProperties(set);
}

void TkvGraphicBlock::Clear() {
  // During destruction the destructor releases the shared properties itself.
  if (!HasState(gsDestroying)) FSharedProps->Clear();
  TkvGraphicObject::Clear();
}

// --- TkvBlockSizeHandle

TkvBlockSizeHandle::TkvBlockSizeHandle(TKvHandleContainer* container, TkvGraphicBlock* block)
    : TKvHandleRectSize(container), FBlock(block) {
  SetGraphic(block);
  if (!block) return;
  SetOrigin(block->GetBlockPosition()->GetPoint());
  SetFollowCursor(true);
  const TkvBounds& bounds = block->GetBounds();
  // The rectangle is relative to the origin set above: a 100 x 50 block gives (0, 50, 100, 0).
  SetRect(TRect2(0, bounds.Height(), bounds.Width(), 0), 1);
}

void TkvBlockSizeHandle::DrawDragPreview(TkvScene* scene) {
  scene->SetPenColorOpaque(0xFF0000);
  scene->SetLineWidth(1.0);
  scene->SetLineStipple(0x3333, 1);
  scene->DrawRect(GetCurrentRect());
  scene->SetLineStipple(0xFFFF, 1);
}

void TkvBlockSizeHandle::ApplyRect(const TRect2& rect) {
  TKvHandleRectSize::ApplyRect(rect);
  // The block is held weakly and may be gone by now. Absolute values keep the size positive when
  // the corner is dragged past the origin.
  if (TkvGraphicBlock* block = FBlock.Get())
    block->SetBlockSize(true, std::fabs(rect.X2 - rect.X1), std::fabs(rect.Y1 - rect.Y2));
}

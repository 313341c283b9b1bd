#include "models/field/drawing/kv_polsolid.h"

#include "models/field/drawing/kv_politems.h"

TkvPolSolidObject::TkvPolSolidObject(TkvGraphicObject* owner) : TkvGraphicObject(owner) {}

QString TkvPolSolidObject::GetDisplayName() const {
  return FOwnerItem ? FOwnerItem->GetName() : TkvGraphicObject::GetDisplayName();
}

void TkvPolSolidObject::Clear() {
  ClearGeometry();
  TkvGraphicObject::Clear();
}

void TkvPolSolidObject::ClearGeometry() {
  Triangles.clear();
  Faces.clear();
}

TkvPolOwnedSolidObject::TkvPolOwnedSolidObject(TkvPolDBGItem* item) : TkvPolSolidObject(nullptr) {
  SetOwnerItem(item);
}

TkvPolOwnedSolidObject::~TkvPolOwnedSolidObject() { EnsureDestroyed(); }

void TkvPolOwnedSolidObject::BeforeDestruction() {
  SetOwnerItem(nullptr);
  TkvPolSolidObject::BeforeDestruction();
}

void TkvPolOwnedSolidObject::SetOwnerItem(TkvPolDBGItem* item) {
  if (item == FOwnerItem) return;
  if (FOwnerItem && FOwnerItem->FSolid == this) FOwnerItem->FSolid = nullptr;
  FOwnerItem = item;
  if (!item) return;
  TkvPolOwnedSolidObject* previous = std::exchange(item->FSolid, this);
  if (previous && previous != this) TkvGraphicObject::Free(previous);
}

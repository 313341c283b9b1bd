// The graphic object's bounds, own transform and selection counters.

#include "graphics/engine/kv_graphicobject.h"

#include "graphics/engine/kv_gupdate.h"

// --- Transform

void TkvGraphicObject::MultiplyTransform(TkvMatrix3D& matrix) const {
  if (!FTransformFlags) return;
  const TPoint3 position = FPosition ? FPosition->GetPoint() : TPoint3();
  const TPoint3 rotation = FRotation ? FRotation->GetPoint() : TPoint3();
  const TPoint3 scale = FScaleFactor ? FScaleFactor->GetPoint() : TPoint3(1, 1, 1);
  matrix.MultiplyTransform(position, rotation, scale);
}

// --- Bounds

const TkvBounds& TkvGraphicObject::GetBounds() {
  if (FDirty) UpdateBounds(false);
  return FBounds;
}

void TkvGraphicObject::UpdateBounds(bool force) {
  for (TkvGraphicObject* o = FParent; o; o = o->FParent) o->FDirty |= gdChild;
  TkvMatrix3D matrix;
  const bool fromHere = force || (FDirty & gdTransform);
  GetRoot()->CalcBounds(matrix, fromHere);
}

bool TkvGraphicObject::CalcPointsBounds(TkvBounds& bounds) {
  return FPoints && FPoints->GetBounds(bounds);
}

void TkvGraphicObject::CalcBounds(TkvMatrix3D& matrix, bool force) {
  SetStateBit(gsCalculatingBounds, true);
  const bool transformed = FTransformFlags != 0;
  try {
    if (transformed) {
      matrix.Push();
      MultiplyTransform(matrix);
    }
    FBounds.Clear();
    if (CalcPointsBounds(FBounds)) {
      FBounds.UpdateEmpty();
      FBounds.Transform(matrix);
    }
    if (FChildren) {
      if (FDirty & gdTransform) force = true;
      const bool childrenCount = HasOption(goChildrenInBounds);
      for (TkvGraphicObject* child : *FChildren) {
        if (force || child->FDirty) child->CalcBounds(matrix, force);
        if (child->FVisible && childrenCount && child->HasOption(goInParentBounds)) FBounds.Union(child->FBounds);
      }
      FBounds.UpdateEmpty();
    }
    if (transformed) matrix.Pop();
  } catch (...) {
    if (transformed) matrix.Pop();
    FDirty = 0;
    SetStateBit(gsCalculatingBounds, false);
    throw;
  }
  FDirty = 0;
  SetStateBit(gsCalculatingBounds, false);
}

bool TkvGraphicObject::GetExtent(TPoint3& min, TPoint3& max, bool fromRoot) {
  if (fromRoot) {
    GetRoot()->UpdateBounds(true);
  } else {
    TkvGraphicObject* top = nullptr;
    if (FDirty) {
      for (TkvGraphicObject* o = FParent; o; o = o->FParent) {
        o->FDirty |= gdChild;
        top = o;
      }
    } else {
      // A transform changed above moves this object without marking it.
      for (TkvGraphicObject* o = FParent; o; o = o->FParent) {
        if (o->FDirty & gdTransform) top = o;
      }
    }
    if (top) top->UpdateBounds(false);
    if (FDirty) UpdateBounds(false);
  }
  min = FBounds.Min;
  max = FBounds.Max;
  return !FBounds.Empty;
}

TPoint3 TkvGraphicObject::GetCenter() {
  TPoint3 min;
  TPoint3 max;
  GetExtent(min, max, false);
  const auto mid = [](double a, double b) { return a == b ? a : a + (b - a) / 2; };
  return {mid(min.X, max.X), mid(min.Y, max.Y), mid(min.Z, max.Z)};
}

// --- Selection

void TkvGraphicObject::CanSelectChild(TkvGraphicObject* child, bool& allow, TkvGraphicObject** redirect,
                                      bool select) {
  if (FParent) FParent->CanSelectChild(child, allow, redirect, select);
}

void TkvGraphicObject::SetSelected(bool select) {
  if (FSelected == select) return;
  if (select) {
    const qint32 mode = GetSelectMode();
    if (mode != 1 && mode != 2) return;
    bool allow = true;
    if (FParent) FParent->CanSelectChild(this, allow, nullptr, true);
    if (!allow) return;
  }
  DoSetSelected(select, true, GetScene());
  Invalidate();
}

void TkvGraphicObject::DoSetSelected(bool value, bool updateAncestors, IkvObjectScene* scene) {
  FSelected = value;
  if (!scene && updateAncestors) {
    for (TkvGraphicObject* o = FParent; o; o = o->FParent) {
      o->FSelectedCount += value ? 1 : -1;
      if ((scene = o->GetScene())) break;
    }
  }
  if (!scene) scene = FindScene();
  if (scene) scene->SelectionChanged(this, value);
}

int TkvGraphicObject::ClearSelection(IkvObjectScene* scene, bool updateAncestors) {
  if (!FSelected && !FSelectedCount) return 0;
  if (!scene) scene = FindScene();
  int count = 0;
  if (FSelected) {
    DoSetSelected(false, false, scene);
    count = 1;
  }
  if (FChildren && FSelectedCount) {
    for (TkvGraphicObject* child : *FChildren) {
      if (child->FSelected || child->FSelectedCount) count += child->ClearSelection(scene, false);
    }
  }
  FSelectedCount = 0;
  if (count > 0 && updateAncestors) {
    for (TkvGraphicObject* o = FParent; o; o = o->FParent) o->FSelectedCount -= count;
  }
  return count;
}

void TkvGraphicObject::DeselectAll() {
  int count = 0;
  KvInUpdate(*this, [&] { count = ClearSelection(nullptr, true); });
  if (count > 0) Invalidate();
}

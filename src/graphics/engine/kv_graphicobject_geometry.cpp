// The graphic object's bounds, own transform and selection counters.

#include "graphics/engine/kv_graphicobject.h"

#include "graphics/engine/kv_gupdate.h"

// --- Transform

void TkvGraphicObject::MultiplyTransform(TkvMatrix3D& matrix) const {
  // With no transform flags the matrix is left untouched, so callers can skip Push and Pop.
  // Otherwise each absent part takes its neutral value: zero offset, zero rotation, scale 1.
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
  // CalcBounds enters an unforced child only when its FDirty is nonzero. Marking the ancestors
  // keeps a clean one from cutting the walk off before it reaches this object.
  for (TkvGraphicObject* o = FParent; o; o = o->FParent) o->FDirty |= gdChild;
  TkvMatrix3D matrix;
  // The walk starts at the root because the matrix builds up on the way down. A changed transform
  // here forces that whole walk, not just this branch.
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
    // Point bounds come in the object's own frame and are then mapped by the accumulated matrix.
    // FBounds therefore ends in the root's frame, and the children's boxes can be united with it
    // directly.
    if (CalcPointsBounds(FBounds)) {
      FBounds.UpdateEmpty();
      FBounds.Transform(matrix);
    }
    if (FChildren) {
      // A changed transform moves the descendants without marking them, so the pass is forced from
      // here down. The flag is a local copy; the object's siblings are not affected.
      if (FDirty & gdTransform) force = true;
      const bool childrenCount = HasOption(goChildrenInBounds);
      for (TkvGraphicObject* child : *FChildren) {
        // A clean child keeps its box from an earlier pass, which is still good for the union
        // below. A dirty one is recalculated even if hidden or not counted, so that its own bounds
        // are current.
        if (force || child->FDirty) child->CalcBounds(matrix, force);
        if (child->FVisible && childrenCount && child->HasOption(goInParentBounds)) FBounds.Union(child->FBounds);
      }
      FBounds.UpdateEmpty();
    }
    if (transformed) matrix.Pop();
  } catch (...) {
    // The matrix is shared with the caller, so the level pushed above must come off on failure
    // too, or the objects visited next would inherit this transform.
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
      // Each step overwrites top, so it ends as the outermost ancestor. An object without a parent
      // leaves it null and is updated by the last check instead.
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
  // Halving the difference avoids overflow of a + b: 2 and 6 give 2 + 4 / 2 = 4. Equal ends return
  // early, since subtracting equal infinities would give NaN.
  const auto mid = [](double a, double b) { return a == b ? a : a + (b - a) / 2; };
  return {mid(min.X, max.X), mid(min.Y, max.Y), mid(min.Z, max.Z)};
}

// --- Selection

void TkvGraphicObject::CanSelectChild(TkvGraphicObject* child, bool& allow, TkvGraphicObject** redirect,
                                      bool select) {
  // The question climbs to the root, which leaves allow as it came; selection goes ahead unless an
  // override on the way refuses it.
  if (FParent) FParent->CanSelectChild(child, allow, redirect, select);
}

void TkvGraphicObject::SetSelected(bool select) {
  // DoSetSelected changes the counters without looking at the old value, so a repeated call must
  // stop here or it would count twice.
  if (FSelected == select) return;
  if (select) {
    const qint32 mode = GetSelectMode();
    // Mode and veto apply to selecting alone; deselecting gets through whatever they say.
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
    // Counters change from the parent up to and including the first ancestor that has a scene. For
    // a leaf in a group in a scene's holder, both group and holder get +1.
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
    // Ancestor counters are left alone here and in the recursive calls; the number of objects
    // deselected is returned instead. Subtrees with no selection are not entered.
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

// --- Export

void TkvGraphicObject::ExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) {
  // A hidden object takes its whole subtree out of the export, since children are reached through
  // DoExportTo.
  if (!FVisible) return;
  std::unique_ptr<TkvMatrix3D> own;
  // The outermost call may pass no matrix; the one made here then serves the whole subtree.
  if (!matrix) {
    own = std::make_unique<TkvMatrix3D>();
    matrix = own.get();
  }
  matrix->Push();
  try {
    MultiplyTransform(*matrix);
    DoExportTo(consumer, matrix);
  } catch (...) {
    matrix->Pop();
    throw;
  }
  matrix->Pop();
}

void TkvGraphicObject::DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) {
  // The base version sends children only; the object's own points are not exported here.
  if (!FChildren) return;
  for (TkvGraphicObject* child : *FChildren) child->ExportTo(consumer, matrix);
}

// --- Hit test

std::unique_ptr<TPointEnum> TkvGraphicObject::GetPointEnum(bool withTransform) const {
  auto points = std::make_unique<TPointEnum>(FPoints.get());
  // Just this object's own transform is applied, not those of its ancestors.
  if (withTransform) MultiplyTransform(points->Transform());
  return points;
}

bool TkvGraphicObject::HitTestRect(const TRect2& rect, bool inside) {
  // The rubber band may be drawn from any corner.
  const TRect2 area = rect.Normalized();
  if (inside) {
    TPoint3 min;
    TPoint3 max;
    GetExtent(min, max, false);
    return area.Contains(TRect2(min.X, min.Y, max.X, max.Y).Normalized());
  }
  if (FPosition && area.Contains(FPosition->GetPoint())) return true;
  if (!FPoints) return false;
  std::unique_ptr<TPointEnum> points = GetPointEnum(true);
  TPoint3 first;
  while (points->Next()) {
    const TPoint3& p = points->Current();
    if (area.Contains(p)) return true;
    // The first point has no predecessor; it is kept for the closing edge. Testing edges matters
    // because one can cross the area with both ends outside: (-5,5) to (15,5) crosses a 0..10
    // square.
    if (points->IsFirst()) first = p;
    else if (area.IntersectsSegment(points->Previous(), p)) return true;
  }
  // The enumeration does not yield the edge from last point to first, so a closed outline tests it
  // separately. A single point has no such edge.
  if (HasOption(goClosed) && points->GetCount() > 1) {
    TPoint3 last;
    points->GetLast(last);
    if (area.IntersectsSegment(last, first)) return true;
  }
  return false;
}

// --- Transforms

void TkvGraphicObject::Move(const TPoint3& offset, bool withChildren) {
  if (offset.X == 0 && offset.Y == 0 && offset.Z == 0) return;
  TkvStateGuard<TkvGraphicObject> moving(this, gsMoving);
  KvInUpdate(*this, [&] {
    if (FPosition) {
      // Points and children follow the position through the transform.
      FPosition->SetPoint(FPosition->GetPoint() + offset);
      return;
    }
    DoMove(offset);
    if (!withChildren || !FChildren) return;
    for (TkvGraphicObject* child : *FChildren) {
      // A child that is not movable stays put along with everything below it.
      if (child->HasOption(goMovable)) child->Move(offset, true);
    }
  });
}

void TkvGraphicObject::DoMove(const TPoint3& offset) {
  if (FPoints) FPoints->Offset(offset);
}

void TkvGraphicObject::MoveTo(const TPoint3& point, bool withChildren) {
  if (FPosition) {
    FPosition->SetPoint(point);
    return;
  }
  // Without a position, the target is for the minimum corner of the bounds: a corner at (2,3) sent
  // to (10,3) gives the offset (8,0).
  Move(point - GetBounds().Min, withChildren);
}

void TkvGraphicObject::Rotate(const TPoint3& centre, const TPoint3& axis, bool withChildren, double angle) {
  if (angle == 0) return;
  TkvStateGuard<TkvGraphicObject> moving(this, gsMoving);
  KvInUpdate(*this, [&] {
    DoRotate(centre, axis, angle);
    // A rotation of its own already turns the children through the transform; rotating them as
    // well would apply the angle twice.
    if (FRotation || !withChildren || !FChildren) return;
    for (TkvGraphicObject* child : *FChildren) {
      if (child->HasOption(goRotatable)) child->Rotate(centre, axis, true, angle);
    }
  });
}

void TkvGraphicObject::DoRotate(const TPoint3& centre, const TPoint3& /*axis*/, double angle) {
  if (FRotation) {
    TPoint3 r = FRotation->GetPoint();
    r.Z += angle;
    FRotation->SetPoint(r);
  }
  // The position circles the centre and the points stay as they are, being relative to it. When
  // the centre is the position itself, nothing needs to be set.
  if (FPosition) {
    TPoint3 p = FPosition->GetPoint();
    if (p != centre) {
      p.RotateXYAround(centre, angle);
      FPosition->SetPoint(p);
    }
    return;
  }
  if (!FPoints) return;
  // The point list is bracketed as one update around all the single changes.
  KvInUpdate(*FPoints, [&] {
    for (int i = 0; i < FPoints->GetCount(); ++i) {
      TkvPoint* point = FPoints->GetItem(i);
      TPoint3 p = point->GetPoint();
      p.RotateXYAround(centre, angle);
      point->SetPoint(p);
    }
  });
}

void TkvGraphicObject::Scale(const TPoint3& factors, bool withChildren) {
  KvInUpdate(*this, [&] {
    DoScale(factors);
    if (!withChildren || !FChildren) return;
    for (TkvGraphicObject* child : *FChildren) {
      if (child->HasOption(goScalable)) child->Scale(factors, true);
    }
  });
}

void TkvGraphicObject::DoScale(const TPoint3& factors) {
  // Coordinates are multiplied from the origin, not from the object's centre, so scaling also
  // shifts it: (2,3) by (2,1) becomes (4,3). FScaleFactor is not changed, and a zero factor
  // flattens the points for good.
  const auto scaled = [&factors](const TPoint3& p) { return TPoint3(p.X * factors.X, p.Y * factors.Y, p.Z * factors.Z); };
  if (FPosition) FPosition->SetPoint(scaled(FPosition->GetPoint()));
  if (!FPoints) return;
  KvInUpdate(*FPoints, [&] {
    for (int i = 0; i < FPoints->GetCount(); ++i) FPoints->GetItem(i)->SetPoint(scaled(FPoints->GetItem(i)->GetPoint()));
  });
}

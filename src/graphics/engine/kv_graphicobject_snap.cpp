// The graphic object offering its points to cursor snapping.

#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_graphicobject.h"

void TkvGraphicObject::CollectSnapPoints(TkvCustomCursorSnap* snap) {
  if (FBlockers || !snap) return;
  if (FDirty) UpdateBounds(false);
  if (!snap->AcceptObject(this)) return;
  const bool transformed = FTransformFlags != 0;
  TkvMatrix3D& matrix = snap->Transform();
  if (transformed) {
    matrix.Push();
    MultiplyTransform(matrix);
  }
  // the matrix comes back however the walk ends
  struct TPop {
    TkvMatrix3D* Matrix;
    ~TPop() {
      if (Matrix) Matrix->Pop();
    }
  } pop{transformed ? &matrix : nullptr};
  if (HasOption(goSnapToChildren)) NeedChildren();
  if (FChildren && HasOption(goSnapToChildren)) {
    for (TkvGraphicObject* child : *FChildren) {
      if (snap->GetLocked()) break;
      child->CollectSnapPoints(snap);
    }
  }
  if (!snap->GetLocked() && HasOption(goSnapToPoints)) DoAddSnapPoints(snap);
}

void TkvGraphicObject::DoAddSnapPoints(TkvCustomCursorSnap* snap) {
  TkvSnapVertex* vertex = snap->Vertex();
  // The position is the origin of the object's own frame, which the snap's matrix
  // already maps into the root's frame.
  if (FPosition) vertex->AddVertex(TPoint3(), ksVertex);
  if (!FPoints) return;
  const int count = FPoints->GetCount();
  for (int i = 0; i < count && !snap->GetLocked(); ++i) vertex->AddVertex(FPoints->GetItem(i)->GetPoint(), ksVertex);
}

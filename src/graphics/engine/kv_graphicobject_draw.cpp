// The graphic object on a scene: culling, the transform, the draw-parameter frame and
// the children; selection by rectangle.

#include "graphics/engine/kv_graphicobject.h"

#include "graphics/engine/kv_drawfailures.h"
#include "graphics/engine/kv_drawparams.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_scene.h"
#include "platform/sysutils.h"

namespace {

// A drawing error already named after the object that failed: its ancestors pass it on
// as it is, so the text begins with the failing object.
class EKvgDrawError : public Exception {
public:
  using Exception::Exception;
};

}  // namespace

// A nonzero FBlockers turns the call into a note in FRedrawPending, which DrawObject clears once
// drawing goes ahead.
void TkvGraphicObject::Draw(TkvScene* scene) {
  if (FBlockers) {
    FRedrawPending = true;
    return;
  }
  DrawObject(scene, (FDirty & gdTransform) != 0, FCullByView);
}

void TkvGraphicObject::DrawObject(TkvScene* scene, bool force, bool test) {
  FRedrawPending = false;
  if (FDirty & gdTransform) force = true;
  if (scene->GetCulling() && (test || FCullByView)) {
    // After this refresh force is false, so children refresh their bounds only when their own
    // FDirty is set. With culling off, force passes down unchanged.
    if (FDirty || force) {
      UpdateBounds(false);
      force = false;
    }
    // Empty bounds give nothing to compare, so such an object is drawn rather than culled.
    if (!FBounds.Empty) {
      const TPoint3& lo = scene->GetVisibleMin();
      const TPoint3& hi = scene->GetVisibleMax();
      // Only X and Y count, and touching an edge is outside: with lo.X at 0, an object whose Max.X
      // is 0 is skipped along with its children.
      if (FBounds.Max.X <= lo.X || FBounds.Max.Y <= lo.Y || FBounds.Min.X >= hi.X || FBounds.Min.Y >= hi.Y) return;
      if (FBounds.Width() < scene->GetUnitsPerPixelX() && FBounds.Height() < scene->GetUnitsPerPixelY()) return;
    }
    test = true;
  }
  IkvObjectScene* const savedScene = FScene;
  const bool savedSelected = FSelected;
  TkvDrawParamsStack* params = scene->GetDrawParams();
  // Fields and the parameter stack come back however the drawing ends.
  struct TRestore {
    TkvGraphicObject* Object;
    IkvObjectScene* Scene;
    bool Selected;
    TkvDrawParamsStack* Params;
    bool Pushed = false;
    ~TRestore() {
      Object->FSelected = Selected;
      Object->FDrawing = false;
      Object->FScene = Scene;
      if (Pushed) Params->Pop();
    }
  } restore{this, savedScene, savedSelected, params};
  try {
    scene->IncObjectsDrawn();
    FScene = scene;
    FDrawing = true;
    // The field is set directly for this drawing only; the guard puts the selection back.
    if (scene->GetMonochrome()) FSelected = false;
    params->Push();
    // Set only after Push has succeeded, so an earlier exception cannot pop an entry belonging to
    // the caller.
    restore.Pushed = true;
    bool allow = params->GetCurrent()->CanDraw(this);
    // The scene is asked only when the current parameters agree, so it cannot overturn their
    // refusal.
    if (allow) DoCanDraw(scene, allow);
    if (!allow) return;
    // Remembered before drawing, so the pop matches the push even if FTransformFlags changes
    // meanwhile.
    const bool transformed = FTransformFlags != 0;
    if (transformed) ApplyTransform(scene, true);
    try {
      DoDraw(scene);
      if (FChildren && HasOption(goShowChildren)) {
        // Culling, once begun, reaches every descendant.
        const bool cull = FCullByView;
        // DrawChildren takes its test argument from this field, so the field is lent for the walk
        // and restored on both exits.
        FCullByView = test;
        try {
          DrawChildren(scene, force);
        } catch (...) {
          FCullByView = cull;
          throw;
        }
        FCullByView = cull;
      }
    } catch (...) {
      if (transformed) scene->PopMatrix();
      throw;
    }
    if (transformed) scene->PopMatrix();
  } catch (const EKvgDrawError&) {
    throw;
  } catch (const std::exception& e) {
    QString text = ClassName();
    const QString name = GetDisplayName();
    if (!name.isEmpty() && name != text) text += QStringLiteral(" [") + name + QStringLiteral("] ");
    throw EKvgDrawError(text + QStringLiteral(" Draw:\r\n") + ExceptionMessage(e));
  }
}

void TkvGraphicObject::DrawChildren(TkvScene* scene, bool force) {
  if (!FChildren) return;
  // A child drawn may not change the list under the walk: iterate by index.
  for (size_t i = 0; FChildren && i < FChildren->size(); ++i) {
    TkvGraphicObject* child = (*FChildren)[i];
    if (child->FBlockers) continue;
    try {
      child->DrawObject(scene, force, FCullByView);
    } catch (const std::exception& e) {
      auto* skipper = dynamic_cast<IkvSkipFailedObjects*>(scene);
      // Skipping needs a scene that implements the interface and returns true. Otherwise the bare
      // throw keeps the exception's type, which lets DrawObject recognise an error already named.
      if (!skipper || !skipper->SkipFailedObject(child, ExceptionMessage(e))) throw;
    }
  }
}

void TkvGraphicObject::DoCanDraw(TkvScene* scene, bool& allow) {
  if (scene) scene->CanDrawObject(this, allow);
}

// With push set, a true result leaves a matrix that the caller must pop. The order of steps
// matters: scaling 1 by 2 and then moving by 10 gives 12, the reverse gives 22.
bool TkvGraphicObject::ApplyTransform(TkvScene* scene, bool push) {
  if (!FTransformFlags) return false;
  if (push) scene->PushMatrix();
  if (FPosition) {
    const TPoint3 p = FPosition->GetPoint();
    ApplyTranslation(scene, p.X, p.Y, p.Z);
  }
  if (FRotation) {
    const TPoint3 r = FRotation->GetPoint();
    ApplyRotation(scene, r.X, r.Y, r.Z);
  }
  if (FScaleFactor) {
    const TPoint3 k = FScaleFactor->GetPoint();
    scene->Scale(k.X, k.Y, k.Z);
  }
  return true;
}

void TkvGraphicObject::ApplyTranslation(TkvScene* scene, double x, double y, double z) { scene->Translate(x, y, z); }

void TkvGraphicObject::ApplyRotation(TkvScene* scene, double x, double y, double z) {
  if (x != 0) scene->Rotate(x, 1, 0, 0);
  if (y != 0) scene->Rotate(y, 0, 1, 0);
  if (z != 0) scene->Rotate(z, 0, 0, 1);
}

// Hits go into the list when there is one, leaving selection untouched; without a list they are
// selected at once. Nothing is deselected here.
bool TkvGraphicObject::SelectInRect(TkvScene* scene, std::vector<TkvGraphicObject*>* list, bool inside,
                                    const TRect2& rect) {
  const qint32 mode = GetSelectMode();
  if (mode == 0 || !FVisible) return false;
  if (scene) {
    bool allow = true;
    scene->CanSelectObject(this, allow);
    if (!allow) return false;
  }
  bool result = false;
  KvInUpdate(*this, [&] {
    if (mode == 1 || mode == 2) {
      result = HitTestRect(rect, inside);
      if (!result) return;
      if (list) list->push_back(this);
      else SetSelected(true);
    } else if (mode == 3 && FChildren) {
      // Mode 3 hands the test to the children and never adds this object itself. The loop
      // continues after a hit so that every child is tried.
      for (size_t i = 0; FChildren && i < FChildren->size(); ++i) {
        if ((*FChildren)[i]->SelectInRect(scene, list, inside, rect)) result = true;
      }
    }
  });
  return result;
}

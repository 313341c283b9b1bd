// The handle hooks CreateHandles overrides build on.

#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_graphicobject.h"

namespace {

// A handle of the given class on object; mode as CreatePointHandles takes it.
template <class T>
T* NewObjectHandle(TKvHandleContainer* container, TkvGraphicObject* object, int mode) {
  auto* handle = KvNewGraphic<T>(container);
  handle->SetGraphic(object);
  if (mode == 0 || mode == 1) handle->SetFollowCursor(mode == 1);
  return handle;
}

}  // namespace

int TkvGraphicObject::CreatePointHandles(TKvHandleContainer* container, int mode) {
  const int count = GetPointCount();
  for (int i = 0; i < count; ++i) NewObjectHandle<TKvPointHandle>(container, this, mode)->SetPoint(GetPoint(i));
  return count;
}

void TkvGraphicObject::CreateMoveHandle(TKvHandleContainer* container, int mode) {
  if (HasPosition()) {
    NewObjectHandle<TKvPointHandle>(container, this, mode)->SetPoint(GetPosition());
    return;
  }
  NewObjectHandle<TKvMovePointsHandle>(container, this, mode)->GetPosition()->SetPoint(GetCenter());
}

int TkvGraphicObject::CreateLineHandles(TKvHandleContainer* container, int mode) {
  const int count = GetPointCount();
  // an outline of one point has no segment, not even a closing one
  const int segments = count < 2 ? 0 : HasOption(goClosed) ? count : count - 1;
  for (int i = 0; i < segments; ++i) {
    const int j = (i + 1) % count;
    if (GetPoint(i)->DistanceTo(GetPoint(j)) == 0) continue;
    NewObjectHandle<TKvMoveLineHandle>(container, this, mode)->SetLine(i, j);
  }
  return count;
}

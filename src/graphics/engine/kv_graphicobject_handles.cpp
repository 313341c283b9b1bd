// The handle hooks CreateHandles overrides build on.

#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_graphicobject.h"

namespace {

void SetHandleFollowMode(TKvGraphicHandle* handle, int mode) {
  if (mode == 0 || mode == 1) handle->SetFollowCursor(mode == 1);
}

TKvPointHandle* NewPointHandle(TKvHandleContainer* container, TkvGraphicObject* object, TkvPoint* point, int mode) {
  auto* handle = KvNewGraphic<TKvPointHandle>(container);
  handle->SetGraphic(object);
  handle->SetPoint(point);
  SetHandleFollowMode(handle, mode);
  return handle;
}

}  // namespace

int TkvGraphicObject::CreatePointHandles(TKvHandleContainer* container, int mode) {
  const int count = GetPointCount();
  for (int i = 0; i < count; ++i) NewPointHandle(container, this, GetPoint(i), mode);
  return count;
}

void TkvGraphicObject::CreateMoveHandle(TKvHandleContainer* container, int mode) {
  if (HasPosition()) {
    NewPointHandle(container, this, GetPosition(), mode);
    return;
  }
  auto* handle = KvNewGraphic<TKvMovePointsHandle>(container);
  handle->SetGraphic(this);
  handle->GetPosition()->SetPoint(GetCenter());
  SetHandleFollowMode(handle, mode);
}

int TkvGraphicObject::CreateLineHandles(TKvHandleContainer* container, int mode) {
  const int count = GetPointCount();
  const int segments = HasOption(goClosed) ? count : count - 1;
  // an outline of one point has no segment, not even a closing one
  for (int i = 0; i < segments && count > 1; ++i) {
    const int j = (i + 1) % count;
    if (GetPoint(i)->DistanceTo(GetPoint(j)) == 0) continue;
    auto* handle = KvNewGraphic<TKvMoveLineHandle>(container);
    handle->SetGraphic(this);
    handle->SetLine(i, j);
    SetHandleFollowMode(handle, mode);
  }
  return count;
}

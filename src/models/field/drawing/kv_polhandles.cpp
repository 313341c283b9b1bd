/*
 * Lets the user drag outline vertices in the plan and edit an object's level and height as
 * properties. One handle is made per point of an object, and each handle checks its landing place
 * against the object's other points before a drop is allowed. The properties read and write
 * through the item itself, so its own setters stay in charge of the values.
 */
#include "models/field/drawing/kv_polhandles.h"

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_propmodel.h"
#include "graphics/engine/kv_stdprops.h"
#include "models/field/drawing/kv_politems.h"

// --- TkvPolVertexHandle

TPoint3 TkvPolVertexHandle::GetDropPoint() const {
  // the scene point's z is not the vertex's: the vertex keeps its own
  TPoint3 offset = GetCurrentPosition() - GetStartPosition();
  offset.Z = 0;
  return GetVertexStart() + offset;
}

void TkvPolVertexHandle::DoCanCapture(bool& allow) {
  // The base class decides first; a refusal there ends the check without a beep from here.
  TKvPointHandle::DoCanCapture(allow);
  if (!allow) return;
  CheckGraphic();
  TkvGraphicObject* graphic = GetGraphic();
  const TkvPoint* own = GetVertex();
  const TPoint3 drop = GetDropPoint();
  for (int i = 0, count = graphic->GetPointCount(); i < count; ++i) {
    const TkvPoint* point = graphic->GetPoint(i);
    // The dragged vertex is skipped by pointer, not by position, so dropping it back on its own
    // place is allowed. With the default tolerance of 0.001, a drop 0.0004 away in x from another
    // point is refused.
    if (point == own || !point->GetPoint().SameValue(drop, FTolerance)) continue;
    allow = false;
    Reject();
    return;
  }
}

int KvPolCreateVertexHandles(TkvGraphicObject* object, TKvHandleContainer* container, int mode) {
  const int count = object->GetPointCount();
  for (int i = 0; i < count; ++i) {
    auto* handle = KvNewGraphic<TkvPolVertexHandle>(container);
    handle->SetGraphic(object);
    // Any other mode leaves the handle's follow-cursor setting untouched.
    if (mode == 0 || mode == 1) handle->SetFollowCursor(mode == 1);
    handle->SetPoint(object->GetPoint(i));
  }
  return count;
}

// --- properties

const KVG_PROP_GROUP KVG_PROP_GROUP_POL_OBJECT = {"Свойства объекта", ""};
const KVG_PROP KVG_PROP_POL_Z = {"pol_z", "Уровень Z", &KVG_PROP_GROUP_POL_OBJECT};
const KVG_PROP KVG_PROP_POL_UL_Z = {"pol_ul_z", "Z над слоем", &KVG_PROP_GROUP_POL_OBJECT};
const KVG_PROP KVG_PROP_POL_HEIGHT = {"pol_height", "Высота", &KVG_PROP_GROUP_POL_OBJECT};

void KvPolAddZProperties(TkvPolDBGItem* item, TkvPropertySet* set) {
  if (!item || !set) return;
  const TkvPropGuard guard(item->GetGraphic());
  // The lambdas below capture the bare item pointer, so every property gets this guard on the
  // item's graphic.
  new TkvDoubleProperty(
      set, [item](double z) { item->SetLevel(z); }, [item] { return item->GetLevel(); }, &KVG_PROP_POL_Z, guard);
  if (item->GetMap())
    new TkvDoubleProperty(
        set, [item](double dz) { item->SetLevelAboveFloor(dz); }, [item] { return item->GetLevelAboveFloor(); },
        &KVG_PROP_POL_UL_Z, guard);
  if (auto* volume = dynamic_cast<TkvPolVolume*>(item))
    new TkvDoubleProperty(
        set, [volume](double h) { volume->SetHeight(h); }, [volume] { return volume->GetHeight(); },
        &KVG_PROP_POL_HEIGHT, guard);
}

#pragma once
// The vertex handle of the field-model outlines and the level and height properties
// every field-model object shows on the property page.

#include "core/kv_property.h"
#include "graphics/engine/kv_edithandles.h"

class TkvGraphicObject;
class TkvPolDBGItem;
class TkvPropertySet;

// Drags one outline vertex. Two vertices of one outline on one spot would make a
// degenerate edge the 3D build cannot use, so a drop within the tolerance of another
// point of the same object is refused with a beep and the handle stays captured.
class TkvPolVertexHandle : public TKvPointHandle {
public:
  static constexpr double DefaultTolerance = 0.001;

  explicit TkvPolVertexHandle(TKvHandleContainer* container) : TKvPointHandle(container) {}

  QString ClassName() const override { return QStringLiteral("TkvPolVertexHandle"); }
  double GetTolerance() const { return FTolerance; }
  void SetTolerance(double value) { FTolerance = value; }

  // Raises "Ручка не связана с объектом." when it still allows and has no object.
  void DoCanCapture(bool& allow) override;
  // Where the bound vertex lands on a drop here: the handle edits in the x-y plane only.
  TPoint3 GetDropPoint() const;

private:
  double FTolerance = DefaultTolerance;
};

// One vertex handle per point of the object, as TkvGraphicObject::CreatePointHandles
// makes its point handles (mode 0 or 1 sets follow-cursor off or on); the point count.
int KvPolCreateVertexHandles(TkvGraphicObject* object, TKvHandleContainer* container, int mode);

// "Свойства объекта" and its properties.
extern const KVG_PROP_GROUP KVG_PROP_GROUP_POL_OBJECT;
extern const KVG_PROP KVG_PROP_POL_Z;       // "pol_z" "Уровень Z"
extern const KVG_PROP KVG_PROP_POL_UL_Z;    // "pol_ul_z" "Z над слоем"
extern const KVG_PROP KVG_PROP_POL_HEIGHT;  // "pol_height" "Высота"

// The level, the level above the current floor (only for an object of a drawing) and, for
// a volume, the height; detached once the item's graphic goes.
void KvPolAddZProperties(TkvPolDBGItem* item, TkvPropertySet* set);

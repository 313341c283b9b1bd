#include "models/field/drawing/kv_polkinds.h"

#include "models/field/primitives/kv_polconsts.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"

#include <algorithm>

// ---------------------------------------------------------------- room-linked rows

TkvPolRoomLinkedItem::TkvPolRoomLinkedItem(TCollection* collection) : TkvPolDBGItem(collection) {
  FRoomLink = std::make_unique<TkvPolGeometryLink>(this);
}

TkvPolRoomLinkedItem::~TkvPolRoomLinkedItem() = default;

TkvPolDBGItem* TkvPolRoomLinkedItem::GetRoom() const { return FRoomLink ? FRoomLink->GetTarget() : nullptr; }

void TkvPolRoomLinkedTable::AutoLink() {
  TkvPolMap* map = GetPolMap();
  TkvTable* rooms = map ? map->GetRoomTable() : nullptr;
  if (!rooms) return;
  for (int i = 0; i < GetCount(); ++i)
    if (auto* row = dynamic_cast<TkvPolRoomLinkedItem*>(GetItem(i)); row && !row->GetRoom())
      row->GetRoomLink()->AutoLinkIn(rooms);
}

void TkvPolRoomLinkedTable::ClearLinks() {
  for (int i = 0; i < GetCount(); ++i)
    if (auto* row = dynamic_cast<TkvPolRoomLinkedItem*>(GetItem(i))) row->GetRoomLink()->Unlink();
}

// ---------------------------------------------------------------- kinds

namespace {

template <class Graphic, class Row>
TkvGraphicObject* NewBoundGraphic() {
  auto* graphic = KvNewGraphic<Graphic>(nullptr);
  graphic->SetRequiredItemClass(KvDBItemClassRef<Row>());
  return graphic;
}

}  // namespace

TkvPolRemovedVolume::TkvPolRemovedVolume(TCollection* collection) : TkvPolVolume(collection) {}

TkvGraphicObject* TkvPolRemovedVolume::CreateGraphic() { return KvNewGraphic<TkvPolRemovedVolumeGraphic>(nullptr); }

TkvPolRemovedVolumeTable::TkvPolRemovedVolumeTable(IkvPolMapHost* map, const QString& /*schema*/)
    : TkvPolMapTable(map, &kvMakeDBItem<TkvPolRemovedVolume>) {
  SetUniqueNameBase(KvPolKindCaption(TkvPolKind::RemVolume));
}

TkvGraphicObject* TkvPolPlot::CreateGraphic() { return KvNewGraphic<TkvPolPlotGraphic>(nullptr); }

TkvPolPlotTable::TkvPolPlotTable(IkvPolMapHost* map, const QString& /*schema*/)
    : TkvPolRoomLinkedTable(map, &kvMakeDBItem<TkvPolPlot>) {
  SetUniqueNameBase(KvPolKindCaption(TkvPolKind::Plot));
}

void TkvPolVentilation::SetVertical(bool vertical) {
  if (vertical == FVertical) return;
  FVertical = vertical;
  if (CurrentGraphic()) RecreateGraphic();
  Changed();
  InvalidateMap3D();
}

TkvGraphicObject* TkvPolVentilation::CreateGraphic() {
  if (FVertical) return NewBoundGraphic<TkvPolVerticalVentilationGraphic, TkvPolVentilation>();
  return NewBoundGraphic<TkvPolHorisontalVentilationGraphic, TkvPolVentilation>();
}

TkvPolVentilationTable::TkvPolVentilationTable(IkvPolMapHost* map, const QString& /*schema*/)
    : TkvPolRoomLinkedTable(map, &kvMakeDBItem<TkvPolVentilation>) {
  SetUniqueNameBase(QStringLiteral("Вентиляция"));
}

TkvGraphicObject* TkvPolSensor::CreateGraphic() { return KvNewGraphic<TkvPolSensorGraphic>(nullptr); }

TkvPolSensorTable::TkvPolSensorTable(IkvPolMapHost* map, const QString& /*schema*/)
    : TkvPolMapTable(map, &kvMakeDBItem<TkvPolSensor>) {
  SetUniqueNameBase(KvPolKindCaption(TkvPolKind::Sensor));
}

void TkvPolWall::SetVertical(bool vertical) {
  if (vertical == FVertical) return;
  FVertical = vertical;
  if (CurrentGraphic()) RecreateGraphic();
  Changed();
  InvalidateMap3D();
}

TkvGraphicObject* TkvPolWall::CreateGraphic() {
  if (FVertical) return NewBoundGraphic<TkvPolVerticalWallGraphic, TkvPolWall>();
  return NewBoundGraphic<TkvPolHorisontalWallGraphic, TkvPolWall>();
}

TkvPolWallTable::TkvPolWallTable(IkvPolMapHost* map, const QString& /*schema*/)
    : TkvPolMapTable(map, &kvMakeDBItem<TkvPolWall>) {
  SetUniqueNameBase(QStringLiteral("Стена"));
}

TkvPolImage::~TkvPolImage() { LeaveFloors(); }

void TkvPolImage::DoDeleting() {
  TkvPolDBGItem::DoDeleting();
  LeaveFloors();
}

void TkvPolImage::LeaveFloors() {
  while (!FFloors.empty()) FFloors.back()->RemoveImage(this);
}

TkvPolImageTable::TkvPolImageTable(IkvPolMapHost* map, const QString& /*schema*/)
    : TkvPolMapTable(map, &kvMakeDBItem<TkvPolImage>) {
  SetUniqueNameBase(QStringLiteral("Подложка"));
}

// ---------------------------------------------------------------- TkvPolFirePlane

TkvPolFirePlane::TkvPolFirePlane(TkvPolMap* map) : TkvPolRoomLinkedItem(nullptr), FOwnerMap(map) {
  // No table gives it an id.
  SetState(isAutoID, true);
  SetState(isNew, true);
  if (!map) return;
  TkvPolFirePlane* previous = std::exchange(map->FFirePlane, this);
  delete previous;
  map->Invalidate3D(true);
}

TkvPolFirePlane::~TkvPolFirePlane() {
  if (!FOwnerMap) return;
  if (FOwnerMap->FFirePlane == this) FOwnerMap->FFirePlane = nullptr;
  FOwnerMap->Invalidate3D(true);
}

TkvGraphicObject* TkvPolFirePlane::CreateGraphic() { return KvNewGraphic<TkvPolFirePlaneGraphic>(nullptr); }

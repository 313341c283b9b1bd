#pragma once
// The kinds of drawing objects besides floors, rooms and openings, as far as the drawing
// makes, routes and relinks them: removed volumes, measurement sections, ventilation,
// detectors, walls, underlay images and the one fire plane.

#include "models/field/drawing/kv_politems.h"

#include <QString>

#include <memory>
#include <vector>

class TkvPolLayer;

// A row with one geometry link to the room it lies in.
class TkvPolRoomLinkedItem : public TkvPolDBGItem {
public:
  explicit TkvPolRoomLinkedItem(TCollection* collection = nullptr);
  ~TkvPolRoomLinkedItem() override;

  TkvPolGeometryLink* GetRoomLink() const { return FRoomLink.get(); }
  TkvPolDBGItem* GetRoom() const;

private:
  std::unique_ptr<TkvPolGeometryLink> FRoomLink;
};

// A table whose rows link to rooms: AutoLink looks for each row's one room.
class TkvPolRoomLinkedTable : public TkvPolMapTable {
public:
  using TkvPolMapTable::TkvPolMapTable;
  void AutoLink() override;
  void ClearLinks() override;
};

class TkvPolRemovedVolume : public TkvPolVolume {
public:
  explicit TkvPolRemovedVolume(TCollection* collection = nullptr);
  TkvGraphicObject* CreateGraphic() override;
};

class TkvPolRemovedVolumeTable : public TkvPolMapTable {
public:
  TkvPolRemovedVolumeTable(IkvPolMapHost* map, const QString& schema);
};

class TkvPolPlot : public TkvPolRoomLinkedItem {
public:
  using TkvPolRoomLinkedItem::TkvPolRoomLinkedItem;
  TkvGraphicObject* CreateGraphic() override;
};

class TkvPolPlotTable : public TkvPolRoomLinkedTable {
public:
  TkvPolPlotTable(IkvPolMapHost* map, const QString& schema);
};

class TkvPolVentilation : public TkvPolRoomLinkedItem {
public:
  using TkvPolRoomLinkedItem::TkvPolRoomLinkedItem;
  bool IsVertical() const { return FVertical; }
  // A made graphic is made again of the other kind.
  void SetVertical(bool vertical);
  TkvGraphicObject* CreateGraphic() override;

private:
  bool FVertical = false;
};

class TkvPolVentilationTable : public TkvPolRoomLinkedTable {
public:
  TkvPolVentilationTable(IkvPolMapHost* map, const QString& schema);
};

class TkvPolSensor : public TkvPolDBGItem {
public:
  using TkvPolDBGItem::TkvPolDBGItem;
  TkvGraphicObject* CreateGraphic() override;
};

class TkvPolSensorTable : public TkvPolMapTable {
public:
  TkvPolSensorTable(IkvPolMapHost* map, const QString& schema);
};

// Walls and obstacles.
class TkvPolWall : public TkvPolDBGItem {
public:
  using TkvPolDBGItem::TkvPolDBGItem;
  bool IsVertical() const { return FVertical; }
  void SetVertical(bool vertical);
  TkvGraphicObject* CreateGraphic() override;

private:
  bool FVertical = false;
};

class TkvPolWallTable : public TkvPolMapTable {
public:
  TkvPolWallTable(IkvPolMapHost* map, const QString& schema);
};

// An underlay picture; it keeps the floors it is drawn on.
class TkvPolImage : public TkvPolDBGItem {
public:
  using TkvPolDBGItem::TkvPolDBGItem;
  ~TkvPolImage() override;
  const std::vector<TkvPolLayer*>& GetFloors() const { return FFloors; }
  void DoDeleting() override;

private:
  friend class TkvPolLayer;
  void LeaveFloors();
  std::vector<TkvPolLayer*> FFloors;
};

class TkvPolImageTable : public TkvPolMapTable {
public:
  TkvPolImageTable(IkvPolMapHost* map, const QString& schema);
};

// The one fire plane of a drawing: making one replaces the drawing's previous one. It
// belongs to no table.
class TkvPolFirePlane : public TkvPolRoomLinkedItem {
public:
  // Registers with the drawing (freeing the previous plane) and invalidates its 3D model.
  explicit TkvPolFirePlane(TkvPolMap* map);
  ~TkvPolFirePlane() override;

  TkvGraphicObject* CreateGraphic() override;
  TkvPolMap* GetOwnerMap() const { return FOwnerMap; }

private:
  friend class TkvPolMap;
  TkvPolMap* FOwnerMap;
};

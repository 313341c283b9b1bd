#pragma once
// The kinds of drawing objects besides floors, rooms and openings, as far as the drawing
// makes, routes and relinks them: removed volumes, measurement sections, ventilation,
// detectors, walls, underlay images and the one fire plane.

#include "models/field/drawing/kv_politems.h"
// underlays: kv_polimages.h
#include "models/field/drawing/kv_polimages.h"
// obstacles and removed volumes: kv_polobstacles.h
#include "models/field/drawing/kv_polobstacles.h"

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

// ventilation: kv_polventilation.h (on the room-linked bases above)
#include "models/field/drawing/kv_polventilation.h"
// detectors, measurement sections and the report selection: kv_polsensors.h
#include "models/field/drawing/kv_polsensors.h"
// the fire plane: kv_polfireplane.h
#include "models/field/drawing/kv_polfireplane.h"

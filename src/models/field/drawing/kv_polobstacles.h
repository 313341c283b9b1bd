#pragma once
// Obstacles and removed volumes of the field-model drawing. An obstacle is a surface the fire
// model treats as a wall: a strip standing on a polyline or a plate on a closed outline. A
// removed volume is a body cut out of the air space: an outline raised by a height. Neither
// belongs to a room.

#include "models/field/drawing/kv_politems.h"

#include <QString>

class TkvPolWall : public TkvPolDBGItem {
public:
  explicit TkvPolWall(TCollection* collection = nullptr);

  bool IsVertical() const { return FVertical; }
  // A made graphic is made again of the other kind.
  void SetVertical(bool vertical);
  double GetHeight() const { return FHeight; }
  // 0 or less is kept as 1; a stored row keeps what it has (ReadFields).
  void SetHeight(double height);

  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  TkvGraphicObject* CreateGraphic() override;
  // A plate: its plan area; a strip: the polyline's length times the height.
  double GetArea() override;
  int GetLabelTypeCode() const override { return 6; }
  bool SupportsModelling3D() const override { return true; }
  // A strip along the polyline when vertical, else the flat outline.
  void DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) override;


private:
  bool FVertical = false;
  double FHeight = 1.0;
};

class TkvPolWallTable : public TkvPolMapTable {
public:
  TkvPolWallTable(IkvPolMapHost* map, const QString& schema);
};

class TkvPolRemovedVolume : public TkvPolVolume {
public:
  explicit TkvPolRemovedVolume(TCollection* collection = nullptr);

  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  TkvGraphicObject* CreateGraphic() override;
  int GetLabelTypeCode() const override { return 3; }
  bool SupportsModelling3D() const override { return true; }

  // 1 when the volume cuts the other object: their boxes meet (touching counts) and this
  // outline lies in or crosses the other's; 0 otherwise, for none and for itself.
  int Overlaps(TkvPolDBGItem* other);
};

class TkvPolRemovedVolumeTable : public TkvPolMapTable {
public:
  TkvPolRemovedVolumeTable(IkvPolMapHost* map, const QString& schema);
};

// A new plan graphic of the class that takes only rows of the given class.
template <class Graphic, class Row>
TkvGraphicObject* KvPolNewBoundGraphic() {
  auto* graphic = KvNewGraphic<Graphic>(nullptr);
  graphic->SetRequiredItemClass(KvDBItemClassRef<Row>());
  return graphic;
}

// The statement templates of a kind's table with the schema filled in.
void KvPolSetTableSQL(TkvTable* table, const char* select, const char* write, const QString& schema);

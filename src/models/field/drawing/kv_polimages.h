#pragma once
// Underlays of the field-model drawing: pictures that belong to the calculation (stored in
// its schema, not in the shared picture store), drawn on the floors the user picks or on
// every floor, whose position and rotation points are vertices of the calculation's 3D
// vertex list.

#include "graphics/objects/db/kv_dbimages.h"
#include "models/field/drawing/kv_politems.h"

#include <QString>

#include <vector>

class TkvCalcFile;
class TkvPolLayer;
class TkvPolMap;

class TkvPolImage : public TkvDBImageItem {
public:
  explicit TkvPolImage(TCollection* collection = nullptr);
  ~TkvPolImage() override;

  bool GetAlwaysDraw() const { return FAlwaysDraw; }
  void SetAlwaysDraw(bool value);
  const QString& GetPositionVertexID() const { return FPositionVertexID; }
  const QString& GetRotationVertexID() const { return FRotationVertexID; }

  // Floors the underlay is drawn on; each floor lists the underlay too (not owned).
  const std::vector<TkvPolLayer*>& GetFloors() const { return FFloors; }
  void AddFloor(TkvPolLayer* floor);
  void RemoveFloor(TkvPolLayer* floor);
  bool HasFloor(const TkvPolLayer* floor) const;
  // The floors' ids as a bracketed list text; empty without floors.
  QString DrawLayersText() const;

  TkvPolMap* GetPolMap() const;

  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  // The picture of the row id from the drawing's schema, through the cache while the
  // server's oper_date is the cached one.
  bool LoadImage(const QString& id) override;
  TkvGraphicObject* CreateGraphic() override;
  void DoDeleting() override;

private:
  friend class TkvPolLayer;
  friend class TkvPolImageTable;
  void LeaveFloors();
  void WriteCalcFileFields(TkvDBFields* fields);
  void ReadPoint(TkvDataSet* dataSet, const QString& prefix, TkvTransformationPoint* point);

  bool FAlwaysDraw = false;
  QString FPositionVertexID;
  QString FRotationVertexID;
  std::vector<TkvPolLayer*> FFloors;
};

// Drawn when always drawn, when on the current floor or when the current floor lists it.
class TkvPolImageGraphic : public TkvDBImage {
public:
  using TkvDBImage::TkvDBImage;
  QString ClassName() const override { return QStringLiteral("TkvPolImageGraphic"); }
  qint32 GetSelectMode() const override { return 1; }

protected:
  void DoCanDraw(TkvScene* scene, bool& allow) override;
};

class TkvPolImageTable : public TkvPolMapTable {
public:
  TkvPolImageTable(IkvPolMapHost* map, const QString& schema);

  // Set by the calculation file's writer and reader while they write or read the table.
  TkvCalcFile* CalcFile = nullptr;
  const QString& GetSchemaName() const { return FSchemaName; }
  // The picture statements of one row: by var.id, and only when oper_date differs.
  QString PictureSQL(bool ifNewer) const;

  // Each underlay gets a vertex of its own at its position and at its rotation point.
  int CollectVertexLinks(TkvPolDataCollector* collector) override;

private:
  QString FSchemaName;
};

#pragma once
// Ventilation of the field-model drawing: an air inlet or outlet of one room, a strip on a
// polyline or an opening in a floor or ceiling, working towards its operating side. The
// faces the 3D build links to it carry a point one metre out on that side, so that the
// server knows where the air goes.

#include "core/kv_array.h"
#include "core/kv_nullable.h"
#include "models/field/drawing/kv_polkinds.h"

#include <QString>

#include <cstdint>
#include <span>

struct TkvPolVentilationType {
  int32_t ID;
  // Forced ventilation moves a given consumption.
  bool Forced;
  QString Name;
};

// Extraction, supply, natural: the editor's order.
std::span<const TkvPolVentilationType> KvPolVentilationTypes();
// Null for an id not in the list.
const TkvPolVentilationType* KvPolFindVentilationType(int32_t id);

class TkvPolVentilation : public TkvPolRoomLinkedItem {
public:
  explicit TkvPolVentilation(TCollection* collection = nullptr);
  ~TkvPolVentilation() override;

  int32_t GetTypeID() const { return FTypeID; }
  void SetTypeID(int32_t id);
  // Null for a type id not in the list.
  const TkvPolVentilationType* GetTypeRow() const { return KvPolFindVentilationType(FTypeID); }
  // Null gives the first type.
  void SetTypeRow(const TkvPolVentilationType* row);
  const kvDouble& GetConsumption() const { return FConsumption; }
  void SetConsumption(const kvDouble& value);
  bool GetOldConsumptionUnit() const { return FOldConsumptionUnit; }
  void SetOldConsumptionUnit(bool value);
  const kvDouble& GetDelay() const { return FDelay; }
  void SetDelay(const kvDouble& value);

  bool IsVertical() const { return FVertical; }
  // The operating face follows: 2 for vertical, 0 for horizontal.
  void SetVertical(bool vertical);
  // Vertical: 2 works to the left of the polyline as drawn, any other value to the right.
  // Horizontal: 0 works downwards, any other value upwards.
  int32_t GetOperatingFace() const { return FOperatingFace; }
  void SetOperatingFace(int32_t face);
  double GetVerticalHeight() const { return FVerticalHeight; }
  // 0 or less is kept as 0.3.
  void SetVerticalHeight(double height);
  double GetUpperLevel() { return GetLevel() + FVerticalHeight; }
  void SetRoom(TkvPolDBGItem* room) { GetRoomLink()->SetTarget(room); }

  // Unit vectors the ventilation works in: one per segment of a vertical one, one for a
  // horizontal one; none for an outline of fewer than two points.
  const TkvArray<TPoint3>& GetDirections();
  // What a face of the ventilation's solid points to (the face's normal for a vertical one).
  TPoint3 HalfSpaceDirection(const TPoint3& faceNormal) const;
  // Strip: the polyline's length times the vertical height; opening: its plan area.
  double GetArea() override;
  // The area's size; 0 without a graphic.
  double GetOpeningArea();

  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  TkvGraphicObject* CreateGraphic() override;
  int GetLabelTypeCode() const override { return 4; }
  void DoReadGraphic() override;
  // A strip along the polyline by the vertical height when vertical, else the outline.
  void DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) override;


private:
  void DropDirections() { FDirections.SetCount(0); }

  int32_t FTypeID;
  kvDouble FConsumption;
  bool FOldConsumptionUnit = false;
  bool FVertical = false;
  kvDouble FDelay;
  int32_t FOperatingFace = 0;
  double FVerticalHeight = 0.3;
  TkvArray<TPoint3> FDirections;
};

class TkvPolVentilationTable : public TkvPolRoomLinkedTable {
public:
  TkvPolVentilationTable(IkvPolMapHost* map, const QString& schema);
  void AutoLink() override;

protected:
  TkvPolFaceLinkTable* CreateFaceLinkTable() override;
};

bool KvPolHasVentilationOfType(const TkvTable* table, int32_t typeID);

// A ventilation face's link: also the vertex one metre out on the working side.
class TkvPolVentFaceLink : public TkvPolFaceLink {
public:
  using TkvPolFaceLink::TkvPolFaceLink;
  QString HalfSpacePointID;
  // Through the drawing's collector: the face must be in the face table already.
  void AssignObject(TkvDBItem* object) override;
};

class TkvPolVentFaceLinkTable : public TkvPolFaceLinkTable {
public:
  void GetColumnNames(QStringList& names, bool upload) override;

protected:
  TkvPolDBLink* CreateLink() override { return new TkvPolVentFaceLink(this); }
  int RowFieldCount() const override { return 5; }
  void ReadLink(TkvPolDBLink* link, const TpqFieldSet& fields) override;
  void WriteLink(TkvPolDBLink* link, TpqBinaryWriter& writer) override;
};

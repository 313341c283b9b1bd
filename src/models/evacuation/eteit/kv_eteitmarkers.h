#pragma once
// Markers of the individual-flow map: a fire's starting point (a red flag on a black pole)
// and a blocked path (a red cross), each a rectangle of its own size placed on one floor.
// The rows live in the marker table of the map; the graphic holds position and rotation.
// Main thread only.

#include <QString>

#include "calc/kv_calculationtable.h"
#include "graphics/engine/kv_edithandles.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotnetwork.h"

class T_kv_EteIt_Map;
class TkvEteItLayer;
class T_kv_EteItMarkerTable;
class TEteItMarkerGraphic;
class TkvDataSet;

// "Для маркера не удалось создать графический объект. Тип маркера %d"
extern const char* const KvEteItMarkerWithoutGraphic;
// "Таблица маркеров должна быть связана с картой участков."
extern const char* const KvEteItMarkerTableWithoutMap;

// --- T_kv_EteItMarker

class T_kv_EteItMarker : public TEteDBItem {
public:
  enum : int { mkBlockedPath = 1, mkFirePoint = 2 };

  explicit T_kv_EteItMarker(TCollection* collection = nullptr);

  QString GetDisplayName() const override;
  TEtePolyLine* CreateGraphic() override;
  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  void SaveToStream(QIODevice* stream) override;
  void LoadFromStream(QIODevice* stream) override;

  T_kv_EteItMarkerTable* GetMarkerTable() const;
  TEteItMarkerGraphic* GetMarkerGraphic() const;

  T_kv_PlotsLayer* GetFloor() const { return FFloor; }
  // The graphic moves into the floor's marker group, or out of any for none.
  void SetFloor(T_kv_PlotsLayer* floor);
  // The floor as the individual-flow map's own; none for another kind of floor.
  TkvEteItLayer* GetLayer() const;
  void SetLayer(TkvEteItLayer* floor);
  int GetMarkerType() const { return FMarkerType; }
  // A new kind makes a new graphic under the old parent.
  void SetMarkerType(int kind);
  const QString& GetLegend() const { return FLegend; }
  void SetLegend(const QString& legend);
  double GetSizeX() const { return FSizeX; }
  double GetSizeY() const { return FSizeY; }
  void SetSize(double sizeX, double sizeY);
  void SetSizeX(double value) { SetSize(value, FSizeY); }
  void SetSizeY(double value) { SetSize(FSizeX, value); }

  // Raise the kind message without a graphic.
  void CheckGraphic() const;
  TkvTransformationPoint* GetPosition() const;
  TkvTransformationPoint* GetRotation() const;
  // The graphic's points from the sizes.
  void UpdateGraphic();

  // Base block, floor id and id texts (8 bytes each at least), kind, legend, 8 doubles.
  static constexpr qint64 MinStreamBytes = 8 + 1 + 8 + 8 + 8 + 4 + 8 + 8 * 8;

private:
  void PlaceGraphic();

  T_kv_PlotsLayer* FFloor = nullptr;
  int FMarkerType = 0;
  QString FLegend;
  double FSizeX = 0;
  double FSizeY = 0;
};

// --- T_kv_EteItMarkerTable

class T_kv_EteItMarkerTable : public TkvCalculationTable {
  Q_OBJECT
public:
  // For CreateCopy only: a table without a map cannot be used.
  Q_INVOKABLE explicit T_kv_EteItMarkerTable(QObject* owner = nullptr);
  // Raises KvEteItMarkerTableWithoutMap without a map.
  explicit T_kv_EteItMarkerTable(T_kv_EteIt_Map* map, QObject* owner = nullptr);

  T_kv_EteIt_Map* GetMap() const { return FMap; }
  T_kv_EteItMarker* GetMarker(int index) const { return static_cast<T_kv_EteItMarker*>(GetItem(index)); }
  // The connection of the calculation the map's plots belong to, else the table's own.
  TkvConnection* GetConnection() const override;
  // The floor of the map with that identifier; none when not found.
  T_kv_PlotsLayer* FindFloor(const QString& identifier) const;
  // Rows of a kind without a graphic are taken out of the table (not deleted: the server
  // keeps them) and logged.
  void DropRowsWithoutGraphic();
  // The item stream (count checked before any row is made).
  void LoadItems(QIODevice* stream);
  // DeleteFloorMarkers for the map's floor.
  void DeleteLayerMarkers(T_kv_PlotsLayer* floor);

  static const char* const SelectSQL;
  static const char* const UpsertSQL;
  static const char* const DeleteSQL;

protected:
  void LoadFromQuery(TkvQuery* query) override;

private:
  T_kv_EteIt_Map* FMap = nullptr;
};

// Deletes the floor's markers, last first, in one table update.
void DeleteFloorMarkers(T_kv_EteItMarkerTable* table, T_kv_PlotsLayer* floor);

// --- graphics

class TEteItMarkerGraphic : public TEtePolyLine {
public:
  explicit TEteItMarkerGraphic(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TEteItMarkerGraphic"); }
  T_kv_EteItMarker* GetMarker() const;
  // (-SizeX/2, SizeY/2, SizeX/2, -SizeY/2), shifted by the position when asked.
  TRect2 GetRect(bool withPosition);
  void CreateHandles(TKvHandleContainer* container) override;
  virtual void RebuildPoints() {}

protected:
  void DoScale(const TPoint3& factors) override;
  // The marker's own coordinates: x1, x2, top y1 and bottom y2.
  void Corners(double& x1, double& y1, double& x2, double& y2) const;
};

class TBlockedPathMarker : public TEteItMarkerGraphic {
public:
  explicit TBlockedPathMarker(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TBlockedPathMarker"); }
  QString GetDisplayName() const override;
  bool HitTestRect(const TRect2& rect, bool inside) override;
  void RebuildPoints() override;

protected:
  void DoDraw(TkvScene* scene) override;
  void DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) override;
};

class TFirePointMarker : public TEteItMarkerGraphic {
public:
  explicit TFirePointMarker(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TFirePointMarker"); }
  QString GetDisplayName() const override;
  void RebuildPoints() override;

protected:
  void DoDraw(TkvScene* scene) override;
  void DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) override;
};

// A corner handle resizing a marker about its opposite corner.
class TKvEteITHandleMarkerSize : public TKvHandleRectSize {
public:
  explicit TKvEteITHandleMarkerSize(TKvHandleContainer* container) : TKvHandleRectSize(container) {}
  QString ClassName() const override { return QStringLiteral("TKvEteITHandleMarkerSize"); }
  void ApplyRect(const TRect2& rect) override;
};

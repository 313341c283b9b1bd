#pragma once
// Underlay pictures of the individual-flow drawing: each lies on one floor and may be drawn
// on further floors too (or on all of them). The rows keep their bytes in the model's own
// server table; new rows go by binary COPY, their further floors by a second COPY into
// the link table. Main thread only.

#include <QString>
#include <QStringList>

#include <vector>

#include "db/kv_table.h"
#include "graphics/objects/db/kv_dbimages.h"

class T_kv_EteIt_Map;
class TkvCalcFile;
class TkvEteItLayer;
class TkvEteItImageTable;

// The draw_floors text: every id in single quotes (an inner quote doubled), joined by ","
// in braces; the empty text for no ids.
QString KvEteItFloorListText(const QStringList& ids);
// Its reverse: the non-empty entries, dequoted; braces and quotes may be missing.
QStringList KvEteItParseFloorList(const QString& text);

class T_kv_EteItImage : public TkvDBImageItem {
public:
  explicit T_kv_EteItImage(TCollection* collection = nullptr);
  ~T_kv_EteItImage() override;
  void AfterConstruction() override;

  TkvEteItImageTable* GetImageTable() const;
  T_kv_EteIt_Map* GetMap() const;
  // The id of the calculation of the map; empty without one.
  QString GetCalcID() const;

  TkvEteItLayer* GetLayer() const { return FLayer; }
  // The graphic moves into the floor's underlay group (out of any for none).
  void SetLayer(TkvEteItLayer* floor);
  bool GetAlwaysDraw() const { return FAlwaysDraw; }
  void SetAlwaysDraw(bool value) { FAlwaysDraw = value; }

  // The further floors; never the own floor, never one twice. The floors' lists follow.
  const std::vector<TkvEteItLayer*>& GetDrawLayers() const { return FDrawLayers; }
  void AddDrawLayer(TkvEteItLayer* floor);
  void RemoveDrawLayer(TkvEteItLayer* floor);
  // Drops the list, the floors untouched (before it is read again).
  void ClearDrawLayers() { FDrawLayers.clear(); }
  bool HasDrawLayer(TkvEteItLayer* floor) const;
  // Not on no floor nor its own; always when AlwaysDraw; else when listed.
  bool IsDrawnOn(TkvEteItLayer* floor) const;
  QString GetDrawFloorsText() const;
  // Unknown ids are skipped.
  void SetDrawFloorsText(const QString& text);

  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  bool CanSave() const override;
  void DoDeleting() override;

private:
  friend class TkvEteItLayer;
  void LeaveDrawLayers();

  TkvEteItLayer* FLayer = nullptr;
  bool FAlwaysDraw = false;
  std::vector<TkvEteItLayer*> FDrawLayers;
};

class TkvEteItImageTable : public TkvTable {
public:
  explicit TkvEteItImageTable(T_kv_EteIt_Map* map);

  T_kv_EteIt_Map* GetMap() const { return FMap; }
  T_kv_EteItImage* GetImage(int index) const;
  TkvConnection* GetConnection() const override;

  // Set by the calculation file's writer and reader while they write or read the table.
  TkvCalcFile* CalcFile = nullptr;
  // Only inside SaveToDB: the copied rows leave draw_floors to the link table.
  bool GetCopyingFloorLinks() const { return FCopyingFloorLinks; }

  // From the last row to the first, the images of the floor, without confirmation.
  void DeleteLayerImages(TkvEteItLayer* floor);
  // all: every row by COPY. Otherwise the new rows by COPY, the changed stored rows by
  // update and the deleted ones by delete. The further floors of copied rows go by a
  // second COPY. The number of rows copied, updated and deleted.
  int SaveToDB(bool all);

private:
  T_kv_EteIt_Map* FMap;
  bool FCopyingFloorLinks = false;
};

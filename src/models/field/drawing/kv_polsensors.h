#pragma once
// Detectors and measurement sections of the field-model drawing. A detector is one point
// stored by the id of the 3D vertex under it; a section is a flat outline in one room at
// the working-zone height. The report shows the sections the user ticks: a memory table
// mirrors the section table through a data link.

#include "core/kv_nullable.h"
#include "db/kv_datalink.h"
#include "db/kv_table.h"
#include "models/field/drawing/kv_polkinds.h"

#include <QString>

#include <memory>

class TkvPolSensor : public TkvPolDBGItem {
public:
  explicit TkvPolSensor(TCollection* collection = nullptr);

  // False: a smoke detector.
  bool IsHeatSensor() const { return FHeatSensor; }
  void SetHeatSensor(bool value);
  const kvDouble& GetThreshold() const { return FThreshold; }
  void SetThreshold(const kvDouble& value);
  // The 3D vertex under the detector; empty until collected.
  const QString& GetVertexID() const { return FVertexID; }
  void SetVertexID(const QString& id) { FVertexID = id; }
  // The first point of the graphic; the origin without one.
  TPoint3 GetPosition();

  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  TkvGraphicObject* CreateGraphic() override;

protected:
  // The symbol of the 3D view.
  TkvGraphicObject* CreateGraphic3D() override;

private:
  bool FHeatSensor = false;
  kvDouble FThreshold;
  QString FVertexID;
};

class TkvPolSensorTable : public TkvPolMapTable {
public:
  TkvPolSensorTable(IkvPolMapHost* map, const QString& schema);
  // Each detector keeps the id of the vertex at its position; detectors at one place share
  // it. No link table.
  int CollectVertexLinks(TkvPolDataCollector* collector) override;
};

class TkvPolPlot : public TkvPolRoomLinkedItem {
public:
  explicit TkvPolPlot(TCollection* collection = nullptr);

  const kvDouble& GetStartIllumination() const { return FStartIllumination; }
  void SetStartIllumination(const kvDouble& value);
  // The server's own value; never written.
  const kvDouble& GetNuDop() const { return FNuDop; }
  // As read; rebuilds the outline from old calculations' faces.
  const kvDouble& GetWorkZoneLevel() const { return FWorkZoneLevel; }
  // Memory only: null after loading, set from the results.
  const kvDouble& GetCriticalTime() const { return FCriticalTime; }
  void SetCriticalTime(const kvDouble& value) { FCriticalTime = value; }
  void SetRoom(TkvPolDBGItem* room) { GetRoomLink()->SetTarget(room); }
  // The level minus the room's; 0 without a room.
  kvDouble GetLevelAboveRoom();

  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  TkvGraphicObject* CreateGraphic() override;
  int GetLabelTypeCode() const override { return 5; }
  // The flat outline.
  void DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) override;


private:
  kvDouble FStartIllumination;
  kvDouble FNuDop;
  kvDouble FWorkZoneLevel;
  kvDouble FCriticalTime;
};

class TkvPolPlotTable : public TkvPolRoomLinkedTable {
public:
  TkvPolPlotTable(IkvPolMapHost* map, const QString& schema);
  // For calculations of the old form, which stored no section outline: each section whose
  // solid holds a face takes the outline of its first face, raised by its working-zone level
  // (0 when null). Nothing without rows or face links.
  void BuildOutlinesFrom3D();
};

// ---------------------------------------------------------------- report selection

// One section in the report's selection; the row's id is the section's.
class TkvPolReportPlot : public TkvDBItem {
public:
  explicit TkvPolReportPlot(TCollection* collection = nullptr) : TkvDBItem(collection) {}

  QString GetDisplayName() const override;
  bool IsSelected() const { return FSelected; }
  void SetSelected(bool value);
  TkvPolPlot* GetPlot() const { return FPlot; }
  void SetPlot(TkvPolPlot* plot);

private:
  bool FSelected = true;
  TkvPolPlot* FPlot = nullptr;
};

class TkvPolReportPlotTable;

// A new section gets its row, selected; a deleted one takes its row along.
class TkvPolPlotsLink : public TkvDataLink {
public:
  explicit TkvPolPlotsLink(TkvPolReportPlotTable* report) : FReport(report) {}

  void ItemAdded(TkvDBItem* item) override;
  void ItemDeleted(TkvDBItem* item) override;
  void ItemsDeleted(const std::vector<TkvDBItem*>& list) override;
  // The sections are gone: so are the rows pointing at them.
  void Clear() override;

private:
  TkvPolReportPlotTable* FReport;
};

// Memory only; make it with TkvTable::Create.
class TkvPolReportPlotTable : public TkvTable {
public:
  TkvPolReportPlotTable();
  ~TkvPolReportPlotTable() override;

  TkvPolPlotTable* GetPlotTable() const { return FPlotTable; }
  // The rows follow the table from now on; null forgets it.
  void SetPlotTable(TkvPolPlotTable* plots);
  // One row per section in section order.
  void Fill();
  TkvPolReportPlot* GetRow(int index) const { return static_cast<TkvPolReportPlot*>(GetItem(index)); }
  // The row of the section; null for none.
  TkvPolReportPlot* RowOf(const TkvDBItem* plot) const;

private:
  std::unique_ptr<TkvPolPlotsLink> FLink;
  TkvPolPlotTable* FPlotTable = nullptr;
};

void KvPolSetAllSelected(TkvPolReportPlotTable* report, bool selected);
// True for an empty table.
bool KvPolAllSelected(const TkvPolReportPlotTable* report);
// 0 no row selected (or none at all), 2 all, 1 some.
int KvPolSelectionState(const TkvPolReportPlotTable* report);
// prefix + id + suffix of every selected row, in row order.
QString KvPolJoinSelected(const TkvPolReportPlotTable* report, const QString& prefix, const QString& suffix);

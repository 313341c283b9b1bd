/*
 * Loads, stores and draws the detectors and measurement sections of a drawing, and keeps a list of
 * sections to be ticked for the report. A detector has no stored coordinates: reading takes its
 * point from a 3D vertex, and CollectVertexLinks later finds or makes the vertex under its graphic
 * and notes the id that WriteFields stores. A section is linked to its room by id when read, so
 * the rooms have to be loaded before it. The report table holds one row per section; a data link
 * adds and removes rows as the section table changes, and the functions near the end read or set
 * the ticks.
 */
#include "models/field/drawing/kv_polsensors.h"

#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "models/field/drawing/kv_polbodies.h"
#include "models/field/drawing/kv_polcollector.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/primitives/kv_polconsts.h"

#include <algorithm>

// ---------------------------------------------------------------- TkvPolSensor

TkvPolSensor::TkvPolSensor(TCollection* collection) : TkvPolDBGItem(collection), FThreshold(70.0) {
  SetState(isAutoID, true);
  // 0 itself is an accepted threshold; no upper limit is set here.
  TDoubleLimits* limits = FThreshold.GetLimits(true);
  limits->SetLower(0.0);
  limits->LowerInclusive = true;
}

void TkvPolSensor::SetHeatSensor(bool value) {
  if (value == FHeatSensor) return;
  FHeatSensor = value;
  Changed();
}

void TkvPolSensor::SetThreshold(const kvDouble& value) {
  if (value == FThreshold) return;
  FThreshold = value;
  Changed();
}

// Detectors without a graphic or without points all answer the same default point, so
// CollectVertexLinks would place them at one vertex.
TPoint3 TkvPolSensor::GetPosition() {
  TkvGraphicObject* graphic = GetGraphic();
  if (!graphic || !graphic->HasPoints() || graphic->GetPoints()->GetCount() == 0) return {};
  return graphic->GetPoints()->GetFirst()->GetPoint();
}

// The threshold, kind and vertex id go straight into the fields, not through the setters, so
// reading them signals no change.
void TkvPolSensor::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  SetName(dataSet->GetString(QStringLiteral("name")));
  FThreshold = dataSet->GetDouble(QStringLiteral("threshold"));
  FHeatSensor = dataSet->GetBool(QStringLiteral("is_heat_sensor"));
  FVertexID = dataSet->GetString(QStringLiteral("id_vertex"));
  SetIntValue(dataSet->GetInt(QStringLiteral("i_id")));
  // The map must already hold its vertices. If the id is not found, the detector still gets a
  // one-point outline, at the default point.
  TPoint3 at;
  if (IkvPolMapHost* map = GetMap())
    if (TkvPolDBVertex* vertex = map->FindVertexByID(FVertexID)) at = vertex->GetPoint();
  SetOutline({at}, 1);
}

// Only the level and the vertex id tell where the detector is. After a detector has moved,
// CollectVertexLinks has to run before this, or the row names the vertex of the old place.
void TkvPolSensor::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetText(QStringLiteral("name"), GetName());
  fields->SetDouble(QStringLiteral("threshold"), FThreshold);
  fields->SetBoolean(QStringLiteral("is_heat_sensor"), FHeatSensor);
  fields->SetDouble(QStringLiteral("level"), GetLevel());
  fields->SetUUID(QStringLiteral("id_room"), QString());
  fields->SetUUID(QStringLiteral("id_vertex"), FVertexID);
  fields->SetInteger(QStringLiteral("i_id"), GetIntValue());
}

TkvGraphicObject* TkvPolSensor::CreateGraphic() { return KvNewGraphic<TkvPolSensorGraphic>(nullptr); }

TkvPolSensorTable::TkvPolSensorTable(IkvPolMapHost* map, const QString& schema)
    : TkvPolMapTable(map, &kvMakeDBItem<TkvPolSensor>) {
  SetCaption(QStringLiteral("Д"));
  SetUniqueNameBase(Caption());
  KvPolSetTableSQL(this, "SELECT * FROM $SCHEME_NAME$.vw_kv_sensors;", "SELECT $SCHEME_NAME$.fn_kv_sensors_iu($VALUES$);",
                   schema);
}

// The answer is the row count even without a collector, in which case the detectors keep the
// vertex ids they had.
int TkvPolSensorTable::CollectVertexLinks(TkvPolDataCollector* collector) {
  if (GetCount() == 0 || !collector) return GetCount();
  // Two lists filled in step: sensors[i] stands at points[i]. A row of another class is left out
  // of both, so row indexes must not be used to look up the vertices.
  std::vector<TkvPolSensor*> sensors;
  std::vector<TPoint3> points;
  sensors.reserve(size_t(GetCount()));
  points.reserve(size_t(GetCount()));
  for (int i = 0; i < GetCount(); ++i)
    if (auto* sensor = dynamic_cast<TkvPolSensor*>(GetItem(i))) {
      sensors.push_back(sensor);
      points.push_back(sensor->GetPosition());
    }
  // Found or made under one hold of the vertex lock, as one step of the build.
  const std::vector<TkvPolDBVertex*> vertices = collector->FindOrAddVerticesLocked(points);
  // Relies on one answer per point in the order of the points. A null vertex empties the
  // detector's id, so no old id stays behind.
  for (size_t i = 0; i < sensors.size(); ++i)
    sensors[i]->SetVertexID(vertices[i] ? vertices[i]->GetIDText() : QString());
  return GetCount();
}

// ---------------------------------------------------------------- TkvPolPlot

TkvPolPlot::TkvPolPlot(TCollection* collection)
    : TkvPolRoomLinkedItem(collection), FStartIllumination(kvPolPlotStartIllumination) {
  SetState(isAutoID, true);
  FStartIllumination.GetLimits(true);
}

void TkvPolPlot::SetStartIllumination(const kvDouble& value) {
  if (value == FStartIllumination) return;
  FStartIllumination = value;
  Changed();
}

// A section at level 4.7 in a room whose floor is at 3.0 gives 1.7.
kvDouble TkvPolPlot::GetLevelAboveRoom() {
  TkvPolDBGItem* room = GetRoom();
  return room ? GetLevel() - room->GetLevel() : 0.0;
}

void TkvPolPlot::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  SetName(dataSet->GetString(QStringLiteral("num")));
  FStartIllumination = dataSet->GetDouble(QStringLiteral("start_illumination"));
  const QString roomID = dataSet->GetString(QStringLiteral("id_room"));
  SetIntValue(dataSet->GetInt(QStringLiteral("i_id")));
  FNuDop = dataSet->GetDoubleDef(QStringLiteral("nu_dop"), kvDouble());
  // A row without this value gets 1.7 as its working-zone level.
  FWorkZoneLevel = dataSet->GetDoubleDef(QStringLiteral("work_zone_level"), 1.7);
  // A time left from earlier results must not outlive a reload of the row.
  FCriticalTime.SetNull();
  // A row without a room drops the link it had and needs no map; the map is checked only when
  // there is a room to look up.
  if (roomID.isEmpty()) {
    GetRoomLink()->Unlink();
    return;
  }
  CheckMap();
  TkvPolMap* map = GetPolMap();
  TkvPolRoomTable* rooms = map ? map->GetRoomTable() : nullptr;
  // A room id the table does not know, or a map without a room table, leaves the section without a
  // room.
  SetRoom(rooms ? dynamic_cast<TkvPolDBGItem*>(rooms->FindByID(roomID)) : nullptr);
}

void TkvPolPlot::WriteFields(TkvDBFields* fields) {
  TkvPolDBGItem* room = GetRoom();
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetText(QStringLiteral("num"), GetName());
  // Written from the present levels, not from the value ReadFields kept, so moving the section or
  // its room changes what is stored. Without a room it is 0.
  fields->SetDouble(QStringLiteral("work_zone_level"), GetLevelAboveRoom());
  fields->SetDouble(QStringLiteral("start_illumination"), FStartIllumination);
  fields->SetUUID(QStringLiteral("id_layer_group"), QString());
  fields->SetUUID(QStringLiteral("id_room"), room ? room->GetID() : QString());
  fields->SetInteger(QStringLiteral("i_id"), GetIntValue());
}

TkvGraphicObject* TkvPolPlot::CreateGraphic() { return KvNewGraphic<TkvPolPlotGraphic>(nullptr); }

TkvPolPlotTable::TkvPolPlotTable(IkvPolMapHost* map, const QString& schema)
    : TkvPolRoomLinkedTable(map, &kvMakeDBItem<TkvPolPlot>) {
  // no caption: sections are plain numbers
  KvPolSetTableSQL(this, "SELECT * FROM $SCHEME_NAME$.vw_kv_plots;", "SELECT $SCHEME_NAME$.fn_kv_plots_iu($VALUES$);",
                   schema);
  SetLinkNames(QStringLiteral("plots"), schema);
  NeedVertexLinks();
  NeedTriangleLinks();
  NeedFaceLinks();
}

// Runs after the solids and their faces are in place, since the outlines are taken from them. A
// section with no solid, no first face or an empty face keeps the outline it has.
void TkvPolPlotTable::BuildOutlinesFrom3D() {
  const TkvPolFaceLinkTable* faceLinks = GetFaceLinks();
  if (GetCount() == 0 || !faceLinks || faceLinks->Count() == 0) return;
  for (int i = 0; i < GetCount(); ++i) {
    auto* plot = dynamic_cast<TkvPolPlot*>(GetItem(i));
    TkvPolOwnedSolidObject* solid = plot ? plot->GetSolid() : nullptr;
    if (!solid || solid->Faces.empty() || !solid->Faces.front()) continue;
    const TkvVertexList& face = solid->Faces.front()->Outline;
    if (face.Count() == 0) continue;
    // the face lies on the room's floor, the section at the working zone above it
    const kvDouble& zone = plot->GetWorkZoneLevel();
    const double lift = zone.IsNull() ? 0.0 : zone.Value();
    // SetOutline adds the item's own offset: taken off again
    const double offset = plot->GetZOffset().IsNull() ? 0.0 : plot->GetZOffset().Value();
    std::vector<TPoint3> points;
    points.reserve(size_t(face.Count()));
    for (const TkvVertex* vertex : face.Items()) {
      const TPoint3 p = vertex->GetPoint();
      // With a face at 3.0, a working zone of 1.7 and an item offset of 0.2, 4.5 is passed on;
      // SetOutline adds the 0.2 and the section ends at 4.7.
      points.emplace_back(p.X, p.Y, p.Z + lift - offset);
    }
    // 3D coordinates: no drawing scale
    plot->SetOutline(points, 1.0);
  }
}

// ---------------------------------------------------------------- report selection

QString TkvPolReportPlot::GetDisplayName() const { return FPlot ? FPlot->GetName() : QString(); }

void TkvPolReportPlot::SetSelected(bool value) {
  if (value == FSelected) return;
  FSelected = value;
  Changed();
}

// The row takes the section's id at this moment; KvPolJoinSelected later reads the id from the
// row, not from the section.
void TkvPolReportPlot::SetPlot(TkvPolPlot* plot) {
  if (plot == FPlot) return;
  FPlot = plot;
  SetID(plot ? plot->GetID() : QString());
  Changed();
}

// The base class handles the event first. The new row is ticked because FSelected starts as true.
void TkvPolPlotsLink::ItemAdded(TkvDBItem* item) {
  TkvDataLink::ItemAdded(item);
  auto* plot = dynamic_cast<TkvPolPlot*>(item);
  if (!plot || !FReport) return;
  if (auto* row = dynamic_cast<TkvPolReportPlot*>(FReport->AddItem())) row->SetPlot(plot);
}

void TkvPolPlotsLink::ItemDeleted(TkvDBItem* item) {
  TkvDataLink::ItemDeleted(item);
  // A row must not outlive its section.
  if (TkvPolReportPlot* row = FReport ? FReport->RowOf(item) : nullptr) FReport->DeleteItem(row, false);
}

// Sections are handled one at a time; one whose row is already gone is not found by RowOf, and no
// row is deleted for it.
void TkvPolPlotsLink::ItemsDeleted(const std::vector<TkvDBItem*>& list) {
  TkvDataLink::ItemsDeleted(list);
  for (TkvDBItem* item : list) ItemDeleted(item);
}

void TkvPolPlotsLink::Clear() {
  TkvDataLink::Clear();
  if (FReport) FReport->Clear();
}

TkvPolReportPlotTable::TkvPolReportPlotTable()
    : TkvTable(nullptr, DefaultOptions | (1u << toVirtual), &kvMakeDBItem<TkvPolReportPlot>),
      FLink(std::make_unique<TkvPolPlotsLink>(this)) {}

// Detaches the link while the rows and the link still exist, so the section table cannot call into
// a report that is half destroyed.
TkvPolReportPlotTable::~TkvPolReportPlotTable() { SetPlotTable(nullptr); }

// The old rows go and the link lets go of the old table before the new one is taken, so no event
// from the old table reaches the new rows. Setting the same table again does nothing and keeps the
// ticks.
void TkvPolReportPlotTable::SetPlotTable(TkvPolPlotTable* plots) {
  if (plots == FPlotTable) return;
  Clear();
  FLink->SetTable(nullptr);
  FPlotTable = plots;
  if (!plots) return;
  FLink->SetTable(plots);
  Fill();
}

// Every row is made anew and so comes back ticked: the user's choice is lost. Clearing first also
// keeps rows from doubling if attaching the link has already added some.
void TkvPolReportPlotTable::Fill() {
  Clear();
  if (!FPlotTable) return;
  BeginUpdate();
  try {
    for (int i = 0; i < FPlotTable->GetCount(); ++i)
      if (auto* row = dynamic_cast<TkvPolReportPlot*>(AddItem()))
        row->SetPlot(dynamic_cast<TkvPolPlot*>(FPlotTable->GetItem(i)));
  } catch (...) {
    // EndUpdate must match BeginUpdate on the failing path too, or the table would stay in its
    // update state.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Compares addresses only and never looks into the section, so it also serves while a section is
// being deleted. The search is linear.
TkvPolReportPlot* TkvPolReportPlotTable::RowOf(const TkvDBItem* plot) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetRow(i)->GetPlot() == plot) return GetRow(i);
  return nullptr;
}

// Like the three functions below, needs a report that is not null. Only rows whose tick differs
// signal a change.
void KvPolSetAllSelected(TkvPolReportPlotTable* report, bool selected) {
  for (int i = 0; i < report->GetCount(); ++i) report->GetRow(i)->SetSelected(selected);
}

bool KvPolAllSelected(const TkvPolReportPlotTable* report) {
  for (int i = 0; i < report->GetCount(); ++i)
    if (!report->GetRow(i)->IsSelected()) return false;
  return true;
}

int KvPolSelectionState(const TkvPolReportPlotTable* report) {
  int selected = 0;
  for (int i = 0; i < report->GetCount(); ++i)
    if (report->GetRow(i)->IsSelected()) ++selected;
  // Tested before the comparison with the row count, because in an empty table 0 equals 0 and the
  // answer would be 2. Of three rows, one ticked gives 1 and three give 2.
  if (selected == 0) return 0;
  return selected == report->GetCount() ? 2 : 1;
}

// The suffix follows the last id as well: ids a and b with an empty prefix and a comma as suffix
// give "a,b,". A caller that needs a clean list cuts the end off. No ticked row gives an empty
// text.
QString KvPolJoinSelected(const TkvPolReportPlotTable* report, const QString& prefix, const QString& suffix) {
  QString text;
  for (int i = 0; i < report->GetCount(); ++i)
    if (TkvPolReportPlot* row = report->GetRow(i); row->IsSelected()) text += prefix + row->GetID() + suffix;
  return text;
}

TkvGraphicObject* TkvPolSensor::CreateGraphic3D() { return KvNewGraphic<TkvPolSensorGraphic3D>(this); }

// Sets no height on the shape: the section is drawn as a flat polygon on its own outline.
void TkvPolPlot::DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) {
  shape.Kind = TkvPolSolidShape::skPolygon;
  shape.SetOutline(KvPolOutlineOf(this));
  solid->SetBrushColour(0xFF0000, 70);
}

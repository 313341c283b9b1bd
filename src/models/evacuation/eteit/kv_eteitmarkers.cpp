/*
 * Keeps the blocked-path and fire-origin markers of the floors: their rows on the server, their
 * stream form and their drawing. A marker holds its type, legend, size and floor, while its
 * position and rotation live in its graphic, so the type has to be set before a place can be read
 * or written. The setters call UpdateGraphic, which makes the graphic rebuild its points from the
 * marker's size. Scaling and the size handles go the other way and write the new size back into
 * the marker. The table loads the rows, finds their floors through the map and drops rows of
 * unknown type.
 */
#include "models/evacuation/eteit/kv_eteitmarkers.h"

#include "core/kv_classfactory.h"
#include "core/kv_log.h"
#include "core/kv_streamio.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_tablesql.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_matrix3d.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "platform/sysutils.h"

#include <array>
#include <cmath>
#include <vector>

const char* const KvEteItMarkerWithoutGraphic = "Для маркера не удалось создать графический объект. Тип маркера %d";
const char* const KvEteItMarkerTableWithoutMap = "Таблица маркеров должна быть связана с картой участков.";

namespace {

// The red byte is the lowest one, so 0x0000FF is full red here and not blue.
constexpr quint32 KMarkerRed = 0x0000FF;
constexpr quint32 KMarkerBlack = 0x000000;

TPoint3 PointOf(TkvTransformationPoint* point) { return point->GetPoint(); }

}  // namespace

// --- T_kv_EteItMarker

T_kv_EteItMarker::T_kv_EteItMarker(TCollection* collection) : TEteDBItem(collection) { SetState(isAutoID, true); }

QString T_kv_EteItMarker::GetDisplayName() const {
  // the marker graphics name their kind themselves
  if (TEtePolyLine* graphic = GetGraphic()) return graphic->GetDisplayName();
  return TEteDBItem::GetDisplayName();
}

// An unknown type gives no graphic. Such a marker has no position: GetPosition and GetRotation
// raise for it, and the table drops it after a server load.
TEtePolyLine* T_kv_EteItMarker::CreateGraphic() {
  switch (FMarkerType) {
    case mkBlockedPath:
      return KvNewGraphic<TBlockedPathMarker>();
    case mkFirePoint:
      return KvNewGraphic<TFirePointMarker>();
    default:
      return nullptr;
  }
}

T_kv_EteItMarkerTable* T_kv_EteItMarker::GetMarkerTable() const {
  return dynamic_cast<T_kv_EteItMarkerTable*>(GetTable());
}

TEteItMarkerGraphic* T_kv_EteItMarker::GetMarkerGraphic() const {
  // The unchecked cast holds because both classes made by CreateGraphic derive from
  // TEteItMarkerGraphic. A new marker type has to do the same.
  return static_cast<TEteItMarkerGraphic*>(GetGraphic());
}

void T_kv_EteItMarker::PlaceGraphic() {
  TEtePolyLine* graphic = GetGraphic();
  if (!graphic) return;
  // The parent decides where the marker is drawn: the markers group of its floor, or nothing at
  // all while it has no floor.
  graphic->SetParent(FFloor ? FFloor->GetMarkersGroup() : nullptr);
}

void T_kv_EteItMarker::SetFloor(T_kv_PlotsLayer* floor) {
  if (floor == FFloor) return;
  FFloor = floor;
  PlaceGraphic();
}

TkvEteItLayer* T_kv_EteItMarker::GetLayer() const { return dynamic_cast<TkvEteItLayer*>(FFloor); }

void T_kv_EteItMarker::SetLayer(TkvEteItLayer* floor) { SetFloor(floor); }

void T_kv_EteItMarker::SetMarkerType(int kind) {
  if (kind == FMarkerType) return;
  // Stored before RecreateGraphic, because CreateGraphic chooses the class by this field. The new
  // graphic starts without this marker's shape, which is why UpdateGraphic follows.
  FMarkerType = kind;
  RecreateGraphic();
  // a marker that had no graphic before has no old parent to keep
  if (GetGraphic() && !GetGraphic()->GetParent()) PlaceGraphic();
  UpdateGraphic();
  DoChanged();
}

void T_kv_EteItMarker::SetLegend(const QString& legend) {
  if (legend == FLegend) return;
  FLegend = legend;
  DoChanged();
}

// Takes both sides at once, so a change of width and height rebuilds the points and reports the
// change a single time.
void T_kv_EteItMarker::SetSize(double sizeX, double sizeY) {
  if (sizeX == FSizeX && sizeY == FSizeY) return;
  FSizeX = sizeX;
  FSizeY = sizeY;
  UpdateGraphic();
  DoChanged();
}

void T_kv_EteItMarker::CheckGraphic() const {
  if (!GetGraphic()) throw Exception(Format(QString::fromUtf8(KvEteItMarkerWithoutGraphic), {FMarkerType}));
}

TkvTransformationPoint* T_kv_EteItMarker::GetPosition() const {
  CheckGraphic();
  return GetGraphic()->GetPosition();
}

TkvTransformationPoint* T_kv_EteItMarker::GetRotation() const {
  CheckGraphic();
  return GetGraphic()->GetRotation();
}

void T_kv_EteItMarker::UpdateGraphic() {
  TEteItMarkerGraphic* graphic = GetMarkerGraphic();
  if (!graphic) return;
  // Rebuilding sets several points one after another; the update bracket groups them into one
  // change of the graphic.
  KvInUpdate(*graphic, [&] { graphic->RebuildPoints(); });
}

void T_kv_EteItMarker::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  // Has to come before the position and rotation, since it creates the graphic that stores them.
  SetMarkerType(dataSet->GetInt(QStringLiteral("type")).Value());
  // A kind without a graphic has nowhere to keep its place: the table drops the row.
  if (TEtePolyLine* graphic = GetGraphic()) {
    graphic->GetPosition()->SetPoint(TPoint3(dataSet->GetDouble(QStringLiteral("pos_x")).Value(),
                                             dataSet->GetDouble(QStringLiteral("pos_y")).Value(),
                                             dataSet->GetDouble(QStringLiteral("pos_z")).Value()));
    graphic->GetRotation()->SetPoint(TPoint3(dataSet->GetDouble(QStringLiteral("angle_x")).Value(),
                                             dataSet->GetDouble(QStringLiteral("angle_y")).Value(),
                                             dataSet->GetDouble(QStringLiteral("angle_z")).Value()));
  }
  SetLegend(dataSet->GetString(QStringLiteral("legend")));
  SetSize(dataSet->GetDouble(QStringLiteral("size_x")).Value(), dataSet->GetDouble(QStringLiteral("size_y")).Value());
  T_kv_EteItMarkerTable* table = GetMarkerTable();
  // The floor is found by its id through the map, which searches floors still being read first, so
  // markers can be loaded before the floors are attached. An id that matches no floor leaves the
  // marker without one, and its graphic without a parent.
  SetFloor(table ? table->FindFloor(dataSet->GetString(QStringLiteral("id_floor"))) : nullptr);
}

void T_kv_EteItMarker::WriteFields(TkvDBFields* fields) {
  // Both calls raise when there is no graphic, and they stand first so that no field has been
  // written by then.
  const TPoint3 position = PointOf(GetPosition());
  const TPoint3 rotation = PointOf(GetRotation());
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetUUID(QStringLiteral("id_floor"), FFloor ? FFloor->GetIdentifier() : QString());
  fields->SetSmallInt(QStringLiteral("type"), kvInt(FMarkerType));
  fields->SetText(QStringLiteral("legend"), FLegend);
  fields->SetDouble(QStringLiteral("pos_x"), kvDouble(position.X));
  fields->SetDouble(QStringLiteral("pos_y"), kvDouble(position.Y));
  fields->SetDouble(QStringLiteral("pos_z"), kvDouble(position.Z));
  fields->SetDouble(QStringLiteral("size_x"), kvDouble(FSizeX));
  fields->SetDouble(QStringLiteral("size_y"), kvDouble(FSizeY));
  fields->SetDouble(QStringLiteral("angle_x"), kvDouble(rotation.X));
  fields->SetDouble(QStringLiteral("angle_y"), kvDouble(rotation.Y));
  fields->SetDouble(QStringLiteral("angle_z"), kvDouble(rotation.Z));
}

void T_kv_EteItMarker::SaveToStream(QIODevice* stream) {
  TEteDBItem::SaveToStream(stream);
  TkvStreamIO io(stream);
  // LoadFromStream reads these values back in exactly this order, so a change here needs the same
  // change there. The floor id comes first and is skipped on reading.
  io.WriteText(FFloor ? FFloor->GetIdentifier() : QString());
  io.WriteText(GetID());
  io.WriteInt32(FMarkerType);
  io.WriteText(FLegend);
  io.WriteDouble(FSizeX);
  io.WriteDouble(FSizeY);
  const TPoint3 position = PointOf(GetPosition());
  const TPoint3 rotation = PointOf(GetRotation());
  for (double value : {position.X, position.Y, position.Z, rotation.X, rotation.Y, rotation.Z}) io.WriteDouble(value);
}

void T_kv_EteItMarker::LoadFromStream(QIODevice* stream) {
  TEteDBItem::LoadFromStream(stream);
  TkvStreamIO io(stream);
  BeginUpdate();
  try {
    // the floor is the paster's to set
    io.ReadText();
    SetID(io.ReadText());
    SetMarkerType(io.ReadInt32());
    SetLegend(io.ReadText());
    // Read into two variables because C++ does not fix the order in which call arguments are
    // evaluated; with both reads inside the call, width and height could change places. The six
    // values below go through an array for the same reason.
    const double sizeX = io.ReadDouble();
    const double sizeY = io.ReadDouble();
    SetSize(sizeX, sizeY);
    double values[6];
    for (double& value : values) value = io.ReadDouble();
    // For a type without a graphic this raises, and the whole load fails. A server load differs,
    // as there the row is logged and dropped.
    GetPosition()->SetPoint(TPoint3(values[0], values[1], values[2]));
    GetRotation()->SetPoint(TPoint3(values[3], values[4], values[5]));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // The setters above report changes, yet a marker just read equals its stored form, so both flags
  // are cleared. A paste sets isNew again afterwards.
  SetState(isModified, false);
  SetState(isNew, false);
}

// --- T_kv_EteItMarkerTable

const char* const T_kv_EteItMarkerTable::SelectSQL = "SELECT * FROM sh_computing_ete_it.vw_calc_floors_markers_c;";
// One statement serves as both insert and update, so the constructor gives it to the table for
// each of the two.
const char* const T_kv_EteItMarkerTable::UpsertSQL =
    "SELECT sh_computing_ete_it.fn_kv_calc_floors_markers_iu($VALUES$);";
const char* const T_kv_EteItMarkerTable::DeleteSQL =
    "SELECT sh_computing_ete_it.fn_kv_calc_floors_markers_d('$ITEM_ID$');";

// The options are a set of bits, so 1u shifted by toKeepDeleted or toVirtual adds that single
// option to the defaults. A table made this way has no map and none of the statements above:
// FindFloor finds nothing in it.
T_kv_EteItMarkerTable::T_kv_EteItMarkerTable(QObject* owner)
    : TkvCalculationTable(owner, DefaultOptions | (1u << toKeepDeleted) | (1u << toVirtual),
                          &kvMakeDBItem<T_kv_EteItMarker>) {}

T_kv_EteItMarkerTable::T_kv_EteItMarkerTable(T_kv_EteIt_Map* map, QObject* owner) : T_kv_EteItMarkerTable(owner) {
  // The constructor delegated to has already finished here, so C++ runs the destructor when this
  // raises and the base part is released.
  if (!map) throw Exception(QString::fromUtf8(KvEteItMarkerTableWithoutMap));
  FMap = map;
  GetSQL()->SetSelect(QString::fromUtf8(SelectSQL));
  GetSQL()->SetInsert(QString::fromUtf8(UpsertSQL));
  GetSQL()->SetUpdate(QString::fromUtf8(UpsertSQL));
  GetSQL()->SetDelete(QString::fromUtf8(DeleteSQL));
}

TkvConnection* T_kv_EteItMarkerTable::GetConnection() const {
  // Markers use the connection of the map's plot table when there is one, and otherwise the
  // table's own.
  if (FMap && FMap->GetPlotTable()) return FMap->GetPlotTable()->GetConnection();
  return TkvCalculationTable::GetConnection();
}

T_kv_PlotsLayer* T_kv_EteItMarkerTable::FindFloor(const QString& identifier) const {
  if (!FMap || identifier.isEmpty()) return nullptr;
  // The null number makes FindLayer go by the id alone.
  return FMap->FindLayer(kvInt(), identifier);
}

void T_kv_EteItMarkerTable::DropRowsWithoutGraphic() {
  // Gathered first and deleted afterwards, because a deletion inside the first loop would shift
  // the indexes and skip the row after it.
  std::vector<T_kv_EteItMarker*> dropped;
  for (int i = 0; i < GetCount(); ++i)
    if (!GetMarker(i)->GetGraphic()) dropped.push_back(GetMarker(i));
  for (T_kv_EteItMarker* marker : dropped) {
    KvLog()->WriteFmt(QStringLiteral("T_kv_EteItMarkerTable: пропущен маркер %s неизвестного типа %d"),
                      {marker->GetID(), marker->GetMarkerType()});
    // freed from a memory-only table: no delete reaches the server
    DeleteItemEx(marker, dmFree, true, cmNoAsk);
  }
}

void T_kv_EteItMarkerTable::LoadFromQuery(TkvQuery* query) {
  TkvCalculationTable::LoadFromQuery(query);
  // Has to follow the load at once: a row without a graphic left in the table would make
  // WriteFields raise at the next save.
  DropRowsWithoutGraphic();
}

void T_kv_EteItMarkerTable::LoadItems(QIODevice* stream) {
  kv_eteit::LoadItemStream(this, stream, T_kv_EteItMarker::MinStreamBytes);
}

void T_kv_EteItMarkerTable::DeleteLayerMarkers(T_kv_PlotsLayer* floor) { DeleteFloorMarkers(this, floor); }

// Accepts a missing table and then does nothing. The map calls this through DeleteLayerMarkers
// while a floor is being deleted, so that no marker in the table goes on pointing at it.
void DeleteFloorMarkers(T_kv_EteItMarkerTable* table, T_kv_PlotsLayer* floor) {
  if (!table) return;
  table->BeginUpdate();
  try {
    // Runs from the end so that a deletion moves only rows already visited: removing row 3 of five
    // leaves rows 0 to 2 where they were.
    for (int i = table->GetCount() - 1; i >= 0; --i)
      if (table->GetMarker(i)->GetFloor() == floor) table->DeleteItem(table->GetMarker(i), false);
  } catch (...) {
    table->EndUpdate();
    throw;
  }
  table->EndUpdate();
}

// --- TEteItMarkerGraphic

TEteItMarkerGraphic::TEteItMarkerGraphic(TkvGraphicObject* owner) : TEtePolyLine(owner) {
  SetOption(goSnapToPoints, true);
  SetCullByView(true);
  NeedPosition();
  NeedRotation();
  NeedPen()->SetColor(KMarkerRed);
}

T_kv_EteItMarker* TEteItMarkerGraphic::GetMarker() const { return static_cast<T_kv_EteItMarker*>(GetItem()); }

// Gives the marker's rectangle around its own centre, with y1 the upper edge. A marker 4 wide and
// 2 high gives x from -2 to 2, y1 = 1 and y2 = -1. Without a marker all four values are 0.
void TEteItMarkerGraphic::Corners(double& x1, double& y1, double& x2, double& y2) const {
  const T_kv_EteItMarker* marker = GetMarker();
  const double w = marker ? marker->GetSizeX() : 0;
  const double h = marker ? marker->GetSizeY() : 0;
  x1 = -w / 2;
  x2 = w / 2;
  y1 = h / 2;
  y2 = -h / 2;
}

TRect2 TEteItMarkerGraphic::GetRect(bool withPosition) {
  TRect2 rect;
  Corners(rect.X1, rect.Y1, rect.X2, rect.Y2);
  // With the position the rectangle is moved but not turned: 4 by 2 at (10, 5) gives x from 8 to
  // 12 and y from 6 down to 4. Without it the rectangle is in the marker's own coordinates, the
  // same as its points.
  if (withPosition) {
    const TPoint3 p = GetPosition()->GetPoint();
    rect.X1 += p.X;
    rect.X2 += p.X;
    rect.Y1 += p.Y;
    rect.Y2 += p.Y;
  }
  return rect;
}

void TEteItMarkerGraphic::DoScale(const TPoint3& factors) {
  KvInUpdate(*this, [&] {
    const TPoint3 p = GetPosition()->GetPoint();
    // The place is scaled about the origin and the size by the same factors: by 2 in both
    // directions, a 4 by 2 marker at (10, 5) moves to (20, 10) and becomes 8 by 4. SetSize then
    // rebuilds the points.
    GetPosition()->SetPoint(TPoint3(p.X * factors.X, p.Y * factors.Y, p.Z * factors.Z));
    if (T_kv_EteItMarker* marker = GetMarker())
      marker->SetSize(marker->GetSizeX() * factors.X, marker->GetSizeY() * factors.Y);
  });
}

void TEteItMarkerGraphic::CreateHandles(TKvHandleContainer* container) {
  auto* move = KvNewGraphic<TKvPointHandle>(container);
  move->SetGraphic(this);
  move->SetFollowCursor(true);
  move->SetPoint(GetPosition());
  // Taken without the position because each size handle gets the origin and the rotation
  // separately below. Adding the position here would count it twice.
  const TRect2 rect = GetRect(false);
  for (qint32 corner = 0; corner < 4; ++corner) {
    auto* size = KvNewGraphic<TKvEteITHandleMarkerSize>(container);
    size->SetGraphic(this);
    size->SetFollowCursor(true);
    size->SetOrigin(GetPosition()->GetPoint());
    size->SetRectRotation(GetRotation()->GetPoint());
    size->SetRect(rect, corner);
  }
}

// --- TBlockedPathMarker

TBlockedPathMarker::TBlockedPathMarker(TkvGraphicObject* owner) : TEteItMarkerGraphic(owner) {}

QString TBlockedPathMarker::GetDisplayName() const { return QStringLiteral("Заблокированный путь"); }

void TBlockedPathMarker::RebuildPoints() {
  double x1, y1, x2, y2;
  Corners(x1, y1, x2, y2);
  TkvPoints* points = GetPoints();
  points->SetCount(4);
  // The order runs round the rectangle from the lower left through the upper left, so points 0 and
  // 2 are one diagonal and 1 and 3 the other. DoDraw, DoExportTo and HitTestRect all depend on
  // that.
  points->GetItem(0)->SetPoint(TPoint3(x1, y2, 0));
  points->GetItem(1)->SetPoint(TPoint3(x1, y1, 0));
  points->GetItem(2)->SetPoint(TPoint3(x2, y1, 0));
  points->GetItem(3)->SetPoint(TPoint3(x2, y2, 0));
}

void TBlockedPathMarker::DoDraw(TkvScene* scene) {
  if (GetPointCount() < 4) return;
  TkvPoints* points = GetPoints();
  scene->SetLineWidth(1.0);
  scene->ApplyPen(NeedPen());
  scene->DrawLine(points->GetItem(0)->GetPoint(), points->GetItem(2)->GetPoint());
  scene->DrawLine(points->GetItem(1)->GetPoint(), points->GetItem(3)->GetPoint());
  // The lines above use the marker's own coordinates, so the highlight takes the rectangle without
  // the position as well.
  if (GetSelected()) scene->DrawHighlightRect(GetRect(false));
}

void TBlockedPathMarker::DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) {
  if (GetPointCount() == 4) {
    TPoint3 p[4];
    // The consumer gets finished coordinates, so each point goes through the matrix first, whereas
    // DoDraw hands the scene the points as they are.
    for (int i = 0; i < 4; ++i) matrix->TransformPoint(GetPoints()->GetItem(i)->GetPoint(), p[i]);
    consumer->ExportColor(NeedPen()->GetColor());
    consumer->ExportSegment(p[0], p[2]);
    consumer->ExportSegment(p[1], p[3]);
  }
  TEtePolyLine::DoExportTo(consumer, matrix);
}

bool TBlockedPathMarker::HitTestRect(const TRect2& rect, bool inside) {
  // Asking for a marker wholly inside the rectangle is the base's work; only the touching case
  // needs the cross.
  if (inside) return TEteItMarkerGraphic::HitTestRect(rect, inside);
  const TRect2 area = rect.Normalized();
  std::unique_ptr<TPointEnum> points = GetPointEnum(true);
  std::vector<TPoint3> drawn;
  while (points->Next()) drawn.push_back(points->Current());
  for (const TPoint3& p : drawn)
    if (area.Contains(p)) return true;
  // A selection rectangle can cut the cross without holding any of its corners. Take a 4 by 2
  // marker at the origin, not rotated: a small rectangle round the centre meets both diagonals and
  // hits, while one from (-1.8, -0.2) to (-1.6, 0.2) lies between the arms and misses. The count
  // is tested first because the four points are read by index.
  return drawn.size() >= 4 && (area.IntersectsSegment(drawn[0], drawn[2]) || area.IntersectsSegment(drawn[1], drawn[3]));
}

// --- TFirePointMarker

TFirePointMarker::TFirePointMarker(TkvGraphicObject* owner) : TEteItMarkerGraphic(owner) {}

QString TFirePointMarker::GetDisplayName() const { return QStringLiteral("Точка возникновения пожара"); }

void TFirePointMarker::RebuildPoints() {
  double x1, y1, x2, y2;
  Corners(x1, y1, x2, y2);
  const double w = x2 - x1;
  const double h = y1 - y2;
  TkvPoints* points = GetPoints();
  points->SetCount(6);
  // Points 0 and 1 are the pole, and 1 to 5 go round a flag with a notch in its free edge. For a
  // marker 4 wide and 8 high the pole runs from (-2, -4) to (-2, 4), the notch is at (0.6, 1), and
  // the lower edge of the flag is at y = -2, three quarters of the way down.
  points->GetItem(0)->SetPoint(TPoint3(x1, y2, 0));
  points->GetItem(1)->SetPoint(TPoint3(x1, y1, 0));
  points->GetItem(2)->SetPoint(TPoint3(x2, y1, 0));
  points->GetItem(3)->SetPoint(TPoint3(x2 - 0.35 * w, y1 - 0.375 * h, 0));
  points->GetItem(4)->SetPoint(TPoint3(x2, y1 - 0.75 * h, 0));
  points->GetItem(5)->SetPoint(TPoint3(x1, y1 - 0.75 * h, 0));
}

void TFirePointMarker::DoDraw(TkvScene* scene) {
  if (GetPointCount() < 6) return;
  double x1, y1, x2, y2;
  Corners(x1, y1, x2, y2);
  const double w = x2 - x1;
  const double h = y1 - y2;
  // Worked out again from the corners with the same shares, 0.35, 0.375 and 0.75, as in
  // RebuildPoints. They have to be changed together, or the drawn flag would differ from the
  // points that are exported.
  const TPoint3 a(x2 - 0.35 * w, y1 - 0.375 * h, 0);
  const double yb = y1 - 0.75 * h;
  const TPoint3 topLeft(x1, y1, 0);
  const TPoint3 topRight(x2, y1, 0);
  const TPoint3 bottomLeft(x1, yb, 0);
  const TPoint3 bottomRight(x2, yb, 0);
  scene->SetPenColorOpaque(KMarkerRed);
  scene->SetBrushColorOpaque(KMarkerRed);
  // The notch makes the flag concave, so it is filled as three triangles that meet at the notch
  // point a. For the 4 by 8 marker their areas are 6, 7.8 and 6, in all 19.8, which is the 4 by 6
  // flag of 24 less the notch of 4.2.
  for (const auto& triangle : {std::array<TPoint3, 3>{topLeft, topRight, a}, std::array<TPoint3, 3>{topLeft, a, bottomLeft},
                               std::array<TPoint3, 3>{a, bottomRight, bottomLeft}}) {
    TPointList list;
    for (const TPoint3& p : triangle) list.Add(p);
    scene->FillPointList(list);
  }
  // Monochrome output leaves out the selection marks, both the dashed pole and the rectangle.
  const bool highlight = GetSelected() && !scene->GetMonochrome();
  scene->SetPenColorOpaque(KMarkerBlack);
  scene->SetLineWidth(2.0);
  // The pattern 0x3333 has two bits set and two clear by turns, which gives dashes, while 0xFFFF
  // is a solid line.
  scene->SetLineStipple(highlight ? 0x3333 : 0xFFFF, 1);
  scene->DrawLine(topLeft, TPoint3(x1, y2, 0));
  // Put back to solid, or the lines drawn after the pole would be dashed too.
  scene->SetLineStipple(0xFFFF, 1);
  if (highlight) scene->DrawHighlightRect(GetRect(false));
}

void TFirePointMarker::DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) {
  const int count = GetPointCount();
  if (count < 2) return;
  std::vector<TPoint3> p(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) matrix->TransformPoint(GetPoints()->GetItem(i)->GetPoint(), p[size_t(i)]);
  consumer->ExportColor(KMarkerBlack);
  consumer->ExportSegment(p[0], p[1]);
  consumer->ExportColor(KMarkerRed);
  // Starts at point 1, so of six points five go out: upper left, upper right, notch, lower right
  // and lower left. The line is left open because the missing edge back to the upper left runs
  // along the pole, exported just above.
  consumer->ExportPolyline(p.data() + 1, count - 1, false);
  TEtePolyLine::DoExportTo(consumer, matrix);
}

// --- TKvEteITHandleMarkerSize

void TKvEteITHandleMarkerSize::ApplyRect(const TRect2& rect) {
  CheckGraphic();
  auto* graphic = CheckObjectClass<TEteItMarkerGraphic>(GetGraphic());
  T_kv_EteItMarker* marker = graphic->GetMarker();
  KvInUpdate(*graphic, [&] {
    const TPoint3 p = graphic->GetPosition()->GetPoint();
    // The points are laid out around the position, so a resized marker also needs a new centre for
    // the opposite corner to stay in place. Dragging the right edge of a marker spanning x from 8
    // to 12 out to 14 moves the centre from 10 to 11 and makes the width 6. The height above the
    // floor, Z, is kept.
    graphic->GetPosition()->SetPoint(TPoint3((rect.X1 + rect.X2) / 2, (rect.Y1 + rect.Y2) / 2, p.Z));
    if (marker) {
      // The absolute value keeps the size positive when a corner is dragged past the opposite one
      // and the rectangle's edges change places.
      marker->SetSizeX(std::abs(rect.X2 - rect.X1));
      marker->SetSizeY(std::abs(rect.Y1 - rect.Y2));
    }
  });
}

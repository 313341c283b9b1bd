/*
 * Models a room's ventilation: its stored values, the side it works towards, its area, its solid
 * and the links from the solid's faces to a point on the working side. The vertical flag and
 * operating face steer nearly everything: the class of graphic, the kind of solid, the area
 * formula and the directions. Directions are worked out from the graphic's points on demand and
 * cached, so changes to the flag, the face or the points drop them. A face link takes its
 * direction from HalfSpaceDirection and asks the map's collector for a vertex there.
 */
#include "models/field/drawing/kv_polventilation.h"

#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_pqbinarywriter.h"
#include "db/kv_pqbinaryreader.h"
#include "graphics/engine/kv_geometryutils.h"
#include "models/field/drawing/kv_polcollector.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polsolid.h"

#include <cmath>

namespace {

// The first entry is the default for new items and for a null row, so reordering the list changes
// that default as well as the editor's order.
const TkvPolVentilationType VentilationTypes[] = {
    {2, true, QStringLiteral("Вытяжная")},
    {1, true, QStringLiteral("Приточная")},
    {3, false, QStringLiteral("Естественная")},
};

// Replaces a height that is not above 0. The class initialises its height field with its own 0.3,
// so a new default has to be set in both places.
constexpr double kvDefaultVerticalHeight = 0.3;

}  // namespace

std::span<const TkvPolVentilationType> KvPolVentilationTypes() { return VentilationTypes; }

const TkvPolVentilationType* KvPolFindVentilationType(int32_t id) {
  for (const TkvPolVentilationType& type : VentilationTypes)
    if (type.ID == id) return &type;
  return nullptr;
}

// ---------------------------------------------------------------- TkvPolVentilation

TkvPolVentilation::TkvPolVentilation(TCollection* collection)
    : TkvPolRoomLinkedItem(collection), FTypeID(VentilationTypes[0].ID), FConsumption(0.0) {
  SetState(isAutoID, true);
  TDoubleLimits* limits = FConsumption.GetLimits(true);
  limits->SetLower(0.0);
  // The consumption has to be above 0; 0 itself is out of range.
  limits->LowerInclusive = false;
}

TkvPolVentilation::~TkvPolVentilation() = default;

// Like the other setters here, this one returns early on an equal value, so that setting what is
// already there signals no change.
void TkvPolVentilation::SetTypeID(int32_t id) {
  if (id == FTypeID) return;
  FTypeID = id;
  Changed();
}

void TkvPolVentilation::SetTypeRow(const TkvPolVentilationType* row) {
  SetTypeID(row ? row->ID : VentilationTypes[0].ID);
}

void TkvPolVentilation::SetConsumption(const kvDouble& value) {
  if (value == FConsumption) return;
  FConsumption = value;
  Changed();
}

void TkvPolVentilation::SetOldConsumptionUnit(bool value) {
  if (value == FOldConsumptionUnit) return;
  FOldConsumptionUnit = value;
  Changed();
}

void TkvPolVentilation::SetDelay(const kvDouble& value) {
  if (value == FDelay) return;
  FDelay = value;
  Changed();
}

void TkvPolVentilation::SetVertical(bool vertical) {
  if (vertical == FVertical) return;
  FVertical = vertical;
  // Resets the face to the default of the new orientation, so a caller that wants another face has
  // to set it after this call.
  FOperatingFace = vertical ? 2 : 0;
  DropDirections();
  // The graphic's class depends on the orientation, so an existing one is replaced. The flag is
  // set beforehand because CreateGraphic reads it.
  if (CurrentGraphic()) RecreateGraphic();
  Changed();
  InvalidateMap3D();
}

void TkvPolVentilation::SetOperatingFace(int32_t face) {
  if (face == FOperatingFace) return;
  FOperatingFace = face;
  // Dropped before the change is signalled, so that whoever reacts by asking for directions gets
  // them for the new face.
  DropDirections();
  Changed();
  InvalidateMap3D();
}

void TkvPolVentilation::SetVerticalHeight(double height) {
  if (height == FVerticalHeight) return;
  // With a current height of 0.5, passing -1 stores 0.3. The cached directions stay, as they do
  // not depend on the height.
  FVerticalHeight = height > 0 ? height : kvDefaultVerticalHeight;
  RefreshGraphic(true);
}

const TkvArray<TPoint3>& TkvPolVentilation::GetDirections() {
  // An empty array means not worked out yet, so an item without a usable outline tries again at
  // each call until it has two points.
  if (FDirections.GetCount() > 0) return FDirections;
  TkvGraphicObject* graphic = GetGraphic();
  TkvPoints* points = graphic && graphic->HasPoints() ? graphic->GetPoints() : nullptr;
  if (!points || points->Count() < 2) return FDirections;
  if (!FVertical) {
    FDirections.Add(TPoint3(0, 0, FOperatingFace != 0 ? 1 : -1));
    return FDirections;
  }
  // Each pair of neighbouring points gives one entry, so three points give two directions, in the
  // order of the segments. No segment is added from the last point back to the first.
  for (int i = 0; i + 1 < points->Count(); ++i) {
    TPoint3 p = points->GetItem(i)->GetPoint();
    TPoint3 q = points->GetItem(i + 1)->GetPoint();
    // Swapping the ends turns the normal to the other side. A segment from (0,0) to (4,0) is
    // passed as drawn for face 2 and as (4,0) to (0,0) for any other face.
    if (FOperatingFace != 2) std::swap(p, q);
    const TPoint2 normal = SegmentNormal2(TPoint2(p.X, p.Y), TPoint2(q.X, q.Y), true);
    // Only X and Y enter the normal, so the direction stays horizontal even where the polyline
    // climbs.
    FDirections.Add(TPoint3(normal.X, normal.Y, 0));
  }
  return FDirections;
}

// Works from the face's normal instead of the polyline, reversing it for operating face 2. For a
// horizontal ventilation the normal is ignored and the result follows the same up or down rule as
// GetDirections, so that all faces of the solid share one direction.
TPoint3 TkvPolVentilation::HalfSpaceDirection(const TPoint3& faceNormal) const {
  if (FVertical) return FOperatingFace == 2 ? TPoint3(-faceNormal.X, -faceNormal.Y, -faceNormal.Z) : faceNormal;
  return TPoint3(0, 0, FOperatingFace != 0 ? 1 : -1);
}

double TkvPolVentilation::GetArea() {
  if (!FVertical) return TkvPolRoomLinkedItem::GetArea();
  TkvGraphicObject* graphic = GetGraphic();
  // A polyline of length 4 with a height of 0.3 gives 1.2.
  return graphic && graphic->HasPoints() ? graphic->GetPoints()->GetLength(false) * FVerticalHeight : 0.0;
}

double TkvPolVentilation::GetOpeningArea() { return CurrentGraphic() ? std::fabs(GetArea()) : 0.0; }

void TkvPolVentilation::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  // unknown types are kept: the validator names them
  FTypeID = dataSet->GetInt(QStringLiteral("id_ventilation_type"));
  // Goes through the setter so that an existing graphic is recreated for the other orientation.
  // The setter may reset the operating face, which is why the stored face is read only further
  // down.
  SetVertical(dataSet->GetBool(QStringLiteral("is_vertical")));
  FConsumption = dataSet->GetDouble(QStringLiteral("consumption_coeff"));
  FDelay = dataSet->GetDouble(QStringLiteral("delay"));
  SetName(dataSet->GetString(QStringLiteral("name")));
  const QString roomID = dataSet->GetString(QStringLiteral("id_room"));
  SetIntValue(dataSet->GetInt(QStringLiteral("i_id")));
  FOldConsumptionUnit = dataSet->GetBool(QStringLiteral("is_old_cc_unit"));
  FOperatingFace = dataSet->GetInt(QStringLiteral("operating_face_idx"));
  // The face was written straight to the field, so the cached directions have to be dropped here
  // by hand.
  DropDirections();
  const double from = dataSet->GetDouble(QStringLiteral("from_level"));
  const double to = dataSet->GetDouble(QStringLiteral("to_level"));
  // The height is stored only as the distance between two levels: 1 and 1.5 give 0.5, in either
  // order. Equal levels give 0, which the setter turns into the default.
  SetVerticalHeight(std::fabs(to - from));

  // Stays null for an empty id, an unreachable room table or an id that is not found; the room
  // link is then cleared, so that no earlier room is kept.
  TkvPolDBGItem* room = nullptr;
  if (!roomID.isEmpty()) {
    CheckMap();
    TkvPolMap* map = GetPolMap();
    TkvPolRoomTable* rooms = map ? map->GetRoomTable() : nullptr;
    room = rooms ? dynamic_cast<TkvPolDBGItem*>(rooms->FindByID(roomID)) : nullptr;
  }
  if (room)
    SetRoom(room);
  else
    GetRoomLink()->Unlink();

  kvDouble zOffset;
  // Old calculations stored the strip's foot relative to the room's floor.
  if (TkvPolMapTable* table = GetPolTable(); table && table->GetReadLevels()) {
    // For a strip stored at 0.5 in a room whose level is 3, the offset becomes 3.5. When the table
    // does not read levels, the null offset is set instead.
    zOffset = from;
    if (room) zOffset = zOffset + room->GetLevel();
  }
  SetZOffset(zOffset);
}

void TkvPolVentilation::WriteFields(TkvDBFields* fields) {
  // an unknown type writes as natural; the validator reports it
  const TkvPolVentilationType* type = GetTypeRow();
  // An unforced or unknown type writes a null consumption and a cleared unit flag, while the item
  // itself keeps its values. The type id is written as it stands, so an unknown one survives
  // reading and writing.
  const bool forced = type && type->Forced;
  TkvPolDBGItem* room = GetRoom();
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetDouble(QStringLiteral("consumption_coeff"), forced ? FConsumption : kvDouble());
  fields->SetDouble(QStringLiteral("delay"), FDelay);
  fields->SetDouble(QStringLiteral("from_level"), GetLevel());
  // The upper level is the lower one plus the height, from which ReadFields gets the height back
  // by subtraction.
  fields->SetDouble(QStringLiteral("to_level"), GetUpperLevel());
  fields->SetInteger(QStringLiteral("id_ventilation_type"), FTypeID);
  fields->SetInteger(QStringLiteral("operating_face_idx"), FOperatingFace);
  fields->SetText(QStringLiteral("name"), GetName());
  fields->SetBoolean(QStringLiteral("is_old_cc_unit"), forced && FOldConsumptionUnit);
  fields->SetUUID(QStringLiteral("id_layer_group"), QString());
  fields->SetUUID(QStringLiteral("id_room"), room ? room->GetID() : QString());
  fields->SetBoolean(QStringLiteral("is_vertical"), FVertical);
  fields->SetInteger(QStringLiteral("i_id"), GetIntValue());
}

TkvGraphicObject* TkvPolVentilation::CreateGraphic() {
  if (FVertical) return KvPolNewBoundGraphic<TkvPolVerticalVentilationGraphic, TkvPolVentilation>();
  return KvPolNewBoundGraphic<TkvPolHorisontalVentilationGraphic, TkvPolVentilation>();
}

void TkvPolVentilation::DoReadGraphic() {
  TkvPolRoomLinkedItem::DoReadGraphic();
  // Directions cached from the earlier points would no longer fit the outline just read.
  DropDirections();
}

// ---------------------------------------------------------------- TkvPolVentilationTable

TkvPolVentilationTable::TkvPolVentilationTable(IkvPolMapHost* map, const QString& schema)
    : TkvPolRoomLinkedTable(map, &kvMakeDBItem<TkvPolVentilation>) {
  SetCaption(QStringLiteral("Вентиляция"));
  SetUniqueNameBase(Caption());
  KvPolSetTableSQL(this, "SELECT * FROM $SCHEME_NAME$.vw_kv_ventilation;",
                   "SELECT $SCHEME_NAME$.fn_kv_ventilation_iu($VALUES$);", schema);
  SetLinkNames(QStringLiteral("ventilation"), schema);
  NeedVertexLinks();
  NeedTriangleLinks();
  // here, not in the base's constructor: the face links are of this table's class
  NeedFaceLinks();
}

void TkvPolVentilationTable::AutoLink() {
  CheckMap();
  TkvPolRoomLinkedTable::AutoLink();
}

TkvPolFaceLinkTable* TkvPolVentilationTable::CreateFaceLinkTable() { return new TkvPolVentFaceLinkTable(); }

// A null table counts as having none, and rows of another class are passed over.
bool KvPolHasVentilationOfType(const TkvTable* table, int32_t typeID) {
  if (!table) return false;
  for (int i = 0; i < table->GetCount(); ++i)
    if (auto* row = dynamic_cast<const TkvPolVentilation*>(table->GetItem(i)); row && row->GetTypeID() == typeID)
      return true;
  return false;
}

// ---------------------------------------------------------------- face links

void TkvPolVentFaceLink::AssignObject(TkvDBItem* object) {
  auto* ventilation = dynamic_cast<TkvPolVentilation*>(object);
  TkvPolMap* map = ventilation ? ventilation->GetPolMap() : nullptr;
  TkvPolFace* face = GetFace();
  // Without a map there is no collector to ask, and without a face no place to start from; the
  // link then keeps the point id it had.
  if (!map || !face) return;
  const TPoint3 direction = ventilation->HalfSpaceDirection(face->Normal);
  // The point lies one direction vector from the outline's first vertex: (2,3,0) with a downward
  // direction gives (2,3,-1). A face without an outline uses the direction itself as the point.
  const TPoint3 point = face->Outline.Count() > 0 ? face->Outline[0]->GetPoint() + direction : direction;
  TkvPolDataCollector* collector = map->GetCollector();
  // May run later, so the point and collector are captured by value. The link is captured as a
  // pointer and has to exist until then.
  const auto assign = [this, collector, point] {
    if (TkvPolDBVertex* vertex = collector->FindOrAddVertexLocked(point)) HalfSpacePointID = vertex->GetIDText();
  };
  // inside the collector's face lock the vertex lock may not be taken: after it
  if (!KvPolDeferAfterFaceLock(assign)) assign();
}

void TkvPolVentFaceLinkTable::GetColumnNames(QStringList& names, bool upload) {
  TkvPolFaceLinkTable::GetColumnNames(names, upload);
  // The extra column comes last. Its place has to agree with the field count of 5, with index 4 in
  // ReadLink and with the order of writing in WriteLink.
  names << QStringLiteral("id_half_space_point");
}

void TkvPolVentFaceLinkTable::ReadLink(TkvPolDBLink* link, const TpqFieldSet& fields) {
  static_cast<TkvPolVentFaceLink*>(link)->HalfSpacePointID = ReadID(fields[4]);
  TkvPolFaceLinkTable::ReadLink(link, fields);
}

void TkvPolVentFaceLinkTable::WriteLink(TkvPolDBLink* link, TpqBinaryWriter& writer) {
  // The base's fields go out first because the writer is filled in column order, and this id is
  // the fifth.
  TkvPolFaceLinkTable::WriteLink(link, writer);
  WriteID(writer, static_cast<TkvPolVentFaceLink*>(link)->HalfSpacePointID);
}

void TkvPolVentilation::DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) {
  shape.Kind = FVertical ? TkvPolSolidShape::skWall : TkvPolSolidShape::skPolygon;
  shape.SetOutline(KvPolOutlineOf(this));
  // Filled in for both kinds, though Build uses the height only for a wall.
  shape.Height = FVerticalHeight;
  solid->SetBrushColour(0xFF9B9B, 70);
}

/*
 * Handles openings between rooms: which rooms an opening joins, its door symbol, its database row
 * and its part in the 3D model. The two room links are the record of the rooms, and their
 * callbacks keep the rooms' own lists of openings in step. The door symbol is a two-point line
 * worked out from the opening's outline and where it meets the rooms, so a row's rooms are linked
 * before the symbol is made. A collection stores the IDs of the vertices at the symbol's ends;
 * these go into the row and put the symbol back in place on the next read. The table can also find
 * missing rooms by comparing outlines and heights, and the last functions sort the faces of an
 * opening's solid by their distance from the room.
 */
#include "models/field/drawing/kv_polembrasures.h"

#include "core/kv_castmemo.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "db/kv_xmldataset.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "models/field/drawing/kv_polcollector.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsolid.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kvpolemb {

// Null for a null item, one without a graphic and one without points, so callers need a single
// test for "no outline".
TkvPoints* OutlineOf(TkvPolDBGItem* item) {
  TkvGraphicObject* graphic = item ? item->GetGraphic() : nullptr;
  return graphic && graphic->HasPoints() ? graphic->GetPoints() : nullptr;
}

// The outline's box raised by the height; empty without points.
TkvBounds VolumeBounds(TkvPoints* outline, double height) {
  TkvBounds bounds;
  // Only the top moves: an outline lying at 3 with height 2 gives a box from 3 to 5 in Z.
  if (outline && outline->GetBounds(bounds)) bounds.Max.Z += height;
  return bounds;
}

// The outline may be missing here, but the volume itself must not be null, since its height is
// read in any case.
TkvBounds VolumeBounds(TkvPolVolume* volume) { return VolumeBounds(OutlineOf(volume), volume->GetHeight()); }

TPoint3 Vertex(const TkvPoints* points, int index) { return points->GetItem(index)->GetPoint(); }

// Where the two closed outlines meet: the centre of their edge crossings, else the centre
// of the room.
TPoint2 ContactPoint(TkvPoints* opening, TkvPoints* room) {
  TkvBounds crossings;
  const int n = opening->Count();
  const int m = room->Count();
  // The modulo joins the last vertex back to the first in both loops, so the closing edges are
  // tested too. Crossings at (2, 0) and (3, 0) give (2.5, 0).
  for (int i = 0; i < n; ++i) {
    const TPoint3 a = Vertex(opening, i), b = Vertex(opening, (i + 1) % n);
    for (int j = 0; j < m; ++j) {
      TPoint2 p;
      if (SegmentsIntersect2D(a, b, Vertex(room, j), Vertex(room, (j + 1) % m), &p))
        crossings.Add(TPoint3(p.X, p.Y, 0));
    }
  }
  // No edges cross when, for example, one outline lies wholly inside the other; the centre of the
  // room's box then stands in.
  if (crossings.Empty) room->GetBounds(crossings);
  const TPoint3 centre = crossings.Center();
  return {centre.X, centre.Y};
}

// The crossing of the ray with the closed outline farthest from its origin.
std::optional<TPoint2> FarthestCrossing(TkvPoints* outline, const TPoint2& origin, const TPoint2& direction) {
  const TPoint3 from(origin.X, origin.Y, 0);
  // The ray is really a segment of 1,000,000 times the direction, so the direction must not be
  // zero, and a crossing beyond that length is not found.
  const TPoint3 to(origin.X + direction.X * 1000000.0, origin.Y + direction.Y * 1000000.0, 0);
  std::optional<TPoint2> best;
  double bestDistance = 0;
  const int n = outline->Count();
  for (int i = 0; i < n; ++i) {
    TPoint2 p;
    if (!SegmentsIntersect2D(from, to, Vertex(outline, i), Vertex(outline, (i + 1) % n), &p)) continue;
    const double distance = std::hypot(p.X - origin.X, p.Y - origin.Y);
    // Starting from 0 with a strict comparison, a crossing at the origin itself does not count; if
    // it is the only one, the result is empty.
    if (distance > bestDistance) {
      bestDistance = distance;
      best = p;
    }
  }
  return best;
}

}  // namespace kvpolemb

// ---------------------------------------------------------------- TkvPolEmbrGeometryLink

TkvPolEmbrGeometryLink::TkvPolEmbrGeometryLink(TkvPolEmbrasure* owner) : TkvPolGeometryLink(owner) {}

// The constructor takes nothing but an opening as owner, which is what the static cast relies on.
TkvPolEmbrasure* TkvPolEmbrGeometryLink::Opening() const { return static_cast<TkvPolEmbrasure*>(GetOwner()); }

// The getters read the link targets, so the new target must already be set when this runs;
// otherwise the room would match neither end and be listed nowhere.
void TkvPolEmbrGeometryLink::AfterLink() {
  TkvPolEmbrasure* opening = Opening();
  auto* room = KvMemoCast<TkvPolRoom>(GetTarget());
  if (!opening || !room) return;
  // By room: an opening with the same room at both ends is listed once, as first room.
  if (room == opening->GetFirstRoom())
    room->AddFirstRoomOpening(opening);
  else if (room == opening->GetSecondRoom())
    room->AddSecondRoomOpening(opening);
}

// Has to run while the target is still set, because the list to leave is chosen by the same
// comparison with both ends as in AfterLink.
void TkvPolEmbrGeometryLink::BeforeUnlink() {
  TkvPolEmbrasure* opening = Opening();
  auto* room = dynamic_cast<TkvPolRoom*>(GetTarget());
  if (!opening || !room) return;
  if (room == opening->GetFirstRoom())
    room->RemoveFirstRoomOpening(opening);
  else if (room == opening->GetSecondRoom())
    room->RemoveSecondRoomOpening(opening);
}

// Moves the second room up when the first is unlinked: with A and B linked, unlinking A leaves B
// as first room and no second. Unlinking the second link changes nothing here, and during
// destruction or clearing of the map the move is skipped, as it would link a room again in the
// middle of the teardown.
void TkvPolEmbrGeometryLink::AfterUnlink() {
  TkvPolEmbrasure* opening = Opening();
  if (!opening || this != &opening->FFirstLink || opening->FDestroying || opening->IsClearing()) return;
  TkvPolRoom* second = opening->GetSecondRoom();
  if (!second) return;
  // An opening with one room has it as its first room.
  opening->BeginUpdate();
  try {
    // Before the new link, not after: once the room were also the first room, BeforeUnlink would
    // match it there and take the opening out of the first-room list, leaving a stale entry in the
    // second-room list.
    opening->FSecondLink.Unlink();
    Link(second, false);
  } catch (...) {
    // Needed on this path too, or the opening would stay in its update state after the exception.
    opening->EndUpdate();
    throw;
  }
  opening->EndUpdate();
}

// ---------------------------------------------------------------- TkvPolEmbrasureDoor

TkvPolEmbrasureDoor::TkvPolEmbrasureDoor(TkvPolEmbrasure* opening)
    : TkvPolDoor(opening ? opening->GetGraphic() : nullptr), FOpening(opening) {}

TkvPolEmbrasureDoor::~TkvPolEmbrasureDoor() { EnsureDestroyed(); }

// Cuts the pointers both ways, so an opening that outlives its symbol does not keep a dangling
// FDoorSymbol. The opening's destructor does the reverse by clearing FOpening first.
void TkvPolEmbrasureDoor::BeforeDestruction() {
  if (FOpening && FOpening->FDoorSymbol == this) FOpening->FDoorSymbol = nullptr;
  FOpening = nullptr;
  TkvPolDoor::BeforeDestruction();
}

void TkvPolEmbrasureDoor::DoGeometryChanged() {
  TkvPolDoor::DoGeometryChanged();
  // Inside an update the count is above zero, so the clearing and refilling of points in
  // BuildDoorSymbol does not invalidate the 3D at every step. While the opening loads, nothing is
  // invalidated from here.
  if (GetUpdateCount() == 0 && FOpening && !FOpening->IsLoading()) FOpening->InvalidateMap3D();
}

// Also true when either side has no points, which makes BuildDoorSymbol build the line anew. The
// boxes are compared first, so the outline comparison runs only for a symbol near the opening.
bool TkvPolEmbrasureDoor::MissesOpening() {
  TkvPoints* outline = kvpolemb::OutlineOf(FOpening);
  if (!outline || !HasPoints()) return true;
  TkvBounds mine;
  if (!GetPoints()->GetBounds(mine) || !mine.Intersects(kvpolemb::VolumeBounds(FOpening))) return true;
  return GetPoints()->CompareOutline(outline, false, true) == prNone;
}

// ---------------------------------------------------------------- TkvPolEmbrasure

TkvPolEmbrasure::TkvPolEmbrasure(TCollection* collection) : TkvPolVolume(nullptr) {
  SetHeight(2.0);
  SetState(isAutoID, true);
  // Last: the table's add hook sees the whole opening.
  SetCollection(collection);
}

TkvPolEmbrasure::~TkvPolEmbrasure() {
  // Set before the links go: otherwise unlinking could make AfterUnlink link a room to an opening
  // that is being destroyed.
  FDestroying = true;
  // The links themselves go with the opening's members.
  FSecondLink.Unlink();
  FFirstLink.Unlink();
  // The member is emptied before the symbol is freed. A symbol that still has a parent graphic is
  // not freed here.
  if (TkvPolEmbrasureDoor* symbol = std::exchange(FDoorSymbol, nullptr)) {
    symbol->FOpening = nullptr;
    if (!symbol->GetParent()) TkvGraphicObject::Free(symbol);
  }
}

// Creates the limits on first need and once per opening. Close time starts at 0.001 and closing
// level at 0, both values included; the temperature gets a limits object without bounds being set
// here.
void TkvPolEmbrasure::NeedLimits() const {
  if (FLimitsMade) return;
  FLimitsMade = true;
  TDoubleLimits* limits = FCloseTime.GetLimits(true);
  limits->SetLower(0.001);
  limits->LowerInclusive = true;
  FOpeningTemperature.GetLimits(true);
  limits = FClosingLevel.GetLimits(true);
  limits->SetLower(0);
  limits->LowerInclusive = true;
}

bool TkvPolEmbrasure::IsClearing() const { return KvPolIsClearing(GetMap()); }

TkvPolRoomTable* TkvPolEmbrasure::GetRoomTable() const { return KvPolRoomTableOf(GetMap()); }

TkvPolRoom* TkvPolEmbrasure::GetFirstRoom() const { return static_cast<TkvPolRoom*>(FFirstLink.GetTarget()); }
TkvPolRoom* TkvPolEmbrasure::GetSecondRoom() const { return static_cast<TkvPolRoom*>(FSecondLink.GetTarget()); }
void TkvPolEmbrasure::SetFirstRoom(TkvPolRoom* room) { FFirstLink.SetTarget(room); }
void TkvPolEmbrasure::SetSecondRoom(TkvPolRoom* room) { FSecondLink.SetTarget(room); }

// The opening's height above its first room's level: 4.5 in a room at 3.0 gives 1.5. Null without
// a first room, so that "unknown" differs from 0.
kvDouble TkvPolEmbrasure::GetPlaneLevel() {
  TkvPolRoom* room = GetFirstRoom();
  if (!room) return kvDouble();
  return GetLevel() - room->GetLevel();
}

// Reports no change, unlike the value setters: the IDs follow from a collection or a read and are
// not edited on their own.
void TkvPolEmbrasure::SetVertexIDs(const QString& from, const QString& to) {
  FFromVertexID = from;
  FToVertexID = to;
}

void TkvPolEmbrasure::SetAlwaysOpen(bool value) {
  if (value == FAlwaysOpen) return;
  FAlwaysOpen = value;
  // Skipped during loading, when the rooms that determine the symbol's line may not be linked yet;
  // ReadFields makes the symbol itself after linking them.
  if (!IsLoading()) UpdateDoorSymbol(true);
  InvalidateMap3D();
  Changed();
}

void TkvPolEmbrasure::SetVertical(bool value) {
  if (value == FVertical) return;
  FVertical = value;
  // The solid keeps the flag as well and has to be told before the 3D is built again.
  GetSolid()->SetVerticalOpening(value);
  InvalidateMap3D();
  if (!IsLoading()) UpdateDoorSymbol(true);
  Changed();
}

void TkvPolEmbrasure::SetWindow(bool value) {
  if (value == FWindow) return;
  FWindow = value;
  InvalidateMap3D();
  Changed();
}

// Unlike the closing level, a new close time leaves the 3D model as it is.
void TkvPolEmbrasure::SetCloseTime(const kvDouble& value) {
  if (value == FCloseTime) return;
  FCloseTime = value;
  Changed();
}

void TkvPolEmbrasure::SetOpeningTemperature(const kvTemperature& value) {
  // The unit is compared as well: the same number in another unit counts as a change.
  if (value == static_cast<const kvDouble&>(FOpeningTemperature) && value.Unit() == FOpeningTemperature.Unit()) return;
  // Taken as it is, with its unit.
  FOpeningTemperature.Assign(value);
  FOpeningTemperature.SetUnit(value.Unit());
  Changed();
}

void TkvPolEmbrasure::SetClosingLevel(const kvDouble& value) {
  if (value == FClosingLevel) return;
  FClosingLevel = value;
  InvalidateMap3D();
  Changed();
}

TkvGraphicObject* TkvPolEmbrasure::CreateGraphic() { return KvNewGraphic<TkvPolEmbrasureGraphic>(nullptr); }

// ReadFields builds the symbol before it sets the z offset, so the symbol's ends can lie at
// another height than the opening. They are brought to its level here, keeping X and Y; points
// already there are not touched.
void TkvPolEmbrasure::DoReadGraphic() {
  TkvPolVolume::DoReadGraphic();
  if (!FDoorSymbol || !FDoorSymbol->HasPoints()) return;
  const double level = GetLevel();
  TkvPoints* points = FDoorSymbol->GetPoints();
  points->BeginUpdate();
  try {
    for (int i = 0; i < points->Count(); ++i) {
      const TPoint3 p = kvpolemb::Vertex(points, i);
      if (p.Z != level) points->GetItem(i)->SetPoint(TPoint3(p.X, p.Y, level));
    }
  } catch (...) {
    points->EndUpdate();
    throw;
  }
  points->EndUpdate();
}

// After the base has collected the outline, the symbol's two ends are looked up and their IDs kept
// for WriteFields. With fewer than two points the previous IDs stay.
void TkvPolEmbrasure::CollectVertexLinks(TkvPolDataCollector* collector, TkvPolVertexLinkTable* links) {
  TkvPolVolume::CollectVertexLinks(collector, links);
  if (!collector || !FDoorSymbol || !FDoorSymbol->HasPoints() || FDoorSymbol->GetPoints()->Count() < 2) return;
  TkvPoints* points = FDoorSymbol->GetPoints();
  // Each lookup takes the collector's vertex lock itself, so the caller must hold neither that
  // lock nor the face lock.
  TkvPolDBVertex* from = collector->FindOrAddVertexLocked(kvpolemb::Vertex(points, 0));
  TkvPolDBVertex* to = collector->FindOrAddVertexLocked(kvpolemb::Vertex(points, 1));
  SetVertexIDs(from ? from->GetIDText() : QString(), to ? to->GetIDText() : QString());
}

// The way back from CollectVertexLinks: the stored IDs give the symbol its saved ends. Both
// vertices must be found; with one missing the symbol keeps the line it has, rather than moving a
// single end.
void TkvPolEmbrasure::PlaceDoorOnVertices() {
  IkvPolMapHost* map = GetMap();
  if (!map || !FDoorSymbol || FDoorSymbol->GetPoints()->Count() < 2) return;
  TkvPolDBVertex* from = map->FindVertexByID(FFromVertexID);
  TkvPolDBVertex* to = from ? map->FindVertexByID(FToVertexID) : nullptr;
  if (!to) return;
  TkvPoints* points = FDoorSymbol->GetPoints();
  points->BeginUpdate();
  try {
    points->GetItem(0)->SetPoint(from->GetPoint());
    points->GetItem(1)->SetPoint(to->GetPoint());
  } catch (...) {
    points->EndUpdate();
    throw;
  }
  points->EndUpdate();
}

// Returns whether the symbol is in place under the opening's graphic. A symbol already there is
// rebuilt only if it no longer fits, whatever the argument says; a detached one is checked only
// with rebuild set, and a new one is built without a check.
bool TkvPolEmbrasure::UpdateDoorSymbol(bool rebuild) {
  const bool wanted = !FAlwaysOpen && FVertical;
  if (!wanted) {
    if (FDoorSymbol && FDoorSymbol->GetParent()) {
      // Kept for the next time it is wanted; only its handles and its place go.
      if (auto* scene = dynamic_cast<TkvScene*>(FDoorSymbol->GetRoot()->GetScene()))
        if (TKvHandleContainer* handles = scene->GetHandles()) handles->DeleteHandlesOf(FDoorSymbol, nullptr);
      // Last, because the scene that holds the handles is reached through the symbol's root, and
      // without its parent the symbol is no longer part of that tree.
      FDoorSymbol->SetParent(nullptr);
    }
    return false;
  }
  if (FDoorSymbol && FDoorSymbol->GetParent()) {
    BuildDoorSymbol(true);
    return true;
  }
  if (!FDoorSymbol) {
    FDoorSymbol = KvNewGraphic<TkvPolEmbrasureDoor>(this);
    FDoorSymbol->SetOption(goInParentBounds, false);
    BuildDoorSymbol(false);
  } else if (rebuild) {
    BuildDoorSymbol(true);
  }
  // Attached after building, so a new symbol enters the graphic with its points already in place.
  FDoorSymbol->SetParent(GetGraphic());
  return true;
}

// Draws the line across the opening, at right angles to the way from one room to the other. With
// onlyWhenNeeded, a line longer than 0.01 that still meets the opening is kept, so ends placed on
// saved vertices survive later updates.
void TkvPolEmbrasure::BuildDoorSymbol(bool onlyWhenNeeded) {
  TkvPolEmbrasureDoor* symbol = FDoorSymbol;
  TkvPoints* points = symbol->GetPoints();
  if (onlyWhenNeeded && points->Count() >= 2 &&
      kvpolemb::Vertex(points, 0).DistanceTo(kvpolemb::Vertex(points, 1)) > 0.01 && !symbol->MissesOpening())
    return;

  TkvPoints* outline = kvpolemb::OutlineOf(this);
  TkvBounds bounds;
  if (outline) outline->GetBounds(bounds);
  const TPoint3 centre3 = bounds.Center();
  const TPoint2 centre(centre3.X, centre3.Y);
  const double level = GetLevel();

  // Used when the outline of the opening or of the first room is missing: a line through the
  // centre along Y.
  TPoint2 origin = centre;
  TPoint2 direction(0, 1);
  TkvPoints* first = kvpolemb::OutlineOf(GetFirstRoom());
  if (outline && first) {
    // For an opening over X 2 to 3 and Y -0.1 to 0.4, with room edges along Y = 0 and Y = 0.3, the
    // contacts are (2.5, 0) and (2.5, 0.3). The origin becomes (2.5, 0.15), the direction runs
    // along X, and the ends land on the sides at (2, 0.15) and (3, 0.15).
    const TPoint2 a = kvpolemb::ContactPoint(outline, first);
    TkvPoints* second = kvpolemb::OutlineOf(GetSecondRoom());
    // With one room the opening's centre serves as the other contact, so the line still lies
    // across the way out of that room.
    const TPoint2 b = second ? kvpolemb::ContactPoint(outline, second) : centre;
    origin = TPoint2((a.X + b.X) / 2, (a.Y + b.Y) / 2);
    direction = SegmentNormal2(a, b, true);
  }

  std::optional<TPoint2> p, q;
  if (outline) {
    p = kvpolemb::FarthestCrossing(outline, origin, direction);
    q = kvpolemb::FarthestCrossing(outline, origin, TPoint2(-direction.X, -direction.Y));
  }
  TPoint3 from, to;
  if (p && q) {
    from = TPoint3(p->X, p->Y, level);
    to = TPoint3(q->X, q->Y, level);
  } else {
    // Reached when either ray finds no crossing: the line then spans the box along Y, half its
    // height to each side of the centre.
    const double half = bounds.Height() / 2;
    from = TPoint3(centre.X, centre.Y - half, level);
    to = TPoint3(centre.X, centre.Y + half, level);
  }

  symbol->BeginUpdate();
  try {
    points->Clear();
    points->AddXYZ(from.X, from.Y, from.Z);
    points->AddXYZ(to.X, to.Y, to.Z);
  } catch (...) {
    symbol->EndUpdate();
    throw;
  }
  symbol->EndUpdate();
}

// The order matters: type before the always-open flag, flags and rooms before the door symbol,
// symbol before its saved vertices, height before the z offset. Several fields are written
// directly, past the setters, so they report no changes.
void TkvPolEmbrasure::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  SetName(dataSet->GetString(QStringLiteral("name")));
  FWindow = dataSet->GetBool(QStringLiteral("is_window"));
  SetHeight(dataSet->GetDouble(QStringLiteral("height")));
  FFromVertexID = dataSet->GetString(QStringLiteral("id_vertex_from"));
  FToVertexID = dataSet->GetString(QStringLiteral("id_vertex_to"));
  const kvInt type = dataSet->GetInt(QStringLiteral("id_embrasure_type"));
  // A row without a type counts as always open and therefore gets no door symbol.
  FOpeningType = type.IsNull() ? etAlwaysOpen : type.Value();
  FCloseTime = dataSet->GetDouble(QStringLiteral("close_time"));
  FVertical = dataSet->GetBool(QStringLiteral("is_vertical"));
  SetIntValue(dataSet->GetInt(QStringLiteral("i_id")));
  SetBuild3DScript(dataSet->GetStringDef(QStringLiteral("build3dscript"), QString()));
  FOpeningTemperature = dataSet->GetDouble(QStringLiteral("opening_temperature"));
  FClosingLevel = dataSet->GetDouble(QStringLiteral("door_horizontal_level"));
  // only looked up: lent, not allocated
  TkvXMLDataSet::TLookupBuffer firstBuffer, secondBuffer;
  const QString firstID = KvLookupString(dataSet, QStringLiteral("id_room1"), firstBuffer);
  const QString secondID = KvLookupString(dataSet, QStringLiteral("id_room2"), secondBuffer);

  FAlwaysOpen = FOpeningType == etAlwaysOpen;

  TkvPolRoomTable* rooms = GetRoomTable();
  // Rooms must be in their table before openings are read: an ID that is not found links null. An
  // empty ID leaves the link as it is.
  auto find = [&](const QString& id) { return rooms ? KvMemoCast<TkvPolRoom>(rooms->FindByID(id)) : nullptr; };
  if (!firstID.isEmpty()) SetFirstRoom(find(firstID));
  if (!secondID.isEmpty()) SetSecondRoom(find(secondID));

  if (UpdateDoorSymbol(false)) PlaceDoorOnVertices();

  kvDouble zOffset;
  if (TkvPolMapTable* table = GetPolTable(); table && table->GetReadLevels()) {
    zOffset = dataSet->GetDoubleDef(QStringLiteral("level"), kvDouble());
    // Old rows kept a downward opening as a negative height from its top.
    if (GetHeight() < 0) {
      // A height of -1.5 at level 3 becomes height 1.5 with offset 1.5, the same space measured
      // from its bottom. A null level counts as 0.
      const double depth = -GetHeight();
      SetHeight(depth);
      zOffset = (zOffset.IsNull() ? 0.0 : zOffset.Value()) - depth;
    }
  }
  // Null when the table does not read levels, which replaces an offset set earlier.
  SetZOffset(zOffset);
}

void TkvPolEmbrasure::WriteFields(TkvDBFields* fields) {
  // Worked out from the flags, so a type read from the row is not kept if the flags say otherwise.
  // Always open wins over window: such a window is written as etAlwaysOpen, and is_window alone
  // still tells that it is one.
  FOpeningType = FAlwaysOpen ? etAlwaysOpen : FWindow ? etWindow : etDoor;
  TkvPolRoom* first = GetFirstRoom();
  TkvPolRoom* second = GetSecondRoom();
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetText(QStringLiteral("name"), GetName());
  fields->SetUUID(QStringLiteral("id_room1"), first ? first->GetID() : QString());
  fields->SetUUID(QStringLiteral("id_room2"), second ? second->GetID() : QString());
  fields->SetBoolean(QStringLiteral("is_window"), FWindow);
  fields->SetDouble(QStringLiteral("level"), GetLevel());
  fields->SetDouble(QStringLiteral("height"), GetHeight());
  fields->SetBoolean(QStringLiteral("has_2d"), true);
  fields->SetUUID(QStringLiteral("id_layer_group"), QString());
  fields->SetUUID(QStringLiteral("id_vertex_from"), FFromVertexID);
  fields->SetUUID(QStringLiteral("id_vertex_to"), FToVertexID);
  fields->SetInteger(QStringLiteral("id_embrasure_type"), FOpeningType);
  fields->SetDouble(QStringLiteral("close_time"), FCloseTime);
  fields->SetDouble(QStringLiteral("plane_level"), GetPlaneLevel());
  fields->SetBoolean(QStringLiteral("is_vertical"), FVertical);
  fields->SetDouble(QStringLiteral("opening_temperature"), static_cast<const kvDouble&>(FOpeningTemperature));
  fields->SetDouble(QStringLiteral("door_horizontal_level"), FClosingLevel);
  fields->SetInteger(QStringLiteral("i_id"), GetIntValue());
  fields->SetText(QStringLiteral("build3dscript"), GetBuild3DScript());
}

// ---------------------------------------------------------------- TkvPolEmbrasureTable

TkvPolEmbrasureTable::TkvPolEmbrasureTable(IkvPolMapHost* map, const QString& schemaName)
    : TkvPolMapTable(map, &kvMakeDBItem<TkvPolEmbrasure>) {
  SetCaption(QStringLiteral("Проём"));
  SetUniqueNameBase(Caption());
  SetLinkNames(QStringLiteral("embrasures"), schemaName);
  NeedVertexLinks();
  NeedTriangleLinks();
  NeedFaceLinks();
  TTableSQL* sql = GetSQL();
  sql->SetSelect(
      ReplaceSQLVariable(QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_embrasure;"), sqlvSchemeName, schemaName));
  // Insert and update send the same statement, so the database function has to tell new rows from
  // existing ones. Only the scheme name is filled in here; $VALUES$ stays in the text.
  const QString write = ReplaceSQLVariable(QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_embrasure_iu($VALUES$);"),
                                           sqlvSchemeName, schemaName);
  sql->SetInsert(write);
  sql->SetUpdate(write);
}

namespace {

// The room is not owned, and the box is a copy that goes stale once the room's outline, level or
// height changes.
struct TRoomBox {
  TkvPolRoom* Room;
  TkvBounds Bounds;
};

// Taken once for all the openings of a relink: the rooms' outlines do not move meanwhile.
std::vector<TRoomBox> RoomBoxes(TkvPolRoomTable* rooms) {
  std::vector<TRoomBox> boxes;
  if (!rooms) return boxes;
  boxes.reserve(rooms->GetCount());
  for (int i = 0; i < rooms->GetCount(); ++i)
    if (auto* room = dynamic_cast<TkvPolRoom*>(rooms->GetItem(i))) boxes.push_back({room, kvpolemb::VolumeBounds(room)});
  return boxes;
}

// Rooms come back in table order, which decides the first and second room in AutoLink. Boxes are
// tested before outlines, as the cheaper test. For a vertical opening from 3 to 5, a room from 0
// to 3 fails 3 > 3 and is left out; a horizontal opening keeps it, since it may join the rooms
// below and above.
std::vector<TkvPolRoom*> TouchingRooms(const std::vector<TRoomBox>& rooms, bool vertical, TkvPoints* outline,
                                       double height) {
  std::vector<TkvPolRoom*> result;
  if (!outline) return result;
  const TkvBounds box = kvpolemb::VolumeBounds(outline, height);
  for (const TRoomBox& room : rooms) {
    const TkvBounds& bounds = room.Bounds;
    if (!bounds.Intersects(box)) continue;
    // In a wall a room only touching the box at its top or bottom is another floor's.
    if (vertical && !(bounds.Max.Z > box.Min.Z && bounds.Min.Z < box.Max.Z)) continue;
    TkvPoints* own = kvpolemb::OutlineOf(room.Room);
    const int relation = outline->CompareOutline(own, true, true);
    // Other relations, such as outlines that have nothing in common although their boxes overlap,
    // do not make a candidate.
    if (relation == prVertexInside || relation == prCross) result.push_back(room.Room);
  }
  return result;
}

}  // namespace

// Fills empty ends and never replaces a linked room. With candidates A, B and C and no links, A
// becomes first and B second, and C is ignored; with B already first, A becomes second.
void TkvPolEmbrasureTable::AutoLink() {
  CheckMap();
  TkvPolRoomTable* rooms = KvPolRoomTableOf(GetMap());
  if (!rooms) return;
  const std::vector<TRoomBox> boxes = RoomBoxes(rooms);
  for (int i = 0; i < GetCount(); ++i) {
    auto* opening = dynamic_cast<TkvPolEmbrasure*>(GetItem(i));
    if (!opening || (opening->GetFirstRoom() && opening->GetSecondRoom())) continue;
    std::vector<TkvPolRoom*> candidates =
        TouchingRooms(boxes, opening->GetVertical(), kvpolemb::OutlineOf(opening), opening->GetHeight());
    if (candidates.empty()) continue;
    auto drop = [&](TkvPolRoom* room) { std::erase(candidates, room); };
    if (TkvPolRoom* first = opening->GetFirstRoom()) {
      drop(first);
    } else {
      // The room at the other end is taken out first, so the same room is not linked at both ends.
      if (TkvPolRoom* second = opening->GetSecondRoom()) drop(second);
      if (!candidates.empty()) {
        opening->SetFirstRoom(candidates.front());
        candidates.erase(candidates.begin());
      }
    }
    if (!opening->GetSecondRoom() && !candidates.empty()) opening->SetSecondRoom(candidates.front());
  }
}

void TkvPolEmbrasureTable::ClearLinks() {
  for (int i = 0; i < GetCount(); ++i)
    if (auto* opening = dynamic_cast<TkvPolEmbrasure*>(GetItem(i))) {
      // The second link goes first: if the first went before it, AfterUnlink would move the second
      // room up, and the opening would end with that room still linked.
      opening->GetSecondRoomLink()->Unlink();
      opening->GetFirstRoomLink()->Unlink();
    }
}

void TkvPolEmbrasureTable::Clear3D() {
  TkvPolMapTable::Clear3D();
  // The IDs name vertices of the collection being cleared; left in place, WriteFields would store
  // them until the next collection.
  for (int i = 0; i < GetCount(); ++i)
    if (auto* opening = dynamic_cast<TkvPolEmbrasure*>(GetItem(i))) opening->SetVertexIDs(QString(), QString());
}

// ---------------------------------------------------------------- FindTouchingRooms

std::vector<TkvPolRoom*> FindTouchingRooms(TkvPolRoomTable* rooms, bool vertical, TkvPoints* outline,
                                           double height) {
  // Takes the boxes of all rooms anew on each call, so for many openings at once the single pass
  // in AutoLink costs less.
  if (!rooms || !outline) return {};
  return TouchingRooms(RoomBoxes(rooms), vertical, outline, height);
}

// The base fills the shape first; the orientation flag is what an opening adds to it.
void TkvPolEmbrasure::DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) {
  TkvPolVolume::DescribeSolid(solid, shape);
  shape.VerticalOpening = FVertical;
}

// ---------------------------------------------------------------- outer opening faces

std::vector<TkvPolFaceState> KvPolOuterFaceStates(const TkvPolSolidMesh& opening, const TkvPolSolidMesh& room) {
  // The pointers are gathered once for all faces and still belong to the room's mesh. States come
  // back in the order of opening.Faces, which the caller relies on to match them by index.
  const std::vector<TkvPoint*> points(room.Vertices().Items().begin(), room.Vertices().Items().end());
  std::vector<TkvPolFaceState> states;
  states.reserve(opening.Faces.size());
  for (const TkvPolFace* face : opening.Faces) {
    TkvPolFaceState state;
    state.Orientation = face->GetDistanceRange(&points, state.MinDistance, state.MaxDistance);
    states.push_back(state);
  }
  return states;
}

// Marks the triangles of each face with 1 when the face goes with the room and 2 when it belongs
// to the opening itself. With a null or empty mesh, or no faces, the types stay as they were.
void ClassifyOuterOpeningFaces(TkvPolSolidMesh* opening, const TkvPolSolidMesh* room) {
  const auto empty = [](const TkvPolSolidMesh* mesh) {
    return mesh->Triangles().Count() == 0 && mesh->Vertices().Count() == 0;
  };
  if (!opening || !room || empty(opening) || empty(room) || opening->Faces.empty()) return;
  const std::vector<TkvPolFaceState> states = KvPolOuterFaceStates(*opening, *room);
  // Needs a pass of its own before any face is marked: if no face lies away from the room,
  // distance cannot tell them apart, and every face gets 2.
  const bool anyAway = std::any_of(states.begin(), states.end(), [](const TkvPolFaceState& s) {
    return s.MinDistance > KvPolFaceTouchDistanceSq;
  });
  const int32_t own = opening->VerticalOpening ? TkvPolFace::pfoVertical : TkvPolFace::pfoHorizontal;
  for (size_t i = 0; i < states.size(); ++i) {
    const TkvPolFaceState& s = states[i];
    // In a vertical opening with a face away from the room, a vertical face touching the room gets
    // 1, a vertical one away from it gets 2, and a horizontal one such as the sill gets 1 at any
    // distance.
    const bool ofRoom = anyAway && (s.MinDistance <= KvPolFaceTouchDistanceSq || s.Orientation != own);
    opening->Faces[i]->SetTriangleType(ofRoom ? 1 : 2);
  }
}

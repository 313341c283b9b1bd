/*
 * Keeps the rooms of a drawing together with the openings that touch them, and splits the rooms
 * into groups that openings connect. Openings enter and leave a room's two lists through its Add
 * and Remove methods, and a real change of a list makes the room's table forget its group count.
 * The count is made again only when GetGroupCount next asks, by a walk from room to room that also
 * writes the rooms' group numbers. Sorting by group needs that count first, so SortByGroups makes
 * it before it sorts. CollectRooms stands apart: it picks rooms by how their outlines lie to a
 * given graphic.
 */
#include "models/field/drawing/kv_polrooms.h"

#include "core/kv_castmemo.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polgraphic2d.h"

#include <algorithm>

namespace {

// The map's own answer comes first; only when it has none is the map itself tried as the rooms
// host. Null when neither works, which the callers below turn into null or false.
IkvPolRoomsHost* RoomsHostOf(IkvPolMapHost* map) {
  if (!map) return nullptr;
  if (IkvPolRoomsHost* host = map->GetRoomsHost()) return host;
  return dynamic_cast<IkvPolRoomsHost*>(map);
}

}  // namespace

TkvPolRoomTable* KvPolRoomTableOf(IkvPolMapHost* map) {
  IkvPolRoomsHost* host = RoomsHostOf(map);
  return host ? host->GetRoomTable() : nullptr;
}

bool KvPolIsLoadLocked(IkvPolMapHost* map) {
  IkvPolRoomsHost* host = RoomsHostOf(map);
  return host && host->IsLoadLocked();
}

bool KvPolIsClearing(IkvPolMapHost* map) {
  IkvPolRoomsHost* host = RoomsHostOf(map);
  return host && host->IsClearing();
}

// ---------------------------------------------------------------- TkvPolRoom

TkvPolRoom::TkvPolRoom(TCollection* collection) : TkvPolVolume(collection) { SetState(isAutoID, true); }

// Each opening is popped before its link is cleared, so a call back into RemoveOpening no longer
// finds it and returns at once. The loops therefore end whatever the opening does.
TkvPolRoom::~TkvPolRoom() {
  FDestroying = true;
  // Last to first: clearing a room takes the opening out of the list.
  while (!FSecondRoomOpenings.empty()) {
    TkvPolEmbrasure* opening = FSecondRoomOpenings.back();
    FSecondRoomOpenings.pop_back();
    opening->SetSecondRoom(nullptr);
  }
  // This list goes second: by now the openings that had this room in second place have been told
  // to let it go, so none should move it up into first place.
  while (!FFirstRoomOpenings.empty()) {
    TkvPolEmbrasure* opening = FFirstRoomOpenings.back();
    FFirstRoomOpenings.pop_back();
    // The opening's second room may take the first place.
    opening->SetFirstRoom(nullptr);
  }
}

TkvPolRoomTable* TkvPolRoom::GetRoomTable() const { return KvMemoCast<TkvPolRoomTable>(GetPolTable()); }

// An opening already in the list keeps its place and signals nothing: adding the second of three
// again answers 1.
int TkvPolRoom::AddOpening(TkvPolEmbrasureList& list, TkvPolEmbrasure* opening) {
  auto it = std::find(list.begin(), list.end(), opening);
  if (it != list.end()) return int(it - list.begin());
  // a room has a few openings: one buffer serves most
  if (list.capacity() == 0) list.reserve(4);
  list.push_back(opening);
  InvalidateGroups();
  // The groups are forgotten even under the load lock; only the change signal is held back.
  if (!KvPolIsLoadLocked(GetMap())) DoChanged();
  return int(list.size()) - 1;
}

void TkvPolRoom::RemoveOpening(TkvPolEmbrasureList& list, TkvPolEmbrasure* opening) {
  auto it = std::find(list.begin(), list.end(), opening);
  if (it == list.end()) return;
  list.erase(it);
  InvalidateGroups();
  // A room being destroyed no longer signals a change, but its table has still been told that the
  // groups are out of date.
  if (!FDestroying) DoChanged();
}

void TkvPolRoom::InvalidateGroups() {
  if (TkvPolRoomTable* table = GetRoomTable()) table->InvalidateGroups(false);
}

int TkvPolRoom::AddFirstRoomOpening(TkvPolEmbrasure* opening) { return AddOpening(FFirstRoomOpenings, opening); }
int TkvPolRoom::AddSecondRoomOpening(TkvPolEmbrasure* opening) { return AddOpening(FSecondRoomOpenings, opening); }
void TkvPolRoom::RemoveFirstRoomOpening(TkvPolEmbrasure* opening) { RemoveOpening(FFirstRoomOpenings, opening); }
void TkvPolRoom::RemoveSecondRoomOpening(TkvPolEmbrasure* opening) { RemoveOpening(FSecondRoomOpenings, opening); }

void TkvPolRoom::ReadFields(TkvDataSet* dataSet) { ReadVolumeFields(dataSet, QStringLiteral("floor_level")); }

void TkvPolRoom::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetText(QStringLiteral("name"), GetName());
  fields->SetDouble(QStringLiteral("floor_level"), GetLevel());
  fields->SetDouble(QStringLiteral("height"), GetHeight());
  fields->SetUUID(QStringLiteral("id_layer_group"), QString());
  fields->SetDouble(QStringLiteral("free_volume"), 0.0);
  fields->SetInteger(QStringLiteral("i_id"), GetIntValue());
  fields->SetText(QStringLiteral("build3dscript"), GetBuild3DScript());
}

void TkvPolRoom::SetName(const QString& name) {
  if (name == GetName()) return;
  TkvPolVolume::SetName(name);
  if (IsLoading()) return;
  // Both loops run over copies, so an opening that relinks its rooms while it handles the change
  // cannot invalidate the iteration.
  for (TkvPolEmbrasure* opening : TkvPolEmbrasureList(FFirstRoomOpenings)) opening->Changed();
  for (TkvPolEmbrasure* opening : TkvPolEmbrasureList(FSecondRoomOpenings)) opening->Changed();
}

TkvGraphicObject* TkvPolRoom::CreateGraphic() { return KvNewGraphic<TkvPolRoomGraphic>(nullptr); }

// ---------------------------------------------------------------- TkvPolRoomTable

TkvPolRoomTable::TkvPolRoomTable(IkvPolMapHost* map, const QString& schemaName)
    : TkvPolMapTable(map, &kvMakeDBItem<TkvPolRoom>) {
  SetCaption(QStringLiteral("Помещение"));
  SetUniqueNameBase(Caption());
  SetLinkNames(QStringLiteral("rooms"), schemaName);
  NeedVertexLinks();
  NeedTriangleLinks();
  NeedFaceLinks();
  TTableSQL* sql = GetSQL();
  sql->SetSelect(
      ReplaceSQLVariable(QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_rooms;"), sqlvSchemeName, schemaName));
  // One statement serves both insert and update, so the database function has to tell a new row
  // from a stored one.
  const QString write =
      ReplaceSQLVariable(QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_rooms_iu($VALUES$);"), sqlvSchemeName, schemaName);
  sql->SetInsert(write);
  sql->SetUpdate(write);
}

// The 0 given under the load lock is not stored, so the first call after the lock is released
// still counts.
int TkvPolRoomTable::GetGroupCount() {
  if (GetCount() == 0 || KvPolIsLoadLocked(GetMap())) return 0;
  if (FGroupCount < 0) CountGroups();
  return FGroupCount;
}

// A negative FGroupCount means not counted. Without force a run of changes sends one notice, at
// the first change after a count. The rooms keep their old group numbers until the next count, so
// call GetGroupCount before reading them.
void TkvPolRoomTable::InvalidateGroups(bool force) {
  if (FGroupCount < 0 && !force) return;
  FGroupCount = -1;
  ClientNotification(nullptr, kvPolGroupsChangedNotice, 0);
}

// Clears every number first, since a number left from an earlier count would pass for a label.
// Groups are numbered from 1 in table order: with rooms A, B, C and one opening joining A and C, A
// opens group 1, C joins it, B opens group 2, and the count is 2.
void TkvPolRoomTable::CountGroups() {
  FGroupCount = 0;
  const int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (auto* room = dynamic_cast<TkvPolRoom*>(GetItem(i))) room->FGroupNumber.SetNull();
  // The first room not yet labelled opens the next group; the rooms an opening with both
  // rooms joins share it.
  std::vector<TkvPolRoom*> stack;
  for (int i = 0; i < count; ++i) {
    auto* first = dynamic_cast<TkvPolRoom*>(GetItem(i));
    if (!first || !first->FGroupNumber.IsNull()) continue;
    const int group = ++FGroupCount;
    first->FGroupNumber = group;
    stack.push_back(first);
    // A room is labelled when it is pushed, not when it is popped, so it enters the stack once
    // even where openings form a ring. An opening with only one room gives null here and joins
    // nothing.
    auto label = [&](TkvPolRoom* other) {
      if (!other || !other->FGroupNumber.IsNull()) return;
      other->FGroupNumber = group;
      stack.push_back(other);
    };
    while (!stack.empty()) {
      TkvPolRoom* room = stack.back();
      stack.pop_back();
      for (TkvPolEmbrasure* opening : room->FFirstRoomOpenings) label(opening->GetSecondRoom());
      for (TkvPolEmbrasure* opening : room->FSecondRoomOpenings) label(opening->GetFirstRoom());
    }
  }
}

void TkvPolRoomTable::DoAdd(TkvDBItem* item, bool& cancel) {
  TkvPolMapTable::DoAdd(item, cancel);
  InvalidateGroups(false);
}

void TkvPolRoomTable::AfterDelete() {
  TkvPolMapTable::AfterDelete();
  InvalidateGroups(false);
}

// Forced, so the links hear of newly loaded rows even if the groups had never been counted.
void TkvPolRoomTable::LoadFromQuery(TkvQuery* query) {
  TkvPolMapTable::LoadFromQuery(query);
  InvalidateGroups(true);
}

void TkvPolRoomTable::SortByGroups() {
  GetGroupCount();
  Sort();
}

// Leaves result as the caller set it when there is nothing to order by. Groups 3 and 1 give -1,
// which puts group 3 first; a room without a number counts as 0 and goes last.
void TkvPolRoomTable::CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) {
  // The rows are out of the table while it sorts: only a count made before can tell.
  if (FGroupCount < 2 || KvPolIsLoadLocked(GetMap())) return;
  auto* ra = dynamic_cast<TkvPolRoom*>(a);
  auto* rb = dynamic_cast<TkvPolRoom*>(b);
  if (!ra || !rb) return;
  const int ga = ra->GetGroupNumber().IsNull() ? 0 : ra->GetGroupNumber().Value();
  const int gb = rb->GetGroupNumber().IsNull() ? 0 : rb->GetGroupNumber().Value();
  if (gb < ga)
    result = -1;
  else if (gb > ga)
    result = 1;
}

// ---------------------------------------------------------------- CollectRooms

std::vector<TkvPolRoom*> CollectRooms(TkvPolRoomTable* rooms, TkvGraphicObject* graphic, uint8_t accepted) {
  std::vector<TkvPolRoom*> result;
  if (!rooms) return result;
  const bool outline = graphic && graphic->HasPoints();
  for (int i = 0; i < rooms->GetCount(); ++i) {
    auto* room = dynamic_cast<TkvPolRoom*>(rooms->GetItem(i));
    if (!room) continue;
    // The relation stays prNone when either side has no points, when the boxes do not meet, and
    // for the graphic's own room. A caller that accepts prNone therefore gets those rooms too, and
    // with a null graphic gets every room. The box test spares the costlier outline comparison.
    int relation = prNone;
    TkvGraphicObject* own = room->GetGraphic();
    if (outline && own && own != graphic && own->HasPoints() && graphic->GetBounds().Intersects(own->GetBounds()))
      relation = graphic->GetPoints()->CompareOutline(own->GetPoints(), graphic->HasOption(goClosed),
                                                      own->HasOption(goClosed));
    if (accepted & KvPolRelationBit(relation)) result.push_back(room);
  }
  return result;
}

/*
 * Holds the rows of a drawing's tables, finds them by id, and ties them to vertices, triangles and
 * one another. A table loads its vertex links, groups them by object and hands each drawing row
 * its outline; from that outline the rows derive area, level, relations to other rows and the
 * solid. Saving runs the other way: rows pass their outline and label points to a collector, which
 * supplies vertices for the link tables. Rows report new names, ids and table changes to their
 * table, whose lookup indexes depend on it. A link between two rows stands in the lists of both,
 * so both lists must change together.
 */
#include "models/field/drawing/kv_politems.h"

#include "core/kv_castmemo.h"
#include "core/kv_guid.h"
#include "db/kv_dataset.h"
#include "models/field/drawing/kv_polcollector.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_pollabels.h"
#include "models/field/drawing/kv_polsolid.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- TkvPolVertexIndex

TkvPolVertexIndex::TMark TkvPolVertexIndex::MarkOf(const TkvPolVertexTable* vertices) {
  // The mark is a cheap fingerprint: count, both end pointers and both end ids. An empty list
  // leaves everything but the count at its default, so there is no end row to read.
  TMark mark;
  mark.Count = vertices->Count();
  if (mark.Count == 0) return mark;
  // GUIDs are random: a list loaded anew differs at its ends even where memory is reused.
  TkvPolDBVertex* first = vertices->Get(0);
  TkvPolDBVertex* last = vertices->Get(mark.Count - 1);
  mark.First = first;
  mark.Last = last;
  mark.FirstID = first->HasGUID() ? first->GetIDText() : QString();
  mark.LastID = last->HasGUID() ? last->GetIDText() : QString();
  return mark;
}

// Vertices without a GUID are left out, so the index can hold fewer entries than the list has
// vertices. Find relies on that difference to tell a real miss from a vertex that had no id yet.
void TkvPolVertexIndex::Build(const TkvPolVertexTable* vertices) {
  FTable = vertices;
  FMark = MarkOf(vertices);
  FPositions.clear();
  FPositions.reserve(vertices->Count());
  for (int i = 0; i < vertices->Count(); ++i)
    if (TkvPolDBVertex* vertex = vertices->Get(i); vertex->HasGUID()) FPositions.insert(vertex->GetIDText(), i);
}

// A stored position is a hint, not proof: the vertex there must still carry the key, because the
// middle of the list can change without altering the mark.
TkvPolDBVertex* TkvPolVertexIndex::Lookup(const TkvPolVertexTable* vertices, const QString& key) const {
  auto it = FPositions.find(key);
  if (it == FPositions.end() || *it >= vertices->Count()) return nullptr;
  TkvPolDBVertex* vertex = vertices->Get(*it);
  return vertex->HasGUID() && vertex->GetIDText() == key ? vertex : nullptr;
}

// Text that is no GUID is refused before any index work, and the key is lowered to match the id
// texts indexed. A miss is final without a rebuild when the mark still fits, the key is absent and
// every vertex is indexed.
TkvPolDBVertex* TkvPolVertexIndex::Find(const TkvPolVertexTable* vertices, const QString& id) {
  if (!vertices || !IsGUIDText(id)) return nullptr;
  const QString key = id.toLower();
  const bool fresh = FTable == vertices && FMark == MarkOf(vertices);
  if (fresh)
    if (TkvPolDBVertex* vertex = Lookup(vertices, key)) return vertex;
  // A miss on a list that changed in between (or a vertex given its id since) builds anew.
  if (fresh && !FPositions.contains(key) && FPositions.size() == vertices->Count()) return nullptr;
  Build(vertices);
  return Lookup(vertices, key);
}

// ---------------------------------------------------------------- TkvPolRowIndex

void TkvPolRowIndex::Build(const TkvTable* table) {
  FCount = table->GetCount();
  // The slot count is a power of two, so the mask can replace a division, and at least twice the
  // row count. For 20 rows it grows 16, 32, 64, giving mask 63.
  size_t capacity = 16;
  while (capacity < size_t(FCount) * 2) capacity *= 2;
  FSlots.assign(capacity, TSlot());
  const size_t mask = capacity - 1;
  FRowsTell = true;
  for (int i = 0; i < FCount; ++i) {
    TkvDBItem* row = table->GetItem(i);
    // One row of another class is enough to clear the flag: such a row need not report a changed
    // id, so a miss in this index no longer proves that the id is absent.
    if (!KvMemoCast<TkvPolDBGItem>(row)) FRowsTell = false;
    const QString key = row->GetID();
    const size_t hash = qHash(key);
    // A taken slot sends the search on to the next one, wrapping at the end. At least half the
    // slots stay empty, so the loop always ends.
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
      TSlot& slot = FSlots[s];
      if (slot.Position < 0) {
        slot.Hash = hash;
        slot.Position = i;
        break;
      }
      // A repeated id gets no slot of its own; the first one is marked, and Find then leaves the
      // choice among the equal rows to the table's own scan.
      if (slot.Hash == hash && table->GetItem(slot.Position)->GetID() == key) {
        slot.Many = true;
        break;
      }
    }
  }
  FFresh = true;
  FStaleLookups = 0;
}

// Uses the slots while they match the row count and falls back to the base table's scan where they
// cannot decide. The first two lookups on a stale index scan, the third builds it, and building
// resets that count.
TkvDBItem* TkvPolRowIndex::Find(const TkvTable* table, const QString& id) {
  const int count = table->GetCount();
  if (!FFresh || FCount != count) {
    // Rows joining between single lookups cost less scanned than indexed anew each time.
    if (FStaleLookups < 2) {
      ++FStaleLookups;
      return table->TkvTable::FindByID(id);
    }
    Build(table);
  }
  const size_t hash = qHash(id);
  for (int attempt = 0;; ++attempt) {
    const size_t mask = FSlots.size() - 1;
    bool moved = false;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
      const TSlot& slot = FSlots[s];
      if (slot.Position < 0) break;
      // Equal hashes with a different id in the row mean either a collision or a row that moved.
      // Both are treated as moved, so the worst case is one rebuild followed by a scan.
      if (slot.Hash != hash) continue;
      if (slot.Position < count)
        if (TkvDBItem* row = table->GetItem(slot.Position); row->GetID() == id)
          return slot.Many ? table->TkvTable::FindByID(id) : row;
      moved = true;
    }
    // An empty slot was reached with no suspicious entry on the way. That settles the miss if all
    // rows report their id changes; otherwise the scan has the last word.
    if (!moved) return FRowsTell ? nullptr : table->TkvTable::FindByID(id);
    // The rows moved since.
    if (attempt > 0) return table->TkvTable::FindByID(id);
    Build(table);
  }
}

// Meant for loops over the rows: the far row is fetched itself, the near one is read to fetch its
// graphic. The near index should therefore be one whose row was fetched as far some steps earlier.
// Indexes outside the table are ignored, so callers need not trim them at the ends.
void KvPolPrefetchRowAhead(const TkvTable* table, int far, int near) {
  const int count = table->GetCount();
  if (far >= 0 && far < count) __builtin_prefetch(table->GetItem(far));
  if (near >= 0 && near < count)
    if (auto* row = KvMemoCast<TkvDBGItem>(table->GetItem(near))) __builtin_prefetch(row->CurrentGraphic());
}

// ---------------------------------------------------------------- TkvPolMapTable

TkvPolMapTable::TkvPolMapTable(IkvPolMapHost* map, TkvDBItemClass itemClass)
    : TkvTable(nullptr, DefaultOptions | (1u << toVirtual), itemClass), FMap(map) {}

TkvPolMap* TkvPolMapTable::GetPolMap() const { return FMap ? FMap->GetPolMap() : nullptr; }

void TkvPolMapTable::CheckMap() const {
  if (!FMap) throw Exception(QStringLiteral("Таблица не связана с чертежом."));
}

QString TkvPolMapTable::MakeUniqueName() const {
  // Numbering starts at the row count, which is usually free, and climbs past names in use,
  // ignoring letter case. With base "A" and three rows it tries "A 3", then "A 4" if that is
  // taken. Without a base the name is the bare number.
  IndexNames();
  const QString prefix = FUniqueNameBase.isEmpty() ? QString() : FUniqueNameBase + QLatin1Char(' ');
  for (int n = GetCount();; ++n) {
    const QString candidate = prefix + QString::number(n);
    if (!FNameCounts.contains(candidate.toCaseFolded())) return candidate;
  }
}

void TkvPolMapTable::RowNamed(const TkvDBItem* row, const QString& name) {
  // Until the first unique name is asked for there is no name index to maintain; IndexNames then
  // reads the current names of all rows at once.
  if (!FNamesIndexed) return;
  // Rows kept for undo in the deleted list hold no name.
  IndexName(row, row->Collection() == Items() ? name.toCaseFolded() : QString());
}

void TkvPolMapTable::IndexNames() const {
  if (FNamesIndexed) return;
  FNamesIndexed = true;
  for (int i = 0; i < GetCount(); ++i) {
    const TkvDBItem* row = GetItem(i);
    IndexName(row, row->GetName().toCaseFolded());
  }
}

// FRowNames remembers the name a row is counted under, FNameCounts how many rows share it.
// Renaming one of two rows "a" to "b" takes "a" from 2 to 1 and sets "b" to 1. An empty name
// withdraws the row, and a count that reaches zero is removed, since MakeUniqueName tests for the
// key alone.
void TkvPolMapTable::IndexName(const TkvDBItem* row, const QString& folded) const {
  auto it = FRowNames.find(row);
  if (it != FRowNames.end()) {
    if (*it == folded) return;
    if (--FNameCounts[*it] <= 0) FNameCounts.remove(*it);
  }
  if (folded.isEmpty()) {
    if (it != FRowNames.end()) FRowNames.erase(it);
    return;
  }
  FRowNames.insert(row, folded);
  ++FNameCounts[folded];
}

void TkvPolMapTable::RowRemoved(TkvDBItem* row) {
  TkvTable::RowRemoved(row);
  // The index is keyed by the row's address, so the entry must go with the row; a stale one would
  // keep the name taken and could be mistaken for a later row at the same address.
  if (FNamesIndexed) IndexName(row, QString());
  FIDIndex.Changed();
}

// The index is a guess that saves the search: it counts only if the row there has the wanted id. A
// negative, outdated or too large index merely leads to the search by id.
TkvDBItem* TkvPolMapTable::FindByIndexOrID(int index, QStringView id) const {
  if (index >= 0 && index < GetCount())
    if (TkvDBItem* row = GetItem(index)) {
      // the stored ids are the rows' own, letter case and all: equal ones need no folding
      const QString own = row->GetID();
      if (own == id || own.compare(id, Qt::CaseInsensitive) == 0) return row;
    }
  return FindByID(id.toString());
}

void TkvPolMapTable::SetOutlineScale(double scale) { FOutlineScale = scale <= 0 ? 1.0 : scale; }

// Tables that can link their rows must override this; the message names the actual class of the
// table.
void TkvPolMapTable::AutoLink() {
  throw Exception(QStringLiteral("Для таблицы ") + ClassNameOfType(typeid(*this)) +
                  QStringLiteral(" механизм автоматического связывания не реализован"));
}

void TkvPolMapTable::ClearLinks() {
  throw Exception(QStringLiteral("Для таблицы ") + ClassNameOfType(typeid(*this)) +
                  QStringLiteral(" механизм автоматического связей"));
}

void TkvPolMapTable::Clear3D() {
  // Solids and links are left alone while the table is in its editing state.
  if (HasState(tsEditing)) return;
  for (int i = 0; i < GetCount(); ++i)
    if (auto* item = dynamic_cast<TkvPolDBGItem*>(GetItem(i))) item->GetSolid()->Clear();
  if (FFaceLinks) FFaceLinks->Clear();
  if (FTriangleLinks) FTriangleLinks->Clear();
  if (FVertexLinks) FVertexLinks->Clear();
}

// The names are applied when a link table is created, so this must come before the first
// NeedVertexLinks, NeedTriangleLinks or NeedFaceLinks; link tables that already exist keep the
// names they have.
void TkvPolMapTable::SetLinkNames(const QString& kind, const QString& schema) {
  FLinkNames = KvPolKindLinkNames(kind);
  FLinkSchema = schema;
}

// The link table is made on first request. LoadOutlines and CollectVertexLinks do not make it
// themselves but throw without it, so it has to be requested before them.
TkvPolVertexLinkTable* TkvPolMapTable::NeedVertexLinks() {
  if (!FVertexLinks) {
    FVertexLinks = std::make_unique<TkvPolVertexLinkTable>();
    if (FLinkNames) KvPolApplyLinkNames(FVertexLinks.get(), FLinkNames->Vertices, FLinkSchema);
  }
  return FVertexLinks.get();
}

TkvPolTriangleLinkTable* TkvPolMapTable::NeedTriangleLinks() {
  if (!FTriangleLinks) {
    FTriangleLinks = std::make_unique<TkvPolTriangleLinkTable>();
    if (FLinkNames) KvPolApplyLinkNames(FTriangleLinks.get(), FLinkNames->Triangles, FLinkSchema);
    if (FMap) FTriangleLinks->TriangleTable = FMap->GetTriangleTable();
  }
  return FTriangleLinks.get();
}

TkvPolFaceLinkTable* TkvPolMapTable::NeedFaceLinks() {
  if (!FFaceLinks) {
    FFaceLinks.reset(CreateFaceLinkTable());
    if (FLinkNames) KvPolApplyLinkNames(FFaceLinks.get(), FLinkNames->Faces, FLinkSchema);
    if (FMap) FFaceLinks->FaceTable = FMap->GetFaceTable();
  }
  return FFaceLinks.get();
}

void TkvPolMapTable::CheckVertexLinks() const {
  if (!FVertexLinks) throw Exception(QStringLiteral("Таблица не содержит таблицы связей координат."));
}

// An empty table returns before the link check, so it needs no link table. The scale is stored
// before the outlines are built because BuildOutlines reads it from the table.
void TkvPolMapTable::LoadOutlines(double scale) {
  CheckMap();
  if (GetCount() == 0) return;
  CheckVertexLinks();
  SetOutlineScale(scale);
  FVertexLinks->Connection = Connection();
  FVertexLinks->Load();
  BuildOutlines();
}

void TkvPolMapTable::LoadOutlinesFromXML(TkvXMLNode* node) {
  CheckMap();
  if (GetCount() == 0) return;
  CheckVertexLinks();
  // The outline scale is not touched here; the one set earlier applies.
  FVertexLinks->LoadFromXMLNode(node);
  BuildOutlines();
}

// Turns loaded links into outlines: the links of a row are resolved to vertices, and their points
// become the row's outline. Without rows or links it leaves the existing outlines as they are.
void TkvPolMapTable::BuildOutlines() {
  if (GetCount() == 0 || !FVertexLinks || FVertexLinks->Count() == 0) return;
  CheckMap();
  TkvPolVertexTable* vertices = FMap->GetVertexTable();
  if (!vertices) throw Exception(QStringLiteral("Таблица не связана с чертежом."));
  // Grouped once: asking the links of each row in turn would scan every link per row.
  const QHash<QString, std::vector<TkvPolDBLink*>> groups = FVertexLinks->GroupObjectLinks();
  RunSync([&] {
    std::vector<TkvPolDBVertex*> found;
    std::vector<TPoint3> outline;
    for (int i = 0; i < GetCount(); ++i) {
      auto* row = dynamic_cast<TkvPolDBGItem*>(GetItem(i));
      if (!row) continue;
      // Group keys are lower-case object ids. Link tables without an object column have their
      // links looked up under the empty key, the same group for every row.
      auto group = groups.find(FVertexLinks->HasObjectColumn ? row->GetID().toLower() : QString());
      found.clear();
      if (group != groups.end()) vertices->CollectLinkedVertices(FVertexLinks.get(), *group, found);
      outline.clear();
      for (TkvPolDBVertex* vertex : found) outline.push_back(vertex->GetPoint());
      // A row without links gets an empty outline here, which clears the points it had.
      row->SetOutline(outline, GetOutlineScale());
    }
  });
}

// Loading the links alone changes no solid. With a rebuild, each drawing row's solid is emptied
// and refilled with the triangles linked to its id.
void TkvPolMapTable::LoadTriangleLinks(TkvPolTriangleTable* triangles, bool rebuildSolids) {
  if (!FTriangleLinks) throw Exception(QStringLiteral("Таблица не содержит таблицы связей треугольников."));
  FTriangleLinks->Connection = Connection();
  FTriangleLinks->Load();
  if (!rebuildSolids || !triangles) return;
  for (int i = 0; i < GetCount(); ++i) {
    auto* row = dynamic_cast<TkvPolDBGItem*>(GetItem(i));
    if (!row) continue;
    TkvPolOwnedSolidObject* solid = row->GetSolid();
    solid->ClearGeometry();
    triangles->CollectLinkedTriangles(row->GetID(), FTriangleLinks.get(), solid->Triangles);
    // Reported after the triangles are in place, so that whatever depends on the geometry sees the
    // complete set.
    solid->GeometryChanged();
  }
}

void TkvPolMapTable::Renumber() {
  for (int i = 0; i < GetCount(); ++i)
    if (auto* item = dynamic_cast<TkvPolDBGItem*>(GetItem(i))) item->SetIntValue(i);
}

// The links are rebuilt from the current outlines, so the old ones are dropped first. The result
// is the number of rows, not of links, and includes rows that contributed none.
int TkvPolMapTable::CollectVertexLinks(TkvPolDataCollector* collector) {
  CheckVertexLinks();
  FVertexLinks->Clear();
  for (int i = 0; i < GetCount(); ++i)
    if (auto* row = dynamic_cast<TkvPolDBGItem*>(GetItem(i))) row->CollectVertexLinks(collector, FVertexLinks.get());
  return GetCount();
}

// Rows still store their label ids and vertices when no list is given; the list merely gathers the
// labels that have something to save. The result counts rows, not labels.
int TkvPolMapTable::CollectLabels(TkvPolDataCollector* collector, TkvPolLabelList* labels) {
  for (int i = 0; i < GetCount(); ++i)
    if (auto* row = dynamic_cast<TkvPolDBGItem*>(GetItem(i)))
      if (TkvPolText* label = row->CollectLabel(collector); label && labels) labels->Add(label);
  return GetCount();
}

void TkvPolMapTable::DoAdd(TkvDBItem* item, bool& cancel) {
  TkvTable::DoAdd(item, cancel);
  // A row that was let in gets a fresh unique name, replacing any it brought along.
  if (!cancel)
    if (auto* row = dynamic_cast<TkvPolDBGItem*>(item)) row->SetName(MakeUniqueName());
  InvalidateMap3D();
}

void TkvPolMapTable::AfterDelete() {
  TkvTable::AfterDelete();
  InvalidateMap3D();
}

void TkvPolMapTable::ClearingItems(T_kv_DBCollection* items) {
  TkvTable::ClearingItems(items);
  FIDIndex.Changed();
  Clear3D();
}

void TkvPolMapTable::InvalidateMap3D() {
  if (FMap) FMap->Invalidate3D(true);
}

// ---------------------------------------------------------------- TkvPolDBGItem

TkvPolDBGItem::TkvPolDBGItem(TCollection* collection) : TkvDBGItem(nullptr) {
  // Every drawing object is stored under a GUID made on first request (labels name it).
  SetState(isAutoID, true);
  // Joined only now, so that TableChanged finds the drawing.
  SetCollection(collection);
}

TkvPolDBGItem::~TkvPolDBGItem() {
  TkvGraphicObject::Free(FSolid);
  if (FGraphic3D) {
    // The symbol is detached before it is freed, so that its BeforeDestruction does not reach back
    // into this half-destroyed row.
    if (auto* symbol = dynamic_cast<TkvPolGraphic3D*>(FGraphic3D)) symbol->FOwnerItem = nullptr;
    TkvGraphicObject::Free(std::exchange(FGraphic3D, nullptr));
  }
  while (!FLinks.empty()) {
    TkvPolGeometryLink* link = FLinks.front();
    // Ownership must be read before RemoveLink, which clears the link's owner. Owned links are
    // deleted; links of other rows that point here just lose their target and live on with their
    // owners.
    const bool owned = link->FOwner == this;
    RemoveLink(link);
    if (owned) delete link;
  }
}

void TkvPolDBGItem::SetName(const QString& name) {
  if (name == FName) return;
  FName = name;
  if (TkvPolMapTable* table = GetPolTable()) table->RowNamed(this, FName);
  if (!IsLoading()) Changed();
}

void TkvPolDBGItem::SetBuild3DScript(const QString& script) {
  if (script == FBuild3DScript) return;
  FBuild3DScript = script;
  Changed();
  InvalidateMap3D();
}

// The table cast is remembered per collection, so repeated calls cost one comparison. A row
// without a collection asks anew each time.
TkvPolMapTable* TkvPolDBGItem::GetPolTable() const {
  if (Collection() != FTableOf || !FTableOf) {
    FTableOf = Collection();
    FTable = KvMemoCast<TkvPolMapTable>(GetTable());
  }
  return FTable;
}

TkvPolMap* TkvPolDBGItem::GetPolMap() const { return FMap ? FMap->GetPolMap() : nullptr; }

void TkvPolDBGItem::TableChanged() {
  // Forgetting the collection forces a fresh look at the table, even if the collection's address
  // is the same as before.
  FTableOf = nullptr;
  TkvPolMapTable* table = GetPolTable();
  FMap = table ? table->GetMap() : nullptr;
  if (!table) return;
  table->RowNamed(this, FName);
  table->RowIDChanged();
}

void TkvPolDBGItem::SetID(const QString& id) {
  TkvDBGItem::SetID(id);
  if (TkvPolMapTable* table = GetPolTable()) table->RowIDChanged();
}

void TkvPolDBGItem::CheckMap() const {
  if (!FMap)
    throw Exception(QStringLiteral("Для объекта ") + GetDisplayName() + QStringLiteral(" не установлен чертёж."));
}

// The row's present name still counts as taken, so the new one differs from it. Unlike SetName,
// this reports the change even while loading.
void TkvPolDBGItem::AssignUniqueName() {
  TkvPolMapTable* table = GetPolTable();
  if (!table) return;
  FName = table->MakeUniqueName();
  table->RowNamed(this, FName);
  DoChanged();
}

void TkvPolDBGItem::InvalidateMap3D() {
  if (FMap) FMap->Invalidate3D(true);
}

TkvPolOwnedSolidObject* TkvPolDBGItem::GetSolid() {
  if (!FSolid) {
    try {
      // The solid makes itself this row's solid.
      TkvPolOwnedSolidObject* solid = CreateSolid();
      // A solid that did not register itself with this row is attached here. If creation fails,
      // whatever was registered is freed and the field cleared, so the next call starts over.
      if (solid && FSolid != solid) solid->SetOwnerItem(this);
    } catch (const std::exception& e) {
      TkvGraphicObject::Free(std::exchange(FSolid, nullptr));
      throw Exception(ExceptionMessage(e));
    }
  }
  return FSolid;
}

TkvPolOwnedSolidObject* TkvPolDBGItem::CreateSolid() { return KvNewGraphic<TkvPolOwnedSolidObject>(this); }

TkvGraphicObject* TkvPolDBGItem::GetGraphic3D() {
  if (!FGraphic3D) FGraphic3D = CreateGraphic3D();
  return FGraphic3D;
}

double TkvPolDBGItem::GetArea() {
  TkvGraphicObject* graphic = GetGraphic();
  return graphic && graphic->HasPoints() ? graphic->GetPoints()->GetArea() : 0.0;
}

int TkvPolDBGItem::GetLabelTypeCode() const {
  throw Exception(QStringLiteral("Для класса ") + ClassNameOfType(typeid(*this)) +
                  QStringLiteral(" не указан идентификатор класса объекта"));
}

// The script has to be in the mesh before BuildSolid, which then describes the shape and builds it
// into that same mesh.
void TkvPolDBGItem::PrepareSolid(TkvPolSolidObject* solid, bool withScript) {
  if (!solid) return;
  if (withScript) solid->Mesh().CommandText = FBuild3DScript;
  BuildSolid(solid);
}

void TkvPolDBGItem::DescribeSolid(TkvPolSolidObject*, TkvPolSolidShape&) {
  throw Exception(QStringLiteral("Создание 3D графики не реализовано."));
}

void TkvPolDBGItem::BuildSolid(TkvPolSolidObject* solid) {
  TkvPolSolidShape shape;
  DescribeSolid(solid, shape);
  shape.Build(solid->Mesh());
}

// The level is the lowest Z of the outline; a row without points reports 0, which cannot be told
// from an outline lying at 0.
double TkvPolDBGItem::GetLevel() {
  TkvGraphicObject* graphic = GetGraphic();
  if (!graphic || !graphic->HasPoints() || graphic->GetPoints()->Count() == 0) return 0.0;
  TkvBounds bounds;
  graphic->GetPoints()->GetBounds(bounds);
  return bounds.Min.Z;
}

void TkvPolDBGItem::MovePoints(double dz) {
  TkvGraphicObject* graphic = GetGraphic();
  if (graphic && graphic->HasPoints()) graphic->GetPoints()->Offset(TPoint3(0, 0, dz));
}

// Shifts the whole outline, so differences in height within it survive: with Z from 3 to 5, level
// 10 moves it by 7 to 10 to 12.
void TkvPolDBGItem::SetLevel(double z) {
  const double level = GetLevel();
  if (z != level) MovePoints(z - level);
}

double TkvPolDBGItem::GetLevelAboveFloor() {
  CheckMap();
  return GetLevel() - FMap->GetCurrentLevel();
}

void TkvPolDBGItem::SetLevelAboveFloor(double dz) {
  CheckMap();
  const double floor = FMap->GetCurrentLevel();
  const double level = GetLevel();
  // With the floor at 3 and the outline at 3.5, a wanted height of 1 moves it by 1 + 3 - 3.5 =
  // 0.5, to 4.
  if (dz != level - floor) MovePoints(dz + floor - level);
}

// The scale applies to X and Y alone, while Z takes the row's offset. With scale 2 and offset 1
// the point (1, 2, 3) becomes (2, 4, 4). A count of zero leaves the outline empty, and a scale of
// zero or less counts as 1.
void TkvPolDBGItem::SetOutline(const TPoint3* vertices, size_t count, double scale) {
  TkvGraphicObject* graphic = GetGraphic();
  if (!graphic) return;
  if (scale <= 0) scale = 1.0;
  const double dz = FZOffset.IsNull() ? 0.0 : FZOffset.Value();
  auto fill = [&] {
    TkvPoints* points = graphic->GetPoints();
    points->BeginUpdate();
    try {
      points->Clear();
      // one buffer for the whole outline instead of one per doubling
      points->Reserve(int(count));
      // inside the bracket: an add's own bracket would only count up and down again
      for (const TPoint3* v = vertices; v != vertices + count; ++v)
        points->Add()->SetXYZ(v->X * scale, v->Y * scale, v->Z + dz);
    } catch (...) {
      // The update bracket must be closed on failure too, or the points would stay in update mode
      // after the exception.
      points->EndUpdate();
      throw;
    }
    points->EndUpdate();
  };
  if (IsLoading())
    fill();
  else
    // one capture fits the function's own storage: no allocation per outline
    InLoad([&fill] { fill(); });
}

// Adding a link twice has no effect beyond returning its existing position, so the owner and the
// target can each register it without checking first.
int TkvPolDBGItem::AddLink(TkvPolGeometryLink* link) {
  auto it = std::find(FLinks.begin(), FLinks.end(), link);
  if (it != FLinks.end()) return int(it - FLinks.begin());
  // an opening has two rooms, a room a few openings: one buffer serves most lists
  if (FLinks.capacity() == 0) FLinks.reserve(4);
  FLinks.push_back(link);
  return int(FLinks.size()) - 1;
}

// Also clears whichever end of the link refers to this row, so callers that need the old owner or
// target must save it beforehand.
void TkvPolDBGItem::RemoveLink(TkvPolGeometryLink* link) {
  if (!link || FLinks.empty() || (link->FOwner != this && link->FTarget != this)) return;
  auto it = std::find(FLinks.begin(), FLinks.end(), link);
  if (it == FLinks.end()) return;
  FLinks.erase(it);
  if (link->FOwner == this) link->FOwner = nullptr;
  if (link->FTarget == this) link->FTarget = nullptr;
  // Swapping with an empty list gives the buffer back, which clearing alone would not do.
  if (FLinks.empty()) TkvPolGeometryLinkList().swap(FLinks);
}

void TkvPolDBGItem::CheckLinks() {
  // The list is read afresh each step: a validation may take links out of it or free it.
  for (int i = GetLinkCount() - 1; i >= 0; --i) {
    if (i >= int(FLinks.size())) continue;
    FLinks[size_t(i)]->Validate();
  }
}

void TkvPolDBGItem::CollectVertexLinks(TkvPolDataCollector* collector, TkvPolVertexLinkTable* links) {
  TkvGraphicObject* graphic = CurrentGraphic();
  if (!collector || !graphic || !graphic->HasPoints()) return;
  // Outline points stay apart even where two objects meet: each object owns its own.
  TkvPolDuplicateSearchOff apart(collector);
  collector->AddOutlineVertices(this, graphic->GetPoints(), links);
}

// Returns the label only if it was placed by hand and so needs storing; the vertex ids are cleared
// first, so a label that follows its object keeps none from an earlier save.
TkvPolText* TkvPolDBGItem::CollectLabel(TkvPolDataCollector* collector) {
  auto* graphic = dynamic_cast<TkvPolGraphic2D*>(CurrentGraphic());
  // a label not made yet follows its object and has stored nothing
  TkvPolText* label = graphic ? graphic->CurrentLabel() : nullptr;
  if (!label) return nullptr;
  label->PosVertexID.clear();
  label->RotVertexID.clear();
  if (label->GetFollowsObject()) return nullptr;
  label->ObjectID = GetID();
  label->ObjectType = GetLabelTypeCode();
  // Without a collector the label still gets its object id and type, but no vertices.
  if (!collector) return label;
  if (TkvPolDBVertex* vertex = collector->FindOrAddVertexLocked(label->NeedPosition()->GetPoint()))
    label->PosVertexID = vertex->GetIDText();
  // The angle rides in the rotation vertex's z; an unturned label stores none.
  if (label->HasRotation() && label->GetRotation()->GetPoint().Z != 0)
    if (TkvPolDBVertex* vertex = collector->FindOrAddVertexLocked(label->GetRotation()->GetPoint()))
      label->RotVertexID = vertex->GetIDText();
  return label;
}

// The links are checked against the redrawn outline, since a changed shape may no longer meet its
// targets. During loading this waits, as the other rows may not have their outlines yet.
void TkvPolDBGItem::DoReadGraphic() {
  TkvDBGItem::DoReadGraphic();
  InvalidateMap3D();
  if (!IsLoading()) CheckLinks();
}

// ---------------------------------------------------------------- TkvPolVolume

void TkvPolVolume::SetHeight(double height) {
  if (height == FHeight) return;
  FHeight = height;
  // Without an outline the height bounds nothing drawn yet: a row being read or not yet in
  // a table only takes the change (the outline, when set, lays its graphic out).
  TkvGraphicObject* graphic = GetGraphic();
  // This branch skips RefreshGraphic, yet still lays the graphic out and reports the change. It
  // needs a graphic without points and a row that is loading or outside a table.
  if (graphic && (IsLoading() || !GetTable()) && !(graphic->HasPoints() && graphic->GetPoints()->Count() > 0)) {
    DoReadGraphic();
    DoChanged();
    return;
  }
  RefreshGraphic(true);
}

// The absolute value keeps the volume positive when the area or height is negative: -12 by 3 gives
// 36.
double TkvPolVolume::GetVolume() { return std::fabs(GetArea() * FHeight); }

void TkvPolVolume::DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) {
  shape.Kind = TkvPolSolidShape::skExtrude;
  shape.SetOutline(KvPolOutlineOf(this));
  shape.Height = FHeight;
  solid->SetColours(0xFFFFFF, 0xC0C0C0, 70);
}

void TkvPolVolume::ReadVolumeFields(TkvDataSet* dataSet, const QString& levelField) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  SetName(dataSet->GetString(QStringLiteral("name")));
  SetHeight(dataSet->GetDouble(QStringLiteral("height")));
  SetIntValue(dataSet->GetInt(QStringLiteral("i_id")));
  SetBuild3DScript(dataSet->GetStringDef(QStringLiteral("build3dscript"), QString()));
  // Stays null unless the table reads levels, and SetOutline takes null as no shift. The fields
  // must be read before the outlines are built, because the offset is added to each Z at that
  // point.
  kvDouble zOffset;
  // Old calculations stored the outline relative to the level.
  if (TkvPolMapTable* table = GetPolTable(); table && table->GetReadLevels())
    zOffset = dataSet->GetDoubleDef(levelField, kvDouble());
  SetZOffset(zOffset);
}

// ---------------------------------------------------------------- TkvPolGeometryLink

TkvPolGeometryLink::TkvPolGeometryLink(TkvPolDBGItem* owner) : FOwner(owner) {
  if (!owner)
    throw Exception(Format(QStringLiteral("Для объекта [%s] не указан владелец"), {ClassName()}));
  owner->AddLink(this);
}

// Unlinking comes first, while the owner is still known, so that the owner is told of the lost
// target before the link leaves its list.
TkvPolGeometryLink::~TkvPolGeometryLink() {
  Unlink();
  if (FOwner) FOwner->RemoveLink(this);
}

// Compares the two outlines, each as closed or open according to its graphic. A missing owner, the
// owner itself or a row without points gives prNone.
int TkvPolGeometryLink::GetRelation(TkvPolDBGItem* candidate) const {
  if (!candidate || !FOwner || candidate == FOwner) return prNone;
  TkvGraphicObject* mine = FOwner->GetGraphic();
  TkvGraphicObject* theirs = candidate->GetGraphic();
  if (!mine || !theirs || !mine->HasPoints() || !theirs->HasPoints()) return prNone;
  return mine->GetPoints()->CompareOutline(theirs->GetPoints(), mine->HasOption(goClosed), theirs->HasOption(goClosed));
}

// Two tests must pass: the relation is a vertex inside or a crossing, and this link's mask allows
// it. Setting other bits in the mask therefore has no effect here.
bool TkvPolGeometryLink::CanLink(TkvPolDBGItem* candidate) {
  if (!candidate || candidate == FOwner) return false;
  const int relation = GetRelation(candidate);
  return (relation == prVertexInside || relation == prCross) && (FAllowedRelations & KvPolRelationBit(relation));
}

// The old target is released even if the new one is refused, so a failed check leaves the link
// without a target; null simply unlinks. While the owner is loading, the check is skipped because
// outlines may still be missing.
void TkvPolGeometryLink::SetTarget(TkvPolDBGItem* target) {
  if (target == FTarget) return;
  Unlink();
  Link(target, !(FOwner && FOwner->IsLoading()));
}

// True means that the target changed. Null or the present target returns false and leaves the link
// as it was, but a target refused by the check has already cost the old one.
bool TkvPolGeometryLink::Link(TkvPolDBGItem* target, bool check) {
  if (!target || target == FTarget) return false;
  Unlink();
  if (check && !CanLink(target)) return false;
  FTarget = target;
  target->AddLink(this);
  Changed();
  AfterLink();
  if (FOwner) FOwner->LinkAdded(target);
  return true;
}

void TkvPolGeometryLink::Unlink() {
  // The old target is kept aside because its RemoveLink clears FTarget, and LinkRemoved still
  // needs it. BeforeUnlink runs with the target in place, AfterUnlink without it.
  TkvPolDBGItem* old = FTarget;
  if (!old) return;
  BeforeUnlink();
  old->RemoveLink(this);
  if (FOwner) FOwner->LinkRemoved(old);
  FTarget = nullptr;
  AfterUnlink();
  Changed();
}

void TkvPolGeometryLink::Validate() {
  if (FTarget && !CanLink(FTarget)) Unlink();
}

// Links only when exactly one row fits: a second fitting row makes the choice ambiguous and ends
// the search with the present target kept. Excluded rows and the owner do not count.
bool TkvPolGeometryLink::AutoLinkIn(TkvTable* table, const std::vector<TkvPolDBGItem*>* exclude) {
  if (!table) return false;
  TkvPolDBGItem* found = nullptr;
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* row = dynamic_cast<TkvPolDBGItem*>(table->GetItem(i));
    if (!row || row == FOwner) continue;
    if (exclude && std::find(exclude->begin(), exclude->end(), row) != exclude->end()) continue;
    if (!CanLink(row)) continue;
    if (found) return false;
    found = row;
  }
  if (!found || found == FTarget) return false;
  // The candidate passed CanLink in the loop, so the outlines need not be compared again.
  return Link(found, false);
}

void TkvPolGeometryLink::Changed() {
  if (!FOwner) return;
  FOwner->Changed();
  FOwner->InvalidateMap3D();
}

// ---------------------------------------------------------------- TkvPolGraphic3D

TkvPolGraphic3D::TkvPolGraphic3D(TkvPolDBGItem* ownerItem) : FOwnerItem(ownerItem) {
  if (!ownerItem) throw Exception(QStringLiteral("Для графического объекта не указан владелец."));
}

TkvPolGraphic3D::~TkvPolGraphic3D() { EnsureDestroyed(); }

void TkvPolGraphic3D::BeforeDestruction() {
  // The row's pointer is cleared only if it still refers to this symbol; the row may have let go
  // of it already or hold another one.
  if (FOwnerItem && FOwnerItem->FGraphic3D == this) FOwnerItem->FGraphic3D = nullptr;
  FOwnerItem = nullptr;
  TkvGraphicObject::BeforeDestruction();
}

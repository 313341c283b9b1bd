/*
 * Derives each floor's Z range from the levels in its table and uses it to tell which floor a
 * graphic belongs to. A floor reaches from its own level up to the next one, while the lowest is
 * open below and the highest open above. A changed level only marks the ranges dirty; the next
 * request for a bound makes the table sort its floors and set all ranges in one pass. Floors also
 * hold links to images, kept on both sides, and lists of other floors drawn along with them, and a
 * floor leaves all of these before it goes away.
 */
#include "models/field/drawing/kv_polfloors.h"

#include "core/kv_classfactory.h"
#include "core/kv_convert.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "graphics/engine/kv_graphicobject.h"
#include "models/field/primitives/kv_polconsts.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"
#include "platform/sysutils.h"

#include <algorithm>

namespace {

const QString fieldID = QStringLiteral("id");
const QString fieldLevel = QStringLiteral("level");
const QString fieldName = QStringLiteral("name");
const QString fieldOriginVertex = QStringLiteral("id_origin_vertex");
const QString fieldRoomHeight = QStringLiteral("def_room_height");
const QString fieldEmbrasureZ = QStringLiteral("def_embrasure_z");
const QString fieldEmbrasureHeight = QStringLiteral("def_embrasure_height");
const QString fieldPlotLevel = QStringLiteral("def_plot_level");

// Removes the first match only, which is enough because the Add methods refuse duplicates. The
// result lets RemoveImage stop when there was no link to undo.
template <class T>
bool EraseValue(std::vector<T*>& list, const T* value) {
  const auto it = std::find(list.begin(), list.end(), value);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- TkvPolLastEditData

void TkvPolLastEditData::SetFloor(TkvPolLayer* floor) {
  // Setting the same floor again must not reload the defaults, or values changed since the last
  // switch would be lost.
  if (floor == FFloor) return;
  FFloor = floor;
  if (floor)
    Values = floor->Defaults;
  else
    Values.Reset();
}

// ---------------------------------------------------------------- TkvPolLayer

TkvPolLayer::TkvPolLayer(TCollection* collection) : TkvDBItem(nullptr) {
  SetState(isAutoID, true);
  // Joined only now, so that the table sees a whole floor.
  SetCollection(collection);
}

// Covers a floor destroyed without DoDeleting; after DoDeleting the floor's own lists are already
// empty.
TkvPolLayer::~TkvPolLayer() { LeaveOthers(); }

// A floor named while outside a table reports its name here, since SetName had no table to tell.
void TkvPolLayer::TableChanged() {
  TkvDBItem::TableChanged();
  if (TkvPolMapTable* table = GetPolTable()) table->RowNamed(this, FName);
}

void TkvPolLayer::SetName(const QString& name) {
  if (name == FName) return;
  FName = name;
  if (TkvPolMapTable* table = GetPolTable()) table->RowNamed(this, FName);
  Changed();
}

QString TkvPolLayer::GetDisplayName() const {
  // The getters may have to bring dirty ranges up to date first, so they are not const.
  auto* self = const_cast<TkvPolLayer*>(this);
  const double lower = self->GetLowerZ();
  const double upper = self->GetUpperZ();
  const QString lowerText = lower <= -kvPolFloorUnbounded ? QStringLiteral("-∞") : FloatToText(lower);
  const QString upperText = upper >= kvPolFloorUnbounded ? QStringLiteral("+∞") : FloatToText(upper);
  return QStringLiteral("%1 (Уровень Z=%2 Диапазон Z: от %3 до %4)")
      .arg(FName, FloatToText(FLevel), lowerText, upperText);
}

void TkvPolLayer::SetLevel(double z) {
  if (z == FLevel) return;
  FLevel = z;
  // A level also bounds the floor below, so the whole table is marked. With floors at 0, 3 and 6,
  // moving the middle one to 4 changes the upper bound of the lowest as well.
  if (auto* table = dynamic_cast<TkvPolLayerTable*>(GetPolTable()))
    table->MarkRangesDirty();
  else
    FRangeDirty = true;
  Changed();
}

// The table computes all ranges together, since one floor's upper bound is another's level. During
// that pass the table's UpdateRanges returns at once, and a getter called then gives the bound
// held so far.
void TkvPolLayer::UpdateRanges() {
  if (auto* table = dynamic_cast<TkvPolLayerTable*>(GetPolTable())) table->UpdateRanges();
  // Outside a floor table, or while the table is busy with its ranges, the floor stands alone.
  if (FRangeDirty && !GetPolTable()) {
    bool changed = false;
    SetRange(-kvPolFloorUnbounded, kvPolFloorUnbounded, changed);
  }
}

double TkvPolLayer::GetLowerZ() {
  if (FRangeDirty) UpdateRanges();
  return FLowerZ;
}

double TkvPolLayer::GetUpperZ() {
  if (FRangeDirty) UpdateRanges();
  return FUpperZ;
}

// Sets changed but never clears it, so one flag can collect the outcome over a whole table. The
// dirty mark goes even when the bounds turn out the same.
void TkvPolLayer::SetRange(double lower, double upper, bool& changed) {
  FRangeDirty = false;
  if (lower == FLowerZ && upper == FUpperZ) return;
  FLowerZ = lower;
  FUpperZ = upper;
  changed = true;
}

bool TkvPolLayer::Contains(const TkvBounds& bounds, bool withDrawnFloors) {
  const double lower = GetLowerZ();
  const double upper = GetUpperZ();
  const double zmin = bounds.Min.Z;
  const double zmax = bounds.Max.Z;
  // A flat graphic belongs to one side of a boundary: for a floor from 3 to 6, z = 3 is inside and
  // z = 6 is not. A body with height must overlap the range, so one from 0 to 3 only touches this
  // floor and is outside, while one from 2 to 4 counts for this floor and the one below.
  const bool inside = zmin != zmax ? upper > zmin && lower < zmax : lower <= zmin && upper > zmin;
  if (inside || !withDrawnFloors) return inside;
  // The drawn floors are asked without their own drawn floors; two floors that draw each other
  // would otherwise recurse without end.
  return std::any_of(FDrawnFloors.begin(), FDrawnFloors.end(),
                     [&](TkvPolLayer* floor) { return floor->Contains(bounds, false); });
}

bool TkvPolLayer::ContainsGraphic(TkvGraphicObject* graphic, bool withDrawnFloors) {
  if (!graphic) return false;
  return Contains(graphic->GetBounds(), withDrawnFloors);
}

void TkvPolLayer::AddDrawnFloor(TkvPolLayer* floor) {
  if (floor && floor != this && !HasDrawnFloor(floor)) FDrawnFloors.push_back(floor);
}

void TkvPolLayer::RemoveDrawnFloor(TkvPolLayer* floor) { EraseValue(FDrawnFloors, floor); }

bool TkvPolLayer::HasDrawnFloor(const TkvPolLayer* floor) const {
  return std::find(FDrawnFloors.begin(), FDrawnFloors.end(), floor) != FDrawnFloors.end();
}

void TkvPolLayer::AddImage(TkvDBItem* image) {
  if (!image || std::find(FImages.begin(), FImages.end(), image) != FImages.end()) return;
  // Checked before either list is changed, so a failed check cannot leave a link on one side only.
  auto* underlay = CheckObjectClass<TkvPolImage>(image);
  FImages.push_back(underlay);
  underlay->FFloors.push_back(this);
  if (TkvPolMap* map = GetMap()) map->Invalidate();
}

// Undoes both halves of the link made by AddImage. The map is redrawn only when there was a link.
void TkvPolLayer::RemoveImage(TkvPolImage* image) {
  if (!image || !EraseValue(FImages, image)) return;
  EraseValue(image->FFloors, static_cast<const TkvPolLayer*>(this));
  if (TkvPolMap* map = GetMap()) map->Invalidate();
}

bool TkvPolLayer::HasImage(const TkvPolImage* image) const {
  return std::find(FImages.begin(), FImages.end(), image) != FImages.end();
}

TkvPolMapTable* TkvPolLayer::GetPolTable() const { return dynamic_cast<TkvPolMapTable*>(GetTable()); }

TkvPolMap* TkvPolLayer::GetMap() const {
  TkvPolMapTable* table = GetPolTable();
  return table ? table->GetPolMap() : nullptr;
}

// A new floor starts where the previous one's default room height ends: a level of 3 and a height
// of 2.8 give 5.8. A null height gives the previous level itself, and the first floor keeps its
// own.
void TkvPolLayer::InitNew() {
  TkvDBItem::InitNew();
  TkvPolMapTable* table = GetPolTable();
  if (!table) return;
  FName = table->MakeUniqueName();
  table->RowNamed(this, FName);
  const int index = Index();
  if (index > 0)
    if (auto* previous = dynamic_cast<TkvPolLayer*>(table->GetItem(index - 1))) {
      const kvDouble& height = previous->Defaults.DefRoomHeight;
      FLevel = previous->FLevel + (height.IsNull() ? 0.0 : height.Value());
    }
}

// Values go straight into the fields, without the Changed call the setters make, so the table has
// to be told of the name and the dirty ranges here.
void TkvPolLayer::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(fieldID));
  const kvDouble level = dataSet->GetDoubleDef(fieldLevel, kvDouble());
  FLevel = level.IsNull() ? 0.0 : level.Value();
  FName = dataSet->GetString(fieldName);
  if (TkvPolMapTable* table = GetPolTable()) table->RowNamed(this, FName);
  // Rows written before a column existed take its default.
  const TkvPolGeometryValues standard;
  Defaults.DefRoomHeight = dataSet->GetDoubleDef(fieldRoomHeight, standard.DefRoomHeight);
  Defaults.DefEmbrasureZ = dataSet->GetDoubleDef(fieldEmbrasureZ, standard.DefEmbrasureZ);
  Defaults.DefEmbrasureHeight = dataSet->GetDoubleDef(fieldEmbrasureHeight, standard.DefEmbrasureHeight);
  Defaults.DefPlotLevel = dataSet->GetDoubleDef(fieldPlotLevel, standard.DefPlotLevel);
  if (auto* table = dynamic_cast<TkvPolLayerTable*>(GetPolTable()))
    table->MarkRangesDirty();
  else
    FRangeDirty = true;
}

// The Z range is not stored, as it follows from the levels and is worked out again after loading.
void TkvPolLayer::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(fieldID, GetID());
  fields->SetDouble(fieldLevel, kvDouble(FLevel));
  fields->SetText(fieldName, FName);
  fields->SetUUID(fieldOriginVertex, QString());
  fields->SetDouble(fieldRoomHeight, Defaults.DefRoomHeight);
  fields->SetDouble(fieldEmbrasureZ, Defaults.DefEmbrasureZ);
  fields->SetDouble(fieldEmbrasureHeight, Defaults.DefEmbrasureHeight);
  fields->SetDouble(fieldPlotLevel, Defaults.DefPlotLevel);
}

void TkvPolLayer::DoDeleting() {
  TkvDBItem::DoDeleting();
  LeaveOthers();
}

// The other floors are reached through the table, so this has to run while the floor still belongs
// to it for their lists to be cleared. RemoveImage shortens FImages on each pass, which is why the
// loop takes the last image until none is left.
void TkvPolLayer::LeaveOthers() {
  while (!FImages.empty()) RemoveImage(FImages.back());
  // The floor filter, the floor editor and the legend read these lists.
  if (TkvPolMapTable* table = GetPolTable())
    for (int i = 0; i < table->GetCount(); ++i)
      if (auto* floor = dynamic_cast<TkvPolLayer*>(table->GetItem(i))) floor->RemoveDrawnFloor(this);
  FDrawnFloors.clear();
}

// ---------------------------------------------------------------- TkvPolLayerTable

TkvPolLayerTable::TkvPolLayerTable(IkvPolMapHost* map, const QString& schema)
    : TkvPolMapTable(map, &kvMakeDBItem<TkvPolLayer>) {
  SetUniqueNameBase(kvPolFloorNameBase);
  TTableSQL* sql = GetSQL();
  sql->SetSelect(ReplaceSQLVariable(QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_layer_group;"),
                                    sqlvSchemeName, schema));
  // Insert and update share this statement, so the database function has to tell a new row from an
  // existing one.
  const QString write = ReplaceSQLVariable(QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_layer_group_iu($VALUES$);"),
                                           sqlvSchemeName, schema);
  sql->SetInsert(write);
  sql->SetUpdate(write);
}

TkvPolLayer* TkvPolLayerTable::GetFloor(int index) const { return dynamic_cast<TkvPolLayer*>(GetItem(index)); }

TkvPolLayer* TkvPolLayerTable::CurrentFloor() const { return dynamic_cast<TkvPolLayer*>(Current()); }

void TkvPolLayerTable::MarkRangesDirty() {
  for (int i = 0; i < GetCount(); ++i)
    if (TkvPolLayer* floor = GetFloor(i)) floor->MarkRangeDirty();
}

void TkvPolLayerTable::UpdateRanges() {
  // Sorting and the notice below can lead back here through the getters; the flag ends such a
  // nested call at once.
  if (GetCount() == 0 || FUpdatingRanges) return;
  FUpdatingRanges = true;
  try {
    // One pair out of order is enough to sort the whole table, and a table already in order is not
    // sorted again.
    for (int i = 1; i < GetCount(); ++i)
      if (GetFloor(i)->GetLevel() < GetFloor(i - 1)->GetLevel()) {
        Sort();
        break;
      }
    bool changed = false;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
      TkvPolLayer* floor = GetFloor(i);
      const double lower = i == 0 ? -kvPolFloorUnbounded : floor->GetLevel();
      // Levels 0, 3 and 6 give the ranges below 3, 3 to 6, and from 6 up. Of two floors at the
      // same level the first gets an empty range, so flat graphics at that level fall to the
      // second.
      const double upper = i + 1 < count ? GetFloor(i + 1)->GetLevel() : kvPolFloorUnbounded;
      floor->SetRange(lower, upper, changed);
    }
    // Cleared before the notice, so that whoever handles it can ask for ranges. A nested call with
    // unchanged levels sets no new bounds and sends no further notice.
    FUpdatingRanges = false;
    if (changed) ListChanged();
  } catch (...) {
    FUpdatingRanges = false;
    throw;
  }
}

// Updating first puts the floors in level order, so the lowest match wins: with floors at 0 and 3,
// a body from 2 to 4 belongs to the one at 0. With drawn floors included, a lower floor that draws
// the right one is also found first. Gives null when no floor matches.
TkvPolLayer* TkvPolLayerTable::FindFloorOf(TkvGraphicObject* graphic, bool withDrawnFloors) {
  if (GetCount() == 0) return nullptr;
  UpdateRanges();
  for (int i = 0; i < GetCount(); ++i)
    if (TkvPolLayer* floor = GetFloor(i); floor && floor->ContainsGraphic(graphic, withDrawnFloors)) return floor;
  return nullptr;
}

// Only marks the ranges, so adding many floors does not sort the table each time.
void TkvPolLayerTable::DoAdded(TkvDBItem* item) {
  TkvPolMapTable::DoAdded(item);
  MarkRangesDirty();
}

// Nothing marks the remaining floors dirty after a deletion, so their getters would go on giving
// old bounds. With floors at 0, 3 and 6, removing the middle one must extend the lowest up to 6
// here.
void TkvPolLayerTable::AfterDelete() {
  TkvPolMapTable::AfterDelete();
  UpdateRanges();
}

void TkvPolLayerTable::AfterLoad() {
  TkvPolMapTable::AfterLoad();
  UpdateRanges();
}

void TkvPolLayerTable::CurrentChanged() {
  TkvPolMapTable::CurrentChanged();
  TkvPolMap* map = GetPolMap();
  if (!map) return;
  // Both steps fall within one map update. EndUpdate is called on the error path too, since each
  // BeginUpdate needs its match.
  map->BeginUpdate();
  try {
    map->DeselectAll();
    map->Invalidate();
  } catch (...) {
    map->EndUpdate();
    throw;
  }
  map->EndUpdate();
}

// Orders by level from the lowest up, as UpdateRanges needs. On equal levels result keeps the
// value the caller gave it.
void TkvPolLayerTable::CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) {
  auto* first = dynamic_cast<TkvPolLayer*>(a);
  auto* second = dynamic_cast<TkvPolLayer*>(b);
  if (!first || !second) return TkvPolMapTable::CompareItems(a, b, result);
  if (first->GetLevel() > second->GetLevel())
    result = 1;
  else if (first->GetLevel() < second->GetLevel())
    result = -1;
}

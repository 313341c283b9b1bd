/*
 * Keeps the job positions of a calculation in memory, each with its own table of entries that tie
 * it to objects on the plan. Loading reads the positions first and then hands each entry row to
 * its position; saving settles the ids and joins the statements into one text. Entries hold an
 * object id and resolve it through the positions table's map on demand, so that table is a client
 * of the map and drops cached pointers or whole entries as objects go. The map must be set before
 * loading, and saving any positions needs CalcID.
 */
#include "models/industrial/kv_indpositions.h"

#include <cmath>

#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "core/kv_errorlist.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "models/industrial/kv_indcolumns.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"

namespace kv_indpositions_impl {

// Reading and writing share these names, so changing one affects both the loaded columns and the
// statement parameters.
const QString ColData = QStringLiteral("data");
const QString ColName = QStringLiteral("name");
const QString ColProbability = QStringLiteral("probability");
const QString ColShiftsPerYear = QStringLiteral("shifts_per_year");
const QString ColShiftHours = QStringLiteral("shift_hours");
const QString ColIDPosition = QStringLiteral("id_position");
const QString ColMinutesPerYear = QStringLiteral("minutes_per_year");
const QString ColMinutesPerShift = QStringLiteral("minutes_per_shift");

// Shift minutes come from hours × 60, which is rarely exact in binary.
constexpr double MinutesTolerance = 1e-6;

// Zero and up, required.
void SetNotNegative(kvDouble& value) {
  TDoubleLimits* limits = value.GetLimits(true);
  limits->SetLower(0);
  limits->LowerInclusive = true;
}

// A missing column reads as null too.
kvDouble ReadDouble(TkvDataSet* dataSet, const QString& name) { return dataSet->GetDoubleDef(name, kvDouble()); }

}  // namespace kv_indpositions_impl

namespace kvipos = kv_indpositions_impl;

// ---------------------------------------------------------------- one entry

T_kv_PositionObject::T_kv_PositionObject(TCollection* collection) : TkvDBItem(collection) {
  // With isAutoID set, GetID gives an entry without an id a new one; SettleForSave relies on this.
  SetState(isAutoID, true);
  kvipos::SetNotNegative(MinutesPerYear);
  kvipos::SetNotNegative(MinutesPerShift);
}

// An entry whose object cannot be resolved shows kvsNoData here, while GetName gives an empty
// string in the same case.
QString T_kv_PositionObject::GetDisplayName() const {
  T_kv_IndastrialObject* object = GetObject();
  return object ? object->GetName() : kvsNoData;
}

QString T_kv_PositionObject::GetName() const {
  T_kv_IndastrialObject* object = GetObject();
  return object ? object->GetName() : QString();
}

// Climbs from the entry to its table, to the position owning that table, and on to the positions
// table. The result is null as soon as one link is absent, for example for an entry created
// without a collection, so callers must test it.
T_kv_PositionsTable* T_kv_PositionObject::PositionsTable() const {
  auto* table = dynamic_cast<T_kv_PositionObjectsTable*>(GetTable());
  return table && table->Position() ? table->Position()->PositionsTable() : nullptr;
}

// Only a successful lookup is cached. While the map is unset or lacks the id, each call searches
// again, so an entry loaded early resolves once the object is there. A cached pointer is not
// rechecked, which is why MapNotify has to clear it before the object is freed.
T_kv_IndastrialObject* T_kv_PositionObject::GetObject() const {
  if (FObject || FObjectID.isEmpty()) return FObject;
  T_kv_PositionsTable* positions = PositionsTable();
  if (positions && positions->Map()) FObject = positions->Map()->FindObjectByID(FObjectID);
  return FObject;
}

// The id is stored beside the pointer so that the entry can still name its object after
// ForgetObject has cleared the cache.
void T_kv_PositionObject::SetObject(T_kv_IndastrialObject* object) {
  if (object == FObject) return;
  FObject = object;
  FObjectID = object ? object->GetID() : QString();
  DoChanged();
}

// The cached object belongs to the old id, so it is dropped and the next GetObject looks up the
// new one. Unlike SetObject, this sends no change signal.
void T_kv_PositionObject::SetObjectID(const QString& id) {
  if (id == FObjectID) return;
  FObjectID = id;
  FObject = nullptr;
}

// The cached object's current id wins over the stored text. No map lookup happens here, so an
// unresolved entry still reports its id.
QString T_kv_PositionObject::GetObjectID() const { return FObject ? FObject->GetID() : FObjectID; }

QString T_kv_PositionObject::GetObjectCode() const {
  T_kv_IndastrialObject* object = GetObject();
  return object ? object->GetCode() : QString();
}

// An unresolved object counts as not being a reservoir.
bool T_kv_PositionObject::IsReservoir() const {
  T_kv_IndastrialObject* object = GetObject();
  return object && object->GetTypeCode() == kvIndReservoir;
}

// PositionID is written as it stands, so it must be settled beforehand. The object id is written
// even if the object is not on the map; leaving out such entries is SaveText's job.
void T_kv_PositionObject::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(sqlFieldOperIDUser, iasql::CheckedID(KvCurrentUserId()));
  fields->SetUUID(sqlFieldID, iasql::CheckedID(GetID()));
  fields->SetUUID(sqlFieldIDObject, iasql::CheckedID(GetObjectID()));
  fields->SetUUID(kvipos::ColIDPosition, iasql::CheckedID(PositionID));
  fields->SetDouble(kvipos::ColMinutesPerShift, MinutesPerShift);
  fields->SetDouble(kvipos::ColMinutesPerYear, MinutesPerYear);
}

// Stores just the object's id; the map is first searched when GetObject is called.
void T_kv_PositionObject::ReadFields(TkvDataSet* dataSet) {
  PositionID = dataSet->GetString(kvipos::ColIDPosition);
  SetObjectID(dataSet->GetString(sqlFieldIDObject));
  SetID(dataSet->GetString(sqlFieldID));
  MinutesPerYear = kvipos::ReadDouble(dataSet, kvipos::ColMinutesPerYear);
  MinutesPerShift = kvipos::ReadDouble(dataSet, kvipos::ColMinutesPerShift);
}

// ---------------------------------------------------------------- a position's entries

T_kv_PositionObjectsTable::T_kv_PositionObjectsTable(T_kv_Position* position)
    : TkvTable(nullptr, DefaultOptions | (1u << toVirtual), &kvMakeDBItem<T_kv_PositionObject>),
      FPosition(position) {}

// Null when the position is outside a positions table or that table has no map.
T_kv_IndastrialMap* T_kv_PositionObjectsTable::GetMap() const {
  T_kv_PositionsTable* positions = FPosition ? FPosition->PositionsTable() : nullptr;
  return positions ? positions->Map() : nullptr;
}

// Linear search that returns the first match. An empty id matches an entry that has no object.
T_kv_PositionObject* T_kv_PositionObjectsTable::FindByObjectID(const QString& id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetItem(i)->GetObjectID() == id) return GetItem(i);
  return nullptr;
}

// Keeps one entry per object: an existing entry with the same id is returned unchanged, and a new
// one is added only when none is found. A null object adds nothing and gives null.
T_kv_PositionObject* T_kv_PositionObjectsTable::FindOrAddByObject(T_kv_IndastrialObject* object) {
  if (!object) return nullptr;
  if (T_kv_PositionObject* found = FindByObjectID(object->GetID())) return found;
  auto* entry = static_cast<T_kv_PositionObject*>(AddItem(false, nullptr));
  entry->SetObject(object);
  return entry;
}

// ---------------------------------------------------------------- a position

T_kv_Position::T_kv_Position(TCollection* collection)
    : TkvDBItem(collection), FObjects(std::make_unique<T_kv_PositionObjectsTable>(this)) {
  // C++ runs no hook of its own after a constructor, so this is called by hand. The entries table
  // has only stored the pointer to this position, which is still being built.
  FObjects->AfterConstruction();
  kvipos::SetNotNegative(ShiftsPerYear);
  kvipos::SetNotNegative(ShiftHours);
}

T_kv_Position::~T_kv_Position() = default;

T_kv_PositionsTable* T_kv_Position::PositionsTable() const { return dynamic_cast<T_kv_PositionsTable*>(GetTable()); }

// The id is not copied either, so the target stays a row of its own. The source is read without a
// null test, so CheckObjectClass has to yield a usable position.
void T_kv_Position::DoAssign(TkvDBItem* source) {
  auto* other = CheckObjectClass<T_kv_Position>(source);
  Name = other->Name;
  Data = other->Data;
  ShiftHours = other->ShiftHours;
  ShiftsPerYear = other->ShiftsPerYear;
  DoChanged();
}

void T_kv_Position::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Data = dataSet->GetStringDef(kvipos::ColData, QString());
  Name = dataSet->GetStringDef(kvipos::ColName, QString());
  Probability = kvipos::ReadDouble(dataSet, kvipos::ColProbability);
  ShiftsPerYear = kvipos::ReadDouble(dataSet, kvipos::ColShiftsPerYear);
  ShiftHours = kvipos::ReadDouble(dataSet, kvipos::ColShiftHours);
}

// The constructor does not set isAutoID for positions, so an empty id is filled explicitly before
// it is written. The calculation id comes from the caller, as a position does not store it.
void T_kv_Position::FillFields(TkvDBFields* fields, const QString& calcID) {
  if (GetID().isEmpty()) SetID(NewGUIDText());
  fields->SetUUID(sqlFieldOperIDUser, iasql::CheckedID(KvCurrentUserId()));
  fields->SetUUID(sqlFieldID, iasql::CheckedID(GetID()));
  fields->SetUUID(sqlFieldIDCalc, iasql::CheckedID(calcID));
  fields->SetText(kvipos::ColName, Name);
  fields->SetText(kvipos::ColData, Data);
  fields->SetDouble(kvipos::ColShiftHours, ShiftHours);
  fields->SetDouble(kvipos::ColShiftsPerYear, ShiftsPerYear);
  fields->SetDouble(kvipos::ColProbability, Probability);
}

// ---------------------------------------------------------------- the positions

T_kv_PositionsTable::T_kv_PositionsTable(QObject* owner)
    : TkvCalculationTable(owner, DefaultOptions, &kvMakeDBItem<T_kv_Position>) {}

// Unregisters from the map, which would otherwise keep a pointer to a destroyed client.
T_kv_PositionsTable::~T_kv_PositionsTable() { DetachMap(); }

// Leaves the old map before joining the new one, so the table is registered with one map at a
// time. Setting the same map again does nothing, which avoids a second registration.
void T_kv_PositionsTable::SetMap(T_kv_IndastrialMap* map) {
  if (map == FMap) return;
  if (FMap) FMap->RemoveClient(this);
  FMap = map;
  if (map) map->AddClient(this);
}

// Only stores the pointer and leaves the client registration alone, unlike the overload above. A
// map of another class is stored as null.
void T_kv_PositionsTable::SetMap(TkvMap* map) { FMap = dynamic_cast<T_kv_IndastrialMap*>(map); }

// Handles two events differently: a destroyed object only loses its cached pointers, while an
// object removed from the plan takes its entries with it. Objects of other classes are ignored.
void T_kv_PositionsTable::MapNotify(TkvGraphicObject* object, int kind) {
  auto* removed = dynamic_cast<T_kv_IndastrialObject*>(object);
  if (!removed) return;
  if (kind == gnDestroying) {
    // no entry may keep a freed object
    for (int i = 0; i < GetCount(); ++i)
      for (int j = 0; j < GetItem(i)->Objects()->GetCount(); ++j)
        if (GetItem(i)->Objects()->GetItem(j)->GetObject() == removed) GetItem(i)->Objects()->GetItem(j)->ForgetObject();
    return;
  }
  if (kind != gnChildRemoved) return;
  // The id is read once, before entries are deleted. Matching by id also finds entries that never
  // resolved their object.
  const QString id = removed->GetID();
  for (int i = 0; i < GetCount(); ++i) {
    // The search restarts after each deletion, so duplicate entries for one object go too and no
    // index is left pointing past a removed row.
    T_kv_PositionObjectsTable* entries = GetItem(i)->Objects();
    while (T_kv_PositionObject* entry = entries->FindByObjectID(id)) entries->DeleteItem(entry, false);
  }
}

// A missing map is an error, but an empty CalcID or a null query just returns and leaves the
// present rows as they are. Positions have to be loaded before their entries, because
// LoadPositionObjects finds each owner by id.
void T_kv_PositionsTable::LoadFromQuery(TkvQuery* query) {
  if (!FMap) throw Exception(iasPositionsNoMap);
  if (CalcID.isEmpty() || !query) return;
  query->SQL().clear();
  query->SQL() << iasql::FillID(iasql::PositionsS, CalcID);
  TkvTable::LoadFromQuery(query);
  LoadPositionObjects(query);
}

void T_kv_PositionsTable::LoadPositionObjects(TkvQuery* query) {
  query->SQL().clear();
  query->SQL() << iasql::FillID(iasql::PositionObjectsS, CalcID);
  query->Open();
  if (!query->Active()) return;
  while (!query->Eof()) {
    // One result set holds the entries of the whole calculation, so each row is routed by its
    // id_position. A row whose position was not loaded is skipped.
    if (auto* position = static_cast<T_kv_Position*>(FindByID(query->GetString(kvipos::ColIDPosition))))
      position->Objects()->AddItem(false, nullptr)->LoadFromDataSet(query);
    query->Next();
  }
}

// Positions get their ids before their entries are visited, since each entry takes over the id of
// its position. The discarded GetID call matters: it makes the entry's id as a side effect.
void T_kv_PositionsTable::SettleForSave() {
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_Position* position = GetItem(i);
    if (position->GetID().isEmpty()) position->SetID(NewGUIDText());
    T_kv_PositionObjectsTable* entries = position->Objects();
    for (int j = 0; j < entries->GetCount(); ++j) {
      T_kv_PositionObject* entry = entries->GetItem(j);
      (void)entry->GetID();
      KvIndSettle(entry->PositionID, position->GetID());
    }
  }
}

// Puts each position's statement ahead of those of its entries, so the row an entry refers to
// comes first. With two positions of two resolved entries each, the text has six statements:
// position, entry, entry, then the same again. Entries whose object is not on the map are left
// out, and without a map that means all of them.
QString T_kv_PositionsTable::SaveText() {
  if (GetCount() == 0) return QString();
  if (CalcID.isEmpty()) throw Exception(iasNoCalcID);
  SettleForSave();
  QStringList lines;
  TkvDBFields fields;
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_Position* position = GetItem(i);
    fields.Clear();
    position->FillFields(&fields, CalcID);
    lines << iasql::FillValues(iasql::PositionsIU, &fields);
    T_kv_PositionObjectsTable* entries = position->Objects();
    for (int j = 0; j < entries->GetCount(); ++j) {
      T_kv_PositionObject* entry = entries->GetItem(j);
      // looked up afresh without touching the row's cached object, which the editor reads
      if (!FMap || !FMap->FindObjectByID(entry->GetObjectID())) continue;
      // The same field set is reused for both kinds of row, so it is cleared to keep values of the
      // previous row out of the next statement.
      fields.Clear();
      entry->WriteFields(&fields);
      lines << iasql::FillValues(iasql::PositionObjectsIU, &fields);
    }
  }
  return lines.join(QLatin1Char('\n'));
}

void T_kv_PositionsTable::SavePositions() {
  const QString text = SaveText();
  if (text.isEmpty()) return;
  TkvQuery query(nullptr, GetConnection());
  query.SQL() << text;
  query.Open();
}

// A position without entries gets only the first message, because the loop moves on before
// comparing minutes.
void T_kv_PositionsTable::CheckPositions(TkvErrorList* errors) {
  if (!errors) return;
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_Position* position = GetItem(i);
    T_kv_PositionObjectsTable* entries = position->Objects();
    const QString section = iasPositionSection + position->Name;
    if (entries->GetCount() == 0) {
      errors->AddObjectMessage(4, position, iasPositionNoObjects, errors->OnGoTo(), section);
      continue;
    }
    double minutes = 0;
    for (int j = 0; j < entries->GetCount(); ++j)
      if (!entries->GetItem(j)->MinutesPerShift.IsNull()) minutes += entries->GetItem(j)->MinutesPerShift.Value();
    // Null counts as zero on both sides. A shift of 8 hours gives 480 minutes: entries of 300 and
    // 180 match it, while 300 and 120 make 420 and are reported. A null shift with only null
    // minutes compares 0 with 0 and passes.
    const double shift = position->ShiftHours.IsNull() ? 0.0 : position->ShiftHours.Value() * 60;
    if (std::abs(minutes - shift) > kvipos::MinutesTolerance)
      errors->AddObjectMessage(4, position, iasPositionShiftMismatch, errors->OnGoTo(), section);
  }
}

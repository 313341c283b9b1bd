/*
 * Keeps, for one building, a row for each plan object that touches or lies in its outline, and
 * writes the rows that differ from what is stored. Plan notices enter through ObjectNotify, which
 * re-examines the sender alone or, after a load, the objects near the building; both ways end in
 * UpdateInclude, which adds or drops the row. Added and dropped rows are reported to the plan
 * through Hold, so that later notices still reach the building for them. SetBuilding has to come
 * first, since without a building nothing is measured or saved. MarkUnchanged belongs after a
 * successful save.
 */
#include "models/industrial/kv_indinclusions.h"

#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_points.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indstatements.h"

namespace kv_indinclusions_impl {

// Shapes lie within the boxes of their vertices, so boxes apart in xy put the shapes a
// positive distance apart and spare the exact measurement, which a plan's load would
// otherwise run for every building against every object.
bool BoxesApart(T_kv_IndastrialObject* a, T_kv_IndastrialObject* b) {
  TkvBounds boxA, boxB;
  // An object without vertices has no box, so it counts as not apart and goes on to the exact
  // measurement.
  if (!a->GetVertexBox(boxA) || !b->GetVertexBox(boxB)) return false;
  // The comparisons are strict: boxes ending at X = 10 and starting at X = 10 are not apart, so
  // touching shapes still get measured.
  return boxA.Max.X < boxB.Min.X || boxB.Max.X < boxA.Min.X || boxA.Max.Y < boxB.Min.Y || boxB.Max.Y < boxA.Min.Y;
}

}  // namespace kv_indinclusions_impl

bool KvIndBoxesApart(T_kv_IndastrialObject* a, T_kv_IndastrialObject* b) { return kv_indinclusions_impl::BoxesApart(a, b); }

// ---------------------------------------------------------------- row

T_kv_IncludingObject::T_kv_IncludingObject(TCollection* collection) : TkvDBItem(collection) {}

T_kv_IncludingObject::~T_kv_IncludingObject() = default;

void T_kv_IncludingObject::SetInclude(bool include) {
  // Setting the same value again must not mark the row, or an untouched row would be sent with the
  // next save.
  if (include == FInclude) return;
  FInclude = include;
  FChanged = true;
  Changed();
}

QString T_kv_IncludingObject::GetName() const { return FObject ? FObject->GetName() : QString(); }

// Copies the changed flag too, so a copy of an already written row is not written again. The
// object pointer is shared, not owned. A source of another type is left to the base class.
void T_kv_IncludingObject::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_IncludingObject*>(source);
  if (!other) return TkvDBItem::DoAssign(source);
  FObject = other->FObject;
  FInclude = other->FInclude;
  FChanged = other->FChanged;
}

// ---------------------------------------------------------------- table

T_kv_IncludingBuildingTable::T_kv_IncludingBuildingTable(QObject* owner)
    : TkvTable(owner, DefaultOptions | (1u << toVirtual), &kvMakeDBItem<T_kv_IncludingObject>) {
  // Open from the start, however it is made: the building adds rows from its first notice.
  TkvTable::Open(false);
}

T_kv_IncludingBuildingTable::~T_kv_IncludingBuildingTable() = default;

T_kv_IncludingObject* T_kv_IncludingBuildingTable::GetIncluding(int index) const {
  return static_cast<T_kv_IncludingObject*>(GetItem(index));
}

T_kv_IncludingObject* T_kv_IncludingBuildingTable::FindItem(const T_kv_IndastrialObject* object) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetIncluding(i)->Object() == object) return GetIncluding(i);
  return nullptr;
}

bool T_kv_IncludingBuildingTable::UpdateInclude(T_kv_IndastrialObject* object) {
  if (!FBuilding || !object || object == FBuilding || object->GetTypeCode() == kvIndBuilding) return false;
  bool inside = false;
  if (!kv_indinclusions_impl::BoxesApart(FBuilding, object)) {
    // Only a distance of exactly 0 counts as inside; 0.001 is outside.
    const kvDouble distance = IndastrialObjectsDistance(FBuilding, object);
    inside = distance.IsNull() || distance.Value() == 0;
  }
  // An existing row of an object still inside is left as it is, so the user's include flag
  // survives repeated updates.
  T_kv_IncludingObject* row = FindItem(object);
  if (inside) {
    if (!row) {
      // A new row starts with include and changed both true, so it goes out with the next save.
      // SetObject does not signal, hence the explicit Changed() once the object is known and held.
      row = static_cast<T_kv_IncludingObject*>(AddItem());
      row->SetObject(object);
      Hold(object, true);
      row->Changed();
    }
    return true;
  }
  if (row) DropRow(row);
  return false;
}

void T_kv_IncludingBuildingTable::UpdateAllIncludes() {
  if (!FBuilding || !FBuilding->GetPlan()) return;
  // Objects that already have rows are passed along, so one that is now far from the building is
  // still examined and loses its row.
  std::vector<const T_kv_IndastrialObject*> held;
  held.reserve(size_t(GetCount()));
  for (int i = 0; i < GetCount(); ++i) held.push_back(GetIncluding(i)->Object());
  // the others would keep what they have; a copy, as the rows' notices may reach code that
  // changes the plan
  const std::vector<T_kv_IndastrialObject*> objects = FBuilding->GetPlan()->ObjectsNear(FBuilding, held);
  for (T_kv_IndastrialObject* object : objects) UpdateInclude(object);
}

void T_kv_IncludingBuildingTable::SetInclude(T_kv_IndastrialObject* object, bool include) {
  T_kv_IncludingObject* row = FindItem(object);
  if (!row) {
    row = static_cast<T_kv_IncludingObject*>(AddItem());
    row->SetObject(object);
    Hold(object, true);
  }
  row->SetInclude(include);
  // Has to follow SetInclude, which marks a differing value: a stored false on a new row (true by
  // default) sets the flag, and this clears it again.
  row->SetChanged(false);
}

void T_kv_IncludingBuildingTable::RemoveInclude(const T_kv_IndastrialObject* object) {
  if (T_kv_IncludingObject* row = FindItem(object)) DropRow(row);
}

// The object is read from the row for Hold before the row is deleted.
void T_kv_IncludingBuildingTable::DropRow(T_kv_IncludingObject* row) {
  // a row gone some other way leaves its holder known: the building is only told more
  Hold(row->Object(), false);
  DeleteItemEx(row, dmFree, true, cmNoAsk);
}

void T_kv_IncludingBuildingTable::Hold(const T_kv_IndastrialObject* object, bool held) {
  if (FBuilding && object && FBuilding->GetPlan()) FBuilding->GetPlan()->HoldInclusion(FBuilding, object, held);
}

void T_kv_IncludingBuildingTable::HoldAll(bool held) {
  for (int i = 0; i < GetCount(); ++i) Hold(GetIncluding(i)->Object(), held);
}

// The plan is told first, while the rows that name the held objects still exist.
void T_kv_IncludingBuildingTable::BeforeClear() {
  HoldAll(false);
  TkvTable::BeforeClear();
}

void T_kv_IncludingBuildingTable::MarkUnchanged() {
  for (int i = 0; i < GetCount(); ++i) GetIncluding(i)->SetChanged(false);
}

void T_kv_IncludingBuildingTable::ObjectNotify(T_kv_IndastrialObject* sender, int kind) {
  // Clearing and loading concern the whole plan and are handled before the sender is looked at, so
  // they need none.
  switch (kind) {
    case kvIndPlanCleared:
      Clear();
      return;
    case kvIndPlanLoaded:
      UpdateAllIncludes();
      return;
    default:
      break;
  }
  // The sender's type is asked for removals as well, so a removed object must still be alive when
  // its notice arrives.
  if (!sender || sender->GetTypeCode() == kvIndBuilding) return;
  if (kind == kvIndObjectAdded || kind == kvIndObjectChanged)
    UpdateInclude(sender);
  else if (kind == kvIndObjectRemoved)
    RemoveInclude(sender);
}

// Leaves the changed flags set, so rows of a failed save are offered again next time;
// MarkUnchanged clears them. With three rows of which one is changed, one statement is appended.
void T_kv_IncludingBuildingTable::AppendSaveStatements(TkvQuery* query) {
  if (!FBuilding) return;
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_IncludingObject* row = GetIncluding(i);
    if (!row->IsChanged() || !row->Object()) continue;
    TkvDBFields fields;
    SetOperatorFields(&fields);
    fields.SetUUID(QStringLiteral("id_calc"), iasql::CheckedID(FBuilding->GetCalcID()));
    fields.SetBoolean(QStringLiteral("include"), row->Include());
    fields.SetUUID(QStringLiteral("id_object1"), iasql::CheckedID(FBuilding->GetID()));
    fields.SetUUID(QStringLiteral("id_object2"), iasql::CheckedID(row->Object()->GetID()));
    query->SQL().append(iasql::FillValues(iasql::IncludingObjectsPartU, &fields));
  }
}

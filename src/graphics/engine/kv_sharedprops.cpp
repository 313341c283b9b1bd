/*
 * Keeps lists of object properties that are shown and edited as one, sorted into groups, and saves
 * them to a stream. An entry holds its object directly or, after reading, a path from the list's
 * root that GetObject resolves on first use. WriteToStream rebuilds the paths from the objects,
 * and ReadContents takes the fields back in the same order. BuildProperties turns each shared
 * property into a multi property of the target set, using Marked, IsDirect and Property of the
 * entries as working fields. SetRoot empties the list when the root changes, so the root must be
 * set before reading.
 */
#include "graphics/engine/kv_sharedprops.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gfile.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_propmodel.h"
#include "platform/sysutils.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <memory>

namespace {

[[noreturn]] void RaiseSharedProps(const char* text) { throw Exception(QString::fromUtf8(text)); }

const QByteArray kSharedPropsMarker("SPROPS", 7);  // with its NUL
constexpr quint16 kSharedPropsVersion = 1;
constexpr qint32 kSharedPropsSeparator = 0x636E76C6;
// The least each item takes in the block: its fixed fields and empty texts.
constexpr qint64 kSharedPropsGroupBytes = 4 + 4;            // name, comment
constexpr qint64 kSharedPropsPropBytes = 4 + 4 + 4 + 4;     // group index, key, caption, entry count
constexpr qint64 kSharedPropsEntryBytes = 4 + 4 + 4;        // key, caption, path length
constexpr qint64 kSharedPropsPathElementBytes = 4 + 4 + 4;  // id, class key, name

bool SharedPropsSameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// --- TkvSharedPropGroup

TkvSharedPropGroup::TkvSharedPropGroup(TCollection* collection, TkvSharedPropList* /*list*/)
    : TkvSharedPropItem(collection) {}

TkvSharedPropGroup::~TkvSharedPropGroup() {
  // Written straight to the field, since SetGroup would erase from FMembers while this loop walks
  // it.
  for (TkvSharedProp* member : FMembers) member->FGroup = nullptr;
}

void TkvSharedPropGroup::DeleteContents() {
  while (!FMembers.empty()) {
    TkvSharedProp* member = FMembers.front();
    // Takes the member out of FMembers, which is what brings the loop to its end; the member's
    // destructor then finds no group to leave.
    member->SetGroup(nullptr);
    member->DeleteContents();
    delete member;
  }
}

// --- TkvPropEntry

TkvPropEntry::TkvPropEntry(TCollection* collection, TkvSharedPropList* list)
    : TkvSharedPropItem(collection), FList(list) {}

// Detects an object that has died: FObject has become null although FHadObject says one was set.
// An entry just read from a stream has FHadObject false, so its unresolved path survives this
// call.
void TkvPropEntry::ForgetGoneObject() {
  if (!FHadObject || FObject) return;
  FHadObject = false;
  FObject.Reset();
  FreePath();
  Marked = false;
  Property = nullptr;
}

TkvGraphicObject* TkvPropEntry::GetObject() {
  ForgetGoneObject();
  // Without a root the path is kept, and a later call can still resolve it.
  if (!FObject && !FPath.empty() && FList && FList->GetRoot()) {
    TkvGraphicObject* found = FindByPath();
    FObject = found;
    FHadObject = found != nullptr;
    // Searched once: a path that found nothing is dropped as well.
    FreePath();
  }
  return FObject.Get();
}

TkvGraphicObject* TkvPropEntry::FindByPath() const {
  TkvGraphicObject* current = FList->GetRoot();
  for (const TkvPropPathElement& e : FPath) {
    TkvGraphicObject* child = nullptr;
    // A named element is looked up by name and must then match the id too, unless that is
    // negative; an unnamed one is looked up by id alone. The class key, if present, must match
    // apart from case. One failing step ends the whole search with null.
    if (e.Name.isEmpty()) {
      if (e.Id >= 0) child = current->FindChildById(e.Id);
    } else {
      child = current->FindChildByName(e.Name);
      if (child && e.Id >= 0 && child->GetId() != e.Id) child = nullptr;
    }
    if (child && !e.ClassKey.isEmpty() && !SharedPropsSameKey(child->GetClassKey(), e.ClassKey)) child = nullptr;
    if (!child) return nullptr;
    current = child;
  }
  return current;
}

void TkvPropEntry::SetObject(TkvGraphicObject* object) {
  if (object == FObject.Get()) return;
  // Path, mark and property belonged to the previous object and would mislead GetObject or
  // BuildProperties if they stayed.
  FreePath();
  Marked = false;
  Property = nullptr;
  FObject = object;
  FHadObject = object != nullptr;
}

TkvGraphicObject* TkvPropEntry::GetRoot() const {
  if (!FList) RaiseSharedProps(KVG_ERR_UNKNOWN_OWNER);
  return FList->GetRoot();
}

void TkvPropEntry::BuildPath() {
  ForgetGoneObject();
  TkvGraphicObject* object = FObject.Get();
  TkvGraphicObject* root = GetRoot();
  // An entry still waiting for its path to be resolved returns here with the path intact, so
  // writing the list again does not lose it.
  if (!object || !root) return;
  FreePath();
  int steps = 0;
  const TkvGraphicObject* o = object;
  for (; o && o != root; o = o->GetParent()) ++steps;
  // The climb ended without meeting the root: the object lies outside its tree and is left with no
  // path.
  if (!o) return;
  AllocPath(steps);
  o = object;
  // Filled from the end while climbing. For a root with child A and grandchild B, steps is 2: B
  // goes to FPath[1], then A to FPath[0]. The root itself is not stored.
  for (int i = steps - 1; i >= 0; --i, o = o->GetParent()) {
    TkvPropPathElement& e = FPath[size_t(i)];
    e.Id = o->GetId();
    e.ClassKey = o->GetClassKey();
    e.Name = o->GetName();
  }
}

void TkvPropEntry::AllocPath(int length) {
  FreePath();
  if (length > 0) FPath.resize(size_t(length));
}

// --- TkvSharedProp

TkvSharedProp::TkvSharedProp(TCollection* collection, TkvSharedPropList* list)
    : TkvSharedPropItem(collection), FList(list), FEntries(list) {}

// Leaves the group, so that its FMembers keeps no pointer to a destroyed property.
TkvSharedProp::~TkvSharedProp() { SetGroup(nullptr); }

void TkvSharedProp::SetGroup(TkvSharedPropGroup* group) {
  if (group == FGroup) return;
  // A group of another list would be written under an index it does not have here.
  if (group && !(FList && FList->OwnsGroup(group))) RaiseSharedProps(KVG_ERR_INVALID_ARGUMENT);
  if (FGroup) {
    auto& members = FGroup->FMembers;
    // The find must succeed: FGroup and the group's FMembers change together here, and the group's
    // destructor clears FGroup.
    members.erase(std::find(members.begin(), members.end(), this));
  }
  FGroup = group;
  if (group) group->FMembers.push_back(this);
}

bool TkvSharedProp::CanAdd(TkvGraphicObject* object, const QString& key) {
  if (!object || key.isEmpty()) return false;
  // The first entry may bring any key, and AddEntry then copies it to the shared property. Later
  // entries must match that key apart from case and may not repeat an object already present.
  if (FEntries.Count() == 0) return true;
  return SharedPropsSameKey(key, Key) && !FindEntry(object, key);
}

TkvPropEntry* TkvSharedProp::AddEntry(TkvGraphicObject* object, const QString& key, const QString& caption) {
  if (!CanAdd(object, key)) return nullptr;
  TkvPropEntry* entry = FEntries.Add();
  entry->SetObject(object);
  entry->Key = key;
  entry->Caption = caption;
  if (FEntries.Count() == 1) {
    Key = key;
    Caption = caption;
  }
  return entry;
}

TkvPropEntry* TkvSharedProp::AddEntry(TkvGraphicObject* object, TkvProperty* property) {
  if (!property) return nullptr;
  return AddEntry(object, property->GetKey(), property->GetCaption());
}

TkvPropEntry* TkvSharedProp::FindEntry(TkvGraphicObject* object, const QString& key) {
  if (!object) return nullptr;
  for (int i = 0; i < FEntries.Count(); ++i) {
    TkvPropEntry* entry = FEntries.GetItem(i);
    // GetObject may resolve a path or forget a dead object, so even a lookup can change entries.
    if (entry->GetObject() == object && SharedPropsSameKey(entry->Key, key)) return entry;
  }
  return nullptr;
}

// --- TkvSharedPropList

TkvSharedPropList::TkvSharedPropList() : FGroups(this), FProps(this) {}

TkvSharedPropList::~TkvSharedPropList() { Clear(); }

void TkvSharedPropList::Clear() {
  // Properties go before groups, so each one can still leave a living group from its destructor.
  FProps.Clear();
  FGroups.Clear();
}

void TkvSharedPropList::SetRoot(TkvGraphicObject* root) {
  if (root == FRoot.Get()) return;
  // The entries refer to objects and paths under the old root and mean nothing under the new one.
  Clear();
  FRoot = root;
}

TkvSharedProp* TkvSharedPropList::AddProp() { return FProps.Add(); }

bool TkvSharedPropList::OwnsGroup(const TkvSharedPropGroup* group) const {
  return group && group->Collection() == &FGroups;
}

TkvSharedPropGroup* TkvSharedPropList::FindGroup(const QString& name) const {
  for (int i = 0; i < FGroups.Count(); ++i) {
    TkvSharedPropGroup* group = FGroups.GetItem(i);
    if (SharedPropsSameKey(group->Name, name)) return group;
  }
  return nullptr;
}

TkvSharedPropGroup* TkvSharedPropList::FindOrAddGroup(const QString& name) {
  if (TkvSharedPropGroup* group = FindGroup(name)) return group;
  TkvSharedPropGroup* group = FGroups.Add();
  group->Name = name;
  return group;
}

TkvSharedProp* TkvSharedPropList::FindProp(TkvGraphicObject* object, const QString& key) {
  if (!object || key.isEmpty()) return nullptr;
  for (int i = 0; i < FProps.Count(); ++i) {
    TkvSharedProp* prop = FProps.GetItem(i);
    if (prop->FindEntry(object, key)) return prop;
  }
  return nullptr;
}

TkvSharedProp* TkvSharedPropList::ShareProperty(TkvGraphicObject* object, const QString& key,
                                                const QString& caption, const QString& groupText) {
  // The whole list is searched before FindOrAddGroup runs, so a refused call leaves no empty group
  // behind.
  if (!object || key.isEmpty() || FindProp(object, key)) return nullptr;
  return AddSharedProp(FindOrAddGroup(groupText), object, key, caption);
}

TkvSharedProp* TkvSharedPropList::ShareProperty(TkvGraphicObject* object, TkvProperty* property) {
  if (!object || !property) return nullptr;
  return ShareProperty(object, property->GetKey(), property->GetCaption(), property->GetGroup());
}

TkvSharedProp* TkvSharedPropList::AddSharedProp(TkvSharedPropGroup* group, TkvGraphicObject* object,
                                                TkvProperty* property) {
  if (!property) return nullptr;
  return AddSharedProp(group, object, property->GetKey(), property->GetCaption());
}

TkvSharedProp* TkvSharedPropList::AddSharedProp(TkvSharedPropGroup* group, TkvGraphicObject* object,
                                                const QString& key, const QString& caption) {
  if (!object || key.isEmpty() || !OwnsGroup(group)) return nullptr;
  // Only this group is searched, so the same object and key may be shared in two groups by this
  // route, while ShareProperty refuses them anywhere in the list.
  for (int i = 0; i < group->MemberCount(); ++i)
    if (group->Members(i)->FindEntry(object, key)) return nullptr;
  TkvSharedProp* prop = AddProp();
  prop->SetGroup(group);
  prop->AddEntry(object, key, caption);
  return prop;
}

void TkvSharedPropList::ClearWorkingFields() {
  for (int i = 0; i < FProps.Count(); ++i) {
    TkvSharedProp* prop = FProps.GetItem(i);
    for (int k = 0; k < prop->EntryCount(); ++k) {
      TkvPropEntry* entry = prop->Entries(k);
      entry->Marked = false;
      entry->IsDirect = false;
      entry->Property = nullptr;
    }
  }
}

void TkvSharedPropList::BuildProperties(TkvPropertySet* set) {
  if (!set || FProps.Count() == 0) return;
  ClearWorkingFields();
  // Declared after the sets so that the fields are cleared before the sets free the
  // properties the entries point at.
  std::vector<std::unique_ptr<TkvPropertySet>> made;
  // Clears the working fields when an exception leaves the function early, too; otherwise entries
  // would keep pointers into freed sets.
  struct TClearFields {
    TkvSharedPropList* List;
    ~TClearFields() { List->ClearWorkingFields(); }
  } clearFields{this};

  for (int i = 0; i < FProps.Count(); ++i) {
    TkvSharedProp* shared = FProps.GetItem(i);
    int count = 0;
    for (int k = 0; k < shared->EntryCount(); ++k) {
      TkvPropEntry* entry = shared->Entries(k);
      TkvGraphicObject* object = entry->GetObject();
      if (object && !entry->Marked) {
        // The object makes its properties once for this and every later shared property.
        TkvPropertySet* temp = made.emplace_back(std::make_unique<TkvPropertySet>()).get();
        object->CreateProperties(temp);
        // Starts at i because entries before it were handled in earlier rounds. If an object
        // appears in shared properties 0 and 2, CreateProperties runs for it once, at 0, and the
        // entry in 2 is filled and marked in the same pass.
        for (int j = i; j < FProps.Count(); ++j) {
          TkvSharedProp* later = FProps.GetItem(j);
          for (int m = 0; m < later->EntryCount(); ++m) {
            TkvPropEntry* e = later->Entries(m);
            if (e->GetObject() != object) continue;
            e->Marked = true;
            e->Property = temp->FindByKey(e->Key);
            // A property found by key but not owned by the temporary set is not direct, and the
            // loop below passes over it.
            e->IsDirect = e->Property && temp->Owns(e->Property);
          }
        }
      }
      if (entry->Property) ++count;
    }
    // None of the entries led to a property, because the objects are gone or lack the key, so no
    // multi property is made.
    if (count == 0) continue;
    auto* multi = new TkvMultiProperty(set);
    for (int k = 0; k < shared->EntryCount(); ++k) {
      TkvPropEntry* entry = shared->Entries(k);
      if (!entry->Property || !entry->IsDirect) continue;
      set->AddUnlisted(entry->Property, false);
      multi->AddProperty(entry->Property);
    }
    multi->SetInfoCaption(shared->Caption);
    if (TkvSharedPropGroup* group = shared->GetGroup()) multi->SetGroupCaption(group->Name);
  }
  // The entries drop their pointers before the temporary sets are freed, and the groups are built
  // last, once the target set is filled.
  ClearWorkingFields();
  made.clear();
  set->BuildGroups();
}

// Writes marker, version, a reserved zero, both counts, a separator, the groups, a separator, the
// properties with their entries and paths, and a last separator. ReadContents expects exactly this
// order, so both must change together.
void TkvSharedPropList::WriteToStream(QIODevice* stream) {
  TkvgStreamHelper h(stream);
  h.WriteBuffer(kSharedPropsMarker.constData(), kSharedPropsMarker.size());
  const quint16 version = qToLittleEndian(kSharedPropsVersion);
  h.WriteBuffer(&version, sizeof version);
  h.WriteInt32(0);
  h.WriteInt32(FGroups.Count());
  h.WriteInt32(FProps.Count());
  h.WriteInt32(kSharedPropsSeparator);
  for (int i = 0; i < FGroups.Count(); ++i) {
    const TkvSharedPropGroup* group = FGroups.GetItem(i);
    h.WriteString(group->Name, true);
    h.WriteString(group->Comment, true);
  }
  h.WriteInt32(kSharedPropsSeparator);
  for (int i = 0; i < FProps.Count(); ++i) {
    TkvSharedProp* prop = FProps.GetItem(i);
    // The group is stored by its index, with -1 for none, which is why groups are written before
    // properties.
    h.WriteInt32(prop->GetGroup() ? prop->GetGroup()->Index() : -1);
    h.WriteString(prop->Key, true);
    h.WriteString(prop->Caption, true);
    h.WriteInt32(prop->EntryCount());
    for (int j = 0; j < prop->EntryCount(); ++j) {
      TkvPropEntry* entry = prop->Entries(j);
      h.WriteString(entry->Key, true);
      h.WriteString(entry->Caption, true);
      // Renews the path from the living object, so names and places changed since the last save
      // are written as they are now.
      entry->BuildPath();
      h.WriteInt32(entry->GetPathLength());
      for (const TkvPropPathElement& e : entry->Path()) {
        h.WriteInt32(e.Id);
        h.WriteString(e.ClassKey, true);
        h.WriteString(e.Name, true);
      }
    }
  }
  h.WriteInt32(kSharedPropsSeparator);
}

void TkvSharedPropList::ReadFromStream(QIODevice* stream) {
  Clear();
  try {
    ReadContents(stream);
  } catch (const std::exception& e) {
    // A failure midway leaves part of the groups and properties built; clearing again means the
    // caller gets an empty list with the error, not half of one.
    Clear();
    throw Exception(ExceptionMessage(e));
  }
}

void TkvSharedPropList::ReadContents(QIODevice* stream) {
  TkvgStreamHelper h(stream);
  QByteArray marker(kSharedPropsMarker.size(), Qt::Uninitialized);
  h.ReadBuffer(marker.data(), marker.size());
  if (marker != kSharedPropsMarker) RaiseSharedProps(KVG_ERR_INVALID_FORMAT);
  quint16 version = 0;
  h.ReadBuffer(&version, sizeof version);
  h.ReadInt32();  // reserved
  const qint32 groupCount = h.ReadInt32();
  const qint32 propCount = h.ReadInt32();
  h.ExpectInt32(kSharedPropsSeparator);
  if (qFromLittleEndian(version) != kSharedPropsVersion) RaiseSharedProps(KVG_ERR_INVALID_FORMAT);
  // Both lists and the two separators after them must fit in what is left.
  h.CheckCount(groupCount, kSharedPropsGroupBytes);
  h.CheckCount(propCount, kSharedPropsPropBytes);
  // Two groups and three properties need at least 2 * 8 + 3 * 16 + 8 = 72 bytes. The products are
  // 64-bit, so large counts do not overflow.
  if (groupCount * kSharedPropsGroupBytes + propCount * kSharedPropsPropBytes + 8 > h.BytesLeft()) RaiseSharedProps(KVG_ERR_READ);

  for (qint32 i = 0; i < groupCount; ++i) {
    TkvSharedPropGroup* group = FGroups.Add();
    group->Name = h.ReadString();
    group->Comment = h.ReadString();
  }
  h.ExpectInt32(kSharedPropsSeparator);
  for (qint32 i = 0; i < propCount; ++i) {
    TkvSharedProp* prop = AddProp();
    const qint32 groupIndex = h.ReadInt32();
    // An index outside Groups raises the collection's index error.
    if (groupIndex >= 0) prop->SetGroup(FGroups.GetItem(groupIndex));
    prop->Key = h.ReadString();
    prop->Caption = h.ReadString();
    const qint32 entryCount = h.ReadInt32();
    h.CheckCount(entryCount, kSharedPropsEntryBytes);
    for (qint32 j = 0; j < entryCount; ++j) {
      TkvPropEntry* entry = prop->EntryCollection().Add();
      entry->Key = h.ReadString();
      entry->Caption = h.ReadString();
      const qint32 length = h.ReadInt32();
      // Checked before AllocPath resizes the path to a length that comes from the stream.
      h.CheckCount(length, kSharedPropsPathElementBytes);
      entry->AllocPath(length);
      // Only the path is filled here; the entry has no object until GetObject follows it from the
      // root.
      for (TkvPropPathElement& e : entry->Path()) {
        e.Id = h.ReadInt32();
        e.ClassKey = h.ReadString();
        e.Name = h.ReadString();
      }
    }
  }
  // The closing separator shows that the reading ended where the writing did.
  h.ExpectInt32(kSharedPropsSeparator);
}

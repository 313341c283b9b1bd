/*
 * Holds the properties of selected objects and merges them so that several objects can be edited
 * as one. TkvPropCollection owns its registered properties, and TkvPropertySet adds a list of the
 * visible ones and groups built from it. TkvMultiProperty passes reads and writes on to member
 * properties, which stay registered with the set. Ownership changes run through SetOwner,
 * AddProperty and RemoveProperty, whose hooks keep the list and the groups in step; Merge suspends
 * listing while it rearranges them.
 */
#include "graphics/engine/kv_propmodel.h"

#include "core/kv_sharedtexts.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_propinfo.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <utility>

namespace {

bool PropModelSameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// What SameProperty compares, read once per property: merging a large selection
// compares every new property with every listed one.
struct TPropIdentity {
  QString Key, Group, EditorKey, Hint;

  explicit TPropIdentity(const TkvProperty* p)
      : Key(p->GetKey()), Group(p->GetGroup()), EditorKey(p->GetEditorKey()), Hint(p->GetHint()) {}
  // The caption is not compared, so properties that differ only in caption count as the same.
  bool Same(const TPropIdentity& o) const {
    return PropModelSameText(Key, o.Key) && PropModelSameText(Group, o.Group) &&
           PropModelSameText(EditorKey, o.EditorKey) && PropModelSameText(Hint, o.Hint);
  }
};

template <class T>
T* PropModelItemAt(const std::vector<T*>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

// The record is built on the first call, so code running during static initialization also gets a
// finished one.
const TkvPropClass& KvgPropertyBaseClass() {
  static const TkvPropClass record{"TkvProperty", nullptr, &KvPropIsInstance<TkvProperty>};
  return record;
}

// --- TkvMultiProperty

KVG_DEFINE_PROP_CLASS(TkvMultiProperty, KvgPropertyBaseClass())

TkvMultiProperty::TkvMultiProperty(IkvPropOwner* owner) : TkvProperty(owner) {
  // The info record points into this object's own byte arrays, so a text may be changed only
  // through SetText, which renews the pointer.
  FInfo.Key = FKey.constData();
  FInfo.Caption = FCaption.constData();
  FInfo.Group = &FGroupInfo;
  FGroupInfo.Caption = FGroupCaption.constData();
  FGroupInfo.Description = FGroupDescription.constData();
}

TkvMultiProperty::~TkvMultiProperty() = default;

void TkvMultiProperty::SetText(QByteArray& store, const QString& text, const char*& field) {
  // Assigning can replace the buffer, which would leave the old pointer dangling; hence field is
  // set again at once.
  store = text.toUtf8();
  field = store.constData();
}

void TkvMultiProperty::SetInfoCaption(const QString& caption) { SetText(FCaption, caption, FInfo.Caption); }

void TkvMultiProperty::SetGroupCaption(const QString& caption) {
  SetText(FGroupCaption, caption, FGroupInfo.Caption);
}

// Up to 16 members are scanned directly. From 17 on, the first call fills the set FHeld, and
// AddProperty keeps it current afterwards.
bool TkvMultiProperty::Holds(TkvProperty* property) const {
  constexpr size_t kShortList = 16;
  if (FProperties.size() <= kShortList)
    return std::find(FProperties.begin(), FProperties.end(), property) != FProperties.end();
  if (FHeld.empty()) FHeld.insert(FProperties.begin(), FProperties.end());
  return FHeld.count(property) != 0;
}

void TkvMultiProperty::AddProperty(TkvProperty* property) {
  // Null and repeated properties are ignored, so no member is written twice.
  if (!property || Holds(property)) return;
  FProperties.push_back(property);
  // An empty FHeld means it is not built yet; inserting only this property would make Holds miss
  // the earlier ones.
  if (!FHeld.empty()) FHeld.insert(property);
  FReadOnlyCache = -1;
  // Only the first member supplies the key, captions, editor key and hint; later ones just join
  // the list.
  if (FProperties.size() != 1) return;
  SetText(FKey, property->GetKey(), FInfo.Key);
  SetText(FCaption, property->GetCaption(), FInfo.Caption);
  const KVG_PROP_GROUP* group = property->GetPropInfoChecked()->Group;
  SetText(FGroupCaption, QString::fromUtf8(group->Caption), FGroupInfo.Caption);
  SetText(FGroupDescription, QString::fromUtf8(group->Description), FGroupInfo.Description);
  FEditorKey = property->GetEditorKey();
  FHint = property->GetHint();
}

TkvProperty* TkvMultiProperty::GetPropertyAt(int index) const { return PropModelItemAt(FProperties, index); }

// One writable member makes the whole writable, and with no members the result is read-only. The
// answer is cached until the next AddProperty; -1 means not computed.
bool TkvMultiProperty::IsReadOnly() const {
  if (FReadOnlyCache < 0)
    FReadOnlyCache = std::all_of(FProperties.begin(), FProperties.end(),
                                 [](const TkvProperty* p) { return p->IsReadOnly(); })
                         ? 1
                         : 0;
  return FReadOnlyCache == 1;
}

// Takes the first member's value even when the others differ; only GetValueText reveals a
// difference.
void TkvMultiProperty::GetValue(TkvPropValue& value) const {
  if (FProperties.empty())
    value = TkvPropValue();
  else
    FProperties.front()->GetValue(value);
}

void TkvMultiProperty::SetValue(const TkvPropValue& value) {
  for (TkvProperty* p : FProperties) p->SetValue(value);
}

// Texts "5", "5", "7" give KVG_PROP_DIFFERENT; three times "5" gives "5".
QString TkvMultiProperty::GetValueText() const {
  if (FProperties.empty()) return {};
  const QString first = FProperties.front()->GetValueText();
  for (size_t i = 1; i < FProperties.size(); ++i)
    if (FProperties[i]->GetValueText() != first) return QString::fromUtf8(KVG_PROP_DIFFERENT);
  return first;
}

void TkvMultiProperty::SetValueText(const QString& text) {
  // Confirming the shown text unchanged writes nothing, which also keeps the KVG_PROP_DIFFERENT
  // marker from being written into the members.
  if (FProperties.empty() || text == GetValueText()) return;
  std::vector<std::pair<TkvProperty*, QString>> written;
  try {
    for (TkvProperty* p : FProperties) {
      if (p->IsReadOnly()) continue;
      // Recorded before the write, so a member whose own write fails halfway is restored too.
      written.emplace_back(p, p->GetValueText());
      p->SetValueText(text);
    }
  } catch (...) {
    // Put back what was written, then report the bad value as a single property would;
    // a failing restore must not hide the original failure.
    for (const auto& [p, old] : written) {
      try {
        p->SetValueText(old);
      } catch (...) {
      }
    }
    throw;
  }
}

// Only the first member fills the list; the others get null and report just their index. Indexes
// 2, 2, 3 give -1, no common choice, which SelectIndex ignores.
void TkvMultiProperty::FillValueList(QStringList* list, int& index) {
  index = -1;
  if (FProperties.empty()) return;
  FProperties.front()->FillValueList(list, index);
  for (size_t i = 1; i < FProperties.size(); ++i) {
    int other = -1;
    FProperties[i]->FillValueList(nullptr, other);
    if (other != index) {
      index = -1;
      return;
    }
  }
}

void TkvMultiProperty::SelectIndex(const QStringList& list, int index) {
  if (index < 0) return;
  for (TkvProperty* p : FProperties) p->SelectIndex(list, index);
}

// --- TkvPropCollection

TkvPropCollection::TkvPropCollection() = default;

// The qualified call states what happens anyway in a destructor: the derived part is gone, so its
// overrides are no longer reached.
TkvPropCollection::~TkvPropCollection() { TkvPropCollection::Clear(); }

bool TkvPropCollection::Owns(const TkvProperty* property) const { return FIndex.count(property) != 0; }

// Closes the null gaps left by removals and keeps the order: A, null, B, null, C becomes A, B, C
// with indexes 0, 1, 2. Equal sizes mean there are no gaps.
void TkvPropCollection::Compact() const {
  if (FAll.size() == FIndex.size()) return;
  size_t to = 0;
  for (TkvProperty* p : FAll) {
    if (!p) continue;
    FIndex[p] = to;
    FAll[to++] = p;
  }
  FAll.resize(to);
  FHead = 0;
}

int TkvPropCollection::GetCount() const { return GetRegisteredCount(); }

TkvProperty* TkvPropCollection::GetRegisteredAt(int index) const {
  if (index < 0 || index >= GetRegisteredCount()) return nullptr;
  // With gaps present, a slot number would not match the position among the live properties.
  Compact();
  return FAll[static_cast<size_t>(index)];
}

TkvProperty* TkvPropCollection::GetProperty(int index) const {
  if (index < 0 || index >= GetRegisteredCount())
    throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {index}));
  return GetRegisteredAt(index);
}

void TkvPropCollection::AddProperty(TkvProperty* property) {
  if (!property) return;
  // Taken from another collection (or from none): the property changes owner, which
  // registers it here again; registering it without that would leave it pointing at
  // its old owner.
  if (property->GetOwner() != this) {
    property->SetOwner(this);
    return;
  }
  if (Owns(property)) return;
  FIndex.emplace(property, FAll.size());
  FAll.push_back(property);
  // Called last, so the hook finds the property already registered.
  PropertyAdded(property);
}

void TkvPropCollection::RemoveProperty(TkvProperty* property) {
  const auto it = FIndex.find(property);
  if (it == FIndex.end()) return;
  // Called from the property's destructor too: nothing here may ask it anything.
  PropertyRemoved(property);
  // Leaving a gap instead of erasing keeps the positions stored in FIndex valid for all later
  // properties.
  FAll[it->second] = nullptr;
  FIndex.erase(it);
  if (FIndex.empty()) {
    std::vector<TkvProperty*>().swap(FAll);
    FHead = 0;
  } else if (FAll.size() > 64 && FAll.size() > 2 * FIndex.size()) {
    // Runs only when more than half the slots are gaps: 100 slots are compacted at 49 live
    // properties, not at 50. This spreads the cost over many removals.
    Compact();
  }
}

// FHead only moves forward over gaps, so emptying from the front does not rescan them. A non-empty
// FIndex guarantees a live slot that ends the loop.
TkvProperty* TkvPropCollection::FirstRegistered() const {
  if (FIndex.empty()) return nullptr;
  while (!FAll[FHead]) ++FHead;
  return FAll[FHead];
}

// Ends because each deleted property unregisters itself. Asking for the first one anew each time
// also copes with a destructor that removes others.
void TkvPropCollection::Clear() {
  while (TkvProperty* first = FirstRegistered()) delete first;
}

// --- TkvPropertySet

TkvPropertySet::TkvPropertySet() = default;

// Clearing here lets the removals still reach this class's PropertyRemoved, before the base
// destructor runs.
TkvPropertySet::~TkvPropertySet() { TkvPropertySet::Clear(); }

void TkvPropertySet::FreeGroups() {
  for (TkvPropertyGroup* g : FGroups) delete g;
  FGroups.clear();
}

void TkvPropertySet::PropertyAdded(TkvProperty* property) {
  // A property is listed only while registered, so a new registration is never listed yet.
  if (!FSuspended) FListed.push_back(property);
}

void TkvPropertySet::PropertyRemoved(TkvProperty* property) {
  const auto listed = std::find(FListed.begin(), FListed.end(), property);
  if (listed != FListed.end()) FListed.erase(listed);
  // Found by the pointer, not by the group caption: a property being destroyed can no
  // longer tell its group.
  for (size_t i = FGroups.size(); i-- > 0;) {
    auto& members = FGroups[i]->FProperties;
    const auto it = std::find(members.begin(), members.end(), property);
    if (it == members.end()) continue;
    members.erase(it);
    if (members.empty()) {
      // The loop runs backwards, so erasing this group does not shift those still to be visited.
      delete FGroups[i];
      FGroups.erase(FGroups.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

TkvProperty* TkvPropertySet::GetProperty(int index) const {
  if (index < 0 || index >= GetCount()) throw Exception(Format(kvsIndexOutOfBoundsDot, {index}));
  return FListed[static_cast<size_t>(index)];
}

void TkvPropertySet::Clear() {
  // Groups and list are emptied first, so the deletions that follow have nothing to search in
  // PropertyRemoved.
  FreeGroups();
  FListed.clear();
  TkvPropCollection::Clear();
}

// SetOwner leads to PropertyAdded, which skips listing while FSuspended is set. The previous value
// is put back on both exits, so a call made during a suspension does not end it.
void TkvPropertySet::AddUnlisted(TkvProperty* property, bool listed) {
  if (!property) return;
  const bool suspended = FSuspended;
  if (!listed) FSuspended = true;
  try {
    property->SetOwner(this);
  } catch (...) {
    FSuspended = suspended;
    throw;
  }
  FSuspended = suspended;
}

TkvPropertyGroup* TkvPropertySet::GetGroupAt(int index) const { return PropModelItemAt(FGroups, index); }

// Groups appear in the order their captions first occur: A, B, A gives A with two members, then B
// with one. Captions are matched case-sensitively here. The result is GetCount(), not the number
// of groups.
int TkvPropertySet::BuildGroups() {
  FreeGroups();
  for (TkvProperty* p : FListed) {
    const QString caption = p->GetGroup();
    const auto it = std::find_if(FGroups.begin(), FGroups.end(),
                                 [&](const TkvPropertyGroup* g) { return g->FCaption == caption; });
    TkvPropertyGroup* group = it != FGroups.end() ? *it : FGroups.emplace_back(new TkvPropertyGroup(caption));
    group->FProperties.push_back(p);
  }
  return GetCount();
}

TkvProperty* TkvPropertySet::FindByKey(const QString& key) const {
  for (TkvProperty* p : FListed)
    if (PropModelSameText(p->GetKey(), key)) return p;
  return nullptr;
}

TkvProperty* TkvPropertySet::FindSame(const TkvProperty* property, int& index) const {
  for (size_t i = 0; i < FListed.size(); ++i) {
    if (FListed[i]->SameProperty(property)) {
      index = static_cast<int>(i);
      return FListed[i];
    }
  }
  index = -1;
  return nullptr;
}

// Walks the registered properties, so unlisted ones move as well.
void TkvPropertySet::MoveAllTo(TkvPropertySet* target) {
  if (!target || target == this) return;
  while (TkvProperty* first = FirstRegistered()) first->SetOwner(target);
}

// Keeps only what both sets list: name and color merged with color and width leaves one combined
// color. If this set lists nothing it takes over the other's list; if the other lists nothing,
// nothing changes.
void TkvPropertySet::Merge(TkvPropertySet* other) {
  if (!other || other == this || other->FListed.empty()) return;
  FreeGroups();
  other->FreeGroups();
  std::vector<TkvProperty*> incoming;
  // Taking the list away first preserves its order and spares PropertyRemoved a search for every
  // property moved.
  incoming.swap(other->FListed);

  const bool suspended = FSuspended;
  // Properties registered from here on stay out of FListed, which is edited by hand below.
  FSuspended = true;
  try {
    // Unlisted properties must come along too, since combined properties in the list still point
    // to them.
    other->MoveAllTo(this);
    if (FListed.empty()) {
      FListed = std::move(incoming);
    } else {
      std::vector<TPropIdentity> listed;
      listed.reserve(FListed.size());
      for (const TkvProperty* a : FListed) listed.emplace_back(a);
      std::vector<char> kept(FListed.size(), 0);
      for (TkvProperty* b : incoming) {
        const TPropIdentity id(b);
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const TPropIdentity& a) { return a.Same(id); });
        if (found == listed.end()) {
          if (Owns(b)) delete b;
          continue;
        }
        // A combined property takes the identity of its first property, so the
        // identities read above stay valid when one replaces a listed property.
        const size_t index = static_cast<size_t>(found - listed.begin());
        kept[index] = 1;
        TkvProperty* a = FListed[index];
        auto* multi = dynamic_cast<TkvMultiProperty*>(a);
        if (!multi) {
          multi = new TkvMultiProperty(this);
          // The combined property takes over the slot, while the original stays registered but
          // unlisted as its first member. A later merge finds the combined one here and only adds
          // to it.
          FListed[index] = multi;
          multi->AddProperty(a);
        }
        multi->AddProperty(b);
      }
      // Collected before deleting, because each deletion erases an entry from FListed and would
      // shift it against kept.
      std::vector<TkvProperty*> missing;
      for (size_t i = 0; i < kept.size(); ++i)
        if (!kept[i]) missing.push_back(FListed[i]);
      for (TkvProperty* p : missing) delete p;
    }
  } catch (...) {
    FSuspended = suspended;
    throw;
  }
  FSuspended = suspended;
}

// --- TkvPropertyGroup

TkvProperty* TkvPropertyGroup::GetProperty(int index) const { return PropModelItemAt(FProperties, index); }

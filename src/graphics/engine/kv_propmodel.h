#pragma once
// The property model of the engine: the collection that owns properties, the property
// set the graphic-properties panel shows (listed properties sorted into groups, the
// sets of several selected objects merged into one), and the combined property that
// stands for the equal properties of several objects.

#include "core/kv_property.h"

#include <QByteArray>
#include <QString>

#include <unordered_map>
#include <unordered_set>
#include <vector>

class TkvPropertyGroup;

// Engine property classes describe themselves for the registries of property rows.
#define KVG_DECLARE_PROP_CLASS(cls)           \
public:                                       \
  static const TkvPropClass& PropClass();     \
  QString ClassName() const override;         \
                                              \
private:

// In the class's .cpp; parent is the base class's record.
#define KVG_DEFINE_PROP_CLASS(cls, parent)                                          \
  const TkvPropClass& cls::PropClass() {                                            \
    static const TkvPropClass record{#cls, &(parent), &KvPropIsInstance<cls>};      \
    return record;                                                                  \
  }                                                                                 \
  QString cls::ClassName() const { return QStringLiteral(#cls); }

// The record of the core base class, root of the engine's records.
const TkvPropClass& KvgPropertyBaseClass();

// One property standing for the equal properties of several objects; it reads and
// writes all of them. The held properties belong to the same set, not to it.
class TkvMultiProperty : public TkvProperty {
  KVG_DECLARE_PROP_CLASS(TkvMultiProperty)
public:
  explicit TkvMultiProperty(IkvPropOwner* owner = nullptr);
  ~TkvMultiProperty() override;

  // Nothing for null or a property already held. The first one gives the key, caption,
  // group, editor key and hint.
  void AddProperty(TkvProperty* property);
  int GetPropertyCount() const { return static_cast<int>(FProperties.size()); }
  TkvProperty* GetPropertyAt(int index) const;  // null outside the range

  // The combined property's own record and group; shared properties give it their
  // caption and group.
  const KVG_PROP& GetInfo() const { return FInfo; }
  const KVG_PROP_GROUP& GetGroupInfo() const { return FGroupInfo; }
  void SetInfoCaption(const QString& caption);
  void SetGroupCaption(const QString& caption);

  QString GetEditorKey() const override { return FEditorKey; }
  QString GetHint() const override { return FHint; }
  // Read-only only when every held property is.
  bool IsReadOnly() const override;
  void GetValue(TkvPropValue& value) const override;
  void SetValue(const TkvPropValue& value) override;
  const KVG_PROP* GetPropInfo() const override { return &FInfo; }
  // The common text, or "*РАЗЛИЧНЫЕ*" when the held texts differ.
  QString GetValueText() const override;
  // Writes every writable held property; when one fails, those written so far get
  // their old texts back and the failure is raised.
  void SetValueText(const QString& text) override;
  void FillValueList(QStringList* list, int& index) override;
  void SelectIndex(const QStringList& list, int index) override;

private:
  void SetText(QByteArray& store, const QString& text, const char*& field);

  bool Holds(TkvProperty* property) const;

  std::vector<TkvProperty*> FProperties;
  // Membership of a long list: a thousand selected objects give a thousand properties.
  mutable std::unordered_set<const TkvProperty*> FHeld;
  QByteArray FKey, FCaption, FGroupCaption, FGroupDescription;
  KVG_PROP FInfo;
  KVG_PROP_GROUP FGroupInfo;
  QString FEditorKey;
  QString FHint;
  mutable int FReadOnlyCache = -1;
};

// Owns every property registered with it.
class TkvPropCollection : public IkvPropOwner {
public:
  TkvPropCollection();
  virtual ~TkvPropCollection();
  TkvPropCollection(const TkvPropCollection&) = delete;
  TkvPropCollection& operator=(const TkvPropCollection&) = delete;

  virtual void PropertyAdded(TkvProperty* /*property*/) {}
  virtual void PropertyRemoved(TkvProperty* /*property*/) {}
  // Over every registered property; an index outside raises KVG_ERR_INVALID_INDEX.
  virtual int GetCount() const;
  virtual TkvProperty* GetProperty(int index) const;
  // A property of another collection leaves it first.
  void AddProperty(TkvProperty* property) override;
  void RemoveProperty(TkvProperty* property) override;
  void PropertyChanged(TkvProperty* /*property*/) override {}
  int PropertyNotify(TkvProperty* /*property*/, int /*kind*/) override { return 0; }
  void* GetCollection() override { return this; }
  int GetObjectCount() override { return 0; }
  // Destroys the registered properties, first to last.
  virtual void Clear();

  bool Owns(const TkvProperty* property) const;
  int GetRegisteredCount() const { return static_cast<int>(FIndex.size()); }
  TkvProperty* GetRegisteredAt(int index) const;  // null outside the range

protected:
  // The earliest registered property still there; null when none.
  TkvProperty* FirstRegistered() const;

private:
  void Compact() const;

  // Registration order with holes left by removals (compacted on demand), and the slot
  // of each property: sets of a thousand objects register and drop properties often.
  mutable std::vector<TkvProperty*> FAll;
  mutable std::unordered_map<const TkvProperty*, size_t> FIndex;
  mutable size_t FHead = 0;  // no live property before this slot
};

// The properties one grid panel shows: the listed ones, in order and by group.
class TkvPropertySet : public TkvPropCollection {
public:
  TkvPropertySet();
  ~TkvPropertySet() override;

  void PropertyAdded(TkvProperty* property) override;
  void PropertyRemoved(TkvProperty* property) override;
  // Over the listed properties.
  int GetCount() const override { return static_cast<int>(FListed.size()); }
  TkvProperty* GetProperty(int index) const override;
  void Clear() override;

  // Registers the property; listed false keeps it off the list.
  void AddUnlisted(TkvProperty* property, bool listed = false);
  int GetGroupCount() const { return static_cast<int>(FGroups.size()); }
  TkvPropertyGroup* GetGroupAt(int index) const;  // null outside the range
  // Sorts the listed properties into groups by group caption; returns the listed count.
  int BuildGroups();
  TkvProperty* FindByKey(const QString& key) const;
  TkvProperty* FindSame(const TkvProperty* property, int& index) const;
  void MoveAllTo(TkvPropertySet* target);
  // Keeps the properties this set and the other one's object have in common.
  void Merge(TkvPropertySet* other);

  bool IsSuspended() const { return FSuspended; }

private:
  void FreeGroups();

  std::vector<TkvProperty*> FListed;
  std::vector<TkvPropertyGroup*> FGroups;
  bool FSuspended = false;
};

// The listed properties of one group of a set; refers to them only.
class TkvPropertyGroup {
public:
  explicit TkvPropertyGroup(const QString& caption) : FCaption(caption) {}

  QString GetCaption() const { return FCaption; }
  int GetCount() const { return static_cast<int>(FProperties.size()); }
  TkvProperty* GetProperty(int index) const;  // null outside the range

private:
  friend class TkvPropertySet;
  std::vector<TkvProperty*> FProperties;
  QString FCaption;
};

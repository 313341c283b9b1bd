#pragma once
// Shared properties of a drawing or block: one shared property links the properties of
// one key on several objects below the root so the grid edits them at once. Links hold
// their objects weakly; after loading they find them again by a path of ids, class keys
// and names from the root down.

#include "graphics/engine/kv_weakref.h"
#include "platform/collection.h"

#include <QString>
#include <QtGlobal>

#include <vector>

class QIODevice;
class TkvGraphicObject;
class TkvProperty;
class TkvPropertySet;
class TkvSharedPropList;
class TkvSharedProp;

// --- Items

class TkvSharedPropItem : public TCollectionItem {
public:
  explicit TkvSharedPropItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}
  // The editor calls it just before freeing the item.
  virtual void DeleteContents() {}
};

// Items of the list's collections know the list they belong to.
template <class T>
class TkvSharedPropCollection : public TCollection {
public:
  explicit TkvSharedPropCollection(TkvSharedPropList* list) : FList(list) {}
  T* Add() { return static_cast<T*>(TCollection::Add()); }
  T* GetItem(int index) const { return static_cast<T*>(TCollection::GetItem(index)); }

protected:
  TCollectionItem* CreateItem() override { return new T(this, FList); }

private:
  TkvSharedPropList* FList;
};

class TkvSharedPropGroup : public TkvSharedPropItem {
public:
  // A group needs no list; the parameter is there for the list's collection.
  explicit TkvSharedPropGroup(TCollection* collection = nullptr, TkvSharedPropList* list = nullptr);
  // Members stay in the list, without group.
  ~TkvSharedPropGroup() override;

  int MemberCount() const { return int(FMembers.size()); }
  TkvSharedProp* Members(int index) const { return FMembers.at(size_t(index)); }
  // Frees the members with their contents.
  void DeleteContents() override;

  QString Name;
  // Always empty; kept as read.
  QString Comment;

private:
  friend class TkvSharedProp;
  std::vector<TkvSharedProp*> FMembers;
};

struct TkvPropPathElement {
  qint32 Id = -1;
  QString ClassKey;
  QString Name;
};

// One linked property of one object.
class TkvPropEntry : public TkvSharedPropItem {
public:
  explicit TkvPropEntry(TCollection* collection = nullptr, TkvSharedPropList* list = nullptr);

  TkvSharedPropList* GetList() const { return FList; }
  // Found from the path on first use after loading; null once the object is gone.
  TkvGraphicObject* GetObject();
  // Another object drops the path and the working fields.
  void SetObject(TkvGraphicObject* object);
  // Without list: KVG_ERR_UNKNOWN_OWNER.
  TkvGraphicObject* GetRoot() const;
  QString GetDisplayName() const override { return Caption.isEmpty() ? Key : Caption; }

  int GetPathLength() const { return int(FPath.size()); }
  std::vector<TkvPropPathElement>& Path() { return FPath; }
  const std::vector<TkvPropPathElement>& Path() const { return FPath; }
  void BuildPath();
  void AllocPath(int length);
  void FreePath() { FPath.clear(); }

  QString Key;
  QString Caption;
  // Working fields of property building.
  bool Marked = false;
  bool IsDirect = false;
  TkvProperty* Property = nullptr;

private:
  // The object was set and is gone since: its stale path must not find another one.
  void ForgetGoneObject();
  TkvGraphicObject* FindByPath() const;

  TkvSharedPropList* FList;
  TkvWeakRef<TkvGraphicObject> FObject;
  bool FHadObject = false;
  std::vector<TkvPropPathElement> FPath;
};

class TkvSharedProp : public TkvSharedPropItem {
public:
  explicit TkvSharedProp(TCollection* collection = nullptr, TkvSharedPropList* list = nullptr);
  ~TkvSharedProp() override;

  TkvSharedPropList* GetList() const { return FList; }
  int EntryCount() const { return FEntries.Count(); }
  TkvPropEntry* Entries(int index) const { return FEntries.GetItem(index); }
  TkvSharedPropCollection<TkvPropEntry>& EntryCollection() { return FEntries; }

  TkvSharedPropGroup* GetGroup() const { return FGroup; }
  // A group of another list raises KVG_ERR_INVALID_ARGUMENT.
  void SetGroup(TkvSharedPropGroup* group);

  bool CanAdd(TkvGraphicObject* object, const QString& key);
  // The entry takes the property's key and caption; the plain form takes them as given.
  TkvPropEntry* AddEntry(TkvGraphicObject* object, TkvProperty* property);
  TkvPropEntry* AddEntry(TkvGraphicObject* object, const QString& key, const QString& caption);
  TkvPropEntry* FindEntry(TkvGraphicObject* object, const QString& key);

  QString Key;
  QString Caption;

private:
  friend class TkvSharedPropGroup;
  TkvSharedPropList* FList;
  TkvSharedPropCollection<TkvPropEntry> FEntries;
  TkvSharedPropGroup* FGroup = nullptr;
};

// --- The list

class TkvSharedPropList {
public:
  TkvSharedPropList();
  ~TkvSharedPropList();
  TkvSharedPropList(const TkvSharedPropList&) = delete;
  TkvSharedPropList& operator=(const TkvSharedPropList&) = delete;

  void Clear();
  TkvGraphicObject* GetRoot() const { return FRoot.Get(); }
  // A different root clears the list.
  void SetRoot(TkvGraphicObject* root);

  TkvSharedProp* AddProp();
  int PropCount() const { return FProps.Count(); }
  TkvSharedProp* Props(int index) const { return FProps.GetItem(index); }
  int GroupCount() const { return FGroups.Count(); }
  TkvSharedPropGroup* Groups(int index) const { return FGroups.GetItem(index); }
  bool IsEmpty() const { return PropCount() == 0 && GroupCount() == 0; }
  bool OwnsGroup(const TkvSharedPropGroup* group) const;

  TkvSharedPropGroup* FindGroup(const QString& name) const;
  TkvSharedPropGroup* FindOrAddGroup(const QString& name);
  TkvSharedProp* FindProp(TkvGraphicObject* object, const QString& key);
  // The property's key, caption and group text are read from it; the plain forms take
  // them as given.
  TkvSharedProp* ShareProperty(TkvGraphicObject* object, TkvProperty* property);
  TkvSharedProp* ShareProperty(TkvGraphicObject* object, const QString& key, const QString& caption,
                               const QString& groupText);
  TkvSharedProp* AddSharedProp(TkvSharedPropGroup* group, TkvGraphicObject* object, TkvProperty* property);
  TkvSharedProp* AddSharedProp(TkvSharedPropGroup* group, TkvGraphicObject* object, const QString& key,
                               const QString& caption);

  // Each shared property becomes one combined property of the set, over the linked
  // properties; every linked object makes its properties once. Ends with BuildGroups.
  void BuildProperties(TkvPropertySet* set);

  // The block at the device's position. A failed read leaves the list empty.
  void WriteToStream(QIODevice* stream);
  void ReadFromStream(QIODevice* stream);

private:
  void ReadContents(QIODevice* stream);
  // Marked, IsDirect and Property of every entry.
  void ClearWorkingFields();

  TkvWeakRef<TkvGraphicObject> FRoot;
  TkvSharedPropCollection<TkvSharedPropGroup> FGroups;
  TkvSharedPropCollection<TkvSharedProp> FProps;
};

#pragma once
// Owned, ordered collections of items that know their collection and index: the
// container the error list, registries and value trees are built on. Items may be
// detached from one collection and attached to another (the sorts rely on it).

#include <QString>
#include <QVarLengthArray>

#include <vector>

class TCollection;

class TCollectionItem {
public:
  // Appends itself to `collection` when one is given.
  explicit TCollectionItem(TCollection* collection = nullptr);
  virtual ~TCollectionItem();  // leaves its collection

  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return FCollection; }
  // Detaches from the current collection (if any) and appends to `collection`.
  virtual void SetCollection(TCollection* collection);
  // Constant time while the place it last had still holds it; after a move or a removal in
  // front of it the collection is numbered again once.
  int Index() const;
  void SetIndex(int index);
  int ID() const { return FID; }
  virtual QString GetDisplayName() const;

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
  mutable int FIndex = -1;  // where it last was; checked before use
};

class TCollection {
public:
  TCollection() = default;
  virtual ~TCollection();  // frees every item

  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Room for n items, so that adding up to n makes no regrowth.
  void Reserve(int n) { FItems.reserve(n > 0 ? n : 0); }
  // Raises "Индекс %d выходит за пределы границ." for an index outside the list.
  TCollectionItem* GetItem(int index) const {
    if (unsigned(index) >= unsigned(FItems.size())) CheckIndex(index);
    return FItems[index];
  }
  // Appends a new item made by CreateItem. Inside an update bracket nobody hears of the
  // item before the bracket closes.
  TCollectionItem* Add() { return FUpdateCount > 0 ? CreateItem() : AddHeard(); }
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  void Exchange(int a, int b);

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

protected:
  // Makes a new item already appended to this collection; override in typed collections.
  virtual TCollectionItem* CreateItem();
  // Called after the items changed and no update bracket is open (item: the changed one or null).
  virtual void Update(TCollectionItem* item) {}
  // Called when an item has joined the collection, before Update hears of it (if it does).
  virtual void ItemInserted(TCollectionItem* item) {}
  // Called when an item has left the collection (moved or being freed).
  virtual void ItemRemoved(TCollectionItem* item) {}
  void Changed(TCollectionItem* item = nullptr);
  // An item made without a collection joins at the end, as Add would have added it: for a
  // collection that makes many items at once, without a round through CreateItem and the
  // thread's adding list per item.
  void AppendMade(TCollectionItem* item) {
    FItems.push_back(item);
    item->FIndex = static_cast<int>(FItems.size()) - 1;
    item->FCollection = this;
    item->FID = FNextID++;
    ItemInserted(item);
    if (FUpdateCount == 0) Changed(item);
  }

private:
  friend class TCollectionItem;
  // Add outside a bracket.
  TCollectionItem* AddHeard();
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  void CheckIndex(int index) const;
  void Renumber() const;

  // Most collections are short (an object's vertices): two items need no heap of their own.
  QVarLengthArray<TCollectionItem*, 2> FItems;
  int FUpdateCount = 0;
  int FNextID = 0;
};

// Inline: a drawing makes an item per vertex, by the hundred thousand.
inline TCollectionItem::TCollectionItem(TCollection* collection) {
  // What SetCollection does for an item in no collection yet.
  if (collection) collection->InsertItem(this);
}

// A collection whose items are T (T derives from TCollectionItem and is constructible
// from TCollection*).
template <class T>
class TTypedCollection : public TCollection {
public:
  T* Add() { return static_cast<T*>(TCollection::Add()); }
  T* Insert(int index) { return static_cast<T*>(TCollection::Insert(index)); }
  T* GetItem(int index) const { return static_cast<T*>(TCollection::GetItem(index)); }
  T* operator[](int index) const { return GetItem(index); }

protected:
  TCollectionItem* CreateItem() override { return new T(this); }
};

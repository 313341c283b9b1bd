#pragma once
// The collection a table keeps its rows in: it makes rows of the table's row class and
// lets every row find its table.

#include "db/kv_dbitem.h"
#include "db/kv_dbitemcollection.h"
#include "platform/collection.h"

#include <functional>

class TCollection;

// Makes a row of one class inside a collection (the table's row class).
using TkvDBItemClass = TkvDBItem* (*)(TCollection* collection);

template <class T>
TkvDBItem* kvMakeDBItem(TCollection* collection) {
  return new T(collection);
}

class T_kv_DBCollection : public TCollection, public IkvDBItemCollection {
public:
  // No row class makes plain TkvDBItem rows.
  T_kv_DBCollection(IkvDBItemTable* table, TkvDBItemClass itemClass)
      : FTable(table), FItemClass(itemClass ? itemClass : &kvMakeDBItem<TkvDBItem>) {}
  ~T_kv_DBCollection() override { Clear(); }  // rows still see their table while freed

  IkvDBItemTable* ItemTable() const override { return FTable; }
  TkvDBItemClass ItemClass() const { return FItemClass; }
  TkvDBItem* GetItem(int index) const { return static_cast<TkvDBItem*>(TCollection::GetItem(index)); }
  TkvDBItem* operator[](int index) const { return GetItem(index); }
  // A new row appended at the end, not yet told its construction ended.
  TkvDBItem* AddItem() { return static_cast<TkvDBItem*>(TCollection::Add()); }

  // Told of every row that leaves the collection (the table's clipboard forgets it).
  std::function<void(TkvDBItem* item)> OnRowRemoved;

protected:
  TCollectionItem* CreateItem() override { return FItemClass(this); }
  void ItemRemoved(TCollectionItem* item) override {
    if (OnRowRemoved) OnRowRemoved(static_cast<TkvDBItem*>(item));
  }

private:
  IkvDBItemTable* FTable;
  TkvDBItemClass FItemClass;
};

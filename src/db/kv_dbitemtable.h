#pragma once
// What a row needs of the table that holds it. The table implements it; the row
// reaches it through the collection holding the row (IkvDBItemCollection).

class TCollection;
class TkvDBItem;
class TkvDataSet;
class TkvEditHistory;

class IkvDBItemTable {
public:
  virtual ~IkvDBItemTable() = default;

  // The collection the table keeps its visible rows in.
  virtual TCollection* ItemCollection() = 0;
  virtual bool IsActive() const = 0;
  virtual void Open(bool reload) = 0;
  virtual bool IsReadOnly() const = 0;
  // A table kept in memory only: nothing is written back.
  virtual bool IsMemoryOnly() const = 0;
  // Only modified rows are written back.
  virtual bool WritesModifiedOnly() const = 0;
  // The undo history, or none.
  virtual TkvEditHistory* GetHistory() const = 0;

  virtual void ItemModified(TkvDBItem* item) = 0;
  virtual void ItemChanged(TkvDBItem* item) = 0;
  virtual void ReadItemFields(TkvDBItem* item, TkvDataSet* dataSet) = 0;
  // Inserts a new row or updates a stored one; clears the row's new and modified bits.
  virtual void WriteItem(TkvDBItem* item) = 0;
  virtual bool DeleteItem(TkvDBItem* item, bool confirm) = 0;
};

#pragma once
// Undo records of rows: an add, a delete and an edit. They call back into the row's
// table; rows are never freed by them (an undone add keeps the row among the table's
// deleted rows, so that a redo can bring it back). A record whose table is gone, or
// whose row the table no longer holds where the record expects it (the table was
// closed meanwhile), does nothing and reports so.

#include <QPointer>

#include "core/kv_history.h"
#include "db/kv_table.h"

class TkvDBItem;

class TkvCustomDBHistoryItem : public TkvHistoryItem {
public:
  // Raises for a row of a table that is not memory-only.
  TkvCustomDBHistoryItem(TkvEditHistory* history, TkvDBItem* item);

  TkvDBItem* Item() const { return FItem; }
  TkvTable* Table() const { return FTable; }

protected:
  // Takes the visible row out, keeping it among the deleted ones, and notes its index.
  bool TakeOut(int& index);
  // Puts a kept deleted row back at the index.
  bool PutBack(int index);

  TkvDBItem* FItem;
  QPointer<TkvTable> FTable;  // the row's table when recorded, or none
};

class TkvDBHistoryAddItem : public TkvCustomDBHistoryItem {
public:
  TkvDBHistoryAddItem(TkvEditHistory* history, TkvDBItem* item);
  bool Undo() override;
  bool Redo() override;
  int Index() const { return FIndex; }

private:
  int FIndex = -1;
};

class TkvDBHistoryDeleteItem : public TkvCustomDBHistoryItem {
public:
  TkvDBHistoryDeleteItem(TkvEditHistory* history, TkvDBItem* item);
  bool Undo() override;
  bool Redo() override;
  int Index() const { return FIndex; }

private:
  int FIndex = -1;
};

// Edits are recorded by the rows' own property records; this one only marks the step.
class TkvDBHistoryEditItem : public TkvCustomDBHistoryItem {
public:
  using TkvCustomDBHistoryItem::TkvCustomDBHistoryItem;
  bool Undo() override { return false; }
  bool Redo() override { return false; }
};

/*
 * Undoes and redoes row adds and deletes by moving the row between its table's visible and deleted
 * rows. The two records mirror each other: undoing an add and redoing a delete take the row out,
 * the opposite steps put it back. The index noted when the row leaves is the place it returns to.
 */
#include "db/kv_dbhistory.h"

#include "db/kv_dbitem.h"
#include "db/kv_dbitemtable.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"

namespace kv_dbhistory_impl {
const QString MemoryOnly = QStringLiteral("Журнал действия поддерживается только для виртуальных таблиц");
const QString NotInTable = QStringLiteral("Элемент не принадлежит таблице.");

// Gives null for no row, a row outside any table, or a table that is not a TkvTable.
TkvTable* CheckedTable(TkvDBItem* item) {
  IkvDBItemTable* table = item ? item->GetTable() : nullptr;
  if (table && !table->IsMemoryOnly())
    throw Exception(MemoryOnly);
  return dynamic_cast<TkvTable*>(table);
}

TkvTable* RequiredTable(TkvTable* table) {
  if (!table)
    throw Exception(NotInTable);
  return table;
}

// By address only: the row may have been freed with its collection.
bool Holds(const T_kv_DBCollection* rows, const TkvDBItem* item) {
  if (!rows)
    return false;
  for (int i = rows->Count() - 1; i >= 0; --i)
    if (rows->GetItem(i) == item)
      return true;
  return false;
}
}  // namespace kv_dbhistory_impl

TkvCustomDBHistoryItem::TkvCustomDBHistoryItem(TkvEditHistory* history, TkvDBItem* item)
    : TkvHistoryItem(history), FItem(item), FTable(kv_dbhistory_impl::CheckedTable(item)) {}

bool TkvCustomDBHistoryItem::TakeOut(int& index) {
  if (!FTable || !kv_dbhistory_impl::Holds(FTable->Items(), FItem))
    return false;
  // Read before the delete, while the row still has its place among the visible rows.
  index = FItem->Index();
  FTable->DeleteItemEx(FItem, TkvTable::dmKeep, true, TkvTable::cmNoAsk);
  return true;
}

bool TkvCustomDBHistoryItem::PutBack(int index) {
  if (!FTable || !kv_dbhistory_impl::Holds(FTable->DeletedItems(), FItem))
    return false;
  FTable->RestoreDeleted(FItem, index);
  return true;
}

TkvDBHistoryAddItem::TkvDBHistoryAddItem(TkvEditHistory* history, TkvDBItem* item)
    : TkvCustomDBHistoryItem(history, item) {
  kv_dbhistory_impl::RequiredTable(FTable);
}

bool TkvDBHistoryAddItem::Undo() {
  return TakeOut(FIndex);
}

// FIndex is -1 until the first undo notes the real place.
bool TkvDBHistoryAddItem::Redo() {
  return PutBack(FIndex);
}

TkvDBHistoryDeleteItem::TkvDBHistoryDeleteItem(TkvEditHistory* history, TkvDBItem* item)
    : TkvCustomDBHistoryItem(history, item) {
  kv_dbhistory_impl::RequiredTable(FTable);
  // A null item cannot get here: it has no table, so RequiredTable has already raised.
  FIndex = item->Index();
}

bool TkvDBHistoryDeleteItem::Undo() {
  return PutBack(FIndex);
}

bool TkvDBHistoryDeleteItem::Redo() {
  return TakeOut(FIndex);
}

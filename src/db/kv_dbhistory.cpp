#include "db/kv_dbhistory.h"

#include "db/kv_dbitem.h"
#include "db/kv_dbitemtable.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"

namespace kv_dbhistory_impl {
const QString MemoryOnly = QStringLiteral("Журнал действия поддерживается только для виртуальных таблиц");
const QString NotInTable = QStringLiteral("Элемент не принадлежит таблице.");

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

bool TkvCustomDBHistoryItem::RowIsVisible() const {
  return FTable && kv_dbhistory_impl::Holds(FTable->Items(), FItem);
}

bool TkvCustomDBHistoryItem::RowIsDeleted() const {
  return FTable && kv_dbhistory_impl::Holds(FTable->DeletedItems(), FItem);
}

TkvDBHistoryAddItem::TkvDBHistoryAddItem(TkvEditHistory* history, TkvDBItem* item)
    : TkvCustomDBHistoryItem(history, item) {
  kv_dbhistory_impl::RequiredTable(FTable);
}

bool TkvDBHistoryAddItem::Undo() {
  if (!RowIsVisible())
    return false;
  FIndex = FItem->Index();
  FTable->DeleteItemEx(FItem, TkvTable::dmKeep, true, TkvTable::cmNoAsk);
  return true;
}

bool TkvDBHistoryAddItem::Redo() {
  if (!RowIsDeleted())
    return false;
  FTable->RestoreDeleted(FItem, FIndex);
  return true;
}

TkvDBHistoryDeleteItem::TkvDBHistoryDeleteItem(TkvEditHistory* history, TkvDBItem* item)
    : TkvCustomDBHistoryItem(history, item) {
  kv_dbhistory_impl::RequiredTable(FTable);
  FIndex = item->Index();
}

bool TkvDBHistoryDeleteItem::Undo() {
  if (!RowIsDeleted())
    return false;
  FTable->RestoreDeleted(FItem, FIndex);
  return true;
}

bool TkvDBHistoryDeleteItem::Redo() {
  if (!RowIsVisible())
    return false;
  FIndex = FItem->Index();
  FTable->DeleteItemEx(FItem, TkvTable::dmKeep, true, TkvTable::cmNoAsk);
  return true;
}

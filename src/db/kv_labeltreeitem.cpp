/*
 * Keeps each row's parent first as an id and then as a pointer, resolved after the load so that a
 * child may arrive before its parent.
 */
#include "db/kv_labeltreeitem.h"

#include "db/kv_table.h"

void TkvDBTreeItem::SetName(const QString& name) {
  if (IsLoading()) {
    FName = name;
    return;
  }
  if (HasState(isReadOnly) || name == FName)
    return;
  FName = name;
  DoChanged();
}

void TkvDBTreeItem::DoSetReference(TkvDBItem* item) {
  FParent = dynamic_cast<TkvDBTreeItem*>(item);
}

void TkvDBTreeItem::ResolveParent(TkvTable* table) {
  if (FParentID.isEmpty())
    return;
  TkvDBItem* parent = table ? table->FindByID(FParentID) : nullptr;
  // A row that names itself as parent gets no new parent from this call.
  if (parent && parent != this)
    FParent = dynamic_cast<TkvDBTreeItem*>(parent);
  // With the id gone, a repeated call returns at once and cannot override a parent set later
  // through DoSetReference.
  FParentID.clear();
}

TkvTreeTable::TkvTreeTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass)
    : TkvTableTyped<TkvDBTreeItem>(owner, options, itemClass) {}

void TkvTreeTable::AfterLoad() {
  TkvTableTyped<TkvDBTreeItem>::AfterLoad();
  for (int i = 0; i < GetCount(); ++i)
    if (auto* row = dynamic_cast<TkvDBTreeItem*>(GetItem(i)))
      row->ResolveParent(this);
}

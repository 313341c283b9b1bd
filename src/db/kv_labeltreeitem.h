#pragma once
// Tree-shaped rows: a row names its parent by id, and after a load the table turns the
// ids into references for tree views. Cycles are not checked: the server's data is
// trusted to form a tree.

#include <QString>

#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"

class TkvTable;

class TkvDBTreeItem : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;

  TkvDBTreeItem* Parent() const { return FParent; }
  const QString& ParentID() const { return FParentID; }
  void SetParentID(const QString& id) { FParentID = id; }

  QString GetName() const override { return FName; }
  // Stored silently while loading; a read-only row keeps its name.
  void SetName(const QString& name) override;
  QString GetDisplayName() const override { return FName; }
  // A row added with a source row takes it as its parent.
  bool UsesSource() const override { return true; }
  void DoSetReference(TkvDBItem* item) override;
  TkvDBItem* GetReference() const override { return FParent; }

  // The row of the table with ParentID becomes the parent (none when absent); the id is
  // dropped in either case.
  void ResolveParent(TkvTable* table);

protected:
  // For rows that fill in their own name (pseudo entries) without a change signal.
  void StoreName(const QString& name) { FName = name; }

private:
  TkvDBTreeItem* FParent = nullptr;
  QString FName;
  QString FParentID;
};

class TkvTreeTable : public TkvTableTyped<TkvDBTreeItem> {
public:
  using TkvTableTyped<TkvDBTreeItem>::TkvTableTyped;

protected:
  TkvTreeTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass);
  void AfterLoad() override;
};

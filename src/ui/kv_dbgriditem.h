#pragma once
// A grid row that shows one row of a table (the row is not owned).

#include "ui/kv_gridview.h"

class TkvDBItem;
class T_kv_DataBaseGrid;

// A data grid lists its rows by the table row they show (T_kv_DataBaseGrid::RowsOf): the
// row keeps its entry right as it joins, leaves, goes or shows another table row.
class TDBGridItem : public TGridItem {
public:
  using TGridItem::TGridItem;
  ~TDBGridItem() override;

  void SetCollection(TCollection* collection) override;
  TkvDBItem* DBItem() const { return FDBItem; }
  void SetDBItem(TkvDBItem* item);

private:
  friend class T_kv_DataBaseGrid;
  void Unlist();
  void List();

  TkvDBItem* FDBItem = nullptr;
  T_kv_DataBaseGrid* FListedIn = nullptr;
};

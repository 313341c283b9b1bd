#pragma once
// A grid row that shows one row of a table (the row is not owned).

#include "ui/kv_gridview.h"

class TkvDBItem;

class TDBGridItem : public TGridItem {
public:
  using TGridItem::TGridItem;

  TkvDBItem* DBItem() const { return FDBItem; }
  void SetDBItem(TkvDBItem* item) { FDBItem = item; }

private:
  TkvDBItem* FDBItem = nullptr;
};

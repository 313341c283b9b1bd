#pragma once
// A table whose rows are of one row class T.

#include "db/kv_table.h"

template <class T>
class TkvTableTyped : public TkvTable {
public:
  explicit TkvTableTyped(QObject* owner = nullptr, uint32_t options = DefaultOptions)
      : TkvTable(owner, options, &kvMakeDBItem<T>) {}

protected:
  // For descendants whose rows are of a class derived from T.
  TkvTableTyped(QObject* owner, uint32_t options, TkvDBItemClass itemClass)
      : TkvTable(owner, options, itemClass ? itemClass : &kvMakeDBItem<T>) {}
};

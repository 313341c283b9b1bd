#pragma once
// The program's own clipboard of a table: it remembers copied rows (not owned) so that
// a view can paste a copy of one. Nothing goes to the system clipboard.

#include <algorithm>
#include <memory>
#include <vector>

template <class TTable, class TItem>
class TKvClipboard {
public:
  explicit TKvClipboard(TTable* table) : FTable(table) {}
  virtual ~TKvClipboard() = default;

  virtual void Copy() {}

  TTable* Table() const { return FTable; }
  // None until something was copied.
  const std::vector<TItem*>* Rows() const { return FRows.get(); }
  TItem* First() const { return FRows && !FRows->empty() ? FRows->front() : nullptr; }
  void FreeRows() { FRows.reset(); }
  // A row that goes away leaves the list; an emptied list is freed.
  void Remove(const TItem* item) {
    if (!FRows)
      return;
    FRows->erase(std::remove(FRows->begin(), FRows->end(), item), FRows->end());
    if (FRows->empty())
      FRows.reset();
  }

protected:
  TTable* FTable;
  std::unique_ptr<std::vector<TItem*>> FRows;
};

class TkvTable;
class TkvDBItem;

class TTableClipboard : public TKvClipboard<TkvTable, TkvDBItem> {
public:
  using TKvClipboard::TKvClipboard;
  // Remembers the table's current row alone; with none the clipboard is empty.
  void Copy() override;
};

/*
 * Keeps the grid's rows in step with the rows of a table. Table events arrive in DataEvent, which
 * finds the grid row through FindRow and then adds, reloads, deletes or selects it; the cells come
 * from the grid's LoadItem by way of LoadRow. FFilling is raised by BeginFill and during Clear,
 * and while it is up an added row skips the search, so each BeginFill needs its EndFill.
 */
#include "ui/kv_dbgridlink.h"

#include <QSet>

#include "db/kv_dbitem.h"
#include "ui/kv_dbgrid.h"

namespace kv_dbgridlink_impl {
// Counts a bracket that must close also when the work raises.
class Counted {
public:
  explicit Counted(int& counter) : FCounter(counter) { ++FCounter; }
  ~Counted() { --FCounter; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

private:
  int& FCounter;
};
}  // namespace kv_dbgridlink_impl

TkvGridViewDataLink::TkvGridViewDataLink(T_kv_DataBaseGrid* grid) : TkvDataLink(grid), FGrid(grid) {}

TkvGridViewDataLink::~TkvGridViewDataLink() {
  try {
    // Detaching here lets calls made by SetTable still reach this class's overrides; in the base
    // destructor they no longer would. No exception may leave a destructor.
    SetTable(nullptr);
  } catch (...) {
    // the table has dropped the link in any case
  }
}

TDBGridItem* TkvGridViewDataLink::FindRow(const TkvDBItem* item, int& position) const {
  TDBGridItem* first = nullptr;
  position = -1;
  // An item may have several grid rows in any order, so the lowest index wins: rows at 7 and 3
  // give the row at 3.
  if (const std::vector<TDBGridItem*>* rows = item ? FGrid->RowsOf(item) : nullptr)
    for (TDBGridItem* row : *rows)
      if (const int at = row->Index(); !first || at < position) {
        first = row;
        position = at;
      }
  return first;
}

TDBGridItem* TkvGridViewDataLink::FindRow(const TkvDBItem* item) const {
  int position;
  return FindRow(item, position);
}

void TkvGridViewDataLink::LoadRow(TDBGridItem* row) {
  TGridItemStrings* cells = row->SubItems();
  cells->BeginUpdate();
  try {
    cells->Clear();
    FGrid->LoadItem(row);
  } catch (...) {
    // The update bracket must be closed on the failing path too, or the cells would stay in update
    // mode.
    cells->EndUpdate();
    throw;
  }
  cells->EndUpdate();
}

TDBGridItem* TkvGridViewDataLink::AddRow(TkvDBItem* item) {
  // the cells are complete when the grid first sees the row
  auto* row = new TDBGridItem(nullptr);
  row->SetDBItem(item);
  try {
    LoadRow(row);
  } catch (...) {
    // The row has not joined the collection yet, so it is still ours to free.
    delete row;
    throw;
  }
  row->SetCollection(FGrid->Items());
  return row;
}

TDBGridItem* TkvGridViewDataLink::EnsureRow(TkvDBItem* item) {
  TDBGridItem* row = FindRow(item);
  if (!row)
    return AddRow(item);
  LoadRow(row);
  return row;
}

void TkvGridViewDataLink::BeginFill() {
  ++FFilling;
  FGrid->Items()->BeginUpdate();
}

void TkvGridViewDataLink::EndFill() {
  FGrid->Items()->EndUpdate();
  --FFilling;
}

void TkvGridViewDataLink::Clear() {
  {
    // Filling() stays true while the rows go, so selection changes made by the clearing can be
    // told from the user's.
    kv_dbgridlink_impl::Counted filling(FFilling);
    FGrid->Items()->Clear();
  }
  TkvDataLink::Clear();
}

void TkvGridViewDataLink::DataEvent(int kind, TkvDBItem* item, int index) {
  switch (kind) {
    case lnkAdded:
      // a fill starts from an empty grid and meets each row once: no search (quadratic)
      if (item && (FFilling > 0 || !HasRow(item)))
        AddRow(item);
      break;
    case lnkChanged:
      if (TDBGridItem* row = FindRow(item))
        LoadRow(row);
      else if (item)
        AddRow(item);
      break;
    case lnkDeleted:
      DeleteRow(item);
      break;
    case lnkEntered:
      FGrid->SetSelected(item ? FindRow(item) : nullptr);
      break;
    default:
      break;
  }
}

void TkvGridViewDataLink::DeleteRow(TkvDBItem* item) {
  TDBGridItem* row = FindRow(item);
  if (!row)
    return;
  if (row == FGrid->Selected())
    FGrid->SelectNeighbour();
  // the selection events may have changed the rows
  int position;
  if (!FindRow(item, position))
    return;
  // The position comes from the second search, since the first may be outdated by now.
  FGrid->Items()->Delete(position);
  if (TGridItem* selected = FGrid->Selected())
    selected->Reselect();
}

void TkvGridViewDataLink::ItemsDeleted(const std::vector<TkvDBItem*>& list) {
  const QSet<const TkvDBItem*> gone(list.begin(), list.end());
  TGridItems* rows = FGrid->Items();
  rows->BeginUpdate();
  try {
    // Going from the end keeps the indexes still to visit valid: deleting row 5 shifts row 6,
    // which is already done, but not row 4.
    for (int i = rows->Count() - 1; i >= 0; --i)
      if (gone.contains(T_kv_DataBaseGrid::DBItemOf(rows->GetItem(i))))
        rows->Delete(i);
  } catch (...) {
    rows->EndUpdate();
    throw;
  }
  rows->EndUpdate();
}

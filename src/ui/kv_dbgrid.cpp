#include "ui/kv_dbgrid.h"

#include <algorithm>

#include "db/kv_dbitem.h"
#include "ui/kv_dbgridlink.h"

T_kv_DataBaseGrid::T_kv_DataBaseGrid(QWidget* parent) : TkvGridView(parent) {
  SetItemClass(GridItemClassOf<TDBGridItem>());
  FDataLink = new TkvGridViewDataLink(this);
}

T_kv_DataBaseGrid::~T_kv_DataBaseGrid() {
  FDataLink->SetTable(nullptr);
  delete FDataLink;
  FDataLink = nullptr;
  // the rows outlive this part of the grid
  for (auto& [item, rows] : FRowsOf)
    for (TDBGridItem* row : rows)
      row->FListedIn = nullptr;
  FRowsOf.clear();
}

TkvDBItem* T_kv_DataBaseGrid::DBItemOf(TGridItem* row) {
  auto* dbRow = dynamic_cast<TDBGridItem*>(row);
  return dbRow ? dbRow->DBItem() : nullptr;
}

const std::vector<TDBGridItem*>* T_kv_DataBaseGrid::RowsOf(const TkvDBItem* item) const {
  const auto found = FRowsOf.find(item);
  return found == FRowsOf.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------- row

TDBGridItem::~TDBGridItem() { Unlist(); }

void TDBGridItem::SetCollection(TCollection* collection) {
  Unlist();
  TGridItem::SetCollection(collection);
  List();
}

void TDBGridItem::SetDBItem(TkvDBItem* item) {
  if (item == FDBItem)
    return;
  Unlist();
  FDBItem = item;
  List();
}

void TDBGridItem::Unlist() {
  if (!FListedIn)
    return;
  const auto found = FListedIn->FRowsOf.find(FDBItem);
  if (found != FListedIn->FRowsOf.end()) {
    std::vector<TDBGridItem*>& rows = found->second;
    rows.erase(std::remove(rows.begin(), rows.end(), this), rows.end());
    if (rows.empty())
      FListedIn->FRowsOf.erase(found);
  }
  FListedIn = nullptr;
}

void TDBGridItem::List() {
  auto* items = dynamic_cast<TGridItems*>(Collection());
  auto* grid = items ? dynamic_cast<T_kv_DataBaseGrid*>(items->Grid()) : nullptr;
  if (!grid || !FDBItem)
    return;
  grid->FRowsOf[FDBItem].push_back(this);
  FListedIn = grid;
}

void T_kv_DataBaseGrid::LoadItem(TDBGridItem* row) {
  if (OnLoadItemData)
    OnLoadItemData(this, row);
}

void T_kv_DataBaseGrid::DoDBItemDblClick(TkvDBItem* item) {
  if (OnDBItemDblClick)
    OnDBItemDblClick(this, item);
}

void T_kv_DataBaseGrid::DoCancelSort() {
  TkvGridView::DoCancelSort();
  if (FDataLink)
    FDataLink->Refresh();
}

void T_kv_DataBaseGrid::DoSelected() {
  // a selection made while the rows are cleared or refilled is not the user's choice
  if (FDataLink && FDataLink->GetActive() && !FDataLink->Filling())
    FDataLink->SetCurrent(DBItemOf(Selected()));
  TkvGridView::DoSelected();
}

void T_kv_DataBaseGrid::DoItemDblClick(TGridItem* item) {
  // a row not stored yet would be given an id by asking for it
  const auto idOf = [](TkvDBItem* row) { return row->HasState(TkvDBItem::isNew) ? QString() : row->GetID(); };
  TkvDBItem* dbItem = DBItemOf(item);
  const QString id = dbItem ? idOf(dbItem) : QString();
  TkvGridView::DoItemDblClick(item);
  if (!dbItem) {
    DoDBItemDblClick(nullptr);
    return;
  }
  // the editor opened above may have saved and read the table again: the clicked row and
  // its table row are then freed, so the row is found again by its id, or not at all
  TkvDBItem* now = nullptr;
  for (int i = 0; i < Items()->Count() && !now; ++i) {
    TkvDBItem* shown = DBItemOf(Items()->GetItem(i));
    if (shown && (id.isEmpty() ? shown == dbItem : idOf(shown) == id)) now = shown;
  }
  if (now) DoDBItemDblClick(now);
}

TGridItemClass T_kv_DataBaseGrid::GetItemClass() const {
  return GridItemClassOf<TDBGridItem>();
}

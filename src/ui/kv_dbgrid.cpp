#include "ui/kv_dbgrid.h"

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
}

TkvDBItem* T_kv_DataBaseGrid::DBItemOf(TGridItem* row) {
  auto* dbRow = dynamic_cast<TDBGridItem*>(row);
  return dbRow ? dbRow->DBItem() : nullptr;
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
  TkvGridView::DoItemDblClick(item);
  DoDBItemDblClick(DBItemOf(item));
}

TGridItemClass T_kv_DataBaseGrid::GetItemClass() const {
  return GridItemClassOf<TDBGridItem>();
}

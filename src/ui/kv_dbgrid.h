#pragma once
// A grid that follows a table through its data link: a row per table row, the cells
// filled by the owner (OnLoadItemData). The selected row is the link's current row.

#include <functional>
#include <unordered_map>
#include <vector>

#include "ui/kv_dbgriditem.h"
#include "ui/kv_gridview.h"

class TkvDBItem;
class TkvGridViewDataLink;
class T_kv_DataBaseGrid;

using TLoadDBGridItem = std::function<void(T_kv_DataBaseGrid* sender, TDBGridItem* item)>;
using TDBItemEvent = std::function<void(T_kv_DataBaseGrid* sender, TkvDBItem* item)>;

class T_kv_DataBaseGrid : public TkvGridView {
  Q_OBJECT
public:
  explicit T_kv_DataBaseGrid(QWidget* parent = nullptr);
  // Detaches the link from its table first.
  ~T_kv_DataBaseGrid() override;

  TkvGridViewDataLink* DataLink() const { return FDataLink; }
  // The row a grid row shows; none for none.
  static TkvDBItem* DBItemOf(TGridItem* row);
  // The grid rows showing the table row, in no order; none for none.
  const std::vector<TDBGridItem*>* RowsOf(const TkvDBItem* item) const;

  TLoadDBGridItem OnLoadItemData;
  TDBItemEvent OnDBItemDblClick;

  // Fills the cells of a row (OnLoadItemData).
  virtual void LoadItem(TDBGridItem* row);
  virtual void DoDBItemDblClick(TkvDBItem* item);

protected:
  void DoCancelSort() override;
  void DoSelected() override;
  void DoItemDblClick(TGridItem* item) override;
  TGridItemClass GetItemClass() const override;

private:
  friend class TDBGridItem;
  TkvGridViewDataLink* FDataLink = nullptr;
  std::unordered_map<const TkvDBItem*, std::vector<TDBGridItem*>> FRowsOf;
};

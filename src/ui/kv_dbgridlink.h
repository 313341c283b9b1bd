#pragma once
// The data link of a data-bound grid: a grid row per shown table row, its cells filled
// by the grid's owner; the grid's selection follows the current row.

#include <vector>

#include "db/kv_datalink.h"

class TDBGridItem;
class T_kv_DataBaseGrid;

class TkvGridViewDataLink : public TkvDataLink {
public:
  explicit TkvGridViewDataLink(T_kv_DataBaseGrid* grid);
  ~TkvGridViewDataLink() override;

  T_kv_DataBaseGrid* Grid() const { return FGrid; }
  // The first grid row of the row; none and position -1 when there is none.
  TDBGridItem* FindRow(const TkvDBItem* item, int& position) const;
  TDBGridItem* FindRow(const TkvDBItem* item) const;
  bool HasRow(const TkvDBItem* item) const { return FindRow(item) != nullptr; }
  // The row's grid row, made and loaded when there is none.
  TDBGridItem* EnsureRow(TkvDBItem* item);
  // Fills the row's cells anew through the grid's owner.
  void LoadRow(TDBGridItem* row);

  void BeginFill() override;
  void EndFill() override;
  void Clear() override;
  void DataEvent(int kind, TkvDBItem* item, int index) override;
  void ItemsDeleted(const std::vector<TkvDBItem*>& list) override;

  // The grid is being cleared or filled: its selection is not the user's.
  bool Filling() const { return FFilling > 0; }

private:
  TDBGridItem* AddRow(TkvDBItem* item);
  void DeleteRow(TkvDBItem* item);

  T_kv_DataBaseGrid* FGrid;
  int FFilling = 0;
};

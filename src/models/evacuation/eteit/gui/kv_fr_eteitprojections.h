#pragma once
// The typical people projections catalogue in a grid: add, edit, view and delete rows
// through the row editor. Rows of the standard set and of other users open for viewing.

#include "ui/kv_fr_dbtableview.h"

class T_kv_TypicalPeopleProjection;

class TFr_kv_TypicalPeopleProjectionsTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_TypicalPeopleProjectionsTableView(QWidget* parent = nullptr);

  static constexpr int FrameWidth = 640;
  static constexpr int FrameHeight = 420;

  // Name, group, a, c, f (empty when unset), description.
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;

  T_kv_TypicalPeopleProjection* SelectedProjection() const;
};

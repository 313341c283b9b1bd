#pragma once
// The mobility-group catalogue in a grid: add, edit, view and delete groups through the
// group editor.

#include "ui/kv_fr_dbtableview.h"

class TkvMobilityGroup;

class TFr_kv_MobilityGroupTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_MobilityGroupTableView(QWidget* parent = nullptr);

  static constexpr int FrameWidth = 514;
  static constexpr int FrameHeight = 465;

  // Number, short name, description, projection area (empty when unknown), then the six
  // pass flags as "Да" or "Нет".
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  // A change the dialog did not store (the server refused it, or the user gave up after
  // that) does not stay in the row: the grid keeps showing what the server holds.
  void EditItem(TkvDBItem* item, int& result, bool& post) override;

  TkvMobilityGroup* SelectedGroup() const;
};

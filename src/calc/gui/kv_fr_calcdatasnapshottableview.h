#pragma once
// The saved versions of a calculation; one of them can be put on the calculation
// clipboard, from where the working directory pastes it as a new calculation.

#include "ui/kv_fr_dbtableview.h"

class TFr_kv_CalcDataSnapShotTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CalcDataSnapShotTableView(QWidget* parent = nullptr);
  ~TFr_kv_CalcDataSnapShotTableView() override;

  // Date, name, description.
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;

  // Enabled exactly when the grid has a current version.
  void ActCopyUpdate(TkvAction* sender);
  // Copies the current version (under the calculation's name when it has none); raises
  // "Не установлен расчёт." for a version outside a calculation's table.
  void ActCopyExecute(TkvAction* sender);
};

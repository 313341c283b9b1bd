#pragma once
// The combustible-load catalogue as a grid: add, edit, view and delete its entries in the
// entry editor. Q shows as stored (J/kg); the FDS cells come from the entry's base material.

#include "ui/kv_fr_dbtableview.h"

class TFr_kv_CombustibleSubstanceTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CombustibleSubstanceTableView(QWidget* parent = nullptr);

  // The fifteen cells of a catalogue entry, in column order.
  void LoadGridItem(QObject* sender, TDBGridItem* row) override;
};

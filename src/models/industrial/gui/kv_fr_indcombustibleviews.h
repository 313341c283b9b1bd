#pragma once
// The industrial-risk catalogues of combustible gases, liquids and liquefied gases as grids:
// add, edit, view and delete their entries in the substance editors. Numbers show in the
// editors' display units (MJ/kg, kJ/kg, kJ/(kg·K), °C).

#include "ui/kv_fr_dbtableview.h"

class TFr_kv_CombustibleTableViewGas : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CombustibleTableViewGas(QWidget* parent = nullptr);
  // The thirteen cells of a gas entry, in column order.
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

class TFr_kv_CombustibleTableViewLiquid : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CombustibleTableViewLiquid(QWidget* parent = nullptr);
  // The 23 cells of a liquid entry; raises for an entry of another kind.
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

class TFr_kv_DataBaseTableViewLiquefied : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_DataBaseTableViewLiquefied(QWidget* parent = nullptr);
  // The 24 cells of a liquefied-gas entry; raises for an entry of another kind.
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

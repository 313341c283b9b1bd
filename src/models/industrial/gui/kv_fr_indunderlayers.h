#pragma once
// The underlying-surface catalogue: the editor of one surface and the catalogue view the
// main menu opens (and the parameters editor's surface combo offers as its table).
//
//   auto* view = new TFr_kv_UnderlayersTableView(tab);
//   view->SetTable(GetUnderlayersTable());
//   view->OpenTable();

#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"

class T_kv_Underlayer;
class TFr_kv_Edit;

inline const QString iasUnderlayerDuplicateName =
    QStringLiteral("Справочник уже содержит подстилающую поверхность с наименованием '%1'.");

class TFr_kv_UnderlayerEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_UnderlayerEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* EditName = nullptr;
  TFr_kv_Edit* HeatConductivityCoeff = nullptr;
  TFr_kv_Edit* Density = nullptr;
  TFr_kv_Edit* SpecificHeat = nullptr;

  // The surface being edited (not owned); none before the first load.
  T_kv_Underlayer* Underlayer() const { return FUnderlayer; }

  // Another class raises the class-test error.
  void LoadFromItem() override;
  // A name another entry of the surface's table already has (Latin a-z folded) raises
  // iasUnderlayerDuplicateName and leaves the surface unchanged.
  bool SaveToItem() override;
  void ReadOnlyChanged() override;

private:
  T_kv_Underlayer* FUnderlayer = nullptr;
};

class TFr_kv_UnderlayersTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_UnderlayersTableView(QWidget* parent = nullptr);

  // Name, heat conductivity, specific heat, density (a null number gives an empty cell).
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

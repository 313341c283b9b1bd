#pragma once
// The FDS model's parameter editor and its fire-load editor. The load carries the FDS base
// material the input file describes the load by: while "По умолчанию" is checked the
// material follows the catalogue entry's own, and the material's name, coefficient and
// molar mass stand beside their edits as defaults.

#include "calc/gui/kv_fr_combustibleinstanceedit.h"
#include "models/field/ui/kv_fr_polmodelparams.h"

class QGroupBox;
class TFr_kv_DBComboBoxCheckBox;
class TkvCombustibleMaterial;
class TkvFdsCombustible;

class TFr_kv_FdsModelCombustibleEdit : public TFr_kv_CombustibleInstanceEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_FdsModelCombustibleEdit(QWidget* parent = nullptr);

  TFr_kv_DBComboBoxCheckBox* Material = nullptr;
  QGroupBox* MaterialPanel = nullptr;
  TFr_kv_CheckBoxedEdit* MaterialA = nullptr;
  TFr_kv_CheckBoxedEdit* MaterialMf = nullptr;
  TFr_kv_CheckBoxedEdit* MaterialName = nullptr;

  TkvFdsCombustible* GetFdsItem() const;
  TkvCombustibleMaterial* GetSelectedMaterial() const;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void CheckNumbers() const override;
  // Also the material's "По умолчанию" box.
  void ShowDefaultCheckBoxes(bool visible) override;

  // The chosen material is the catalogue entry's own (none for none without an entry).
  bool IsDefaultMaterial() const;
  void UpdateMaterialDefaults();

  // ---- handlers
  void MaterialComboBoxChange();
  void CombustibleItemsComboBoxChange();
  void MaterialCheckBoxClick();

private:
  // The entry's base material, or none without an entry.
  void SelectDefaultMaterial();
  void SetMaterialChecked(bool checked);

  bool FInMaterialChange = false;
  bool FInCheckChange = false;
};

class TFr_kv_FdsModelParamsEdit : public TFr_kv_PolModelCustomParamsEdit {
  Q_OBJECT
public:
  explicit TFr_kv_FdsModelParamsEdit(QWidget* parent = nullptr);

  TFr_kv_CombustibleInstanceEdit* CreateCombustibleEdit() override;
};

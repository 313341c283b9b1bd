#pragma once
// The field model's fire-load editor: the catalogue load editor with the time a liquid
// surface needs to burn steadily, shown only for a liquid load.

#include "calc/gui/kv_fr_combustibleinstanceedit.h"

class TFr_kv_PolModelCombustibleEdit : public TFr_kv_CombustibleInstanceEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PolModelCombustibleEdit(QWidget* parent = nullptr);

  TFr_kv_CheckBoxedEdit* StabilisationTime = nullptr;

  void LoadFromItem() override;
  // A solid load stores 0, never null.
  bool SaveToItem() override;
  void ShowDefaultCheckBoxes(bool visible) override;
  void CopyFromCatalogue(int applyMode) override;

  // Every number row as the save reads it; raises as the save would, writing nothing.
  void CheckNumbers() const override;
  // The base's type handling, then the stabilisation row follows the liquid choice.
  void CombustibleTypeButtonClick();

private:
  bool LiquidChosen() const;
};

#pragma once
// The field model's parameter editor: the common one with the flame's mean surface
// emissive power and the limit heat flux, both in kW/m².

#include "models/field/ui/kv_fr_polmodelparams.h"
#include "core/kv_nullable.h"

class TFr_kv_PolModelParamsEdit : public TFr_kv_PolModelCustomParamsEdit {
  Q_OBJECT
public:
  explicit TFr_kv_PolModelParamsEdit(QWidget* parent = nullptr);

  TFr_kv_CheckBoxedEdit* Ef = nullptr;
  TFr_kv_CheckBoxedEdit* CriticalQ = nullptr;

  void LoadFromModel() override;

protected:
  void ReadValues() override;
  void WriteValues() override;

private:
  kvDouble FEf, FCriticalQ;  // read, not yet written
};

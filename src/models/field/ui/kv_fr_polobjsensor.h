#pragma once
// The detector editor: heat or smoke, and the threshold whose unit and default follow the
// kind.

#include "models/field/ui/kv_fr_polobjedit.h"

class TFr_kv_CheckBox2;
class TFr_kv_CheckBoxedEdit;

class TFr_kv_PolSensorEdit : public TFr_kv_PolObjectEdit {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TFr_kv_PolSensorEdit(QWidget* parent = nullptr);

  TFr_kv_CheckBox2* SensorType = nullptr;
  TFr_kv_CheckBoxedEdit* Threshold = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void UpdateThresholdDefault();
  void SensorTypeChecked();
};

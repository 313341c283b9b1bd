#pragma once
// The measurement-section editor: the base fields, the initial illuminance and its room.

#include "models/field/ui/kv_fr_polobjedit.h"

class TFr_kv_CheckBoxedEdit;
class TFr_kv_PolObjectRoomEdit;

class TFr_kv_PolPlotEdit : public TFr_kv_PolObjectEdit {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TFr_kv_PolPlotEdit(QWidget* parent = nullptr);

  TFr_kv_CheckBoxedEdit* StartIllumination = nullptr;
  TFr_kv_PolObjectRoomEdit* RoomEdit = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ZChanged() override;
};

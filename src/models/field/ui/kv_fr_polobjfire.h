#pragma once
// The fire-plane editor: its level, its room and the flame height above the room's floor,
// each following the others.

#include "models/field/ui/kv_fr_polobjedit.h"

class TFr_kv_PolObjectRoomEdit;

class TFr_kv_PolFirePlaneEdit : public TFr_kv_PolObjectEdit {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TFr_kv_PolFirePlaneEdit(QWidget* parent = nullptr);

  TFr_kv_PolObjectRoomEdit* RoomEdit = nullptr;
  TFr_kv_Edit* FirePlaneLevel = nullptr;
  // Set while the level, the room and the flame height move each other.
  bool Syncing = false;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ZChanged() override;
  void FirePlaneLevelEditChange();
  void RoomEditChange();
};

/*
 * Declares the editor of an opening as an extension of the volume editor: it overrides the load,
 * save and check steps and the hooks for a changed level or height, and adds update steps for the
 * door rows and the two room lists.
 */
#pragma once
// The opening editor: geometry, how and when the opening closes, and the two rooms it
// joins (the second may be the outside).

#include "models/field/ui/kv_fr_polobjedit.h"

class QLabel;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_ComboBox;
class TFr_kv_RadioButton;
class TFr_kv_TemperatureEdit;
class TkvPolRoom;

class TFr_kv_PolEmbrasureEdit : public TFr_kv_PolVolumeEdit {
  Q_OBJECT

 public:
  // Q_INVOKABLE lets Qt's meta-object system construct the editor from its class description, with
  // the parent as the argument.
  Q_INVOKABLE explicit TFr_kv_PolEmbrasureEdit(QWidget* parent = nullptr);

  TFr_kv_RadioButton* Orientation = nullptr;
  TFr_kv_CheckBox* AlwaysOpen = nullptr;
  QWidget* DoorPanel = nullptr;
  TFr_kv_RadioButton* EmbrasureType = nullptr;
  TFr_kv_Edit* CloseTime = nullptr;
  TFr_kv_TemperatureEdit* OpeningTemperature = nullptr;
  TFr_kv_CheckBoxedEdit* DoorHorizontalLevel = nullptr;
  TFr_kv_ComboBox* FromRoomCombo = nullptr;
  TFr_kv_ComboBox* ToRoomCombo = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  bool CheckErrors(TkvErrorList* errorList) override;
  void ZChanged() override;
  void VolumeHeightEditChange() override;

  void UpdateDoorsControls();
  void UpdateCloseLevel();
  void RefreshRooms(bool validate);

 private:
  bool IsVerticalChosen() const;
  // Takes the combo as a parameter, so one lookup can serve both room lists.
  TkvPolRoom* ChosenRoom(const TFr_kv_ComboBox* combo) const;
};

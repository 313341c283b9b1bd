/*
 * Declares an editor that extends the base object editor with ventilation rows, overriding load,
 * save and the reaction to a changed level, with one handler for the type and one for the height.
 */
#pragma once
// The ventilation editor: type, working face, flow, the height of a standing strip and
// the room.

#include "models/field/ui/kv_fr_polobjedit.h"

class TFr_kv_CheckBoxedEdit2;
class TFr_kv_ComboBox;
class TFr_kv_PolObjectRoomEdit;
class TFr_kv_RadioButton;
struct TkvPolVentilationType;

class TFr_kv_PolVentilationEdit : public TFr_kv_PolObjectEdit {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TFr_kv_PolVentilationEdit(QWidget* parent = nullptr);

  TFr_kv_ComboBox* VentTypeEdit = nullptr;
  TFr_kv_RadioButton* OperatingFace = nullptr;
  // Visible only while a forced type is chosen.
  TFr_kv_CheckBoxedEdit2* ConsumptionCoeff = nullptr;
  // Visible only for a vertical object.
  TFr_kv_Edit* VentHeight = nullptr;
  TFr_kv_PolObjectRoomEdit* RoomEdit = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ZChanged() override;
  void VentTypeEditComboBoxChange();
  void VentHeightEditChange();

 private:
  // Null when no type is chosen.
  const TkvPolVentilationType* ChosenType() const;
  // False without a ventilation object.
  bool IsVerticalObject() const;
};

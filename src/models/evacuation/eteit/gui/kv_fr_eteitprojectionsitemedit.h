#pragma once
// The editor of one typical people projection in the catalogue's item dialog: name,
// mobility group, body dimensions, projection area and description.

#include "ui/kv_fr_objectedititem.h"

class TFr_kv_DBComboBox;
class TFr_kv_Edit;
class TFr_kv_MemoEdit;
class T_kv_TypicalPeopleProjection;

class TFr_kv_TypicalPeopleProjectionsItemEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_TypicalPeopleProjectionsItemEdit(QWidget* parent = nullptr);

  static constexpr int FrameWidth = 560;
  static constexpr int FrameHeight = 260;
  static constexpr int TitleWidth = 300;

  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_DBComboBox* MobilityGroup = nullptr;
  TFr_kv_Edit* C = nullptr;
  TFr_kv_Edit* A = nullptr;
  TFr_kv_Edit* PeopleProjection = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;

  // None when the item is no typical projection.
  T_kv_TypicalPeopleProjection* GetProjection() const;

  // A group the catalogue does not hold opens as its first group.
  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
  // The hint names the chosen group.
  void MobilityGroupComboBoxChange();
};

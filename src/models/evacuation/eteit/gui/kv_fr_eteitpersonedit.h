#pragma once
// The editor of one person of an individual-flow plot: name, place on the plot and the
// person's own parameters, each of which may instead come from the plot ("Из участка").

#include "ui/kv_fr_objectedititem.h"

class QWidget;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_CustomEditor;
class TFr_kv_DBComboBoxCheckBox;
class TFr_kv_Edit;
class T_kv_People;

class TFr_kv_EteIt_PeopleEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_EteIt_PeopleEdit(QWidget* parent = nullptr);

  static constexpr int FrameWidth = 560;
  static constexpr int FrameHeight = 250;
  static constexpr int TitleWidth = 260;

  TFr_kv_Edit* PeopleName = nullptr;
  TFr_kv_Edit* X = nullptr;
  TFr_kv_DBComboBoxCheckBox* TypicalProjections = nullptr;
  TFr_kv_DBComboBoxCheckBox* MobilityGroup = nullptr;
  TFr_kv_CheckBoxedEdit* A = nullptr;
  TFr_kv_CheckBoxedEdit* C = nullptr;
  TFr_kv_CheckBoxedEdit* PeopleProjection = nullptr;

  T_kv_People* Person() const;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;

  void TypicalProjectionsComboBoxChange();
  void MobilityGroupComboBoxChange();
  void FromPlotValueChanged(TFr_kv_CheckBoxedEdit* editor);
  void CalcValueCheckboxClick(TFr_kv_CustomEditor* editor);
  void TypicalProjectionsCheckBoxClick();
  void MobilityGroupCheckBoxClick();

private:
  // Set while the frame itself selects an entry of a combo box.
  bool FSelecting = false;
};

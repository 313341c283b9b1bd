#pragma once
// The editor of a rescue path: where it leads, its type, its length (a stair as its
// projection and height), the speeds with and without a person (defaults by type; on
// stairs the way back runs the other direction) and the passing times they give.

#include <vector>

#include "ui/kv_fr_objectedititem.h"

class QFrame;
class QLabel;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_ComboBox;
class TFr_kv_Edit;
class TkvEtsPath;

inline const QString kvsEtsToOutside = QStringLiteral("На улицу");

class TFr_kv_SalvationPathEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_SalvationPathEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_ComboBox* PathTo = nullptr;
  TFr_kv_ComboBox* PathTypeItems = nullptr;
  TFr_kv_Edit* Length = nullptr;
  QFrame* LadderPanel = nullptr;
  QLabel* LadderHeader = nullptr;
  TFr_kv_Edit* LadderHeight = nullptr;
  TFr_kv_Edit* LadderProjection = nullptr;
  TFr_kv_Edit* LadderLength = nullptr;
  QLabel* LadderWarning = nullptr;
  QLabel* LadderHint = nullptr;
  TFr_kv_CheckBoxedEdit* SpeedWithPeople = nullptr;
  TFr_kv_CheckBoxedEdit* SpeedWithoutPeople = nullptr;
  TFr_kv_Edit* TimeWithPeople = nullptr;
  TFr_kv_Edit* TimeWithoutPeople = nullptr;

  // The paths PathTo lists: none ("На улицу") first.
  const std::vector<TkvEtsPath*>& Targets() const { return FTargets; }
  // The chosen type's key (1 to 3); 0 for none.
  int SelectedType() const;

  void LoadFromItem() override;
  bool SaveToItem() override;
  bool CheckErrors(TkvErrorList* errorList) override;
  void ReadOnlyChanged() override;

  // The hint texts shown on stairs.
  static QString HintText(int type);

private:
  void UpdateControls();
  void UpdateSpeedDefaults();
  void FrameResize();
  void PathToComboBoxChange();
  void PathTypeItemsComboBoxChange();
  void LengthEditChange();
  void LadderProjectionEditChange();
  void UpdateTimes();
  void UpdateLadderLength();
  TkvEtsPath* ChosenTarget() const;

  std::vector<TkvEtsPath*> FTargets;
};

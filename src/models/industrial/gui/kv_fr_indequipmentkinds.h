#pragma once
// The editors of the four kinds of equipment on the site plan: each names its parameters
// frame, its classifier flag, how it fills the situations and what it adds on the main
// tab (a container's and a reservoir's radius and area, a pipeline's and valves' length).

#include "models/industrial/gui/kv_fr_indequipmentedit.h"

class TFr_kv_CheckBoxedEdit;

// What the container and the reservoir share: the circle's radius and area on the main
// tab, of which the parameters keep only the area.
class TFr_kv_AreaEquipmentEdit : public TFr_kv_EquipmentEdit {
  Q_OBJECT

public:
  TFr_kv_Edit* Radius = nullptr;
  TFr_kv_Edit* Area = nullptr;

  void LoadFromObject() override;
  void AddValidatorValues(TFr_kv_EquipmentParamsEdit* frame, T_kv_DataValidator* values) override;

  void RadiusEditChange();
  void AreaEditChange();

protected:
  // strictNumbers: a typed text that is no number leaves the partner as it was (else it
  // counts as 0).
  TFr_kv_AreaEquipmentEdit(QWidget* parent, const QString& areaTitle, bool strictNumbers);

private:
  void Convert(TFr_kv_Edit* typed, TFr_kv_Edit* partner, bool fromRadius);

  bool FStrictNumbers = false;
};

class TFr_kv_ContainerEdit : public TFr_kv_AreaEquipmentEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_ContainerEdit(QWidget* parent = nullptr);

  bool SaveToObject() override;
  void IsClassifierApplicable(T_kv_EquipmentClassefier* classifier, bool& accept) override;
};

// A reservoir keeps the kind its object has: the kind combo stays disabled.
class TFr_kv_ReservoirEdit : public TFr_kv_AreaEquipmentEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_ReservoirEdit(QWidget* parent = nullptr);

  bool SaveToObject() override;
  void ReadOnlyChanged() override;
  void IsClassifierApplicable(T_kv_EquipmentClassefier* classifier, bool& accept) override;
};

class TFr_kv_PipelineEdit : public TFr_kv_EquipmentEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_PipelineEdit(QWidget* parent = nullptr);

  TFr_kv_CheckBoxedEdit* Length = nullptr;

  void LoadFromObject() override;
  bool SaveToObject() override;
  bool CheckErrors(TkvErrorList* errorList) override;
  void IsClassifierApplicable(T_kv_EquipmentClassefier* classifier, bool& accept) override;
  void FillSituations(T_kv_SituationsTable* table, T_kv_EquipmentClassefier* classifier) override;
  void AddValidatorValues(TFr_kv_EquipmentParamsEdit* frame, T_kv_DataValidator* values) override;

  void LengthCheckBoxClick();
  void SetCalculatedLength();
  // The page control leaves the page.
  void TabsChanging(QWidget* leaving);

private:
  QWidget* FCurrentPage = nullptr;
};

class TFr_kv_ValvesEdit : public TFr_kv_EquipmentEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_ValvesEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* Length = nullptr;

  void LoadFromObject() override;
  bool SaveToObject() override;
  void IsClassifierApplicable(T_kv_EquipmentClassefier* classifier, bool& accept) override;
  void FillSituations(T_kv_SituationsTable* table, T_kv_EquipmentClassefier* classifier) override;
  void AddValidatorValues(TFr_kv_EquipmentParamsEdit* frame, T_kv_DataValidator* values) override;
};

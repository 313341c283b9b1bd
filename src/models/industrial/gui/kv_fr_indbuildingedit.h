#pragma once
// The editors of a building and of a residential area of the site plan. A building's
// risk values show the user's value or, where that is 0 or unset, the computed one; its
// fire-risk inputs are edited on a copy in the calculator. A residential area keeps its
// population and density in step with its area, recomputing the one not typed last.

#include "core/kv_nullable.h"
#include "ui/kv_fr_objectedit.h"

#include <functional>
#include <memory>

class QTabWidget;
class QWidget;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_Edit;
class TFr_kv_ObjectCoordinatesEdit;
class T_kv_Building;
class T_kv_FireRisk;
class T_kv_ResidentialArea;

// "Объект \"%s\" не является зданием."
extern const char* const kvIndErrNotBuilding;
// "Объект \"%s\" не является селитебной зоной."
extern const char* const kvIndErrNotResidential;

class TFr_kv_BuildingEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_BuildingEdit(QWidget* parent = nullptr);
  ~TFr_kv_BuildingEdit() override;

  QTabWidget* PageControl = nullptr;
  QWidget* TabMainParams = nullptr;
  QWidget* TabCoordinates = nullptr;
  TFr_kv_Edit* EditName = nullptr;
  TFr_kv_Edit* Code = nullptr;
  TFr_kv_CheckBox* UsingAccidentRisk = nullptr;
  TFr_kv_CheckBoxedEdit* AccidentRiskValue = nullptr;
  TFr_kv_CheckBox* UsingFireRisk = nullptr;
  TFr_kv_Edit* FireRiskValue = nullptr;
  TFr_kv_CheckBox* UsingNeighborRisk = nullptr;
  TFr_kv_CheckBoxedEdit* NeighborRiskValue = nullptr;
  TFr_kv_ObjectCoordinatesEdit* Coordinates = nullptr;

  T_kv_FireRisk* WorkingFireRisk() const { return FFireRisk.get(); }
  const kvDouble& CalculatorResult() const { return FCalcResult; }
  const kvDouble& FireTypedValue() const { return FFireTyped; }

  // The preferred value when its number is not 0 (unset counting as 0), else the fallback.
  static void ShowRiskValue(TFr_kv_Edit* edit, const kvDouble& fallback, const kvDouble& preferred);

  void LoadFromObject() override;
  bool SaveToObject() override;
  bool CheckErrors(TkvErrorList* errorList) override;
  void ReadOnlyChanged() override;

  void BtnOpenFireRiskCalculatorClick();

private:
  T_kv_Building* Building() const;
  void FireRiskValueEditChange();
  void AutoValueEditChange(TFr_kv_CheckBoxedEdit* edit);
  void AutoValueCheckBoxClick(TFr_kv_CheckBoxedEdit* edit);
  void ShowValueEdits();
  void Filling(TFr_kv_Edit* edit, const std::function<void()>& body);

  std::unique_ptr<T_kv_FireRisk> FFireRisk;
  kvDouble FCalcResult;
  kvDouble FFireTyped;
  int FFilling = 0;
};

class Tf_ResidentialEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  enum TRecomputeMode { rmPopulation, rmDensity };

  Q_INVOKABLE explicit Tf_ResidentialEdit(QWidget* parent = nullptr);
  ~Tf_ResidentialEdit() override;

  QTabWidget* Pages = nullptr;
  QWidget* TabMain = nullptr;
  QWidget* TabCoordinates = nullptr;
  TFr_kv_Edit* EditName = nullptr;
  TFr_kv_Edit* Code = nullptr;
  TFr_kv_Edit* Square = nullptr;
  TFr_kv_Edit* Population = nullptr;
  TFr_kv_Edit* Density = nullptr;
  TFr_kv_CheckBox* AbovePremises = nullptr;
  TFr_kv_ObjectCoordinatesEdit* Coordinates = nullptr;

  bool DensitySet() const { return FDensitySet; }
  TRecomputeMode RecomputeMode() const { return FMode; }

  void LoadFromObject() override;
  bool SaveToObject() override;
  bool CheckErrors(TkvErrorList* errorList) override;
  void ReadOnlyChanged() override;

private:
  T_kv_ResidentialArea* Area() const;
  void PopulationEditChange();
  void DensityEditChange();
  void PagesChange();
  void DensityFromPopulation();
  void PopulationFromDensity();

  bool FDensitySet = false;
  TRecomputeMode FMode = rmPopulation;
  int FFilling = 0;
};

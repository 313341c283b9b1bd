#pragma once
// The modal calculator of a building's individual fire risk: the kind of building (a
// yearly fire frequency, or a rate per square metre), the fire-protection systems with
// their effectiveness and the evacuation times. "Рассчитать" writes everything into the
// building's fire-risk inputs and has them compute the risk; "Закрыть" changes nothing.

#include "core/kv_nullable.h"
#include "ui/kv_form.h"

#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_ComboBox;
class TFr_kv_Edit;
class T_kv_FireRisk;

// A kind of building; the list ends at the record with an empty name.
struct TBuildingType {
  qint32 Id;
  const char* Name;
  double YearProbability;
  double UnitFrequency;  // per year and unit
  const char* Unit;
  qint32 Group;  // evacuation group

  // Per-unit: the probability is the count of units times the frequency.
  bool PerUnit() const { return YearProbability == 0 && Id != 0; }
};
extern const TBuildingType KvBuildingTypes[];

// Default start of evacuation in minutes by group; the list ends at group 0.
struct TDefaultEvacuationTime {
  qint32 Group;
  kvDouble WithoutSoue;
  kvDouble SoueLow;   // warning system of type I or II
  kvDouble SoueHigh;  // type III, IV or V
};
extern const TDefaultEvacuationTime KvDefaultEvacuationTimes[];

// The edit's number; unset for an empty text or one that is no number.
kvDouble KvIndEditNumber(const TFr_kv_Edit* edit);
// A calculated risk as shown: the products of complements (1 - 0.999) carry binary error
// from the twelfth digit on, which would read 4E-5 as 0.0000399999999999989.
kvDouble KvIndShownRisk(const kvDouble& value);

class Tf_ia_FireRiskCalculator : public T_kv_Form {
  Q_OBJECT

public:
  Q_INVOKABLE explicit Tf_ia_FireRiskCalculator(QWidget* parent = nullptr);
  ~Tf_ia_FireRiskCalculator() override;

  TFr_kv_Edit* ObjectName = nullptr;
  TFr_kv_ComboBox* BuildingType = nullptr;
  TFr_kv_CheckBoxedEdit* ProbBuilding = nullptr;
  QWidget* PanelCount = nullptr;
  TFr_kv_Edit* PersonCount = nullptr;
  TFr_kv_ComboBox* ProbUnit = nullptr;
  TFr_kv_CheckBox* HasAupt = nullptr;
  TFr_kv_CheckBoxedEdit* ProbAupt = nullptr;
  TFr_kv_CheckBox* HasSps = nullptr;
  TFr_kv_CheckBoxedEdit* ProbSps = nullptr;
  TFr_kv_CheckBox* HasSoue = nullptr;
  QLabel* SoueTypeLabel = nullptr;
  QComboBox* SoueType = nullptr;
  TFr_kv_CheckBoxedEdit* ProbSoue = nullptr;
  TFr_kv_CheckBox* HasPdz = nullptr;
  TFr_kv_CheckBoxedEdit* ProbPdz = nullptr;
  TFr_kv_CheckBox* EmergencyExits = nullptr;
  TFr_kv_CheckBox* DefaultEvacuationProbability = nullptr;
  QWidget* PanelEvacuationProbability = nullptr;
  TFr_kv_Edit* TimeToEvacuate = nullptr;
  TFr_kv_CheckBoxedEdit* TimeEvacuationStarts = nullptr;
  TFr_kv_Edit* TimeToBlock = nullptr;
  QWidget* IndRiskPanel = nullptr;
  TFr_kv_Edit* IndRisk = nullptr;
  QPushButton* BtnCalculate = nullptr;
  QPushButton* BtnClose = nullptr;

  // Loads the inputs, shows the dialog; on "Рассчитать" saves them and has them compute
  // the risk, and only then answers true.
  bool Execute(T_kv_FireRisk* fireRisk);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  const TBuildingType* AppliedType() const { return FType; }

  void LoadFromFireRisk();
  void SaveToFireRisk();

  // Handlers (also for tests that set a box by program).
  void BuildingTypeChange();
  void HasAuptClick();
  void HasSpsClick();
  void HasSoueClick();
  void HasPdzClick();
  void DefaultEvacuationProbabilityCheckBoxClick();
  void PersonCountEditChange();
  void SoueTypeComboBoxChange();

private:
  void SetBuildingType(const TBuildingType* type);
  void SelectBuildingType(qint32 id);
  void UpdateDefaultEvacuationStart();
  void ShowEffectiveness(TFr_kv_CheckBox* box, TFr_kv_CheckBoxedEdit* edit);
  void UpdateProbBuildingFromCount();
  void Fit();

  T_kv_FireRisk* FFireRisk = nullptr;
  kvDouble FProbPerson;
  const TBuildingType* FType = nullptr;
  bool FReadOnly = false;
};

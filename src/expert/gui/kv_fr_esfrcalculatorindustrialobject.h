#pragma once
// The individual fire-risk calculator for a building of an industrial object, shown as
// the "form" answer "КПР-производственный" of an expert-system question: fire frequency,
// protection systems, evacuation and working time give the potential and individual
// risk and a conclusion, recalculated on every change.

#include "expert/gui/kv_fr_esfrcalculatorbase.h"
#include "expert/kv_esfrindustrial.h"

class QButtonGroup;
class QLabel;
class QRadioButton;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_ComboBox;
class TFr_kv_Edit;
class TFr_kv_MemoEdit;

class Tfr_kv_EsFRCalculatorIndustrialObject : public Tfr_kv_EsFRCalculatorBase {
  Q_OBJECT
public:
  explicit Tfr_kv_EsFRCalculatorIndustrialObject(QWidget* parent = nullptr);
  ~Tfr_kv_EsFRCalculatorIndustrialObject() override;

  // The dynamic-control factory's creator (type and class are ignored).
  static QObject* Create(const QString& elementName, const QString& className);

  // Handlers.
  void UpdateControls();
  void EditDataChange(TFr_kv_Edit* editor);
  void AUPTTypeChanged();
  void BtnCalcHoursClick();
  void BtnCalcDaysClick();
  // Checks, then calculates; the result shown when asked.
  bool Recalculate(bool show);

  // The inputs as the controls hold them.
  kvfr::TkvFRIndustrialInputs GatherInputs() const;
  const kvfr::TkvFRIndustrialResults& Results() const { return FResults; }
  int TimeMode() const;
  int AUPTType() const;
  const QString& PendingObjectType() const { return FPendingObjectType; }

  // Components (top to bottom).
  QRadioButton* FireFrequencyCalculate = nullptr;
  QRadioButton* FireFrequencySetManual = nullptr;
  TFr_kv_Edit* ObjectSquare = nullptr;
  TFr_kv_ComboBox* ObjectTypeItems = nullptr;
  TFr_kv_Edit* FireFrequency = nullptr;
  TFr_kv_CheckBox* HasAUPT = nullptr;
  TFr_kv_CheckBoxedEdit* AUPTCoof = nullptr;
  QWidget* AUPTTypePanel = nullptr;
  QRadioButton* AUPTTypeItem1 = nullptr;
  QRadioButton* AUPTTypeItem2 = nullptr;
  QRadioButton* AUPTTypeItem3 = nullptr;
  TFr_kv_CheckBox* HasSPS = nullptr;
  TFr_kv_CheckBoxedEdit* SPSCoof = nullptr;
  TFr_kv_CheckBox* HasSOUE = nullptr;
  TFr_kv_CheckBoxedEdit* SOUECoof = nullptr;
  TFr_kv_CheckBox* HasPDZ = nullptr;
  TFr_kv_CheckBoxedEdit* PDZCoof = nullptr;
  TFr_kv_CheckBox* HasOutputs = nullptr;
  TFr_kv_CheckBoxedEdit* OutputProbability = nullptr;
  QWidget* PepModePanel = nullptr;
  QRadioButton* PepUseConst = nullptr;
  QRadioButton* PepCalculate = nullptr;
  QWidget* PepPanel = nullptr;
  TFr_kv_Edit* CalculatetEvacuationTime = nullptr;
  QWidget* SoueParamsPanel = nullptr;
  TFr_kv_Edit* SOUEStartTime = nullptr;
  TFr_kv_Edit* SOUEInertTime = nullptr;
  TFr_kv_ComboBox* FireObject = nullptr;
  TFr_kv_CheckBoxedEdit* EvacuationTimeStart = nullptr;
  TFr_kv_Edit* TimeBlockPath = nullptr;
  QRadioButton* BtnHoursPerYear = nullptr;
  QRadioButton* BtnHoursPerDayAndYear = nullptr;
  QRadioButton* BtnHoursPerShiftAndYear = nullptr;
  TFr_kv_Edit* HoursPer = nullptr;
  TFr_kv_Edit* DaysPerYear = nullptr;
  TFr_kv_Edit* PotentialRiskEdit = nullptr;
  TFr_kv_Edit* IndividualRiskEdit = nullptr;
  TFr_kv_MemoEdit* Resolution = nullptr;

protected:
  QString InputsTextId() const override;
  QStringList ClearingIds() const override;
  void WriteValues(TkvDynArray& array, TWriteMode mode) override;
  void ReadValues(const TkvDynArray& array) override;
  void AfterLoad() override;
  void CheckInputs(TkvErrorList* errorList) override;

private:
  void BuildControls();
  void ConnectEditor(TFr_kv_Edit* editor);
  void UpdateTimeMode();
  void UpdateEvacuationStartDefault();
  void FillObjectTypes();
  void FillFireObjects();
  void CalcFireFrequency();
  void ApplyAUPTDefault();
  void ShowResults();
  void ShowProblems();
  // The value of an editor, 0 when empty or no number.
  static double ValueOf(const TFr_kv_Edit* editor);

  QButtonGroup* FAUPTGroup = nullptr;
  QButtonGroup* FTimeGroup = nullptr;
  kvfr::TkvFRIndustrialResults FResults;
  bool FCreated = false;
  bool FLargeArea = false;
  bool FUpdating = false;
  QString FPendingObjectType;
};

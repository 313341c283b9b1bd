#pragma once
// The individual fire-risk calculator for a public building, shown as the "form" answer
// "КПР-общественный" of an expert-system question. The functional class chooses the
// method: fire frequency, protection systems, evacuation and presence time for most
// classes; the rescue probability and non-evacuation scenarios for Ф1.1, Ф1.3 and Ф1.4.
// Every change recalculates.

#include "expert/gui/kv_fr_esfrcalculatorbase.h"
#include "expert/kv_esfrsocial.h"

#include <optional>

class QCheckBox;
class QLabel;
class QRadioButton;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_ComboBox;
class TFr_kv_Edit;
class TFr_kv_EsFRScenaries;
class TFr_kv_MemoEdit;

class Tfr_kv_EsFRCalculatorSocialObject : public Tfr_kv_EsFRCalculatorBase {
  Q_OBJECT
public:
  explicit Tfr_kv_EsFRCalculatorSocialObject(QWidget* parent = nullptr);
  ~Tfr_kv_EsFRCalculatorSocialObject() override;

  // The dynamic-control factory's creator (type and class are ignored).
  static QObject* Create(const QString& elementName, const QString& className);

  // Handlers.
  void UpdateControls();
  void ObjectTypeItemsComboBoxChange();
  void FireRoomSquareEditChange();
  void EditDataChange(TFr_kv_Edit* editor);
  void FireSystemClick(QCheckBox* box);
  void ScenariesCountEditChange();
  void FitHoursClick();
  // Checks, calculates and shows the result or the problems.
  void Recalculate();

  // The code of the chosen class; empty for "Не определено".
  QString GetFunctionalClass() const;
  void SelectFunctionalClass(const QString& code);
  void SelectObjectKind(const QString& text);
  // 0 neither box, 1 the first, 2 the second; pairs in the order АУП, СПС, СОУЭ, ПДЗ.
  enum TSystem { sysAUP = 0, sysSPS = 1, sysSOUE = 2, sysPDZ = 3 };
  int SystemState(TSystem system) const;
  // Default evacuation start in minutes; none when there is no rule for it.
  std::optional<double> CalcEvacuationStartDefault() const;
  bool RescueMethod() const;
  const kvfr::TkvFRSocialResults& Results() const { return FResults; }
  bool HasResults() const { return FHasResults; }

  // Components (top to bottom).
  TFr_kv_ComboBox* CFPOItems = nullptr;
  TFr_kv_ComboBox* ObjectTypeItems = nullptr;
  TFr_kv_CheckBoxedEdit* FireFrequency = nullptr;
  QWidget* PanelKPZ = nullptr;
  TFr_kv_CheckBox* HasSPS1 = nullptr;
  TFr_kv_CheckBox* HasSPS2 = nullptr;
  TFr_kv_CheckBoxedEdit* SPSCoof = nullptr;
  TFr_kv_CheckBox* HasSOUE1 = nullptr;
  TFr_kv_CheckBox* HasSOUE2 = nullptr;
  TFr_kv_CheckBoxedEdit* SOUECoof = nullptr;
  TFr_kv_CheckBox* HasPDZ1 = nullptr;
  TFr_kv_CheckBox* HasPDZ2 = nullptr;
  TFr_kv_CheckBoxedEdit* PDZCoof = nullptr;
  QWidget* PanelWithoutCPFO = nullptr;
  QWidget* PanelAUP = nullptr;
  TFr_kv_CheckBox* HasAUPT1 = nullptr;
  TFr_kv_CheckBox* HasAUPT2 = nullptr;
  TFr_kv_CheckBoxedEdit* AUPTCoof = nullptr;
  QWidget* PeModePanel = nullptr;
  QRadioButton* PeUseConst = nullptr;
  QRadioButton* PeCalculate = nullptr;
  QWidget* PePanel = nullptr;
  TFr_kv_Edit* CalculatetEvacuationTime = nullptr;
  TFr_kv_ComboBox* ObjectKindItems = nullptr;
  TFr_kv_ComboBox* SoueType = nullptr;
  TFr_kv_CheckBox* UseEvacuationTimeFromFireRoom = nullptr;
  TFr_kv_Edit* FireRoomSquare = nullptr;
  TFr_kv_CheckBoxedEdit* EvacuationTimeStart = nullptr;
  TFr_kv_Edit* TimeBlockPath = nullptr;
  TFr_kv_Edit* CrowdTime = nullptr;
  TFr_kv_Edit* HoursPerDay = nullptr;
  QWidget* PanelWithCPFO = nullptr;
  TFr_kv_CheckBox* FlagDislocation = nullptr;
  TFr_kv_CheckBox* FlagNormDocF1 = nullptr;
  TFr_kv_CheckBox* FlagNormDocF1_3 = nullptr;
  TFr_kv_CheckBox* FlagEvacPath = nullptr;
  TFr_kv_Edit* ScenariesCount = nullptr;
  TFr_kv_EsFRScenaries* Scenaries = nullptr;
  TFr_kv_Edit* PotentialRiskEdit = nullptr;
  TFr_kv_Edit* NotEvacuatedPercent = nullptr;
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
  struct TSystemPair {
    TFr_kv_CheckBox* First = nullptr;
    TFr_kv_CheckBox* Second = nullptr;
    TFr_kv_CheckBoxedEdit* Coof = nullptr;
    QString SetAside;  // the user's text while the default stands in
  };

  void BuildControls();
  // The chosen building type / object kind row with data; none otherwise.
  int BuildingTypeIndex() const;
  int ObjectKindIndex() const;
  kvfr::TkvFRSocialInputs GatherInputs() const;
  kvfr::TkvFRSocialState GatherState() const;
  void ShowResults();
  void ShowProblems(const QStringList& problems);
  void SetSystemState(TSystem system, int state);
  void FitSize();
  void FitDefaultBoxes();

  TSystemPair FSystems[4];
  kvfr::TkvFRSocialResults FResults;
  bool FHasResults = false;
  bool FSystemClickGuard = false;
};

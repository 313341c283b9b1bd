#pragma once
// The technical parameters of one piece of equipment, on a parameter tab of the
// equipment editor. The frame holds a control for every parameter; the subclass of each
// equipment kind lists which of them a substance kind shows, in which order. Values are
// shown in the units people type (MPa, kPa, per cent) and stored in the set's own.
//
//   auto* params = new TFr_kv_ContainerParamsEdit(tab);
//   params->SetEquipmentObject(object);    // before the item: the load needs it
//   params->SetSubstanceKind(2, false);    // lays the controls out
//   params->SetItem(object->PrimaryParams());
//   params->SetDensity(substance->Density);

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

#include "core/kv_nullable.h"
#include "ui/kv_fr_objectedititem.h"

class QAbstractButton;
class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;
class QTableWidget;
class QToolButton;
class T_kv_EquipmentParams;
class T_kv_IndastrialObject;
class T_kv_Underlayer;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_ComboBoxedEdit;
class TFr_kv_CustomEditor;
class TFr_kv_DBComboBox;
class TFr_kv_Edit;
class TFr_kv_TemperatureEdit;

inline const QString iasParamsNotParams = QStringLiteral("Элемент не является классом параметров.");
inline const QString iasParamsNoObject = QStringLiteral("Для редактора тех. параметров не установлен объект.");
inline const QString iasParamsSpillCoeffEditor = QStringLiteral("Ошибка преобразования редактора коэффициента разлива");
inline const QString iasParamsPhasesOver100 = QStringLiteral("Суммарный объём фаз вещества превышает 100%");
inline const QString iasParamsPhasesSection = QStringLiteral("Объём фаз вещества");

class TFr_kv_EquipmentParamsEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  using TValueChanged = std::function<void(TFr_kv_EquipmentParamsEdit* sender, const kvDouble& value)>;

  Q_INVOKABLE explicit TFr_kv_EquipmentParamsEdit(QWidget* parent = nullptr);
  ~TFr_kv_EquipmentParamsEdit() override;

  // ---- set by the owner
  // The equipment whose two-phase mass and consumption the frame shows (not owned);
  // required by the load.
  T_kv_IndastrialObject* EquipmentObject() const { return FEquipmentObject; }
  void SetEquipmentObject(T_kv_IndastrialObject* object) { FEquipmentObject = object; }
  // The two-phase mass: every change outside the load (a mass derived from the volume
  // too); the consumption: changes not set by program.
  TValueChanged OnTwoPhaseConsumptionChanged;
  TValueChanged OnTwoPhaseMassChanged;

  // ---- controls (parents: the Container's widget unless said otherwise)
  TFr_kv_Edit* Volume = nullptr;
  TFr_kv_Edit* TimeToShutdown = nullptr;
  TFr_kv_Edit* ExcessPressure = nullptr;  // MPa
  TFr_kv_Edit* Consumption = nullptr;
  TFr_kv_Edit* EmergencyDumpingDiameter = nullptr;
  TFr_kv_Edit* Diameter = nullptr;
  TFr_kv_CheckBoxedEdit* Length = nullptr;  // box "Рассчитать"
  TFr_kv_CheckBox* CalculateDestruction = nullptr;
  QFrame* DestructionPanel = nullptr;
  QLabel* DestructionTemperatureTitle = nullptr;  // in DestructionPanel
  QToolButton* BtnTemperature[5] = {};            // 250 300 350 400 500, in DestructionPanel
  QLabel* WarmupTimeTitle = nullptr;              // in DestructionPanel
  QToolButton* BtnWarmupTime[4] = {};             // 1 3 5 15, in DestructionPanel
  TFr_kv_Edit* DeltaPressure = nullptr;           // kPa, in DestructionPanel
  QFrame* QTablePanel = nullptr;                  // in DestructionPanel
  QTableWidget* QTable = nullptr;                 // in QTablePanel
  TFr_kv_CheckBox* HasBanking = nullptr;
  QFrame* BankingPanel = nullptr;
  TFr_kv_Edit* BankingHeight = nullptr;  // in BankingPanel, as the next seven
  TFr_kv_Edit* BankingArea = nullptr;
  TFr_kv_Edit* BankingDrainageDiameter = nullptr;
  QFrame* BankingType = nullptr;
  QRadioButton* BankingTypeVertical = nullptr;   // in BankingType
  QRadioButton* BankingTypeTrapezoid = nullptr;  // in BankingType
  TFr_kv_Edit* DistanceToBanking = nullptr;
  TFr_kv_Edit* BankingGrossVolume = nullptr;
  TFr_kv_Edit* BankingNeighborsArea = nullptr;
  TFr_kv_Edit* MaxSpillArea = nullptr;
  TFr_kv_ComboBoxedEdit* BankingSpillCoeff = nullptr;
  TFr_kv_TemperatureEdit* OperatingTemperature = nullptr;
  TFr_kv_Edit* DrainageDiameter = nullptr;
  TFr_kv_Edit* SafeguardActivationPressure = nullptr;
  TFr_kv_Edit* HeadAfterShutdown = nullptr;
  TFr_kv_CheckBox* WithSafeguard = nullptr;
  TFr_kv_TemperatureEdit* LiquefiedGasTemperature = nullptr;
  TFr_kv_Edit* LiquefiedGasPressure = nullptr;
  TFr_kv_TemperatureEdit* LiquidPhaseTemperature = nullptr;
  QFrame* Phase = nullptr;
  TFr_kv_Edit* LiquidPhaseShare = nullptr;  // per cent, in Phase
  TFr_kv_Edit* GasPhaseShare = nullptr;     // per cent, in Phase
  QFrame* PhaseContainer = nullptr;         // in Phase
  QCheckBox* BtnLiquidPhaseShare = nullptr;
  QCheckBox* BtnGasPhaseShare = nullptr;
  QFrame* UnderlayerPanel = nullptr;
  TFr_kv_DBComboBox* Underlayer = nullptr;  // in UnderlayerPanel, as the next four
  TFr_kv_Edit* UnderlayerHeatConductivityCoeff = nullptr;
  TFr_kv_Edit* UnderlayerDensity = nullptr;
  TFr_kv_Edit* UnderlayerSpecificHeat = nullptr;
  TFr_kv_TemperatureEdit* UnderlayerStartTemperature = nullptr;
  TFr_kv_Edit* TwoPhaseConsumption = nullptr;
  TFr_kv_CheckBoxedEdit* VentExplosionProbability = nullptr;
  TFr_kv_Edit* FillingHeight = nullptr;
  TFr_kv_Edit* Area = nullptr;
  TFr_kv_Edit* Mass = nullptr;
  TFr_kv_CheckBox* ContainsPipeline = nullptr;
  TFr_kv_ComboBoxedEdit* SpillCoeff = nullptr;
  TFr_kv_Edit* TwoPhaseMass = nullptr;

  // ---- state
  int SubstanceKind() const { return FSubstanceKind; }
  bool TwoPhase() const { return FTwoPhase; }
  bool PercentPhases() const { return FPercentPhases; }
  const QString& BankingTypeText() const { return FBankingType; }
  const kvDouble& WarmupTime() const { return FWarmupTime; }
  const kvTemperature& DestructionTemperature() const { return FDestructionTemperature; }
  const QString& UnderlayerId() const { return FUnderlayerId; }
  const kvDouble& Density() const { return FDensity; }
  // The position the last layout gave the control (placeholders count); -1 when it was
  // not listed.
  int TabPosition(const QWidget* control) const;
  // Every control of the Container, in creation order.
  QList<QWidget*> ContainerControls() const;
  // The shown controls of the Container, top to bottom.
  QList<QWidget*> ShownControls() const;

  // ---- operations
  // When either differs: stores both and lays the controls out.
  void SetSubstanceKind(int kind, bool twoPhase);
  // Hides every control, then shows the listed ones top to bottom with the tab order of
  // their positions; a null entry is a placeholder that only takes a position. The
  // destruction, banking and (when shown) pipeline boxes then lay their panels out.
  void ShowControls(const QList<QWidget*>& controls);
  // The same without placeholders and without the boxes' handlers; an empty list hides all.
  void ShowControlList(const QList<QWidget*>& controls);
  void SetDensity(const kvDouble& density);
  void SetPercentPhases(bool on);
  // Nothing when both are false; lock disables both boxes.
  void SetPhases(bool gas, bool liquid, bool lock);
  // An entry of the surface catalogue, or none for manual input.
  void SelectUnderlayer(T_kv_Underlayer* underlayer);
  // The three surface edits are read-only while a catalogue surface is chosen.
  void UpdateUnderlayerReadOnly();
  void VolumeFromMass(const kvDouble& mass);
  void MassFromVolume();
  void LayoutSafeguardControls(bool shown, QWidget* below);
  void RelayoutBankingPanel();

  // ---- handlers (the controls call them)
  void VolumeEditChange();
  void MassEditChange();
  void TwoPhaseMassEditChange();
  void TwoPhaseConsumptionEditChange();
  void LengthCheckBoxClick();
  void CalculateDestractionChanged();
  void UpdateQMinValues(QToolButton* button);
  void SetWarmupTime(QToolButton* button);
  void HasBankingChanged();
  void BankingTypeVerticalClick();
  void BankingTypeTrapezoidClick();
  void SpillCoeffEditChange(TFr_kv_ComboBoxedEdit* edit);
  void SetSpillCoeff(QWidget* combo);
  void WithSafeguardCheckBoxClick();
  void LiquidPhaseShareEditChange();
  void GasPhaseShareEditChange();
  void PhaseBtnClick(QCheckBox* box);
  void UnderlayerComboBoxChange();
  void UnderlayerBtnDeselectClick();
  void BtnSetManualUnderlayerClick();
  void ContainsPipelineCheckBoxClick();

  // ---- TFr_kv_ObjectEdit / TFr_kv_DataBaseItemEdit
  bool CheckErrors(TkvErrorList* errorList) override;
  void ReadOnlyChanged() override;
  // Clears the set, then one value per control as shown (temperatures in kelvin), under
  // the names the object validator reads.
  void BindValidator(T_kv_DataValidator* validator) override;
  void LoadFromItem() override;
  bool SaveToItem() override;

  // ---- layouts
  virtual void UpdateLayout();
  virtual void ShowGasLayout() {}
  virtual void ShowLiquidLayout() {}
  virtual void ShowLiquefiedLayout() {}

protected:
  T_kv_EquipmentParams* Params() const;

private:
  void BuildControls();
  void PlaceControls(const QList<QWidget*>& controls);
  void PressButtonByCaption(QToolButton* button, const QString& text);
  void ShareEditChange(TFr_kv_Edit* changed, TFr_kv_Edit* partner);
  void SelectSpillChoice(TFr_kv_ComboBoxedEdit* edit);
  // Writes a derived value as text without firing the target's own derivations.
  void ShowDerived(TFr_kv_Edit* edit, const kvDouble& value);

  T_kv_IndastrialObject* FEquipmentObject = nullptr;
  int FSubstanceKind = 0;
  bool FTwoPhase = false;
  bool FPercentPhases = false;
  bool FInPhaseClick = false;
  QString FBankingType;
  kvDouble FWarmupTime;
  kvTemperature FDestructionTemperature;
  QString FUnderlayerId;
  kvDouble FDensity;
  QHash<const QWidget*, int> FTabPositions;
  QList<QWidget*> FContainerControls;
};

// Container: a vessel on the plan.
class TFr_kv_ContainerParamsEdit : public TFr_kv_EquipmentParamsEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_ContainerParamsEdit(QWidget* parent = nullptr);
  void ShowGasLayout() override;
  void ShowLiquidLayout() override;
  void ShowLiquefiedLayout() override;
};

class TFr_kv_PipelineParamsEdit : public TFr_kv_EquipmentParamsEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PipelineParamsEdit(QWidget* parent = nullptr);
  void ShowGasLayout() override;
  // TimeToShutdown follows HeadAfterShutdown; CalculateDestruction closes the list.
  void ShowLiquidLayout() override;
  void ShowLiquefiedLayout() override;
};

// The reservoir's layout is fixed once, whatever the substance kind.
class TFr_kv_ReservoirParamsEdit : public TFr_kv_EquipmentParamsEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_ReservoirParamsEdit(QWidget* parent = nullptr);
};

class TFr_kv_ValvesParamsEdit : public TFr_kv_EquipmentParamsEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_ValvesParamsEdit(QWidget* parent = nullptr);
  void ShowGasLayout() override;
  void ShowLiquidLayout() override;
  void ShowLiquefiedLayout() override;
};

#pragma once
// The editor of one piece of equipment of the site plan: name, code, mobility, the kind
// of substance and the substance (a gas and a liquid for a two-phase mixture) with its
// catalogue, the classifier entry whose typical situations become the accident
// situations, the technical parameters, the position and the damage-factor switches.
// It works on copies of the substances, the second parameter set and the situations and
// writes them back on save; the primary parameters frame writes straight into the object.
// The four kinds of equipment derive their editors from it.

#include "core/kv_nullable.h"
#include "ui/kv_fr_objectedit.h"

#include <QString>

#include <memory>

class QFrame;
class QLabel;
class QScrollArea;
class QTabWidget;
class QWidget;
class TFr_kv_CheckBox;
class TFr_kv_CombustibleEdit;
class TFr_kv_ComboBox;
class TFr_kv_DBComboBox;
class TFr_kv_Edit;
class TFr_kv_EquipmentParamsEdit;
class TFr_kv_ObjectCoordinatesEdit;
class TFr_kv_PointEdit;
class TFr_kv_SituationsTableView;
class TkvDBItem;
class TkvIndVertexPoint;
class T_kv_CombustibleInstance;
class T_kv_EquipmentClassefier;
class T_kv_EquipmentParams;
class T_kv_IndastrialObject;
class T_kv_SituationsTable;

// "Объект не является оборудованием."
extern const char* const kvIndErrNotEquipment;
// "Оборудование не содержит горючей нагрузки"
extern const char* const kvIndErrNoSubstance;

class TFr_kv_EquipmentEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_EquipmentEdit(QWidget* parent = nullptr);
  ~TFr_kv_EquipmentEdit() override;

  // ---- controls
  QTabWidget* Tabs = nullptr;
  QWidget* TabMainParams = nullptr;
  QScrollArea* MainParamsBox = nullptr;
  TFr_kv_Edit* EditName = nullptr;
  TFr_kv_Edit* Code = nullptr;
  TFr_kv_Edit* Diameter = nullptr;  // hidden in the base
  TFr_kv_CheckBox* Mobile = nullptr;
  TFr_kv_Edit* DispositionProbability = nullptr;
  TFr_kv_ComboBox* EditCombustibleType = nullptr;
  QFrame* CsPanel = nullptr;
  TFr_kv_Edit* Combustible = nullptr;
  QFrame* SecondaryCombustiblePanel = nullptr;
  TFr_kv_Edit* SecondaryCombustible = nullptr;
  QLabel* ContentsLabel = nullptr;
  TFr_kv_Edit* GasContents = nullptr;
  TFr_kv_Edit* LiquidContents = nullptr;
  TFr_kv_DBComboBox* Classifiers = nullptr;
  QWidget* TabCoordinates = nullptr;
  TFr_kv_PointEdit* PositionEdit = nullptr;
  TFr_kv_ObjectCoordinatesEdit* CoordinatesEdit = nullptr;
  QWidget* TabCombustible = nullptr;
  TFr_kv_DBComboBox* PrimaryCombustibleCatalogName = nullptr;
  QWidget* TabEquipmentParams = nullptr;
  QWidget* TabSecondaryCombustible = nullptr;
  TFr_kv_DBComboBox* SecondaryCombustibleCatalogName = nullptr;
  QWidget* TabSituations = nullptr;
  QWidget* TabEquipmentParams2 = nullptr;

  // ---- state
  int SubstanceKind() const { return FSubstanceKind; }
  T_kv_IndastrialObject* EquipmentObject() const { return FEquipmentObject; }
  T_kv_CombustibleInstance* PrimarySubstanceCopy() const { return FPrimarySubstance.get(); }
  T_kv_CombustibleInstance* SecondarySubstanceCopy() const { return FSecondarySubstance.get(); }
  T_kv_SituationsTable* SituationsCopy() const { return FSituations.get(); }
  T_kv_EquipmentParams* SecondaryParamsCopy() const { return FSecondaryParams.get(); }
  TFr_kv_SituationsTableView* SituationsView() const { return FSituationsView; }
  TFr_kv_CombustibleEdit* PrimarySubstanceFrame() const { return FPrimaryFrame; }
  TFr_kv_CombustibleEdit* SecondarySubstanceFrame() const { return FSecondaryFrame; }
  TFr_kv_EquipmentParamsEdit* PrimaryParamsFrame() const { return FPrimaryParamsFrame; }
  TFr_kv_EquipmentParamsEdit* SecondaryParamsFrame() const { return FSecondaryParamsFrame; }
  const QMetaObject* ParamsFrameClass() const { return FParamsFrameClass; }
  // Whether a tab page is shown in the page control.
  bool TabShown(QWidget* page) const;

  // ---- TFr_kv_ObjectEdit
  bool CheckErrors(TkvErrorList* errorList) override;
  void LoadFromObject() override;
  bool SaveToObject() override;
  void ReadOnlyChanged() override;
  void CancelEdit() override;

  // ---- what the kinds of equipment change
  virtual TFr_kv_EquipmentParamsEdit* CreateParamsFrame();
  virtual void IsClassifierApplicable(T_kv_EquipmentClassefier* classifier, bool& accept);
  virtual void FillSituations(T_kv_SituationsTable* table, T_kv_EquipmentClassefier* classifier);
  virtual void AddValidatorValues(TFr_kv_EquipmentParamsEdit* frame, T_kv_DataValidator* values);

  // ---- operations
  void FillSituationsWithDiameter(T_kv_SituationsTable* table, T_kv_EquipmentClassefier* classifier, double diameter);
  void SetSubstanceKind(int kind);
  T_kv_EquipmentClassefier* GetClassifier() const;
  void RefillSituations();
  void ApplyClassifierToParams(TFr_kv_EquipmentParamsEdit* frame);
  void ApplyClassifierObjectDefaults();
  // The density a substance frame shows; null for another frame or none.
  static kvDouble GetSubstanceDensity(TFr_kv_CombustibleEdit* frame);

  // ---- handlers
  void CombustibleTypeChanged();
  void MobileCheckBoxClick();
  void GasContentsEditChange();
  void LiquidContentsEditChange();
  void SelectPrimaryCombustibleFromCatalog();
  void SelectSecondaryCombustibleFromCatalog();
  void ClassifiersComboBoxChange();
  void DiameterEditChange();
  void ClassifiersBtnDeselectClick();
  void CodeEditChange();
  void FilterClassifier(TkvDBItem* item, bool& accept);
  void GetClassifierText(TkvDBItem* item, QString& text);
  void PrimaryNameChanged();
  void SecondaryNameChanged();
  void DensityChanged(QObject* sender, const kvDouble& density);
  void TwoPhaseConsumptionChanged(TFr_kv_EquipmentParamsEdit* sender, const kvDouble& value);
  void TwoPhaseMassChanged(TFr_kv_EquipmentParamsEdit* sender, const kvDouble& value);
  void GoToSituation(void* situation);

protected:
  // A subclass sets its own parameters frame class in its constructor.
  void SetParamsFrameClass(const QMetaObject* frameClass) { FParamsFrameClass = frameClass; }
  // The edited object, or the not-equipment error.
  T_kv_IndastrialObject* CheckedEquipment() const;
  // Runs f with the frame's change handlers held off (values set by program).
  template <class F>
  void Filling(F&& f);
  // Adds a row to the main tab's box, above the closing stretch.
  void AddMainRow(QWidget* row, QWidget* after = nullptr);
  bool FilledByProgram() const { return FFilling > 0; }

private:
  void CreateParamsFrames();
  void CreateSubstanceFrames();
  void LayoutSubstancePanel();
  void PlaceTabAfter(QWidget* page, QWidget* after, const QString& caption, bool shown);
  void SetTabCaption(QWidget* page, const QString& caption);
  void InstallParamsEvents(TFr_kv_EquipmentParamsEdit* frame);
  TFr_kv_CombustibleEdit* NewSubstanceFrame(int kind, QWidget* page);
  void SelectFromCatalog(TFr_kv_DBComboBox* combo, TFr_kv_CombustibleEdit* frame, T_kv_CombustibleInstance* copy);
  // Each catalogue box on the entry its substance copy came from, else on manual input.
  void LocateCatalogues();
  // The box of a substance that took no entry (or another) says manual input.
  void ShowManualInputUnlessTaken();
  void ContentsChange(TFr_kv_Edit* typed, TFr_kv_Edit* other);
  void UpdateDispositionVisibility();

  int FSubstanceKind = 0;
  T_kv_IndastrialObject* FEquipmentObject = nullptr;
  std::unique_ptr<T_kv_CombustibleInstance> FPrimarySubstance;
  std::unique_ptr<T_kv_CombustibleInstance> FSecondarySubstance;
  std::unique_ptr<T_kv_EquipmentParams> FSecondaryParams;
  std::unique_ptr<T_kv_SituationsTable> FSituations;
  TFr_kv_SituationsTableView* FSituationsView = nullptr;
  TFr_kv_CombustibleEdit* FPrimaryFrame = nullptr;
  TFr_kv_CombustibleEdit* FSecondaryFrame = nullptr;
  TFr_kv_EquipmentParamsEdit* FPrimaryParamsFrame = nullptr;
  TFr_kv_EquipmentParamsEdit* FSecondaryParamsFrame = nullptr;
  const QMetaObject* FParamsFrameClass = nullptr;
  std::unique_ptr<TkvIndVertexPoint> FVertex;
  QWidget* FMainRows = nullptr;
  int FFilling = 0;
};

template <class F>
void TFr_kv_EquipmentEdit::Filling(F&& f) {
  ++FFilling;
  struct TGuard {
    int& Count;
    ~TGuard() { --Count; }
  } guard{FFilling};
  f();
}

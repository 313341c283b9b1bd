/*
 * One class is both a widget and an IkvCalculationControl, so Qt lays it out like other widgets
 * while a calculation talks to it through the interface. Three small edit classes turn protected
 * virtual hooks of their bases into public std::function members, so a handler can be attached
 * without a new subclass for it. The controls are public raw pointers that start null, the build
 * methods are split by page, and the private flags carry state from one call to the next.
 */
#pragma once
// The editor of one industrial fire-risk calculation: the object data, the parameters, the
// acceptable probabilities and the three risks, and the tabs of the plan's distances, the
// job positions, the chosen measures, the literature, the errors, the reports, the sharing
// and the administrator's panel. The calculation drives it through IkvCalculationControl.

#include <QWidget>

#include <functional>

#include "calc/kv_calculation.h"
#include "ui/kv_fr_checkboxededit2.h"
#include "ui/kv_fr_temperature.h"

// Pointer members need no more than these names. The base classes cannot be forward declared, so
// their headers are included above.
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class TFr_kv_BackgraundStatusPanel;
class TFr_kv_CalcActivitys;
class TFr_kv_CalcAdminPanel;
class TFr_kv_CalcLiteraturesEditNew;
class TFr_kv_CheckBox;
class TFr_kv_ComboBox;
class TFr_kv_Edit;
class TFr_kv_ErrorsTable;
class TFr_kv_FileShared;
class TFr_kv_MemoEdit;
class TFr_kv_ObjectsDistance;
class TFr_kv_PositionsTableView;
class TFr_kv_ReportsTableView;
class TIndastrialRiskMap;
class TFr_kv_MapBuildingTable;
class TFr_kv_MapEquipmentTable;
class TFr_kv_ViewSingleMapObjects;
class TkvAction;
class T_kv_IndastrialRiskCalculation;
class Tj_fr_bb_yes_no;

// The editors whose changes the frame follows.
class TkvIndTemperatureEdit : public TFr_kv_TemperatureEdit {
public:
  using TFr_kv_TemperatureEdit::TFr_kv_TemperatureEdit;
  // Starts empty. Calling an empty std::function throws std::bad_function_call, so a call needs
  // either a test or an earlier assignment.
  std::function<void()> OnEditChange;

protected:
  void EditChange() override;
};

// Typing and clicking the box have separate callbacks, because a computed value has to tell a new
// number from a switch between computed and entered.
class TkvIndComputedEdit : public TFr_kv_CheckBoxedEdit {
public:
  using TFr_kv_CheckBoxedEdit::TFr_kv_CheckBoxedEdit;
  std::function<void()> OnEditChange;
  std::function<void()> OnBoxClick;

protected:
  void EditChange() override;
  void CheckBoxClick() override;
};

// The same arrangement for an edit with a second check box; this class passes on the click of that
// second box and has no callback for the first.
class TkvIndHalvedEdit : public TFr_kv_CheckBoxedEdit2 {
public:
  using TFr_kv_CheckBoxedEdit2::TFr_kv_CheckBoxedEdit2;
  std::function<void()> OnEditChange;
  std::function<void()> OnBox2Click;

protected:
  void EditChange() override;
  void CheckBox2Click() override;
};

// QWidget must stay first in the base list: moc requires the QObject-derived base of a multiply
// inheriting class to come first. IkvCalculationControl may only follow it.
class TFr_kv_IndastrialRiskModelEdit : public QWidget, public IkvCalculationControl {
  Q_OBJECT
public:
  explicit TFr_kv_IndastrialRiskModelEdit(QWidget* parent = nullptr);
  ~TFr_kv_IndastrialRiskModelEdit() override;

  // Inline static members give the whole program one object for each text, without a definition in
  // a source file.
  static inline const QString ErrorsCaption = QStringLiteral("Ошибки данных расчёта");
  static inline const QString BlockingErrors =
      QStringLiteral("В расчёте содержатся ошибки!\r\nИсправьте их и повторите попытку.");
  static inline const QString Remarks = QStringLiteral("В расчёте имеются замечания по исходным данным.");
  static inline const QString ReloadCaption = QStringLiteral("Пурезагрузка расчёта");
  static inline const QString ReloadQuestion =
      QStringLiteral("При перезагрузке расчёта будут потеряны новые данные. Продолжить?");

  // ---- top
  QWidget* TopPanel = nullptr;
  QPushButton* BtnStartCalculation = nullptr;
  QWidget* StatusPanel = nullptr;
  QLabel* StatusText = nullptr;
  QMenu* CalculationPopupMenu = nullptr;
  QAction* MenuCheckErrors = nullptr;
  QAction* MenuReloadCalculation = nullptr;
  TkvAction* ActStartCalculate = nullptr;
  TkvAction* ActSave = nullptr;
  TkvAction* ActEdit = nullptr;
  TkvAction* ActCancelEdit = nullptr;

  // ---- pages
  QTabWidget* Tabs = nullptr;
  QWidget* TabCalcParams = nullptr;
  QTabWidget* CalcPages = nullptr;
  QWidget* TabCalculationInfo = nullptr;
  QWidget* TabCalcMainParams = nullptr;
  QWidget* TabRiskSettings = nullptr;
  QWidget* TabLiteratures = nullptr;
  QWidget* TabMap = nullptr;
  QWidget* TabEquipments = nullptr;
  QWidget* TabBuildings = nullptr;
  QWidget* TabResidentialAreas = nullptr;
  QWidget* TabDistances = nullptr;
  QWidget* TabPositions = nullptr;
  QWidget* TabActivitys = nullptr;
  QWidget* TabErrors = nullptr;
  QWidget* TabReports = nullptr;
  QWidget* TabShared = nullptr;
  QWidget* TabAdmin = nullptr;
  // ---- the plan
  TIndastrialRiskMap* MapView = nullptr;
  TFr_kv_MapEquipmentTable* Equipments = nullptr;
  TFr_kv_MapBuildingTable* Buildings = nullptr;
  TFr_kv_ViewSingleMapObjects* ResidentialAreas = nullptr;

  // ---- object data
  TFr_kv_Edit* CalcName = nullptr;
  TFr_kv_Edit* CalcNameGenetive = nullptr;
  TFr_kv_MemoEdit* Address = nullptr;
  TFr_kv_Edit* Executor = nullptr;
  TFr_kv_Edit* Customer = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;
  // ---- main parameters
  TkvIndTemperatureEdit* MaxTemperature = nullptr;
  TkvIndTemperatureEdit* Temperature = nullptr;
  TFr_kv_CheckBoxedEdit* HumanMass = nullptr;
  TFr_kv_Edit* WindDirection = nullptr;
  TFr_kv_Edit* AverageWindSpeed = nullptr;
  TFr_kv_CheckBoxedEdit* AirDensity = nullptr;
  TFr_kv_CheckBoxedEdit* EvacuationPathMultiplier = nullptr;
  TFr_kv_CheckBoxedEdit* ContainmentTime = nullptr;
  TFr_kv_CheckBoxedEdit* CalmProbability = nullptr;
  TFr_kv_CheckBoxedEdit* PreEvacuationTime = nullptr;
  TFr_kv_ComboBox* EncumberClass = nullptr;
  TFr_kv_CheckBox* UseCascades = nullptr;
  TFr_kv_CheckBox* HasLiquefiedGas = nullptr;
  QWidget* MainParamsPanel = nullptr;
  TFr_kv_CheckBoxedEdit* PressureWaveShare = nullptr;
  // The viscosity and the conductivity are TkvIndComputedEdit, unlike the plain boxed edits around
  // them, because each has both a box-click and an edit-change handler declared below. Changing
  // the type to the plain one would lose both callbacks.
  TkvIndComputedEdit* AirKinematicViscosity = nullptr;
  TkvIndComputedEdit* AirHeatConductivity = nullptr;
  // ---- probabilities and risks
  TFr_kv_CheckBoxedEdit* FireballProbability = nullptr;
  // The handlers for its second box and for its text are declared below, hence the
  // TkvIndHalvedEdit type among plain boxed edits.
  TkvIndHalvedEdit* HorizontalJetProbability = nullptr;
  TFr_kv_CheckBoxedEdit* AP_ProbSplinters = nullptr;
  TFr_kv_CheckBoxedEdit* AP_ProbPressure = nullptr;
  TFr_kv_CheckBoxedEdit* AP_ProbFireball = nullptr;
  TFr_kv_CheckBoxedEdit* AP_ProbVerticalJet = nullptr;
  TFr_kv_CheckBoxedEdit* AP_ProbHeatWave = nullptr;
  QWidget* RiskPanel = nullptr;
  TFr_kv_Edit* IndividualRisk = nullptr;
  TFr_kv_Edit* SocialRisk = nullptr;
  TFr_kv_Edit* ResidentialIndividualRisk = nullptr;

  // ---- hosted frames
  TFr_kv_CalcLiteraturesEditNew* Literatures = nullptr;
  TFr_kv_ObjectsDistance* Distances = nullptr;
  TFr_kv_PositionsTableView* Positions = nullptr;
  TFr_kv_CalcActivitys* Activitys = nullptr;
  TFr_kv_ErrorsTable* ErrorsView = nullptr;
  TFr_kv_ReportsTableView* Reports = nullptr;
  TFr_kv_FileShared* FileShared = nullptr;
  // Stays null until then, so code that uses it has to test the pointer first.
  TFr_kv_CalcAdminPanel* AdminPanel = nullptr;  // made on demand
  Tj_fr_bb_yes_no* EditButtons = nullptr;

  // Null while no calculation is set. It returns the derived type, which saves callers a cast from
  // what GetCalculation returns.
  T_kv_IndastrialRiskCalculation* Calculation() const { return FCalculation; }
  TFr_kv_BackgraundStatusPanel* LoadingPanel() const { return FStatusPanel; }
  bool Editing() const { return FEditing; }

  // ---- IkvCalculationControl
  TkvCalculation* GetCalculation() override;
  void SetCalculation(TkvCalculation* calculation) override;
  // Gives a holder of the bare interface the QObject behind it without a cast, for connections or
  // lifetime tracking.
  QObject* GetControl() override { return this; }
  void Notify(int code) override;
  void ClearView() override;
  void DataLoaded() override;
  void ShowProgress(const QString& caption, const QString& text) override;
  // Deliberately empty: the interface asks for the method, and this frame does no work at that
  // moment.
  void EditorShown() override {}
  void EditModeChanged(bool editing) override;
  void SharedFilesChanged() override;
  void StateChanged(int state) override;

  // ---- commands and handlers
  void ActSaveExecute();
  void ActEditExecute();
  void ActCancelEditExecute();
  void ActStartCalculateExecute();
  void MenuReloadCalculationClick();
  void CheckCalculationErrorsExecute();
  void RefreshErrorsExecute();
  // Takes the index of the page being left, whereas TabsChange takes nothing and has to read the
  // new page from the widget itself.
  void TabsChanging(int leaving);
  void TabsChange();
  void UpdateMainParamsPanelVisible();
  void HorizontalJetProbabilityCheckBox2Click();
  void HorizontalJetProbabilityEditChange();
  void AirKinematicViscosityCheckBoxClick();
  void AirHeatConductivityCheckBoxClick();
  void TemperatureEditChange();
  void AirKinematicViscosityEditChange();
  void AirHeatConductivityEditChange();

  // ---- own operations
  // True when the operation may go on: no entries, or the user went on over entries
  // no higher than allowedLevel.
  bool CheckErrors(bool showDialog, int allowedLevel);
  void SaveToCalculation();
  void SaveAllToCalculation();
  void UpdateActions();
  void UpdateStatus();
  void UpdateErrorsTab();
  void ShowErrors();
  void UpdateAdminPanel(bool administrator);
  // The go-to of an entry: only an owner still on the plan or in the positions table.
  void GoToErrorObjectHandler(void* owner);
  // The object behind the pointer may already be deleted, so its address has to be matched against
  // live objects before it is cast or dereferenced. A void pointer also rules out dynamic_cast as
  // a check.
  void GoToErrorPositionHandler(void* owner);
  void ShowPage(QWidget* page);
  bool IsPageVisible(QWidget* page) const;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void BuildTop();
  void BuildInfoPage();
  void BuildMainParamsPage();
  void BuildRiskPage();
  void SetDefaults();
  void SetReadOnlyAll(bool readOnly);
  void RecomputeViscosity();
  void RecomputeConductivity();

  // A raw pointer is not reset when its object dies, so the calculation has to be replaced through
  // SetCalculation before it is destroyed.
  T_kv_IndastrialRiskCalculation* FCalculation = nullptr;
  TFr_kv_BackgraundStatusPanel* FStatusPanel = nullptr;
  // Starts true, so a comparison with the previous mode sees a first switch to read-only as a
  // change.
  bool FEditing = true;
  // These flags are plain bools without locking, which is enough because Qt allows widgets to be
  // used only from the GUI thread.
  bool FLoading = false;
  bool FRecomputing = false;
  bool FFitOnce = false;
  // Child widgets are deleted by ~QWidget, after the fields of this class are gone. The flag can
  // therefore guard only calls made while this class's destructor body is still running.
  bool FDestroying = false;
  // QTabWidget::currentChanged comes after the switch and carries only the new index, so the index
  // of the page being left has to be remembered separately.
  int FCurrentTab = 0;
};

// The kind's editor for the kind registry.
IkvCalculationControl* MakeIndastrialRiskModelEdit(TkvCalculation* calculation);

#pragma once
// The editor of an individual-flow calculation: the parameters and notification pages, the
// plots map, the plots, people, rescue, scheme, statistics, results, errors, reports,
// sharing and administrator pages, the status strip with the start and the export, the
// live parameter edits and the checks before a save and a start.

#include <QString>

#include "calc/gui/kv_fr_calculationedit.h"
#include "core/kv_nullable.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QRadioButton;
class QTabWidget;
class TFr_kv_CalcAdminPanel;
class TkvDBItem;
class TFr_kv_CalcDataSnapShotTableView;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_DBComboBox;
class TFr_kv_DBComboBoxCheckBox;
class TFr_kv_Edit;
class TFr_kv_EteIt_PlotsPage;
class TFr_kv_EteIt_ReportsPage;
class TFr_kv_EteIt_ResultView;
class TFr_kv_EteIt_SchemePage;
class TFr_kv_EteItStatistic;
class TFr_kv_FileShared;
class TFr_kv_MemoEdit;
class TFr_kv_SalvationModelEdit;
class Tfr_ete_it_model_report_;
class Tfr_kv_PlotsMapEdit;
class TkvDataLink;
class TkvEteItCalculationPeoplesView;
class TkvEteItModel;
class T_kv_EteItPlot;
class T_kv_People;
class T_kv_TypicalPeopleProjection;
class TkvPlotLink;
class Tu_fr_nve_calc_control_;

class TFr_kv_EteIt_ModelEdit : public TFr_kv_CalculationEdit {
  Q_OBJECT
public:
  explicit TFr_kv_EteIt_ModelEdit(QWidget* parent = nullptr);
  ~TFr_kv_EteIt_ModelEdit() override;

  // ---- pages ----
  QTabWidget* Tabs = nullptr;
  QWidget* th_calc = nullptr;
  QTabWidget* pc_calc = nullptr;
  QWidget* th_calc_settings = nullptr;
  QWidget* th_report = nullptr;
  QWidget* TabDataSnapShots = nullptr;
  QWidget* TabMap = nullptr;
  QWidget* Tab3dModel = nullptr;
  QWidget* TabPlots = nullptr;
  QWidget* TabPeoples = nullptr;
  QWidget* TabSalvation = nullptr;
  QWidget* th_acad = nullptr;
  QWidget* TabScheme = nullptr;
  QWidget* TabStatistic = nullptr;
  QWidget* TabResults = nullptr;
  QWidget* TabErrors = nullptr;
  QWidget* TabReports = nullptr;
  QWidget* TabShared = nullptr;
  QWidget* TabAdmin = nullptr;

  // ---- above the pages ----
  QWidget* p_has_crowd = nullptr;
  QLabel* l_warning = nullptr;
  // The status strip ("StatusPanel" of the design; the base's busy panel has that name).
  Tu_fr_nve_calc_control_* CalcStatusStrip = nullptr;

  // ---- parameters ----
  TFr_kv_Edit* CalcName = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;
  TFr_kv_DBComboBox* TypicalProjections = nullptr;
  TFr_kv_DBComboBoxCheckBox* MobilityGroupEdit = nullptr;
  TFr_kv_CheckBoxedEdit* A = nullptr;
  TFr_kv_CheckBoxedEdit* C = nullptr;
  TFr_kv_CheckBoxedEdit* PeopleProjection = nullptr;
  TFr_kv_CheckBoxedEdit* CountStep = nullptr;
  TFr_kv_CheckBoxedEdit* MaxCalcTime = nullptr;
  TFr_kv_CheckBoxedEdit* T0 = nullptr;

  // ---- notifications ----
  QWidget* p_after_calc_mode = nullptr;
  QGroupBox* gb_after_calc_mode = nullptr;
  QRadioButton* rb_after_calc_mode_NOTIFY = nullptr;
  QRadioButton* rb_after_calc_mode_FULL = nullptr;
  QRadioButton* rb_after_calc_mode_NOTSEND = nullptr;
  Tfr_ete_it_model_report_* ReportFormat = nullptr;

  // ---- menus ----
  QMenu* ExportMenu = nullptr;
  QAction* MenuExportToET = nullptr;
  QAction* MenuExportToETMS = nullptr;
  QMenu* CalcMenu = nullptr;  // offered by nobody here
  QAction* MenuReloadCalcData = nullptr;

  // ---- children ----
  Tfr_kv_PlotsMapEdit* MapEdit = nullptr;
  TFr_kv_EteIt_PlotsPage* PlotsPage = nullptr;
  TFr_kv_EteIt_SchemePage* SchemePage = nullptr;
  TkvEteItCalculationPeoplesView* AllPeoples = nullptr;
  TFr_kv_EteItStatistic* Statistic = nullptr;
  TFr_kv_EteIt_ReportsPage* ReportsPage = nullptr;
  TFr_kv_FileShared* FileShared = nullptr;
  TFr_kv_CalcDataSnapShotTableView* SnapShots = nullptr;
  // Made on first need.
  TFr_kv_EteIt_ResultView* ResultView = nullptr;
  TFr_kv_SalvationModelEdit* SalvationEdit = nullptr;
  TFr_kv_CalcAdminPanel* AdminPanel = nullptr;

  // A people parameter changed: the plots table is read again when its page is next shown.
  bool PlotsChanged = false;

  TkvEteItModel* GetModel() const;
  void SetModel(TkvEteItModel* calculation);
  bool IsPageVisible(QWidget* page) const;

  // ---- handlers ----
  void calc_controlbb_startClick();
  void calc_controlbb_exportClick();
  void MenuExportToETClick();
  void MenuExportToETMSClick();
  void MenuReloadCalcDataClick();
  void TypicalProjectionsComboBoxChange();
  void MobilityGroupEditComboBoxChange();
  void MobilityGroupEditCheckBoxClick();
  // Raises "Неизвестный редактор" for an edit that is not T0, A, C or PeopleProjection.
  void FromCalcValueChanged(QObject* sender);
  void p_after_calc_modeResize();
  void l_warningClick();
  void TabsChange();
  void UpdateSalvationTabVisible();
  void ShowSalvationModel();

  // ---- own operations ----
  void UpdateStatusPanel();
  void UpdateDefaults();
  void UpdateAdminPanel(bool show);
  kvInt GetMobilityGroupId();
  void SelectMobilityGroup(const kvInt& id);
  T_kv_TypicalPeopleProjection* GetTypicalProjection() const;
  QString GetAfterCalcMode() const;
  void SetAfterCalcMode(const QString& mode);
  bool IsMapMode() const;
  // The locators of the model's checks.
  void GoToPlot(T_kv_EteItPlot* plot);
  void GoToLink(TkvPlotLink* link);
  void GoToPerson(T_kv_People* person);
  // A rescue plot's or path's editor on the rescue page; the page for a check of the whole
  // rescue model.
  void GoToRescueItem(TkvDBItem* item);

  // ---- IkvCalculationControl ----
  void ClearView() override;
  void Notify(int code) override;
  void SharedFilesChanged() override;

protected:
  void CheckData(TkvErrorList* errors) override;
  void CalculationChanged() override;
  void ReadOnlyChanged() override;
  void SaveToCalculation() override;
  void LoadFromCalculation() override;
  void ShowErrors(bool visible, bool activate) override;
  void UpdateControls() override;
  // A save ends its edit before the calculation is ready again: what shows only for a
  // loaded calculation is put right once it is.
  void StateChanged(int state) override;

  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SetPageVisible(QWidget* page, bool visible);
  void WatchRescueTables();
  bool UserMayLongCalc() const;

  TkvDataLink* FRescuePlotsLink = nullptr;
  TkvDataLink* FRescuePathsLink = nullptr;
  bool FRescueCheckPosted = false;
  bool FShownOnce = false;
  bool FSelectingGroup = false;
};

// The kind's editor for the kind registry.
IkvCalculationControl* MakeEteItModelEdit(TkvCalculation* calculation);

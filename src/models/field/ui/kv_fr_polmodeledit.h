#pragma once
// The editor of one field-model calculation: parameters, the drawing in 2D and 3D, and once
// the server computed it the hazard dynamics, the critical times, the events, the ordered
// reports, the sharing of the file and, for administrators, a diagnostics page. The FDS
// editor substitutes its own children through the factory slots.
//
// The factory slots cannot be reached from a base constructor, so the children are made by
// BuildChildren: the public constructor calls it, and a subclass passes TDeferBuild and
// calls it at the end of its own constructor.

#include <QDateTime>
#include <QString>

#include "calc/gui/kv_fr_calculationedit.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class TFr_kv_FileShared;
class TGridColumn;
class TGridItem;
struct TGridColors;
class TFr_kv_PolAdminPanel;
class TFr_kv_PolModelCustomOfp;
class TFr_kv_PolModelCustomParamsEdit;
class TFr_kv_ReportsTableView;
class TFr_kv_TableControl;
class Tfr_kv_PolMapView2D;
class Tfr_kv_PolMapView3D;
class TkvDBImageItem;
class TkvPolModel;
class TkvPolModelValidator;
class TkvPolResultPart;

class TFr_kv_PolModelEdit : public TFr_kv_CalculationEdit {
  Q_OBJECT
public:
  // Stored-form size, before scaling.
  static constexpr int FormWidth = 860;
  static constexpr int FormHeight = 578;
  static constexpr int CalculationPanelHeight = 43;
  static constexpr int PanelButtonWidth = 113;
  static constexpr int PanelButtonHeight = 39;
  // Background of a decisive hazard's row, 0x00BBGGRR.
  static constexpr quint32 DecisiveRowColor = 0x0000FFFF;

  explicit TFr_kv_PolModelEdit(QWidget* parent = nullptr);
  ~TFr_kv_PolModelEdit() override;

  // ---- children (made by the factory slots; owned by the frame)
  Tfr_kv_PolMapView2D* View2D = nullptr;
  Tfr_kv_PolMapView3D* View3D = nullptr;
  TFr_kv_PolModelCustomParamsEdit* ParamsEdit = nullptr;
  TkvPolModelValidator* Validator = nullptr;
  TFr_kv_PolModelCustomOfp* OfpFrame = nullptr;  // made with the first results
  TFr_kv_PolAdminPanel* AdminPanel = nullptr;    // administrators only

  // ---- calculation panel
  QWidget* CalculationPanel = nullptr;
  QWidget* PanelButtons = nullptr;
  QPushButton* BtnStartCalculation = nullptr;
  QPushButton* BtnExport = nullptr;
  QWidget* CalcStatusPanel = nullptr;  // "StatusPanel" of the design; the base has one of that name
  QLabel* StatusCaption = nullptr;
  QLabel* StatusText = nullptr;
  QWidget* ResultTextPanel = nullptr;
  QLabel* FireTimeCaption = nullptr;
  QLabel* FireTime = nullptr;
  QLabel* CalcTimeCaption = nullptr;
  QLabel* CalcTime = nullptr;
  QLabel* StatusDateCaption = nullptr;
  QLabel* StatusDate = nullptr;

  // ---- pages, in their order
  QTabWidget* Tabs = nullptr;
  QWidget* TabCalculation = nullptr;
  QWidget* TabMap = nullptr;
  QWidget* PanelDrawing = nullptr;
  QLabel* LabelCheck3DDataBeforeCalc = nullptr;
  QLabel* LabelCheckFireFront = nullptr;
  QWidget* Tab3DMap = nullptr;
  QWidget* TabOfp = nullptr;
  QWidget* TabNve = nullptr;
  TFr_kv_TableControl* CalcDataRes = nullptr;
  QWidget* TabEvents = nullptr;
  TFr_kv_TableControl* CalcEvents = nullptr;
  QWidget* TabErrors = nullptr;
  QWidget* TabReports = nullptr;
  TFr_kv_ReportsTableView* Reports = nullptr;
  QWidget* TabShared = nullptr;
  TFr_kv_FileShared* FileShared = nullptr;
  QWidget* TabAdmin = nullptr;

  QMenu* ExportMenu = nullptr;
  QAction* MenuItemExportToFDS = nullptr;

  TkvPolModel* GetModel() const;
  // A page is shown as a tab (QTabWidget keeps hidden pages as hidden tabs).
  bool IsPageVisible(QWidget* page) const;

  // ---- handlers
  void TabsChange();
  // The page being left; the new one is not active yet.
  void TabsChanging(QWidget* leaving);
  void BtnStartClick();
  void BtnExportClick();
  void MenuItemExportToFDSClick();
  // A validator's locator: the drawing row's floor, kind, view and editor.
  void GoToErrorObject(void* sender);

  // ---- IkvCalculationControl
  void SharedFilesChanged() override;
  // A status the status thread read: the panel, the buttons and the pages follow it; after
  // a start the calculation is read again.
  void Notify(int code) override;

protected:
  struct TDeferBuild {};
  // For subclasses: no children yet; the subclass's constructor ends with BuildChildren.
  TFr_kv_PolModelEdit(QWidget* parent, TDeferBuild);
  void BuildChildren();

  // ---- the base's slots
  void CheckData(TkvErrorList* errors) override;  // CollectErrors
  void CalculationChanged() override;
  void ReadOnlyChanged() override;
  void SaveToCalculation() override;  // BeforeSave
  void LoadFromCalculation() override;
  void ShowErrors(bool visible, bool activate) override;
  void UpdateControls() override;

  // ---- factory slots
  virtual TFr_kv_PolModelCustomParamsEdit* CreateParamsEdit();
  virtual TFr_kv_PolModelCustomOfp* CreateOfpFrame();
  virtual Tfr_kv_PolMapView2D* CreateMapView2D();
  virtual Tfr_kv_PolMapView3D* CreateMapView3D();
  virtual TkvPolModelValidator* CreateValidator();
  virtual bool HasEvents() { return true; }

  void SetPageVisible(QWidget* page, bool visible);
  // The fire time above which a save shows the notice; 0 or less never shows it.
  virtual qint64 FireTimeNoticeLimit() const;

private:
  void CreateLayout();
  void EnsureOfpFrame();
  void ShowResultsTable();
  void ShowEvents();
  // Loads the part on its first showing and fills the grid; the grid shows only with rows.
  void ShowResultPart(TkvPolResultPart* part, TFr_kv_TableControl* grid, bool events);
  void ShowAdminPanel(bool show);
  // Reads the shown calculation again once the current event is done, when it is ready and not edited.
  void ReloadLater();
  // A decisive hazard's row yellow with black text, outside the selection.
  static void ResultRowColor(uint32_t state, TGridColumn* column, TGridItem* item, TGridColors& colors);
  // The floor of the underlay's row in parentheses after its name.
  void AddImageLayerName(TkvDBImageItem* imageRow, QString& name);
  void UpdateStatusTexts();
  // The critical times or the events into their grid, in reading order.
  void FillResultGrid(TkvPolResultPart* part, TFr_kv_TableControl* grid, bool events);
  void CurrentPageChanged();

  QWidget* FCurrentPage = nullptr;  // the current page as of the last change: the one being left
  // When this frame saw the shown calculation's status change (its start answered, the
  // watch's news): the entry's stamp comes only with the file list, which neither refreshes.
  QDateTime FStatusSeenAt;
};

// The kind's editor for the kind registry.
IkvCalculationControl* MakePolModelEdit(TkvCalculation* calculation);

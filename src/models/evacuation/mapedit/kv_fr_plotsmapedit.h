#pragma once
// The drawing editor of an individual-flow plots map: tool tabs for the plot network, the
// rescue model and the floors' underlays, the floor chooser, the plot, link, doorway and
// people operations on selected plots, deletion of plot-network objects, the drawing
// search, plot numbering and the export of the plan as a JPEG picture or a PDF page.
//
// The commands it starts (kv_eteitcommands*.h) get the frame as their editor and read and
// write LastDirection through it.

#include "graphics/engine/kv_geometry.h"
#include "graphics/objects/gui/kv_fr_mapview.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QKeySequence;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolButton;
class TFr_kv_CalculationEdit;
class TFr_kv_LayersComboBox;
class TkvEteItMapSelection;
class TkvEteItModel;
class TkvEtsModel;
class TkvImage;
class TkvLayer;
class TkvPDFSceneSettings;
class TkvPlotLink;
class TkvSchemePrinter;
class T_kv_EteIt_Map;
class T_kv_EteItPlot;
class T_kv_IndexedTable;
class T_kv_PlotTable;
class TPointList;
class T_kv_PlotsLayer;
class Tf_input_query;

// An operation on a list of plots (ExecuteForSelectedPlots and the pick-and-run command).
using TEteItPlotsOperation = std::function<void(const std::vector<T_kv_EteItPlot*>& plots)>;

// "Для редактора не установдена карта"
extern const char* const KvPlotsMapEditErrNoMap;
// "Выберите активный этаж"
extern const char* const KvPlotsMapEditErrNoFloor;

class Tfr_kv_PlotsMapEdit : public Tfr_kv_MapView {
public:
  explicit Tfr_kv_PlotsMapEdit(QWidget* parent = nullptr);
  ~Tfr_kv_PlotsMapEdit() override;

  // Set directly by the owning model editor; null until set.
  TFr_kv_CalculationEdit* CalculationEditor = nullptr;
  TkvEteItModel* Calculation = nullptr;
  // The direction (unit vector) last used for inclined plots; commands copy it in and
  // write it back.
  TPoint2 LastDirection{0, 0};
  // The plot the drawing search found last; -1 when none.
  int SearchIndex = -1;

  // Null unbinds.
  void SetMap(T_kv_EteIt_Map* map);
  T_kv_EteIt_Map* GetMap() const;
  // The active floor; null without a map or an active floor.
  T_kv_PlotsLayer* GetActiveLayer() const;
  TkvEteItMapSelection* GetMapSelection() const { return FMapSelection; }

  // Raises KvPlotsMapEditErrNoMap without a map; with addFloor and no floor at all runs the
  // add-floor dialog first; without an active floor raises KvPlotsMapEditErrNoFloor when
  // requireFloor, else answers false.
  bool CheckMap(bool addFloor, bool requireFloor);
  // In scene-selection order, doorways included; true when any was appended.
  bool GetSelectedPlots(std::vector<T_kv_EteItPlot*>& list) const;
  // The only selected plot; null when none or more (clearing the selection when asked).
  T_kv_EteItPlot* GetSelectedPlot(bool clearIfMany);
  // With selected plots runs the operation once on them in one update bracket of the
  // map; without, the user picks the plots (one, or many when many).
  void ExecuteForSelectedPlots(bool many, const TEteItPlotsOperation& operation);
  // Asks the width (0.9 m) and makes doorways on the plots' outgoing links, or an exit.
  void CreateDoorways(const std::vector<T_kv_EteItPlot*>& plots);
  bool InputDoorwayWidth(double& width);
  void RunPeoplesOperation(int mode);
  // After a box over the map: the map's window active again and the scene focused, so that
  // the next click on the map acts rather than only focusing the scene.
  void RegainSceneFocus();
  // An error box over the map, then RegainSceneFocus.
  void ShowMapError(const QString& text);
  // The rescue commands' floor information: the active floor's id and rescue container.
  bool GetRescueLayerInfo(QString& layerId, TkvGraphicObject*& container) const;

  // ---- tabs ----
  enum TTab { tabDrawing = 0, tabSalvage = 1, tabImages = 2 };
  int GetActiveTab() const;
  // As the user's click on the tab.
  void SetActiveTab(int tab);

  // ---- numbering and export ----
  void CheckStartNumber(Tf_input_query* form, bool& accept);
  void RenumberSelectedPlots(Tf_input_query* form, bool& accept);
  // The start value of both numbering forms.
  int ProposedStartNumber() const;
  void SaveMapToJPG(const QString& fileName);
  void SaveMapToPDF(const QString& fileName);

  // ---- drawing search ----
  // state: 0 continue from the last hit, 1 from the first plot, 2 from the last plot; it
  // comes back 0 when found, else 1 or 2 by where the walk ended.
  bool SearchStep(const QString& text, bool backwards, int& state);

  // ---- what the user is asked; each defaults to the program's dialog ----
  // A picture file into the image; false when nothing was loaded. fileName gets the name.
  std::function<bool(TkvImage* image, QString& fileName)> OnSelectImageFile;
  // The save dialogs' file name; empty when cancelled. jpegOnly: the screen picture dialog.
  std::function<QString(bool jpegOnly)> OnAskSaveFileName;
  std::function<bool(TkvSchemePrinter* printer)> OnEditPrintSettings;
  std::function<bool(TkvPDFSceneSettings* settings)> OnEditPDFSettings;
  // The people-distribution dialog for the plots in the mode.
  std::function<void(const std::vector<T_kv_EteItPlot*>& plots, int mode)> OnPeoplesDialog;

  // ---- controls ----
  QWidget* TopPanel = nullptr;
  QTabWidget* ToolTabs = nullptr;
  QWidget* TabDrawing = nullptr;
  QWidget* TabSalvage = nullptr;
  QWidget* TabImages = nullptr;
  // one row of tool buttons each (TkvOverflowLayout): what the width cannot show is
  // offered by the row's "»" menu
  QWidget* DrawingToolBar = nullptr;
  QWidget* SalvageToolBar = nullptr;
  QWidget* ImagesToolBar = nullptr;
  TFr_kv_LayersComboBox* LayersEdit = nullptr;

  // ---- actions (the base's are inherited) ----
  QAction* ActAddOrtogonalPlot = nullptr;
  QAction* ActAddOrtogonalAnglePlot = nullptr;
  QAction* ActSetDirectionAndAddOrtogonalPlot = nullptr;
  QAction* ActSetAngleAndAddOrtogonalPlot = nullptr;
  QAction* ActAddPolygonPlot = nullptr;
  QAction* ActAddPlotByThreePoints = nullptr;
  QAction* ActSetPlotOutputFacet = nullptr;
  QAction* ActAddLinks = nullptr;
  QAction* ActSetLinkAcrossEmbrasure = nullptr;
  QAction* ActDisconnectPlots = nullptr;
  QAction* ActUnlockOutputFace = nullptr;
  QAction* ActCreateEmbrasures = nullptr;
  QAction* ActDeleteEmbrasures = nullptr;
  QAction* ActDeleteUnassignedEmbrasures = nullptr;
  QAction* ActAddLinkToStreet = nullptr;
  QAction* ActSetPeoplesCount = nullptr;
  QAction* ActAllocatePeoples = nullptr;
  QAction* ActAllocateMaxPeoplesCount = nullptr;
  QAction* ActAllocateMaxPeoplesCountWithPeopleSquare = nullptr;
  QAction* ActSetPlotPeoplesParams = nullptr;
  QAction* ActDeletePlotPeoples = nullptr;
  QAction* ActAllocateMGNPercent = nullptr;
  QAction* ActSetStartEvacuationTime = nullptr;
  QAction* ActPlotPropertys = nullptr;
  QAction* ActSetPlotsStartNumber = nullptr;
  QAction* ActRenamePlots = nullptr;
  QAction* ActCreateLegend = nullptr;
  QAction* ActAddBlockedPath = nullptr;
  QAction* ActAddFirePoint = nullptr;
  QAction* ActScaleItems = nullptr;
  QAction* ActCursorSnap = nullptr;
  QAction* ActViewSettings = nullptr;
  QAction* ActFindErrors = nullptr;
  QAction* ActSetZeroPoint = nullptr;
  QAction* ActRotateMirror = nullptr;
  QAction* ActScale = nullptr;
  QAction* ActScaleCurrentLayer = nullptr;
  QAction* ActSaveMapToJPG = nullptr;
  QAction* ActSaveCurrentDisplayToJPG = nullptr;
  QAction* ActSaveToPDF = nullptr;
  QAction* ActAddSalvationPlotRect = nullptr;
  QAction* ActAddSalvationPlot = nullptr;
  QAction* ActAddSalvationPath = nullptr;
  QAction* ActAddImage = nullptr;
  QAction* ActReplaceImageData = nullptr;
  QAction* ActScaleImage = nullptr;
  QAction* ActDeleteImage = nullptr;
  QAction* ActMoveImage = nullptr;
  QAction* ActRotateImage = nullptr;
  // This frame's actions, in the order they are made.
  std::vector<QAction*> PlotsMapActions() const;
  // The tool button of an action on the tab tool bars (the first one); null when none.
  QToolButton* ButtonOf(QAction* action) const;

  // ---- action handlers ----
  void ActAddOrtogonalPlotExecute();
  void ActAddOrtogonalAnglePlotExecute();
  void ActSetDirectionAndAddOrtogonalPlotExecute();
  void ActSetAngleAndAddOrtogonalPlotExecute();
  void ActAddPolygonPlotExecute();
  void ActAddPlotByThreePointsExecute();
  void ActSetPlotOutputFacetExecute();
  void ActAddLinksExecute();
  void ActSetLinkAcrossEmbrasureExecute();
  void ActDisconnectPlotsExecute();
  void ActUnlockOutputFaceExecute();
  void ActCreateEmbrasuresExecute();
  void ActDeleteEmbrasuresExecute();
  void ActDeleteUnassignedEmbrasuresExecute();
  void ActSetPeoplesCountExecute();
  void ActAllocatePeoplesExecute();
  void ActAllocateMaxPeoplesCountExecute();
  void ActAllocateMaxPeoplesCountWithPeopleSquareExecute();
  void ActSetPlotPeoplesParamsExecute();
  void ActDeletePlotPeoplesExecute();
  void ActAllocateMGNPercentExecute();
  void ActSetStartEvacuationTimeExecute();
  void ActPlotPropertysExecute();
  void ActSetPlotsStartNumberExecute();
  void ActRenamePlotsExecute();
  void ActCreateLegendExecute();
  void ActAddBlockedPathExecute();
  void ActAddFirePointExecute();
  void ActScaleItemsExecute();
  void ActCursorSnapExecute();
  void ActViewSettingsExecute();
  void ActFindErrorsExecute();
  void ActSetZeroPointExecute();
  void ActCopyExecute();
  void ActCutExecute();
  void ActPasteExecute();
  void ActRotateMirrorExecute();
  void ActScaleExecute();
  void ActScaleCurrentLayerExecute();
  void ActSaveMapToJPGExecute();
  void ActSaveCurrentDisplayToJPGExecute();
  void ActAddSalvationPlotRectExecute();
  void ActAddSalvationPlotExecute();
  void ActAddSalvationPathExecute();
  void ActAddImageExecute();
  void ActReplaceImageDataExecute();
  void ActScaleImageExecute();
  void ActDeleteImageExecute();
  void ActMoveImageExecute();
  void ActRotateImageExecute();

  void UpdateCursorSnapCaption();
  void UpdateActions() override;
  bool EditObject(TkvGraphicObject* object, bool readOnly) override;
  TkvGraphicObject* GetTargetParent() const override;
  TkvGraphicObject* GetSelectionRoot() const override;

protected:
  void DoCanSelectObject(TkvScene* scene, TkvGraphicObject* object, bool& allow) override;
  void DoMapChanged() override;
  void DeleteObjectList(const std::vector<TkvGraphicObject*>& list) override;
  void DeleteObject(TkvGraphicObject* object) override;
  void DoCommandStarted() override;
  void DoReadOnlyChanged() override;
  void DoSearch(Tfr_kv_Search* frame, TkvSearchData& data) override;
  void showEvent(QShowEvent* event) override;

public:
  // What decides the enabled states (UpdateActions): E bound, editable, a floor active; S the
  // selection not empty; N plot outlines on the active floor; P selected plots; U the
  // underlay tab.
  struct TEnableState {
    bool Bound = false;
    bool Floor = false;
    int Floors = 0;
    bool E = false;
    bool S = false;
    int N = 0;
    int P = 0;
    bool U = false;
    int Images = 0;
  };
  TEnableState EnableState() const;

private:
  enum TDirectionMode { dmLast, dmNone, dmAsk };
  QAction* NewAction(const char* name, const QString& category, const QString& caption, const QString& hint,
                     const QKeySequence& shortcut, void (Tfr_kv_PlotsMapEdit::*handler)());
  void CreatePlotsMapActions();
  void InstallExportDialogs();
  // A user's step: an error it raises is shown over the map (ShowMapError).
  void RunOnMap(const std::function<void()>& step);
  // Gives an own command its editor and starts it; a command that does not start is freed.
  void StartCommand(TkvGraphicCommand* command);
  template <class TCommand>
  void StartImageTransform(QAction* action);
  void BuildTabs();
  void ToolTabsChanging(int leaving);
  void ToolTabsChange(int index);
  void LayersEditComboBoxChange();
  // Starts a plot command of the kind, or switches the running one.
  void StartPlotCommand(int kind, QAction* recorded, int directionMode);
  void StartMarkerCommand(int kind, QAction* action);
  void StartRescueCommand(QAction* action, int kind);
  void RunNumberingForm(bool renumber);
  // Bound, editable and a floor active.
  bool CanEdit() const;
  int FloorPlotCount() const;
  void PostUpdate();
  void DrawHighlight(TkvScene* scene, const TPointList& points, bool closed);
  // Deletes the rows of the outlines among the objects, then the other objects.
  void DeleteObjectRows(const std::vector<TkvGraphicObject*>& source);
  void DeleteTableObjects(std::vector<TkvGraphicObject*>& list, T_kv_IndexedTable* table);

  class TMapWatch;
  TkvEteItMapSelection* FMapSelection = nullptr;
  // tells the frame of the bound map's changes, so the enabled states follow them
  std::unique_ptr<TMapWatch> FMapWatch;
  std::vector<QAction*> FOwnActions;
  std::map<QAction*, QToolButton*> FButtonAliases;
  QMenu* FSectionMenu = nullptr;
  QSplitter* FTopSplitter = nullptr;
  bool FFirstShow = true;
  bool FUpdatePosted = false;
  int FCurrentTab = 0;
};

#pragma once
// The plan editor of the field model: the building drawn floor by floor, its objects listed
// beside the plan, the underlays on their own tool page, exports to PDF and JPEG and the
// requests to rebuild the object links and the 3D model.
//
// Undo: while a drawing is bound its tables record into the frame's history, so one list
// holds the rows and the graphics.

#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/gui/kv_fr_mapview.h"

#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;
class QToolButton;
class TFr_kv_DataBaseTableView;
class TFr_kv_PolEmbrasuresTableView;
class TFr_kv_PolImagesTableView;
class TFr_kv_PolLayersComboBox;
class TFr_kv_PolPlotsTableView;
class TFr_kv_PolRemovedVolumesTableView;
class TFr_kv_PolRoomsTableView;
class TFr_kv_PolSensorTableView;
class TFr_kv_PolVentilationTableView;
class TFr_kv_PolWallsTableView;
class TkvDBItem;
class TkvImage;
class TkvPDFSceneSettings;
class TkvPolDBGItem;
class TkvPolFreeVolume;
class TkvPolMap;
class TkvPolModel;
class TkvPolSceneSelector;
class TkvSchemePrinter;

extern const char* const KvPolMapViewNo3DModelling;  // "Объект '%1' не поддерживает 3D моделирование!"

class Tfr_kv_PolMapView2D : public Tfr_kv_MapView {
public:
  explicit Tfr_kv_PolMapView2D(QWidget* parent = nullptr);
  ~Tfr_kv_PolMapView2D() override;

  // ---- tool bar
  QTabWidget* ToolTabs = nullptr;
  QWidget* TabDrawing = nullptr;
  QWidget* TabImages = nullptr;
  // the pages' button panels: one row each, the rest behind the row's "»" menu
  QWidget* DrawingToolBar = nullptr;
  QWidget* ImagesToolBar = nullptr;
  TFr_kv_PolLayersComboBox* Layers = nullptr;
  // The fire-plane button carries the rectangle action (subclasses rebind it).
  QToolButton* BtnAddFirePlane = nullptr;

  // ---- object lists and the property page
  QTabWidget* Pages = nullptr;
  QWidget* TabObjects = nullptr;
  QWidget* TabProperties = nullptr;
  QTabWidget* TabsObjects = nullptr;
  TFr_kv_PolRoomsTableView* Rooms = nullptr;
  TFr_kv_PolEmbrasuresTableView* Embrasures = nullptr;
  TFr_kv_PolWallsTableView* Walls = nullptr;
  TFr_kv_PolRemovedVolumesTableView* RemovedVolumes = nullptr;
  TFr_kv_PolPlotsTableView* Plots = nullptr;
  TFr_kv_PolVentilationTableView* Ventilations = nullptr;
  TFr_kv_PolSensorTableView* Sensors = nullptr;
  TFr_kv_PolImagesTableView* Images = nullptr;
  // The eight lists in tab order.
  std::vector<TFr_kv_DataBaseTableView*> ObjectViews() const;

  // ---- actions
  QAction* ActAddRoom = nullptr;
  QAction* ActAddRoomRect = nullptr;
  QAction* ActAddEmbrasureRect = nullptr;
  QAction* ActAddEmbrasurePolyLine = nullptr;
  QAction* ActAddEmbrasureWithLengthAndWidth = nullptr;
  QAction* ActAddRemovedVolume = nullptr;
  QAction* ActAddRemovedVolumeRect = nullptr;
  QAction* ActAddPlotPolyline = nullptr;
  QAction* ActAddPlotRect = nullptr;
  QAction* ActAddHorizontalVentilation = nullptr;
  QAction* ActAddHorisontalVentilationRect = nullptr;
  QAction* ActAddVerticalVentilation = nullptr;
  QAction* ActAddWallHorisontal = nullptr;
  QAction* ActAddWallHorisontalRect = nullptr;
  QAction* ActAddWallVertical = nullptr;
  QAction* ActAddFirePlane = nullptr;
  QAction* ActAddFirePlaneRect = nullptr;
  QAction* ActAddHeatSensor = nullptr;
  QAction* ActAddSmokeSensor = nullptr;
  QAction* ActSaveMap = nullptr;
  QAction* ActAddImage = nullptr;
  QAction* ActScaleImage = nullptr;
  QAction* ActReplaceImageData = nullptr;
  QAction* ActMapSettings = nullptr;
  QAction* ActScaleElements = nullptr;
  QAction* ActScaleHatching = nullptr;
  QAction* ActScaleFirePoint = nullptr;
  QAction* ActScaleVentilation = nullptr;
  QAction* ActSetZeroPoint = nullptr;
  QAction* ActScaleLayer = nullptr;
  QAction* ActScaleMap = nullptr;
  QAction* ActEditObject3D = nullptr;
  QAction* ActRebuildLinks = nullptr;
  QAction* ActRebuild3DModel = nullptr;
  // This frame's own actions in table order.
  const std::vector<QAction*>& PolMapActions() const { return FOwnActions; }

  // ---- hooks (tests answer them; the defaults run the dialogs)
  // Run before "Редактировать 3D модель объекта" opens the editor: brings the model up to date.
  std::function<void()> OnRebuild3DRequest;
  // The chosen file name; empty when cancelled.
  std::function<QString()> OnAskSaveFileName;
  // Loads a picture into the image (loader null: the image's own way); false when none chosen.
  std::function<bool(TkvImage* image, QString& fileName, const std::function<void(const QString&)>& loader)>
      OnSelectImageFile;
  std::function<bool(TkvPDFSceneSettings* settings)> OnEditPDFSettings;
  std::function<bool(TkvSchemePrinter* printer)> OnEditImageSettings;
  std::function<void(TkvPolDBGItem* item, TkvPolFreeVolume* volume)> OnEditObject3D;

  // ---- the calculation and the drawing
  TkvPolModel* GetModel() const { return FModel; }
  void SetModel(TkvPolModel* model) { FModel = model; }
  // The bound drawing as a field-model drawing; null without one.
  TkvPolMap* GetPolMap() const;

  // The item's floor made current, its kind shown and the view fitted to it; with
  // openEditor its dialog opens too.
  void LocateObject(TkvDBItem* item, bool openEditor);
  void ExportToPdf(const QString& fileName);
  void ExportToJpeg(const QString& fileName);
  // The tool page: 0 drawing, 1 underlays.
  bool UnderlayPageActive() const;

  // ---- the map view's hooks
  void UpdateActions() override;
  void DoMapChanged() override;
  void DoReadOnlyChanged() override;
  void DoCanSelectObject(TkvScene* scene, TkvGraphicObject* object, bool& allow) override;
  void DoCommandStarted() override;
  // Free lines and texts go into the drawing's user layer.
  TkvGraphicObject* GetTargetParent() const override;
  // The fire plane's dialog is one undo step with everything it changes.
  bool EditObject(TkvGraphicObject* object, bool readOnly) override;
  // On the underlay page the commands work on the common layer.
  TkvGraphicObject* GetSelectionRoot() const override;
  // The graphic property panel on the "Свойства" page.
  void ShowProperties();
  void HideProperties();

private:
  QAction* MakeAction(const char* name, const QString& category, const QString& caption, const QString& hint,
                      const std::function<void()>& handler);
  void CreatePolActions();
  void BuildLayout();
  void BuildToolBars();
  QToolButton* AddButton(QWidget* panel, QAction* action, QMenu* menu);
  void AddSeparator(QWidget* panel);
  bool Editable() const;
  bool CommonLayerHolds(TkvGraphicObject* object) const;
  void BindTables(TkvPolMap* map);
  void ToolTabChanged(int index);

  // drawing actions
  template <class TCommand, class TCreator>
  void StartAdd(QAction* action, int vertical);
  void StartPolCommand(TkvGraphicCommand* command, QAction* action);
  void AddFirePlane(QAction* action, bool rect);
  void AddSensor(QAction* action, bool heat);
  void ActAddImageExecute();
  void ActScaleImageExecute();
  void ActReplaceImageDataExecute();
  void ActMapSettingsExecute();
  void ActScaleElementsExecute();
  void ScaleElement(QAction* action, int mode);
  void ActSetZeroPointExecute();
  void ScaleObjects(QAction* action, bool currentFloorOnly);
  void ActRebuildLinksExecute();
  void ActRebuild3DModelExecute();
  void ActEditObject3DExecute();
  void ActSaveMapExecute();
  void CopySelection(bool cut);
  void ActPasteExecute();

  TkvPolModel* FModel = nullptr;
  std::vector<QAction*> FOwnActions;
  // the drawing whose tables record into this frame's history
  TkvWeakRef<TkvPolMap> FHistoryMap;
  TkvPolSceneSelector* FPolSelector = nullptr;
  int FToolPage = 0;
  bool FConstructed = false;
  bool FPropertiesShown = false;
};

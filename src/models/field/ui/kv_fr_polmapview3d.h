#pragma once
// The "3D" page of the field-model editor: the building's free volume in a perspective
// view, the object lists beside it (they show, they open no editors), the calculation's grid
// by time interval and the hazard-video player with the status of its server-side
// preparation. The only change it makes is the rebuild of the 3D model.

#include "graphics/objects/gui/kv_fr_mapview.h"

#include <QPointer>

class QDialog;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class TFr_kv_DataBaseTableView;
class TFr_kv_DBComboBox;
class TFr_kv_PolEmbrasuresTableView;
class TFr_kv_PolPlotsTableView;
class TFr_kv_PolRemovedVolumesTableView;
class TFr_kv_PolRoomsTableView;
class TFr_kv_PolSensorTableView;
class TFr_kv_PolVentilationTableView;
class TFr_kv_PolVideoNavigator;
class TFr_kv_PolWallsTableView;
class TkvAction;
class TkvDBItem;
class TkvPol3dGridRange;
class TkvPolFreeVolume;
class TkvPolModel;
class TkvPolSceneView3D;

// Status texts of the 3D hazard data's preparation.
extern const char* const KvPolVideoSaving;      // "Идет сохранение данных для ОФП 3D"
extern const char* const KvPolVideoQueued;      // "В очереди на создание ОФП 3D"
extern const char* const KvPolVideoCreating;    // "Идёт создание ОФП 3D"
extern const char* const KvPolVideoFailed;      // "Произошла ошибка при создании ОФП 3D"
extern const char* const KvPolGridNoData;       // "Данных о сетке расчёта нет.\n Убедитесь ..."
extern const char* const KvPolMaxRestartOption;  // "CC_FIELD_MAX_CNT_RESTART_VIDEO"

class Tfr_kv_PolMapView3D : public Tfr_kv_MapView {
public:
  explicit Tfr_kv_PolMapView3D(QWidget* parent = nullptr);
  ~Tfr_kv_PolMapView3D() override;

  // The posted request that opens the full-screen form.
  static constexpr int FullScreenEventType = 2023;
  // Label colours, 0x00BBGGRR.
  static constexpr quint32 StatusColorInfo = 0xFF0000;
  static constexpr quint32 StatusColorError = 0x0000FF;

  // ---- published components
  QToolButton* BtnSettings = nullptr;
  QMenu* MenuMapSettings = nullptr;
  TFr_kv_DBComboBox* GridTimeIntervals = nullptr;
  QPushButton* BtnRestartVideo = nullptr;
  QLabel* LabelVideoStatus = nullptr;
  TFr_kv_PolVideoNavigator* Video = nullptr;
  QToolButton* BtnScreenSize = nullptr;
  QTabWidget* TabsObjects = nullptr;
  QSplitter* Splitter = nullptr;
  TFr_kv_PolRoomsTableView* RoomsView = nullptr;
  TFr_kv_PolEmbrasuresTableView* EmbrasuresView = nullptr;
  TFr_kv_PolWallsTableView* WallsView = nullptr;
  TFr_kv_PolRemovedVolumesTableView* RemovedVolumesView = nullptr;
  TFr_kv_PolPlotsTableView* PlotsView = nullptr;
  TFr_kv_PolVentilationTableView* VentilationView = nullptr;
  TFr_kv_PolSensorTableView* SensorView = nullptr;
  // The settings menu's own items.
  QAction* MenuItemFillTriangles = nullptr;
  QAction* MenuItemDrawNormals = nullptr;

  // ---- actions
  TkvAction* ActShow3dModel = nullptr;
  TkvAction* ActHide3dModel = nullptr;
  TkvAction* ActShow3dGrid = nullptr;
  TkvAction* ActHide3dGrid = nullptr;
  TkvAction* ActCarcassView = nullptr;
  TkvAction* ActDisableCarcassView = nullptr;
  TkvAction* ActFullScreen = nullptr;
  TkvAction* ActRestoreScreen = nullptr;
  TkvAction* ActRebuild3DModel = nullptr;

  // The action each shared menu item shows now (model, grid, wire-frame, screen).
  QAction* ModelMenuItem() const { return FModelItem; }
  QAction* GridMenuItem() const { return FGridItem; }
  QAction* CarcassMenuItem() const { return FCarcassItem; }
  QAction* ScreenMenuItem() const { return FScreenItem; }
  // The separator after the model and grid items.
  QAction* ModelMenuSeparator() const { return FModelSeparator; }
  // The seven object lists in tab order.
  std::vector<TFr_kv_DataBaseTableView*> ObjectViews() const;

  TkvPolSceneView3D* GetSceneView() const { return FSceneView; }
  TkvPolModel* GetCalculation() const { return FCalculation; }
  TkvPolFreeVolume* GetFreeVolume() const { return FFreeVolume; }
  bool GetFullScreen() const { return FFullScreen; }
  // The borderless form while full screen is on.
  QDialog* GetFullScreenForm() const { return FFullScreenForm; }
  bool GetSyncing() const { return FSyncing; }

  // ---- what the field-model editor calls
  // Nothing when unchanged; binds the calculation's free volume and its grid's ranges
  // (null unbinds) and hands the calculation to the player.
  void SetCalculation(TkvPolModel* calculation);
  // The page became active: a pending rebuild is done here only in edit mode or for a
  // calculation opened from a local file.
  void RefreshModelIfNeeded();
  void FitCameraToModel(bool rebuild);
  void UpdateVideoStatus(TkvPolModel* calculation);
  void StopVideo();
  void UpdateModelActions();
  // The camera fitted to the row's graphic (a double click in the lists).
  void ZoomToObject(TkvDBItem* item);

  // ---- switches of subclasses (slots 98 and 99)
  virtual bool CanShowModelAndGrid() { return true; }
  virtual bool CanShowVideoStatus() { return true; }

  // ---- handlers (they raise; the actions and buttons show what they raise)
  void ActShow3dModelExecute();
  void ActHide3dModelExecute();
  void ActShow3dGridExecute();
  void ActHide3dGridExecute();
  void ActCarcassViewExecute();
  void ActDisableCarcassViewExecute();
  void ActFullScreenExecute();
  void ActRestoreScreenExecute();
  void ActRebuild3DModelUpdate();
  void ActRebuild3DModelExecute();
  void MenuItemFillTrianglesClick();
  void MenuItemDrawNormalsClick();
  void BtnSettingsClick();
  void BtnRestartVideoClick();
  void GridTimeIntervalsChange();
  void VideoSecondChange(int second);
  void VideoStateChange(int state);

  // Scene objects of the base (scale ruler, 2D axes): none here.
  void CreateSceneObjects() override {}
  // The page shows and does not edit: the base's editing actions stay off and no object
  // dialog opens.
  void UpdateActions() override;
  bool EditObject(TkvGraphicObject* /*object*/, bool /*readOnly*/) override { return false; }
  void DoMapChanged() override;
  void DoReadOnlyChanged() override;

protected:
  // The focus left the frame.
  virtual void DoExit();
  bool event(QEvent* event) override;

private:
  TkvAction* MakeAction(const char* name, const QString& category, const QString& caption, const QString& hint,
                        void (Tfr_kv_PolMapView3D::*step)());
  void CreateLayout();
  void CreateMenu();
  // The item's place in the menu gets the action; the slot remembers it.
  void PutIntoItem(QAction*& item, QAction* action);
  void SetScreenAction(QAction* action);
  void ShowFullScreen();
  void BindTables();
  void SelectRangeOf(double second);
  void FocusChanged(QWidget* now);
  TkvPol3dGridRange* SelectedRange() const;

  TkvPolModel* FCalculation = nullptr;
  TkvPolFreeVolume* FFreeVolume = nullptr;
  TkvPolSceneView3D* FSceneView = nullptr;
  bool FFullScreen = false;
  QPointer<QDialog> FFullScreenForm;
  bool FSyncing = false;
  bool FDestroying = false;
  bool FFocused = false;
  QAction* FModelItem = nullptr;
  QAction* FGridItem = nullptr;
  QAction* FCarcassItem = nullptr;
  QAction* FScreenItem = nullptr;
  QAction* FModelSeparator = nullptr;
};

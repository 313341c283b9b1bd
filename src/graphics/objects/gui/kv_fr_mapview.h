#pragma once
// The drawing-editor frame every plan editor derives from: a scene in its window, the
// standard view gestures, an object selector, the editing actions, one running command
// (a map-editing command or an engine scene command) and object dialogs by class.
//
// Undo: a bound drawing that answers no history gets one of the frame's for as long as it
// is bound (its history slot); a drawing's own history is used as it is. Ctrl+Z undoes,
// Ctrl+Y and Ctrl+Shift+Z redo wherever the frame is hosted.
//
// The plan stays put on the screen when the command hint above the scene comes, goes or
// changes height: the scale is kept and the view follows the scene window's top, so that a
// point aimed at before a command starts is still under the cursor after.

#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/kv_dbgraphicintf.h"

#include <QMenu>  // the scene window keeps its menu in a QPointer
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QHBoxLayout;
class QIODevice;
class QLabel;
class QToolBar;
class T_kv_ClassFactory;
class TkvDBItem;
class TkvEditHistory;
class TkvGraphicCommand;
class TkvMap;
class TkvObjectSelector;
class TkvScene;
class TkvSceneCommand;
class Tfr_kv_MapView;
class TFr_kv_GraphicProperties;
class TF_kv_SharedPropsForm;
class Tfr_kv_Search;
class TkvSearchData;

// What an object-edit frame gets for a graphic object (graphics are not QObjects).
class TkvGraphicEditTarget : public QObject {
public:
  explicit TkvGraphicEditTarget(TkvGraphicObject* graphic) : FGraphic(graphic) {}
  TkvGraphicObject* Graphic() const { return FGraphic.Get(); }

private:
  TkvWeakRef<TkvGraphicObject> FGraphic;
};

extern const char* const KvMapViewErrNoMap;           // "Отсутствует объект чертежа"
extern const char* const KvMapViewErrNoSelectorView;  // "Не установлен владелец селектора."
extern const char* const KvMapViewErrNoRotatable;     // "Выберите объекты для редактирования"
extern const char* const KvMapViewEscHint;            // "\r\nДля завершения редактирования нажмите ESC"

// The selector: clicks and rubber bands into selections.
class TkvObjectSelector : public TkvSceneEvents {
public:
  // A null view raises.
  TkvObjectSelector(TkvSceneWindow* window, Tfr_kv_MapView* view);

  static constexpr int Tolerance = 3;
  bool GetBandActive() const { return FBandActive; }

  void KeyDown(TkvSceneWindow* window, quint16& key, TShiftState shift) override;
  void MouseDown() override;
  void MouseUp() override;
  void MouseMove() override;
  void DblClick(TkvSceneWindow* window, const QPoint& windowPoint, const TPoint3& scenePoint) override;

private:
  TkvGraphicObject* HitAt(const QPoint& windowPoint) const;
  void CancelBand();
  void FinishBand();
  // A running command cancels the band, an open band is finished: true when the press or
  // release ends there.
  bool CloseBand();
  bool CommandRuns() const;

  Tfr_kv_MapView* FView;
  bool FBandActive = false;
  QPoint FPressPos;
  TPoint3 FPressScenePoint;
  TPoint3 FBandStart;
  bool FPressed = false;
};

class Tfr_kv_MapView : public QWidget {
public:
  explicit Tfr_kv_MapView(QWidget* parent = nullptr);
  ~Tfr_kv_MapView() override;

  // Controls
  QWidget* ToolBarPanel = nullptr;
  QToolBar* ToolBar = nullptr;
  QWidget* HintPanel = nullptr;
  QLabel* CommandHintLabel = nullptr;
  QWidget* GraphicWndPanel = nullptr;

  // Actions
  QAction* ActDeleteSelectedObjects = nullptr;
  QAction* ActSelectAll = nullptr;
  QAction* ActClearSelection = nullptr;
  QAction* ActMoveObjects = nullptr;
  QAction* ActRotateObjects = nullptr;
  QAction* ActShowObjectPropertys = nullptr;
  QAction* ActCopy = nullptr;
  QAction* ActCut = nullptr;
  QAction* ActPaste = nullptr;
  QAction* ActShowAll = nullptr;
  QAction* ActSearch = nullptr;
  QAction* ActMeasereDistance = nullptr;
  QAction* ActRotateByPresetAngle = nullptr;
  QAction* ActDrawLine = nullptr;
  QAction* ActAddText = nullptr;
  QAction* ActDrawRect = nullptr;
  QAction* ActAddPolyLine = nullptr;
  QAction* ActAddObjectFromCatalog = nullptr;
  QAction* ActShowSharedPropsForm = nullptr;
  QAction* ActAddMultiLineText = nullptr;
  QAction* ActUndo = nullptr;
  QAction* ActRedo = nullptr;
  std::vector<QAction*> MapViewActions() const;

  TkvSceneWindow* GetSceneWindow() const { return FSceneWindow; }
  TkvScene* GetScene() const { return FScene.get(); }
  TkvMap* GetMap() const { return FMap; }
  TkvObjectSelector* GetSelector() const { return FSelector; }
  QAction* GetLastAction() const { return FLastAction; }
  T_kv_ClassFactory* ObjectEditors() const { return FObjectEditors; }
  T_kv_ClassFactory* ObjectEditForms() const { return FObjectEditForms; }
  // The history the frame made for the bound drawing; null when the drawing has its own.
  TkvEditHistory* GetOwnHistory() const { return FOwnHistory.get(); }
  // The bound drawing's history, or null.
  TkvEditHistory* GetMapHistory() const;

  void SetMap(TkvMap* map);
  // The property panel left of the scene and the shared-properties form: made on first use.
  TFr_kv_GraphicProperties* GetPropertiesPanel() const;
  void ShowPropertiesPanel();
  void HidePropertiesPanel();
  TF_kv_SharedPropsForm* GetSharedPropsForm() const;
  // The search bar under the scene, made on first use.
  void OpenSearch();
  Tfr_kv_Search* GetSearchFrame() const;
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly);

  // One command at a time: a TkvGraphicCommand or a TkvSceneCommand (the frame takes it).
  void SetGraphicCommand(TkvGraphicCommand* command);
  void SetSceneCommand(TkvSceneCommand* command);
  void EndCommand();
  bool CommandRunning() const { return FGraphicCommand || FSceneCommand; }
  TkvGraphicCommand* GetGraphicCommand() const { return FGraphicCommand; }
  TkvSceneCommand* GetSceneCommand() const { return FSceneCommand; }
  void SetPrompt(const QString& text);

  void DeleteObjects(TkvGraphicObject* object);
  // The object's name as the user knows it: a drawn rectangle is no polyline to them.
  QString UserNameOf(TkvGraphicObject* object) const;
  void PasteObjects(const std::vector<TkvGraphicObject*>& list, bool withMoveCommand, int count);
  // The stored drawing becomes one block placed by a paste command; its placing is one
  // undo step. Defined in kv_mapviewcatalog.cpp with the catalogue dialog.
  void InsertObjectFromStream(QIODevice* stream);
  void ActAddObjectFromCatalogExecute();
  void RepeatLastAction();
  // Opens the dialog once the current event is over; nothing when the object is gone by then.
  void PostEditObject(TkvGraphicObject* object, bool readOnly);
  // Enabled states of the actions, after a change of selection, command, mode or history.
  virtual void UpdateActions();

  // --- Virtual interface, in slot order
  virtual std::unique_ptr<TkvScene> CreateScene();
  virtual void CreateSceneObjects();
  virtual void FocusSceneWindow();
  virtual void DoDeletingObjects(std::vector<TkvGraphicObject*>& /*list*/, bool& /*clearSelection*/) {}
  virtual void DoCanSelectObject(TkvScene* /*scene*/, TkvGraphicObject* /*object*/, bool& /*allow*/) {}
  virtual void DoMapChanged() {}
  virtual void DeleteObjectList(const std::vector<TkvGraphicObject*>& list);
  virtual void DeleteObject(TkvGraphicObject* object);
  virtual void DoCommandStarted() {}
  virtual void DoReadOnlyChanged() {}
  virtual void DoAfterMapChanged() {}
  // The search bar's request; the editors that have something to find answer it.
  virtual void DoSearch(Tfr_kv_Search* /*frame*/, TkvSearchData& /*data*/) {}
  virtual TkvGraphicObject* GetTargetParent() const;
  virtual TkvGraphicObject* GetSelectionRoot() const;
  virtual bool EditObject(TkvGraphicObject* object, bool readOnly);

protected:
  // Runs an action's work and records it as the one Space repeats.
  void Record(QAction* action) { FLastAction = action; }

private:
  class TSelectionClient;
  QAction* AddAction(const char* name, const QString& category, const QString& caption, const QString& hint,
                     QKeySequence shortcut);
  void CreateActions();
  void StartCommonCommand(TkvSceneCommand* command, QAction* action);
  void ActDeleteSelectedObjectsExecute();
  void ActSelectAllExecute();
  void ActClearSelectionExecute();
  void ActCopyExecute();
  void ActPasteExecute();
  void ActShowAllExecute();
  void ActShowSharedPropsFormExecute();
  void ActRotateByPresetAngleExecute();
  void ActMoveObjectsExecute();
  void ActRotateObjectsExecute();
  void ActMeasereDistanceExecute();
  void ActAddTextExecute();
  // Move or rotate: the selected objects with the option, picked, at the base-point step.
  template <class TCommand>
  void StartTransform(QAction* action, int option);
  void ActDrawLineExecute();
  void ActAddPolyLineExecute();
  void ActDrawRectExecute();
  void ActAddMultiLineTextExecute();
  // Runs body with the selection's updates held; the states are updated once at its end.
  template <class F>
  void WithActionsHeld(F&& body);
  void UndoRedo(bool redo);
  template <class TCommand, class TObject>
  void StartDrawing(QAction* action, bool closed);
  void CommandFinished();
  // The checks and chaining both command kinds share; false when there is nothing to start.
  template <class T>
  bool BeginCommand(T* command, T*& running);
  void CommandBegun();
  void UnbindHistory();
  void WatchHistory(TkvEditHistory* history);
  // UpdateActions once the current event is over, however often asked before.
  void PostUpdateActions();
  // The objects a drawing command makes are recorded as one undo step each.
  void RecordAdded(TkvGraphicObject* object);

  TkvSceneWindow* FSceneWindow = nullptr;
  QHBoxLayout* FClientRow = nullptr;
  QPointer<TFr_kv_GraphicProperties> FPropertiesPanel;
  QPointer<TF_kv_SharedPropsForm> FSharedPropsForm;
  QPointer<Tfr_kv_Search> FSearchFrame;
  std::unique_ptr<TkvScene> FScene;
  TkvMap* FMap = nullptr;
  QPointer<QAction> FLastAction;
  TkvGraphicCommand* FGraphicCommand = nullptr;
  TkvSceneCommand* FSceneCommand = nullptr;
  T_kv_ClassFactory* FObjectEditors = nullptr;
  T_kv_ClassFactory* FObjectEditForms = nullptr;
  TkvObjectSelector* FSelector = nullptr;
  std::unique_ptr<TkvEditHistory> FOwnHistory;
  // the bound drawing's history, told to report its changes (a handle drag records too)
  QPointer<TkvEditHistory> FWatchedHistory;
  bool FHistoryUpdatePosted = false;  // a PostUpdateActions is pending
  std::shared_ptr<TSelectionClient> FSelectionClient;
  bool FReadOnly = false;
  // above 0 while a bulk operation runs: the selection client leaves the states until its end
  int FActionsLock = 0;
};

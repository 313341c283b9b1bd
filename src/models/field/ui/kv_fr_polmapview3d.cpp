/*
 * Shows a calculation's free volume as a 3D scene beside lists of the drawing's objects, with a
 * grid interval box, a video status line and a video player in the bar above. SetCalculation
 * passes the volume to the map view, whose change hook stores it as FFreeVolume and binds the
 * lists to the drawing behind it. The player and the interval box drive each other: a new second
 * selects the range holding it, a range picked by hand moves the player, and FSyncing stops the
 * echo. Paired actions such as show and hide share one menu place, and the F...Item fields
 * remember which of the two sits there now. Full screen moves this very widget into a modal form
 * and afterwards puts it back where it was.
 */
#include "models/field/ui/kv_fr_polmapview3d.h"


#include "core/kv_application.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "graphics/engine/gui/kv_colorpropertyitem.h"
#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_scenecursor.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/db/kv_dbgraphic.h"
#include "models/field/calc/kv_pol3dgrid.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/graphic/kv_polglbodies.h"
#include "models/field/ui/kv_fr_poltables.h"
#include "models/field/ui/kv_fr_polvideonavigator.h"
#include "models/field/ui/kv_polsceneview3d.h"
#include "platform/sysutils.h"
#include "ui/data/kv_useroptiontable.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_wraptabwidget.h"
#include "ui/kv_uiscale.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <optional>

#include <cmath>

// UpdateVideoStatus chooses among these four texts. They are UTF-8 bytes decoded with
// QString::fromUtf8, so the source has to stay in that encoding.
const char* const KvPolVideoSaving = "Идет сохранение данных для ОФП 3D";
const char* const KvPolVideoQueued = "В очереди на создание ОФП 3D";
const char* const KvPolVideoCreating = "Идёт создание ОФП 3D";
const char* const KvPolVideoFailed = "Произошла ошибка при создании ОФП 3D";
// Thrown by ActShow3dGridExecute when the grid is still empty after its load.
const char* const KvPolGridNoData =
    "Данных о сетке расчёта нет.\n Убедитесь что расчёт находится в стадии \"Идёт расчёт\" и повторите попытку.";
// Key of the user option that limits how often the video may be recreated; UpdateVideoStatus takes
// 1 when there is no option table or no value.
const char* const KvPolMaxRestartOption = "CC_FIELD_MAX_CNT_RESTART_VIDEO";

namespace kv_fr_polmapview3d_impl {

// Esc pressed on the form or any of its controls, seen before they see it.
class TEscPreview : public QObject {
public:
  // The form is the QObject parent, so the filter dies with it, and Qt then drops it from the
  // application's filter list by itself.
  TEscPreview(QWidget* form, std::function<void()> onEsc) : QObject(form), FForm(form), FOnEsc(std::move(onEsc)) {}

protected:
  // Installed on the application, this sees the events of other windows too. The type test comes
  // first because the cast to QKeyEvent is valid just for key events.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Esc typed in another window passes through untouched; so does the event Qt first delivers to
    // a QWindow, which is no QWidget.
    if (!widget || (widget != FForm && !FForm->isAncestorOf(widget))) return false;
    FOnEsc();
    // Swallowing the key also keeps it from QDialog, which would otherwise close the form by its
    // own Esc handling.
    return true;
  }

private:
  QWidget* FForm;
  std::function<void()> FOnEsc;
};

const QString sView = QStringLiteral("Вид");
const QString sRestartSQL = QStringLiteral("SELECT sh_computing_field.fn_kv_restart_video($VALUES$) AS id;");
// Starting width of the lists' column before scaling; CreateLayout gives the scene 600 beside it
// and the splitter lets the user change both.
constexpr int kTabsWidth = 225;

void SetTextColor(QLabel* label, quint32 color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, KvColorOfValue(color));
  label->setPalette(palette);
}

QFont Bold(QFont font) {
  font.setBold(true);
  return font;
}

}  // namespace kv_fr_polmapview3d_impl

// The order matters: the actions come first because CreateMenu and CreateLayout store and show
// them, and the callbacks come after the layout because it creates the interval box and the
// player. The closing updates need all of these to exist.
Tfr_kv_PolMapView3D::Tfr_kv_PolMapView3D(QWidget* parent) : Tfr_kv_MapView(parent) {
  using namespace kv_fr_polmapview3d_impl;
  setObjectName(QStringLiteral("fr_kv_PolMapView3D"));
  // the detectors and the fire point are bodies; installing their painter again is free
  KvPolInstallGLBodies();
  TkvScene* scene = GetScene();
  // the base made its plan objects before this class was there
  if (TkvGraphicObject* overlay = scene->GetOverlayRoot())
    while (overlay->GetChildCount() > 0) TkvGraphicObject::Free(overlay->GetChild(overlay->GetChildCount() - 1));
  // The 3D view replaces the plan's own view. The plan's cursor and selection are switched off
  // below, since here a double click resets the camera.
  FSceneView = new TkvPolSceneView3D(scene);
  scene->SetView(FSceneView);
  scene->SetBackgroundColor(0);
  if (TkvSceneCursor* cursor = scene->GetCursor()) cursor->SetVisible(false);
  if (TkvSceneSelection* selection = scene->GetSelection()) selection->SetEnabled(false);

  ActShow3dModel = MakeAction("ActShow3dModel", sView, QStringLiteral("Показать 3D модель"), QString(),
                              &Tfr_kv_PolMapView3D::ActShow3dModelExecute);
  ActHide3dModel = MakeAction("ActHide3dModel", sView, QStringLiteral("Убрать 3D модель"), QString(),
                              &Tfr_kv_PolMapView3D::ActHide3dModelExecute);
  ActShow3dGrid = MakeAction("ActShow3dGrid", sView, QStringLiteral("Показать сетку расчёта"), QString(),
                             &Tfr_kv_PolMapView3D::ActShow3dGridExecute);
  ActHide3dGrid = MakeAction("ActHide3dGrid", sView, QStringLiteral("Убрать сетку расчёта"), QString(),
                             &Tfr_kv_PolMapView3D::ActHide3dGridExecute);
  ActCarcassView = MakeAction("ActCarcassView", sView, QStringLiteral("Включить каркасный вид"),
                              QStringLiteral("Отображать только каркас 3D модели"),
                              &Tfr_kv_PolMapView3D::ActCarcassViewExecute);
  ActDisableCarcassView = MakeAction("ActDisableCarcassView", sView, QStringLiteral("Отключить каркасный вид"),
                                     QString(), &Tfr_kv_PolMapView3D::ActDisableCarcassViewExecute);
  ActFullScreen = MakeAction("ActFullScreen", sView, QStringLiteral("Развернуть на весь экран"), QString(),
                             &Tfr_kv_PolMapView3D::ActFullScreenExecute);
  ActRestoreScreen = MakeAction("ActRestoreScreen", sView, QStringLiteral("Восстановить размер окна (Esc)"),
                                QString(), &Tfr_kv_PolMapView3D::ActRestoreScreenExecute);
  ActRebuild3DModel = MakeAction("ActRebuild3DModel", QString(), QStringLiteral("Перестроить 3D модель"), QString(),
                                 &Tfr_kv_PolMapView3D::ActRebuild3DModelExecute);
  // Undoes MakeAction's fallback, which passes the caption as the hint when none is given.
  ActRebuild3DModel->setToolTip(QString());
  ActRebuild3DModel->setStatusTip(QString());
  ActRebuild3DModel->OnUpdate = [this](TkvAction*) { ActRebuild3DModelUpdate(); };

  CreateMenu();
  CreateLayout();

  TkvSceneWindow* window = GetSceneWindow();
  window->SetWindowCursor(KvCursorDefault);
  window->OnDblClick = [this](TkvSceneWindow*) { FSceneView->ResetCamera(); };
  window->SetAssignedPopupMenu(MenuMapSettings);

  GridTimeIntervals->Link()->OnChange = [this](QComboBox*) {
    if (!FDestroying) RunShowingErrors([this] { GridTimeIntervalsChange(); });
  };
  Video->OnSecondChange = [this](TFr_kv_PolVideoNavigator*, int second) {
    RunShowingErrors([this, second] { VideoSecondChange(second); });
  };
  Video->OnStateChange = [this](TFr_kv_PolVideoNavigator*, int state) {
    RunShowingErrors([this, state] { VideoStateChange(state); });
  };
  // The signal covers the whole application, so FocusChanged has to work out whether the frame
  // itself is concerned.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });

  UpdateModelActions();
  UpdateActions();
}

// The flag is raised and the callbacks are cut before anything is unbound, so that clearing the
// tables and the player cannot call back into a frame being taken apart. The map is released here
// and not left to the base destructor, because virtual calls made from there no longer reach this
// class's overrides.
Tfr_kv_PolMapView3D::~Tfr_kv_PolMapView3D() {
  FDestroying = true;
  // QObject would drop this connection by itself, but not before its own destructor, when the
  // members FocusChanged uses are already gone.
  disconnect(qApp, nullptr, this, nullptr);
  GridTimeIntervals->Link()->OnChange = nullptr;
  Video->OnSecondChange = nullptr;
  Video->OnStateChange = nullptr;
  for (TFr_kv_DataBaseTableView* view : ObjectViews()) view->SetTable(nullptr);
  GridTimeIntervals->SetTable(nullptr);
  Video->SetModel(nullptr);
  SetMap(nullptr);
}

// Binds an action to a member function and runs it inside RunShowingErrors, so the steps may
// report a problem by throwing. An empty hint falls back to the caption, and an empty category
// leaves the property unset.
TkvAction* Tfr_kv_PolMapView3D::MakeAction(const char* name, const QString& category, const QString& caption,
                                           const QString& hint, void (Tfr_kv_PolMapView3D::*step)()) {
  auto* action = new TkvAction(QString::fromLatin1(name), caption, hint.isEmpty() ? caption : hint, -1,
                               QKeySequence(), this);
  if (!category.isEmpty()) action->setProperty("category", category);
  action->OnExecute = [this, step](TkvAction*) { RunShowingErrors([this, step] { (this->*step)(); }); };
  addAction(action);
  return action;
}

// The F...Item fields must name actions that really are in this menu, because PutIntoItem uses
// them as the insertion point. The starting set offers to hide the model and to show the grid;
// UpdateModelActions later corrects both from the volume's flags.
void Tfr_kv_PolMapView3D::CreateMenu() {
  MenuMapSettings = new QMenu(this);
  MenuMapSettings->setObjectName(QStringLiteral("MenuMapSettings"));
  FModelItem = ActHide3dModel;
  FGridItem = ActShow3dGrid;
  FCarcassItem = ActCarcassView;
  FScreenItem = ActFullScreen;
  MenuMapSettings->addAction(FModelItem);
  MenuMapSettings->addAction(FGridItem);
  FModelSeparator = MenuMapSettings->addSeparator();
  MenuMapSettings->addAction(FCarcassItem);
  MenuItemFillTriangles = MenuMapSettings->addAction(QStringLiteral("Заливать треугольники"));
  MenuItemFillTriangles->setObjectName(QStringLiteral("MenuItemFillTriangles"));
  MenuItemFillTriangles->setCheckable(true);
  // Checked before the signal is connected, so setting the initial state does not call the
  // handler.
  MenuItemFillTriangles->setChecked(true);
  MenuItemFillTriangles->setVisible(false);
  connect(MenuItemFillTriangles, &QAction::toggled, this, [this](bool on) {
    if (FFreeVolume) FFreeVolume->SetFillTriangles(on);
  });
  MenuItemDrawNormals = MenuMapSettings->addAction(QStringLiteral("Отрисовывать нормали"));
  MenuItemDrawNormals->setObjectName(QStringLiteral("MenuItemDrawNormals"));
  MenuItemDrawNormals->setCheckable(true);
  MenuItemDrawNormals->setVisible(false);
  connect(MenuItemDrawNormals, &QAction::toggled, this, [this](bool on) {
    if (FFreeVolume) FFreeVolume->SetDrawNormals(on);
  });
  MenuMapSettings->addSeparator();
  MenuMapSettings->addAction(FScreenItem);
  MenuMapSettings->addSeparator();
  MenuMapSettings->addAction(ActRebuild3DModel);
  // The status may have changed since the last update, so the rebuild item is checked again each
  // time the menu opens.
  connect(MenuMapSettings, &QMenu::aboutToShow, this, [this] { ActRebuild3DModelUpdate(); });
}

void Tfr_kv_PolMapView3D::CreateLayout() {
  using namespace kv_fr_polmapview3d_impl;
  ToolBar->hide();
  HintPanel->hide();
  // An unchecked cast: the base must give this panel a horizontal box layout.
  auto* top = static_cast<QHBoxLayout*>(ToolBarPanel->layout());
  ToolBarPanel->setFixedHeight(KvScaled(30, this));
  top->setSpacing(4);

  auto* settingsBar = new QToolBar(ToolBarPanel);
  settingsBar->setObjectName(QStringLiteral("SettingsBar"));
  BtnSettings = new QToolButton(settingsBar);
  BtnSettings->setObjectName(QStringLiteral("BtnSettings"));
  BtnSettings->setText(QStringLiteral("Настройки"));
  BtnSettings->setMenu(MenuMapSettings);
  BtnSettings->setPopupMode(QToolButton::InstantPopup);
  settingsBar->addWidget(BtnSettings);
  top->addWidget(settingsBar);

  GridTimeIntervals = new TFr_kv_DBComboBox(ToolBarPanel);
  GridTimeIntervals->setObjectName(QStringLiteral("GridTimeIntervals"));
  GridTimeIntervals->SetTitle(QStringLiteral("Интервал сетки:"));
  GridTimeIntervals->SetButtonsVisible(false, false, false);
  GridTimeIntervals->SetDropDownList(true);
  GridTimeIntervals->setMinimumWidth(KvScaled(260, this));
  // Stays hidden until ActShow3dGridExecute shows it; ActHide3dGridExecute hides it again.
  GridTimeIntervals->hide();
  top->addWidget(GridTimeIntervals);

  BtnRestartVideo = new QPushButton(QStringLiteral("Пересоздать ОФП 3D"), ToolBarPanel);
  BtnRestartVideo->setObjectName(QStringLiteral("BtnRestartVideo"));
  BtnRestartVideo->setFont(Bold(BtnRestartVideo->font()));
  BtnRestartVideo->hide();
  connect(BtnRestartVideo, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { BtnRestartVideoClick(); }); });
  top->addWidget(BtnRestartVideo);

  LabelVideoStatus = new QLabel(QStringLiteral("Статус видео"), ToolBarPanel);
  LabelVideoStatus->setObjectName(QStringLiteral("LabelVideoStatus"));
  LabelVideoStatus->setFont(Bold(LabelVideoStatus->font()));
  LabelVideoStatus->hide();
  top->addWidget(LabelVideoStatus);
  top->addStretch(1);

  Video = new TFr_kv_PolVideoNavigator(ToolBarPanel);
  Video->setObjectName(QStringLiteral("Video"));
  Video->hide();
  top->addWidget(Video, 0, Qt::AlignRight);

  BtnScreenSize = new QToolButton(ToolBarPanel);
  BtnScreenSize->setObjectName(QStringLiteral("BtnScreenSize"));
  BtnScreenSize->setAutoRaise(true);
  // The button runs whatever action holds the screen place at the time of the click, so one button
  // both expands and restores.
  connect(BtnScreenSize, &QToolButton::clicked, this, [this] {
    if (auto* action = dynamic_cast<TkvAction*>(FScreenItem)) action->Execute();
  });
  top->addWidget(BtnScreenSize);
  // The menu already holds ActFullScreen, so this call just gives the button its tip and icon; the
  // button has to exist by now.
  SetScreenAction(ActFullScreen);

  // a page shorter than the seven captions shows them in more columns rather than growing
  TabsObjects = new TkvWrapTabWidget(this);
  TabsObjects->setObjectName(QStringLiteral("TabsObjects"));
  RoomsView = new TFr_kv_PolRoomsTableView(TabsObjects);
  EmbrasuresView = new TFr_kv_PolEmbrasuresTableView(TabsObjects);
  WallsView = new TFr_kv_PolWallsTableView(TabsObjects);
  RemovedVolumesView = new TFr_kv_PolRemovedVolumesTableView(TabsObjects);
  PlotsView = new TFr_kv_PolPlotsTableView(TabsObjects);
  VentilationView = new TFr_kv_PolVentilationTableView(TabsObjects);
  SensorView = new TFr_kv_PolSensorTableView(TabsObjects);
  // Captions pair with ObjectViews by position: index 4, for instance, is the plots list and
  // "Участки замера". The loop below does not check the bound, so a list added there needs its
  // caption at the same place here.
  const QString captions[] = {QStringLiteral("Помещения"),      QStringLiteral("Проёмы"),
                              QStringLiteral("Преграды"),       QStringLiteral("Удал. объёмы"),
                              QStringLiteral("Участки замера"), QStringLiteral("Вентиляция"),
                              QStringLiteral("Извещатели")};
  int index = 0;
  for (TFr_kv_DataBaseTableView* view : ObjectViews()) {
    TabsObjects->addTab(view, captions[index++]);
    // the lists show; a double click frames the object instead of opening its editor
    T_kv_DataBaseGrid* grid = view->GetGrid();
    // Clears the list's own double click handler, which would otherwise still act beside the zoom
    // set next.
    grid->OnItemDblClick = nullptr;
    grid->OnDBItemDblClick = [this](T_kv_DataBaseGrid*, TkvDBItem* item) {
      RunShowingErrors([this, item] { ZoomToObject(item); });
    };
  }

  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setChildrenCollapsible(false);
  // Also an unchecked cast: the base's layout must be a vertical box.
  auto* column = static_cast<QVBoxLayout*>(layout());
  // the scene's panel leaves the base's row for the splitter, beside the tabs
  for (int i = 0; i < column->count(); ++i)
    if (column->itemAt(i)->layout()) column->setStretch(i, 0);
  // Adding a widget to the splitter reparents it, which takes the scene's panel out of the base's
  // row. The lists become pane 0 and the scene pane 1, so the stretch factor below gives extra
  // width to the scene.
  Splitter->addWidget(TabsObjects);
  Splitter->addWidget(GraphicWndPanel);
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({KvScaled(kTabsWidth, this), KvScaled(600, this)});
  column->addWidget(Splitter, 1);
}

// This order is also the tab order, and CreateLayout relies on it for the captions.
std::vector<TFr_kv_DataBaseTableView*> Tfr_kv_PolMapView3D::ObjectViews() const {
  return {RoomsView, EmbrasuresView, WallsView, RemovedVolumesView, PlotsView, VentilationView, SensorView};
}

// Swaps the action in one menu place. The new action goes in before the old one leaves, so the old
// one marks the position; removing it does not delete it, as the frame owns it. The first test is
// essential: with the same action on both sides the removal would take it out of the menu for
// good.
void Tfr_kv_PolMapView3D::PutIntoItem(QAction*& item, QAction* action) {
  if (item == action) return;
  MenuMapSettings->insertAction(item, action);
  MenuMapSettings->removeAction(item);
  item = action;
}

// Keeps the menu place and the bar's button in step, so a change of screen state should go through
// here and not through PutIntoItem alone.
void Tfr_kv_PolMapView3D::SetScreenAction(QAction* action) {
  PutIntoItem(FScreenItem, action);
  BtnScreenSize->setToolTip(action->toolTip());
  BtnScreenSize->setIcon(style()->standardIcon(action == ActFullScreen ? QStyle::SP_TitleBarMaxButton
                                                                       : QStyle::SP_TitleBarNormalButton));
  BtnScreenSize->setText(QString());
}

// --- the editor's calls

void Tfr_kv_PolMapView3D::SetCalculation(TkvPolModel* calculation) {
  // Setting the same calculation again does nothing, even if its status has changed;
  // UpdateVideoStatus is the call that picks up such changes.
  if (calculation == FCalculation) return;
  FCalculation = calculation;
  if (calculation) {
    SetMap(calculation->GetFreeVolume());
    GridTimeIntervals->SetTable(calculation->GetFreeVolume()->GetGrid()->GetRanges());
  } else {
    // The ranges were reached through the free volume, so the box lets go of them before the
    // volume itself is released.
    GridTimeIntervals->SetTable(nullptr);
    SetMap(nullptr);
  }
  Video->SetModel(calculation);
  UpdateModelActions();
}

// Rebuilds when the drawing is marked for it and the calculation is being edited or is local; in
// other cases the existing model stays as it is.
void Tfr_kv_PolMapView3D::RefreshModelIfNeeded() {
  if (!FCalculation || !FFreeVolume) return;
  TkvPolMap* map = FCalculation->GetMap();
  if (!map || !map->GetRebuild3D()) return;
  if (!FCalculation->Editing() && !FCalculation->IsLocal()) return;
  TkvCursorScope wait;
  // Cleared first, so an error flag found after the rebuild belongs to this attempt and not to an
  // earlier one.
  map->SetError3D(false);
  FFreeVolume->Rebuild();
  // The rebuild has just been done, so this merely hands the new bounds to the camera.
  FitCameraToModel(false);
}

// With rebuild set, a volume marked as out of date is rebuilt before its bounds are read, without
// the editing test that RefreshModelIfNeeded makes. Otherwise the bounds come from the model as it
// stands.
void Tfr_kv_PolMapView3D::FitCameraToModel(bool rebuild) {
  if (!FFreeVolume) return;
  if (rebuild && FFreeVolume->GetPolMap()->GetRebuild3D()) {
    TkvCursorScope wait;
    FFreeVolume->Rebuild();
  }
  FSceneView->SetModelBounds(FFreeVolume->GetBounds());
}

void Tfr_kv_PolMapView3D::StopVideo() { Video->ActStopExecute(); }

void Tfr_kv_PolMapView3D::UpdateModelActions() {
  // a disabled action ignores its shortcut and trigger: its state follows the calculation's
  ActRebuild3DModelUpdate();
  // Without a calculation the stage is null, which hides the items just as a stage below 3 does.
  // Status 3 with stage 2, for example, shows none of them, while status 3 with stage 3 does if
  // CanShowModelAndGrid agrees.
  const kvInt stage = FCalculation ? FCalculation->GetIdStage() : kvInt();
  const bool visible = CanShowModelAndGrid() && FCalculation && FCalculation->StatusValue() > 0 && !stage.IsNull() &&
                       stage.Value() >= 3;
  for (QAction* action : {static_cast<QAction*>(ActShow3dModel), static_cast<QAction*>(ActHide3dModel),
                          static_cast<QAction*>(ActShow3dGrid), static_cast<QAction*>(ActHide3dGrid), FModelSeparator})
    action->setVisible(visible);
  // Hidden places may hold an outdated action; they are set right on the next call that finds them
  // visible.
  if (!visible) return;
  // The volume's own flags decide, not the last click, so the menu is also right after another
  // volume was bound. A visible model with a hidden grid gives "hide model" and "show grid".
  const bool model = FFreeVolume && FFreeVolume->GetShowModel();
  const bool grid = FFreeVolume && FFreeVolume->GetShowGrid();
  PutIntoItem(FModelItem, model ? ActHide3dModel : ActShow3dModel);
  PutIntoItem(FGridItem, grid ? ActHide3dGrid : ActShow3dGrid);
}

// Works out the label, the restart button and the player from the calculation's status and video
// stage. The three flags start false and are applied together at the end, so a combination that
// matches no branch hides all three. The argument feeds the texts, while the closing
// UpdateModelActions reads FCalculation.
void Tfr_kv_PolMapView3D::UpdateVideoStatus(TkvPolModel* calculation) {
  using namespace kv_fr_polmapview3d_impl;
  bool label = false, restart = false, player = false;
  QString text;
  quint32 color = StatusColorInfo;
  if (!FDestroying && CanShowVideoStatus() && calculation && !calculation->Editing() &&
      calculation->StatusValue() != 0) {
    const int status = calculation->StatusValue();
    const kvInt& video = calculation->GetIdStageVideo();
    // Status 7 is decided here alone: the saving text shows while the video stage is null or not
    // positive, and a positive stage shows nothing.
    if (status == 7) {
      if (video.IsNull() || video.Value() <= 0) {
        label = true;
        text = QString::fromUtf8(KvPolVideoSaving);
      }
    } else if (!video.IsNull()) {
      const int stage = video.Value();
      if (stage == 1) {
        label = true;
        text = QString::fromUtf8(KvPolVideoQueued);
      } else if (stage == 7) {
        label = true;
        text = QString::fromUtf8(KvPolVideoCreating);
      } else if (stage >= 100) {
        label = true;
        text = QString::fromUtf8(KvPolVideoFailed);
        color = StatusColorError;
        const kvInt& count = calculation->GetParams()->count_restart_video;
        TkvUserOptionTable* options = KvApplicationIfExists() ? KvApplication()->UserOptions() : nullptr;
        const kvInt limit = options ? options->GetIntByKey(QString::fromLatin1(KvPolMaxRestartOption)) : kvInt();
        // Offers a restart under status 3 or 5 while the count is below the limit. With both
        // values null this is 0 < 1 and the button shows; after one restart it is 1 < 1 and a
        // further failure leaves just the error text.
        restart = (status == 3 || status == 5) && (count.IsNull() ? 0 : count.Value()) < (limit.IsNull() ? 1 : limit.Value());
      } else if (stage == 8) {
        player = true;
      }
    }
  }
  LabelVideoStatus->setVisible(label);
  if (label) {
    LabelVideoStatus->setText(text);
    SetTextColor(LabelVideoStatus, color);
  }
  BtnRestartVideo->setVisible(restart);
  Video->setVisible(player);
  UpdateModelActions();
}

// Asks the database to recreate the video, then mirrors the result in the loaded calculation. If
// the query throws, the lines after the block do not run, so stage and count keep their old
// values.
void Tfr_kv_PolMapView3D::BtnRestartVideoClick() {
  using namespace kv_fr_polmapview3d_impl;
  if (!FCalculation) return;
  {
    TkvCursorScope wait;
    TkvQuery query(nullptr, KvApplication()->Connection());
    TkvDBFields* fields = query.Fields();
    fields->SetUUID(QStringLiteral("id_calc"), FCalculation->ID());
    fields->SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
    query.ExecValues(sRestartSQL);
  }
  // Stage 1 is the one UpdateVideoStatus shows as queued, so the label changes at once and the
  // button disappears without rereading the calculation.
  kvInt stage;
  stage.SetValue(1);
  FCalculation->SetIdStageVideo(stage);
  kvInt& count = FCalculation->GetParams()->count_restart_video;
  // A null count is taken as 0, so the first restart stores 1.
  count.SetValue((count.IsNull() ? 0 : count.Value()) + 1);
  UpdateVideoStatus(FCalculation);
}

// A row without a graphic, or with a graphic that has no points, is ignored, as it has no extent
// the camera could be fitted to.
void Tfr_kv_PolMapView3D::ZoomToObject(TkvDBItem* item) {
  if (!GetMap() || !item) return;
  auto* row = dynamic_cast<TkvDBGItem*>(item);
  TkvGraphicObject* graphic = row ? row->GetGraphic() : nullptr;
  if (!graphic || graphic->GetPointCount() < 1) return;
  FSceneView->FitToBounds(graphic->GetBounds());
}

// --- the drawing and the lists

void Tfr_kv_PolMapView3D::UpdateActions() {
  // The base has to run first: whatever it enables among the map view's actions is switched off
  // again right after.
  Tfr_kv_MapView::UpdateActions();
  for (QAction* action : MapViewActions()) action->setEnabled(false);
}

// Accepts no map or a free volume and throws for any other kind. FFreeVolume is set before the
// lists and the menu are refreshed, since both read it.
void Tfr_kv_PolMapView3D::DoMapChanged() {
  TkvMap* map = GetMap();
  FFreeVolume = map ? dynamic_cast<TkvPolFreeVolume*>(map) : nullptr;
  if (map && !FFreeVolume) throw Exception(QStringLiteral("Invalid class typecast"));
  BindTables();
  UpdateModelActions();
}

// The rows come from the drawing behind the volume, not from the volume itself; without one every
// list is given a null table and so is emptied.
void Tfr_kv_PolMapView3D::BindTables() {
  TkvPolMap* map = FFreeVolume ? FFreeVolume->GetPolMap() : nullptr;
  RoomsView->SetTable(map ? map->GetRooms() : nullptr);
  EmbrasuresView->SetTable(map ? map->GetOpenings() : nullptr);
  PlotsView->SetTable(map ? map->GetPlots() : nullptr);
  SensorView->SetTable(map ? map->GetSensors() : nullptr);
  WallsView->SetTable(map ? map->GetWalls() : nullptr);
  VentilationView->SetTable(map ? map->GetVentilation() : nullptr);
  RemovedVolumesView->SetTable(map ? map->GetRemovedVolumes() : nullptr);
}

void Tfr_kv_PolMapView3D::DoReadOnlyChanged() {
  for (TFr_kv_DataBaseTableView* view : ObjectViews()) view->SetReadOnly(GetReadOnly());
}

// --- the grid and the video

TkvPol3dGridRange* Tfr_kv_PolMapView3D::SelectedRange() const {
  // Null when nothing is selected, which the callers test for.
  return dynamic_cast<TkvPol3dGridRange*>(GridTimeIntervals->GetSelectedItem());
}

// Loads the grid on first need and then shows it together with its interval box. The exception for
// an empty grid comes before any switch is changed, so after a failure the menu, the box and the
// volume's flag are as before.
void Tfr_kv_PolMapView3D::ActShow3dGridExecute() {
  using namespace kv_fr_polmapview3d_impl;
  if (!FFreeVolume) return;
  TkvPol3dGrid* grid = FFreeVolume->GetGrid();
  if (grid->NeedsLoad()) {
    TkvCursorScope wait;
    grid->Load();
  }
  if (grid->IsEmpty()) throw Exception(QString::fromUtf8(KvPolGridNoData));
  FFreeVolume->SetShowGrid(true);
  PutIntoItem(FGridItem, ActHide3dGrid);
  GridTimeIntervals->show();
  // the box shows the range the grid draws
  TkvPol3dGridRange* current = grid->GetRanges()->CurrentRange();
  if (!SelectedRange() && current) {
    // While the flag is up GridTimeIntervalsChange cannot move the player. The rollback restores
    // the earlier value even if the selection throws.
    const QScopedValueRollback<bool> syncing(FSyncing, true);
    GridTimeIntervals->SelectItem(current);
  }
}

void Tfr_kv_PolMapView3D::ActHide3dGridExecute() {
  if (FFreeVolume) FFreeVolume->SetShowGrid(false);
  PutIntoItem(FGridItem, ActShow3dGrid);
  GridTimeIntervals->hide();
}

void Tfr_kv_PolMapView3D::GridTimeIntervalsChange() {
  using namespace kv_fr_polmapview3d_impl;
  // First makes the selected range the drawn one, then, if the user chose it, brings the player to
  // that range.
  TkvPol3dGridRange* range = SelectedRange();
  if (!range || !FFreeVolume) return;
  TkvPol3dGridRangeTable* ranges = FFreeVolume->GetGrid()->GetRanges();
  // A range can be current yet not loaded, and making it current again is what reads its geometry,
  // hence both tests.
  if (!range->Loaded || ranges->Current() != range) {
    TkvCursorScope wait;
    // the current range is the one the grid draws; becoming current reads its geometry
    ranges->SetCurrent(range);
  }
  // With FSyncing up the selection came from the program, often from the player itself, and moving
  // the player back would make the two chase each other.
  if (FSyncing || !Video->HasVideo()) return;
  // A player already inside the range stays where it is instead of jumping back to the start.
  if (range->Contains(Video->GetCurrentSecond())) return;
  const QScopedValueRollback<bool> syncing(FSyncing, true);
  // Seconds are whole numbers in the player, so a start of 12.6 is sent as 13. FSyncing is up
  // meanwhile, so the resulting VideoSecondChange does not select a range again.
  Video->SetSecond(int(std::lround(range->TIn)));
}

void Tfr_kv_PolMapView3D::VideoSecondChange(int second) {
  if (!FFreeVolume) return;
  // Set before the FSyncing test, so the fire plane also follows jumps that the interval box
  // caused. It shows at second 0 and goes from second 1 on.
  FFreeVolume->SetShowFirePlane(second <= 0);
  if (FSyncing || second <= 0 || !FFreeVolume->GetShowGrid()) return;
  SelectRangeOf(second);
}

// Expects a bound volume; VideoSecondChange has checked that.
void Tfr_kv_PolMapView3D::SelectRangeOf(double second) {
  using namespace kv_fr_polmapview3d_impl;
  TkvPol3dGridRangeTable* ranges = FFreeVolume->GetGrid()->GetRanges();
  if (ranges->GetCount() == 0) return;
  // Spares the search while playback stays within one range, and keeps the selected range when a
  // boundary second belongs to two.
  if (TkvPol3dGridRange* selected = SelectedRange(); selected && selected->Contains(second)) return;
  // The first range that holds the second wins; if none does, the box and the drawn grid stay
  // unchanged.
  for (int i = 0; i < ranges->GetCount(); ++i) {
    TkvPol3dGridRange* range = ranges->GetRange(i);
    if (!range->Contains(second)) continue;
    const QScopedValueRollback<bool> syncing(FSyncing, true);
    GridTimeIntervals->SelectItem(range);
    // a selection by program raises no change of the box: the grid follows here
    GridTimeIntervalsChange();
    return;
  }
}

// When playback starts, the grid takes the model's place in the scene; the other states change
// nothing here.
void Tfr_kv_PolMapView3D::VideoStateChange(int state) {
  if (state != TFr_kv_PolVideoNavigator::nsPlaying) return;
  // UpdateModelActions hides this action when the status or stage does not allow a grid, and the
  // grid is then skipped. An empty grid throws from here, so in that case the model stays visible.
  if (ActShow3dGrid->isEnabled() && ActShow3dGrid->isVisible()) ActShow3dGridExecute();
  ActHide3dModelExecute();
}

// --- display switches

void Tfr_kv_PolMapView3D::ActShow3dModelExecute() {
  if (FFreeVolume) FFreeVolume->SetShowModel(true);
  PutIntoItem(FModelItem, ActHide3dModel);
}

void Tfr_kv_PolMapView3D::ActHide3dModelExecute() {
  if (FFreeVolume) FFreeVolume->SetShowModel(false);
  PutIntoItem(FModelItem, ActShow3dModel);
}

void Tfr_kv_PolMapView3D::ActCarcassViewExecute() {
  if (FFreeVolume) FFreeVolume->SetCarcassView(true);
  PutIntoItem(FCarcassItem, ActDisableCarcassView);
}

void Tfr_kv_PolMapView3D::ActDisableCarcassViewExecute() {
  if (FFreeVolume) FFreeVolume->SetCarcassView(false);
  PutIntoItem(FCarcassItem, ActCarcassView);
}

// Just flips the check mark; the toggled handler connected in CreateMenu passes the new state to
// the volume.
void Tfr_kv_PolMapView3D::MenuItemFillTrianglesClick() {
  MenuItemFillTriangles->setChecked(!MenuItemFillTriangles->isChecked());
}

void Tfr_kv_PolMapView3D::MenuItemDrawNormalsClick() {
  MenuItemDrawNormals->setChecked(!MenuItemDrawNormals->isChecked());
}

void Tfr_kv_PolMapView3D::BtnSettingsClick() { BtnSettings->showMenu(); }

// Needs status 0, the opposite of the show and hide items, which need a status above 0.
void Tfr_kv_PolMapView3D::ActRebuild3DModelUpdate() {
  ActRebuild3DModel->setEnabled(FCalculation && FCalculation->StatusValue() == 0);
}

void Tfr_kv_PolMapView3D::ActRebuild3DModelExecute() {
  // The enabled state may be out of date by now, so it is worked out again before it is trusted.
  ActRebuild3DModelUpdate();
  if (!ActRebuild3DModel->isEnabled() || !FFreeVolume) return;
  TkvCursorScope wait;
  FFreeVolume->GetPolMap()->Invalidate3D(true);
  // the paint asks for the rebuild
  FFreeVolume->Invalidate();
}

// --- full screen

void Tfr_kv_PolMapView3D::ActFullScreenExecute() {
  // Posted rather than called, because ShowFullScreen blocks in a modal loop: this way the click
  // handler returns first. Qt takes ownership of the posted event and deletes it.
  QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(FullScreenEventType)));
  SetScreenAction(ActRestoreScreen);
}

void Tfr_kv_PolMapView3D::ActRestoreScreenExecute() {
  if (!FFullScreen) return;
  // Closing the form ends its modal loop, and ShowFullScreen then moves the frame back.
  if (FFullScreenForm) FFullScreenForm->close();
  SetScreenAction(ActFullScreen);
}

bool Tfr_kv_PolMapView3D::event(QEvent* event) {
  if (event->type() == static_cast<QEvent::Type>(FullScreenEventType)) {
    RunShowingErrors([this] { ShowFullScreen(); });
    return true;
  }
  return Tfr_kv_MapView::event(event);
}

void Tfr_kv_PolMapView3D::ShowFullScreen() {
  // A second request posted while the form is open is dropped here; otherwise the form would be
  // recorded as the frame's home.
  if (FFullScreen) return;
  // where the frame sits now: a layout's place or a tab of a page control
  QWidget* parent = parentWidget();
  QLayout* parentLayout = parent ? parent->layout() : nullptr;
  const int layoutIndex = parentLayout ? parentLayout->indexOf(this) : -1;
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab control is the parent of the
  // frame's parent. In a plain stacked widget tabs stays null and the layout index is used.
  auto* stack = qobject_cast<QStackedWidget*>(parent);
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  const int tabIndex = tabs ? tabs->indexOf(this) : -1;
  const bool tabCurrent = tabs && tabs->currentIndex() == tabIndex;
  // Moving the frame out removes its tab with caption, icon, tip and enabled state, so they are
  // copied beforehand.
  const QString tabText = tabs ? tabs->tabText(tabIndex) : QString();
  const QIcon tabIcon = tabs ? tabs->tabIcon(tabIndex) : QIcon();
  const QString tabTip = tabs ? tabs->tabToolTip(tabIndex) : QString();
  const bool tabEnabled = tabs ? tabs->isTabEnabled(tabIndex) : true;
  auto* box = qobject_cast<QBoxLayout*>(parentLayout);
  const int stretch = box && layoutIndex >= 0 ? box->stretch(layoutIndex) : 0;
  const Qt::Alignment alignment = parentLayout && layoutIndex >= 0 ? parentLayout->itemAt(layoutIndex)->alignment() : Qt::Alignment();
  // the page control must not see its page go and come back: its owner would take that for
  // the user leaving and showing the page
  std::optional<QSignalBlocker> quietTabs;
  const QRect geometry = this->geometry();
  const bool wasHidden = isHidden();

  FFullScreen = true;
  auto* form = new QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint);
  form->setObjectName(QStringLiteral("FullScreenForm"));
  FFullScreenForm = form;
  auto* formLayout = new QVBoxLayout(form);
  formLayout->setContentsMargins(0, 0, 0, 0);
  // the form sees Esc before any of its controls (the scene would take it), also while
  // another window is the active one
  auto* esc = new kv_fr_polmapview3d_impl::TEscPreview(form, [this] { ActRestoreScreen->Execute(); });
  qApp->installEventFilter(esc);

  // Returns the frame and clears the full screen state, on the normal way out as well as after an
  // exception. Tabs are tried first, because a tab page also has a layout index, that of the inner
  // stack, and going by it would lose the tab. A parent without a layout gets the old geometry
  // back.
  const auto giveBack = [&] {
    // Must come before the form is deleted: the frame is still the form's child and would be
    // destroyed with it.
    setParent(parent);
    if (tabs && tabIndex >= 0) {
      quietTabs.emplace(tabs);
      tabs->insertTab(tabIndex, this, tabIcon, tabText);
      tabs->setTabToolTip(tabIndex, tabTip);
      tabs->setTabEnabled(tabIndex, tabEnabled);
      if (tabCurrent) tabs->setCurrentIndex(tabIndex);
      quietTabs.reset();
    } else if (box && layoutIndex >= 0) {
      box->insertWidget(layoutIndex, this, stretch, alignment);
    } else if (auto* stacked = qobject_cast<QStackedLayout*>(parentLayout); stacked && layoutIndex >= 0) {
      stacked->insertWidget(layoutIndex, this);
    } else if (parentLayout) {
      parentLayout->addWidget(this);
    } else {
      setGeometry(geometry);
    }
    // Reparenting hides a widget, so its visibility is set again explicitly.
    setVisible(!wasHidden);
    FFullScreen = false;
    FFullScreenForm = nullptr;
    form->deleteLater();
    // Repeats what ActRestoreScreenExecute does for the case that the form was closed some other
    // way, such as by the window manager.
    SetScreenAction(ActFullScreen);
  };
  try {
    // Held during the move alone, so the tab control signals normally while the form is open. It
    // mutes the control's own signals; the inner stack still reports the leaving page, so the tab
    // is removed as usual.
    if (tabs) quietTabs.emplace(tabs);
    formLayout->addWidget(this);
    quietTabs.reset();
    show();
    // the whole screen also where no window manager maximizes
    if (QScreen* screen = this->screen()) form->setGeometry(screen->availableGeometry());
    form->setWindowState(Qt::WindowMaximized);
    // Blocks until the form closes, while its nested loop keeps the scene, the player and the Esc
    // filter working.
    form->exec();
  } catch (...) {
    giveBack();
    throw;
  }
  giveBack();
}

void Tfr_kv_PolMapView3D::FocusChanged(QWidget* now) {
  if (FDestroying) return;
  // A null widget means that the application lost the focus. That is neither inside nor a control
  // of the same window, so FFocused stays and the video is not stopped.
  const bool inside = now && (now == this || isAncestorOf(now));
  if (inside) {
    FFocused = true;
  } else if (FFocused && now && now->window() == window()) {
    // only a control of the frame's own window takes the focus from it: a dialog, the full
    // screen form or another window leaves the frame's focus where it was
    FFocused = false;
    // Reached once per departure, because FFocused has just been cleared and rises again when the
    // focus returns. DoExit then stops the video.
    DoExit();
  }
}

void Tfr_kv_PolMapView3D::DoExit() { StopVideo(); }

/*
 * Runs the drawing editor for evacuation plots, turning tool actions into graphic commands on the
 * scene or into direct changes of the selected plots. NewAction wires a handler through RunOnMap,
 * the handler checks the map, floor and read-only state, and StartCommand hands the command to the
 * scene. Map notifications and selection changes meet in PostUpdate, which leads to one
 * UpdateActions per turn of the event loop. FCurrentTab is shared by the selection rules, the
 * enabling rules and the map's section, so it must be set before any of them is asked about a new
 * tab.
 */
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"

#include "core/kv_classfactory.h"
#include "core/kv_history.h"
#include "db/kv_table.h"
#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_graphicupdatescope.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/objects/db/gui/kv_dbimagecommand.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/gui/kv_fr_layerscombobox.h"
#include "graphics/objects/gui/kv_fr_legendedit.h"
#include "graphics/objects/gui/kv_transformcommands.h"
#include "calc/gui/kv_fr_calculationedit.h"
#include "models/evacuation/eteit/gui/kv_eteitgui.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitallocate.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitfloor.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinkedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitmgn.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitunderlay.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitviewsettings.h"
#include "models/evacuation/eteit/kv_eteitallocation.h"
#include "models/evacuation/eteit/kv_eteitgraphics.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/mapedit/kv_eteitcommands.h"
#include "models/evacuation/mapedit/kv_eteitmapselection.h"
#include "models/evacuation/mapedit/kv_plotnetworkundo.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "models/evacuation/rescue/gui/kv_etscommands.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "platform/sysutils.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_overflowlayout.h"
#include "ui/kv_search.h"
#include "ui/kv_toolbuttons.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <set>

// Held as UTF-8 bytes, hence the QString::fromUtf8 where CheckMap throws these texts.
const char* const KvPlotsMapEditErrNoMap = "Для редактора не установдена карта";
const char* const KvPlotsMapEditErrNoFloor = "Выберите активный этаж";

namespace {

// NewAction stores these names in the action's "category" property. They do not decide where a
// button appears: the people actions, for example, have their own category but sit on the drawing
// tab, because BuildTabs puts them there.
const QString kCatDrawing = QStringLiteral("Черчение");
const QString kCatLinks = QStringLiteral("Связи");
const QString kCatPeople = QStringLiteral("Люди");
const QString kCatTools = QStringLiteral("Инструменты");
const QString kCatEdit = QStringLiteral("Редактирование");
const QString kCatSaving = QStringLiteral("Сохранение");
const QString kCatRescue = QStringLiteral("Спасение");
const QString kCatUnderlay = QStringLiteral("Подложка");

// Asked by both ActDisconnectPlotsExecute and ActUnlockOutputFaceExecute, at most once in a run
// however many plots have a locked direction.
const QString kDirectionQuestion =
    QStringLiteral("Разрешить автоматически изменять направление движение по выбранным участкам?");

// The floor chooser: the user's choice first clears the selection.
class TkvPlotsMapLayersCombo : public TFr_kv_LayersComboBox {
public:
  explicit TkvPlotsMapLayersCombo(QWidget* parent) : TFr_kv_LayersComboBox(parent) {}
  std::function<void()> OnBeforeChange;

protected:
  // The hook must come before the base's handling: the selection is then cleared before the base
  // reacts to the newly chosen floor.
  void ComboBoxChange() override {
    if (OnBeforeChange) OnBeforeChange();
    TFr_kv_LayersComboBox::ComboBoxChange();
  }
};

// Doorways are let through here, unlike in the map selection's own plot list. GetSelectedPlots can
// therefore return rows that FMapSelection->PlotList() leaves out. A null object is allowed and
// gives null, which ActDisconnectPlotsExecute relies on for outlines that are gone.
T_kv_EteItPlot* PlotOfOutline(TkvGraphicObject* object) {
  auto* outline = dynamic_cast<TEtePolyLine*>(object);
  return outline ? dynamic_cast<T_kv_EteItPlot*>(outline->GetItem()) : nullptr;
}


}  // namespace

// --- construction

// Any change of the bound drawing may change what is enabled: one update after the event.
class Tfr_kv_PlotsMapEdit::TMapWatch final : public IMapNotificationClient {
public:
  explicit TMapWatch(Tfr_kv_PlotsMapEdit* frame) : FFrame(frame) {}
  // Unbinding here keeps the map from holding a pointer to a client that no longer exists.
  ~TMapWatch() { Bind(nullptr); }
  // Binding the same map again returns at once, so the client is not added twice. For a new map
  // FMap is not assigned here; it gets its value through the SetMap callback below. Binding null
  // just leaves the old map.
  void Bind(TkvMap* map) {
    if (map == FMap) return;
    if (FMap) FMap->RemoveClient(this);
    FMap = nullptr;
    if (map) map->AddClient(this);
  }
  void SetMap(TkvMap* map) override { FMap = map; }
  void MapCleared() override { FFrame->PostUpdate(); }
  // The object and the code are ignored because EnableState reads the whole state afresh, so it
  // does not matter which change was reported.
  void MapNotify(TkvGraphicObject*, int) override { FFrame->PostUpdate(); }

private:
  Tfr_kv_PlotsMapEdit* FFrame;
  TkvMap* FMap = nullptr;
};

// The order of the steps counts. BuildTabs places the actions on buttons, so CreatePlotsMapActions
// must come first; LayersEdit exists only after BuildTabs; and the closing UpdateActions needs the
// actions, the tabs and the map selection.
Tfr_kv_PlotsMapEdit::Tfr_kv_PlotsMapEdit(QWidget* parent) : Tfr_kv_MapView(parent) {
  setObjectName(QStringLiteral("PlotsMapEdit"));
  FMapWatch = std::make_unique<TMapWatch>(this);
  TkvScene* scene = GetScene();
  // The frame keeps this pointer for the plot and image lists, while the scene uses the same
  // object as its selection. The destructor here does not delete it but only unhooks its callback.
  FMapSelection = new TkvEteItMapSelection(scene);
  scene->SetSelection(FMapSelection);
  // The lambda captures the frame, so the destructor has to reset OnChanged before the frame goes
  // away.
  FMapSelection->OnChanged = [this] { PostUpdate(); };
  scene->SetOnDrawFocusRect(
      [this](TkvScene* target, const TPointList& points, bool closed) { DrawHighlight(target, points, closed); });
  CreatePlotsMapActions();
  BuildTabs();
  T_kv_ClassFactory* editors = ObjectEditors();
  // The keys must equal what ClassNameOf returns for a row. EditObject looks the editor up by that
  // name and returns false without opening a form when there is none.
  editors->RegisterClass(&TFr_kv_PlotEdit::staticMetaObject, QStringLiteral("T_kv_EteItPlot"));
  editors->RegisterClass(&TFr_kv_PlotLinkEdit::staticMetaObject, QStringLiteral("T_kv_EteItPlotLink"));
  editors->RegisterClass(&TFr_kv_LegendEdit::staticMetaObject, QStringLiteral("TkvEteItLegend"));
  editors->RegisterClass(&TFr_kv_EteItImageEdit::staticMetaObject, QStringLiteral("T_kv_EteItImage"));
  TkvEtsModel::RegisterEditors(editors);
  LayersEdit->LayerEditFrame = &TFr_kv_EteIt_LayerEdit::staticMetaObject;
  // The check mark starts from the snap's present state. Without a snap the action stays
  // unchecked, and the caption is then set to match the mark.
  if (TkvCursorSnap* snap = scene->GetCursorSnap()) ActCursorSnap->setChecked(snap->GetEnabled());
  UpdateCursorSnapCaption();

  // This hook has to load the picture into the given image and return false when nothing was
  // chosen; ActAddImageExecute then drops the row it had added.
  OnSelectImageFile = [](TkvImage* image, QString& fileName) {
    return OpenImageFileEx(image, true, fileName, QString());
  };
  // The dialog takes a list object, so the plots are copied into one. That list lives on the stack
  // and is gone as soon as this hook returns.
  OnPeoplesDialog = [](const std::vector<T_kv_EteItPlot*>& plots, int mode) {
    TkvEteItPlotList list;
    list.Items.assign(plots.begin(), plots.end());
    ShowAllocatePeopleDialog(&list, mode);
  };
  InstallExportDialogs();
  UpdateActions();
}

// OnChanged is unhooked first, since ending a command or dropping the map may change the selection
// and would post an update to a dying frame. The map watch goes last because DoMapChanged calls
// Bind on it.
Tfr_kv_PlotsMapEdit::~Tfr_kv_PlotsMapEdit() {
  if (FMapSelection) FMapSelection->OnChanged = nullptr;
  EndCommand();
  SetMap(nullptr);
  FMapWatch.reset();
}

// An empty hint makes the caption serve as tool tip and status tip as well. A null handler means
// that nothing is connected to the action here. The name becomes the object name, and each action
// made here is also kept in FOwnActions.
QAction* Tfr_kv_PlotsMapEdit::NewAction(const char* name, const QString& category, const QString& caption,
                                        const QString& hint, const QKeySequence& shortcut,
                                        void (Tfr_kv_PlotsMapEdit::*handler)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setProperty("category", category);
  action->setToolTip(hint.isEmpty() ? caption : hint);
  action->setStatusTip(hint.isEmpty() ? caption : hint);
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    // Limits the shortcut to the time when the focus is in this frame or one of its children. With
    // Qt's default window context, two such frames in one window would make the same key
    // ambiguous.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  // A shortcut works only for an action that belongs to a widget, so this call is needed even for
  // actions that also appear in menus.
  addAction(action);
  if (handler)
    connect(action, &QAction::triggered, this, [this, handler] { RunOnMap([this, handler] { (this->*handler)(); }); });
  FOwnActions.push_back(action);
  return action;
}

// The inner catch only notes the failure and rethrows, so RunShowingErrors still receives the
// exception. The focus goes back to the scene after that call has returned, and only when the step
// failed; a successful step may have left the focus elsewhere on purpose.
void Tfr_kv_PlotsMapEdit::RunOnMap(const std::function<void()>& step) {
  bool failed = false;
  RunShowingErrors([&] {
    try {
      step();
    } catch (...) {
      failed = true;
      throw;
    }
  });
  if (failed) RegainSceneFocus();
}

// For errors that a handler reports itself instead of throwing. It gives the same result as a
// failed RunOnMap step: the message first, then the focus back on the scene.
void Tfr_kv_PlotsMapEdit::ShowMapError(const QString& text) {
  ShowErrorMessage(text);
  RegainSceneFocus();
}

// A hidden frame must not take the focus, hence the test.
void Tfr_kv_PlotsMapEdit::RegainSceneFocus() {
  if (isVisible()) FocusSceneWindow();
}

// UpdateActions tests only ActAddOrtogonalPlot, the first action made here, to learn whether the
// actions exist. Nothing in this function may therefore lead to UpdateActions before the last
// action has been created.
void Tfr_kv_PlotsMapEdit::CreatePlotsMapActions() {
  using F = Tfr_kv_PlotsMapEdit;
  // drawing plots and directions
  ActAddOrtogonalPlot = NewAction("ActAddOrtogonalPlot", kCatDrawing, QStringLiteral("Рисовать участки"), {}, {},
                                  &F::ActAddOrtogonalPlotExecute);
  ActAddOrtogonalAnglePlot = NewAction("ActAddOrtogonalAnglePlot", kCatDrawing,
                                       QStringLiteral("Рисовать участки под наклоном"), {}, {},
                                       &F::ActAddOrtogonalAnglePlotExecute);
  ActSetDirectionAndAddOrtogonalPlot =
      NewAction("ActSetDirectionAndAddOrtogonalPlot", kCatDrawing,
                QStringLiteral("Задать направление и рисовать участки под наклоном"), {}, {},
                &F::ActSetDirectionAndAddOrtogonalPlotExecute);
  ActSetAngleAndAddOrtogonalPlot = NewAction("ActSetAngleAndAddOrtogonalPlot", kCatDrawing,
                                             QStringLiteral("Рисовать участки под заданным углом"), {}, {},
                                             &F::ActSetAngleAndAddOrtogonalPlotExecute);
  ActAddPolygonPlot = NewAction("ActAddPolygonPlot", kCatDrawing, QStringLiteral("Участки произвольной формы"),
                                QStringLiteral("Рисовать участки произвольной формы"), {}, &F::ActAddPolygonPlotExecute);
  ActAddPlotByThreePoints = NewAction("ActAddPlotByThreePoints", kCatDrawing,
                                      QStringLiteral("Рисовать участки по трём точкам"), {}, {},
                                      &F::ActAddPlotByThreePointsExecute);
  ActSetPlotOutputFacet = NewAction("ActSetPlotOutputFacet", kCatDrawing, QStringLiteral("Задать направление движения"),
                                    {}, {}, &F::ActSetPlotOutputFacetExecute);
  // links and doorways
  ActAddLinks = NewAction("ActAddLinks", kCatDrawing, QStringLiteral("Задать путь эвакуации"), {}, {},
                          &F::ActAddLinksExecute);
  ActSetLinkAcrossEmbrasure = NewAction("ActSetLinkAcrossEmbrasure", kCatLinks, QStringLiteral("Разделить потоки"), {},
                                        {}, &F::ActSetLinkAcrossEmbrasureExecute);
  ActDisconnectPlots = NewAction("ActDisconnectPlots", kCatLinks, QStringLiteral("Разъединить участки"), {}, {},
                                 &F::ActDisconnectPlotsExecute);
  ActUnlockOutputFace = NewAction(
      "ActUnlockOutputFace", kCatLinks,
      QStringLiteral("Разрешить автоматически изменять направление движение по выбранным участкам"), {}, {},
      &F::ActUnlockOutputFaceExecute);
  ActCreateEmbrasures = NewAction("ActCreateEmbrasures", kCatDrawing, QStringLiteral("Создать проём"), {}, {},
                                  &F::ActCreateEmbrasuresExecute);
  ActDeleteEmbrasures = NewAction("ActDeleteEmbrasures", kCatDrawing, QStringLiteral("Удалить проёмы"), {}, {},
                                  &F::ActDeleteEmbrasuresExecute);
  ActDeleteUnassignedEmbrasures = NewAction("ActDeleteUnassignedEmbrasures", kCatDrawing,
                                            QStringLiteral("Удалить одиночные проёмы"), {}, {},
                                            &F::ActDeleteUnassignedEmbrasuresExecute);
  ActAddLinkToStreet = NewAction("ActAddLinkToStreet", kCatLinks, QStringLiteral("Создать связь через проём на улицу"),
                                 {}, {}, nullptr);
  // people
  ActSetPeoplesCount = NewAction("ActSetPeoplesCount", kCatPeople, QStringLiteral("Задать количество людей"),
                                 QStringLiteral("Задать количество людей на участке"), {}, &F::ActSetPeoplesCountExecute);
  ActAllocatePeoples = NewAction("ActAllocatePeoples", kCatPeople, QStringLiteral("Распределить людей по участкам"), {},
                                 {}, &F::ActAllocatePeoplesExecute);
  ActAllocateMaxPeoplesCount = NewAction("ActAllocateMaxPeoplesCount", kCatPeople,
                                         QStringLiteral("Разместить максимальное количество людей"), {}, {},
                                         &F::ActAllocateMaxPeoplesCountExecute);
  ActAllocateMaxPeoplesCountWithPeopleSquare =
      NewAction("ActAllocateMaxPeoplesCountWithPeopleSquare", kCatPeople,
                QStringLiteral("Разместить людей с учётом площади на человека"), {}, {},
                &F::ActAllocateMaxPeoplesCountWithPeopleSquareExecute);
  ActSetPlotPeoplesParams = NewAction("ActSetPlotPeoplesParams", kCatPeople,
                                      QStringLiteral("Задать параметры людей на участках"), {}, {},
                                      &F::ActSetPlotPeoplesParamsExecute);
  ActDeletePlotPeoples = NewAction("ActDeletePlotPeoples", kCatPeople,
                                   QStringLiteral("Удалить людей и сбросить параметры людей на участках"), {}, {},
                                   &F::ActDeletePlotPeoplesExecute);
  ActAllocateMGNPercent = NewAction("ActAllocateMGNPercent", kCatPeople, QStringLiteral("Заменить в проценте на МГН"),
                                    {}, {}, &F::ActAllocateMGNPercentExecute);
  ActSetStartEvacuationTime = NewAction("ActSetStartEvacuationTime", kCatPeople,
                                        QStringLiteral("Задать время начала эвакуации на участках"), {}, {},
                                        &F::ActSetStartEvacuationTimeExecute);
  // properties and numbering
  ActPlotPropertys = NewAction("ActPlotPropertys", kCatDrawing, QStringLiteral("Свойства участка"), {}, {},
                               &F::ActPlotPropertysExecute);
  ActSetPlotsStartNumber = NewAction("ActSetPlotsStartNumber", kCatDrawing, QStringLiteral("Задать нумерацию участков"),
                                     {}, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), &F::ActSetPlotsStartNumberExecute);
  ActRenamePlots = NewAction("ActRenamePlots", kCatDrawing, QStringLiteral("Перенумеровать участки"), {},
                             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R), &F::ActRenamePlotsExecute);
  // legend, markers, tools
  ActCreateLegend = NewAction("ActCreateLegend", kCatDrawing, QStringLiteral("Добавить условные обозначения"), {}, {},
                              &F::ActCreateLegendExecute);
  ActAddBlockedPath = NewAction("ActAddBlockedPath", kCatDrawing, QStringLiteral("Заблокированный путь"),
                                QStringLiteral("Добавить маркер заблокированного пути"), {}, &F::ActAddBlockedPathExecute);
  ActAddFirePoint = NewAction("ActAddFirePoint", kCatDrawing, QStringLiteral("Точка возникновения пожара"),
                              QStringLiteral("Добавить точку возникновения пожара"), {}, &F::ActAddFirePointExecute);
  ActScaleItems = NewAction("ActScaleItems", kCatDrawing, QStringLiteral("Масштаб визуальных элементов"),
                            QStringLiteral("Задать масштаб визуальных элементов"), {}, &F::ActScaleItemsExecute);
  ActCursorSnap = NewAction("ActCursorSnap", kCatDrawing, QStringLiteral("Объектная привязка"), {}, {},
                            &F::ActCursorSnapExecute);
  // Qt flips the mark of a checkable action before triggered is emitted. ActCursorSnapExecute then
  // sets the mark again from the snap itself, whose state is the one that counts.
  ActCursorSnap->setCheckable(true);
  ActViewSettings = NewAction("ActViewSettings", kCatDrawing, QStringLiteral("Настройки вида"),
                              QStringLiteral("Настройки вида чертежа"), {}, &F::ActViewSettingsExecute);
  ActFindErrors = NewAction("ActFindErrors", kCatDrawing, QStringLiteral("Проверить ошибки"),
                            QStringLiteral("Проверить ошибки чертежа"), {}, &F::ActFindErrorsExecute);
  ActSetZeroPoint = NewAction("ActSetZeroPoint", kCatTools, QStringLiteral("Точка привязки"), {}, {},
                              &F::ActSetZeroPointExecute);
  // editing
  ActRotateMirror = NewAction("ActRotateMirror", kCatEdit, QStringLiteral("Повернуть участки зеркально"), {}, {},
                              &F::ActRotateMirrorExecute);
  ActScale = NewAction("ActScale", kCatEdit, QStringLiteral("Масштабировать объекты чертежа"), {}, {}, &F::ActScaleExecute);
  ActScaleCurrentLayer = NewAction("ActScaleCurrentLayer", kCatEdit,
                                   QStringLiteral("Масштабировать объекты текущего этажа"), {}, {},
                                   &F::ActScaleCurrentLayerExecute);
  // saving
  ActSaveMapToJPG = NewAction("ActSaveMapToJPG", kCatSaving, QStringLiteral("Сохранить схему"),
                              QStringLiteral("Сохранить схему в файл"), {}, &F::ActSaveMapToJPGExecute);
  ActSaveCurrentDisplayToJPG = NewAction("ActSaveCurrentDisplayToJPG", kCatSaving, QStringLiteral("Сохранить экран"),
                                         QStringLiteral("Сохранить отображаемую часть схемы в файл"), {},
                                         &F::ActSaveCurrentDisplayToJPGExecute);
  ActSaveToPDF = NewAction("ActSaveToPDF", kCatSaving, QStringLiteral("Сохранить в PDF"),
                           QStringLiteral("Сохранить текущий этаж в PDF файл"), {}, nullptr);
  // rescue
  ActAddSalvationPlotRect = NewAction("ActAddSalvationPlotRect", kCatRescue,
                                      QStringLiteral("Участок начала спасения прямоугольной формы"),
                                      QStringLiteral("Добавить участок начала спасения прямоугольной формы"), {},
                                      &F::ActAddSalvationPlotRectExecute);
  ActAddSalvationPlot = NewAction("ActAddSalvationPlot", kCatRescue,
                                  QStringLiteral("Участок начала спасения произвольной формы"),
                                  QStringLiteral("Добавить участок начала спасения произвольной формы"), {},
                                  &F::ActAddSalvationPlotExecute);
  ActAddSalvationPath = NewAction("ActAddSalvationPath", kCatRescue, QStringLiteral("Путь спасения"),
                                  QStringLiteral("Начертить путь спасения"), {}, &F::ActAddSalvationPathExecute);
  // underlays
  ActAddImage = NewAction("ActAddImage", kCatUnderlay, QStringLiteral("Добавить подложку"), {}, {},
                          &F::ActAddImageExecute);
  ActReplaceImageData = NewAction("ActReplaceImageData", kCatUnderlay, QStringLiteral("Перезагрузить подложку"), {}, {},
                                  &F::ActReplaceImageDataExecute);
  ActScaleImage = NewAction("ActScaleImage", kCatUnderlay, QStringLiteral("Масштабировать подложку"), {}, {},
                            &F::ActScaleImageExecute);
  // Del is passed here although it is taken away again at the end of this function. NewAction
  // limits the shortcut context only when it is given a shortcut, and that context stays in force
  // when UpdateActions later assigns Del to this action.
  ActDeleteImage = NewAction("ActDeleteImage", kCatUnderlay, QStringLiteral("Удалить подложки"),
                             QStringLiteral("Удалить выбранные подложки"), QKeySequence(Qt::Key_Delete),
                             &F::ActDeleteImageExecute);
  ActMoveImage = NewAction("ActMoveImage", kCatUnderlay, QStringLiteral("Переместить подложку"), {}, {},
                           &F::ActMoveImageExecute);
  ActRotateImage = NewAction("ActRotateImage", kCatUnderlay, QStringLiteral("Вращать подложку"), {}, {},
                             &F::ActRotateImageExecute);

  // the base's copy, cut and paste handlers give way to this frame's
  for (QAction* action : {ActCopy, ActCut, ActPaste}) disconnect(action, &QAction::triggered, nullptr, nullptr);
  // RunOnMap gives these base actions the same error display and return of focus as the frame's
  // own ones. They were not made by NewAction, so they are not in FOwnActions.
  connect(ActCopy, &QAction::triggered, this, [this] { RunOnMap([this] { ActCopyExecute(); }); });
  connect(ActCut, &QAction::triggered, this, [this] { RunOnMap([this] { ActCutExecute(); }); });
  connect(ActPaste, &QAction::triggered, this, [this] { RunOnMap([this] { ActPasteExecute(); }); });
  // two Del shortcuts in one frame would both go dead: the active tab's own one takes it
  ActDeleteImage->setShortcut({});
}

// Returns a copy holding just the actions made by NewAction. The base's actions and the two helper
// actions behind the underlay buttons are not in it.
std::vector<QAction*> Tfr_kv_PlotsMapEdit::PlotsMapActions() const { return FOwnActions; }

namespace {

// A drop-down tool button: its click runs the action, its arrow shows the menu.
QToolButton* AddDropDown(QWidget* bar, QAction* action, QMenu* menu) {
  // The menu may be null, as it is for the buttons that offer a single action.
  QToolButton* button = KvNewToolButton(bar, action, menu);
  bar->layout()->addWidget(button);
  return button;
}

}  // namespace

// Builds the three tabs with their tool rows and the floor chooser beside them, and puts all of it
// above the base's content. It needs the actions to exist, and it must run just once per frame.
void Tfr_kv_PlotsMapEdit::BuildTabs() {
  // The base's layout has to be a QVBoxLayout, because the cast is not checked; insertWidget below
  // depends on it.
  auto* root = static_cast<QVBoxLayout*>(layout());
  // the base's own tool bar stays out of sight: the tabs hold this frame's tools
  ToolBarPanel->hide();
  TopPanel = new QWidget(this);
  TopPanel->setObjectName(QStringLiteral("TopPanel"));
  auto* topLayout = new QHBoxLayout(TopPanel);
  topLayout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, TopPanel);
  FTopSplitter = splitter;
  splitter->setObjectName(QStringLiteral("TopSplitter"));
  topLayout->addWidget(splitter);
  ToolTabs = new QTabWidget(splitter);
  ToolTabs->setObjectName(QStringLiteral("ToolTabs"));
  QFont tabFont(QStringLiteral("Tahoma"));
  tabFont.setPixelSize(11);
  ToolTabs->setFont(tabFont);
  // Makes one page with its tool row. The row is returned through the bar reference, which sets
  // DrawingToolBar, SalvageToolBar or ImagesToolBar, while the page itself is the result.
  const auto makeTab = [this](const char* name, const QString& caption, QWidget*& bar, const char* barName) {
    auto* page = new QWidget(ToolTabs);
    page->setObjectName(QString::fromLatin1(name));
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    // one row: what the width cannot show (a drop-down with its items) is offered by the
    // row's "»" menu; a tool bar's own extension offered nothing for buttons with menus
    bar = new QWidget(page);
    bar->setObjectName(QString::fromLatin1(barName));
    auto* row = new TkvOverflowLayout(bar, 2);
    row->setContentsMargins(0, 0, 0, 0);
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pageLayout->addWidget(bar, 1, Qt::AlignTop);
    ToolTabs->addTab(page, caption);
    return page;
  };
  // The order of these calls fixes the tab indexes 0, 1 and 2. FCurrentTab holds such an index and
  // DoMapChanged passes it to SetSection as it is, while ToolTabsChange finds the same numbers
  // from the page. A page moved or inserted here has to be followed in both places.
  TabDrawing = makeTab("TabDrawing", QStringLiteral("Черчение"), DrawingToolBar, "DrawingToolBar");
  TabSalvage = makeTab("TabSalvage", QStringLiteral("Спасение"), SalvageToolBar, "SalvageToolBar");
  TabImages = makeTab("TabImages", QStringLiteral("Подложка"), ImagesToolBar, "ImagesToolBar");

  QWidget* bar = DrawingToolBar;
  AddDropDown(bar, ActAddOrtogonalPlot,
              KvMakeActionMenu(this, {ActAddOrtogonalPlot, ActAddPlotByThreePoints, ActAddPolygonPlot, nullptr,
                              ActAddOrtogonalAnglePlot, ActSetDirectionAndAddOrtogonalPlot,
                              ActSetAngleAndAddOrtogonalPlot}));
  AddDropDown(bar, ActCreateEmbrasures, KvMakeActionMenu(this, {ActCreateEmbrasures, ActDeleteEmbrasures}));
  AddDropDown(bar, ActAddLinks,
              KvMakeActionMenu(this, {ActAddLinks, ActSetLinkAcrossEmbrasure, ActDisconnectPlots, ActSetPlotOutputFacet,
                              nullptr, ActUnlockOutputFace}));
  AddDropDown(bar, ActSetPeoplesCount,
              KvMakeActionMenu(this, {ActSetPeoplesCount, ActAllocatePeoples, ActAllocateMaxPeoplesCount,
                              ActAllocateMaxPeoplesCountWithPeopleSquare, ActSetPlotPeoplesParams, ActDeletePlotPeoples,
                              ActAllocateMGNPercent, ActSetStartEvacuationTime}));
  AddDropDown(bar, ActPlotPropertys, KvMakeActionMenu(this, {ActPlotPropertys, ActSetPlotsStartNumber, ActRenamePlots}));
  AddDropDown(bar, ActCreateLegend, KvMakeActionMenu(this, {ActCreateLegend, ActAddBlockedPath, ActAddFirePoint}));
  QMenu* editMenu = KvMakeActionMenu(this, {ActShowAll, nullptr, ActCopy, ActCut, ActPaste, nullptr, ActDeleteSelectedObjects,
                                    ActMoveObjects, ActRotateObjects, ActRotateByPresetAngle, ActRotateMirror, nullptr,
                                    ActScale, ActScaleCurrentLayer, nullptr, ActSearch, nullptr});
  // A submenu is created by hand here and kept in FSectionMenu, so that further actions can be
  // added to it separately from the edit menu.
  FSectionMenu = editMenu->addMenu(QStringLiteral("Поиск и устранение проблем"));
  FSectionMenu->addAction(ActDeleteUnassignedEmbrasures);
  AddDropDown(bar, ActShowAll, editMenu);
  AddDropDown(bar, ActSaveMapToJPG, KvMakeActionMenu(this, {ActSaveMapToJPG, ActSaveCurrentDisplayToJPG}));
  AddDropDown(bar, ActViewSettings,
              KvMakeActionMenu(this, {ActViewSettings, ActCursorSnap, ActMeasereDistance, ActScaleItems, ActFindErrors}));

  bar = SalvageToolBar;
  AddDropDown(bar, ActAddSalvationPlotRect, KvMakeActionMenu(this, {ActAddSalvationPlotRect, ActAddSalvationPlot}));
  AddDropDown(bar, ActAddSalvationPath, nullptr);
  bar->layout()->addWidget(KvNewToolSeparator(bar));
  AddDropDown(bar, ActDeleteSelectedObjects, nullptr);
  AddDropDown(bar, ActMoveObjects, nullptr);
  AddDropDown(bar, ActRotateObjects, nullptr);

  bar = ImagesToolBar;
  // shown as "Загрузить подложку" on its button
  auto* loadImage = new QAction(QStringLiteral("Загрузить подложку"), this);
  loadImage->setObjectName(QStringLiteral("ActAddImageButton"));
  loadImage->setToolTip(QStringLiteral("Загрузить подложку"));
  connect(loadImage, &QAction::triggered, ActAddImage, &QAction::trigger);
  // UpdateActions knows nothing of this helper action and sets only ActAddImage. The changed
  // signal carries the enabled state over, so the button follows without a rule of its own.
  connect(ActAddImage, &QAction::changed, loadImage, [loadImage, this] { loadImage->setEnabled(ActAddImage->isEnabled()); });
  QToolButton* load = AddDropDown(bar, loadImage, KvMakeActionMenu(this, {ActAddImage, ActReplaceImageData}));
  load->setObjectName(QStringLiteral("BtnAddImage"));
  // The button's action is the helper, so a search for ActAddImage among the buttons would not
  // find it. ButtonOf looks into this map first.
  FButtonAliases[ActAddImage] = load;
  AddDropDown(bar, ActAddObjectFromCatalog, nullptr);
  auto* scaleImage = new QAction(QStringLiteral("Масштаб подложки"), this);
  scaleImage->setObjectName(QStringLiteral("ActScaleImageButton"));
  // Works like the load button above: a helper action gives the button its own caption, passes the
  // click on to ActScaleImage and copies its enabled state.
  connect(scaleImage, &QAction::triggered, ActScaleImage, &QAction::trigger);
  connect(ActScaleImage, &QAction::changed, scaleImage,
          [scaleImage, this] { scaleImage->setEnabled(ActScaleImage->isEnabled()); });
  QToolButton* scale = AddDropDown(bar, scaleImage, nullptr);
  scale->setObjectName(QStringLiteral("BtnScaleImage"));
  FButtonAliases[ActScaleImage] = scale;
  AddDropDown(bar, ActDeleteImage, nullptr);
  AddDropDown(bar, ActMoveImage, nullptr);
  AddDropDown(bar, ActRotateImage, KvMakeActionMenu(this, {ActRotateObjects, ActRotateByPresetAngle}));
  AddDropDown(bar, ActSetZeroPoint, nullptr);

  auto* floorPanel = new QWidget(splitter);
  floorPanel->setObjectName(QStringLiteral("FloorPanel"));
  auto* floorLayout = new QHBoxLayout(floorPanel);
  floorLayout->setContentsMargins(2, 2, 2, 2);
  auto* combo = new TkvPlotsMapLayersCombo(floorPanel);
  combo->setObjectName(QStringLiteral("LayersEdit"));
  // Set before the combo is used as LayersEdit, so a floor chosen by the user clears the selection
  // first.
  combo->OnBeforeChange = [this] { LayersEditComboBoxChange(); };
  LayersEdit = combo;
  if (QLabel* title = LayersEdit->Title()) title->setText(QStringLiteral("Этажи:"));
  LayersEdit->FitCaptionWidth(-1);
  if (LayersEdit->BtnAdd) LayersEdit->BtnAdd->setToolTip(QStringLiteral("Добавить этаж"));
  if (LayersEdit->BtnEdit) LayersEdit->BtnEdit->setToolTip(QStringLiteral("Редактировать название этажа"));
  if (LayersEdit->BtnDelete) LayersEdit->BtnDelete->setToolTip(QStringLiteral("Удалить этаж"));
  LayersEdit->setMinimumWidth(260);
  floorLayout->addWidget(LayersEdit);
  // Only the tabs have a stretch factor, so extra width goes to them and the floor panel keeps its
  // size when the frame grows.
  splitter->setStretchFactor(0, 1);
  root->insertWidget(0, TopPanel);

  // Connected at the very end: adding the first page already changes the current index, and
  // ToolTabsChange would then run before the other pages and LayersEdit exist.
  connect(ToolTabs, &QTabWidget::currentChanged, this, [this](int index) {
    RunOnMap([this, index] {
      // The leaving step still sees the old FCurrentTab. ToolTabsChange needs the new one, because
      // the UpdateActions call at its end reads FCurrentTab to decide on the underlay actions and
      // on the owner of Del.
      ToolTabsChanging(FCurrentTab);
      FCurrentTab = index;
      ToolTabsChange(index);
    });
  });
}

// Finds the tool button whose own action this is, with the aliases tried first. An action that
// stands only in a drop-down menu, such as ActRenamePlots, has no button and gives null.
QToolButton* Tfr_kv_PlotsMapEdit::ButtonOf(QAction* action) const {
  const auto alias = FButtonAliases.find(action);
  if (alias != FButtonAliases.end()) return alias->second;
  for (QWidget* bar : {DrawingToolBar, SalvageToolBar, ImagesToolBar})
    for (QToolButton* button : bar->findChildren<QToolButton*>())
      if (button->defaultAction() == action) return button;
  return nullptr;
}

// The widths are set on the first show only, when the splitter has its real width; after that the
// user's own position of the splitter is left alone.
void Tfr_kv_PlotsMapEdit::showEvent(QShowEvent* event) {
  Tfr_kv_MapView::showEvent(event);
  if (!FFirstShow) return;
  FFirstShow = false;
  // the tabs as wide as the drawing tool bar, the floors right of them; a narrower frame
  // puts the bar's last buttons behind its "»" menu
  const QMargins margins = TabDrawing->layout()->contentsMargins();
  // With the minimum width of 260 set in BuildTabs, the floors get max(268, 300) = 300. For a tool
  // row that wants 1000 in a splitter of 1200, the tabs get min(1000, 900) = 900. In a splitter of
  // 320 the remainder of 20 is raised to 100.
  const int tabs = DrawingToolBar->sizeHint().width() + margins.left() + margins.right() + 10;
  const int total = FTopSplitter->width();
  const int floors = std::max(LayersEdit->minimumWidth() + 8, 300);
  FTopSplitter->setSizes({std::min(tabs, std::max(total - floors, 100)), floors});
}

// --- map and floors

void Tfr_kv_PlotsMapEdit::SetMap(T_kv_EteIt_Map* map) { Tfr_kv_MapView::SetMap(map); }

// Null both without a map and for a map of another type. Code that needs no more than a TkvMap
// therefore asks the base's GetMap, which still answers in the second case.
T_kv_EteIt_Map* Tfr_kv_PlotsMapEdit::GetMap() const { return dynamic_cast<T_kv_EteIt_Map*>(Tfr_kv_MapView::GetMap()); }

// A work layer that is not a plots layer counts as no floor at all, so the callers have one null
// test for both cases.
T_kv_PlotsLayer* Tfr_kv_PlotsMapEdit::GetActiveLayer() const {
  TkvMap* map = Tfr_kv_MapView::GetMap();
  return map ? dynamic_cast<T_kv_PlotsLayer*>(map->GetWorkLayer()) : nullptr;
}

// A missing map throws whatever the arguments are. With addFloor a map without floors first offers
// to create one, which may be declined. If there is still no active floor, requireFloor decides
// between an exception and a plain false. So CheckMap(true, true) either returns true or throws,
// while CheckMap(false, false) lets the caller stop silently.
bool Tfr_kv_PlotsMapEdit::CheckMap(bool addFloor, bool requireFloor) {
  TkvMap* map = Tfr_kv_MapView::GetMap();
  if (!map) throw Exception(QString::fromUtf8(KvPlotsMapEditErrNoMap));
  if (map->GetLayerCount() == 0 && addFloor) {
    if (TkvLayer* floor = LayersEdit->AddLayer()) {
      // The work layer is set before the reload, so the chooser finds the new floor already active
      // when it reads the map again.
      map->SetWorkLayer(floor);
      LayersEdit->Reload();
    }
  }
  if (GetActiveLayer()) return true;
  if (requireFloor) throw Exception(QString::fromUtf8(KvPlotsMapEditErrNoFloor));
  return false;
}

void Tfr_kv_PlotsMapEdit::DoMapChanged() {
  Tfr_kv_MapView::DoMapChanged();
  // The index points into the plots of the previous map and would be meaningless in the new one.
  SearchIndex = -1;
  LayersEdit->SetMap(Tfr_kv_MapView::GetMap());
  // Also called with null when the map is taken away, which detaches the watch from the old map.
  FMapWatch->Bind(Tfr_kv_MapView::GetMap());
  // A new map does not know which tab is open, so the section is passed on here as well as on each
  // change of tab.
  if (T_kv_EteIt_Map* map = GetMap()) map->SetSection(FCurrentTab);
  UpdateActions();
}

void Tfr_kv_PlotsMapEdit::DoReadOnlyChanged() {
  Tfr_kv_MapView::DoReadOnlyChanged();
  LayersEdit->SetReadOnly(GetReadOnly());
  UpdateActions();
}

void Tfr_kv_PlotsMapEdit::DoCommandStarted() {
  Tfr_kv_MapView::DoCommandStarted();
  TkvGraphicCommand* command = GetGraphicCommand();
  // StartCommand sets Editor too, but only for commands started through it. Setting it again here
  // covers commands of this type that reach the scene by another way.
  if (auto* own = dynamic_cast<TEteItCustomCommand*>(command)) own->Editor = this;
  if (auto* rescue = dynamic_cast<TkvEtsCustomCommand*>(command)) {
    // Lets a running rescue command ask for the floor that is active at that moment. Without a
    // floor both output values stay as they were, because the results are first taken into locals.
    rescue->OnFloorInfo = [this](TkvGraphicObject*& target, QString& layerID) {
      TkvGraphicObject* container = nullptr;
      QString id;
      if (!GetRescueLayerInfo(id, container)) return;
      target = container;
      layerID = id;
    };
  }
}

// Returns false and leaves both output values untouched when no floor is active; otherwise it
// gives the floor's identifier and the group that holds its rescue objects.
bool Tfr_kv_PlotsMapEdit::GetRescueLayerInfo(QString& layerId, TkvGraphicObject*& container) const {
  T_kv_PlotsLayer* floor = GetActiveLayer();
  if (!floor) return false;
  layerId = floor->GetIdentifier();
  container = floor->GetSalvationGroup();
  return true;
}

// Runs before the floor changes, so objects of the floor being left do not stay selected.
void Tfr_kv_PlotsMapEdit::LayersEditComboBoxChange() {
  if (GetScene()->GetSelection()) GetScene()->GetSelection()->Clear();
}

// --- tabs

int Tfr_kv_PlotsMapEdit::GetActiveTab() const { return ToolTabs->currentIndex(); }

void Tfr_kv_PlotsMapEdit::SetActiveTab(int tab) { ToolTabs->setCurrentIndex(tab); }

// The clear for the underlay tab happens while FCurrentTab still names that tab, so the handlers
// of the selection change work under its rules. For the other tabs the clear in ToolTabsChange is
// enough.
void Tfr_kv_PlotsMapEdit::ToolTabsChanging(int leaving) {
  if (leaving == tabImages && GetScene()->GetSelection()) GetScene()->GetSelection()->Clear();
}

// The section is found from the page rather than from the index. An index without a page, such as
// -1, matches none of the three and ends in the exception, which RunOnMap shows when the change
// came from the tab widget.
void Tfr_kv_PlotsMapEdit::ToolTabsChange(int index) {
  if (GetScene()->GetSelection()) GetScene()->GetSelection()->Clear();
  QWidget* page = ToolTabs->widget(index);
  int section = 0;
  if (page == TabDrawing)
    section = 0;
  else if (page == TabSalvage)
    section = 1;
  else if (page == TabImages)
    section = 2;
  else
    throw Exception(QStringLiteral("Неизвестная вкладка ") + ToolTabs->tabText(index));
  if (T_kv_EteIt_Map* map = GetMap()) map->SetSection(section);
  if (page == TabImages)
    ShowPropertiesPanel();
  else
    HidePropertiesPanel();
  UpdateActions();
}

// --- selection

void Tfr_kv_PlotsMapEdit::DoCanSelectObject(TkvScene* scene, TkvGraphicObject* object, bool& allow) {
  // The base answers first, and that answer stands for objects that are not direct children of the
  // active floor. The tab's rule works on the floor's groups and not on single plots or pictures.
  Tfr_kv_MapView::DoCanSelectObject(scene, object, allow);
  T_kv_PlotsLayer* floor = GetActiveLayer();
  if (!floor || !object || object->GetParent() != floor) return;
  const bool underlay = object == floor->GetUnderlayGroup();
  const bool rescue = object == floor->GetSalvationGroup();
  // Here the base's answer is replaced. On the underlay tab only the underlay group passes, on the
  // rescue tab only the rescue group, and on the drawing tab all groups of the floor except these
  // two.
  switch (FCurrentTab) {
    case tabImages: allow = underlay; break;
    case tabSalvage: allow = rescue; break;
    default: allow = !underlay && !rescue; break;
  }
}

// Picks the same groups as DoCanSelectObject, so the two must be changed together. Without a floor
// there is no root; on the drawing tab the base decides.
TkvGraphicObject* Tfr_kv_PlotsMapEdit::GetSelectionRoot() const {
  T_kv_PlotsLayer* floor = GetActiveLayer();
  if (!floor) return nullptr;
  if (FCurrentTab == tabImages) return floor->GetUnderlayGroup();
  if (FCurrentTab == tabSalvage) return floor->GetSalvationGroup();
  return Tfr_kv_MapView::GetSelectionRoot();
}

// New drawing objects go into the active floor's drawings group, whichever tab is open. Null means
// that there is no floor to put them on.
TkvGraphicObject* Tfr_kv_PlotsMapEdit::GetTargetParent() const {
  T_kv_PlotsLayer* floor = GetActiveLayer();
  return floor ? floor->GetDrawingsGroup() : nullptr;
}

// Appends to the list without emptying it, so callers pass a fresh vector. The result tells
// whether anything was added, and the order is that of the scene selection. Selected outlines of
// doorways are included.
bool Tfr_kv_PlotsMapEdit::GetSelectedPlots(std::vector<T_kv_EteItPlot*>& list) const {
  TkvSceneSelection* selection = GetScene()->GetSelection();
  if (!selection) return false;
  bool any = false;
  for (int i = 0; i < selection->GetCount(); ++i) {
    if (T_kv_EteItPlot* plot = PlotOfOutline(selection->GetItem(i))) {
      list.push_back(plot);
      any = true;
    }
  }
  return any;
}

// Returns the plot only when exactly one is selected; none and several both give null. With
// clearIfMany the second plot found also clears the selection, and the loop must end right there
// because its count no longer holds. Callers pass a null result on to the command's SetPlot.
T_kv_EteItPlot* Tfr_kv_PlotsMapEdit::GetSelectedPlot(bool clearIfMany) {
  TkvSceneSelection* selection = GetScene()->GetSelection();
  if (!selection) return nullptr;
  T_kv_EteItPlot* found = nullptr;
  for (int i = 0; i < selection->GetCount(); ++i) {
    T_kv_EteItPlot* plot = PlotOfOutline(selection->GetItem(i));
    if (!plot) continue;
    if (found) {
      if (clearIfMany) selection->Clear();
      return nullptr;
    }
    found = plot;
  }
  return found;
}

// With plots selected, the operation runs at once inside one update scope. Otherwise a command
// keeps it and runs it after the user has picked plots, which can be long after the caller has
// returned, so the operation must not refer to the caller's locals. The many flag matters only for
// that command.
void Tfr_kv_PlotsMapEdit::ExecuteForSelectedPlots(bool many, const TEteItPlotsOperation& operation) {
  std::vector<T_kv_EteItPlot*> plots;
  if (GetSelectedPlots(plots)) {
    TkvGraphicUpdateScope update(Tfr_kv_MapView::GetMap());
    operation(plots);
    return;
  }
  auto* command = new TEteItSelectPlotAndExecuteCommand(nullptr, many, operation);
  StartCommand(command);
}

// Takes charge of the command even when the start fails: it is freed here before the exception
// goes on. A caller must not free it again, and may use its pointer afterwards only when this call
// has returned normally. Editor is set first, so the command already has it while it is being
// started.
void Tfr_kv_PlotsMapEdit::StartCommand(TkvGraphicCommand* command) {
  if (auto* own = dynamic_cast<TEteItCustomCommand*>(command)) own->Editor = this;
  try {
    SetGraphicCommand(command);
  } catch (...) {
    TkvSceneEvents::Free(command);
    throw;
  }
}

// --- highlight

void Tfr_kv_PlotsMapEdit::DrawHighlight(TkvScene* scene, const TPointList& points, bool closed) {
  // An empty point list is skipped before any line setting is changed.
  if (!scene || points.GetCount() == 0) return;
  scene->SetPenColor(0x00FF0000, 255);
  // The pattern 0x0F0F has four bits set and four clear in turn, which gives a dashed line; 0xFFFF
  // below has all bits set and is solid again.
  scene->SetLineStipple(0x0F0F, 1);
  scene->SetLineWidth(2);
  scene->DrawPointList(points, closed);
  // Pattern and width go back to plain values for whatever is drawn next. The pen colour is not
  // restored, so later drawing has to set its own.
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(1);
}

// --- enabling

bool Tfr_kv_PlotsMapEdit::CanEdit() const { return Tfr_kv_MapView::GetMap() && !GetReadOnly() && GetActiveLayer(); }

// Counts the outlines in the active floor's plot group without looking at their rows, so a
// doorway's outline there counts as well. Zero without a floor.
int Tfr_kv_PlotsMapEdit::FloorPlotCount() const {
  T_kv_PlotsLayer* floor = GetActiveLayer();
  if (!floor) return 0;
  TkvGraphicObject* plots = floor->GetPlotsGroup();
  int count = 0;
  for (int i = 0; i < plots->GetChildCount(); ++i)
    if (dynamic_cast<TEtePolyLine*>(plots->GetChild(i))) ++count;
  return count;
}

// Any number of calls before the timer fires lead to one update, so ten notifications from one
// deletion cost a single UpdateActions. Naming the frame as the timer's context drops the pending
// call if the frame is destroyed first.
void Tfr_kv_PlotsMapEdit::PostUpdate() {
  if (FUpdatePosted) return;
  FUpdatePosted = true;
  QTimer::singleShot(0, this, [this] {
    // Reset before the update and not after it, so a change made while UpdateActions runs can post
    // another one.
    FUpdatePosted = false;
    UpdateActions();
  });
}

// Collects in one pass what the enabling rules need. S is true for any selected object, while P
// counts selected plots without doorways. With only a doorway selected, S is true and P is 0, so
// moving is offered but renumbering is not.
Tfr_kv_PlotsMapEdit::TEnableState Tfr_kv_PlotsMapEdit::EnableState() const {
  TEnableState state;
  TkvMap* map = Tfr_kv_MapView::GetMap();
  state.Bound = map != nullptr;
  state.Floor = GetActiveLayer() != nullptr;
  state.Floors = map ? map->GetLayerCount() : 0;
  state.E = CanEdit();
  TkvSceneSelection* selection = GetScene()->GetSelection();
  state.S = selection && selection->GetCount() > 0;
  state.N = FloorPlotCount();
  state.P = FMapSelection ? FMapSelection->GetPlotCount() : 0;
  state.U = FCurrentTab == tabImages;
  state.Images = FMapSelection ? int(FMapSelection->Images.Items.size()) : 0;
  return state;
}

void Tfr_kv_PlotsMapEdit::UpdateActions() {
  // The base goes first, because some of its own actions, such as ActMoveObjects and ActCopy, get
  // their final state from the rules below.
  Tfr_kv_MapView::UpdateActions();
  if (!ActAddOrtogonalPlot) return;  // the base constructor asks before the actions exist
  const TEnableState s = EnableState();
  // The order of the calls below matters once: the rule for ActCut reads ActCopy->isEnabled(), so
  // ActCopy has to be set before it. As an example of the counts, one selected plot on an editable
  // floor turns ActRenamePlots on, since P is 1, but leaves ActAllocatePeoples off, since that
  // needs P above 1.
  const auto set = [](std::initializer_list<QAction*> actions, bool on) {
    for (QAction* action : actions) action->setEnabled(on);
  };
  // a map without any floor: the actions that add one first stay on, or their floor dialog
  // could never be reached
  set({ActAddOrtogonalPlot, ActAddOrtogonalAnglePlot, ActSetAngleAndAddOrtogonalPlot,
       ActSetDirectionAndAddOrtogonalPlot, ActAddPolygonPlot, ActAddPlotByThreePoints, ActAddFirePoint,
       ActAddBlockedPath},
      s.E || (s.Bound && !GetReadOnly() && s.Floors == 0));
  set({ActCreateLegend, ActFindErrors, ActSetZeroPoint, ActSetPlotsStartNumber, ActScale,
       ActScaleCurrentLayer, ActAddSalvationPlotRect, ActAddSalvationPlot, ActAddSalvationPath,
       ActAddObjectFromCatalog},
      s.E);
  set({ActRotateObjects, ActRotateByPresetAngle, ActMoveObjects, ActDeleteSelectedObjects}, s.E && s.S);
  set({ActAddLinks, ActDisconnectPlots, ActSetLinkAcrossEmbrasure}, s.E && s.N > 1);
  set({ActPlotPropertys, ActCreateEmbrasures, ActSetPlotOutputFacet}, s.E && s.N > 0);
  set({ActUnlockOutputFace}, s.E && s.N > 0 && s.S);
  set({ActDeleteEmbrasures, ActSetPeoplesCount, ActSetPlotPeoplesParams, ActAllocateMaxPeoplesCount,
       ActAllocateMaxPeoplesCountWithPeopleSquare, ActDeletePlotPeoples, ActRenamePlots, ActAllocateMGNPercent,
       ActSetStartEvacuationTime, ActRotateMirror},
      s.E && s.P > 0);
  set({ActAllocatePeoples}, s.E && s.P > 1);
  set({ActScaleItems}, s.Bound);
  set({ActCopy}, s.Bound && s.Floor && s.S);
  set({ActCut}, s.E && ActCopy->isEnabled());
  // Paste is also refused while a command runs, in the same way as in ActPasteExecute, because it
  // starts a command of its own.
  TkvMap* map = Tfr_kv_MapView::GetMap();
  set({ActPaste}, s.E && !CommandRunning() && map && map->CanPaste());
  set({ActAddImage, ActMoveImage, ActRotateImage, ActScaleImage}, s.E && s.U);
  set({ActDeleteImage}, s.E && s.U && s.S);
  set({ActReplaceImageData}, s.E && s.U && s.Images == 1);
  set({ActDeleteUnassignedEmbrasures}, s.Bound && !GetReadOnly());
  // Del belongs to the underlay deletion on its tab, to the base's deletion elsewhere
  const bool images = s.U;
  ActDeleteImage->setShortcut(images ? QKeySequence(Qt::Key_Delete) : QKeySequence());
  ActDeleteSelectedObjects->setShortcut(images ? QKeySequence() : QKeySequence(Qt::Key_Delete));
}

// The text names what the next click will do, not the present state: a checked action reads
// "Отключить объектную привязку".
void Tfr_kv_PlotsMapEdit::UpdateCursorSnapCaption() {
  const bool on = ActCursorSnap->isChecked();
  const QString text = on ? QStringLiteral("Отключить объектную привязку") : QStringLiteral("Включить объектную привязку");
  ActCursorSnap->setText(text);
  ActCursorSnap->setToolTip(text);
  ActCursorSnap->setStatusTip(text);
}

// --- editing objects

bool Tfr_kv_PlotsMapEdit::EditObject(TkvGraphicObject* object, bool readOnly) {
  // Only an outline with a data row is edited here. An outline without one, like any other object,
  // goes to the base's editor.
  auto* outline = dynamic_cast<TEtePolyLine*>(object);
  TkvDBItem* item = outline ? outline->GetItem() : nullptr;
  if (!item) return Tfr_kv_MapView::EditObject(object, readOnly);
  // a plot-network outline: its row is edited, the outline's handles go first
  if (!GetReadOnly())
    if (TKvHandleContainer* handles = GetScene()->GetHandles()) handles->DeleteHandlesOf(outline, nullptr);
  // The constructor registered the editors under the row's class name. A row type without an
  // editor ends here with false, before any undo session has been opened.
  const void* frameClass = ObjectEditors()->FindByName(ClassNameOf(item));
  if (!frameClass) return false;
  Tkv_ObjectEditForm form(this);
  form.FrameClass = static_cast<const QMetaObject*>(frameClass);
  // Either source of read-only is enough, so a caller can tighten the frame's state but cannot
  // loosen it.
  form.SetReadOnly(GetReadOnly() || readOnly);
  TkvEditHistory* history = GetMapHistory();
  // The session is closed here only if it was opened here, which the flag records; without a
  // history the form still works. A confirmed form ends the session, while a cancelled one or an
  // exception cancels it, so exactly one of the two calls follows a successful BeginSession.
  const bool session = history && history->BeginSession(this);
  bool confirmed = false;
  try {
    confirmed = form.Execute(TkvEditObject(item));
  } catch (...) {
    if (session) history->CancelSession(this);
    throw;
  }
  if (session) {
    if (confirmed)
      history->EndSession(this);
    else
      history->CancelSession(this);
  }
  UpdateActions();
  return confirmed;
}

// --- deleting

void Tfr_kv_PlotsMapEdit::DeleteObjectList(const std::vector<TkvGraphicObject*>& source) {
  // On a plot map the whole deletion runs inside the callback of KvRecordPlotNetworkChange, so the
  // recorder encloses every row that goes. Another kind of map has no plot tables and is left to
  // the base.
  T_kv_EteIt_Map* map = GetMap();
  if (!map) {
    Tfr_kv_MapView::DeleteObjectList(source);
    return;
  }
  // the plots and links that go are one undo step with the rest (the view's block)
  KvRecordPlotNetworkChange(GetMapHistory(), dynamic_cast<T_kv_EteItPlotTable*>(map->GetPlotTable()),
                            [&] { DeleteObjectRows(source); });
}

// Works in four stages: mark all rows and open their tables, delete the links, delete the plots,
// and pass what is left to the base. Call it through DeleteObjectList, which makes sure of the map
// type and records the change.
void Tfr_kv_PlotsMapEdit::DeleteObjectRows(const std::vector<TkvGraphicObject*>& source) {
  T_kv_EteIt_Map* map = GetMap();
  // A working copy, because DeleteTableObjects takes out the entries it has dealt with.
  std::vector<TkvGraphicObject*> list = source;
  // the tables whose deletion brackets are open; each closed once, also on exceptions
  std::vector<QPointer<TkvTable>> open;
  // The table leaves the open list before EndDelete is called. If that call throws, the handler
  // below does not find the table any more and cannot close it a second time. A table that is not
  // open is ignored.
  const auto closeTable = [&open](TkvTable* table) {
    const auto at = std::find(open.begin(), open.end(), table);
    if (at == open.end()) return;
    open.erase(at);
    table->EndDelete();
  };
  // Covers all stages, so the map is brought up to date for the deletion as a whole and not for
  // each row.
  TkvGraphicUpdateScope update(map);
  try {
    // All rows are marked before the first one is deleted, so code that reacts to one deletion can
    // already tell which other rows are going too.
    for (TkvGraphicObject* object : list) {
      auto* outline = dynamic_cast<TEtePolyLine*>(object);
      TkvDBItem* item = outline ? outline->GetItem() : nullptr;
      if (!item) continue;
      auto* table = dynamic_cast<TkvTable*>(item->GetTable());
      // Many rows can share one table, but its bracket is opened only once: five selected plots
      // lead to a single BeginDelete.
      if (table && std::find(open.begin(), open.end(), table) == open.end()) {
        table->BeginDelete();
        open.emplace_back(table);
      }
      item->SetState(TkvDBItem::isDeleting, true);
    }
    T_kv_PlotTable* plots = map->GetPlotTable();
    // Links go before plots, and their bracket is closed before the first plot is touched. The
    // link rows are thus removed while the plots they join still exist.
    TkvLinkTable* links = plots ? plots->GetLinkTable() : nullptr;
    DeleteTableObjects(list, links);
    if (links) closeTable(links);
    DeleteTableObjects(list, plots);
    if (plots) closeTable(plots);
    // What remains here has neither a link nor a plot row from the map's own tables. Brackets of
    // other tables are still open during this call and are closed at the end.
    Tfr_kv_MapView::DeleteObjectList(list);
  } catch (...) {
    // Closes what is still open, the last opened table first. The QPointer has turned null for a
    // table destroyed in the meantime.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      if (TkvTable* table = it->data()) {
        // An error from closing is swallowed, so the exception that started the cleanup is the one
        // that reaches the caller and the remaining tables are closed as well.
        try {
          table->EndDelete();
        } catch (...) {
        }
      }
    throw;
  }
  // On the normal path only tables other than the link and plot tables can still be open. Each is
  // taken off the list before its bracket is closed.
  while (!open.empty()) {
    TkvTable* table = open.back().data();
    open.pop_back();
    if (table) table->EndDelete();
  }
}

// Deletes the rows of one table whose outlines are in the list and removes those entries, leaving
// rows of other tables for a later call or for the base. The list may shrink by more than one
// entry per deletion, so indexes and pointers into it do not outlast a round of the loop.
void Tfr_kv_PlotsMapEdit::DeleteTableObjects(std::vector<TkvGraphicObject*>& list, T_kv_IndexedTable* table) {
  if (list.empty() || !table || table->GetCount() == 0) return;
  for (size_t i = list.size(); i-- > 0;) {
    if (i >= list.size()) continue;
    auto* outline = dynamic_cast<TEtePolyLine*>(list[i]);
    TkvDBItem* item = outline ? outline->GetItem() : nullptr;
    // The table is cast to the interface type that GetTable returns, so that the same kind of
    // pointer is compared on both sides.
    if (!item || item->GetTable() != static_cast<IkvDBItemTable*>(table)) continue;
    // Removed before the row is deleted, so this outline is not carried into the rebuilt list
    // below.
    list.erase(list.begin() + std::ptrdiff_t(i));
    // Taking the outline off its parent can end its life. The weak reference tells whether it may
    // still be touched for the deselection.
    TkvWeakRef<TkvGraphicObject> ref(outline);
    outline->SetParent(nullptr);
    if (ref) outline->SetSelected(false);
    // a deleted plot may have taken entries of the list with it (its doorways' outlines)
    std::vector<TkvWeakRef<TkvGraphicObject>> rest(list.begin(), list.end());
    // The weak references must be taken before this call, since it can destroy outlines that are
    // still in the list. Afterwards the list is rebuilt from those that survived, in the same
    // order.
    item->Delete(false);
    list.clear();
    for (const auto& each : rest)
      if (TkvGraphicObject* object = each.Get()) list.push_back(object);
    // Keeps the backward walk inside a list that has shrunk. With five entries and i at 4, erasing
    // one and losing two doorway outlines leaves two; i becomes 2, and the loop's decrement
    // continues at index 1, the last entry.
    if (i > list.size()) i = list.size();
  }
}

// Deletes a single object together with its row. An outline with a row is taken off its parent and
// the row is deleted, through its table if that is a TkvTable; the outline itself is not freed
// here in that case. An outline without a row is simply freed, a picture goes by way of its row,
// and the rest is left to the base.
void Tfr_kv_PlotsMapEdit::DeleteObject(TkvGraphicObject* object) {
  if (auto* outline = dynamic_cast<TEtePolyLine*>(object)) {
    if (TkvDBItem* item = outline->GetItem()) {
      outline->SetParent(nullptr);
      if (auto* table = dynamic_cast<TkvTable*>(item->GetTable()))
        table->DeleteItem(item, false);
      else
        item->Delete(false);
      return;
    }
    TkvGraphicObject::Free(outline);
    return;
  }
  if (auto* image = dynamic_cast<TkvDBImage*>(object)) {
    if (TkvDBItem* item = image->GetDBItem()) {
      item->Delete(false);
      return;
    }
  }
  Tfr_kv_MapView::DeleteObject(object);
}

// --- search

bool Tfr_kv_PlotsMapEdit::SearchStep(const QString& text, bool backwards, int& state) {
  // Makes one pass over the active floor's plots in the given direction and does not wrap round by
  // itself. The state tells the caller how the pass ended. Without a floor or without children it
  // returns early and leaves the state unchanged.
  T_kv_PlotsLayer* floor = GetActiveLayer();
  if (!floor) return false;
  TkvGraphicObject* plots = floor->GetPlotsGroup();
  const int count = plots->GetChildCount();
  if (count == 0) return false;
  const int step = backwards ? -1 : 1;
  int index;
  // A negative SearchIndex means there is no earlier hit, so the pass starts at the end that suits
  // the direction. After a hit at 3, state 0 continues at 4 forwards or at 2 backwards. States 1
  // and 2 restart at the first or the last child, and count only while SearchIndex still holds a
  // hit.
  if (SearchIndex < 0)
    index = backwards ? count - 1 : 0;
  else if (state == 0)
    index = SearchIndex + step;
  else if (state == 1)
    index = 0;
  else
    index = count - 1;
  // Cleared before the loop, so a pass without a hit makes the next one start from an end again.
  SearchIndex = -1;
  const QString wanted = text.toUpper();
  T_kv_EteItPlot* found = nullptr;
  for (; index >= 0 && index < count; index += step) {
    auto* outline = dynamic_cast<TEteItPlotPolyLine*>(plots->GetChild(index));
    if (!outline) continue;
    auto* plot = dynamic_cast<T_kv_EteItPlot*>(outline->GetItem());
    if (!plot) continue;
    // Both sides are in upper case, so case does not matter, and part of a name is enough. An
    // empty text matches nothing, although contains alone would accept it for each plot.
    if (!wanted.isEmpty() && plot->GetName().toUpper().contains(wanted)) {
      SearchIndex = index;
      found = plot;
      break;
    }
  }
  // Without a hit the index has run off one end. A backward pass that reaches the start leaves it
  // at -1, which gives state 1; a forward pass leaves it at the child count, which gives state 2.
  if (found)
    state = 0;
  else if (index < 1)
    state = 1;
  else
    state = 2;
  if (!found) return false;
  TkvMap* map = Tfr_kv_MapView::GetMap();
  if (T_kv_PlotsLayer* layer = found->GetLayer())
    if (map->GetWorkLayer() != layer) map->SetWorkLayer(layer);
  // For a doorway the view goes to the plot its first input link comes from, if there is one;
  // otherwise to the doorway itself. A plot without a graphic is still reported as found, only
  // without zooming.
  T_kv_Plot* shown = found;
  if (found->IsDoorway() && found->GetFirstInputLink())
    if (T_kv_Plot* source = found->GetFirstInputLink()->GetFromPlot()) shown = source;
  if (TkvGraphicObject* graphic = shown->GetGraphic()) GetScene()->ZoomToObject(graphic);
  return true;
}

void Tfr_kv_PlotsMapEdit::DoSearch(Tfr_kv_Search* frame, TkvSearchData& data) {
  Tfr_kv_MapView::DoSearch(frame, data);
  // The step works on a local copy, which is written back after the search has set its result.
  int state = data.State;
  data.Found = SearchStep(data.Text(), data.Backward, state);
  data.State = state;
}

// --- drawing plots

void Tfr_kv_PlotsMapEdit::StartPlotCommand(int kind, QAction* recorded, int directionMode) {
  // Shared by the drawing actions, which differ in the kind of plot and in where the direction
  // comes from. dmLast takes LastDirection, dmAsk asks the user and remembers the answer, and
  // dmNone starts with (0, 0) and leaves LastDirection alone.
  if (GetReadOnly()) return;
  CheckMap(true, true);
  TPoint2 direction = LastDirection;
  if (directionMode == dmAsk) {
    // Cancelling the question leaves everything as it was: a running command goes on with its old
    // kind and direction.
    if (!AskDrawingAngle(direction)) return;
    LastDirection = direction;
  } else if (directionMode == dmNone) {
    direction = TPoint2(0, 0);
  }
  // A running plot command is reused and only switched to the new kind, so choosing another shape
  // does not end it.
  auto* running = dynamic_cast<T_kv_EteItCreatePlotCommand*>(GetGraphicCommand());
  if (!running) {
    running = new T_kv_EteItCreatePlotCommand();
    StartCommand(running);
  }
  // The direction is meant for inclined plots only and is set before SetKind, so the command
  // already has it when the kind changes.
  if (kind == T_kv_EteItCreatePlotCommand::kdInclined) running->Direction = direction;
  running->SetKind(kind);
  Record(recorded);
}

void Tfr_kv_PlotsMapEdit::ActAddOrtogonalPlotExecute() {
  StartPlotCommand(T_kv_EteItCreatePlotCommand::kdOrtogonal, ActAddOrtogonalPlot, dmLast);
}

void Tfr_kv_PlotsMapEdit::ActAddOrtogonalAnglePlotExecute() {
  StartPlotCommand(T_kv_EteItCreatePlotCommand::kdInclined, ActAddOrtogonalAnglePlot, dmLast);
}

// Recorded as the plain inclined action and not under its own name. The handler of that action
// works with dmLast, so it takes the stored direction instead of starting without one.
void Tfr_kv_PlotsMapEdit::ActSetDirectionAndAddOrtogonalPlotExecute() {
  StartPlotCommand(T_kv_EteItCreatePlotCommand::kdInclined, ActAddOrtogonalAnglePlot, dmNone);
}

// Recorded as the plain inclined action too, whose handler uses the angle stored by this run and
// does not ask again.
void Tfr_kv_PlotsMapEdit::ActSetAngleAndAddOrtogonalPlotExecute() {
  StartPlotCommand(T_kv_EteItCreatePlotCommand::kdInclined, ActAddOrtogonalAnglePlot, dmAsk);
}

void Tfr_kv_PlotsMapEdit::ActAddPolygonPlotExecute() {
  StartPlotCommand(T_kv_EteItCreatePlotCommand::kdPolygon, ActAddPolygonPlot, dmLast);
}

void Tfr_kv_PlotsMapEdit::ActAddPlotByThreePointsExecute() {
  StartPlotCommand(T_kv_EteItCreatePlotCommand::kdThreePoints, ActAddPlotByThreePoints, dmLast);
}

void Tfr_kv_PlotsMapEdit::ActSetPlotOutputFacetExecute() {
  if (GetReadOnly()) return;
  CheckMap(true, true);
  // Taken before the old command ends and the new one starts, because both may change the
  // selection. If several plots are selected, the selection is cleared and the command starts
  // without a plot.
  T_kv_EteItPlot* plot = GetSelectedPlot(true);
  // always a new command
  EndCommand();
  auto* command = new T_kv_EteItCreatePlotCommand();
  StartCommand(command);
  // The kind comes first, so SetPlot meets a command that is already in its direction mode.
  command->SetKind(T_kv_EteItCreatePlotCommand::kdDirection);
  command->SetPlot(plot);
  Record(ActSetPlotOutputFacet);
}

// --- links and doorways

void Tfr_kv_PlotsMapEdit::ActAddLinksExecute() {
  // Without an active floor this ends quietly, while a missing map still throws inside CheckMap.
  // The handlers that call CheckMap with requireFloor show an error instead.
  if (GetReadOnly() || !CheckMap(false, false)) return;
  T_kv_EteItPlot* plot = GetSelectedPlot(true);
  auto* command = new T_kv_EteItLinkCommand();
  StartCommand(command);
  command->SetPlot(plot);
  Record(ActAddLinks);
}

void Tfr_kv_PlotsMapEdit::ActSetLinkAcrossEmbrasureExecute() {
  if (GetReadOnly()) return;
  CheckMap(false, true);
  T_kv_EteItPlot* plot = GetSelectedPlot(true);
  auto* command = new T_kv_EteItSetLinkAcrossEmbrasure();
  StartCommand(command);
  // Given after the start, and null when no single plot is selected.
  command->SetPlot(plot);
  Record(ActSetLinkAcrossEmbrasure);
}

void Tfr_kv_PlotsMapEdit::ActDisconnectPlotsExecute() {
  if (GetReadOnly() || !CheckMap(false, false)) return;
  std::vector<T_kv_EteItPlot*> plots;
  // With nothing selected, a command takes over and the user picks on the drawing; otherwise the
  // selected plots are handled at once below.
  if (!GetSelectedPlots(plots)) {
    StartCommand(new T_kv_EteItDeleteLinks());
    Record(ActDisconnectPlots);
    return;
  }
  // Deleting the links of one plot may remove other rows of this list, such as doorways. The
  // outlines are therefore held weakly and each plot is looked up again just before its turn.
  std::vector<TkvWeakRef<TkvGraphicObject>> refs;
  for (T_kv_EteItPlot* plot : plots) refs.emplace_back(plot->GetGraphic());
  int unlock = -1;  // not asked yet
  TkvGraphicUpdateScope update(Tfr_kv_MapView::GetMap());
  for (const auto& ref : refs) {
    T_kv_EteItPlot* plot = PlotOfOutline(ref.Get());
    if (!plot) continue;
    // The question comes up at the first locked plot and its answer holds for the rest. If the
    // second of three plots is locked, the first is handled without a question and the third uses
    // the answer given for the second.
    if (plot->GetDirectionLocked() && unlock < 0) unlock = QuestionYesNo(kDirectionQuestion) ? 1 : 0;
    plot->DeleteLinks(true, true, unlock == 1);
  }
  Record(ActDisconnectPlots);
}

void Tfr_kv_PlotsMapEdit::ActUnlockOutputFaceExecute() {
  if (GetReadOnly() || !CheckMap(false, false)) return;
  Record(ActUnlockOutputFace);
  std::vector<T_kv_EteItPlot*> plots;
  GetSelectedPlots(plots);
  bool asked = false;
  for (T_kv_EteItPlot* plot : plots) {
    if (!plot->GetDirectionLocked()) continue;
    // Asked just before the first locked plot would be changed, so answering no leaves all plots
    // as they were. If no plot is locked, there is no question at all.
    if (!asked) {
      asked = true;
      if (!QuestionYesNo(kDirectionQuestion)) return;
    }
    plot->SetDirectionLocked(false);
  }
}

// The field starts at 0.9 whatever the caller passes in. False means that the user cancelled, and
// the width is then not to be used.
bool Tfr_kv_PlotsMapEdit::InputDoorwayWidth(double& width) {
  width = 0.9;
  return InputQueryDouble(QStringLiteral("Ширина проёма"), QStringLiteral("Введите ширину дверного проёма"), width);
}

// One width is asked for and used for all the plots. Plots that already lead somewhere get
// doorways on their existing output links; a plot without any output gets an exit link with a
// doorway of that width.
void Tfr_kv_PlotsMapEdit::CreateDoorways(const std::vector<T_kv_EteItPlot*>& plots) {
  if (plots.empty()) return;
  double width = 0.9;
  if (!InputDoorwayWidth(width)) return;
  for (T_kv_EteItPlot* plot : plots) {
    if (!plot->OutputLinks().empty()) {
      // The links are copied because switching one to a doorway can change the plot's own
      // collection while it is being walked.
      const std::vector<TkvPlotLink*> links(plot->OutputLinks().begin(), plot->OutputLinks().end());
      for (TkvPlotLink* link : links) {
        link->SetThroughDoorway(true);
        if (T_kv_Plot* doorway = link->GetDoorway()) doorway->SetWidth(kvDouble(width));
      }
    } else {
      plot->EnsureExitLink(false, width);
    }
  }
}

void Tfr_kv_PlotsMapEdit::ActCreateEmbrasuresExecute() {
  if (GetReadOnly()) return;
  CheckMap(false, true);
  std::vector<T_kv_EteItPlot*> selected;
  // Asked beforehand only to learn which way ExecuteForSelectedPlots will go. The action is
  // recorded when the doorways are created at once, and not when a picking command has been
  // started.
  const bool direct = GetSelectedPlots(selected);
  ExecuteForSelectedPlots(true, [this](const std::vector<T_kv_EteItPlot*>& plots) { CreateDoorways(plots); });
  if (direct) Record(ActCreateEmbrasures);
}

void Tfr_kv_PlotsMapEdit::ActDeleteEmbrasuresExecute() {
  if (GetReadOnly()) return;
  // Taken from the map selection's list, so doorways that are selected themselves are not treated
  // as plots here.
  const std::vector<T_kv_EteItPlot*> plots = FMapSelection->PlotList();
  TkvGraphicUpdateScope update(Tfr_kv_MapView::GetMap());
  for (T_kv_EteItPlot* plot : plots) {
    // Collected first, because deleting or changing a link can alter OutputLinks during the walk.
    std::vector<TkvPlotLink*> links;
    for (TkvPlotLink* link : plot->OutputLinks())
      if (link->IsThroughDoorway()) links.push_back(link);
    for (TkvPlotLink* link : links) {
      // An exit link is removed completely, while a link to another plot only loses its doorway
      // and goes on joining the two plots.
      if (link->IsExit())
        link->Delete(false);
      else
        link->SetThroughDoorway(false);
    }
  }
}

void Tfr_kv_PlotsMapEdit::ActDeleteUnassignedEmbrasuresExecute() {
  if (GetReadOnly() || !Tfr_kv_MapView::GetMap()) return;
  if (!QuestionYesNo(QStringLiteral("Вы действительно хотите удалить одиночные проёмы?"))) return;
  T_kv_EteIt_Map* map = GetMap();
  // The calculation's plot table has priority, and the map's table is used only when no
  // calculation is set. No floor is needed, which agrees with the rule for this action in
  // UpdateActions.
  auto* table = dynamic_cast<T_kv_EteItPlotTable*>(Calculation ? Calculation->Plots : map ? map->GetPlotTable() : nullptr);
  if (table) table->DeleteIsolatedOpenings();
}

// --- people

void Tfr_kv_PlotsMapEdit::RunPeoplesOperation(int mode) {
  // Common part of five people actions, which differ only in the mode passed to the dialog hook.
  // The selection is read as in GetSelectedPlots, so the hook never gets an empty list.
  if (GetReadOnly()) return;
  std::vector<T_kv_EteItPlot*> plots;
  if (!GetSelectedPlots(plots)) {
    ShowMapError(QStringLiteral("Выберите участки!"));
    return;
  }
  if (OnPeoplesDialog) OnPeoplesDialog(plots, mode);
}

void Tfr_kv_PlotsMapEdit::ActSetPeoplesCountExecute() { RunPeoplesOperation(kv_eteit_alloc::amCount); }
void Tfr_kv_PlotsMapEdit::ActAllocatePeoplesExecute() { RunPeoplesOperation(kv_eteit_alloc::amDistribute); }
void Tfr_kv_PlotsMapEdit::ActAllocateMaxPeoplesCountExecute() { RunPeoplesOperation(kv_eteit_alloc::amMaximum); }
void Tfr_kv_PlotsMapEdit::ActAllocateMaxPeoplesCountWithPeopleSquareExecute() {
  RunPeoplesOperation(kv_eteit_alloc::amMaximumByArea);
}
void Tfr_kv_PlotsMapEdit::ActSetPlotPeoplesParamsExecute() { RunPeoplesOperation(kv_eteit_alloc::amParameters); }

void Tfr_kv_PlotsMapEdit::ActDeletePlotPeoplesExecute() {
  if (GetReadOnly()) return;
  if (!QuestionYesNo(QStringLiteral(
          "Вы действительно хотите удалить людей с выбранных участков и сбросить параметры людей на участках?")))
    return;
  // Opened only after the confirmation, so the question is not shown while map updates are held.
  TkvGraphicUpdateScope update(Tfr_kv_MapView::GetMap());
  for (T_kv_EteItPlot* plot : FMapSelection->PlotList()) plot->ClearPeople(true);
}

void Tfr_kv_PlotsMapEdit::ActAllocateMGNPercentExecute() {
  if (GetReadOnly()) return;
  Record(ActAllocateMGNPercent);
  std::vector<T_kv_EteItPlot*> plots;
  GetSelectedPlots(plots);
  int count = 0;
  // At least two people with mobility group 1 are needed over all the selected plots together, not
  // on each of them: one person on each of two plots is enough. Counting stops at the second, so
  // the number itself is no total.
  for (T_kv_EteItPlot* plot : plots) {
    T_kv_PeopleTable* people = plot->GetPeople();
    if (!people) continue;
    for (int i = 0; i < people->GetCount() && count < 2; ++i) {
      auto* person = dynamic_cast<T_kv_People*>(people->GetItem(i));
      if (person && !person->id_mobility_group.IsNull() && person->id_mobility_group.Value() == 1) ++count;
    }
    if (count >= 2) break;
  }
  if (count < 2) {
    ShowMapError(
        QStringLiteral("На выбранных участках должно быть не менее 2-х человек с группой мобильности М1."));
    return;
  }
  TkvEteItPlotList list;
  // The form takes a list object, which has to stay alive until ShowObjectEditForm returns.
  list.Items.assign(plots.begin(), plots.end());
  ShowObjectEditForm(ActAllocateMGNPercent->text(), &TFr_kv_AllocateMGN::staticMetaObject, &list, false);
}

void Tfr_kv_PlotsMapEdit::ActSetStartEvacuationTimeExecute() {
  if (GetReadOnly()) return;
  Record(ActSetStartEvacuationTime);
  double minutes = 0;
  if (!InputQueryDouble(QStringLiteral("Время начала эвакуации"), QStringLiteral("Введите время начала эвакуации, мин"),
                        minutes))
    return;
  // A negative time is dropped without a message. Zero is accepted and is not the same as no
  // value: a plot whose t0 is null gets 0 below, while one that already holds 0 is left unchanged.
  if (minutes < 0) return;
  std::vector<T_kv_EteItPlot*> plots;
  GetSelectedPlots(plots);
  TkvGraphicUpdateScope update(Tfr_kv_MapView::GetMap());
  for (T_kv_EteItPlot* plot : plots)
    if (plot->t0.IsNull() || !plot->t0.SameValue(minutes)) plot->SetT0(kvDouble(minutes));
}

// --- properties

void Tfr_kv_PlotsMapEdit::ActPlotPropertysExecute() {
  // There is no read-only exit here, since properties may also be viewed; EditObject gets the
  // state and opens the form accordingly.
  if (!CheckMap(false, false)) return;
  std::vector<T_kv_EteItPlot*> plots;
  GetSelectedPlots(plots);
  // Only a single selected plot opens at once. With none or with several, a command starts and the
  // user points at the plot to show.
  if (plots.size() == 1) {
    Record(ActPlotPropertys);
    EditObject(plots.front()->GetGraphic(), GetReadOnly());
    return;
  }
  StartCommand(new T_kv_EteItShowPlotPropertysCommand(nullptr, this));
  Record(ActPlotPropertys);
}

// --- legend, markers, tools

void Tfr_kv_PlotsMapEdit::ActCreateLegendExecute() {
  if (GetReadOnly()) return;
  CheckMap(true, true);
  StartCommand(new T_kv_EteItCreateLegendCommand());
  Record(ActCreateLegend);
}

void Tfr_kv_PlotsMapEdit::StartMarkerCommand(int kind, QAction* action) {
  // Shared by the two marker actions, with kind 1 for the blocked path and 2 for the fire point.
  // CheckMap(true, true) either leaves an active floor or throws, so GetActiveLayer needs no test
  // below.
  if (GetReadOnly()) return;
  CheckMap(true, true);
  auto* command = new T_kv_EteItCreateMarkerCommand();
  // Kind and target are set before the start, so the command is complete when the scene receives
  // it.
  command->MarkerKind = kind;
  command->SetTarget(GetActiveLayer()->GetMarkersGroup());
  StartCommand(command);
  Record(action);
}

void Tfr_kv_PlotsMapEdit::ActAddBlockedPathExecute() { StartMarkerCommand(1, ActAddBlockedPath); }

void Tfr_kv_PlotsMapEdit::ActAddFirePointExecute() { StartMarkerCommand(2, ActAddFirePoint); }

void Tfr_kv_PlotsMapEdit::ActScaleItemsExecute() {
  // There is no read-only check here, in line with UpdateActions, which enables this action for
  // any bound map. The selection is dropped before the command starts.
  TkvMap* map = Tfr_kv_MapView::GetMap();
  if (!map) return;
  map->DeselectAll();
  StartCommand(new T_kv_EteItVisualElementsScaleCommand());
  Record(ActScaleItems);
}

void Tfr_kv_PlotsMapEdit::ActCursorSnapExecute() {
  // Without a snap only the caption is refreshed, and it then follows the check mark that Qt has
  // already flipped.
  if (TkvCursorSnap* snap = GetScene()->GetCursorSnap()) {
    snap->SetEnabled(!snap->GetEnabled());
    ActCursorSnap->setChecked(snap->GetEnabled());
  }
  UpdateCursorSnapCaption();
  Record(ActCursorSnap);
}

void Tfr_kv_PlotsMapEdit::ActViewSettingsExecute() {
  T_kv_EteIt_Map* map = GetMap();
  if (!map) return;
  Record(ActViewSettings);
  // The target wraps the map's settings for the form and lives on the stack, so it must outlast
  // the form.
  TkvPlotsMapSettingsTarget target(map->GetPlotsSettings());
  ShowObjectEditForm(QStringLiteral("Настройки вида чертежа"), &TFr_kv_PlotMapViewSettings::staticMetaObject, &target,
                     false);
}

void Tfr_kv_PlotsMapEdit::ActFindErrorsExecute() {
  Record(ActFindErrors);
  // The check belongs to the calculation editor, which has to be set from outside; without it the
  // action ends in a message through RunOnMap.
  if (!CalculationEditor) throw Exception(QStringLiteral("Не установлен редактор расчёта"));
  CalculationEditor->ExecuteCheckErrors();
  // The display of plot errors is switched on only after the check has run, and not at all if the
  // check throws.
  if (T_kv_EteIt_Map* map = GetMap())
    if (TPlotsMapSettings* settings = map->GetPlotsSettings()) settings->SetShowPlotError(true);
}

void Tfr_kv_PlotsMapEdit::ActSetZeroPointExecute() {
  if (GetReadOnly()) return;
  CheckMap(false, true);
  auto* command = new TkvCommandSetZeroPoint();
  // The active floor is the parent graphic, which CheckMap above guarantees to exist.
  command->SetParentGraphic(GetActiveLayer());
  StartCommand(command);
  Record(ActSetZeroPoint);
}

// --- editing

void Tfr_kv_PlotsMapEdit::ActCopyExecute() {
  TkvMap* map = Tfr_kv_MapView::GetMap();
  if (!map) return;
  // The first argument is what separates copying from cutting: ActCutExecute makes the same call
  // with true. Copying changes nothing on the map and so is allowed in read-only mode.
  map->CopyToClipboard(false, nullptr);
  UpdateActions();
}

void Tfr_kv_PlotsMapEdit::ActCutExecute() {
  TkvMap* map = Tfr_kv_MapView::GetMap();
  if (!map || GetReadOnly()) return;
  map->CopyToClipboard(true, nullptr);
  UpdateActions();
}

void Tfr_kv_PlotsMapEdit::ActPasteExecute() {
  TkvMap* map = Tfr_kv_MapView::GetMap();
  // Repeats the conditions under which UpdateActions enables paste, as the enabled state may lag
  // behind until the posted update has run.
  if (!map || GetReadOnly() || CommandRunning()) return;
  std::vector<TkvGraphicObject*> objects;
  // If nothing could be pasted, no command is started and a current tool is not disturbed.
  if (!map->PasteFromClipboard(&objects, nullptr) || objects.empty()) return;
  auto* command = new TkvEteItCommandPasteObjects();
  command->SetHistory(GetMapHistory());
  StartCommand(command);
  // The objects are handed over only after a successful start. If StartCommand throws, the command
  // has already been freed and this line is not reached.
  command->StartPaste(objects);
}

void Tfr_kv_PlotsMapEdit::ActRotateMirrorExecute() {
  if (GetReadOnly()) return;
  // Doorways are not in this list, so the command gets just the plots, in the order in which they
  // were selected.
  const std::vector<T_kv_EteItPlot*> plots = FMapSelection->PlotList();
  if (plots.empty()) return;
  auto* command = new TkvEteItCommandRotateMirror();
  command->SetPlots(plots);
  StartCommand(command);
  Record(ActRotateMirror);
}

void Tfr_kv_PlotsMapEdit::ActScaleExecute() {
  if (GetReadOnly() || !Tfr_kv_MapView::GetMap()) return;
  auto* command = new TkvCommandScaleGraphic();
  // The target is the whole map, so no active floor is needed; ActScaleCurrentLayerExecute passes
  // only the active floor and does need one.
  command->SetScaleTarget(Tfr_kv_MapView::GetMap());
  StartCommand(command);
  Record(ActScale);
}

void Tfr_kv_PlotsMapEdit::ActScaleCurrentLayerExecute() {
  if (GetReadOnly() || !GetActiveLayer()) return;
  auto* command = new TkvCommandScaleGraphic();
  command->SetScaleTarget(GetActiveLayer());
  StartCommand(command);
  Record(ActScaleCurrentLayer);
}

// --- rescue

void Tfr_kv_PlotsMapEdit::StartRescueCommand(QAction* action, int kind) {
  // Starts a rescue command on the active floor. A negative kind stands for the rescue path, and
  // any other value is the shape of a plot to be drawn.
  if (GetReadOnly() || !CheckMap(false, false)) return;
  Record(action);
  TkvEtsCustomCommand* command = nullptr;
  if (kind < 0)
    command = new TkvEtsCmdAddSalvationPath();
  else
    command = new TkvEtsAddPlotCommand(nullptr, kind);
  // Without a calculation the command gets a null model.
  command->SetModel(Calculation ? Calculation->Rescue : nullptr);
  T_kv_PlotsLayer* floor = GetActiveLayer();
  // These are the starting values for the active floor. While the command runs, it can ask for
  // them again through OnFloorInfo, which DoCommandStarted sets.
  command->SetLayerID(floor->GetIdentifier());
  command->SetTarget(floor->GetSalvationGroup());
  StartCommand(command);
}

void Tfr_kv_PlotsMapEdit::ActAddSalvationPlotRectExecute() {
  StartRescueCommand(ActAddSalvationPlotRect, TkvEtsAddPlotCommand::ShapeRectangle);
}

void Tfr_kv_PlotsMapEdit::ActAddSalvationPlotExecute() {
  StartRescueCommand(ActAddSalvationPlot, TkvEtsAddPlotCommand::ShapeFree);
}

void Tfr_kv_PlotsMapEdit::ActAddSalvationPathExecute() { StartRescueCommand(ActAddSalvationPath, -1); }

// --- underlays

void Tfr_kv_PlotsMapEdit::ActAddImageExecute() {
  if (GetReadOnly()) return;
  CheckMap(true, true);
  T_kv_EteIt_Map* map = GetMap();
  TkvEteItImageTable* images = map ? map->GetImages() : nullptr;
  if (!images) return;
  // The row is added before a file is chosen, because the dialog loads the picture into the row's
  // own image. From here on each way out without a started command has to remove the row again.
  auto* item = static_cast<T_kv_EteItImage*>(images->AddItem());
  // Looks for the row in the table by comparing pointers and does not touch the row itself. It
  // therefore does no harm when the row has already gone, for instance with the command that was
  // ended just before.
  const auto dropItem = [images, item] {
    for (int i = 0; i < images->GetCount(); ++i)
      if (images->GetItem(i) == item) {
        images->DeleteItem(item, false);
        return;
      }
  };
  try {
    QString fileName;
    if (!OnSelectImageFile || !OnSelectImageFile(item->GetImage(), fileName)) {
      dropItem();
      return;
    }
    // Switched on so that the new underlay is visible while it is being placed, even if images
    // were hidden.
    if (TPlotsMapSettings* settings = map->GetPlotsSettings()) settings->SetShowImages(true);
    item->SetName(QFileInfo(fileName).completeBaseName());
    item->SetLayer(dynamic_cast<TkvEteItLayer*>(GetActiveLayer()));
    auto* command = new TkvCommandAddDBImage();
    // Until StartCommand is called nobody else holds the command, so a failure in SetImage has to
    // free it here. After that StartCommand sees to it.
    try {
      command->SetImage(item->GetImage());
    } catch (...) {
      TkvSceneEvents::Free(command);
      throw;
    }
    StartCommand(command);
    Record(ActAddImage);
  } catch (const std::exception& e) {
    // The text is taken first, then the command is ended while the row's image still exists, and
    // only then is the row dropped. Dropping the row first would leave the command with an image
    // that is gone.
    const QString message = ExceptionMessage(e);
    EndCommand();
    dropItem();
    throw Exception(message);
  }
}

void Tfr_kv_PlotsMapEdit::ActReplaceImageDataExecute() {
  if (GetReadOnly()) return;
  CheckMap(true, true);
  // Exactly one selected underlay is needed, as it would otherwise be unclear whose picture is to
  // be replaced.
  if (FMapSelection->Images.Items.size() != 1) return;
  T_kv_EteItImage* item = FMapSelection->Images.Items.front();
  QString fileName;
  // The picture is loaded into the existing row, so a cancelled dialog needs no cleanup and its
  // result is not looked at.
  if (OnSelectImageFile) OnSelectImageFile(item->GetImage(), fileName);
}

void Tfr_kv_PlotsMapEdit::ActScaleImageExecute() {
  if (GetReadOnly() || !CheckMap(false, false)) return;
  T_kv_PlotsLayer* floor = GetActiveLayer();
  TkvGraphicObject* pictures = floor->GetPicturesGroup();
  // The command would have nothing to work on, so the user is told and no command starts.
  if (pictures->GetChildCount() == 0) {
    InformationMessageBox(KvApplicationTitle(), QStringLiteral("Чертёж не содержит изображений."));
    return;
  }
  if (TPlotsMapSettings* settings = GetMap()->GetPlotsSettings()) settings->SetShowImages(true);
  auto* command = new T_kv_ScaleImage();
  command->SetParentGraphic(pictures);
  StartCommand(command);
  Record(ActScaleImage);
}

void Tfr_kv_PlotsMapEdit::ActDeleteImageExecute() {
  if (GetReadOnly() || !GetMap()) return;
  // Hidden images are shown again before the deletion, as in the other underlay actions.
  if (TPlotsMapSettings* settings = GetMap()->GetPlotsSettings()) settings->SetShowImages(true);
  Record(ActDeleteImage);
  DeleteObjects(nullptr);
}

// Common start for moving and rotating underlays. TCommand has to offer the parent, pick root,
// object list, step and history calls used below, as TkvCommandMoveObjects and
// TkvCommandRotateObjects do.
template <class TCommand>
void Tfr_kv_PlotsMapEdit::StartImageTransform(QAction* action) {
  if (GetReadOnly() || !CheckMap(false, false)) return;
  if (TPlotsMapSettings* settings = GetMap()->GetPlotsSettings()) settings->SetShowImages(true);
  T_kv_PlotsLayer* floor = GetActiveLayer();
  auto* command = new TCommand();
  // The command still belongs to this function while it is being prepared, so an exception frees
  // it here. StartCommand stays outside the block because it frees the command itself; inside, it
  // would be freed twice.
  try {
    command->SetParentGraphic(floor->GetUnderlayGroup());
    // Limits picking to the active floor's underlays, so plots above a picture are not caught.
    command->SetPickRoot(floor->GetUnderlayGroup());
    std::vector<TkvGraphicObject*> objects;
    if (GetScene()->GetSelection()) GetScene()->GetSelection()->CollectWithOption(objects, 0);
    command->PickList(objects);
    // Underlays that are already selected are used directly and the command moves on to step 1.
    // With nothing picked it stays at its first step.
    if (command->GetObjectCount() > 0) command->SetStep(1);
    command->SetHistory(GetMapHistory());
  } catch (...) {
    TkvSceneEvents::Free(command);
    throw;
  }
  StartCommand(command);
  Record(action);
}

void Tfr_kv_PlotsMapEdit::ActMoveImageExecute() { StartImageTransform<TkvCommandMoveObjects>(ActMoveImage); }

void Tfr_kv_PlotsMapEdit::ActRotateImageExecute() { StartImageTransform<TkvCommandRotateObjects>(ActRotateImage); }

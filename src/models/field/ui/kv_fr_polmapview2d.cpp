#include "models/field/ui/kv_fr_polmapview2d.h"

#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "core/kv_history.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_table.h"
#include "graphics/engine/gui/kv_scenecommands.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/db/kv_dbgraphic.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/gui/kv_fr_graphicproperties.h"
#include "graphics/objects/gui/kv_fr_mapprintsettings.h"
#include "graphics/objects/gui/kv_transformcommands.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "models/field/ui/kv_fr_polimages.h"
#include "models/field/ui/kv_fr_pollayers.h"
#include "models/field/ui/kv_fr_polmapsettings.h"
#include "models/field/ui/kv_fr_polobjedit.h"
#include "models/field/ui/kv_fr_polobjembrasure.h"
#include "models/field/ui/kv_fr_polobjfire.h"
#include "models/field/ui/kv_fr_polobjplot.h"
#include "models/field/ui/kv_fr_polobjsensor.h"
#include "models/field/ui/kv_fr_polobjvent.h"
#include "models/field/ui/kv_fr_poltables.h"
#include "models/field/ui/kv_polcreators.h"
#include "models/field/ui/kv_polfireplanecommand.h"
#include "models/field/ui/kv_polmapcommands.h"
#include "models/field/ui/kv_polmapexport.h"
#include "models/field/ui/kv_polobject3dedit.h"
#include "models/field/ui/kv_polscalecommands.h"
#include "models/field/ui/kv_polsceneselector.h"
#include "models/field/ui/kv_polsensorcommands.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_filedialog.h"
#include "ui/kv_overflowlayout.h"
#include "ui/kv_wraptabwidget.h"
#include "ui/kv_fr_objecteditpdf.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_toolbuttons.h"
#include "ui/kv_uiscale.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

const char* const KvPolMapViewNo3DModelling = "Объект '%1' не поддерживает 3D моделирование!";

namespace {

const QString kCatDrawing = QStringLiteral("Черчение");
const QString kCatUnderlay = QStringLiteral("Подложка");
const QString kCatView = QStringLiteral("Вид");
const QString kCatEdit = QStringLiteral("Редактирование");
const QString kCatUtils = QStringLiteral("Утилиты");

// A point object is shown in a box this far round it on each side.
constexpr double kPointMargin = 4 * 0.15;

// The graphic of a field-model row, or null.
TkvGraphicObject* GraphicOf(TkvDBItem* item) {
  auto* row = dynamic_cast<TkvDBGItem*>(item);
  return row ? row->GetGraphic() : nullptr;
}

}  // namespace

Tfr_kv_PolMapView2D::Tfr_kv_PolMapView2D(QWidget* parent) : Tfr_kv_MapView(parent) {
  setObjectName(QStringLiteral("fr_kv_PolMapView2D"));
  CreatePolActions();
  BuildLayout();
  BuildToolBars();

  T_kv_ClassFactory* editors = ObjectEditors();
  editors->RegisterClass(&TFr_kv_PolEmbrasureEdit::staticMetaObject, QStringLiteral("TkvPolEmbrasure"));
  editors->RegisterClass(&TFr_kv_PolVolumeEdit::staticMetaObject, QStringLiteral("TkvPolRoom"));
  editors->RegisterClass(&TFr_kv_PolVolumeEdit::staticMetaObject, QStringLiteral("TkvPolRemovedVolume"));
  editors->RegisterClass(&TFr_kv_PolPlotEdit::staticMetaObject, QStringLiteral("TkvPolPlot"));
  editors->RegisterClass(&TFr_kv_PolVentilationEdit::staticMetaObject, QStringLiteral("TkvPolVentilation"));
  editors->RegisterClass(&TFr_kv_PolSensorEdit::staticMetaObject, QStringLiteral("TkvPolSensor"));
  editors->RegisterClass(&TFr_kv_PolImageEdit::staticMetaObject, QStringLiteral("TkvPolImage"));
  editors->RegisterClass(&TFr_kv_PolFirePlaneEdit::staticMetaObject, QStringLiteral("TkvPolFirePlane"));
  editors->RegisterClass(&TFr_kv_PolWallEdit::staticMetaObject, QStringLiteral("TkvPolWall"));

  for (TFr_kv_DataBaseTableView* view : ObjectViews()) {
    // a double click shows the object in the plan instead of opening its editor
    T_kv_DataBaseGrid* grid = view->GetGrid();
    grid->OnItemDblClick = nullptr;
    grid->OnDBItemDblClick = [this](T_kv_DataBaseGrid*, TkvDBItem* item) {
      TkvGraphicObject* graphic = GraphicOf(item);
      if (graphic && graphic->GetPointCount() > 0) RunShowingErrors([this, item] { LocateObject(item, false); });
    };
  }

  FPolSelector = new TkvPolSceneSelector(GetScene());
  GetScene()->SetCulling(true);

  OnAskSaveFileName = [this] {
    return KvAskSaveFileName(this, {QStringLiteral("Файл PDF (*.pdf)"), QStringLiteral("Изображение JPEG  (*.jpg)")},
                             QStringLiteral("SaveMapDialog"));
  };
  OnSelectImageFile = [](TkvImage* image, QString& fileName, const std::function<void(const QString&)>& loader) {
    return OpenImageFileEx(image, true, fileName, QString(), loader);
  };
  OnEditPDFSettings = [](TkvPDFSceneSettings* settings) {
    return ShowPDFExportSettings(QStringLiteral("Параметры сохранения в PDF"), settings);
  };
  OnEditImageSettings = [](TkvSchemePrinter* printer) { return EditMapPrintSettings(QString(), printer); };
  OnEditObject3D = [](TkvPolDBGItem* item, TkvPolFreeVolume* volume) { EditObject3D(item, volume); };

  Pages->setCurrentWidget(TabObjects);
  ToolTabs->setCurrentWidget(TabDrawing);
  TabsObjects->setCurrentIndex(0);
  ShowProperties();
  FConstructed = true;
  UpdateActions();
}

Tfr_kv_PolMapView2D::~Tfr_kv_PolMapView2D() {
  // the base's unbinding would no longer reach this class's tables and lists
  EndCommand();
  SetMap(nullptr);
  FConstructed = false;
  if (GetScene()->GetSelector() == FPolSelector) GetScene()->SetSelector(nullptr);
  delete FPolSelector;
}

// --- layout

QAction* Tfr_kv_PolMapView2D::MakeAction(const char* name, const QString& category, const QString& caption,
                                         const QString& hint, const std::function<void()>& handler) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setProperty("category", category);
  action->setToolTip(hint.isEmpty() ? caption : hint);
  action->setStatusTip(hint);
  addAction(action);
  connect(action, &QAction::triggered, this, [handler] { RunShowingErrors(handler); });
  FOwnActions.push_back(action);
  return action;
}

void Tfr_kv_PolMapView2D::CreatePolActions() {
  // the caption is also the hint
  const QString same;
  ActAddRoom = MakeAction("ActAddRoom", kCatDrawing, QStringLiteral("Помещение произвольной формы"),
                          QStringLiteral("Добавить помещение произвольной формы"),
                          [this] { StartAdd<TkvPolCommandAddPolyLineObject, TkvPolRoomCreator>(ActAddRoom, -1); });
  ActAddRoomRect = MakeAction("ActAddRoomRect", kCatDrawing, QStringLiteral("Прямоугольное помещение"),
                              QStringLiteral("Добавить прямоугольное помещение"),
                              [this] { StartAdd<TkvPolCommandAddRectObject, TkvPolRoomCreator>(ActAddRoomRect, -1); });
  ActAddEmbrasureRect =
      MakeAction("ActAddEmbrasureRect", kCatDrawing, QStringLiteral("Прямоугольный проём"),
                 QStringLiteral("Добавить проём прямоугольной формы"),
                 [this] { StartAdd<TkvPolCommandAddRectObject, TkvPolEmbrasureCreator>(ActAddEmbrasureRect, -1); });
  ActAddEmbrasurePolyLine = MakeAction(
      "ActAddEmbrasurePolyLine", kCatDrawing, QStringLiteral("Проём произвольной формы"),
      QStringLiteral("Добавить проём произвольной формы"),
      [this] { StartAdd<TkvPolCommandAddPolyLineObject, TkvPolEmbrasureCreator>(ActAddEmbrasurePolyLine, -1); });
  ActAddEmbrasureWithLengthAndWidth =
      MakeAction("ActAddEmbrasureWithLengthAndWidth", kCatDrawing, QStringLiteral("Проём по длине и ширине"),
                 QStringLiteral("Добавить проём по длине и ширине"), [this] {
                   StartAdd<TkvPolCommandAddObjectWithLengthAndWidth, TkvPolEmbrasureCreator>(
                       ActAddEmbrasureWithLengthAndWidth, -1);
                 });
  ActAddRemovedVolume = MakeAction(
      "ActAddRemovedVolume", kCatDrawing, QStringLiteral("Удалённый объём произвольной формы"),
      QStringLiteral("Добавить удалённый объём произвольной формы"),
      [this] { StartAdd<TkvPolCommandAddPolyLineObject, TkvPolRemovedVolumeCreator>(ActAddRemovedVolume, -1); });
  ActAddRemovedVolumeRect = MakeAction(
      "ActAddRemovedVolumeRect", kCatDrawing, QStringLiteral("Удалённый объём прямоугольной формы"),
      QStringLiteral("Добавить удалённый объём прямоугольной формы"),
      [this] { StartAdd<TkvPolCommandAddRectObject, TkvPolRemovedVolumeCreator>(ActAddRemovedVolumeRect, -1); });
  ActAddPlotPolyline =
      MakeAction("ActAddPlotPolyline", kCatDrawing, QStringLiteral("Участок замера произвольной формы"),
                 QStringLiteral("Добавить участок замера произвольной формы"),
                 [this] { StartAdd<TkvPolCommandAddPolyLineObject, TkvPolPlotCreator>(ActAddPlotPolyline, -1); });
  ActAddPlotRect = MakeAction("ActAddPlotRect", kCatDrawing, QStringLiteral("Участок замера прямоугольной формы"),
                              QStringLiteral("Добавить участок замера прямоугольной формы"),
                              [this] { StartAdd<TkvPolCommandAddRectObject, TkvPolPlotCreator>(ActAddPlotRect, -1); });
  ActAddHorizontalVentilation = MakeAction(
      "ActAddHorizontalVentilation", kCatDrawing, QStringLiteral("Горизонтальная вентиляция произвольной формы"),
      QStringLiteral("Добавить горизонтальную вентиляцию произвольной формы"), [this] {
        StartAdd<TkvPolCommandAddPolyLineObject, TkvPolVentilationCreator>(ActAddHorizontalVentilation, 0);
      });
  ActAddHorisontalVentilationRect = MakeAction(
      "ActAddHorisontalVentilationRect", kCatDrawing, QStringLiteral("Горизонтальная вентиляция прямоугольной формы"),
      QStringLiteral("Добавить горизонтальную вентиляцию прямоугольной формы"), [this] {
        StartAdd<TkvPolCommandAddRectObject, TkvPolVentilationCreator>(ActAddHorisontalVentilationRect, 0);
      });
  ActAddVerticalVentilation = MakeAction(
      "ActAddVerticalVentilation", kCatDrawing, QStringLiteral("Добавить вертикальную вентиляцию"), same,
      [this] { StartAdd<TkvPolCommandAddPolyLineObject, TkvPolVentilationCreator>(ActAddVerticalVentilation, 1); });
  ActAddWallHorisontal = MakeAction(
      "ActAddWallHorisontal", kCatDrawing, QStringLiteral("Добавить горизонтальную преграду произвольной формы"), same,
      [this] { StartAdd<TkvPolCommandAddPolyLineObject, TkvPolWallCreator>(ActAddWallHorisontal, 0); });
  ActAddWallHorisontalRect = MakeAction(
      "ActAddWallHorisontalRect", kCatDrawing, QStringLiteral("Добавить горизонтальную преграду прямоугольной формы"),
      same, [this] { StartAdd<TkvPolCommandAddRectObject, TkvPolWallCreator>(ActAddWallHorisontalRect, 0); });
  ActAddWallVertical =
      MakeAction("ActAddWallVertical", kCatDrawing, QStringLiteral("Добавить вертикальную преграду"), same,
                 [this] { StartAdd<TkvPolCommandAddPolyLineObject, TkvPolWallCreator>(ActAddWallVertical, 1); });
  ActAddFirePlane = MakeAction("ActAddFirePlane", kCatDrawing, QStringLiteral("Плоскость пожара произвольной формы"),
                               QStringLiteral("Добавить плоскость пожара произвольной формы"),
                               [this] { AddFirePlane(ActAddFirePlane, false); });
  ActAddFirePlaneRect = MakeAction("ActAddFirePlaneRect", kCatDrawing,
                                   QStringLiteral("Плоскость пожара прямоугольной формы"),
                                   QStringLiteral("Добавить плоскость пожара прямоугольной формы"),
                                   [this] { AddFirePlane(ActAddFirePlaneRect, true); });
  ActAddHeatSensor = MakeAction("ActAddHeatSensor", kCatDrawing, QStringLiteral("Тепловой извещатель"),
                                QStringLiteral("Добавить тепловой извещатель"),
                                [this] { AddSensor(ActAddHeatSensor, true); });
  ActAddSmokeSensor = MakeAction("ActAddSmokeSensor", kCatDrawing, QStringLiteral("Дымовой извещатель"),
                                 QStringLiteral("Добавить дымовой извещатель"),
                                 [this] { AddSensor(ActAddSmokeSensor, false); });
  ActSaveMap = MakeAction("ActSaveMap", kCatDrawing, QStringLiteral("Сохранить чертёж"), same,
                          [this] { ActSaveMapExecute(); });
  ActAddImage = MakeAction("ActAddImage", kCatUnderlay, QStringLiteral("Добавить подложку"), same,
                           [this] { ActAddImageExecute(); });
  ActScaleImage = MakeAction("ActScaleImage", kCatUnderlay, QStringLiteral("Масштабировать подложку"), same,
                             [this] { ActScaleImageExecute(); });
  ActReplaceImageData = MakeAction("ActReplaceImageData", kCatUnderlay, QStringLiteral("Перезагрузить подложку"), same,
                                   [this] { ActReplaceImageDataExecute(); });
  ActMapSettings = MakeAction("ActMapSettings", kCatView, QStringLiteral("Настройки чертежа"), same,
                              [this] { ActMapSettingsExecute(); });
  ActScaleElements = MakeAction("ActScaleElements", kCatView, QStringLiteral("Масштабировать визуальные элементы"),
                                same, [this] { ActScaleElementsExecute(); });
  ActScaleHatching = MakeAction("ActScaleHatching", kCatView, QStringLiteral("Масштабировать штриховку"), same,
                                [this] { ScaleElement(ActScaleHatching, TkvPolCommandScaleElement::smHatching); });
  ActScaleFirePoint = MakeAction("ActScaleFirePoint", kCatView, QStringLiteral("Масштабировать точку пожара"), same,
                                 [this] { ScaleElement(ActScaleFirePoint, TkvPolCommandScaleElement::smFirePoint); });
  ActScaleVentilation =
      MakeAction("ActScaleVentilation", kCatView, QStringLiteral("Масштабировать знак вентиляции"), same,
                 [this] { ScaleElement(ActScaleVentilation, TkvPolCommandScaleElement::smVentilation); });
  ActSetZeroPoint = MakeAction("ActSetZeroPoint", kCatEdit, QStringLiteral("Точка привязки"),
                               QStringLiteral("Установить точку привязки"), [this] { ActSetZeroPointExecute(); });
  ActScaleLayer = MakeAction("ActScaleLayer", kCatEdit, QStringLiteral("Масштабировать объекты текущего этажа"), same,
                             [this] { ScaleObjects(ActScaleLayer, true); });
  ActScaleMap = MakeAction("ActScaleMap", kCatEdit, QStringLiteral("Масштабировать объекты всего чертежа"), same,
                           [this] { ScaleObjects(ActScaleMap, false); });
  ActEditObject3D = MakeAction("ActEditObject3D", kCatEdit, QStringLiteral("Редактировать 3D модель объекта"), same,
                               [this] { ActEditObject3DExecute(); });
  ActRebuildLinks = MakeAction("ActRebuildLinks", kCatUtils, QStringLiteral("Перестроить связи объектов"), same,
                               [this] { ActRebuildLinksExecute(); });
  ActRebuild3DModel = MakeAction("ActRebuild3DModel", kCatUtils, QStringLiteral("Перестроить 3D модель"), same,
                                 [this] { ActRebuild3DModelExecute(); });

  // copy, cut and paste keep their captions and shortcuts and run this frame's handlers
  for (QAction* action : {ActCopy, ActCut, ActPaste}) disconnect(action, &QAction::triggered, nullptr, nullptr);
  connect(ActCopy, &QAction::triggered, this, [this] { RunShowingErrors([this] { CopySelection(false); }); });
  connect(ActCut, &QAction::triggered, this, [this] { RunShowingErrors([this] { CopySelection(true); }); });
  connect(ActPaste, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActPasteExecute(); }); });
}

void Tfr_kv_PolMapView2D::BuildLayout() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  // the tool pages take the place of the base's tool bar
  ToolBarPanel->hide();
  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("TopPanel"));
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  ToolTabs = new QTabWidget(top);
  ToolTabs->setObjectName(QStringLiteral("ToolTabs"));
  const auto makePage = [this](const char* name, const QString& caption, QWidget*& panel, const char* panelName) {
    auto* page = new QWidget(ToolTabs);
    page->setObjectName(QString::fromLatin1(name));
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    // one row: what a narrow window cannot show is offered by the row's "»" menu, so the
    // plan below keeps its height
    panel = new QWidget(page);
    panel->setObjectName(QString::fromLatin1(panelName));
    auto* row = new TkvOverflowLayout(panel, 2);
    row->setContentsMargins(0, 0, 0, 0);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pageLayout->addWidget(panel, 1, Qt::AlignTop);
    ToolTabs->addTab(page, caption);
    return page;
  };
  TabDrawing = makePage("TabDrawing", QStringLiteral("Черчение"), DrawingToolBar, "DrawingToolBar");
  TabImages = makePage("TabImages", QStringLiteral("Подложка"), ImagesToolBar, "ImagesToolBar");
  topLayout->addWidget(ToolTabs, 1);
  Layers = new TFr_kv_PolLayersComboBox(top);
  Layers->setObjectName(QStringLiteral("Layers"));
  // the caption "Этажи:" needs no more than its text: the room goes to the floor's name
  Layers->SetTitleWidth(Layers->fontMetrics().horizontalAdvance(Layers->GetTitle()) + KvScaled(8, Layers));
  Layers->setMinimumWidth(KvScaled(280, Layers));
  topLayout->addWidget(Layers, 0, Qt::AlignTop);
  column->insertWidget(0, top);

  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  TabObjects = new QWidget(Pages);
  TabObjects->setObjectName(QStringLiteral("TabObjects"));
  auto* objectsLayout = new QVBoxLayout(TabObjects);
  objectsLayout->setContentsMargins(0, 0, 0, 0);
  // the side tabs take more columns in a short window rather than cut a caption
  TabsObjects = new TkvWrapTabWidget(TabObjects);
  TabsObjects->setObjectName(QStringLiteral("TabsObjects"));
  objectsLayout->addWidget(TabsObjects);
  Rooms = new TFr_kv_PolRoomsTableView(TabsObjects);
  Embrasures = new TFr_kv_PolEmbrasuresTableView(TabsObjects);
  Walls = new TFr_kv_PolWallsTableView(TabsObjects);
  RemovedVolumes = new TFr_kv_PolRemovedVolumesTableView(TabsObjects);
  Plots = new TFr_kv_PolPlotsTableView(TabsObjects);
  Ventilations = new TFr_kv_PolVentilationTableView(TabsObjects);
  Sensors = new TFr_kv_PolSensorTableView(TabsObjects);
  Images = new TFr_kv_PolImagesTableView(TabsObjects);
  const char* const names[] = {"Rooms", "Embrasures", "Walls", "RemovedVolumes",
                               "Plots", "Ventilations", "Sensors", "Images"};
  const QString captions[] = {QStringLiteral("Помещения"),      QStringLiteral("Проёмы"),
                              QStringLiteral("Преграды"),       QStringLiteral("Удал. объёмы"),
                              QStringLiteral("Участки замера"), QStringLiteral("Вентиляция"),
                              QStringLiteral("Извещатели"),     QStringLiteral("Подложки")};
  int index = 0;
  for (TFr_kv_DataBaseTableView* view : ObjectViews()) {
    view->setObjectName(QString::fromLatin1(names[index]));
    TabsObjects->addTab(view, captions[index]);
    ++index;
  }
  Pages->addTab(TabObjects, QStringLiteral("Объекты"));
  TabProperties = new QWidget(Pages);
  TabProperties->setObjectName(QStringLiteral("TabProperties"));
  auto* propertiesLayout = new QVBoxLayout(TabProperties);
  propertiesLayout->setContentsMargins(0, 0, 0, 0);
  Pages->addTab(TabProperties, QStringLiteral("Свойства"));
  Pages->setTabVisible(Pages->indexOf(TabProperties), false);

  // the lists left of the scene, the scene's panel moved out of the base's row
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("Splitter"));
  splitter->setChildrenCollapsible(false);
  for (int i = 0; i < column->count(); ++i)
    if (column->itemAt(i)->layout()) column->setStretch(i, 0);
  splitter->addWidget(Pages);
  splitter->addWidget(GraphicWndPanel);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 700});
  column->addWidget(splitter, 1);

  connect(ToolTabs, &QTabWidget::currentChanged, this,
          [this](int index) { RunShowingErrors([this, index] { ToolTabChanged(index); }); });
}

QToolButton* Tfr_kv_PolMapView2D::AddButton(QWidget* panel, QAction* action, QMenu* menu) {
  QToolButton* button = KvNewToolButton(panel, action, menu);
  panel->layout()->addWidget(button);
  return button;
}

void Tfr_kv_PolMapView2D::AddSeparator(QWidget* panel) { panel->layout()->addWidget(KvNewToolSeparator(panel)); }

void Tfr_kv_PolMapView2D::BuildToolBars() {
  QWidget* bar = DrawingToolBar;
  AddButton(bar, ActAddRoomRect, KvMakeActionMenu(this, {ActAddRoomRect, ActAddRoom}));
  AddButton(bar, ActAddEmbrasureRect,
            KvMakeActionMenu(this, {ActAddEmbrasureRect, ActAddEmbrasurePolyLine, ActAddEmbrasureWithLengthAndWidth}));
  AddButton(bar, ActAddWallHorisontal,
            KvMakeActionMenu(this, {ActAddWallHorisontal, ActAddWallHorisontalRect, nullptr, ActAddWallVertical}));
  AddButton(bar, ActAddRemovedVolume, KvMakeActionMenu(this, {ActAddRemovedVolume, ActAddRemovedVolumeRect}));
  AddButton(bar, ActAddPlotRect, KvMakeActionMenu(this, {ActAddPlotRect, ActAddPlotPolyline}));
  AddButton(bar, ActAddHorizontalVentilation,
            KvMakeActionMenu(this, {ActAddHorizontalVentilation, ActAddHorisontalVentilationRect, nullptr,
                            ActAddVerticalVentilation}));
  BtnAddFirePlane = AddButton(bar, ActAddFirePlaneRect, KvMakeActionMenu(this, {ActAddFirePlane, ActAddFirePlaneRect}));
  BtnAddFirePlane->setObjectName(QStringLiteral("BtnAddFirePlane"));
  AddButton(bar, ActAddHeatSensor, nullptr);
  AddButton(bar, ActAddSmokeSensor, nullptr);
  AddSeparator(bar);
  AddButton(bar, ActMoveObjects, nullptr);
  AddButton(bar, ActRotateObjects, KvMakeActionMenu(this, {ActRotateObjects, ActRotateByPresetAngle}));
  AddButton(bar, ActDeleteSelectedObjects, nullptr);
  AddSeparator(bar);
  AddButton(bar, ActCopy, nullptr);
  AddButton(bar, ActCut, nullptr);
  AddButton(bar, ActPaste, nullptr);
  AddSeparator(bar);
  QMenu* zeroMenu = KvMakeActionMenu(this, {ActSetZeroPoint, nullptr, ActScaleLayer, ActScaleMap, nullptr});
  QMenu* problems = zeroMenu->addMenu(QStringLiteral("Поиск и устранение проблем"));
  problems->setObjectName(QStringLiteral("MenuProblems"));
  problems->addAction(ActRebuildLinks);
  problems->addAction(ActRebuild3DModel);
  AddButton(bar, ActSetZeroPoint, zeroMenu);
  AddButton(bar, ActMeasereDistance, nullptr);
  AddSeparator(bar);
  AddButton(bar, ActSaveMap, nullptr);
  AddSeparator(bar);
  AddButton(bar, ActMapSettings,
            KvMakeActionMenu(this, {ActMapSettings, nullptr, ActScaleElements, ActScaleHatching, ActScaleFirePoint,
                            ActScaleVentilation}));
  AddButton(bar, ActEditObject3D, nullptr);

  bar = ImagesToolBar;
  // the same actions on a second page: the buttons get their own names there
  const auto imagesButton = [this, bar](QAction* action, QMenu* menu, const char* name) {
    QToolButton* button = AddButton(bar, action, menu);
    button->setObjectName(QString::fromLatin1(name));
  };
  imagesButton(ActAddImage, KvMakeActionMenu(this, {ActAddImage, ActReplaceImageData}), "BtnImgAddImage");
  imagesButton(ActAddObjectFromCatalog, nullptr, "BtnImgAddObjectFromCatalog");
  imagesButton(ActScaleImage, KvMakeActionMenu(this, {ActScaleImage, ActScaleLayer, ActScaleMap}), "BtnImgScaleImage");
  imagesButton(ActMoveObjects, nullptr, "BtnImgMoveObjects");
  imagesButton(ActRotateObjects, nullptr, "BtnImgRotateObjects");
  imagesButton(ActDeleteSelectedObjects, nullptr, "BtnImgDeleteSelectedObjects");
  AddSeparator(bar);
  imagesButton(ActSetZeroPoint, nullptr, "BtnImgSetZeroPoint");
  AddSeparator(bar);
  imagesButton(ActCopy, nullptr, "BtnImgCopy");
  imagesButton(ActCut, nullptr, "BtnImgCut");
  imagesButton(ActPaste, nullptr, "BtnImgPaste");
}

std::vector<TFr_kv_DataBaseTableView*> Tfr_kv_PolMapView2D::ObjectViews() const {
  return {Rooms, Embrasures, Walls, RemovedVolumes, Plots, Ventilations, Sensors, Images};
}

// --- the drawing

TkvPolMap* Tfr_kv_PolMapView2D::GetPolMap() const { return dynamic_cast<TkvPolMap*>(GetMap()); }

bool Tfr_kv_PolMapView2D::Editable() const { return GetMap() && !GetReadOnly(); }

bool Tfr_kv_PolMapView2D::UnderlayPageActive() const { return ToolTabs && ToolTabs->currentWidget() == TabImages; }

void Tfr_kv_PolMapView2D::BindTables(TkvPolMap* map) {
  // the rows record into the frame's history while bound, never into a history gone
  // the floors too: a floor deleted from the chooser comes back by an undo
  const auto recorded = [](TkvPolMap* drawing) {
    std::vector<TkvPolMapTable*> tables = drawing->GetObjectTables();
    if (drawing->GetFloors()) tables.push_back(drawing->GetFloors());
    return tables;
  };
  if (TkvPolMap* old = FHistoryMap.Get())
    for (TkvPolMapTable* table : recorded(old)) table->SetHistory(nullptr);
  FHistoryMap = map;
  if (map)
    for (TkvPolMapTable* table : recorded(map)) table->SetHistory(GetMapHistory());
  Layers->SetTable(map ? map->GetFloors() : nullptr);
  Rooms->SetTable(map ? map->GetRooms() : nullptr);
  Embrasures->SetTable(map ? map->GetOpenings() : nullptr);
  Plots->SetTable(map ? map->GetPlots() : nullptr);
  Images->SetTable(map ? map->GetImages() : nullptr);
  Sensors->SetTable(map ? map->GetSensors() : nullptr);
  Walls->SetTable(map ? map->GetWalls() : nullptr);
  Ventilations->SetTable(map ? map->GetVentilation() : nullptr);
  RemovedVolumes->SetTable(map ? map->GetRemovedVolumes() : nullptr);
}

void Tfr_kv_PolMapView2D::DoMapChanged() {
  Tfr_kv_MapView::DoMapChanged();
  TkvMap* bound = GetMap();
  TkvPolMap* map = dynamic_cast<TkvPolMap*>(bound);
  BindTables(map);
  FPolSelector->SetDrawing(map);
  if (map) map->SetShowMode(UnderlayPageActive() ? 1 : 0);
  if (FPropertiesShown) ShowProperties();
  if (bound && !map) throw Exception(QStringLiteral("Invalid class typecast"));
}

void Tfr_kv_PolMapView2D::DoReadOnlyChanged() {
  Tfr_kv_MapView::DoReadOnlyChanged();
  Layers->SetReadOnly(GetReadOnly());
  for (TFr_kv_DataBaseTableView* view : ObjectViews()) view->SetReadOnly(GetReadOnly());
}

bool Tfr_kv_PolMapView2D::CommonLayerHolds(TkvGraphicObject* object) const {
  TkvPolMap* map = GetPolMap();
  TkvGraphicObject* common = map ? map->GetCommonLayer() : nullptr;
  if (!common) return false;
  for (TkvGraphicObject* up = object; up; up = up->GetParent())
    if (up == common) return true;
  return false;
}

void Tfr_kv_PolMapView2D::DoCanSelectObject(TkvScene* scene, TkvGraphicObject* object, bool& allow) {
  Tfr_kv_MapView::DoCanSelectObject(scene, object, allow);
  if (!allow || !object || !GetPolMap()) return;
  allow = CommonLayerHolds(object) == UnderlayPageActive();
}

void Tfr_kv_PolMapView2D::DoCommandStarted() {
  Tfr_kv_MapView::DoCommandStarted();
  TkvPolMap* map = GetPolMap();
  if (auto* command = dynamic_cast<TkvPolMapCommand*>(GetGraphicCommand())) command->SetDrawing(map);
  if (auto* create = dynamic_cast<TkvCustomCmdCreateObject*>(GetSceneCommand());
      create && create->ConstraintModeZ != 2) {
    create->ConstraintModeZ = 2;
    create->ConstraintPoint.Z = map ? map->GetCurrentLevel() : 0.0;
  }
}

TkvGraphicObject* Tfr_kv_PolMapView2D::GetTargetParent() const {
  TkvPolMap* map = GetPolMap();
  return map ? map->GetUserLayer() : nullptr;
}

bool Tfr_kv_PolMapView2D::EditObject(TkvGraphicObject* object, bool readOnly) {
  IkvDBGraphic* bound = KvDBGraphicOf(object);
  auto* plane = bound ? dynamic_cast<TkvPolFirePlane*>(bound->GetDBItem()) : nullptr;
  if (!plane || readOnly || GetReadOnly()) return Tfr_kv_MapView::EditObject(object, readOnly);
  return KvPolEditFirePlaneAsOneStep(GetPolMap(), plane, [&] { return Tfr_kv_MapView::EditObject(object, readOnly); });
}

TkvGraphicObject* Tfr_kv_PolMapView2D::GetSelectionRoot() const {
  TkvPolMap* map = GetPolMap();
  if (map && UnderlayPageActive()) return map->GetCommonLayer();
  return Tfr_kv_MapView::GetSelectionRoot();
}

void Tfr_kv_PolMapView2D::ShowProperties() {
  FPropertiesShown = true;
  ShowPropertiesPanel();
  TFr_kv_GraphicProperties* panel = GetPropertiesPanel();
  if (!panel) return;
  if (panel->parentWidget() != TabProperties) TabProperties->layout()->addWidget(panel);
  panel->SetMap(GetMap());
  Pages->setTabVisible(Pages->indexOf(TabProperties), true);
}

void Tfr_kv_PolMapView2D::HideProperties() {
  FPropertiesShown = false;
  HidePropertiesPanel();
  Pages->setTabVisible(Pages->indexOf(TabProperties), false);
}

void Tfr_kv_PolMapView2D::ToolTabChanged(int index) {
  QWidget* page = ToolTabs->widget(index);
  const bool images = page == TabImages;
  TkvSceneSelection* selection = GetScene()->GetSelection();
  // what was picked under one page may not be picked under the other
  if ((FToolPage == 1 || images) && selection) selection->Clear();
  FToolPage = images ? 1 : 0;
  if (TkvPolMap* map = GetPolMap()) map->SetShowMode(images ? 1 : 0);
  UpdateActions();
}

// --- enabling

void Tfr_kv_PolMapView2D::UpdateActions() {
  Tfr_kv_MapView::UpdateActions();
  if (!FConstructed) return;  // the base asks before this class's actions exist
  TkvPolMap* map = GetPolMap();
  const bool bound = GetMap() != nullptr;
  const bool editable = bound && !GetReadOnly();
  TkvSceneSelection* selection = GetScene()->GetSelection();
  const int selected = selection ? selection->GetCount() : 0;
  // service objects (size labels and the like) never count, whatever options they carry
  const auto carries = [selection](int option) {
    for (int i = 0; selection && i < selection->GetCount(); ++i) {
      TkvGraphicObject* object = selection->GetItem(i);
      if (!object->HasOption(goService) && object->HasOption(option)) return true;
    }
    return false;
  };
  ActMoveObjects->setEnabled(editable && carries(goMovable));
  ActRotateObjects->setEnabled(editable && carries(goRotatable));
  ActDeleteSelectedObjects->setEnabled(editable && carries(goDeletable));
  for (QAction* action :
       {ActAddRoom, ActAddRoomRect, ActAddEmbrasureRect, ActAddEmbrasurePolyLine, ActAddEmbrasureWithLengthAndWidth,
        ActAddRemovedVolume, ActAddRemovedVolumeRect, ActAddPlotPolyline, ActAddPlotRect, ActAddHorizontalVentilation,
        ActAddHorisontalVentilationRect, ActAddVerticalVentilation, ActAddWallHorisontal, ActAddWallHorisontalRect,
        ActAddWallVertical, ActAddFirePlane, ActAddFirePlaneRect, ActAddHeatSensor, ActAddSmokeSensor,
        ActSetZeroPoint, ActScaleLayer, ActScaleMap, ActRebuildLinks, ActAddObjectFromCatalog, ActRebuild3DModel,
        ActAddImage})
    action->setEnabled(editable);
  ActScaleImage->setEnabled(editable && map && map->GetImages() && map->GetImages()->GetCount() > 0);
  for (QAction* action : {ActMapSettings, ActScaleElements, ActScaleHatching, ActScaleFirePoint, ActScaleVentilation})
    action->setEnabled(bound);
  ActCopy->setEnabled(bound && selection && selection->GetObjectCount() > 0);
  ActCut->setEnabled(ActCopy->isEnabled() && !GetReadOnly());
  ActPaste->setEnabled(editable && GetMap()->CanPaste());
  ActEditObject3D->setEnabled(editable && selected == 1);
  ActReplaceImageData->setEnabled(editable && selected == 1 && dynamic_cast<TkvDBImage*>(selection->GetItem(0)));
  ActSaveMap->setEnabled(true);
}

// --- drawing actions

void Tfr_kv_PolMapView2D::StartPolCommand(TkvGraphicCommand* command, QAction* action) {
  try {
    SetGraphicCommand(command);
  } catch (...) {
    TkvSceneEvents::Free(command);
    throw;
  }
  Record(action);
}

template <class TCommand, class TCreator>
void Tfr_kv_PolMapView2D::StartAdd(QAction* action, int vertical) {
  if (!Editable()) return;
  auto* creator = new TCreator();
  if constexpr (requires(TCreator& c) { c.SetVertical(true); }) {
    if (vertical >= 0) creator->SetVertical(vertical == 1);
  }
  TCommand* command = nullptr;
  try {
    command = new TCommand(creator);
  } catch (...) {
    delete creator;
    throw;
  }
  StartPolCommand(command, action);
}

void Tfr_kv_PolMapView2D::AddFirePlane(QAction* action, bool rect) {
  if (!Editable()) return;
  auto* command = new TkvPolAddFirePlaneCommand();
  command->SetRectMode(rect);
  StartPolCommand(command, action);
}

void Tfr_kv_PolMapView2D::AddSensor(QAction* action, bool heat) {
  if (!Editable()) return;
  StartPolCommand(new TkvPolAddSensorCommand(heat), action);
}

void Tfr_kv_PolMapView2D::ActAddImageExecute() {
  TkvPolMap* map = GetPolMap();
  if (!map || GetReadOnly()) return;
  TkvPolImageTable* images = map->GetImages();
  TkvEditHistory* history = GetMapHistory();
  // what the row does before it is placed is no step of its own
  TkvHistoryBlock* block = history && history->IsRecording() ? history->BeginBlock() : nullptr;
  auto* item = dynamic_cast<TkvPolImage*>(images->AddItem());
  TkvWeakRef<TkvGraphicObject> image(item ? item->GetImage() : nullptr);
  const auto dropItem = [&] {
    if (block) history->CancelBlock(block, false);
    block = nullptr;
    for (int i = 0; i < images->GetCount(); ++i)
      if (images->GetItem(i) == item) {
        images->DeleteItemEx(item, TkvTable::dmDecide, true, TkvTable::cmNoAsk);
        return;
      }
  };
  try {
    if (!item) throw Exception(QStringLiteral("Invalid class typecast"));
    QString fileName;
    if (!OnSelectImageFile || !OnSelectImageFile(item->GetImage(), fileName, {})) {
      dropItem();
      return;
    }
    item->SetName(QFileInfo(fileName).completeBaseName());
    TkvDBImage* graphic = item->GetImage();
    graphic->SetParent(map->GetImagesLayer());
    auto* command = new TkvPolAddImageCommand(map);
    try {
      command->SetImage(graphic);
      SetGraphicCommand(command);
    } catch (...) {
      TkvSceneEvents::Free(command);
      throw;
    }
    // the add-image command records the row when it is placed, and nothing when cancelled
    if (block) history->CancelBlock(block, false);
    block = nullptr;
    Record(ActAddImage);
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    EndCommand();
    dropItem();
    throw Exception(message);
  }
}

void Tfr_kv_PolMapView2D::ActScaleImageExecute() {
  TkvPolMap* map = GetPolMap();
  if (!map || GetReadOnly()) return;
  if (!map->GetImages() || map->GetImages()->GetCount() == 0) {
    InformationMessageBox(KvApplicationTitle(), kvsDrawingNoImages);
    return;
  }
  auto* command = new T_kv_ScaleImage();
  StartPolCommand(command, ActScaleImage);
  command->SetParentGraphic(map->GetImagesLayer());
}

void Tfr_kv_PolMapView2D::ActReplaceImageDataExecute() {
  if (!Editable()) return;
  TkvSceneSelection* selection = GetScene()->GetSelection();
  if (!selection || selection->GetCount() != 1) return;
  auto* image = dynamic_cast<TkvDBImage*>(selection->GetItem(0));
  auto* item = image ? dynamic_cast<TkvDBImageItem*>(image->GetDBItem()) : nullptr;
  if (!item) return;
  QString fileName;
  if (OnSelectImageFile)
    OnSelectImageFile(image, fileName, [item](const QString& name) { ReplaceDBImageData(item, name); });
}

void Tfr_kv_PolMapView2D::ActMapSettingsExecute() {
  TkvPolMap* map = GetPolMap();
  if (!map) return;
  Record(ActMapSettings);
  Tf_kv_PolMapSettingsDialog dialog(this);
  dialog.Execute(dynamic_cast<TkvPolMapSettings*>(map->GetSettings()));
}

void Tfr_kv_PolMapView2D::ActScaleElementsExecute() {
  TkvPolMap* map = GetPolMap();
  TkvMapSettings* settings = map ? map->GetSettings() : nullptr;
  if (!settings) return;
  auto* command = new TkvScaleElementCommand();
  command->InitialScale = settings->GetScale();
  command->LiveApply = true;
  TkvWeakRef<TkvGraphicObject> drawing(map);
  command->OnApplyScale = [drawing](TkvScaleElementCommand*, double value) {
    auto* owner = dynamic_cast<TkvMap*>(drawing.Get());
    if (TkvMapSettings* s = owner ? owner->GetSettings() : nullptr) s->SetScale(std::max(value, s->GetMinScale()));
  };
  StartPolCommand(command, ActScaleElements);
}

void Tfr_kv_PolMapView2D::ScaleElement(QAction* action, int mode) {
  TkvPolMap* map = GetPolMap();
  if (!map) return;
  StartPolCommand(new TkvPolCommandScaleElement(map, TkvPolCommandScaleElement::TMode(mode)), action);
}

void Tfr_kv_PolMapView2D::ActSetZeroPointExecute() {
  TkvPolMap* map = GetPolMap();
  if (!map || GetReadOnly()) return;
  auto* command = new TkvPolCommandSetZeroPoint();
  command->SetDrawing(map);
  command->SetParentGraphic(map);
  StartPolCommand(command, ActSetZeroPoint);
}

void Tfr_kv_PolMapView2D::ScaleObjects(QAction* action, bool currentFloorOnly) {
  TkvPolMap* map = GetPolMap();
  if (!map || GetReadOnly()) return;
  auto* command = new TkvPolCommandScaleGraphic();
  command->SetDrawing(map);
  command->SetCurrentFloorOnly(currentFloorOnly);
  command->SetParentGraphic(map);
  StartPolCommand(command, action);
}

void Tfr_kv_PolMapView2D::ActRebuildLinksExecute() {
  TkvPolMap* map = GetPolMap();
  if (!map || GetReadOnly()) return;
  TkvCursorScope wait;
  map->RelinkObjects(true);
}

void Tfr_kv_PolMapView2D::ActRebuild3DModelExecute() {
  TkvPolMap* map = GetPolMap();
  if (!map || GetReadOnly()) return;
  map->Invalidate3D(true);
}

void Tfr_kv_PolMapView2D::ActEditObject3DExecute() {
  if (!Editable()) return;
  TkvSceneSelection* selection = GetScene()->GetSelection();
  if (!selection || selection->GetCount() != 1) return;
  IkvDBGraphic* bound = KvDBGraphicOf(selection->GetItem(0));
  auto* item = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
  if (!item) return;
  if (!item->SupportsModelling3D()) {
    ShowErrorMessage(QString::fromUtf8(KvPolMapViewNo3DModelling).arg(item->GetDisplayName()));
    return;
  }
  TkvWeakRef<TkvGraphicObject> graphic(selection->GetItem(0));
  if (OnRebuild3DRequest) OnRebuild3DRequest();
  // the rebuild may have taken the object
  if (!graphic.Get()) return;
  if (OnEditObject3D) OnEditObject3D(item, FModel ? FModel->GetFreeVolume() : nullptr);
}

void Tfr_kv_PolMapView2D::ActSaveMapExecute() {
  Record(ActSaveMap);
  const QString fileName = OnAskSaveFileName ? OnAskSaveFileName() : QString();
  if (fileName.isEmpty()) return;
  if (QFileInfo(fileName).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0)
    ExportToPdf(fileName);
  else
    ExportToJpeg(fileName);
}

void Tfr_kv_PolMapView2D::ExportToPdf(const QString& fileName) { KvPolExportToPdf(GetPolMap(), fileName, OnEditPDFSettings); }

void Tfr_kv_PolMapView2D::ExportToJpeg(const QString& fileName) {
  KvPolExportToJpeg(GetScene(), fileName, OnEditImageSettings);
}

// --- clipboard

void Tfr_kv_PolMapView2D::CopySelection(bool cut) {
  TkvPolMap* map = GetPolMap();
  TkvSceneSelection* selection = GetScene()->GetSelection();
  if (!map || !selection || selection->GetCount() == 0) return;
  // the objects keep their height above the floor they are pasted on
  const TkvBounds bounds = selection->GetBounds();
  const TPoint3 reference(0, 0, bounds.Min.Z - map->GetCurrentLevel());
  map->CopyToClipboard(cut && !GetReadOnly(), &reference);
  UpdateActions();
}

void Tfr_kv_PolMapView2D::ActPasteExecute() {
  TkvPolMap* map = GetPolMap();
  if (!map || GetReadOnly()) return;
  if (TkvSceneSelection* selection = GetScene()->GetSelection()) selection->Clear();
  std::vector<TkvGraphicObject*> objects;
  TPoint3 reference;
  TkvPolMapLayer* target = map->GetUserLayer();
  map->SetPasteTarget(target);
  bool read = false;
  try {
    read = map->PasteFromClipboard(&objects, &reference);
  } catch (...) {
    map->SetPasteTarget(nullptr);
    throw;
  }
  map->SetPasteTarget(nullptr);
  if (!read || objects.empty()) return;
  TkvWeakRef<TkvGraphicObject> drawing(map);
  auto* command = new TkvCommandPasteObject(GetScene());
  command->OnFreeObject = [drawing](TkvSceneCommand*, TkvGraphicObject* object) {
    // a row goes with its graphic; anything else is freed
    if (drawing.Get())
      if (IkvDBGraphic* bound = KvDBGraphicOf(object))
        if (TkvDBItem* row = bound->GetDBItem()) {
          row->Delete(false);
          return;
        }
    TkvGraphicObject::Free(object);
  };
  try {
    command->SetParentObject(target);
    // one click places the copies; they keep their size
    command->SizeByRect = false;
    command->ConstraintModeZ = 2;
    command->ConstraintPoint.Z = map->GetCurrentLevel() + reference.Z;
    command->SetHistory(GetMapHistory());
    command->AddObjects(objects);
    SetSceneCommand(command);
  } catch (...) {
    delete command;
    throw;
  }
}

// --- showing an object

void Tfr_kv_PolMapView2D::LocateObject(TkvDBItem* item, bool openEditor) {
  TkvPolMap* map = GetPolMap();
  TkvGraphicObject* graphic = GraphicOf(item);
  if (!map || !graphic) return;
  if (!map->IsOnCurrentFloor(graphic, true)) {
    TkvPolLayerTable* floors = map->GetFloors();
    for (int i = 0; floors && i < floors->GetCount(); ++i) {
      TkvPolLayer* floor = floors->GetFloor(i);
      if (floor && floor->ContainsGraphic(graphic, true)) {
        floors->SetCurrent(floor);
        break;
      }
    }
  }
  if (auto* kind = dynamic_cast<TkvPolGraphic2D*>(graphic)) KvPolShowObjectKind(map, kind->GetKindFlag());
  TPoint3 min, max;
  if (!graphic->GetExtent(min, max, true)) return;
  if (min.X == max.X && min.Y == max.Y && min.Z == max.Z) {
    min.X -= kPointMargin;
    min.Y -= kPointMargin;
    max.X += kPointMargin;
    max.Y += kPointMargin;
  }
  GetScene()->ZoomToRect(min, max);
  if (openEditor) EditObject(graphic, false);
}

/*
 * Turns clicks on the view's actions into graphic commands that run on the bound site plan. The
 * constructor makes the actions first, then the tool bar that shows them, then the default dialogs
 * behind the On... hooks. Handlers that place, scale, move or delete something first check
 * CanEdit, then usually create a command and install it with SetGraphicCommand; the clicks that
 * follow belong to that command, not to the handler. Export asks for the name and the settings
 * first and writes the file last, so a cancelled dialog leaves no file behind.
 */
#include "models/industrial/gui/kv_fr_indmap.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "core/kv_history.h"
#include "core/kv_sharedtexts.h"
#include "docs/kv_pdffilescene.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/gui/kv_fr_mapprintsettings.h"
#include "graphics/objects/gui/kv_transformcommands.h"
#include "graphics/objects/kv_pictures.h"
#include "graphics/objects/opengl/kv_oglschemeprinter.h"
#include "models/industrial/gui/kv_fr_indplanradiusedit.h"
#include "models/industrial/gui/kv_indplaneditors.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indmap.h"
#include "platform/sysutils.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_filedialog.h"
#include "ui/kv_fr_objecteditpdf.h"
#include "ui/kv_msgbox.h"

namespace {

const QString kAddObjects = QStringLiteral("Добавление объектов");
const QString kSubstrate = QStringLiteral("Подложка");
const QString kLegend = QStringLiteral("Легенда");

// A number in its shortest decimal form.
QString ShortestText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

}  // namespace

// The order of the calls matters: BuildToolBar puts the pointers made by CreatePlanActions on the
// bar, and the closing UpdateActions gives the finished set its enabled state for a view that has
// no plan yet.
TIndastrialRiskMap::TIndastrialRiskMap(QWidget* parent) : Tfr_kv_MapView(parent) {
  setObjectName(QStringLiteral("IndastrialRiskMap"));
  CreatePlanActions();
  BuildToolBar();
  // DoMapChanged uses this pointer without a null test, so the selector has to exist before a plan
  // is bound.
  SafeRadiusDisplayEdit = new TFr_kv_SafeRadiusDisplayEdit(this);
  SafeRadiusDisplayEdit->setObjectName(QStringLiteral("SafeRadiusDisplayEdit"));
  // under the tool bar, above the command hint
  static_cast<QVBoxLayout*>(layout())->insertWidget(1, SafeRadiusDisplayEdit);
  KvRegisterIndustrialPlanEditors(*ObjectEditors());
  // The handlers call the five hooks without testing them, and calling an empty std::function
  // throws. Whoever replaces a hook must therefore put another callable in its place, not clear
  // it.
  OnOpenImage = [](TkvImage* image) { return OpenImageFile(image, true); };
  OnAskImageLength = [](const QString& prompt, QString& text) {
    return InputQueryString(QStringLiteral("Масштабирование изображения"), prompt, text);
  };
  OnAskSaveFileName = [this] {
    return KvAskSaveFileName(this, {QStringLiteral("Файл PDF (*.pdf)"), QStringLiteral("Изображение JPEG  (*.jpg)")});
  };
  OnEditPDFSettings = [](TkvPDFSceneSettings* settings) {
    return ShowPDFExportSettings(QStringLiteral("Параметры сохранения в PDF"), settings);
  };
  OnEditImageSettings = [](TkvSchemePrinter* printer) { return EditMapPrintSettings(QString(), printer); };
  UpdateActions();
}

TIndastrialRiskMap::~TIndastrialRiskMap() = default;

// The cast also gives null when the bound drawing is of another class. CanEdit is then false, so
// the editing handlers treat a foreign drawing exactly like no drawing.
T_kv_IndastrialMap* TIndastrialRiskMap::GetMap() const { return dynamic_cast<T_kv_IndastrialMap*>(Tfr_kv_MapView::GetMap()); }

void TIndastrialRiskMap::SetMap(T_kv_IndastrialMap* plan) { Tfr_kv_MapView::SetMap(plan); }

// Makes one action owned by the view and adds it to the widget itself. An empty hint leaves the
// status tip empty but lets the caption serve as the tool tip, as happens for ActLegendSetting.
QAction* TIndastrialRiskMap::AddPlanAction(const char* name, const QString& category, const QString& caption,
                                           const QString& hint) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setProperty("category", category);
  action->setToolTip(hint.isEmpty() ? caption : hint);
  action->setStatusTip(hint);
  addAction(action);
  return action;
}

// Creates the actions, connects them and then fills the two drop-down menus. The menus share the
// action objects with the tool bar, so enabling or renaming an action shows in both places.
void TIndastrialRiskMap::CreatePlanActions() {
  ActSetSubstrate = AddPlanAction("ActSetSubstrate", kSubstrate, QStringLiteral("Установить подложку"),
                                  QStringLiteral("Установить подложку схемы"));
  ActScaleImage = AddPlanAction("ActScaleImage", kSubstrate, QStringLiteral("Масштабировать изображение"),
                                QStringLiteral("Масштабировать изображение"));
  ActMoveBackgroundImage = AddPlanAction("ActMoveBackgroundImage", kSubstrate, QStringLiteral("Переместить изображение"),
                                         QStringLiteral("Переместить фоновое изображение"));
  ActRotateBackgroundImage = AddPlanAction("ActRotateBackgroundImage", kSubstrate, QStringLiteral("Поворот изображения"),
                                           QStringLiteral("Повернуть фоновое изображение"));
  ActDeleteBackgroundImages = AddPlanAction("ActDeleteBackgroundImages", kSubstrate, QStringLiteral("Удалить подложку"),
                                            QStringLiteral("Удалить одно или несколько изображений схемы"));
  ActAddBuilding = AddPlanAction("ActAddBuilding", kAddObjects, QStringLiteral("Здание"), QStringLiteral("Добавить здание"));
  ActResidentialArea = AddPlanAction("ActResidentialArea", kAddObjects, QStringLiteral("Селитебная зона"),
                                     QStringLiteral("Добавить селитебную зону"));
  ActPipeline = AddPlanAction("ActPipeline", kAddObjects, QStringLiteral("Трубопровод"), QStringLiteral("Добавить трубопровод"));
  ActAddReservoire = AddPlanAction("ActAddReservoire", kAddObjects, QStringLiteral("Резервуар"), QStringLiteral("Добавить резервуар"));
  ActAddRiskPoint = AddPlanAction("ActAddRiskPoint", kAddObjects, QStringLiteral("Точка риска"), QStringLiteral("Добавить точку риска"));
  ActAddContainer = AddPlanAction("ActAddContainer", kAddObjects, QStringLiteral("Ёмкость"), QStringLiteral("Добавить ёмкость"));
  ActAddValses = AddPlanAction("ActAddValses", kAddObjects, QStringLiteral("Запорно-регулирующая арматура (ЗРА)"),
                               QStringLiteral("Добавить запорно-регулирующую арматуру (ЗРА)"));
  ActViewSize = AddPlanAction("ActViewSize", QString(), QStringLiteral("Отключить размеры"),
                              QStringLiteral("Отключить отображение размеров"));
  ActShowObjectName = AddPlanAction("ActShowObjectName", QString(), QStringLiteral("Показать шифр"),
                                    QStringLiteral("Не отображать шифры объектов"));
  ActChangeLegendVisibility = AddPlanAction("ActChangeLegendVisibility", kLegend,
                                            QStringLiteral("Показать/спрятать условные обозначения"),
                                            QStringLiteral("Показать/спрятать условные обозначения"));
  ActMoveLegend = AddPlanAction("ActMoveLegend", kLegend, QStringLiteral("Переместить условные знаки"),
                                QStringLiteral("Переместить условные знаки"));
  ActLegendSetting = AddPlanAction("ActLegendSetting", kLegend, QStringLiteral("Настройки отображения условных знаков"), QString());
  // UpdateActions tests this pointer alone to learn whether the whole set exists. ActSave
  // therefore has to stay the last action created here; one created after it could still be null
  // when UpdateActions uses it.
  ActSave = AddPlanAction("ActSave", QStringLiteral("Редактирование"), QStringLiteral("Сохранить схему"),
                          QStringLiteral("Сохранить схему в файл"));

  // Handlers may throw, for example when a typed length is no number or a picture cannot be
  // written, and Qt does not support exceptions that pass through signal delivery. Each handler is
  // therefore called through RunShowingErrors. The member pointer is captured by value because the
  // lambda outlives this function.
  const auto bind = [this](QAction* action, void (TIndastrialRiskMap::*handler)()) {
    connect(action, &QAction::triggered, this, [this, handler] { RunShowingErrors([&] { (this->*handler)(); }); });
  };
  bind(ActSetSubstrate, &TIndastrialRiskMap::ActSetSubstrateExecute);
  bind(ActScaleImage, &TIndastrialRiskMap::ActScaleImageExecute);
  bind(ActMoveBackgroundImage, &TIndastrialRiskMap::ActMoveBackgroundImageExecute);
  bind(ActRotateBackgroundImage, &TIndastrialRiskMap::ActRotateBackgroundImageExecute);
  bind(ActDeleteBackgroundImages, &TIndastrialRiskMap::ActDeleteBackgroundImagesExecute);
  bind(ActAddBuilding, &TIndastrialRiskMap::ActAddBuildingExecute);
  bind(ActResidentialArea, &TIndastrialRiskMap::ActResidentialAreaExecute);
  bind(ActPipeline, &TIndastrialRiskMap::ActPipelineExecute);
  bind(ActAddReservoire, &TIndastrialRiskMap::ActAddReservoireExecute);
  bind(ActAddRiskPoint, &TIndastrialRiskMap::ActAddRiskPointExecute);
  bind(ActAddContainer, &TIndastrialRiskMap::ActAddContainerExecute);
  bind(ActAddValses, &TIndastrialRiskMap::ActAddValsesExecute);
  bind(ActViewSize, &TIndastrialRiskMap::ActViewSizeExecute);
  bind(ActShowObjectName, &TIndastrialRiskMap::ActShowObjectNameExecute);
  bind(ActChangeLegendVisibility, &TIndastrialRiskMap::ActChangeLegendVisibilityExecute);
  bind(ActMoveLegend, &TIndastrialRiskMap::ActMoveLegendExecute);
  bind(ActLegendSetting, &TIndastrialRiskMap::ActLegendSettingExecute);
  bind(ActSave, &TIndastrialRiskMap::ActSaveExecute);

  // ActSetSubstrate is in this menu and is also the face of the button that opens it.
  // ActScaleImage is left out because it has a button of its own on the bar.
  BackgroundImagesEdit = new QMenu(this);
  BackgroundImagesEdit->setObjectName(QStringLiteral("BackgroundImagesEdit"));
  BackgroundImagesEdit->addActions({ActSetSubstrate, ActMoveBackgroundImage, ActRotateBackgroundImage, ActDeleteBackgroundImages});
  LegendMenu = new QMenu(this);
  LegendMenu->setObjectName(QStringLiteral("LegendMenu"));
  LegendMenu->addActions({ActChangeLegendVisibility, ActMoveLegend, ActLegendSetting});
}

// Clearing the bar only detaches the actions and does not delete them, so inherited ones such as
// ActCopy and ActShowAll can be placed again in the order wanted here.
void TIndastrialRiskMap::BuildToolBar() {
  ToolBar->clear();
  // The tool button exists only after the action has been added, so the menu is attached second.
  // With MenuButtonPopup a click on the button's body triggers the action and only the arrow opens
  // the menu.
  const auto dropDown = [this](QAction* action, QMenu* menu) {
    ToolBar->addAction(action);
    if (auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(action))) {
      button->setMenu(menu);
      button->setPopupMode(QToolButton::MenuButtonPopup);
    }
  };
  ToolBar->addAction(ActShowObjectName);
  ToolBar->addAction(ActViewSize);
  dropDown(ActChangeLegendVisibility, LegendMenu);
  ToolBar->addSeparator();
  dropDown(ActSetSubstrate, BackgroundImagesEdit);
  ToolBar->addAction(ActScaleImage);
  ToolBar->addSeparator();
  ToolBar->addActions({ActPipeline, ActAddBuilding, ActAddRiskPoint, ActResidentialArea, ActAddReservoire, ActAddContainer,
                       ActAddValses});
  ToolBar->addSeparator();
  ToolBar->addActions({ActCopy, ActPaste, ActDeleteSelectedObjects, ActSelectAll, ActMoveObjects, ActRotateObjects});
  ToolBar->addSeparator();
  ToolBar->addAction(ActShowAll);
  ToolBar->addSeparator();
  ToolBar->addAction(ActSave);
}

// A handler that has passed this test may use GetMap() without checking it again, and several
// below do.
bool TIndastrialRiskMap::CanEdit() const { return GetMap() && !GetReadOnly(); }

TkvGraphicObject* TIndastrialRiskMap::Layer(const QString& key) const {
  T_kv_IndastrialMap* plan = GetMap();
  return plan ? plan->FindLayer(key) : nullptr;
}

void TIndastrialRiskMap::UpdateActions() {
  Tfr_kv_MapView::UpdateActions();
  // the constructor of the base runs this before the actions exist
  if (!ActSave) return;
  // The substrate and object actions in this list need nothing but an editable plan. The legend
  // actions further down also require that no command is running.
  const bool editable = CanEdit();
  for (QAction* action : {ActSetSubstrate, ActScaleImage, ActMoveBackgroundImage, ActRotateBackgroundImage,
                          ActAddBuilding, ActResidentialArea, ActPipeline, ActAddReservoire, ActAddRiskPoint,
                          ActAddContainer, ActAddValses})
    action->setEnabled(editable);
  const bool on = editable && !CommandRunning();
  T_kv_IndastrialMap* plan = GetMap();
  // A hidden legend can be switched on but not moved or configured, so its visibility enters the
  // state of those two actions. Every part of the chain is tested because the plan may be absent
  // or have no legend.
  const bool legendShown = plan && plan->GetLegend() && plan->GetLegend()->GetVisible();
  ActChangeLegendVisibility->setEnabled(on);
  ActMoveLegend->setEnabled(on && legendShown);
  ActLegendSetting->setEnabled(on && legendShown);
}

void TIndastrialRiskMap::DoMapChanged() {
  Tfr_kv_MapView::DoMapChanged();
  // With no plan bound the selector receives null, so it is not left on the settings of the plan
  // bound before.
  SafeRadiusDisplayEdit->SetSettings(GetMap() ? GetMap()->GetSafeRadiusSettings() : nullptr);
  // the code switch tells what the newly bound plan shows
  if (TkvLayer* codes = GetMap() ? GetMap()->GetCodeLayer() : nullptr) {
    if (codes->GetVisible()) {
      ActShowObjectName->setText(QStringLiteral("Показать шифр"));
      ActShowObjectName->setToolTip(QStringLiteral("Не отображать шифры объектов"));
    }
  }
}

// --- adding objects

template <class TObject>
void TIndastrialRiskMap::StartOutline(QAction* action, const QString& layer, int minPoints) {
  // Starts drawing an object point by point. The object is created at once, with the plan passed
  // to its factory, given to the running command as its only pick and then put under its layer, so
  // the command adds points to an object already in place.
  if (!CanEdit()) return;
  auto* command = new T_kv_CommandCreatePolyLine();
  // Callers pass 3 for buildings and residential areas, the fewest points that enclose an area,
  // and 2 for a pipeline, the fewest that make a segment.
  command->MinPoints = minPoints;
  SetGraphicCommand(command);
  auto* object = KvNewGraphic<TObject>(GetMap());
  command->PickOnly(object);
  object->SetParent(Layer(layer));
  Record(action);
}

// Starts placing an object that needs a single point. Unlike StartOutline it creates no object
// here: the command receives the factory and the layer the result belongs to.
void TIndastrialRiskMap::StartPoint(QAction* action, const QString& layer, std::function<TkvGraphicObject*()> create) {
  if (!CanEdit()) return;
  auto* command = new T_kv_CommandCreateDot();
  SetGraphicCommand(command);
  command->CreateObjectProc = std::move(create);
  command->SetParentGraphic(Layer(layer));
  Record(action);
}

// The text is the key under which the plan looks up the layer. It has to match a key known to
// FindLayer, since the compiler cannot check it.
void TIndastrialRiskMap::ActAddBuildingExecute() { StartOutline<T_kv_Building>(ActAddBuilding, QStringLiteral("Building"), 3); }

void TIndastrialRiskMap::ActResidentialAreaExecute() {
  StartOutline<T_kv_ResidentialArea>(ActResidentialArea, QStringLiteral("ResidentialArea"), 3);
}

void TIndastrialRiskMap::ActPipelineExecute() { StartOutline<T_kv_Pipeline>(ActPipeline, QStringLiteral("Pipeline"), 2); }

void TIndastrialRiskMap::ActAddReservoireExecute() {
  StartPoint(ActAddReservoire, QStringLiteral("Reservoir"), [] { return CreateReservoir(); });
}

void TIndastrialRiskMap::ActAddContainerExecute() {
  StartPoint(ActAddContainer, QStringLiteral("Container"), [] { return CreateContainer(); });
}

void TIndastrialRiskMap::ActAddValsesExecute() {
  StartPoint(ActAddValses, QStringLiteral("Valves"), [] { return CreateValves(); });
}

void TIndastrialRiskMap::ActAddRiskPointExecute() {
  StartPoint(ActAddRiskPoint, QStringLiteral("MeasuringPoint"), [] { return CreateRiskPoint(); });
}

// --- substrate

void TIndastrialRiskMap::ActSetSubstrateExecute() {
  if (!CanEdit()) return;
  // The picture has no owner yet, so until command->SetImage takes it this function must free it
  // on every way out: when the hook throws, when it returns false and when it returns true without
  // a picture.
  auto* image = KvNewGraphic<T_kv_MapImage>(nullptr);
  bool loaded = false;
  try {
    loaded = OnOpenImage(image) && image->GetPicture();
  } catch (...) {
    TkvGraphicObject::Free(image);
    throw;
  }
  if (!loaded) {
    TkvGraphicObject::Free(image);
    return;
  }
  TkvGraphicObject* layer = GetMap()->GetBackgroundLayer();
  // Owner and parent are set before the command receives the picture, so the picture already
  // belongs to the background layer when the command starts with it.
  image->SetOwner(layer);
  image->SetParent(layer);
  auto* command = new T_kv_CommandAddImage();
  command->SetParentGraphic(layer);
  // placed and sized by the command; it frees a picture not placed
  command->SetImage(image);
  SetGraphicCommand(command);
  Record(ActSetSubstrate);
}

void TIndastrialRiskMap::ActScaleImageExecute() {
  if (!CanEdit()) return;
  TkvGraphicObject* layer = GetMap()->GetBackgroundLayer();
  // Pictures() is also empty when the plan has no background layer, so past this test the layer
  // pointer is known not to be null.
  if (Pictures().empty()) {
    InformationMessageBox(QString(), kvsDrawingNoImages);
    return;
  }
  auto* command = new T_kv_ScaleImage();
  SetGraphicCommand(command);
  command->SetParentGraphic(layer);
  // The command calls this when it needs the real length. The value comes in as the suggestion and
  // goes out as the answer; a text that is no number leaves through the exception of
  // AskImageLength instead of a return value.
  command->OnInputValue = [this](TkvGraphicCommand*, const QString& prompt, double& value) {
    AskImageLength(prompt, value);
    return true;
  };
  Record(ActScaleImage);
}

// A decimal comma is accepted as well as a point: "12,5" becomes "12.5" and is read as 12.5, while
// "1,234.5" becomes "1.234.5" and is refused. The length is assigned only after the text has been
// parsed, so a cancelled or refused answer leaves it unchanged.
void TIndastrialRiskMap::AskImageLength(const QString& prompt, double& length) {
  QString text = ShortestText(length);
  if (!OnAskImageLength(prompt, text)) return;
  bool ok = false;
  // the picture keeps its size when the text is no number
  const double typed = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  if (!ok) throw Exception(QStringLiteral("'%1' is not a valid floating point value.").arg(text));
  length = typed;
}

// The list is built anew at each call from the children of the background layer. No plan and no
// layer both give an empty list, which callers handle as having no pictures.
std::vector<TkvGraphicObject*> TIndastrialRiskMap::Pictures() const {
  std::vector<TkvGraphicObject*> pictures;
  TkvGraphicObject* layer = GetMap() ? GetMap()->GetBackgroundLayer() : nullptr;
  // a running command's preview may sit in the layer too
  for (int i = 0; layer && i < layer->GetChildCount(); ++i)
    if (dynamic_cast<TkvImage*>(layer->GetChild(i))) pictures.push_back(layer->GetChild(i));
  return pictures;
}

template <class TCommand>
void TIndastrialRiskMap::StartImageTransform(QAction* action) {
  // Shared start of moving and rotating a substrate picture; the template argument decides which
  // command runs.
  if (!CanEdit()) return;
  TkvGraphicObject* layer = GetMap()->GetBackgroundLayer();
  if (!layer) return;
  const std::vector<TkvGraphicObject*> pictures = Pictures();
  auto* command = new TCommand();
  StartTransformCommand(command, [&] {
    command->SetParentGraphic(layer);
    command->SetPickRoot(layer);
    // a single picture needs no picking
    if (pictures.size() == 1) {
      // Picking and the step go together: the picture is chosen here, so the command may begin at
      // step 1. With several pictures neither is done, and the choice stays with the user.
      command->Pick(pictures.front());
      command->SetStep(1);
    }
  });
  Record(action);
}

template <class TCommand>
void TIndastrialRiskMap::StartTransformCommand(TCommand* command, const std::function<void()>& prepare) {
  // Prepares a move or rotate command in a fixed order: history first, then the caller's picks and
  // step, and the start last, so the command is complete when the scene begins to feed it. If any
  // of this throws, the command is freed here and the error passed on.
  try {
    TkvEditHistory* history = GetMapHistory();
    command->SetHistory(history);
    // a live change would record at every mouse move
    if (history && history->GetEnabled()) command->HotChange = false;
    // prepare runs before this function returns, which is why callers may pass lambdas that
    // capture their local variables by reference.
    prepare();
    SetGraphicCommand(command);
  } catch (...) {
    TkvSceneEvents::Free(command);
    throw;
  }
}

void TIndastrialRiskMap::ActMoveBackgroundImageExecute() { StartImageTransform<TkvCommandMoveObjects>(ActMoveBackgroundImage); }

void TIndastrialRiskMap::ActRotateBackgroundImageExecute() {
  StartImageTransform<TkvCommandRotateObjects>(ActRotateBackgroundImage);
}

void TIndastrialRiskMap::ActDeleteBackgroundImagesExecute() {
  if (!CanEdit()) return;
  TkvGraphicObject* layer = GetMap()->GetBackgroundLayer();
  const std::vector<TkvGraphicObject*> pictures = Pictures();
  // Leaving here on an empty list also covers a missing layer, so the code below can rely on both.
  if (pictures.empty()) {
    InformationMessageBox(QString(), kvsDrawingNoImages);
    return;
  }
  if (pictures.size() == 1) {
    TkvGraphicObject* image = pictures.front();
    // A single picture needs no choosing. It is selected and brought into view before
    // DeleteObjects is called, so the user sees what the deletion is about.
    image->SetSelected(true);
    GetScene()->ZoomToObject(image);
    DeleteObjects(image);
  } else {
    // Objects selected earlier may lie in other layers. The selection is emptied so that the
    // delete command starts from what is picked next.
    if (GetScene()->GetSelection()) GetScene()->GetSelection()->Clear();
    auto* command = new T_kv_DeleteObjectsCommand();
    command->SetParentGraphic(layer);
    SetGraphicCommand(command);
  }
  Record(ActDeleteBackgroundImages);
}

// --- switches and legend

void TIndastrialRiskMap::ActViewSizeExecute() {
  // There is no CanEdit test here, so the sizes can be switched on a read-only plan too.
  if (T_kv_IndastrialMap* plan = GetMap()) plan->SetShowSizes(!plan->GetShowSizes());
}

void TIndastrialRiskMap::ActShowObjectNameExecute() {
  T_kv_IndastrialMap* plan = GetMap();
  TkvLayer* codes = plan ? plan->GetCodeLayer() : nullptr;
  if (!codes) return;
  codes->SetVisible(!codes->GetVisible());
  // Visibility is read again after the switch because the caption names what the next click will
  // do: with the codes now shown it offers to hide them.
  if (codes->GetVisible()) {
    ActShowObjectName->setText(QStringLiteral("Спрятать шифры"));
    ActShowObjectName->setToolTip(QStringLiteral("Спрятать шифры объектов"));
  } else {
    ActShowObjectName->setText(QStringLiteral("Отображать шифры"));
    ActShowObjectName->setToolTip(QStringLiteral("Отобразрить шифры объектов"));
  }
}

void TIndastrialRiskMap::ActChangeLegendVisibilityExecute() {
  T_kv_IndastrialMap* plan = GetMap();
  if (TkvGraphicObject* legend = plan ? plan->GetLegend() : nullptr) legend->SetVisible(!legend->GetVisible());
  // Moving and configuring the legend depend on its visibility, so their state has to be worked
  // out again after the switch.
  UpdateActions();
}

void TIndastrialRiskMap::ActMoveLegendExecute() {
  if (!CanEdit()) return;
  TkvGraphicObject* legend = GetMap()->GetLegend();
  if (!legend) return;
  auto* command = new TkvCommandMoveObjects();
  StartTransformCommand(command, [&] {
    command->Pick(legend);
    // The legend's first point is the base of the move. It must be set here because starting at
    // step 2 passes over the steps in which a base point could be clicked.
    command->SetBasePoint(legend->GetPoints()->GetItem(0)->GetPoint());
    command->SetParentGraphic(GetMap());
    // the legend follows the cursor at once and drops at the next click
    command->SetStep(2);
  });
}

void TIndastrialRiskMap::ActLegendSettingExecute() {
  T_kv_IndastrialMap* plan = GetMap();
  // The read-only state is handed on to the editor instead of refusing the call.
  if (TkvGraphicObject* legend = plan ? plan->GetLegend() : nullptr) EditObject(legend, GetReadOnly());
}

// --- export

void TIndastrialRiskMap::ActSaveExecute() {
  // The action is recorded before the name is asked for, so a cancelled export is recorded as
  // well.
  Record(ActSave);
  const QString fileName = OnAskSaveFileName();
  if (!fileName.isEmpty()) SaveToFile(fileName);
}

void TIndastrialRiskMap::SaveToFile(const QString& fileName) {
  // Only the part after the last dot counts: "plan.v2.PDF" has the suffix "PDF" and becomes a PDF,
  // while "plan.pdf.bak" or a name without a dot goes to the JPEG branch.
  if (QFileInfo(fileName).suffix().toLower() == QLatin1String("pdf"))
    SaveAsPDF(fileName);
  else
    SaveAsJPEG(fileName);
}

void TIndastrialRiskMap::SaveAsPDF(const QString& fileName) {
  T_kv_IndastrialMap* plan = GetMap();
  if (!plan) return;
  TkvPDFDocument document;
  TPDFPage* page = document.AddPage();
  TkvPDFFileScene scene;
  // The scene's own settings are edited in place, so the drawing below uses the answers directly.
  // Leaving here writes nothing, because the document exists only in memory until SaveToFile.
  if (!OnEditPDFSettings(scene.GetExportSettings())) return;
  TkvCursorScope cursor;
  // DrawToPage is the call that hands the scene its page and the plan, so it has to come before
  // the plan draws itself into that scene.
  scene.DrawToPage(page, plan);
  plan->Draw(&scene);
  document.SaveToFile(fileName);
}

void TIndastrialRiskMap::SaveAsJPEG(const QString& fileName) {
  TkvSchemePrinter printer;
  if (!OnEditImageSettings(&printer)) return;
  TkvCursorScope cursor;
  // The size is read after the dialog because the user may have changed it there. QImage does not
  // initialise its pixels, so the background too has to come from RenderScene.
  QImage bitmap(printer.GetImageWidth(), printer.GetImageHeight(), QImage::Format_RGB888);
  printer.RenderScene(GetScene(), bitmap);
  // The picture is first written beside the target, "plan.jpg" as "plan.jpg.tmp", and a failed
  // write leaves an existing "plan.jpg" untouched. The format is named in the save call because Qt
  // could not tell it from the ".tmp" ending.
  const QString written = fileName + QStringLiteral(".tmp");
  if (!bitmap.save(written, "JPEG")) {
    QFile::remove(written);
    throw Exception(QStringLiteral("Не удалось записать файл \"%1\".").arg(fileName));
  }
  ReplaceFile(written, fileName);
}

void TIndastrialRiskMap::ReplaceFile(const QString& written, const QString& target) {
  // QFile::rename refuses to overwrite an existing file, so the old target has to go first.
  // Removing a target that does not exist just returns false, which is fine for a new file.
  QFile::remove(target);
  if (!QFile::rename(written, target)) {
    QFile::remove(written);
    throw Exception(QStringLiteral("Не удалось записать файл \"%1\".").arg(target));
  }
}

/*
 * Builds the tabbed editor of one industrial risk calculation and moves values between its
 * controls and the calculation object. The constructor creates the pages; SetCalculation attaches
 * a calculation, hands its plan and tables to the pages and calls DataLoaded to fill the editors.
 * Values return through SaveToCalculation when the parameters tab is left or a save begins, and
 * through SaveAllToCalculation once CheckErrors lets the save go on. The edit commands only ask
 * the calculation; EditModeChanged, StateChanged and Notify then bring the controls in line.
 * FLoading and FRecomputing mark changes made by code, so the edit hooks do not take them for
 * typing.
 */
#include "models/industrial/gui/kv_fr_indriskmodeledit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/gui/kv_fr_calcadminpanel.h"
#include "calc/gui/kv_fr_reportstableview.h"
#include "calc/kv_filesharedtable.h"
#include "calc/kv_reportorders.h"
#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "models/industrial/gui/kv_fr_indactivitys.h"
#include "models/industrial/gui/kv_fr_indliterature.h"
#include "models/industrial/gui/kv_fr_indmap.h"
#include "models/industrial/gui/kv_fr_indobjectlists.h"
#include "graphics/engine/kv_scene.h"
#include "models/industrial/gui/kv_fr_indobjectsdistance.h"
#include "models/industrial/gui/kv_fr_indpositions.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indliterature.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indmeasures.h"
#include "models/industrial/kv_indobjdistances.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indpositions.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "shell/plugin/kv_fr_fileshared.h"
#include "ui/kv_tabpage.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_errorsview.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_errorstable.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titledwrappers.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_indriskmodeledit_impl {
// Highest error level that still lets a save go on after the user confirms. CheckErrors compares
// it with the worst entry in the list, so level 3 may be accepted and level 4 may not.
constexpr int kSaveLevel = 3;
// Starting is stricter than saving: a calculation whose worst error has level 3 can be saved but
// not started.
constexpr int kStartLevel = 2;
// Passed by the silent checks, which return before the level is compared, so there it restricts
// nothing.
constexpr int kAnyLevel = 4;
// The calm probability is stored as a fraction and edited as a percentage: 0.5 in the calculation
// is 50 in the field.
constexpr double kPercent = 0.01;
// Viscosity is stored in m²/s but edited in millionths of it: 15 in the field is 0.000015 in the
// calculation.
constexpr double kViscosityUnit = 1e-6;
// Both widths are unscaled; callers pass them through KvScaled before use.
constexpr int kTitleWidth = 330;
constexpr int kControlsWidth = 420;
const QString kComputeCaption = QStringLiteral("Рассчитать");

// A page whose editors stack from the top and scroll when the page is low.
QVBoxLayout* ScrolledRows(QWidget* page) {
  // The page must already have a layout, because the scroll area is added to it. The returned
  // layout belongs to the inner content widget, so editors added through it become children of the
  // content and scroll with it.
  auto* scroll = new QScrollArea(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  content->setObjectName(page->objectName() + QStringLiteral("Content"));
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(KvScaledMargins(4, 4, 4, 4, page));
  rows->setSpacing(0);
  rows->setAlignment(Qt::AlignTop);
  scroll->setWidget(content);
  page->layout()->addWidget(scroll);
  return rows;
}

// Takes the parent from the layout, so the layout must already be installed on a widget. T needs a
// constructor from a parent widget and a SetTitle method. The editor belongs to that parent, and
// the returned pointer is only a reference to it.
template <class T>
T* AddEditor(QVBoxLayout* rows, const char* name, const QString& title) {
  auto* editor = new T(rows->parentWidget());
  editor->setObjectName(QString::fromLatin1(name));
  editor->SetTitle(title);
  rows->addWidget(editor);
  return editor;
}

QLabel* AddCaption(QVBoxLayout* rows, const QString& text) {
  auto* label = new QLabel(text, rows->parentWidget());
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  rows->addWidget(label);
  return label;
}

// One title column for the page's editors (long titles wrap); the page scrolls sideways
// rather than squeeze an edit and its boxes (about `controls` pixels).
void SetTitleWidths(QWidget* container, int minimum, int controls) {
  // The search goes through nested children too, so editors inside a hidden sub-panel also count
  // and the column does not shift when that panel appears. This has to run after the page's
  // editors have been added.
  const QList<TFr_kv_CustomEditor*> editors = container->findChildren<TFr_kv_CustomEditor*>();
  int width = minimum;
  // The first pass finds the widest caption, never going below the minimum; the second applies it.
  // One pass would leave the earlier editors narrower than a later, longer title.
  for (TFr_kv_CustomEditor* editor : editors) width = std::max(width, editor->FitCaptionWidth(minimum));
  for (TFr_kv_CustomEditor* editor : editors)
    if (!editor->IsEmbedded()) editor->SetTitleWidth(width);
  // A resizable scroll area shrinks its content no further than the content's minimum width, so
  // this minimum is what brings up the horizontal scroll bar. With a title column of 330 and
  // controls of 420 it is 750.
  if (auto* content = container->findChild<QScrollArea*>()) content->widget()->setMinimumWidth(width + controls);
}

// Null stays null, so an empty field is not turned into a zero on its way to or from the
// calculation.
kvDouble Scaled(const kvDouble& value, double factor) {
  kvDouble result;
  if (!value.IsNull()) result = value.Value() * factor;
  return result;
}

// The tab is hidden, not removed, so the page keeps its index and indexOf still finds it.
void SetPageVisible(QTabWidget* tabs, QWidget* page, bool visible) { tabs->setTabVisible(tabs->indexOf(page), visible); }
}  // namespace kv_fr_indriskmodeledit_impl

// ---------------------------------------------------------------- followed editors

void TkvIndTemperatureEdit::EditChange() {
  // The base class handles the change first, so the hook sees the editor in its new state. The
  // hook may be unset, as it is for the maximum temperature and for changes made while the page is
  // being built.
  TFr_kv_TemperatureEdit::EditChange();
  if (OnEditChange) OnEditChange();
}

void TkvIndComputedEdit::EditChange() {
  TFr_kv_CheckBoxedEdit::EditChange();
  if (OnEditChange) OnEditChange();
}

// Same order as for the text: the base class reacts to the click before the hook reads whether the
// box is checked.
void TkvIndComputedEdit::CheckBoxClick() {
  TFr_kv_CheckBoxedEdit::CheckBoxClick();
  if (OnBoxClick) OnBoxClick();
}

void TkvIndHalvedEdit::EditChange() {
  TFr_kv_CheckBoxedEdit2::EditChange();
  if (OnEditChange) OnEditChange();
}

// Reports the second box, the one that halves the value; this class adds no hook for the first
// box.
void TkvIndHalvedEdit::CheckBox2Click() {
  TFr_kv_CheckBoxedEdit2::CheckBox2Click();
  if (OnBox2Click) OnBox2Click();
}

// ---------------------------------------------------------------- construction

TFr_kv_IndastrialRiskModelEdit::TFr_kv_IndastrialRiskModelEdit(QWidget* parent) : QWidget(parent) {
  using namespace kv_fr_indriskmodeledit_impl;
  // The order matters here. The layout must exist before BuildTop, which adds its panel to it;
  // BuildTop must precede EditButtons, which copy their texts from its actions; and the pages must
  // exist before SetDefaults touches their editors.
  setObjectName(QStringLiteral("Fr_kv_IndastrialRiskModelEdit"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildTop();

  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  layout->addWidget(Tabs, 1);
  TabCalcParams = KvAddTabPage(Tabs, "TabCalcParams", QStringLiteral("Расчёт"));
  // A second tab widget inside the first page holds the parameter pages. ShowPage therefore has to
  // switch two levels to reach one of them.
  CalcPages = new QTabWidget(TabCalcParams);
  CalcPages->setObjectName(QStringLiteral("CalcPages"));
  TabCalcParams->layout()->addWidget(CalcPages);
  TabCalculationInfo = KvAddTabPage(CalcPages, "TabCalculationInfo", QStringLiteral("Данные объекта"));
  TabCalcMainParams = KvAddTabPage(CalcPages, "TabCalcMainParams", QStringLiteral("Основные параметры"));
  TabRiskSettings = KvAddTabPage(CalcPages, "TabRiskSettings", QStringLiteral("Вероятности и риски"));
  TabLiteratures = KvAddTabPage(CalcPages, "TabLiteratures", QStringLiteral("Литература"));
  BuildInfoPage();
  BuildMainParamsPage();
  BuildRiskPage();
  Literatures = new TFr_kv_CalcLiteraturesEditNew(TabLiteratures);
  Literatures->setObjectName(QStringLiteral("Literatures"));
  TabLiteratures->layout()->addWidget(Literatures);

  TabMap = KvAddTabPage(Tabs, "TabMap", QStringLiteral("Схема"));
  MapView = new TIndastrialRiskMap(TabMap);
  MapView->setObjectName(QStringLiteral("MapView"));
  // editable only while the calculation is
  MapView->SetReadOnly(true);
  TabMap->layout()->addWidget(MapView);
  TabEquipments = KvAddTabPage(Tabs, "TabEquipments", QStringLiteral("Оборудование"));
  Equipments = new TFr_kv_MapEquipmentTable(TabEquipments);
  Equipments->setObjectName(QStringLiteral("Equipments"));
  TabEquipments->layout()->addWidget(Equipments);
  TabBuildings = KvAddTabPage(Tabs, "TabBuildings", QStringLiteral("Здания"));
  Buildings = new TFr_kv_MapBuildingTable(TabBuildings);
  Buildings->setObjectName(QStringLiteral("Buildings"));
  TabBuildings->layout()->addWidget(Buildings);
  TabResidentialAreas = KvAddTabPage(Tabs, "TabResidentialAreas", QStringLiteral("Селитебная зона"));
  ResidentialAreas = KvNewResidentialList(TabResidentialAreas);
  ResidentialAreas->setObjectName(QStringLiteral("ResidentialAreas"));
  TabResidentialAreas->layout()->addWidget(ResidentialAreas);
  // the lists edit, delete and paste through the plan editor; the equipment shows its editors
  Equipments->SetMapView(MapView);
  Equipments->SetEditorRegistry(MapView->ObjectEditors());
  Buildings->SetMapView(MapView);
  ResidentialAreas->SetMapView(MapView);
  // These two lists start inactive; TabsChange turns each on while its tab is the current one.
  Equipments->SetActive(false);
  ResidentialAreas->SetActive(false);
  Equipments->SetReadOnly(true);
  Buildings->SetReadOnly(true);
  ResidentialAreas->SetReadOnly(true);
  TabDistances = KvAddTabPage(Tabs, "TabDistances", QStringLiteral("Таблица расстояний"));
  Distances = new TFr_kv_ObjectsDistance(TabDistances);
  Distances->setObjectName(QStringLiteral("Distances"));
  TabDistances->layout()->addWidget(Distances);
  TabPositions = KvAddTabPage(Tabs, "TabPositions", QStringLiteral("Должности"));
  Positions = new TFr_kv_PositionsTableView(TabPositions);
  Positions->setObjectName(QStringLiteral("Positions"));
  TabPositions->layout()->addWidget(Positions);
  TabActivitys = KvAddTabPage(Tabs, "TabActivitys", QStringLiteral("Перечень мероприятий"));
  Activitys = new TFr_kv_CalcActivitys(TabActivitys);
  Activitys->setObjectName(QStringLiteral("Activitys"));
  TabActivitys->layout()->addWidget(Activitys);
  TabErrors = KvAddTabPage(Tabs, "TabErrors", QStringLiteral("Ошибки"));
  ErrorsView = new TFr_kv_ErrorsTable(TabErrors);
  ErrorsView->setObjectName(QStringLiteral("ErrorsView"));
  ErrorsView->SetShowErrorOnDblClick(true);
  ErrorsView->ActRefresh->setToolTip(QStringLiteral("Проверить данные на наличие ошибок"));
  // The refresh action repeats the check without a dialog, so the table is rebuilt in place.
  ErrorsView->ActRefresh->OnExecute = [this](TkvAction*) { RefreshErrorsExecute(); };
  TabErrors->layout()->addWidget(ErrorsView);
  TabReports = KvAddTabPage(Tabs, "TabReports", QStringLiteral("Отчёты"));
  Reports = new TFr_kv_ReportsTableView(TabReports);
  Reports->setObjectName(QStringLiteral("Reports"));
  TabReports->layout()->addWidget(Reports);
  TabShared = KvAddTabPage(Tabs, "TabShared", QStringLiteral("Доступ к файлу"));
  FileShared = new TFr_kv_FileShared(TabShared);
  FileShared->setObjectName(QStringLiteral("FileShared"));
  TabShared->layout()->addWidget(FileShared);
  TabAdmin = KvAddTabPage(Tabs, "TabAdmin", QStringLiteral("Панель администратора"));
  // Hidden until there is something to show: UpdateAdminPanel reveals the administrator page, and
  // the reports page follows whether the reports table is active.
  SetPageVisible(Tabs, TabAdmin, false);
  SetPageVisible(Tabs, TabReports, false);
  // Connected after the pages are added, since adding the first page to a tab widget already emits
  // currentChanged. The signal carries only the new index, so FCurrentTab remembers the page being
  // left and must be used before it is overwritten.
  connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) {
    TabsChanging(FCurrentTab);
    FCurrentTab = index;
    TabsChange();
  });

  EditButtons = new Tj_fr_bb_yes_no(this);
  EditButtons->setObjectName(QStringLiteral("EditButtons"));
  EditButtons->bb_yes->setText(ActSave->text());
  EditButtons->bb_no->setText(ActCancelEdit->text());
  EditButtons->bb_no->setToolTip(ActCancelEdit->toolTip());
  // The buttons go through the actions instead of calling the handlers directly, so each command
  // has one entry point.
  connect(EditButtons->bb_yes, &QPushButton::clicked, this, [this] { ActSave->Execute(); });
  connect(EditButtons->bb_no, &QPushButton::clicked, this, [this] { ActCancelEdit->Execute(); });
  layout->addWidget(EditButtons);

  SetDefaults();
  resize(KvScaled(800, this), KvScaled(600, this));
  // No calculation is bound yet, so these calls disable the commands and hide the errors tab, the
  // top panel and the save and cancel buttons.
  EditModeChanged(false);
  UpdateErrorsTab();
  UpdateActions();
}

void TFr_kv_IndastrialRiskModelEdit::BuildTop() {
  TopPanel = new QWidget(this);
  TopPanel->setObjectName(QStringLiteral("TopPanel"));
  // Needed for the customContextMenuRequested signal connected at the end of this method; with the
  // default policy it would not be emitted.
  TopPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* top = new QHBoxLayout(TopPanel);
  top->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  BtnStartCalculation = new QPushButton(QStringLiteral("Рассчитать"), TopPanel);
  BtnStartCalculation->setObjectName(QStringLiteral("BtnStartCalculation"));
  BtnStartCalculation->setAutoDefault(false);
  top->addWidget(BtnStartCalculation);
  StatusPanel = new QWidget(TopPanel);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  auto* status = new QHBoxLayout(StatusPanel);
  status->setContentsMargins(0, 0, 0, 0);
  status->addWidget(new QLabel(QStringLiteral("Статус расчёта:"), StatusPanel));
  StatusText = new QLabel(QStringLiteral("Нет данных"), StatusPanel);
  StatusText->setObjectName(QStringLiteral("StatusText"));
  status->addWidget(StatusText, 1);
  StatusPanel->hide();
  top->addWidget(StatusPanel, 1);
  top->addStretch(0);
  // The cast relies on the constructor having installed a QVBoxLayout. The panel is added before
  // the tabs and so stays above them.
  static_cast<QVBoxLayout*>(layout())->addWidget(TopPanel);

  ActStartCalculate = new TkvAction(QStringLiteral("ActStartCalculate"), QStringLiteral("Рассчитать"), QString(), -1,
                                    QKeySequence(), this);
  // Stays disabled until UpdateActions finds a calculation that can be started.
  ActStartCalculate->setEnabled(false);
  ActStartCalculate->OnExecute = [this](TkvAction*) { ActStartCalculateExecute(); };
  connect(BtnStartCalculation, &QPushButton::clicked, this, [this] { ActStartCalculate->Execute(); });
  ActSave = new TkvAction(QStringLiteral("ActSave"), QStringLiteral("Сохранить"), QString(), -1, QKeySequence(), this);
  ActSave->OnExecute = [this](TkvAction*) { ActSaveExecute(); };
  ActEdit = new TkvAction(QStringLiteral("ActEdit"), QStringLiteral("Редактировать"),
                          QStringLiteral("Редактировать расчёт"), -1, QKeySequence(), this);
  ActEdit->OnExecute = [this](TkvAction*) { ActEditExecute(); };
  ActCancelEdit = new TkvAction(QStringLiteral("ActCancelEdit"), QStringLiteral("Отмена"),
                                QStringLiteral("Отменить все изменения"), -1, QKeySequence(), this);
  ActCancelEdit->OnExecute = [this](TkvAction*) { ActCancelEditExecute(); };

  CalculationPopupMenu = new QMenu(this);
  CalculationPopupMenu->setObjectName(QStringLiteral("CalculationPopupMenu"));
  CalculationPopupMenu->addAction(ActEdit);
  MenuCheckErrors = CalculationPopupMenu->addAction(QStringLiteral("Проверить ошибки"));
  MenuCheckErrors->setObjectName(QStringLiteral("MenuCheckErrors"));
  connect(MenuCheckErrors, &QAction::triggered, this, [this] { CheckCalculationErrorsExecute(); });
  MenuReloadCalculation = CalculationPopupMenu->addAction(QStringLiteral("Перезагрузить расчёт"));
  MenuReloadCalculation->setObjectName(QStringLiteral("MenuReloadCalculation"));
  connect(MenuReloadCalculation, &QAction::triggered, this, [this] { MenuReloadCalculationClick(); });
  connect(TopPanel, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { CalculationPopupMenu->popup(TopPanel->mapToGlobal(at)); });
}

void TFr_kv_IndastrialRiskModelEdit::BuildInfoPage() {
  using namespace kv_fr_indriskmodeledit_impl;
  // These editors hold plain texts, which SaveToCalculation copies back without conversion. Only
  // the object name is marked as required.
  QVBoxLayout* rows = ScrolledRows(TabCalculationInfo);
  CalcName = AddEditor<TFr_kv_Edit>(rows, "CalcName", QStringLiteral("Наименование объекта:"));
  CalcName->Edit()->setMaxLength(255);
  CalcName->SetRequired(true);
  CalcNameGenetive = AddEditor<TFr_kv_Edit>(rows, "CalcNameGenetive",
                                            QStringLiteral("Наименование объекта \nв родительном падеже:"));
  CalcNameGenetive->Edit()->setMaxLength(255);
  Address = AddEditor<TFr_kv_MemoEdit>(rows, "Address", QStringLiteral("Адрес объекта:"));
  Executor = AddEditor<TFr_kv_Edit>(rows, "Executor", QStringLiteral("Исполнитель:"));
  Executor->Edit()->setMaxLength(255);
  Customer = AddEditor<TFr_kv_Edit>(rows, "Customer", QStringLiteral("Заказчик:"));
  Customer->Edit()->setMaxLength(255);
  Description = AddEditor<TFr_kv_MemoEdit>(rows, "Description", QStringLiteral("Описание объекта:"));
  SetTitleWidths(TabCalculationInfo, KvScaled(180, this), KvScaled(300, this));
}

void TFr_kv_IndastrialRiskModelEdit::BuildMainParamsPage() {
  using namespace kv_fr_indriskmodeledit_impl;
  QVBoxLayout* rows = ScrolledRows(TabCalcMainParams);
  MaxTemperature = AddEditor<TkvIndTemperatureEdit>(rows, "MaxTemperature",
                                                    QStringLiteral("Максимальная температура наружного воздуха, °C:"));
  Temperature = AddEditor<TkvIndTemperatureEdit>(rows, "Temperature", QStringLiteral("Расчётная температура воздуха:"));
  // The design temperature drives the computed viscosity and conductivity, so it is the one
  // followed here; the maximum temperature feeds neither.
  Temperature->OnEditChange = [this] { TemperatureEditChange(); };
  HumanMass = AddEditor<TFr_kv_CheckBoxedEdit>(rows, "HumanMass", QStringLiteral("Масса человека, кг:"));
  WindDirection = AddEditor<TFr_kv_Edit>(rows, "WindDirection",
                                         QStringLiteral("Преимущественное направление ветра (азимут, °):"));
  AverageWindSpeed = AddEditor<TFr_kv_Edit>(rows, "AverageWindSpeed", QStringLiteral("Средняя скорость ветра, м/с:"));
  AirDensity = AddEditor<TFr_kv_CheckBoxedEdit>(rows, "AirDensity", QStringLiteral("Плотность воздуха, кг/м³:"));
  EvacuationPathMultiplier = AddEditor<TFr_kv_CheckBoxedEdit>(
      rows, "EvacuationPathMultiplier", QStringLiteral("Коэффициент пути эвакуации до безопасной зоны:"));
  ContainmentTime = AddEditor<TFr_kv_CheckBoxedEdit>(rows, "ContainmentTime", QStringLiteral("Время локализации аварий, с:"));
  CalmProbability =
      AddEditor<TFr_kv_CheckBoxedEdit>(rows, "CalmProbability", QStringLiteral("Вероятность штиля (0-100), %:"));
  PreEvacuationTime = AddEditor<TFr_kv_CheckBoxedEdit>(
      rows, "PreEvacuationTime", QStringLiteral("Время для принятия решения об эвакуации, с:"));
  EncumberClass =
      AddEditor<TFr_kv_ComboBox>(rows, "EncumberClass", QStringLiteral("Класс загроможденности пространства:"));
  EncumberClass->SetDropDownList(true);
  EncumberClass->ComboBox()->addItems({QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III"),
                                       QStringLiteral("IV")});
  EncumberClass->ComboBox()->setCurrentIndex(0);
  UseCascades = AddEditor<TFr_kv_CheckBox>(rows, "UseCascades", QStringLiteral("Учитывать каскадные аварии:"));
  HasLiquefiedGas =
      AddEditor<TFr_kv_CheckBox>(rows, "HasLiquefiedGas", QStringLiteral("Наличие сжиженных газов в расчёте:"));
  // The toggled signal also fires when code changes the box, which is why DataLoaded blocks it
  // while loading and updates the panel once itself.
  connect(UseCascades->CheckBox(), &QCheckBox::toggled, this, [this] { UpdateMainParamsPanelVisible(); });
  connect(HasLiquefiedGas->CheckBox(), &QCheckBox::toggled, this, [this] { UpdateMainParamsPanelVisible(); });

  // Holds the parameters needed only for cascades or liquefied gas. Hiding the panel does not
  // clear its editors: they are still filled by DataLoaded and written back by SaveToCalculation.
  MainParamsPanel = new QWidget(rows->parentWidget());
  MainParamsPanel->setObjectName(QStringLiteral("MainParamsPanel"));
  auto* panel = new QVBoxLayout(MainParamsPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(0);
  rows->addWidget(MainParamsPanel);
  PressureWaveShare = AddEditor<TFr_kv_CheckBoxedEdit>(panel, "PressureWaveShare", QStringLiteral("Доля энергии волны давления:"));
  AirKinematicViscosity = AddEditor<TkvIndComputedEdit>(
      panel, "AirKinematicViscosity", QStringLiteral("Кинематическая вязкость воздуха ( х 1Е-6), м²/c:"));
  AirHeatConductivity = AddEditor<TkvIndComputedEdit>(
      panel, "AirHeatConductivity",
      QStringLiteral("Коэффициент теплопроводности воздуха при \nрасчетной температуре, Вт/(м*К):"));
  // The box text is replaced after the editor was laid out, so each editor is realigned to make
  // room for the new caption.
  for (TkvIndComputedEdit* editor : {AirKinematicViscosity, AirHeatConductivity}) {
    editor->CheckBox()->setText(kComputeCaption);
    editor->Realign();
  }
  // Each computed field needs both hooks: the box hook fills in the value, and the edit hook
  // clears the box when the user types a value of their own.
  AirKinematicViscosity->OnBoxClick = [this] { AirKinematicViscosityCheckBoxClick(); };
  AirKinematicViscosity->OnEditChange = [this] { AirKinematicViscosityEditChange(); };
  AirHeatConductivity->OnBoxClick = [this] { AirHeatConductivityCheckBoxClick(); };
  AirHeatConductivity->OnEditChange = [this] { AirHeatConductivityEditChange(); };
  MainParamsPanel->hide();
  SetTitleWidths(TabCalcMainParams, KvScaled(kTitleWidth, this), KvScaled(kControlsWidth, this));
}

void TFr_kv_IndastrialRiskModelEdit::BuildRiskPage() {
  using namespace kv_fr_indriskmodeledit_impl;
  QVBoxLayout* rows = ScrolledRows(TabRiskSettings);
  FireballProbability = AddEditor<TFr_kv_CheckBoxedEdit>(rows, "FireballProbability",
                                                         QStringLiteral("Вероятность образования огненного шара:"));
  HorizontalJetProbability = AddEditor<TkvIndHalvedEdit>(
      rows, "HorizontalJetProbability", QStringLiteral("Вероятность образования горизонтального факела:"));
  HorizontalJetProbability->Edit()->setEnabled(false);
  HorizontalJetProbability->CheckBox2()->setObjectName(QStringLiteral("CheckBox2"));
  HorizontalJetProbability->CheckBox2()->setText(QStringLiteral("Уменьшить в два раза"));
  // The pair keeps box and value in step in both directions: the box sets the default or half of
  // it, and a value set by code sets the box.
  HorizontalJetProbability->OnBox2Click = [this] { HorizontalJetProbabilityCheckBox2Click(); };
  HorizontalJetProbability->OnEditChange = [this] { HorizontalJetProbabilityEditChange(); };
  AddCaption(rows, QStringLiteral("  Допустимые вероятности поражения человека"));
  AP_ProbSplinters = AddEditor<TFr_kv_CheckBoxedEdit>(rows, "AP_ProbSplinters", QStringLiteral("осколками:"));
  AP_ProbPressure = AddEditor<TFr_kv_CheckBoxedEdit>(rows, "AP_ProbPressure", QStringLiteral("волной давления:"));
  AP_ProbFireball = AddEditor<TFr_kv_CheckBoxedEdit>(rows, "AP_ProbFireball", QStringLiteral("огненным шаром:"));
  AP_ProbVerticalJet =
      AddEditor<TFr_kv_CheckBoxedEdit>(rows, "AP_ProbVerticalJet", QStringLiteral("вертикальным факелом:"));
  AP_ProbHeatWave = AddEditor<TFr_kv_CheckBoxedEdit>(rows, "AP_ProbHeatWave", QStringLiteral("тепловой волной:"));

  // Holds the calculated risks. It starts hidden, and DataLoaded shows it once at least one of the
  // three has a value.
  RiskPanel = new QWidget(rows->parentWidget());
  RiskPanel->setObjectName(QStringLiteral("RiskPanel"));
  auto* panel = new QVBoxLayout(RiskPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(0);
  rows->addWidget(RiskPanel);
  AddCaption(panel, QStringLiteral("  Различные риски"));
  IndividualRisk = AddEditor<TFr_kv_Edit>(panel, "IndividualRisk",
                                          QStringLiteral("Индивидуальный риск на объекте (от 1Е-6 до 1Е-4):"));
  SocialRisk = AddEditor<TFr_kv_Edit>(panel, "SocialRisk",
                                      QStringLiteral("Социальный риск в селитебной зоне (1Е-7 и более):"));
  ResidentialIndividualRisk = AddEditor<TFr_kv_Edit>(
      panel, "ResidentialIndividualRisk", QStringLiteral("Индивидуальный риск в селитебной зоне (1Е-8 и более):"));
  // the server's results: nothing for the user to fill in
  for (TFr_kv_Edit* risk : {IndividualRisk, SocialRisk, ResidentialIndividualRisk}) risk->SetSkipValidation(true);
  RiskPanel->hide();
  SetTitleWidths(TabRiskSettings, KvScaled(kTitleWidth, this), KvScaled(kControlsWidth, this));
}

void TFr_kv_IndastrialRiskModelEdit::SetDefaults() {
  const QString seconds = QStringLiteral("c");
  // Defaults are given in the unit the field shows, not the stored one: the calm probability is 50
  // here, although the calculation keeps 0.5.
  AirDensity->SetDefaultValueUnit(QStringLiteral("1.29"), QStringLiteral("кг/м³"), true);
  HumanMass->SetDefaultValueUnit(QStringLiteral("70"), QStringLiteral("кг"), true);
  ContainmentTime->SetDefaultValueUnit(QStringLiteral("3600"), seconds, true);
  PreEvacuationTime->SetDefaultValueUnit(QStringLiteral("5"), seconds, true);
  CalmProbability->SetDefaultValueUnit(QStringLiteral("50"), QStringLiteral("%"), true);
  FireballProbability->SetDefaultValue(QStringLiteral("0.5"));
  // The halving box works from this default: checked it gives 0.335, unchecked it returns to 0.67.
  HorizontalJetProbability->SetDefaultValue(QStringLiteral("0.67"));
  PressureWaveShare->SetDefaultValue(QStringLiteral("0.5"));
  EvacuationPathMultiplier->SetDefaultValue(QStringLiteral("1.35"));
  for (TFr_kv_CheckBoxedEdit* p : {AP_ProbSplinters, AP_ProbPressure, AP_ProbFireball, AP_ProbVerticalJet, AP_ProbHeatWave})
    p->SetDefaultValue(QStringLiteral("0.01"));
  // each editor defaults to its own value (outside maximum 37 °C, design 20 °C), as the
  // calculation's defaults are; taken in the listed order they would be swapped
  MaxTemperature->SetDefaultTemperature(QString(), kvTemperature(37, kvTemperature::unitCelsius));
  Temperature->SetDefaultTemperature(QString(), kvTemperature(20, kvTemperature::unitCelsius));
}

// The flag must be set first. SetCalculation then only detaches the calculation, so that it keeps
// no pointer to this control, and skips refreshing widgets that are about to go. The status panel
// exists only during a load or save; deleting a null pointer does nothing.
TFr_kv_IndastrialRiskModelEdit::~TFr_kv_IndastrialRiskModelEdit() {
  FDestroying = true;
  SetCalculation(nullptr);
  delete FStatusPanel;
}

// ---------------------------------------------------------------- binding

TkvCalculation* TFr_kv_IndastrialRiskModelEdit::GetCalculation() { return FCalculation; }

// Binds the editor to a calculation, or unbinds it on null. An object of another calculation type
// fails the cast and counts as null. Passing the one already bound returns at once without
// reloading; DataLoaded does that job.
void TFr_kv_IndastrialRiskModelEdit::SetCalculation(TkvCalculation* calculation) {
  using namespace kv_fr_indriskmodeledit_impl;
  auto* next = dynamic_cast<T_kv_IndastrialRiskCalculation*>(calculation);
  if (next == FCalculation) return;
  if (T_kv_IndastrialRiskCalculation* old = FCalculation) {
    // Cleared before the parts are detached, so any handler that runs meanwhile finds no
    // calculation and returns early.
    FCalculation = nullptr;
    old->SetControl(nullptr);
    // The pages hold pointers into the old calculation's plan and tables, so they let go of them
    // before the new one is attached.
    MapView->SetMap(nullptr);
    Equipments->SetMap(nullptr);
    Buildings->SetMap(nullptr);
    ResidentialAreas->SetMap(nullptr);
    Reports->SetTable(nullptr);
    Positions->SetTable(nullptr);
    FileShared->SetTable(nullptr);
    Literatures->SetTable(nullptr);
    Activitys->SetTable(nullptr);
  }
  FCalculation = next;
  if (next) {
    FFitOnce = true;
    // The control is registered before the pages are filled, so notices from the calculation can
    // already reach it. The literature and measures tables are missing from this list because
    // DataLoaded chooses them.
    next->SetControl(this);
    MapView->SetMap(next->Map());
    Equipments->SetMap(next->Map());
    Buildings->SetMap(next->Map());
    ResidentialAreas->SetMap(next->Map());
    Reports->SetTable(next->GetReports());
    Positions->SetTable(next->Positions());
    FileShared->SetTable(next->GetSharedFiles());
    DataLoaded();
    EditModeChanged(next->Editing());
    // Comes last, so that a calculation still loading or saving gets its covering panel over the
    // filled pages.
    StateChanged(next->State());
  } else if (!FDestroying) {
    SetPageVisible(Tabs, TabReports, false);
    EditModeChanged(false);
    UpdateErrorsTab();
    UpdateAdminPanel(false);
  }
  if (FDestroying) return;
  ShowErrors();
  UpdateActions();
}

void TFr_kv_IndastrialRiskModelEdit::Notify(int code) {
  // Status changes only refresh the display. A finished save ends the edit here and not in
  // ActSaveExecute, so the editors stay in edit mode until the calculation reports that it was
  // saved.
  if (code == cnStatusChanged) {
    UpdateStatus();
    UpdateActions();
  } else if (code == cnSaved && FCalculation) {
    FCalculation->EndEdit();
  }
}

void TFr_kv_IndastrialRiskModelEdit::DataLoaded() {
  using namespace kv_fr_indriskmodeledit_impl;
  // Fills every parameter editor from the calculation, then refreshes the state that depends on
  // it. It can run again for the same calculation, for example after a reload, so nothing here may
  // assume empty editors.
  T_kv_IndastrialRiskCalculation* calc = FCalculation;
  if (!calc) return;
  {
    // While this is set, the temperature, viscosity and conductivity hooks do nothing. Otherwise
    // loading the temperature could recompute a stored value, and loading the value would clear
    // its box. The rollback restores the flag at the end of the block, on any way out.
    const QScopedValueRollback<bool> loading(FLoading, true);
    // The calculation's own catalogue is preferred, with the shared table as the fallback. The
    // table is set before the choice is loaded, because the choice refers to entries of that
    // table. The measures below follow the same pattern.
    T_kv_LiteratureTable* literature = calc->Literature()->Catalogue();
    if (!literature) literature = GetLiteratureTable();
    Literatures->SetTable(literature);
    Literatures->LoadFromCalcLiterature(calc->Literature());
    T_kv_ActivitysTable* measures = calc->Activitys()->Catalogue();
    if (!measures) measures = GetActivitysTable();
    Activitys->SetTable(measures);
    Activitys->LoadChoice(calc->Activitys());

    CalcName->SetText(calc->Name());
    CalcNameGenetive->SetText(calc->GenitiveName);
    Address->SetText(calc->Address);
    Executor->SetText(calc->Executor);
    Customer->SetText(calc->Customer);
    Description->SetText(calc->Description());

    WindDirection->SetDoubleValue(calc->WindDirection);
    AirDensity->SetDoubleValue(calc->AirDensity);
    HumanMass->SetDoubleValue(calc->HumanMass);
    CalmProbability->SetDoubleValue(calc->CalmProbability);
    // The stored fraction is set first, then the displayed text is replaced with the percentage,
    // so 0.25 shows as 25. In the other order the fraction would overwrite the percentage.
    CalmProbability->SetValueText(Scaled(calc->CalmProbability, 1 / kPercent));
    ContainmentTime->SetDoubleValue(calc->ContainmentTime);
    EvacuationPathMultiplier->SetDoubleValue(calc->EvacuationPathMultiplier);
    FireballProbability->SetDoubleValue(calc->FireballProbability);
    HorizontalJetProbability->SetDoubleValue(calc->HorizontalJetProbability);
    MaxTemperature->SetDoubleValue(calc->MaxTemperature);
    PreEvacuationTime->SetDoubleValue(calc->PreEvacuationTime);
    SocialRisk->SetDoubleValue(calc->SocialRisk);
    ResidentialIndividualRisk->SetDoubleValue(calc->ResidentialIndividualRisk);
    IndividualRisk->SetDoubleValue(calc->IndividualRisk);
    AirKinematicViscosity->SetDoubleValue(calc->AirKinematicViscosity);
    // The field shows a number a million times the stored one, so limits meant for the stored unit
    // would not fit it. They are replaced with default ones before the scaled text is set:
    // 0.000015 shows as 15.
    AirKinematicViscosity->DoubleLimits() = TDoubleLimits();
    AirKinematicViscosity->SetValueText(Scaled(calc->AirKinematicViscosity, 1 / kViscosityUnit));
    AirKinematicViscosity->SetChecked(calc->CalculateAirKinematicViscosity.Value());
    AirHeatConductivity->SetDoubleValue(calc->AirHeatConductivity);
    AirHeatConductivity->SetChecked(calc->CalculateAirHeatConductivity.Value());
    AverageWindSpeed->SetDoubleValue(calc->AverageWindSpeed);
    PressureWaveShare->SetDoubleValue(calc->PressureWaveShare);
    Temperature->SetDoubleValue(calc->Temperature);
    // The range is in percent, to match the displayed text. It is set after SetDoubleValue, which
    // works with the stored fraction.
    CalmProbability->DoubleLimits().SetRange(0, true, 100, true);

    // A null class becomes -1 and, like any number outside 0 to 3, falls back to the first item. A
    // stored 2 selects class III.
    const int encumber = calc->EncumberClass.IsNull() ? -1 : calc->EncumberClass.Value();
    EncumberClass->ComboBox()->setCurrentIndex(encumber >= 0 && encumber <= 3 ? encumber : 0);
    {
      // With the signals blocked, the panel is not switched once per box from half-loaded values;
      // UpdateMainParamsPanelVisible is called once below, when both are set.
      const QSignalBlocker cascades(UseCascades->CheckBox());
      const QSignalBlocker gas(HasLiquefiedGas->CheckBox());
      UseCascades->SetChecked(calc->UseCascades.Value());
      HasLiquefiedGas->SetChecked(calc->HasLiquefiedGas.Value());
    }
    // One known risk is enough to show the panel; it stays hidden only while all three are null.
    RiskPanel->setVisible(!(calc->IndividualRisk.IsNull() && calc->SocialRisk.IsNull() &&
                            calc->ResidentialIndividualRisk.IsNull()));
    T_kv_AcceptableProbability* acceptable = calc->AcceptableProbability();
    AP_ProbSplinters->SetDoubleValue(acceptable->Splinters);
    AP_ProbPressure->SetDoubleValue(acceptable->Pressure);
    AP_ProbFireball->SetDoubleValue(acceptable->Fireball);
    AP_ProbVerticalJet->SetDoubleValue(acceptable->VerticalJet);
    AP_ProbHeatWave->SetDoubleValue(acceptable->HeatWave);
    UpdateMainParamsPanelVisible();
    if (calc->State() == csReady && FFitOnce) FFitOnce = false;
  }
  UpdateStatus();
  SetPageVisible(Tabs, TabReports, calc->GetReports()->GetActive());
  // the loaded plan in view
  if (MapView->GetMap()) MapView->GetScene()->ZoomToObject(MapView->GetMap());
  EditModeChanged(calc->Editing());
  // A silent check straight after loading, so the errors tab and its count describe the new data
  // even outside edit mode.
  CheckErrors(false, kAnyLevel);
  // TabsChange opens the sharing table only when the user switches to its tab. If that tab is
  // already in front, no switch happens, so the table is opened here.
  if (Tabs->currentWidget() == TabShared && FileShared->GetTable()) FileShared->OpenTable();
  UpdateAdminPanel(KvApplication()->IsAdmin());
}

void TFr_kv_IndastrialRiskModelEdit::ShowProgress(const QString& caption, const QString& text) {
  // Progress is shown only while StateChanged keeps a panel up; text that arrives at any other
  // time is dropped.
  if (!FStatusPanel) return;
  QString s = caption;
  // The separator appears only between two non-empty parts: a caption and a text give "caption:
  // text", and either one alone is shown as it is.
  if (!caption.isEmpty() && !text.isEmpty()) s += QStringLiteral(": ");
  s += text;
  // painted now: running the event loop here would run the calculation thread's other
  // hand-offs in the middle of this one
  FStatusPanel->Text->setText(s);
  FStatusPanel->Text->adjustSize();
  FStatusPanel->LayoutPanel();
  FStatusPanel->repaint();
}

void TFr_kv_IndastrialRiskModelEdit::StateChanged(int state) {
  // a load has just cleared the calculation's error list: the view must not paint its entries
  if (state == csLoading) ClearView();
  if (state == csLoading || state == csSaving) {
    // An existing panel is reused, so going straight from loading to saving changes only the
    // title. It is placed by hand over the whole widget, outside the layout.
    if (!FStatusPanel) {
      FStatusPanel = new TFr_kv_BackgraundStatusPanel(this);
      FStatusPanel->setObjectName(QStringLiteral("LoadingPanel"));
      FStatusPanel->setGeometry(0, 0, width(), height());
      FStatusPanel->show();
    }
    FStatusPanel->raise();
    FStatusPanel->SetTitle(state == csLoading ? QStringLiteral("Загрузка расчёта") : QStringLiteral("Сохранение расчёта"));
    // Painted at once, because the load or save may keep the event loop from running.
    FStatusPanel->repaint();
  } else if (FStatusPanel) {
    // later: a progress text being shown may be what led here
    FStatusPanel->hide();
    FStatusPanel->deleteLater();
    // The pointer is cleared without waiting for the deletion, so a load that starts in between
    // creates a new panel and does not reuse the dying one.
    FStatusPanel = nullptr;
  }
  UpdateActions();
}

void TFr_kv_IndastrialRiskModelEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The panel is not in the layout, so it has to be stretched by hand to go on covering the
  // editors.
  if (FStatusPanel) FStatusPanel->setGeometry(0, 0, width(), height());
}

// Applies one mode to all editable pages. It also makes the risk results writable when editing
// begins, so EditModeChanged has to lock them again afterwards.
void TFr_kv_IndastrialRiskModelEdit::SetReadOnlyAll(bool readOnly) {
  for (QWidget* page : {TabCalculationInfo, TabCalcMainParams, TabRiskSettings})
    SetDynamicControlsReadOnly(page, readOnly, true);
  Literatures->SetReadOnly(readOnly);
  Activitys->SetOwnReadOnly(readOnly);
  Activitys->Update();
  Positions->SetReadOnly(readOnly);
  MapView->SetReadOnly(readOnly);
  Equipments->SetReadOnly(readOnly);
  Buildings->SetReadOnly(readOnly);
  ResidentialAreas->SetReadOnly(readOnly);
}

void TFr_kv_IndastrialRiskModelEdit::EditModeChanged(bool editing) {
  // The wide refresh runs only when the mode really changes. What follows runs on every call,
  // because whether an edit may begin can change while the mode stays the same.
  if (editing != FEditing) {
    FEditing = editing;
    UpdateActions();
    UpdateErrorsTab();
    SetReadOnlyAll(!editing);
  }
  ActEdit->setEnabled(FCalculation && FCalculation->CanBeginEdit() && !FCalculation->Editing());
  // These are results, not input. This must come after SetReadOnlyAll, which would otherwise leave
  // them open while editing.
  for (TFr_kv_Edit* risk : {IndividualRisk, SocialRisk, ResidentialIndividualRisk}) risk->SetReadOnly(true);
}

void TFr_kv_IndastrialRiskModelEdit::SharedFilesChanged() {
  TkvTable* table = FileShared->GetTable();
  // A visible list is refreshed at once. A hidden one is closed instead, and TabsChange opens it
  // again with current data when its tab is next shown.
  if (!table) return;
  if (Tabs->currentWidget() == TabShared)
    table->Refresh();
  else
    table->Close();
}

// ---------------------------------------------------------------- state of the controls

void TFr_kv_IndastrialRiskModelEdit::UpdateActions() {
  using namespace kv_fr_indriskmodeledit_impl;
  // Derives the commands and visible parts from the calculation's state and FEditing. Call it
  // after any of these change; it only reads them, so calling it again does no harm.
  T_kv_IndastrialRiskCalculation* calc = FCalculation;
  const bool editing = calc && FEditing;
  ActSave->setEnabled(editing);
  ActCancelEdit->setEnabled(editing);
  EditButtons->setVisible(editing);
  // Starting needs a ready calculation with status 0 that is not being edited and is not shared.
  // The button is hidden when this fails, not merely disabled.
  const bool canStart =
      calc && !editing && calc->StatusValue() == 0 && calc->State() == csReady && !calc->IsShared();
  ActStartCalculate->setEnabled(canStart);
  // an edit may begin only once the calculation is ready
  ActEdit->setEnabled(calc && calc->CanBeginEdit() && !calc->Editing());
  BtnStartCalculation->setVisible(canStart);
  // For a shared calculation with status 0 the panel would be empty: it cannot be started, and
  // UpdateStatus hides the status text at 0. The null test comes first, so the rest is not
  // evaluated without a calculation.
  TopPanel->setVisible(calc && !editing && !(calc->StatusValue() == 0 && calc->IsShared()));
  SetPageVisible(Tabs, TabShared, calc && !editing && !calc->IsShared());
}

void TFr_kv_IndastrialRiskModelEdit::UpdateStatus() {
  T_kv_IndastrialRiskCalculation* calc = FCalculation;
  // Status 0 means there is nothing to report, and having no calculation is treated the same way.
  // Any other value shows the status text.
  const int status = calc ? calc->StatusValue() : 0;
  StatusPanel->setVisible(status != 0);
  if (calc) {
    QString text;
    calc->GetStatusText(text);
    StatusText->setText(text);
    StatusText->repaint();
    // Checked on every status change as well, so the reports tab can appear without the
    // calculation being loaded again.
    kv_fr_indriskmodeledit_impl::SetPageVisible(Tabs, TabReports, calc->GetReports()->GetActive());
  }
}

void TFr_kv_IndastrialRiskModelEdit::UpdateErrorsTab() {
  TkvErrorList* errors = FCalculation ? FCalculation->Errors() : nullptr;
  const int count = errors ? errors->Count() : 0;
  // While editing, the tab is shown even with no errors, so its refresh action can be reached;
  // otherwise it appears only when there are entries. Three entries give the title "Ошибки (3)".
  kv_fr_indriskmodeledit_impl::SetPageVisible(Tabs, TabErrors, FCalculation && (FEditing || count > 0));
  Tabs->setTabText(Tabs->indexOf(TabErrors), count > 0 ? QStringLiteral("Ошибки (%1)").arg(count) : QStringLiteral("Ошибки"));
}

void TFr_kv_IndastrialRiskModelEdit::ClearView() { ErrorsView->LoadErrors(nullptr); }

void TFr_kv_IndastrialRiskModelEdit::ShowErrors() { ErrorsView->LoadErrors(FCalculation ? FCalculation->Errors() : nullptr); }

void TFr_kv_IndastrialRiskModelEdit::UpdateAdminPanel(bool administrator) {
  using namespace kv_fr_indriskmodeledit_impl;
  if (administrator) {
    // The panel is created on first need and reused after that; each call points it at the current
    // calculation. Without administrator rights it is deleted, and the pointer is cleared so that
    // a later call can build it again.
    if (!AdminPanel) {
      AdminPanel = new TFr_kv_CalcAdminPanel(TabAdmin);
      AdminPanel->setObjectName(QStringLiteral("AdminPanel"));
      TabAdmin->layout()->addWidget(AdminPanel);
    }
    SetPageVisible(Tabs, TabAdmin, true);
    AdminPanel->SetCalculation(FCalculation);
  } else {
    SetPageVisible(Tabs, TabAdmin, false);
    delete AdminPanel;
    AdminPanel = nullptr;
  }
}

bool TFr_kv_IndastrialRiskModelEdit::IsPageVisible(QWidget* page) const { return Tabs->isTabVisible(Tabs->indexOf(page)); }

void TFr_kv_IndastrialRiskModelEdit::ShowPage(QWidget* page) {
  // The parameter pages sit in the inner tab widget, so the outer tab is switched first and the
  // inner one after it. Any other page is expected to be an outer tab.
  if (page == TabCalculationInfo || page == TabCalcMainParams || page == TabRiskSettings || page == TabLiteratures) {
    Tabs->setCurrentWidget(TabCalcParams);
    CalcPages->setCurrentWidget(page);
    return;
  }
  Tabs->setCurrentWidget(page);
}

// ---------------------------------------------------------------- checks

bool TFr_kv_IndastrialRiskModelEdit::CheckErrors(bool showDialog, int allowedLevel) {
  // Rebuilds the calculation's error list from the editors, the plan and the positions. Without
  // the dialog the result is true only for an empty list, whatever the level. With it, the user
  // may also accept errors up to allowedLevel: if the worst is 3, a limit of 3 allows it and a
  // limit of 2 does not.
  T_kv_IndastrialRiskCalculation* calc = FCalculation;
  if (!calc) return true;
  TkvErrorList* errors = calc->Errors();
  errors->Clear();
  CheckDynamicControls(CalcPages, errors, true, false);
  // The jump handler is switched before each group is checked, so an object's entry leads to the
  // plan and a position's entry to the positions table. It is cleared afterwards so that it does
  // not apply to later entries.
  errors->SetOnGoTo([this](void* owner) { GoToErrorObjectHandler(owner); });
  calc->Map()->ValidateObjects(errors);
  errors->SetOnGoTo([this](void* owner) { GoToErrorPositionHandler(owner); });
  calc->Positions()->CheckPositions(errors);
  errors->SetOnGoTo({});
  const bool result = errors->Count() == 0;
  // The view is reloaded even when the list is empty, since the old entries were cleared above.
  ShowErrors();
  UpdateErrorsTab();
  if (!showDialog || result) return result;

  const int level = errors->MaxLevel();
  const bool allowed = allowedLevel >= level;
  TkvError* chosen = nullptr;
  const int answer =
      ShowErrorListDialog(ErrorsCaption, level == 4 ? BlockingErrors : Remarks, errors, chosen, allowed);
  // Jumping to an error counts as a refusal, so the calling save or start stops while the user
  // looks at it. With no entry chosen, the errors page is shown instead.
  if (answer == TKv_ErrorDialog::mrGoTo) {
    if (chosen)
      chosen->GoToControl();
    else
      ShowPage(TabErrors);
    return false;
  }
  // Both conditions are needed: the user must choose to continue, and the worst level must be
  // within the limit.
  return answer == TKv_ErrorDialog::mrContinue && allowed;
}

void TFr_kv_IndastrialRiskModelEdit::GoToErrorObjectHandler(void* owner) {
  T_kv_IndastrialRiskCalculation* calc = FCalculation;
  if (!calc || !owner) return;
  const std::vector<T_kv_IndastrialObject*>& objects = calc->Map()->Objects();
  // the entry may outlive its object: only one still on the plan is touched
  if (std::find(objects.begin(), objects.end(), static_cast<T_kv_IndastrialObject*>(owner)) == objects.end()) return;
  ShowPage(TabMap);
  CheckErrors(false, kv_fr_indriskmodeledit_impl::kAnyLevel);
}

void TFr_kv_IndastrialRiskModelEdit::GoToErrorPositionHandler(void* owner) {
  T_kv_IndastrialRiskCalculation* calc = FCalculation;
  if (!calc || !owner) return;
  T_kv_PositionsTable* positions = calc->Positions();
  T_kv_Position* position = nullptr;
  // Only addresses are compared, so an entry whose position has since been deleted is never
  // dereferenced; it simply matches nothing.
  for (int i = 0; i < positions->GetCount() && !position; ++i)
    if (positions->GetItem(i) == owner) position = positions->GetItem(i);
  if (!position) return;
  ShowPage(TabPositions);
  // The page is brought to the front first, so the selected row is visible.
  Positions->Positions->SelectItem(position);
}

// ---------------------------------------------------------------- commands

void TFr_kv_IndastrialRiskModelEdit::ActSaveExecute() {
  if (!FCalculation) return;
  // The editors are copied first so that the calculation holds what the user sees while it is
  // checked. If the check is refused, these values stay in the calculation object, but Save is not
  // called and editing goes on.
  SaveToCalculation();
  if (!CheckErrors(true, kv_fr_indriskmodeledit_impl::kSaveLevel)) return;
  // The chosen measures and literature are stored only after the check has passed. Save comes
  // last, when everything is in the calculation.
  SaveAllToCalculation();
  FCalculation->Save(true);
}

void TFr_kv_IndastrialRiskModelEdit::ActEditExecute() {
  // FEditing is not changed here; only EditModeChanged sets it, so the controls stay read-only
  // until that call arrives.
  if (FCalculation) FCalculation->BeginEdit();
}

void TFr_kv_IndastrialRiskModelEdit::ActCancelEditExecute() {
  if (FCalculation) FCalculation->CancelEdit();
}

void TFr_kv_IndastrialRiskModelEdit::ActStartCalculateExecute() {
  if (!FCalculation) return;
  // The editors are not copied back, because the start command is available only outside edit
  // mode, when the parameter fields are read-only.
  if (CheckErrors(true, kv_fr_indriskmodeledit_impl::kStartLevel)) FCalculation->StartCalculation();
}

void TFr_kv_IndastrialRiskModelEdit::MenuReloadCalculationClick() {
  if (!FCalculation) return;
  // During an edit, reloading means giving up the changes, so the user is asked first and the edit
  // is cancelled. Declining leaves everything as it was.
  if (FCalculation->Editing()) {
    if (MessageYesNo(ReloadCaption, ReloadQuestion)) FCalculation->CancelEdit();
  } else {
    FCalculation->Reload(true);
  }
}

void TFr_kv_IndastrialRiskModelEdit::CheckCalculationErrorsExecute() {
  // Runs the same check as a save, dialog included, but the answer is ignored: nothing is stored
  // or started.
  CheckErrors(true, kv_fr_indriskmodeledit_impl::kSaveLevel);
}

void TFr_kv_IndastrialRiskModelEdit::RefreshErrorsExecute() { CheckErrors(false, kv_fr_indriskmodeledit_impl::kAnyLevel); }

void TFr_kv_IndastrialRiskModelEdit::TabsChanging(int leaving) {
  // Hands the typed parameters to the calculation before another tab is shown. QTabWidget returns
  // null for an index out of range, so a value of -1 does nothing here.
  if (Tabs->widget(leaving) == TabCalcParams) SaveToCalculation();
}

void TFr_kv_IndastrialRiskModelEdit::TabsChange() {
  QWidget* page = Tabs->currentWidget();
  // the lists of hidden tabs stay empty
  Equipments->SetActive(page == TabEquipments);
  ResidentialAreas->SetActive(page == TabResidentialAreas);
  if (page == TabDistances) {
    // The distances are given the plan each time the tab is opened, so changes made on the plan in
    // the meantime are taken in.
    Distances->ShowMap(FCalculation ? FCalculation->Map() : nullptr);
  } else if (page == TabShared) {
    if (FileShared->GetTable()) FileShared->OpenTable();
  } else if (page == TabReports) {
    // Reports are opened only if not active yet, so returning to the tab does not open them again.
    if (Reports->GetTable() && !Reports->GetTable()->GetActive()) Reports->OpenTable();
  }
}

// ---------------------------------------------------------------- parameters

void TFr_kv_IndastrialRiskModelEdit::UpdateMainParamsPanelVisible() {
  // Either box alone is enough to need the extra parameters; the panel goes only when both are
  // off.
  MainParamsPanel->setVisible(UseCascades->GetChecked() || HasLiquefiedGas->GetChecked());
}

void TFr_kv_IndastrialRiskModelEdit::HorizontalJetProbabilityCheckBox2Click() {
  TkvIndHalvedEdit* editor = HorizontalJetProbability;
  // A box change made while the editor is updating comes from code and must not rewrite the value.
  // Otherwise the box replaces whatever was in the field with the default, or with half of it.
  if (editor->IsUpdating()) return;
  const double value = editor->GetDefaultDouble().Value();
  editor->SetValueText(kvDouble(editor->IsChecked2() ? value / 2 : value));
}

// The guard is the opposite of the one in the click handler: it reacts only to values set by code,
// such as on loading, and leaves the box alone while the user types. The exact comparison works
// because halving a double changes only its exponent, so 0.335 read from text equals 0.67 / 2.
void TFr_kv_IndastrialRiskModelEdit::HorizontalJetProbabilityEditChange() {
  TkvIndHalvedEdit* editor = HorizontalJetProbability;
  if (!editor->IsUpdating()) return;
  const kvDouble value = editor->GetDouble();
  editor->SetChecked2(!value.IsNull() && value.Value() == editor->GetDefaultDouble().Value() / 2);
}

void TFr_kv_IndastrialRiskModelEdit::RecomputeViscosity() {
  if (FLoading || !AirKinematicViscosity->IsChecked()) return;
  const QScopedValueRollback<bool> recomputing(FRecomputing, true);
  const kvTemperature t = Temperature->GetCelsius();
  AirKinematicViscosity->SetValueText(kvDouble(CalcAirKinematicViscosity(t.IsNull() ? 0.0 : t.Value()) / 1e-6));
}

// Works like RecomputeViscosity, but the field shows the stored unit, so the result is written
// without scaling.
void TFr_kv_IndastrialRiskModelEdit::RecomputeConductivity() {
  if (FLoading || !AirHeatConductivity->IsChecked()) return;
  const QScopedValueRollback<bool> recomputing(FRecomputing, true);
  const kvTemperature t = Temperature->GetCelsius();
  AirHeatConductivity->SetValueText(kvDouble(CalcAirHeatConductivity(t.IsNull() ? 0.0 : t.Value())));
}

// Checking the box fills in the computed value. Clearing it leaves the last value in place as a
// starting point, since the recomputation returns at once for an unchecked box.
void TFr_kv_IndastrialRiskModelEdit::AirKinematicViscosityCheckBoxClick() { RecomputeViscosity(); }

void TFr_kv_IndastrialRiskModelEdit::AirHeatConductivityCheckBoxClick() { RecomputeConductivity(); }

// Each recomputation tests its own box, so a value entered by hand survives a change of
// temperature. Nothing happens while the editor is updating itself.
void TFr_kv_IndastrialRiskModelEdit::TemperatureEditChange() {
  if (FLoading || Temperature->IsUpdating()) return;
  RecomputeViscosity();
  RecomputeConductivity();
}

// Typing a value turns the computation off, so the next temperature change does not overwrite it.
// The guards rule out changes that come from loading, from the recomputation and from the editor's
// own update.
void TFr_kv_IndastrialRiskModelEdit::AirKinematicViscosityEditChange() {
  if (FLoading || FRecomputing || AirKinematicViscosity->IsUpdating()) return;
  AirKinematicViscosity->SetChecked(false);
}

void TFr_kv_IndastrialRiskModelEdit::AirHeatConductivityEditChange() {
  if (FLoading || FRecomputing || AirHeatConductivity->IsUpdating()) return;
  AirHeatConductivity->SetChecked(false);
}

// The reverse of DataLoaded for the parameter pages: a field added there needs its line here too,
// with the opposite scaling. It changes only the calculation object in memory and does not save
// it.
void TFr_kv_IndastrialRiskModelEdit::SaveToCalculation() {
  using namespace kv_fr_indriskmodeledit_impl;
  T_kv_IndastrialRiskCalculation* calc = FCalculation;
  if (!calc) return;
  calc->SetName(CalcName->GetText());
  calc->GenitiveName = CalcNameGenetive->GetText();
  calc->Address = Address->GetText();
  calc->Executor = Executor->GetText();
  calc->Customer = Customer->GetText();
  calc->SetDescription(Description->GetText());
  calc->WindDirection.Assign(WindDirection->GetDouble());
  calc->AirDensity.Assign(AirDensity->GetDouble());
  calc->HumanMass.Assign(HumanMass->GetDouble());
  // Back from percent to a fraction: 50 becomes 0.5, and an empty field stays null.
  calc->CalmProbability.Assign(Scaled(CalmProbability->GetDouble(), kPercent));
  calc->ContainmentTime.Assign(ContainmentTime->GetDouble());
  calc->EvacuationPathMultiplier.Assign(EvacuationPathMultiplier->GetDouble());
  calc->FireballProbability.Assign(FireballProbability->GetDouble());
  calc->HorizontalJetProbability.Assign(HorizontalJetProbability->GetDouble());
  calc->PreEvacuationTime.Assign(PreEvacuationTime->GetDouble());
  // The risk fields are read-only, so these lines pass back the results as loaded, not user input.
  calc->SocialRisk.Assign(SocialRisk->GetDouble());
  calc->ResidentialIndividualRisk.Assign(ResidentialIndividualRisk->GetDouble());
  calc->IndividualRisk.Assign(IndividualRisk->GetDouble());
  // The field's 15 becomes 0.000015 again, undoing the scaling done on loading.
  calc->AirKinematicViscosity.Assign(Scaled(AirKinematicViscosity->GetDouble(), kViscosityUnit));
  calc->AirHeatConductivity.Assign(AirHeatConductivity->GetDouble());
  calc->AverageWindSpeed.Assign(AverageWindSpeed->GetDouble());
  calc->PressureWaveShare.Assign(PressureWaveShare->GetDouble());
  // Temperatures are taken in Celsius, whichever unit the editor is showing.
  calc->Temperature = Temperature->GetCelsius();
  calc->MaxTemperature = MaxTemperature->GetCelsius();
  // The list index is stored as it is, matching the item order set in BuildMainParamsPage.
  calc->EncumberClass = kvInt(EncumberClass->ComboBox()->currentIndex());
  calc->UseCascades = UseCascades->GetChecked();
  calc->HasLiquefiedGas = HasLiquefiedGas->GetChecked();
  // The boxes are stored next to the values, so a reopened calculation still knows which values
  // follow the temperature.
  calc->CalculateAirKinematicViscosity = AirKinematicViscosity->IsChecked();
  calc->CalculateAirHeatConductivity = AirHeatConductivity->IsChecked();
  T_kv_AcceptableProbability* acceptable = calc->AcceptableProbability();
  acceptable->Splinters.Assign(AP_ProbSplinters->GetDouble());
  acceptable->Pressure.Assign(AP_ProbPressure->GetDouble());
  acceptable->Fireball.Assign(AP_ProbFireball->GetDouble());
  acceptable->VerticalJet.Assign(AP_ProbVerticalJet->GetDouble());
  acceptable->HeatWave.Assign(AP_ProbHeatWave->GetDouble());
}

void TFr_kv_IndastrialRiskModelEdit::SaveAllToCalculation() {
  // Copies the parameters again, so the method is complete by itself. It copes with a missing
  // calculation, and the test after it protects the rest.
  SaveToCalculation();
  if (!FCalculation) return;
  // the measures' nodes exist only once their tree has a window
  if (T_kv_DBTreeView* tree = Activitys->GetTreeView(); !tree->HandleAllocated()) tree->HandleNeeded();
  // Reads the choice from the tree nodes, which is why the handle is forced first: if the measures
  // tab was never opened, there would be no nodes to read.
  Activitys->StoreChoice(FCalculation->Activitys());
  Literatures->SaveToCalcLiterature(FCalculation->Literature());
}

// The argument is not used: the new editor starts unbound, and the caller has to pass the
// calculation to SetCalculation. It has no parent, so nothing in Qt deletes it until the caller
// gives it one or deletes it.
IkvCalculationControl* MakeIndastrialRiskModelEdit(TkvCalculation*) { return new TFr_kv_IndastrialRiskModelEdit(); }

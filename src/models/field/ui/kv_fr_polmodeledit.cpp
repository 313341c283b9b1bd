/*
 * Builds the paged editor of a field calculation and keeps its pages, status panel and result
 * grids in step with the calculation bound to it. Construction has two steps: CreateLayout makes
 * the fixed widgets, BuildChildren the parts that come from the factory methods. After that
 * CalculationChanged binds the parts to the model, LoadFromCalculation fills them, and
 * UpdateControls decides from status, edit state and results what is on show. The result grids are
 * filled late, when their page is in front, through ShowResultPart. Status notices refresh the
 * texts and may queue a reload.
 */
#include "models/field/ui/kv_fr_polmodeledit.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/gui/kv_fr_reportstableview.h"
#include "calc/kv_filesharedtable.h"
#include "calc/kv_reportorders.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "core/kv_sharedtexts.h"
#include "core/kv_textutils.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/db/kv_dbgraphic.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/calc/kv_polresultcritical.h"
#include "models/field/calc/kv_polresultevents.h"
#include "models/field/calc/kv_polvalidator.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/ui/kv_fr_poladminpanel.h"
#include "models/field/ui/kv_fr_polhazardq.h"
#include "models/field/ui/kv_fr_polmapview2d.h"
#include "models/field/ui/kv_fr_polmapview3d.h"
#include "models/field/ui/kv_fr_polmodelparamsedit.h"
#include "models/field/ui/kv_fr_polreportedit.h"
#include "shell/plugin/kv_fr_fileshared.h"
#include "ui/kv_tabpage.h"
#include "ui/kv_dialoghelpers.h"
#include "ui/kv_flowlayout.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_errorstable.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_polmodeledit_impl {

const QString kFireTimeNotice = QStringLiteral(
    "Уважаемый пользователь!<br>Увеличение времени пожара приведёт к увеличению времени расчёта и получению "
    "результатов расчёта.");
const QString kFireTimeNoticeKey = QStringLiteral("OP_POL_FIRE_TIME_INC");
const QString kExportSuffix = QStringLiteral(" (Экспорт из полевой)");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// navy of the status values
const QColor kValueColor(0, 0, 128);
constexpr int kExportMenuGap = 2;
constexpr int kPanelMargin = 2;
constexpr int kCaptionGap = 4;
constexpr int kPairGap = 8;

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

void MakeBold(QWidget* widget) {
  QFont font = widget->font();
  font.setBold(true);
  widget->setFont(font);
}

void Paint(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

// A value of the status panel: navy, bold.
QLabel* AddValue(QWidget* parent, const char* name, const QString& text) {
  QLabel* label = AddLabel(parent, name, text);
  MakeBold(label);
  Paint(label, kValueColor);
  return label;
}

// A red bold warning centred over the drawing.
QLabel* AddWarning(QWidget* parent, const char* name, const QString& text) {
  QLabel* label = AddLabel(parent, name, text);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  MakeBold(label);
  Paint(label, QColor(255, 0, 0));
  return label;
}

// Null means the time is not known and gives the no-data text, while 0 is a real value and is
// formatted like other times.
QString TimeText(const kvInt64& seconds) {
  return seconds.IsNull() ? kvsNoData : FormatSeconds(seconds.Value());
}

// The server's timestamp text ("2026-12-15 18:44:32.123456" and the ISO forms); invalid
// when it is empty or no date.
QDateTime StampMoment(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QDateTime();
  // the server's blank between date and time is ISO's "T"
  QString iso = trimmed;
  // Text that already has the T holds no blank after trimming and passes unchanged.
  iso.replace(QLatin1Char(' '), QLatin1Char('T'));
  return QDateTime::fromString(iso, Qt::ISODateWithMs);
}

// The later of the stamp and the moment the frame saw the change; "Нет данных" without either.
QString DateText(const QString& stamp, const QDateTime& seen) {
  QDateTime moment = StampMoment(stamp);
  // A stamp of 18:44:32 and a change seen at 18:45:10 give 18:45:10. With an invalid stamp the
  // seen moment is taken without a comparison.
  if (seen.isValid() && (!moment.isValid() || moment < seen)) moment = seen;
  return moment.isValid() ? moment.toString(kDateFormat) : kvsNoData;
}

}  // namespace kv_fr_polmodeledit_impl

// ---------------------------------------------------------------- construction

TFr_kv_PolModelEdit::TFr_kv_PolModelEdit(QWidget* parent) : TFr_kv_PolModelEdit(parent, TDeferBuild{}) {
  // A virtual call made in a constructor reaches the version of the class under construction. A
  // subclass with parts of its own therefore takes the TDeferBuild constructor and calls
  // BuildChildren from its own body.
  BuildChildren();
}

TFr_kv_PolModelEdit::TFr_kv_PolModelEdit(QWidget* parent, TDeferBuild) : TFr_kv_CalculationEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolModelEdit"));
  resize(KvScaled(FormWidth), KvScaled(FormHeight));
  CreateLayout();
}

TFr_kv_PolModelEdit::~TFr_kv_PolModelEdit() {
  // Raised before the unbind, so that the hooks it runs can tell a closing frame from a change of
  // calculation. The unbind has to happen in this destructor, because virtual calls from the
  // base's destructor no longer reach this class.
  Destroying = true;
  // the unbind hooks of this frame still run (see the base)
  SetCalculation(nullptr);
}

// The argument is not used: the frame comes back unbound, and binding it to a calculation is left
// to the caller.
IkvCalculationControl* MakePolModelEdit(TkvCalculation*) { return new TFr_kv_PolModelEdit(); }

void TFr_kv_PolModelEdit::CreateLayout() {
  using namespace kv_fr_polmodeledit_impl;
  // The cast relies on the base having set a QVBoxLayout. The loop below runs from the end, so
  // that taking an item out does not shift the indexes it has yet to visit.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // the base's filler goes: the pages take the room
  for (int i = layout->count() - 1; i >= 0; --i)
    if (layout->itemAt(i)->spacerItem()) delete layout->takeAt(i);

  // ---- the calculation panel above the base's edit panel
  CalculationPanel = new QWidget(this);
  CalculationPanel->setObjectName(QStringLiteral("CalculationPanel"));
  // the stored height, more where the result pairs take a second line
  CalculationPanel->setMinimumHeight(KvScaled(CalculationPanelHeight, this));
  CalculationPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Stays hidden until UpdateControls finds a calculation that the panel applies to.
  CalculationPanel->setVisible(false);
  auto* panel = new QHBoxLayout(CalculationPanel);
  panel->setContentsMargins(KvScaledMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin, this));
  panel->setSpacing(KvScaled(kCaptionGap, this));
  PanelButtons = new QWidget(CalculationPanel);
  PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
  auto* buttons = new QHBoxLayout(PanelButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(KvScaled(kCaptionGap, this));
  BtnStartCalculation = new QPushButton(QStringLiteral("Рассчитать"), PanelButtons);
  BtnStartCalculation->setObjectName(QStringLiteral("BtnStartCalculation"));
  BtnStartCalculation->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  BtnExport = new QPushButton(QStringLiteral("Экспорт"), PanelButtons);
  BtnExport->setObjectName(QStringLiteral("BtnExport"));
  for (QPushButton* button : {BtnStartCalculation, BtnExport}) {
    button->setAutoDefault(false);
    button->setFixedSize(KvScaled(PanelButtonWidth, this), KvScaled(PanelButtonHeight, this));
    MakeBold(button);
    buttons->addWidget(button);
  }
  panel->addWidget(PanelButtons);

  CalcStatusPanel = new QWidget(CalculationPanel);
  CalcStatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  CalcStatusPanel->setVisible(false);
  auto* status = new QVBoxLayout(CalcStatusPanel);
  status->setContentsMargins(0, 0, 0, 0);
  status->setSpacing(0);
  auto* statusRow = new QHBoxLayout();
  statusRow->setSpacing(KvScaled(kCaptionGap, this));
  StatusCaption = AddLabel(CalcStatusPanel, "StatusCaption", QStringLiteral("Статус расчёта:"));
  StatusText = AddValue(CalcStatusPanel, "StatusText", kvsNoData);
  statusRow->addWidget(StatusCaption);
  statusRow->addWidget(StatusText, 1);
  status->addLayout(statusRow);
  ResultTextPanel = new QWidget(CalcStatusPanel);
  ResultTextPanel->setObjectName(QStringLiteral("ResultTextPanel"));
  // each caption stays beside its value; a pair that finds no room left goes to a new line,
  // so the editor asks for no more width than the widest pair (a narrow or scaled screen)
  auto* results = new TkvFlowLayout(ResultTextPanel, KvScaled(kPairGap + kCaptionGap, this), 0);
  results->setContentsMargins(0, 0, 0, 0);
  FireTimeCaption = AddLabel(ResultTextPanel, "FireTimeCaption", QStringLiteral("Время пожара:"));
  FireTime = AddValue(ResultTextPanel, "FireTime", QStringLiteral("0"));
  CalcTimeCaption = AddLabel(ResultTextPanel, "CalcTimeCaption", QStringLiteral("Время расчёта:"));
  CalcTime = AddValue(ResultTextPanel, "CalcTime", QStringLiteral("0"));
  StatusDateCaption =
      AddLabel(ResultTextPanel, "StatusDateCaption", QStringLiteral("Дата последнего изменения статуса:"));
  StatusDate = AddValue(ResultTextPanel, "StatusDate", QStringLiteral("0"));
  const std::pair<QLabel*, QLabel*> pairs[] = {
      {FireTimeCaption, FireTime}, {CalcTimeCaption, CalcTime}, {StatusDateCaption, StatusDate}};
  for (const auto& [caption, value] : pairs) {
    auto* pair = new QWidget(ResultTextPanel);
    pair->setObjectName(caption->objectName() + QStringLiteral("Pair"));
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(KvScaled(kCaptionGap, this));
    caption->setParent(pair);
    value->setParent(pair);
    row->addWidget(caption);
    row->addWidget(value);
    results->addWidget(pair);
  }
  status->addWidget(ResultTextPanel);
  panel->addWidget(CalcStatusPanel, 1);
  panel->addStretch(0);
  // Index 0 puts the panel above everything the base has laid out, whereas the pages are appended
  // below with the stretch.
  layout->insertWidget(0, CalculationPanel);

  BtnSaveAs->setVisible(true);

  // ---- pages
  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  layout->addWidget(Tabs, 1);
  TabCalculation = KvAddTabPage(Tabs, "TabCalculation", QStringLiteral("Расчёт"));
  TabMap = KvAddTabPage(Tabs, "TabMap", QStringLiteral("Черчение"));
  // Holds the two warnings and, once BuildChildren has run, the 2D view beneath them.
  PanelDrawing = new QWidget(TabMap);
  PanelDrawing->setObjectName(QStringLiteral("PanelDrawing"));
  auto* drawing = new QVBoxLayout(PanelDrawing);
  drawing->setContentsMargins(0, 0, 0, 0);
  drawing->setSpacing(0);
  LabelCheck3DDataBeforeCalc =
      AddWarning(PanelDrawing, "LabelCheck3DDataBeforeCalc",
                 QStringLiteral("До запуска расчета проверьте 3D модель - плоскости замера, плоскость пожара и т.д."));
  LabelCheckFireFront = AddWarning(PanelDrawing, "LabelCheckFireFront",
                                   QStringLiteral("Проверьте динамику фронта пламени во вкладке 3D после расчёта!"));
  drawing->addWidget(LabelCheck3DDataBeforeCalc);
  drawing->addWidget(LabelCheckFireFront);
  TabMap->layout()->addWidget(PanelDrawing);
  Tab3DMap = KvAddTabPage(Tabs, "Tab3DMap", QStringLiteral("3D"));
  TabOfp = KvAddTabPage(Tabs, "TabOfp", QStringLiteral("Динамика ОФП"));
  TabNve = KvAddTabPage(Tabs, "TabNve", QStringLiteral("НВЭ"));
  CalcDataRes = new TFr_kv_TableControl(TabNve);
  CalcDataRes->setObjectName(QStringLiteral("CalcDataRes"));
  CalcDataRes->SetTitle(QStringLiteral("Таблица достижения критических значений ОФП"));
  TabNve->layout()->addWidget(CalcDataRes);
  TabEvents = KvAddTabPage(Tabs, "TabEvents", QStringLiteral("События"));
  CalcEvents = new TFr_kv_TableControl(TabEvents);
  CalcEvents->setObjectName(QStringLiteral("CalcEvents"));
  CalcEvents->SetTitle(QStringLiteral("Список событий"));
  TabEvents->layout()->addWidget(CalcEvents);
  TabErrors = KvAddTabPage(Tabs, "TabErrors", QStringLiteral("Ошибки"));
  TabReports = KvAddTabPage(Tabs, "TabReports", QStringLiteral("Отчёты"));
  Reports = new TFr_kv_ReportsTableView(TabReports);
  Reports->setObjectName(QStringLiteral("Reports"));
  TabReports->layout()->addWidget(Reports);
  TabShared = KvAddTabPage(Tabs, "TabShared", QStringLiteral("Доступ к файлу"));
  FileShared = new TFr_kv_FileShared(TabShared);
  FileShared->setObjectName(QStringLiteral("FileShared"));
  TabShared->layout()->addWidget(FileShared);
  TabAdmin = KvAddTabPage(Tabs, "TabAdmin", QStringLiteral("Панель администратора"));

  // ---- the grids' columns, each sized to caption and contents
  const auto addColumns = [](TFr_kv_TableControl* grid, std::initializer_list<QString> captions) {
    TGridColumns* columns = grid->TableControl()->Columns();
    columns->BeginUpdate();
    for (const QString& caption : captions) columns->AddCaption(caption)->SetAutoSize(casBoth);
    columns->EndUpdate();
  };
  // The captions have to stand in the order in which FillResultGrid adds the cells: place, hazard,
  // critical time, evacuation time. A column added or moved here needs the same change there.
  addColumns(CalcDataRes, {QStringLiteral("Участок\r\nзамера"), QStringLiteral("ОФП"),
                           QStringLiteral("Время достижения\r\nкрит. значений, с"),
                           QStringLiteral("Необходимое время\r\nэвакуации, с")});
  addColumns(CalcEvents, {QStringLiteral("Время\r\nсобытия, с"), QStringLiteral("Событие")});
  CalcDataRes->TableControl()->OnGetCellBrushColor = [](TkvGridView*, TGridDrawState state, TGridColumn* column,
                                                        TGridItem* item, TGridColors& colors) {
    ResultRowColor(state, column, item, colors);
  };
  Reports->EditorClass = &TFr_kv_PolReportEdit::staticMetaObject;

  // ---- not visual
  ExportMenu = new QMenu(this);
  ExportMenu->setObjectName(QStringLiteral("ExportMenu"));
  MenuItemExportToFDS = ExportMenu->addAction(QStringLiteral("Экспорт в модель FDS"));
  MenuItemExportToFDS->setObjectName(QStringLiteral("MenuItemExportToFDS"));
  // Only the icon depends on the shared data object; without it the menu entry works and has no
  // picture.
  if (TKvData* data = KvData()) MenuItemExportToFDS->setIcon(data->FileTypeImages.Icon(15));

  // The handlers may throw, and Qt does not support exceptions that leave a slot, so the calls go
  // through RunShowingErrors.
  connect(BtnStartCalculation, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { BtnStartClick(); }); });
  connect(BtnExport, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { BtnExportClick(); }); });
  connect(MenuItemExportToFDS, &QAction::triggered, this,
          [this] { RunShowingErrors([this] { MenuItemExportToFDSClick(); }); });
  // Connected after the pages are added: the first page becomes current as soon as it is added,
  // and the signal would otherwise arrive while the other pages are still missing.
  connect(Tabs, &QTabWidget::currentChanged, this, [this] { CurrentPageChanged(); });
}

// Makes the replaceable parts in an order the rest relies on. A non-null ParamsEdit is what
// CalculationChanged, UpdateControls and CurrentPageChanged take as the sign of a built frame, yet
// they use both views as well. Nothing between the creation of ParamsEdit and that of View3D may
// therefore set off one of these hooks. UpdateControls comes last, when everything it touches
// exists.
void TFr_kv_PolModelEdit::BuildChildren() {
  // 2.
  ParamsEdit = CreateParamsEdit();
  ParamsEdit->setObjectName(QStringLiteral("ParamsEdit"));
  ParamsEdit->setParent(TabCalculation);
  TabCalculation->layout()->addWidget(ParamsEdit);
  View2D = CreateMapView2D();
  View2D->setObjectName(QStringLiteral("View2D"));
  View2D->setParent(PanelDrawing);
  // The stretch gives the view the height that the warnings leave free; hiding a warning hands its
  // room to the drawing.
  static_cast<QVBoxLayout*>(PanelDrawing->layout())->addWidget(View2D, 1);
  View3D = CreateMapView3D();
  View3D->setObjectName(QStringLiteral("View3D"));
  View3D->setParent(Tab3DMap);
  Tab3DMap->layout()->addWidget(View3D);
  // 3.
  View2D->OnRebuild3DRequest = [this] {
    // The two views do not know each other, so the request passes through this frame. Whether a
    // rebuild really follows is decided by RefreshModelIfNeeded.
    if (View3D) View3D->RefreshModelIfNeeded();
  };
  // 4.
  FCurrentPage = TabCalculation;
  // FCurrentPage already names this page, so a change signal from this line finds no other page to
  // leave.
  Tabs->setCurrentWidget(TabCalculation);
  // These pages depend on the calculation or the user. UpdateControls, ShowErrors and
  // ShowAdminPanel bring them back; the calculation, drawing and 3D pages are not hidden here.
  for (QWidget* page : {TabErrors, TabOfp, TabNve, TabEvents, TabReports, TabShared, TabAdmin})
    SetPageVisible(page, false);
  // 5.
  TabErrors->layout()->addWidget(GetErrorsTable());
  // 6.
  Validator = CreateValidator();
  // Set here too, so that a validator a subclass made without a parent is still deleted with the
  // frame.
  Validator->setParent(this);
  // One handler serves the four part validators, and a part that is null is passed over. A click
  // on an error of theirs ends in GoToErrorObject.
  const TkvErrorGoToEvent goTo = [this](void* object) { GoToErrorObject(object); };
  for (TkvCalcValidator* child : std::initializer_list<TkvCalcValidator*>{
           Validator->Rooms(), Validator->Embrasures(), Validator->Plots(), Validator->Ventilations()})
    if (child) child->SetOnGoTo(goTo);
  // An empty grid stays hidden; ShowResultPart shows it as soon as it has rows.
  CalcDataRes->setVisible(false);
  CalcEvents->setVisible(false);
  UpdateControls();
}

// ---------------------------------------------------------------- factory slots

TFr_kv_PolModelCustomParamsEdit* TFr_kv_PolModelEdit::CreateParamsEdit() { return new TFr_kv_PolModelParamsEdit(); }

// BuildChildren does not call this one. EnsureOfpFrame does, when the first calculation with
// results is loaded, and it also gives the frame its name and parent.
TFr_kv_PolModelCustomOfp* TFr_kv_PolModelEdit::CreateOfpFrame() { return new TFr_kv_PolModelOfp(); }

Tfr_kv_PolMapView2D* TFr_kv_PolModelEdit::CreateMapView2D() { return new Tfr_kv_PolMapView2D(); }

Tfr_kv_PolMapView3D* TFr_kv_PolModelEdit::CreateMapView3D() { return new Tfr_kv_PolMapView3D(); }

TkvPolModelValidator* TFr_kv_PolModelEdit::CreateValidator() { return new TkvPolModelValidator(this); }

// Gives the fire time in seconds above which the save shows its notice. Without parameters the
// built-in defaults answer. A null limit in the model's own defaults becomes 0, which
// SaveToCalculation treats as no limit.
qint64 TFr_kv_PolModelEdit::FireTimeNoticeLimit() const {
  TkvPolModel* model = GetModel();
  TkvPolModelParams* params = model ? model->GetParams() : nullptr;
  if (!params) return TkvPolModelDefaultParams().max_calc_time_second.Value();
  const kvInt64& limit = params->Defaults().max_calc_time_second;
  return limit.IsNull() ? 0 : limit.Value();
}

// ---------------------------------------------------------------- small helpers

TkvPolModel* TFr_kv_PolModelEdit::GetModel() const { return dynamic_cast<TkvPolModel*>(Calculation); }

// Pages are hidden and not removed, so indexOf keeps finding them. Hiding the page in front makes
// Qt choose another one, and CurrentPageChanged then runs in the middle of the caller's work.
void TFr_kv_PolModelEdit::SetPageVisible(QWidget* page, bool visible) {
  Tabs->setTabVisible(Tabs->indexOf(page), visible);
}

bool TFr_kv_PolModelEdit::IsPageVisible(QWidget* page) const { return Tabs->isTabVisible(Tabs->indexOf(page)); }

// FillResultGrid gives a data pointer to decisive rows only, so a non-null Data() is the whole
// test for the colour. Selected and fixed cells keep the grid's own colours, otherwise the
// selection could not be seen on such a row.
void TFr_kv_PolModelEdit::ResultRowColor(uint32_t state, TGridColumn* column, TGridItem* item,
                                         TGridColors& colors) {
  // a real column's cell, outside the selection, of a decisive hazard's row
  if (!column || !item || (state & (gdSelected | gdRowSelected | gdFixed)) || item->Selected() || !item->Data())
    return;
  // The constant holds red in its lowest byte and blue in its third, so the bytes are taken apart
  // for QColor: a value of 0x0000FF would give red 255, green 0 and blue 0.
  colors.BrushColor = QColor(DecisiveRowColor & 0xFF, (DecisiveRowColor >> 8) & 0xFF, (DecisiveRowColor >> 16) & 0xFF);
  colors.FontColor = QColor(0, 0, 0);
}

// ---------------------------------------------------------------- binding and loading

void TFr_kv_PolModelEdit::CalculationChanged() {
  TFr_kv_CalculationEdit::CalculationChanged();
  // The moment belongs to the calculation shown before. If it were kept, DateText could give it
  // out as the new one's last change.
  FStatusSeenAt = QDateTime();
  if (!Tabs || !ParamsEdit) return;
  // 1.
  CalcDataRes->ClearTable();
  // The old rows must go before the new model is bound. Their data pointers lead into the old
  // results, and ShowResultPart does not refill a grid that has rows when the part is already
  // loaded.
  CalcEvents->ClearTable();
  TkvPolModel* model = GetModel();
  // 2., 3.
  ParamsEdit->SetModel(model);
  View2D->SetModel(model);
  View2D->SetMap(model ? model->GetMap() : nullptr);
  View3D->SetCalculation(model);
  Reports->SetTable(model ? static_cast<TkvTable*>(model->GetReports()) : nullptr);
  FileShared->SetTable(model ? model->GetSharedFiles() : nullptr);
  if (!model) {
    // the frame keeps no pointer into a calculation that may go
    if (OfpFrame) OfpFrame->SetModel(nullptr);
    // This deletes the panel as well as hiding its page, so the panel cannot hold on to the
    // calculation it was given.
    ShowAdminPanel(false);
  }
}

void TFr_kv_PolModelEdit::LoadFromCalculation() {
  TkvPolModel* model = GetModel();
  if (!model || !ParamsEdit) return;
  // 1.
  ParamsEdit->Reload();
  if (TkvPolMap* map = model->GetMap()) View2D->GetScene()->ZoomToObject(map);
  // 2.
  UpdateStatusTexts();
  // 3.
  if (model->HasResults()) {
    // The frame is made once and then kept, so later loads only hand it the new model. The call
    // also empties both result grids, as the other branch does itself.
    EnsureOfpFrame();
    OfpFrame->SetModel(model);
  } else {
    CalcDataRes->ClearTable();
    CalcEvents->ClearTable();
    if (OfpFrame) OfpFrame->SetModel(nullptr);
  }
  // 4.
  View3D->FitCameraToModel(false);
  // 5. a page shown while the data came is filled again
  QWidget* page = Tabs->currentWidget();
  // A page that was already in front sends no change signal, so TabsChange does not run for it and
  // its list is opened here.
  if (page == TabShared && FileShared->GetTable()) FileShared->OpenTable();
  // after the load has ended, so that a part that fails to load is shown to the user
  if (page == TabNve || page == TabEvents)
    QTimer::singleShot(0, this, [this, page] {
      // The user may have changed pages before the timer fires. Nothing is loaded then, and
      // TabsChange does it on the next visit. With the frame as the timer's context, the call is
      // dropped if the frame is deleted first.
      if (Tabs->currentWidget() == page) RunShowingErrors([this, page] { page == TabNve ? ShowResultsTable() : ShowEvents(); });
    });
  // 6.
  TkvApplication* app = KvApplicationIfExists();
  ShowAdminPanel(app && app->IsAdmin());
}

void TFr_kv_PolModelEdit::UpdateStatusTexts() {
  using namespace kv_fr_polmodeledit_impl;
  TkvPolModel* model = GetModel();
  // Status 0 means there is nothing to tell about a run. The old texts stay, since UpdateControls
  // keeps the status panel hidden for it.
  if (!model || model->StatusValue() == 0) return;
  QString text;
  model->GetStatusText(text);
  StatusText->setText(text);
  TkvPolModelParams* params = model->GetParams();
  FireTime->setText(params ? TimeText(params->fire_time_second) : kvsNoData);
  CalcTime->setText(params ? TimeText(params->calc_time_second) : kvsNoData);
  // the entry's data stamp: for the field kinds the server moves it with every status
  StatusDate->setText(DateText(model->Stamps().Calc, FStatusSeenAt));
}

void TFr_kv_PolModelEdit::EnsureOfpFrame() {
  // the grids are filled again from the new results
  CalcDataRes->ClearTable();
  CalcEvents->ClearTable();
  // The return stands below the clearing on purpose: the grids have to be emptied on each load
  // with results, not only when the frame is first made.
  if (OfpFrame) return;
  OfpFrame = CreateOfpFrame();
  OfpFrame->setObjectName(QStringLiteral("OfpFrame"));
  OfpFrame->setParent(TabOfp);
  TabOfp->layout()->addWidget(OfpFrame);
}

void TFr_kv_PolModelEdit::ReadOnlyChanged() {
  TFr_kv_CalculationEdit::ReadOnlyChanged();
  if (!ParamsEdit) return;
  ParamsEdit->SetReadOnly(IsReadOnly());
  View2D->SetReadOnly(IsReadOnly());
  View3D->SetReadOnly(IsReadOnly());
}

void TFr_kv_PolModelEdit::UpdateControls() {
  TFr_kv_CalculationEdit::UpdateControls();
  if (!Tabs || !ParamsEdit) return;  // the constructors
  TkvPolModel* model = GetModel();
  const int status = model ? model->StatusValue() : 0;
  // 2.
  const bool panel = model && !model->IsLocal() && !model->Editing() && !model->ReadOnly();
  // The panel is for a calculation that is not local, not being edited and not read-only. The
  // shared-access page follows the same condition further down, so a change to it affects both.
  CalculationPanel->setVisible(panel);
  if (panel) {
    // Start is offered for status 0 only and the status panel for the other values only, so the
    // two do not appear together.
    BtnStartCalculation->setVisible(status == 0);
    BtnExport->setVisible(model->CanExportToFds());
    // isVisibleTo tells whether a button would show if PanelButtons did. isVisible is false while
    // the parent is hidden, so with it a hidden button panel would not come back.
    PanelButtons->setVisible(BtnStartCalculation->isVisibleTo(PanelButtons) || BtnExport->isVisibleTo(PanelButtons));
    CalcStatusPanel->setVisible(status != 0);
  }
  // 3., 4.
  if (model) ParamsEdit->UpdateControls();
  View3D->UpdateVideoStatus(model);
  View3D->UpdateModelActions();
  // 5.
  const bool results = model && model->HasResults();
  SetPageVisible(TabShared, panel);
  SetPageVisible(TabOfp, results);
  SetPageVisible(TabNve, results);
  SetPageVisible(TabReports, results);
  SetPageVisible(TabEvents, results && HasEvents());
  // 6.
  LabelCheck3DDataBeforeCalc->setVisible(model && status == 0);
}

void TFr_kv_PolModelEdit::ShowErrors(bool visible, bool activate) {
  if (!Tabs) return;  // the base's constructor
  SetPageVisible(TabErrors, visible);
  // The page has to be visible before it can come to the front, and activate has no effect when
  // the page is being hidden.
  if (visible && activate) Tabs->setCurrentWidget(TabErrors);
}

// The list is read again at once only while its page is in front. Otherwise the table is closed,
// and TabsChange opens it afresh on the next visit.
void TFr_kv_PolModelEdit::SharedFilesChanged() {
  TkvPolModel* model = GetModel();
  T_kv_FileSharedTable* table = model ? model->GetSharedFiles() : nullptr;
  if (!table) return;
  if (Tabs->currentWidget() == TabShared)
    table->Refresh();
  else
    table->Close();
}

void TFr_kv_PolModelEdit::Notify(int code) {
  if (!GetModel()) return;
  if (code == cnStatusChanged) {
    // Has to precede UpdateStatusTexts, which shows the later of this moment and the server's
    // stamp. The stamp held here may still be the one from before the change.
    FStatusSeenAt = QDateTime::currentDateTime();
    UpdateStatusTexts();
    UpdateControls();
    // a calculation that finished while it was watched has results, times and orders the
    // frame has not read yet
    if (GetModel()->HasResults() && !GetModel()->GetResults()) ReloadLater();
  } else if (code == cnStarted) {
    // the status the start answered shows at once; the calculation is then read again for
    // what the server made of it (the results of one finished at once)
    FStatusSeenAt = QDateTime::currentDateTime();
    UpdateStatusTexts();
    UpdateControls();
    ReloadLater();
  }
}

void TFr_kv_PolModelEdit::ReloadLater() {
  // A guarded pointer, because the calculation may be deleted or replaced before the timer fires.
  // The delay lets the code that sent the notice return before the data is read again. The reload
  // runs only if the same calculation is still shown, is ready and is not being edited.
  QPointer<TkvCalculation> shown(Calculation);
  QTimer::singleShot(0, this, [this, shown] {
    if (shown && shown == Calculation && shown->State() == csReady && !shown->Editing())
      RunShowingErrors([shown] { shown->Reload(true); });
  });
}

// ---------------------------------------------------------------- checks and save

void TFr_kv_PolModelEdit::CheckData(TkvErrorList* errors) {
  TkvPolModel* model = GetModel();
  if (!model || !ParamsEdit) return;
  // 1. only before a save; a no stops it with no entry
  if (CheckingBeforeSave) {
    TkvPolMap* map = model->GetMap();
    // The callback lets the image check name the floor next to the image, so the user can find it
    // in the drawing.
    if (map && map->GetImages() &&
        !CheckImagesAvailable(map->GetImages(),
                              [this](TkvDBImageItem* item, QString& name) { AddImageLayerName(item, name); })) {
      SaveAllowed = false;
      return;
    }
  }
  // 2.
  TkvCursorScope hourGlass;
  ParamsEdit->UpdateControls();
  TFr_kv_CalculationEdit::CheckData(errors);
  // Comes before Validate, so that a check that uses the 3D volume meets the one built from the
  // drawing about to be saved. Checks outside a save do without this build.
  if (CheckingBeforeSave && !model->IsLocal() && !IsLoading() && !IsBinding()) model->Build3D(false);
  Validator->SkipTimeChecks = model->Editing();
  Validator->Validate(model, errors);
}

// Looks through the floors for the one that holds the image and appends its name in brackets:
// "plan" on a floor shown as "1" becomes "plan (1)". The search ends at the first match, and an
// image found on no floor leaves the name as it is.
void TFr_kv_PolModelEdit::AddImageLayerName(TkvDBImageItem* imageRow, QString& name) {
  TkvPolModel* model = GetModel();
  TkvPolMap* map = model ? model->GetMap() : nullptr;
  auto* image = dynamic_cast<TkvPolImage*>(imageRow);
  TkvPolLayerTable* floors = map ? map->GetFloors() : nullptr;
  if (!image || !floors) return;
  for (int i = 0; i < floors->GetCount(); ++i) {
    TkvPolLayer* floor = floors->GetFloor(i);
    if (!floor) continue;
    const std::vector<TkvPolImage*>& images = floor->GetImages();
    if (std::find(images.begin(), images.end(), image) != images.end()) {
      name += QStringLiteral(" (") + floor->GetDisplayName() + QLatin1Char(')');
      return;
    }
  }
}

void TFr_kv_PolModelEdit::SaveToCalculation() {
  using namespace kv_fr_polmodeledit_impl;
  if (!GetModel() || !ParamsEdit) return;
  // 1. the notice goes with the save, which goes on either way
  const qint64 limit = FireTimeNoticeLimit();
  bool ok = false;
  // Text that is empty or no whole number leaves ok false and only skips the notice. The
  // comparison is strict: with a limit of 600, an entry of 601 brings the notice and 600 does not.
  const qint64 entered = ParamsEdit->MaxCalcTimeSecond->GetText().trimmed().toLongLong(&ok);
  if (ok && limit > 0 && limit < entered) ShowHtmlMessageOnce(kFireTimeNotice, kFireTimeNoticeKey, true);
  // 2.
  ParamsEdit->SaveToModel();
}

// ---------------------------------------------------------------- pages

void TFr_kv_PolModelEdit::CurrentPageChanged() {
  if (!ParamsEdit) return;
  // Qt reports a switch after it has happened, so the page being left is known only from this
  // field.
  QWidget* left = FCurrentPage;
  FCurrentPage = Tabs->currentWidget();
  // Leaving and entering run separately, so that an error while leaving does not keep the new page
  // from being filled.
  if (left && left != FCurrentPage) RunShowingErrors([this, left] { TabsChanging(left); });
  RunShowingErrors([this] { TabsChange(); });
}

void TFr_kv_PolModelEdit::TabsChanging(QWidget* leaving) {
  if (leaving == Tab3DMap && View3D) View3D->StopVideo();
}

// Does the work a page needs when it comes to the front, so results, events, reports and shared
// files are loaded only when somebody looks at them.
void TFr_kv_PolModelEdit::TabsChange() {
  if (!ParamsEdit) return;
  QWidget* page = Tabs->currentWidget();
  if (page == TabCalculation) {
    ParamsEdit->UpdateControls(!IsReadOnly() && !IsLoading());
  } else if (page == Tab3DMap) {
    View3D->RefreshModelIfNeeded();
  } else if (page == TabOfp) {
    // The frame is null until a calculation with results has been loaded.
    if (OfpFrame) OfpFrame->ShowResults();
  } else if (page == TabNve) {
    ShowResultsTable();
  } else if (page == TabEvents) {
    ShowEvents();
  } else if (page == TabReports) {
    if (Reports->GetTable()) Reports->OpenTable();
  } else if (page == TabShared) {
    if (FileShared->GetTable()) FileShared->OpenTable();
  }
  // Runs after a switch to other pages too, so that the volume also learns when its page is no
  // longer in front.
  if (TkvPolModel* model = GetModel())
    if (TkvPolFreeVolume* volume = model->GetFreeVolume()) volume->SetTabShown(page == Tab3DMap);
}

void TFr_kv_PolModelEdit::ShowResultsTable() {
  TkvPolModel* model = GetModel();
  TkvPolModelResult* results = model ? model->GetResults() : nullptr;
  // Without a model or results the part is null, and ShowResultPart then only settles the grid's
  // visibility.
  ShowResultPart(results ? results->GetCalcResultData() : nullptr, CalcDataRes, false);
}

void TFr_kv_PolModelEdit::ShowEvents() {
  TkvPolModel* model = GetModel();
  TkvPolModelResult* results = model ? model->GetResults() : nullptr;
  ShowResultPart(results ? results->GetEvents() : nullptr, CalcEvents, true);
}

void TFr_kv_PolModelEdit::ShowResultPart(TkvPolResultPart* part, TFr_kv_TableControl* grid, bool events) {
  // 4. whatever happens below
  struct TVisibility {
    // The destructor sets the visibility on the early return and when Load throws as well, so a
    // grid left without rows is not shown.
    TFr_kv_TableControl* Grid;
    ~TVisibility() { Grid->setVisible(Grid->HasRows()); }
  } visibility{grid};
  // 1.
  if (!part) return;
  // 2. a failed load stays failed: its tab does not ask again
  if (part->IsEmpty()) {
    {
      // The inner block ends the hourglass after the load and before the grid is filled.
      TkvCursorScope hourGlass;
      part->Load();
    }
    FillResultGrid(part, grid, events);
  } else if (!grid->HasRows()) {
    // The part is loaded but the grid was cleared since, so the rows are put back without another
    // Load.
    FillResultGrid(part, grid, events);
  }
}

// The events flag tells which type the part has, and the static casts trust it. Callers must pass
// true with the events part and false with the critical values, as nothing checks the pair.
void TFr_kv_PolModelEdit::FillResultGrid(TkvPolResultPart* part, TFr_kv_TableControl* grid, bool events) {
  TGridItems* items = grid->TableControl()->Items();
  items->BeginUpdate();
  try {
    items->Clear();
    if (events) {
      const TkvPolEventArray& rows = static_cast<TkvPolEvents*>(part)->GetRows();
      for (int i = 0; i < rows.GetCount(); ++i) {
        const TkvPolEvent* row = rows.GetItem(i);
        TGridItemStrings* cells = items->Add()->SubItems();
        cells->Add(FloatToText(row->Time));
        cells->Add(row->Text);
      }
    } else {
      const TkvPolCriticalOfpArray& rows = static_cast<TkvPolCalcResultData*>(part)->GetRows();
      for (int i = 0; i < rows.GetCount(); ++i) {
        TkvPolCriticalOfp* row = rows.GetItem(i);
        TGridItem* item = items->Add();
        TGridItemStrings* cells = item->SubItems();
        cells->Add(row->PlotName);
        cells->Add(row->Caption);
        cells->Add(row->Time.ToText());
        cells->Add(row->EvacuationTime.ToText());
        // The pointer is both the mark that ResultRowColor looks for and a link to the part's own
        // row, so the grid must be cleared before those rows are freed.
        item->SetData(row->Decisive ? row : nullptr);
      }
    }
  } catch (...) {
    // Each BeginUpdate needs its EndUpdate on the error path as well, or the grid would remain in
    // its update state.
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
}

// The panel exists only while its page is shown: it is made on the first show and deleted on
// hiding. The pointer is reset after the delete, so a later show makes a new panel and a second
// hide deletes nothing.
void TFr_kv_PolModelEdit::ShowAdminPanel(bool show) {
  if (!TabAdmin) return;
  if (show) {
    if (!AdminPanel) {
      AdminPanel = new TFr_kv_PolAdminPanel(TabAdmin);
      AdminPanel->setObjectName(QStringLiteral("AdminPanel"));
      AdminPanel->View3D = View3D;
      TabAdmin->layout()->addWidget(AdminPanel);
    }
    SetPageVisible(TabAdmin, true);
    // Also runs for a panel that already exists, which may still hold the calculation of an
    // earlier load.
    AdminPanel->SetCalculation(Calculation);
  } else {
    SetPageVisible(TabAdmin, false);
    delete AdminPanel;
    AdminPanel = nullptr;
  }
}

// The pointer must have been stored as a TkvDBItem*, because a void* may only be cast back to the
// type it came from. The dynamic cast then turns away entries that are no drawing rows, and for
// those the click does nothing.
void TFr_kv_PolModelEdit::GoToErrorObject(void* sender) {
  // the field validators' entries own their drawing rows
  auto* row = dynamic_cast<TkvDBGItem*>(static_cast<TkvDBItem*>(sender));
  if (!row || !View2D) return;
  // The drawing comes to the front first, so that the view is on show when it moves to the object.
  Tabs->setCurrentWidget(TabMap);
  View2D->LocateObject(row, true);
}

// ---------------------------------------------------------------- commands

void TFr_kv_PolModelEdit::BtnStartClick() {
  // the check allows notes only; the start goes under the hourglass
  StartCalculation();
}

void TFr_kv_PolModelEdit::BtnExportClick() {
  // popup returns at once and does not wait for a choice; the export starts later, from the
  // entry's triggered signal.
  ExportMenu->popup(BtnExport->mapToGlobal(
      QPoint(0, BtnExport->height() + KvScaled(kv_fr_polmodeledit_impl::kExportMenuGap, this))));
}

void TFr_kv_PolModelEdit::MenuItemExportToFDSClick() {
  TkvPolModel* model = GetModel();
  if (!model) return;
  // The suffix sets the exported calculation apart from its source: "Hall" goes out as "Hall
  // (Экспорт из полевой)".
  ExportCalculation(kvsFileTypeFds, model->Name() + kv_fr_polmodeledit_impl::kExportSuffix);
}

/*
 * Edits a report's settings on three tabs: general options, dynamics tables and charts.
 * TFr_kv_PolReportPlots lists measurement sections with a check mark per row and one box for them
 * all, which is brought up to date by a posted event. TFr_kv_PolReportEdit builds the pages and
 * holds two such lists over tables of its own, so choices do not reach the report until it is
 * saved. LoadFromObject fills the rows from the report; SaveToObject converts the number texts
 * first and only then writes.
 */
#include "models/field/ui/kv_fr_polreportedit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <initializer_list>

#include "core/gui/kv_data.h"
#include "core/kv_convert.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polreport.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_gridview.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_polreportedit_impl {

const QString NoReport = QStringLiteral("Не установлен расчёт.");
// Matched without regard to case on loading, written exactly like this on saving.
const QString FormatDoc = QStringLiteral("DOC");
const QString FormatDocx = QStringLiteral("DOCX");
// Qt reserves the numbers from QEvent::User (1000) to QEvent::MaxUser (65535) for an application's
// own events, so RefreshMessage has to lie in that range.
constexpr QEvent::Type RefreshEvent = static_cast<QEvent::Type>(TFr_kv_PolReportPlots::RefreshMessage);

// A null number becomes an empty text, so that "not set" stays distinct from 0.
QString IntText(const kvInt& value) { return value.IsNull() ? QString() : QString::number(value.Value()); }

// The page owns the new editor, and rows appear on screen in the order of the calls. T needs a
// constructor from a parent widget and a SetTitle.
template <class T>
T* Add(QWidget* page, QBoxLayout* rows, const char* name, const QString& title) {
  auto* editor = new T(page);
  editor->setObjectName(QString::fromLatin1(name));
  editor->SetTitle(title);
  rows->addWidget(editor);
  return editor;
}

// Serves whole-number rows in general: the number of sections on a chart is made with it too, not
// only seconds.
TFr_kv_CheckBoxedEdit* AddSeconds(QWidget* page, QBoxLayout* rows, const char* name, const QString& title) {
  auto* edit = Add<TFr_kv_CheckBoxedEdit>(page, rows, name, title);
  edit->SetValueKind(1);
  return edit;
}

// Points rows at the new page's layout, so whatever belongs to the earlier page has to be added
// before the next call.
QWidget* NewPage(QTabWidget* tabs, const char* name, const QString& caption, QVBoxLayout*& rows) {
  auto* page = new QWidget(tabs);
  page->setObjectName(QString::fromLatin1(name));
  rows = new QVBoxLayout(page);
  rows->setContentsMargins(KvScaledMargins(4, 4, 4, 4, page));
  rows->setSpacing(KvScaled(2, page));
  tabs->addTab(page, caption);
  return page;
}

// Groups rows that are shown and hidden together. It has no margins, so its titles line up with
// rows placed straight on the page. The caller still has to add the panel to a layout.
QWidget* NewPanel(QWidget* page, const char* name, QVBoxLayout*& rows) {
  auto* panel = new QWidget(page);
  panel->setObjectName(QString::fromLatin1(name));
  rows = new QVBoxLayout(panel);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(KvScaled(2, panel));
  return panel;
}

// One title column per page, wide enough for its longest title.
int AlignTitles(std::initializer_list<TFr_kv_CustomEditor*> editors) {
  int width = 0;
  // Two passes, as the common width is known only after every title has been measured: 120, 180
  // and 150 make all three 180. The width is also returned for sizing the page.
  for (TFr_kv_CustomEditor* editor : editors) width = std::max(width, editor->FitCaptionWidth(-1));
  for (TFr_kv_CustomEditor* editor : editors) editor->SetTitleWidth(width);
  return width;
}

// The stored choice: all, none, or the sections whose id occurs in the stored list.
void ApplyChoice(TkvPolReportPlotTable* plots, int mode, const QString& ids) {
  // These two modes settle the choice by themselves; the id list is not looked at.
  if (mode == TkvPolReport::pmAll || mode == TkvPolReport::pmNone) {
    KvPolSetAllSelected(plots, mode == TkvPolReport::pmAll);
    return;
  }
  const QString list = ids.toLower();
  for (int i = 0; i < plots->GetCount(); ++i) {
    TkvPolReportPlot* row = plots->GetRow(i);
    const QString id = row->GetID().toLower();
    // The id is searched for as a piece of the list, both in lower case: "B2" is found in "a1;b2".
    // An empty id is ruled out first, because contains() is true for an empty string.
    row->SetSelected(!id.isEmpty() && list.contains(id));
  }
}

}  // namespace kv_fr_polreportedit_impl

// ---------------------------------------------------------------- TFr_kv_PolReportPlots

TFr_kv_PolReportPlots::TFr_kv_PolReportPlots(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  // Rows are chosen by clicks and by the box above the table, so the inherited toolbar is not
  // shown.
  for (QToolButton* button : ToolBarPanel->findChildren<QToolButton*>()) button->hide();
  ToolBarPanel->hide();
  SetHideWhenEmpty(false);
  CheckAll = new QCheckBox(QStringLiteral("Выбрать/отменить всё"), this);
  CheckAll->setObjectName(QStringLiteral("CheckAll"));
  // Inserting at the table's own index puts the box directly above it.
  if (auto* box = qobject_cast<QBoxLayout*>(TableControl()->parentWidget()->layout()))
    box->insertWidget(box->indexOf(TableControl()), CheckAll);
  T_kv_DataBaseGrid* grid = GetGrid();
  if (KvData()) grid->SetStateImages(&KvData()->TreeViewStateImages);
  TGridColumns* columns = grid->Columns();
  columns->BeginUpdate();
  columns->AddCaptionDataType(QStringLiteral("Использовать"), cdtItemState)->SetAutoSize(casBoth);
  columns->AddCaption(QStringLiteral("Наименование"))->SetAutoSize(casBoth);
  columns->EndUpdate();
  // Attached to the first column alone: a click on the name does not change the choice.
  columns->GetItem(0)->OnItemClick = [this](TkvGridView*, TGridColumn*, TGridItem* item, int, int) {
    ToggleRow(dynamic_cast<TDBGridItem*>(item));
  };
  grid->show();
  // toggled also fires when code changes the box, which is why Refresh and CheckAllClick share
  // FSyncing.
  connect(CheckAll, &QCheckBox::toggled, this, [this] { CheckAllClick(); });
}

// Fills one grid row from its section and asks for a refresh, since a change in one row may change
// whether all are chosen.
void TFr_kv_PolReportPlots::LoadGridItem(QObject*, TDBGridItem* row) {
  auto* plot = dynamic_cast<TkvPolReportPlot*>(row->DBItem());
  if (!plot) return;
  TGridItemStrings* cells = row->SubItems();
  cells->Clear();
  // Cells are added in the order of the columns made in the constructor: the mark, then the name.
  cells->Add(BoolToText(plot->IsSelected()));
  cells->Add(plot->GetDisplayName());
  row->SetState(plot->IsSelected() ? kvsiChecked : kvsiUnchecked);
  RequestRefresh();
}

void TFr_kv_PolReportPlots::ToggleRow(TDBGridItem* row) {
  auto* plot = row ? dynamic_cast<TkvPolReportPlot*>(row->DBItem()) : nullptr;
  // Read-only mode is checked here as well, because the click handler stays attached.
  if (!plot || ReadOnly()) return;
  // the row notifies its table, whose link reloads the grid row
  plot->SetSelected(!plot->IsSelected());
}

// Merges requests: loading 50 rows posts one event, and the box is computed once after them.
// FPending stays set until Refresh has done its work.
void TFr_kv_PolReportPlots::RequestRefresh() {
  if (FPending) return;
  FPending = true;
  // Without a created window nothing is posted, but the request is kept in FPending for showEvent.
  if (testAttribute(Qt::WA_WState_Created))
    QApplication::postEvent(this, new QEvent(kv_fr_polreportedit_impl::RefreshEvent));
}

bool TFr_kv_PolReportPlots::event(QEvent* event) {
  if (event->type() == kv_fr_polreportedit_impl::RefreshEvent) {
    Refresh();
    return true;
  }
  return TFr_kv_DataBaseTableView::event(event);
}

void TFr_kv_PolReportPlots::showEvent(QShowEvent* event) {
  TFr_kv_DataBaseTableView::showEvent(event);
  // a refresh asked for before the window existed was never posted
  if (FPending) Refresh();
}

void TFr_kv_PolReportPlots::Refresh() {
  auto* plots = dynamic_cast<TkvPolReportPlotTable*>(GetTable());
  // Leaves the request pending when there is no table to read.
  if (!plots || !FPending) return;
  FPending = false;
  // Setting the box fires toggled. With 2 of 3 rows chosen it goes off, and without the flag
  // CheckAllClick would take that for a click and clear the two.
  FSyncing = true;
  CheckAll->setChecked(KvPolAllSelected(plots));
  FSyncing = false;
}

void TFr_kv_PolReportPlots::CheckAllClick() {
  auto* plots = dynamic_cast<TkvPolReportPlotTable*>(GetTable());
  // Ends here when the box was set by Refresh and not by the user.
  if (FSyncing || !plots) return;
  // Refreshes asked for by the changed rows are posted, so they run after this handler is done and
  // the flag is down again.
  FSyncing = true;
  try {
    KvPolSetAllSelected(plots, CheckAll->isChecked());
  } catch (...) {
    // The flag must drop on failure too; left set, it would make later clicks on the box do
    // nothing.
    FSyncing = false;
    throw;
  }
  FSyncing = false;
}

void TFr_kv_PolReportPlots::SetReadOnly(bool value) {
  // An unchanged value is skipped, the box's enabled state included.
  if (value == ReadOnly()) return;
  TFr_kv_DataBaseTableView::SetReadOnly(value);
  // The base call does not know about this box, which was added here.
  CheckAll->setEnabled(!value);
}

// ---------------------------------------------------------------- TFr_kv_PolReportEdit

TFr_kv_PolReportEdit::TFr_kv_PolReportEdit(QWidget* parent)
    : TFr_kv_DataBaseItemEdit(parent),
      FTablePlots(TkvTable::Create<TkvPolReportPlotTable>()),
      FChartPlots(TkvTable::Create<TkvPolReportPlotTable>()) {
  using namespace kv_fr_polreportedit_impl;
  setObjectName(QStringLiteral("Fr_kv_PolReportEdit"));
  Container()->setObjectName(QStringLiteral("Container"));
  Tabs = new QTabWidget(ContainerWidget());
  Tabs->setObjectName(QStringLiteral("Tabs"));
  ContainerRows()->addWidget(Tabs, 1);

  QVBoxLayout* rows = nullptr;
  // Each NewPage call redirects rows, so the pages are built strictly one after another.
  TabMain = NewPage(Tabs, "TabMain", QStringLiteral("Основное"), rows);
  SectionTitle = Add<TFr_kv_Edit>(TabMain, rows, "SectionTitle", QStringLiteral("Название раздела:"));
  SectionTitle->SetRequired(true);
  ReportNumber = Add<TFr_kv_Edit>(TabMain, rows, "ReportNumber", QStringLiteral("Номер раздела:"));
  MethodicSection =
      Add<TFr_kv_CheckBox>(TabMain, rows, "MethodicSection", QStringLiteral("Включить методическую часть:"));
  IncludeScheme = Add<TFr_kv_CheckBox>(TabMain, rows, "IncludeScheme",
                                       QStringLiteral("Включить схему расположения помещений и проёмов:"));
  IncludeCombustible = Add<TFr_kv_CheckBox>(TabMain, rows, "IncludeCombustible",
                                            QStringLiteral("Включить таблицы с параметрами горючей нагрузки:"));
  ReportFormat = Add<TFr_kv_CheckBox2>(TabMain, rows, "ReportFormat", QStringLiteral("Формат отчёта:"));
  ReportFormat->CheckBox1()->setText(QStringLiteral("Microsoft Word 97-2003 (.doc)"));
  ReportFormat->CheckBox2()->setText(QStringLiteral("Microsoft Word 2007 (.docx)"));
  // Widths are taken once the texts are in place, as the minimum page width below adds them up.
  for (QCheckBox* box : {ReportFormat->CheckBox1(), ReportFormat->CheckBox2()})
    box->resize(box->sizeHint().width(), box->height());
  ReportFormat->SetExclusive(true);
  // One format stays chosen, so saving can decide by the first box alone.
  ReportFormat->SetOneRequired(true);
  SendEmail = Add<TFr_kv_CheckBox>(TabMain, rows, "SendEmail", QStringLiteral("Выслать на электронную почту:"));
  rows->addStretch(1);
  // Comes after the page's last row, so that every title takes part in the common width.
  const int titleWidth = AlignTitles(
      {SectionTitle, ReportNumber, MethodicSection, IncludeScheme, IncludeCombustible, ReportFormat, SendEmail});
  // Places the two boxes again after the title column has changed its width.
  ReportFormat->Realign();
  // both formats beside the title column, whole
  TabMain->setMinimumWidth(titleWidth + ReportFormat->CheckBox1()->width() + ReportFormat->ControlsSpacing() +
                           ReportFormat->CheckBox2()->width() + KvScaled(24, this));

  TabDynamic = NewPage(Tabs, "TabDynamic", QStringLiteral("Таблица динамики"), rows);
  IncludeTables =
      Add<TFr_kv_CheckBox>(TabDynamic, rows, "IncludeTables", QStringLiteral("Включить таблицы динамики ОФП:"));
  QVBoxLayout* panelRows = nullptr;
  PanelTable = NewPanel(TabDynamic, "PanelTable", panelRows);
  // The stretch gives the panel the spare height of the page, and the list inside takes it in
  // turn.
  rows->addWidget(PanelTable, 1);
  StartSecond = AddSeconds(PanelTable, panelRows, "StartSecond", QStringLiteral("Первая секунда в отчёте, с:"));
  EndSecond = AddSeconds(PanelTable, panelRows, "EndSecond", QStringLiteral("Последняя секунда в отчёте, с:"));
  TableStep = AddSeconds(PanelTable, panelRows, "TableStep", QStringLiteral("Шаг в таблицах, с:"));
  OfpDynamicPlots = new TFr_kv_PolReportPlots(PanelTable);
  OfpDynamicPlots->setObjectName(QStringLiteral("OfpDynamicPlots"));
  OfpDynamicPlots->SetTitle(QStringLiteral("Создать таблицы динамики ОФП для:"));
  panelRows->addWidget(OfpDynamicPlots, 1);
  // IncludeTables sits on the page and the others in the panel; they share one title column
  // because the panel adds no margins.
  AlignTitles({IncludeTables, StartSecond, EndSecond, TableStep});

  TabGraphs = NewPage(Tabs, "TabGraphs", QStringLiteral("Графики"), rows);
  IncludeChart = Add<TFr_kv_CheckBox>(TabGraphs, rows, "IncludeChart", QStringLiteral("Включить графики динамики ОФП:"));
  PanelCharts = NewPanel(TabGraphs, "PanelCharts", panelRows);
  rows->addWidget(PanelCharts, 1);
  PlotCountOnChart =
      AddSeconds(PanelCharts, panelRows, "PlotCountOnChart",
                 QStringLiteral("Максимальное количество участков замера на одном графике, шт:"));
  ShowTemperatureChart =
      Add<TFr_kv_CheckBox>(PanelCharts, panelRows, "ShowTemperatureChart", QStringLiteral("График температуры:"));
  ShowDmChart = Add<TFr_kv_CheckBox>(PanelCharts, panelRows, "ShowDmChart",
                                     QStringLiteral("График оптической плотности дыма:"));
  ShowO2Chart =
      Add<TFr_kv_CheckBox>(PanelCharts, panelRows, "ShowO2Chart", QStringLiteral("График парциальной плотности, О2:"));
  ShowCoChart =
      Add<TFr_kv_CheckBox>(PanelCharts, panelRows, "ShowCoChart", QStringLiteral("График парциальной плотности, СО:"));
  ShowCo2Chart = Add<TFr_kv_CheckBox>(PanelCharts, panelRows, "ShowCo2Chart",
                                      QStringLiteral("График парциальной плотности, СО2:"));
  ShowHClChart = Add<TFr_kv_CheckBox>(PanelCharts, panelRows, "ShowHClChart",
                                      QStringLiteral("График парциальной плотности, HCL:"));
  OfgGraphPlots = new TFr_kv_PolReportPlots(PanelCharts);
  OfgGraphPlots->setObjectName(QStringLiteral("OfgGraphPlots"));
  OfgGraphPlots->SetTitle(QStringLiteral("Построить графики динамики ОФП для:"));
  panelRows->addWidget(OfgGraphPlots, 1);
  // Added after the list, so it appears below it. LoadFromObject hides the row for a report
  // without heat flux.
  ShowQChart = Add<TFr_kv_CheckBox>(PanelCharts, panelRows, "ShowQChart",
                                    QStringLiteral("График интенсивности теплового потока, q:"));
  AlignTitles({IncludeChart, PlotCountOnChart, ShowTemperatureChart, ShowDmChart, ShowO2Chart, ShowCoChart,
               ShowCo2Chart, ShowHClChart, ShowQChart});

  Tabs->setCurrentIndex(0);
  // EndSecond gets no default here: its default is the model's last second, known only on loading.
  StartSecond->SetDefaultValue(QStringLiteral("0"));
  TableStep->SetDefaultValue(QStringLiteral("1"));
  PlotCountOnChart->SetDefaultValue(QString::number(5));
  // toggled covers clicks and changes made in code, so a panel follows its box in both cases.
  connect(IncludeTables->CheckBox(), &QCheckBox::toggled, this, [this] { IncludeTablesCheckBoxClick(); });
  connect(IncludeChart->CheckBox(), &QCheckBox::toggled, this, [this] { IncludeChartCheckBoxClick(); });
  // At least 560 wide at normal scale, and wider when the first page needs more for both formats
  // side by side.
  resize(std::max(KvScaled(560, this), TabMain->minimumWidth() + KvScaled(24, this)), KvScaled(480, this));
}

// C++ destroys this class's members before the QWidget base, and it is the base that deletes the
// child widgets. Without detaching, the lists would for a while refer to tables this object no
// longer holds.
TFr_kv_PolReportEdit::~TFr_kv_PolReportEdit() {
  // the lists go with the frame's children, after the tables they show
  OfpDynamicPlots->SetTable(nullptr);
  OfgGraphPlots->SetTable(nullptr);
}

void TFr_kv_PolReportEdit::LoadFromObject() {
  using namespace kv_fr_polreportedit_impl;
  auto* report = Object().As<TkvPolReport>();
  if (!report) throw Exception(NoReport);
  SectionTitle->SetText(report->SectionTitle);
  ReportNumber->SetText(report->SectionNumber);
  MethodicSection->SetChecked(report->MethodicSection.Value());
  IncludeScheme->SetChecked(report->ShowSchema);
  IncludeCombustible->SetChecked(report->IncludeCombustibleData);
  SendEmail->SetChecked(report->SendEmail.Value());
  // both boxes set: a frame reused for another report keeps nothing of the last one's
  ReportFormat->SetChecked1(report->FileFormat.compare(FormatDoc, Qt::CaseInsensitive) == 0);
  ReportFormat->SetChecked2(report->FileFormat.compare(FormatDocx, Qt::CaseInsensitive) == 0);

  IncludeTables->SetChecked(report->ShowTables);
  StartSecond->SetText(IntText(report->StartSecond));
  EndSecond->SetText(IntText(report->EndSecond));
  TableStep->SetText(IntText(report->TableStep));
  IncludeChart->SetChecked(report->ShowCharts);
  PlotCountOnChart->SetText(IntText(report->PlotCountOnChart));
  ShowTemperatureChart->SetChecked(report->ShowTemperatureChart);
  ShowDmChart->SetChecked(report->ShowDmChart);
  ShowO2Chart->SetChecked(report->ShowO2Chart);
  ShowCoChart->SetChecked(report->ShowCoChart);
  ShowCo2Chart->SetChecked(report->ShowCo2Chart);
  ShowHClChart->SetChecked(report->ShowHClChart);
  ShowQChart->SetChecked(report->ShowqChart);

  TkvPolModel* model = report->GetModel();
  // Null without a model or a map; the lists then have no sections to draw on.
  TkvPolPlotTable* sections = model && model->GetMap() ? model->GetMap()->GetPlots() : nullptr;
  for (TkvPolReportPlotTable* plots : {FTablePlots.get(), FChartPlots.get()}) {
    // The frame may be loaded again for the same map. The source is then already set, and Fill
    // reads its sections anew so that added or removed ones are taken up.
    if (plots->GetPlotTable() == sections)
      plots->Fill();
    else
      plots->SetPlotTable(sections);
  }
  // A list is attached once; loading again leaves the link alone.
  if (OfpDynamicPlots->GetTable() != FTablePlots.get()) OfpDynamicPlots->SetTable(FTablePlots.get());
  if (OfgGraphPlots->GetTable() != FChartPlots.get()) OfgGraphPlots->SetTable(FChartPlots.get());
  // Must follow the filling above, because the stored choice is applied to rows that already
  // exist.
  ApplyChoice(FTablePlots.get(), report->TablePlotsMode, report->TablePlotIds);
  ApplyChoice(FChartPlots.get(), report->ChartPlotsMode, report->ChartPlotIds);

  // With a calculation time of 600 the last second defaults to "600"; without a model, parameters
  // or a value there is no default.
  const kvInt64 lastSecond = model && model->GetParams() ? model->GetParams()->max_calc_time_second : kvInt64();
  EndSecond->SetDefaultValue(lastSecond.IsNull() ? QString() : QString::number(lastSecond.Value()));
  for (TFr_kv_CheckBoxedEdit* edit : {StartSecond, TableStep, PlotCountOnChart}) edit->UpdateCheckState();
  ShowQChart->setVisible(report->HasHeatFlux());
  // Called directly, because setting a box to the state it already has fires no toggled, and the
  // panels must match their boxes in that case as well.
  IncludeTablesCheckBoxClick();
  IncludeChartCheckBoxClick();
}

bool TFr_kv_PolReportEdit::SaveToObject() {
  using namespace kv_fr_polreportedit_impl;
  auto* report = Object().Checked<TkvPolReport>();
  // every conversion first: a refused text leaves the report untouched
  const kvInt startSecond = StartSecond->GetInt();
  const kvInt endSecond = EndSecond->GetInt();
  const kvInt tableStep = TableStep->GetInt();
  const kvInt plotCount = PlotCountOnChart->GetInt();

  report->SectionTitle = SectionTitle->GetText();
  report->SectionNumber = ReportNumber->GetText();
  report->MethodicSection = MethodicSection->GetChecked();
  report->ShowSchema = IncludeScheme->GetChecked();
  report->IncludeCombustibleData = IncludeCombustible->GetChecked();
  report->SendEmail = SendEmail->GetChecked();
  // Whenever the first box is off, DOCX is written, even if the loaded report named some other
  // format.
  report->FileFormat = ReportFormat->IsChecked1() ? FormatDoc : FormatDocx;
  report->StartSecond = startSecond;
  report->EndSecond = endSecond;
  report->TableStep = tableStep;
  report->PlotCountOnChart = plotCount;
  report->ShowTemperatureChart = ShowTemperatureChart->GetChecked();
  report->ShowDmChart = ShowDmChart->GetChecked();
  report->ShowO2Chart = ShowO2Chart->GetChecked();
  report->ShowCoChart = ShowCoChart->GetChecked();
  report->ShowCo2Chart = ShowCo2Chart->GetChecked();
  report->ShowHClChart = ShowHClChart->GetChecked();
  report->ShowqChart = ShowQChart->GetChecked();
  // Hands the lists' choices back to the report. Kept ahead of the two flags below, which start
  // from the values the report has after these calls.
  report->SetTablePlots(FTablePlots.get());
  report->SetChartPlots(FChartPlots.get());
  // sections left out with their tables or charts are written as none
  report->ShowTables = report->ShowTables && IncludeTables->GetChecked();
  // The box can only turn the flag off here; it does not turn on one the report holds as off.
  report->ShowCharts = report->ShowCharts && IncludeChart->GetChecked();
  return true;
}

// Passes the mode to the ordinary rows together, then to the two lists by name, whose own
// SetReadOnly also switches the box above the table.
void TFr_kv_PolReportEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  OfpDynamicPlots->SetReadOnly(ReadOnly());
  OfgGraphPlots->SetReadOnly(ReadOnly());
}

// Runs on a toggle and at the end of loading, so it relies on the box's present state and nothing
// else.
void TFr_kv_PolReportEdit::IncludeTablesCheckBoxClick() {
  SetVisibleBelow(PanelTable, IncludeTables, IncludeTables->GetChecked());
}

void TFr_kv_PolReportEdit::IncludeChartCheckBoxClick() {
  SetVisibleBelow(PanelCharts, IncludeChart, IncludeChart->GetChecked());
}

/*
 * Shows the value rows of a finished calculation in one grid and a set of line charts, filtered by
 * a list of check boxes. ShowResults loads the rows from the model's results, FillPlots turns each
 * section into a list item, a colour and one series per chart, and Refresh applies the ticks to
 * grid and charts. List items, colours and each chart's series share one index, so they must be
 * added and cleared together. Ticking one section only starts a timer, whose slot calls Refresh,
 * while the box for all sections refreshes at once.
 */
#include "models/field/ui/kv_fr_polhazard.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/kv_application.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/calc/kv_polresultofp.h"
#include "platform/sysutils.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_fr_titledchart.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"
#include "ui/kv_wraptabwidget.h"

namespace kv_fr_polhazard_impl {

const QString sHazardNoModel = QStringLiteral("Не установлен расчёт.");
// Quiet time after the last tick before the frame is refreshed. Ticks at 0, 200 and 300 ms give
// one refresh at about 700 ms, because each tick starts the wait again.
constexpr int kHazardUpdateDelayMs = 400;
constexpr int kHazardPlotsPanelWidth = 232;

kvDouble HazardCelsius(const TkvPolOfp* row) { return kvTemperature::ToCelsius(row->Temperature); }

}  // namespace kv_fr_polhazard_impl

TFr_kv_PolModelCustomOfp::TFr_kv_PolModelCustomOfp(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolModelCustomOfp"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  layout->addWidget(Splitter);

  // a narrow editor puts the tabs in more rows rather than cut a caption
  Tabs = new TkvWrapTabWidget(Splitter, QTabWidget::North);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  TabOFP = new QWidget();
  TabOFP->setObjectName(QStringLiteral("TabOFP"));
  auto* tableLayout = new QVBoxLayout(TabOFP);
  tableLayout->setContentsMargins(0, 0, 0, 0);
  OfpTable = new TFr_kv_TableControl(TabOFP);
  OfpTable->setObjectName(QStringLiteral("OfpTable"));
  OfpTable->SetTitle(QStringLiteral("Динамика ОФП"));
  tableLayout->addWidget(OfpTable);
  Tabs->addTab(TabOFP, QStringLiteral("Таблица динамики ОФП"));
  ChartTemperature = AddChartTab(TabTemperature, QStringLiteral("Temperature"), QStringLiteral("Температура, °C"),
                                 QStringLiteral("График динамики температуры"));
  ChartDm = AddChartTab(TabDm, QStringLiteral("Dm"), QStringLiteral("Оптическая плотность дыма"),
                        QStringLiteral("График динамики оптической плотности дыма"));
  ChartO2 = AddChartTab(TabO2, QStringLiteral("O2"), QStringLiteral("O2"), QStringLiteral("График динамики O2"));
  ChartCO = AddChartTab(TabCO, QStringLiteral("CO"), QStringLiteral("CO"), QStringLiteral("График динамики CO"));
  ChartCO2 = AddChartTab(TabCO2, QStringLiteral("CO2"), QStringLiteral("CO2"), QStringLiteral("График динамики CO2"));
  ChartHCL = AddChartTab(TabHCL, QStringLiteral("HCL"), QStringLiteral("HCL"), QStringLiteral("График динамики HCL"));
  Tabs->setCurrentIndex(0);

  PlotsPanel = new QGroupBox(QStringLiteral("Список участков"), Splitter);
  PlotsPanel->setObjectName(QStringLiteral("PlotsPanel"));
  auto* plotsLayout = new QVBoxLayout(PlotsPanel);
  CheckAll = new QCheckBox(QStringLiteral("Выбрать/отменить всё"), PlotsPanel);
  CheckAll->setObjectName(QStringLiteral("CheckAll"));
  CheckAll->setChecked(true);
  plotsLayout->addWidget(CheckAll);
  PlotList = new TkvCheckListBox(PlotsPanel);
  PlotList->setObjectName(QStringLiteral("PlotList"));
  plotsLayout->addWidget(PlotList, 1);
  // Adding both in this order fixes the tabs as pane 0 and the list as pane 1, which the stretch
  // factors and sizes below count on: extra width goes to the tabs and the list keeps its own.
  Splitter->addWidget(Tabs);
  Splitter->addWidget(PlotsPanel);
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 0);
  const int panelWidth = KvScaled(kv_fr_polhazard_impl::kHazardPlotsPanelWidth, this);
  PlotsPanel->resize(panelWidth, PlotsPanel->height());
  Splitter->setSizes({KvScaled(600, this), panelWidth});

  // The eight captions stand in the order in which FillRow adds its cells. A subclass that appends
  // a column with AddColumn has to append its cell in the same place.
  TGridColumns* columns = OfpTable->TableControl()->Columns();
  columns->BeginUpdate();
  for (const char16_t* caption :
       {u"Время\r\nпожара,\r\nс", u"Участок\r\nзамера", u"Температура,\r\nC", u"Оптическая\r\nплотность\r\nдыма",
        u"Парциальная\r\nплотность\r\nO2", u"Парциальная\r\nплотность\r\nCO", u"Парциальная\r\nплотность\r\nCO2",
        u"Парциальная\r\nплотность\r\nHCL"})
    columns->AddCaption(QString::fromUtf16(caption))->SetAutoSize(casBoth);
  columns->EndUpdate();

  UpdateTimer = new QTimer(this);
  UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
  UpdateTimer->setInterval(kv_fr_polhazard_impl::kHazardUpdateDelayMs);
  // The timer repeats by type, but UpdateTimerTimer stops it on its first tick, so one start gives
  // one refresh.
  UpdateTimer->setSingleShot(false);
  connect(UpdateTimer, &QTimer::timeout, this, &TFr_kv_PolModelCustomOfp::UpdateTimerTimer);
  connect(CheckAll, &QCheckBox::toggled, this, [this] { CheckAllClick(); });
  PlotList->OnCheckClick = [this](TkvCheckListBox*, int, bool) { PlotChecked(); };
  PlotList->OnDrawItem = [this](TkvCheckListBox*, QPainter* canvas, int index, QRect& rect, QStyle::State,
                                bool& defaultDraw) { DrawPlotItem(canvas, index, rect, defaultDraw); };
  UpdateTableVisible();
}

TFr_kv_PolModelCustomOfp::~TFr_kv_PolModelCustomOfp() {
  // the list's callbacks reach into this frame
  PlotList->OnCheckClick = nullptr;
  PlotList->OnDrawItem = nullptr;
}

// Returns the chart, while the page comes back through tab. The name only forms object names: "Dm"
// gives TabDm and ChartDm. Tabs must exist by now, and the pages appear in the order of the calls.
TFr_kv_TitledChart* TFr_kv_PolModelCustomOfp::AddChartTab(QWidget*& tab, const QString& name, const QString& caption,
                                                           const QString& title) {
  tab = new QWidget();
  tab->setObjectName(QStringLiteral("Tab") + name);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* chart = new TFr_kv_TitledChart(tab);
  chart->setObjectName(QStringLiteral("Chart") + name);
  chart->SetTitle(title);
  layout->addWidget(chart);
  Tabs->addTab(tab, caption);
  return chart;
}

void TFr_kv_PolModelCustomOfp::AddColumn(const QString& caption) {
  OfpTable->TableControl()->Columns()->AddCaption(caption)->SetAutoSize(casBoth);
}

TkvPolOfpTable* TFr_kv_PolModelCustomOfp::GetOfpTable() const {
  TkvPolModelResult* results = FModel ? FModel->GetResults() : nullptr;
  return results ? results->GetOfpTable() : nullptr;
}

// Clear runs before the pointer changes because the list items hold raw pointers to the old
// model's sections. It is virtual, so a subclass empties its own charts as well. Setting the same
// model again leaves everything as it is.
void TFr_kv_PolModelCustomOfp::SetModel(TkvPolModel* model) {
  if (model == FModel) return;
  Clear();
  FModel = model;
  UpdateTableVisible();
}

void TFr_kv_PolModelCustomOfp::ShowResults() {
  if (!FModel) throw Exception(kv_fr_polhazard_impl::sHazardNoModel);
  TkvPolOfpTable* table = GetOfpTable();
  if (!FModel->HasResults() || !table || !table->IsEmpty()) return;
  TkvCursorScope hourGlass;
  table->Load();
  // The order matters: Refresh reads the ticks that FillPlots puts in the list.
  FillPlots();
  Refresh();
}

void TFr_kv_PolModelCustomOfp::FillPlots() {
  // results read again after a reload: their series replace the old ones on every chart
  Clear();
  TkvPolOfpTable* table = GetOfpTable();
  if (!table) return;
  TkvPolOfpPlotTable* plots = table->GetPlots();
  // Painting is held back until the items have their colours, since DrawPlotItem finds a colour by
  // the item's index.
  PlotList->setUpdatesEnabled(false);
  for (int i = 0; i < plots->GetCount(); ++i) {
    TkvPolOfpPlot* plot = plots->GetPlot(i);
    PlotList->addItem(plot->GetName());
    const int index = PlotList->count() - 1;
    // The section's address is the key by which FillTable finds the tick for a row.
    PlotList->SetItemData(index, reinterpret_cast<qintptr>(plot));
    // the first check of a fresh item changes nothing the timer must see
    if (plot->Shown) PlotList->SetChecked(index, true);
    QColor color;
    AddPlotSeries(plot, color);
    FColors.push_back(color);
  }
  PlotList->setUpdatesEnabled(true);
  // The ticks set in the loop may have started the timer. ShowResults refreshes right after this,
  // so a delayed run would do the same work twice.
  UpdateTimer->stop();
}

// Each chart gets a series for the section even when it has no points to draw. SetSeriesActive
// relies on this, as it uses the list index as the series index.
void TFr_kv_PolModelCustomOfp::AddPlotSeries(TkvPolOfpPlot* plot, QColor& color) {
  AddSeries(plot, ChartTemperature, color, &kv_fr_polhazard_impl::HazardCelsius);
  AddSeries(plot, ChartDm, color, [](const TkvPolOfp* row) { return row->DM; });
  AddSeries(plot, ChartO2, color, [](const TkvPolOfp* row) { return row->O2; });
  AddSeries(plot, ChartCO, color, [](const TkvPolOfp* row) { return row->CO; });
  AddSeries(plot, ChartCO2, color, [](const TkvPolOfp* row) { return row->CO2; });
  AddSeries(plot, ChartHCL, color, [](const TkvPolOfp* row) { return row->HCL; });
}

void TFr_kv_PolModelCustomOfp::AddSeries(TkvPolOfpPlot* plot, TFr_kv_TitledChart* chart, QColor& color,
                                         const TOfpValue& value) {
  QLineSeries* series = chart->AddLineSeries();
  series->setName(plot->GetName());
  // With an invalid colour the chart's own choice is kept and passed back; with a valid one the
  // series takes it. If the temperature chart picks blue, the section's lines on the other charts
  // are blue too.
  if (!color.isValid())
    color = series->color();
  else
    series->setColor(color);
  // one change for the whole series: the chart fits its axes once
  QList<QPointF> points;
  points.reserve(plot->Rows.GetCount());
  for (int i = 0; i < plot->Rows.GetCount(); ++i) {
    const TkvPolOfp* row = plot->Rows[i];
    const kvDouble y = value(row);
    // a missing value is left out rather than drawn at 0
    if (row->Time.IsNull() || y.IsNull()) continue;
    points.append(QPointF(double(row->Time.Value()), y.Value()));
  }
  series->replace(points);
}

// Applies the ticks to the grid, the series and the box for all sections. With one section ticked
// and one not, the charts stay visible and the box is cleared. With an empty list the loop does
// not run, so the charts are hidden and the box is ticked.
void TFr_kv_PolModelCustomOfp::Refresh() {
  UpdateTimer->stop();
  FillTable();
  bool any = false;
  bool all = true;
  for (int i = 0; i < PlotList->count(); ++i) {
    const bool checked = PlotList->IsChecked(i);
    SetSeriesActive(i, checked);
    any = any || checked;
    all = all && checked;
  }
  ShowCharts(any);
  UpdateTableVisible();
  // Changing the box emits toggled, which would come back through CheckAllClick and tick or clear
  // the whole list; the guard stops that.
  FCheckAllGuard = true;
  CheckAll->setChecked(all);
  FCheckAllGuard = false;
}

void TFr_kv_PolModelCustomOfp::FillTable() {
  TkvGridView* grid = OfpTable->TableControl();
  TGridItems* items = grid->Items();
  items->BeginUpdate();
  try {
    items->Clear();
    if (TkvPolOfpTable* table = GetOfpTable()) {
      const TkvPolOfpArray& rows = table->GetRows();
      // The tick is looked up once per run of rows with the same section, not for each row. The
      // looked flag is needed because current starts as null, which a row without a section would
      // match before any search.
      const TkvPolOfpPlot* current = nullptr;
      bool looked = false;
      bool checked = false;
      for (int i = 0; i < rows.GetCount(); ++i) {
        const TkvPolOfp* row = rows[i];
        if (!looked || row->Plot != current) {
          current = row->Plot;
          looked = true;
          checked = false;
          for (int k = 0; k < PlotList->count(); ++k)
            if (PlotList->GetItemData(k) == reinterpret_cast<qintptr>(current)) {
              checked = PlotList->IsChecked(k);
              break;
            }
        }
        // A row whose section is not in the list keeps checked at false and is left out as well.
        if (!checked) continue;
        TGridItemStrings* cells = items->Add()->SubItems();
        cells->BeginUpdate();
        FillRow(cells, row);
        cells->EndUpdate();
      }
    }
  } catch (...) {
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
}

void TFr_kv_PolModelCustomOfp::FillRow(TGridItemStrings* cells, const TkvPolOfp* row) {
  cells->Add(row->Time.ToText());
  cells->Add(row->Plot ? row->Plot->GetName() : QString());
  cells->Add(kv_fr_polhazard_impl::HazardCelsius(row).ToText());
  cells->Add(row->DM.ToText());
  cells->Add(row->O2.ToText());
  cells->Add(row->CO.ToText());
  cells->Add(row->CO2.ToText());
  cells->Add(row->HCL.ToText());
}

void TFr_kv_PolModelCustomOfp::ShowCharts(bool show) {
  for (TFr_kv_TitledChart* chart : {ChartTemperature, ChartDm, ChartO2, ChartCO, ChartCO2, ChartHCL})
    chart->setVisible(show);
}

void TFr_kv_PolModelCustomOfp::SetSeriesActive(int index, bool active) {
  for (TFr_kv_TitledChart* chart : {ChartTemperature, ChartDm, ChartO2, ChartCO, ChartCO2, ChartHCL}) {
    const QList<QAbstractSeries*> series = chart->Chart->chart()->series();
    if (index >= 0 && index < series.size()) series[index]->setVisible(active);
  }
}

// The timer stops first so that a pending refresh does not run on the emptied list. The loaded
// rows stay in the results table: only what the frame shows is dropped.
void TFr_kv_PolModelCustomOfp::Clear() {
  UpdateTimer->stop();
  PlotList->clear();
  FColors.clear();
  OfpTable->ClearTable();
  for (TFr_kv_TitledChart* chart : {ChartTemperature, ChartDm, ChartO2, ChartCO, ChartCO2, ChartHCL})
    chart->ClearSeries();
  UpdateTableVisible();
}

void TFr_kv_PolModelCustomOfp::UpdateTableVisible() { OfpTable->UpdateTableVisibility(); }

void TFr_kv_PolModelCustomOfp::PlotChecked() {
  UpdateTimer->stop();
  if (PlotList->count() > 0) UpdateTimer->start();
}

void TFr_kv_PolModelCustomOfp::UpdateTimerTimer() {
  UpdateTimer->stop();
  if (FModel && FModel->GetResults()) Refresh();
}

// The guard is held while the list and the box change, and Refresh lowers it when it is done.
// After an exception it is lowered here, or the box would ignore later clicks.
void TFr_kv_PolModelCustomOfp::CheckAllClick() {
  if (FCheckAllGuard) return;
  FCheckAllGuard = true;
  try {
    PlotList->CheckAll(CheckAll->isChecked());
    Refresh();
  } catch (...) {
    FCheckAllGuard = false;
    throw;
  }
  FCheckAllGuard = false;
}

// Paints a colour square before the caption and moves the text to its right. With left 2, top 2
// and height 16 the square is 18 by 18 at (0, 0) and the text starts at 2 - 2 + 18 + 2 = 20. An
// index without a colour returns early and leaves defaultDraw as the caller set it.
void TFr_kv_PolModelCustomOfp::DrawPlotItem(QPainter* canvas, int index, QRect& rect, bool& defaultDraw) {
  if (index < 0 || index >= int(FColors.size())) return;
  // the text rectangle starts 2 pixels inside the item
  const int side = rect.height() + 2;
  canvas->fillRect(QRect(rect.left() - 2, rect.top() - 2, side, side), FColors[size_t(index)]);
  rect.setLeft(rect.left() - 2 + side + 2);
  defaultDraw = true;
}

/*
 * Shows the results of a rescue calculation in two frames, one arranged by start plot and one by
 * person, both built on the same people result table. Fill loads the top table from the model, and
 * from there selection drives the rest: a plot fills its list of people, and a person fills the
 * table of path steps. Rows keep plain pointers to the model's plots and results, so a frame must
 * be cleared or refilled before those objects are destroyed.
 */
#include "models/evacuation/rescue/gui/kv_fr_etsresult.h"

#include <QHBoxLayout>
#include <QSplitter>

#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_etsresult_impl {

// Stands in the path column when PathText has no name to show.
const QString EtsNoData = QStringLiteral("Нет данных");

// Gives the frame a layout without margins. It has to run before the constructors call
// layout()->addWidget, as layout() is null until then.
void FitResultFrame(QWidget* frame) {
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
}

}  // namespace kv_fr_etsresult_impl

using namespace kv_fr_etsresult_impl;

// ---------------------------------------------------------------- result rows

TFr_kv_SalvationPeopleResultTableView::TFr_kv_SalvationPeopleResultTableView(QWidget* parent)
    : TFr_kv_TableControl(parent) {
  SetTitle(QStringLiteral("Список людей"));
  TGridColumns* columns = TableControl()->Columns();
  columns->BeginUpdate();
  // The order of the captions must match the order in which AddRow adds its cells, and the col
  // constants used to hide columns.
  for (const char16_t* caption : {u"Человек", u"Путь\r\nспасения", u"Время\r\nпокидания,\r\nмин",
                                  u"Время\r\nпрохождения,\r\nмин"})
    columns->AddCaption(QString::fromUtf16(caption))->SetAutoSize(casBoth);
  columns->EndUpdate();
}

// Where PlotWithPath is set, both plot and path are needed, and plot "A" with path "B" reads "A -
// B"; if either is missing, the no-data text is shown. Otherwise the path name stands alone.
QString TFr_kv_SalvationPeopleResultTableView::PathText(const TkvEtsPeopleResult* result) const {
  QString text;
  if (PlotWithPath) {
    if (result->Plot && result->Path) text = result->Plot->GetName() + QStringLiteral(" - ") + result->Path->GetName();
  } else if (result->Path) {
    text = result->Path->GetName();
  }
  return text.isEmpty() ? EtsNoData : text;
}

void TFr_kv_SalvationPeopleResultTableView::AddRow(TkvEtsPeopleResult* result) {
  TGridItem* row = TableControl()->Items()->Add();
  // ResultAt hands this pointer back, which is how the selection handlers get from a row to its
  // person. The row only refers to the result, which has to outlive it.
  row->SetData(result);
  TGridItemStrings* cells = row->SubItems();
  // A result without a person still adds an empty cell, so the later cells stay under their own
  // columns.
  cells->Add(result->People ? result->People->GetName() : QString());
  cells->Add(PathText(result));
  cells->Add(result->T.ToText());
  cells->Add(result->TPr.ToText());
}

// Lists one row per person, taken from MaxResult, and skips people without one. A given plot is
// compared with the plot of that result alone, so someone whose other results belong to the plot
// is not listed there. A null plot means no filter.
void TFr_kv_SalvationPeopleResultTableView::ShowPeople(const std::vector<TkvEtsPeople*>& people, TkvEtsPlot* plot) {
  TkvGridView* grid = TableControl();
  grid->BeginUpdate();
  grid->Items()->Clear();
  for (TkvEtsPeople* person : people) {
    TkvEtsPeopleResult* result = person ? person->MaxResult() : nullptr;
    if (!result || (plot && result->Plot != plot)) continue;
    AddRow(result);
  }
  grid->EndUpdate();
  // Selecting the first row after EndUpdate lets the owner's OnSelected handler fill the table
  // that depends on it. An empty list selects nothing, so the owner has to clear that table
  // itself.
  if (grid->Items()->Count() > 0) grid->SetSelectedIndex(0);
}

// Lists every result of one person in stored order, unlike ShowPeople, which takes one for each. A
// null person leaves the table empty.
void TFr_kv_SalvationPeopleResultTableView::ShowResults(TkvEtsPeople* person) {
  TkvGridView* grid = TableControl();
  grid->BeginUpdate();
  grid->Items()->Clear();
  if (person)
    for (TkvEtsPeopleResult* result : person->Results()) AddRow(result);
  grid->EndUpdate();
}

void TFr_kv_SalvationPeopleResultTableView::ClearTable() { TableControl()->Items()->Clear(); }

// Any row outside the list gives null, including the -1 of an empty selection, so callers can pass
// the selected index unchecked. The cast relies on AddRow being the one place that sets row data.
TkvEtsPeopleResult* TFr_kv_SalvationPeopleResultTableView::ResultAt(int row) const {
  TGridItems* items = TableControl()->Items();
  return row >= 0 && row < items->Count() ? static_cast<TkvEtsPeopleResult*>(items->GetItem(row)->Data()) : nullptr;
}

int TFr_kv_SalvationPeopleResultTableView::RowCount() const { return TableControl()->Items()->Count(); }

// ---------------------------------------------------------------- per plot

TFr_kv_SalvationPlotResult::TFr_kv_SalvationPlotResult(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Fr_kv_SalvationPlotResult"));
  // The layout must exist before the splitter is added to it.
  FitResultFrame(this);
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  layout()->addWidget(Splitter1);
  // A widget created with a QSplitter as parent becomes its next pane, so the order of creation
  // sets the layout: plots on the left, then on the right the people above the path.
  TablePlots = new TFr_kv_TableControl(Splitter1);
  TablePlots->setObjectName(QStringLiteral("TablePlots"));
  TablePlots->SetTitle(QStringLiteral("Участки начала спасения немобильных людей"));
  Splitter2 = new QSplitter(Qt::Vertical, Splitter1);
  Splitter2->setObjectName(QStringLiteral("Splitter2"));
  TablePlotPeoples = new TFr_kv_SalvationPeopleResultTableView(Splitter2);
  TablePlotPeoples->setObjectName(QStringLiteral("TablePlotPeoples"));
  TablePlotPeoples->SetTitle(QStringLiteral("Люди на участке"));
  // The column is hidden, not removed: AddRow always writes four cells, and removing a column
  // would shift the ones after it.
  TablePlotPeoples->TableControl()->Columns()->GetItem(TFr_kv_SalvationPeopleResultTableView::colPath)->SetVisible(false);
  TableEvacuationPath = new TFr_kv_SalvationPeopleResultTableView(Splitter2);
  TableEvacuationPath->setObjectName(QStringLiteral("TableEvacuationPath"));
  TableEvacuationPath->SetTitle(QStringLiteral("Эвакуационный путь человека"));
  // The steps of one person show only the path name, without the plot in front.
  TableEvacuationPath->PlotWithPath = false;
  TableEvacuationPath->TableControl()->Columns()->GetItem(TFr_kv_SalvationPeopleResultTableView::colPeople)->SetVisible(
      false);
  // The stretch factors keep the 3 to 2 split of the initial widths, 600 and 400, when the frame
  // is resized.
  Splitter1->setStretchFactor(0, 3);
  Splitter1->setStretchFactor(1, 2);
  Splitter1->setSizes({KvScaled(600, this), KvScaled(400, this)});

  TGridColumns* columns = TablePlots->TableControl()->Columns();
  // Eight columns, in the same order as the cells added in Fill; a change in one place needs the
  // same change in the other.
  columns->BeginUpdate();
  for (const char16_t* caption :
       {u"Номер участка\r\nначала спасения", u"Количество\r\nнемобильных\r\nлюдей\r\n(N_нм), чел",
        u"Количество\r\nперсонала\r\n(N_перс), чел", u"Максимальное\r\nколичество\r\nрейсов\r\n(N_рейс,max), шт.",
        u"Время\r\nспасения\r\n(t_рсп), мин", u"Длина\r\nпути\r\nспасения, м.",
        u"Максимальная\r\nдлина\r\n1 рейса\r\n(L_max), м.", u"Максимальное\r\nвремя\r\n1 рейса\r\n(t_max), мин."})
    columns->AddCaption(QString::fromUtf16(caption));
  columns->EndUpdate();
  TablePlots->TableControl()->OnSelected = [this](TkvGridView*) { PlotSelected(); };
  TablePlotPeoples->TableControl()->OnSelected = [this](TkvGridView*) { PersonSelected(); };
}

// Can be called again at any time, since it starts by dropping the old rows. A null model or one
// without plots leaves the frame empty, with FModel null.
void TFr_kv_SalvationPlotResult::Fill(TkvEtsModel* model) {
  Clear();
  TkvEtsPlotTable* plots = model ? model->Plots() : nullptr;
  if (!plots || plots->GetCount() == 0) {
    TablePlotPeoples->ClearTable();
    TableEvacuationPath->ClearTable();
    return;
  }
  // Set before a row is selected below, because PlotSelected reads the results through FModel and
  // shows nothing while it is null.
  FModel = model;
  TkvGridView* grid = TablePlots->TableControl();
  grid->BeginUpdate();
  for (int i = 0; i < plots->GetCount(); ++i) {
    TkvEtsPlot* plot = plots->GetPlot(i);
    TGridItem* row = grid->Items()->Add();
    row->SetData(plot);
    TGridItemStrings* cells = row->SubItems();
    cells->Add(plot->GetName());
    // A plot without a people or staff list counts as 0.
    cells->Add(QString::number(plot->GetPeoples() ? plot->GetPeoples()->GetCount() : 0));
    cells->Add(QString::number(plot->GetStaff() ? plot->GetStaff()->GetCount() : 0));
    cells->Add(plot->GetMaxRunCount().ToText());
    cells->Add(plot->GetRescueTime().ToText());
    cells->Add(plot->GetPathLength().ToText());
    cells->Add(plot->GetMaxTripLength().ToText());
    cells->Add(plot->GetMaxTripTime().ToText());
  }
  grid->EndUpdate();
  // Done after EndUpdate, when all rows are in place; the selection handler then fills the people
  // and path tables for the first plot.
  grid->SetSelectedIndex(0);
}

void TFr_kv_SalvationPlotResult::Clear() {
  // Reset before the tables are cleared, so that a selection event raised meanwhile stops at the
  // null check in PlotSelected.
  FModel = nullptr;
  TablePlots->ClearTable();
  TablePlotPeoples->ClearTable();
  TableEvacuationPath->ClearTable();
}

bool TFr_kv_SalvationPlotResult::IsEmpty() const { return TablePlots->TableControl()->Items()->Count() == 0; }

// Shows the people of the selected plot. Without a row, a model or calculated results, both lower
// tables are emptied, so plots can be listed before any calculation has been made.
void TFr_kv_SalvationPlotResult::PlotSelected() {
  TGridItem* row = TablePlots->TableControl()->Selected();
  auto* plot = row ? static_cast<TkvEtsPlot*>(row->Data()) : nullptr;
  if (!plot || !FModel || !FModel->Results()) {
    TablePlotPeoples->ClearTable();
    TableEvacuationPath->ClearTable();
    return;
  }
  TablePlotPeoples->ShowPeople(FModel->Results()->People(), plot);
  // With no people there is no row to select and PersonSelected may not run, so the path of the
  // previous plot's person would stay on screen.
  if (TablePlotPeoples->RowCount() == 0) TableEvacuationPath->ClearTable();
}

// Goes from the selected row to its result and on to the person, then lists all of that person's
// results, not just the one in the row.
void TFr_kv_SalvationPlotResult::PersonSelected() {
  TkvEtsPeopleResult* result = TablePlotPeoples->ResultAt(TablePlotPeoples->TableControl()->SelectedIndex());
  TableEvacuationPath->ShowResults(result ? result->People : nullptr);
}

// ---------------------------------------------------------------- per person

TFr_kv_SalvationPeoplesResult::TFr_kv_SalvationPeoplesResult(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Fr_kv_SalvationPeoplesResult"));
  FitResultFrame(this);
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  layout()->addWidget(Splitter);
  TablePeoples = new TFr_kv_SalvationPeopleResultTableView(Splitter);
  TablePeoples->setObjectName(QStringLiteral("TablePeoples"));
  TablePeoples->SetTitle(QStringLiteral("Люди расчёта модели спасения немобильных людей"));
  TableEvacuationPath = new TFr_kv_SalvationPeopleResultTableView(Splitter);
  TableEvacuationPath->setObjectName(QStringLiteral("TableEvacuationPath"));
  TableEvacuationPath->SetTitle(QStringLiteral("Эвакуационный путь человека"));
  TableEvacuationPath->PlotWithPath = false;
  TableEvacuationPath->TableControl()->Columns()->GetItem(TFr_kv_SalvationPeopleResultTableView::colPeople)->SetVisible(
      false);
  // Only the path table has a stretch factor, so it takes the extra width when the frame grows.
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({KvScaled(500, this), KvScaled(400, this)});
  TablePeoples->TableControl()->OnSelected = [this](TkvGridView*) { PersonSelected(); };
}

// Passes no plot, so people from all plots are listed. Selecting the first one then fills the path
// table through PersonSelected.
void TFr_kv_SalvationPeoplesResult::Fill(TkvEtsModel* model) {
  Clear();
  if (!model || !model->Results()) return;
  TablePeoples->ShowPeople(model->Results()->People());
}

void TFr_kv_SalvationPeoplesResult::Clear() {
  TablePeoples->ClearTable();
  TableEvacuationPath->ClearTable();
}

bool TFr_kv_SalvationPeoplesResult::IsEmpty() const { return TablePeoples->RowCount() == 0; }

// Works as in the per-plot frame: no valid row gives a null person, which empties the path table.
void TFr_kv_SalvationPeoplesResult::PersonSelected() {
  TkvEtsPeopleResult* result = TablePeoples->ResultAt(TablePeoples->TableControl()->SelectedIndex());
  TableEvacuationPath->ShowResults(result ? result->People : nullptr);
}

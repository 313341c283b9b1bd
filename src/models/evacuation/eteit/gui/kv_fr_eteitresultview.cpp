/*
 * Shows the outcome of a calculation on four tabs of linked lists and opens plots and people for
 * viewing. SetCalculation and the check boxes lead to Refresh, which refills the plots, the people
 * and the crowd lists; after that the selected row of one list drives the list beside it. Rows
 * hold bare pointers into the calculation, so SetCalculation needs a null before the calculation
 * is deleted. Column lists and the code that adds cells must agree in order. Time texts are cached
 * for the current unit, and FDestroying silences the selection handlers during destruction.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitresultview.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "core/kv_convert.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit_rows.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotedit.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/eteit/kv_eteitstatistics.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_gridview.h"

namespace kv_fr_eteitresultview_impl {

const QString PlotCaption = QStringLiteral("Параметры участка");
const QString PersonCaption = QStringLiteral("Параметры человека");

struct TResultColumn {
  const char16_t* Caption;
  TColumnDataType Type;
  bool Timed;  // the caption ends in the time unit
};

// Each list's columns; a time column's caption is followed by the unit.
const std::vector<TResultColumn> PlotsColumns = {
    {u"Наименование", cdtText, false},
    {u"Кол-во\r\nлюдей", cdtInteger, false},
    {u"Макс. время\r\nпокидания,\r\n", cdtFloat, true},
    {u"Макс. время\r\nзадержки,\r\n", cdtFloat, true},
    {u"Макс. время\r\nпрохождения,\r\n", cdtFloat, true},
    {u"Макс. время\r\nскопление,\r\n", cdtFloat, true},
};
// PlotSelected adds its five cells in this order.
const std::vector<TResultColumn> PlotPeopleColumns = {
    {u"Человек", cdtText, false},
    {u"Время\r\nпокидания,\r\n", cdtFloat, true},
    {u"Время\r\nзадержки,\r\n", cdtFloat, true},
    {u"Время\r\nпрохождения,\r\n", cdtFloat, true},
    {u"Группа\r\nмобильности", cdtText, false},
};
// Shared by AllPeoples and NotEvacuatedPeoples, both filled by FillPeopleList, which adds six
// cells in this order.
const std::vector<TResultColumn> PeopleColumns = {
    {u"Человек", cdtText, false},
    {u"Эвакуационный\r\nпуть", cdtText, false},
    {u"Макс. время\r\nпокидания,\r\n", cdtFloat, true},
    {u"Макс. время\r\nзадержки,\r\n", cdtFloat, true},
    {u"Макс. время\r\nпрохождения,\r\n", cdtFloat, true},
    {u"Группа\r\nмобильности", cdtText, false},
};
// Shared by the three path views; LoadPathRow supplies the plot name and the three times.
const std::vector<TResultColumn> PathColumns = {
    {u"Наименование\r\nучастка", cdtText, false},
    {u"Время\r\nпокидания,\r\n", cdtFloat, true},
    {u"Время\r\nзадержки,\r\n", cdtFloat, true},
    {u"Время\r\nпрохождения,\r\n", cdtFloat, true},
};
const std::vector<TResultColumn> CrowdPeopleColumns = {
    {u"Человек", cdtText, false},
    {u"Эвакуационный путь", cdtText, false},
    {u"Минимальное время\r\nпопадания в скопление,\r\n", cdtFloat, true},
    {u"Участок скопления", cdtText, false},
    {u"Группа\r\nмобильности", cdtText, false},
};
const std::vector<TResultColumn> CrowdPlotColumns = {
    {u"Номер участка", cdtText, false},
    {u"Время попадания\r\nв скопление,\r\n", cdtFloat, true},
};

// The columns made anew, or only their captions when the grid has them already.
void SetColumns(TkvGridView* grid, const std::vector<TResultColumn>& list, const QString& unit) {
  TGridColumns* columns = grid->Columns();
  columns->BeginUpdate();
  // Only the number of columns is compared, not their types. That is enough while each grid is
  // given the same list every time; a grid switched between two lists of equal length would keep
  // the old types.
  const bool same = columns->Count() == int(list.size());
  if (!same)
    columns->Clear();
  for (size_t i = 0; i < list.size(); ++i) {
    const QString caption = QString::fromUtf16(list[i].Caption) + (list[i].Timed ? unit : QString());
    if (same) {
      // Changing only the caption keeps the column object, so a switch of the time unit does not
      // rebuild the grid's columns.
      columns->GetItem(int(i))->SetCaption(caption);
    } else {
      columns->AddCaptionDataType(caption, list[i].Type)->SetAutoSize(casBoth);
    }
  }
  columns->EndUpdate();
}

// The object behind the selected row, or null when no row is selected. The caller must know which
// type the list stores.
void* DataOf(TkvGridView* grid) {
  TGridItem* row = grid->Selected();
  return row ? row->Data() : nullptr;
}

QString GroupName(const T_kv_People* person) { return kv_eteit_rows::GroupName(person->GetMobilityGroupID()); }

// A row per cell list, carrying its object.
void AddRow(TGridItems* rows, void* data, std::initializer_list<QString> texts) {
  TGridItem* row = rows->Add();
  // The type is lost here, so readers must cast back to exactly what was stored: T_kv_People in
  // the people lists, T_kv_EteItPlot in DeadPeoplePlots. The row does not own the object.
  row->SetData(data);
  TGridItemStrings* cells = row->SubItems();
  cells->BeginUpdate();
  for (const QString& text : texts)
    cells->Add(text);
  cells->EndUpdate();
}

// The grid's rows inside one update, the grid shown only with rows.
template <class F>
void FillGrid(TFr_kv_TableControl* list, F fill) {
  TkvGridView* grid = list->TableControl();
  TGridItems* rows = grid->Items();
  rows->BeginUpdate();
  try {
    // The old rows go first, and with them their pointers, so a fill that throws leaves only the
    // rows added so far.
    rows->Clear();
    fill(rows);
  } catch (...) {
    // An update left open would outlive the error, so it is closed before the exception goes on.
    rows->EndUpdate();
    throw;
  }
  rows->EndUpdate();
  list->Update();
}

void ColourCrowdPerson(TFr_kv_TableControl* list) {
  list->TableControl()->OnGetCellBrushColor = [](TkvGridView*, TGridDrawState state, TGridColumn*, TGridItem* item,
                                                 TGridColors& colors) {
    // Fixed cells and selected rows keep their usual colours; the crowd colour shows only on the
    // other rows.
    if (state & (gdFixed | gdSelected))
      return;
    auto* person = item ? static_cast<T_kv_People*>(item->Data()) : nullptr;
    if (person && person->Outcome().InCrowd)
      colors.BrushColor = TFr_kv_EteIt_ResultView::CrowdColor;
  };
}

// A data-bound view that only shows: the view button alone, its link on its own rows.
void MakeShowingView(TFr_kv_DataBaseTableView* view) {
  for (TkvToolButton* button : {view->BtnAdd, view->BtnEdit, view->BtnDelete, view->BtnRefresh, view->BtnCopy,
                                view->BtnPaste, view->BtnExportToWord, view->BtnExportToExcel, view->BtnStartSearch})
    button->hide();
  view->SetReadOnly(true);
  view->GetDataLink()->SetFollowTable(false);
}

}  // namespace kv_fr_eteitresultview_impl

TFr_kv_EteIt_ResultView::TFr_kv_EteIt_ResultView(QWidget* parent) : QWidget(parent) {
  using namespace kv_fr_eteitresultview_impl;
  setObjectName(QStringLiteral("Fr_kv_EteIt_ResultView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("TopBar"));
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(4, 2, 4, 2);
  // Created before any columns are built, since TimeUnitText reads this box to choose the unit in
  // the captions.
  ShowInSeconds = new QCheckBox(QStringLiteral("Отображать время в секундах"), bar);
  ShowInSeconds->setObjectName(QStringLiteral("ShowInSeconds"));
  OnlyCrowdView = new QCheckBox(QStringLiteral("Показать только скопления"), bar);
  OnlyCrowdView->setObjectName(QStringLiteral("OnlyCrowdView"));
  barLayout->addWidget(ShowInSeconds);
  barLayout->addWidget(OnlyCrowdView);
  barLayout->addStretch(1);
  layout->addWidget(bar);

  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  layout->addWidget(Pages, 1);
  // Creates a tab, stores it in the given field and returns its splitter. Views are then added to
  // the splitter in order, the driving list on the left and its detail to the right. The order of
  // these calls is also the order of the tabs.
  const auto page = [this](QWidget*& tab, const char* name, const QString& caption) {
    tab = new QWidget(Pages);
    tab->setObjectName(QString::fromLatin1(name));
    auto* tabLayout = new QHBoxLayout(tab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, tab);
    tabLayout->addWidget(splitter);
    Pages->addTab(tab, caption);
    return splitter;
  };
  const auto table = [](QSplitter* splitter, const char* name, const QString& title) {
    auto* view = new TFr_kv_TableControl(splitter);
    view->setObjectName(QString::fromLatin1(name));
    view->SetTitle(title);
    // The row option is added to the options already set, so the rest of them stay.
    view->TableControl()->SetOptions(view->TableControl()->Options() | goRowSelect);
    splitter->addWidget(view);
    return view;
  };
  const auto bound = [](QSplitter* splitter, const char* name, const QString& title) {
    auto* view = new TFr_kv_DataBaseTableView(splitter);
    view->setObjectName(QString::fromLatin1(name));
    view->SetTitle(title);
    MakeShowingView(view);
    splitter->addWidget(view);
    return view;
  };
  const QString pathTitle = QStringLiteral("Эвакуационный путь человека");
  const QString peopleTitle = QStringLiteral("Время эвакуации по каждому человеку");

  QSplitter* result = page(TabResult, "TabResult", QStringLiteral("Итог"));
  PlotsView = bound(result, "PlotsView", QStringLiteral("Результаты расчётов по участкам"));
  PlotPeoples = table(result, "PlotPeoples", QStringLiteral("Список людей проходящих через участок"));
  EvacuationPaths = bound(result, "EvacuationPaths", pathTitle);
  QSplitter* analysis = page(TabAnalize, "TabAnalize", QStringLiteral("Анализ"));
  AllPeoples = table(analysis, "AllPeoples", peopleTitle);
  EvacuationPathForAll = bound(analysis, "EvacuationPathForAll", pathTitle);
  QSplitter* stopped = page(TabNotEvacuated, "TabNotEvacuated", QStringLiteral("Неэвакуированные люди"));
  NotEvacuatedPeoples = table(stopped, "NotEvacuatedPeoples", peopleTitle);
  EvacuationPathForNotEvacuated = bound(stopped, "EvacuationPathForNotEvacuated", pathTitle);
  QSplitter* crowds = page(TabDeadPeoples, "TabDeadPeoples", QStringLiteral("Люди в скоплениях > 6 мин"));
  DeadPeoples = table(crowds, "DeadPeoples", QStringLiteral("Люди"));
  DeadPeoplePlots = table(crowds, "DeadPeoplePlots", QStringLiteral("Участки скопления человека"));
  Pages->setCurrentWidget(TabResult);
  // Hidden until Refresh finds a calculation whose status calls for it.
  Pages->setTabVisible(Pages->indexOf(TabNotEvacuated), false);

  // plots: the crowd filter on the view's own rows, yellow when congested
  PlotsView->EditorClass = &TFr_kv_PlotEdit::staticMetaObject;
  PlotsView->EditCaptions[3] = PlotCaption;
  PlotsView->OnLoadItemData = [this](QObject*, TkvDBItem* item, TGridItemStrings* cells) { LoadPlotRow(item, cells); };
  TkvGridViewDataLink* plotsLink = PlotsView->GetDataLink();
  plotsLink->SetIndependent(true);
  // The filter asks PlotShown, as Refresh does when it picks the first plot, so the plot chosen
  // there is one that the grid accepts.
  plotsLink->OnFilter = [this](TkvDataLink*, TkvDBItem* item, bool& accept) {
    accept = PlotShown(dynamic_cast<T_kv_EteItPlot*>(item));
  };
  plotsLink->OnCurrentChanged = [this](TkvDataLink*) {
    // The handler reaches into other views, which must not happen once destruction has begun.
    if (FDestroying)
      return;
    PlotsView->UpdateActionState();
    PlotSelected();
  };
  PlotsView->GetGrid()->OnGetCellBrushColor = [](TkvGridView*, TGridDrawState state, TGridColumn*, TGridItem* item,
                                                 TGridColors& colors) {
    if (state & (gdFixed | gdSelected))
      return;
    auto* plot = dynamic_cast<T_kv_EteItPlot*>(T_kv_DataBaseGrid::DBItemOf(item));
    if (plot && plot->Congested)
      colors.BrushColor = CrowdColor;
  };

  // paths: the view action opens the plot of the record
  for (TFr_kv_DataBaseTableView* path : {EvacuationPaths, EvacuationPathForAll, EvacuationPathForNotEvacuated}) {
    path->OnLoadItemData = [this](QObject*, TkvDBItem* item, TGridItemStrings* cells) { LoadPathRow(item, cells); };
    path->OnBeforeEditItem = [this, path](QObject*, bool& handled) {
      // Set before the record is looked at, so the view's own editing is put aside even for a
      // record without a plot; such a record simply opens nothing.
      handled = true;
      auto* record = dynamic_cast<T_kv_PeopleResult*>(path->GetSelectedItem());
      if (record && record->Plot)
        ShowPlot(record->Plot);
    };
    path->GetGrid()->OnGetCellBrushColor = [](TkvGridView*, TGridDrawState state, TGridColumn*, TGridItem* item,
                                              TGridColors& colors) {
      if (state & (gdFixed | gdSelected))
        return;
      auto* record = dynamic_cast<T_kv_PeopleResult*>(T_kv_DataBaseGrid::DBItemOf(item));
      const T_kv_People* person = record ? record->Person : nullptr;
      // Being caught in a crowd somewhere is not enough: only those plots of the path where this
      // person was caught turn yellow. The plot is tested for null before it is used, and its own
      // flag is read before the person's crowd plots are searched.
      if (person && person->Outcome().InCrowd && record->Plot && record->Plot->HasCrowdVictims &&
          person->HasCrowdPlot(record->Plot))
        colors.BrushColor = CrowdColor;
    };
  }

  // people lists: a person's path beside, yellow when caught in a crowd
  const std::pair<TFr_kv_TableControl*, TFr_kv_DataBaseTableView*> people[] = {
      {PlotPeoples, EvacuationPaths}, {AllPeoples, EvacuationPathForAll},
      {NotEvacuatedPeoples, EvacuationPathForNotEvacuated}};
  for (const auto& [list, path] : people) {
    // Plain copies are needed because a lambda cannot portably capture a structured binding before
    // C++20. Capturing by value also matters, as the loop variables are gone when the handler
    // runs.
    TFr_kv_TableControl* each = list;
    TFr_kv_DataBaseTableView* beside = path;
    each->TableControl()->OnSelected = [this, each, beside](TkvGridView*) { PersonSelected(each, beside); };
    ColourCrowdPerson(each);
  }
  // This list has no path beside it. Its selection handler is set in BuildCrowdColumns and fills
  // DeadPeoplePlots instead.
  ColourCrowdPerson(DeadPeoples);
  for (TFr_kv_TableControl* list : {PlotPeoples, AllPeoples, NotEvacuatedPeoples, DeadPeoples})
    list->TableControl()->OnItemDblClick = [this](TkvGridView* grid, TGridItem*) {
      // The person comes from the grid's selected row, not from the item passed in; with nothing
      // selected ShowPerson gets null and does nothing.
      ShowPerson(static_cast<T_kv_People*>(DataOf(grid)));
    };
  DeadPeoplePlots->TableControl()->OnItemDblClick = [this](TkvGridView* grid, TGridItem*) {
    ShowPlot(static_cast<T_kv_EteItPlot*>(DataOf(grid)));
  };

  connect(ShowInSeconds, &QCheckBox::toggled, this, [this] { ShowInSecondsClick(); });
  connect(OnlyCrowdView, &QCheckBox::toggled, this, [this] { OnlyCrowdViewClick(); });
  // Comes last because it needs every grid and the seconds box to exist.
  BuildColumns();
}

TFr_kv_EteIt_ResultView::~TFr_kv_EteIt_ResultView() {
  // The child widgets outlive this body, as the QWidget base deletes them later. Handlers are
  // therefore silenced first, and only then are the tables taken away, since that may change the
  // current record and would otherwise call back into a view that is going.
  FDestroying = true;
  const std::initializer_list<TFr_kv_DataBaseTableView*> bound = {PlotsView, EvacuationPaths, EvacuationPathForAll,
                                                                   EvacuationPathForNotEvacuated};
  for (TFr_kv_DataBaseTableView* view : bound)
    view->GetDataLink()->OnCurrentChanged = nullptr;
  for (TFr_kv_TableControl* list : {PlotPeoples, AllPeoples, NotEvacuatedPeoples, DeadPeoples, DeadPeoplePlots})
    list->TableControl()->OnSelected = nullptr;
  for (TFr_kv_DataBaseTableView* view : bound)
    view->SetTable(nullptr);
}

// ---------------------------------------------------------------- texts

QString TFr_kv_EteIt_ResultView::TimeUnitText() const {
  return ShowInSeconds->isChecked() ? QStringLiteral("сек") : QStringLiteral("мин");
}

QString TFr_kv_EteIt_ResultView::FormatTime(double minutes) const {
  // The cache is keyed by minutes alone and holds texts in the current unit, so it has to be
  // emptied whenever the unit changes.
  const auto known = FTimeTexts.constFind(minutes);
  if (known != FTimeTexts.cend())
    return *known;
  const bool seconds = ShowInSeconds->isChecked();
  // Calculations keep time in minutes. A value of 1.5 is shown as 1.5 * 60 = 90 with one decimal
  // in seconds, or as 1.5 with three decimals in minutes.
  const QString text = FloatToTextF(seconds ? minutes * 60.0 : minutes, ffFixed, 5, seconds ? 1 : 3);
  // a refresh of a large calculation meets each time a few times
  if (FTimeTexts.size() < MaxTimeTexts)
    FTimeTexts.insert(minutes, text);
  return text;
}

QString TFr_kv_EteIt_ResultView::FormatDefinedTime(double minutes) const {
  // The undefined mark is tested before formatting, so it never appears as a number or enters the
  // cache by this way.
  return kv_eteit::IsUndefinedTime(minutes) ? QString::fromUtf8(kv_eteit::UndefinedTimeText) : FormatTime(minutes);
}

QString TFr_kv_EteIt_ResultView::FormatDefinedTime(const kvDouble& minutes) const {
  // Null and undefined differ: a value that was not set gives an empty cell, an undefined one
  // gives the special text.
  return minutes.IsNull() ? QString() : FormatDefinedTime(minutes.Value());
}

QString TFr_kv_EteIt_ResultView::PathText(const T_kv_People* person) {
  const QString undefined = QString::fromUtf8(kv_eteit::UndefinedTimeText);
  // A person without a start plot has no route at all, so one undefined text replaces the whole
  // phrase. With a start but no end, only the destination is undefined.
  if (!person || !person->Outcome().StartPlot)
    return undefined;
  const TkvEteItPersonOutcome& route = person->Outcome();
  return QStringLiteral("из %1 в %2")
      .arg(route.StartPlot->GetName(), route.EndPlot ? route.EndPlot->GetName() : undefined);
}

// ---------------------------------------------------------------- columns

void TFr_kv_EteIt_ResultView::BuildColumns() {
  using namespace kv_fr_eteitresultview_impl;
  // The unit is read once, so all the captions of one pass agree.
  const QString unit = TimeUnitText();
  SetColumns(PlotsView->GetGrid(), PlotsColumns, unit);
  SetColumns(PlotPeoples->TableControl(), PlotPeopleColumns, unit);
  for (TFr_kv_TableControl* list : {AllPeoples, NotEvacuatedPeoples})
    SetColumns(list->TableControl(), PeopleColumns, unit);
  for (TFr_kv_DataBaseTableView* path : {EvacuationPaths, EvacuationPathForAll, EvacuationPathForNotEvacuated})
    SetColumns(path->GetGrid(), PathColumns, unit);
  BuildCrowdColumns();
}

void TFr_kv_EteIt_ResultView::BuildCrowdColumns() {
  using namespace kv_fr_eteitresultview_impl;
  const QString unit = TimeUnitText();
  SetColumns(DeadPeoples->TableControl(), CrowdPeopleColumns, unit);
  SetColumns(DeadPeoplePlots->TableControl(), CrowdPlotColumns, unit);
  // Set on each call and replaces the same handler, so repeated calls from FillCrowdPeople do no
  // harm.
  DeadPeoples->TableControl()->OnSelected = [this](TkvGridView*) { CrowdPersonSelected(); };
}

// ---------------------------------------------------------------- refresh

void TFr_kv_EteIt_ResultView::SetCalculation(TkvEteItModel* calculation) {
  // The same pointer does nothing, so after a recalculation of the same object the caller has to
  // use Refresh.
  if (calculation == FCalculation)
    return;
  FCalculation = calculation;
  if (!calculation) {
    // nothing may point into the calculation that went
    for (TFr_kv_DataBaseTableView* view :
         {PlotsView, EvacuationPaths, EvacuationPathForAll, EvacuationPathForNotEvacuated})
      view->SetTable(nullptr);
    for (TFr_kv_TableControl* list : {PlotPeoples, AllPeoples, NotEvacuatedPeoples, DeadPeoples, DeadPeoplePlots})
      list->ClearTable();
    return;
  }
  // A new calculation needs no clearing beforehand, as Refresh gives the plots view the new table.
  Refresh();
}

void TFr_kv_EteIt_ResultView::Refresh() {
  // Emptied even when there is no calculation to show, so texts do not carry over from one refresh
  // to the next.
  FTimeTexts.clear();
  if (!FCalculation || FDestroying)
    return;
  TkvGridView* plotsGrid = PlotsView->GetGrid();
  // Column 2 is the maximum exit time: LoadPlotRow adds the name, the number of people and then
  // MaxExitTime. The order is set before the rows are loaded and applied by Resort afterwards.
  plotsGrid->Columns()->GetItem(2)->SortBy(false);
  // The table is set only when it differs; for the same table the link just rebuilds its rows,
  // which also applies the current filter.
  if (PlotsView->GetTable() != FCalculation->Plots)
    PlotsView->SetTable(FCalculation->Plots);
  else
    PlotsView->GetDataLink()->Refresh();
  // the link appends its rows in table order
  plotsGrid->Resort();
  // The first plot that passes the filter in table order, which need not be the top row after
  // sorting. It stays null when the filter hides every plot.
  T_kv_EteItPlot* first = nullptr;
  for (int i = 0; FCalculation->Plots && i < FCalculation->Plots->GetCount() && !first; ++i)
    if (PlotShown(FCalculation->Plots->GetEteItPlot(i)))
      first = FCalculation->Plots->GetEteItPlot(i);
  if (first)
    PlotsView->SelectItem(first);
  // Called directly because the results may have changed while the selected plot did not, and then
  // a change event cannot be relied on to refill the people.
  PlotSelected();

  const bool stopped = FCalculation->StatusValue() == 5;
  Pages->setTabVisible(Pages->indexOf(TabNotEvacuated), stopped);
  // With status 5 the people are split: those with an end plot go to AllPeoples and the rest to
  // NotEvacuatedPeoples. Otherwise AllPeoples takes both kinds and the other list is emptied.
  FillPeopleList(AllPeoples, true, !stopped);
  if (stopped)
    FillPeopleList(NotEvacuatedPeoples, false, true);
  else
    NotEvacuatedPeoples->ClearTable();
  FillCrowdPeople();
}

// The tab's visibility is itself the stored state, so there is no separate flag to keep in step.
bool TFr_kv_EteIt_ResultView::NotEvacuatedShown() const { return Pages->isTabVisible(Pages->indexOf(TabNotEvacuated)); }

// With the box clear every plot passes; with it set only congested ones do. Null is refused in
// both cases, which covers items of another class after the cast in the filter.
bool TFr_kv_EteIt_ResultView::PlotShown(const T_kv_EteItPlot* plot) const {
  return plot && (!OnlyCrowdView->isChecked() || plot->Congested);
}

void TFr_kv_EteIt_ResultView::LoadPlotRow(TkvDBItem* item, TGridItemStrings* cells) const {
  auto* plot = dynamic_cast<T_kv_EteItPlot*>(item);
  if (!plot)
    return;
  const T_kv_PeopleResultList* results = plot->FindResults();
  cells->Add(plot->GetName());
  // The count is that of the result records on the plot, and 0 when the plot has none.
  cells->Add(QString::number(results ? results->size() : 0));
  for (const kvDouble* time : {&plot->MaxExitTime, &plot->MaxLagTime, &plot->MaxTransitTime, &plot->t_z})
    cells->Add(FormatDefinedTime(*time));
}

void TFr_kv_EteIt_ResultView::LoadPathRow(TkvDBItem* item, TGridItemStrings* cells) const {
  auto* record = dynamic_cast<T_kv_PeopleResult*>(item);
  if (!record)
    return;
  cells->Add(record->Plot ? record->Plot->GetName() : QString());
  // Uses the overload for nullable values, so a time that was not set leaves its cell empty while
  // the column count stays right.
  for (const kvDouble* time : {&record->res_exit_time, &record->res_lag_time, &record->res_transit_time})
    cells->Add(FormatDefinedTime(*time));
}

// Fills the list of people who pass through the chosen plot. It runs on a change of the current
// plot and at the end of the plots part of Refresh, so it must cope with being called twice in a
// row.
void TFr_kv_EteIt_ResultView::PlotSelected() {
  using namespace kv_fr_eteitresultview_impl;
  if (FDestroying)
    return;
  auto* plot = dynamic_cast<T_kv_EteItPlot*>(PlotsView->GetSelectedItem());
  // a plot the filter hides is no choice
  if (plot && !PlotsView->GetDataLink()->HasRow(plot))
    plot = nullptr;
  const T_kv_PeopleResultList* results = plot ? plot->FindResults() : nullptr;
  TkvGridView* grid = PlotPeoples->TableControl();
  // With no people there is no row whose selection could replace the path, so the path view is
  // emptied here by hand.
  if (!results || results->empty()) {
    grid->Items()->Clear();
    PlotPeoples->Update();
    EvacuationPaths->SetTable(nullptr);
    return;
  }
  FillGrid(PlotPeoples, [this, results](TGridItems* rows) {
    rows->Reserve(int(results->size()));
    for (T_kv_PeopleResult* record : *results) {
      // A record may lack its person; the row then keeps its times, with an empty name and group
      // and a null object.
      T_kv_People* person = record->Person;
      AddRow(rows, person,
             {person ? person->Name() : QString(), FormatDefinedTime(record->res_exit_time),
              FormatDefinedTime(record->res_lag_time), FormatDefinedTime(record->res_transit_time),
              person ? GroupName(person) : QString()});
    }
  });
  // Selecting the first row leads through OnSelected to PersonSelected, which loads that person's
  // path.
  grid->SetSelectedIndex(0);
}

void TFr_kv_EteIt_ResultView::PersonSelected(TFr_kv_TableControl* list, TFr_kv_DataBaseTableView* path) {
  if (FDestroying)
    return;
  auto* person = static_cast<T_kv_People*>(kv_fr_eteitresultview_impl::DataOf(list->TableControl()));
  // The person's own results serve as the table of the path view, so nothing is copied. Without a
  // person the view is emptied.
  path->SetTable(person ? person->GetResults() : nullptr);
}

void TFr_kv_EteIt_ResultView::FillPeopleList(TFr_kv_TableControl* list, bool evacuated, bool others) {
  using namespace kv_fr_eteitresultview_impl;
  const bool crowdsOnly = OnlyCrowdView->isChecked();
  FillGrid(list, [&](TGridItems* rows) {
    rows->Reserve(int(FCalculation->People.size()));
    for (T_kv_People* person : FCalculation->People) {
      const TkvEteItPersonOutcome& outcome = person->Outcome();
      // The crowd filter for people looks at whether the route crosses a congested plot, which is
      // a different test from InCrowd, the one behind the yellow colour.
      if (crowdsOnly && !outcome.CrossesCongestion)
        continue;
      // The end plot decides which flag applies. With evacuated true and others false, a person
      // with an end plot is kept and one without is skipped; both true keeps everybody.
      if (!(outcome.EndPlot ? evacuated : others))
        continue;
      AddRow(rows, person,
             {person->Name(), PathText(person), FormatDefinedTime(outcome.MaxExitTime),
              FormatDefinedTime(outcome.MaxLagTime), FormatDefinedTime(outcome.MaxTransitTime), GroupName(person)});
    }
  });
  // Index 0 is valid only when the filters have left at least one row.
  if (list->HasRows())
    list->TableControl()->SetSelectedIndex(0);
}

// Fills the crowd tab from DiedPeople. The crowds-only box plays no part here.
void TFr_kv_EteIt_ResultView::FillCrowdPeople() {
  using namespace kv_fr_eteitresultview_impl;
  if (FDestroying)
    return;
  const T_kv_PeopleList* died = FCalculation ? FCalculation->DiedPeople.get() : nullptr;
  TkvGridView* grid = DeadPeoples->TableControl();
  if (!died || died->empty()) {
    DeadPeoples->ClearTable();
    // The emptied list has no selected person, so this call empties the list of plots as well.
    CrowdPersonSelected();
    return;
  }
  BuildCrowdColumns();
  // Read before the rows are cleared, so the user's place in the list can be restored by position.
  const int selected = grid->SelectedIndex();
  FillGrid(DeadPeoples, [&](TGridItems* rows) {
    rows->Reserve(int(died->size()));
    for (T_kv_People* person : *died) {
      // Null when the person has no crowd plot; the time and plot cells are then empty, but the
      // person is still listed.
      const TkvEteItCrowdPlot* earliest = person->EarliestCrowdPlot();
      AddRow(rows, person,
             {person->Name(), PathText(person), earliest ? FormatTime(earliest->t_died) : QString(),
              earliest && earliest->Plot ? earliest->Plot->GetName() : QString(), GroupName(person)});
    }
  });
  const int count = grid->Items()->Count();
  // The old position is kept within the new rows: with 5 rows, position 7 becomes 4, and -1, no
  // selection, becomes 0.
  if (count > 0)
    grid->SetSelectedIndex(selected < 0 ? 0 : std::min(selected, count - 1));
}

void TFr_kv_EteIt_ResultView::CrowdPersonSelected() {
  using namespace kv_fr_eteitresultview_impl;
  if (FDestroying)
    return;
  auto* person = static_cast<T_kv_People*>(DataOf(DeadPeoples->TableControl()));
  if (!person) {
    DeadPeoplePlots->ClearTable();
    return;
  }
  FillGrid(DeadPeoplePlots, [&](TGridItems* rows) {
    // One row for each crowd plot of the person, in stored order, with no selection made
    // afterwards. A record without a plot keeps its time and opens nothing on a double click.
    for (const TkvEteItCrowdPlot& record : person->CrowdPlots())
      AddRow(rows, record.Plot, {record.Plot ? record.Plot->GetName() : QString(), FormatTime(record.t_died)});
  });
}

// ---------------------------------------------------------------- check boxes and editors

void TFr_kv_EteIt_ResultView::ShowOnlyCrowds() {
  // Checking the box emits toggled, which runs OnlyCrowdViewClick and so Refresh. A box already
  // checked causes no refresh.
  if (!OnlyCrowdView->isChecked())
    OnlyCrowdView->setChecked(true);
}

void TFr_kv_EteIt_ResultView::ShowInSecondsClick() {
  // The cached texts are in the old unit and must go before any cell is formatted again.
  // BuildColumns then renames the headings and Refresh rewrites the cells; without a calculation
  // only the headings change.
  FTimeTexts.clear();
  BuildColumns();
  Refresh();
}

void TFr_kv_EteIt_ResultView::OnlyCrowdViewClick() { Refresh(); }

void TFr_kv_EteIt_ResultView::ShowPerson(T_kv_People* person) const {
  // Null is allowed, so double-click handlers can pass on whatever the selected row holds.
  if (person)
    ShowObjectEditForm(kv_fr_eteitresultview_impl::PersonCaption, &TFr_kv_EteIt_PeopleEdit::staticMetaObject,
                       TkvEditObject(static_cast<TCollectionItem*>(person)), true);
}

void TFr_kv_EteIt_ResultView::ShowPlot(T_kv_EteItPlot* plot) const {
  if (plot)
    ShowObjectEditForm(kv_fr_eteitresultview_impl::PlotCaption, &TFr_kv_PlotEdit::staticMetaObject,
                       TkvEditObject(static_cast<TCollectionItem*>(plot)), true);
}

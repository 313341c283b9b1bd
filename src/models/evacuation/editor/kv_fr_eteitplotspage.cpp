/*
 * Builds a page of three linked tables: the plots, the links of the current plot and the people of
 * that plot, with a total of people above. The plots table drives the rest: a change of its
 * current row reaches PlotChanged, which hands the new plot to the other two tables.
 * SetCalculation binds everything to one calculation, which the page uses without owning. A ticked
 * box per mobility group supplies the permitted groups of each link added later. Two callbacks tie
 * the page to the scheme: one says whose selection counts, the other reports that plots were
 * changed here.
 */
#include "models/evacuation/editor/kv_fr_eteitplotspage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/evacuation/editor/kv_eteitplotcopy.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinksview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotpeople.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_eteitplotspage_impl {

// $00FFFF of the colour table: yellow.
const QColor CongestedColor{255, 255, 0};
// Minimum width of one group's check box before KvScaled adapts it to the screen.
constexpr int GroupBoxWidth = 40;

// The two overloads let LoadPlotRow fill float and integer columns the same way; the text of each
// value is decided by its own ToText.
QString Cell(const kvDouble& value) { return value.ToText(); }
QString Cell(const kvInt& value) { return value.ToText(); }

// Fills one row in the order of the captions table in the constructor: name, floor, length, width,
// people, start time, type. A column added or moved there has to be added or moved here too, or
// values land under the wrong caption. An item of another class gets no cells.
void LoadPlotRow(TkvDBItem* item, TGridItemStrings* cells) {
  auto* plot = dynamic_cast<T_kv_EteItPlot*>(item);
  if (!plot) return;
  cells->Add(plot->GetName());
  cells->Add(plot->GetLayerCaption());
  cells->Add(Cell(plot->GetLength()));
  cells->Add(Cell(plot->GetWidth()));
  cells->Add(Cell(plot->people_count));
  cells->Add(Cell(plot->GetT0()));
  cells->Add(plot->GetTypeName());
}

}  // namespace kv_fr_eteitplotspage_impl

using namespace kv_fr_eteitplotspage_impl;

// Builds the widgets first, then sets up the plots table and its callbacks. No calculation is
// bound yet, so the tables stay empty and the total reads 0 until SetCalculation.
TFr_kv_EteIt_PlotsPage::TFr_kv_EteIt_PlotsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabPlotsPage"));
  auto* rows = new QHBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  rows->addWidget(splitter);

  auto* left = new QWidget(splitter);
  left->setObjectName(QStringLiteral("p_left2"));
  auto* leftRows = new QVBoxLayout(left);
  leftRows->setContentsMargins(0, 0, 0, 0);
  auto* panel1 = new QWidget(left);
  panel1->setObjectName(QStringLiteral("Panel1"));
  auto* countRow = new QHBoxLayout(panel1);
  countRow->setContentsMargins(4, 2, 4, 2);
  countRow->addWidget(new QLabel(QStringLiteral("Количество людей на всех участках:"), panel1));
  l_mans_count = new QLabel(QStringLiteral("0"), panel1);
  l_mans_count->setObjectName(QStringLiteral("l_mans_count"));
  countRow->addWidget(l_mans_count);
  countRow->addStretch(1);
  leftRows->addWidget(panel1);
  PlotsTableView = new TFr_kv_DataBaseTableView(left);
  PlotsTableView->setObjectName(QStringLiteral("PlotsTableView"));
  PlotsTableView->SetTitle(QStringLiteral("Участки эвакуации"));
  PlotsTableView->BtnRefresh->hide();
  leftRows->addWidget(PlotsTableView, 1);
  splitter->addWidget(left);

  auto* right = new QSplitter(Qt::Vertical, splitter);
  right->setObjectName(QStringLiteral("PlotsRightPanel"));
  auto* linksPanel = new QWidget(right);
  linksPanel->setObjectName(QStringLiteral("LinksPanel"));
  auto* linkRows = new QVBoxLayout(linksPanel);
  linkRows->setContentsMargins(0, 0, 0, 0);
  auto* settings = new QGroupBox(linksPanel);
  LinkMobilityGroupSettings = settings;
  settings->setObjectName(QStringLiteral("LinkMobilityGroupSettings"));
  auto* settingRows = new QVBoxLayout(settings);
  auto* label1 =
      new QLabel(QStringLiteral("Группы мобильности, которые могут перемещаться по путям эвакуации"), settings);
  label1->setObjectName(QStringLiteral("Label1"));
  label1->setWordWrap(true);
  auto* label2 = new QLabel(QStringLiteral("Данные настройки влияют на параметры новых связей между участками. "
                                           "Изменить настройки конкретного пути можно через настройки связей "
                                           "между участками."),
                            settings);
  label2->setObjectName(QStringLiteral("Label2"));
  label2->setWordWrap(true);
  PanelMobGroups = new QGroupBox(settings);
  PanelMobGroups->setObjectName(QStringLiteral("PanelMobGroups"));
  PanelMobGroups->setFlat(true);
  auto* boxes = new QHBoxLayout(PanelMobGroups);
  boxes->setContentsMargins(0, 0, 0, 0);
  // This stretch must stay the last item of the row: BuildMobilityGroupBoxes inserts the boxes in
  // front of it, which keeps them packed to the left.
  boxes->addStretch(1);
  settingRows->addWidget(label1);
  settingRows->addWidget(label2);
  settingRows->addWidget(PanelMobGroups);
  settings->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  // Agrees with FReadOnly starting as true; SetReadOnly(false) brings the group boxes into view.
  settings->hide();
  linkRows->addWidget(settings);
  LinksTableView = new TFr_kv_EteIt_LinksTableView(linksPanel);
  LinksTableView->setObjectName(QStringLiteral("LinksTableView"));
  linkRows->addWidget(LinksTableView, 1);
  right->addWidget(linksPanel);
  PeoplesTableView = new TFr_kv_EteIt_PeoplesTableView(right);
  PeoplesTableView->setObjectName(QStringLiteral("PeoplesTableView"));
  // The people list is for looking only on this page: its buttons go here, and its edit action
  // gets an empty handler further down.
  for (TkvToolButton* button : PeoplesTableView->ToolButtons()) button->hide();
  right->addWidget(PeoplesTableView);
  right->setStretchFactor(0, 3);
  right->setStretchFactor(1, 2);
  LinksTableView->setMinimumHeight(KvScaled(120, this));
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  // the same shares from the start: the plots table's wide hint would leave the links and
  // people a strip too narrow for their captions
  splitter->setSizes({3000, 2000});

  // the plots table
  PlotsTableView->EditorClass = &TFr_kv_PlotEdit::staticMetaObject;
  PlotsTableView->EditCaptions[1] = QStringLiteral("Добавление участка");
  PlotsTableView->EditCaptions[2] = QStringLiteral("Редактирование параметров участка");
  PlotsTableView->EditCaptions[3] = QStringLiteral("Просмотр параметров участка");
  TGridColumns* columns = PlotsTableView->GetGrid()->Columns();
  // Columns are added in one batch between BeginUpdate and EndUpdate. Their order is the contract
  // with LoadPlotRow, which fills cells by position.
  columns->BeginUpdate();
  const std::pair<const char16_t*, TColumnDataType> captions[] = {
      {u"Наименование\r\nучастка", cdtText},          {u"Этаж", cdtText},
      {u"Длина\r\nучастка, м", cdtFloat},             {u"Ширина\r\nучастка, м", cdtFloat},
      {u"Количество\r\nлюдей", cdtInteger},           {u"Время начала\r\nэвакуации, мин", cdtFloat},
      {u"Тип участка", cdtText}};
  for (const auto& [caption, type] : captions) {
    TGridColumn* column = columns->AddCaption(QString::fromUtf16(caption));
    column->SetAutoSize(casBoth);
    column->SetDataType(type);
  }
  columns->EndUpdate();
  PlotsTableView->OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) { LoadPlotRow(item, cells); };
  TkvGridViewDataLink* plotsLink = PlotsTableView->GetDataLink();
  plotsLink->SetIndependent(true);
  // openings are rows of the links table
  plotsLink->OnFilter = [](TkvDataLink*, TkvDBItem* item, bool& accept) {
    // An item that is no T_kv_Plot is refused as well, since the cast gives null and accept
    // becomes false.
    auto* plot = dynamic_cast<T_kv_Plot*>(item);
    accept = plot && !plot->IsDoorway();
  };
  plotsLink->OnCurrentChanged = [this](TkvDataLink*) {
    // The actions depend on whether there is a current plot, so they are brought up to date along
    // with the dependent tables.
    PlotsTableView->UpdateActionState();
    PlotChanged();
  };
  PlotsTableView->GetGrid()->OnGetCellBrushColor = [](TkvGridView*, TGridDrawState state, TGridColumn*,
                                                      TGridItem* item, TGridColors& colors) {
    // Header and selected cells keep the grid's own colours, so a congested row still shows when
    // it is selected.
    if (state & (gdFixed | gdSelected)) return;
    auto* plot = dynamic_cast<T_kv_EteItPlot*>(T_kv_DataBaseGrid::DBItemOf(item));
    // The font colour is set together with the yellow background, so the text stays readable
    // whatever font colour the grid would have used.
    if (plot && plot->Congested) {
      colors.BrushColor = CongestedColor;
      colors.FontColor = Qt::black;
    }
  };
  // Edit and delete go through this page's handlers, which call the view's standard operation and
  // then update the total and the scheme.
  PlotsTableView->ActEdit->OnExecute = [this](TkvAction*) { PlotsTableViewActEditExecute(); };
  PlotsTableView->ActDelete->OnExecute = [this](TkvAction*) { PlotsTableViewActDeleteExecute(); };
  // An empty handler replaces the standard refresh; the plots are read again through RefreshPlots
  // instead.
  PlotsTableView->ActRefresh->OnExecute = [](TkvAction*) {};
  PlotsTableView->ActCopy->OnExecute = [this](TkvAction*) { CopyPlot(); };
  PlotsTableView->ActCopy->OnUpdate = [this](TkvAction*) { PlotsTableViewActCopyUpdate(); };
  LinksTableView->ActRefresh->OnExecute = [](TkvAction*) {};
  PeoplesTableView->ActEdit->OnExecute = [](TkvAction*) {};
  // Runs for each link added through this table's data link, including those the scheme page
  // appends through it.
  LinksTableView->GetDataLink()->OnAdd = [this](TkvTable*, TkvDBItem* item, bool&) { InitNewLink(item); };
  UpdatePeopleCount();
}

// The tables are let go while the views still exist; the child widgets are deleted only after this
// body, by the base class. The people and links of a plot go before the plots table they depend
// on.
TFr_kv_EteIt_PlotsPage::~TFr_kv_EteIt_PlotsPage() {
  PeoplesTableView->SetTable(nullptr);
  LinksTableView->SetPlot(nullptr);
  LinksTableView->SetTable(nullptr);
  PlotsTableView->SetTable(nullptr);
}

// Accepts null to unbind. The people table and the links' plot filter are cleared before the
// tables change, so neither view holds on to a plot of the previous calculation while the new one
// is bound.
void TFr_kv_EteIt_PlotsPage::SetCalculation(TkvEteItModel* calc) {
  FCalc = calc;
  FShownPlot = nullptr;
  PeoplesTableView->SetTable(nullptr);
  LinksTableView->SetPlot(nullptr);
  PlotsTableView->SetTable(calc ? calc->Plots : nullptr);
  LinksTableView->SetTable(calc ? calc->Links : nullptr);
  // Rebuilding ticks every box again, so a choice made by the user does not survive another call
  // with a calculation. With null the old boxes stay.
  if (calc) BuildMobilityGroupBoxes();
  // Called directly so that the people and links match the current row even if binding the table
  // raised no change of it.
  PlotChanged();
  UpdatePeopleCount();
  UpdateControls();
}

void TFr_kv_EteIt_PlotsPage::SetReadOnly(bool value) {
  FReadOnly = value;
  PlotsTableView->SetReadOnly(value);
  LinksTableView->SetReadOnly(value);
  PeoplesTableView->SetReadOnly(value);
  LinkMobilityGroupSettings->setVisible(!value);
  PlotsTableView->UpdateActionState();
}

// With a drawing, plots cannot be added, copied or pasted here, so both the buttons and their
// actions are hidden. The toolbar is arranged after that, because its layout depends on which
// buttons are left. Without a calculation they count as having no drawing and are shown.
void TFr_kv_EteIt_PlotsPage::UpdateControls() {
  const bool drawing = FCalc && FCalc->HasDrawing;
  for (TkvToolButton* button : {PlotsTableView->BtnAdd, PlotsTableView->BtnCopy, PlotsTableView->BtnPaste})
    button->setVisible(!drawing);
  for (TkvAction* action : {PlotsTableView->ActAdd, PlotsTableView->ActCopy, PlotsTableView->ActPaste})
    action->setVisible(!drawing);
  PlotsTableView->ArrangeToolBar();
  PlotsTableView->UpdateActionState();
}

void TFr_kv_EteIt_PlotsPage::RefreshPlots() { PlotsTableView->GetDataLink()->Refresh(); }

void TFr_kv_EteIt_PlotsPage::UpdatePeopleCount() {
  l_mans_count->setText(QString::number(FCalc && FCalc->Plots ? FCalc->Plots->GetTotalPeopleCount() : 0));
}

void TFr_kv_EteIt_PlotsPage::BuildMobilityGroupBoxes() {
  PanelMobGroups->setTitle(QString());
  // Deleting a check box also takes it out of the layout, so only the trailing stretch remains;
  // the vector is then cleared of the dead pointers.
  qDeleteAll(FGroupBoxes);
  FGroupBoxes.clear();
  auto* boxes = static_cast<QHBoxLayout*>(PanelMobGroups->layout());
  TkvMobilityGroupTable* groups = GetMobilityGroups(true);
  // A null group table ends the loop at once and leaves the page with no boxes.
  for (int i = 0; groups && i < groups->GetCount(); ++i) {
    TkvMobilityGroup* group = groups->GetGroup(i);
    auto* box = new QCheckBox(group->ShortName, PanelMobGroups);
    box->setMinimumWidth(KvScaled(GroupBoxWidth, this));
    // The group's id travels with its box; InitNewLink reads it back from this property.
    box->setProperty("tag", group->GroupID);
    box->setToolTip(group->GetDisplayName());
    box->setChecked(true);
    // Inserts before the stretch: with the stretch alone the count is 1 and the first box goes to
    // index 0, the next finds a count of 2 and goes to index 1, so the boxes keep the table's
    // order.
    boxes->insertWidget(boxes->count() - 1, box);
    FGroupBoxes.push_back(box);
  }
}

// Used by this page's links table and by the links dialog of the scheme page. It copies the state
// of the boxes at the moment of adding; later changes to the boxes leave existing links as they
// are.
void TFr_kv_EteIt_PlotsPage::InitNewLink(TkvDBItem* item) {
  auto* link = dynamic_cast<TkvPlotLink*>(item);
  if (!link) return;
  // Only groups that have a box are written; for others the link keeps what it came with.
  for (QCheckBox* box : FGroupBoxes) link->SetGroupAllowed(box->property("tag").toInt(), box->isChecked());
  T_kv_Plot* start = nullptr;
  // On the scheme the user works with the selected plot, elsewhere with the current row. If the
  // callback is not set, the row is used.
  if (IsSchemeActive && IsSchemeActive())
    start = FCalc && FCalc->Plots ? FCalc->Plots->GetSelectedPlot() : nullptr;
  else
    start = CurrentPlot();
  // May be null when nothing is selected, so readers of FallbackFromPlot have to allow for that.
  if (auto* eteLink = dynamic_cast<T_kv_EteItPlotLink*>(link)) eteLink->FallbackFromPlot = start;
}

T_kv_EteItPlot* TFr_kv_EteIt_PlotsPage::CurrentPlot() const {
  return dynamic_cast<T_kv_EteItPlot*>(PlotsTableView->GetDataLink()->GetCurrent());
}

// The outcome of the standard edit is not examined, so the total, the links and the scheme are
// brought up to date after a cancelled edit too.
void TFr_kv_EteIt_PlotsPage::PlotsTableViewActEditExecute() {
  PlotsTableView->ActEditItemExecute(PlotsTableView->ActEdit);
  UpdatePeopleCount();
  LinksTableView->GetDataLink()->Refresh();
  if (OnPlotsChanged) OnPlotsChanged();
}

void TFr_kv_EteIt_PlotsPage::PlotsTableViewActDeleteExecute() {
  PlotsTableView->ActDeleteItemExecute(PlotsTableView->ActDelete);
  UpdatePeopleCount();
  if (OnPlotsChanged) OnPlotsChanged();
}

void TFr_kv_EteIt_PlotsPage::PlotsTableViewActCopyUpdate() {
  PlotsTableView->ActCopy->setEnabled(!FReadOnly && CurrentPlot() != nullptr);
}

// Picks its source by the same rule as InitNewLink: the scheme's selected plot while the scheme is
// active, otherwise the current row. With no source nothing happens and no callback runs.
void TFr_kv_EteIt_PlotsPage::CopyPlot() {
  if (FReadOnly) return;
  T_kv_EteItPlot* source = nullptr;
  if (IsSchemeActive && IsSchemeActive())
    source = FCalc && FCalc->Plots ? FCalc->Plots->GetSelectedPlot() : nullptr;
  else
    source = CurrentPlot();
  if (!source) return;
  KvEteItCopyPlotAsk(this, source);
  if (OnPlotsChanged) OnPlotsChanged();
  UpdatePeopleCount();
}

// Points the people and links at the current plot. With no current plot the people table is
// unbound, so no people of an earlier plot remain on show.
void TFr_kv_EteIt_PlotsPage::PlotChanged() {
  T_kv_EteItPlot* plot = CurrentPlot();
  FShownPlot = plot;
  PeoplesTableView->SetTable(plot ? plot->GetPeople() : nullptr);
  LinksTableView->SetPlot(plot);
}

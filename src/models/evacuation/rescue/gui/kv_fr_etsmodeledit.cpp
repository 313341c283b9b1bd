/*
 * Shows a rescue model in two linked grids and two result tabs. The model's load events drive it:
 * the start of a load detaches the tables through ClearViews, the end attaches them again through
 * ShowData. Selecting a plot rebuilds the path grid at once, while changes to paths pass through
 * PathNotification, which asks for one queued rebuild. FPathGridState joins these ways: a rebuild
 * sets it to idle, which also turns a call still queued into a no-op.
 */
#include "models/evacuation/rescue/gui/kv_fr_etsmodeledit.h"

#include <QPointer>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/kv_classfactory.h"
#include "core/kv_convert.h"
#include "core/kv_mainthread.h"
#include "db/kv_tablelink.h"
#include "models/evacuation/rescue/gui/kv_fr_etspathedit.h"
#include "models/evacuation/rescue/gui/kv_fr_etsplotedit.h"
#include "models/evacuation/rescue/gui/kv_fr_etsresult.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_etsmodeledit_impl {

// Shared setup of both grids; the parent given here is the splitter, so the view is its child from
// the start.
TFr_kv_DataBaseTableView* MakeEtsView(QWidget* parent, const QString& name, const QString& title) {
  auto* view = new TFr_kv_DataBaseTableView(parent);
  view->setObjectName(name);
  view->SetTitle(title);
  for (TkvToolButton* button : {view->BtnAdd, view->BtnRefresh, view->BtnCopy, view->BtnPaste}) button->hide();
  view->GetDataLink()->SetFollowTable(false);
  return view;
}

QString EtsCellText(const kvInt& value) { return value.ToText(); }
QString EtsCellText(const kvDouble& value) { return value.ToText(); }

}  // namespace kv_fr_etsmodeledit_impl

using namespace kv_fr_etsmodeledit_impl;

TFr_kv_SalvationModelEdit::TFr_kv_SalvationModelEdit(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Fr_kv_SalvationModelEdit"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  rows->addWidget(Pages);
  TabSourceData = new QWidget(Pages);
  TabSourceData->setObjectName(QStringLiteral("TabSourceData"));
  TabResult = new QWidget(Pages);
  TabResult->setObjectName(QStringLiteral("TabResult"));
  TabPeopleResult = new QWidget(Pages);
  TabPeopleResult->setObjectName(QStringLiteral("TabPeopleResult"));
  Pages->addTab(TabSourceData, QStringLiteral("Исходные данные"));
  Pages->addTab(TabResult, QStringLiteral("Результат"));
  Pages->addTab(TabPeopleResult, QStringLiteral("Анализ"));
  // UpdateResultTabs puts the result frames into these layouts through layout(), so they must
  // exist before it first runs.
  for (QWidget* tab : {TabResult, TabPeopleResult}) {
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
  }

  auto* sourceRows = new QVBoxLayout(TabSourceData);
  sourceRows->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Horizontal, TabSourceData);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  sourceRows->addWidget(Splitter);
  PlotsTableView =
      MakeEtsView(Splitter, QStringLiteral("PlotsTableView"), QStringLiteral("Участки начала спасения немобильных людей"));
  PathTableView = MakeEtsView(Splitter, QStringLiteral("PathTableView"), QStringLiteral("Эвакуационный путь"));
  // The order fixes the splitter indexes the stretch factors use: 0 is the plot view, 1 the path
  // view.
  Splitter->addWidget(PlotsTableView);
  Splitter->addWidget(PathTableView);
  Splitter->setStretchFactor(0, 3);
  Splitter->setStretchFactor(1, 2);

  PlotsTableView->EditorClass = &TFr_kv_SalvationPlotEdit::staticMetaObject;
  // Slot 2 is the title for editing and slot 3 the one for viewing.
  PlotsTableView->EditCaptions[2] = QStringLiteral("Редактирование параметров участка начала спасения");
  PlotsTableView->EditCaptions[3] = QStringLiteral("Просмотр параметров участка начала спасения");
  TGridColumns* plotColumns = PlotsTableView->GetGrid()->Columns();
  plotColumns->BeginUpdate();
  // Nine captions in the order in which LoadPlotRow adds its cells. A column added or moved here
  // must be added or moved there too.
  for (const char16_t* caption :
       {u"Наименование", u"Количество\r\nнемобильных\r\nлюдей\r\n(N_нм), чел", u"Количество\r\nперсонала\r\n(N_перс), чел",
        u"Путь\r\nспасения", u"Время укладывания\r\nчеловека на носилки\r\n(t1), мин",
        u"Время перекладывания\r\nчеловека с носилок\r\nна подготовленную\r\nповерхность\r\n(t2), мин",
        u"Максимальное\r\nколичество рейсов\r\n(N_рейс,max), шт.", u"Номер этажа\r\n(для отчёта)",
        u"Максимально допустимое\r\nколичество рейсов\r\n(N_рейс,доп), шт."})
    plotColumns->AddCaption(QString::fromUtf16(caption));
  plotColumns->EndUpdate();
  PlotsTableView->OnLoadItemData = [this](QObject*, TkvDBItem* item, TGridItemStrings* cells) {
    LoadPlotRow(item, cells);
  };
  // A new selection rebuilds the path grid directly, not through the queue, so the chain matches
  // the plot at once.
  PlotsTableView->GetDataLink()->OnCurrentChanged = [this](TkvDataLink*) { RefreshPathGrid(); };

  PathTableView->EditorClass = &TFr_kv_SalvationPathEdit::staticMetaObject;
  PathTableView->EditCaptions[2] = QStringLiteral("Редактирование параметров пути спасения");
  PathTableView->EditCaptions[3] = QStringLiteral("Просмотр параметров пути спасения");
  TGridColumns* pathColumns = PathTableView->GetGrid()->Columns();
  pathColumns->BeginUpdate();
  // Five columns, matched by position with the cells of LoadPathRow.
  pathColumns->AddCaptionWidth(QStringLiteral("Наименование"), KvScaled(120, this));
  pathColumns->AddCaptionWidth(QStringLiteral("Тип"), KvScaled(120, this));
  for (const char16_t* caption :
       {u"Длина,\r\nм", u"Скорость с\r\nчеловеком\r\n(V^c), м/мин:", u"Скорость\r\nбез человека\r\n(V), м/мин:"})
    pathColumns->AddCaption(QString::fromUtf16(caption))->SetAutoSize(casBoth);
  pathColumns->EndUpdate();
  PathTableView->OnLoadItemData = [this](QObject*, TkvDBItem* item, TGridItemStrings* cells) {
    LoadPathRow(item, cells);
  };
  // The link's own choice of rows is overruled here, as it cannot know which plot is selected.
  PathTableView->GetDataLink()->OnAcceptNotification = [this](TkvDataLink*, TkvDBItem* item, int kind, bool& accept) {
    PathNotification(item, kind, accept);
  };
  // There is no model yet, so this hides both result tabs.
  UpdateResultTabs();
}

TFr_kv_SalvationModelEdit::~TFr_kv_SalvationModelEdit() {
  // Set before the tables are detached: losing the current plot may call RefreshPathGrid, which
  // must not fill a grid that is going away.
  FDestroying = true;
  if (FModel) {
    // The callbacks hold a bare pointer to this frame and the model may outlive it, so they must
    // be cleared.
    FModel->OnBeginLoad = nullptr;
    FModel->OnEndLoad = nullptr;
  }
  PlotsTableView->SetTable(nullptr);
  PathTableView->SetTable(nullptr);
}

void TFr_kv_SalvationModelEdit::SetModel(TkvEtsModel* model) {
  if (model == FModel) return;
  if (FModel) {
    FModel->OnBeginLoad = nullptr;
    FModel->OnEndLoad = nullptr;
  }
  FModel = model;
  if (!FModel) {
    ClearViews();
    return;
  }
  // From the start of a load until its end the grids hold no table, so they cannot show rows that
  // are being replaced.
  FModel->OnBeginLoad = [this](TkvEtsModel*) { ClearViews(); };
  FModel->OnEndLoad = [this](TkvEtsModel*) { ShowData(); };
  // A model that is still to be loaded is shown by its OnEndLoad instead.
  if (FModel->Loaded()) ShowData();
}

void TFr_kv_SalvationModelEdit::RefreshIfLoaded() {
  if (FModel && FModel->Loaded()) ShowData();
}

void TFr_kv_SalvationModelEdit::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  PlotsTableView->SetReadOnly(value);
  PathTableView->SetReadOnly(value);
}

void TFr_kv_SalvationModelEdit::ShowData() {
  if (!FModel || !FModel->Loaded()) return;
  PlotsTableView->SetTable(FModel->Plots());
  PathTableView->SetTable(FModel->Paths());
  // Must come before the filling below, as it creates the result frames.
  UpdateResultTabs();
  if (FModel->WithResults()) {
    // Only an empty frame is filled, so a mere refresh keeps what is shown. After a reload
    // ClearViews has emptied it, and it is filled anew.
    if (FPlotResult && FPlotResult->IsEmpty()) FPlotResult->Fill(FModel);
    if (FPeoplesResult && FPeoplesResult->IsEmpty()) FPeoplesResult->Fill(FModel);
  }
  RequestPathGridRefresh();
}

void TFr_kv_SalvationModelEdit::ClearViews() {
  PlotsTableView->SetTable(nullptr);
  PathTableView->SetTable(nullptr);
  // May delete the result frames, hence the null tests after it.
  UpdateResultTabs();
  if (FPlotResult) FPlotResult->Clear();
  if (FPeoplesResult) FPeoplesResult->Clear();
}

void TFr_kv_SalvationModelEdit::UpdateResultTabs() {
  const bool results = FModel && FModel->WithResults();
  if (results) {
    // Frames are created once and kept while results last; repeated calls only set the tabs'
    // visibility again.
    if (!FPlotResult) {
      FPlotResult = new TFr_kv_SalvationPlotResult(TabResult);
      TabResult->layout()->addWidget(FPlotResult);
    }
    if (!FPeoplesResult) {
      FPeoplesResult = new TFr_kv_SalvationPeoplesResult(TabPeopleResult);
      TabPeopleResult->layout()->addWidget(FPeoplesResult);
    }
  } else {
    // Deleting a child widget also takes it out of its tab and layout. The pointers must be
    // nulled, as ClearViews and ShowData test them.
    delete FPlotResult;
    FPlotResult = nullptr;
    delete FPeoplesResult;
    FPeoplesResult = nullptr;
  }
  Pages->setTabVisible(Pages->indexOf(TabResult), results);
  Pages->setTabVisible(Pages->indexOf(TabPeopleResult), results);
}

TkvEtsPlot* TFr_kv_SalvationModelEdit::SelectedPlot() const {
  // Null both when nothing is selected and when the current item is not a plot.
  return dynamic_cast<TkvEtsPlot*>(PlotsTableView->GetDataLink()->GetCurrent());
}

std::vector<TkvEtsPath*> TFr_kv_SalvationModelEdit::ChainOf(TkvEtsPlot* plot) {
  std::vector<TkvEtsPath*> chain;
  TkvEtsPath* path = plot ? plot->GetPath() : nullptr;
  // a loop of links never holds the walk: at most one step per path of the table
  const int limit = path ? std::max(1, path->WalkLimit()) : 0;
  for (int step = 0; path && step < limit; ++step) {
    chain.push_back(path);
    path = path->GetNextPath();
  }
  return chain;
}

void TFr_kv_SalvationModelEdit::RefreshPathGrid() {
  // Leaving before the state is touched keeps a wanted refresh pending until showEvent.
  if (FDestroying || !HasWindow()) return;
  // Idle is set before the rows change, so a request that arrives during the filling is queued and
  // not lost.
  FPathGridState = psIdle;
  TkvGridViewDataLink* link = PathTableView->GetDataLink();
  T_kv_DataBaseGrid* grid = PathTableView->GetGrid();
  grid->BeginUpdate();
  link->Clear();
  // With the table detached the grid is only cleared. Otherwise rows are added in chain order, the
  // order in which people are carried.
  if (link->Table())
    for (TkvEtsPath* path : ChainOf(SelectedPlot())) link->EnsureRow(path);
  grid->EndUpdate();
}

void TFr_kv_SalvationModelEdit::RequestPathGridRefresh() {
  // The state starts as psPosted, so requests before the first rebuild end here and the first
  // showEvent does the work. Later, ten changed paths in a row queue one call: the first sets
  // psPosted, the other nine return.
  if (FPathGridState == psPosted) return;
  FPathGridState = psWanted;
  if (!HasWindow()) return;
  FPathGridState = psPosted;
  // The frame may be destroyed before the queued call runs; the guarded pointer is then null.
  QPointer<TFr_kv_SalvationModelEdit> self(this);
  RunInMainThreadLater([self] {
    if (self && self->FPathGridState != psIdle) self->RefreshPathGrid();
  });
}

// Qt sets this attribute when the widget has been created in the window system, at the latest on
// its first show. Asking for winId() instead would force the creation.
bool TFr_kv_SalvationModelEdit::HasWindow() const { return testAttribute(Qt::WA_WState_Created); }

void TFr_kv_SalvationModelEdit::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  // Catches up on both a wanted and a posted refresh; the call still in the queue then finds
  // psIdle and does nothing.
  if (FPathGridState != psIdle) RefreshPathGrid();
}

void TFr_kv_SalvationModelEdit::PathNotification(TkvDBItem* item, int kind, bool& accept) {
  auto* path = dynamic_cast<TkvEtsPath*>(item);
  // With a refresh already on its way, the cases below only decide about accept and ask for
  // nothing more.
  const bool pending = FPathGridState != psIdle;
  TkvGridViewDataLink* link = PathTableView->GetDataLink();
  TkvEtsPlot* plot = SelectedPlot();
  switch (kind) {
    case lnkAdded:
      // the chain decides, not the link
      accept = false;
      // A path matters only if it can be reached from the selected plot; others are left out
      // without a rebuild.
      if (!pending && path && plot && path->LeadsFrom(plot)) RequestPathGridRefresh();
      break;
    case lnkDeleted:
      // Asks the grid, not the chain, as a deleted path may no longer be linked to the plot.
      if (!pending && link->HasRow(item)) RequestPathGridRefresh();
      break;
    case lnkChanged: {
      // The change is accepted as a plain row update only if the path and all those after it have
      // rows. If A of the chain A, B is linked to C instead, C has no row yet, so the grid is
      // rebuilt. A path outside the chain also asks for a rebuild, as it may just have left it.
      bool inGrid = path && plot && path->LeadsFrom(plot);
      // The same bound as in ChainOf, so a loop of links cannot hold the walk.
      const int limit = path ? std::max(1, path->WalkLimit()) : 0;
      int step = 0;
      for (TkvEtsPath* p = path; inGrid && p && step < limit; p = p->GetNextPath(), ++step)
        inGrid = link->HasRow(p);
      if (!inGrid) {
        accept = false;
        if (!pending) RequestPathGridRefresh();
      }
      break;
    }
    default: break;
  }
}

void TFr_kv_SalvationModelEdit::LoadPlotRow(TkvDBItem* item, TGridItemStrings* cells) const {
  auto* plot = dynamic_cast<TkvEtsPlot*>(item);
  // An item of another type adds no cells at all.
  if (!plot) return;
  cells->Add(plot->GetName());
  // A plot without a people or staff table counts as 0; a plot without a path gets an empty cell,
  // so the later columns keep their places.
  cells->Add(QString::number(plot->GetPeoples() ? plot->GetPeoples()->GetCount() : 0));
  cells->Add(QString::number(plot->GetStaff() ? plot->GetStaff()->GetCount() : 0));
  TkvEtsPath* path = plot->GetPath();
  cells->Add(path ? path->GetName() : QString());
  cells->Add(EtsCellText(plot->GetTimeLaying()));
  cells->Add(EtsCellText(plot->GetTimeShifting()));
  cells->Add(EtsCellText(plot->GetMaxRunCount()));
  cells->Add(EtsCellText(plot->GetFloor()));
  cells->Add(EtsCellText(plot->GetAllowableRunCount()));
}

void TFr_kv_SalvationModelEdit::LoadPathRow(TkvDBItem* item, TGridItemStrings* cells) const {
  auto* path = dynamic_cast<TkvEtsPath*>(item);
  if (!path) return;
  cells->Add(path->GetName());
  // A path with no type set is looked up under key 0.
  cells->Add(GetPathTypeName(path->GetType().IsNull() ? 0 : path->GetType().Value()));
  cells->Add(FloatToText(path->GetLength()));
  cells->Add(EtsCellText(path->GetSpeedWithPeople()));
  cells->Add(EtsCellText(path->GetSpeedWithoutPeople()));
}

void RegisterKvEtsEditors(T_kv_ClassFactory* factory) {
  if (!factory) return;
  // The names are the lookup keys for the item classes and must match them letter for letter.
  factory->RegisterClass(&TFr_kv_SalvationPlotEdit::staticMetaObject, QStringLiteral("TkvEtsPlot"));
  factory->RegisterClass(&TFr_kv_SalvationPathEdit::staticMetaObject, QStringLiteral("TkvEtsPath"));
}

// Only the function is handed over here; the editors are registered when it is called with a
// factory.
void InstallKvEtsEditors() { TkvEtsModel::SetEditorRegistrar(&RegisterKvEtsEditors); }

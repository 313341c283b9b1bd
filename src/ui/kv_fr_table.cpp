/*
 * Puts a grid into a tools frame and keeps the frame's actions in step with its rows. Signals of
 * the grid and its model lead to Update, which sets the grid's visibility and the export and
 * search states, then lets each action update itself. A double-click runs the default action or,
 * failing that, edit or view by ActivateMode. Export and search work on the same grid.
 */
#include "ui/kv_fr_table.h"

#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QTreeView>

#include "ui/kv_exportintf.h"
#include "ui/kv_gridview.h"
#include "ui/kv_gridview_model.h"
#include "ui/kv_search.h"

TFr_kv_TableControl::TFr_kv_TableControl(QWidget* parent) : TFr_kv_ToolsControl(parent) {
  BtnExportToWord = AddToolButton(QStringLiteral("BtnExportToWord"), ActExportToWord);
  BtnExportToExcel = AddToolButton(QStringLiteral("BtnExportToExcel"), ActExportToExcel);
  BtnStartSearch = AddToolButton(QStringLiteral("BtnStartSearch"), ActStartSearch);
  MenuDeleteItems = new QMenu(this);
  MenuDeleteItems->setObjectName(QStringLiteral("MenuDeleteItems"));
  MenuItemDeleteSelected = MenuDeleteItems->addAction(ActDelete->text());
  MenuItemDeleteSelected->setObjectName(QStringLiteral("MenuItemDeleteSelected"));
  connect(MenuItemDeleteSelected, &QAction::triggered, ActDelete, [this] { ActDelete->Execute(); });
  MenuItemMultiDelete = MenuDeleteItems->addAction(ActMultiDelete->text());
  MenuItemMultiDelete->setObjectName(QStringLiteral("MenuItemMultiDelete"));
  connect(MenuItemMultiDelete, &QAction::triggered, ActMultiDelete, [this] { ActMultiDelete->Execute(); });
  for (auto [item, action] : {std::pair{MenuItemDeleteSelected, ActDelete}, std::pair{MenuItemMultiDelete, ActMultiDelete}}) {
    // Plain copies, because a C++17 lambda cannot portably capture structured bindings.
    QAction* menuItem = item;
    TkvAction* a = action;
    connect(a, &QAction::changed, menuItem, [menuItem, a] { menuItem->setEnabled(a->isEnabled()); });
  }
  ActExportToWord->OnUpdate = [this](TkvAction* a) { ActExportToWordUpdate(a); };
  ActExportToWord->OnExecute = [this](TkvAction* a) { ActExportToWordExecute(a); };
  ActExportToExcel->OnUpdate = [this](TkvAction* a) { ActExportToExcelUpdate(a); };
  ActExportToExcel->OnExecute = [this](TkvAction* a) { ActExportToExcelExecute(a); };
  ActStartSearch->OnUpdate = [this](TkvAction* a) { ActStartSearchUpdate(a); };
  ActStartSearch->OnExecute = [this](TkvAction* a) { ActStartSearchExecute(a); };
  // Inside this constructor the virtual CreateTableControl resolves to this class's version, even
  // if a descendant overrides it. A descendant with its own grid therefore calls InitTableControl
  // again from its constructor.
  InitTableControl();
  // No rows yet: export and search start disabled.
  Update();
}

// Set before the base destructors delete the child widgets, so that a signal sent by the grid
// meanwhile does not run Update on a partly destroyed frame.
TFr_kv_TableControl::~TFr_kv_TableControl() { FDestroying = true; }

TkvGridView* TFr_kv_TableControl::CreateTableControl() { return new TkvGridView(this); }

void TFr_kv_TableControl::InitTableControl() {
  // A repeated call replaces the grid, so pointers taken from TableControl() earlier are no longer
  // valid.
  if (FTableControl)
    delete FTableControl;
  FTableControl = CreateTableControl();
  FTableControl->setObjectName(QStringLiteral("TableControl"));
  FTableControl->setParent(Container);
  Container->layout()->addWidget(FTableControl);
  FTableControl->SetPopupMenu(PopupMenu);
  FTableControl->OnItemDblClick = [this](TkvGridView*, TGridItem*) { ActivateDefaultAction(); };
  FTableControl->hide();
  // Qt has no idle update: the action states follow the row count.
  QAbstractItemModel* model = FTableControl->model();
  auto refresh = [this] {
    if (!FDestroying)
      Update();
  };
  connect(model, &QAbstractItemModel::rowsInserted, this, refresh);
  connect(model, &QAbstractItemModel::rowsRemoved, this, refresh);
  connect(model, &QAbstractItemModel::modelReset, this, refresh);
  connect(model, &QAbstractItemModel::layoutChanged, this, refresh);
  connect(FTableControl, &TkvGridView::ItemCountChanged, this, refresh);
}

void TFr_kv_TableControl::SetHideWhenEmpty(bool value) {
  FHideWhenEmpty = value;
  UpdateTableVisibility();
}

bool TFr_kv_TableControl::HasRows() const { return FTableControl && FTableControl->Items()->Count() > 0; }

void TFr_kv_TableControl::ClearTable() { FTableControl->Items()->Clear(); }

void TFr_kv_TableControl::ActivateDefaultAction() {
  if (DefaultAction) {
    // The enabled state may be out of date at the moment of the double-click, so it is refreshed
    // before the test. A default action that is disabled falls through to ActivateMode.
    DefaultAction->Update();
    if (DefaultAction->isEnabled()) {
      DefaultAction->trigger();
      return;
    }
  }
  switch (ActivateMode) {
    case 0:
      // View is tried only if Execute reports that edit did not run.
      if (!ActEdit->Execute())
        ActView->Execute();
      break;
    case 1:
      ActEdit->Execute();
      break;
    case 2:
      ActView->Execute();
      break;
    default:
      break;
  }
}

void TFr_kv_TableControl::UpdateTableVisibility() {
  if (!FTableControl)
    return;
  // Hidden only when both hold: the option is on and there are no rows. With the option off an
  // empty grid stays visible.
  FTableControl->setVisible(!(FHideWhenEmpty && !HasRows()));
}

void TFr_kv_TableControl::ActionListUpdate() {
  // Visibility comes first because ActStartSearchUpdate, called later in Update, tests isHidden().
  UpdateTableVisibility();
  const bool rows = HasRows();
  ActExportToWord->setEnabled(CanExport(kvekWord));
  ActExportToExcel->setEnabled(CanExport(kvekExcel));
  ActStartSearch->setEnabled(rows);
}

void TFr_kv_TableControl::Update() {
  if (FDestroying)
    return;
  ActionListUpdate();
  // The actions update after the frame-wide states are set, so an action's own handler has the
  // last word on whether it is enabled.
  for (TkvAction* a : ActionList)
    a->Update();
  TFr_kv_ToolsControl::Update();
}

// Document output installs the exporters; until it has, an export could only fail.
bool TFr_kv_TableControl::CanExport(int kind) const {
  return HasRows() && HasKvGridExporter(static_cast<TkvExportKind>(kind));
}

void TFr_kv_TableControl::ActExportToWordUpdate(TkvAction* sender) { sender->setEnabled(CanExport(kvekWord)); }
void TFr_kv_TableControl::ActExportToExcelUpdate(TkvAction* sender) { sender->setEnabled(CanExport(kvekExcel)); }

void TFr_kv_TableControl::ActStartSearchUpdate(TkvAction* sender) {
  // isHidden() tells whether the grid itself was hidden; isVisible() would also be false while the
  // surrounding window is not shown yet.
  sender->setEnabled(!FTableControl->isHidden() && HasRows());
}

void TFr_kv_TableControl::Export(int kind) {
  // Needs an installed exporter of this kind, which is what CanExport checks before the actions
  // are enabled. The exporter lives for this one export.
  std::unique_ptr<IkvGridExporter> exporter = CreateKvGridExporter(static_cast<TkvExportKind>(kind));
  exporter->SetTitle(GetTitle());
  exporter->ExportGrid(FTableControl);
}

void TFr_kv_TableControl::ActExportToWordExecute(TkvAction*) { Export(kvekWord); }
void TFr_kv_TableControl::ActExportToExcelExecute(TkvAction*) { Export(kvekExcel); }

void TFr_kv_TableControl::ActStartSearchExecute(TkvAction*) {
  // Checked here too, because this public method can be called without the action's enabled state
  // being consulted.
  if (FTableControl->isHidden() || !HasRows())
    return;
  // The search frame is built at the first search and reused afterwards; its handler is bound to
  // the grid that exists at that moment.
  if (!FSearchFrame) {
    FSearchFrame = new Tfr_kv_Search(this);
    FSearchFrame->setObjectName(QStringLiteral("SearchFrame"));
    FrameLayout()->addWidget(FSearchFrame);
    auto* handler = new TkvSeachHandlerGridView(FSearchFrame);
    handler->SetGrid(FTableControl);
    FSearchFrame->SetHandler(handler);
  }
  FSearchFrame->ShowSearch();
}

// The buttons only expose actions that the base frame already has. What they do is set on the
// action, as TFr_kv_SQLResultView does with ActRefresh->OnExecute.
TFr_kv_TableControlEx::TFr_kv_TableControlEx(QWidget* parent) : TFr_kv_TableControl(parent) {
  BtnAdd = AddToolButton(QStringLiteral("BtnAdd"), ActAdd);
  BtnEdit = AddToolButton(QStringLiteral("BtnEdit"), ActEdit);
  BtnView = AddToolButton(QStringLiteral("BtnView"), ActView);
  BtnDelete = AddToolButton(QStringLiteral("BtnDelete"), ActDelete);
  BtnRefresh = AddToolButton(QStringLiteral("BtnRefresh"), ActRefresh);
  BtnCopy = AddToolButton(QStringLiteral("BtnCopy"), ActCopy);
  BtnCut = AddToolButton(QStringLiteral("BtnCut"), ActCut);
  BtnPaste = AddToolButton(QStringLiteral("BtnPaste"), ActPaste);
}

/*
 * Runs an SQL text on a worker thread and shows the answer in a grid whose single cells can be
 * copied. RunSQL empties the grid, gives the worker a shared run state and waits behind a form;
 * when the form returns, the Done flag decides whether the result may be read. A finished run
 * either raises its error or goes to Fill, which builds the columns and then the rows. The worker
 * touches only the shared state, never the grid, so it can be left behind after a cancel.
 */
#include "admin/kv_fr_sqlresulttable.h"

#include <QApplication>
#include <QClipboard>

#include <atomic>
#include <memory>

#include "core/kv_application.h"
#include "core/kv_threadid.h"
#include "db/kv_connection.h"
#include "platform/sysutils.h"
#include "ui/kv_f_load.h"
#include "ui/kv_fr_sqlresult.h"
#include "ui/kv_gridview.h"

namespace kv_fr_sqlresulttable_impl {

const QString sRunCaption = QStringLiteral("Выполнение запроса");

// What the worker and the window share; the worker may outlive the call after a cancel.
struct TRun {
  TkvConnection* Connection = nullptr;
  QString SQL;
  int TimeoutMs = 0;
  std::atomic<bool> Cancel{false};
  // The worker's id while the statement runs and 0 before and after it; 0 tells the cancel handler
  // that there is nothing to stop.
  std::atomic<TkvThreadId> Thread{0};
  std::atomic<bool> Done{false};
  // Not atomic itself: the worker writes it before setting Done, and the window reads it only
  // after seeing Done true.
  TkvReadOnlySQLResult Result;
};

}  // namespace kv_fr_sqlresulttable_impl

TFr_kv_SQLResultTable::TFr_kv_SQLResultTable(QWidget* parent) : TFr_kv_TableControl(parent) {
  setObjectName(QStringLiteral("Fr_kv_SQLResultTable"));
  SetTitle(QStringLiteral("Результат"));
  SetHideWhenEmpty(false);
  TkvGridView* grid = TableControl();
  grid->SetOptions((grid->Options() & ~goRowSelect) | goEditing);
  grid->show();
  BtnRefresh = AddToolButton(QStringLiteral("BtnRefresh"), ActRefresh);
  BtnCopy = AddToolButton(QStringLiteral("BtnCopy"), ActCopy);
  ActCopy->OnUpdate = [this](TkvAction* a) { ActCopyUpdate(a); };
  ActCopy->OnExecute = [this](TkvAction* a) { ActCopyExecute(a); };
  auto refresh = [this](TkvGridView*) {
    if (!Destroying()) Update();
  };
  grid->OnSelected = refresh;
  grid->OnClick = refresh;
  ArrangeToolBar();
  Update();
}

// The grid's handlers capture this object, so they are dropped before the base classes are torn
// down.
TFr_kv_SQLResultTable::~TFr_kv_SQLResultTable() {
  FDestroying = true;
  TableControl()->OnSelected = nullptr;
  TableControl()->OnClick = nullptr;
}

void TFr_kv_SQLResultTable::ClearTable() {
  TkvGridView* grid = TableControl();
  grid->Items()->BeginUpdate();
  grid->Items()->Clear();
  grid->Items()->EndUpdate();
  grid->Columns()->BeginUpdate();
  grid->Columns()->Clear();
  grid->Columns()->EndUpdate();
  UpdateTableVisibility();
}

void TFr_kv_SQLResultTable::RunSQL(const QString& sql) {
  using kv_fr_sqlresulttable_impl::TRun;
  ClearTable();
  FLastRun = TkvReadOnlySQLResult();
  TkvCursorScope cursor(crSQLWait);
  // Shared by both lambdas below: after an abandoned run the worker still writes here, when RunSQL
  // has long returned and a local variable would be gone.
  auto run = std::make_shared<TRun>();
  run->Connection = KvApplication()->Connection();
  run->SQL = sql;
  run->TimeoutMs = TimeoutMs;
  if (!FWaitForm) {
    FWaitForm = new Tj_f_load(this);
    FWaitForm->setObjectName(QStringLiteral("QueryWaitForm"));
    FWaitForm->RememberPlacement = false;
  }
  FWaitForm->OnCancel = [run](QObject*) {
    run->Cancel = true;
    // the worker cancels as well once it sees the flag: a statement not yet sent is not missed
    if (const TkvThreadId thread = run->Thread.load()) run->Connection->CancelQuery(thread);
  };
  FWaitForm->Execute(
      true, kv_fr_sqlresulttable_impl::sRunCaption,
      [run](void*) {
        // Published before the query starts, so that a cancel can name this thread; cleared
        // afterwards so that a late cancel finds none.
        run->Thread = KvCurrentThreadId();
        KvRunReadOnlySQL(run->Connection, run->SQL, run->TimeoutMs, run->Cancel, run->Result);
        run->Thread = 0;
        run->Done = true;
      },
      nullptr);
  // Releases the handler's hold on the run, and a later cancel can no longer aim at it.
  FWaitForm->OnCancel = nullptr;
  if (!run->Done.load()) {
    // left running after a cancel that took too long: its result is nobody's
    FLastRun.Cancelled = true;
    Update();
    return;
  }
  FLastRun = run->Result;
  if (!FLastRun.Error.isEmpty()) {
    Update();
    throw Exception(FLastRun.Error);
  }
  Fill(FLastRun);
}

// Names and Types run in parallel, one entry per column. For "SELECT 1 AS a, 'x' AS b" the first
// loop adds columns a and b, the second one item with two cells. Each catch ends the update before
// rethrowing, or the grid would stay locked in it.
void TFr_kv_SQLResultTable::Fill(const TkvReadOnlySQLResult& result) {
  TkvGridView* grid = TableControl();
  TGridColumns* columns = grid->Columns();
  columns->BeginUpdate();
  try {
    for (int i = 0; i < result.Names.size(); ++i)
      columns->AddCaptionDataType(result.Names[i], KvResultColumnDataType(result.Types[static_cast<size_t>(i)]))
          ->SetAutoSize(casBoth);
  } catch (...) {
    columns->EndUpdate();
    throw;
  }
  columns->EndUpdate();
  TGridItems* items = grid->Items();
  items->BeginUpdate();
  try {
    for (const QStringList& cells : result.Rows) items->Add()->SubItems()->Assign(cells);
  } catch (...) {
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
  // the highlighted first cell is the one "Копировать" takes
  grid->SelectCurrentRow();
  UpdateTableVisibility();
  Update();
}

void TFr_kv_SQLResultTable::ActCopyUpdate(TkvAction* sender) {
  TkvGridView* grid = TableControl();
  sender->setEnabled(grid->Columns()->Count() > 0 && grid->Selected() && grid->GetCurrentColumn());
}

void TFr_kv_SQLResultTable::ActCopyExecute(TkvAction*) {
  TkvGridView* grid = TableControl();
  TGridItem* row = grid->Selected();
  TGridColumn* column = grid->GetCurrentColumn();
  // Tested again because this method is public and can be called without the action's update.
  if (!row || !column) return;
  QApplication::clipboard()->setText(row->GetCellText(column->Index()));
}

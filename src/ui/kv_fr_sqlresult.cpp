/*
 * Runs a stored SQL text and fills the grid from its result. ExecuteSQL empties the table, runs
 * the query, settles the column mode, builds the columns if they are automatic and then walks the
 * cursor row by row. The mode is chosen at the first successful run and kept, so designed columns
 * must exist before it. A row is filled by OnLoadRow if set, otherwise by position or by column
 * name.
 */
#include "ui/kv_fr_sqlresult.h"

#include <QStringList>

#include <memory>

#include "core/kv_application.h"
#include "db/kv_dbfield.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "ui/kv_gridview.h"

TColumnDataType KvResultColumnDataType(uint8_t fieldType) {
  switch (fieldType) {
    case kvftSmallInt:
    case kvftInteger:
    case kvftBigInt:
      return cdtInteger;
    case kvftDouble:
      return cdtFloat;
    default:
      return cdtText;
  }
}

TFr_kv_SQLResultView::TFr_kv_SQLResultView(QWidget* parent) : TFr_kv_TableControl(parent) {
  setObjectName(QStringLiteral("Fr_kv_SQLResultView"));
  BtnExecuteSQL = AddToolButton(QStringLiteral("BtnExecuteSQL"), ActRefresh);
  ActRefresh->OnExecute = [this](TkvAction* a) { ActRefreshExecute(a); };
}

TFr_kv_SQLResultView::~TFr_kv_SQLResultView() = default;

void TFr_kv_SQLResultView::SetSQL(const QString& sql) {
  if (sql == FSQL) return;
  ClearTable();
  FSQL = sql;
}

void TFr_kv_SQLResultView::ActRefreshExecute(TkvAction*) { ExecuteSQL(); }

void TFr_kv_SQLResultView::ClearTable() {
  FExecuted = false;
  TkvGridView* grid = TableControl();
  grid->Items()->BeginUpdate();
  try {
    grid->Items()->Clear();
    // While the mode is undecided the columns stay, because ExecuteSQL counts them to choose it.
    if (FColumnMode == cmAutomatic) {
      grid->Columns()->BeginUpdate();
      grid->Columns()->Clear();
      grid->Columns()->EndUpdate();
    }
  } catch (...) {
    grid->Items()->EndUpdate();
    throw;
  }
  grid->Items()->EndUpdate();
  UpdateTableVisibility();
}

void TFr_kv_SQLResultView::ExecuteSQL() {
  ClearTable();
  if (FSQL.isEmpty()) return;
  TkvApplication* app = KvApplication();
  TkvCursorScope cursor(crSQLWait);
  auto query = std::make_unique<TkvQuery>(this, app->Connection());
  query->ExecSQL(FSQL);
  // Reached only if ExecSQL did not throw; after a server error the grid stays empty and
  // Executed() is false.
  FExecuted = true;
  // Chosen once: no columns means automatic, one or more means designed. Without the stored mode,
  // a second run would take the columns built by the first for designed ones.
  if (FColumnMode == cmUndecided)
    FColumnMode = TableControl()->Columns()->Count() == 0 ? cmAutomatic : cmDesigned;
  if (FColumnMode == cmAutomatic) BuildColumns(query.get());
  LoadRows(query.get());
  UpdateTableVisibility();
}

void TFr_kv_SQLResultView::BuildColumns(TkvQuery* query) {
  QStringList names;
  query->GetFieldNames(names);
  TGridColumns* columns = TableControl()->Columns();
  columns->BeginUpdate();
  try {
    columns->Clear();
    for (int i = 0; i < names.size(); ++i) {
      TGridColumn* column =
          columns->AddCaptionDataType(names[i], KvResultColumnDataType(query->GetFieldType(i)));
      column->SetAutoSize(casBoth);
    }
  } catch (...) {
    columns->EndUpdate();
    throw;
  }
  columns->EndUpdate();
}

void TFr_kv_SQLResultView::LoadRows(TkvQuery* query) {
  TGridItems* items = TableControl()->Items();
  items->BeginUpdate();
  try {
    while (!query->Eof()) {
      TGridItem* row = items->Add();
      row->SubItems()->BeginUpdate();
      try {
        LoadRow(query, row);
      } catch (...) {
        row->SubItems()->EndUpdate();
        throw;
      }
      row->SubItems()->EndUpdate();
      // The cursor moves only after LoadRow, which reads the current record.
      query->Next();
    }
  } catch (...) {
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
}

void TFr_kv_SQLResultView::LoadRow(TkvQuery* query, TGridItem* row) {
  if (OnLoadRow) {
    OnLoadRow(this, query, row);
    return;
  }
  if (FColumnMode == cmAutomatic) {
    QStringList values;
    query->GetRowValues(values);
    row->SubItems()->Assign(values);
    return;
  }
  TGridColumns* columns = TableControl()->Columns();
  for (int i = 0; i < columns->Count(); ++i) {
    const QString name = columns->GetItem(i)->Name();
    // An unnamed column still gets an empty cell; otherwise the values after it would slip one
    // column to the left.
    row->SubItems()->Add(name.isEmpty() ? QString() : query->GetString(name));
  }
}

/*
 * Lets an administrator browse stored queries, edit them in a dialog and try their SQL at once.
 * The list is bound to the shared queries table; selecting a row copies its SQL into the editor on
 * the right, and the result grid's refresh action runs whatever text the editor holds at that
 * moment, so a changed text can be tried without altering the stored query. Init has to follow
 * construction, because only then is the table opened and the selection followed. The frame hooks
 * itself into the list's handlers there and unhooks itself when destroyed.
 */
#include "admin/kv_fr_queries.h"

#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "admin/kv_fr_sqlresulttable.h"
#include "admin/kv_queries.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titledsqledit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

// ---------------------------------------------------------------- the query editor

TFr_kv_QueryItemEdit::TFr_kv_QueryItemEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QWidget* content = ContainerWidget();
  // The cast is unchecked: it relies on the base class giving the content widget a QVBoxLayout.
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  rows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  rows->setSpacing(0);
  NameEdit = new TFr_kv_Edit(content);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->SetTitle(QStringLiteral("Наименование:"));
  NameEdit->SetRequired(true);
  DescriptionEdit = new TFr_kv_MemoEdit(content);
  DescriptionEdit->setObjectName(QStringLiteral("DescriptionEdit"));
  DescriptionEdit->SetTitle(QStringLiteral("Описание:"));
  DescriptionEdit->setFixedHeight(KvScaled(105, this));
  SQLEdit = new TFr_kv_EditSQL(content);
  SQLEdit->setObjectName(QStringLiteral("SQLEdit"));
  SQLEdit->SetTitle(QStringLiteral("SQL:"));
  rows->addWidget(NameEdit);
  rows->addWidget(DescriptionEdit);
  // Only this field has a stretch factor, so spare height goes to the SQL text.
  rows->addWidget(SQLEdit, 1);
  // the fields fill the dialog instead of scrolling
  Container()->setWidgetResizable(true);
  resize(KvScaled(640, this), KvScaled(480, this));
}

void TFr_kv_QueryItemEdit::LoadFromItem() {
  auto* query = Object().Checked<TkvQueriesItem>();
  NameEdit->SetText(query->GetName());
  DescriptionEdit->SetText(query->Description);
  SQLEdit->SetSQL(query->SqlQuery);
}

// Mirrors LoadFromItem: a field added to one has to be added to the other. DoChanged comes after
// the three assignments, so whatever it triggers finds the new values complete.
bool TFr_kv_QueryItemEdit::SaveToItem() {
  auto* query = Object().Checked<TkvQueriesItem>();
  query->SetName(NameEdit->GetText());
  query->Description = DescriptionEdit->GetText();
  query->SqlQuery = SQLEdit->GetSQL();
  query->DoChanged();
  return true;
}

void TFr_kv_QueryItemEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

// ---------------------------------------------------------------- the list

TFr_kv_QueriesTable::TFr_kv_QueriesTable(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("QueriesTable"));
  SetTitle(QStringLiteral("Запросы"));
  // The editor is named by its meta-object; its Q_INVOKABLE constructor is what lets Qt create an
  // instance from that.
  EditorClass = &TFr_kv_QueryItemEdit::staticMetaObject;
  EditCaptions[1] = QStringLiteral("Добавление запроса");
  EditCaptions[2] = QStringLiteral("Редактирование запроса");
  EditCaptions[3] = QStringLiteral("Просмотр запроса");
  TGridColumns* columns = GetGrid()->Columns();
  columns->BeginUpdate();
  // The captions stand in the order in which LoadItemData adds the cells; change both together.
  for (const char16_t* caption : {u"Имя", u"Описание", u"SQL"})
    columns->AddCaption(QString::fromUtf16(caption))->SetAutoSize(casBoth);
  columns->EndUpdate();
  GetGrid()->show();
  // the server's refusals are shown here, not raised through the signal
  ActDelete->OnExecute = [this](TkvAction* a) { RunShowingErrors([&] { ActDeleteItemExecute(a); }); };
  ActRefresh->OnExecute = [this](TkvAction* a) { RunShowingErrors([&] { ActRefreshTableExecute(a); }); };
  SetTable(GetQueriesTable());
  UpdateActionState();
}

// Detaches from the table while this class is still whole: in the base destructor a virtual
// LoadItemData call would no longer reach the override here.
TFr_kv_QueriesTable::~TFr_kv_QueriesTable() { SetTable(nullptr); }

// Null when nothing is selected or the item is of another type, so callers must test the result.
TkvQueriesItem* TFr_kv_QueriesTable::SelectedQuery() const {
  return dynamic_cast<TkvQueriesItem*>(GetSelectedItem());
}

void TFr_kv_QueriesTable::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* query = dynamic_cast<TkvQueriesItem*>(item);
  if (!query) {
    TFr_kv_DataBaseTableView::LoadItemData(item, cells);
    return;
  }
  cells->Add(query->GetName());
  cells->Add(query->Description);
  cells->Add(query->SqlQuery);
}

// ---------------------------------------------------------------- the tab

TFr_kv_queries::TFr_kv_queries(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Fr_kv_queries"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  SplitterLeft = new QSplitter(Qt::Horizontal, this);
  SplitterLeft->setObjectName(QStringLiteral("SplitterLeft"));
  SplitterLeft->setChildrenCollapsible(false);
  layout->addWidget(SplitterLeft);
  QueriesTable = new TFr_kv_QueriesTable(SplitterLeft);
  SplitterRight = new QSplitter(Qt::Vertical, SplitterLeft);
  SplitterRight->setObjectName(QStringLiteral("SplitterRight"));
  SplitterRight->setChildrenCollapsible(false);
  SQLEdit = new TFr_kv_TitledSQLEdit(SplitterRight);
  SQLEdit->setObjectName(QStringLiteral("SQLEdit"));
  SQLEdit->SetTitle(QStringLiteral("SQL"));
  ResultTable = new TFr_kv_SQLResultTable(SplitterRight);
  ResultTable->setObjectName(QStringLiteral("ResultTable"));
  ResultTable->ActRefresh->OnExecute = [this](TkvAction*) { ResultActRefreshExecute(); };
  // With factors 0 and 1 the list keeps its width when the window grows and the right side takes
  // the gain.
  SplitterLeft->setStretchFactor(0, 0);
  SplitterLeft->setStretchFactor(1, 1);
  SplitterRight->setStretchFactor(0, 0);
  SplitterRight->setStretchFactor(1, 1);
  SplitterLeft->setSizes({KvScaled(248, this), KvScaled(700, this)});
  SplitterRight->setSizes({KvScaled(241, this), KvScaled(400, this)});
}

TFr_kv_queries::~TFr_kv_queries() {
  // the list outlives this part of the frame: it must not call back into it
  TkvGridView* grid = QueriesTable->GetGrid();
  grid->OnClick = nullptr;
  // Put back only if Init replaced it: before that FListSelected is empty, and assigning it would
  // wipe out the list's own handler.
  if (FFollowing) grid->OnSelected = FListSelected;
}

void TFr_kv_queries::Init() {
  // Opened before the handlers are attached: if this raises, FFollowing is still false and Init
  // can be called again.
  QueriesTable->OpenTable();
  TkvGridView* grid = QueriesTable->GetGrid();
  // Guards a repeated Init: a second pass would save the lambda below as FListSelected, and it
  // would then call itself without end.
  if (!FFollowing) {
    FListSelected = grid->OnSelected;
    grid->OnSelected = [this](TkvGridView* sender) {
      if (FListSelected) FListSelected(sender);
      OnQueriesListClick();
    };
    FFollowing = true;
  }
  grid->OnClick = [this](TkvGridView*) { OnQueriesListClick(); };
  // Called once by hand, since a row selected during OpenTable may have come before the handler
  // was attached.
  OnQueriesListClick();
}

void TFr_kv_queries::OnQueriesListClick() {
  TkvQueriesItem* query = QueriesTable->SelectedQuery();
  SQLEdit->SetSQL(query ? query->SqlQuery : QString());
}

// RunSQL throws on a refusal or server error; as this is reached from an action handler, the
// exception is caught here.
void TFr_kv_queries::ResultActRefreshExecute() {
  RunShowingErrors([this] { ResultTable->RunSQL(SQLEdit->GetSQL()); });
}

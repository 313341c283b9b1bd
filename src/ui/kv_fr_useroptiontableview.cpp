/*
 * Lists user options in a grid, with two columns normally and three in admin mode, and edits one
 * value at a time. Each row keeps a pointer to its option, so the grid has to be refilled or
 * emptied when the table is read again. An edit goes from EditOption to the server and then
 * through ActRefreshExecute to OnRefresh, whose handler in the options screen fills the grid by
 * ShowForLabel. Commands started by the user run inside UserStep, which keeps errors out of Qt's
 * event loop.
 */
#include "ui/kv_fr_useroptiontableview.h"

#include <vector>

#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "db/kv_labeltree.h"
#include "db/kv_labeltreelinks.h"
#include "platform/sysutils.h"
#include "ui/data/kv_useroption.h"
#include "ui/data/kv_useroptiontable.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_useroptionvalueedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uoedit.h"
#include "ui/kv_uiscale.h"

TFr_kv_UserOptionTableView::TFr_kv_UserOptionTableView(QWidget* parent) : TFr_kv_TableControlEx(parent) {
  resize(KvScaled(804, this), KvScaled(503, this));
  SetTitle(QStringLiteral("Пользовательские настройки"));
  for (TkvToolButton* b : {BtnAdd, BtnDelete, BtnCopy, BtnCut, BtnPaste}) b->hide();
  ActEdit->OnUpdate = [this](TkvAction* a) { ActEditUpdate(a); };
  ActEdit->OnExecute = [this](TkvAction* a) { UserStep([&] { ActEditExecute(a); }); };
  ActView->OnUpdate = [this](TkvAction* a) { ActViewUpdate(a); };
  ActView->OnExecute = [this](TkvAction* a) { UserStep([&] { ActViewExecute(a); }); };
  ActRefresh->OnExecute = [this](TkvAction* a) { UserStep([&] { ActRefreshExecute(a); }); };
  TableControl()->OnItemDblClick = [this](TkvGridView*, TGridItem* row) {
    UserStep([&] { EditOption(row, false); });
  };
  // no idle update: the edit actions follow the selection
  TableControl()->OnSelected = [this](QObject*) {
    if (!Destroying()) Update();
  };
  BuildColumns();
  Update();
}

template <class F>
void TFr_kv_UserOptionTableView::UserStep(F&& f) {
  RunShowingErrors(f);
}

void TFr_kv_UserOptionTableView::SetAdminMode(bool value) {
  if (value == FAdminMode) return;
  FAdminMode = value;
  // Rows go before the columns change, since they have two cells in one mode and three in the
  // other. The grid then stays empty until the caller fills it.
  ClearTable();
  BuildColumns();
}

void TFr_kv_UserOptionTableView::BuildColumns() {
  TGridColumns* columns = TableControl()->Columns();
  columns->BeginUpdate();
  columns->Clear();
  // FillRow adds its cells by position, so the order and number of columns here must match it.
  const QStringList captions = FAdminMode
                                   ? QStringList{QStringLiteral("Наименование"), QStringLiteral("Описание"),
                                                 QStringLiteral("Значение")}
                                   : QStringList{QStringLiteral("Параметр"), QStringLiteral("Значение")};
  for (const QString& caption : captions) columns->AddCaption(caption)->SetAutoSize(casBoth);
  columns->EndUpdate();
}

TkvUserOption* TFr_kv_UserOptionTableView::RowOption(TGridItem* row) const {
  // AddOptionRow stored a TCollectionItem pointer, so the cast returns to that type before
  // stepping down. The class is not checked here, unlike in EditOption.
  return row ? static_cast<TkvUserOption*>(static_cast<TCollectionItem*>(row->Data())) : nullptr;
}

TkvUserOption* TFr_kv_UserOptionTableView::SelectedOption() const { return RowOption(TableControl()->Selected()); }

void TFr_kv_UserOptionTableView::FillRow(TGridItem* row, TkvUserOption* option) {
  TGridItemStrings* cells = row->SubItems();
  cells->BeginUpdate();
  cells->Clear();
  if (FAdminMode) {
    cells->Add(option->Key());
    cells->Add(option->Description());
  } else {
    cells->Add(option->GetDisplayName());
  }
  cells->Add(option->GetDisplayValue());
  cells->EndUpdate();
}

void TFr_kv_UserOptionTableView::AddOptionRow(TkvUserOption* option) {
  // Options whose Read() is false appear only in admin mode. Null, which the cast in ShowForLabel
  // can give, adds no row.
  if (!option || (!option->Read() && !FAdminMode)) return;
  TGridItem* row = TableControl()->Items()->Add();
  row->SetData(static_cast<TCollectionItem*>(option));
  FillRow(row, option);
  // Selecting the first row gives the edit and view actions a target right after a fill.
  if (TableControl()->Items()->Count() == 1) TableControl()->SetSelected(row);
}

void TFr_kv_UserOptionTableView::LoadAll(TkvUserOptionTable* table) {
  if (!table || !table->GetActive()) {
    ClearTable();
    return;
  }
  TableControl()->BeginUpdate();
  try {
    TableControl()->Items()->Clear();
    for (int i = 0; i < table->GetCount(); ++i) AddOptionRow(table->Option(i));
  } catch (...) {
    // Balances BeginUpdate before the error goes on; otherwise the grid would stay in its updating
    // state.
    TableControl()->EndUpdate();
    throw;
  }
  TableControl()->EndUpdate();
}

// A missing or closed table empties the grid, while a missing label or closed links show all
// options instead of none.
void TFr_kv_UserOptionTableView::ShowForLabel(TkvDBLabel* label, TkvDBLabelLinkTable* links,
                                              TkvUserOptionTable* table) {
  if (!table || !table->GetActive()) {
    ClearTable();
    return;
  }
  if (!label || !links || !links->GetActive()) {
    LoadAll(table);
    return;
  }
  std::vector<TkvDBItem*> list;
  // Runs before the grid is touched, so an error here leaves the old rows in place.
  SelectByLabel(links, label, table, &list);
  TableControl()->BeginUpdate();
  try {
    TableControl()->Items()->Clear();
    for (TkvDBItem* item : list) AddOptionRow(dynamic_cast<TkvUserOption*>(item));
  } catch (...) {
    TableControl()->EndUpdate();
    throw;
  }
  TableControl()->EndUpdate();
}

void TFr_kv_UserOptionTableView::ActEditUpdate(TkvAction* sender) {
  TkvUserOption* option = SelectedOption();
  sender->setEnabled(option && !option->HasState(TkvDBItem::isReadOnly));
}

void TFr_kv_UserOptionTableView::ActEditExecute(TkvAction*) {
  // A shortcut triggers the action without TkvAction::Execute, so the state is refreshed here
  // before it is trusted.
  ActEdit->Update();
  if (ActEdit->isEnabled()) EditOption(TableControl()->Selected(), false);
}

void TFr_kv_UserOptionTableView::ActViewUpdate(TkvAction* sender) { sender->setEnabled(SelectedOption() != nullptr); }

void TFr_kv_UserOptionTableView::ActViewExecute(TkvAction*) {
  if (TGridItem* row = TableControl()->Selected()) EditOption(row, true);
}

void TFr_kv_UserOptionTableView::EditOption(TGridItem* row, bool readOnly) {
  if (!row) return;
  auto* option = CheckObjectClass<TkvUserOption>(static_cast<TCollectionItem*>(row->Data()));
  // A read-only option opens locked even when editing was requested, as a double click does.
  const bool locked = readOnly || option->HasState(TkvDBItem::isReadOnly);
  if (!ShowObjectEditForm(QStringLiteral("Значение параметра"), &TFr_kv_UserOptionValueEdit::staticMetaObject,
                          TkvEditObject(static_cast<TCollectionItem*>(option)), locked))
    return;
  FillRow(row, option);
  try {
    TkvCursorScope wait;
    option->SaveToServer();
  } catch (...) {
    // After a failed save the row still shows the unsaved value, so the data is read again before
    // the error goes on to UserStep.
    ActRefreshExecute(ActRefresh);
    throw;
  }
  // The refill clears the grid items, so row and option must not be used after this call.
  ActRefreshExecute(ActRefresh);
}

void TFr_kv_UserOptionTableView::ActRefreshExecute(TkvAction*) {
  if (!OnRefresh) return;
  TkvCursorScope wait;
  try {
    TkvUserOption* selected = SelectedOption();
    // The ID is kept instead of the pointer, because the refresh rebuilds the rows and may replace
    // the option objects.
    const QString id = selected ? selected->GetID() : QString();
    OnRefresh(this);
    TGridItems* items = TableControl()->Items();
    for (int i = 0; i < items->Count(); ++i) {
      TkvUserOption* option = RowOption(items->GetItem(i));
      if (option && QString::compare(option->GetID(), id, Qt::CaseInsensitive) == 0) {
        TableControl()->SetSelected(items->GetItem(i));
        break;
      }
    }
  } catch (const std::exception& e) {
    // After a failed refresh the rows may point to options that are gone, so the grid is emptied.
    // The error leaves as Exception with its message kept.
    ClearTable();
    const auto* ours = dynamic_cast<const Exception*>(&e);
    throw Exception(ours ? ours->Message() : QString::fromUtf8(e.what()));
  }
}

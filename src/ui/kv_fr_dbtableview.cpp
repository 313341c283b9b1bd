/*
 * Shows a database table in a grid and connects its tool actions to the grid's data link. The
 * action handlers pass adding, editing, deleting and pasting to the link or the table, and the
 * link calls back to open the item editor or to have the actions' states worked out again.
 * UpdateActionState does that work for the whole frame; between BeginUpdate and EndUpdate it just
 * notes that a pass is due, and the outermost EndUpdate runs it. The grid has to exist before its
 * callbacks are set, and the destructor detaches the table before it removes the link's callbacks.
 */
#include "ui/kv_fr_dbtableview.h"

#include <QPushButton>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_dbitem.h"
#include "db/kv_query.h"
#include "db/kv_table.h"
#include "db/kv_tableclipboard.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_dialogchecklistbox.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_msgbox.h"

TFr_kv_DataBaseTableView::TFr_kv_DataBaseTableView(QWidget* parent) : TFr_kv_TableControl(parent) {
  InitTableControl();
  BtnAdd = AddToolButton(QStringLiteral("BtnAdd"), ActAdd);
  BtnEdit = AddToolButton(QStringLiteral("BtnEdit"), ActEdit);
  BtnView = AddToolButton(QStringLiteral("BtnView"), ActView);
  BtnDelete = AddToolButton(QStringLiteral("BtnDelete"), ActDelete);
  BtnDelete->setMenu(MenuDeleteItems);
  BtnDelete->setPopupMode(QToolButton::MenuButtonPopup);
  BtnRefresh = AddToolButton(QStringLiteral("BtnRefresh"), ActRefresh);
  BtnCopy = AddToolButton(QStringLiteral("BtnCopy"), ActCopy);
  BtnPaste = AddToolButton(QStringLiteral("BtnPaste"), ActPaste);
  ActAdd->OnExecute = [this](TkvAction* a) { ActAddItemExecute(a); };
  ActEdit->OnExecute = [this](TkvAction* a) { ActEditItemExecute(a); };
  ActView->OnExecute = [this](TkvAction* a) { ActViewItemExecute(a); };
  ActDelete->OnExecute = [this](TkvAction* a) { ActDeleteItemExecute(a); };
  ActRefresh->OnExecute = [this](TkvAction* a) { ActRefreshTableExecute(a); };
  ActCopy->OnExecute = [this](TkvAction* a) { ActCopyExecute(a); };
  ActPaste->OnUpdate = [this](TkvAction* a) { ActPasteUpdate(a); };
  ActPaste->OnExecute = [this](TkvAction* a) { ActPasteExecute(a); };
  ActMultiDelete->OnExecute = [this](TkvAction* a) { ActMultiDeleteExecute(a); };

  T_kv_DataBaseGrid* grid = GetGrid();
  grid->OnLoadItemData = [this](T_kv_DataBaseGrid* sender, TDBGridItem* row) { LoadGridItem(sender, row); };
  grid->OnDBItemDblClick = [this](T_kv_DataBaseGrid*, TkvDBItem* item) { DBItemDblClick(item); };
  TkvGridViewDataLink* link = GetDataLink();
  link->OnEditItem = [this](TkvDBItem* item, int& result, bool& post) { EditItem(item, result, post); };
  link->OnUpdateState = [this](TkvDataLink*) { UpdateActionState(); };
  link->OnCurrentChanged = [this](TkvDataLink*) { UpdateActionState(); };
  link->OnTableChanged = [this](TkvDataLink*) { TableChanged(); };
  UpdateActionState();
}

TFr_kv_DataBaseTableView::~TFr_kv_DataBaseTableView() {
  SetTable(nullptr);
  // Set after the table is detached, so that step can still update the actions. From here on
  // Update and UpdateActionState return at once and leave the controls alone during teardown.
  FDestroying = true;
  TkvGridViewDataLink* link = GetDataLink();
  // The callbacks capture this, so they are cleared before the base destructor starts taking the
  // frame apart.
  link->OnEditItem = nullptr;
  link->OnUpdateState = nullptr;
  link->OnCurrentChanged = nullptr;
  link->OnTableChanged = nullptr;
}

// GetGrid casts the control to T_kv_DataBaseGrid and GetDataLink uses the result without a null
// check. An override must therefore return that class or a descendant.
TkvGridView* TFr_kv_DataBaseTableView::CreateTableControl() { return new T_kv_DataBaseGrid(this); }

T_kv_DataBaseGrid* TFr_kv_DataBaseTableView::GetGrid() const { return qobject_cast<T_kv_DataBaseGrid*>(TableControl()); }

TkvGridViewDataLink* TFr_kv_DataBaseTableView::GetDataLink() const { return GetGrid()->DataLink(); }

TkvTable* TFr_kv_DataBaseTableView::GetTable() const { return GetDataLink()->Table(); }

void TFr_kv_DataBaseTableView::SetTable(TkvTable* table) {
  if (GetDataLink()->Table() == table && (table || !FDestroying))
    return;
  // The link can report several changes while it switches tables. The bracket folds them into one
  // pass over the actions.
  BeginUpdate();
  try {
    GetDataLink()->SetTable(table);
    if (table)
      table->SetOptions(table->Options() | (1u << TkvTable::toEditAfterAdd));
    // The count is above zero here, so this just sets the pending flag and the EndUpdate below
    // does the pass, or an outer EndUpdate if the caller has its own bracket open.
    UpdateActionState();
  } catch (...) {
    // The count must drop on failure too, or the actions would stay frozen in their last state.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFr_kv_DataBaseTableView::TableChanged() { SetTable(GetDataLink()->Table()); }

TkvDBItem* TFr_kv_DataBaseTableView::GetSelectedItem() const {
  TkvGridViewDataLink* link = GetDataLink();
  return link->GetActive() ? link->GetCurrent() : nullptr;
}

QString TFr_kv_DataBaseTableView::GetSelectedId() const {
  TkvDBItem* item = GetSelectedItem();
  return item ? item->GetID() : QString();
}

bool TFr_kv_DataBaseTableView::SelectItem(TkvDBItem* item) {
  TkvGridViewDataLink* link = GetDataLink();
  TkvTable* table = link->Table();
  // Refuses an item that belongs to another table's collection, so the link's current row stays
  // one of its own table.
  if (!link->GetActive() || !item || !table || item->Collection() != table->ItemCollection())
    return false;
  link->SetCurrent(item);
  return true;
}

void TFr_kv_DataBaseTableView::LocateId(const QString& id) { GetDataLink()->Locate(id); }

void TFr_kv_DataBaseTableView::OpenTable() {
  TkvTable* table = GetTable();
  if (!table || table->GetActive())
    return;
  TkvCursorScope cursor;
  table->Open(false);
}

void TFr_kv_DataBaseTableView::BeginUpdate() { ++FUpdateCount; }

void TFr_kv_DataBaseTableView::EndUpdate() {
  // An extra EndUpdate is ignored and the count stays at zero or above. With two nested
  // BeginUpdate calls the first EndUpdate takes 2 to 1 and does nothing; the second reaches 0 and
  // runs the pending pass.
  if (FUpdateCount < 1)
    return;
  if (--FUpdateCount == 0 && FUpdatePending)
    UpdateActionState();
}

void TFr_kv_DataBaseTableView::LoadGridItem(QObject*, TDBGridItem* row) {
  // A row handler replaces the default filling altogether: LoadItemData, and with it
  // OnLoadItemData, runs just when OnLoadGridItem is not set.
  if (OnLoadGridItem)
    OnLoadGridItem(this, row);
  else
    LoadItemData(row->DBItem(), row->SubItems());
}

void TFr_kv_DataBaseTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  if (OnLoadItemData)
    OnLoadItemData(this, item, cells);
}

void TFr_kv_DataBaseTableView::EditItem(TkvDBItem* item, int& result, bool& post) {
  EditItemDialog(item, false, post, result);
}

void TFr_kv_DataBaseTableView::EditItemDialog(TkvDBItem* item, bool forceView, bool& post, int& result) {
  bool handled = false;
  if (OnBeforeEditItem)
    OnBeforeEditItem(this, handled);
  // On this exit post and result keep the values the caller passed in, so a caller should
  // initialise both, as ViewItem does.
  if (handled || !EditorClass)
    return;
  TkvTable* table = GetTable();
  const bool readOnly = forceView || ReadOnly() || (table && table->IsReadOnly());
  QString caption;
  // Read-only is tested first, so a forced view takes the viewing caption whatever state the table
  // is in. If the chosen caption is empty, entry 0 stands in for it.
  if (readOnly)
    caption = EditCaptions[3];
  else if (table && table->HasState(2))
    caption = EditCaptions[1];
  else
    caption = EditCaptions[2];
  if (caption.isEmpty())
    caption = EditCaptions[0];
  // The result is 2 when the dialog call returns true and 1 otherwise.
  result = EditItemInDialog(caption, EditorClass, item, post, readOnly) ? 2 : 1;
}

void TFr_kv_DataBaseTableView::ViewItem(TkvDBItem* item) {
  if (!item)
    return;
  bool post = false;
  int result = 0;
  EditItemDialog(item, true, post, result);
}

void TFr_kv_DataBaseTableView::SetReadOnly(bool value) {
  if (value == ReadOnly())
    return;
  TFr_kv_TableControl::SetReadOnly(value);
  UpdateActionState();
}

void TFr_kv_DataBaseTableView::Update() {
  if (FDestroying)
    return;
  UpdateActionState();
}

void TFr_kv_DataBaseTableView::UpdateActionState() {
  if (FDestroying)
    return;
  if (FUpdateCount > 0) {
    FUpdatePending = true;
    return;
  }
  FUpdatePending = false;
  TkvGridViewDataLink* link = GetDataLink();
  TkvTable* table = link->Table();
  const bool active = link->GetActive();
  // Take an active, read-only table with a current row: locked is true, so add, edit, delete, copy
  // and multi-delete go off. Refresh does not depend on it, and view needs just the row and its
  // button not being hidden.
  const bool locked = !active || ReadOnly() || (table && table->IsReadOnly());
  TkvDBItem* item = active ? link->GetCurrent() : nullptr;
  const bool writableItem = item && !item->HasState(TkvDBItem::isReadOnly);
  ActRefresh->setEnabled(table != nullptr);
  // An action that has its own OnUpdate handler is skipped here and below, since the handler
  // decides its state. Paste is such an action and is missing from this block for that reason; see
  // ActPasteUpdate.
  if (!ActAdd->OnUpdate)
    ActAdd->setEnabled(!BtnAdd->isHidden() && !locked);
  if (!ActEdit->OnUpdate)
    ActEdit->setEnabled(!BtnEdit->isHidden() && !locked && writableItem);
  if (!ActView->OnUpdate)
    ActView->setEnabled(!BtnView->isHidden() && active && item);
  if (!ActDelete->OnUpdate)
    ActDelete->setEnabled(!BtnDelete->isHidden() && !locked && writableItem);
  if (!ActCopy->OnUpdate)
    ActCopy->setEnabled(!BtnCopy->isHidden() && item && !locked);
  if (!ActMultiDelete->OnUpdate)
    ActMultiDelete->setEnabled(!locked && HasRows());
  // the inherited idle update: export, search, own update handlers
  TFr_kv_TableControl::ActionListUpdate();
  for (TkvAction* a : ActionList)
    a->Update();
  // An inactive link or an empty table hides the grid itself.
  TableControl()->setVisible(active && HasRows());
  if (OnActionsUpdated)
    OnActionsUpdated(this);
  // The call names the base class on purpose. The virtual Update of this class calls
  // UpdateActionState, so an unqualified call would recurse without end.
  TFr_kv_ToolsControl::Update();
}

void TFr_kv_DataBaseTableView::ActAddItemExecute(TkvAction*) {
  // the added row is the chosen one, also when the add read the table again
  if (TkvDBItem* row = GetDataLink()->Append()) SelectItem(row);
}

void TFr_kv_DataBaseTableView::ActEditItemExecute(TkvAction*) { GetDataLink()->EditCurrent(); }

void TFr_kv_DataBaseTableView::ActViewItemExecute(TkvAction*) { ViewItem(GetSelectedItem()); }

void TFr_kv_DataBaseTableView::ActDeleteItemExecute(TkvAction*) {
  if (!ReadOnly() && GetGrid()->Selected())
    GetDataLink()->DeleteCurrent();
}

void TFr_kv_DataBaseTableView::ActRefreshTableExecute(TkvAction*) {
  TkvTable* table = GetTable();
  if (!table)
    return;
  if (table->HasOption(TkvTable::toVirtual))
    GetDataLink()->Refresh();
  else
    table->Refresh();
}

void TFr_kv_DataBaseTableView::ActCopyExecute(TkvAction*) {
  // The enabled flag tested below is the permission check, so it is brought up to date first.
  // While updates are suspended this just marks a pass as pending, and the flag from the last pass
  // counts.
  UpdateActionState();
  TkvTable* table = GetTable();
  if (!ActCopy->isEnabled() || !table)
    return;
  // the clipboard copies the table's current row: make it the view's
  TkvDBItem* item = GetSelectedItem();
  if (item && table->Current() != item)
    table->SetCurrent(item);
  table->GetClipboard()->Copy();
  // Paste depends on whether the clipboard is empty, and the copy may have changed that.
  UpdateActionState();
}

void TFr_kv_DataBaseTableView::ActPasteUpdate(TkvAction* sender) {
  TkvGridViewDataLink* link = GetDataLink();
  TkvTable* table = link->Table();
  sender->setEnabled(link->GetActive() && !ReadOnly() && table && !table->IsReadOnly() && !table->IsClipboardEmpty());
}

void TFr_kv_DataBaseTableView::ActPasteExecute(TkvAction*) {
  // Checks the paste conditions directly, not through UpdateActionState, so the flag is fresh even
  // while updates are suspended.
  ActPasteUpdate(ActPaste);
  TkvTable* table = GetTable();
  if (!ActPaste->isEnabled() || !table || table->IsClipboardEmpty())
    return;
  GetDataLink()->AppendCopy(table->GetClipboard()->First());
}

std::vector<TkvDBItem*> TFr_kv_DataBaseTableView::DeletableItems() const {
  std::vector<TkvDBItem*> result;
  TGridItems* rows = GetGrid()->Items();
  for (int i = 0; i < rows->Count(); ++i) {
    TkvDBItem* item = T_kv_DataBaseGrid::DBItemOf(rows->GetItem(i));
    // Grid rows without a database item are left out too. The result holds borrowed pointers in
    // grid order.
    if (item && !item->HasState(TkvDBItem::isReadOnly))
      result.push_back(item);
  }
  return result;
}

void TFr_kv_DataBaseTableView::ActMultiDeleteExecute(TkvAction*) {
  if (!GetTable() || !HasRows() || ReadOnly())
    return;
  const std::vector<TkvDBItem*> items = DeletableItems();
  if (items.empty()) {
    ShowErrorMessage(QStringLiteral("Нет данных для удаления"));
    return;
  }
  TkvDialogCheckListBox dialog(this);
  dialog.SetCaption(QStringLiteral("Удаление элементов"));
  dialog.SetTitle(QStringLiteral("Выберите элементы"));
  dialog.Form()->GetYesButton()->setText(QStringLiteral("Удалить"));
  TkvCheckListBox* list = dialog.CheckListBox;
  for (TkvDBItem* item : items) {
    list->addItem(item->GetDisplayName());
    // The entry just added is the last one, at index 0 for the first item. Its data is the item's
    // address, which the apply handler casts back, so the pointer is good for just as long as the
    // table keeps that row.
    list->SetItemData(list->count() - 1, reinterpret_cast<qintptr>(item));
  }
  // The rows stay in the table while the dialog is open: nothing else edits it meanwhile.
  dialog.OnApply = [this, list](QObject*) {
    std::vector<TkvDBItem*> checked;
    for (int i = 0; i < list->count(); ++i)
      if (list->IsChecked(i))
        checked.push_back(reinterpret_cast<TkvDBItem*>(list->GetItemData(i)));
    DeleteCheckedItems(checked);
  };
  dialog.Execute();
}

void TFr_kv_DataBaseTableView::DeleteCheckedItems(const std::vector<TkvDBItem*>& items) {
  if (items.empty())
    throw Exception(QStringLiteral("Выберите элементы"));
  TkvTable* table = GetTable();
  if (!table)
    return;
  TkvCursorScope cursor;
  // The server deletes go in one transaction: all rows or none. The table frees the rows
  // it deleted on the server, so after a failure the table is read again, which brings
  // back the rows the rollback kept.
  std::unique_ptr<TkvQuery> transaction;
  // A single row gets no transaction, as there is no second delete to keep in step with it. Three
  // rows on a server table do: if the third fails, the first two are rolled back.
  if (!table->IsMemoryOnly() && table->Connection() && items.size() > 1) {
    transaction = std::make_unique<TkvQuery>(nullptr, table->Connection());
    transaction->StartTransaction();
  }
  try {
    // The table frees rows as it deletes them, so the caller must not use the pointers in items
    // after this call, whether it succeeds or throws.
    table->DeleteItems(items, false);
    if (transaction)
      transaction->Commit();
  } catch (...) {
    if (transaction) {
      try {
        transaction->Rollback();
      } catch (...) {
        // the original failure is the one to report
      }
      // Runs even if the rollback failed. An error from reading the table again is dropped in
      // favour of the first one.
      try {
        table->Refresh();
      } catch (...) {
      }
    }
    // The inner handlers have ended by now, so this rethrows the failure that came from the delete
    // or the commit.
    throw;
  }
}

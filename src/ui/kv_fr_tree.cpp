/*
 * Puts a tree view into the tools frame and, in the database variant, drives the standard actions
 * from the table behind the tree. Commands go from an action's OnExecute to the tree's data link
 * or the table, and the link reports state and selection changes to UpdateActions, which works out
 * again what is enabled. The link's OnEditItem handler opens the editor dialog. The tree has to
 * exist before its link is used, so the constructor makes the tree, then the buttons, then hooks
 * up the link.
 */
#include "ui/kv_fr_tree.h"

#include <QLayout>
#include <QMenu>
#include <QTreeView>

#include "core/kv_application.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_f_dbdialog.h"

// A virtual call in a constructor does not reach subclass overrides, so this makes a plain
// QTreeView even for TFr_kv_DBTreeControl.
TFr_kv_TreeControl::TFr_kv_TreeControl(QWidget* parent) : TFr_kv_ToolsControl(parent) { InitTreeControl(); }

QTreeView* TFr_kv_TreeControl::CreateTreeControl() { return new QTreeView(this); }

// A repeated call deletes the earlier tree and puts a new one in its place, so pointers taken from
// TreeControl() do not survive it.
void TFr_kv_TreeControl::InitTreeControl() {
  delete FTreeControl;
  FTreeControl = CreateTreeControl();
  FTreeControl->setObjectName(QStringLiteral("TreeControl"));
  FTreeControl->setParent(Container);
  Container->layout()->addWidget(FTreeControl);
  FTreeControl->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTreeControl->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTreeControl, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // right-click selects the node first
    const QModelIndex index = FTreeControl->indexAt(pos);
    // A click outside the nodes gives an invalid index: the selection stays and the menu still
    // opens.
    if (index.isValid())
      FTreeControl->setCurrentIndex(index);
    PopupMenu->popup(FTreeControl->viewport()->mapToGlobal(pos));
  });
  FTreeControl->show();
}

TFr_kv_DBTreeControl::TFr_kv_DBTreeControl(QWidget* parent) : TFr_kv_TreeControl(parent) {
  // Replaces the plain tree from the base constructor. CreateTreeControl now resolves to this
  // class and returns a T_kv_DBTreeView, without which GetDataLink would return null.
  InitTreeControl();
  BtnAdd = AddToolButton(QStringLiteral("BtnAdd"), ActAdd);
  BtnEdit = AddToolButton(QStringLiteral("BtnEdit"), ActEdit);
  BtnDelete = AddToolButton(QStringLiteral("BtnDelete"), ActDelete);
  BtnView = AddToolButton(QStringLiteral("BtnView"), ActView);
  BtnRefresh = AddToolButton(QStringLiteral("BtnRefresh"), ActRefresh);
  ActAdd->OnExecute = [this](TkvAction* a) { ActAddExecute(a); };
  ActEdit->OnExecute = [this](TkvAction* a) { ActEditExecute(a); };
  ActDelete->OnExecute = [this](TkvAction* a) { ActDeleteExecute(a); };
  ActView->OnExecute = [this](TkvAction* a) { ActViewExecute(a); };
  ActRefresh->OnExecute = [this](TkvAction* a) { ActRefreshExecute(a); };
  T_kv_TreeViewDataLink* link = GetDataLink();
  link->OnUpdateState = [this](TkvDataLink*) { UpdateActions(this); };
  link->OnCurrentChanged = [this](TkvDataLink*) { UpdateActions(this); };
  link->OnEditItem = [this](TkvDBItem* item, int& result, bool& post) { EditTreeItem(item, result, post); };
  Update();
}

// The tree is destroyed only after this body, in a base class destructor, so the handlers that
// capture this are removed while the object is still whole.
TFr_kv_DBTreeControl::~TFr_kv_DBTreeControl() {
  FDestroying = true;
  if (T_kv_TreeViewDataLink* link = GetDataLink()) {
    link->OnUpdateState = nullptr;
    link->OnCurrentChanged = nullptr;
    link->OnEditItem = nullptr;
  }
}

QTreeView* TFr_kv_DBTreeControl::CreateTreeControl() { return new T_kv_DBTreeView(this); }

T_kv_DBTreeView* TFr_kv_DBTreeControl::GetTreeView() const { return qobject_cast<T_kv_DBTreeView*>(TreeControl()); }

T_kv_TreeViewDataLink* TFr_kv_DBTreeControl::GetDataLink() const {
  T_kv_DBTreeView* tree = GetTreeView();
  return tree ? tree->DataLink() : nullptr;
}

TkvTable* TFr_kv_DBTreeControl::GetTable() const { return GetDataLink() ? GetDataLink()->Table() : nullptr; }

void TFr_kv_DBTreeControl::SetTable(TkvTable* table) {
  GetDataLink()->SetTable(table);
  Update();
}

TkvDBItem* TFr_kv_DBTreeControl::GetCurrent() const {
  T_kv_TreeViewDataLink* link = GetDataLink();
  return link && link->GetActive() ? link->GetCurrent() : nullptr;
}

QString TFr_kv_DBTreeControl::GetCurrentId() const {
  TkvDBItem* item = GetCurrent();
  return item ? item->GetID() : QString();
}

void TFr_kv_DBTreeControl::OpenTable() {
  TkvTable* table = GetTable();
  if (!table || table->GetActive())
    return;
  TkvCursorScope cursor;
  table->Open(false);
}

// Sets default states, then runs the actions' own handlers, and last raises OnUpdate through the
// base class, so the frame's handler has the final say. Actions with their own OnUpdate are left
// out of the defaults.
void TFr_kv_DBTreeControl::Update() {
  if (FDestroying)
    return;
  T_kv_TreeViewDataLink* link = GetDataLink();
  TkvTable* table = GetTable();
  const bool active = link && link->GetActive();
  // Add needs only an unlocked table, while Edit and Delete also need a writable item. View works
  // on a locked table, and Refresh even on a closed one.
  const bool locked = !active || FOwnReadOnly || (table && table->IsReadOnly());
  TkvDBItem* item = active ? link->GetCurrent() : nullptr;
  const bool itemWritable = item && !item->HasState(TkvDBItem::isReadOnly);
  if (!ActRefresh->OnUpdate)
    ActRefresh->setEnabled(table != nullptr);
  // A hidden button disables its action too, which also stops the shortcut. The user options
  // screen hides BtnAdd, so Ctrl+N adds nothing there.
  if (!ActAdd->OnUpdate)
    ActAdd->setEnabled(!BtnAdd->isHidden() && !locked);
  if (!ActEdit->OnUpdate)
    ActEdit->setEnabled(!BtnEdit->isHidden() && !locked && itemWritable);
  if (!ActView->OnUpdate)
    ActView->setEnabled(!BtnView->isHidden() && active && item);
  if (!ActDelete->OnUpdate)
    ActDelete->setEnabled(!BtnDelete->isHidden() && !locked && itemWritable);
  TreeControl()->setVisible(active && table && table->GetCount() > 0);
  for (TkvAction* a : ActionList)
    a->Update();
  TFr_kv_TreeControl::Update();
}

void TFr_kv_DBTreeControl::ActAddExecute(TkvAction*) { GetDataLink()->AppendChild(GetDataLink()->GetCurrent()); }

void TFr_kv_DBTreeControl::ActEditExecute(TkvAction*) { GetDataLink()->EditCurrent(); }

void TFr_kv_DBTreeControl::ActDeleteExecute(TkvAction*) { GetDataLink()->DeleteCurrent(); }

void TFr_kv_DBTreeControl::ActViewExecute(TkvAction*) {
  TkvDBItem* item = GetCurrent();
  if (!EditorClass || !item)
    return;
  // The dialog call requires this variable, but its value is not used after viewing.
  bool post = false;
  EditItemInDialog(EditCaption, EditorClass, item, post, true);
}

void TFr_kv_DBTreeControl::ActRefreshExecute(TkvAction*) {
  if (TkvTable* table = GetTable())
    table->Refresh();
}

void TFr_kv_DBTreeControl::EditTreeItem(TkvDBItem* item, int& result, bool& post) {
  if (!EditorClass)
    return;
  TkvTable* table = GetTable();
  // Read-only data does not refuse the dialog, it opens it locked.
  const bool readOnly = FOwnReadOnly || (table && table->IsReadOnly());
  result = EditItemInDialog(EditCaption, EditorClass, item, post, readOnly) ? 2 : 1;
}

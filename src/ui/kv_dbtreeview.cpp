/*
 * Ties a tree of nodes to the rows of a table: selecting a node makes its row current in the data
 * link, and dropping a node under another rewrites the row's reference. A drag runs from startDrag
 * through DragOver, which judges each position, to DragDrop, reached from a drop only after
 * DragOver has agreed once more. DragOver and the expand timer work together through FDragPos and
 * FExpandNode. The link's Applying state breaks the circle between current row and selection. The
 * link builds nodes only after CreateWnd has set FHandleAllocated.
 */
#include "ui/kv_dbtreeview.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTimer>

#include "core/kv_classfactory.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"
#include "ui/kv_dbtreenode.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_msgbox.h"

namespace kv_dbtreeview_impl {
const QString MoveCaption = QStringLiteral("Перемещение элемента");
const QString MoveToQuestion = QStringLiteral("Вы уверенны, что хотите переместить '%s' в '%s'?");
const QString MoveQuestion = QStringLiteral("Вы уверенны, что хотите переместить '%s'?");
}  // namespace kv_dbtreeview_impl

T_kv_DBTreeView::T_kv_DBTreeView(QWidget* parent) : QTreeView(parent), FItems(new TTreeNodes(this)) {
  // Set before the link can ask for nodes: DragDrop treats the nodes it handles as T_kv_DBTreeNode
  // to reach their rows.
  FItems->NodeClass = [](TTreeNodes* owner) -> TTreeNode* { return new T_kv_DBTreeNode(owner); };
  setModel(FItems);
  FItems->SetView(this);
  // a tree view: no header, one node selected at a time, no editing of the texts
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDragEnabled(false);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  // Only the outermost bracket signals, so nested updates leave painting off until the last one
  // closes.
  connect(FItems, &TTreeNodes::UpdatingChanged, this,
          [this](bool updating) { viewport()->setUpdatesEnabled(!updating); });
  // Created last: FDataLink is null up to here, and selectionChanged tests it before calling
  // Change.
  FDataLink = new T_kv_TreeViewDataLink(this);
}

T_kv_DBTreeView::~T_kv_DBTreeView() {
  // the link detaches while the nodes and this view are whole
  delete FDataLink;
  FDataLink = nullptr;
  StopExpandTimer();
  // FItems is a child object, destroyed after this body when the tree view part is already gone,
  // so it must let go of the view here.
  FItems->SetView(nullptr);
}

TTreeNode* T_kv_DBTreeView::Selected() const {
  if (!selectionModel())
    return nullptr;
  const QModelIndexList rows = selectionModel()->selectedIndexes();
  return rows.isEmpty() ? nullptr : FItems->NodeFromIndex(rows.first());
}

// Selecting none also drops the current index; if a node was selected, selectionChanged then
// passes null to Change.
void T_kv_DBTreeView::SetSelected(TTreeNode* node) {
  if (node)
    node->SetSelected(true);
  else if (selectionModel())
    selectionModel()->clear();
}

TTreeNode* T_kv_DBTreeView::GetNodeAt(const QPoint& pos) const {
  return FItems->NodeFromIndex(indexAt(pos));
}

void T_kv_DBTreeView::HandleNeeded() {
  if (!FHandleAllocated)
    CreateWnd();
}

void T_kv_DBTreeView::CreateWnd() {
  // Set before the refresh because the link's IsEnabled reads it; while it is false the link's
  // Clear and InsertItem build nothing.
  FHandleAllocated = true;
  FDataLink->Refresh();
}

void T_kv_DBTreeView::RefreshTable(bool deferred) {
  TkvTable* table = FDataLink ? FDataLink->Table() : nullptr;
  if (!table)
    return;
  if (deferred && FHandleAllocated) {
    // one refresh waits at a time: later requests are served by it
    if (FRefreshPosted)
      return;
    FRefreshPosted = true;
    // Queued with this view as context, so the call is dropped if the view is destroyed first. The
    // table is looked up again when it runs, not captured now.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before the refresh, so a request made while it runs can post a new one.
          FRefreshPosted = false;
          RefreshTable(false);
        },
        Qt::QueuedConnection);
    return;
  }
  table->Refresh();
}

void T_kv_DBTreeView::Change(TTreeNode* node) {
  if (OnChange)
    OnChange(this, node);
  // OnChange hears of every change that gets here, but a selection made by the link itself ends at
  // this test; writing it back would set the current row again from within its own event.
  if (!FDataLink || FDataLink->Applying())
    return;
  auto* rowNode = dynamic_cast<T_kv_DBTreeNode*>(node);
  FDataLink->SetCurrent(rowNode ? rowNode->Item() : nullptr);
}

void T_kv_DBTreeView::showEvent(QShowEvent* event) {
  QTreeView::showEvent(event);
  // CreateWnd runs once: later shows find the flag set, as does a show after HandleNeeded.
  if (!FHandleAllocated && testAttribute(Qt::WA_WState_Created))
    CreateWnd();
}

void T_kv_DBTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTreeView::selectionChanged(selected, deselected);
  if (FDataLink)
    Change(Selected());
}

void T_kv_DBTreeView::mousePressEvent(QMouseEvent* event) {
  // a context menu acts on the row under the mouse
  if (event->button() == Qt::RightButton && FDataLink->GetActive())
    if (TTreeNode* node = GetNodeAt(event->position().toPoint())) {
      auto* rowNode = dynamic_cast<T_kv_DBTreeNode*>(node);
      FDataLink->SetCurrent(rowNode ? rowNode->Item() : nullptr);
    }
  QTreeView::mousePressEvent(event);
}

void T_kv_DBTreeView::startDrag(Qt::DropActions) {
  const QModelIndexList rows = selectedIndexes();
  if (rows.isEmpty())
    return;
  auto* drag = new QDrag(this);
  drag->setMimeData(FItems->mimeData(rows));
  // Blocks until the drag ends, dropped or cancelled, so the expand timer is stopped below in
  // either case.
  drag->exec(Qt::MoveAction);
  DoEndDrag();
}

QObject* T_kv_DBTreeView::DragSource(const QDropEvent* event) const {
  if (QObject* source = event->source())
    return source;
  // Falls back on the view recorded in the node data; Source is a guarded pointer and reads null
  // once that view is gone.
  const auto* mime = qobject_cast<const TkvTreeNodesMime*>(event->mimeData());
  return mime ? mime->Source.data() : nullptr;
}

void T_kv_DBTreeView::AcceptDrag(QDragMoveEvent* event) {
  // Kept for ExpandTimerTick, which has no event to take a position from.
  FDragPos = event->position().toPoint();
  bool accept = false;
  DragOver(DragSource(event), FDragPos, accept);
  if (accept) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void T_kv_DBTreeView::dragEnterEvent(QDragEnterEvent* event) {
  AcceptDrag(event);
  // the drag must be let in to be followed over the other nodes
  if (OnDragOver || DragSource(event) == this) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  }
}

void T_kv_DBTreeView::dragMoveEvent(QDragMoveEvent* event) {
  AcceptDrag(event);
}

void T_kv_DBTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
  StopExpandTimer();
  event->accept();
}

void T_kv_DBTreeView::dropEvent(QDropEvent* event) {
  const QPoint pos = event->position().toPoint();
  QObject* source = DragSource(event);
  // the rules of the last move hold for the drop too
  bool accept = false;
  DragOver(source, pos, accept);
  if (!accept) {
    StopExpandTimer();
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  // Accepted before DragDrop asks or writes, so a declined confirmation or a failed write no
  // longer changes the answer given to the drag.
  event->accept();
  DragDrop(source, pos);
}

void T_kv_DBTreeView::DragOver(QObject* source, const QPoint& pos, bool& accept) {
  if (OnDragOver) {
    // A handler replaces the built-in rules and starts from "accepted"; it has to clear the flag
    // to refuse. Nodes are not expanded by the timer then.
    accept = true;
    OnDragOver(this, source, pos, accept);
    StopExpandTimer();
    return;
  }
  TTreeNode* selected = Selected();
  accept = source == this && selected;
  if (!accept) {
    StopExpandTimer();
    return;
  }
  TTreeNode* target = GetNodeAt(pos);
  // Refuses drops that change nothing or would make a loop: on the node itself, on its present
  // parent, or inside its own subtree. For a top-level node Parent() is null and so is the target
  // over empty space, so that drop is refused even with moAllowRootDrop.
  if (target == selected || target == selected->Parent() || (target && target->HasAsParent(selected)) ||
      (!target && !(FMoveOptions & moAllowRootDrop))) {
    accept = false;
    StopExpandTimer();
    return;
  }
  if (target && !target->Expanded())
    StartExpandTimer(target);
}

void T_kv_DBTreeView::StartExpandTimer(TTreeNode* node) {
  if (!FExpandTimer) {
    FExpandTimer = new QTimer(this);
    FExpandTimer->setInterval(ExpandDelay);
    connect(FExpandTimer, &QTimer::timeout, this, &T_kv_DBTreeView::ExpandTimerTick);
  }
  // Further moves over the same node let the delay run on; another node starts it afresh. After
  // 500 ms over one node, moving to the next still takes the full 800 ms there.
  if (FExpandTimer->isActive() && FExpandNode == node)
    return;
  FExpandNode = node;
  FExpandTimer->start();
}

void T_kv_DBTreeView::StopExpandTimer() {
  if (FExpandTimer)
    FExpandTimer->stop();
  FExpandNode = nullptr;
}

void T_kv_DBTreeView::ExpandTimerTick() {
  // the node under the mouse is the one the drag was last seen over
  TTreeNode* node = GetNodeAt(FDragPos);
  // FExpandNode is only compared, never followed: the node that gets expanded comes from a fresh
  // lookup, so one deleted meanwhile is not touched.
  if (node && node == FExpandNode)
    node->Expand(false);
}

void T_kv_DBTreeView::DoEndDrag() {
  StopExpandTimer();
}

void T_kv_DBTreeView::DragDrop(QObject* source, const QPoint& pos) {
  StopExpandTimer();
  // A handler takes over the whole drop: neither the confirmation nor the change of reference, the
  // write and the move below happen.
  if (OnDragDrop) {
    OnDragDrop(this, source, pos);
    return;
  }
  TTreeNode* selected = Selected();
  if (!selected)
    return;
  TTreeNode* targetNode = GetNodeAt(pos);
  TkvDBItem* item = CheckObjectClass<T_kv_DBTreeNode>(selected)->Item();
  TkvDBItem* target = targetNode ? CheckObjectClass<T_kv_DBTreeNode>(targetNode)->Item() : nullptr;
  if (!item)
    return;
  if (FMoveOptions & moConfirmMove) {
    bool allow = true;
    CanMove(item, target, allow);
    if (!allow)
      return;
  }
  // The row is changed before it is written, and null makes it top-level. The node itself is moved
  // later, by one of the paths below.
  item->SetReference(target);
  TkvTable* table = FDataLink->Table();
  bool refresh = false;
  // With the default options (2 | 4 = 6) a row of an ordinary table is written, while one of a
  // memory-only table is not until moSaveInMemoryTable (8) is added.
  if ((FMoveOptions & moSaveMovedItem) && table &&
      (!table->IsMemoryOnly() || (FMoveOptions & moSaveInMemoryTable))) {
    try {
      refresh = item->Post() && table->HasOption(TkvTable::toRefreshAlways);
    } catch (...) {
      // a failed write keeps the move in the tree; the user sees why
      selected->MoveTo(targetNode, naAddChild);
      throw;
    }
  }
  // A refresh is left to place the node; it is deferred so that the table does not reload in the
  // middle of the drop. Otherwise the node goes last under the target, or last at the top level
  // when there is none.
  if (refresh)
    RefreshTable(true);
  else
    selected->MoveTo(targetNode, naAddChild);
}

void T_kv_DBTreeView::CanMove(TkvDBItem* item, TkvDBItem* target, bool& allow) {
  // A handler decides in place of the question; allow keeps the value the caller gave it unless
  // the handler changes it.
  if (OnCanMove) {
    OnCanMove(this, item, target, allow);
    return;
  }
  const QString text =
      target ? Format(kv_dbtreeview_impl::MoveToQuestion, {item->GetDisplayName(), target->GetDisplayName()})
             : Format(kv_dbtreeview_impl::MoveQuestion, {item->GetDisplayName()});
  allow = MessageYesNo(kv_dbtreeview_impl::MoveCaption, text);
}


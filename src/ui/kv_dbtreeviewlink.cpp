/*
 * Keeps the tree in step with the table: events from the table arrive in DataEvent, which finds
 * the row's node and inserts, renames, selects or deletes it. InsertItem makes or reuses a node
 * and RelinkNode then settles its place, so rows may arrive in any order. FApplying is raised
 * during events and clearing, which stops the view from writing the resulting selection changes
 * back. Building and clearing nodes depends on IsEnabled, that is, on the view having its window.
 */
#include "ui/kv_dbtreeviewlink.h"

#include "core/kv_textutils.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"
#include "ui/kv_dbtreenode.h"
#include "ui/kv_dbtreeview.h"

namespace kv_dbtreeviewlink_impl {
const QString NoOwner = QStringLiteral("Не указан владелец объекта просмотра данных.");

// Called in the base initialiser, so a missing owner raises before any part of the link is built.
T_kv_DBTreeView* CheckedOwner(T_kv_DBTreeView* owner) {
  if (!owner)
    throw Exception(NoOwner);
  return owner;
}

// Closes an update bracket of the nodes also when the work raises.
class NodesUpdate {
public:
  explicit NodesUpdate(TTreeNodes* nodes) : FNodes(nodes) { FNodes->BeginUpdate(); }
  ~NodesUpdate() { FNodes->EndUpdate(); }
  NodesUpdate(const NodesUpdate&) = delete;
  NodesUpdate& operator=(const NodesUpdate&) = delete;

private:
  TTreeNodes* FNodes;
};

// Marks the view's selection changes as the link's own.
class Applying {
public:
  // A counter, not a flag: when a Clear inside an event ends, it goes from 2 to 1 and the outer
  // event stays marked.
  explicit Applying(int& counter) : FCounter(counter) { ++FCounter; }
  ~Applying() { --FCounter; }
  Applying(const Applying&) = delete;
  Applying& operator=(const Applying&) = delete;

private:
  int& FCounter;
};
}  // namespace kv_dbtreeviewlink_impl

T_kv_TreeViewDataLink::T_kv_TreeViewDataLink(T_kv_DBTreeView* owner)
    : TkvDataLink(kv_dbtreeviewlink_impl::CheckedOwner(owner)), FTreeView(owner) {}

T_kv_TreeViewDataLink::~T_kv_TreeViewDataLink() {
  // Set first so that a leaving event raised by the detach does not touch the selection. Detaching
  // here, not in the base destructor, lets virtual calls still reach this class.
  FDestroying = true;
  try {
    SetTable(nullptr);
  } catch (...) {
    // the table has dropped the link in any case
  }
}

QString T_kv_TreeViewDataLink::NodeText(TkvDBItem* item) const {
  return item ? RemoveLineBreaks(item->GetDisplayName()) : QString();
}

void T_kv_TreeViewDataLink::UpdateNodeState(TkvDBItem* item, TTreeNode* node) {
  if (OnUpdateNodeState)
    OnUpdateNodeState(this, item, node);
}

// Walks the tree from its first node, so the cost grows with the node count. Row nodes match by
// Item, nodes of other classes by Data, the two places InsertItem stores the row.
TTreeNode* T_kv_TreeViewDataLink::FindNode(TkvDBItem* item) {
  if (!item)
    return nullptr;
  for (TTreeNode* node = FTreeView->Items()->GetFirstNode(); node; node = node->GetNext()) {
    if (auto* rowNode = dynamic_cast<T_kv_DBTreeNode*>(node); rowNode && rowNode->Item() == item)
      return node;
    if (node->Data() == item)
      return node;
  }
  return nullptr;
}

bool T_kv_TreeViewDataLink::IsEnabled() {
  return FTreeView->HandleAllocated();
}

void T_kv_TreeViewDataLink::BeginFill() {
  if (IsEnabled())
    FTreeView->Items()->BeginUpdate();
}

void T_kv_TreeViewDataLink::EndFill() {
  if (IsEnabled())
    FTreeView->Items()->EndUpdate();
}

void T_kv_TreeViewDataLink::Clear() {
  if (!IsEnabled())
    return;
  {
    // Clearing can deselect a node; unmarked, that would reset the link's current row.
    kv_dbtreeviewlink_impl::Applying applying(FApplying);
    FTreeView->Items()->Clear();
  }
  TkvDataLink::Clear();
}

void T_kv_TreeViewDataLink::DataEvent(int kind, TkvDBItem* item, int index) {
  kv_dbtreeviewlink_impl::Applying applying(FApplying);
  switch (kind) {
    case lnkAdded:
      InsertItem(item, index);
      break;
    case lnkDeleted:
      DeleteNode(item);
      break;
    case lnkChanged:
      // Only the text is renewed here; a changed parent row does not move an existing node.
      if (TTreeNode* node = FindNode(item))
        node->SetText(NodeText(item));
      else
        InsertItem(item, index);  // a row a filter lets in now
      break;
    case lnkEntered:
      if (TTreeNode* node = FindNode(item)) {
        if (node->Parent())
          node->Parent()->Expand(false);
        if (!node->Selected())
          node->SetSelected(true);
      }
      break;
    case lnkLeaving:
      if (!FDestroying)
        if (TTreeNode* node = FindNode(item))
          node->SetSelected(false);
      break;
    default:
      break;
  }
}

void T_kv_TreeViewDataLink::DeleteNode(TkvDBItem* item) {
  TTreeNode* node = FindNode(item);
  if (!node)
    return;
  // the rows of the child nodes stay in the table: their nodes stay in the tree
  kv_dbtreeviewlink_impl::NodesUpdate update(FTreeView->Items());
  // Each move takes the first child away, so the loop ends and the children keep their order at
  // the end of the top level. Delete would free any still below the node.
  while (node->HasChildren())
    node->Item(0)->MoveTo(nullptr, naAddChild);
  node->Delete();
}

void T_kv_TreeViewDataLink::InsertItem(TkvDBItem* item, int index) {
  TkvDataLink::InsertItem(item, index);
  if (!item || !IsEnabled())
    return;
  // An existing node is reused, so a row reported twice does not get a second one.
  TTreeNode* node = FindNode(item);
  // The handler may supply its own node; if it leaves null, the default node is made below.
  if (!node && OnCreateItemNode)
    OnCreateItemNode(this, item, node);
  if (!node) {
    TkvDBItem* reference = item->UsesSource() ? item->GetReference() : nullptr;
    TTreeNode* parentNode = reference ? FindNode(reference) : nullptr;
    if (parentNode) {
      node = FTreeView->Items()->AddChild(parentNode, NodeText(item));
      UpdateNodeState(reference, parentNode);
    } else {
      node = FTreeView->Items()->Add(nullptr, NodeText(item));
    }
  }
  if (auto* rowNode = dynamic_cast<T_kv_DBTreeNode*>(node))
    rowNode->SetItem(item);
  else
    node->SetData(item);
  // RelinkNode reports the state itself when it returns true, so the item's node is updated here
  // only in the other cases.
  if (!item->UsesSource() || !RelinkNode(item, node))
    UpdateNodeState(item, node);
}

// Works upward, then downward. If B names A as parent but arrives first, B stands at the top
// level; when A comes, the loop finds B and moves it under A.
bool T_kv_TreeViewDataLink::RelinkNode(TkvDBItem* item, TTreeNode* node) {
  TTreeNodes* nodes = FTreeView->Items();
  kv_dbtreeviewlink_impl::NodesUpdate update(nodes);
  TkvDBItem* reference = item->GetReference();
  TTreeNode* parentNode = reference ? FindNode(reference) : nullptr;
  // rows that name each other as parents cannot both go under the other
  if (parentNode && parentNode != node->Parent() && parentNode != node && !parentNode->HasAsParent(node)) {
    node->MoveTo(parentNode, naAddChild);
    parentNode->Collapse(true);
    UpdateNodeState(reference, parentNode);
  }
  bool moved = false;
  if (TkvTable* table = Table()) {
    for (int i = 0; i < table->GetCount(); ++i) {
      TkvDBItem* row = table->GetItem(i);
      if (row == item || row->GetReference() != item)
        continue;
      // Skips children already in place and those above the node. If A and B name each other and B
      // came first, A was put under B, so B stays where it is.
      TTreeNode* child = FindNode(row);
      if (!child || child->Parent() == node || child == node || node->HasAsParent(child))
        continue;
      child->MoveTo(node, naAddChild);
      moved = true;
    }
  }
  node->Collapse(true);
  if (moved)
    UpdateNodeState(item, node);
  return moved;
}

/*
 * Holds a tree of nodes and serves it to Qt views as a one-column item model. A node stores its
 * children and data; TTreeNodes stores the roots and wraps structural changes in the begin and end
 * calls Qt requires. Adding and moving go through Place, which turns an attach mode into a parent
 * and position, then through InsertNode or MoveNode. FInTree marks nodes the model may give
 * indexes for, and FClearing silences row removal while the whole tree is being freed. The
 * expanded state is kept in the node and synchronised with the view both ways.
 */
#include "ui/kv_dbtreemodel.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "core/gui/kv_imagelist.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>

// ---------------------------------------------------------------- TTreeNode

TTreeNode::TTreeNode(TTreeNodes* owner) : FOwner(owner) {}

// Deleting a node removes it from the model first, while its parent link is intact, then frees the
// subtree. Children are marked as out of the tree beforehand, so only the top node announces a
// removal. Swapping the list out keeps the loop independent of FChildren.
TTreeNode::~TTreeNode() {
  if (FInTree && FOwner && !FOwner->FClearing)
    FOwner->RemoveNode(this);
  std::vector<TTreeNode*> children;
  children.swap(FChildren);
  for (TTreeNode* child : children) {
    // gone from the model together with this node
    child->FInTree = false;
    child->FParent = nullptr;
    delete child;
  }
}

// The position is searched among the siblings on each call, so the cost grows with their number. A
// node outside the tree has -1.
int TTreeNode::Index() const {
  if (!FInTree || !FOwner)
    return -1;
  const std::vector<TTreeNode*>& siblings = FParent ? FParent->FChildren : FOwner->FRoots;
  const auto it = std::find(siblings.begin(), siblings.end(), this);
  return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

// A root node has level 0, its children level 1.
int TTreeNode::Level() const {
  int level = 0;
  for (const TTreeNode* p = FParent; p; p = p->FParent)
    ++level;
  return level;
}

// Looks at ancestors of any depth; a node does not count as its own parent.
bool TTreeNode::HasAsParent(const TTreeNode* node) const {
  if (!node)
    return false;
  for (const TTreeNode* p = FParent; p; p = p->FParent)
    if (p == node)
      return true;
  return false;
}

// Walks depth first: first child, else next sibling, else the next sibling of the nearest ancestor
// that has one. With roots A (children A1, A2) and B the order is A, A1, A2, B, then null.
TTreeNode* TTreeNode::GetNext() const {
  if (!FChildren.empty())
    return FChildren.front();
  for (const TTreeNode* node = this; node; node = node->FParent) {
    const std::vector<TTreeNode*>& siblings = node->FParent ? node->FParent->FChildren : node->FOwner->FRoots;
    const auto it = std::find(siblings.begin(), siblings.end(), node);
    if (it != siblings.end() && it + 1 != siblings.end())
      return *(it + 1);
  }
  return nullptr;
}

void TTreeNode::SetText(const QString& text) {
  // An equal text sends no change signal, which spares the views a repaint.
  if (text == FText)
    return;
  FText = text;
  if (FOwner)
    FOwner->NodeChanged(this);
}

void TTreeNode::SetImageIndex(int value) {
  FImageIndex = value;
  if (FOwner)
    FOwner->NodeChanged(this);
}

void TTreeNode::SetSelectedIndex(int value) {
  FSelectedIndex = value;
  if (FOwner)
    FOwner->NodeChanged(this);
}

void TTreeNode::SetStateIndex(int value) {
  FStateIndex = value;
  if (FOwner)
    FOwner->NodeChanged(this);
}

// A node without children is not marked expanded, and this also ends the recursion at the leaves.
void TTreeNode::Expand(bool recursive) {
  if (!HasChildren())
    return;
  if (FOwner)
    FOwner->SetExpanded(this, true);
  if (recursive)
    for (TTreeNode* child : FChildren)
      child->Expand(true);
}

void TTreeNode::Collapse(bool recursive) {
  if (FOwner)
    FOwner->SetExpanded(this, false);
  if (recursive)
    for (TTreeNode* child : FChildren)
      child->Collapse(true);
}

// The selection lives in the view's selection model, so without a view no node is selected.
bool TTreeNode::Selected() const {
  if (!FInTree || !FOwner || !FOwner->FView || !FOwner->FView->selectionModel())
    return false;
  return FOwner->FView->selectionModel()->isSelected(FOwner->IndexOf(this));
}

void TTreeNode::SetSelected(bool value) {
  if (!FInTree || !FOwner || !FOwner->FView || !FOwner->FView->selectionModel())
    return;
  QItemSelectionModel* selection = FOwner->FView->selectionModel();
  // Selecting makes this node both current and the sole selection. Deselecting a selected node
  // clears the view's whole selection and its current index; for a node that is not selected
  // nothing changes.
  if (value)
    selection->setCurrentIndex(FOwner->IndexOf(this), QItemSelectionModel::ClearAndSelect);
  else if (Selected())
    selection->clear();
}

// A node already in the tree is moved; a detached one that has this owner is inserted. The subtree
// test stands here for the insert, since MoveNode makes its own.
void TTreeNode::MoveTo(TTreeNode* destination, TNodeAttachMode mode) {
  if (!FOwner || destination == this)
    return;
  TTreeNode* parent = nullptr;
  int position = -1;
  FOwner->Place(destination, mode, parent, position);
  if (FInTree)
    FOwner->MoveNode(this, parent, position);
  else if (parent != this && !(parent && parent->HasAsParent(this)))
    FOwner->InsertNode(this, parent, position);
}

// The destructor takes the node out of the model; the pointer is dead on return.
void TTreeNode::Delete() {
  delete this;
}

// Copies content only: children, parent, owner and expanded state stay as they are. One change
// signal covers all the fields.
void TTreeNode::Assign(TTreeNode* source) {
  if (!source || source == this)
    return;
  FText = source->FText;
  FData = source->FData;
  FImageIndex = source->FImageIndex;
  FSelectedIndex = source->FSelectedIndex;
  FStateIndex = source->FStateIndex;
  if (FOwner)
    FOwner->NodeChanged(this);
}

// ---------------------------------------------------------------- TTreeNodes

TTreeNodes::TTreeNodes(QObject* parent) : QAbstractItemModel(parent) {}

TTreeNodes::~TTreeNodes() {
  // With the flag up and the roots marked as out of the tree, the nodes die without calling back
  // into a model that is itself being destroyed.
  FClearing = true;
  std::vector<TTreeNode*> roots;
  roots.swap(FRoots);
  for (TTreeNode* node : roots) {
    node->FInTree = false;
    delete node;
  }
}

void TTreeNodes::SetView(QTreeView* view) {
  if (FView == view)
    return;
  // The former view must stop reporting, or its expanding and collapsing would still write into
  // the nodes.
  QObject::disconnect(FExpandedConnection);
  QObject::disconnect(FCollapsedConnection);
  FView = view;
  if (!view)
    return;
  FExpandedConnection =
      connect(view, &QTreeView::expanded, this, [this](const QModelIndex& index) { ViewExpanded(index, true); });
  FCollapsedConnection =
      connect(view, &QTreeView::collapsed, this, [this](const QModelIndex& index) { ViewExpanded(index, false); });
}

TTreeNode* TTreeNodes::CreateNode() {
  return NodeClass ? NodeClass(this) : new TTreeNode(this);
}

// A position of -1 means the end. The child modes take the destination as parent, the others take
// its parent; without a destination both lead to the root level. Inserting at a destination with
// index 2 gives its parent and position 2, so the new node lands before it.
void TTreeNodes::Place(TTreeNode* destination, TNodeAttachMode mode, TTreeNode*& parent, int& position) {
  switch (mode) {
    case naAddChild:
      parent = destination;
      position = -1;
      break;
    case naAddChildFirst:
      parent = destination;
      position = 0;
      break;
    case naAddFirst:
      parent = destination ? destination->FParent : nullptr;
      position = 0;
      break;
    case naInsert:
      parent = destination ? destination->FParent : nullptr;
      position = destination ? destination->Index() : -1;
      break;
    case naAdd:
    default:
      parent = destination ? destination->FParent : nullptr;
      position = -1;
      break;
  }
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const QString& text) {
  return AddNode(CreateNode(), sibling, text, naAdd);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const QString& text) {
  return AddNode(CreateNode(), parent, text, naAddChild);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const QString& text) {
  return AddNode(CreateNode(), parent, text, naAddChildFirst);
}

// Owner and text are set before the insertion, so views that ask during the insert signals find
// the node complete.
TTreeNode* TTreeNodes::AddNode(TTreeNode* node, TTreeNode* relative, const QString& text, TNodeAttachMode mode) {
  if (!node)
    return nullptr;
  node->FOwner = this;
  node->FText = text;
  TTreeNode* parent = nullptr;
  int position = -1;
  Place(relative, mode, parent, position);
  InsertNode(node, parent, position);
  return node;
}

void TTreeNodes::InsertNode(TTreeNode* node, TTreeNode* parent, int position) {
  std::vector<TTreeNode*>& siblings = SiblingsOf(parent);
  const int count = static_cast<int>(siblings.size());
  // Any position outside the list becomes an append: with 3 siblings, both -1 and 7 give 3.
  if (position < 0 || position > count)
    position = count;
  // Qt wants the rows announced before the list changes, with the final row number.
  beginInsertRows(IndexOf(parent), position, position);
  siblings.insert(siblings.begin() + position, node);
  node->FParent = parent;
  // a node built with children brings them along
  std::vector<TTreeNode*> pending{node};
  // The whole subtree must be marked before endInsertRows, because views may ask for indexes then
  // and IndexOf gives none for an unmarked node.
  while (!pending.empty()) {
    TTreeNode* each = pending.back();
    pending.pop_back();
    each->FInTree = true;
    pending.insert(pending.end(), each->FChildren.begin(), each->FChildren.end());
  }
  endInsertRows();
}

// Unlinks the node without freeing it; its children stay attached and are freed by the destructor.
void TTreeNodes::RemoveNode(TTreeNode* node) {
  TTreeNode* parent = node->FParent;
  std::vector<TTreeNode*>& siblings = SiblingsOf(parent);
  const auto it = std::find(siblings.begin(), siblings.end(), node);
  if (it == siblings.end())
    return;
  const int row = static_cast<int>(it - siblings.begin());
  beginRemoveRows(IndexOf(parent), row, row);
  siblings.erase(siblings.begin() + row);
  node->FParent = nullptr;
  node->FInTree = false;
  endRemoveRows();
  // Comes after endRemoveRows, because it may call the view, which must see a finished change.
  ChildrenGone(parent);
}

void TTreeNodes::MoveNode(TTreeNode* node, TTreeNode* parent, int position) {
  // never into its own subtree
  if (parent == node || (parent && parent->HasAsParent(node)))
    return;
  TTreeNode* oldParent = node->FParent;
  const int row = node->Index();
  const int destinationCount = static_cast<int>(SiblingsOf(parent).size());
  const int destination = position < 0 || position > destinationCount ? destinationCount : position;
  // Both values mean the place the node already has, and Qt refuses such a move.
  if (oldParent == parent && (destination == row || destination == row + 1))
    return;
  if (!beginMoveRows(IndexOf(oldParent), row, row, IndexOf(parent), destination))
    return;
  std::vector<TTreeNode*>& source = SiblingsOf(oldParent);
  source.erase(source.begin() + row);
  std::vector<TTreeNode*>& target = SiblingsOf(parent);
  // The destination counts the siblings with the node still among them. Moving A in A, B, C, D to
  // destination 3 first leaves B, C, D, so A goes in at 2 and the result is B, C, A, D. A move to
  // another parent or towards the front needs no correction.
  const int at = oldParent == parent && destination > row ? destination - 1 : destination;
  target.insert(target.begin() + at, node);
  node->FParent = parent;
  endMoveRows();
  ChildrenGone(oldParent);
}

// A parent that lost its last child is collapsed, so children added later do not appear already
// expanded.
void TTreeNodes::ChildrenGone(TTreeNode* parent) {
  if (parent && parent->FChildren.empty() && parent->FExpanded)
    SetExpanded(parent, false);
}

void TTreeNodes::Delete(TTreeNode* node) {
  // A node of another model is left alone.
  if (node && node->FOwner == this)
    delete node;
}

void TTreeNodes::Clear() {
  if (FRoots.empty())
    return;
  beginResetModel();
  // Inside a model reset no single row removals may be announced. The roots are swapped out first,
  // so the model is already empty while the nodes are freed.
  FClearing = true;
  std::vector<TTreeNode*> roots;
  roots.swap(FRoots);
  for (TTreeNode* node : roots) {
    node->FInTree = false;
    delete node;
  }
  FClearing = false;
  endResetModel();
}

void TTreeNodes::BeginUpdate() {
  // Brackets nest, and listeners hear of the outermost pair. Row signals are not held back in
  // between.
  if (++FUpdateCount == 1)
    Q_EMIT UpdatingChanged(true);
}

void TTreeNodes::EndUpdate() {
  if (FUpdateCount <= 0)
    return;
  if (--FUpdateCount == 0)
    Q_EMIT UpdatingChanged(false);
}

// Counts nodes of all levels by walking the tree on each call.
int TTreeNodes::Count() const {
  int count = 0;
  for (TTreeNode* node = GetFirstNode(); node; node = node->GetNext())
    ++count;
  return count;
}

// The index runs in GetNext order, not per level: with roots A (children A1, A2) and B, index 3 is
// B. Each call walks from the start, so a loop over all indexes is quadratic; use GetNext there.
TTreeNode* TTreeNodes::Item(int index) const {
  if (index < 0)
    return nullptr;
  TTreeNode* node = GetFirstNode();
  for (int i = 0; node && i < index; ++i)
    node = node->GetNext();
  return node;
}

TTreeNode* TTreeNodes::NodeFromIndex(const QModelIndex& index) const {
  // The internal pointer is a node only in this model's indexes, hence the check. The index must
  // not outlive its node.
  if (!index.isValid() || index.model() != this)
    return nullptr;
  return static_cast<TTreeNode*>(index.internalPointer());
}

QModelIndex TTreeNodes::IndexOf(const TTreeNode* node) const {
  // The invalid index stands for the root level, which is why a null node, as the parent of a
  // root, needs no special care in the callers.
  if (!node || !node->FInTree || node->FOwner != this)
    return QModelIndex();
  return createIndex(node->Index(), 0, const_cast<TTreeNode*>(node));
}

void TTreeNodes::NodeChanged(TTreeNode* node) {
  if (!node->FInTree)
    return;
  const QModelIndex index = IndexOf(node);
  // No roles are named, so views treat all data of the node as changed.
  Q_EMIT dataChanged(index, index);
}

void TTreeNodes::SetExpanded(TTreeNode* node, bool expanded) {
  // The flag is kept even without a view. With one, its signal comes back through ViewExpanded and
  // stores the same value.
  node->FExpanded = expanded;
  if (FView && node->FInTree)
    FView->setExpanded(IndexOf(node), expanded);
}

// Records what the view did and never calls it back, so the two directions cannot loop.
void TTreeNodes::ViewExpanded(const QModelIndex& index, bool expanded) {
  if (TTreeNode* node = NodeFromIndex(index))
    node->FExpanded = expanded;
}

QModelIndex TTreeNodes::index(int row, int column, const QModelIndex& parent) const {
  // Qt may ask for cells that do not exist; such requests get an invalid index.
  if (column != 0 || row < 0)
    return QModelIndex();
  TTreeNode* parentNode = NodeFromIndex(parent);
  const std::vector<TTreeNode*>& siblings = parentNode ? parentNode->FChildren : FRoots;
  if (row >= static_cast<int>(siblings.size()))
    return QModelIndex();
  return createIndex(row, 0, siblings[static_cast<size_t>(row)]);
}

QModelIndex TTreeNodes::parent(const QModelIndex& child) const {
  TTreeNode* node = NodeFromIndex(child);
  return node ? IndexOf(node->FParent) : QModelIndex();
}

int TTreeNodes::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only column 0 has children.
  if (parent.column() > 0)
    return 0;
  TTreeNode* node = NodeFromIndex(parent);
  return static_cast<int>(node ? node->FChildren.size() : FRoots.size());
}

int TTreeNodes::columnCount(const QModelIndex&) const {
  return 1;
}

bool TTreeNodes::hasChildren(const QModelIndex& parent) const {
  return rowCount(parent) > 0;
}

namespace kv_dbtreemodel_impl {
// The state picture, then the node's own picture (the selected one while selected),
// side by side as the tree draws them.
QVariant NodePicture(const TTreeNodes& nodes, const TTreeNode& node) {
  QPixmap state;
  if (nodes.StateImages() && node.StateIndex() >= 0)
    state = nodes.StateImages()->Pixmap(node.StateIndex());
  QPixmap picture;
  if (nodes.Images()) {
    // The selected picture needs both a selected node and an index of its own; otherwise the
    // normal one is used.
    const int index = node.Selected() && node.SelectedIndex() >= 0 ? node.SelectedIndex() : node.ImageIndex();
    if (index >= 0)
      picture = nodes.Images()->Pixmap(index);
  }
  // An empty variant tells the view there is no decoration, so no room is kept for one.
  if (state.isNull() && picture.isNull())
    return QVariant();
  if (state.isNull())
    return picture;
  if (picture.isNull())
    return state;
  // The widths add up and the larger height counts: 16x16 beside 32x24 gives 48x24. Both pictures
  // are aligned at the top.
  QPixmap both(state.width() + picture.width(), std::max(state.height(), picture.height()));
  both.fill(Qt::transparent);
  QPainter painter(&both);
  painter.drawPixmap(0, 0, state);
  painter.drawPixmap(state.width(), 0, picture);
  return both;
}
}  // namespace kv_dbtreemodel_impl

QVariant TTreeNodes::data(const QModelIndex& index, int role) const {
  TTreeNode* node = NodeFromIndex(index);
  if (!node)
    return QVariant();
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return node->FText;
  if (role == Qt::DecorationRole)
    return kv_dbtreemodel_impl::NodePicture(*this, *node);
  return QVariant();
}

void TTreeNodes::SetImages(TkvImageList* images) {
  FImages = images;
  // Picture sizes may differ from the former list, so views must lay their rows out again; an
  // empty tree has nothing to redo.
  if (rowCount() > 0)
    Q_EMIT layoutChanged();
}

void TTreeNodes::SetStateImages(TkvImageList* images) {
  FStateImages = images;
  if (rowCount() > 0)
    Q_EMIT layoutChanged();
}

Qt::ItemFlags TTreeNodes::flags(const QModelIndex& index) const {
  // The invalid index is the area outside the nodes: something may be dropped there, but there is
  // nothing to select or drag.
  if (!index.isValid())
    return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList TTreeNodes::mimeTypes() const {
  return {TkvTreeNodesMime::Format};
}

QMimeData* TTreeNodes::mimeData(const QModelIndexList& indexes) const {
  auto* mime = new TkvTreeNodesMime;
  // The nodes travel as plain pointers, so the data has meaning within this process and while the
  // nodes live. The caller receives ownership of the object.
  mime->Source = FView.data();
  for (const QModelIndex& index : indexes)
    if (TTreeNode* node = NodeFromIndex(index))
      mime->Nodes.push_back(node);
  // The empty payload makes the format show up in the mime data, so a drop target can recognise
  // it; the content is in Nodes.
  mime->setData(TkvTreeNodesMime::Format, QByteArray());
  return mime;
}

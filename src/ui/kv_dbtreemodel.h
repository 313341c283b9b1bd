#pragma once
// The nodes of a tree view and the item model that shows them: a node has a text, a data
// pointer, image indexes and child nodes it owns. Every change of the nodes reaches the
// views through the model's signals; expanding and selecting go to the one view the
// nodes are attached to.

#include <QAbstractItemModel>
#include <QMimeData>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QTreeView;
class TTreeNodes;
class TkvImageList;

enum TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

class TTreeNode {
public:
  explicit TTreeNode(TTreeNodes* owner);
  // Leaves the tree (with its children) when still in it.
  virtual ~TTreeNode();
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  TTreeNodes* Owner() const { return FOwner; }
  TTreeNode* Parent() const { return FParent; }
  int Count() const { return static_cast<int>(FChildren.size()); }
  TTreeNode* Item(int index) const { return FChildren.at(static_cast<size_t>(index)); }
  bool HasChildren() const { return !FChildren.empty(); }
  // Position among its siblings.
  int Index() const;
  int Level() const;
  // The node is inside the subtree of `node` (not the node itself).
  bool HasAsParent(const TTreeNode* node) const;
  // The next node in the order of the whole tree (depth first), none after the last.
  TTreeNode* GetNext() const;

  const QString& Text() const { return FText; }
  void SetText(const QString& text);
  void* Data() const { return FData; }
  void SetData(void* data) { FData = data; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  int SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int value);
  int StateIndex() const { return FStateIndex; }
  void SetStateIndex(int value);

  // A node without children is never expanded.
  bool Expanded() const { return FExpanded && HasChildren(); }
  void Expand(bool recursive);
  void Collapse(bool recursive);
  bool Selected() const;
  void SetSelected(bool value);

  // Moves the node (with its subtree) relative to `destination`; none stands for the top
  // level. A move into the node's own subtree does nothing.
  void MoveTo(TTreeNode* destination, TNodeAttachMode mode);
  // Frees the node and its subtree.
  void Delete();
  // Copies text, data and image indexes.
  virtual void Assign(TTreeNode* source);

private:
  friend class TTreeNodes;
  TTreeNodes* FOwner;
  TTreeNode* FParent = nullptr;
  std::vector<TTreeNode*> FChildren;
  QString FText;
  void* FData = nullptr;
  int FImageIndex = -1;
  int FSelectedIndex = -1;
  int FStateIndex = -1;
  bool FExpanded = false;
  bool FInTree = false;  // reachable through the model
};

// Makes a node of the owner: the "class" of the nodes a tree creates.
using TTreeNodeClass = std::function<TTreeNode*(TTreeNodes* owner)>;

// What a drag of nodes carries: the view it started in and the dragged nodes.
class TkvTreeNodesMime : public QMimeData {
  Q_OBJECT
public:
  static inline const QString Format = QStringLiteral("application/x-kv-treenodes");
  QPointer<QObject> Source;
  std::vector<TTreeNode*> Nodes;
};

// The nodes of one tree (VCL's Items) and the model over them: one column, a node per row.
class TTreeNodes : public QAbstractItemModel {
  Q_OBJECT
public:
  explicit TTreeNodes(QObject* parent = nullptr);
  ~TTreeNodes() override;

  // The view that shows the nodes: expanding and selecting act on it.
  QTreeView* View() const { return FView; }
  void SetView(QTreeView* view);
  TTreeNodeClass NodeClass;

  // The pictures of the nodes (ImageIndex, SelectedIndex) and of their states
  // (StateIndex); not owned, none: no picture.
  TkvImageList* Images() const { return FImages; }
  void SetImages(TkvImageList* images);
  TkvImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TkvImageList* images);

  // Appends after the last sibling of `sibling` (none: at the top level).
  TTreeNode* Add(TTreeNode* sibling, const QString& text);
  // Appends as the last child of `parent` (none: at the top level).
  TTreeNode* AddChild(TTreeNode* parent, const QString& text);
  TTreeNode* AddChildFirst(TTreeNode* parent, const QString& text);
  // Puts a node made by the caller (not yet in the tree) in place.
  TTreeNode* AddNode(TTreeNode* node, TTreeNode* relative, const QString& text, TNodeAttachMode mode);
  void Delete(TTreeNode* node);
  void Clear();
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Every node counts, at any depth.
  int Count() const;
  // The node at a position in the order of the whole tree (depth first); none outside.
  TTreeNode* Item(int index) const;
  TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front(); }
  int TopCount() const { return static_cast<int>(FRoots.size()); }
  TTreeNode* Top(int index) const { return FRoots.at(static_cast<size_t>(index)); }

  TTreeNode* NodeFromIndex(const QModelIndex& index) const;
  QModelIndex IndexOf(const TTreeNode* node) const;

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  // Drops are the view's business: the model never moves rows by itself.
  bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override { return false; }

Q_SIGNALS:
  // The outermost update bracket opens (true) or closes.
  void UpdatingChanged(bool updating);

private:
  friend class TTreeNode;
  TTreeNode* CreateNode();
  std::vector<TTreeNode*>& SiblingsOf(TTreeNode* parent) { return parent ? parent->FChildren : FRoots; }
  // Inserts a node that is in no tree under `parent` at `position`.
  void InsertNode(TTreeNode* node, TTreeNode* parent, int position);
  // Takes a node with its subtree out of the model (not freed).
  void RemoveNode(TTreeNode* node);
  void MoveNode(TTreeNode* node, TTreeNode* parent, int position);
  void NodeChanged(TTreeNode* node);
  void SetExpanded(TTreeNode* node, bool expanded);
  void ViewExpanded(const QModelIndex& index, bool expanded);
  // Where a node goes for an attach mode relative to `destination`: parent and position
  // among its children (-1: the end).
  void Place(TTreeNode* destination, TNodeAttachMode mode, TTreeNode*& parent, int& position);
  // A parent that lost its last child is no longer expanded.
  void ChildrenGone(TTreeNode* parent);

  std::vector<TTreeNode*> FRoots;
  QPointer<QTreeView> FView;
  QMetaObject::Connection FExpandedConnection;
  QMetaObject::Connection FCollapsedConnection;
  int FUpdateCount = 0;
  bool FClearing = false;
  TkvImageList* FImages = nullptr;
  TkvImageList* FStateImages = nullptr;
};

#pragma once
// The data link of a data-bound tree view: every shown row gets a node; a row that uses a
// source row (its parent) is put under the parent's node, and rows that arrive before
// their parent move under it when it comes. Nodes are built only while the view has a
// window.

#include <QString>

#include <functional>

#include "db/kv_datalink.h"

class TTreeNode;
class T_kv_DBTreeView;

class T_kv_TreeViewDataLink : public TkvDataLink {
public:
  using TCreatetItemTreeNode = std::function<void(T_kv_TreeViewDataLink* sender, TkvDBItem* item, TTreeNode*& node)>;
  using TUpdateItemTreeNodeState =
      std::function<void(T_kv_TreeViewDataLink* sender, TkvDBItem* item, TTreeNode* node)>;

  // Raises "Не указан владелец объекта просмотра данных." without an owner.
  explicit T_kv_TreeViewDataLink(T_kv_DBTreeView* owner);
  ~T_kv_TreeViewDataLink() override;

  T_kv_DBTreeView* TreeView() const { return FTreeView; }
  bool Destroying() const { return FDestroying; }
  // The display name on one line.
  QString NodeText(TkvDBItem* item) const;
  // Puts the node under its row's parent node and the nodes of the row's children under
  // it; true when a child moved.
  bool RelinkNode(TkvDBItem* item, TTreeNode* node);
  // The view is changing its selection for the link: it must not write it back.
  bool Applying() const { return FApplying > 0; }

  TCreatetItemTreeNode OnCreateItemNode;
  TUpdateItemTreeNodeState OnUpdateNodeState;

  virtual void UpdateNodeState(TkvDBItem* item, TTreeNode* node);
  // The first node (depth first) that shows the row; none for none.
  virtual TTreeNode* FindNode(TkvDBItem* item);

  bool IsEnabled() override;
  void BeginFill() override;
  void EndFill() override;
  void Clear() override;
  void DataEvent(int kind, TkvDBItem* item, int index) override;
  void InsertItem(TkvDBItem* item, int index) override;

private:
  void DeleteNode(TkvDBItem* item);
  T_kv_DBTreeView* FTreeView;
  bool FDestroying = false;
  int FApplying = 0;
};

#pragma once
// A tree node that shows one row of a table (the row is not owned).

#include "ui/kv_dbtreemodel.h"

class TkvDBItem;

class T_kv_DBTreeNode : public TTreeNode {
public:
  using TTreeNode::TTreeNode;

  TkvDBItem* Item() const { return FItem; }
  virtual void SetItem(TkvDBItem* item) { FItem = item; }
  // Another row node's row is taken over as well.
  void Assign(TTreeNode* source) override;

private:
  TkvDBItem* FItem = nullptr;
};

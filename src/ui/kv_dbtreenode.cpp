/*
 * Copies the base fields, then the row through the virtual SetItem, null first.
 */
#include "ui/kv_dbtreenode.h"

void T_kv_DBTreeNode::Assign(TTreeNode* source) {
  TTreeNode::Assign(source);
  if (auto* node = dynamic_cast<T_kv_DBTreeNode*>(source)) {
    SetItem(nullptr);
    SetItem(node->Item());
  }
}

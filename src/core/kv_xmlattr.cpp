/*
 * Keeps an attribute and its node in step: the constructor attaches, the destructor detaches, and
 * the setters call the node's Touch before they change anything.
 */
#include "core/kv_xmlattr.h"

#include "core/kv_xmlnode.h"

TkvXMLAttr::TkvXMLAttr(TkvXMLNode* node, const QString& name, const QString& value) : FName(name) {
  if (!value.isEmpty()) FValue.SetText(value);
  if (node) node->AttachAttribute(this);
}

TkvXMLAttr::~TkvXMLAttr() {
  if (FNode) FNode->DetachAttribute(this);
}

void TkvXMLAttr::SetName(const QString& name) {
  if (FNode) FNode->Touch();
  FName = name;
}

void TkvXMLAttr::SetValue(const QString& value) {
  if (FNode) FNode->Touch();
  FValue.SetText(value);
}

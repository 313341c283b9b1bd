#include "core/kv_xmlattr.h"

#include "core/kv_xmlnode.h"

TkvXMLAttr::TkvXMLAttr(TkvXMLNode* node, const QString& name, const QString& value) : FName(name) {
  FValue.SetText(value);
  if (node) node->AttachAttribute(this);
}

TkvXMLAttr::~TkvXMLAttr() {
  if (FNode) FNode->DetachAttribute(this);
}

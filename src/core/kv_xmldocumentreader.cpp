#include "core/kv_xmldocumentreader.h"

#include "core/kv_xmldocument.h"

TkvXMLDocumentReader::~TkvXMLDocumentReader() { Close(); }

void TkvXMLDocumentReader::DoStartElement(TkvXMLReaderNode* node) {
  TkvXMLNode* parent = nullptr;
  if (node->Depth == 0) {
    if (FRoot) return;  // a later top-level element is dropped with its content
  } else {
    parent = node->Parent ? static_cast<TkvXMLNode*>(node->Parent->UserData) : nullptr;
    if (!parent) return;  // inside a dropped element
  }
  std::unique_ptr<TkvXMLNode> element(FDocument ? FDocument->NewNode() : new TkvXMLNode);
  element->SetName(node->LocalName);
  if (!node->Prefix.isEmpty()) element->SetPrefix(node->Prefix);
  if (parent) parent->AttachChild(element.get());
  else FRoot = std::move(element);
  node->UserData = parent ? element.release() : FRoot.get();
}

void TkvXMLDocumentReader::DoAttribute(TkvXMLReaderNode* node, const TData& data) {
  if (auto* element = static_cast<TkvXMLNode*>(node->UserData)) element->AddAttribute(data.AttrName, data.AttrValue);
}

void TkvXMLDocumentReader::DoText(TkvXMLReaderNode* node, const QString& text) {
  auto* element = static_cast<TkvXMLNode*>(node->UserData);
  if (!element) return;
  if (element->HasChildren()) {
    auto* textNode = new TkvXMLNode(element);
    textNode->SetText(text);
  } else {
    element->SetText(text);
  }
}

void TkvXMLDocumentReader::DoAttributeUtf8(TkvXMLReaderNode* node, const QString& name, const char* data, qsizetype size) {
  if (auto* element = static_cast<TkvXMLNode*>(node->UserData)) element->AddAttributeUtf8(name, data, size);
}

void TkvXMLDocumentReader::DoTextUtf8(TkvXMLReaderNode* node, const char* data, qsizetype size) {
  auto* element = static_cast<TkvXMLNode*>(node->UserData);
  if (!element) return;
  if (element->HasChildren()) {
    auto* textNode = new TkvXMLNode(element);
    textNode->SetTextUtf8(data, size);
  } else {
    element->SetTextUtf8(data, size);
  }
}

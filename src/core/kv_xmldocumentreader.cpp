#include "core/kv_xmldocumentreader.h"

#include <new>
#include <utility>

#include "core/kv_xmlattr.h"
#include "core/kv_xmldocument.h"

TkvXMLDocumentReader::TkvXMLDocumentReader(TkvXMLDocument* document)
    : FDocument(document), FArena(new TkvXMLArena) {}

TkvXMLDocumentReader::~TkvXMLDocumentReader() {
  Close();
  FreePending();
  FRoot.reset();
  if (FArena) FArena->Release(false);
}

void TkvXMLDocumentReader::FreePending() {
  // the elements left open by a failed read, deepest first: each holds its finished children
  if (FArena && !FPending.empty()) FArena->Touch();
  while (!FPending.empty()) {
    TkvXMLNode* node = FPending.back();
    FPending.pop_back();
    node->FParent = nullptr;  // not in the parent's list yet
    delete node;
  }
  FStarts.clear();
}

inline TkvXMLNode* TkvXMLDocumentReader::NewNode() {
  if (FDocument) {
    if (TkvXMLNode* node = FDocument->CreateNode()) {
      FArena->Touch();  // a node of the document's own class wants its destructor
      return node;
    }
  }
  return TkvXMLNode::NewInArena(FArena);
}

void TkvXMLDocumentReader::DoStartElement(TkvXMLReaderNode* node) {
  TkvXMLNode* parent = nullptr;
  if (node->Depth == 0) {
    if (FRoot) return;  // a later top-level element is dropped with its content
  } else {
    parent = node->Parent ? static_cast<TkvXMLNode*>(node->Parent->UserData) : nullptr;
    if (!parent) return;  // inside a dropped element
  }
  std::unique_ptr<TkvXMLNode> element(NewNode());
  // a name or prefix in memory of its own (not a shared name) wants the node's destructor
  const QString& name = node->LocalName;
  if (name.capacity() != 0 || !node->Prefix.isEmpty()) {
    FArena->Touch();
    if (!node->Prefix.isEmpty()) element->FPrefix = std::make_unique<QString>(node->Prefix);
  }
  KvShareText(element->FName, name);
  if (const qsizetype count = TagAttributeCount()) element->ReserveAttributes(size_t(count), FArena);
  if (parent) {
    parent->AdoptChild(element.get());
    FPending.push_back(element.get());
    node->UserData = element.release();
  } else {
    FRoot = std::move(element);
    node->UserData = FRoot.get();
  }
  FStarts.push_back(FPending.size());
}

void TkvXMLDocumentReader::DoEndElement(TkvXMLReaderNode* node) {
  auto* element = static_cast<TkvXMLNode*>(node->UserData);
  if (!element) return;
  const size_t start = FStarts.back();
  FStarts.pop_back();
  element->SetChildren(FPending.data() + start, FPending.size() - start, FArena);
  FPending.resize(start);
}

TkvXMLNode* TkvXMLDocumentReader::NewTextNode(TkvXMLNode* element) {
  std::unique_ptr<TkvXMLNode> textNode(TkvXMLNode::NewInArena(FArena));  // a plain node, whatever the document makes
  element->AdoptChild(textNode.get());
  FPending.push_back(textNode.get());
  return textNode.release();
}

void TkvXMLDocumentReader::DoAttribute(TkvXMLReaderNode* node, const TData& data) {
  if (auto* element = static_cast<TkvXMLNode*>(node->UserData)) element->AddAttribute(data.AttrName, data.AttrValue);
}

void TkvXMLDocumentReader::DoText(TkvXMLReaderNode* node, const QString& text) {
  if (auto* element = static_cast<TkvXMLNode*>(node->UserData)) TextTarget(element)->SetText(text);
}

void TkvXMLDocumentReader::DoAttributeUtf8(TkvXMLReaderNode* node, const QString& name, const char* data, qsizetype size) {
  auto* element = static_cast<TkvXMLNode*>(node->UserData);
  if (!element) return;
  if (name.isEmpty() || name.capacity() != 0) {
    FArena->Touch();
    element->AddAttributeUtf8(name, data, size, FArena, Borrow(data, size));
    return;
  }
  // into the room reserved for the tag's attributes; the attribute lies in the arena
  auto* attribute = ::new (FArena->Allocate(sizeof(TkvXMLAttr))) TkvXMLAttr(name);
  if (Borrow(data, size)) attribute->FValue.SetBorrowedUtf8(data, size);
  else attribute->FValue.SetUtf8(data, size, FArena);
  element->FAttributes.push_back(attribute);
  attribute->FNode = element;
}

void TkvXMLDocumentReader::DoTextUtf8(TkvXMLReaderNode* node, const char* data, qsizetype size) {
  auto* element = static_cast<TkvXMLNode*>(node->UserData);
  if (!element) return;
  TkvXMLNode* target = TextTarget(element);
  // a node of the document's own class does not keep the arena alive: it gets a copy
  target->SetTextUtf8(data, size, FArena, target->InArena() && Borrow(data, size));
}

bool TkvXMLDocumentReader::KeepWindow(const char* data, qsizetype size) {
  if (!InWindow(data, size)) return false;  // decoded into other memory
  const QByteArray holder = WindowHolder();
  const char* const begin = holder.constData();
  if (holder.isNull() || data < begin || data + size > begin + holder.size()) return false;
  FArena->Keep(holder);
  FKeptBegin = begin;
  FKeptEnd = begin + holder.size();
  return true;
}

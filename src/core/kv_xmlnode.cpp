#include "core/kv_xmlnode.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/kv_convert.h"
#include "core/kv_sharedtexts.h"
#include "core/kv_xmlattr.h"
#include "core/kv_xmlwriter.h"
#include "platform/sysutils.h"

namespace kv_xmlnode_impl {
const QString kTextNodeChild = QStringLiteral("Нельзя добавить дочерний элемент в текстовый узел");
const QString kHasChildElements = QStringLiteral("Узел XML содержит дочерние элементы");
const QString kBadIndex = QStringLiteral("Ошибочный индекс ");
const QString kNoAttrName = QStringLiteral("Не указано имя атрибута");
const QString kNotBool = QStringLiteral("'%s' не является логическим значением.");
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

// The run-time library's text-to-boolean rule: "True"/"False" in any case, or a number.
bool TextToBool(const QString& text) {
  if (text.compare(kTrue, Qt::CaseInsensitive) == 0) return true;
  if (text.compare(kFalse, Qt::CaseInsensitive) == 0) return false;
  int i = 0;
  if (TryTextToInt(text, i)) return i != 0;
  double d = 0;
  if (TryTextToFloat(text, d) && !std::isnan(d)) return d != 0;
  throw EConvertError(Format(kNotBool, {text}));
}
}  // namespace kv_xmlnode_impl

TkvXMLNode::TkvXMLNode(TkvXMLNode* parent) {
  if (parent) parent->AttachChild(this);
}

TkvXMLNode::~TkvXMLNode() {
  if (FParent) FParent->RemoveChildEntry(this);
  ClearAttributes();
  ClearChildren();
}

void TkvXMLNode::RemoveChildEntry(TkvXMLNode* node) {
  // from the back: nodes mostly leave in reverse order of arrival
  auto it = std::find(FChildren.rbegin(), FChildren.rend(), node);
  if (it == FChildren.rend()) return;
  FChildren.erase(std::next(it).base());
  if (FChildren.empty()) FChildren = std::vector<TkvXMLNode*>();
  node->FParent = nullptr;
}

void TkvXMLNode::RemoveAttributeEntry(TkvXMLAttr* attribute) {
  auto it = std::find(FAttributes.begin(), FAttributes.end(), attribute);
  if (it == FAttributes.end()) return;
  FAttributes.erase(it);
  if (FAttributes.empty()) FAttributes = std::vector<TkvXMLAttr*>();
  attribute->FNode = nullptr;
}

void TkvXMLNode::AttachChild(TkvXMLNode* node) {
  if (!node) return;
  if (FHoldsText) throw Exception(kv_xmlnode_impl::kTextNodeChild);
  if (node->FParent) node->FParent->RemoveChildEntry(node);
  if (FChildren.capacity() == 0) FChildren.reserve(4);
  FChildren.push_back(node);
  node->FParent = this;
}

void TkvXMLNode::DetachChild(TkvXMLNode* node) {
  if (node && node->FParent == this) RemoveChildEntry(node);
}

void TkvXMLNode::AttachAttribute(TkvXMLAttr* attribute) {
  if (!attribute) return;
  if (attribute->FNode) attribute->FNode->RemoveAttributeEntry(attribute);
  if (FAttributes.capacity() == 0) FAttributes.reserve(4);
  FAttributes.push_back(attribute);
  attribute->FNode = this;
}

void TkvXMLNode::DetachAttribute(TkvXMLAttr* attribute) {
  if (attribute && attribute->FNode == this) RemoveAttributeEntry(attribute);
}

TkvXMLNode* TkvXMLNode::AddChild(const QString& name) {
  auto* child = new TkvXMLNode(this);
  child->FName = name;
  return child;
}

TkvXMLNode* TkvXMLNode::AddTextChild(const QString& name, const QString& text) {
  TkvXMLNode* child = AddChild(name);
  child->SetText(text);
  return child;
}

TkvXMLNode* TkvXMLNode::AddBoolChild(const QString& name, bool value) {
  return AddTextChild(name, value ? kv_xmlnode_impl::kTrue : kv_xmlnode_impl::kFalse);
}

void TkvXMLNode::SetText(const QString& text) {
  if (!FHoldsText) {
    if (!FChildren.empty()) throw Exception(kv_xmlnode_impl::kHasChildElements);
    FHoldsText = true;
  }
  FText = text;
}

TkvXMLNode* TkvXMLNode::GetChild(int index) const {
  if (FChildren.empty()) throw Exception(kv_xmlnode_impl::kBadIndex + QString::number(index));
  if (index < 0 || index >= GetChildCount()) throw Exception(Format(kvsIndexOutOfBoundsDot, {index}));
  return FChildren[size_t(index)];
}

TkvXMLAttr* TkvXMLNode::GetAttribute(int index) const {
  if (FAttributes.empty()) throw Exception(kv_xmlnode_impl::kBadIndex + QString::number(index));
  if (index < 0 || index >= GetAttributeCount()) throw Exception(Format(kvsIndexOutOfBoundsDot, {index}));
  return FAttributes[size_t(index)];
}

void TkvXMLNode::ClearChildren() {
  // Frees the subtree without recursion, so that no nesting depth can exhaust the stack.
  std::vector<TkvXMLNode*> pending = std::exchange(FChildren, std::vector<TkvXMLNode*>());
  while (!pending.empty()) {
    TkvXMLNode* node = pending.back();
    pending.pop_back();
    node->FParent = nullptr;
    pending.insert(pending.end(), node->FChildren.begin(), node->FChildren.end());
    node->FChildren = std::vector<TkvXMLNode*>();
    delete node;
  }
}

void TkvXMLNode::ClearAttributes() {
  std::vector<TkvXMLAttr*> attributes = std::exchange(FAttributes, std::vector<TkvXMLAttr*>());
  for (TkvXMLAttr* attribute : attributes) {
    attribute->FNode = nullptr;
    delete attribute;
  }
}

TkvXMLAttr* TkvXMLNode::AddAttribute(const QString& name, const QString& value) {
  if (name.isEmpty()) throw Exception(kv_xmlnode_impl::kNoAttrName);
  return new TkvXMLAttr(this, name, value);
}

TkvXMLAttr* TkvXMLNode::FindAttribute(const QString& name) const {
  for (TkvXMLAttr* attribute : FAttributes)
    if (attribute->Name() == name) return attribute;
  return nullptr;
}

QString TkvXMLNode::GetAttributeValue(const QString& name) const {
  const TkvXMLAttr* attribute = FindAttribute(name);
  return attribute ? attribute->Value() : QString();
}

void TkvXMLNode::SetAttributeValue(const QString& name, const QString& value) {
  if (name.isEmpty()) return;
  TkvXMLAttr* attribute = FindAttribute(name);
  if (attribute) {
    if (value.isEmpty()) delete attribute;
    else attribute->SetValue(value);
  } else if (!value.isEmpty()) {
    AddAttribute(name, value);
  }
}

bool TkvXMLNode::SameName(const QString& text, bool caseSensitive) const {
  return FName.compare(text, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

TkvXMLNode* TkvXMLNode::FindChild(const QString& name, bool caseSensitive) const {
  for (TkvXMLNode* child : FChildren)
    if (child->SameName(name, caseSensitive)) return child;
  return nullptr;
}

QString TkvXMLNode::GetChildText(const QString& name) const {
  const TkvXMLNode* child = FindChild(name, true);
  return child ? child->FText : QString();
}

bool TkvXMLNode::GetChildBool(const QString& name) const {
  const TkvXMLNode* child = FindChild(name, true);
  if (!child || child->FText.isEmpty()) return false;
  return kv_xmlnode_impl::TextToBool(child->FText);
}

QString TkvXMLNode::GetChildTextCI(const QString& name) const {
  const TkvXMLNode* child = FindChild(name, false);
  return child ? child->FText : QString();
}

int TkvXMLNode::GetChildInt(const QString& name) const {
  const QString text = GetChildTextCI(name);
  return text.isEmpty() ? 0 : StrToIntStrict(text);
}

void TkvXMLNode::Write(TkvXMLWriter* writer) const {
  if (IsTextNode()) {
    writer->WriteText(FText);
    return;
  }
  auto open = [writer](const TkvXMLNode* node) {
    writer->StartElement(node->FName);
    for (const TkvXMLAttr* attribute : node->FAttributes) writer->WriteAttribute(attribute->Name(), attribute->Value());
    if (node->FHoldsText) writer->WriteText(node->FText);
  };
  // An explicit stack instead of recursion: no nesting depth can exhaust the stack.
  struct Frame {
    const TkvXMLNode* Node;
    size_t Next;
  };
  std::vector<Frame> stack;
  open(this);
  stack.push_back({this, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.Next < top.Node->FChildren.size()) {
      const TkvXMLNode* child = top.Node->FChildren[top.Next++];
      if (child->IsTextNode()) {
        writer->WriteText(child->FText);
      } else {
        open(child);
        stack.push_back({child, 0});
      }
    } else {
      writer->EndElement();
      stack.pop_back();
    }
  }
}

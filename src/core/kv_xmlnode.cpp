/*
 * Carries out the editing, lookup, freeing and output of the node tree. Attaching and detaching
 * keep two sides in step: the owner's pointer list and the item's link back to its owner. Touch
 * marks an arena-built tree as changed; the calls that build a tree in an arena skip it. An
 * element takes either text or children, and FHoldsText records that choice. ClearChildren and
 * Write walk the subtree in loops, and lookups scan the lists from the front, so the first match
 * wins.
 */
#include "core/kv_xmlnode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>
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
// A subtree read from a document lies in one stretch of pool memory, node after node: the
// walks over a tree fetch the next sibling's stretch while they handle the current one.
inline void PrefetchSubtree(const TkvXMLNode* node) {
  // Sixteen steps of 64 bytes cover 1 KB from the node on. The addresses may run past its memory,
  // as a prefetch is only a hint and does not fault.
  const char* p = reinterpret_cast<const char*>(node);
  for (int line = 0; line < 16; ++line) __builtin_prefetch(p + 64 * line);
}

// The words are tried first, then an integer, then a floating-point number, so a fraction such as
// 0.5 counts as true. NaN is refused like any other text that is not a number.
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

const QString& TkvXMLNode::Prefix() const {
  // Gives the returned reference something to point to when no prefix is stored. A reference to a
  // stored prefix dies when SetPrefix is called with an empty text.
  static const QString none;
  return FPrefix ? *FPrefix : none;
}

void TkvXMLNode::SetPrefix(const QString& prefix) {
  Touch();
  if (prefix.isEmpty()) FPrefix.reset();
  else if (FPrefix) *FPrefix = prefix;
  else FPrefix = std::make_unique<QString>(prefix);
}

TkvXMLNode::~TkvXMLNode() {
  Touch();
  // Nodes freed by ClearChildren arrive here with no parent, which spares them the search through
  // the parent's list.
  if (FParent) FParent->RemoveChildEntry(this);
  ClearAttributes();
  ClearChildren();
}

void TkvXMLNode::RemoveChildEntry(TkvXMLNode* node) {
  Touch();
  if (FChildren.remove(node)) node->FParent = nullptr;
}

void TkvXMLNode::RemoveAttributeEntry(TkvXMLAttr* attribute) {
  Touch();
  if (FAttributes.remove(attribute)) attribute->FNode = nullptr;
}

void TkvXMLNode::AttachChild(TkvXMLNode* node) {
  if (!node) return;
  // Tested before anything changes, so a refused node stays with its former parent. Setting even
  // an empty text raises this flag, and no method here lowers it.
  if (FHoldsText) throw Exception(kv_xmlnode_impl::kTextNodeChild);
  Touch();
  node->Touch();  // a root read into an arena leaves its tree
  // Leaving the old parent first also covers a node already in this list: it moves to the end
  // instead of appearing twice.
  if (node->FParent) node->FParent->RemoveChildEntry(node);
  FChildren.push_back(node);
  node->FParent = this;
}

void TkvXMLNode::DetachChild(TkvXMLNode* node) {
  // A node of another parent is ignored. Once detached, the node is no longer freed with this
  // tree, so the caller has to free it or attach it elsewhere.
  if (node && node->FParent == this) RemoveChildEntry(node);
}

void TkvXMLNode::AttachAttribute(TkvXMLAttr* attribute) {
  if (!attribute) return;
  Touch();
  if (attribute->FNode) attribute->FNode->RemoveAttributeEntry(attribute);
  FAttributes.push_back(attribute);
  attribute->FNode = this;
}

void TkvXMLNode::DetachAttribute(TkvXMLAttr* attribute) {
  if (attribute && attribute->FNode == this) RemoveAttributeEntry(attribute);
}

TkvXMLNode* TkvXMLNode::AddChild(const QString& name) {
  // The constructor attaches the node. If this element holds text, AttachChild throws from there
  // and the new expression gives the memory back.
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

void TkvXMLNode::RaiseTextNodeChild() { throw Exception(kv_xmlnode_impl::kTextNodeChild); }

void TkvXMLNode::SetText(const QString& text) {
  Touch();
  // Later calls need no check for children, because AttachChild and AdoptChild refuse them once
  // the flag is set.
  if (!FHoldsText) {
    if (!FChildren.empty()) throw Exception(kv_xmlnode_impl::kHasChildElements);
    FHoldsText = true;
  }
  FText.SetText(text);
}

// Unlike SetText, this does not call Touch: it belongs to building the tree, and marking the arena
// as changed would rule out releasing the tree wholesale.
void TkvXMLNode::SetTextUtf8(const char* data, qsizetype size, TkvXMLArena* arena, bool borrowed) {
  if (!FHoldsText) {
    if (!FChildren.empty()) throw Exception(kv_xmlnode_impl::kHasChildElements);
    FHoldsText = true;
  }
  if (borrowed) FText.SetBorrowedUtf8(data, size);
  else FText.SetUtf8(data, size, arena);
}

TkvXMLNode* TkvXMLNode::GetChild(int index) const {
  // An empty list raises a different message from an index outside a filled one; GetAttribute
  // makes the same distinction.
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
  Touch();
  // Frees the subtree leaves first, climbing by the parent links instead of recursing, so
  // that no nesting depth can exhaust the stack.
  TkvXMLNode* node = this;
  // For this node with children A and B, where B holds C, the order is C, B, A. The loop ends once
  // it has climbed back to this node and its list is empty.
  while (!FChildren.empty() || node != this) {
    if (!node->FChildren.empty()) {
      const size_t count = node->FChildren.size();
      // The last child is handled first, so the one before it is next in turn.
      if (count >= 2) kv_xmlnode_impl::PrefetchSubtree(node->FChildren[count - 2]);
      node = node->FChildren.back();
      continue;
    }
    // The node is taken off its parent's list and loses its parent link before the delete. Its
    // destructor then has no parent to notify and finds no children, so it does not descend again.
    TkvXMLNode* parent = node->FParent;
    parent->FChildren.pop_back();
    node->FParent = nullptr;
    delete node;
    node = parent;
  }
}

void TkvXMLNode::ClearAttributes() {
  Touch();
  // Moving the list out leaves the node with no attributes before the first one is deleted, and
  // clearing each link keeps an attribute from referring back to the node while it goes. The local
  // list frees its memory on return.
  TkvXMLPtrList<TkvXMLAttr> attributes = std::move(FAttributes);
  for (TkvXMLAttr* attribute : attributes) {
    attribute->FNode = nullptr;
    delete attribute;
  }
}

TkvXMLAttr* TkvXMLNode::AddAttributeUtf8(const QString& name, const char* data, qsizetype size, TkvXMLArena* arena,
                                         bool borrowed) {
  if (name.isEmpty()) throw Exception(kv_xmlnode_impl::kNoAttrName);
  // Without an arena the attribute is an ordinary allocation attached the usual way, Touch
  // included; the borrowed flag has no effect on this path.
  if (!arena) {
    auto* attribute = new TkvXMLAttr(nullptr, name);
    attribute->FValue.SetUtf8(data, size);
    AttachAttribute(attribute);
    return attribute;
  }
  // into room reserved for the tag's attributes
  auto* attribute = ::new (arena->Allocate(sizeof(TkvXMLAttr))) TkvXMLAttr(nullptr, name);
  if (borrowed) attribute->FValue.SetBorrowedUtf8(data, size);
  else attribute->FValue.SetUtf8(data, size, arena);
  // AttachAttribute is bypassed because its Touch would mark the arena as changed.
  // ReserveAttributes must have made enough room beforehand, otherwise push_back moves the list
  // into pool memory.
  FAttributes.push_back(attribute);
  attribute->FNode = this;
  return attribute;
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
  // A missing attribute and one with an empty value look alike here; FindAttribute tells them
  // apart.
  return attribute ? attribute->Value() : QString();
}

// Only the first attribute of the name is changed or deleted, so after a deletion a later
// duplicate becomes the one that lookups find. An empty value for a missing attribute adds
// nothing, whereas AddAttribute accepts one.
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
  // folding keeps the length (one unit for one), so names of other lengths differ: a
  // record's fields are looked up by name one after another
  if (FName.size() != text.size()) return false;
  // the same units are the same name either way; others only when letter case is ignored
  if (std::memcmp(FName.constData(), text.constData(), size_t(text.size()) * sizeof(QChar)) == 0) return true;
  return !caseSensitive && FName.compare(text, Qt::CaseInsensitive) == 0;
}

// Text nodes have an empty name, so searching for the empty name finds the first of them.
TkvXMLNode* TkvXMLNode::FindChild(const QString& name, bool caseSensitive) const {
  for (TkvXMLNode* child : FChildren)
    if (child->SameName(name, caseSensitive)) return child;
  return nullptr;
}

QString TkvXMLNode::GetChildText(const QString& name) const {
  const TkvXMLNode* child = FindChild(name, true);
  return child ? child->Text() : QString();
}

bool TkvXMLNode::GetChildBool(const QString& name) const {
  const TkvXMLNode* child = FindChild(name, true);
  // Emptiness is tested on the stored text, before a QString is made of it. The child's name must
  // match exactly here, while GetChildInt ignores its case.
  if (!child || child->FText.IsEmpty()) return false;
  return kv_xmlnode_impl::TextToBool(child->Text());
}

QString TkvXMLNode::GetChildTextCI(const QString& name) const {
  const TkvXMLNode* child = FindChild(name, false);
  return child ? child->Text() : QString();
}

int TkvXMLNode::GetChildInt(const QString& name) const {
  const QString text = GetChildTextCI(name);
  return text.isEmpty() ? 0 : StrToIntStrict(text);
}

namespace kv_xmlnode_impl {
// Bytes go to the writer unchanged only when they are valid UTF-8; anything else is first turned
// into a QString by ToString.
void WriteText(TkvXMLWriter* writer, const TkvXMLText& text) {
  if (text.IsEmpty()) writer->WriteText(QString());
  else if (text.IsValidUtf8()) writer->WriteTextUtf8(text.Utf8(), text.Size());
  else writer->WriteText(text.ToString());
}
}  // namespace kv_xmlnode_impl

void TkvXMLNode::Write(TkvXMLWriter* writer) const {
  using kv_xmlnode_impl::PrefetchSubtree;
  using kv_xmlnode_impl::WriteText;
  if (IsTextNode()) {
    WriteText(writer, FText);
    return;
  }
  // Attributes have to follow StartElement directly, before any text or child is written. The end
  // tag is left to the loop below, once the children are done.
  auto open = [writer](const TkvXMLNode* node) {
    writer->StartElement(node->FName);
    for (const TkvXMLAttr* attribute : node->FAttributes) {
      const TkvXMLText& value = attribute->ValueData();
      if (value.IsValidUtf8()) writer->WriteAttributeUtf8(attribute->Name(), value.Utf8(), value.Size());
      else writer->WriteAttribute(attribute->Name(), value.ToString());
    }
    if (node->FHoldsText) WriteText(writer, node->FText);
  };
  // An explicit stack instead of recursion: no nesting depth can exhaust the stack.
  struct Frame {
    const TkvXMLNode* Node;
    // Index of the child to write when this frame is on top again.
    size_t Next;
  };
  std::vector<Frame> stack;
  open(this);
  stack.push_back({this, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.Next < top.Node->FChildren.size()) {
      // Next advances before the child is pushed, so the parent resumes at the following sibling.
      // For a with children b and c the calls are start a, start b, end, start c, end, end.
      const TkvXMLNode* child = top.Node->FChildren[top.Next++];
      if (top.Next < top.Node->FChildren.size()) PrefetchSubtree(top.Node->FChildren[top.Next]);
      if (child->IsTextNode()) {
        WriteText(writer, child->FText);
      } else {
        open(child);
        // May move the frames in memory, which invalidates the reference top; it is not used again
        // before the next pass fetches it anew.
        stack.push_back({child, 0});
      }
    } else {
      writer->EndElement();
      stack.pop_back();
    }
  }
}

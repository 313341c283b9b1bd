#pragma once
// Element of the in-memory XML document tree. An element holds either a text value or
// child elements; text that follows child elements is kept as a nameless text node.
// The tree owns its nodes and attributes: freeing a node frees its subtree.

#include <QString>

#include <cstddef>
#include <memory>
#include <new>

#include "core/kv_xmllist.h"
#include "core/kv_xmlpool.h"

class TkvXMLAttr;
class TkvXMLWriter;

class TkvXMLNode {
public:
  // Appended to the parent's children when a parent is given.
  explicit TkvXMLNode(TkvXMLNode* parent = nullptr) {
    if (parent) parent->AttachChild(this);
  }
  // Frees children and attributes and leaves the parent.
  virtual ~TkvXMLNode();
  TkvXMLNode(const TkvXMLNode&) = delete;
  TkvXMLNode& operator=(const TkvXMLNode&) = delete;

  // Documents hold many thousands of nodes: they come from the XML pool (descendants too;
  // the virtual destructor hands the pool the size of the real class).
  static void* operator new(size_t size) { return KvXMLPool::Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::Free(p, size); }

  // The namespace prefix read from the source; not written.
  const QString& Prefix() const;
  void SetPrefix(const QString& prefix);
  // Empty for a text node.
  const QString& Name() const { return FName; }
  void SetName(const QString& name) {
    Touch();
    QString copy(name);  // inline, unlike the assignment operator: this runs once a node
    FName.swap(copy);
  }
  TkvXMLNode* Parent() const { return FParent; }
  // Kept as read (UTF-8) until asked for.
  QString Text() const { return FText.ToString(); }
  const TkvXMLText& TextData() const { return FText; }
  bool HoldsText() const { return FHoldsText; }
  bool IsTextNode() const { return FHoldsText && FName.isEmpty(); }

  // Moves the node from its former parent to the end of the children.
  void AttachChild(TkvXMLNode* node);
  // Removes the node from the children without freeing it.
  void DetachChild(TkvXMLNode* node);
  void AttachAttribute(TkvXMLAttr* attribute);
  void DetachAttribute(TkvXMLAttr* attribute);

  TkvXMLNode* AddChild(const QString& name);
  TkvXMLNode* AddTextChild(const QString& name, const QString& text);
  TkvXMLNode* AddBoolChild(const QString& name, bool value);  // "True" / "False"
  // The first call raises when the node has children.
  void SetText(const QString& text);

  bool HasChildren() const { return !FChildren.empty(); }
  int GetChildCount() const { return static_cast<int>(FChildren.size()); }
  TkvXMLNode* GetChild(int index) const;
  int GetAttributeCount() const { return static_cast<int>(FAttributes.size()); }
  TkvXMLAttr* GetAttribute(int index) const;
  void ClearChildren();
  void ClearAttributes();

  // Appends a new attribute; one of the same name stays.
  TkvXMLAttr* AddAttribute(const QString& name, const QString& value);
  // First attribute with exactly this name, or nullptr.
  TkvXMLAttr* FindAttribute(const QString& name) const;
  QString GetAttributeValue(const QString& name) const;
  // An empty value deletes the attribute; an empty name does nothing.
  void SetAttributeValue(const QString& name, const QString& value);
  void SetAttribute(const QString& name, const QString& value) { SetAttributeValue(name, value); }

  bool SameName(const QString& text, bool caseSensitive) const;
  // False for no node.
  static bool SameName(const TkvXMLNode* node, const QString& text, bool caseSensitive) {
    return node && node->SameName(text, caseSensitive);
  }
  // First child whose name equals the text, or nullptr.
  TkvXMLNode* FindChild(const QString& name, bool caseSensitive) const;
  // Text of the first child with exactly this name, or the empty text.
  QString GetChildText(const QString& name) const;
  // False for a missing child or an empty text; "True"/"False" in any case or a number
  // (0 is false); other text raises EConvertError.
  bool GetChildBool(const QString& name) const;
  // Text of the first child whose name matches without regard to case.
  QString GetChildTextCI(const QString& name) const;
  // GetChildTextCI as an integer, 0 for the empty text; other text raises EConvertError.
  int GetChildInt(const QString& name) const;

  // Writes the subtree: the element, its attributes, its text and its children.
  void Write(TkvXMLWriter* writer) const;

private:
  friend class TkvXMLAttr;
  friend class TkvXMLDocument;
  friend class TkvXMLDocumentReader;
  // The document reader builds the tree in an arena: its nodes, texts, attributes and lists.
  static TkvXMLNode* NewInArena(TkvXMLArena* arena) {
    auto* node = ::new (arena->Allocate(sizeof(TkvXMLNode))) TkvXMLNode;
    node->FInArena = true;
    return node;
  }
  bool InArena() const { return FInArena; }
  // A tree that has changed since it was read cannot go wholesale.
  void Touch() {
    if (FInArena) TkvXMLArena::Of(this)->Touch();
  }
  // The child's parent is set; the children's list comes whole with SetChildren.
  void AdoptChild(TkvXMLNode* child) {
    if (FHoldsText) RaiseTextNodeChild();
    child->FParent = this;
  }
  [[noreturn]] static void RaiseTextNodeChild();
  void SetChildren(TkvXMLNode* const* children, size_t count, TkvXMLArena* arena) {
    FChildren.Assign(children, count, arena);
  }
  void ReserveAttributes(size_t count, TkvXMLArena* arena) { FAttributes.Reserve(count, arena); }
  // What the document reader hands over: valid or not, UTF-8 as read.
  // Borrowed: the bytes stay where they are, kept by the arena.
  void SetTextUtf8(const char* data, qsizetype size, TkvXMLArena* arena = nullptr, bool borrowed = false);
  TkvXMLAttr* AddAttributeUtf8(const QString& name, const char* data, qsizetype size, TkvXMLArena* arena = nullptr,
                               bool borrowed = false);

  void RemoveChildEntry(TkvXMLNode* node);
  void RemoveAttributeEntry(TkvXMLAttr* attribute);

  std::unique_ptr<QString> FPrefix;  // rare: nodes of many thousands do without its room
  QString FName;
  TkvXMLPtrList<TkvXMLNode> FChildren;  // owned
  TkvXMLPtrList<TkvXMLAttr> FAttributes;  // owned
  TkvXMLNode* FParent = nullptr;
  TkvXMLText FText;
  bool FHoldsText = false;
  bool FInArena = false;
};

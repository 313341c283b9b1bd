#pragma once
// Builds the tree of a TkvXMLDocument from the streaming reader's events. The first
// top-level element becomes the root; later top-level elements are discarded. The tree
// lies in an arena of its own, which goes to whoever takes the root.

#include <memory>
#include <utility>
#include <vector>

#include "core/kv_xmlnode.h"
#include "core/kv_xmlreader.h"

class TkvXMLDocument;

class TkvXMLDocumentReader : public TkvCustomXMLReader {
public:
  // The document supplies the node objects; without one plain nodes are made.
  explicit TkvXMLDocumentReader(TkvXMLDocument* document = nullptr);
  ~TkvXMLDocumentReader() override;

  TkvXMLDocument* Document() const { return FDocument; }
  TkvXMLNode* Root() const { return FRoot.get(); }
  std::unique_ptr<TkvXMLNode> TakeRoot() { return std::move(FRoot); }
  // The memory of the root taken; the caller releases it (TkvXMLArena::Release).
  TkvXMLArena* TakeArena() { return std::exchange(FArena, nullptr); }

protected:
  void DoStartElement(TkvXMLReaderNode* node) override;
  void DoEndElement(TkvXMLReaderNode* node) override;
  void DoAttribute(TkvXMLReaderNode* node, const TData& data) override;
  void DoText(TkvXMLReaderNode* node, const QString& text) override;
  // The tree keeps texts and values as the UTF-8 they were read as.
  void DoTextUtf8(TkvXMLReaderNode* node, const char* data, qsizetype size) override;
  void DoAttributeUtf8(TkvXMLReaderNode* node, const QString& name, const char* data, qsizetype size) override;

private:
  TkvXMLNode* NewNode();
  // A text after child elements becomes a nameless child.
  TkvXMLNode* TextTarget(TkvXMLNode* element) {
    return FPending.size() == FStarts.back() ? element : NewTextNode(element);
  }
  TkvXMLNode* NewTextNode(TkvXMLNode* element);
  void FreePending();
  // The bytes as read may stay where they are: the arena keeps what holds them.
  bool Borrow(const char* data, qsizetype size) {
    return (data >= FKeptBegin && data + size <= FKeptEnd) || KeepWindow(data, size);
  }
  bool KeepWindow(const char* data, qsizetype size);

  TkvXMLDocument* FDocument;
  TkvXMLArena* FArena;
  std::unique_ptr<TkvXMLNode> FRoot;
  // The children of the open elements, each element's list made whole at its end tag:
  // exactly as long as it needs, with nothing copied as it grows.
  std::vector<TkvXMLNode*> FPending;
  std::vector<size_t> FStarts;  // where each open element's children begin in FPending
  const char* FKeptBegin = nullptr;  // the input the arena keeps last
  const char* FKeptEnd = nullptr;
};

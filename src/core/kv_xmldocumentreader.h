#pragma once
// Builds the tree of a TkvXMLDocument from the streaming reader's events. The first
// top-level element becomes the root; later top-level elements are discarded.

#include <memory>

#include "core/kv_xmlnode.h"
#include "core/kv_xmlreader.h"

class TkvXMLDocument;

class TkvXMLDocumentReader : public TkvCustomXMLReader {
public:
  // The document supplies the node objects; without one plain nodes are made.
  explicit TkvXMLDocumentReader(TkvXMLDocument* document = nullptr) : FDocument(document) {}
  ~TkvXMLDocumentReader() override;

  TkvXMLDocument* Document() const { return FDocument; }
  TkvXMLNode* Root() const { return FRoot.get(); }
  std::unique_ptr<TkvXMLNode> TakeRoot() { return std::move(FRoot); }

protected:
  void DoStartElement(TkvXMLReaderNode* node) override;
  void DoAttribute(TkvXMLReaderNode* node, const TData& data) override;
  void DoText(TkvXMLReaderNode* node, const QString& text) override;
  // The tree keeps texts and values as the UTF-8 they were read as.
  void DoTextUtf8(TkvXMLReaderNode* node, const char* data, qsizetype size) override;
  void DoAttributeUtf8(TkvXMLReaderNode* node, const QString& name, const char* data, qsizetype size) override;

private:
  TkvXMLDocument* FDocument;
  std::unique_ptr<TkvXMLNode> FRoot;
};

#pragma once
// A whole XML document in memory: a tree of TkvXMLNode elements with TkvXMLAttr
// attributes, loaded through the streaming reader and saved through the streaming writer
// (UTF-8, no byte-order mark, no XML declaration).

#include <QIODevice>
#include <QObject>
#include <QString>

#include <memory>

#include "core/kv_xmlnode.h"

class TkvXMLDocument : public QObject {
  Q_OBJECT
public:
  explicit TkvXMLDocument(QObject* owner = nullptr);
  ~TkvXMLDocument() override;

  // The writer's formatting (line breaks, indentation) for saving and for GetXML.
  bool Formatted() const { return FFormatted; }
  void SetFormatted(bool value) { FFormatted = value; }
  bool Active() const { return FActive; }
  TkvXMLNode* Root() const { return FRoot.get(); }

  // Inactive, without a root.
  void Clear();
  // Clears the document and makes the root; "Не указано имя узла" for an empty name.
  TkvXMLNode* CreateRoot(const QString& name);

  // Each clears the document first and answers Active afterwards: true when the whole input
  // was read and gave a root. Errors leave the document cleared and raise Exception.
  bool LoadFromFile(const QString& fileName);
  bool LoadFromStream(QIODevice* stream);
  bool LoadFromString(const QString& text);  // nothing more for the empty text

  // Nothing without a stream, when inactive or without a root.
  void SaveToStream(QIODevice* stream) const;
  // Writes a temporary file beside the target and renames it into place, so a failure
  // never leaves a damaged file. Nothing when inactive or without a root.
  void SaveToFile(const QString& fileName) const;
  // The whole document as a text; empty when inactive or without a root.
  QString GetXML() const;

protected:
  // Lets a descendant supply the node objects of the tree; nullptr gives a plain node.
  virtual TkvXMLNode* CreateNode();

private:
  friend class TkvXMLDocumentReader;
  TkvXMLNode* NewNode();
  bool LoadFromReader(QIODevice* stream, const QString* text);

  bool FFormatted = false;
  bool FActive = false;
  std::unique_ptr<TkvXMLNode> FRoot;
  TkvXMLArena* FArena = nullptr;  // the memory of the tree read last
};

#pragma once
// One open element of the XML reader. Nodes are reused from one document level to the next.

#include <QByteArray>
#include <QString>

class TkvXMLReaderNode {
public:
  int Depth = -1;  // -1 not yet in use, 0 a top-level element
  QString LocalName;
  QString Prefix;
  TkvXMLReaderNode* Parent = nullptr;
  TkvXMLReaderNode* Next = nullptr;  // the node of the next deeper level
  void* UserData = nullptr;          // for descendants of the reader, e.g. the tree node built
  qsizetype Position = 0;            // where the start tag began: a byte offset in the UTF-8 input
  // The input from the start tag on, kept once the reader has moved its window past it, for
  // the message of a document that breaks off inside the element.
  QByteArray Piece;
  void* NameEntry = nullptr;  // the reader's own: how it knows the end tag's name
};

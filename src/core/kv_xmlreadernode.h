#pragma once
// One open element of the XML reader. Nodes are reused from one document level to the next.

#include <QString>

class TkvXMLReaderNode {
public:
  int Depth = -1;  // -1 not yet in use, 0 a top-level element
  QString LocalName;
  QString Prefix;
  TkvXMLReaderNode* Parent = nullptr;
  TkvXMLReaderNode* Next = nullptr;  // the node of the next deeper level
  void* UserData = nullptr;          // for descendants of the reader, e.g. the tree node built
  qsizetype Position = 0;            // where the start tag began in the input
};

#pragma once
// The field set of an XML data set: plain fields that can also be put into an XML tree
// or written through a streaming writer.

#include "db/kv_dbfields.h"

class TkvXMLNode;
class TkvXMLWriter;

class TkvXMLFields : public TkvDBFields {
public:
  explicit TkvXMLFields(TkvDataSetBase* dataSet = nullptr) : TkvDBFields(dataSet) {}

  // One child element per field (name, text form); table and object fields raise.
  void WriteToNode(TkvXMLNode* node) const;
  // StartElement, text unless null, EndElement per field; onlySet skips null fields.
  void WriteTo(TkvXMLWriter* writer, bool checkRequired, bool onlySet) const;
};

#pragma once
// Attribute of an element of the XML document tree.

#include <QString>

class TkvXMLNode;

class TkvXMLAttr {
public:
  // Appended to the node when one is given.
  explicit TkvXMLAttr(TkvXMLNode* node = nullptr, const QString& name = QString(), const QString& value = QString());
  // Leaves its node.
  ~TkvXMLAttr();
  TkvXMLAttr(const TkvXMLAttr&) = delete;
  TkvXMLAttr& operator=(const TkvXMLAttr&) = delete;

  TkvXMLNode* Node() const { return FNode; }
  const QString& Name() const { return FName; }
  void SetName(const QString& name) { FName = name; }
  const QString& Value() const { return FValue; }
  void SetValue(const QString& value) { FValue = value; }

private:
  friend class TkvXMLNode;
  TkvXMLNode* FNode = nullptr;
  QString FName;
  QString FValue;
};

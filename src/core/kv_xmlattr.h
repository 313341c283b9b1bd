#pragma once
// Attribute of an element of the XML document tree.

#include <QString>

#include <cstddef>

#include "core/kv_xmlpool.h"

class TkvXMLNode;

class TkvXMLAttr final {
public:
  // Appended to the node when one is given.
  explicit TkvXMLAttr(TkvXMLNode* node = nullptr, const QString& name = QString(), const QString& value = QString());
  // Leaves its node.
  ~TkvXMLAttr();
  TkvXMLAttr(const TkvXMLAttr&) = delete;
  TkvXMLAttr& operator=(const TkvXMLAttr&) = delete;

  static void* operator new(size_t size) { return KvXMLPool::Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::Free(p, size); }

  TkvXMLNode* Node() const { return FNode; }
  const QString& Name() const { return FName; }
  void SetName(const QString& name);
  // Kept as read (UTF-8) until asked for.
  QString Value() const { return FValue.ToString(); }
  const TkvXMLText& ValueData() const { return FValue; }
  void SetValue(const QString& value);

private:
  friend class TkvXMLNode;
  friend class TkvXMLDocumentReader;
  // the document reader's, for a tree in an arena
  explicit TkvXMLAttr(const QString& name) : FName(name) {}
  TkvXMLNode* FNode = nullptr;
  QString FName;
  TkvXMLText FValue;
};

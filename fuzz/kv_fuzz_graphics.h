#pragma once
// Graphic object classes the container fuzz targets read into: a group, and a line that
// keeps its points in a vertex block as drawn objects do; registered once. And the round
// of loading, saving and loading again the container targets share.

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gstream.h"
#include "platform/sysutils.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace kvfuzz {

class TGroup : public TkvGraphicObject {
public:
  QString GetClassKey() const override { return QStringLiteral("group"); }
};

class TLine : public TkvGraphicObject {
public:
  QString GetClassKey() const override { return QStringLiteral("line"); }
  void WriteData(TkvgObjectEntry* record) override { WritePoints(record, GetPoints()); }
  void ReadData(TkvgObjectEntry* record) override {
    if (record->DataSize > 0) ReadPoints(record, GetPoints());
  }
};

inline void RegisterGraphicClasses() {
  static const bool once = [] {
    KvgClassFactory()->Register("group", 1, [] { return KvNewGraphic<TGroup>(); });
    KvgClassFactory()->Register("line", 1, [] { return KvNewGraphic<TLine>(); });
    return true;
  }();
  (void)once;
}

// The object and everything below it.
inline int CountTree(const TkvGraphicObject* o) {
  int n = 1;
  for (int i = 0; i < o->GetChildCount(); ++i) n += CountTree(o->GetChild(i));
  return n;
}

inline QByteArray SaveTree(TkvGraphicObject* root) {
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  root->SaveToStream(&out);
  return out.data();
}

// Reads the bytes as a container into a new tree. A failed load must leave the tree empty
// (nothing is answered); a tree that loads is saved and loaded again into the same shape,
// and what that second tree saves is answered.
inline QByteArray LoadSaveLoad(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  auto* root = KvNewGraphic<TkvGraphicObject>();
  try {
    root->LoadFromStream(&buffer);
  } catch (const Exception&) {
    if (root->GetChildCount() != 0 || root->HasOwnedList()) abort();
    TkvGraphicObject::Free(root);
    return {};
  }
  QByteArray saved = SaveTree(root);
  QBuffer in(&saved);
  in.open(QIODevice::ReadOnly);
  auto* again = KvNewGraphic<TkvGraphicObject>();
  again->LoadFromStream(&in);
  if (CountTree(again) != CountTree(root)) abort();
  QByteArray second = SaveTree(again);
  TkvGraphicObject::Free(again);
  TkvGraphicObject::Free(root);
  return second;
}

}  // namespace kvfuzz

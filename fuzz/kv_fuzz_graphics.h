#pragma once
// Graphic object classes the container fuzz targets read into: a group, and a line that
// keeps its points in a vertex block as drawn objects do; registered once.

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gstream.h"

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
    if (record->Writer) ReadPoints(record, GetPoints());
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

}  // namespace kvfuzz

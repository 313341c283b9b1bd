#pragma once

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_weakref.h"

// A graphic's update bracket, closed on every way out; a graphic freed inside it is left alone.
class TkvGraphicUpdateScope {
public:
  explicit TkvGraphicUpdateScope(TkvGraphicObject* graphic) : FGraphic(graphic) {
    if (graphic) graphic->BeginUpdate();
  }
  ~TkvGraphicUpdateScope() {
    if (TkvGraphicObject* graphic = FGraphic.Get()) graphic->EndUpdate();
  }
  TkvGraphicUpdateScope(const TkvGraphicUpdateScope&) = delete;
  TkvGraphicUpdateScope& operator=(const TkvGraphicUpdateScope&) = delete;

private:
  TkvWeakRef<TkvGraphicObject> FGraphic;
};

/*
 * Ties the key of each standard drawing class to a creator lambda in the application's class
 * factory, so that an object can be made from its key alone.
 */
#include "graphics/objects/kv_standardobjects.h"

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_map.h"
#include "graphics/objects/kv_block.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"

void KvgRegisterStandardObjects() {
  TkvGraphicClassFactory* factory = KvgClassFactory();
  // Turns the key into a QString, so the entries below differ only in key and type.
  const auto add = [factory](const char* key, TkvGraphicCreator creator) {
    factory->Register(QString::fromUtf8(key), 0, creator);
  };
  add(KVG_CLASS_LAYER, [] { return KvNewGraphic<TkvLayer>(); });
  add(KVG_CLASS_BLOCK, [] { return KvNewGraphic<TkvGraphicBlock>(); });
  add(KVG_CLASS_LINE, [] { return KvNewGraphic<TkvLine>(); });
  add(KVG_CLASS_POLYLINE, [] { return KvNewGraphic<TkvPolyLineEx>(); });
  add(KVG_CLASS_TEXT, [] { return KvNewGraphic<TkvText>(); });
  add(KVG_CLASS_MULTILINE_TEXT, [] { return KvNewGraphic<TkvMultiLineText>(); });
}

// Reads arbitrary bytes as a drawing of the standard objects ("layer", "line", "pline",
// "text", "mtext", "block") through the engine's container reader. Whatever the bytes, the
// load succeeds or raises, and a failed load leaves the tree empty. A tree that loads is
// saved, loaded again into the same shape, and saved again to the same bytes.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gfile.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/objects/kv_standardobjects.h"
#include "platform/sysutils.h"

#include "kv_fuzz_graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvfuzz;
  static const bool registered = [] {
    // texts make their fonts through the application's font manager
    InstallAppFontManager(new TkvFontManager());
    // saves compared byte for byte: one creation time for every table
    TkvFileTable::SetClock([] { return 46100.5; });
    KvgRegisterStandardObjects();
    return true;
  }();
  (void)registered;
  const QByteArray second = LoadSaveLoad(data, size);
  // what was read once is written the same ever after
  if (!second.isEmpty()) {
    QBuffer in;
    in.setData(second);
    in.open(QIODevice::ReadOnly);
    auto* third = KvNewGraphic<TkvGraphicObject>();
    third->LoadFromStream(&in);
    if (SaveTree(third) != second) abort();
    TkvGraphicObject::Free(third);
  }
  return 0;
}

// Reads arbitrary bytes as a drawing's clipboard block (header, point, end mark, a
// container) pasted into a drawing. Whatever the bytes, the paste succeeds or raises,
// and a failed paste leaves the drawing as it was.

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_map.h"
#include "platform/sysutils.h"

#include "kv_fuzz_graphics.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvfuzz;
  static const bool registered = [] {
    KvgRegisterEngineClasses();
    RegisterGraphicClasses();
    return true;
  }();
  (void)registered;
  const QByteArray block(reinterpret_cast<const char*>(data), qsizetype(size));
  auto* map = KvNewGraphic<TkvMap>();
  map->AddLayer("work", {}, true, true);
  const int before = CountTree(map);
  std::vector<TkvGraphicObject*> pasted;
  TPoint3 point;
  bool failed = false;
  try {
    map->ReadClipboardBlock(block, &pasted, &point);
  } catch (const Exception&) {
    failed = true;
  }
  if (failed && (CountTree(map) != before || !pasted.empty())) abort();
  TkvGraphicObject::Free(map);
  return 0;
}

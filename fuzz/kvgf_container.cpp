// Reads arbitrary bytes as an engine container into an object tree. Whatever the bytes,
// the load either succeeds or raises, and a failed load leaves the tree empty. A tree
// that loads is saved and loaded again into the same shape.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gstream.h"
#include "platform/sysutils.h"

#include "kv_fuzz_graphics.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvfuzz;
  RegisterGraphicClasses();
  LoadSaveLoad(data, size);
  return 0;
}

// Reads arbitrary bytes as the field-model drawing's clipboard block: each object made
// again by its kind's key, its record read (vertex block, the row's XML text, a door's or
// the fire point's points). Whatever the bytes, the paste succeeds or raises; a failed
// paste leaves no graphic and no row behind, and every pasted object is a new row.

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_map.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "platform/sysutils.h"

#include "kv_fuzz_graphics.h"

namespace {

int RowCount(const TkvPolMap* map) {
  int n = 0;
  for (TkvPolMapTable* table : map->GetObjectTables()) n += table->GetCount();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvfuzz;
  static const bool registered = [] {
    // the name and size labels take fonts through the application's font manager
    InstallAppFontManager(new TkvFontManager());
    KvgRegisterEngineClasses();
    return true;
  }();
  (void)registered;
  const QByteArray block(reinterpret_cast<const char*>(data), qsizetype(size));
  auto* map = KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("s"));
  const int before = CountTree(map);
  const int rows = RowCount(map);
  std::vector<TkvGraphicObject*> pasted;
  bool failed = false;
  try {
    map->ReadClipboardBlock(block, &pasted, nullptr);
  } catch (const Exception&) {
    failed = true;
  }
  if (failed && (CountTree(map) != before || !pasted.empty() || RowCount(map) != rows)) abort();
  for (TkvGraphicObject* object : pasted) {
    auto* graphic = dynamic_cast<TkvPolGraphic2D*>(object);
    auto* row = graphic ? graphic->GetDBGItem() : nullptr;
    if (row && !row->HasState(TkvDBItem::isNew)) abort();
  }
  TkvGraphicObject::Free(map);
  return 0;
}

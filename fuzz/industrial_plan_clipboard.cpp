// Reads arbitrary bytes as a clipboard block pasted into an industrial-risk site plan, its
// objects made again by class key and read by their own stream block. Whatever the bytes,
// the paste succeeds or raises; a failed paste leaves the plan as it was, and every pasted
// site-plan object is in the plan's list.

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_map.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "platform/sysutils.h"

#include "kv_fuzz_graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvfuzz;
  static const bool registered = [] {
    // code labels and size texts take fonts through the application's font manager
    InstallAppFontManager(new TkvFontManager());
    KvgRegisterEngineClasses();
    KvRegisterIndastrialObjects();
    return true;
  }();
  (void)registered;
  const QByteArray block(reinterpret_cast<const char*>(data), qsizetype(size));
  auto* plan = KvNewGraphic<T_kv_IndastrialMap>();
  const int before = CountTree(plan);
  std::vector<TkvGraphicObject*> pasted;
  bool failed = false;
  try {
    plan->ReadClipboardBlock(block, &pasted, nullptr);
  } catch (const Exception&) {
    failed = true;
  }
  if (failed && (CountTree(plan) != before || !pasted.empty() || plan->GetObjectCount() != 0)) abort();
  for (TkvGraphicObject* object : pasted) {
    auto* item = dynamic_cast<T_kv_IndastrialObject*>(object);
    if (!item) continue;
    const auto& list = plan->Objects();
    if (std::find(list.begin(), list.end(), item) == list.end()) abort();
    // the pasted object is a new one: it made its own id
    if (item->GetID().isEmpty()) abort();
  }
  TkvGraphicObject::Free(plan);
  return 0;
}

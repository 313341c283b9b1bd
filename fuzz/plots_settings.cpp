// Reads arbitrary bytes as the display-settings block of a plots map. Whatever the bytes,
// the read succeeds or raises; a failed read leaves the settings as they were, and what a
// successful read gives is written and read back to the same block.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "models/evacuation/plots/kv_plotsmap.h"
#include "platform/sysutils.h"

namespace fuzz_plots_settings {

QByteArray Written(TPlotsMapSettings& settings) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  settings.WriteToStream(&buffer);
  return buffer.data();
}

bool Read(TPlotsMapSettings& settings, const QByteArray& block) {
  QBuffer buffer;
  buffer.setData(block);
  buffer.open(QIODevice::ReadOnly);
  try {
    settings.ReadFromStream(&buffer);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

}  // namespace fuzz_plots_settings

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_plots_settings;
  const QByteArray block(reinterpret_cast<const char*>(data), qsizetype(size));
  TPlotsMapSettings settings(nullptr);
  settings.SetElementsSize(3);
  const QByteArray before = Written(settings);
  if (!Read(settings, block)) {
    if (Written(settings) != before) abort();
    return 0;
  }
  const QByteArray once = Written(settings);
  TPlotsMapSettings again(nullptr);
  if (!Read(again, once) || Written(again) != once) abort();
  return 0;
}

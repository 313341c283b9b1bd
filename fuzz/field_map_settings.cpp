// Reads arbitrary bytes as the drawing settings' "KPMS" block: the read never raises, a
// block it refuses leaves the settings as they were, and what it accepts is written and
// read back to the same block, with sizes that are numbers.

#include <QBuffer>
#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "models/field/graphic/kv_polmapsettings.h"

namespace fuzz_field_map_settings {

QByteArray Written(TkvPolMapSettings& settings) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  settings.WriteToStream(&buffer);
  return buffer.data();
}

void Read(TkvPolMapSettings& settings, const QByteArray& block) {
  QBuffer buffer;
  buffer.setData(block);
  buffer.open(QIODevice::ReadOnly);
  settings.ReadFromStream(&buffer);
}

}  // namespace fuzz_field_map_settings

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_field_map_settings;
  const QByteArray block(reinterpret_cast<const char*>(data), qsizetype(size));
  TkvPolMapSettings settings(nullptr);
  settings.SetScale(3);
  settings.ObjectKinds().SetValue(0x21);
  const QByteArray before = Written(settings);
  Read(settings, block);
  const QByteArray once = Written(settings);
  if (once != before && !block.startsWith(once.left(8))) abort();
  for (double value : {settings.GetTextHeight(), settings.GetPlotHatchStep(), settings.GetFirePointSize(),
                       settings.GetVentSignScale()})
    if (std::isnan(value)) abort();
  if (settings.GetScale() < settings.GetMinScale()) abort();
  TkvPolMapSettings again(nullptr);
  Read(again, once);
  if (Written(again) != once) abort();
  return 0;
}

// Calculation texts that carry the drawing scale, from arbitrary UTF-8: reading never
// fails other than with Exception, and a text without the key keeps the fallback.

#include <QString>

#include <cstdint>
#include <cstdlib>

#include "admin/kv_etetestdata.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    const double scale = kvetetest::ReadScale(text, 3.0);
    if (!text.contains(QStringLiteral("Scale")) && scale != 3.0) abort();
  } catch (const Exception&) {
  }
  return 0;
}

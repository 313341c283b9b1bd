// GUID texts from arbitrary UTF-8: parsing never fails other than with Exception, and
// whatever parses writes back to a text that parses to the same GUID.

#include <QString>

#include <cstdint>
#include <cstdlib>

#include "core/kv_guid.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const bool plain = IsGUIDText(text);
  TGUID guid;
  bool parsed = false;
  try {
    guid = TextToGUID(text);
    parsed = true;
  } catch (const Exception&) {
  }
  if (plain && !parsed) abort();
  if (parsed) {
    const QString written = GUIDToText(guid);
    if (!IsGUIDText(written)) abort();
    if (plain && written != text.toLower()) abort();
    if (TextToGUID(written) != guid) abort();
  }
  return 0;
}

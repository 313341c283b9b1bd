// Reads arbitrary bytes as a result video's cell-data dump ".video": every whole 16-byte
// record is handed over in order with the bytes it was read from, a cut one is not, and
// the dump counts as whole exactly when its length is a multiple of 16.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "models/field/video/kv_polvideoserver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  size_t count = 0;
  const bool whole = ReadPolVideoDump(buffer, [&](const TkvPolVidDumpRecord& r) {
    if (std::memcmp(&r, data + count * sizeof(r), sizeof(r)) != 0) abort();
    ++count;
  });
  if (count != size / sizeof(TkvPolVidDumpRecord)) abort();
  if (whole != (size % sizeof(TkvPolVidDumpRecord) == 0)) abort();
  return 0;
}

// Reads arbitrary bytes as a points block. A block that reads is written back, and the
// written bytes must be the block read and must read again into the same points.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "graphics/engine/kv_points.h"
#include "platform/sysutils.h"

namespace fuzz_points_block {

QByteArray Written(const TkvPoints& points) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  points.WriteToStream(&out);
  return out.data();
}

}  // namespace fuzz_points_block

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TkvPoints points;
  points.AddXYZ(1, 2, 3);
  try {
    points.ReadFromStream(&buffer);
  } catch (const Exception&) {
    if (points.GetCount() != 1 || points.GetFirst()->GetPoint() != TPoint3(1, 2, 3)) abort();
    return 0;
  }
  const QByteArray written = fuzz_points_block::Written(points);
  if (written != bytes.left(buffer.pos())) abort();

  QByteArray copy = written;
  QBuffer again(&copy);
  again.open(QIODevice::ReadOnly);
  TkvPoints reread;
  reread.ReadFromStream(&again);
  // Bit for bit, so NaN coordinates compare too.
  if (reread.GetCount() != points.GetCount()) abort();
  for (int i = 0; i < points.GetCount(); ++i)
    if (std::memcmp(reread.GetItem(i)->GetValuePtr(), points.GetItem(i)->GetValuePtr(), sizeof(TPoint3)) != 0)
      abort();
  return 0;
}

// Reads arbitrary bytes as an object's vertex block. A block that reads is written back,
// and the written bytes must be the block read (the two ignored header bytes aside).

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gstream.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  TkvObjectTable table(nullptr);
  TkvgObjectEntry* record = table.AddEntry(nullptr);
  record->Data->write(bytes);
  record->Data->seek(0);
  TkvGraphicObject object;
  try {
    object.ReadPoints(record, object.GetPoints());
  } catch (const Exception&) {
    if (object.GetPointCount() != 0) abort();
    return 0;
  }
  const qint64 used = record->Data->pos();
  TkvgObjectEntry* out = table.AddEntry(nullptr);
  object.WritePoints(out, object.GetPoints());
  QByteArray expected = bytes.left(used);
  expected[8] = 0;
  expected[9] = 0;
  if (out->Data->data() != expected) abort();
  return 0;
}

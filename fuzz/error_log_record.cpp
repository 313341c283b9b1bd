// Reads arbitrary bytes as an error-log record file. A record that reads must write
// back to the same bytes it was read from (up to the end of its sixth text) and read
// again to the same texts.

#include <QBuffer>
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "core/kv_logrecord.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TkvLogRecord record;
  try {
    record.ReadFrom(&buffer);
  } catch (const Exception&) {
    return 0;
  }
  const qint64 used = buffer.pos();

  QByteArray written;
  QBuffer out(&written);
  out.open(QIODevice::WriteOnly);
  record.WriteTo(&out);
  out.close();
  if (written != bytes.left(used)) std::abort();

  QBuffer again(&written);
  again.open(QIODevice::ReadOnly);
  TkvLogRecord copy;
  copy.ReadFrom(&again);
  if (copy.IdUser != record.IdUser || copy.IdCalc != record.IdCalc || copy.Par != record.Par ||
      copy.Subpar != record.Subpar || copy.Message != record.Message || copy.SqlText != record.SqlText)
    std::abort();
  return 0;
}

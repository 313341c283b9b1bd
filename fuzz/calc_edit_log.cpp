// Reads arbitrary bytes as a calculation file's edit log. A log that loads is written
// again and must read back to the same bytes; a damaged one leaves no entries.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "calc/kv_calceditlog.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TkvFileEditLog log;
  QBuffer in;
  in.setData(input);
  in.open(QIODevice::ReadOnly);
  try {
    log.LoadFromStream(&in);
  } catch (const Exception&) {
    if (log.Count() != 0) abort();
    return 0;
  }
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  log.SaveToStream(&out);
  TkvFileEditLog copy;
  QBuffer again;
  again.setData(out.data());
  again.open(QIODevice::ReadOnly);
  copy.LoadFromStream(&again);
  QBuffer out2;
  out2.open(QIODevice::WriteOnly);
  copy.SaveToStream(&out2);
  if (out2.data() != out.data() || copy.Count() != log.Count()) abort();
  return 0;
}

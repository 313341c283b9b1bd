// Reads arbitrary bytes as the file of sent hardware report CRCs: one value per whole
// four bytes (little-endian), a torn tail dropped; the same from the file and from a
// device.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "db/kv_computerinfowriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const std::vector<uint32_t> values = TkvComputerInfoWriter::ReadSentCRCs(&buffer);
  if (values.size() != size / 4) abort();
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] != qFromLittleEndian<quint32>(data + i * 4)) abort();

  static const QString fileName =
      QDir::temp().filePath(QStringLiteral("fuzz-hstat-%1.dat").arg(qint64(::getpid())));
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) abort();
  file.close();
  if (TkvComputerInfoWriter::ReadSentCRCs(fileName) != values) abort();
  QFile::remove(fileName);
  return 0;
}

// The installer's update list from arbitrary bytes: reading never fails other than with
// Exception, every name it gives stays below the folder, and a list written from those
// names reads back the same.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

#include "db/kv_updatelist.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QStringList names;
  try {
    names = KvUpdateListFromBytes(bytes);
  } catch (const Exception&) {
    return 0;
  }
  for (const QString& name : names) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) abort();
    for (const QString& part : name.split(QLatin1Char('/')))
      if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String(".")) abort();
    QString again;
    if (!KvUpdateRelativeName(name, again) || again != name) abort();
  }
  // every name read came from CP1251 bytes, so it writes back
  QByteArray written;
  try {
    written = KvUpdateListToBytes(names);
  } catch (const Exception&) {
    abort();
  }
  if (KvUpdateListFromBytes(written) != names) abort();
  return 0;
}

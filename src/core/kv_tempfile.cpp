#include "core/kv_tempfile.h"

#include "core/kv_textutils.h"

#include <QDir>
#include <QFile>

#include <stdlib.h>
#include <unistd.h>

QString NewTempFileName() {
  const QString folder = QDir::tempPath();
  if (folder.isEmpty()) return QString();
  return GetTempFileNameIn(folder);
}

QString GetTempFileNameIn(const QString& folder) {
  const QString pattern = WithTrailingSlash(folder) + QStringLiteral("XXXXXX.tmp");
  QByteArray name = QFile::encodeName(pattern);
  // mkstemps creates the file exclusively (O_EXCL, mode 0600), so the name cannot be
  // taken over by another process between naming and opening.
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return QString();
  ::close(fd);
  return QFile::decodeName(name);
}

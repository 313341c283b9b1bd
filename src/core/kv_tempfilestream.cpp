/*
 * Ties a file on disk to the lifetime of a QFile: both constructors open it through OpenOrRaise
 * and the destructor deletes it. The name held by QFile is the only record of what to delete.
 */
#include "core/kv_tempfilestream.h"

#include "core/kv_tempfile.h"
#include "platform/sysutils.h"

namespace kv_tempfilestream_impl {
const QString kCannotCreate = QStringLiteral("Невозможно создать файл \"%s\". %s");
}

TkvTempFileStream::TkvTempFileStream() {
  const QString name = NewTempFileName();
  if (name.isEmpty())
    throw Exception(Format(kv_tempfilestream_impl::kCannotCreate,
                           {QString(), QStringLiteral("Не удалось получить имя временного файла")}));
  OpenOrRaise(name, true);
}

// A file named by the caller may have existed before, so a failed open does not remove it.
TkvTempFileStream::TkvTempFileStream(const QString& fileName) { OpenOrRaise(fileName, false); }

TkvTempFileStream::~TkvTempFileStream() {
  if (isOpen()) close();
  // Asked for at this moment, so the name set last is the one deleted.
  const QString name = fileName();
  if (!name.isEmpty() && QFile::exists(name)) QFile::remove(name);
}

void TkvTempFileStream::OpenOrRaise(const QString& fileName, bool removeOnFailure) {
  setFileName(fileName);
  if (open(QIODevice::ReadWrite | QIODevice::Truncate)) return;
  const QString reason = errorString();
  // The destructor does not run when construction fails: drop the file we made.
  if (removeOnFailure) QFile::remove(fileName);
  throw Exception(Format(kv_tempfilestream_impl::kCannotCreate, {fileName, reason}));
}

#include "core/kv_logrecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <utility>

#include "core/kv_sharedtexts.h"
#include "core/kv_streamio.h"
#include "platform/sysutils.h"

void TkvLogRecord::WriteTo(QIODevice* stream) const {
  TkvStreamIO io(stream);
  io.WriteSignature(BlockTag, Version);
  io.WriteText(IdUser);
  io.WriteText(IdCalc);
  io.WriteText(Par);
  io.WriteText(Subpar);
  io.WriteText(Message);
  io.WriteText(SqlText);
}

void TkvLogRecord::ReadFrom(QIODevice* stream) {
  TkvStreamIO io(stream);
  if (io.ReadSignature(BlockTag) != Version) throw Exception(kvsReadError);
  // Read into locals first: a damaged record leaves this one as it was.
  QString texts[6];
  for (QString& text : texts) text = io.ReadText();
  IdUser = std::move(texts[0]);
  IdCalc = std::move(texts[1]);
  Par = std::move(texts[2]);
  Subpar = std::move(texts[3]);
  Message = std::move(texts[4]);
  SqlText = std::move(texts[5]);
}

bool TkvLogRecord::LoadFile() {
  // Only a regular file of its own: a pipe put in the folder would block the reader,
  // a link could hand it any file of the user's.
  const int fd = ::open(QFile::encodeName(FullPath).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  QFile file;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  try {
    ReadFrom(&file);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

bool TkvLogRecord::DeleteFile() {
  Deleted = QFile::remove(FullPath);
  return Deleted;
}

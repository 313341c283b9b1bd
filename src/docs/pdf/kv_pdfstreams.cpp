#include "docs/pdf/kv_pdfstreams.h"

#include <QBuffer>
#include <QDir>
#include <QFileDevice>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/sysutils.h"

namespace kv_pdfstreams_impl {

const QString kWriteError = QStringLiteral("Ошибка записи данных PDF документа.");

[[noreturn]] void RaiseWrite() { throw Exception(kWriteError); }

// An unlinked file in the temporary folder; -1 and errno on failure.
int OpenUnnamedTempFile() {
  const QByteArray folder = QFile::encodeName(QDir::tempPath());
#ifdef O_TMPFILE
  int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // file systems without O_TMPFILE: a named file removed at once
  QByteArray pattern = folder + "/kvpdfXXXXXX";
  int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(pattern.constData());
  return named;
}

}  // namespace kv_pdfstreams_impl

using namespace kv_pdfstreams_impl;

void PDFWriteBytes(QIODevice* stream, const char* bytes, qint64 count) {
  if (count <= 0) return;
  if (!stream || stream->write(bytes, count) != count) RaiseWrite();
}

void PDFCopyStream(QIODevice* source, QIODevice* destination) {
  if (!source->seek(0)) RaiseWrite();
  std::vector<char> block(static_cast<size_t>(TPDFBufferedStream::DefaultBufferSize));
  for (;;) {
    const qint64 got = source->read(block.data(), static_cast<qint64>(block.size()));
    if (got < 0) throw Exception(QStringLiteral("Ошибка чтения данных PDF документа."));
    if (got == 0) break;
    PDFWriteBytes(destination, block.data(), got);
  }
}

TPDFBufferedStream::TPDFBufferedStream(QIODevice* destination, bool ownsDestination, qint64 bufferSize)
    : FDestination(destination),
      FBufferSize(bufferSize < 1 ? DefaultBufferSize : bufferSize),
      FOwnsDestination(ownsDestination) {
  if (!destination) throw Exception(QStringLiteral("Unknown destination stream."));
  FBuffer.resize(static_cast<size_t>(FBufferSize));
  open(QIODevice::ReadWrite | QIODevice::Unbuffered);
  QIODevice::seek(destination->pos());
}

TPDFBufferedStream::~TPDFBufferedStream() {
  try {
    Flush();
  } catch (const std::exception&) {
    // reported by the Flush callers make before they let go
  }
  if (FOwnsDestination) delete FDestination;
}

void TPDFBufferedStream::WriteThrough(const char* data, qint64 count) {
  if (count > 0 && FDestination->write(data, count) != count) RaiseWrite();
}

void TPDFBufferedStream::Flush() {
  const qint64 used = FUsed;
  FUsed = 0;
  WriteThrough(FBuffer.data(), used);
}

bool TPDFBufferedStream::SetSize(qint64 newSize) {
  Flush();
  bool done = false;
  if (auto* file = qobject_cast<QFileDevice*>(FDestination))
    done = file->resize(newSize);
  else if (auto* buffer = qobject_cast<QBuffer*>(FDestination)) {
    buffer->buffer().resize(newSize);
    done = true;
  }
  if (FDestination->pos() > newSize) FDestination->seek(newSize);
  QIODevice::seek(FDestination->pos());
  return done;
}

qint64 TPDFBufferedStream::size() const {
  const_cast<TPDFBufferedStream*>(this)->Flush();
  return FDestination->size();
}

bool TPDFBufferedStream::seek(qint64 pos) {
  Flush();
  if (!FDestination->seek(pos)) return false;
  return QIODevice::seek(pos);
}

bool TPDFBufferedStream::atEnd() const {
  const_cast<TPDFBufferedStream*>(this)->Flush();
  return FDestination->atEnd();
}

qint64 TPDFBufferedStream::readData(char* data, qint64 maxSize) {
  Flush();
  return FDestination->read(data, maxSize);
}

qint64 TPDFBufferedStream::writeData(const char* data, qint64 maxSize) {
  if (maxSize >= FBufferSize) {
    Flush();
    WriteThrough(data, maxSize);
    return maxSize;
  }
  qint64 rest = maxSize;
  while (rest > 0) {
    const qint64 part = std::min(rest, FBufferSize - FUsed);
    std::memcpy(FBuffer.data() + FUsed, data, static_cast<size_t>(part));
    FUsed += part;
    data += part;
    rest -= part;
    if (FUsed == FBufferSize) Flush();
  }
  return maxSize;
}

TkvPDFTempFileStream::TkvPDFTempFileStream() {
  const int fd = OpenUnnamedTempFile();
  if (fd < 0)
    throw Exception(QStringLiteral("Невозможно создать временный файл в \"%1\". %2")
                        .arg(QDir::tempPath(), QString::fromLocal8Bit(std::strerror(errno))));
  if (!open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw Exception(QStringLiteral("Невозможно открыть временный файл. %1").arg(errorString()));
  }
}

TkvPDFTempFileStream::~TkvPDFTempFileStream() { close(); }

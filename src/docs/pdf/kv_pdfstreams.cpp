/*
 * Carries PDF bytes to their destination and turns a write that comes up short into an exception.
 * TPDFBufferedStream gathers small writes in one block and sends them on through WriteThrough, at
 * the place its own pos() implies; reads, seeks and size queries flush first so that they see
 * those bytes. It shares one spare block per thread with PDFCopyStream. TPDFByteChunks holds bytes
 * in memory until WriteTo, and TkvPDFTempFileStream gives them room on disk.
 */
#include "docs/pdf/kv_pdfstreams.h"

#include <QBuffer>
#include <QDir>
#include <QFileDevice>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/sysutils.h"

namespace kv_pdfstreams_impl {

const QString kWriteError = QStringLiteral("Ошибка записи данных PDF документа.");

[[noreturn]] void RaiseWrite() { throw Exception(kWriteError); }

// the block PDFGiveBlock keeps for the thread's next PDFTakeBlock
thread_local std::unique_ptr<char[]> tSpareBlock;

// An unlinked file in the temporary folder; -1 and errno on failure.
int OpenUnnamedTempFile() {
  const QByteArray folder = QFile::encodeName(QDir::tempPath());
#ifdef O_TMPFILE
  int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // file systems without O_TMPFILE: a named file removed at once
  QByteArray pattern = folder + "/kvpdfXXXXXX";
  // mkostemp writes the chosen name over the six X, so pattern then names the real file for
  // unlink; the data lasts until the descriptor is closed.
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

// Fills the last block before adding another: 10000 bytes into an empty list put 4096 in the first
// block and 5904 in a second of 8192.
void TPDFByteChunks::Append(const char* data, qint64 count) {
  while (count > 0) {
    if (FBlocks.empty() || FBlocks.back().Used == FBlocks.back().Capacity) {
      const qint64 capacity = FBlocks.empty() ? FirstBlockSize : std::min(FBlocks.back().Capacity * 2, LargestBlockSize);
      FBlocks.push_back({std::make_unique_for_overwrite<char[]>(static_cast<size_t>(capacity)), capacity, 0});
    }
    TBlock& block = FBlocks.back();
    const qint64 part = std::min(count, block.Capacity - block.Used);
    std::memcpy(block.Data.get() + block.Used, data, static_cast<size_t>(part));
    block.Used += part;
    FSize += part;
    data += part;
    count -= part;
  }
}

void TPDFByteChunks::WriteTo(QIODevice* stream) const {
  for (const TBlock& block : FBlocks) PDFWriteBytes(stream, block.Data.get(), block.Used);
}

void PDFCopyStream(QIODevice* source, QIODevice* destination) {
  if (!source->seek(0)) RaiseWrite();
  std::unique_ptr<char[]> block = PDFTakeBlock();
  for (;;) {
    const qint64 got = source->read(block.get(), TPDFBufferedStream::DefaultBufferSize);
    if (got < 0) throw Exception(QStringLiteral("Ошибка чтения данных PDF документа."));
    if (got == 0) break;
    PDFWriteBytes(destination, block.get(), got);
  }
  PDFGiveBlock(std::move(block));
}

std::unique_ptr<char[]> PDFTakeBlock() {
  if (tSpareBlock) return std::move(tSpareBlock);
  return std::make_unique_for_overwrite<char[]>(static_cast<size_t>(TPDFBufferedStream::DefaultBufferSize));
}

// The slot holds one block; a second one given back is freed. The block must have
// DefaultBufferSize bytes, as the next taker counts on that size.
void PDFGiveBlock(std::unique_ptr<char[]> block) {
  if (!tSpareBlock) tSpareBlock = std::move(block);
}

TPDFBufferedStream::TPDFBufferedStream(QIODevice* destination, bool ownsDestination, qint64 bufferSize)
    : FDestination(destination),
      FBufferSize(bufferSize < 1 ? DefaultBufferSize : bufferSize),
      FOwnsDestination(ownsDestination) {
  if (!destination) throw Exception(QStringLiteral("Unknown destination stream."));
  open(QIODevice::ReadWrite | QIODevice::Unbuffered);
  // The base seek sets only this stream's pos(), which Flush and WriteThrough take as the place in
  // the destination.
  QIODevice::seek(destination->pos());
}

TPDFBufferedStream::~TPDFBufferedStream() {
  try {
    ReleaseBuffer();
  } catch (const std::exception&) {
    // reported by the Flush callers make before they let go
  }
  if (FOwnsDestination) delete FDestination;
}

void TPDFBufferedStream::WriteThrough(qint64 at, const char* data, qint64 count) {
  if (count <= 0) return;
  if (FFailed) RaiseWrite();
  if (!FDestination->isSequential() && FDestination->pos() != at && !FDestination->seek(at)) {
    FFailed = true;
    RaiseWrite();
  }
  if (FDestination->write(data, count) != count) {
    FFailed = true;
    RaiseWrite();
  }
}

void TPDFBufferedStream::Flush() {
  const qint64 used = FUsed;
  // Cleared before the write, so a failed block is not sent again by the destructor. pos() already
  // counts the buffered bytes: at 5000 with 1200 held, the block starts at 3800.
  FUsed = 0;
  if (FFailed) RaiseWrite();
  WriteThrough(pos() - used, FBuffer.get(), used);
}

void TPDFBufferedStream::ReleaseBuffer() {
  Flush();
  if (!FBuffer) return;
  if (FBufferSize == DefaultBufferSize)
    PDFGiveBlock(std::move(FBuffer));
  else
    FBuffer.reset();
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
  // Resizing the byte array leaves the QBuffer's position alone, so a position past the new end is
  // pulled back, and this stream then follows it.
  if (FDestination->pos() > newSize) FDestination->seek(newSize);
  QIODevice::seek(FDestination->pos());
  return done;
}

qint64 TPDFBufferedStream::size() const {
  const_cast<TPDFBufferedStream*>(this)->Flush();
  return FDestination->size();
}

bool TPDFBufferedStream::seek(qint64 pos) {
  // Must run before pos() changes, because Flush works out the block's place from it.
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
  if (!FDestination->isSequential() && FDestination->pos() != pos() && !FDestination->seek(pos())) return -1;
  return FDestination->read(data, maxSize);
}

qint64 TPDFBufferedStream::writeData(const char* data, qint64 maxSize) {
  if (maxSize >= FBufferSize) {
    // The held bytes come earlier in the stream, so they go out before a write that skips the
    // buffer.
    Flush();
    WriteThrough(pos(), data, maxSize);
    return maxSize;
  }
  if (FFailed) RaiseWrite();
  if (!FBuffer)
    FBuffer = FBufferSize == DefaultBufferSize ? PDFTakeBlock()
                                               : std::make_unique_for_overwrite<char[]>(static_cast<size_t>(FBufferSize));
  const qint64 start = pos();
  qint64 rest = maxSize;
  while (rest > 0) {
    const qint64 part = std::min(rest, FBufferSize - FUsed);
    std::memcpy(FBuffer.get() + FUsed, data, static_cast<size_t>(part));
    FUsed += part;
    data += part;
    rest -= part;
    if (FUsed == FBufferSize) {
      // pos() moves only when this write returns
      const qint64 used = FUsed;
      FUsed = 0;
      // Place of the block's first byte. With a 100-byte buffer holding 70 at pos() 570, a write
      // of 50 copies 30, then sends the block at 570 + 30 - 100 = 500; the last 20 stay buffered.
      WriteThrough(start + (maxSize - rest) - used, FBuffer.get(), used);
    }
  }
  return maxSize;
}

TkvPDFTempFileStream::TkvPDFTempFileStream() {
  const int fd = OpenUnnamedTempFile();
  if (fd < 0)
    throw Exception(QStringLiteral("Невозможно создать временный файл в \"%1\". %2")
                        .arg(QDir::tempPath(), QString::fromLocal8Bit(std::strerror(errno))));
  // After a successful open the QFile closes the descriptor; on failure it is closed here.
  if (!open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw Exception(QStringLiteral("Невозможно открыть временный файл. %1").arg(errorString()));
  }
}

TkvPDFTempFileStream::~TkvPDFTempFileStream() { close(); }

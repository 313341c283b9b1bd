#pragma once
// Streams that carry page content: a write buffer in front of another stream and an
// unnamed temporary file.

#include <QFile>
#include <QIODevice>

#include <memory>
#include <vector>

// Collects writes in a 1 MiB buffer before the destination; every other operation
// flushes first. A write the destination takes short raises
// "Ошибка записи данных PDF документа.", and so does every later write or flush: the
// destination has lost bytes. The buffer is taken at the first buffered write and given
// back by ReleaseBuffer; others may read the destination in between (the next flush goes
// back to where this stream stands).
class TPDFBufferedStream : public QIODevice {
public:
  static constexpr qint64 DefaultBufferSize = 1048576;

  // Raises "Unknown destination stream." without a destination; the destination is
  // open already and is taken at its current position.
  TPDFBufferedStream(QIODevice* destination, bool ownsDestination, qint64 bufferSize = 0);
  // Flushes (errors are swallowed here: call Flush first to see them).
  ~TPDFBufferedStream() override;

  QIODevice* Destination() const { return FDestination; }
  qint64 BufferSize() const { return FBufferSize; }
  qint64 BufferedCount() const { return FUsed; }
  void Flush();
  // Flushes and gives the buffer back for other streams and copies.
  void ReleaseBuffer();
  bool HasBuffer() const { return FBuffer != nullptr; }
  // Resizes the destination (a file or a buffer) after a flush.
  bool SetSize(qint64 size);

  bool isSequential() const override { return false; }
  qint64 size() const override;
  bool seek(qint64 pos) override;
  bool atEnd() const override;

protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 maxSize) override;

private:
  // Writes at `at` (the destination may have been moved by a reader since).
  void WriteThrough(qint64 at, const char* data, qint64 count);

  QIODevice* FDestination;
  std::unique_ptr<char[]> FBuffer;
  qint64 FBufferSize;
  qint64 FUsed = 0;
  bool FOwnsDestination;
  bool FFailed = false;
};

// Takes every write and keeps only the count: the length of what a writer will write.
class TPDFCountingStream : public QIODevice {
public:
  TPDFCountingStream() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return true; }
  qint64 Count() const { return FCount; }

protected:
  qint64 readData(char* /*data*/, qint64 /*maxSize*/) override { return -1; }
  qint64 writeData(const char* /*data*/, qint64 maxSize) override {
    FCount += maxSize;
    return maxSize;
  }

private:
  qint64 FCount = 0;
};

// A read-write file with no name: made in the user's temporary folder and unlinked at
// once, so nothing is left behind whatever happens to the program. Raises Exception
// when the file cannot be made.
class TkvPDFTempFileStream : public QFile {
public:
  TkvPDFTempFileStream();
  ~TkvPDFTempFileStream() override;
};

// Raises "Ошибка записи данных PDF документа." unless all count bytes were written.
void PDFWriteBytes(QIODevice* stream, const char* bytes, qint64 count);
inline void PDFWriteBytes(QIODevice* stream, const QByteArray& bytes) {
  PDFWriteBytes(stream, bytes.constData(), bytes.size());
}
// Bytes kept in blocks that double in size up to 1 MiB: an append never moves what is
// kept, so a page of tens of megabytes is recorded without being copied again at every
// growth (and without touching twice its size in fresh memory).
class TPDFByteChunks {
public:
  static constexpr qint64 FirstBlockSize = 4096;
  static constexpr qint64 LargestBlockSize = 1048576;

  void Append(const char* data, qint64 count);
  void Append(const QByteArray& text) { Append(text.constData(), text.size()); }
  qint64 Size() const { return FSize; }
  // Every block in order, through PDFWriteBytes.
  void WriteTo(QIODevice* stream) const;

private:
  struct TBlock {
    std::unique_ptr<char[]> Data;
    qint64 Capacity;
    qint64 Used;
  };
  std::vector<TBlock> FBlocks;
  qint64 FSize = 0;
};

// Copies the whole source (from position 0) to the destination in large blocks.
void PDFCopyStream(QIODevice* source, QIODevice* destination);

// Uninitialised blocks of TPDFBufferedStream::DefaultBufferSize bytes for buffers and
// copies. One given back is kept for the thread's next taker: a fresh block every page
// would cost its page faults (and zeroing) again.
std::unique_ptr<char[]> PDFTakeBlock();
void PDFGiveBlock(std::unique_ptr<char[]> block);

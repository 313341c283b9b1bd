#pragma once
// XML input from a stream (not owned): everything from its current position to its end,
// read in pieces. The encoding comes from a byte-order mark (UTF-8, UTF-16LE, UTF-16BE),
// else the reader's default encoding applies; it is handed to the reader. The pieces go to
// the reader as UTF-8; a memory buffer is handed over whole, without a copy.

#include <QByteArray>
#include <QIODevice>
#include <QStringDecoder>

#include <memory>

#include "core/kv_xmlencoding.h"
#include "core/kv_xmlsource.h"

class TkvXMLStream : public TkvXMLSource {
public:
  // Longest input a device that states its size may have (bytes); a longer one is refused
  // before anything is read. A sequential device (a pipe, an inflating archive entry) is
  // read in pieces to its end, however long.
  static constexpr qint64 MaxInputBytes = qint64(1) << 30;
  static constexpr qint64 ChunkBytes = qint64(1) << 20;

  TkvXMLStream(TkvCustomXMLReader* reader, QIODevice* stream);
  ~TkvXMLStream() override;

  // "Не установлен поток данных" without a stream; false when no bytes remain.
  bool Open() override;
  bool ReadChunk(QString& chunk) override;
  bool ReadBytes(QByteArray& bytes) override;
  QByteArray Holder(const char* data) const override;

private:
  // Up to `want` bytes of the device; raises when it fails.
  QByteArray ReadDevice(qint64 want);
  // The next raw piece of the device; false at its end.
  bool ReadRaw(QByteArray& raw);
  void Convert(const QByteArray& raw, QByteArray& bytes);

  QIODevice* FStream;
  qint64 FRemaining = 0;  // -1 for a sequential device
  bool FStarted = false;
  bool FDone = false;
  QByteArray FPending;  // a sequential device's first piece, read to see whether it is empty
  QByteArray FHold;     // keeps a memory buffer's bytes while they are handed out raw
  QByteArray FFirst;    // the first piece, whose byte-order mark is passed over
  TkvXMLEncoding FEncoding = TkvXMLEncoding::UTF8;
  std::unique_ptr<QStringDecoder> FDecoder;
  QString FHighSurrogate;
  qint64 FPipeRead = qint64(1) << 16;  // what a pipe is asked for at once, grows while reads fill it
};

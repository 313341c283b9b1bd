#include "core/kv_xmlstream.h"

#include <QBuffer>

#include <algorithm>

#include "core/kv_xmlreader.h"
#include "core/kv_xmlpool.h"
#include "platform/sysutils.h"

namespace kv_xmlstream_impl {
const QString kNoStream = QStringLiteral("Не установлен поток данных");
const QString kTooLarge = QStringLiteral("Документ XML слишком велик (%d МБ)");
const QString kReadError = QStringLiteral("Ошибка чтения документа XML: %s");
const QString kUnknown = QStringLiteral("неизвестная ошибка");
}  // namespace kv_xmlstream_impl

TkvXMLStream::TkvXMLStream(TkvCustomXMLReader* reader, QIODevice* stream) : TkvXMLSource(reader), FStream(stream) {}

TkvXMLStream::~TkvXMLStream() = default;

bool TkvXMLStream::Open() {
  if (!FStream) throw Exception(kv_xmlstream_impl::kNoStream);
  if (FStream->isSequential()) {
    FRemaining = -1;
    // only a first read tells whether a pipe has anything
    FPending = ReadDevice(ChunkBytes);
    return !FPending.isEmpty();
  }
  FRemaining = FStream->size() - FStream->pos();
  if (FRemaining <= 0) return false;
  if (FRemaining > MaxInputBytes)
    throw Exception(Format(kv_xmlstream_impl::kTooLarge, {FRemaining / (1024 * 1024)}));
  return true;
}

QByteArray TkvXMLStream::ReadDevice(qint64 want) {
  // a pipe mostly hands out far less than a piece at once
  if (FRemaining < 0) want = std::min(want, FPipeRead);
  // read straight into the piece handed out, not copied there from a buffer of the stream's;
  // not zeroed: a piece's worth of zeroes costs more than a short read
  QByteArray piece(qsizetype(want), Qt::Uninitialized);
  const qint64 n = FStream->read(piece.data(), want);
  // a device that fails is not taken for one that has ended: the document would be cut short
  if (n < 0) {
    const QString reason = FStream->errorString();
    throw Exception(Format(kv_xmlstream_impl::kReadError, {reason.isEmpty() ? kv_xmlstream_impl::kUnknown : reason}));
  }
  if (FRemaining < 0 && n == want) FPipeRead = std::min(2 * FPipeRead, ChunkBytes);
  piece.truncate(qsizetype(n));
  return piece;
}

bool TkvXMLStream::ReadRaw(QByteArray& raw) {
  if (FDone) return false;
  if (!FPending.isEmpty()) {
    raw = std::move(FPending);
    FPending = QByteArray();
    return true;
  }
  if (FRemaining == 0) {
    FDone = true;
    return false;
  }
  auto* memory = qobject_cast<QBuffer*>(FStream);
  if (memory && memory->isReadable() && !memory->isSequential() && FRemaining > 0) {
    // handed out straight from the buffer's bytes, which saves a copy of the whole input
    FHold = memory->data();
    const qint64 pos = memory->pos();
    const qsizetype size = qsizetype(std::clamp<qint64>(FHold.size() - pos, 0, FRemaining));
    raw = QByteArray::fromRawData(FHold.constData() + pos, size);
    memory->seek(pos + size);
    FRemaining = 0;
    return size > 0;
  }
  const qint64 want = FRemaining < 0 ? ChunkBytes : std::min(FRemaining, ChunkBytes);
  raw = ReadDevice(want);
  if (raw.isEmpty()) {
    FDone = true;
    return false;
  }
  if (FRemaining > 0) FRemaining = std::max<qint64>(0, FRemaining - raw.size());
  return true;
}

void TkvXMLStream::Convert(const QByteArray& raw, QByteArray& bytes) {
  switch (FEncoding) {
    case TkvXMLEncoding::UTF8: bytes = raw; return;
    case TkvXMLEncoding::ANSI: bytes = KvAnsiDecode(raw.constData(), raw.size()).toUtf8(); return;
    default: {
      // a pair split between pieces waits for its second half
      QString text = FHighSurrogate + QString(FDecoder->decode(raw));
      FHighSurrogate.clear();
      if (!text.isEmpty() && text.back().isHighSurrogate()) {
        FHighSurrogate = text.back();
        text.chop(1);
      }
      bytes = text.toUtf8();
      return;
    }
  }
}

bool TkvXMLStream::ReadBytes(QByteArray& bytes) {
  QByteArray raw;
  if (!ReadRaw(raw)) return false;
  if (!FStarted) {
    FStarted = true;
    // the mark needs the first three bytes, however little a pipe hands out at once
    QByteArray more;
    while (raw.size() < 3 && ReadRaw(more)) raw += more;
    FEncoding = Reader() ? Reader()->DefaultEncoding() : TkvXMLEncoding::UTF8;
    const char* data = raw.constData();
    qsizetype skip = 0;
    if (raw.size() >= 3 && data[0] == '\xEF' && data[1] == '\xBB' && data[2] == '\xBF') {
      FEncoding = TkvXMLEncoding::UTF8;
      skip = 3;
    } else if (raw.size() >= 2 && data[0] == '\xFF' && data[1] == '\xFE') {
      FEncoding = TkvXMLEncoding::UTF16LE;
      skip = 2;
    } else if (raw.size() >= 2 && data[0] == '\xFE' && data[1] == '\xFF') {
      FEncoding = TkvXMLEncoding::UTF16BE;
      skip = 2;
    }
    if (skip) {
      FFirst = raw;  // owns the bytes the view below points into
      raw = QByteArray::fromRawData(FFirst.constData() + skip, FFirst.size() - skip);
    }
    if (FEncoding == TkvXMLEncoding::UTF16BE)
      FDecoder = std::make_unique<QStringDecoder>(QStringConverter::Utf16BE, QStringConverter::Flag::ConvertInitialBom);
    else if (FEncoding == TkvXMLEncoding::UTF16LE || FEncoding == TkvXMLEncoding::None)
      FDecoder = std::make_unique<QStringDecoder>(QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom);
    if (Reader()) Reader()->SetEncoding(FEncoding);
  }
  Convert(raw, bytes);
  return true;
}

bool TkvXMLStream::ReadChunk(QString& chunk) {
  QByteArray bytes;
  if (!ReadBytes(bytes)) return false;
  chunk = KvXMLFromUtf8(bytes.constData(), bytes.size());
  return true;
}

QByteArray TkvXMLStream::Holder(const char* data) const {
  // a memory buffer's bytes, or the bytes first read, past their byte-order mark
  for (const QByteArray* bytes : {&FHold, &FFirst})
    if (bytes->capacity() != 0 && data >= bytes->constData() && data <= bytes->constData() + bytes->size()) return *bytes;
  return QByteArray();
}

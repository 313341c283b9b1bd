#include "core/kv_xmlstream.h"

#include <QBuffer>

#include <algorithm>

#include "core/kv_xmlreader.h"
#include "platform/sysutils.h"

namespace kv_xmlstream_impl {
const QString kNoStream = QStringLiteral("Не установлен поток данных");
const QString kTooLarge = QStringLiteral("Документ XML слишком велик (%d МБ)");
}  // namespace kv_xmlstream_impl

bool TkvXMLStream::Open() {
  if (!FStream) throw Exception(kv_xmlstream_impl::kNoStream);
  FRemaining = FStream->isSequential() ? FStream->bytesAvailable() : FStream->size() - FStream->pos();
  if (FRemaining <= 0) return false;
  if (FRemaining > MaxInputBytes)
    throw Exception(Format(kv_xmlstream_impl::kTooLarge, {FRemaining / (1024 * 1024)}));
  return true;
}

bool TkvXMLStream::ReadChunk(QString& chunk) {
  if (FDone) return false;
  FDone = true;
  QByteArray bytes;
  const char* data;
  qsizetype size;
  auto* memory = qobject_cast<QBuffer*>(FStream);
  if (memory && memory->isReadable() && !memory->isSequential()) {
    // decoded straight from the buffer's bytes, which saves a copy of the whole input
    bytes = memory->data();
    const qint64 pos = memory->pos();
    size = qsizetype(std::min<qint64>(FRemaining, bytes.size() - pos));
    data = bytes.constData() + pos;
    memory->seek(pos + size);
  } else {
    // a pipe hands out its bytes in pieces
    bytes.resize(qsizetype(FRemaining));
    qsizetype done = 0;
    while (done < bytes.size()) {
      const qint64 n = FStream->read(bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += qsizetype(n);
    }
    bytes.truncate(done);
    data = bytes.constData();
    size = bytes.size();
  }
  TkvXMLEncoding encoding = Reader() ? Reader()->DefaultEncoding() : TkvXMLEncoding::UTF8;
  if (size >= 3 && data[0] == '\xEF' && data[1] == '\xBB' && data[2] == '\xBF') {
    encoding = TkvXMLEncoding::UTF8;
    data += 3;
    size -= 3;
  } else if (size >= 2 && data[0] == '\xFF' && data[1] == '\xFE') {
    encoding = TkvXMLEncoding::UTF16LE;
    data += 2;
    size -= 2;
  } else if (size >= 2 && data[0] == '\xFE' && data[1] == '\xFF') {
    encoding = TkvXMLEncoding::UTF16BE;
    data += 2;
    size -= 2;
  }
  chunk = KvXMLDecode(encoding, data, size);
  if (Reader()) Reader()->SetEncoding(encoding);
  return true;
}

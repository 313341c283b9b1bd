/*
 * Streams the field set's values to the server as a binary COPY through a 4096-byte buffer.
 * BeginCopy opens the COPY and queues the header, WriteRow queues a field count and then
 * length-prefixed values, and EndCopy flushes and closes. FCopyMode says that a COPY was begun,
 * while FCopyOpen says that the server still waits for its end; EndCopy and the destructor test
 * the latter, so a COPY is not ended twice. Write failures surface in Send, which closes the COPY
 * before reporting.
 */
#include "db/kv_postgrebincopydata.h"

#include <arpa/inet.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/kv_sharedtexts.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_pqcopydataset.h"

TkvPostgreBinCopyData::TkvPostgreBinCopyData(QObject* owner, TkvConnection* connection)
    : TkvCustomQuery(owner, connection) {}

TkvPostgreBinCopyData::~TkvPostgreBinCopyData() {
  // the libpq connection went with its TkvConnection when that was freed first
  if (FCopyOpen && FCopyConn && Connection()) {
    // EndCopyIn is called directly because EndCopy would report a failed abort through DoError.
    QString ignored;
    kv_pqcopy::EndCopyIn(FCopyConn, pqsWriteFailed, ignored);
  }
  ReleaseCopy();
}

// Can be called repeatedly: FHeld is cleared after the release, so one acquisition is given back
// once. FCopyMode is left to the caller.
void TkvPostgreBinCopyData::ReleaseCopy() {
  FCopyOpen = false;
  FBuffer.reset();
  FBufferSize = 0;
  FBufferUsed = 0;
  if (FHeld && Connection()) Connection()->ReleaseHandle(OwnerKey());
  FHeld = false;
}

// Mode 1 outlasts EndCopy, so a row written after it passes this check and is stopped in Put by
// the missing buffer.
void TkvPostgreBinCopyData::CheckCopying() const {
  if (FCopyMode != 1) throw Exception(kvsWrongObjectMode);
}

bool TkvPostgreBinCopyData::BeginCopy(const QString& table, const QString& columns) {
  if (FCopyMode != 0) throw Exception(kvsWrongObjectMode);
  const QString sql = kv_pqcopy::CopyInStatement(QStringLiteral("SET client_encoding = 'UTF8'; "), table, columns,
                                                 QStringLiteral("BINARY;"));
  // held until EndCopy: the idle reaper must not close the connection under the COPY
  TPGHandle* handle = kv_pqcopy::StartCopyIn(*this, sql, FHeld);
  if (!handle) return false;
  FCopyConn = handle->Conn;
  // Put demands mode 1 and a buffer, so both are set before the header is queued. The header
  // leaves with the first flush.
  FCopyMode = 1;
  FCopyOpen = true;
  FBufferSize = CopyBufferSize;
  FBuffer.reset(new char[size_t(FBufferSize)]);
  FBufferUsed = 0;
  const QByteArray header = kv_pqcopy::HeaderBytes();
  return Put(header.constData(), int(header.size()));
}

bool TkvPostgreBinCopyData::BeginCopyFields(const QString& table) {
  TkvDBFields* fields = Fields();
  if (!fields || fields->Count() == 0) throw Exception(kvsEmptyFieldSet);
  return BeginCopy(table, fields->GetNamesText());
}

// An integer 5 followed by a null gives 00 02, 00 00 00 04, 00 00 00 05, FF FF FF FF. If a field
// raises, the count and the earlier fields are already queued, so the COPY must then be ended as a
// failure, not continued.
bool TkvPostgreBinCopyData::WriteRow() {
  CheckCopying();
  TkvDBFields* fields = Fields();
  if (!fields || fields->Count() == 0) throw Exception(kvsEmptyFieldSet);
  if (fields->Count() > std::numeric_limits<int16_t>::max()) throw Exception(kvsEmptyFieldSet);
  if (!PutBE(uint16_t(fields->Count()), 2)) return false;
  for (int i = 0; i < fields->Count(); ++i)
    if (!WriteField(fields->Fields(i))) return false;
  return true;
}

// Each value is its byte count in four bytes, then the bytes in network order; a null is the
// length -1 alone. Fixed-size values are copied out with memcpy, which needs no alignment of the
// field's storage.
bool TkvPostgreBinCopyData::WriteField(const TkvDBField* field) {
  if (!field || field->IsNull()) return PutLength(-1);
  const uint8_t* data = field->Data();
  switch (field->TypeCode()) {
    case kvftBoolean: return PutLength(1) && Put(data, 1);
    case kvftSmallInt: {
      int16_t v;
      std::memcpy(&v, data, sizeof v);
      return PutLength(2) && PutBE(uint16_t(v), 2);
    }
    case kvftInteger: {
      int32_t v;
      std::memcpy(&v, data, sizeof v);
      return PutLength(4) && PutBE(uint32_t(v), 4);
    }
    case kvftBigInt: {
      int64_t v;
      std::memcpy(&v, data, sizeof v);
      return PutLength(8) && PutBE(uint64_t(v), 8);
    }
    case kvftDouble: {
      double v;
      std::memcpy(&v, data, sizeof v);
      if (std::isnan(v)) v = std::numeric_limits<double>::quiet_NaN();
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      return PutLength(8) && PutBE(bits, 8);
    }
    case kvftText: {
      // The length word counts UTF-8 bytes, not QString characters: two Cyrillic letters give 4.
      // The encoding matches the client_encoding set by BeginCopy.
      const QByteArray utf8 = field->AsString().toUtf8();
      return PutLength(int32_t(utf8.size())) && Put(utf8.constData(), int(utf8.size()));
    }
    case kvftUUID: {
      // a text that is no GUID raises instead of silently sending the zero GUID
      const TGUID guid = TextToGUID(field->AsString());
      uint8_t bytes[16];
      for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(guid.Data1 >> (24 - 8 * i));
      bytes[4] = uint8_t(guid.Data2 >> 8);
      bytes[5] = uint8_t(guid.Data2);
      bytes[6] = uint8_t(guid.Data3 >> 8);
      bytes[7] = uint8_t(guid.Data3);
      std::memcpy(bytes + 8, guid.Data4, 8);
      return PutLength(16) && Put(bytes, 16);
    }
    case kvftInet: {
      const QString text = field->AsString();
      in_addr address{};
      // inet_pton stops at a zero character, so the text is searched for one separately; otherwise
      // anything after it would be ignored.
      if (::inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1 || text.contains(QChar(0)))
        throw Exception(kvsBadIPAddress + text);
      // Family, prefix bits, cidr flag and address size precede the address. The prefix of 32
      // makes it a single host.
      uint8_t bytes[8] = {AF_INET, 32, 0, 4};
      std::memcpy(bytes + 4, &address.s_addr, 4);  // already in network order
      return PutLength(8) && Put(bytes, 8);
    }
    case kvftBytea: {
      const int size = field->Size();
      if (size <= 0) return PutLength(-1);
      if (!data) throw Exception(kvsNoBinaryData);
      return PutLength(size) && Put(data, size);
    }
    default: throw KvExceptionUsupportDataType(field->TypeCode());
  }
}

bool TkvPostgreBinCopyData::PutBE(uint64_t value, int size) {
  uint8_t bytes[8];
  for (int i = size - 1; i >= 0; --i) {
    bytes[i] = uint8_t(value);
    value >>= 8;
  }
  return Put(bytes, size);
}

bool TkvPostgreBinCopyData::Put(const void* data, int length) {
  CheckCopying();
  if (!FBuffer) throw Exception(kvsNoWriteBuffer);
  if (length <= 0) return true;
  // A piece as large as the buffer bypasses it, but what is queued must go first to keep the byte
  // order.
  if (length >= FBufferSize) return FlushBuffer() && Send(static_cast<const char*>(data), length);
  // With 4090 bytes used, 10 more would make 4100, so the 4090 are sent and the 10 start the
  // buffer anew. Exactly 4096 stays queued until the next Put or EndCopy.
  if (FBufferUsed + length > FBufferSize && !FlushBuffer()) return false;
  std::memcpy(FBuffer.get() + FBufferUsed, data, size_t(length));
  FBufferUsed += length;
  return true;
}

bool TkvPostgreBinCopyData::FlushBuffer() {
  if (FBufferUsed == 0) return true;
  const int used = FBufferUsed;
  // Cleared before sending, so a failed Send cannot lead to the same bytes going out again.
  FBufferUsed = 0;
  return Send(FBuffer.get(), used);
}

bool TkvPostgreBinCopyData::Send(const char* data, int length) {
  const int r = kv_pqcopy::PutData(FCopyConn, data, length, false);
  if (r > 0) return true;
  if (r == 0) {
    EndCopy(false, pqsAsyncNotSupported);
    return false;
  }
  // Read before the COPY is ended, since a later libpq call may replace the connection's message.
  QString message = kv_pqcopy::ConnMessage(FCopyConn);
  if (message.isEmpty()) message = pqsWriteFailed;
  QString ignored;
  kv_pqcopy::EndCopyIn(FCopyConn, pqsWriteFailed, ignored);
  FCopyMode = 0;
  ReleaseCopy();
  // Reported last, when the handle is released and the mode is back to 0, so nothing is left open
  // if DoError raises.
  DoError(message);
  return false;
}

void TkvPostgreBinCopyData::EndCopy(bool success, const QString& message) {
  CheckCopying();
  if (!FCopyOpen) throw Exception(kvsWrongObjectMode);
  // On a failed flush Send has already closed the COPY and reported the error.
  if (success && !FlushBuffer()) return;
  FBuffer.reset();
  FBufferUsed = 0;
  FCopyOpen = false;
  QString error;
  // Success is signalled by an empty text, so a failure without a message must be given one.
  const int r = kv_pqcopy::EndCopyIn(FCopyConn, success ? QString() : (message.isEmpty() ? pqsWriteFailed : message),
                                     error);
  ReleaseCopy();
  if (r == 0)
    DoError(pqsAsyncNotSupported);
  else if (r < 0)
    DoError(error.isEmpty() ? pqsWriteFailed : error);
}

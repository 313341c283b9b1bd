/*
 * Writes a binary COPY piece by piece on a connection where the caller has already started it.
 * After Start, each row is WriteFieldCount followed by exactly FieldCount field calls, and End
 * flushes and closes. Everything passes through Put into a fixed buffer and from there through
 * Send. FActive is true while the COPY is open; a failed send aborts it, and later writes then
 * only report an error.
 */
#include "db/kv_pqbinarywriter.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

TpqBinaryWriter::TpqBinaryWriter() = default;

// An open COPY is ended on FConn here, so the connection must outlive an active writer.
TpqBinaryWriter::~TpqBinaryWriter() { Abort(); }

void TpqBinaryWriter::Abort() {
  // a COPY left open would make every later statement on the connection fail
  if (FActive && FConn) {
    QString ignored;
    kv_pqcopy::EndCopyIn(FConn, pqsWriteFailed, ignored);
  }
  FActive = false;
  FBufferUsed = 0;
}

void TpqBinaryWriter::Reset() {
  Abort();
  TpqCopyDataSet::Reset();
}

bool TpqBinaryWriter::Start(PGconn* conn, const PGresult* result) {
  // A COPY still open from an earlier Start is aborted here, before its connection is forgotten.
  Reset();
  if (!CheckStart(conn, result, PGRES_COPY_IN, pqsNotCopyIn))
    return false;
  FConn = conn;
  FActive = true;
  const QByteArray header = kv_pqcopy::HeaderBytes();
  return Put(header.constData(), int(header.size()));
}

bool TpqBinaryWriter::Send(const char* data, int length) {
  if (!FActive) {
    Error(pqsNotInitialized);
    return false;
  }
  const int r = kv_pqcopy::PutData(FConn, data, length, false);
  if (r > 0) return true;
  // Aborts first, so the connection is out of the COPY by the time the error is reported.
  Abort();
  Error(r == 0 ? pqsAsyncNotSupported : pqsWriteFailed);
  return false;
}

bool TpqBinaryWriter::Flush() {
  if (FBufferUsed == 0) return true;
  const int used = FBufferUsed;
  // Reset before sending, so bytes of a failed flush are not sent again.
  FBufferUsed = 0;
  return Send(FBuffer, used);
}

bool TpqBinaryWriter::Put(const void* data, int length) {
  if (!FActive) {
    Error(pqsNotInitialized);
    return false;
  }
  if (length <= 0) return true;
  // Large pieces skip the buffer, after the queued bytes have gone out ahead of them.
  if (length >= BufferSize) return Flush() && Send(static_cast<const char*>(data), length);
  if (FBufferUsed + length > BufferSize && !Flush()) return false;
  std::memcpy(FBuffer + FBufferUsed, data, size_t(length));
  FBufferUsed += length;
  if (FBufferUsed == BufferSize) return Flush();
  return true;
}

// Fills from the last byte back, so the result does not depend on the machine's byte order: 258 in
// two bytes gives 01 02.
bool TpqBinaryWriter::PutBE(uint64_t value, int size) {
  uint8_t bytes[8];
  for (int i = size - 1; i >= 0; --i) {
    bytes[i] = uint8_t(value);
    value >>= 8;
  }
  return Put(bytes, size);
}

bool TpqBinaryWriter::WriteInt16(int16_t value) {
  if (!FActive) {
    Error(pqsNotInitialized);
    return false;
  }
  return PutBE(uint16_t(value), 2);
}

bool TpqBinaryWriter::WriteFieldCount() {
  // The count travels as a signed 16-bit number, in which -1 would mark the end of the data.
  if (FieldCount <= 0 || FieldCount > std::numeric_limits<int16_t>::max()) {
    Error(pqsNoFieldCount);
    return false;
  }
  return WriteInt16(int16_t(FieldCount));
}

bool TpqBinaryWriter::WriteField(const void* data, int32_t length) {
  if (!FActive) {
    Error(pqsNotInitialized);
    return false;
  }
  // Null data or a negative length becomes -1, the mark of NULL. Length 0 with a valid pointer is
  // an empty value, which is how WriteTextField sends an empty string.
  if (!data || length < 0) length = -1;
  if (!PutBE(uint32_t(length), 4)) return false;
  return length <= 0 || Put(data, length);
}

bool TpqBinaryWriter::WriteInt32Field(int32_t value) {
  return PutBE(uint32_t(4), 4) && PutBE(uint32_t(value), 4);
}

bool TpqBinaryWriter::WriteInt64Field(int64_t value) {
  return PutBE(uint32_t(8), 4) && PutBE(uint64_t(value), 8);
}

bool TpqBinaryWriter::WriteDoubleField(double value) {
  // one quiet NaN whatever the payload or sign
  if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return PutBE(uint32_t(8), 4) && PutBE(bits, 8);
}

bool TpqBinaryWriter::WriteGUIDField(const TGUID* guid) {
  if (!guid) return WriteField(nullptr, -1);
  uint8_t bytes[16];
  // The first three parts are numbers and need swapping to network order; Data4 is a byte array
  // and is copied as it is.
  qToBigEndian(guid->Data1, bytes);
  qToBigEndian(guid->Data2, bytes + 4);
  qToBigEndian(guid->Data3, bytes + 6);
  std::memcpy(bytes + 8, guid->Data4, 8);
  return WriteField(bytes, 16);
}

bool TpqBinaryWriter::WriteTextField(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return WriteField(utf8.constData(), int32_t(utf8.size()));
}

bool TpqBinaryWriter::End(bool success) {
  if (!FActive) {
    Error(pqsNotInitialized);
    return false;
  }
  // A failed flush has already aborted the COPY and reported the error in Send.
  if (success && !Flush()) return false;
  FBufferUsed = 0;
  // Cleared before the COPY is ended, so the destructor does not end it a second time, whatever
  // the outcome.
  FActive = false;
  QString message;
  const int r = kv_pqcopy::EndCopyIn(FConn, success ? QString() : pqsWriteFailed, message);
  if (r == 0) {
    Error(pqsAsyncNotSupported);
    return false;
  }
  if (r == -1) {
    Error(pqsWriteFailed);
    return false;
  }
  if (r == -2) {
    Error(message);
    return false;
  }
  return true;
}

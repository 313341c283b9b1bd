/*
 * Walks a binary COPY stream tuple by tuple, from a connection or from memory. Next fetches a
 * piece when no bytes remain and lets ParseStep consume the header or one tuple; FReadPos and
 * FRemaining move together through the piece. Fields point into that piece instead of owning
 * bytes, so with a connection they are valid only until the next call of Next. Parsing errors are
 * raised internally and turned into Error in Next, after the COPY has been drained.
 */
#include "db/kv_pqbinaryreader.h"

#include <QtEndian>

#include <cstring>

#include "platform/sysutils.h"

TpqBinaryReader::TpqBinaryReader() = default;

TpqBinaryReader::~TpqBinaryReader() {
  AbandonCopy();
  FreeRow();
}

// Only libpq's buffer is freed; in buffer mode FOwnedRow stays null and the caller keeps its
// bytes.
void TpqBinaryReader::FreeRow() {
  if (FOwnedRow) PQfreemem(FOwnedRow);
  FOwnedRow = nullptr;
  FRow = nullptr;
  FRowLength = FReadPos = FRemaining = 0;
}

void TpqBinaryReader::AbandonCopy() {
  // the rest of the COPY must be read before the connection takes another statement
  if (FCopyRunning && FConn) kv_pqcopy::DrainCopyOut(FConn);
  FCopyRunning = false;
}

void TpqBinaryReader::FinishCopy() {
  if (!FCopyRunning || !FConn) return;
  // Cleared before draining, so a later Reset or the destructor does not drain again. Unlike
  // AbandonCopy, this reports the server's final error, which can arrive after the last row.
  FCopyRunning = false;
  const QString message = kv_pqcopy::DrainCopyOut(FConn);
  if (!message.isEmpty()) Error(message);
}

void TpqBinaryReader::Reset() {
  // Must come before FConn is cleared, as draining needs the connection.
  AbandonCopy();
  FreeRow();
  FState = rsIdle;
  FConn = nullptr;
  TpqCopyDataSet::Reset();
}

bool TpqBinaryReader::Start(PGconn* conn, const PGresult* result) {
  Reset();
  if (!CheckStart(conn, result, PGRES_COPY_OUT, pqsNotCopyOut))
    return false;
  FConn = conn;
  FState = rsHeader;
  FCopyRunning = true;
  return true;
}

void TpqBinaryReader::StartBuffer(const char* data, qint64 length) {
  Reset();
  FRow = data;
  FRowLength = FRemaining = data ? qMax<qint64>(length, 0) : 0;
  FState = rsHeader;
}

bool TpqBinaryReader::ReadMessage() {
  FreeRow();
  if (!FConn) {
    // a buffer ends like a COPY whose server sent no trailer
    FState = rsFinished;
    return false;
  }
  char* buffer = nullptr;
  const int n = PQgetCopyData(FConn, &buffer, 0);
  if (n > 0) {
    FOwnedRow = buffer;
    FRow = buffer;
    FRowLength = FRemaining = n;
    return true;
  }
  if (buffer) PQfreemem(buffer);
  if (n == -1) {
    FState = rsFinished;
    FinishCopy();
    return false;
  }
  if (n == 0) {
    Error(pqsAsyncNotSupported);
    return false;
  }
  // Taken before AbandonCopy, whose reads may replace the connection's message.
  const QString detail = kv_pqcopy::ConnMessage(FConn);
  AbandonCopy();
  Error(detail.isEmpty() ? pqsReadFailed : pqsReadFailed + QStringLiteral(": ") + detail);
  return false;
}

void TpqBinaryReader::Need(qint64 count) const {
  if (count > FRemaining) throw Exception(pqsBadBinaryData);
}

int32_t TpqBinaryReader::ReadInt32() {
  Need(4);
  const int32_t v = qFromBigEndian<int32_t>(FRow + FReadPos);
  FReadPos += 4;
  FRemaining -= 4;
  return v;
}

int16_t TpqBinaryReader::ReadInt16() {
  Need(2);
  const int16_t v = qFromBigEndian<int16_t>(FRow + FReadPos);
  FReadPos += 2;
  FRemaining -= 2;
  return v;
}

int TpqBinaryReader::ParseStep() {
  if (FState == rsHeader) {
    if (FRemaining <= 10 || std::memcmp(FRow + FReadPos, kv_pqcopy::Signature, sizeof kv_pqcopy::Signature) != 0)
      throw Exception(pqsBadSignature);
    FReadPos += sizeof kv_pqcopy::Signature;
    FRemaining -= sizeof kv_pqcopy::Signature;
    if (ReadInt32() != 0) throw Exception(pqsFlagsNotSupported);
    // The header extension is skipped unread, but its length is checked first: a negative one
    // would move the position backwards.
    const int32_t extension = ReadInt32();
    if (extension < 0) throw Exception(pqsBadBinaryData);
    Need(extension);
    FReadPos += extension;
    FRemaining -= extension;
    FState = rsTuples;
    // The header may arrive alone or with a tuple behind it; -1 makes Next fetch another piece.
    if (FRemaining == 0) return -1;
  }
  const int16_t count = ReadInt16();
  // A count of -1 is the trailer, while 0 is a valid tuple without fields.
  if (count == -1) return 0;
  if (count < 0) throw Exception(Format(pqsBadFieldCount, {int(count)}));
  // every field takes at least its length word: refuse before sizing the field set
  Need(qint64(count) * 4);
  if (FFields.Count() != count) FFields.SetCount(count);
  for (int i = 0; i < count; ++i) {
    TpqField& field = FFields[i];
    const int32_t length = ReadInt32();
    if (length == -1) {
      // A null has no bytes after its length word. The whole field is reset because the set is
      // reused and still holds the previous tuple's pointer.
      field = TpqField();
      continue;
    }
    if (length < 0) throw Exception(Format(pqsBadFieldLength, {length}));
    Need(length);
    field.IsNull = false;
    field.Length = length;
    field.Data = reinterpret_cast<const uint8_t*>(FRow + FReadPos);
    FReadPos += length;
    FRemaining -= length;
  }
  return 1;
}

bool TpqBinaryReader::Next() {
  if (FHasError || FState == rsFinished) return false;
  if (FState == rsIdle) {
    Error(pqsNotInitialized);
    return false;
  }
  try {
    for (;;) {
      // A memory buffer holds many tuples, so bytes may remain after one and are parsed before
      // anything is fetched.
      if (FRemaining == 0 && !ReadMessage()) return false;
      const int step = ParseStep();
      if (step == 1) return true;
      if (step == 0) {
        FState = rsFinished;
        FinishCopy();
        return false;
      }
    }
  } catch (const Exception& e) {
    FState = rsFinished;
    AbandonCopy();
    Error(e.Message());
    return false;
  }
}

/*
 * Moves typed values between memory and a QIODevice in a fixed little-endian layout, so data
 * written on one host reads back the same on a host of the other byte order. Writes end in
 * WriteBuffer and reads in TryReadBuffer, which deal with short transfers and a missing stream;
 * the typed methods only add the layout. No data is held back here: the stream's position is the
 * only record of progress, so values must be read in the order and with the types they were
 * written. Values of variable length are read through ReadCounted, which keeps a damaged count
 * from reserving memory.
 */
#include "core/kv_streamio.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/kv_nullable.h"
#include "core/kv_sharedtexts.h"
#include "platform/sysutils.h"

void TkvStreamIO::RaiseRead() { throw Exception(kvsReadError); }
void TkvStreamIO::RaiseWrite() { throw Exception(kvsWriteError); }

void TkvStreamIO::WriteBuffer(const void* buffer, qint64 count) {
  // Tested before the stream, so writing nothing succeeds even without a stream.
  if (count <= 0) return;
  if (!FStream) RaiseWrite();
  if (FStream->write(static_cast<const char*>(buffer), count) != count) RaiseWrite();
}

// Loops because a device may deliver fewer bytes than asked for. Without raiseOnShort a missing
// stream, a device error and the end of data all show only as a smaller result, and the bytes
// already read stay in the buffer and are gone from the stream.
qint64 TkvStreamIO::TryReadBuffer(void* buffer, qint64 count, bool raiseOnShort) {
  if (count <= 0) return 0;
  if (!FStream) {
    if (raiseOnShort) RaiseRead();
    return 0;
  }
  char* out = static_cast<char*>(buffer);
  qint64 done = 0;
  while (done < count) {
    const qint64 n = FStream->read(out + done, count - done);
    if (n < 0) break;
    if (n == 0) {
      // Only a sequential stream may still deliver more later.
      if (!FStream->isSequential()) break;
      // The second look at bytesAvailable catches data that is there although the wait failed. The
      // timeout applies to each wait, not to the whole read, so a sender that delivers a little at
      // a time can stretch one call far beyond FReadTimeout.
      if (FStream->bytesAvailable() <= 0 && !FStream->waitForReadyRead(FReadTimeout) &&
          FStream->bytesAvailable() <= 0)
        break;
      continue;
    }
    done += n;
  }
  if (done < count && raiseOnShort) RaiseRead();
  return done;
}

void TkvStreamIO::ReadBuffer(void* buffer, qint64 count) { TryReadBuffer(buffer, count, true); }

void TkvStreamIO::WriteBool(bool value) {
  const uint8_t b = value ? 1 : 0;
  WriteBuffer(&b, 1);
}

bool TkvStreamIO::ReadBool() {
  uint8_t b = 0;
  ReadBuffer(&b, 1);
  return b != 0;
}

void TkvStreamIO::WriteUInt32(uint32_t value) {
  const uint32_t le = qToLittleEndian(value);
  WriteBuffer(&le, 4);
}

uint32_t TkvStreamIO::ReadUInt32() {
  uint32_t le = 0;
  ReadBuffer(&le, 4);
  return qFromLittleEndian(le);
}

void TkvStreamIO::WriteInt32(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }

int32_t TkvStreamIO::ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }

void TkvStreamIO::WriteDouble(double value) {
  uint64_t bits;
  // The bits travel as an integer, because swapping the bytes of a double in place could yield a
  // pattern that is altered when it is loaded as a number.
  std::memcpy(&bits, &value, 8);
  bits = qToLittleEndian(bits);
  WriteBuffer(&bits, 8);
}

double TkvStreamIO::ReadDouble() {
  uint64_t bits = 0;
  ReadBuffer(&bits, 8);
  bits = qFromLittleEndian(bits);
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

void TkvStreamIO::WriteText(const QString& value) {
  // Checked here as well as in WriteCountedText, so that a text too long for the count raises
  // before the mark is written.
  if (value.size() > std::numeric_limits<int32_t>::max()) RaiseWrite();
  WriteInt32(TextMark);
  WriteCountedText(value);
}

QString TkvStreamIO::ReadText() {
  if (ReadInt32() != TextMark) RaiseRead();
  return ReadCountedText();
}

void TkvStreamIO::WriteCountedText(const QString& value) {
  if (value.size() > std::numeric_limits<int32_t>::max()) RaiseWrite();
  WriteInt32(static_cast<int32_t>(value.size()));
  if (value.isEmpty()) return;
  // On a little-endian host the units in memory already have the stream's layout and go out
  // without a copy.
  if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
    WriteBuffer(value.utf16(), value.size() * 2);
  } else {
    QByteArray bytes(value.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(value.utf16(), value.size(), bytes.data());
    WriteBuffer(bytes.constData(), bytes.size());
  }
}

QString TkvStreamIO::ReadCountedText() {
  const int32_t count = ReadInt32();
  QString text;
  ReadCounted(count, 2, [&text](qint64 units) {
    text.resize(units);
    return reinterpret_cast<char*>(text.data());
  });
  // ReadCounted puts the raw units straight into the text's own storage, so a big-endian host
  // swaps them in place once all have arrived.
  if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
    qFromLittleEndian<char16_t>(text.utf16(), text.size(), text.data());
  return text;
}

void TkvStreamIO::WriteCountedBytes(const QByteArray& value) {
  if (value.size() > std::numeric_limits<int32_t>::max()) RaiseWrite();
  WriteInt32(static_cast<int32_t>(value.size()));
  // For an empty value this writes nothing, and the count 0 stands alone.
  WriteBuffer(value.constData(), value.size());
}

QByteArray TkvStreamIO::ReadCountedBytes() {
  const int32_t count = ReadInt32();
  QByteArray bytes;
  ReadCounted(count, 1, [&bytes](qint64 units) {
    bytes.resize(units);
    return bytes.data();
  });
  return bytes;
}

// Serves texts (2-byte units) and byte blocks (1-byte units). For a count of 0 it returns without
// calling resize, so the caller's value stays empty.
void TkvStreamIO::ReadCounted(int32_t count, int unitSize, const std::function<char*(qint64 units)>& resize) {
  if (count < 0) RaiseRead();
  if (count == 0) return;
  // Widened before multiplying: 2147483647 two-byte units are 4294967294 bytes, more than an int
  // holds.
  const qint64 bytes = qint64(count) * unitSize;
  if (!FStream) RaiseRead();
  if (!FStream->isSequential()) {
    // The size is known: a count beyond the end is damage, found before allocating.
    if (bytes > FStream->size() - FStream->pos()) RaiseRead();
    ReadBuffer(resize(count), bytes);
    return;
  }
  // The size is unknown: grow the value only by what has arrived, so a bogus count
  // cannot reserve memory the data never fills.
  qint64 done = 0;
  while (done < count) {
    qint64 avail = FStream->bytesAvailable();
    if (avail < unitSize) {
      // The result of the wait is not needed: if nothing came, the ReadBuffer below waits once
      // more and then raises.
      FStream->waitForReadyRead(FReadTimeout);
      avail = FStream->bytesAvailable();
    }
    // With plenty of data waiting, a count of 100000 is read as 32768, 32768, 32768 and 1696
    // units. The lower bound of 1 keeps the loop moving when less than a unit has arrived:
    // ReadBuffer then blocks for that one unit instead of the loop spinning on zero.
    const qint64 units =
        std::min({qint64(count) - done, SequentialChunkUnits, std::max<qint64>(1, avail / unitSize)});
    // Asked for anew in each round, since growing the value may move its storage; the offset is in
    // bytes, not units.
    char* base = resize(done + units);
    ReadBuffer(base + done * unitSize, units * unitSize);
    done += units;
  }
}

void TkvStreamIO::WriteKvInt(const kvInt& value) {
  // A null value is written as 0 whatever it held before it was nulled.
  WriteInt32(value.IsNull() ? 0 : value.Value());
  WriteBool(value.IsNull());
}

kvInt TkvStreamIO::ReadKvInt() {
  // Two separate statements fix the order, value before null byte, as WriteKvInt lays them out.
  const int32_t v = ReadInt32();
  const bool isNull = ReadBool();
  // A number stored beside a set null byte is dropped, so a null always carries 0.
  kvInt result(isNull ? 0 : v);
  if (isNull) result.SetNull(true);
  return result;
}

void TkvStreamIO::WriteKvDouble(const kvDouble& value) {
  WriteDouble(value.IsNull() ? 0.0 : value.Value());
  WriteBool(value.IsNull());
}

kvDouble TkvStreamIO::ReadKvDouble() {
  const double v = ReadDouble();
  const bool isNull = ReadBool();
  kvDouble result(isNull ? 0.0 : v);
  if (isNull) result.SetNull(true);
  return result;
}

void TkvStreamIO::WriteSignature(uint32_t tag, int32_t version) {
  WriteUInt32(tag);
  WriteInt32(version);
}

int32_t TkvStreamIO::ReadSignature(uint32_t tag) {
  // The four bytes of the tag are consumed even when it does not match. The version is returned
  // unjudged; whether it is supported is for the caller to decide.
  if (ReadUInt32() != tag) RaiseRead();
  return ReadInt32();
}

bool TkvStreamIO::CheckSignature(uint32_t tag, int32_t version) {
  uint32_t readTag = 0;
  uint32_t readVersion = 0;
  // Both values are read before either is compared, so a wrong tag still moves the stream by 8
  // bytes; a caller that wants to try another format has to seek back itself.
  if (TryReadBuffer(&readTag, 4) != 4) return false;
  if (TryReadBuffer(&readVersion, 4) != 4) return false;
  return qFromLittleEndian(readTag) == tag && static_cast<int32_t>(qFromLittleEndian(readVersion)) == version;
}

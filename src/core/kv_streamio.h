#pragma once
// Typed little-endian reader and writer over a stream, the binary form of the
// system's own files and blocks:
//   bool 1 byte (any non-zero reads as true); int32 4 bytes; double 8 bytes (binary64);
//   text: int32 mark 3, int32 count of UTF-16 units, the units (UTF-16LE);
//   kvInt: int32 value + null byte; kvDouble: double value + null byte;
//   signature: uint32 tag + int32 version.
// A short write raises Exception "Ошибка записи данных", a short or damaged read
// "Ошибка чтения данных"; the stream stays where the failed operation left it.

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>

class kvInt;
class kvDouble;

class TkvStreamIO {
public:
  // The stream is not owned and must be open for the operations used.
  explicit TkvStreamIO(QIODevice* stream) : FStream(stream) {}

  QIODevice* Stream() const { return FStream; }

  // How long a read from a sequential stream (process, socket) waits for more data.
  int ReadTimeout() const { return FReadTimeout; }
  void SetReadTimeout(int milliseconds) { FReadTimeout = milliseconds; }

  void WriteBuffer(const void* buffer, qint64 count);
  void ReadBuffer(void* buffer, qint64 count);
  // Reads up to count bytes and returns how many were read; raises on a short read only
  // when raiseOnShort is set.
  qint64 TryReadBuffer(void* buffer, qint64 count, bool raiseOnShort = false);

  void WriteBool(bool value);
  bool ReadBool();
  void WriteInt32(int32_t value);
  int32_t ReadInt32();
  void WriteDouble(double value);
  double ReadDouble();
  void WriteText(const QString& value);
  QString ReadText();
  // A text or a byte block without the mark: int32 count, then the UTF-16 units or the
  // bytes. A count that is negative or runs past the end raises before anything is
  // allocated.
  void WriteCountedText(const QString& value);
  QString ReadCountedText();
  void WriteCountedBytes(const QByteArray& value);
  QByteArray ReadCountedBytes();
  void WriteKvInt(const kvInt& value);
  kvInt ReadKvInt();
  void WriteKvDouble(const kvDouble& value);
  kvDouble ReadKvDouble();

  void WriteSignature(uint32_t tag, int32_t version);
  // Reads the tag (raising unless it equals `tag`), then returns the version.
  int32_t ReadSignature(uint32_t tag);
  // Never raises: true only when both values were read whole and match.
  bool CheckSignature(uint32_t tag, int32_t version);

  static constexpr int32_t TextMark = 3;
  // Longest chunk of a text read at once from a sequential stream (UTF-16 units).
  static constexpr qint64 SequentialChunkUnits = 32 * 1024;

private:
  [[noreturn]] static void RaiseRead();
  [[noreturn]] static void RaiseWrite();
  uint32_t ReadUInt32();
  void WriteUInt32(uint32_t value);
  // Reads `count` units of unitSize bytes into the buffer `resize` gives for a number of
  // units (it keeps what was read before).
  void ReadCounted(int32_t count, int unitSize, const std::function<char*(qint64 units)>& resize);

  QIODevice* FStream;
  int FReadTimeout = 30000;
};

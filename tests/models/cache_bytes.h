#pragma once
// Cache files written byte by byte as the file layouts give them (little-endian; texts an
// int32 count of UTF-16 units, then the units), independent of the program's writer.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace cache_bytes {

class Bytes {
public:
  Bytes& text(const QString& s) {
    i32(static_cast<int32_t>(s.size()));
    for (QChar c : s) {
      const uint16_t u = c.unicode();
      FData.append(static_cast<char>(u & 0xff));
      FData.append(static_cast<char>(u >> 8));
    }
    return *this;
  }
  Bytes& i32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) FData.append(static_cast<char>((u >> (8 * i)) & 0xff));
    return *this;
  }
  Bytes& real(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) FData.append(static_cast<char>((u >> (8 * i)) & 0xff));
    return *this;
  }
  Bytes& reals(std::initializer_list<double> values) {
    for (double v : values) real(v);
    return *this;
  }
  Bytes& flag(bool v) {
    FData.append(v ? '\1' : '\0');
    return *this;
  }
  Bytes& raw(const QByteArray& bytes) {
    FData.append(bytes);
    return *this;
  }
  const QByteArray& data() const { return FData; }

private:
  QByteArray FData;
};

inline bool save(const QString& file_name, const QByteArray& bytes) {
  QFile f(file_name);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray load(const QString& file_name) {
  QFile f(file_name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, 8) == 0; }

// The bytes with the one occurrence of `from` replaced by `to` (of the same length); empty
// when `from` is not there exactly once, so a test never patches a byte it did not mean.
inline QByteArray patched(const QByteArray& bytes, const QByteArray& from, const QByteArray& to) {
  const qsizetype at = bytes.indexOf(from);
  if (at < 0 || from.size() != to.size() || bytes.indexOf(from, at + 1) >= 0) return QByteArray();
  QByteArray out = bytes;
  out.replace(at, from.size(), to);
  return out;
}
inline QByteArray real_bytes(double v) { return Bytes().real(v).data(); }
// A text's UTF-16 units without their count.
inline QByteArray unit_bytes(const QString& s) { return Bytes().text(s).data().mid(4); }

}  // namespace cache_bytes

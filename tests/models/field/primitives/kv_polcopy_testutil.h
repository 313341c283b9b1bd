/*
 * Builds a binary COPY stream in memory, value by value: the constructor writes the header, Row
 * opens a row with its field count, each value call appends a four-byte length and big-endian
 * bytes, and End closes the stream. The field count is never checked against the values that
 * follow, so a damaged row is written the same way as a whole one.
 */
#pragma once
// Binary COPY bytes as the server sends a select's rows, built by hand for readers fed
// from memory.

#include "core/kv_guid.h"
#include "db/kv_pqcopydataset.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace kvtest {

class CopyBytes {
public:
  CopyBytes() : FData(kv_pqcopy::HeaderBytes()) {}

  CopyBytes& Row(int16_t fields) { return Put16(fields); }
  CopyBytes& Int(int32_t v) {
    Put32(4);
    return Put32(uint32_t(v));
  }
  CopyBytes& Real(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    Put32(8);
    char b[8];
    qToBigEndian(bits, b);
    FData.append(b, 8);
    return *this;
  }
  CopyBytes& Uuid(const QString& text) {
    const TGUID g = TextToGUID(text);
    Put32(16);
    char b[16];
    qToBigEndian(g.Data1, b);
    qToBigEndian(g.Data2, b + 4);
    qToBigEndian(g.Data3, b + 6);
    std::memcpy(b + 8, g.Data4, 8);
    FData.append(b, 16);
    return *this;
  }
  // A length of -1 with no bytes after it stands for NULL.
  CopyBytes& Null() { return Put32(0xFFFFFFFFu); }
  // A field count of -1 is the format's trailer.
  CopyBytes& End() { return Put16(-1); }
  const QByteArray& Bytes() const { return FData; }

private:
  CopyBytes& Put16(int16_t v) {
    char b[2];
    qToBigEndian(v, b);
    FData.append(b, 2);
    return *this;
  }
  CopyBytes& Put32(uint32_t v) {
    char b[4];
    qToBigEndian(v, b);
    FData.append(b, 4);
    return *this;
  }
  QByteArray FData;
};

}  // namespace kvtest

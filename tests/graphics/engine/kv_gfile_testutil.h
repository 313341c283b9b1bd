#pragma once
// Container bytes laid out by hand, field by field, for comparing with what the
// engine writes and for feeding damaged variants to its readers.

#include <QByteArray>
#include <QList>
#include <QString>

#include <initializer_list>

#include <cstring>

namespace kvgfiletest {

// Little-endian bytes laid out by hand, field by field, as the format's tables give them.
struct Bytes {
  QByteArray Data;
  Bytes& Raw(const QByteArray& b) {
    Data += b;
    return *this;
  }
  Bytes& Marker(const char* text) { return Raw(QByteArray(text) + '\0'); }
  template <class T>
  Bytes& Le(T v) {
    for (size_t i = 0; i < sizeof v; ++i) Data += char((quint64(v) >> (8 * i)) & 0xFF);
    return *this;
  }
  Bytes& U16(quint16 v) { return Le(v); }
  Bytes& I32(qint32 v) { return Le(quint32(v)); }
  Bytes& I64(qint64 v) { return Le(quint64(v)); }
  Bytes& F64(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    return Le(bits);
  }
  // UTF-16 code units without a count.
  Bytes& Units(const QString& s) {
    for (QChar c : s) Le(quint16(c.unicode()));
    return *this;
  }
  Bytes& Text(const QString& s) {
    I32(qint32(s.size()));
    return Units(s);
  }
};

struct TableSpec {
  QString Name;
  QByteArray Data;
  qint32 Count;
};

// A closed container at position 0 holding the tables' data blocks in order, then
// the table list; every entry created at `created`.
inline QByteArray Container(std::initializer_list<TableSpec> tables, double created) {
  Bytes b;
  b.Raw("KVGF").Le(quint32(1)).Raw(QByteArray(12, '\0'));
  if (tables.size() == 0) return b.I64(0).I32(-1).Data;
  qint64 at = 32;
  QList<qint64> offsets;
  Bytes blocks;
  for (const TableSpec& t : tables) {
    offsets.append(at);
    blocks.Marker("TABLE_DATA").Raw(t.Data).Marker("END_TABLE_DATA");
    at += 11 + t.Data.size() + 15;
  }
  b.I64(at).I32(-1).Raw(blocks.Data);
  b.Marker("TABLE_LIST").I32(1).I32(0).I32(qint32(tables.size()));
  int i = 0;
  for (const TableSpec& t : tables) {
    b.I32(1).I32(0).Text(t.Name).I64(offsets[i++]).I64(t.Data.size()).I64(0).I32(t.Count).F64(created).Text("").I32(-1);
  }
  b.Marker("END_TABLE_LIST");
  return b.Data;
}

}  // namespace kvgfiletest

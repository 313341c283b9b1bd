#pragma once
// The binary entries of the field-model calculation file: outlines, user-placed labels,
// the door symbols of closable openings and the fire plane. Little-endian, packed, each
// opened by a 24-byte (the fire plane: 44-byte) header with a four-letter tag.
//
// Readers take the entry from memory or pull it from a stream only as far as its records
// go, and check every count and length against the bytes left before they loop or
// allocate. A wrong tag or record size, or a negative count or length, ignores the entry
// as a whole; an entry that ends inside a record keeps the records before it. Rows are
// matched by stored index and id (FindByIndexOrID); unmatched rows are skipped. A
// coordinate that is no number or lies beyond ±kvPolFloorUnbounded raises the calculation
// file's damaged-entry message with `name`, the entry's name, before anything is applied.

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;
class TkvPolEmbrasureTable;
class TkvPolFirePlane;
class TkvPolMap;
class TkvPolMapTable;

// An entry to read: its bytes, or a stream read no further than the reader takes (what it
// leaves is left unread).
struct TkvPolFileEntry {
  TkvPolFileEntry(const QByteArray& bytes) : Bytes(bytes) {}  // NOLINT: either form reads
  TkvPolFileEntry(QIODevice* stream) : Stream(stream) {}      // NOLINT
  QByteArray Bytes;
  QIODevice* Stream = nullptr;
};

// "<table>.Vertices2D.bin": one record per row, in table order, with its outline points.
class TkvPolFileTableVertices {
public:
  static constexpr int32_t HeaderSize = 24;
  static constexpr int32_t RecordHeaderSize = 16;

  static QByteArray Write(TkvPolMapTable* table);
  // The rows found get their outlines; the number of rows set. -1 when the entry was
  // ignored.
  static int Read(TkvPolMapTable* table, const TkvPolFileEntry& entry, const QString& name);
};

// "<table>.Labels.bin": one record per row whose label the user placed.
class TkvPolFileTableLabels {
public:
  static constexpr int32_t HeaderSize = 24;
  static constexpr int32_t RecordSize = 94;

  // Empty when no label was placed by the user.
  static QByteArray Write(TkvPolMapTable* table);
  // The labels found are placed as stored; their number, -1 when the entry was ignored.
  static int Read(TkvPolMapTable* table, const TkvPolFileEntry& entry, const QString& name);
};

// "ClosedEmbr.bin": the door symbols of openings that are not always open.
class TkvPolClosedEmbrFile {
public:
  static constexpr int32_t HeaderSize = 24;
  static constexpr int32_t RecordSize = 96;

  // Empty when no opening has a door symbol to keep.
  static QByteArray Write(TkvPolEmbrasureTable* table);
  // The number of symbols placed, -1 when the entry was ignored.
  static int Read(TkvPolEmbrasureTable* table, const TkvPolFileEntry& entry, const QString& name);
};

// "FirePlane.bin": the plane's fire point (at the plane's level) and its outline.
class TkvPolFirePlaneFile {
public:
  static constexpr int32_t HeaderSize = 44;

  static QByteArray Write(TkvPolFirePlane* plane);
  // A plane made on the map when the entry holds a whole outline, with the fire point's
  // vertex id and bound to the room with roomID when the room table has it; null when the
  // entry is ignored, empty or cut.
  static TkvPolFirePlane* Read(TkvPolMap* map, const TkvPolFileEntry& entry, const QString& name,
                               const QString& vertexID, const QString& roomID);
};

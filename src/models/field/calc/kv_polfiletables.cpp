#include "models/field/calc/kv_polfiletables.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "calc/kv_calcfile.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_points.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "platform/sysutils.h"

namespace kv_polfiletables_impl {

constexpr char TagVertices[4] = {'V', 'K', 'T', 'V'};
constexpr char TagLabels[4] = {'V', 'K', 'O', 'L'};
constexpr char TagClosed[4] = {'V', 'K', 'C', 'E'};
constexpr char TagFirePlane[4] = {'V', 'K', 'F', 'P'};
constexpr int32_t EntryVersion = 1;
constexpr int32_t LabelRecordVersion = 1;
constexpr int PointBytes = 24;

// Appends little-endian values to an entry built in memory.
class TEntryWriter {
public:
  QByteArray Data;

  void Tag(const char (&tag)[4]) { Data.append(tag, 4); }
  void Int32(int32_t value) {
    const int32_t le = qToLittleEndian(value);
    Data.append(reinterpret_cast<const char*>(&le), 4);
  }
  void Byte(uint8_t value) { Data.append(char(value)); }
  void Double(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    bits = qToLittleEndian(bits);
    Data.append(reinterpret_cast<const char*>(&bits), 8);
  }
  void Point(const TPoint3& p) {
    Double(p.X);
    Double(p.Y);
    Double(p.Z);
  }
  void Zero(int count) { Data.append(count, '\0'); }
  // UTF-16LE, no terminator.
  void Units(const QString& text) {
    for (QChar c : text) {
      const uint16_t le = qToLittleEndian(c.unicode());
      Data.append(reinterpret_cast<const char*>(&le), 2);
    }
  }
  void PatchInt32(qsizetype at, int32_t value) {
    const int32_t le = qToLittleEndian(value);
    std::memcpy(Data.data() + at, &le, 4);
  }
};

// Reads an entry held in memory or taken from a stream as its reads need it (a short rest
// whole); every read checks the bytes left first, and only that check takes bytes from the
// stream.
class TEntryReader {
public:
  TEntryReader(const TkvPolFileEntry& entry, const QString& name)
      : FData(entry.Bytes), FStream(entry.Stream), FName(name) {}

  qsizetype Left() const { return FData.size() - FPos; }
  bool Has(qsizetype bytes) {
    if (bytes < 0) return false;
    if (bytes <= Left()) return true;
    // a count the rest cannot hold is refused before anything is read; the rest is taken in
    // pieces, so that a size the entry only claims allocates nothing
    if (!FStream) return false;
    qint64 rest = FStream->bytesAvailable();
    if (rest < bytes - Left()) return false;
    // a rest the file reads to the end after its reader anyway is taken whole, at once
    const bool whole = rest <= TkvCalcFile::DrainedRestBytes;
    while (Left() < bytes) {
      const qsizetype size = FData.size();
      const qsizetype want = whole ? qsizetype(rest) : std::min<qsizetype>(bytes - Left(), qsizetype(1) << 20);
      // straight into the kept bytes, which grow by doubling
      FData.resize(size + want);
      const qint64 taken = FStream->read(FData.data() + size, want);
      FData.resize(size + std::max<qint64>(taken, 0));
      if (taken <= 0) return false;
      rest -= taken;
    }
    return true;
  }
  void Skip(qsizetype bytes) { FPos += bytes; }
  const char* At() const { return FData.constData() + FPos; }

  // The caller checked Has.
  int32_t Int32() {
    int32_t value;
    std::memcpy(&value, At(), 4);
    FPos += 4;
    return qFromLittleEndian(value);
  }
  uint8_t Byte() { return uint8_t(FData.at(FPos++)); }
  double Double() {
    uint64_t bits;
    std::memcpy(&bits, At(), 8);
    FPos += 8;
    bits = qFromLittleEndian(bits);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
  }
  // A coordinate that is no number or lies beyond any floor's reach (1e300 overflows the
  // build's arithmetic) refuses the file, naming the entry.
  TPoint3 Point() {
    const double x = Double();
    const double y = Double();
    const double z = Double();
    for (const double v : {x, y, z})
      if (!(std::fabs(v) <= kvPolFloorUnbounded)) throw Exception(Format(TkvCalcFile::sBadEntry, {FName}));
    return TPoint3(x, y, z);
  }
  // The units of an id as they lie in the entry, valid until the next Has: ids start at even
  // offsets, so a little-endian host reads them in place.
  QStringView UnitsAt(qsizetype at, int32_t count, QString& copy) const {
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
      return QStringView(reinterpret_cast<const char16_t*>(FData.constData() + at), count);
    } else {
      copy = QString(count, Qt::Uninitialized);
      qFromLittleEndian<quint16>(FData.constData() + at, count, copy.data());
      return copy;
    }
  }
  qsizetype Pos() const { return FPos; }
  QString Units(int32_t count) {
    QString text(count, Qt::Uninitialized);
    qFromLittleEndian<quint16>(At(), count, text.data());
    FPos += qsizetype(count) * 2;
    return text;
  }
  bool TagIs(const char (&tag)[4]) {
    const bool same = std::memcmp(At(), tag, 4) == 0;
    FPos += 4;
    return same;
  }

private:
  QByteArray FData;
  QIODevice* FStream;
  qsizetype FPos = 0;
  QString FName;
};

// What every table entry's header says, when it is one of the tag and record size.
std::optional<int32_t> ReadTableHeader(TEntryReader& in, const char (&tag)[4], int32_t recordSize) {
  if (!in.Has(24) || !in.TagIs(tag)) return std::nullopt;
  in.Int32();  // the entry version is written, never compared
  if (in.Int32() != recordSize) return std::nullopt;
  const int32_t count = in.Int32();
  in.Skip(8);
  if (count < 0) return std::nullopt;
  return count;
}

void WriteTableHeader(TEntryWriter& out, const char (&tag)[4], int32_t recordSize) {
  out.Tag(tag);
  out.Int32(EntryVersion);
  out.Int32(recordSize);
  out.Int32(0);  // patched once the records are written
  out.Zero(8);
}

constexpr qsizetype CountOffset = 12;

// The id after a record; nullopt for a negative length or one past the end.
std::optional<QString> ReadID(TEntryReader& in, int32_t length, bool& damaged) {
  if (length < 0) {
    damaged = true;
    return std::nullopt;
  }
  if (!in.Has(qsizetype(length) * 2)) return std::nullopt;
  return in.Units(length);
}

TkvPolDBGItem* FindRow(TkvPolMapTable* table, int32_t index, QStringView id) {
  return KvMemoCast<TkvPolDBGItem>(table->FindByIndexOrID(index, id));
}

TkvPolGraphic2D* GraphicOf(TkvDBGItem* row) {
  return row ? dynamic_cast<TkvPolGraphic2D*>(row->CurrentGraphic()) : nullptr;
}

// A label not made yet still follows its object: nothing to store.
TkvPolText* PlacedLabelOf(TkvDBGItem* row) {
  TkvPolGraphic2D* graphic = GraphicOf(row);
  TkvPolText* label = graphic ? graphic->CurrentLabel() : nullptr;
  return label && !label->GetFollowsObject() ? label : nullptr;
}

std::vector<TPoint3> PointsOf(TkvGraphicObject* graphic) {
  std::vector<TPoint3> points;
  if (!graphic || !graphic->HasPoints()) return points;
  TkvPoints* list = graphic->GetPoints();
  points.reserve(size_t(list->GetCount()));
  for (int i = 0; i < list->GetCount(); ++i) points.push_back(list->GetItem(i)->GetPoint());
  return points;
}

// Where a record's id and points lie: in the entry and in the one list of all points.
struct TOutlineRecord {
  int32_t Index;
  int32_t IDLength;
  qsizetype IDAt;
  size_t PointsAt;
  size_t PointCount;
};

struct TLabelRecord {
  int32_t Index;
  QString ID;
  int32_t Version;
  bool HasRotation;
  TPoint3 Position;
  TPoint3 Rotation;
};

struct TDoorRecord {
  int32_t Index;
  QString ID;
  TPoint3 First;
  TPoint3 Second;
};

// Fixed-size records, each followed by its id: parsed whole before anything is applied. A
// short read ends the list after its whole records; a damaged id ignores the entry (none).
// fields reads a record's fixed part and gives the id's length.
template <class TRecord, class TFields>
std::optional<std::vector<TRecord>> ReadFixedRecords(TEntryReader& in, int32_t count, int recordSize,
                                                     TFields fields) {
  std::vector<TRecord> records;
  bool damaged = false;
  for (int32_t r = 0; r < count && !damaged; ++r) {
    if (!in.Has(recordSize)) break;
    TRecord record;
    const int32_t idLength = fields(in, record);
    std::optional<QString> id = ReadID(in, idLength, damaged);
    if (!id) break;
    record.ID = *id;
    records.push_back(std::move(record));
  }
  if (damaged) return std::nullopt;
  return records;
}

}  // namespace kv_polfiletables_impl

// ---------------------------------------------------------------- outlines

QByteArray TkvPolFileTableVertices::Write(TkvPolMapTable* table) {
  using namespace kv_polfiletables_impl;
  TEntryWriter out;
  WriteTableHeader(out, TagVertices, RecordHeaderSize);
  int32_t count = 0;
  for (int i = 0; i < table->GetCount(); ++i) {
    TkvDBItem* row = table->GetItem(i);
    auto* graphicRow = dynamic_cast<TkvDBGItem*>(row);
    const std::vector<TPoint3> points = PointsOf(graphicRow ? graphicRow->CurrentGraphic() : nullptr);
    const QString id = row->GetID();
    out.Int32(i);
    out.Int32(int32_t(id.size()));
    out.Int32(int32_t(points.size()));
    out.Int32(0);
    out.Units(id);
    for (const TPoint3& p : points) out.Point(p);
    ++count;
  }
  out.PatchInt32(CountOffset, count);
  return out.Data;
}

int TkvPolFileTableVertices::Read(TkvPolMapTable* table, const TkvPolFileEntry& entry, const QString& name) {
  using namespace kv_polfiletables_impl;
  TEntryReader in(entry, name);
  const std::optional<int32_t> count = ReadTableHeader(in, TagVertices, RecordHeaderSize);
  if (!count) return -1;
  // Parsed whole before anything is applied: a damaged record ignores the entry. The ids
  // stay in the entry and the points go to one list, nothing is allocated per record.
  std::vector<TOutlineRecord> records;
  std::vector<TPoint3> points;
  bool damaged = false;
  for (int32_t r = 0; r < *count && !damaged; ++r) {
    if (!in.Has(RecordHeaderSize)) break;
    TOutlineRecord record;
    record.Index = in.Int32();
    record.IDLength = in.Int32();
    const int32_t pointCount = in.Int32();
    in.Int32();
    if (pointCount < 0 || record.IDLength < 0) {
      damaged = true;
      break;
    }
    if (!in.Has(qsizetype(record.IDLength) * 2)) break;
    record.IDAt = in.Pos();
    in.Skip(qsizetype(record.IDLength) * 2);
    if (!in.Has(qsizetype(pointCount) * PointBytes)) break;
    record.PointsAt = points.size();
    record.PointCount = size_t(pointCount);
    for (int32_t p = 0; p < pointCount; ++p) points.push_back(in.Point());
    records.push_back(record);
  }
  if (damaged) return -1;
  int set = 0;
  QString copy;
  for (size_t k = 0; k < records.size(); ++k) {
    const auto ahead = [&](size_t steps) { return k + steps < records.size() ? records[k + steps].Index : -1; };
    KvPolPrefetchRowAhead(table, ahead(8), ahead(4));
    const TOutlineRecord& record = records[k];
    TkvPolDBGItem* row = FindRow(table, record.Index, in.UnitsAt(record.IDAt, record.IDLength, copy));
    if (!row) continue;
    row->SetOutline(points.data() + record.PointsAt, record.PointCount, 1.0);
    ++set;
  }
  return set;
}

// ---------------------------------------------------------------- labels

QByteArray TkvPolFileTableLabels::Write(TkvPolMapTable* table) {
  using namespace kv_polfiletables_impl;
  TEntryWriter out;
  WriteTableHeader(out, TagLabels, RecordSize);
  int32_t count = 0;
  for (int i = 0; i < table->GetCount(); ++i) {
    TkvDBItem* row = table->GetItem(i);
    TkvPolText* label = PlacedLabelOf(dynamic_cast<TkvDBGItem*>(row));
    if (!label) continue;
    const QString id = row->GetID();
    const bool rotated = label->HasRotation();
    out.Int32(i);
    out.Int32(int32_t(id.size()));
    out.Int32(LabelRecordVersion);
    out.Int32(0);
    out.Byte(1);
    out.Byte(rotated ? 1 : 0);
    out.Point(label->NeedPosition()->GetPoint());
    out.Point(rotated ? label->GetRotation()->GetPoint() : TPoint3());
    out.Zero(28);
    out.Units(id);
    ++count;
  }
  if (count == 0) return QByteArray();
  out.PatchInt32(CountOffset, count);
  return out.Data;
}

int TkvPolFileTableLabels::Read(TkvPolMapTable* table, const TkvPolFileEntry& entry, const QString& name) {
  using namespace kv_polfiletables_impl;
  TEntryReader in(entry, name);
  const std::optional<int32_t> count = ReadTableHeader(in, TagLabels, RecordSize);
  if (!count) return -1;
  const std::optional<std::vector<TLabelRecord>> records =
      ReadFixedRecords<TLabelRecord>(in, *count, RecordSize, [](TEntryReader& in, TLabelRecord& record) {
        record.Index = in.Int32();
        const int32_t idLength = in.Int32();
        record.Version = in.Int32();
        in.Int32();
        in.Byte();  // the position is always there
        record.HasRotation = in.Byte() == 1;
        record.Position = in.Point();
        record.Rotation = in.Point();
        in.Skip(28);
        return idLength;
      });
  if (!records) return -1;
  int placed = 0;
  for (const TLabelRecord& record : *records) {
    TkvPolGraphic2D* graphic = GraphicOf(FindRow(table, record.Index, record.ID));
    TkvPolText* label = graphic ? graphic->GetLabel() : nullptr;
    if (!label || record.Version != LabelRecordVersion) continue;
    label->SetFollowsObject(false);
    label->NeedPosition()->SetPoint(record.Position);
    if (record.HasRotation) label->NeedRotation()->SetPoint(record.Rotation);
    ++placed;
  }
  return placed;
}

// ---------------------------------------------------------------- door symbols

QByteArray TkvPolClosedEmbrFile::Write(TkvPolEmbrasureTable* table) {
  using namespace kv_polfiletables_impl;
  TEntryWriter out;
  WriteTableHeader(out, TagClosed, RecordSize);
  int32_t count = 0;
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* opening = dynamic_cast<TkvPolEmbrasure*>(table->GetItem(i));
    if (!opening || opening->GetAlwaysOpen()) continue;
    const std::vector<TPoint3> points = PointsOf(opening->GetDoorSymbol());
    if (points.size() < 2) continue;
    const QString id = opening->GetID();
    out.Int32(i);
    out.Int32(int32_t(id.size()));
    out.Point(points[0]);
    out.Point(points[1]);
    out.Zero(40);
    out.Units(id);
    ++count;
  }
  if (count == 0) return QByteArray();
  out.PatchInt32(CountOffset, count);
  return out.Data;
}

int TkvPolClosedEmbrFile::Read(TkvPolEmbrasureTable* table, const TkvPolFileEntry& entry, const QString& name) {
  using namespace kv_polfiletables_impl;
  TEntryReader in(entry, name);
  const std::optional<int32_t> count = ReadTableHeader(in, TagClosed, RecordSize);
  if (!count) return -1;
  const std::optional<std::vector<TDoorRecord>> records =
      ReadFixedRecords<TDoorRecord>(in, *count, RecordSize, [](TEntryReader& in, TDoorRecord& record) {
        record.Index = in.Int32();
        const int32_t idLength = in.Int32();
        record.First = in.Point();
        record.Second = in.Point();
        in.Skip(40);
        return idLength;
      });
  if (!records) return -1;
  int placed = 0;
  for (const TDoorRecord& record : *records) {
    auto* opening = dynamic_cast<TkvPolEmbrasure*>(FindRow(table, record.Index, record.ID));
    TkvPolEmbrasureDoor* door = opening ? opening->GetDoorSymbol() : nullptr;
    if (!door) continue;
    TkvPoints* points = door->GetPoints();
    points->BeginUpdate();
    try {
      if (points->GetCount() < 2) points->SetCount(2);
      points->GetItem(0)->SetPoint(record.First);
      points->GetItem(1)->SetPoint(record.Second);
    } catch (...) {
      points->EndUpdate();
      throw;
    }
    points->EndUpdate();
    ++placed;
  }
  return placed;
}

// ---------------------------------------------------------------- fire plane

QByteArray TkvPolFirePlaneFile::Write(TkvPolFirePlane* plane) {
  using namespace kv_polfiletables_impl;
  TEntryWriter out;
  const std::vector<TPoint3> points = PointsOf(plane->CurrentGraphic());
  out.Tag(TagFirePlane);
  out.Int32(EntryVersion);
  out.Point(TPoint3(plane->FirePoint.X, plane->FirePoint.Y, plane->GetLevel()));
  out.Int32(int32_t(points.size()));
  out.Zero(8);
  for (const TPoint3& p : points) out.Point(p);
  return out.Data;
}

TkvPolFirePlane* TkvPolFirePlaneFile::Read(TkvPolMap* map, const TkvPolFileEntry& entry, const QString& name,
                                           const QString& vertexID, const QString& roomID) {
  using namespace kv_polfiletables_impl;
  TEntryReader in(entry, name);
  if (!in.Has(HeaderSize) || !in.TagIs(TagFirePlane)) return nullptr;
  in.Int32();
  const TPoint3 position = in.Point();
  const int32_t count = in.Int32();
  in.Skip(8);
  // a cut outline leaves no plane: nothing is made before all points are known to be there
  if (count <= 0 || !in.Has(qsizetype(count) * PointBytes)) return nullptr;
  std::vector<TPoint3> points;
  points.reserve(size_t(count));
  for (int32_t p = 0; p < count; ++p) points.push_back(in.Point());
  TkvCreateDesc desc;
  desc.ClassKey = QStringLiteral("PolFirePlane");
  map->CreateObject(desc);
  TkvPolFirePlane* plane = map->GetFirePlane();
  if (!plane) return nullptr;
  plane->SetOutline(points, 1.0);
  plane->FirePoint = position;
  plane->FirePointVertexID = vertexID;
  if (!roomID.isEmpty())
    if (auto* room = dynamic_cast<TkvPolDBGItem*>(map->GetRooms()->FindByID(roomID)))
      plane->GetRoomLink()->Link(room, false);
  return plane;
}

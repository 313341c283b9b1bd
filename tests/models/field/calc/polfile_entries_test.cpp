// The binary entries of the field-model file read on their own: rows matched by stored
// index and id, entries with a wrong header ignored, damaged counts and lengths that would
// have the reader allocate or loop on trust, and a cut fire plane.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <memory>
#include <limits>

#include "../drawing/kv_polmap_testutil.h"
#include "calc/kv_calcfile.h"
#include "graphics/engine/kv_points.h"
#include "models/field/calc/kv_polfiletables.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polrooms.h"
#include "support/kv_test_errors.h"

namespace polfile_entries_test {

const QString Outlines = QStringLiteral("Rooms.Vertices2D.bin");
const QString Labels = QStringLiteral("Rooms.Labels.bin");
const QString Doors = QStringLiteral("ClosedEmbr.bin");
const QString Plane = QStringLiteral("FirePlane.bin");

QString Id(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

QString Outline(TkvDBItem* row) {
  QStringList points;
  TkvGraphicObject* graphic = static_cast<TkvPolDBGItem*>(row)->CurrentGraphic();
  if (graphic && graphic->HasPoints())
    for (int i = 0; i < graphic->GetPoints()->GetCount(); ++i) {
      const TPoint3 p = graphic->GetPoints()->GetItem(i)->GetPoint();
      points << QString::number(p.X) + "," + QString::number(p.Y) + "," + QString::number(p.Z);
    }
  return points.join(';');
}

void PutInt32(QByteArray& bytes, qsizetype at, int32_t value) {
  const int32_t le = qToLittleEndian(value);
  std::memcpy(bytes.data() + at, &le, 4);
}

class PolFileEntries : public kvpoltest::PolDrawing {
protected:
  // Rooms 1..n, room k a square of side k at x = 10 k.
  std::vector<TkvPolDBGItem*> Rooms(TkvPolMap* map, int n) {
    std::vector<TkvPolDBGItem*> rows;
    for (int k = 1; k <= n; ++k) {
      TkvPolDBGItem* row = AddTo(map, "PolRoom");
      row->SetID(Id(k));
      row->SetOutline({{10.0 * k, 0, 0}, {10.0 * k + k, 0, 0}, {10.0 * k + k, double(k), 0}}, 1);
      rows.push_back(row);
    }
    return rows;
  }
  static TkvPolDBGItem* AddTo(TkvPolMap* map, const char* key) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    IkvDBGraphic* bound = KvDBGraphicOf(map->CreateObject(desc));
    return bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
  }

  std::unique_ptr<TkvPolMap, kvpoltest::TFreeMap> Other{KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test"))};
};

// Rows written in one order are found in another by id; at its stored index a row is
// taken when its id is the stored one in any letter case; a row the entry does not know
// keeps its outline, a stored row the table lacks is skipped.
TEST_F(PolFileEntries, RowsSavedInOneOrderAreFoundInAnother) {
  std::vector<TkvPolDBGItem*> written = Rooms(Map.get(), 3);
  const QByteArray entry = TkvPolFileTableVertices::Write(Map->GetRooms());
  // the other table holds 3, 2 (upper-cased, at its stored index), 1 and 4
  std::vector<TkvPolDBGItem*> read = Rooms(Other.get(), 4);
  read[0]->SetID(Id(3));
  read[1]->SetID(Id(2).toUpper());
  read[2]->SetID(Id(1));
  read[3]->SetID(Id(4));
  const QString untouched = Outline(read[3]);
  EXPECT_EQ(TkvPolFileTableVertices::Read(Other->GetRooms(), entry, Outlines), 3);
  EXPECT_EQ(Outline(read[0]), Outline(written[2]));
  EXPECT_EQ(Outline(read[1]), Outline(written[1]));
  EXPECT_EQ(Outline(read[2]), Outline(written[0]));
  EXPECT_EQ(Outline(read[3]), untouched);

  // labels and door symbols are matched the same way
  TkvPolText* label = LabelOf(written[0]);
  label->SetFollowsObject(false);
  label->NeedPosition()->SetPoint(TPoint3(1, 2, 3));
  const QByteArray labels = TkvPolFileTableLabels::Write(Map->GetRooms());
  EXPECT_EQ(TkvPolFileTableLabels::Read(Other->GetRooms(), labels, Labels), 1);
  EXPECT_FALSE(LabelOf(read[2])->GetFollowsObject());
  EXPECT_EQ(LabelOf(read[2])->NeedPosition()->GetPoint(), TPoint3(1, 2, 3));
  EXPECT_TRUE(LabelOf(read[0])->GetFollowsObject());
}

// An entry too long to be taken whole comes from its stream in pieces: the ids and points
// of records read before the bytes grew are still the ones matched and set.
TEST_F(PolFileEntries, AnEntryReadInPiecesFromItsStreamKeepsEveryRecord) {
  std::vector<TkvPolDBGItem*> written = Rooms(Map.get(), 3);
  std::vector<TPoint3> longOutline;
  for (int i = 0; i < int(TkvCalcFile::DrainedRestBytes / 24) + 1000; ++i)
    longOutline.push_back({double(i), double(i % 7), 1});
  written[1]->SetOutline(longOutline, 1);
  QByteArray entry = TkvPolFileTableVertices::Write(Map->GetRooms());
  ASSERT_GT(entry.size(), TkvCalcFile::DrainedRestBytes);
  // in the other order: each row is found by its id, not at its stored index
  std::vector<TkvPolDBGItem*> read = Rooms(Other.get(), 3);
  for (int k = 0; k < 3; ++k) read[size_t(k)]->SetID(Id(3 - k));
  QBuffer stream(&entry);
  stream.open(QIODevice::ReadOnly);
  EXPECT_EQ(TkvPolFileTableVertices::Read(Other->GetRooms(), &stream, Outlines), 3);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(read[size_t(k)]->GetGraphic()->GetPoints()->GetValues(),
              written[size_t(2 - k)]->GetGraphic()->GetPoints()->GetValues());
  }
}

// The header's count is patched after the records; automatic labels give no entry.
TEST_F(PolFileEntries, HeadersAndTheLabelRecord) {
  std::vector<TkvPolDBGItem*> rooms = Rooms(Map.get(), 2);
  EXPECT_TRUE(TkvPolFileTableLabels::Write(Map->GetRooms()).isEmpty());
  Place(rooms[1], TPoint3(0.5, 0.25, 0), 0.75);
  const QByteArray labels = TkvPolFileTableLabels::Write(Map->GetRooms());
  ASSERT_EQ(labels.size(), 24 + 94 + Id(2).size() * 2);
  EXPECT_EQ(labels.left(4), "VKOL");
  EXPECT_EQ(qFromLittleEndian<int32_t>(labels.constData() + 4), 1);
  EXPECT_EQ(qFromLittleEndian<int32_t>(labels.constData() + 8), 94);
  EXPECT_EQ(qFromLittleEndian<int32_t>(labels.constData() + 12), 1);
  const char* record = labels.constData() + 24;
  EXPECT_EQ(qFromLittleEndian<int32_t>(record), 1);  // row index
  EXPECT_EQ(qFromLittleEndian<int32_t>(record + 4), Id(2).size());
  EXPECT_EQ(qFromLittleEndian<int32_t>(record + 8), 1);
  EXPECT_EQ(record[16], 1);
  EXPECT_EQ(record[17], 1);
  double angle;
  std::memcpy(&angle, record + 42 + 16, 8);
  EXPECT_EQ(angle, 0.75);
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(record + 94), Id(2).size()), Id(2));

  const QByteArray outlines = TkvPolFileTableVertices::Write(Map->GetRooms());
  EXPECT_EQ(outlines.left(4), "VKTV");
  EXPECT_EQ(qFromLittleEndian<int32_t>(outlines.constData() + 8), 16);
  EXPECT_EQ(qFromLittleEndian<int32_t>(outlines.constData() + 12), 2);
  EXPECT_EQ(outlines.size(), 24 + 2 * (16 + Id(1).size() * 2 + 3 * 24));
}

// Damaged entries: a wrong tag or record size, or a negative count or length, ignores the
// entry as a whole; a length past the end ends it after the whole records before. Counts
// and lengths are checked against the bytes left before anything is allocated (mend: a
// huge count no longer has the reader reserve or loop on trust).
TEST_F(PolFileEntries, DamagedOutlineEntries) {
  Rooms(Map.get(), 2);
  const QByteArray entry = TkvPolFileTableVertices::Write(Map->GetRooms());
  const qsizetype second = 24 + 16 + Id(1).size() * 2 + 3 * 24;
  const struct {
    const char* What;
    std::function<void(QByteArray&)> Damage;
    int Result;
    int Changed;  // rows whose outline is the stored one afterwards
  } cases[] = {
      {"whole", [](QByteArray&) {}, 2, 2},
      {"wrong tag", [](QByteArray& b) { b[3] = 'X'; }, -1, 0},
      {"wrong record size", [](QByteArray& b) { PutInt32(b, 8, 17); }, -1, 0},
      {"negative count", [](QByteArray& b) { PutInt32(b, 12, -1); }, -1, 0},
      {"header cut", [](QByteArray& b) { b.truncate(23); }, -1, 0},
      {"huge count", [](QByteArray& b) { PutInt32(b, 12, 0x7fffffff); }, 2, 2},
      {"negative id length", [=](QByteArray& b) { PutInt32(b, second + 4, -3); }, -1, 0},
      {"negative point count", [=](QByteArray& b) { PutInt32(b, second + 8, -1); }, -1, 0},
      {"huge point count", [](QByteArray& b) { PutInt32(b, 24 + 8, 0x7fffffff); }, 0, 0},
      {"huge id length", [=](QByteArray& b) { PutInt32(b, second + 4, 0x40000000); }, 1, 1},
      {"second record cut", [=](QByteArray& b) { b.truncate(second + 20); }, 1, 1},
      {"last point cut", [](QByteArray& b) { b.chop(1); }, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Other->GetRooms()->Clear();
    std::vector<TkvPolDBGItem*> rows = Rooms(Other.get(), 2);
    for (TkvPolDBGItem* row : rows) row->SetOutline({{-1, -1, -1}}, 1);
    QByteArray damaged = entry;
    c.Damage(damaged);
    EXPECT_EQ(TkvPolFileTableVertices::Read(Other->GetRooms(), damaged, Outlines), c.Result);
    int changed = 0;
    for (TkvPolDBGItem* row : rows) changed += Outline(row) != "-1,-1,-1" ? 1 : 0;
    EXPECT_EQ(changed, c.Changed);
  }
}

TEST_F(PolFileEntries, DamagedLabelAndDoorEntries) {
  std::vector<TkvPolDBGItem*> rooms = Rooms(Map.get(), 2);
  Place(rooms[0], TPoint3(1, 1, 0));
  Place(rooms[1], TPoint3(2, 2, 0));
  const QByteArray labels = TkvPolFileTableLabels::Write(Map->GetRooms());
  const qsizetype second = 24 + 94 + Id(1).size() * 2;
  const struct {
    const char* What;
    std::function<void(QByteArray&)> Damage;
    int Result;
  } labelCases[] = {
      {"whole", [](QByteArray&) {}, 2},
      {"wrong tag", [](QByteArray& b) { b[0] = 'W'; }, -1},
      {"record size 93", [](QByteArray& b) { PutInt32(b, 8, 93); }, -1},
      {"negative id length", [=](QByteArray& b) { PutInt32(b, second + 4, -1); }, -1},
      {"huge id length", [=](QByteArray& b) { PutInt32(b, second + 4, 0x7fffffff); }, 1},
      {"record version 2", [=](QByteArray& b) { PutInt32(b, second + 8, 2); }, 1},
      {"cut in the record", [=](QByteArray& b) { b.truncate(second + 50); }, 1},
  };
  for (const auto& c : labelCases) {
    SCOPED_TRACE(c.What);
    Other->GetRooms()->Clear();
    Rooms(Other.get(), 2);
    QByteArray damaged = labels;
    c.Damage(damaged);
    EXPECT_EQ(TkvPolFileTableLabels::Read(Other->GetRooms(), damaged, Labels), c.Result);
  }

  auto* opening = static_cast<TkvPolEmbrasure*>(Add("PolEmbrasure", {{10.9, 0.2, 0}, {11.1, 0.2, 0}, {11.1, 0.8, 0}, {10.9, 0.8, 0}}, 2));
  opening->SetID(Id(7));
  opening->SetAlwaysOpen(false);
  ASSERT_NE(opening->GetDoorSymbol(), nullptr);
  opening->GetDoorSymbol()->GetPoints()->GetItem(0)->SetPoint(TPoint3(11, 0.25, 0));
  opening->GetDoorSymbol()->GetPoints()->GetItem(1)->SetPoint(TPoint3(11, 0.75, 0));
  const QByteArray doors = TkvPolClosedEmbrFile::Write(Map->GetOpenings());
  ASSERT_EQ(doors.size(), 24 + 96 + Id(7).size() * 2);
  const struct {
    const char* What;
    std::function<void(QByteArray&)> Damage;
    int Result;
  } doorCases[] = {
      {"whole", [](QByteArray&) {}, 1},
      {"wrong tag", [](QByteArray& b) { b[2] = 'X'; }, -1},
      {"record size 95", [](QByteArray& b) { PutInt32(b, 8, 95); }, -1},
      {"negative id length", [](QByteArray& b) { PutInt32(b, 28, -1); }, -1},
      {"id cut", [](QByteArray& b) { b.chop(1); }, 0},
  };
  for (const auto& c : doorCases) {
    SCOPED_TRACE(c.What);
    Other->GetOpenings()->Clear();
    auto* copy = static_cast<TkvPolEmbrasure*>(AddTo(Other.get(), "PolEmbrasure"));
    ASSERT_NE(copy, nullptr);
    copy->SetID(Id(7));
    copy->SetOutline({{10.9, 0.2, 0}, {11.1, 0.2, 0}, {11.1, 0.8, 0}, {10.9, 0.8, 0}}, 1);
    copy->SetAlwaysOpen(false);
    QByteArray damaged = doors;
    c.Damage(damaged);
    EXPECT_EQ(TkvPolClosedEmbrFile::Read(Other->GetOpenings(), damaged, Doors), c.Result);
    if (c.Result == 1) {
      EXPECT_EQ(copy->GetDoorSymbol()->GetPoints()->GetItem(0)->GetPoint(), TPoint3(11, 0.25, 0));
      EXPECT_EQ(copy->GetDoorSymbol()->GetPoints()->GetItem(1)->GetPoint(), TPoint3(11, 0.75, 0));
    }
  }
}

// A fire plane whose outline is cut anywhere leaves none; the whole entry makes one at the
// stored fire point, bound to the room named.
TEST_F(PolFileEntries, ACutFirePlaneLeavesNone) {
  std::vector<TkvPolDBGItem*> rooms = Rooms(Map.get(), 1);
  TkvCreateDesc desc;
  desc.ClassKey = QStringLiteral("PolFirePlane");
  Map->CreateObject(desc);
  TkvPolFirePlane* plane = Map->GetFirePlane();
  ASSERT_NE(plane, nullptr);
  plane->SetOutline({{10, 0, 0.5}, {11, 0, 0.5}, {11, 1, 0.5}}, 1);
  plane->FirePoint = TPoint3(10.5, 0.5, 7);
  const QByteArray entry = TkvPolFirePlaneFile::Write(plane);
  ASSERT_EQ(entry.size(), 44 + 3 * 24);
  EXPECT_EQ(entry.left(4), "VKFP");
  EXPECT_EQ(qFromLittleEndian<int32_t>(entry.constData() + 32), 3);

  Rooms(Other.get(), 1);
  for (qsizetype size = 0; size < entry.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(TkvPolFirePlaneFile::Read(Other.get(), entry.left(size), Plane, QString(), Id(1)), nullptr);
    ASSERT_EQ(Other->GetFirePlane(), nullptr);
  }
  for (int32_t count : {0, -1, 0x7fffffff}) {
    QByteArray damaged = entry;
    PutInt32(damaged, 32, count);
    EXPECT_EQ(TkvPolFirePlaneFile::Read(Other.get(), damaged, Plane, QString(), Id(1)), nullptr) << count;
  }
  TkvPolFirePlane* back = TkvPolFirePlaneFile::Read(Other.get(), entry, Plane, QStringLiteral("v"), Id(1));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Other->GetFirePlane(), back);
  EXPECT_EQ(Outline(back), "10,0,0.5;11,0,0.5;11,1,0.5");
  // the stored position is the fire point at the plane's level
  EXPECT_EQ(back->FirePoint, TPoint3(10.5, 0.5, 0.5));
  EXPECT_EQ(back->FirePointVertexID, "v");
  ASSERT_NE(back->GetRoom(), nullptr);
  EXPECT_EQ(back->GetRoom()->GetID(), Id(1));
}

// A label record says whether it has a rotation: with the flag the label is turned as
// stored; without it (a file may hold junk there) the label keeps its own, unturned.
TEST_F(PolFileEntries, ALabelRecordWithoutRotationTurnsNothing) {
  std::vector<TkvPolDBGItem*> written = Rooms(Map.get(), 1);
  TkvPolText* label = LabelOf(written[0]);
  label->SetFollowsObject(false);
  label->NeedPosition()->SetPoint(TPoint3(1, 2, 0));
  label->NeedRotation()->SetPoint(TPoint3(0, 0, 30));
  const QByteArray entry = TkvPolFileTableLabels::Write(Map->GetRooms());
  ASSERT_EQ(entry.at(24 + 17), 1) << "the record's rotation flag";
  for (const bool rotated : {true, false}) {
    SCOPED_TRACE(rotated);
    QByteArray bytes = entry;
    bytes[24 + 17] = char(rotated ? 1 : 0);
    std::unique_ptr<TkvPolMap, kvpoltest::TFreeMap> other{KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test"))};
    std::vector<TkvPolDBGItem*> read = Rooms(other.get(), 1);
    const TPoint3 own = LabelOf(read[0])->NeedRotation()->GetPoint();
    ASSERT_EQ(TkvPolFileTableLabels::Read(other->GetRooms(), bytes, Labels), 1);
    EXPECT_EQ(LabelOf(read[0])->NeedPosition()->GetPoint(), TPoint3(1, 2, 0));
    EXPECT_EQ(LabelOf(read[0])->NeedRotation()->GetPoint(), rotated ? TPoint3(0, 0, 30) : own);
  }
}

// A stored coordinate that is no number, or beyond any floor's reach (1e300 overflows the
// build), refuses the file with the entry named, whichever entry holds it; a coordinate on
// the bound reads.
TEST_F(PolFileEntries, ACoordinateThatIsNoNumberRefusesTheEntryByName) {
  std::vector<TkvPolDBGItem*> rooms = Rooms(Map.get(), 2);
  TkvPolText* label = LabelOf(rooms[1]);
  label->SetFollowsObject(false);
  label->NeedPosition()->SetPoint(TPoint3(1, 2, 3));
  auto* opening = static_cast<TkvPolEmbrasure*>(Add("PolEmbrasure", {{10.9, 0.2, 0}, {11.1, 0.2, 0}, {11.1, 0.8, 0}, {10.9, 0.8, 0}}, 2));
  opening->SetID(Id(7));
  opening->SetAlwaysOpen(false);
  ASSERT_NE(opening->GetDoorSymbol(), nullptr);
  TkvCreateDesc desc;
  desc.ClassKey = QStringLiteral("PolFirePlane");
  Map->CreateObject(desc);
  ASSERT_NE(Map->GetFirePlane(), nullptr);
  Map->GetFirePlane()->SetOutline({{10, 0, 0.5}, {11, 0, 0.5}, {11, 1, 0.5}}, 1);
  const qsizetype id = Id(1).size() * 2;
  struct TEntryCase {
    const char* Where;
    const QString& Name;
    QByteArray Bytes;
    qsizetype At;  // the coordinate's offset
    std::function<void(TkvPolMap* map, const QByteArray&)> Read;
  };
  const TEntryCase entries[] = {
      {"first outline x", Outlines, TkvPolFileTableVertices::Write(Map->GetRooms()), 24 + 16 + id,
       [](TkvPolMap* map, const QByteArray& b) { TkvPolFileTableVertices::Read(map->GetRooms(), b, Outlines); }},
      {"last outline z", Outlines, TkvPolFileTableVertices::Write(Map->GetRooms()), -8,
       [](TkvPolMap* map, const QByteArray& b) { TkvPolFileTableVertices::Read(map->GetRooms(), b, Outlines); }},
      {"label position y", Labels, TkvPolFileTableLabels::Write(Map->GetRooms()), 24 + 18 + 8,
       [](TkvPolMap* map, const QByteArray& b) { TkvPolFileTableLabels::Read(map->GetRooms(), b, Labels); }},
      {"door symbol's second point x", Doors, TkvPolClosedEmbrFile::Write(Map->GetOpenings()), 24 + 8 + 24,
       [](TkvPolMap* map, const QByteArray& b) { TkvPolClosedEmbrFile::Read(map->GetOpenings(), b, Doors); }},
      {"fire point x", Plane, TkvPolFirePlaneFile::Write(Map->GetFirePlane()), 8,
       [](TkvPolMap* map, const QByteArray& b) { TkvPolFirePlaneFile::Read(map, b, Plane, QString(), Id(1)); }},
      {"fire plane outline z", Plane, TkvPolFirePlaneFile::Write(Map->GetFirePlane()), 44 + 16,
       [](TkvPolMap* map, const QByteArray& b) { TkvPolFirePlaneFile::Read(map, b, Plane, QString(), Id(1)); }},
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const TEntryCase& e : entries) {
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e300, 1000000.5, 1000000.0}) {
      SCOPED_TRACE(testing::Message() << e.Where << " " << v);
      QByteArray bytes = e.Bytes;
      const qsizetype at = e.At < 0 ? bytes.size() + e.At : e.At;
      ASSERT_LE(at + 8, bytes.size());
      const double le = qToLittleEndian(v);
      std::memcpy(bytes.data() + at, &le, 8);
      std::unique_ptr<TkvPolMap, kvpoltest::TFreeMap> other{KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test"))};
      Rooms(other.get(), 2);
      const QString error = kvtest::ErrorOf([&] { e.Read(other.get(), bytes); });
      if (v == 1000000.0) {
        EXPECT_EQ(error, QStringLiteral("<no error>"));
        continue;
      }
      EXPECT_EQ(error, QStringLiteral("Элемент '%1' файла расчёта повреждён.").arg(e.Name));
      EXPECT_EQ(other->GetFirePlane(), nullptr);
      EXPECT_EQ(Outline(other->GetRooms()->GetItem(0)), "10,0,0;11,0,0;11,1,0") << "nothing is applied";
    }
  }
}

}  // namespace polfile_entries_test

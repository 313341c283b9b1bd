// Files of version 1.1 with damaged entries still open: a cut "FirePlane.bin" leaves no
// fire plane, a free-graphics entry that does not read leaves the layer as it was, a
// damaged outline entry leaves its rows without outlines, and the rest comes; a coordinate
// that is no number refuses the file.

#include "kv_polfile_testutil.h"

#include <QtEndian>

#include <limits>
#include <random>

#include "support/kv_test_errors.h"

#include "models/field/calc/kv_polfiletables.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polrooms.h"
#include "support/kv_test_errors.h"

namespace polfile_damaged_test {

using namespace kvpolfiletest;

const QString kRoom = QStringLiteral("11111111-1111-4111-8111-111111111111");

class PolFileDamaged : public PolFile {
protected:
  // A room row, its outline entry and the fire plane's entry as a sound file has them,
  // each then handed to `damage` by name before it is stored.
  std::unique_ptr<TkvPolModel> Open(const std::function<void(const QString&, QByteArray&)>& damage) {
    Save(damage);
    auto back = NewModel();
    back->LoadFromFile(Path());
    return back;
  }

  void Save(const std::function<void(const QString&, QByteArray&)>& damage) {
    auto source = NewModel();
    TkvPolMap* map = source->GetMap();
    TkvPolDBGItem* room = Add(map, "PolRoom", Rect(0, 0, 4, 4, 0), 3);
    room->SetID(kRoom);
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolFirePlane");
    map->CreateObject(desc);
    map->GetFirePlane()->SetOutline({{1, 1, 0.5}, {2, 1, 0.5}, {2, 2, 0.5}}, 1);
    {
      TCustomPolFile file(source.get(), 1, 1);
      file.Params = [](TkvXMLFields* fields) { fields->SetUUID(QStringLiteral("id_fire_rooms"), kRoom); };
      file.Write = [&](TCustomPolFile* f) {
        QByteArray rows;
        {
          QBuffer buffer(&rows);
          buffer.open(QIODevice::WriteOnly);
          buffer.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><RudodedTable><Items><Item><id>");
          buffer.write(kRoom.toUtf8());
          buffer.write("</id><name>Зал</name><height>3</height><i_id>0</i_id></Item></Items></RudodedTable>");
        }
        const std::pair<QString, QByteArray> entries[] = {
            {"Rooms.xml", rows},
            {"Rooms.Vertices2D.bin", TkvPolFileTableVertices::Write(map->GetRooms())},
            {"FirePlane.bin", TkvPolFirePlaneFile::Write(map->GetFirePlane())},
            {"Graphic.kvg", QByteArray("KVGF\x01\x02\xff", 7)}};
        for (auto [name, bytes] : entries) {
          damage(name, bytes);
          f->Add(name, bytes);
        }
      };
      file.SaveToFile(Path());
    }
  }
};

TEST_F(PolFileDamaged, SoundEntriesComeBack) {
  auto model = Open([](const QString&, QByteArray&) {});
  TkvPolMap* map = model->GetMap();
  ASSERT_EQ(map->GetRooms()->GetCount(), 1);
  EXPECT_EQ(PointsText(static_cast<TkvPolDBGItem*>(map->GetRooms()->GetItem(0))->CurrentGraphic()),
            "0,0,0;4,0,0;4,4,0;0,4,0");
  ASSERT_NE(map->GetFirePlane(), nullptr);
  EXPECT_EQ(map->GetFirePlane()->GetRoom(), map->GetRooms()->GetItem(0));
  // the free graphics that do not read are dropped quietly
  EXPECT_EQ(map->GetUserLayer()->GetChildCount(), 0);
}

// A coordinate that is no number, or one like 1e300 that no floor reaches, refuses the whole
// file, naming the entry that holds it: opened silently, it broke the 3D build.
TEST_F(PolFileDamaged, ACoordinateThatIsNoNumberRefusesTheFileNamingItsEntry) {
  struct TCase {
    const char* Entry;
    qsizetype At;  // the coordinate's offset
    double Value;
  };
  const TCase cases[] = {
      {"Rooms.Vertices2D.bin", 24 + 16 + kRoom.size() * 2, std::numeric_limits<double>::quiet_NaN()},
      {"Rooms.Vertices2D.bin", 24 + 16 + kRoom.size() * 2 + 8, std::numeric_limits<double>::infinity()},
      {"Rooms.Vertices2D.bin", 24 + 16 + kRoom.size() * 2 + 16, 1e300},
      {"FirePlane.bin", 44, -1e300},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Entry << " " << c.Value);
    const QString error = kvtest::ErrorOf([&] {
      Open([&](const QString& name, QByteArray& bytes) {
        if (name == QLatin1String(c.Entry)) qToLittleEndian<double>(c.Value, bytes.data() + c.At);
      });
    });
    EXPECT_EQ(error, QStringLiteral("Элемент '%1' файла расчёта повреждён.").arg(QLatin1String(c.Entry)));
  }
}

TEST_F(PolFileDamaged, ACutFirePlaneAndABrokenOutlineEntry) {
  auto model = Open([](const QString& name, QByteArray& bytes) {
    if (name == "FirePlane.bin") bytes.chop(1);
    // a negative point count: the entry is ignored as a whole
    if (name == "Rooms.Vertices2D.bin") qToLittleEndian<int32_t>(-1, bytes.data() + 24 + 8);
  });
  TkvPolMap* map = model->GetMap();
  EXPECT_EQ(map->GetFirePlane(), nullptr);
  ASSERT_EQ(map->GetRooms()->GetCount(), 1);
  EXPECT_EQ(PointsText(static_cast<TkvPolDBGItem*>(map->GetRooms()->GetItem(0))->CurrentGraphic()), "");
}

// An entry whose records are followed by megabytes that no record holds (damage, or
// another content under the name) is refused naming it, without its rest being inflated:
// the file opened after seconds and a hundred megabytes, quietly.
TEST_F(PolFileDamaged, AnEntryWithALongRestIsRefusedUnreadNamingIt) {
  std::mt19937 random(157);
  QByteArray junk(6 << 20, '\0');
  for (char& c : junk) c = char(random());
  struct TCase {
    const char* Name;
    const char* Entry;
    qsizetype Keep;  // of the sound entry's bytes, -1 for all
  } cases[] = {
      {"the outlines' head alone", "Rooms.Vertices2D.bin", TkvPolFileTableVertices::HeaderSize},
      {"every outline", "Rooms.Vertices2D.bin", -1},
      {"the fire plane", "FirePlane.bin", -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Save([&](const QString& name, QByteArray& bytes) {
      if (name == QLatin1String(c.Entry)) bytes = (c.Keep < 0 ? bytes : bytes.left(c.Keep)) + junk;
    });
    auto model = NewModel();
    TkvPolModelFile file(model.get());
    const QString error = kvtest::ErrorOf([&] { file.LoadFromFile(Path()); });
    EXPECT_TRUE(error.contains(QStringLiteral("Элемент '%1' файла расчёта повреждён.").arg(QLatin1String(c.Entry))))
        << error.toStdString();
    EXPECT_LT(file.InflatedBytes(), uint64_t(1) << 20);
  }
  // a short rest is the reader's: what its records hold comes, the rest is dropped
  auto model = Open([&](const QString& name, QByteArray& bytes) {
    if (name == "Rooms.Vertices2D.bin") bytes += junk.left(1000);
  });
  ASSERT_EQ(model->GetMap()->GetRooms()->GetCount(), 1);
  EXPECT_EQ(PointsText(static_cast<TkvPolDBGItem*>(model->GetMap()->GetRooms()->GetItem(0))->CurrentGraphic()),
            "0,0,0;4,0,0;4,4,0;0,4,0");
}

}  // namespace polfile_damaged_test

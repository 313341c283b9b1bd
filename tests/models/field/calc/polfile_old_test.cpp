// Files of version 1.0 and older: the vertex list, the tables with their outline links
// inside and the fire plane's outline links ("FirePlaneVertices.xml") read through the
// old path; a file of version 1.1 with the same entries takes nothing of them.

#include "kv_polfile_testutil.h"

#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polrooms.h"

namespace polfile_old_test {

using namespace kvpolfiletest;

const QString kRoom = QStringLiteral("11111111-1111-4111-8111-111111111111");
QString Vertex(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

QByteArray Table(const QString& items, const QString& outlines = QString()) {
  QString text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RudodedTable><Items>" + items + "</Items>";
  if (!outlines.isEmpty()) text += "<Vertices2D>" + outlines + "</Vertices2D>";
  return (text + "</RudodedTable>").toUtf8();
}

// Vertices 0..3 the room's corners, 4..7 the fire plane's, 8 the fire point.
QByteArray OldVertices() {
  const double points[9][3] = {{0, 0, 0},   {4, 0, 0},   {4, 4, 0},   {0, 4, 0},  {1, 1, 0.5},
                               {2, 1, 0.5}, {2, 2, 0.5}, {1, 2, 0.5}, {1.5, 1.5, 0.5}};
  QString items;
  for (int i = 0; i < 9; ++i)
    items += QStringLiteral("<Item><id>%1</id><x>%2</x><y>%3</y><z>%4</z><i_id>%5</i_id></Item>")
                 .arg(Vertex(i))
                 .arg(points[i][0])
                 .arg(points[i][1])
                 .arg(points[i][2])
                 .arg(i);
  return Table(items);
}

QString Links(int first, int count, const QString& object) {
  QString links;
  for (int k = 0; k < count; ++k) {
    links += "<Item>";
    if (!object.isEmpty()) links += "<id_object>" + object + "</id_object>";
    links += QStringLiteral("<id_vertex>%1</id_vertex><i_id_vertex>%2</i_id_vertex><ordinal_number>%3</ordinal_number>")
                 .arg(Vertex(first + k))
                 .arg(first + k)
                 .arg(k);
    links += "</Item>";
  }
  return links;
}

class PolFileOld : public PolFile {
protected:
  // The entries an old program wrote, under the version given.
  std::unique_ptr<TkvPolModel> Open(uint16_t major, uint16_t minor) {
    auto source = NewModel();
    {
      TCustomPolFile file(source.get(), major, minor);
      file.Params = [](TkvXMLFields* fields) {
        fields->SetUUID(QStringLiteral("id_fire_vertex"), Vertex(8));
        fields->SetUUID(QStringLiteral("id_fire_rooms"), kRoom);
      };
      file.Write = [](TCustomPolFile* f) {
        f->Add("Vertices.xml", OldVertices());
        f->Add("Rooms.xml", Table("<Item><id>" + kRoom + "</id><name>Зал</name><height>3</height><i_id>0</i_id></Item>",
                                  Links(0, 4, kRoom)));
        f->Add("FirePlaneVertices.xml", Table(Links(4, 4, QString())));
      };
      file.SaveToFile(Path());
    }
    auto back = NewModel();
    back->LoadFromFile(Path());
    return back;
  }
};

TEST_F(PolFileOld, Version10ReadsTheOldEntries) {
  auto model = Open(1, 0);
  TkvPolMap* map = model->GetMap();
  ASSERT_EQ(map->GetRooms()->GetCount(), 1);
  auto* room = static_cast<TkvPolDBGItem*>(map->GetRooms()->GetItem(0));
  EXPECT_EQ(room->GetName(), "Зал");
  EXPECT_EQ(PointsText(room->CurrentGraphic()), "0,0,0;4,0,0;4,4,0;0,4,0");
  TkvPolFirePlane* plane = map->GetFirePlane();
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(PointsText(plane->CurrentGraphic()), "1,1,0.5;2,1,0.5;2,2,0.5;1,2,0.5");
  EXPECT_EQ(PointText(plane->FirePoint), "1.5,1.5,0.5");
  EXPECT_EQ(plane->FirePointVertexID, Vertex(8));
  EXPECT_EQ(plane->GetRoom(), room);
}

TEST_F(PolFileOld, Version11IgnoresTheOldFirePlane) {
  auto model = Open(1, 1);
  TkvPolMap* map = model->GetMap();
  EXPECT_EQ(map->GetFirePlane(), nullptr);
  // the room's row comes, its outline only from the binary entry there is none of
  ASSERT_EQ(map->GetRooms()->GetCount(), 1);
  EXPECT_EQ(PointsText(static_cast<TkvPolDBGItem*>(map->GetRooms()->GetItem(0))->CurrentGraphic()), "");
  EXPECT_EQ(map->GetVertexTable()->Count(), 0);
}

}  // namespace polfile_old_test

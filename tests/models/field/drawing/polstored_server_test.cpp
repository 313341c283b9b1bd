// A drawing's objects rebuilt from the 3D model stored on the stand-in: rooms get their
// outlines back from their vertex links (scaled, in ordinal order) and their solids the
// triangles linked to them; a link naming a vertex the table numbers otherwise fails.

#include "kv_polmap_testutil.h"
#include "kv_polrooms_testutil.h"
#include "kv_polserver_testutil.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsolid.h"

#include "db/kv_query.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace polstored_server_test {

using kvtest::ErrorOf;

using kvpoltest::NewId;
using TMapPtr = std::unique_ptr<TkvPolMap, kvpoltest::TFreeMap>;

// Stores two rooms' geometry through one map and rebuilds it in a second map that shares nothing
// with the first but the database. The order of loading matters: vertices and triangles come
// first, then LoadOutlines and LoadTriangleLinks resolve the stored links against them. The test
// then clears the 3D data and finally makes a vertex number disagree with its link. The base class
// supplies the connection that NewMap hands to the tables.
class PolStoredServer : public kvpoltest::PolCalcFileServer {
protected:
  PolStoredServer()
      : PolCalcFileServer({"tbl_vertex_c", "tbl_triangle_c", "tbl_rooms_vertices_2d_c", "tbl_rooms_triangles_c"}, true) {}

  static void SetUpTestSuite() { kvpoltest::EnsureFontManager(); }

  TMapPtr NewMap() {
    TMapPtr map(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_computing_field")));
    map->GetRooms()->SetConnection(FConnection.get());
    for (TkvPolDBList* list : std::initializer_list<TkvPolDBList*>{map->GetVertexTable(), map->GetTriangleTable(), map->GetFaceTable()})
      list->Connection = FConnection.get();
    return map;
  }
  // The id is set explicitly because the stored links find their room by it, and both maps must
  // use the same ids.
  TkvPolRoom* AddRoom(TkvPolMap* map, const QString& id) {
    auto* room = static_cast<TkvPolRoom*>(map->GetRooms()->AddItem());
    room->SetID(id);
    return room;
  }
};

TEST_F(PolStoredServer, OutlinesAndSolidsComeBackFromTheStoredLinks) {
  const QString hallID = QString::fromStdString(NewId()), storeID = QString::fromStdString(NewId());
  {
    // This map is freed at the end of the block, before the second is made, so whatever the second
    // map holds was read back.
    TMapPtr map = NewMap();
    TkvPolRoomTable* rooms = map->GetRooms();
    TkvPolVertexTable* vertices = map->GetVertexTable();
    TkvPolTriangleTable* triangles = map->GetTriangleTable();
    // links stored out of ordinal order: the outline comes back in ordinal order
    const std::vector<std::pair<QString, std::vector<TPoint3>>> outlines{
        {hallID, kvpoltest::Rect(0, 0, 8, 10)}, {storeID, kvpoltest::Rect(8, 0, 16, 10, 1.5)}};
    for (const auto& [id, points] : outlines) {
      TkvPolRoom* room = AddRoom(map.get(), id);
      // The links are added from 3 down to 0, but each carries its own index i as the ordinal.
      for (int i = int(points.size()) - 1; i >= 0; --i)
        rooms->GetVertexLinks()->AddVertexLink(room, vertices->AddVertex(points[size_t(i)], true), i);
      auto* t = triangles->AddTriangle(vertices->AddVertex(points[0], true), vertices->AddVertex(points[1], true),
                                       vertices->AddVertex(points[2], true), 1);
      // Each room gets one triangle, the hall first, so after loading triangle 0 is the hall's and
      // triangle 1 the store's.
      rooms->GetTriangleLinks()->AddTriangleLink(room, t);
    }
    rooms->GetVertexLinks()->Connection = rooms->GetTriangleLinks()->Connection = FConnection.get();
    TkvQuery q(nullptr, FConnection.get());
    // The four saves form one transaction, with the vertices and triangles going in before the
    // links that name them.
    q.ExecSQL(QStringLiteral("BEGIN;"));
    vertices->Save();
    triangles->Save();
    rooms->GetVertexLinks()->Save();
    rooms->GetTriangleLinks()->Save();
    q.ExecSQL(QStringLiteral("COMMIT;"));
  }

  TMapPtr map = NewMap();
  // The rooms are added in the opposite order and this id is in upper case, so matching must go by
  // id and ignore case.
  TkvPolRoom* store = AddRoom(map.get(), storeID.toUpper());
  TkvPolRoom* hall = AddRoom(map.get(), hallID);
  map->GetVertexTable()->Load();
  map->GetTriangleTable()->Load();
  map->GetRooms()->LoadOutlines(0.5);
  const std::vector<TPoint3> expected{{0, 0, 0}, {4, 0, 0}, {4, 5, 0}, {0, 5, 0}};
  TkvPoints* points = hall->GetGraphic()->GetPoints();
  ASSERT_EQ(points->Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(points->GetItem(i)->GetPoint(), expected[size_t(i)]) << i;
  // The store's third corner was saved as (16, 10, 1.5): the scale of 0.5 halves X and Y but
  // leaves Z alone.
  EXPECT_EQ(store->GetGraphic()->GetPoints()->GetItem(2)->GetPoint(), (TPoint3{8, 5, 1.5}));

  map->GetRooms()->LoadTriangleLinks(map->GetTriangleTable(), true);
  ASSERT_EQ(hall->GetSolid()->Triangles.size(), 1u);
  // This compares pointers: the solid refers to the table's own triangles, so the table must be
  // loaded first and outlive that use.
  EXPECT_EQ(hall->GetSolid()->Triangles[0], map->GetTriangleTable()->Get(0));
  EXPECT_EQ(store->GetSolid()->Triangles[0], map->GetTriangleTable()->Get(1));

  // the drawing's 3D data goes as a whole
  map->ClearGeometry3D();
  // The solids' references must go together with the tables, or they would point at removed
  // triangles.
  EXPECT_TRUE(hall->GetSolid()->Triangles.empty());
  EXPECT_EQ(map->GetVertexTable()->Count(), 0);
  EXPECT_EQ(map->GetRooms()->GetVertexLinks()->Count(), 0);

  // a vertex numbered otherwise than its link says fails the outline
  map->GetVertexTable()->Load();
  // The number is changed in memory only, after loading, so the stored link and the vertex now
  // disagree and LoadOutlines must raise.
  map->GetVertexTable()->Get(2)->IID = 7;
  EXPECT_TRUE(ErrorOf([&] { map->GetRooms()->LoadOutlines(1); }).contains(QStringLiteral("Ошибочный индекс вершины.")));
}

}  // namespace polstored_server_test

// The drawing's 2D collection before a save: what becomes a vertex in which order, the
// links that point at them, the fire point's own vertex, and the grid over the objects.

#include "kv_polmap_testutil.h"
#include "kv_polrooms_testutil.h"

#include "db/kv_dbfieldtext.h"
#include "models/field/drawing/kv_polembrasures.h"

#include <gtest/gtest.h>

#include <set>

namespace polcollect2d_test {

using kvpoltest::Rect;

class PolCollect2D : public kvpoltest::PolDrawing {
protected:
  // The links of a table as (vertex position, ordinal, object id).
  static std::vector<std::tuple<int, int, QString>> Links(const TkvPolVertexLinkTable* table) {
    std::vector<std::tuple<int, int, QString>> links;
    for (int i = 0; table && i < table->Count(); ++i)
      links.emplace_back(table->Get(i)->PrimitiveIndex, table->Get(i)->Ordinal, table->Get(i)->ObjectID);
    return links;
  }
  static std::vector<std::tuple<int, int, QString>> Expected(int first, int count, const QString& object) {
    std::vector<std::tuple<int, int, QString>> links;
    for (int i = 0; i < count; ++i) links.emplace_back(first + i, i, object);
    return links;
  }
  std::vector<TPoint3> Points() const {
    std::vector<TPoint3> points;
    for (TkvPolDBVertex* vertex : Map->GetVertexTable()->Items()) points.push_back(vertex->GetPoint());
    return points;
  }
};

TEST_F(PolCollect2D, TablesThenFirePlaneAndItsPointThenLabels) {
  struct TCase {
    bool InRoom;   // the fire point takes the room's level
    bool Merge;    // the vertex list's own setting, kept
  };
  for (const TCase c : {TCase{true, true}, TCase{false, false}}) {
    SCOPED_TRACE(c.InRoom);
    TkvPolDBGItem* room = Add("PolRoom", Rect(0, 0, 4, 4, 2));
    // Shares two corners with the room: outline points stay apart all the same.
    TkvPolDBGItem* opening = Add("PolEmbrasure", Rect(4, 0, 6, 4, 2), 2);
    TkvPolDBGItem* wall = Add("PolWallHoriz", Rect(20, 0, 21, 1));
    Place(room, TPoint3(1, 3, 2.5));
    Place(wall, TPoint3(20.5, 0.5, 0));
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolFirePlane");
    Map->CreateObject(desc);
    TkvPolFirePlane* plane = Map->GetFirePlane();
    plane->SetOutline(Rect(1, 1, 2, 2, 2.5), 1);
    plane->FirePoint = TPoint3(1.5, 1.5, 9);
    if (c.InRoom) plane->GetRoomLink()->Link(room, false);
    Map->GetVertexTable()->Merge = c.Merge;

    for (int pass = 0; pass < 2; ++pass) {  // a second collection starts afresh
      Map->Collect2DData();
      const std::vector<TPoint3> room4 = Rect(0, 0, 4, 4, 2), opening4 = Rect(4, 0, 6, 4, 2),
                                 wall4 = Rect(20, 0, 21, 1), plane4 = Rect(1, 1, 2, 2, 2.5);
      std::vector<TPoint3> expected;
      for (const auto* outline : {&room4, &opening4, &wall4, &plane4})
        expected.insert(expected.end(), outline->begin(), outline->end());
      expected.push_back(TPoint3(1.5, 1.5, c.InRoom ? 2 : 9));
      expected.push_back(TPoint3(1, 3, 2.5));
      expected.push_back(TPoint3(20.5, 0.5, 0));
      ASSERT_EQ(Points(), expected) << pass;
      const std::vector<TkvPolDBVertex*>& vertices = Map->GetVertexTable()->Items();
      for (size_t i = 0; i < vertices.size(); ++i) EXPECT_EQ(vertices[i]->IID, int(i));

      EXPECT_EQ(Links(Map->GetRooms()->GetVertexLinks()), Expected(0, 4, room->GetID()));
      EXPECT_EQ(Links(Map->GetOpenings()->GetVertexLinks()), Expected(4, 4, opening->GetID()));
      EXPECT_EQ(Links(Map->GetWalls()->GetVertexLinks()), Expected(8, 4, wall->GetID()));
      EXPECT_EQ(Links(plane->GetVertexLinks()), Expected(12, 4, QString()));
      EXPECT_EQ(plane->FirePointVertexID, vertices[16]->GetIDText());
      EXPECT_EQ(LabelOf(room)->PosVertexID, vertices[17]->GetIDText());
      EXPECT_EQ(LabelOf(wall)->PosVertexID, vertices[18]->GetIDText());
      EXPECT_EQ(Map->GetLabels().Count(), 2);
      EXPECT_FALSE(Map->AreLabelsDirty());
      EXPECT_EQ(Map->GetVertexTable()->Merge, c.Merge);
    }
    Map->Clear();
  }
}

// Mend: the grid took the drawing's own bounds, which leave out what its layers hide (here
// every kind), so it spanned nothing and every vertex fell into one cell.
TEST_F(PolCollect2D, GridSpansTheObjectsNotTheDrawing) {
  Add("PolRoom", Rect(0, 0, 4, 4, 2), 3);
  Add("PolEmbrasure", Rect(10, 0, 12, 4), 2);
  Add("PolRoom", Rect(0, 20, 12, 32), 1);
  Map->SetVisibleKinds(0);
  Map->Collect2DData();

  const TkvPolCollectorVolume& grid = Map->GetCollector()->SearchVolume();
  ASSERT_TRUE(grid.IsActive());
  EXPECT_EQ(grid.Bounds().Min, TPoint3(0, 0, 0));
  EXPECT_EQ(grid.Bounds().Max, TPoint3(12, 32, 5));  // the rooms' heights count
  std::set<int> sectors;
  for (TkvPolDBVertex* vertex : Map->GetVertexTable()->Items()) {
    const int sector = grid.SectorOf(vertex->GetPoint());
    EXPECT_NE(sector, 0) << "outside the grid";
    sectors.insert(sector);
  }
  EXPECT_GE(sectors.size(), 10u);
  int largest = 0;
  for (int i = 0; i < grid.SectorCount(); ++i) largest = std::max(largest, grid.Sector(i).Count());
  EXPECT_LE(largest, 2);

  // Dropping the 3D data drops the grid that points into it.
  Map->ClearGeometry3D();
  EXPECT_FALSE(grid.IsActive());
  EXPECT_EQ(Map->GetVertexTable()->Count(), 0);
}

// Mend: the door leaf's points were neither collected nor read back, so a loaded door lay
// at the origin.
TEST_F(PolCollect2D, DoorPointsAreCollectedAndPutBackOnRead) {
  Add("PolRoom", Rect(0, 0, 4, 4));
  auto* door = static_cast<TkvPolEmbrasure*>(Add("PolEmbrasure", Rect(3.9, 1, 4.1, 2), 2));
  door->SetAlwaysOpen(false);
  TkvPolEmbrasureDoor* leaf = door->GetDoorSymbol();
  ASSERT_NE(leaf, nullptr);
  const TPoint3 from = leaf->GetPoints()->GetItem(0)->GetPoint(), to = leaf->GetPoints()->GetItem(1)->GetPoint();
  ASSERT_NE(from, to);
  Map->Collect2DData();
  ASSERT_NE(VertexByID(door->GetFromVertexID()), nullptr);
  ASSERT_NE(VertexByID(door->GetToVertexID()), nullptr);
  EXPECT_EQ(VertexByID(door->GetFromVertexID())->GetPoint(), from);
  EXPECT_EQ(VertexByID(door->GetToVertexID())->GetPoint(), to);

  // Read as a load reads it: the row before its outline.
  kvpoltest::TRowData row;
  door->WriteFields(row.Fields());
  auto* loaded = static_cast<TkvPolEmbrasure*>(Map->GetOpenings()->AddItem());
  loaded->LoadFrom(&row);
  ASSERT_NE(loaded->GetDoorSymbol(), nullptr);
  EXPECT_EQ(loaded->GetDoorSymbol()->GetPoints()->GetItem(0)->GetPoint(), from);
  EXPECT_EQ(loaded->GetDoorSymbol()->GetPoints()->GetItem(1)->GetPoint(), to);

  // A vertex gone leaves the leaf as built.
  row.Fields()->SetUUID(QStringLiteral("id_vertex_to"), NewGUIDText());
  auto* partial = static_cast<TkvPolEmbrasure*>(Map->GetOpenings()->AddItem());
  partial->LoadFrom(&row);
  ASSERT_NE(partial->GetDoorSymbol(), nullptr);
  EXPECT_NE(partial->GetDoorSymbol()->GetPoints()->GetItem(0)->GetPoint(), from);
}

TEST_F(PolCollect2D, VertexLookupByIdFollowsTheList) {
  TkvPolVertexTable* vertices = Map->GetVertexTable();
  std::vector<QString> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(vertices->AddVertex(TPoint3(i, 0, 0), false)->GetIDText());
  EXPECT_EQ(Map->FindVertexByID(ids[3]), vertices->Get(3));
  EXPECT_EQ(Map->FindVertexByID(ids[3].toUpper()), vertices->Get(3));
  EXPECT_EQ(Map->FindVertexByID(QString()), nullptr);
  EXPECT_EQ(Map->FindVertexByID(QStringLiteral("x")), nullptr);
  EXPECT_EQ(Map->FindVertexByID(NewGUIDText()), nullptr);

  const QString added = vertices->AddVertex(TPoint3(9, 0, 0), false)->GetIDText();
  EXPECT_EQ(Map->FindVertexByID(added), vertices->Get(5));

  // Loaded anew with as many vertices: the old ids are gone, the new ones found.
  Map->ClearGeometry3D();
  std::vector<QString> fresh;
  for (int i = 0; i < 6; ++i) fresh.push_back(vertices->AddVertex(TPoint3(0, i, 0), false)->GetIDText());
  EXPECT_EQ(Map->FindVertexByID(ids[3]), nullptr);
  EXPECT_EQ(Map->FindVertexByID(fresh[4]), vertices->Get(4));
}

}  // namespace polcollect2d_test

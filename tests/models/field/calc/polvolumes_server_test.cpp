// Obstacles, removed volumes and ventilation through the field model's own save and load on
// the stand-in: rows, outlines and the ventilation's face links with their half-space
// points come back as written, in the save's order; a ventilation of a type the list does
// not know is stored as not forced.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "db/kv_query.h"
#include "kv_polcalc_server_testutil.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polsolid.h"
#include "models/field/drawing/kv_polventilation.h"
#include "support/kv_statement_log.h"

namespace polvolumes_server_test {

using kvpoltest::PointsText;
using kvpoltest::PointText;
using kvpoltest::Rect;
using kvpoltest::RowText;

const char* const kStoredTables[] = {
    "tbl_kv_layer_group", "tbl_kv_rooms", "tbl_kv_obstacles", "tbl_kv_removed_volumes", "tbl_kv_ventilation",
    "tbl_vertex_c", "tbl_triangle_c", "tbl_faces_c", "tbl_faces_vertices_c", "tbl_rooms_vertices_2d_c",
    "tbl_removed_volume_vertices_2d_c", "tbl_ventilation_vertices_2d_c", "tbl_ventilation_faces_c",
    "tbl_obstacles_vertices_2d_c", "tbl_kv_calc_labels",
};

// The rows as they write themselves, their outlines and every link of the three kinds with
// the points its vertices stand at.
QStringList Describe(TkvPolMap* map) {
  // The lines follow table, row and link order without sorting, so comparing two results also
  // compares the order in which a load restored things.
  QStringList lines;
  TkvPolVertexTable* vertices = map->GetVertexTable();
  auto pointOf = [&](const QString& id) {
    TkvPolDBVertex* vertex = vertices->FindVertexByID(id);
    return vertex ? PointText(vertex->GetPoint()) : QStringLiteral("<none>");
  };
  for (TkvPolMapTable* table :
       std::vector<TkvPolMapTable*>{map->GetRemovedVolumes(), map->GetVentilation(), map->GetWalls()}) {
    for (int i = 0; i < table->GetCount(); ++i) {
      auto* row = static_cast<TkvPolDBGItem*>(table->GetItem(i));
      lines << "row " + RowText(row) << "outline " + PointsText(row->GetGraphic());
    }
    // A table may have no vertex link list, hence the null test in the loop condition; the face
    // link loop does the same.
    for (int i = 0; table->GetVertexLinks() && i < table->GetVertexLinks()->Count(); ++i) {
      TkvPolDBLink* link = table->GetVertexLinks()->Get(i);
      lines << QStringLiteral("vertex link %1 #%2 %3").arg(link->ObjectID).arg(link->Ordinal).arg(pointOf(link->PrimitiveID));
    }
    for (int i = 0; table->GetFaceLinks() && i < table->GetFaceLinks()->Count(); ++i) {
      TkvPolDBLink* link = table->GetFaceLinks()->Get(i);
      auto* vent = dynamic_cast<TkvPolVentFaceLink*>(link);
      lines << QStringLiteral("face link %1 %2 half-space %3")
                   .arg(link->ObjectID, link->PrimitiveID, vent ? pointOf(vent->HalfSpacePointID) : QString("-"));
    }
  }
  return lines;
}

class PolVolumesServer : public kvpoltest::PolCalcServer {
protected:
  // The table names reach the base fixture as an iterator range over the array, so adding a name
  // to the array is enough.
  PolVolumesServer() : PolCalcServer({std::begin(kStoredTables), std::end(kStoredTables)}) {}

  // Hides the base's function of the same name, so written and read models alike start from a
  // flame height of 2.0.
  std::unique_ptr<TkvPolModel> NewModel() {
    auto model = PolCalcServer::NewModel();
    model->SetFlameHeight(2.0);
    return model;
  }
  // One face of the strip beside those the pre-save build made, made as the build makes
  // them and linked to the ventilation.
  static void AddVentFace(TkvPolMap* map, TkvPolVentilation* vent, double y) {
    // The face is a rectangle in the plane of the given y, x from 1 to 3 and z from 1 to 1.5, with
    // its normal towards negative y. The tests expect a half-space point one unit from the first
    // corner, against the normal: y = 0 gives 1,1,1 and y = 1 gives 1,2,1. Changing the corner
    // order or the normal means changing those expectations too.
    TkvPolDataCollector* collector = map->GetCollector();
    auto* face = new TkvPolFace();
    face->Normal = TPoint3(0, -1, 0);
    for (const TPoint3& p : {TPoint3(1, y, 1), TPoint3(3, y, 1), TPoint3(3, y, 1.5), TPoint3(1, y, 1.5)})
      face->Outline.Add(collector->FindOrAddVertexLocked(p));
    map->GetFaceTable()->AddFace(face);
    map->GetVentilation()->GetFaceLinks()->AddFaceLink(vent, face);
  }
  // The columns' values of the calculation's rows, in the order written: "a|b" a row, ";" between.
  std::string Stored(const char* table, const char* columns) {
    // The column list is pasted into the SQL as it stands, so expressions work. concat_ws drops
    // null arguments together with their separator, which is why callers wrap a column in coalesce
    // when its null has to be seen. With no rows string_agg yields null, and the outer coalesce
    // turns that into an empty string.
    return Scalar(std::string("SELECT coalesce(string_agg(concat_ws('|', ") + columns +
                  "), ';' ORDER BY ord), '') FROM sh_computing_field." + table + " t WHERE id_calc = '" + FCalc + "' AND tid IS NULL");
  }
};

// The kinds' own statements and COPY streams, without the model's order: what a row writes
// its view gives back in its column order, the links with it.
TEST_F(PolVolumesServer, TheStandInKeepsWhatTheKindsWrite) {
  TkvPolMap* a = nullptr;
  auto model = NewModel();
  a = model->GetMap();
  auto* removed = static_cast<TkvPolRemovedVolume*>(Add(a, "PolRemVolume", Rect(6, 6, 8, 9, 0.5)));
  removed->SetHeight(1.25);
  static_cast<TkvPolWall*>(Add(a, "PolWallVert", {{1, 1, 0}, {4, 1, 0}}))->SetHeight(-1);
  auto* vent = static_cast<TkvPolVentilation*>(Add(a, "PolVentVert", {{1, 0, 1}, {3, 0, 1}}));
  vent->SetTypeID(7);
  // Called by hand because this test does not go through Save, whose callback is where the other
  // test adds its face.
  a->Collect2DData();
  AddVentFace(a, vent, 0);

  std::vector<TkvPolMapTable*> tables{a->GetRemovedVolumes(), a->GetVentilation(), a->GetWalls()};
  // Gives one connection to the geometry lists, the three kinds' tables and their link lists; used
  // for the written and the read map alike. A kind may lack some of the link lists, so each is
  // tested for null.
  auto bind = [&](TkvPolMap* map) {
    for (TkvPolDBList* list : std::initializer_list<TkvPolDBList*>{map->GetVertexTable(), map->GetTriangleTable(),
                                                                   map->GetFaceTable()})
      list->Connection = FConnection.get();
    for (TkvPolMapTable* table : {static_cast<TkvPolMapTable*>(map->GetRemovedVolumes()),
                                  static_cast<TkvPolMapTable*>(map->GetVentilation()),
                                  static_cast<TkvPolMapTable*>(map->GetWalls())}) {
      table->SetConnection(FConnection.get());
      for (TkvPolDBList* links : std::initializer_list<TkvPolDBList*>{table->GetVertexLinks(), table->GetTriangleLinks(),
                                                                      table->GetFaceLinks()})
        if (links) links->Connection = FConnection.get();
    }
  };
  bind(a);
  TkvQuery q(nullptr, FConnection.get());
  // The transaction is opened on the connection the lists were bound to, ahead of their saves, and
  // the prelude carries the calculation's id.
  ASSERT_TRUE(q.ExecSQL(QStringLiteral("BEGIN;") + KvPolSessionPrelude(QString::fromStdString(FCalc))));
  // Vertices and faces go out before the links that name them by PrimitiveID, and each kind's rows
  // before the links that name them by ObjectID.
  a->GetVertexTable()->Save();
  a->GetFaceTable()->Save();
  for (TkvPolMapTable* table : tables) {
    table->WriteItems(true, false);
    for (TkvPolDBList* links : std::initializer_list<TkvPolDBList*>{table->GetVertexLinks(), table->GetTriangleLinks(),
                                                                    table->GetFaceLinks()})
      if (links) links->Save();
  }
  ASSERT_TRUE(q.ExecSQL(QStringLiteral("COMMIT;")));

  // an unknown type is stored as not forced; a wall's height is kept as the setter left it
  EXPECT_EQ(Stored("tbl_kv_ventilation", "id_ventilation_type, coalesce(consumption_coeff::text, 'null'), is_old_cc_unit"),
            "7|null|f");
  // The wall was given a height of -1 and the table holds 1, so the sign is already gone when the
  // row is written.
  EXPECT_EQ(Stored("tbl_kv_obstacles", "height, is_vertical"), "1|t");
  const QStringList expected = Describe(a);
  // Guards the comparison below: two descriptions that both lacked the half-space point would
  // still be equal.
  ASSERT_TRUE(expected.join("\n").contains("half-space 1,1,1")) << expected.join("\n").toStdString();

  auto readModel = NewModel();
  TkvPolMap* b = readModel->GetMap();
  bind(b);
  // The loads take no arguments, so the calculation's id has to reach the session before the first
  // of them.
  ASSERT_TRUE(q.ExecSQL(KvPolCalcIdPrelude(QString::fromStdString(FCalc))));
  b->GetVertexTable()->Load();
  b->GetFaceTable()->Load();
  for (TkvPolMapTable* table : {static_cast<TkvPolMapTable*>(b->GetRemovedVolumes()),
                                static_cast<TkvPolMapTable*>(b->GetVentilation()),
                                static_cast<TkvPolMapTable*>(b->GetWalls())}) {
    table->Load();
    table->LoadOutlines(1);
    if (TkvPolFaceLinkTable* faces = table->GetFaceLinks()) {
      faces->Connection = FConnection.get();
      faces->Load();
    }
  }
  EXPECT_EQ(Describe(b), expected);
  // Being stored as not forced does not replace the type: the unknown id 7 itself comes back.
  EXPECT_EQ(static_cast<TkvPolVentilation*>(b->GetVentilation()->GetItem(0))->GetTypeID(), 7);
}

// Runs the whole cycle through the model: a save whose statements are logged, a check of the
// stored columns, a load into a second model that must describe itself identically, then a second
// save of that loaded model with fewer rows.
TEST_F(PolVolumesServer, RowsOutlinesAndFaceLinksRoundTripInOrder) {
  auto written = NewModel();
  TkvPolMap* a = written->GetMap();
  a->GetFloors()->AddItem();
  TkvPolDBGItem* room = Add(a, "PolRoom", Rect(0, 0, 10, 10));
  static_cast<TkvPolVolume*>(room)->SetHeight(3);
  auto* removed = static_cast<TkvPolRemovedVolume*>(Add(a, "PolRemVolume", Rect(6, 6, 8, 9, 0.5)));
  removed->SetHeight(1.25);
  auto* strip = static_cast<TkvPolWall*>(Add(a, "PolWallVert", {{1, 1, 0}, {4, 1, 0}, {4, 3, 0}}));
  strip->SetHeight(2.5);
  Add(a, "PolWallHoriz", Rect(1, 5, 3, 6, 2.75));
  auto* supply = static_cast<TkvPolVentilation*>(Add(a, "PolVentVert", {{1, 1, 1}, {3, 1, 1}}));
  supply->SetTypeID(1);
  supply->SetConsumption(kvDouble(0.75));
  supply->SetOldConsumptionUnit(true);
  supply->SetVerticalHeight(0.5);
  supply->SetDelay(kvDouble(30.0));
  supply->SetRoom(room);
  // a type the list does not know: stored, as not forced
  auto* unknown = static_cast<TkvPolVentilation*>(Add(a, "PolVentHoriz", Rect(2, 2, 3, 3, 3)));
  unknown->SetTypeID(42);
  // This value is set only to be lost: for type 42 the stored coefficient is expected to be null,
  // while the supply's 0.75 is kept.
  unknown->SetConsumption(kvDouble(5.0));
  unknown->SetOperatingFace(1);

  // Has to exist before the save so that the save's statements are in it.
  kvtest::StatementLog log;
  // With y = 1 the added face lies in the plane of the supply's own line, which runs from 1,1,1 to
  // 3,1,1.
  Save(written.get(), [supply](TkvPolMap* map) { AddVentFace(map, supply, 1); });
  // The expected order of the save: each kind's rows come before its outline or face links, and
  // the commit follows them all.
  QStringList marks = {"fn_kv_rooms_iu",          "fn_kv_removed_volumes_iu", "tbl_removed_volume_vertices_2d_c",
                       "fn_kv_ventilation_iu",    "tbl_ventilation_faces_c",  "fn_kv_obstacles_c_iu",
                       "tbl_obstacles_vertices_2d_c", "COMMIT;"};
  std::vector<int> at;
  for (const QString& mark : marks) {
    // Takes the first statement containing the mark, or -1 if there is none. A missing mark
    // therefore fails by name here, and a -1 after a found position also breaks the sort check.
    int found = -1;
    for (int i = 0; i < log.Sql.size() && found < 0; ++i)
      if (log.Sql[i].contains(mark)) found = i;
    at.push_back(found);
    EXPECT_GE(found, 0) << mark.toStdString();
  }
  // Equal positions count as sorted, so two marks found in one statement pass.
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << log.Sql.join("\n").toStdString();

  // The second row shows three fields, not four: its delay is null and not wrapped in coalesce, so
  // concat_ws leaves it out.
  EXPECT_EQ(Stored("tbl_kv_ventilation",
                   "id_ventilation_type, coalesce(consumption_coeff::text, 'null'), is_old_cc_unit, delay"),
            "1|0.75|t|30;42|null|f");
  // every face link of the ventilation, the build's and the one made here, with its point
  TkvPolFaceLinkTable* faceLinks = a->GetVentilation()->GetFaceLinks();
  ASSERT_GE(faceLinks->Count(), 1);
  // Two tallies from one pass: the supply's own links, compared with its solid after loading, and
  // one "t" for each link of either ventilation. Three links would give "t;t;t", so the query's
  // result checks both the number of links and that none lacks its point.
  int supplyFaces = 0;
  QStringList withPoint;
  for (int i = 0; i < faceLinks->Count(); ++i) {
    if (faceLinks->Get(i)->ObjectID == supply->GetID()) ++supplyFaces;
    withPoint << QStringLiteral("t");
  }
  EXPECT_EQ(Stored("tbl_ventilation_faces_c", "id_half_space_point IS NOT NULL"), withPoint.join(";").toStdString());

  const QStringList expected = Describe(a);
  ASSERT_TRUE(expected.join("\n").contains("half-space 1,2,1")) << expected.join("\n").toStdString();

  auto read = NewModel();
  {
    TkvQuery query(nullptr, FConnection.get());
    read->LoadData(&query);
  }
  TkvPolMap* b = read->GetMap();
  EXPECT_EQ(Describe(b), expected);
  auto* readSupply = static_cast<TkvPolVentilation*>(b->GetVentilation()->GetItem(0));
  // Compares pointers: the loaded ventilation must refer to the room object of its own map, not
  // merely to an equal id.
  EXPECT_EQ(readSupply->GetRoom(), b->GetRooms()->GetItem(0));
  // The face added by hand is counted as well, so the loaded solid has to include it beside the
  // built ones.
  EXPECT_EQ(readSupply->GetSolid()->Faces.size(), size_t(supplyFaces));
  EXPECT_EQ(static_cast<TkvPolWall*>(b->GetWalls()->GetItem(0))->GetHeight(), 2.5);

  // saved again without a row of each kind: the stored calculation is cleared first
  read->SetIsNew(false);
  // Removes the last row of each kind: the only removed volume, the ventilation of type 42 and the
  // horizontal wall. The supply stays at index 0, where the callback below looks for it.
  for (TkvPolMapTable* table : std::vector<TkvPolMapTable*>{b->GetRemovedVolumes(), b->GetVentilation(), b->GetWalls()})
    table->DeleteItemEx(table->GetItem(table->GetCount() - 1), TkvTable::dmFree, true, TkvTable::cmNoAsk);
  Save(read.get(), [](TkvPolMap* map) {
    AddVentFace(map, static_cast<TkvPolVentilation*>(map->GetVentilation()->GetItem(0)), 1);
  });
  // Rows left over from the first save would show up here as extra values, such as 42 after the 1
  // or the removed volume's 1.25 in place of the empty string.
  EXPECT_EQ(Stored("tbl_kv_ventilation", "id_ventilation_type"), "1");
  EXPECT_EQ(Stored("tbl_kv_obstacles", "height"), "2.5");
  EXPECT_EQ(Stored("tbl_kv_removed_volumes", "height"), "");
}

}  // namespace polvolumes_server_test

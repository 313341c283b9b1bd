// Detectors, measurement sections and the fire plane through the calculation's own save and
// load on the stand-in: rows, outlines, room links and the plane's place come back; a
// second save of a stored calculation leaves only what the drawing holds; the flame height
// and the fire ids ride in memory until the parameters row is stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "db/kv_query.h"
#include "kv_polcalc_server_testutil.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polrooms.h"
#include "support/kv_statement_log.h"

namespace polsensors_server_test {

using kvpoltest::FirstPositions;
using kvpoltest::PointsText;
using kvpoltest::PointText;
using kvpoltest::Rect;
using kvpoltest::RowText;

const char* const kTables[] = {
    "tbl_kv_layer_group",     "tbl_kv_rooms",           "tbl_kv_removed_volumes", "tbl_kv_plots",
    "tbl_kv_sensors",         "tbl_vertex_c",           "tbl_triangle_c",         "tbl_faces_c",
    "tbl_faces_vertices_c",   "tbl_rooms_vertices_2d_c", "tbl_removed_volume_vertices_2d_c",
    "tbl_plot_vertices_2d_c", "tbl_fire_vertices_2d_c", "tbl_fire_triangles_c",   "tbl_kv_calc_labels"};

// What the user sees of the kinds: rows as written, outlines, rooms, the plane's place.
QStringList Describe(TkvPolModel* model) {
  TkvPolMap* map = model->GetMap();
  QStringList lines;
  for (TkvPolMapTable* table : std::vector<TkvPolMapTable*>{map->GetRooms(), map->GetPlots(), map->GetSensors()})
    for (int i = 0; i < table->GetCount(); ++i) {
      auto* row = static_cast<TkvPolDBGItem*>(table->GetItem(i));
      lines << "row " + RowText(row) << "outline " + PointsText(row->GetGraphic());
    }
  if (TkvPolFirePlane* plane = map->GetFirePlane()) {
    lines << "plane " + PointsText(plane->GetGraphic()) << "fire point " + PointText(plane->FirePoint)
          << "plane room " + (plane->GetRoom() ? plane->GetRoom()->GetName() : QString());
  }
  lines << "flame " + model->GetFlameHeight().ToText();
  return lines;
}

class PolSensorsServer : public kvpoltest::PolCalcServer {
protected:
  PolSensorsServer() : PolCalcServer({std::begin(kTables), std::end(kTables)}) {}

  // A hall at 0.5 with a section 1.7 above it, a section outside any room, three detectors
  // (two at one place) and the fire plane 0.75 above the hall.
  static void Fill(TkvPolModel* model) {
    TkvPolMap* map = model->GetMap();
    map->GetFloors()->AddItem();
    auto* hall = static_cast<TkvPolRoom*>(Add(map, "PolRoom", Rect(0, 0, 6, 5, 0.5)));
    hall->SetHeight(3);
    hall->SetName(QStringLiteral("Зал"));
    auto* plot = static_cast<TkvPolPlot*>(Add(map, "PolPlot", Rect(1, 1, 3, 2, 2.2)));
    plot->SetRoom(hall);
    plot->SetStartIllumination(40.5);
    static_cast<TkvPolPlot*>(Add(map, "PolPlot", Rect(10, 10, 11, 11, 1)))->SetStartIllumination(kvDouble());
    static_cast<TkvPolVolume*>(Add(map, "PolRemVolume", Rect(20, 20, 21, 21)))->SetHeight(1);
    auto* heat = static_cast<TkvPolSensor*>(Add(map, "PolSensor", {{2, 2, 3.4}}));
    heat->SetHeatSensor(true);
    heat->SetThreshold(57.5);
    Add(map, "PolSensor", {{2, 2, 3.4}});
    Add(map, "PolSensor", {{5, 4, 3.4}});
    model->SetFlameHeight(0.75);
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolFirePlane");
    map->CreateObject(desc);
    TkvPolFirePlane* plane = map->GetFirePlane();
    // the point first: drawn where the point is, the plane has not moved
    plane->FirePoint = TPoint3(4.5, 3.5, 1.25);
    plane->SetOutline(Rect(4, 3, 5, 4, 1.25), 1);
    plane->SetRoom(hall, model->GetFlameHeight());
  }
  // A new calculation object reading the stored one; what the parameters row would give
  // comes from the one written.
  std::unique_ptr<TkvPolModel> Read(TkvPolModel* written) {
    auto model = NewModel();
    model->SetFlameHeight(written->GetFlameHeight());
    model->SetFireIDs(written->GetFireVertexID(), written->GetFireRoomID());
    TkvQuery query(nullptr, model->Connection());
    model->LoadData(&query);
    return model;
  }
};

TEST_F(PolSensorsServer, KindsComeBackAsWritten) {
  auto written = NewModel();
  Fill(written.get());
  {
    kvtest::StatementLog log;
    Save(written.get());
    // sections after removed volumes, then the plane's links, then the detectors, then labels
    const std::vector<int> order =
        FirstPositions(log.Sql, {"fn_kv_removed_volumes_iu", "fn_kv_plots_iu", "tbl_plot_vertices_2d_c",
                                 "tbl_fire_vertices_2d_c", "fn_kv_sensors_iu", "COMMIT;"});
    for (size_t i = 0; i < order.size(); ++i) ASSERT_GE(order[i], 0) << i << "\n" << log.Sql.join("\n").toStdString();
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << log.Sql.join("\n").toStdString();
  }
  const QStringList expected = Describe(written.get());
  TkvPolMap* a = written->GetMap();
  ASSERT_FALSE(written->GetFireVertexID().isEmpty());
  EXPECT_EQ(written->GetFireRoomID(), a->GetRooms()->GetItem(0)->GetID());
  EXPECT_EQ(Count("tbl_kv_sensors"), "3");
  EXPECT_EQ(Count("tbl_fire_vertices_2d_c"), "4");
  EXPECT_EQ(Scalar("SELECT count(DISTINCT id_vertex) FROM sh_computing_field.tbl_kv_sensors WHERE id_calc = '" +
                   FCalc + "' AND tid IS NULL"),
            "2");

  auto read = Read(written.get());
  TkvPolMap* b = read->GetMap();
  EXPECT_EQ(Describe(read.get()), expected);
  ASSERT_EQ(b->GetPlots()->GetCount(), 2);
  auto* plot = static_cast<TkvPolPlot*>(b->GetPlots()->GetItem(0));
  EXPECT_EQ(plot->GetRoom(), b->GetRooms()->GetItem(0));
  EXPECT_DOUBLE_EQ(plot->GetWorkZoneLevel().Value(), 1.7);
  EXPECT_TRUE(plot->GetCriticalTime().IsNull());
  EXPECT_TRUE(plot->GetNuDop().IsNull());
  TkvPolFirePlane* plane = b->GetFirePlane();
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->FirePointVertexID, written->GetFireVertexID());
  EXPECT_EQ(read->GetFlameHeight(), kvDouble(0.75));
  EXPECT_FALSE(b->IsLoadLocked());
}

// A second save of the stored calculation leaves what the drawing holds now, not what it
// held: deleted detectors and sections, and a plane removed, go from the server too.
TEST_F(PolSensorsServer, ASecondSaveLeavesOnlyWhatTheDrawingHolds) {
  auto written = NewModel();
  Fill(written.get());
  Save(written.get());
  auto read = Read(written.get());
  TkvPolMap* b = read->GetMap();
  b->GetSensors()->DeleteItemEx(b->GetSensors()->GetItem(2), TkvTable::dmFree, true, TkvTable::cmNoAsk);
  b->GetPlots()->DeleteItemEx(b->GetPlots()->GetItem(1), TkvTable::dmFree, true, TkvTable::cmNoAsk);
  delete b->GetFirePlane();
  read->SetIsNew(false);
  Save(read.get());
  EXPECT_EQ(Count("tbl_kv_sensors"), "2");
  EXPECT_EQ(Count("tbl_kv_plots"), "1");
  EXPECT_EQ(Count("tbl_fire_vertices_2d_c"), "0");
  EXPECT_TRUE(read->GetFireVertexID().isEmpty());

  // the server's own nu_dop comes with the section
  Scalar("UPDATE sh_computing_field.tbl_kv_plots SET nu_dop = 0.25 WHERE id_calc = '" + FCalc + "'");
  auto again = Read(read.get());
  ASSERT_EQ(again->GetMap()->GetPlots()->GetCount(), 1);
  EXPECT_EQ(static_cast<TkvPolPlot*>(again->GetMap()->GetPlots()->GetItem(0))->GetNuDop(), kvDouble(0.25));
  EXPECT_EQ(again->GetMap()->GetFirePlane(), nullptr);
}

// A stored fire vertex with no outline links left gives no plane.
TEST_F(PolSensorsServer, APlaneWithoutOutlineIsNotKept) {
  auto written = NewModel();
  Fill(written.get());
  Save(written.get());
  Scalar("DELETE FROM sh_computing_field.tbl_fire_vertices_2d_c WHERE id_calc = '" + FCalc + "'");
  auto read = Read(written.get());
  EXPECT_EQ(read->GetMap()->GetFirePlane(), nullptr);
  EXPECT_EQ(read->GetMap()->GetSensors()->GetCount(), 3);
}

}  // namespace polsensors_server_test

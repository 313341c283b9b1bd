// The plan editor over a drawing saved to the stand-in and read back from it: its lists
// show the stored rooms, a double click finds one on its floor, and what is drawn into the
// loaded drawing is one undo step.

#include "kv_mapview2d_fixture.h"

#include "../calc/kv_polcalc_server_testutil.h"
#include "support/kv_test_polbuilding.h"
#include "ui/kv_dbgrid.h"
#include "models/field/ui/kv_fr_poltables.h"

namespace mapview2d_server_test {

class TStandIn : public kvpoltest::PolCalcServer {
protected:
  TStandIn()
      : PolCalcServer({"tbl_kv_layer_group", "tbl_kv_rooms", "tbl_kv_embrasure", "tbl_vertex_c", "tbl_triangle_c",
                       "tbl_faces_c", "tbl_faces_vertices_c", "tbl_rooms_vertices_2d_c", "tbl_rooms_triangles_c",
                       "tbl_rooms_faces_c", "tbl_embrasures_vertices_2d_c", "tbl_embrasure_triangles_c",
                       "tbl_embrasure_faces_c", "tbl_kv_calc_labels"}) {}

  void SetUp() override {
    PolCalcServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // two floors of two rooms each, written and read back
    auto written = NewModel();
    written->SetFlameHeight(2.0);
    for (double level : {0.0, 3.0})
      static_cast<TkvPolLayer*>(written->GetMap()->GetFloors()->AddItem())->SetLevel(level);
    kvtest::TPolBuilding(written->GetMap()).Build({2, 2, 1, 4, 3, false});
    Save(written.get());
    Loaded = NewModel();
    TkvQuery query(nullptr, FConnection.get());
    Loaded->LoadData(&query);
  }

  std::unique_ptr<TkvPolModel> Loaded;
};

class MapView2DStandIn : public kvmapview2dtest::MapView2DOn<TStandIn> {
protected:
  void SetUp() override {
    // the frame's fonts before the stand-in fixture's; the frame over the loaded calculation
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
    TStandIn::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Model = std::move(Loaded);
    Ground = static_cast<TkvPolLayer*>(Map()->GetFloors()->GetItem(0));
    Upper = static_cast<TkvPolLayer*>(Map()->GetFloors()->GetItem(1));
    Map()->GetFloors()->SetCurrent(Upper);
    SetUpFrame();
  }
};

TEST_F(MapView2DStandIn, LoadedDrawingIsListedLocatedAndEdited) {
  ASSERT_EQ(Map()->GetFloors()->GetCount(), 2);
  ASSERT_EQ(Map()->GetRooms()->GetCount(), 4);
  T_kv_DataBaseGrid* grid = Frame->Rooms->GetGrid();
  ASSERT_TRUE(WaitFor([&] { return grid->model()->rowCount() == 4; }));

  // a room of the ground floor, found by its row
  int row = -1;
  TkvDBGItem* room = nullptr;
  for (int i = 0; i < grid->Items()->Count() && row < 0; ++i) {
    auto* item = dynamic_cast<TkvDBGItem*>(T_kv_DataBaseGrid::DBItemOf(grid->Items()->GetItem(i)));
    if (item && Map()->GetFloors()->FindFloorOf(item->GetGraphic(), false) == Ground) {
      row = i;
      room = item;
    }
  }
  ASSERT_GE(row, 0);
  const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(WaitFor([&] { return Map()->GetFloors()->Current() == Ground; }));
  const TkvBounds& bounds = room->GetGraphic()->GetBounds();
  const TPoint3 centre = Scene()->GetCenterPoint()->GetPoint();
  EXPECT_NEAR(centre.X, (bounds.Min.X + bounds.Max.X) / 2, 1e-6);
  EXPECT_NEAR(centre.Y, (bounds.Min.Y + bounds.Max.Y) / 2, 1e-6);

  // a room drawn into the loaded drawing, on the floor now current, is one step
  ShowArea(0, 0, 30);
  const int steps = UndoCount();
  RunFromToolBar(Frame->ActAddRoomRect);
  AnswerDialog(true);
  ClickAll({{10, 10}, {13, 12}});
  WaitFor([&] { return Map()->GetRooms()->GetCount() == 5; });
  ASSERT_EQ(Map()->GetRooms()->GetCount(), 5);
  auto* added = static_cast<TkvDBGItem*>(Map()->GetRooms()->GetItem(4));
  EXPECT_EQ(Map()->GetFloors()->FindFloorOf(added->GetGraphic(), false), Ground);
  EXPECT_EQ(UndoCount(), steps + 1);
  EXPECT_TRUE(WaitFor([&] { return grid->model()->rowCount() == 5; }));
  Frame->ActUndo->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Map()->GetRooms()->GetCount(), 4);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace mapview2d_server_test

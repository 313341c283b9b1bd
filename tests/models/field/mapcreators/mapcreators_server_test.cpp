// The creators on the demo's two-floor drawing loaded from the stand-in: a room drawn on its
// upper floor is one undo step beside the stored rooms, a cancelled one leaves them as loaded.

#include "kv_mapcreators_fixture.h"

#include "../../kv_test_demo.h"
#include "../calc/kv_polcalc_server_testutil.h"
#include "models/field/drawing/kv_polrooms.h"

#include <optional>

namespace kvmapcreatorstest {

class MapCreatorsStandIn : public TMapCreatorsT<kvpoltest::PolCalcServer> {
protected:
  MapCreatorsStandIn() : TMapCreatorsT<kvpoltest::PolCalcServer>(std::vector<const char*>{}) {}

  std::unique_ptr<TkvPolModel> MakeModel() override {
    Scalar("SET client_min_messages = warning");
    FDemo.emplace(FConn, QString::fromStdString(FOwner));
    if (!FDemo->Load({QStringLiteral("40_computing_files.sql"), QStringLiteral("89_field_calc.sql")})) return nullptr;
    auto model = std::make_unique<TkvPolModel>();
    model->SetConnection(FConnection.get());
    model->SetID(FDemo->Id(QStringLiteral("df000000-0000-4000-8000-000000000006")));
    model->ClearData();
    TkvQuery query(nullptr, FConnection.get());
    model->LoadData(&query);
    model->EndLoad(true);
    TkvPolLayerTable* floors = model->GetMap()->GetFloors();
    if (floors->GetCount() < 2) return nullptr;
    Ground = floors->GetFloor(0);
    Upper = floors->GetFloor(1);
    floors->SetCurrent(Upper);
    return model;
  }
  void BeforeBaseTearDown() override { FDemo.reset(); }

  std::optional<kvtest::TDemoData> FDemo;
};

TEST_F(MapCreatorsStandIn, RoomOnTheLoadedUpperFloorIsOneStepOrNone) {
  TkvPolRoomTable* rooms = Map()->GetRooms();
  const int loaded = rooms->GetCount();
  ASSERT_GT(loaded, 0);
  const double level = Upper->GetLevel();
  ASSERT_GT(level, 0) << "the demo's upper floor";

  AnswerDialog(false);
  StartOutline(new TkvPolRoomCreator());
  ClickAll({{1, 1}, {6, 1}, {6, 5}});
  Esc();
  EXPECT_EQ(Dialog.Shown, 1);
  EXPECT_EQ(rooms->GetCount(), loaded);
  EXPECT_FALSE(History()->CanUndo());

  Dialog = {};
  AnswerDialog(true);
  StartOutline(new TkvPolRoomCreator());
  ClickAll({{1, 1}, {6, 1}, {6, 5}});
  Esc();
  EXPECT_EQ(Dialog.Shown, 1);
  ASSERT_EQ(rooms->GetCount(), loaded + 1);
  auto* room = static_cast<TkvPolRoom*>(rooms->GetItem(loaded));
  EXPECT_NEAR(room->GetLevel(), level, 1e-9);
  EXPECT_DOUBLE_EQ(room->GetHeight(), Upper->Defaults.DefRoomHeight.Value());
  EXPECT_EQ(room->CurrentGraphic()->GetParent(), Map()->GetRoomsLayer());
  EXPECT_EQ(UndoCount(), 1);
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(rooms->GetCount(), loaded);
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(rooms->GetCount(), loaded + 1);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
}

}  // namespace kvmapcreatorstest

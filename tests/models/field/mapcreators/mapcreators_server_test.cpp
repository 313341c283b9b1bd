// The creators on the demo's two-floor drawing loaded from the stand-in: a room drawn on its
// upper floor is one undo step beside the stored rooms, a cancelled one leaves them as loaded.

#include "kv_mapcreators_fixture.h"

#include "../mapcommands/kv_mapcommands_demo.h"
#include "models/field/drawing/kv_polrooms.h"

namespace kvmapcreatorstest {

class MapCreatorsStandIn : public kvmapcmdtest::TMapOnDemo<TMapCreatorsT<kvpoltest::PolCalcServer>> {
protected:
  // Upper, the demo's upper floor, current.
  std::unique_ptr<TkvPolModel> MakeModel() override {
    auto model = TMapOnDemo::MakeModel();
    if (!model) return nullptr;
    TkvPolLayerTable* floors = model->GetMap()->GetFloors();
    if (floors->GetCount() < 2) return nullptr;
    Ground = floors->GetFloor(0);
    Upper = floors->GetFloor(1);
    floors->SetCurrent(Upper);
    return model;
  }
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
  Escape();
  EXPECT_EQ(Dialog.Shown, 1);
  EXPECT_EQ(rooms->GetCount(), loaded);
  EXPECT_FALSE(History()->CanUndo());

  Dialog = {};
  AnswerDialog(true);
  StartOutline(new TkvPolRoomCreator());
  ClickAll({{1, 1}, {6, 1}, {6, 5}});
  Escape();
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

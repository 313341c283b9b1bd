// The opening editor: its height range by orientation, the door panel's fields, the
// closing level's default, and the two room lists with the outside.

#include "kv_polobjedit_testutil.h"

#include "core/kv_errorlist.h"
#include "models/field/ui/kv_fr_polobjembrasure.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_radio.h"
#include "ui/kv_fr_temperature.h"

#include <QCheckBox>
#include <QRadioButton>

namespace polobjedit_embrasure_test {

using kvpolobjtest::Rect;

// The rooms have to be on the map before an opening is added or an editor opened, so each test
// calls TwoRooms() first.
class PolEmbrasureEdit : public kvpolobjtest::PolObjEdit {
 protected:
  void TwoRooms() {
    // A covers x 0 to 5 and B x 5 to 10, both y 0 to 5 at level 0, so they share the wall x = 5.
    A = AddRoom(QStringLiteral("Комната А"), 0, 0, 5, 5, 0);
    B = AddRoom(QStringLiteral("Комната Б"), 5, 0, 10, 5, 0);
  }
  // A door in the wall between the rooms, or in the outer wall of A.
  TkvPolEmbrasure* Between() {
    // The outline reaches 0.1 to either side of x = 5 and so overlaps both rooms. The height of 2
    // matters to the closing level test, which expects half of it.
    return AddObject<TkvPolEmbrasure>("PolEmbrasure", Rect(4.9, 2, 5.1, 3), QStringLiteral("Дверь 1"), 2);
  }
  TkvPolEmbrasure* Outer() {
    // The outline crosses y = 0 between x 1 and 2, so it touches A alone.
    return AddObject<TkvPolEmbrasure>("PolEmbrasure", Rect(1, -0.1, 2, 0.1), QStringLiteral("Дверь 2"), 2);
  }

  // Both stay null until TwoRooms() has run.
  TkvPolRoom* A = nullptr;
  TkvPolRoom* B = nullptr;
};

TEST_F(PolEmbrasureEdit, BetweenTwoRoomsTheSecondIsPreselectedAndTheSameRoomTwiceIsRefused) {
  TwoRooms();
  TkvPolEmbrasure* door = Between();
  auto frame = Open<TFr_kv_PolEmbrasureEdit>(door);
  EXPECT_EQ(Lines(frame->FromRoomCombo), (QStringList{QStringLiteral("Комната А"), QStringLiteral("Комната Б")}));
  // Only the second list offers the outside, and it comes first; the key steps below depend on
  // this order.
  EXPECT_EQ(Lines(frame->ToRoomCombo),
            (QStringList{QStringLiteral("На улицу"), QStringLiteral("Комната А"), QStringLiteral("Комната Б")}));
  EXPECT_EQ(frame->FromRoomCombo->GetText(), QStringLiteral("Комната А"));
  EXPECT_EQ(frame->ToRoomCombo->GetText(), QStringLiteral("Комната Б"));
  EXPECT_TRUE(frame->ToRoomCombo->ComboBox()->isEnabled());

  TkvErrorList errors;
  EXPECT_TRUE(frame->CheckErrors(&errors));
  // The list reads outside, A, B, so one step up from B selects A, which is already the first
  // room.
  frame->ToRoomCombo->ComboBox()->setFocus();
  QTest::keyClick(frame->ToRoomCombo->ComboBox(), Qt::Key_Up);
  ASSERT_EQ(frame->ToRoomCombo->GetText(), QStringLiteral("Комната А"));
  EXPECT_FALSE(frame->CheckErrors(&errors));
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.GetItem(0)->Text(), QStringLiteral("Помещение проёма и помещение куда ведёт проём совпадают."));
  EXPECT_EQ(errors.GetItem(0)->Level(), 4);
  EXPECT_EQ(errors.GetItem(0)->Control(), frame->ToRoomCombo);
  bool refused = false;
  // The handler has to be set before Save(true), which shows the error dialog and returns only
  // after it is closed.
  kvpoluitest::WhenModal<TKv_ErrorDialog>([&](TKv_ErrorDialog* dialog) {
    refused = true;
    dialog->done(TKv_ErrorDialog::mrCancel);
  });
  EXPECT_FALSE(frame->Save(true));
  EXPECT_TRUE(refused);
  EXPECT_NE(door->GetSecondRoom(), A);  // nothing written

  // One step down brings B back, and the same frame can then save without a dialog.
  QTest::keyClick(frame->ToRoomCombo->ComboBox(), Qt::Key_Down);
  ASSERT_TRUE(frame->Save(false));
  EXPECT_EQ(door->GetFirstRoom(), A);
  EXPECT_EQ(door->GetSecondRoom(), B);
}

TEST_F(PolEmbrasureEdit, AnOpeningOfOneRoomLeadsOnlyOutside) {
  TwoRooms();
  TkvPolEmbrasure* door = Outer();
  door->SetSecondRoom(B);  // a stale link the editor does not offer
  auto frame = Open<TFr_kv_PolEmbrasureEdit>(door);
  EXPECT_EQ(Lines(frame->FromRoomCombo), QStringList{QStringLiteral("Комната А")});
  EXPECT_EQ(Lines(frame->ToRoomCombo), QStringList{QStringLiteral("На улицу")});
  EXPECT_EQ(frame->ToRoomCombo->GetItemIndex(), 0);
  EXPECT_FALSE(frame->ToRoomCombo->ComboBox()->isEnabled());
  // The save writes the one line on offer, so the link to B becomes null and the opening counts as
  // outer.
  ASSERT_TRUE(frame->Save(false));
  EXPECT_EQ(door->GetFirstRoom(), A);
  EXPECT_EQ(door->GetSecondRoom(), nullptr);
  EXPECT_TRUE(door->IsOuter());
}

TEST_F(PolEmbrasureEdit, TheHeightRangeFollowsTheOrientation) {
  TwoRooms();
  auto frame = Open<TFr_kv_PolEmbrasureEdit>(Between());
  ASSERT_TRUE(frame->Orientation->GetFirstChecked());
  // 0.2 is too low while the first orientation is chosen, and the hint appears on typing alone,
  // without Enter or a save.
  Type(frame->VolumeHeight, QStringLiteral("0.2"));
  EXPECT_TRUE(frame->VolumeHeight->ErrorHintVisible());
  EXPECT_EQ(frame->VolumeHeight->ErrorHintTitle(), QStringLiteral("Ограничение значения"));

  // The second orientation has a lower limit: 0.001 passes and 0.0005 does not, so the bound lies
  // between them.
  frame->Orientation->Button2()->click();
  Type(frame->VolumeHeight, QStringLiteral("0.001"));
  EXPECT_FALSE(frame->VolumeHeight->ErrorHintVisible());
  TkvErrorList errors;
  EXPECT_TRUE(frame->VolumeHeight->Validate(&errors, false));
  Type(frame->VolumeHeight, QStringLiteral("0.0005"));
  EXPECT_FALSE(frame->VolumeHeight->Validate(&errors, false));
}

TEST_F(PolEmbrasureEdit, TheDoorPanelShowsTheFieldsOfTheKindAndTheClosingLevelDefaultsToHalfTheHeight) {
  TwoRooms();
  TkvPolEmbrasure* door = Between();
  auto frame = Open<TFr_kv_PolEmbrasureEdit>(door);
  // A new opening starts as always open, which keeps the whole door panel hidden until the box is
  // cleared.
  ASSERT_TRUE(frame->AlwaysOpen->GetChecked());
  EXPECT_FALSE(frame->DoorPanel->isVisible());

  frame->AlwaysOpen->CheckBox()->click();
  EXPECT_TRUE(frame->DoorPanel->isVisible());
  EXPECT_TRUE(frame->CloseTime->isVisible());
  EXPECT_FALSE(frame->OpeningTemperature->isVisible());
  EXPECT_FALSE(frame->DoorHorizontalLevel->isVisible());

  // The second kind swaps the closing time for an opening temperature; the save below stores this
  // choice as GetWindow().
  frame->EmbrasureType->Button2()->click();
  EXPECT_FALSE(frame->CloseTime->isVisible());
  EXPECT_TRUE(frame->OpeningTemperature->isVisible());
  EXPECT_DOUBLE_EQ(Number(frame->OpeningTemperature), 350);

  // The closing level appears with the second orientation and starts at half the height: 2 / 2 =
  // 1.
  frame->Orientation->Button2()->click();
  ASSERT_TRUE(frame->DoorHorizontalLevel->isVisible());
  EXPECT_DOUBLE_EQ(Number(frame->DoorHorizontalLevel), 1);
  EXPECT_TRUE(frame->DoorHorizontalLevel->Required());
  // While nobody has typed a level it follows the height: 3 / 2 = 1.5. Once 1.2 is typed, a height
  // of 1 no longer turns it into 0.5.
  Type(frame->VolumeHeight, QStringLiteral("3"));
  EXPECT_DOUBLE_EQ(Number(frame->DoorHorizontalLevel), 1.5);
  Type(frame->DoorHorizontalLevel, QStringLiteral("1.2"));
  Type(frame->VolumeHeight, QStringLiteral("1"));
  EXPECT_DOUBLE_EQ(Number(frame->DoorHorizontalLevel), 1.2);  // typed: kept, out of range now
  TkvErrorList errors;
  EXPECT_FALSE(frame->DoorHorizontalLevel->Validate(&errors, false));
  // A height of 2.5 puts the level of 1.2 back in range, which the save needs.
  Type(frame->VolumeHeight, QStringLiteral("2.5"));

  ASSERT_TRUE(frame->Save(false));
  EXPECT_FALSE(door->GetAlwaysOpen());
  EXPECT_TRUE(door->GetWindow());
  EXPECT_FALSE(door->GetVertical());
  EXPECT_DOUBLE_EQ(door->GetHeight(), 2.5);
  ASSERT_FALSE(door->GetOpeningTemperature().IsNull());
  // The door does not store the temperature in Celsius, so it is converted back before it is
  // compared with the 350 shown in the edit.
  EXPECT_DOUBLE_EQ(kvTemperature::ToCelsius(door->GetOpeningTemperature()).Value(), 350);
  EXPECT_DOUBLE_EQ(door->GetClosingLevel().Value(), 1.2);
}

}  // namespace polobjedit_embrasure_test

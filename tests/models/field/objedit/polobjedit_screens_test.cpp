// The opening and ventilation editors as the user sees them, against reference pictures.

#include "kv_polobjedit_testutil.h"

#include "models/field/ui/kv_fr_polobjembrasure.h"
#include "models/field/ui/kv_fr_polobjvent.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_checkbox.h"

#include <QCheckBox>

namespace polobjedit_screens_test {

using kvpolobjtest::Rect;

// Shows two editors with fixed data at a fixed size and compares each snapshot with a stored
// reference picture. The list of clipped texts is checked first and printed on failure, so a
// caption that does not fit is named in words as well as seen in the picture. The object data and
// the frame size shape the picture, so changing them calls for a new reference.
class PolObjScreens : public kvpolobjtest::PolObjEdit {};

TEST_F(PolObjScreens, TheOpeningEditorOfADoorBetweenTwoRooms) {
  TkvPolRoom* a = AddRoom(QStringLiteral("Коридор"), 0, 0, 5, 5, 0);
  AddRoom(QStringLiteral("Кабинет 12"), 5, 0, 10, 5, 0);
  // The door spans x 4.75 to 5.25, across the wall the two rooms share at x = 5.
  auto* door = AddObject<TkvPolEmbrasure>("PolEmbrasure", Rect(4.75, 2, 5.25, 3), QStringLiteral("Дверь 1"), 2.1);
  door->SetFirstRoom(a);
  door->SetAlwaysOpen(false);
  door->SetCloseTime(kvDouble(120));
  auto frame = Open<TFr_kv_PolEmbrasureEdit>(door);
  frame->resize(460, 560);
  EXPECT_TRUE(kvtest::ClippedTexts(frame.get()).isEmpty())
      << kvtest::ClippedTexts(frame.get()).join('\n').toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(frame.get()), QStringLiteral("field_objedit_embrasure")));
}

TEST_F(PolObjScreens, TheVentilationEditorOfAnExhaustStrip) {
  TkvPolRoom* room = AddRoom(QStringLiteral("Цех"), 0, 0, 10, 10, 0);
  // Two points make a strip 4 long at level 1. Its height is set separately below.
  auto* vent =
      AddObject<TkvPolVentilation>("PolVentVert", {TPoint3(2, 5, 1), TPoint3(6, 5, 1)}, QStringLiteral("Вентиляция 1"));
  vent->SetVerticalHeight(0.5);
  vent->SetConsumption(kvDouble(1.2));
  vent->SetRoom(room);
  auto frame = Open<TFr_kv_PolVentilationEdit>(vent);
  frame->resize(460, 400);
  EXPECT_TRUE(kvtest::ClippedTexts(frame.get()).isEmpty())
      << kvtest::ClippedTexts(frame.get()).join('\n').toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(frame.get()), QStringLiteral("field_objedit_ventilation")));
}

}  // namespace polobjedit_screens_test

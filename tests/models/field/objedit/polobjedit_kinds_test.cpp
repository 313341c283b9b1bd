// The detector, ventilation, obstacle and fire-plane editors: the fields each kind shows,
// the defaults that follow the kind, and what a save writes back.

#include "kv_polobjedit_testutil.h"

#include "graphics/engine/kv_points.h"
#include "models/field/ui/kv_fr_polobjedit.h"
#include "models/field/ui/kv_fr_polobjembrasure.h"
#include "models/field/ui/kv_fr_polobjfire.h"
#include "models/field/ui/kv_fr_polobjplot.h"
#include "models/field/ui/kv_fr_polobjpreview.h"
#include "models/field/ui/kv_fr_polobjroom.h"
#include "models/field/ui/kv_fr_polobjsensor.h"
#include "models/field/ui/kv_fr_polobjvent.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit2.h"
#include "ui/kv_fr_radio.h"

#include <QCheckBox>
#include <QRadioButton>

#include <functional>

namespace polobjedit_kinds_test {

using kvpolobjtest::Rect;

class PolKindEdit : public kvpolobjtest::PolObjEdit {};

TEST_F(PolKindEdit, ASmokeDetectorTakesItsOwnDefaultUnlessTheThresholdWasTyped) {
  auto* sensor = AddObject<TkvPolSensor>("PolSensor", {TPoint3(1, 1, 2)}, QStringLiteral("Извещатель"));
  // Starting from a heat detector makes the switch to smoke change the unit as well as the
  // default, from 70 °C to 0.2 dB/m.
  sensor->SetHeatSensor(true);
  {
    // The inner block destroys this editor before the next one opens, so the second starts from
    // what was saved.
    auto frame = Open<TFr_kv_PolSensorEdit>(sensor);
    EXPECT_EQ(frame->Threshold->GetTitle(), QStringLiteral("Порог срабатывания, °C:"));
    EXPECT_DOUBLE_EQ(Number(frame->Threshold), 70);
    // isHidden() reports the field's own state, whatever its parents show.
    EXPECT_TRUE(frame->Square->isHidden());
    frame->resize(560, 400);  // the two kinds side by side
    EXPECT_EQ(kvtest::ClippedTexts(frame.get()), QStringList());
    // The two boxes exclude each other: checking the second clears the first and replaces the
    // untouched threshold.
    frame->SensorType->CheckBox2()->click();
    EXPECT_FALSE(frame->SensorType->IsChecked1());
    EXPECT_EQ(frame->Threshold->GetTitle(), QStringLiteral("Порог срабатывания, дБ/м:"));
    EXPECT_DOUBLE_EQ(Number(frame->Threshold), 0.2);
    ASSERT_TRUE(frame->Save(false));
    EXPECT_FALSE(sensor->IsHeatSensor());
    EXPECT_DOUBLE_EQ(sensor->GetThreshold().Value(), 0.2);
  }
  auto frame = Open<TFr_kv_PolSensorEdit>(sensor);
  // The 0.2 loaded from the detector does not count as typed, so the switch back to heat may
  // replace it with 70.
  frame->SensorType->CheckBox1()->click();
  EXPECT_DOUBLE_EQ(Number(frame->Threshold), 70);
  // A typed 65 survives the switch to smoke, where an untouched field would have gone to 0.2.
  Type(frame->Threshold, QStringLiteral("65"));
  frame->SensorType->CheckBox2()->click();
  EXPECT_DOUBLE_EQ(Number(frame->Threshold), 65);
  frame->SensorType->CheckBox2()->click();  // the last box stays
  EXPECT_TRUE(frame->SensorType->IsChecked2());
}

TEST_F(PolKindEdit, TheDetectorKindsFitTheEditorAsTheDialogHostsIt) {
  auto* sensor = AddObject<TkvPolSensor>("PolSensor", {TPoint3(1, 1, 2)}, QStringLiteral("Извещатель"));
  Tkv_ObjectEditForm dialog;
  // The dialog is the frame's parent and deletes it, so the frame needs no owner here.
  auto* frame = new TFr_kv_PolSensorEdit(&dialog);
  frame->SetItem(sensor);
  dialog.SetFrame(frame);
  dialog.LayoutFrame();
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (QCheckBox* box : {frame->SensorType->CheckBox1(), frame->SensorType->CheckBox2()}) {
    // A box's own position is relative to its parent, so it is mapped to the dialog before its
    // right edge is compared with the dialog's width.
    const QRect shown(box->mapTo(&dialog, QPoint(0, 0)), box->size());
    // A box narrower than its size hint would cut off its label.
    EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
    EXPECT_LE(shown.right(), dialog.width()) << box->text().toStdString();
  }
}

// Tkv_ObjectEditForm sizes itself by the frame before the object is set.
TEST_F(PolKindEdit, EveryEditorComesToTheDialogAtAUsableSize) {
  // The table holds factories, not frames, because each frame needs the dialog of its own pass as
  // parent.
  const std::vector<std::pair<const char*, std::function<TFr_kv_ObjectEdit*(QWidget*)>>> frames = {
      {"volume", [](QWidget* p) { return new TFr_kv_PolVolumeEdit(p); }},
      {"wall", [](QWidget* p) { return new TFr_kv_PolWallEdit(p); }},
      {"opening", [](QWidget* p) { return new TFr_kv_PolEmbrasureEdit(p); }},
      {"section", [](QWidget* p) { return new TFr_kv_PolPlotEdit(p); }},
      {"detector", [](QWidget* p) { return new TFr_kv_PolSensorEdit(p); }},
      {"ventilation", [](QWidget* p) { return new TFr_kv_PolVentilationEdit(p); }},
      {"fire plane", [](QWidget* p) { return new TFr_kv_PolFirePlaneEdit(p); }},
  };
  for (const auto& [name, make] : frames) {
    Tkv_ObjectEditForm dialog;
    dialog.SetFrame(make(&dialog));
    dialog.LayoutFrame();
    // These are lower bounds, not exact sizes, so a layout may grow without breaking the test.
    EXPECT_GE(dialog.width(), 400) << name;
    EXPECT_GE(dialog.height(), 300) << name;
  }
}

TEST_F(PolKindEdit, NaturalVentilationHidesTheFlowWhichIsStillWritten) {
  TkvPolRoom* room = AddRoom(QStringLiteral("Цех"), 0, 0, 10, 10, 0);
  // The strip runs from x = 2 to x = 6, so it is 4 m long; the area below is computed from that.
  auto* vent =
      AddObject<TkvPolVentilation>("PolVentVert", {TPoint3(2, 5, 1), TPoint3(6, 5, 1)}, QStringLiteral("Вентиляция"));
  vent->SetVerticalHeight(0.5);
  vent->SetRoom(room);
  auto frame = Open<TFr_kv_PolVentilationEdit>(vent);
  EXPECT_EQ(Lines(frame->VentTypeEdit),
            (QStringList{QStringLiteral("Вытяжная"), QStringLiteral("Приточная"), QStringLiteral("Естественная")}));
  EXPECT_EQ(frame->OperatingFace->Button1()->text(), QStringLiteral("Левая"));
  EXPECT_EQ(frame->OperatingFace->Button2()->text(), QStringLiteral("Правая"));
  EXPECT_TRUE(frame->OperatingFace->GetFirstChecked());
  EXPECT_TRUE(frame->VentHeight->isVisible());
  EXPECT_EQ(frame->RoomEdit->GetSelectedRoom(), room);
  EXPECT_DOUBLE_EQ(frame->Preview()->GetHeight(), 0.5);

  // Qt sends activated() only when a user picks a line, so after selecting from code the test
  // emits it by hand to make the editor react.
  frame->VentTypeEdit->SelectObject(QVariant(1));
  Q_EMIT frame->VentTypeEdit->ComboBox()->activated(frame->VentTypeEdit->GetItemIndex());
  ASSERT_TRUE(frame->ConsumptionCoeff->isVisible());
  Type(frame->ConsumptionCoeff, QStringLiteral("2.5"));
  // Clearing this box is what the save stores as GetOldConsumptionUnit() being true.
  frame->ConsumptionCoeff->CheckBox()->click();
  EXPECT_FALSE(frame->ConsumptionCoeff->IsChecked2());
  Type(frame->VentHeight, QStringLiteral("2"));
  EXPECT_DOUBLE_EQ(Number(frame->Square), 8);  // 4 m of strip, 2 m high
  frame->OperatingFace->Button2()->click();

  // One step down from the supply line reaches natural ventilation, the last of the three.
  frame->VentTypeEdit->ComboBox()->setFocus();
  QTest::keyClick(frame->VentTypeEdit->ComboBox(), Qt::Key_Down);
  ASSERT_EQ(frame->VentTypeEdit->GetText(), QStringLiteral("Естественная"));
  EXPECT_FALSE(frame->ConsumptionCoeff->isVisible());

  ASSERT_TRUE(frame->Save(false));
  // The hidden flow field keeps its 2.5 and the save still writes it. The type is stored by its
  // id, 3, not by its index in the list, 2.
  EXPECT_EQ(vent->GetTypeID(), 3);
  EXPECT_DOUBLE_EQ(vent->GetConsumption().Value(), 2.5);
  EXPECT_TRUE(vent->GetOldConsumptionUnit());
  EXPECT_DOUBLE_EQ(vent->GetVerticalHeight(), 2);
  // For a vertical ventilation the second button stands for face 3; for a horizontal one it stands
  // for face 1.
  EXPECT_EQ(vent->GetOperatingFace(), 3);
  EXPECT_EQ(vent->GetRoom(), room);
}

TEST_F(PolKindEdit, AHorizontalVentilationWorksUpOrDown) {
  auto* vent = AddObject<TkvPolVentilation>("PolVentHoriz", Rect(1, 1, 2, 2, 3), QStringLiteral("Люк"));
  // Face 1 is the upper one and checks the second button; the first button writes 0.
  vent->SetOperatingFace(1);
  auto frame = Open<TFr_kv_PolVentilationEdit>(vent);
  EXPECT_EQ(frame->OperatingFace->Button1()->text(), QStringLiteral("Нижняя"));
  EXPECT_EQ(frame->OperatingFace->Button2()->text(), QStringLiteral("Верхняя"));
  EXPECT_TRUE(frame->OperatingFace->GetSecondChecked());
  EXPECT_FALSE(frame->VentHeight->isVisible());
  frame->OperatingFace->Button1()->click();
  ASSERT_TRUE(frame->Save(false));
  EXPECT_EQ(vent->GetOperatingFace(), 0);
}

TEST_F(PolKindEdit, OnlyAStandingObstacleHasAHeight) {
  auto* plate = AddObject<TkvPolWall>("PolWallHoriz", Rect(0, 0, 1, 1, 2), QStringLiteral("Плита"));
  auto* strip = AddObject<TkvPolWall>("PolWallVert", {TPoint3(0, 0, 0), TPoint3(3, 0, 0)}, QStringLiteral("Стена"));
  // The temporary editor lives until the end of this statement, long enough to read the
  // visibility.
  EXPECT_FALSE(Open<TFr_kv_PolWallEdit>(plate)->WallHeight->isVisible());
  auto frame = Open<TFr_kv_PolWallEdit>(strip);
  ASSERT_TRUE(frame->WallHeight->isVisible());
  TkvErrorList errors;
  // Zero is no valid height for a standing obstacle, so the edit refuses it before 2.5 is typed
  // and saved.
  Type(frame->WallHeight, QStringLiteral("0"));
  EXPECT_FALSE(frame->WallHeight->Validate(&errors, false));
  Type(frame->WallHeight, QStringLiteral("2.5"));
  ASSERT_TRUE(frame->Save(false));
  EXPECT_DOUBLE_EQ(strip->GetHeight(), 2.5);
}

class PolFirePlaneEdit : public kvpolobjtest::PolObjEdit {
 protected:
  // The plane is fetched from the map after creation, not taken from the call that creates it. The
  // result may be null, so callers assert it before use.
  TkvPolFirePlane* NewPlane(const std::vector<TPoint3>& outline) {
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolFirePlane");
    Map->CreateObject(desc);
    TkvPolFirePlane* plane = Map->GetFirePlane();
    if (plane) plane->SetOutline(outline, 1);
    return plane;
  }
};

TEST_F(PolFirePlaneEdit, AnotherRoomMovesThePlaneAndZAndTheSaveKeepsTheFlameHeight) {
  // The rooms overlap from x = 5 to 10 and the plane lies at x 6 to 8, inside both, so the picker
  // can offer both. Their levels differ by 0.5, which makes a change of room visible in Z.
  TkvPolRoom* hall = AddRoom(QStringLiteral("Зал"), 0, 0, 10, 10, 0);
  TkvPolRoom* stage = AddRoom(QStringLiteral("Сцена"), 5, 0, 15, 10, 0.5);
  TkvPolFirePlane* plane = NewPlane(Rect(6, 2, 8, 4, 1.5));
  ASSERT_NE(plane, nullptr);
  // Writing the field directly bypasses the change counter. SetRoom() then puts the plane at 0 +
  // 1.5 = 1.5.
  Model.Flame = 1.5;
  plane->SetRoom(hall, Model.Flame);
  ASSERT_DOUBLE_EQ(plane->GetLevel(), 1.5);
  // The counter restarts here so that only changes made through the editor are counted.
  Model.Changes = 0;

  auto frame = Open<TFr_kv_PolFirePlaneEdit>(plane);
  EXPECT_TRUE(frame->NameEdit->isHidden());
  EXPECT_EQ(Lines(frame->RoomEdit), (QStringList{QStringLiteral("Зал"), QStringLiteral("Сцена")}));
  EXPECT_EQ(frame->RoomEdit->GetSelectedRoom(), hall);
  EXPECT_DOUBLE_EQ(Number(frame->FirePlaneLevel), 1.5);

  // Picking the other room keeps the distance and moves the level: 0.5 + 1.5 = 2.
  PickNext(frame->RoomEdit);
  ASSERT_EQ(frame->RoomEdit->GetSelectedRoom(), stage);
  EXPECT_DOUBLE_EQ(Number(frame->Z), 2);
  EXPECT_DOUBLE_EQ(Number(frame->FirePlaneLevel), 1.5);
  EXPECT_FALSE(frame->Syncing);

  // a level typed from zero: the distance above the room follows, to the millimetre
  TypeEnter(frame->Z, QStringLiteral("2.12345"));
  // 2.12345 - 0.5 = 1.62345, shown as 1.623; typing a level does not change the chosen room.
  EXPECT_EQ(frame->FirePlaneLevel->GetText(), QStringLiteral("1.623"));
  EXPECT_EQ(frame->RoomEdit->GetSelectedRoom(), stage);
  // the distance typed: the level follows
  TypeEnter(frame->FirePlaneLevel, QStringLiteral("0.7"));
  // The room's level plus the typed distance: 0.5 + 0.7 = 1.2.
  EXPECT_DOUBLE_EQ(Number(frame->Z), 1.2);

  ASSERT_TRUE(frame->Save(false));
  EXPECT_EQ(plane->GetRoom(), stage);
  EXPECT_DOUBLE_EQ(plane->GetLevel(), 1.2);
  EXPECT_DOUBLE_EQ(Model.Flame.Value(), 0.7);
  // The model counts only a value that differs from the last one, so 1.5 to 0.7 is one change. A
  // second would mean that moving the plane had altered the flame height again.
  EXPECT_EQ(Model.Changes, 1);  // the plane's own move during the save is no user's move
  EXPECT_DOUBLE_EQ(plane->FirePoint.Z, 1.2);
}

// Opening the editor shows the plane where it is, even when the picker falls back on a room.
TEST_F(PolFirePlaneEdit, OpeningItMovesNothing) {
  AddRoom(QStringLiteral("Зал"), 0, 0, 10, 10, 0.5);
  TkvPolFirePlane* plane = NewPlane(Rect(6, 2, 8, 4, 3));
  ASSERT_NE(plane, nullptr);
  // With this flame height the room would put the plane at 0.5 + 1.5 = 2, so a level that stays at
  // 3 proves that nothing was recomputed.
  Model.Flame = 1.5;
  ASSERT_EQ(plane->GetRoom(), nullptr);
  ASSERT_DOUBLE_EQ(plane->GetLevel(), 3);

  auto frame = Open<TFr_kv_PolFirePlaneEdit>(plane);
  // The picker shows a room although the plane has none. That fallback must not act like a user's
  // pick, which would set Z to 2.
  EXPECT_NE(frame->RoomEdit->GetSelectedRoom(), nullptr);
  EXPECT_DOUBLE_EQ(Number(frame->Z), 3);
  EXPECT_DOUBLE_EQ(Number(frame->FirePlaneLevel), 1.5);
  EXPECT_DOUBLE_EQ(plane->GetLevel(), 3);
}

}  // namespace polobjedit_kinds_test

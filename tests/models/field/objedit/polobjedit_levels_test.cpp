// The editors' shared level edits, the outline copy that follows the typed level and the
// room picker that lists the rooms the copy lies in.

#include "kv_polobjedit_testutil.h"

#include "core/kv_classfactory.h"
#include "graphics/engine/kv_points.h"
#include "models/field/ui/kv_fr_polobjedit.h"
#include "models/field/ui/kv_fr_polobjembrasure.h"
#include "models/field/ui/kv_fr_polobjfire.h"
#include "models/field/ui/kv_fr_polobjplot.h"
#include "models/field/ui/kv_fr_polobjpreview.h"
#include "models/field/ui/kv_fr_polobjroom.h"
#include "models/field/ui/kv_fr_polobjsensor.h"
#include "models/field/ui/kv_fr_polobjvent.h"
#include "platform/sysutils.h"

namespace polobjedit_levels_test {

using kvpolobjtest::Rect;

// Drives the object editors on a drawing built by each test and checks that the two level edits,
// the preview outline, the room picker and the saved object stay in step. Typing into either level
// edit and leaving it updates the other edit, moves the outline copy and refills the picker from
// the copy's new place. The object itself keeps its old level until Save. The relative level
// counts from the map's current floor, so a test that wants an offset sets that floor before
// opening the editor. The closing tests cover the copy's bounds and the lookup of an editor by the
// object's class.
class PolObjLevels : public kvpolobjtest::PolObjEdit {
 protected:
  // Three rooms over one plan: one on the ground floor, two on the floor at 6.
  void ThreeStoreys() {
    // The rooms share one 10 by 10 plan, so only the level can tell them apart. Lower fills 6 to
    // 8.5 and Upper starts where it ends, which puts the plot at 6.5 in Lower.
    Ground = AddRoom(QStringLiteral("Холл"), 0, 0, 10, 10, 0);
    Lower = AddRoom(QStringLiteral("Склад"), 0, 0, 10, 10, 6, 2.5);
    Upper = AddRoom(QStringLiteral("Антресоль"), 0, 0, 10, 10, 8.5);
    Plot = AddObject<TkvPolPlot>("PolPlot", Rect(2, 2, 4, 4, 6.5), QStringLiteral("Участок"));
  }
  // Reads the first point only, which is enough for the flat outlines used here. The preview must
  // already hold a point.
  static double PreviewZ(TFr_kv_PolObjectEdit* frame) { return frame->Preview()->GetPoints()->GetItem(0)->GetZ(); }

  // These stay null until ThreeStoreys runs. Tests that lay out their own rooms do not use them.
  TkvPolRoom* Ground = nullptr;
  TkvPolRoom* Lower = nullptr;
  TkvPolRoom* Upper = nullptr;
  TkvPolPlot* Plot = nullptr;
};

TEST_F(PolObjLevels, WithoutACurrentFloorTheRelativeLevelIsTheAbsoluteOne) {
  ThreeStoreys();
  // With no current floor there is nothing to subtract, so both edits must show 6.5 and the
  // caption names no floor.
  ASSERT_EQ(Map->GetCurrentFloor(), nullptr);
  auto frame = Open<TFr_kv_PolPlotEdit>(Plot);
  EXPECT_EQ(frame->ZOverLayer->GetTitle(), QStringLiteral("Уровень относительно текущего этажа, м:"));
  EXPECT_DOUBLE_EQ(Number(frame->Z), 6.5);
  EXPECT_DOUBLE_EQ(Number(frame->ZOverLayer), 6.5);
  EXPECT_TRUE(frame->Z->Required());
  EXPECT_TRUE(frame->ZOverLayer->Required());
  EXPECT_TRUE(frame->Square->GetReadOnly());
  // The plot runs from 2 to 4 on both axes, so its area is 2 * 2 = 4.
  EXPECT_DOUBLE_EQ(Number(frame->Square), 4);
}

TEST_F(PolObjLevels, ALevelTypedOverTheFloorMovesZAndTheRoomCandidates) {
  ThreeStoreys();
  TkvPolLayer* floor = AddFloor(6, QStringLiteral("Второй этаж"));
  Map->GetFloors()->SetCurrent(floor);
  ASSERT_EQ(Map->GetCurrentFloor(), floor);
  auto frame = Open<TFr_kv_PolPlotEdit>(Plot);
  EXPECT_EQ(frame->ZOverLayer->GetTitle(),
            QStringLiteral("Уровень относительно текущего этажа, м:\r\n(Второй этаж  [Z=6])"));
  // The plot at 6.5 less the floor at 6 gives 0.5.
  EXPECT_DOUBLE_EQ(Number(frame->ZOverLayer), 0.5);
  EXPECT_EQ(Lines(frame->RoomEdit), QStringList{QStringLiteral("Склад")});

  // 3 above the floor at 6 is 9, which is past Lower's top at 8.5, so the picker has to swap Lower
  // for Upper.
  TypeEnter(frame->ZOverLayer, QStringLiteral("3"));
  EXPECT_DOUBLE_EQ(Number(frame->Z), 9);
  EXPECT_DOUBLE_EQ(PreviewZ(frame.get()), 9);
  EXPECT_EQ(Lines(frame->RoomEdit), QStringList{QStringLiteral("Антресоль")});
  EXPECT_EQ(frame->RoomEdit->GetSelectedRoom(), Upper);

  // typed from zero and left with the Tab key: the relative level follows
  Type(frame->Z, QStringLiteral("7"));
  // Leaving the edit commits the text just as Enter does: 7 - 6 = 1, and 7 is back inside Lower.
  QTest::keyClick(frame->Z->Edit(), Qt::Key_Tab);
  EXPECT_DOUBLE_EQ(Number(frame->ZOverLayer), 1);
  EXPECT_EQ(frame->RoomEdit->GetSelectedRoom(), Lower);

  ASSERT_TRUE(frame->Save(false));
  EXPECT_DOUBLE_EQ(Plot->GetLevel(), 7);
  EXPECT_EQ(Plot->GetRoom(), Lower);
  // A point other than the first is checked, so a save that moved only part of the outline would
  // fail here.
  EXPECT_DOUBLE_EQ(Plot->GetGraphic()->GetPoints()->GetItem(2)->GetZ(), 7);
}

TEST_F(PolObjLevels, AnEmptyOrWrongLevelPutsTheObjectsLevelBack) {
  ThreeStoreys();
  // A floor at 6 makes the two edits show different numbers, 6.5 and 0.5, so restoring one with
  // the other's value would be noticed.
  Map->GetFloors()->SetCurrent(AddFloor(6, QStringLiteral("Второй этаж")));
  auto frame = Open<TFr_kv_PolPlotEdit>(Plot);
  // Neither an empty text nor a lone minus is a number. Each is tried in both edits, and both
  // edits are read again after each try.
  for (const char* typed : {"", "-"}) {
    TypeEnter(frame->Z, QString::fromLatin1(typed));
    EXPECT_DOUBLE_EQ(Number(frame->Z), 6.5) << typed;
    EXPECT_DOUBLE_EQ(Number(frame->ZOverLayer), 0.5) << typed;
    TypeEnter(frame->ZOverLayer, QString::fromLatin1(typed));
    EXPECT_DOUBLE_EQ(Number(frame->ZOverLayer), 0.5) << typed;
    EXPECT_DOUBLE_EQ(Number(frame->Z), 6.5) << typed;
  }
}

// The edit keeps the focus while the frame goes from its window: leaving the edit then must
// not reach the frame.
TEST_F(PolObjLevels, AFrameClosedWhileALevelIsBeingTypedGoesQuietly) {
  ThreeStoreys();
  QWidget window;
  window.resize(460, 640);
  // The frame is a child of a window that outlives it. Deleting it by hand also takes it off the
  // window's list of children, so the window does not delete it a second time.
  auto* frame = new TFr_kv_PolPlotEdit(&window);
  frame->SetItem(Plot);
  frame->resize(460, 640);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  Type(frame->Z, QStringLiteral("7"));
  // Without the focus in the edit, the deletion below would not make the edit lose it and the test
  // would prove nothing.
  ASSERT_TRUE(frame->Z->Edit()->hasFocus());
  delete frame;
  // The typed 7 was never committed or saved, so the plot keeps 6.5.
  EXPECT_DOUBLE_EQ(Plot->GetLevel(), 6.5);
}

TEST_F(PolObjLevels, AReadOnlySectionEditorListsOnlyItsOwnRoom) {
  ThreeStoreys();
  Plot->SetRoom(Lower);
  // The second argument opens the editor read-only. The picker then shows the plot's room without
  // offering a choice.
  auto frame = Open<TFr_kv_PolPlotEdit>(Plot, true);
  EXPECT_EQ(Lines(frame->RoomEdit), QStringList{QStringLiteral("Склад")});
  EXPECT_EQ(frame->RoomEdit->GetSelectedRoom(), Lower);
  EXPECT_FALSE(frame->RoomEdit->ComboBox()->isEnabled());
  EXPECT_FALSE(frame->RoomEdit->IsDropDownList());
}

// Rooms beside each other at one level: the section lies in both.
TEST_F(PolObjLevels, ThePickerIsOpenOnlyForAChoiceAndTellsOnlyChanges) {
  TkvPolRoom* left = AddRoom(QStringLiteral("Левое"), 0, 0, 10, 10, 0);
  TkvPolRoom* right = AddRoom(QStringLiteral("Правое"), 5, 0, 15, 10, 0);
  // The rooms overlap for x from 5 to 10, and the plot at x 6 to 8 lies wholly inside that strip.
  auto* plot = AddObject<TkvPolPlot>("PolPlot", Rect(6, 2, 8, 4, 1), QStringLiteral("Участок"));
  // The second room of the list is chosen, so a picker that merely fell back to its first line
  // would fail.
  plot->SetRoom(right);
  auto frame = Open<TFr_kv_PolPlotEdit>(plot);
  TFr_kv_PolObjectRoomEdit* picker = frame->RoomEdit;
  EXPECT_EQ(Lines(picker), (QStringList{QStringLiteral("Левое"), QStringLiteral("Правое")}));
  EXPECT_EQ(picker->GetSelectedRoom(), right);
  EXPECT_TRUE(picker->ComboBox()->isEnabled());
  EXPECT_TRUE(picker->IsDropDownList());
  int changes = 0;
  picker->OnChange = [&](QObject*) { ++changes; };
  // Refilling replaces the lines but must keep the chosen room and report nothing, because the
  // choice has not changed.
  picker->FillRooms();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(picker->GetSelectedRoom(), right);
  // the shown room picked again from the open list
  Q_EMIT picker->ComboBox()->activated(picker->ComboBox()->currentIndex());
  EXPECT_EQ(changes, 0);
  picker->ComboBox()->setFocus();
  // Up goes from the second line to the first, from right to left, which is the one real change
  // and the one report.
  QTest::keyClick(picker->ComboBox(), Qt::Key_Up);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(picker->GetSelectedRoom(), left);

  frame->SetReadOnly(true);
  EXPECT_FALSE(picker->ComboBox()->isEnabled());
  EXPECT_FALSE(picker->IsDropDownList());

  // This picker gets an outline but no room table, so filling it must throw with this message
  // instead of leaving an empty list.
  TFr_kv_PolObjectRoomEdit loose;
  loose.Preview = frame->Preview();
  try {
    loose.FillRooms();
    FAIL() << "no room table";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Редактор не связан с таблицей помещений."));
  }
}

TEST_F(PolObjLevels, TheCopyStandsForAPrismOfItsHeight) {
  auto* plot = AddObject<TkvPolPlot>("PolPlot", Rect(0, 0, 2, 3, 1), QStringLiteral("Участок"));
  // The copy is made without an owner, so the test releases it itself at the end.
  auto* copy = KvNewGraphic<TkvPolGraphicCopy>(nullptr);
  copy->CopyFrom(plot);
  EXPECT_EQ(copy->HasOption(goClosed), plot->GetGraphic()->HasOption(goClosed));
  ASSERT_EQ(copy->GetPoints()->GetCount(), plot->GetGraphic()->GetPoints()->GetCount());
  copy->SetHeight(2.5);
  copy->SetLevel(4);
  // The prism stands on the level and rises by the height: 4 + 2.5 = 6.5. The plan is untouched,
  // so Y still ends at 3.
  const TkvBounds& bounds = copy->GetBounds();
  EXPECT_DOUBLE_EQ(bounds.Min.Z, 4);
  EXPECT_DOUBLE_EQ(bounds.Max.Z, 6.5);
  EXPECT_DOUBLE_EQ(bounds.Max.Y, 3);
  EXPECT_DOUBLE_EQ(plot->GetLevel(), 1);  // the object stays
  TkvGraphicObject::Free(copy);
}

TEST_F(PolObjLevels, EachObjectClassFindsItsEditorAndOtherClassesAreRefused) {
  T_kv_ClassFactory factory;
  RegisterKvPolObjectEditors(factory);
  // Several object classes may share one editor, as the first two rows do.
  const struct {
    const char* Key;
    const QMetaObject* Editor;
  } cases[] = {
      {"PolRoom", &TFr_kv_PolVolumeEdit::staticMetaObject},
      {"PolRemVolume", &TFr_kv_PolVolumeEdit::staticMetaObject},
      {"PolEmbrasure", &TFr_kv_PolEmbrasureEdit::staticMetaObject},
      {"PolPlot", &TFr_kv_PolPlotEdit::staticMetaObject},
      {"PolSensor", &TFr_kv_PolSensorEdit::staticMetaObject},
      {"PolVentVert", &TFr_kv_PolVentilationEdit::staticMetaObject},
      {"PolWallHoriz", &TFr_kv_PolWallEdit::staticMetaObject},
  };
  for (const auto& c : cases) {
    TkvPolDBGItem* row = Add(c.Key, Rect(0, 0, 1, 1));
    ASSERT_NE(row, nullptr) << c.Key;
    // Every row is passed as the same base type, so the different editors found must come from the
    // object's actual class.
    EXPECT_EQ(factory.FindByName(ClassNameOf(static_cast<TkvDBItem*>(row))), c.Editor) << c.Key;
    // as the object form makes its frame
    std::unique_ptr<QObject> frame(c.Editor->newInstance(Q_ARG(QWidget*, nullptr)));
    // newInstance gives null when the class has no invokable constructor that takes a parent
    // widget.
    EXPECT_NE(frame, nullptr) << c.Key;
  }
  EXPECT_EQ(factory.FindByName(QStringLiteral("TkvPolFirePlane")), &TFr_kv_PolFirePlaneEdit::staticMetaObject);

  TkvPolRoom* room = AddRoom(QStringLiteral("Холл"), 0, 0, 1, 1, 0);
  TFr_kv_PolSensorEdit frame;
  frame.SetItem(room);  // a room is a drawing object: any editor of the family takes it
  EXPECT_EQ(frame.PolObject(), room);
  TkvPolLayer* floor = AddFloor(3, QStringLiteral("Этаж"));
  // A floor is not a drawing object, so the editor must refuse it with an exception.
  EXPECT_THROW(frame.SetItem(floor), Exception);
}

}  // namespace polobjedit_levels_test

// The plan editor as a user works it with mouse and keys: a drawing command's hint leaves
// the plan where it was on the screen, and what was drawn, moved and deleted, a floor
// deleted from the chooser and what the fire plane's dialog changed included, goes back
// with Ctrl+Z and comes again with Ctrl+Y or Ctrl+Shift+Z.

#include "kv_mapview2d_fixture.h"

#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/ui/kv_fr_polobjfire.h"
#include "models/field/ui/kv_fr_polobjroom.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_textedit.h"

#include <QDir>

namespace mapview2d_undo_test {

using kvmapview2dtest::MapView2D;

class MapView2DUndo : public MapView2D {
protected:
  // Where a point of the drawing is on the frame, in the frame's pixels.
  QPoint OnFrame(double x, double y) const { return Window()->mapTo(Frame.get(), At(x, y)); }
  void Shot(const QString& name) {
    const QImage picture = kvtest::Snapshot(Frame.get());
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(kvtest::ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
  TkvPolDBGItem* Room() const {
    return Map()->GetRooms()->GetCount() == 1 ? static_cast<TkvPolDBGItem*>(Map()->GetRooms()->GetItem(0)) : nullptr;
  }
  double RoomLeft() const {
    TPoint3 min, max;
    TkvPolDBGItem* room = Room();
    if (!room || !room->GetGraphic() || !room->GetGraphic()->GetExtent(min, max, true)) return -1000;
    return min.X;
  }
  // inside the room, away from its label
  void SelectRoomAt(double x, double y) {
    Selection()->Clear();
    ClickAt(x, y);
    ASSERT_EQ(Selection()->GetCount(), 1);
  }
};

TEST_F(MapView2DUndo, TheRoomDrawnStaysUnderTheCursorWhenTheNextCommandShowsItsHint) {
  AddRow("PolRoom", Square(2, 2, 3, 3));
  QApplication::processEvents();
  const QPoint corner = OnFrame(5, 5), far = OnFrame(-10, -10);
  const double scale = Scene()->GetPixelsPerUnitX();
  Shot(QStringLiteral("mapview2d_before_command"));
  RunFromToolBar(Frame->ActAddRoom);
  ASSERT_TRUE(Frame->CommandRunning());
  QApplication::processEvents();
  ASSERT_TRUE(Frame->HintPanel->isVisible());
  Shot(QStringLiteral("mapview2d_command_hint"));
  EXPECT_EQ(OnFrame(5, 5), corner);
  EXPECT_EQ(OnFrame(-10, -10), far);
  EXPECT_NEAR(Scene()->GetPixelsPerUnitX(), scale, scale * 1e-6);
  // the corner the user aims at from the earlier picture is the corner the command gets
  const QPoint aimed = Window()->mapFrom(Frame.get(), corner);
  const TPoint3 hit = Scene()->ScreenToScenePoint(aimed.x(), aimed.y());
  EXPECT_NEAR(hit.X, 5, Scene()->PixelsToScene(1.5));
  EXPECT_NEAR(hit.Y, 5, Scene()->PixelsToScene(1.5));
  Key(Qt::Key_Escape);
  ASSERT_FALSE(Frame->CommandRunning());
  QApplication::processEvents();
  EXPECT_EQ(OnFrame(5, 5), corner);
  EXPECT_NEAR(Scene()->GetPixelsPerUnitX(), scale, scale * 1e-6);
}

TEST_F(MapView2DUndo, DrawMoveDeleteAndAFloorDeletedAreUndoneAndRedoneByKeys) {
  // drawn
  RunFromToolBar(Frame->ActAddRoomRect);
  ClickAt(2, 2);
  AnswerDialog(true);
  ClickAt(6, 5);
  ASSERT_NE(Room(), nullptr);
  const double drawnLeft = RoomLeft();
  const double pixel = Scene()->PixelsToScene(1.5);
  EXPECT_NEAR(drawnLeft, 2, pixel);
  // moved two metres to the right
  SelectRoomAt(2.5, 2.5);
  RunFromToolBar(Frame->ActMoveObjects);
  ClickAt(2, 2);
  ClickAt(4, 2);
  ASSERT_FALSE(Frame->CommandRunning());
  const double movedLeft = RoomLeft();
  EXPECT_NEAR(movedLeft, drawnLeft + 2, pixel);
  // deleted
  SelectRoomAt(4.5, 2.5);
  Key(Qt::Key_Delete);
  ASSERT_EQ(Room(), nullptr);
  // the current floor deleted from the chooser, confirmed
  ASSERT_EQ(Map()->GetFloors()->GetCount(), 2);
  ASSERT_TRUE(Frame->Layers->BtnDeleteLayer->isEnabled());
  QTest::mouseClick(Frame->Layers->BtnDeleteLayer, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(Map()->GetFloors()->GetCount(), 1);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();

  struct TState {
    const char* name;
    int floors;
    bool room;
    double left;
  };
  const TState drawn{"drawn", 2, true, drawnLeft}, moved{"moved", 2, true, movedLeft},
      deleted{"deleted", 2, false, 0}, floorGone{"floor deleted", 1, false, 0}, empty{"nothing yet", 2, false, 0};
  const auto expect = [this](const TState& state) {
    SCOPED_TRACE(state.name);
    EXPECT_EQ(Map()->GetFloors()->GetCount(), state.floors);
    ASSERT_EQ(Room() != nullptr, state.room);
    if (state.room) EXPECT_NEAR(RoomLeft(), state.left, 1e-9);
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  for (const TState* state : {&deleted, &moved, &drawn, &empty}) {
    Key(Qt::Key_Z, ctrl);
    expect(*state);
  }
  EXPECT_TRUE(Map()->GetFloors()->GetCount() == 2 && Upper->Collection() == Map()->GetFloors()->ItemCollection())
      << "the deleted floor itself is back";
  const std::pair<Qt::KeyboardModifiers, const TState*> redo[] = {
      {ctrl, &drawn}, {ctrlShift, &moved}, {ctrl, &deleted}, {ctrlShift, &floorGone}};
  for (const auto& [modifiers, state] : redo) {
    if (modifiers == ctrl)
      Key(Qt::Key_Y, ctrl);
    else
      Key(Qt::Key_Z, ctrlShift);
    expect(*state);
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A floor added from the chooser and confirmed is one step; cancelled, it leaves none.
TEST_F(MapView2DUndo, AFloorAddedIsOneStepAndACancelledOneNone) {
  const int steps = UndoCount();
  AnswerDialog(false);
  QTest::mouseClick(Frame->Layers->BtnAddLayer, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(Map()->GetFloors()->GetCount(), 2);
  EXPECT_EQ(UndoCount(), steps);
  AnswerDialog(true);
  QTest::mouseClick(Frame->Layers->BtnAddLayer, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(Map()->GetFloors()->GetCount(), 3);
  EXPECT_EQ(UndoCount(), steps + 1);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Map()->GetFloors()->GetCount(), 2);
}

// The fire plane's own dialog, opened by a double click on the plane: the level typed there
// moves the plane, its fire point and the calculation's flame height, and all of it goes back
// with one Ctrl+Z and comes again with one Ctrl+Y.
TEST_F(MapView2DUndo, WhatTheFirePlaneDialogChangedIsOneStepByKeys) {
  auto* room = AddRow("PolRoom", Square(2, 2, 6, 3));
  auto* plane = static_cast<TkvPolFirePlane*>(AddRow("PolFirePlane", Square(3, 3, 2, 3)));
  ASSERT_TRUE(room && plane);
  static_cast<TkvPolVolume*>(room)->SetHeight(3);
  // linked, the plane goes to the flame height above its room's floor
  Model->SetFlameHeight(0);
  plane->FirePoint = TPoint3(4, 4, 3);
  plane->GetRoomLink()->SetTarget(room);
  QApplication::processEvents();
  ASSERT_NEAR(plane->GetLevel(), 3, 1e-9);

  struct TState {
    const char* name;
    double level, flame;
  };
  const auto expect = [&](const TState& state) {
    SCOPED_TRACE(state.name);
    ASSERT_EQ(Map()->GetFirePlane(), plane);
    for (const TPoint3& p : plane->GetPoints()->GetValues()) EXPECT_NEAR(p.Z, state.level, 1e-9);
    EXPECT_NEAR(plane->FirePoint.Z, state.level, 1e-9);
    EXPECT_NEAR(plane->FirePoint.X, 4, 1e-9);
    EXPECT_NEAR(Model->GetFlameHeight().Value(), state.flame, 1e-9);
    EXPECT_EQ(plane->GetRoom(), room);
  };
  const TState before{"before the dialog", 3, 0}, after{"as the dialog left it", 4.5, 1.5};

  const int steps = UndoCount();
  auto* timer = new QTimer(Frame.get());
  QObject::connect(timer, &QTimer::timeout, [this, timer, room] {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
    if (!form) return;
    timer->stop();
    ++DialogsShown;
    auto* frame = form->findChild<TFr_kv_PolFirePlaneEdit*>();
    EXPECT_NE(frame, nullptr);
    if (frame) {
      EXPECT_EQ(frame->RoomEdit->GetSelectedRoom(), room);
      frame->FirePlaneLevel->SetText(QStringLiteral("1.5"));
      QTest::mouseClick(form->Buttons->BtnYes, Qt::LeftButton);
    }
    if (form->isVisible()) form->done(2);
  });
  timer->start(10);
  FocusScene();
  MoveTo(3.5, 3.5);
  QTest::mouseDClick(Window(), Qt::LeftButton, {}, At(3.5, 3.5));
  QApplication::processEvents();
  ASSERT_EQ(DialogsShown, 1);
  expect(after);
  EXPECT_EQ(UndoCount(), steps + 1) << "one step for the dialog";

  Key(Qt::Key_Z, Qt::ControlModifier);
  expect(before);
  Key(Qt::Key_Y, Qt::ControlModifier);
  expect(after);
  Key(Qt::Key_Z, Qt::ControlModifier);
  expect(before);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace mapview2d_undo_test

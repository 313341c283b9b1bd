// The fire-plane command: the outline (free-form or a rectangle), the fire point picked
// inside it, the dialog confirmed or cancelled, and what an existing plane keeps.

#include "kv_mapfire_fixture.h"

#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/ui/kv_fr_polobjfire.h"
#include "models/field/ui/kv_polfireplanecommand.h"
#include "ui/kv_fr_textedit.h"

namespace kvmapfiretest {
namespace {

// Counts the beeps instead of sounding them, which lets a test see that a fire point was refused.
// The counter belongs to the fixture and is held by reference, so it can still be read after the
// command has ended, and it adds up over the commands one test starts.
class TCountingFirePlane : public TkvPolAddFirePlaneCommand {
public:
  explicit TCountingFirePlane(int& beeps) : FBeeps(beeps) {}
  void Beep() override { ++FBeeps; }

private:
  int& FBeeps;
};

class MapFirePlane : public MapFire {
protected:
  // The mode is set before Start, so the command never runs in the wrong one. The returned pointer
  // is good only while the command runs; tests compare it with Running() to see that the same
  // command is still active.
  TCountingFirePlane* StartPlane(bool rect = false) {
    auto* command = new TCountingFirePlane(Beeps);
    command->SetRectMode(rect);
    return Start(command);
  }
  // Null both when no drawing command runs and when the running one is of another type.
  TCountingFirePlane* Running() const { return dynamic_cast<TCountingFirePlane*>(View->GetGraphicCommand()); }
  TkvPolFirePlane* Plane() const { return Map()->GetFirePlane(); }
  // An existing plane, as a loaded drawing has it.
  TkvPolFirePlane* MakePlane() {
    // The old outline has four corners and the triangle drawn by the tests has three, so the point
    // count alone tells which of the two a plane holds. The fire point is the middle of the
    // square.
    kvtest::TPolBuilding(Map()).Add("PolFirePlane", kvtest::TPolBuilding::Rect(-8, -8, -6, -6, 0.5));
    Plane()->FirePoint = TPoint3(-7, -7, 0.5);
    return Plane();
  }
  // Leaves the command running: Esc closes the outline and starts the picking of the fire point.
  // The point (4, 1) used by the tests is inside, since at x = 4 the triangle reaches from y = 0
  // to about 2.67.
  void DrawTriangle() {
    ClickAt(0, 0);
    ClickAt(6, 0);
    ClickAt(6, 4);
    Key(Qt::Key_Escape);
  }

  int Beeps = 0;
};

TEST_F(MapFirePlane, FreeFormOutlineWithFirePointInsideMakesThePlaneAtHalfAMetre) {
  // The shown kinds are emptied first, so that finding kind 64 at the end proves the command
  // switched it on.
  Settings()->ObjectKinds().SetValue(0);
  const int steps = UndoCount();
  TCountingFirePlane* command = StartPlane();
  EXPECT_EQ(command->GetPrompt(), QStringLiteral("Укажите первую точку"));
  DrawTriangle();
  ASSERT_EQ(Running(), command);
  EXPECT_TRUE(command->GetPickingFirePoint());
  EXPECT_EQ(command->GetPrompt(), QStringLiteral("Укажите точку пожара"));
  EXPECT_EQ(command->GetPoints()->GetCount(), 3) << "the rubber point goes when picking starts";
  MoveTo(4, 1);
  // While picking, the point lies on the floor itself at z = 0; the height of 0.5 appears only in
  // the finished plane.
  ExpectPoint(command->GetFirePoint(), 4, 1, 0);

  // No dialog answer is prepared yet, because a refused point must not open the dialog. The
  // command goes on picking and the next click may try again.
  ClickAt(10, 10);
  EXPECT_EQ(Beeps, 1) << "a fire point outside the outline";
  EXPECT_EQ(Running(), command);
  EXPECT_EQ(Plane(), nullptr);

  // The answer has to be prepared before the click, since the dialog opens while that click is
  // being handled.
  AnswerDialog(true);
  ClickAt(4, 1);
  EXPECT_FALSE(CommandRuns());
  EXPECT_EQ(DialogCaptions, QStringList{QStringLiteral("Добавление плоскости пожара")});
  ASSERT_NE(Plane(), nullptr);
  const std::vector<TPoint3> outline = Outline(Plane()->GetGraphic());
  ASSERT_EQ(outline.size(), 3u);
  // This test sets no flame height, so the plane is expected at the ground floor's level 0 plus
  // 0.5.
  ExpectPoint(outline[0], 0, 0, 0.5);
  ExpectPoint(outline[1], 6, 0, 0.5);
  ExpectPoint(outline[2], 6, 4, 0.5);
  ExpectPoint(Plane()->FirePoint, 4, 1, 0.5);
  EXPECT_EQ(Plane()->GetGraphic()->GetParent(), Map()->GetFirePlaneLayer());
  EXPECT_TRUE(Settings()->ObjectKinds().Contains(64));
  // Outline, fire point and dialog together make a single step.
  EXPECT_EQ(UndoCount(), steps + 1);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// Esc while drawing: with fewer than three points (the rubber point counted) the command
// ends, otherwise picking starts.
TEST_F(MapFirePlane, EscStartsPickingOnlyFromThreePointsWithTheRubberPoint) {
  // The rubber point adds one to the clicks: one click gives two points and Esc ends the command,
  // two clicks give three and Esc starts picking.
  const struct {
    int Clicks;
    bool Picking;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Clicks);
    TCountingFirePlane* command = StartPlane();
    const double xs[] = {0, 4, 4};
    const double ys[] = {0, 0, 3};
    for (int i = 0; i < c.Clicks; ++i) ClickAt(xs[i], ys[i]);
    Key(Qt::Key_Escape);
    if (!c.Picking) {
      EXPECT_FALSE(CommandRuns());
      continue;
    }
    ASSERT_EQ(Running(), command);
    EXPECT_TRUE(command->GetPickingFirePoint());
    // The rubber point is gone by now, so the count equals the clicks again.
    EXPECT_EQ(command->GetPoints()->GetCount(), c.Clicks);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(CommandRuns()) << "Esc while picking ends the command";
  }
  EXPECT_EQ(Plane(), nullptr);
  EXPECT_TRUE(DialogCaptions.isEmpty());
}

TEST_F(MapFirePlane, TwoPointOutlineTakesNoFirePointAndEndsWithoutAPlane) {
  TCountingFirePlane* command = StartPlane();
  ClickAt(0, 0);
  ClickAt(4, 0);
  Key(Qt::Key_Escape);
  ASSERT_EQ(Running(), command);
  ASSERT_TRUE(command->GetPickingFirePoint());
  // A two-point outline has no inside. The points tried are the middle of the segment, one on each
  // side of it and one of its ends, and each has to be refused with a beep.
  for (const TPoint2& p : {TPoint2(2, 0), TPoint2(2, 1), TPoint2(2, -1), TPoint2(0, 0)}) ClickAt(p.X, p.Y);
  EXPECT_EQ(Beeps, 4);
  EXPECT_EQ(Running(), command);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(CommandRuns());
  EXPECT_EQ(Plane(), nullptr);
  EXPECT_TRUE(DialogCaptions.isEmpty());
}

TEST_F(MapFirePlane, RectangleOnTheUpperFloorRaisedByTheFlameHeight) {
  Map()->GetFloors()->SetCurrent(Upper);
  // Together with the floor's level 3 this gives the 4.25 expected below.
  Model->SetFlameHeight(kvDouble(1.25));
  TCountingFirePlane* command = StartPlane(true);
  ClickAt(1, 1);
  MoveTo(5, 3);
  // The band runs from the clicked corner along x first, then along y. It is drawn at the floor's
  // level 3; the flame height is not added until the plane is made.
  std::vector<TPoint3> band = command->GetPoints()->GetValues();
  ASSERT_EQ(band.size(), 4u);
  ExpectPoint(band[0], 1, 1, 3);
  ExpectPoint(band[1], 5, 1, 3);
  ExpectPoint(band[2], 5, 3, 3);
  ExpectPoint(band[3], 1, 3, 3);
  // The second corner completes the rectangle and starts picking at once, with no Esc in between
  // as the free-form outline needs.
  ClickAt(5, 3);
  ASSERT_EQ(Running(), command);
  EXPECT_TRUE(command->GetPickingFirePoint());
  EXPECT_EQ(command->GetPrompt(), QStringLiteral("Укажите точку пожара"));

  AnswerDialog(true);
  ClickAt(2, 2);
  EXPECT_FALSE(CommandRuns());
  ASSERT_NE(Plane(), nullptr);
  const std::vector<TPoint3> outline = Outline(Plane()->GetGraphic());
  ASSERT_EQ(outline.size(), 4u);
  ExpectPoint(outline[0], 1, 1, 4.25);
  ExpectPoint(outline[2], 5, 3, 4.25);
  ExpectPoint(Plane()->FirePoint, 2, 2, 4.25);
  EXPECT_EQ(Map()->GetFloors()->CurrentFloor(), Upper);
  EXPECT_TRUE(Questions.isEmpty()) << "the plane lies on the current floor";
}

TEST_F(MapFirePlane, EscInRectangleModeEndsWithoutAPlane) {
  for (int clicks = 0; clicks <= 2; ++clicks) {
    SCOPED_TRACE(clicks);
    StartPlane(true);
    if (clicks > 0) ClickAt(1, 1);
    // With two clicks the rectangle is complete, so Esc comes while the fire point is being
    // picked; with one click it comes while the band is still stretched.
    if (clicks > 1) ClickAt(4, 4);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(CommandRuns());
  }
  EXPECT_EQ(Plane(), nullptr);
  EXPECT_TRUE(DialogCaptions.isEmpty());
}

TEST_F(MapFirePlane, CancelledDialogDestroysThePlaneItMadeAndLeavesNoStep) {
  // Taken before the command starts, so a step left behind by the cancelled dialog would show as a
  // difference.
  const int steps = UndoCount();
  StartPlane();
  AnswerDialog(false);
  DrawTriangle();
  ClickAt(4, 1);
  EXPECT_EQ(DialogCaptions.size(), 1);
  EXPECT_FALSE(CommandRuns());
  EXPECT_EQ(Plane(), nullptr);
  EXPECT_EQ(UndoCount(), steps);
  EXPECT_TRUE(Map()->GetRebuild3D());
}

TEST_F(MapFirePlane, CancelledDialogGivesAnExistingPlaneItsOutlineAndFirePointBack) {
  TkvPolFirePlane* plane = MakePlane();
  // Outline returns a copy, so the drawing that follows cannot change the values kept for the
  // comparison.
  const std::vector<TPoint3> before = Outline(plane->GetGraphic());
  const int steps = UndoCount();
  StartPlane();
  AnswerDialog(false);
  DrawTriangle();
  ClickAt(4, 1);
  EXPECT_EQ(DialogCaptions.size(), 1);
  ASSERT_EQ(Plane(), plane) << "the existing plane is reused, never replaced";
  const std::vector<TPoint3> after = Outline(plane->GetGraphic());
  // The size is checked first: the triangle would leave three points where the old square had
  // four, and the loop below indexes both lists.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) ExpectPoint(after[i], before[i].X, before[i].Y, before[i].Z);
  ExpectPoint(plane->FirePoint, -7, -7, 0.5);
  EXPECT_EQ(UndoCount(), steps);
}

// Confirmed, the plane is one undo step: an existing plane gets its old outline back, a new
// one goes; redo brings the drawn one again.
TEST_F(MapFirePlane, ConfirmedPlaneIsOneUndoStep) {
  // If the history did not record, the step counts below would say nothing about the command.
  ASSERT_TRUE(KvHistoryRecords(History()));
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    // The redo that closes the first pass leaves a plane in the drawing. It is removed here so
    // that each pass begins from a known state, without a plane or with the one from MakePlane.
    if (Plane()) delete Plane();
    if (existing) MakePlane();
    // Counted after the plane was removed or made, so that only the command's own step is
    // measured.
    const int steps = UndoCount();
    StartPlane();
    AnswerDialog(true);
    DrawTriangle();
    ClickAt(4, 1);
    ASSERT_NE(Plane(), nullptr);
    ASSERT_EQ(UndoCount(), steps + 1);

    ASSERT_TRUE(History()->Undo());
    if (existing) {
      // The plane is asked from the map again after undo and redo; no pointer to it is kept across
      // them.
      ASSERT_NE(Plane(), nullptr);
      const std::vector<TPoint3> outline = Outline(Plane()->GetGraphic());
      ASSERT_EQ(outline.size(), 4u);
      ExpectPoint(outline[0], -8, -8, 0.5);
      ExpectPoint(Plane()->FirePoint, -7, -7, 0.5);
    } else {
      EXPECT_EQ(Plane(), nullptr);
    }
    ASSERT_TRUE(History()->Redo());
    ASSERT_NE(Plane(), nullptr);
    const std::vector<TPoint3> outline = Outline(Plane()->GetGraphic());
    ASSERT_EQ(outline.size(), 3u);
    ExpectPoint(outline[1], 6, 0, 0.5);
    ExpectPoint(Plane()->FirePoint, 4, 1, 0.5);
    // Redo must also put the plane back into its layer, not only restore its points.
    EXPECT_EQ(Plane()->GetGraphic()->GetParent(), Map()->GetFirePlaneLayer());
  }
}

// While picking, the fire-point symbol (25 pixels high, its flag to the right) follows the
// cursor, also outside the outline.
TEST_F(MapFirePlane, FirePointSymbolFollowsTheCursorWhilePicking) {
  StartPlane();
  DrawTriangle();
  // Window pixels of the first cursor position, kept because the same place is examined again
  // after the cursor has moved away.
  const QPoint far = At(10, -10);
  // the staff goes up from the point, the flag to its right
  const QRect symbol(far.x() - 4, far.y() - 28, 26, 32);
  // Starts well above the symbol's top, so red here would mean that it is drawn too high.
  const QRect above = symbol.translated(0, -40);
  MoveTo(10, -10);
  QImage picture = Picture();
  EXPECT_GT(RedPixels(picture, symbol), 60);
  EXPECT_EQ(RedPixels(picture, above), 0) << "the symbol is 25 pixels high";
  // low enough to stay clear of the command's hint, which covers the top of the plan
  MoveTo(-10, 6);
  picture = Picture();
  // The old place must be empty: the symbol moves with the cursor and leaves no copy behind.
  EXPECT_EQ(RedPixels(picture, symbol), 0);
  const QPoint near = At(-10, 6);
  EXPECT_GT(RedPixels(picture, QRect(near.x() - 4, near.y() - 28, 26, 32)), 60);
}

TEST_F(MapFirePlane, WithoutADrawingTheClickIsRefused) {
  auto* command = new TCountingFirePlane(Beeps);
  // Nothing here gives the command a drawing, so its very first click has to raise.
  Run(command);
  EXPECT_EQ(ClickError(command, 1, 1), QStringLiteral("Объект не связан с чертежём полевой модели."));
  EXPECT_EQ(Plane(), nullptr);
}

// What the dialog changes beside the outline is part of the same step: the calculation's
// flame height goes back with undo and comes again with redo. A cancel leaves a loaded
// plane as unchanged as it was.
TEST_F(MapFirePlane, UndoTakesBackTheFlameHeightTheDialogSetAndCancelLeavesThePlaneUnchanged) {
  TkvPolFirePlane* plane = MakePlane();
  // A known height, so that undo has a definite value to return to.
  Model->SetFlameHeight(0.5);
  // Cleared after the plane is set up, so that the flag found later can only come from the
  // command.
  plane->SetState(TkvDBItem::isModified, false);

  StartPlane();
  AnswerDialog(false);
  DrawTriangle();
  ClickAt(4, 1);
  ASSERT_EQ(DialogCaptions.size(), 1);
  EXPECT_FALSE(plane->HasState(TkvDBItem::isModified)) << "a cancelled command changed nothing";

  const int steps = UndoCount();
  StartPlane();
  OnNextModal<Tkv_ObjectEditForm>([this](Tkv_ObjectEditForm* form) {
    DialogCaptions << form->windowTitle();
    // AnswerDialog can only confirm or cancel, so this answer looks up the plane's own frame to
    // type a new level before confirming.
    auto* frame = form->findChild<TFr_kv_PolFirePlaneEdit*>();
    ASSERT_NE(frame, nullptr);
    frame->FirePlaneLevel->SetText(QStringLiteral("1.5"));
    form->ExOkClick();
    // If OK leaves the form open, it is closed here; otherwise the modal dialog would hold up the
    // test.
    if (form->isVisible()) form->done(2);
  });
  DrawTriangle();
  ClickAt(4, 1);
  ASSERT_EQ(DialogCaptions.size(), 2);
  ASSERT_EQ(UndoCount(), steps + 1);
  EXPECT_DOUBLE_EQ(Model->GetFlameHeight().Value(), 1.5);
  // Kept by value, since undo gives the plane its old fire point back. Redo must restore exactly
  // this point, hence 1e-9 below and not the click tolerance.
  const TPoint3 drawn = Plane()->FirePoint;

  ASSERT_TRUE(History()->Undo());
  EXPECT_DOUBLE_EQ(Model->GetFlameHeight().Value(), 0.5);
  ExpectPoint(Plane()->FirePoint, -7, -7, 0.5);
  // Undo returns the unmodified state as well, not just the values.
  EXPECT_FALSE(Plane()->HasState(TkvDBItem::isModified));
  ASSERT_TRUE(History()->Redo());
  EXPECT_DOUBLE_EQ(Model->GetFlameHeight().Value(), 1.5);
  ExpectPoint(Plane()->FirePoint, drawn.X, drawn.Y, drawn.Z, 1e-9);
}

// Moves while the drawing has no floor wait quietly, as the other drawing commands do.
TEST_F(MapFirePlane, MovesWithoutAFloorRaiseNothing) {
  for (const bool rect : {false, true}) {
    SCOPED_TRACE(rect);
    // The first pass ends with a cleared drawing, so the second needs a new floor before it can
    // draw.
    if (!Map()->GetCurrentFloor()) Map()->GetFloors()->SetCurrent(AddFloor(0, QStringLiteral("Этаж")));
    auto* command = StartPlane(rect);
    if (rect) {
      ClickAt(0, 0);  // the rectangle follows the cursor from here
    } else {
      DrawTriangle();  // picking the fire point
    }
    ASSERT_TRUE(Running());
    // The floors go while the command is still active, in the middle of a rectangle or of picking.
    Map()->Clear();
    ASSERT_EQ(Map()->GetCurrentFloor(), nullptr);
    // The point is set by hand and the handler called directly, so that an exception would reach
    // the check and not pass through Qt's event delivery.
    command->ScenePoint = TPoint3(3, 3, 0);
    EXPECT_NO_THROW(command->MouseMove());
    View->EndCommand();
  }
}

}  // namespace
}  // namespace kvmapfiretest

// The transform, edit and measuring commands in a map view under Xvfb with mouse and keys
// at drawing coordinates: move and rotate from the frame's actions (one undo step each,
// undone and redone), the paste placed by a click, the Escape paths, the zero point, the
// drawing scaled to a typed length, deleting by clicks, the scale factor and the ruler
// with its clipboard value.

#include "graphics/engine/kv_historyitems.h"
#include "graphics/objects/gui/kv_measurecommands.h"
#include "graphics/objects/gui/kv_transformcommands.h"
#include "ui/kv_f_inputquery.h"

#include "kv_mapview_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace transformcommands_test {

using kvmapviewtest::ExpectNear;
using kvmapviewtest::MapViewTest;
using kvmapviewtest::WhenShown;

// Shared helpers for tests that drive commands either through the window, with ClickAt, MoveTo and
// Key, or directly, by setting ScenePoint and calling the mouse handlers. The window route rounds
// to whole pixels and needs a tolerance built on Pixel(); the direct route is exact and can be
// checked to 1e-9.
class TransformCommandsTest : public MapViewTest {
protected:
  // a click lands within a pixel (a little more in y, where the pixels are taller here)
  double Pixel() const { return 1.5 * Scene()->PixelsToScene(1.0); }
  // Skips children that carry goService, so a raw GetChildCount() is no substitute wherever the
  // number of drawn objects matters.
  int Drawn() const {
    int count = 0;
    for (int i = 0; i < Map->GetChildCount(); ++i) count += Map->GetChild(i)->HasOption(goService) ? 0 : 1;
    return count;
  }
  // The hint label can hold more than the prompt; what counts here is the text before the first
  // carriage return, or the whole text if there is none.
  QString Prompt() const { return View->CommandHintLabel->text().section(QLatin1Char('\r'), 0, 0); }
  // Compares X and Y only. A test that cares about Z has to check it separately, as the scaling
  // test does at its end.
  void ExpectLine(TkvGraphicObject* line, const TPoint3& a, const TPoint3& b, double tolerance) {
    ExpectNear(Vertex(line, 0), a.X, a.Y, tolerance);
    ExpectNear(Vertex(line, 1), b.X, b.Y, tolerance);
  }
};

TEST_F(TransformCommandsTest, MoveByBaseAndTargetPointIsOneUndoStep) {
  TkvLine* line = AddLine({0, 0, 0}, {4, 0, 0});
  line->SetSelected(true);
  View->ActMoveObjects->trigger();
  auto* command = dynamic_cast<TkvCommandMoveObjects*>(View->GetGraphicCommand());
  ASSERT_NE(command, nullptr);
  EXPECT_FALSE(command->HotChange) << "the frame's history is enabled: no live move";
  EXPECT_EQ(command->GetHistory(), History());
  // The line was selected before the action was triggered, so the picking step is skipped and the
  // command already waits for the base point.
  EXPECT_EQ(command->GetStep(), 1);
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите базовую точку"));
  ClickAt(0, 0);
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите новую позицию"));
  // the preview follows the mouse; the line stays until the click
  MoveTo(At(3, 2));
  // Lets the pending mouse move be handled first; otherwise the next check could pass merely
  // because nothing had happened yet.
  QApplication::processEvents();
  ExpectLine(line, {0, 0, 0}, {4, 0, 0}, 1e-9);
  ClickAt(3, 2);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  // Both clicks are rounded to pixels, so the real landing point is read back and allowed two
  // pixel tolerances. The other end must then lie exactly 4 to the right of it, which shows the
  // line was shifted without being stretched.
  const TPoint3 moved = Vertex(line, 0);
  ExpectNear(moved, 3, 2, 2 * Pixel());
  ExpectNear(Vertex(line, 1), moved.X + 4, moved.Y);
  ASSERT_EQ(UndoCount(), 1);
  // one block holding the one move item
  auto* block = dynamic_cast<TkvHistoryBlock*>(History()->GetItems()->GetUndoItem(0));
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->GetItems()->GetUndoCount(), 1);
  EXPECT_NE(dynamic_cast<TkvHistoryMoveObjects*>(block->GetItems()->GetUndoItem(0)), nullptr);
  EXPECT_EQ(View->GetLastAction(), View->ActMoveObjects);
  View->ActUndo->trigger();
  ExpectLine(line, {0, 0, 0}, {4, 0, 0}, 1e-9);
  EXPECT_EQ(UndoCount(), 0);
  EXPECT_EQ(History()->GetItems()->GetRedoCount(), 1);
  View->ActRedo->trigger();
  // Redo is compared with the position actually reached, not with the nominal (3, 2), so no pixel
  // tolerance is needed.
  ExpectNear(Vertex(line, 0), moved.X, moved.Y);
}

// While a command runs the frame's states follow the selection once the event is over (a
// command deselects thousands at once); after it they are current at once.
TEST_F(TransformCommandsTest, ActionStatesFollowTheSelectionAlsoWhileACommandRuns) {
  TkvLine* line = AddLine({0, 0, 0}, {4, 0, 0});
  View->ActMeasereDistance->trigger();
  ASSERT_TRUE(View->CommandRunning());
  // Nothing is selected yet, so copying has to be disabled before the selection changes below.
  EXPECT_FALSE(View->ActCopy->isEnabled());
  line->SetSelected(true);
  QApplication::processEvents();
  EXPECT_TRUE(View->ActCopy->isEnabled());
  Key(Qt::Key_Escape);
  // No events are processed between this call and the check after it, so a refresh that was still
  // deferred would fail here.
  line->SetSelected(false);
  EXPECT_FALSE(View->ActCopy->isEnabled());
}

TEST_F(TransformCommandsTest, RotateBy90DegreesIsOneUndoStep) {
  // The line lies off the centre of rotation, so both ends travel: (2, 0) goes to (0, 2) and (6,
  // 0) to (0, 6).
  TkvLine* line = AddLine({2, 0, 0}, {6, 0, 0});
  line->SetSelected(true);
  View->ActRotateObjects->trigger();
  auto* command = dynamic_cast<TkvCommandRotateObjects*>(View->GetGraphicCommand());
  ASSERT_NE(command, nullptr);
  EXPECT_FALSE(command->HotChange);
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите базовую точку"));
  ClickAt(0, 0);
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите угол поворота"));
  // swept from the x axis to the y axis
  MoveTo(At(5, 0));
  // The angle builds up from the change of direction at each move: 0 at (5, 0), 45 at (4, 4) and
  // 90 at (0, 5).
  MoveTo(At(4, 4));
  MoveTo(At(0, 5));
  QApplication::processEvents();
  EXPECT_NEAR(command->GetAngle(), 90, 2);
  ExpectLine(line, {2, 0, 0}, {6, 0, 0}, 1e-9);
  ClickAt(0, 5);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  // An angular error grows with the distance from the centre. At the far end, 6 units out, 0.15
  // corresponds to about 1.4 degrees.
  ExpectLine(line, {0, 2, 0}, {0, 6, 0}, 0.15);
  const TPoint3 end = Vertex(line, 1);
  ASSERT_EQ(UndoCount(), 1);
  View->ActUndo->trigger();
  ExpectLine(line, {2, 0, 0}, {6, 0, 0}, 1e-9);
  EXPECT_EQ(History()->GetItems()->GetRedoCount(), 1);
  View->ActRedo->trigger();
  ExpectNear(Vertex(line, 1), end.X, end.Y);
}

// Swept through the 0/360 direction, from 359° to 1°, the angle changes by −358: the same
// position as +2.
TEST_F(TransformCommandsTest, ASweepThroughTheXAxisChangesTheAngleByTheDifferenceOfDirections) {
  TkvLine* line = AddLine({2, 0, 0}, {6, 0, 0});
  // The command is driven by hand from here on: points go straight into ScenePoint, so no pixel
  // rounding blurs the angles.
  auto* command = new TkvCommandRotateObjects();
  // Live change has to be off when an enabled history is attached, because the two do not go
  // together; the live move test further down shows the refusal.
  command->HotChange = false;
  command->SetHistory(History());
  command->PickList({line});
  // The object is already given through PickList, so the command starts at the step where the next
  // MouseDown sets the centre.
  command->SetStep(1);
  View->SetGraphicCommand(command);
  const auto at = [](double degrees) {
    const double a = degrees * M_PI / 180;
    return TPoint3(5 * std::cos(a), 5 * std::sin(a), 0);
  };
  command->Button = mbLeft;
  command->ScenePoint = TPoint3(0, 0, 0);
  command->MouseDown();
  // the first move measures from the centre's own direction, 0
  command->ScenePoint = at(359);
  command->MouseMove();
  EXPECT_NEAR(command->GetAngle(), 359, 1e-9);
  command->ScenePoint = at(1);
  // The direction falls from 359 to 1, a change of -358, and 359 - 358 = 1. Without that sum the
  // line would not end at one degree.
  command->MouseMove();
  EXPECT_NEAR(command->GetAngle(), 1, 1e-9);
  // The second press commits the rotation. The line turns by one degree in total, and that is
  // recorded as one undo step.
  command->MouseDown();
  ExpectLine(line, {2 * std::cos(M_PI / 180), 2 * std::sin(M_PI / 180), 0}, {6 * std::cos(M_PI / 180), 6 * std::sin(M_PI / 180), 0},
             1e-9);
  EXPECT_EQ(UndoCount(), 1);
}

TEST_F(TransformCommandsTest, ALiveRotationTurnsWithTheMouseAndGoesBackWhenInterrupted) {
  TkvLine* line = AddLine({2, 0, 0}, {6, 0, 0});
  auto* command = new TkvCommandRotateObjects();
  // A newly made command is live by default, and no history is attached to it here, so the turn
  // leaves no undo step.
  ASSERT_TRUE(command->HotChange);
  command->PickList({line});
  command->SetStep(1);
  View->SetGraphicCommand(command);
  ClickAt(0, 0);
  MoveTo(At(5, 0));
  MoveTo(At(0, 5));
  QApplication::processEvents();
  // live: the line turned with the mouse
  ExpectLine(line, {0, 2, 0}, {0, 6, 0}, 0.15);
  // another command ends it: the live turn is taken back
  View->EndCommand();
  // The line really was turned and then turned back, so the tolerance is wider than the 1e-9 used
  // where it must not move at all.
  ExpectLine(line, {2, 0, 0}, {6, 0, 0}, 1e-6);
  EXPECT_EQ(UndoCount(), 0);
}

TEST_F(TransformCommandsTest, EscapeEnterAndInterruptionLeaveTheDrawingAsItWas) {
  // One line serves all the cases, so each ending must leave it untouched or the next case starts
  // from a wrong position.
  TkvLine* line = AddLine({0, 0, 0}, {4, 0, 0});
  // Escape in step 2, Enter with nothing picked, another command in step 2
  struct TCase {
    const char* name;
    bool rotate;
    bool select;
    // Clicks made before the ending: one sets the base point or centre and reaches step 2, none
    // leaves the command at picking.
    int clicks;
    Qt::Key key;  // Qt::Key_unknown: the frame ends the command
  };
  const TCase cases[] = {
      {"move, Escape at the target", false, true, 1, Qt::Key_Escape},
      {"move, another command at the target", false, true, 1, Qt::Key_unknown},
      {"move, Enter with nothing picked", false, false, 0, Qt::Key_Return},
      {"rotate, Escape at the angle", true, true, 1, Qt::Key_Escape},
      {"rotate, Enter with nothing picked", true, false, 0, Qt::Key_Return},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    line->SetSelected(c.select);
    (c.rotate ? View->ActRotateObjects : View->ActMoveObjects)->trigger();
    ASSERT_TRUE(View->CommandRunning());
    for (int i = 0; i < c.clicks; ++i) ClickAt(0, 0);
    // Gives the preview an offset, so an ending that applied it instead of dropping it would show
    // up as a moved line.
    MoveTo(At(3, 3));
    if (c.key == Qt::Key_unknown)
      View->EndCommand();
    else
      Key(c.key);
    EXPECT_FALSE(View->CommandRunning());
    ExpectLine(line, {0, 0, 0}, {4, 0, 0}, 1e-9);
    EXPECT_EQ(UndoCount(), 0);
    // The selection is gone after a cancelled command too, not just after a completed one.
    EXPECT_FALSE(line->GetSelected());
  }
  // Enter with the object picked by a click goes on to the base point
  View->ActMoveObjects->trigger();
  auto* command = dynamic_cast<TkvCommandMoveObjects*>(View->GetGraphicCommand());
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите объект (Enter чтобы продолжить)"));
  // Hits the middle of the line. With one object collected, the Enter below leads to step 1,
  // whereas in the table above Enter with nothing picked ended the command.
  ClickAt(2, 0);
  EXPECT_EQ(command->GetObjectCount(), 1);
  Key(Qt::Key_Return);
  EXPECT_EQ(command->GetStep(), 1);
  View->EndCommand();
}

TEST_F(TransformCommandsTest, ALiveMoveRefusesAnEnabledHistoryBeforeMovingAnything) {
  TkvLine* line = AddLine({0, 0, 0}, {4, 0, 0});
  auto* command = new TkvCommandMoveObjects();
  command->HotChange = true;
  command->SetHistory(History());
  command->PickList({line});
  View->SetGraphicCommand(command);
  try {
    // The second point is zero, so the first gives the shift, (1, 1, 0). The last argument asks
    // for an undo record, which is what a live command refuses.
    command->MoveObjects({1, 1, 0}, {0, 0, 0}, true);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(ExceptionMessage(e), QString::fromUtf8(KvgCmdErrHotHistory));
  }
  // The refusal must come before any vertex changes; an error thrown halfway would leave a shift
  // that no undo step could take back.
  ExpectLine(line, {0, 0, 0}, {4, 0, 0}, 1e-9);
  EXPECT_EQ(UndoCount(), 0);
  // without recording it moves
  command->MoveObjects({1, 1, 0}, {0, 0, 0}, false);
  ExpectLine(line, {1, 1, 0}, {5, 1, 0}, 1e-9);
}

TEST_F(TransformCommandsTest, APastePlacesCopiesWithOneClickAsOneUndoStep) {
  TkvLine* line = AddLine({0, 0, 0}, {2, 0, 0});
  line->SetSelected(true);
  View->ActCopy->trigger();
  // The cancelled paste runs first, so the second pass also proves that it left nothing behind.
  // The single copy made above feeds both passes.
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "click");
    View->ActPaste->trigger();
    auto* paste = dynamic_cast<TkvCommandPasteObjects*>(View->GetGraphicCommand());
    ASSERT_NE(paste, nullptr);
    // The copies exist and need no picking or base point, so only the target click is left.
    EXPECT_EQ(paste->GetStep(), 2);
    ASSERT_EQ(Drawn(), 2);
    // Index 0 is the original line and index 1 its copy. The weak reference turns empty when the
    // copy is destroyed, which a plain pointer could not show.
    TkvWeakRef<TkvGraphicObject> copy(Map->GetChild(1));
    EXPECT_TRUE(copy->HasState(KvgPastingState)) << "marked while it is being placed";
    MoveTo(At(5, 5));
    if (escape) {
      Key(Qt::Key_Escape);
      EXPECT_FALSE(copy) << "a cancelled paste takes its copies away";
      EXPECT_EQ(Drawn(), 1);
      EXPECT_EQ(UndoCount(), 0);
      continue;
    }
    ClickAt(5, 5);
    EXPECT_EQ(View->GetGraphicCommand(), nullptr);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->HasState(KvgPastingState));
    // its lower-left corner at the click
    ExpectNear(Vertex(copy.Get(), 0), 5, 5, 2 * Pixel());
    const TPoint3 placed = Vertex(copy.Get(), 0);
    ExpectLine(line, {0, 0, 0}, {2, 0, 0}, 1e-9);
    EXPECT_EQ(UndoCount(), 1) << "the copies and their move are one step";
    View->ActUndo->trigger();
    EXPECT_EQ(Drawn(), 1);
    View->ActRedo->trigger();
    ASSERT_EQ(Drawn(), 2);
    // The object is fetched from the map again rather than through the weak reference, so the
    // check does not depend on redo bringing back the same instance.
    ExpectNear(Vertex(Map->GetChild(1), 0), placed.X, placed.Y);
  }
}

TEST_F(TransformCommandsTest, TheZeroPointMovesTheDrawingAndTheViewFollows) {
  TkvLine* line = AddLine({3, 4, 0}, {5, 4, 0});
  // Taken before the command runs, because afterwards the same drawing coordinates belong to
  // another place.
  const QPoint onScreen = At(5, 4);
  auto* command = new TkvCommandSetZeroPoint();
  View->SetGraphicCommand(command);
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите точку привязки"));
  ClickAt(3, 4);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  const TPoint3 start = Vertex(line, 0);
  EXPECT_NEAR(start.X, 0, 2 * Pixel());
  EXPECT_NEAR(start.Y, 0, 2 * Pixel());
  // With (3, 4) as the new origin the line runs from about (0, 0) to (2, 0). Its length is checked
  // against the real start, free of click rounding.
  ExpectNear(Vertex(line, 1), start.X + 2, start.Y);
  // the line's end is still where it was on the screen
  const TPoint3 end = Vertex(line, 1);
  QPoint now;
  Scene()->SceneToScreen(&end, now);
  EXPECT_LE((now - onScreen).manhattanLength(), 2);
}

TEST_F(TransformCommandsTest, ScalingTheDrawingToATypedLength) {
  struct TCase {
    const char* name;
    double typed;  // NaN: the dialog keeps the drawn length
    bool scaled;
  };
  // NaN is unequal even to itself, so the callback has to test for it with isnan rather than by
  // comparison.
  const double keep = std::nan("");
  const TCase cases[] = {{"5 drawn, 10 typed", 10, true}, {"the drawn length", keep, false}, {"0", 0, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TkvLine* line = AddLine({1, 1, 0}, {3, 1, 0});
    auto* command = new TkvCommandScaleGraphic();
    double drawn = 0;
    // Stands in for the dialog: value arrives holding the drawn length, is overwritten with the
    // typed one, and returning true confirms it.
    command->OnInputValue = [&](TkvGraphicCommand*, const QString&, double& value) {
      drawn = value;
      if (!std::isnan(c.typed)) value = c.typed;
      return true;
    };
    View->SetGraphicCommand(command);
    ClickAt(0, 0);
    EXPECT_EQ(Prompt(), QStringLiteral("Укажите конечную точку базового отрезка"));
    ClickAt(5, 0);
    EXPECT_EQ(View->GetGraphicCommand(), nullptr);
    EXPECT_NEAR(drawn, 5, 2 * Pixel());
    // Uses the length really drawn, since the clicks are rounded: 5.02 drawn and 10 typed would
    // give about 1.992. This keeps the check below exact to 1e-9. A typed 0 must leave the drawing
    // alone, so k is 1 there.
    const double k = c.scaled ? c.typed / drawn : 1;
    ExpectLine(line, {k, k, 0}, {3 * k, k, 0}, 1e-9);
    // Removes the line so the next case does not scale a leftover one as well.
    TkvGraphicObject::Free(line);
  }
  // the factor itself: a segment of exactly 5 typed as 10 scales about the origin by (2, 2, 1)
  TkvLine* line = AddLine({1, 1, 1}, {3, 1, 1});
  auto* command = new TkvCommandScaleGraphic();
  command->SetScaleTarget(line);
  command->OnInputValue = [](TkvGraphicCommand*, const QString&, double& value) {
    value = 10;
    return true;
  };
  TPoint3 factor;
  // The factor is copied out while the command is still at work, because the second MouseDown
  // below ends it.
  command->OnObjectCreated = [&](TkvGraphicObject*) { factor = command->GetFactor(); };
  View->SetGraphicCommand(command);
  command->ScenePoint = TPoint3(0, 0, 0);
  command->Button = mbLeft;
  command->MouseDown();
  // A 3-4-5 triangle makes the length exactly 5, so 10 / 5 is exactly 2 and the factors can be
  // compared without a tolerance.
  command->ScenePoint = TPoint3(3, 4, 0);
  command->MouseDown();
  EXPECT_EQ(factor.X, 2);
  EXPECT_EQ(factor.Y, 2);
  EXPECT_EQ(factor.Z, 1);
  ExpectLine(line, {2, 2, 0}, {6, 2, 0}, 1e-12);
  // Z keeps its value because its factor is 1; ExpectLine above does not look at Z.
  EXPECT_EQ(Vertex(line, 0).Z, 1);
}

TEST_F(TransformCommandsTest, DeletingCollectsClickedObjectsAndDeletesThemOnEnter) {
  TkvLine* a = AddLine({-6, -6, 0}, {-2, -6, 0});
  TkvLine* b = AddLine({2, 6, 0}, {6, 6, 0});
  TkvLine* kept = AddLine({2, -6, 0}, {6, -6, 0});
  // After the deletion a and b must not be touched any more, so their fate is read through these
  // references.
  TkvWeakRef<TkvGraphicObject> refA(a), refB(b);
  QApplication::processEvents();
  auto* command = new T_kv_DeleteObjectsCommand();
  View->SetGraphicCommand(command);
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите объект(-ы) и нажмите Enter для удаления."));
  ClickAt(-4, -6);
  // a right click collects too
  MoveTo(At(4, 6));
  QTest::mouseClick(Window(), Qt::RightButton, {}, At(4, 6));
  QApplication::processEvents();
  EXPECT_EQ(command->GetObjectCount(), 2);
  Key(Qt::Key_Return);
  EXPECT_FALSE(View->CommandRunning());
  EXPECT_FALSE(refA);
  EXPECT_FALSE(refB);
  EXPECT_EQ(Drawn(), 1);
  EXPECT_EQ(Map->GetChild(0), kept);
}

TEST_F(TransformCommandsTest, TheScaleFactorIsTheDistanceToFourPlaces) {
  struct TCase {
    TPoint3 second;
    double scale;
  };
  // Results are rounded to four places: 1/3 becomes 0.3333 and 2.00005 becomes 2.0001. The
  // negative Y shows that the distance carries no sign.
  for (const TCase c : {TCase{{3, 0, 0}, 3.0}, TCase{{1.0 / 3, 0, 0}, 0.3333}, TCase{{0, -2.00005, 0}, 2.0001}}) {
    for (bool live : {false, true}) {
      SCOPED_TRACE(c.scale);
      std::vector<double> applied;
      auto* command = new TkvScaleElementCommand();
      command->InitialScale = 1.5;
      command->LiveApply = live;
      command->OnApplyScale = [&](TkvScaleElementCommand*, double factor) { applied.push_back(factor); };
      View->SetGraphicCommand(command);
      command->Button = mbLeft;
      command->ScenePoint = TPoint3(0, 0, 0);
      command->MouseDown();
      command->ScenePoint = c.second;
      command->MouseMove();
      EXPECT_DOUBLE_EQ(command->GetScale(), c.scale);
      // Escape: a live factor goes back to the old one; otherwise nothing is applied
      Key(Qt::Key_Escape);
      EXPECT_FALSE(View->CommandRunning());
      // Comparing the whole list checks the order and the number of calls: live applies the new
      // factor once and then restores 1.5, while the other mode never calls back.
      const std::vector<double> expected = live ? std::vector<double>{c.scale, 1.5} : std::vector<double>{};
      EXPECT_EQ(applied, expected);
    }
  }
}

TEST_F(TransformCommandsTest, TheRulerPutsTheDistanceOnTheClipboard) {
  struct TCase {
    const char* name;
    TPoint3 second;
    const char* edited;  // null: confirmed as shown
    bool confirm;
    const char* shown;
    const char* clipboard;
  };
  const TCase cases[] = {
      {"3-4-5", {3, 4, 0}, nullptr, true, "5", "5"},
      {"the same point twice", {0, 0, 0}, nullptr, true, "0", "0"},
      {"no trailing zeros", {1.5, 2, 0}, nullptr, true, "2.5", "2.5"},
      {"four places in 3D", {1, 1, 1}, nullptr, true, "1.7321", "1.7321"},
      {"edited", {3, 4, 0}, "12", true, "5", "12"},
      {"cancelled", {3, 4, 0}, nullptr, false, "5", "unchanged"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A known text lets the cancelled case prove that the clipboard was left alone.
    QApplication::clipboard()->setText(QStringLiteral("unchanged"));
    View->ActMeasereDistance->trigger();
    auto* command = dynamic_cast<TkvCommandDistance*>(View->GetGraphicCommand());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetParentGraphic(), Map);
    EXPECT_EQ(Prompt(), QStringLiteral("Выберите первую точку."));
    QString caption, button, shown;
    // Has to be set up before the second MouseDown, which opens the dialog and returns after it is
    // closed. The texts are copied into locals because the form cannot be relied on afterwards.
    WhenShown<Tf_input_query>([&](Tf_input_query* f) {
      caption = f->windowTitle();
      button = f->BtnYes->text();
      shown = f->GetText();
      if (c.edited) f->SetText(QString::fromUtf8(c.edited));
      QTest::mouseClick(c.confirm ? f->BtnYes : f->BtnNo, Qt::LeftButton);
    });
    command->Button = mbLeft;
    command->ScenePoint = TPoint3(0, 0, 0);
    command->MouseDown();
    EXPECT_EQ(Prompt(), QStringLiteral("Выберите следующую точку."));
    command->ScenePoint = c.second;
    command->MouseDown();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Расстояние между точками"))) << caption.toStdString();
    // The literal begins with a Latin C that looks just like the Cyrillic letter; retyping it in
    // Cyrillic would break this comparison.
    EXPECT_EQ(button, QStringLiteral("Cкопировать в буфер обмена"));
    EXPECT_EQ(button.at(0), QLatin1Char('C')) << "the first letter is Latin";
    EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.clipboard));
    EXPECT_TRUE(command->GetDeleted()) << "the command ends with the dialog";
    // The dialog took the focus, so it is handed back before the next case or the mouse clicks
    // below.
    FocusScene();
  }
  // by the mouse: two clicks open the dialog
  bool shown = false;
  // The flag proves that the dialog really appeared; without it the checks below would also pass
  // if the clicks did nothing.
  WhenShown<Tf_input_query>([&](Tf_input_query* f) {
    shown = true;
    QTest::mouseClick(f->BtnNo, Qt::LeftButton);
  });
  View->ActMeasereDistance->trigger();
  ClickAt(-5, -5);
  ClickAt(5, 5);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Drawn(), 0) << "measuring adds nothing";
  EXPECT_EQ(UndoCount(), 0);
}

}  // namespace transformcommands_test

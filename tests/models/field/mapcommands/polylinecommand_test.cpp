// The outline command of the field-model plan editor driven by clicks at drawing
// coordinates in a map view: refused points beep and are not added, Esc completes, the
// creator's minimum and maximum decide what is handed over, and a refused outline shows why.

#include "kv_mapcommands_fixture.h"

#include "graphics/engine/kv_pens.h"
#include "graphics/objects/kv_textobjects.h"
#include "platform/sysutils.h"

namespace polylinecommand_test {

using namespace kvmapcmdtest;
using TOutlineCommand = TBeepCounting<TkvPolCommandAddPolyLineObject>;

// The commands own their creators, and Log lives in the fixture, so what a creator received can
// still be read once the command and the creator are gone. After a command has ended, the tests
// hand its pointer only to Running() and read nothing through it.
class PolylineCommandTest : public MapCommandsTest {
protected:
  // The defaults describe a closed outline of at least three points. A maxPoints of 0 sets no
  // upper limit, so such an outline goes on until Esc.
  TOutlineCommand* StartOutline(bool closed = true, int minPoints = 3, int maxPoints = 0) {
    return Start(new TOutlineCommand(new TRecordingCreator(&Log, closed, minPoints, maxPoints)));
  }
  void ClickAll(const std::vector<TPoint2>& points) {
    for (const TPoint2& p : points) ClickAt(p.X, p.Y);
  }

  // The creator writes here through a pointer. A test that starts several commands has to empty it
  // in between, or counts and flags of the earlier one remain.
  TCreatorLog Log;
};

TEST_F(PolylineCommandTest, ARepeatedPointBeepsAndKeepsOnePoint) {
  // without a minimum side only the repeated point itself is refused
  for (const double minSide : {0.001, 0.0}) {
    SCOPED_TRACE(minSide);
    // The beep counter and the log outlive one pass of the loop, so both go back to zero before
    // the next command starts.
    GBeeps = 0;
    Log = TCreatorLog();
    TOutlineCommand* command = StartOutline();
    command->MinSideLength = minSide;
    EXPECT_EQ(Prompt(), QStringLiteral("Укажите первую точку"));
    ClickAt(-5, -5);
    ClickAt(-5, -5);
    EXPECT_EQ(GBeeps, 1);
    ASSERT_TRUE(Running(command));
    // the first point and the rubber point
    EXPECT_EQ(command->GetOutline().size(), 2u);
    ClickAll({{5, -5}, {5, 5}});
    // a later point on an earlier one
    ClickAt(-5, -5);
    EXPECT_EQ(GBeeps, 2);
    Escape();
    EXPECT_FALSE(Running(command));
    ASSERT_EQ(Log.Created, 1);
    // The rubber point is dropped on completion and the two refused clicks left nothing behind.
    // The three accepted points just meet the default minimum of 3.
    ASSERT_EQ(Log.Points.size(), 3u);
    // A click lands on a whole pixel of the view, so the point can differ from the requested
    // coordinate by up to the tolerance.
    ExpectNear(Log.Points[0], -5, -5, 0, Pixel());
    ExpectNear(Log.Points[1], 5, -5, 0, Pixel());
    ExpectNear(Log.Points[2], 5, 5, 0, Pixel());
  }
  // A refused click only beeps. A message for the user would show up in Errors.
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

// A new side shares an end with the side before it, so the first side able to cross an earlier one
// is the third, and that one comes with the fourth point.
TEST_F(PolylineCommandTest, ASideCrossingAnEarlierOneBeepsFromTheFourthPointOn) {
  TOutlineCommand* command = StartOutline();
  ClickAll({{0, 0}, {6, 0}, {6, 6}});
  EXPECT_EQ(GBeeps, 0);
  // from (6, 6) down through the first side
  ClickAt(3, -3);
  // The side from (6, 6) to (3, -3) meets y = 0 at x = 4, inside the first side from (0, 0) to (6,
  // 0).
  EXPECT_EQ(GBeeps, 1);
  ASSERT_TRUE(Running(command));
  // Three accepted points and the rubber point: the refused click changed nothing, and the next
  // side still starts at (6, 6).
  EXPECT_EQ(command->GetOutline().size(), 4u);
  ClickAt(0, 6);
  EXPECT_EQ(GBeeps, 1);
  Escape();
  ASSERT_EQ(Log.Created, 1);
  EXPECT_EQ(Log.Points.size(), 4u);
}

TEST_F(PolylineCommandTest, APointTooCloseToTheFirstOneBeeps) {
  TOutlineCommand* command = StartOutline();
  command->MinSideLength = 1;
  // The last point is about 0.42 from the first one, under the minimum of 1, while its own side
  // from (6, 6) is about 8 long. Only the distance back to the start can refuse it.
  ClickAll({{0, 0}, {6, 0}, {6, 6}, {0.3, 0.3}});
  EXPECT_EQ(GBeeps, 1);
  EXPECT_EQ(command->GetOutline().size(), 4u);
  Escape();
  EXPECT_EQ(Log.Points.size(), 3u);
}

TEST_F(PolylineCommandTest, TooFewPointsAtEscapeHandNothingOverAndEndTheCommand) {
  struct TCase {
    const char* name;
    bool closed;
    int minPoints;
    std::vector<TPoint2> clicks;
    size_t handed;  // points handed over, 0 for none
  };
  // The minimum counts accepted points. A closed outline of one point is dropped even with minimum
  // 0, while an open line of two points is enough with minimum 2 or 0.
  const TCase cases[] = {
      {"one side of a room", true, 3, {{0, 0}, {5, 0}}, 0},
      {"three points of a section (minimum 4)", true, 4, {{0, 0}, {5, 0}, {5, 5}}, 0},
      {"a single point without minimum", true, 0, {{0, 0}}, 0},
      {"a two-point vertical wall", false, 2, {{0, 0}, {5, 0}}, 2},
      {"a two-point line without minimum", false, 0, {{0, 0}, {5, 0}}, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Log = TCreatorLog();
    TOutlineCommand* command = StartOutline(c.closed, c.minPoints);
    ClickAll(c.clicks);
    // This puts the rubber point away from the clicked ones. Two clicks and the rubber point make
    // three, yet the room with minimum 3 must still be refused.
    MoveTo(3, 3);
    Escape();
    EXPECT_FALSE(Running(command));
    EXPECT_TRUE(Log.Destroyed);
    EXPECT_EQ(Log.Created, c.handed > 0 ? 1 : 0);
    EXPECT_EQ(Log.Points.size(), c.handed);
    // Esc completes this command, so an outline with too few points ends without an object and is
    // not reported to the creator as cancelled.
    EXPECT_EQ(Log.Cancelled, 0);
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PolylineCommandTest, TheMaximumCompletesOnTheClickAfterTheLastPoint) {
  // Minimum and maximum are both 4, so neither three nor five points can be handed over.
  TOutlineCommand* command = StartOutline(true, 4, 4);
  ClickAll({{0, 0}, {5, 0}, {5, 5}});
  ASSERT_TRUE(Running(command));
  EXPECT_EQ(Log.Created, 0);
  // The fourth click adds its point and completes the command at once; neither Esc nor a further
  // click is needed.
  ClickAt(0, 5);
  EXPECT_FALSE(Running(command));
  ASSERT_EQ(Log.Created, 1);
  ASSERT_EQ(Log.Points.size(), 4u);
  ExpectNear(Log.Points[3], 0, 5, 0, Pixel());
}

TEST_F(PolylineCommandTest, TheOutlineLiesOnTheCurrentFloorAndBindsTheLastEditValuesToIt) {
  Map()->GetFloors()->SetCurrent(Upper);
  TOutlineCommand* command = StartOutline();
  ClickAll({{0, 0}, {5, 0}, {5, 5}});
  Escape();
  EXPECT_FALSE(Running(command));
  ASSERT_EQ(Log.Points.size(), 3u);
  // Clicks give only X and Y. Z comes from the level of the current floor, 3 for Upper, and passes
  // through no pixel, so it is compared without the pixel tolerance.
  for (const TPoint3& p : Log.Points) EXPECT_DOUBLE_EQ(p.Z, 3);
  EXPECT_EQ(Log.LastEditFloor, Upper);
}

TEST_F(PolylineCommandTest, TheRubberBandTakesTheCreatorsLook) {
  auto* creator = new TRecordingCreator(&Log);
  creator->PenColor = 0x005ABE;
  creator->BrushColor = 0x0080FF;
  creator->BrushAlpha = 100;
  // The look is set on the creator before this line because the band is read straight after
  // construction, with no view and no click in between. The command takes the creator over, so the
  // test does not delete it.
  TOutlineCommand filled(creator);
  TKvCommandGraphic* band = filled.GetCommandGraphic();
  EXPECT_TRUE(band->HasOption(goClosed));
  EXPECT_EQ(band->GetPen()->GetColor(), 0x005ABEu);
  EXPECT_EQ(band->GetBrush()->GetColor(), 0x0080FFu);
  EXPECT_EQ(band->GetBrush()->GetAlpha(), 100);
  EXPECT_EQ(filled.MinPoints, 3);

  TCreatorLog openLog;
  auto* open = new TRecordingCreator(&openLog, false, 2, 7);
  open->PenColor = 0xFF0000;
  open->BrushAlpha = 50;  // no brush colour: the alpha is not taken
  TOutlineCommand line(open);
  EXPECT_FALSE(line.GetCommandGraphic()->HasOption(goClosed));
  EXPECT_EQ(line.GetCommandGraphic()->GetBrush()->GetColor(), KvClNone);
  EXPECT_EQ(line.GetCommandGraphic()->GetBrush()->GetAlpha(), 255);
  EXPECT_EQ(line.MinPoints, 2);
  EXPECT_EQ(line.MaxPoints, 7);
  // This mode is why Esc hands the outline over here, while the rectangle command treats Esc as a
  // cancel.
  EXPECT_EQ(line.EscapeMode, TkvGraphicCommand::EscapeComplete);
  EXPECT_TRUE(line.UseCursorSnap);
}

TEST_F(PolylineCommandTest, ACommandWithoutCreatorIsRefused) {
  // The message itself is compared, so the exception is caught by hand; FAIL() is reached only if
  // the constructor returns.
  try {
    TkvPolCommandAddPolyLineObject command(nullptr);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Для команды не указан класс создания объекта."));
  }
}

// Outlines checked when they are finished, whichever way they were made.
TEST_F(PolylineCommandTest, AFinishedOutlineWithAShortOrCrossingSideIsRefusedWithItsReason) {
  const QString crossing = QStringLiteral("Объект содержит самопересекающиеся стороны.");
  struct TCase {
    const char* name;
    bool closed;
    double minSide;
    std::vector<TPoint3> outline;
    QString error;  // empty: accepted
  };
  // The closing side from (0, 0.3) to (0, 0) is 0.3 long, under 0.5, and counts only when the
  // outline is closed. In the bow tie the sides (0, 0)-(4, 4) and (4, 0)-(0, 4) cross at (2, 2).
  // With minimum 0 a doubled point passes here, although a click on an existing point is refused
  // even then.
  const TCase cases[] = {
      {"a square", true, 0.001, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, QString()},
      {"a zero side, two decimals", true, 0.001, {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {0, 4, 0}},
       QStringLiteral("Объект содержит стороны длиной менее 0.00 м.")},
      {"a short closing side", true, 0.5, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 0.3, 0}},
       QStringLiteral("Объект содержит стороны длиной менее 0.50 м.")},
      {"an open line ignores the closing side", false, 0.5, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 0.3, 0}}, QString()},
      {"a bow tie", true, 0.001, {{0, 0, 0}, {4, 4, 0}, {4, 0, 0}, {0, 4, 0}}, crossing},
      {"no length check at minimum 0", true, 0, {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}}, QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Errors.clear();
    TOutlineCommand command(new TRecordingCreator(&Log, c.closed));
    command.MinSideLength = c.minSide;
    // Setting the outline directly goes round the checks made at each click, so only the final
    // check can refuse it.
    command.SetOutline(c.outline);
    EXPECT_EQ(command.CheckOutline(), c.error.isEmpty());
    // The whole list is compared: a refusal gives exactly one message and an accepted outline
    // none.
    EXPECT_EQ(Errors, c.error.isEmpty() ? QStringList() : QStringList{c.error});
  }
}

TEST_F(PolylineCommandTest, ThePreviewIsFilledOnlyForAClosedOutlineWithABrush) {
  struct TCase {
    const char* name;
    bool closed;
    quint32 brush;
    bool filled;
  };
  const TCase cases[] = {
      {"a room's orange", true, 0x0080FF, true},
      {"closed without brush", true, KvClNone, false},
      {"open with a brush", false, 0x0080FF, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* creator = new TRecordingCreator(&Log, c.closed);
    creator->BrushColor = c.brush;
    creator->BrushAlpha = 100;
    TOutlineCommand* command = Start(new TOutlineCommand(creator));
    ClickAll({{-6, -6}, {6, -6}, {6, 6}});
    MoveTo(-6, 6);
    // The point (-2, 2) lies outside the triangle of the three clicked points and inside the
    // square they form with the rubber point at (-6, 6), so the fill has to include the rubber
    // point.
    const QRgb inside = PixelAt(Picture(), -2, 2);
    if (c.filled) {
      // orange over white at alpha 100
      EXPECT_NEAR(qRed(inside), 255, 12);
      // Green 128 at alpha 100 over white gives 128 * 100 / 255 + 255 * 155 / 255, about 205. Blue
      // 0 leaves 155 and red stays 255.
      EXPECT_NEAR(qGreen(inside), 205, 12);
      EXPECT_NEAR(qBlue(inside), 155, 12);
    } else {
      EXPECT_EQ(inside, qRgb(255, 255, 255));
    }
    // Taking the command out of the view ends it without Esc, so the next case starts with a free
    // view.
    View->SetGraphicCommand(nullptr);
    EXPECT_FALSE(Running(command));
  }
}

// Clearing the drawing takes its floors: moves then wait quietly (an error for every move
// would flood the user) and clicks go on once there is a floor again.
TEST_F(PolylineCommandTest, MovesWithoutAFloorWaitForOne) {
  TOutlineCommand* command = StartOutline();
  ClickAll({{-6, -6}, {6, -6}});
  Map()->Clear();
  MoveTo(6, 6);
  Map()->GetFloors()->SetCurrent(AddFloor(0, QStringLiteral("Этаж")));
  ClickAt(6, 6);
  ClickAt(-6, 6);
  // The two points clicked before the clearing are kept, and the two new ones go on from them.
  ASSERT_TRUE(Running(command));
  // The picture is not examined; the call makes the view draw the outline that was begun before
  // the drawing was cleared.
  Picture();
  Escape();
  EXPECT_FALSE(Running(command));
  EXPECT_EQ(Log.Created, 1);
}

// A creator's failure (its table refusing the row, say) reaches the user; the command ends
// all the same rather than wait on an outline it has already given up.
TEST_F(PolylineCommandTest, ACreatorThatRaisesStillEndsTheCommand) {
  class TFailingCreator : public TkvPolObjectCreator {
  public:
    void CreateObject(TkvPolCustomAddObjectCommand*) override { throw Exception(QStringLiteral("отказ")); }
  };
  auto* command = Start(new TOutlineCommand(new TFailingCreator()));
  ClickAll({{0, 0}, {5, 0}, {5, 5}});
  ASSERT_TRUE(Running(command));
  // Complete is called directly so that the exception arrives here and does not have to pass
  // through the handling of a key press.
  EXPECT_THROW(command->Complete(false), Exception);
  // The command is only marked as deleted at this point and can still be read. After the next
  // mouse move it must no longer be running.
  EXPECT_TRUE(command->GetDeleted());
  MoveTo(1, 1);
  EXPECT_FALSE(Running(command));
}

TEST_F(PolylineCommandTest, TheSizeLabelFollowsTheRubberPoint) {
  TOutlineCommand* command = StartOutline(false, 2);
  ClickAt(-6, 0);
  MoveTo(4, 0);
  ASSERT_TRUE(Running(command));
  TkvSizeText* label = command->GetSizeText();
  // One clicked point and the rubber point make one side, hence one label.
  ASSERT_EQ(label->GetItemCount(), 1);
  ASSERT_NE(command->GetRubberPoint(), nullptr);
  ExpectNear(command->GetRubberPoint()->GetPoint(), 4, 0, 0, Pixel());
  ClickAt(4, 4);
  MoveTo(0, 4);
  // The sides (-6, 0)-(4, 4) and (4, 4)-(0, 4) carry one label each; the second still ends at the
  // rubber point.
  EXPECT_EQ(label->GetItemCount(), 2);
  Escape();
}

}  // namespace polylinecommand_test

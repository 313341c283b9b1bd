// The rectangle and length-and-width commands of the field-model plan editor driven by
// clicks at drawing coordinates, and what every command of the drawing checks first: a
// drawing with a current floor, and the floor an object's geometry puts it on.

#include "kv_mapcommands_fixture.h"

#include "models/field/drawing/kv_politems.h"
#include "platform/sysutils.h"

#include <cmath>

namespace shapecommands_test {

using namespace kvmapcmdtest;

// Most tests start a command in the view and read the result from Log. The last two call commands
// directly on the stack, with the drawing set by hand, because they check conditions that come
// before any outline.
class ShapeCommandsTest : public MapCommandsTest {
protected:
  TCreatorLog Log;
};

TEST_F(ShapeCommandsTest, ARectangleGoesFromTheFirstCornerRoundToTheSecondAtTheFloorLevel) {
  Map()->GetFloors()->SetCurrent(Upper);
  auto* command = Start(new TkvPolCommandAddRectObject(new TRecordingCreator(&Log)));
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите первую точку"));
  ClickAt(-5, -4);
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите вторую точку"));
  // The preview already has all four corners after one click. The corner shown at (2, 7) is
  // temporary and gives way to the click at (6, 2).
  MoveTo(2, 7);
  ASSERT_TRUE(Running(command));
  EXPECT_EQ(command->GetOutline().size(), 4u);
  ClickAt(6, 2);
  EXPECT_FALSE(Running(command));
  ASSERT_EQ(Log.Created, 1);
  ASSERT_EQ(Log.Points.size(), 4u);
  const double px = Pixel();
  // The corners run first, second X with first Y, second, first X with second Y. For (-5, -4) and
  // (6, 2) that makes (6, -4) the second corner and (-5, 2) the fourth. Z is the level of Upper,
  // 3.
  ExpectNear(Log.Points[0], -5, -4, 3, px);
  ExpectNear(Log.Points[1], 6, -4, 3, px);
  ExpectNear(Log.Points[2], 6, 2, 3, px);
  ExpectNear(Log.Points[3], -5, 2, 3, px);
  // the first corner's coordinates exactly where the corners share them
  EXPECT_EQ(Log.Points[1].Y, Log.Points[0].Y);
  EXPECT_EQ(Log.Points[3].X, Log.Points[0].X);
  EXPECT_EQ(Log.LastEditFloor, Upper);
}

TEST_F(ShapeCommandsTest, EscapeCancelsTheRectangleAndTellsTheCreator) {
  auto* command = Start(new TkvPolCommandAddRectObject(new TRecordingCreator(&Log)));
  ClickAt(-5, -4);
  MoveTo(6, 2);
  Escape();
  EXPECT_FALSE(Running(command));
  EXPECT_EQ(Log.Created, 0);
  // Esc is a cancel here even though the preview holds a full outline. The creator is told once
  // and then destroyed with the command.
  EXPECT_EQ(Log.Cancelled, 1);
  EXPECT_TRUE(Log.Destroyed);
}

TEST_F(ShapeCommandsTest, AFlatRectangleIsRefusedForItsZeroSides) {
  auto* command = Start(new TkvPolCommandAddRectObject(new TRecordingCreator(&Log)));
  ClickAt(-5, 0);
  // Both corners have Y = 0, so the sides at X = 6 and X = -5 have no length.
  ClickAt(6, 0);
  // The command ends although the outline was refused; it does not wait for another second corner.
  EXPECT_FALSE(Running(command));
  EXPECT_EQ(Log.Created, 0);
  // The test sets no minimum side, so the message shows the command's own one, which two decimals
  // round to 0.00.
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Объект содержит стороны длиной менее 0.00 м.")});
}

TEST_F(ShapeCommandsTest, LengthAndWidthMakeARectangleTwiceTheWidthAroundTheAxis) {
  Map()->GetFloors()->SetCurrent(Upper);
  auto* command = Start(new TkvPolCommandAddObjectWithLengthAndWidth(new TRecordingCreator(&Log)));
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите первую точку"));
  ClickAt(-4, 0);
  // The state counts the points already given: 0 waits for the start of the axis, 1 for its end
  // and 2 for the width.
  EXPECT_EQ(command->GetState(), 1);
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите вторую точку"));
  MoveTo(4, 0);
  // The end of the axis follows the pointer before it is clicked, and lies at the floor's level
  // like the finished points.
  ExpectNear(command->GetAxisEnd(), 4, 0, 3, Pixel());
  ClickAt(4, 0);
  EXPECT_EQ(command->GetState(), 2);
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите ширину"));
  MoveTo(1, 2);
  const double px = Pixel();
  // The foot is the pointer's projection on the axis: (1, 2) falls on (1, 0), and the distance
  // between the two, 2, is the width. It is laid off on both sides, so the rectangle measures 4
  // across.
  ExpectNear(command->GetFoot(), 1, 0, 3, px);
  EXPECT_NEAR(command->GetWidth(), 2, px);
  ClickAt(1, 2);
  EXPECT_FALSE(Running(command));
  ASSERT_EQ(Log.Created, 1);
  ASSERT_EQ(Log.Points.size(), 4u);
  // start - n, start + n, end + n, end - n with n the axis normal (0, 1) times the width
  ExpectNear(Log.Points[0], -4, -2, 3, px);
  ExpectNear(Log.Points[1], -4, 2, 3, px);
  ExpectNear(Log.Points[2], 4, 2, 3, px);
  ExpectNear(Log.Points[3], 4, -2, 3, px);
}

TEST_F(ShapeCommandsTest, ASlantedAxisGivesAnOutlineAtRightAnglesToIt) {
  auto* command = Start(new TkvPolCommandAddObjectWithLengthAndWidth(new TRecordingCreator(&Log)));
  ClickAt(-3, -3);
  ClickAt(3, 3);
  // The foot of (-1, 1) on the diagonal is (0, 0), so the width is the square root of 2, about
  // 1.41. Both sides together give about 2.83 across, and the axis is about 8.49 long.
  ClickAt(-1, 1);
  EXPECT_FALSE(Running(command));
  ASSERT_EQ(Log.Points.size(), 4u);
  const TPoint3 &a = Log.Points[0], &b = Log.Points[1], &c = Log.Points[2];
  // the short side across the axis, the long side along it
  const double across = std::hypot(b.X - a.X, b.Y - a.Y);
  const double along = std::hypot(c.X - b.X, c.Y - b.Y);
  // Two clicked ends can each be off by a pixel, hence twice the tolerance.
  EXPECT_NEAR(across, 2 * std::sqrt(2.0), 2 * Pixel());
  EXPECT_NEAR(along, 6 * std::sqrt(2.0), 2 * Pixel());
  // The dot product of the two sides is zero at a right angle. The corners are computed from the
  // axis, so clicks rounded to pixels do not disturb the angle and the tolerance can be tight.
  EXPECT_NEAR((b.X - a.X) * (c.X - b.X) + (b.Y - a.Y) * (c.Y - b.Y), 0, 1e-6);
}

TEST_F(ShapeCommandsTest, AZeroWidthEndsWithoutAnObjectAndEscapeCancels) {
  auto* flat = Start(new TkvPolCommandAddObjectWithLengthAndWidth(new TRecordingCreator(&Log)));
  ClickAt(-4, 0);
  ClickAt(4, 0);
  // on the axis line itself
  ClickAt(2, 0);
  EXPECT_FALSE(Running(flat));
  EXPECT_EQ(Log.Created, 0);
  EXPECT_TRUE(Log.Destroyed);
  // A zero width ends the command silently, unlike the flat rectangle, which reports its zero
  // sides.
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();

  // A log of its own, because Log already carries the destroyed creator of the first command.
  TCreatorLog escaped;
  auto* command = Start(new TkvPolCommandAddObjectWithLengthAndWidth(new TRecordingCreator(&escaped)));
  ClickAt(-4, 0);
  ClickAt(4, 0);
  MoveTo(0, 3);
  Escape();
  EXPECT_FALSE(Running(command));
  EXPECT_EQ(escaped.Created, 0);
  EXPECT_EQ(escaped.Cancelled, 1);
}

TEST_F(ShapeCommandsTest, AClickWithoutADrawingOrWithoutAFloorRaises) {
  struct TCase {
    const char* name;
    bool drawing;
    bool floors;
    const char* error;
  };
  // The order matters: the second case clears the floors of the shared drawing and nothing brings
  // them back, so it has to stay last.
  const TCase cases[] = {
      {"no drawing", false, true, "Объект не связан с чертежём полевой модели."},
      {"no current floor", true, false, "Чёртёж полевой модели не содержит этажа."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.floors) {
      Map()->GetFloors()->Clear();
      ASSERT_EQ(Map()->GetCurrentFloor(), nullptr);
    }
    TCreatorLog log;
    TkvPolCommandAddPolyLineObject outline(new TRecordingCreator(&log));
    TkvPolCommandAddRectObject rect(new TRecordingCreator(&log));
    TkvPolCommandAddObjectWithLengthAndWidth axis(new TRecordingCreator(&log));
    for (TkvPolMapCommand* command : std::initializer_list<TkvPolMapCommand*>{&outline, &rect, &axis}) {
      command->SetDrawing(c.drawing ? Map() : nullptr);
      // No view passes the click on, so the button that MouseDown looks at is set by hand.
      command->Button = mbLeft;
      try {
        command->MouseDown();
        // This records the failure and goes on, so the remaining commands are still tried.
        ADD_FAILURE() << "no exception";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
      }
    }
    // The check comes before any change: after the refused click each command still waits for its
    // first point.
    EXPECT_EQ(outline.GetOutline().size(), 0u);
    EXPECT_TRUE(rect.GetWaitingFirstCorner());
    EXPECT_EQ(axis.GetState(), 0);
  }
}

TEST_F(ShapeCommandsTest, AnObjectOnAnotherFloorAsksToSwitchToIt) {
  TkvPolDBGItem* upperRoom = nullptr;
  {
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolRoom");
    IkvDBGraphic* bound = KvDBGraphicOf(Map()->CreateObject(desc));
    ASSERT_NE(bound, nullptr);
    upperRoom = dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem());
    ASSERT_NE(upperRoom, nullptr);
    // The outline lies at 3.5, above the level 3 of Upper, while Ground is the current floor.
    upperRoom->SetOutline({{0, 0, 3.5}, {4, 0, 3.5}, {4, 4, 3.5}, {0, 4, 3.5}}, 1);
    static_cast<TkvPolVolume*>(upperRoom)->SetHeight(2);
  }
  TkvGraphicObject* graphic = upperRoom->GetGraphic();
  const QString question =
      Format(QStringLiteral("По своей геометрии объект '%s' будет принадлежать этажу '%s'.\r\n\r\nПереключиться на этот этаж?"),
             {graphic->GetDisplayName(), Upper->GetDisplayName()});
  TCreatorLog log;
  TkvPolCommandAddPolyLineObject command(new TRecordingCreator(&log));
  command.SetDrawing(Map());

  AnswerYes = false;
  command.CheckFloorOfObject(graphic);
  EXPECT_EQ(Questions, QStringList{question});
  // Answering no leaves the current floor as it was, so the second call has to ask again.
  EXPECT_EQ(Map()->GetCurrentFloor(), Ground);

  AnswerYes = true;
  command.CheckFloorOfObject(graphic);
  EXPECT_EQ(Questions.size(), 2);
  EXPECT_EQ(Map()->GetCurrentFloor(), Upper);

  // on the current floor now: nothing asked
  command.CheckFloorOfObject(graphic);
  EXPECT_EQ(Questions.size(), 2);
}

}  // namespace shapecommands_test

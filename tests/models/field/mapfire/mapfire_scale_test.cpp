// Zero point and scaling of the current floor or the whole drawing, and the drawing's
// element scales adjusted by a drawn segment.

#include "kv_mapfire_fixture.h"

#include "models/field/drawing/kv_polrooms.h"
#include "models/field/ui/kv_polscalecommands.h"

namespace kvmapfiretest {
namespace {

// Compared as a whole with the message of each exception, so a failure for another reason does not
// pass as the expected one.
const QString kNoMap = QStringLiteral("Команда не связана с чертежом.");

// Three rooms show what a command touches: Low on the lower, current floor, High with the same
// outline on the upper one, and Fixed beside Low but with moving and scaling switched off. Low and
// High differ only in floor, so a change in one alone shows that the command kept to that floor.
class MapFireScale : public MapFire {
protected:
  void SetUp() override {
    MapFire::SetUp();
    kvtest::TPolBuilding building(Map());
    Low = building.Add("PolRoom", kvtest::TPolBuilding::Rect(1, 1, 3, 2, 0), 3)->GetGraphic();
    Fixed = building.Add("PolRoom", kvtest::TPolBuilding::Rect(-4, 1, -2, 2, 0), 3)->GetGraphic();
    High = building.Add("PolRoom", kvtest::TPolBuilding::Rect(1, 1, 3, 2, 3), 3)->GetGraphic();
    Fixed->SetOption(goMovable, false);
    Fixed->SetOption(goScalable, false);
  }
  static void ExpectRect(TkvGraphicObject* graphic, double x1, double y1, double x2, double y2, double z,
                         double tolerance = 1e-9) {
    // Corners 0 and 2 lie on a diagonal and so fix the rectangle. The tolerance allows for the
    // pixel a click hits, but the width must be exact even then, because every point has to get
    // the same shift.
    const std::vector<TPoint3> points = Outline(graphic);
    ASSERT_EQ(points.size(), 4u);
    ExpectPoint(points[0], x1, y1, z, tolerance);
    ExpectPoint(points[2], x2, y2, z, tolerance);
    // moved or scaled as a whole
    EXPECT_NEAR(points[2].X - points[0].X, x2 - x1, 1e-9);
  }

  TkvGraphicObject* Low = nullptr;
  TkvGraphicObject* Fixed = nullptr;
  TkvGraphicObject* High = nullptr;
};

TEST_F(MapFireScale, ZeroPointMovesTheCurrentFloorOnly) {
  Start(new TkvPolCommandSetZeroPoint());
  ClickAt(2, 1);
  EXPECT_FALSE(CommandRuns());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  // The clicked point becomes the origin, so (2, 1) is taken from each corner: (1, 1) goes to (-1,
  // 0) and (3, 2) to (1, 1).
  ExpectRect(Low, -1, 0, 1, 1, 0, kvClickTolerance);
  ExpectRect(Fixed, -4, 1, -2, 2, 0);
  ExpectRect(High, 1, 1, 3, 2, 3);
}

// The drawn segment 0..2 typed as 4 m: factor 2 in x and y, z kept.
TEST_F(MapFireScale, ScaleCurrentFloorOrWholeDrawing) {
  for (const bool currentOnly : {true, false}) {
    SCOPED_TRACE(currentOnly);
    // each pass starts from the same geometry
    for (auto [graphic, z] : {std::pair{Low, 0.0}, std::pair{High, 3.0}}) {
      const std::vector<TPoint3> rect = kvtest::TPolBuilding::Rect(1, 1, 3, 2, z);
      // Fixed needs no reset, since neither pass may change it.
      for (int i = 0; i < 4; ++i) graphic->GetPoints()->GetItem(i)->SetPoint(rect[size_t(i)]);
    }
    auto* command = new TkvPolCommandScaleGraphic();
    command->SetCurrentFloorOnly(currentOnly);
    // twice the drawn length, whatever pixel the clicks hit
    command->OnInputValue = [](TkvGraphicCommand*, const QString&, double& value) {
      EXPECT_NEAR(value, 2, kvClickTolerance) << "the drawn length is the default";
      // Doubling the offered length keeps the factor at exactly 2: a drawn 1.96 becomes 3.92. A
      // constant 4 would carry the pixel error of the clicks into the factor.
      value *= 2;
      return true;
    };
    Start(command);
    ClickAt(0, 0);
    ClickAt(2, 0);
    EXPECT_FALSE(CommandRuns());
    // The scaling is about the drawing's origin and not the first click, so (1, 1) goes to (2, 2)
    // and (3, 2) to (6, 4), within 1e-9.
    ExpectRect(Low, 2, 2, 6, 4, 0);
    ExpectRect(Fixed, -4, 1, -2, 2, 0);
    if (currentOnly)
      ExpectRect(High, 1, 1, 3, 2, 3);
    else
      ExpectRect(High, 2, 2, 6, 4, 3);
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(MapFireScale, ActionsWalkEveryFloorWhenAsked) {
  TkvPolScaleAction scale(Map());
  // The z factor of 1 keeps the rooms on their floors' levels.
  scale.Factor = TPoint3(0.5, 0.5, 1);
  scale.SetCurrentFloorOnly(false);
  EXPECT_TRUE(scale.Execute(Map(), true));
  ExpectRect(Low, 0.5, 0.5, 1.5, 1, 0);
  ExpectRect(High, 0.5, 0.5, 1.5, 1, 3);
  ExpectRect(Fixed, -4, 1, -2, 2, 0);

  Map()->GetFloors()->SetCurrent(Upper);
  TkvPolSetZeroPointAction move(Map());
  // The offset is added to the points: High goes from (0.5, 0.5) to (1.5, 1.5), while Low stays
  // because the upper floor is now the current one.
  move.Offset = TPoint3(1, 1, 0);
  EXPECT_TRUE(move.Execute(Map(), true));
  ExpectRect(Low, 0.5, 0.5, 1.5, 1, 0);
  ExpectRect(High, 1.5, 1.5, 2.5, 2, 3);
}

TEST_F(MapFireScale, WithoutADrawingEveryCommandRaises) {
  TkvPolSetZeroPointAction action(nullptr);
  try {
    action.Execute(Low, true);
    // Reached only when nothing was raised; without it a missing exception would let the test
    // pass.
    ADD_FAILURE() << "an object with points needs the drawing";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), kNoMap);
  }
  for (auto mode : {TkvPolCommandScaleElement::smHatching, TkvPolCommandScaleElement::smFirePoint,
                    TkvPolCommandScaleElement::smVentilation}) {
    try {
      // For the element scales the constructor itself raises, before any click.
      TkvPolCommandScaleElement command(nullptr, mode);
      ADD_FAILURE() << "mode " << int(mode);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), kNoMap);
    }
  }
  // the commands started without a drawing: the click raises, nothing moves
  auto* zero = new TkvPolCommandSetZeroPoint();
  Run(zero);
  EXPECT_EQ(ClickError(zero, 2, 1), kNoMap);
  auto* scale = new TkvPolCommandScaleGraphic();
  scale->OnInputValue = [](TkvGraphicCommand*, const QString&, double& value) {
    value = 4;
    return true;
  };
  Run(scale);
  // The first click only sets the start of the segment and needs no drawing. The second one
  // applies the factor and raises, so it goes through ClickError.
  ClickAt(0, 0);
  EXPECT_EQ(ClickError(scale, 2, 0), kNoMap);
  ExpectRect(Low, 1, 1, 3, 2, 0);
  ExpectRect(High, 1, 1, 3, 2, 3);
}

// Each mode follows the segment while it is drawn; a click keeps the value, Esc puts the
// start value back.
TEST_F(MapFireScale, ElementScalesLiveAndCancelled) {
  using TMode = TkvPolCommandScaleElement::TMode;
  // The rows must stand in the order of the mode values, because the mode's number is used below
  // as an index into this table.
  const struct {
    TMode Mode;
    double (TkvPmsScale::*Get)() const;
    void (TkvPmsScale::*Set)(double);
  } modes[] = {
      {TkvPolCommandScaleElement::smHatching, &TkvPmsScale::GetHatching, &TkvPmsScale::SetHatching},
      {TkvPolCommandScaleElement::smFirePoint, &TkvPmsScale::GetFirePoint, &TkvPmsScale::SetFirePoint},
      {TkvPolCommandScaleElement::smVentilation, &TkvPmsScale::GetVentilation, &TkvPmsScale::SetVentilation},
  };
  TkvPmsScale& scales = Settings()->Scales();
  for (const auto& m : modes) {
    SCOPED_TRACE(int(m.Mode));
    (scales.*m.Set)(1.5);
    // The next mode's scale, wrapping from the last to the first, serves as the witness that the
    // command changes its own scale only.
    const double others = (scales.*modes[(int(m.Mode) + 1) % 3].Get)();
    auto* command = new TkvPolCommandScaleElement(Map(), m.Mode);
    Run(command);
    // The command takes the start value when it is made or started, before the first click; this
    // is what Esc puts back.
    EXPECT_EQ(command->InitialScale, 1.5);
    ClickAt(0, 0);
    MoveTo(2.5, 0);
    // The length of the segment is itself the new scale: from 0 to 2.5 gives 2.5.
    EXPECT_NEAR((scales.*m.Get)(), 2.5, kvClickTolerance) << "live";
    Key(Qt::Key_Escape);
    EXPECT_FALSE(CommandRuns());
    EXPECT_EQ((scales.*m.Get)(), 1.5) << "cancel restores the start value";

    // A new command, again from 1.5, this time finished by the second click, after which the drawn
    // value stays.
    Run(new TkvPolCommandScaleElement(Map(), m.Mode));
    ClickAt(0, 0);
    ClickAt(3, 0);
    EXPECT_FALSE(CommandRuns());
    EXPECT_NEAR((scales.*m.Get)(), 3, kvClickTolerance);
    EXPECT_EQ((scales.*modes[(int(m.Mode) + 1) % 3].Get)(), others) << "the other scales stay";
  }
}

}  // namespace
}  // namespace kvmapfiretest

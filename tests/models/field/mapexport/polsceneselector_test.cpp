// The field-model object finder through the OpenGL scene's pick: objects of the current
// floor only (labels of any floor), a closed outline by its inside, an open one by a segment
// in the pick rectangle, the nearest object winning (plain distance to points, squared
// distance to sides), the first met on a tie.

#include "kv_mapexport_fixture.h"

#include "graphics/objects/kv_lines.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/ui/kv_polsceneselector.h"

#include <cmath>

namespace polsceneselector_test {

using kvmapexporttest::Rect;

const auto* const KOGLFonts = ::testing::AddGlobalTestEnvironment(new kvmapexporttest::TOGLFonts);

class PolSceneSelectorTest : public kvmapexporttest::PolPlanScene {
 protected:
  void SetUp() override {
    PolPlanScene::SetUp();
    if (IsSkipped()) return;
    Selector = std::make_unique<TkvPolSceneSelector>(&Scene);
  }
  void TearDown() override {
    Selector.reset();
    PolPlanScene::TearDown();
  }
  // As the map view asks: a 3 x 3 pixel rectangle round the point.
  // as the map view asks a selector: the cursor point and the 3 x 3 area around it
  TkvGraphicObject* PickAt(const QPoint& window) { return Scene.PickObject(window.x(), window.y(), 3, 3, Map.get()); }
  TkvGraphicObject* PickAt(double x, double y) { return PickAt(At(x, y)); }
  TPoint3 PickCentre(const QPoint& window) { return Scene.ScreenToScenePoint(window.x(), window.y()); }

  std::unique_ptr<TkvPolSceneSelector> Selector;
};

TEST_F(PolSceneSelectorTest, IsTheScenesFinderUntilItGoes) {
  EXPECT_EQ(Scene.GetSelector(), Selector.get());
  Selector.reset();
  EXPECT_EQ(Scene.GetSelector(), nullptr);
}

TEST_F(PolSceneSelectorTest, ARoomOfAnotherFloorIsNotPickedButItsLabelIs) {
  TkvPolLayer* ground = AddFloor(0, QStringLiteral("Первый"));
  TkvPolLayer* upper = AddFloor(3, QStringLiteral("Второй"));
  TkvPolDBGItem* room = Add("PolRoom", Rect(-6, -4, 6, 4, 0));
  auto* graphic = dynamic_cast<TkvPolGraphic2D*>(room->GetGraphic());
  ASSERT_NE(graphic, nullptr);
  TkvPolText* label = graphic->GetLabel();
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(label->GetVisible());
  const TkvBounds& box = label->GetBounds();
  ASSERT_FALSE(box.Empty);
  const double lx = (box.Min.X + box.Max.X) / 2, ly = (box.Min.Y + box.Max.Y) / 2;

  struct TCase {
    TkvPolLayer* Floor;
    double X, Y;
    TkvGraphicObject* Expected;
  } cases[] = {
      {ground, -5, -3, graphic},
      {ground, lx, ly, label},
      {upper, -5, -3, nullptr},
      {upper, lx, ly, label},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Floor->GetName().toStdString() << " at " << c.X << ", " << c.Y);
    Map->GetFloors()->SetCurrent(c.Floor);
    ASSERT_EQ(Map->GetCurrentFloor(), c.Floor);
    EXPECT_EQ(PickAt(c.X, c.Y), c.Expected);
  }
}

// A room whose floor was never shown has not made its label yet: the pick makes it and
// finds it, as it finds a label made long before.
TEST_F(PolSceneSelectorTest, TheLabelOfARoomNeverDrawnIsPickedOnAnotherFloor) {
  AddFloor(0, QStringLiteral("Первый"));
  TkvPolLayer* upper = AddFloor(3, QStringLiteral("Второй"));
  Map->GetFloors()->SetCurrent(upper);
  TkvPolDBGItem* room = Add("PolRoom", Rect(-6, -4, 6, 4, 0));
  auto* graphic = dynamic_cast<TkvPolGraphic2D*>(room->GetGraphic());
  ASSERT_NE(graphic, nullptr);
  ASSERT_EQ(graphic->CurrentLabel(), nullptr);
  TkvGraphicObject* picked = PickAt(0, 0);
  ASSERT_NE(graphic->CurrentLabel(), nullptr);
  EXPECT_EQ(picked, graphic->CurrentLabel());
  EXPECT_EQ(PickAt(-5, -3), nullptr);
}

// A detector inside a room: a pick 0.1 right of and above the detector is 0.141 from it
// (plain distance) and s from the room's left side (s² counted).
TEST_F(PolSceneSelectorTest, TheNearestOfDetectorAndRoomSideWins) {
  const QPoint window = At(0, 0);
  const TPoint3 c = PickCentre(window);
  struct TCase {
    double Side;
    bool Room;
  } cases[] = {{0.35, true}, {0.4, false}};
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Side);
    Map->Clear();
    // the label far off at the room's centre
    TkvPolDBGItem* room = Add("PolRoom", Rect(c.X - each.Side, c.Y - 4, c.X + 8, c.Y + 4));
    TkvPolDBGItem* sensor = Add("PolSensor", {{c.X - 0.1, c.Y - 0.1, 2.5}});
    ASSERT_TRUE(room && sensor);
    TkvGraphicObject* picked = PickAt(window);
    ASSERT_EQ(Selector->GetCandidates().size(), 2u);
    for (const auto& candidate : Selector->GetCandidates()) {
      if (candidate.Object == room->GetGraphic())
        EXPECT_NEAR(candidate.Distance, each.Side * each.Side, 1e-9);
      else
        EXPECT_NEAR(candidate.Distance, std::sqrt(0.02), 1e-9);
    }
    EXPECT_EQ(picked, each.Room ? room->GetGraphic() : sensor->GetGraphic());
  }
}

TEST_F(PolSceneSelectorTest, AnOpenOutlineIsHitOnlyBySegment) {
  // a vertical obstacle drawn as a diagonal line: its bounds cover the whole square
  TkvPolDBGItem* wall = Add("PolWallVert", {{-4, -4, 0}, {4, 4, 0}});
  ASSERT_NE(wall, nullptr);
  TkvGraphicObject* line = wall->GetGraphic();
  ASSERT_FALSE(line->HasOption(goClosed));
  struct TCase {
    double X, Y;
    bool Hit;
  } cases[] = {{1, 1, true}, {-3, -3, true}, {1.05, 1, true}, {2, -2, false}, {-3, 3, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << ", " << c.Y);
    EXPECT_EQ(PickAt(c.X, c.Y), c.Hit ? line : nullptr);
  }
  // the pick point off the line by a pixel's fraction: the squared distance to its foot
  PickAt(1.05, 1);
  ASSERT_EQ(Selector->GetCandidates().size(), 1u);
  EXPECT_LT(Selector->GetCandidates()[0].Distance, 0.01);
}

TEST_F(PolSceneSelectorTest, OnATieTheFirstMetWinsAndResetForgets) {
  TkvPolDBGItem* first = Add("PolRoom", Rect(-4, -2, 4, 2));
  TkvPolDBGItem* second = Add("PolRoom", Rect(-4, -2, 4, 2));
  ASSERT_TRUE(first && second);
  TkvGraphicObject* picked = PickAt(-3, -1);
  const auto& candidates = Selector->GetCandidates();
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].Distance, candidates[1].Distance);
  EXPECT_NE(candidates[0].Object, candidates[1].Object);
  EXPECT_EQ(picked, candidates[0].Object);
  Selector->Reset();
  EXPECT_TRUE(Selector->GetCandidates().empty());
}

// The distance rule by itself: a closed outline counts its closing side; feet beyond a side
// do not count, and a hit without any foot is 1e300.
TEST(PolSceneSelectorDistance, FeetOnSidesOnly) {
  static const bool once = [] {
    KvgRegisterEngineClasses();
    return true;
  }();
  (void)once;
  TkvGraphicObject* root = KvNewGraphic<TkvGraphicObject>();
  auto* outline = KvNewGraphic<TkvPolyLine>(root);
  outline->SetParent(root);
  TkvBounds everywhere;
  everywhere.Min = TPoint3(-100, -100, -1e300);
  everywhere.Max = TPoint3(100, 100, 1e300);
  everywhere.Empty = false;
  struct TCase {
    const char* Name;
    std::vector<TPoint3> Points;
    bool Closed;
    TPoint3 Pick;
    bool Hit;
    double Distance;
  } cases[] = {
      // the closing side x = 0 is the nearest
      {"closing side", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, true, {1, 5, 0}, true, 1},
      {"outside", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, true, {11, 5, 0}, false, 0},
      // open: without the closing side the nearest foot is on y = 0
      {"open", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, false, {1, 2, 0}, true, 4},
      // a segment seen from beyond its end: no foot
      {"no foot", {{0, 0, 0}, {1, 0, 0}}, false, {5, 3, 0}, true, 1e300},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvPoints* points = outline->GetPoints();
    points->SetCount(0);
    for (const TPoint3& p : c.Points) points->AddPoint(p);
    outline->SetOption(goClosed, c.Closed);
    double distance = -1;
    EXPECT_EQ(TkvPolSceneSelector::HitObject(outline, c.Pick, everywhere, distance), c.Hit);
    if (c.Hit) {
      EXPECT_DOUBLE_EQ(distance, c.Distance);
    }
  }
  TkvGraphicObject::Free(root);
}

}  // namespace polsceneselector_test

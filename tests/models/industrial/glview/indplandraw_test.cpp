// The site plan as the editor shows it: pixel-sized objects at a whole-site zoom, the
// highlight of a selection, the legend's picture and the safe-radius zones.

#include <cmath>

#include "graphics/engine/kv_sceneselection.h"
#include "kv_indplanview_fixture.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indsituations.h"
#include "support/kv_test_widgets.h"

namespace kvindplanviewtest {
namespace {

using PlanDrawTest = PlanViewTest;

// Colours as the screen shows them (Windows values have red in the lowest byte).
constexpr int kRiskRed[] = {255, 0, 0};          // 0x0000FF
// The lowest byte 0x6A is red and the highest 0xFF is blue, so the triple lists the bytes of
// 0xFF6A6A from right to left.
constexpr int kValvesBlue[] = {0x6A, 0x6A, 0xFF};  // 0xFF6A6A, a valve without substance
constexpr int kZoneOrange[] = {255, 0xA0, 0};    // 0x00A0FF

// QRect counts both corners as inside, so a half of 4 looks at 9 by 9 pixels centred on the point.
int CountAround(const QImage& image, const QPoint& at, int half, const int (&rgb)[3]) {
  return CountNear(image, QRect(at - QPoint(half, half), at + QPoint(half, half)), rgb[0], rgb[1], rgb[2], 60);
}

TEST_F(PlanDrawTest, PixelSizedObjectsStayDrawnAtAHundredMetresAPixel) {
  Plan->SetCullByView(true);
  // a large site: the plan's bounds span it, the two dots are a few pixels each
  T_kv_Building* far = Place<T_kv_Building>(20000, 20000);
  far->GetPoints()->AddXYZ(20100, 20000, 0);
  far->GetPoints()->AddXYZ(20100, 20100, 0);
  Place<T_kv_RiskPoint>(0, 0);
  Place<T_kv_Valves>(-3000, 0);
  // The window's shorter side in pixels times 100 units: 600 pixels would show 60000 units. The
  // valves at -3000 then stand 30 pixels from the risk point, so their search boxes do not
  // overlap.
  const double side = 100.0 * std::min(Window()->width(), Window()->height());
  ShowArea(0, 0, side);
  ASSERT_NEAR(Scene()->GetUnitsPerPixelX(), 100, 5);
  const QImage image = Grab();
  EXPECT_GT(CountAround(image, At(0, 0), 4, kRiskRed), 0);
  EXPECT_GT(CountAround(image, At(-3000, 0), 4, kValvesBlue), 0);
}

TEST_F(PlanDrawTest, AContainerOfNoAreaIsADotOfTwoPixels) {
  T_kv_Container* container = Place<T_kv_Container>(0, 0);
  container->PrimaryParams()->Area = 0.0;
  const QImage image = Grab();
  // the substance colour of a container without substance
  EXPECT_GT(CountAround(image, At(0, 0), 3, kValvesBlue), 0);
  // This box covers 6 to 10 pixels right of the centre, so a dot grown that far would be counted.
  EXPECT_EQ(CountAround(image, At(0, 0) + QPoint(8, 0), 2, kValvesBlue), 0);
}

// Strongly blue pixels: the highlight over white.
int CountBlue(const QImage& image, const QRect& area) {
  int n = 0;
  // Clipping keeps pixel() inside the picture; an area wholly outside it leaves an empty rectangle
  // and the count is 0.
  const QRect a = area.intersected(image.rect());
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      // Blue must lead both red and green by more than 40. White leads by 0 and is not counted,
      // (100, 100, 255) leads by 155 and is.
      n += qBlue(p) - qRed(p) > 40 && qBlue(p) - qGreen(p) > 40;
    }
  return n;
}

TEST_F(PlanDrawTest, SelectedOutlinesAndPicturesGetTheBlueHighlight) {
  T_kv_Building* building = Place<T_kv_Building>(-20, -20);
  building->GetPoints()->AddXYZ(20, -20, 0);
  building->GetPoints()->AddXYZ(20, 20, 0);
  building->GetPoints()->AddXYZ(-20, 20, 0);
  // outside the left edge: white, or the highlight's blue
  const QRect beside(At(-20, 0) - QPoint(4, 10), At(-20, 0) + QPoint(-1, 10));
  // The strip is 4 pixels wide and 21 high. Finding no blue here first ties the later count to the
  // selection.
  EXPECT_EQ(CountBlue(Grab(), beside), 0);
  building->SetSelected(true);
  EXPECT_GT(CountBlue(Grab(), beside), 10);
}

TEST_F(PlanDrawTest, TheLegendKeepsTwoHundredFiftySixPixelsAtEveryZoom) {
  Legend()->SetVisible(true);
  for (double side : {100.0, 5000.0}) {
    SCOPED_TRACE(side);
    ShowArea(0, 0, side);
    Grab();
    auto* legend = static_cast<TkvImage*>(Legend());
    // The width is in plan units, so the division gives pixels. At 0.2 units a pixel the legend
    // must be 51.2 units wide, at 10 units 2560.
    EXPECT_NEAR(legend->GetWidth() / Scene()->GetUnitsPerPixelX(), 256, 0.5);
  }
}

TEST_F(PlanDrawTest, AnEmptyLegendSaysNoDataInDarkRed) {
  Legend()->SetVisible(true);
  auto* legend = static_cast<T_kv_Legend*>(Legend());
  const QRect area(At(0, 0) - QPoint(0, 60), At(0, 0) + QPoint(256, 60));
  EXPECT_GT(CountNear(Grab(), area, 128, 0, 0, 30), 10);
  const int emptyHeight = legend->Height;
  // one row instead of the text
  Place<T_kv_RiskPoint>(-30, -30);
  // The picture is taken before the rows and the height are read, so both are checked after a
  // drawing that includes the risk point.
  EXPECT_EQ(CountNear(Grab(), area, 128, 0, 0, 30), 0);
  EXPECT_EQ(legend->Rows().Count(), 1);
  EXPECT_GT(legend->Height, emptyHeight - 10);
}

// Builds a straight pipeline along y = 0 and gives it one situation per radius, in the order of
// the list. An empty list adds no situation.
T_kv_Pipeline* FlamePipeline(T_kv_IndastrialMap* plan, double x1, double x2, std::initializer_list<double> radii) {
  auto* pipeline = KvNewGraphic<T_kv_Pipeline>(plan);
  pipeline->EnsureFirstVertex()->SetXYZ(x1, 0, 0);
  pipeline->GetPoints()->AddXYZ(x2, 0, 0);
  pipeline->SetParent(plan);
  for (double radius : radii) {
    auto* situation = static_cast<T_kv_Situation*>(pipeline->Situations()->AddItem());
    situation->SafeRadiusFlame = radius;
  }
  return pipeline;
}

TEST_F(PlanDrawTest, ZonesRunAtTheLargestRadiusForOneIdentifierOrAll) {
  constexpr int flame = 4;
  // The radii are out of order on purpose of the check: 30 is neither first nor last, so taking
  // either end of the list would miss the outline expected at y = 30.
  FlamePipeline(Plan, -10, 10, {12.5, 30, 0.00005});
  struct TCase {
    int Shown;
    bool Drawn;
  };
  for (const TCase c : {TCase{flame, true}, TCase{255, true}, TCase{0, false}, TCase{1, false}}) {
    SCOPED_TRACE(c.Shown);
    Plan->GetSafeRadiusSettings()->SetDisplayedRadius(c.Shown);
    const QImage image = Grab();
    // the outline 30 above the pipeline, nothing of it at 12.5
    EXPECT_EQ(CountAround(image, At(0, 30), 3, kZoneOrange) > 0, c.Drawn);
    EXPECT_EQ(CountAround(image, At(0, 12.5), 2, kZoneOrange), 0);
  }
}

TEST_F(PlanDrawTest, PlanWithLegendAndZonesLooksAsItsReference) {
  T_kv_Building* building = Place<T_kv_Building>(-40, 0);
  building->GetPoints()->AddXYZ(-10, 0, 0);
  building->GetPoints()->AddXYZ(-10, 25, 0);
  building->GetPoints()->AddXYZ(-40, 25, 0);
  T_kv_Pipeline* pipeline = FlamePipeline(Plan, -30, 20, {6});
  // Lowers the first vertex from (-30, 0) to (-30, -20), so the pipeline slants up to (20, 0).
  pipeline->GetPoints()->GetItem(0)->SetXYZ(-30, -20, 0);
  auto* container = Place<T_kv_Container>(30, -25);
  static_cast<T_kv_Situation*>(container->Situations()->AddItem())->SafeRadiusMaximum = 8.0;
  Place<T_kv_RiskPoint>(35, 20);
  Place<T_kv_Valves>(0, -20);
  Plan->GetSafeRadiusSettings()->SetDisplayedRadius(T_kv_SafeRadiusSettings::kAll);
  Legend()->GetPosition()->SetXYZ(-48, -48, 0);
  Legend()->SetVisible(true);
  building->SetSelected(true);
  // The first picture is dropped and the second compared, so whatever a first drawing sets up is
  // already in place.
  Grab();
  EXPECT_TRUE(kvtest::CompareWithReference(Grab(), QStringLiteral("industrial_plan_legend_zones")));
}

}  // namespace
}  // namespace kvindplanviewtest

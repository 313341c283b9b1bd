// Arrows, circles and hatching drawn by the OpenGL scene under Xvfb, checked by their
// pixels: a filled arrow head, a circle of a few pixels whatever the zoom, hatch rows;
// a picture of one of each is saved with the screenshots.

#include "graphics/engine/kv_pens.h"
#include "graphics/objects/kv_arrow.h"
#include "graphics/objects/kv_hatching.h"
#include "support/kv_test_widgets.h"

#include "kv_shapesdraw_testutil.h"

#include <QDir>

namespace kv_shapesdraw_test {

using kvshapesdraw::ShapesDraw;

const QRgb KWhite = qRgb(255, 255, 255);
const QRgb KRed = qRgb(255, 0, 0);
const QRgb KBlue = qRgb(0, 0, 255);
const QRgb KBlack = qRgb(0, 0, 0);
const QRgb KGreen = qRgb(0, 255, 0);

TEST_F(ShapesDraw, FilledArrowHeadWithinItsTriangle) {
  auto* arrow = Add<TkvArrow>();
  arrow->SetOption(goClosed, true);
  arrow->SetHeadSize(4, 4);
  arrow->GetStartPoint()->SetPoint(TPoint3(-8, 0, 0));
  arrow->GetEndPoint()->SetPoint(TPoint3(8, 0, 0));
  arrow->GetPen()->SetColor(0xFF0000);    // blue
  arrow->GetBrush()->SetColor(0x0000FF);  // red
  const QImage picture = Picture();
  // the head spans x 4 .. 8; at x = 5 it is 1.5 high either side
  EXPECT_TRUE(Near(picture.pixel(Column(5), Row(1.0)), KRed, 8)) << std::hex << picture.pixel(Column(5), Row(1.0));
  EXPECT_TRUE(Near(picture.pixel(Column(5), Row(-1.0)), KRed, 8));
  EXPECT_TRUE(Near(picture.pixel(Column(7), Row(0.25)), KRed, 8));
  for (const auto& [x, y] : {std::pair{5.0, 1.9}, {3.5, 1.0}, {8.5, 0.0}, {7.0, 1.0}})
    EXPECT_TRUE(Near(picture.pixel(Column(x), Row(y)), KWhite, 8)) << x << ", " << y;
  // the shaft ends at the base: blue on the left of the head, the red fill right of it
  EXPECT_GT(CountNear(picture, KBlue, 40, Column(-6), Row(0) - 2, Column(3), Row(0) + 2), 9 * 20 - 4);
  EXPECT_EQ(CountNear(picture, KBlue, 40, Column(-9.5), 0, Column(-8.5), 199), 0);
}

TEST_F(ShapesDraw, PixelRadiusCircleKeepsItsSizeWhenZoomed) {
  auto* circle = Add<TkvCircle>();
  circle->SetRadius(6);
  circle->SetRadiusUnit(1);
  circle->GetPen()->SetColor(0);
  circle->GetBrush()->SetColor(0x00FF00);
  circle->GetPosition()->SetPoint(TPoint3(-2, 0, 0));
  for (double zoom : {20.0, 5.0}) {
    SCOPED_TRACE(zoom);
    Scene.SetExtents2D(zoom, zoom / 2);
    const QImage picture = Picture();
    const double scale = 400 / zoom;
    const int cx = int(200 - 2 * scale), cy = 100;
    // green inside 4 pixels, an outline near 6, white beyond 8: 1 pixel of tolerance
    EXPECT_EQ(CountNear(picture, KGreen, 24, cx - 3, cy - 3, cx + 3, cy + 3), 49);
    int ink = 0;
    for (const auto& [dx, dy] : {std::pair{6, 0}, {-6, 0}, {0, 6}, {0, -6}})
      for (int k = -1; k <= 1; ++k)
        if (!Near(picture.pixel(cx + dx + (dy ? k : 0), cy + dy + (dx ? k : 0)), KWhite, 40)) ++ink;
    EXPECT_GE(ink, 4);
    for (const auto& [dx, dy] : {std::pair{9, 0}, {-9, 0}, {0, 9}, {0, -9}, {7, 7}})
      EXPECT_TRUE(Near(picture.pixel(cx + dx, cy + dy), KWhite, 8)) << dx << ", " << dy;
  }
}

TEST_F(ShapesDraw, HatchRowsEveryStepInsideTheOutline) {
  auto* hatching = Add<TkvHatching>();
  for (const TPoint3& p : {TPoint3(-4, -4, 0), TPoint3(4, -4, 0), TPoint3(4, 4, 0), TPoint3(-4, 4, 0)})
    hatching->GetPoints()->AddPoint(p);
  hatching->SetAngle(0);
  hatching->SetStep(1);
  hatching->GetPen()->SetColor(0);
  const QImage picture = Picture();
  // seven rows y = -3 .. 3, a pixel either way; nothing half-way between nor outside
  for (int y = -3; y <= 3; ++y) {
    const int row = Row(y);
    EXPECT_GT(CountNear(picture, KBlack, 60, Column(-3.5), row - 1, Column(3.5), row + 1), 7 * 20 - 4) << y;
    EXPECT_EQ(CountNear(picture, KBlack, 60, Column(-3.5), Row(y + 0.5), Column(3.5), Row(y + 0.5)), 0) << y;
  }
  EXPECT_EQ(CountNear(picture, KBlack, 60, Column(4.5), 0, 399, 199), 0);
  EXPECT_EQ(CountNear(picture, KBlack, 60, 0, 0, Column(-4.5), 199), 0);
}

TEST_F(ShapesDraw, ScreenshotOfEach) {
  auto* arrow = Add<TkvArrow>();
  arrow->SetOption(goClosed, true);
  arrow->SetHeadSize(1, 1.5);
  arrow->GetStartPoint()->SetPoint(TPoint3(-9, -3, 0));
  arrow->GetEndPoint()->SetPoint(TPoint3(-3, 3, 0));
  arrow->GetBrush()->SetColor(0x0000FF);
  auto* circle = Add<TkvCircle>();
  circle->SetRadius(1.5);
  circle->StartAngle = 30;
  circle->EndAngle = 300;
  circle->GetBrush()->SetColor(0x00C000);
  circle->GetPosition()->SetPoint(TPoint3(0, 0, 0));
  auto* hatching = Add<TkvHatching>();
  for (const TPoint3& p : {TPoint3(3, -4, 0), TPoint3(9, -4, 0), TPoint3(9, 4, 0), TPoint3(6, 0, 0), TPoint3(3, 4, 0)})
    hatching->GetPoints()->AddPoint(p);
  hatching->SetStep(0.4);
  hatching->GetPen()->SetColor(0xFF0000);
  const QImage picture = Picture();
  EXPECT_GT(CountNear(picture, KRed, 40, 0, 0, 399, 199), 20);
  EXPECT_GT(CountNear(picture, qRgb(0, 0xC0, 0), 40, 0, 0, 399, 199), 200);
  EXPECT_GT(CountNear(picture, KBlue, 40, Column(3), 0, 399, 199), 100);
  ASSERT_TRUE(picture.save(QDir(kvtest::ScreenshotDir()).filePath(QStringLiteral("arrow_circle_hatching.png"))));
}

}  // namespace kv_shapesdraw_test

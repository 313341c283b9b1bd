// Pictures: the raster test scene draws a small drawing through the scene's helpers;
// the same drawing made directly with QPainter must match within a tolerance. Both
// pictures go to the build folder's screenshots for a person to look at.

#include "kv_test_scenes.h"

#include "support/kv_test_env.h"

#include "graphics/engine/kv_fonts.h"

#include <QDir>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

namespace scene_raster_test {

using kvscenetest::ColorOf;
using kvscenetest::RasterScene;

// Colours are packed with red in the low byte and blue in the high one, the reverse of QRgb. Pixel
// checks therefore pass them through ColorOf first; comparing 0x0000FF with a QRgb directly would
// test for blue.
constexpr quint32 clRed = 0x0000FF;
constexpr quint32 clGreen = 0x00A000;
constexpr quint32 clBlue = 0xFF0000;
constexpr quint32 clBlack = 0x000000;

// Creates the folder on the way, since QImage::save does not make missing directories. mkpath also
// succeeds when the folder already exists, so each test can call this on its own.
QString ShotPath(const QString& name) {
  const QString dir = kvtest::BinaryDir() + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Pixels whose largest channel difference exceeds `channel`.
int Differing(const QImage& a, const QImage& b, int channel) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // The limit is exclusive: with channel 48 a difference of 48 passes and 49 counts. A pixel
      // adds one however many of its channels differ, and alpha is not compared.
      if (std::abs(qRed(p) - qRed(q)) > channel || std::abs(qGreen(p) - qGreen(q)) > channel ||
          std::abs(qBlue(p) - qBlue(q)) > channel)
        ++n;
    }
  return n;
}

// 200 × 100 pixels showing 0 .. 20 × 0 .. 10: 10 pixels per unit.
class RasterFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Fixes the resolution before the scene is built, so sizes derived from it do not vary with
    // the machine's display.
    SetScreenPixelsPerInchY(96);
    scene = std::make_unique<RasterScene>(200, 100);
    // 200 / 20 and 100 / 10 both give 10 pixels per unit, so the rectangle has the viewport's
    // proportions and fills it without spare margins.
    scene->ZoomToRect(TPoint3(0, 0, 0), TPoint3(20, 10, 0));
  }
  // Scene y grows upwards and pixel y downwards, hence the subtraction from the height: (5, 2)
  // becomes (50, 80). It repeats the scene's mapping by hand, so the reference picture relies on
  // the mapping test below.
  static QPointF Px(double x, double y) { return QPointF(x * 10, 100 - y * 10); }
  std::unique_ptr<RasterScene> scene;
};

TEST_F(RasterFixture, TheViewMapsTenPixelsPerUnit) {
  EXPECT_DOUBLE_EQ(scene->GetPixelsPerUnitX(), 10);
  EXPECT_EQ(scene->GetVisibleMin(), TPoint3(0, 0, 0));
  QPoint p;
  const TPoint3 s(5, 2, 0);
  scene->SceneToScreen(&s, p);
  EXPECT_EQ(p, QPoint(50, 80));
}

// Both pictures must be painted in the same order, because shapes overlap: the red line passes
// under the triangle and the ellipse. Moving one step in the handler means moving its counterpart
// in the reference.
TEST_F(RasterFixture, ASmallDrawingMatchesTheSameDrawnWithQPainter) {
  scene->SetOnDraw([](TkvScene* s) {
    s->SetLineWidth(2);
    s->SetPenColorOpaque(clRed);
    s->DrawLine(TPoint3(1, 1, 0), TPoint3(19, 9, 0));
    TPointList triangle;
    triangle.Add(2, 2);
    triangle.Add(7, 2);
    triangle.Add(2, 5);
    s->SetBrushColorOpaque(clGreen);
    s->FillPointList(triangle);
    s->SetLineWidth(1);
    s->DrawEllipse(TPoint3(15, 5, 0), TSize2(3, 3), clBlack, clBlue);
    s->DrawHighlightRect(TRect2(2, 9, 6, 7));
    // The highlight passes set their own pen colour and width and do not put the old ones back, so
    // the hatch has to state both again.
    s->SetPenColorOpaque(clBlack);
    s->SetLineWidth(1);
    s->FillHatch(TRect2(9, 4, 12, 1), 0, 1);
  });
  // SetOnDraw only stores the handler; this call runs it. The image is read straight afterwards,
  // so the painting has to be finished on return.
  scene->Redraw(true);
  const QImage actual = scene->Image().convertToFormat(QImage::Format_RGB32);

  QImage reference(200, 100, QImage::Format_RGB32);
  reference.fill(Qt::white);
  {
    QPainter p(&reference);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(ColorOf(clRed), 2);
    // QPen's default square cap would lengthen the line by half its width at each end; a flat cap
    // stops exactly at the end points.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(Px(1, 1), Px(19, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(ColorOf(clGreen));
    p.drawPolygon(QPolygonF({Px(2, 2), Px(7, 2), Px(2, 5)}));
    // Fill without a pen, then outline without a brush, mirrors the two steps of DrawEllipse. The
    // radius of 3 units is 30 pixels.
    p.setBrush(ColorOf(clBlue));
    p.drawEllipse(Px(15, 5), 30.0, 30.0);
    p.setPen(QPen(ColorOf(clBlack), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(Px(15, 5), 30.0, 30.0);
    // Three outlines on the same path, each narrower and more opaque than the last, build the soft
    // edge of the highlight. The mitre join keeps the corners square.
    const double widths[] = {4, 3, 2};
    const int alphas[] = {50, 100, 150};
    for (int i = 0; i < 3; ++i) {
      QPen h(ColorOf(0xFF0000, quint8(alphas[i])), widths[i]);
      h.setCapStyle(Qt::FlatCap);
      h.setJoinStyle(Qt::MiterJoin);
      p.setPen(h);
      p.drawPolygon(QPolygonF({Px(2, 9), Px(6, 9), Px(6, 7), Px(2, 7)}));
    }
    QPen hatch(ColorOf(clBlack), 1);
    hatch.setCapStyle(Qt::FlatCap);
    p.setPen(hatch);
    // Each line climbs 3 units over 3 units of width, so the starts begin one rectangle height to
    // the left: c runs from 6 to 11, six lines. They are not clipped, so the last one ends at (14,
    // 4), outside the rectangle.
    for (double c = 9 - 3; c < 12; c += 1) p.drawLine(Px(c, 1), Px(c + 3, 4));
  }
  actual.save(ShotPath(QStringLiteral("scene_raster_drawing")));
  reference.save(ShotPath(QStringLiteral("scene_raster_drawing_reference")));
  // an ellipse of 500 chords against Qt's own curve differs on its rim only
  const int differing = Differing(actual, reference, 48);
  EXPECT_LE(differing, 200 * 100 / 100) << differing << " pixels differ";
  // and the picture shows each part where it belongs
  EXPECT_EQ(actual.pixel(150, 50), ColorOf(clBlue).rgb());
  // Pixel (30, 75) is scene point (3, 2.5), inside the triangle, whose slanted side is at y 4.4
  // there, and clear of the red line at about y 1.9.
  EXPECT_EQ(actual.pixel(30, 75), ColorOf(clGreen).rgb());
  EXPECT_EQ(actual.pixel(5, 5), qRgb(255, 255, 255));
}

// The transform called last acts on the points first: (4, 0) turns to (0, 4), then shifts to (10,
// 9). With the two calls swapped the line would land elsewhere.
TEST_F(RasterFixture, MatrixStackMovesAndTurnsWhatIsDrawn) {
  scene->SetOnDraw([](TkvScene* s) {
    s->SetPenColorOpaque(clBlack);
    s->SetLineWidth(1);
    s->PushMatrix();
    s->Translate(10, 5, 0);
    s->Rotate(90, 0, 0, 1);
    s->DrawLine(TPoint3(0, 0, 0), TPoint3(4, 0, 0));  // becomes (10,5) → (10,9)
    s->PopMatrix();
    s->DrawLine(TPoint3(1, 1, 0), TPoint3(3, 1, 0));  // untouched
  });
  scene->Redraw(true);
  const QImage& image = scene->Image();
  image.save(ShotPath(QStringLiteral("scene_raster_matrix")));
  EXPECT_EQ(image.pixel(100, 30), qRgb(0, 0, 0));   // on the turned line (x 10, y 7)
  EXPECT_NE(image.pixel(130, 50), qRgb(0, 0, 0));   // where it would be unturned
  EXPECT_EQ(image.pixel(20, 90), qRgb(0, 0, 0));
}

TEST_F(RasterFixture, StippleAndBlending) {
  scene->SetOnDraw([](TkvScene* s) {
    s->SetPenColorOpaque(clBlack);
    s->SetLineWidth(1);
    // With a factor of 1 each pattern bit covers one pixel, so the pattern repeats every 16
    // pixels.
    s->SetLineStipple(0x00FF, 1);  // 8 on, 8 off
    s->DrawLine2D(TPoint3(0, 9, 0), TPoint3(16, 9, 0));
    s->SetLineStipple(0xFFFF, 1);
    s->SetBrushColorAlpha(clRed, 128);
    s->FillRect(TRect2(0, 5, 2, 3));  // blending off: opaque
    s->SetBlending(true);
    s->FillRect(TRect2(4, 5, 6, 3));
    s->SetBlending(false);
  });
  scene->Redraw(true);
  const QImage image = scene->Image().convertToFormat(QImage::Format_RGB32);
  image.save(ShotPath(QStringLiteral("scene_raster_stipple_blend")));
  int dark = 0;
  // Row 10 is scene y 9. The line is 160 pixels long, ten repeats of the pattern with 8 dark
  // pixels each, hence 80; the tolerance of 4 allows for the ends.
  for (int x = 0; x < 160; ++x)
    if (qRed(image.pixel(x, 10)) < 128) ++dark;
  EXPECT_NEAR(dark, 80, 4);
  EXPECT_EQ(image.pixel(10, 60), qRgb(255, 0, 0));
  const QRgb blended = image.pixel(50, 60);
  EXPECT_EQ(qRed(blended), 255);
  // Alpha 128 over white leaves 255 - 128 = 127 of green, while red is 255 in both colours and
  // stays there.
  EXPECT_NEAR(qGreen(blended), 127, 3);
}

TEST_F(RasterFixture, MonochromeDrawsTheMonochromeColour) {
  scene->SetOnDraw([](TkvScene* s) {
    s->SetBrushColorOpaque(clRed);
    s->FillRect(TRect2(0, 10, 20, 0));
  });
  scene->SetBackgroundColor(0);  // paints at once: no window
  EXPECT_EQ(scene->Image().pixel(10, 10), ColorOf(clRed).rgb());
  scene->SetMonochrome(true);
  scene->Redraw(true);
  EXPECT_EQ(scene->Image().pixel(10, 10), qRgb(255, 255, 255));
}

TEST_F(RasterFixture, HitTestReadsThePixelsOfTheArea) {
  QByteArray buffer;
  const auto line = [&] {
    scene->SetPenColorOpaque(0xFFFFFF);
    scene->SetLineWidth(1);
    scene->DrawLine2D(TPoint3(0, 5, 0), TPoint3(20, 5, 0));  // pixel row 50
  };
  struct Case {
    int x, y;
    bool hit;
  } cases[] = {{100, 48, true}, {100, 10, false}, {0, 46, true}, {195, 95, false}};
  // The case at y 46 must hit the line on row 50, so the tested area has to reach at least four
  // rows below the given point. One buffer serves all cases, which is why EndHitTest must hand it
  // back empty.
  for (const Case& c : cases) {
    ASSERT_TRUE(scene->BeginHitTest(c.x, c.y, buffer, 4, 4));
    EXPECT_EQ(buffer.size(), 5 * 5 * 3);
    EXPECT_EQ(scene->HitTestDrawing(buffer, line), c.hit) << c.x << "," << c.y;
    scene->EndHitTest(buffer);
    EXPECT_TRUE(buffer.isEmpty());
  }
  // the hit test leaves the picture alone
  EXPECT_EQ(scene->Image().pixel(100, 50), qRgb(255, 255, 255));
}

TEST_F(RasterFixture, DrawToRendersIntoAnotherPicture) {
  scene->SetOnDraw([](TkvScene* s) {
    s->SetBrushColorOpaque(clGreen);
    s->FillRect(TRect2(0, 10, 10, 0));
  });
  QImage bitmap;
  // No Redraw comes first: DrawTo runs the stored handler itself and gives the empty image the
  // viewport's size. Ten units make 100 pixels, so x 50 is in the fill and x 150 shows the
  // background.
  scene->DrawTo(bitmap);
  ASSERT_EQ(bitmap.size(), QSize(200, 100));
  EXPECT_EQ(bitmap.pixel(50, 50), ColorOf(clGreen).rgb());
  EXPECT_EQ(bitmap.pixel(150, 50), qRgb(255, 255, 255));
}

}  // namespace scene_raster_test

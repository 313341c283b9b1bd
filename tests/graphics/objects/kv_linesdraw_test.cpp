// The line objects drawn by the OpenGL scene under Xvfb, checked by their pixels: a thick
// line's band, a translucent fill under an opaque outline, a thick polyline, a polygon and
// the many segments of a page; a picture of one of each is saved with the screenshots.

#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_lines.h"
#include "support/kv_test_widgets.h"

#include "kv_shapesdraw_testutil.h"

#include <QDir>

namespace kv_linesdraw_test {

// The shared 400 x 200 picture of (-10, -5) .. (10, 5), 20 pixels per unit, y up.
class LinesDraw : public kvshapesdraw::ShapesDraw {
protected:
  using ShapesDraw::Near;
  static bool Near(QRgb c, int r, int g, int b, int tolerance) { return Near(c, qRgb(r, g, b), tolerance); }
};

TEST_F(LinesDraw, HalfUnitThickLineCoversAQuarterUnitEachSide) {
  auto* line = Add<TkvLine>();
  line->GetPoint(0)->SetPoint(TPoint3(-8, 0, 0));
  line->GetPoint(1)->SetPoint(TPoint3(8, 0, 0));
  line->SetColor(0x0000FF);  // red
  line->SetThickness(0.5f);
  line->NeedPen()->SetAlpha(60);  // drawn opaque all the same
  const QImage picture = Picture();
  for (int x : {60, 200, 340}) {
    int first = -1, last = -1;
    for (int y = 0; y < 200; ++y) {
      if (Near(picture.pixel(x, y), 255, 0, 0, 8)) {
        if (first < 0) first = y;
        last = y;
      }
    }
    // y from 0.25 down to -0.25: rows 95 .. 104, a pixel either way at most
    EXPECT_NEAR(first, Row(0.25), 1) << x;
    EXPECT_NEAR(last, Row(-0.25) - 1, 1) << x;
  }
  // nothing beyond the ends
  EXPECT_TRUE(Near(picture.pixel(20, 100), 255, 255, 255, 0));
}

TEST_F(LinesDraw, TranslucentFillUnderAnOpaqueOutline) {
  // a black bar under the middle shows through the fill
  auto* bar = Add<TkvLine>();
  bar->GetPoint(0)->SetPoint(TPoint3(-2, 0, 0));
  bar->GetPoint(1)->SetPoint(TPoint3(2, 0, 0));
  bar->SetThickness(1);
  auto* square = Add<TkvPolyLineEx>();
  for (const TPoint3& p : {TPoint3(-4, -4, 0), TPoint3(4, -4, 0), TPoint3(4, 4, 0), TPoint3(-4, 4, 0)})
    square->GetPoints()->AddPoint(p);
  square->SetOption(goClosed, true);
  square->SetColor(0xFF0000);  // blue outline
  square->NeedBrush()->SetColor(0x00FF00);
  square->GetBrush()->SetAlpha(128);
  const QImage picture = Picture();
  // green over white, half and half
  EXPECT_TRUE(Near(picture.pixel(200 - 60, 100 - 40), 127, 255, 127, 4)) << std::hex << picture.pixel(140, 60);
  // green over black
  EXPECT_TRUE(Near(picture.pixel(200, 100), 0, 128, 0, 4)) << std::hex << picture.pixel(200, 100);
  // the outline opaque blue on the square's left side
  bool blue = false;
  for (int x = 118; x <= 122; ++x) blue = blue || Near(picture.pixel(x, 100), 0, 0, 255, 8);
  EXPECT_TRUE(blue);
  // outside: white
  EXPECT_TRUE(Near(picture.pixel(20, 20), 255, 255, 255, 0));
}

TEST_F(LinesDraw, OneOfEachIsDrawnAndSaved) {
  // a plain line and a thick one
  auto* line = Add<TkvLine>();
  line->GetPoint(0)->SetPoint(TPoint3(-9, 4, 0));
  line->GetPoint(1)->SetPoint(TPoint3(-5, 4, 0));
  auto* thick = Add<TkvLine>();
  thick->GetPoint(0)->SetPoint(TPoint3(-9, 2.5, 0));
  thick->GetPoint(1)->SetPoint(TPoint3(-5, 2.5, 0));
  thick->SetThickness(0.5f);
  thick->SetColor(0x0000C0);
  // a thick polyline with round caps
  auto* band = Add<TkvPolyLineEx>();
  for (const TPoint3& p : {TPoint3(-3, 1, 0), TPoint3(0, 4, 0), TPoint3(3, 1, 0)}) band->GetPoints()->AddPoint(p);
  band->SetColor(0x008000);
  band->SetWidth(1);
  band->SetStartCap(1);
  band->SetEndCap(1);
  // a polygon
  auto* polygon = Add<TkvPolygon2D>();
  polygon->SetColor(0xC08000);
  TkvArray<TPoint2F> points;
  for (TPoint2F p : {TPoint2F{5, 1}, TPoint2F{9, 1}, TPoint2F{9, 4}, TPoint2F{7, 2}, TPoint2F{5, 4}}) points.Add(p);
  polygon->SetPoints(points);
  // a page's segments: a comb of 30
  auto* comb = Add<TkvMultiLine2D>();
  TkvArray<TPoint2F> teeth;
  TkvArray<quint16> pairs;
  for (int i = 0; i < 30; ++i) {
    teeth.Add(TPoint2F{float(-9 + i * 0.5), -4.5f});
    teeth.Add(TPoint2F{float(-9 + i * 0.5), -1.5f});
    pairs.Add(quint16(2 * i));
    pairs.Add(quint16(2 * i + 1));
  }
  comb->AddLines(teeth, pairs);
  const QImage picture = Picture();
  ASSERT_TRUE(picture.save(QDir(kvtest::ScreenshotDir()).filePath(QStringLiteral("lines_objects.png"))));
  // each left its mark
  EXPECT_TRUE(Near(picture.pixel(60, Row(2.5)), 192, 0, 0, 8));
  EXPECT_TRUE(Near(picture.pixel(200, Row(4) + 2), 0, 128, 0, 8));
  // the round cap reaches half the width beyond the first vertex
  EXPECT_TRUE(Near(picture.pixel(200 - 3 * 20 - 8, Row(1)), 0, 128, 0, 8));
  EXPECT_TRUE(Near(picture.pixel(200 + 8 * 20, Row(1.5)), 0, 128, 192, 8));
  // the notch of the polygon stays empty
  EXPECT_TRUE(Near(picture.pixel(200 + 7 * 20, Row(3.5)), 255, 255, 255, 0));
  int dark = 0;
  for (int x = 15; x < 320; ++x) dark += qGray(picture.pixel(x, Row(-3))) < 128;
  // one pixel per tooth, 30 teeth
  EXPECT_EQ(dark, 30);
}

// A line that also draws a marker away from its own points, as a subclass may.
class TMarkedLine : public TkvLine {
public:
  using TkvLine::TkvLine;

protected:
  void DoDraw(TkvScene* scene) override {
    TkvLine::DoDraw(scene);
    scene->FillRect(TRect2(5, 3.5, 6, 4.5));
  }
};

// Picking by pixels skips objects whose bounds are far from the cursor, but never one that
// draws beyond them: a thick band, a subclass's own marks.
TEST_F(LinesDraw, PickFindsBandsAndMarksBeyondThePointsAndSkipsNothingDrawnThere) {
  Root->SetSelectMode(3);
  for (int i = 0; i < 200; ++i) {
    auto* small = Add<TkvLine>();
    small->GetPoint(0)->SetPoint(TPoint3(-9 + (i % 20) * 0.4, -4.5 + (i / 20) * 0.25, 0));
    small->GetPoint(1)->SetPoint(TPoint3(-8.9 + (i % 20) * 0.4, -4.5 + (i / 20) * 0.25, 0));
  }
  auto* band = Add<TkvLine>();
  band->GetPoint(0)->SetPoint(TPoint3(-8, 0, 0));
  band->GetPoint(1)->SetPoint(TPoint3(8, 0, 0));
  band->SetThickness(4);
  auto* marked = Add<TMarkedLine>();
  marked->GetPoint(0)->SetPoint(TPoint3(3, -4, 0));
  marked->GetPoint(1)->SetPoint(TPoint3(4, -4, 0));
  Picture();
  const auto pick = [this](double x, double y) {
    return Scene.PickObject(200 + int(x * 20) - 2, Row(y) - 2, 4, 4, Root);
  };
  // 1.8 units (36 pixels) off the band's points, inside the band
  EXPECT_EQ(pick(0, 1.8), band);
  EXPECT_EQ(pick(-7.9, -1.8), band);
  EXPECT_EQ(pick(5.5, 4), marked);
  EXPECT_EQ(pick(-8.95, -4.5), Root->GetChild(0));
  EXPECT_EQ(pick(-1.35, -2.25), Root->GetChild(199));
  EXPECT_EQ(pick(3.5, -4), marked);
  EXPECT_EQ(pick(0, 3), nullptr);
  EXPECT_EQ(pick(9, -4), nullptr);
}

}  // namespace kv_linesdraw_test

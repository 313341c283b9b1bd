// The legend of the individual-flow map drawn by the OpenGL scene under Xvfb: each entry's
// symbol in its colour, the arrow heads of wide and of narrow rows, and a settings colour
// reaching its entry at the next drawing.

#include "models/evacuation/eteit/kv_eteitlegend.h"

#include "graphics/engine/kv_graphicobject.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/plots/kv_plotsmap.h"

#include "graphics/objects/kv_shapesdraw_testutil.h"
#include "graphics/objects/opengl/kv_oglfonts_testutil.h"

namespace kv_eteitlegenddraw_test {

// 400 x 200 pixels over (-10, -5) .. (10, 5), 20 pixels per unit, y up.
class EteItLegendDraw : public kvshapesdraw::ShapesDraw {
protected:
  static constexpr double RowHeight = 0.6;
  static constexpr double Left = -9.5;
  static constexpr double Bottom = -4.6;

  void SetUp() override {
    ShapesDraw::SetUp();
    if (IsSkipped()) return;
    // the legend writes its captions
    kvtest::EnsureOGLFontManager();
    Map = KvNewGraphic<T_kv_EteIt_Map>();
  }
  void TearDown() override {
    if (Map) TkvGraphicObject::Free(Map);
    ShapesDraw::TearDown();
  }
  TkvEteItLegend* AddLegend(double width) {
    auto* legend = KvNewGraphic<TkvEteItLegend>(Map, Root);
    legend->SetParent(Root);
    legend->SetSize(width, 15.4 * RowHeight);
    legend->GetPosition()->SetPoint(TPoint3(Left, Bottom, 0));
    Width = width;
    return legend;
  }
  // The symbol rectangle of the row'th entry (from 0) in scene units, as the legend lays it out.
  TRect2 Symbol(int row) const {
    const double rh = RowHeight;
    const double top = 15.4 * rh - 1.2 * rh - 0.1 * rh - row * rh;
    const double sw = (Width - 0.3 * rh) * 0.3;
    return TRect2(Left + 0.2 * rh, Bottom + top, Left + 0.2 * rh + sw, Bottom + top - 0.8 * rh);
  }
  // Its outline a pixel either way included.
  int CountIn(const QImage& picture, const TRect2& r, QRgb colour) const {
    return CountNear(picture, colour, 40, Column(r.X1) - 1, Row(r.Y1) - 1, Column(r.X2) + 1, Row(r.Y2) + 1);
  }
  // Rows of pixels from the highest to the lowest of the colour inside the rectangle.
  int Extent(const QImage& picture, const TRect2& r, QRgb colour) const {
    int first = -1, last = -1;
    for (int y = Row(r.Y1) - 2; y <= Row(r.Y2) + 2; ++y)
      if (CountNear(picture, colour, 40, Column(r.X1), y, Column(r.X2), y) > 0) {
        if (first < 0) first = y;
        last = y;
      }
    return first < 0 ? 0 : last - first + 1;
  }

  T_kv_EteIt_Map* Map = nullptr;
  double Width = 0;
};

const QRgb Red = qRgb(255, 0, 0);
const QRgb Green = qRgb(0, 128, 0);
const QRgb Blue = qRgb(0, 0, 255);
const QRgb Black = qRgb(0, 0, 0);

TEST_F(EteItLegendDraw, EachEntryShowsItsColour) {
  AddLegend(18);
  const QImage picture = Picture();
  const QRgb colours[] = {Green, qRgb(255, 191, 0), Red, Green, Red, qRgb(255, 255, 0), Black,
                          Red,   Blue,              Green, Red, Blue, Green, Black};
  for (int row = 0; row < 14; ++row) {
    SCOPED_TRACE(row);
    EXPECT_GT(CountIn(picture, Symbol(row), colours[row]), 3);
  }
  // an outline swatch is hollow; a hatching has gaps
  const TRect2 swatch = Symbol(0);
  EXPECT_TRUE(Near(picture.pixel(Column((swatch.X1 + swatch.X2) / 2), Row((swatch.Y1 + swatch.Y2) / 2)),
                   qRgb(255, 255, 255), 0));
  EXPECT_LT(CountIn(picture, Symbol(3), Green), CountIn(picture, Symbol(3), qRgb(255, 255, 255)) * 2);
}

TEST_F(EteItLegendDraw, ArrowHeadsOfWideAndNarrowRows) {
  struct Case {
    double Width;
    double HeadWidth;  // scene units
  };
  // wide rows: 0.8 of the symbol's height; narrow ones: 0.65 of 0.8 of its width
  for (const Case& c : {Case{18, 0.8 * 0.8 * RowHeight}, Case{1.5, 0.65 * 0.8 * (1.5 - 0.3 * RowHeight) * 0.3}}) {
    SCOPED_TRACE(c.Width);
    TkvEteItLegend* legend = AddLegend(c.Width);
    const QImage picture = Picture();
    // rows 7 and 10: the red path arrow and the red direction arrow
    for (int row : {7, 10}) {
      SCOPED_TRACE(row);
      EXPECT_NEAR(Extent(picture, Symbol(row), Red), c.HeadWidth * 20, 2.0);
    }
    TkvGraphicObject::Free(legend);
  }
}

TEST_F(EteItLegendDraw, SettingsColourReachesItsEntry) {
  AddLegend(18);
  EXPECT_EQ(CountIn(Picture(), Symbol(5), Blue), 0);
  Map->GetPlotsSettings()->SetCongestionColour(0xFF0000);  // blue
  const QImage picture = Picture();
  EXPECT_GT(CountIn(picture, Symbol(5), Blue), 3);
  EXPECT_EQ(CountIn(picture, Symbol(5), qRgb(255, 255, 0)), 0);
}

}  // namespace kv_eteitlegenddraw_test

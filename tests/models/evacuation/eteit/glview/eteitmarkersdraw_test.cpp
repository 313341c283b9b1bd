// The two markers drawn by the OpenGL scene under Xvfb, selected and not: the red cross
// of a blocked path and the red flag on a black pole of a fire's starting point.

#include "models/evacuation/eteit/kv_eteitmarkers.h"

#include "graphics/engine/kv_graphicobject.h"
#include "models/evacuation/eteit/kv_eteitmap.h"

#include "graphics/objects/kv_shapesdraw_testutil.h"

#include <memory>

namespace kv_eteitmarkersdraw_test {

// 400 x 200 pixels over (-10, -5) .. (10, 5), 20 pixels per unit, y up.
class EteItMarkersDraw : public kvshapesdraw::ShapesDraw {
protected:
  void SetUp() override {
    ShapesDraw::SetUp();
    if (IsSkipped()) return;
    Map = KvNewGraphic<T_kv_EteIt_Map>();
    Markers = TkvTable::Create<T_kv_EteItMarkerTable>(Map);
  }
  void TearDown() override {
    if (Markers) {
      Markers.reset();
      TkvGraphicObject::Free(Map);
    }
    ShapesDraw::TearDown();
  }
  T_kv_EteItMarker* Add(int kind, const TPoint3& at, bool selected) {
    auto* marker = static_cast<T_kv_EteItMarker*>(Markers->AddItem());
    marker->SetMarkerType(kind);
    marker->SetSize(4, 4);
    marker->GetPosition()->SetPoint(at);
    marker->GetGraphic()->SetParent(Root);
    marker->GetGraphic()->SetSelected(selected);
    EXPECT_EQ(marker->GetGraphic()->GetSelected(), selected);
    return marker;
  }
  bool White(const QImage& picture, double x, double y) const {
    return Near(picture.pixel(Column(x), Row(y)), qRgb(255, 255, 255), 0);
  }
  // A red pixel within one of the point: a one-pixel line may fall either side.
  bool Red(const QImage& picture, double x, double y) const {
    return CountNear(picture, qRgb(255, 0, 0), 40, Column(x) - 1, Row(y) - 1, Column(x) + 1, Row(y) + 1) > 0;
  }
  // Pixels not white in the three columns about x, from y0 down to y1.
  int Marked(const QImage& picture, double x, double y0, double y1) const {
    const int all = 3 * (Row(y1) - Row(y0) + 1);
    return all - CountNear(picture, qRgb(255, 255, 255), 0, Column(x) - 1, Row(y0), Column(x) + 1, Row(y1));
  }

  T_kv_EteIt_Map* Map = nullptr;
  std::unique_ptr<T_kv_EteItMarkerTable> Markers;
};

TEST_F(EteItMarkersDraw, BlockedPathIsARedCross) {
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    T_kv_EteItMarker* marker = Add(1, TPoint3(-5, 0, 0), selected);
    const QImage picture = Picture();
    // on both diagonals, off them inside the square
    for (const TPoint2& p : {TPoint2(-4, 1), TPoint2(-6, -1), TPoint2(-4, -1), TPoint2(-6, 1)})
      EXPECT_TRUE(Red(picture, p.X, p.Y)) << p.X << "," << p.Y;
    EXPECT_TRUE(White(picture, -3.6, 0.2));
    EXPECT_TRUE(White(picture, -5, 1.3));
    // the square's sides only show as the selection's outline
    const int side = Marked(picture, -7, 1.2, -1.2);
    if (selected) EXPECT_GT(side, 10);
    else EXPECT_EQ(side, 0);
    Markers->DeleteItemEx(marker, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  }
}

TEST_F(EteItMarkersDraw, FirePointIsARedFlagOnABlackPole) {
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    // pole at x = 3 from y = -2 to 2; flag down to y = -1 with its notch at (5.6, 0.5)
    T_kv_EteItMarker* marker = Add(2, TPoint3(5, 0, 0), selected);
    const QImage picture = Picture();
    for (const TPoint2& p : {TPoint2(4, 1.5), TPoint2(4, -0.5), TPoint2(6.5, 1.7), TPoint2(6.5, -0.8), TPoint2(5.2, 0.5)})
      EXPECT_TRUE(Red(picture, p.X, p.Y)) << p.X << "," << p.Y;
    // the notch cut out of the flag's free end, nothing below the flag but the pole
    EXPECT_TRUE(White(picture, 6.8, 0.5));
    EXPECT_TRUE(White(picture, 5, -1.5));
    // the pole's own column below the flag, dark where the pole is drawn
    int dark = 0;
    int light = 0;
    for (int y = Row(-1.2); y <= Row(-1.8); ++y) {
      const QRgb c = picture.pixel(Column(3), y);
      (qRed(c) + qGreen(c) + qBlue(c) < 300 ? dark : light) += 1;
    }
    if (!selected) {
      EXPECT_GT(dark, 10);
      EXPECT_EQ(light, 0);
      EXPECT_EQ(Marked(picture, 7, -1.2, -1.9), 0);
    } else {
      // dashed, and the rectangle outlined
      EXPECT_GT(dark, 2);
      EXPECT_GT(light, 2);
      EXPECT_GT(Marked(picture, 7, -1.2, -1.9), 3);
    }
    Markers->DeleteItemEx(marker, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  }
}

}  // namespace kv_eteitmarkersdraw_test

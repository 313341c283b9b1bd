// The passage band of a link drawn by the OpenGL scene under Xvfb: a translucent fill with
// an opaque outline between the two plots, shown only with the map's passage switch, drawn
// again from its cached triangles; and a floor with every kind of plot and link object
// against its reference picture.

#include "models/evacuation/eteit/kv_eteitgraphics.h"

#include "graphics/objects/kv_textobjects.h"
#include "models/evacuation/eteit/kv_eteit_floorcalc.h"
#include "models/evacuation/eteit/kv_eteitoutwidth.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "support/kv_test_widgets.h"

#include "graphics/objects/kv_shapesdraw_testutil.h"
#include "graphics/objects/opengl/kv_oglfonts_testutil.h"

namespace kv_eteitoutwidthdraw_test {

using eteit_floorcalc::MakeFloorCalc;
using eteit_floorcalc::TFloorCalcPtr;

// 400 x 200 pixels over (-10, -5) .. (10, 5), 20 pixels per unit, y up; the map is the
// scene's model. S (-8, -2)–(-2, 2) and T (2, -2)–(8, 2) both leave through their right
// edge; the passage from S to T is 2 m wide.
class EteItOutWidthDraw : public kvshapesdraw::ShapesDraw {
protected:
  void SetUp() override {
    ShapesDraw::SetUp();
    if (IsSkipped()) return;
    kvtest::EnsureOGLFontManager();
    Calc = MakeFloorCalc();
    Scene.SetModelObject(Calc->Map);
    // only the band between the plots: no arrows crossing it
    Calc->Settings()->SetShowOutputArrow(false);
    Calc->Settings()->SetShowEvacuationPaths(false);
    S = Calc->AddOnFloor(QStringLiteral("1"), -8, -2, -2, 2, 1);
    T = Calc->AddOnFloor(QStringLiteral("2"), 2, -2, 8, 2, 1);
    Link = Calc->Link(S, T);
    Passage = TkvEteItOutWidth::Of(Link);
    Passage->SetAutoWidth(false);
    Passage->SetWidth(kvDouble(2.0));
  }
  void TearDown() override {
    if (Calc) {
      Scene.SetModelObject(Root);
      Calc.reset();
    }
    ShapesDraw::TearDown();
  }
  QRgb At(const QImage& picture, double x, double y) const { return picture.pixel(Column(x), Row(y)); }

  TFloorCalcPtr Calc;
  T_kv_EteItPlot* S = nullptr;
  T_kv_EteItPlot* T = nullptr;
  TkvPlotLink* Link = nullptr;
  TkvEteItOutWidth* Passage = nullptr;
};

TEST_F(EteItOutWidthDraw, TranslucentBandWithAnOutlineOnlyWhileShown) {
  // 0xC0C0C0 at 80 of 255 over white
  const int shade = 255 - (255 - 192) * 80 / 255;
  for (bool shown : {true, false, true}) {
    SCOPED_TRACE(shown);
    Calc->Settings()->SetShowOutputWidth(shown);
    const QImage picture = Picture();
    for (double x : {-1.0, 0.0, 1.5}) {
      EXPECT_TRUE(Near(At(picture, x, 0.5), shown ? qRgb(shade, shade, shade) : qRgb(255, 255, 255), 6)) << x;
      // beside the band
      EXPECT_TRUE(Near(At(picture, x, 1.5), qRgb(255, 255, 255), 0)) << x;
    }
    // its long sides, one pixel either way
    const int outline = CountNear(picture, qRgb(192, 192, 192), 12, Column(-1), Row(1) - 1, Column(1), Row(1) + 1);
    if (shown)
      EXPECT_GT(outline, 30);
    else
      EXPECT_EQ(outline, 0);
  }
}

TEST_F(EteItOutWidthDraw, AnUnchangedBandIsDrawnFromItsCache) {
  Picture();
  const qint64 before = TkvEteItOutWidth::TriangulationCount();
  Picture();
  Picture();
  EXPECT_EQ(TkvEteItOutWidth::TriangulationCount(), before);
  Passage->SetWidth(kvDouble(1.0));
  Picture();
  Picture();
  EXPECT_EQ(TkvEteItOutWidth::TriangulationCount(), before + 1);
}

TEST_F(EteItOutWidthDraw, FloorWithEveryKindOfPlotAndLinkObject) {
  // S: occupied, selected; T: final through a doorway from S; a stair and a ramp plot
  // with an error; a congested plot; links plain and selected
  S->people_count = 25;
  S->GetGraphic()->SetSelected(true);
  T_kv_EteItPlot* stairs = Calc->AddOnFloor(QStringLiteral("3"), -8, 3, -4, 4.5, 2);
  stairs->SetPlotType(PTP_LADDER_UP);
  T_kv_EteItPlot* ramp = Calc->AddOnFloor(QStringLiteral("4"), -2, 3, 2, 4.5, 2);
  ramp->SetPlotType(PTP_RAMP_UP);
  ramp->HasError = true;
  T_kv_EteItPlot* congested = Calc->AddOnFloor(QStringLiteral("5"), 4, -4.5, 8, -3, 2);
  congested->people_count = 40;
  congested->Congested = true;
  T_kv_EteItPlot* doorwayTarget = Calc->AddOnFloor(QStringLiteral("6"), 4, 3, 8, 4.5, 2);
  Calc->LinkThrough(T, doorwayTarget, 1.2);
  TkvPlotLink* selected = Calc->Link(stairs, ramp);
  selected->GetGraphic()->SetSelected(true);
  for (T_kv_Plot* plot : {static_cast<T_kv_Plot*>(S), static_cast<T_kv_Plot*>(ramp)}) plot->RefreshGraphic();
  EXPECT_TRUE(kvtest::CompareWithReference(Picture(), QStringLiteral("gl_eteit_floor_objects")));
}

}  // namespace kv_eteitoutwidthdraw_test

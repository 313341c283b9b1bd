// A floor of the plan map with rescue objects drawn by the OpenGL scene under Xvfb: the
// translucent blue plot, the chain leaving it (blue, then a final green stair path with its
// amber outline), an unreachable red path, a path of no length as an arrow along x, and a
// selected plot and path with their highlight.

#include "models/evacuation/rescue/kv_etsgraphics.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"

#include "graphics/engine/kv_points.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"

#include "graphics/objects/kv_shapesdraw_testutil.h"
#include "support/kv_test_widgets.h"

#include <memory>

namespace etsgraphicsdraw_test {

class EtsGraphicsDraw : public kvshapesdraw::ShapesDraw {
protected:
  void SetUp() override {
    ShapesDraw::SetUp();
    if (IsSkipped()) return;
    Calc = std::make_unique<TkvEteItModel>();
    T_kv_EteIt_Map* map = Calc->Map;
    map->ClearLayers();
    map->SetSection(1);
    Floor = static_cast<TkvEteItLayer*>(map->AddFloor(QStringLiteral("1"), 0));
    Scene.SetModelObject(map);
  }
  void TearDown() override {
    if (Calc) {
      Scene.SetModelObject(nullptr);
      Rescue.reset();
      Calc.reset();
    }
    ShapesDraw::TearDown();
  }
  TkvEtsPlot* AddPlot(double x0, double y0, double x1, double y1) {
    auto* plot = static_cast<TkvEtsPlot*>(Rescue->Plots()->AddItem());
    plot->GetPoints()->SetRect(x0, y0, x1, y1, 0);
    plot->GetGraphic()->SetParent(Floor->GetSalvationGroup());
    return plot;
  }
  TkvEtsPath* AddPath(const TPoint3& from, const TPoint3& to) {
    auto* path = static_cast<TkvEtsPath*>(Rescue->Paths()->AddItem());
    path->GetPoints()->GetItem(0)->SetPoint(from);
    path->GetPoints()->GetItem(1)->SetPoint(to);
    path->GetGraphic()->SetParent(Floor->GetSalvationGroup());
    return path;
  }
  // The colour within a tolerance at the point, or one pixel about it.
  bool Shows(const QImage& picture, double x, double y, QRgb colour, int tolerance = 12) const {
    return CountNear(picture, colour, tolerance, Column(x) - 1, Row(y) - 1, Column(x) + 1, Row(y) + 1) > 0;
  }

  std::unique_ptr<TkvEteItModel> Calc;
  std::unique_ptr<TkvEtsModel> Rescue = std::make_unique<TkvEtsModel>();
  TkvEteItLayer* Floor = nullptr;
};

// the fill (alpha 100 of 255) over the white background
constexpr QRgb Over(int r, int g, int b) {
  return qRgb(255 - (255 - r) * 100 / 255, 255 - (255 - g) * 100 / 255, 255 - (255 - b) * 100 / 255);
}

TEST_F(EtsGraphicsDraw, AFloorWithRescueObjects) {
  TkvEtsPlot* plot = AddPlot(-9, -4, -5, 0);
  TkvEtsPath* first = AddPath({-7, -2, 0}, {-1, -2, 0});
  TkvEtsPath* stair = AddPath({-1, -2, 0}, {-1, 3, 0});
  first->SetPlot(plot);
  first->SetNextPath(stair);
  stair->SetType(etsPathStairUp);
  TkvEtsPath* loose = AddPath({2, 3, 0}, {8, 3, 0});
  AddPath({5, -2, 0}, {5, -2, 0});
  TkvEtsPlot* selected = AddPlot(6, 0, 9, 1.5);
  selected->GetGraphic()->SetSelected(true);
  loose->GetGraphic()->SetSelected(true);

  const QImage picture = Picture();
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("gl_ets_floor_rescue")));
  // the plot's fill, and its blue outline
  EXPECT_TRUE(Shows(picture, -8.5, -3.5, Over(0, 0, 255)));
  EXPECT_TRUE(Shows(picture, -9, -3, qRgb(0, 0, 255), 40));
  // the shaft of the first path over white (blue), of the final stair path (green)
  EXPECT_TRUE(Shows(picture, -3, -2, Over(0, 0, 255)));
  EXPECT_TRUE(Shows(picture, -1, 1, Over(0, 255, 0)));
  // the stair's outline is amber: its shaft side at x = -1 - 1 / 2.9
  EXPECT_TRUE(Shows(picture, -1 - 1 / 2.9, 1, qRgb(255, 191, 0), 60));
  // reached from nowhere: red
  EXPECT_TRUE(Shows(picture, 4, 3, Over(255, 0, 0)));
  // no length (and unreachable): 2 m along x about its point, the head to the right
  EXPECT_TRUE(Shows(picture, 4.2, -2, Over(255, 0, 0)));
  EXPECT_TRUE(Shows(picture, 5.3, -2.5, Over(255, 0, 0)));
  EXPECT_TRUE(Shows(picture, 5, -3.2, qRgb(255, 255, 255), 0)) << "nothing beyond the head";
}

}  // namespace etsgraphicsdraw_test

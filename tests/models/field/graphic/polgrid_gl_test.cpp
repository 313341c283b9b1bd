// The computational grid drawn: the calls it makes in the recording scene (hidden free
// surfaces, scaled opacity truncated, the depth test restored) and its picture through the
// OpenGL scene under Xvfb against a reference.

#include "../results/kv_polgrid_testutil.h"

#include "graphics/objects/kv_shapesdraw_testutil.h"
#include "kv_test_scenes.h"
#include "models/field/primitives/kv_polconsts.h"
#include "support/kv_test_widgets.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>

namespace polgrid_gl_test {

using kvpolgridtest::PolGridServer;

// One range from 0 to 10 s: a free surface (type 1), a closed window (type 4, scaled
// opacity), an outside face (type 2) and two white lines.
class PolGridDraw : public PolGridServer {
protected:
  void SetUp() override {
    PolGridServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AddRange(0, 10);
    AddSquare(0, 10, pttSurface, -8, -3, 5);
    AddSquare(0, 10, pttWindowMembrane, -4, -1, 5);
    AddSquare(0, 10, pttOutside, 2, -4, 6);
    AddLine(0, 10, {-9, 4, 0, 9, 4, 0});
    AddLine(0, 10, {0, -5, 0, 0, 5, 0});
    ASSERT_TRUE(Grid()->Load());
    ASSERT_NE(Grid()->GetRanges()->CurrentRange(), nullptr);
  }

  QStringList Calls(double factor) {
    kvscenetest::RecordingScene scene;
    Grid()->Draw(&scene, factor);
    QStringList calls;
    for (const QString& line : scene.Log)
      if (!line.startsWith(QStringLiteral("V3"))) calls << line;
    return calls;
  }
};

TEST_F(PolGridDraw, RectanglesOneTrianglePrimitiveLinesOneLinePrimitive) {
  kvscenetest::RecordingScene scene;
  Grid()->Draw(&scene, 0.333);
  // 200 * 0.333 = 66.6 truncated; the others unscaled
  EXPECT_EQ(Calls(0.333), (QStringList{"SetDepthTest 0", "SetPolygonFill 1", "SetBlending 1", "Begin 4",
                                       "SetBrushColor c0c0c0 70", "SetBrushColor 008000 66",
                                       "SetBrushColor 008000 70", "End", "Finish", "SetPenColor ffffff 200",
                                       "Begin 1", "End", "SetDepthTest 1", "SetBlending 0"}));
  ASSERT_EQ(scene.Primitives.size(), 2u);
  // corners 1, 2, 3, 4, 2, 3 of every rectangle
  const std::vector<TPoint3>& v = scene.Primitives[0].Vertices;
  ASSERT_EQ(v.size(), 18u);
  EXPECT_EQ(v[0], TPoint3(-8, -3, 0));
  EXPECT_EQ(v[1], TPoint3(-3, -3, 0));
  EXPECT_EQ(v[2], TPoint3(-8, 2, 0));
  EXPECT_EQ(v[3], TPoint3(-3, 2, 0));
  EXPECT_EQ(v[4], v[1]);
  EXPECT_EQ(v[5], v[2]);
  EXPECT_EQ(scene.Primitives[1].Vertices.size(), 4u);
  // a factor beyond 1 still gives at most 255
  EXPECT_TRUE(Calls(2.0).contains(QStringLiteral("SetBrushColor 008000 255")));
}

TEST_F(PolGridDraw, HideType1LeavesOutFreeSurfacesOnly) {
  Grid()->SetHideType1(true);
  const QStringList calls = Calls(1.0);
  EXPECT_FALSE(calls.contains(QStringLiteral("SetBrushColor c0c0c0 70")));
  EXPECT_TRUE(calls.contains(QStringLiteral("SetBrushColor 008000 200")));
  EXPECT_TRUE(calls.contains(QStringLiteral("Begin 1")));
  kvscenetest::RecordingScene scene;
  Grid()->Draw(&scene, 1.0);
  ASSERT_EQ(scene.Primitives.size(), 2u);
  EXPECT_EQ(scene.Primitives[0].Vertices.size(), 12u);
  EXPECT_EQ(scene.Primitives[1].Vertices.size(), 4u);
}

// With the free surfaces hidden every rectangle of every other type is still drawn, and
// only the type-1 ones go.
TEST_F(PolGridDraw, HideType1LeavesEveryOtherTypeDrawn) {
  const int types[] = {pttPlot, pttSurface, pttOutside, pttFirePlane, pttWindowMembrane, pttVentilation, pttDoorMembrane};
  for (int k = 0; k < int(std::size(types)); ++k) AddSquare(0, 10, types[k], 10 + 3 * k, 0, 1);
  Grid()->Clear();
  ASSERT_TRUE(Grid()->Load());
  // the rectangles drawn, by the x of their first corner
  const auto drawn = [this](bool hide) {
    Grid()->SetHideType1(hide);
    kvscenetest::RecordingScene scene;
    Grid()->Draw(&scene, 1.0);
    std::set<double> xs;
    if (scene.Primitives.empty()) return xs;
    const std::vector<TPoint3>& v = scene.Primitives[0].Vertices;
    for (size_t i = 0; i + 5 < v.size(); i += 6) xs.insert(v[i].X);
    return xs;
  };
  const std::set<double> shown = drawn(false);
  const std::set<double> surfaces = {-8, 13};  // the fixture's and the one added here
  for (const double x : surfaces) EXPECT_EQ(shown.count(x), 1u) << x;
  ASSERT_GE(shown.size(), 6u);
  std::set<double> others = shown;
  for (const double x : surfaces) others.erase(x);
  EXPECT_EQ(drawn(true), others);
}

TEST_F(PolGridDraw, WithoutCurrentRangeOnlyTheStateIsSetAndRestored) {
  Grid()->GetRanges()->SetCurrent(nullptr);
  EXPECT_EQ(Calls(1.0), (QStringList{"SetDepthTest 0", "SetPolygonFill 1", "SetDepthTest 1", "SetBlending 0"}));
}

// Draws the grid of a model into the scene it is shown in.
class TGridPainter : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  TkvPol3dGrid* Grid = nullptr;
  double Factor = 1.0;

protected:
  void DoDraw(TkvScene* scene) override {
    if (Grid) Grid->Draw(scene, Factor);
  }
};

class PolGridPicture : public PolGridDraw {
protected:
  void SetUp() override {
    if (!kvshapesdraw::HasGL()) GTEST_SKIP() << "no OpenGL on this platform (run under Xvfb with xcb)";
    PolGridDraw::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Target.Create(nullptr, 400, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, 200));
    Scene.SetGLTarget(&Target);
    Scene.SetViewportSize(400, 200);
    Scene.SetExtents2D(20, 10);
    Scene.SetBackgroundColor(0x404040);
    Painter = KvNewGraphic<TGridPainter>();
    Painter->Grid = Grid();
    Scene.SetModelObject(Painter);
  }
  void TearDown() override {
    if (Painter) {
      Scene.SetModelObject(nullptr);
      Scene.SetGLTarget(nullptr);
      TkvGraphicObject::Free(Painter);
    }
    PolGridDraw::TearDown();
  }
  QImage Picture() {
    EXPECT_TRUE(Target.MakeCurrent());
    Scene.Paint();
    return KvReadFramebuffer(400, 200);
  }

  TkvPBuffer Target;
  TkvOGLScene Scene;
  TGridPainter* Painter = nullptr;
};

TEST_F(PolGridPicture, RangeAgainstReference) {
  EXPECT_TRUE(kvtest::CompareWithReference(Picture(), QStringLiteral("polgrid_range")));
  Grid()->SetHideType1(true);
  Painter->Factor = 0.25;
  EXPECT_TRUE(kvtest::CompareWithReference(Picture(), QStringLiteral("polgrid_range_hidetype1")));
}

}  // namespace polgrid_gl_test

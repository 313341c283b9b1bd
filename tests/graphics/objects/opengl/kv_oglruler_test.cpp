// The scale ruler's label follows the zoom while the ruler keeps its screen length; the
// coordinate axes keep their 30 pixels at every zoom and draw only in OpenGL scenes.

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglaxes.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglruler.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "platform/sysutils.h"
#include "support/kv_test_env.h"

#include "kv_oglfonts_testutil.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace kv_oglruler_test {

const bool KShareContexts = [] {
  KvEnableSharedGLContexts();
  return true;
}();

bool HasGL() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

#define KV_REQUIRE_GL_RULER() \
  if (!HasGL()) GTEST_SKIP() << "no OpenGL on this platform"

using kvtest::EnsureOGLFontManager;

// A 200 x 200 OpenGL scene drawing into a pbuffer, white, centred on the origin.
class TSceneFixture : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HasGL()) GTEST_SKIP() << "no OpenGL on this platform";
    EnsureOGLFontManager();
    ASSERT_TRUE(FTarget.Create(nullptr, Side, 3, Side));
    FScene = std::make_unique<TkvOGLScene>();
    FScene->SetBackgroundColor(0xFFFFFF);
    FScene->SetGLTarget(&FTarget);
    FScene->SetViewportSize(Side, Side);
  }
  void TearDown() override {
    if (FScene) FScene->SetGLTarget(nullptr);
    FScene.reset();
  }

  // Shows extent drawing units across and paints.
  QImage Paint(double extent) {
    FScene->SetExtents2D(extent, extent);
    FScene->Redraw(true);
    EXPECT_TRUE(FTarget.MakeCurrent());
    return KvReadFramebuffer(Side, Side);
  }

  static constexpr int Side = 200;
  TkvPBuffer FTarget;
  std::unique_ptr<TkvOGLScene> FScene;
};

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }

TEST(OglRulerTest, LabelHasTwoDecimalsOrFourBelowAHundredth) {
  struct TCase {
    double Length;
    const char* Label;
  };
  TkvScaleRuler ruler;
  for (const TCase& c : {TCase{500, "500.00"}, TCase{12.345, "12.35"}, TCase{0.01, "0.01"}, TCase{0.005, "0.0050"},
                         TCase{0.00012, "0.0001"}})
  {
    ruler.SetSceneLength(c.Length);
    EXPECT_EQ(ruler.GetLabel(), QString::fromUtf8(c.Label)) << c.Length;
  }
}

using OglRulerSceneTest = TSceneFixture;

TEST_F(OglRulerSceneTest, LabelShrinksTenfoldAfterZoomingInTenTimes) {
  auto* ruler = KvNewGraphic<TkvScaleRuler>(FScene->GetOverlayRoot());
  ruler->SetParent(FScene->GetOverlayRoot());
  ruler->GetPen()->SetColor(0x0000FF);
  const QImage wide = Paint(1000);
  // 100 pixels of 200 across 1000 units (unprojected in single precision)
  const double wideLength = ruler->GetSceneLength();
  EXPECT_NEAR(wideLength, 500, 1e-3);
  EXPECT_EQ(ruler->GetLabel(), QStringLiteral("500.00"));
  const QImage close = Paint(100);
  EXPECT_NEAR(wideLength / ruler->GetSceneLength(), 10, 1e-5);
  EXPECT_EQ(ruler->GetLabel(), QStringLiteral("50.00"));

  // the ruler from x 80 to 180 on row 20, the label above it, the same size both times
  for (const QImage* picture : {&wide, &close}) {
    int onRuler = 0, label = 0;
    for (int x = 80; x <= 180; ++x) onRuler += IsRed(picture->pixel(x, 20)) || IsRed(picture->pixel(x, 19)) ? 1 : 0;
    for (int y = 0; y < 17; ++y)
      for (int x = 80; x <= 180; ++x) label += qGray(picture->pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GE(onRuler, 98);
    EXPECT_GT(label, 20);
  }
  TkvGraphicObject::Free(ruler);
}

using OglAxesSceneTest = TSceneFixture;

TEST_F(OglAxesSceneTest, AxesStayThirtyPixelsAtEveryZoom) {
  auto* axes = KvNewGraphic<T_kv_CoordinateAxis>(FScene->GetOverlayRoot());
  axes->SetParent(FScene->GetOverlayRoot());
  axes->GetPen()->SetColor(0x0000FF);
  for (double extent : {20.0, 200.0, 20000.0}) {
    const QImage picture = Paint(extent);
    // the longest red run along the rows and the columns through the origin
    int longestX = 0, longestY = 0;
    for (int line = 96; line <= 104; ++line) {
      int runX = 0, runY = 0;
      for (int i = 90; i < Side; ++i) {
        runX = IsRed(picture.pixel(i, line)) ? runX + 1 : 0;
        longestX = qMax(longestX, runX);
      }
      for (int i = 110; i >= 0; --i) {
        runY = IsRed(picture.pixel(line, i)) ? runY + 1 : 0;
        longestY = qMax(longestY, runY);
      }
    }
    EXPECT_NEAR(longestX, 30, 2) << extent;
    EXPECT_NEAR(longestY, 30, 2) << extent;
  }
  TkvGraphicObject::Free(axes);
}

}  // namespace kv_oglruler_test

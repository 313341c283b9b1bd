// The small bodies of the field model's 3D view: the fire point's cone and the detectors'
// symbols, seen from the side in the OpenGL scene (freeglut's solids and the GLU quadrics
// alike), and their calls to the scene, which leave its matrix as it was even when a body
// fails to draw.

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "graphics/objects/kv_shapesdraw_testutil.h"
#include "kv_test_scenes.h"
#include "models/field/drawing/kv_polbodies.h"
#include "models/field/drawing/kv_politems_testutil.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/graphic/kv_polglbodies.h"
#include "support/kv_test_widgets.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace polbodies_test {

// Map objects are released through TkvGraphicObject::Free, so the unique_ptr that owns the map
// needs this deleter in place of a plain delete.
struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};

// A drawing with detectors and a fire plane, as the editor makes them.
class TBodiesDrawing {
public:
  // The Map member is already built when this body runs. The font manager and the class
  // registration still come before the first CreateObject call, which finds its class by the
  // ClassKey string.
  TBodiesDrawing() {
    kvpoltest::EnsureFontManager();
    KvgRegisterEngineClasses();
  }

  // CreateObject hands back the graphic object, and the sensor is the database item behind it,
  // hence the way through KvDBGraphicOf. The outline is a single point, the detector's mounting
  // point. The heat flag decides the symbol: a ball when true, a cube when false.
  TkvPolSensor* Sensor(const TPoint3& at, bool heat) {
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolSensor");
    auto* sensor = dynamic_cast<TkvPolSensor*>(KvDBGraphicOf(Map->CreateObject(desc))->GetDBItem());
    sensor->SetOutline({at}, 1);
    sensor->SetHeatSensor(heat);
    return sensor;
  }
  // The plane is fetched from the map and not from CreateObject's result, and it comes back
  // without outline or fire point; the test sets both.
  TkvPolFirePlane* FirePlane() {
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolFirePlane");
    Map->CreateObject(desc);
    return Map->GetFirePlane();
  }

  std::unique_ptr<TkvPolMap, TFreeMap> Map{KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test"))};
};

// Draws what it is given turned so that z runs up the picture (y goes into it).
class TSideView : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  // Empty until a test sets it, while the view is in the scene from SetUp on. DoDraw therefore
  // checks it first, since calling an empty std::function throws.
  std::function<void(TkvScene*)> Body;

protected:
  // Turning by -90 degrees about x sends (x, y, z) to (x, z, -y), so height becomes the picture's
  // vertical. Push and pop keep the turn from reaching whatever the scene draws next.
  void DoDraw(TkvScene* scene) override {
    scene->PushMatrix();
    scene->Rotate(-90, 1, 0, 0);
    if (Body) Body(scene);
    scene->PopMatrix();
  }
};

// 400 x 200 pixels over x -2 .. 2 and z from the given bottom, 100 pixels a metre.
class PolBodiesPicture : public kvshapesdraw::ShapesDraw,
                         public ::testing::WithParamInterface<TkvPolGLBodyPainter::TBodies> {
protected:
  // The base must set up the scene first, and it may skip the test when it can't; nothing after
  // that check may run then. The painter goes in before any picture is taken, because the symbols
  // draw their bodies through it.
  void SetUp() override {
    ShapesDraw::SetUp();
    if (IsSkipped()) return;
    // freeglut initialised as the program does it
    if (GetParam() == TkvPolGLBodyPainter::bGlut) KvPolInstallGLBodies();
      Painter = std::make_unique<TkvPolGLBodyPainter>(GetParam());
    KvPolSetBodyPainter(Painter.get());
    Scene.SetExtents2D(4, 2);
    View = Add<TSideView>();
  }
  // The painter is registered program-wide, while the object belongs to this fixture. The
  // registration is cleared here, before the member is destroyed, so that no later test draws
  // through a dead pointer.
  void TearDown() override {
    KvPolSetBodyPainter(nullptr);
    ShapesDraw::TearDown();
  }
  // The view is 2 m high, so a centre 1 m above the bottom shows bottom to bottom + 2. With bottom
  // 2 the picture covers z from 2 to 4.
  void LookFrom(double bottom) {
    TkvPoint centre;
    centre.SetXYZ(0, bottom + 1, 0);
    Scene.SetCenterPoint(&centre);
  }
  // Rows count downwards from the top, so greater heights give smaller rows. For z 3.05 and bottom
  // 2 that is about 200 - 105 = 95. Columns follow the same scale with x = 0 at pixel 200.
  static int PixelRow(double z, double bottom) { return int(200 - (z - bottom) * 100); }
  static const char* Suffix() { return GetParam() == TkvPolGLBodyPainter::bGlut ? "glut" : "glu"; }

  std::unique_ptr<TkvPolGLBodyPainter> Painter;
  TSideView* View = nullptr;
  TBodiesDrawing Drawing;
};

// The ball has radius 0.15 and its top touches the point at z 3.0, which puts the centre at 3.0 -
// 0.15 = 2.85, about row 115. The colour limits are loose, and the exact look is left to the
// reference picture.
TEST_P(PolBodiesPicture, HeatDetectorIsARedBallHangingBelowItsPoint) {
  TkvPolSensor* sensor = Drawing.Sensor({0, 0, 3.0}, true);
  TkvGraphicObject* symbol = sensor->GetGraphic3D();
  ASSERT_NE(dynamic_cast<TkvPolSensorGraphic3D*>(symbol), nullptr);
  View->Body = [symbol](TkvScene* scene) { symbol->Draw(scene); };
  LookFrom(2);
  const QImage picture = Picture();
  // Centre at 2.85, reaching 3.0 up and 2.7 down.
  const int centre = PixelRow(2.85, 2);
  EXPECT_GT(qRed(picture.pixel(200, centre)), 200);
  EXPECT_LT(qGreen(picture.pixel(200, centre)), 150);
  // The ball spans about rows 100 to 130. The two probes lie 5 pixels outside it, near rows 95 and
  // 135, and must show the white background.
  EXPECT_TRUE(Near(picture.pixel(200, PixelRow(3.05, 2)), 0xFFFFFF, 8)) << "nothing above the point";
  EXPECT_TRUE(Near(picture.pixel(200, PixelRow(2.65, 2)), 0xFFFFFF, 8));
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("polbodies_heat_%1").arg(Suffix())));
}

// The cube hangs like the ball: its edge of 0.3 puts the centre 0.15 below the point. Only the
// heat flag differs from the test before.
TEST_P(PolBodiesPicture, SmokeDetectorIsAGreenCubeOfEdgePointThree) {
  TkvPolSensor* sensor = Drawing.Sensor({0, 0, 3.0}, false);
  TkvGraphicObject* symbol = sensor->GetGraphic3D();
  View->Body = [symbol](TkvScene* scene) { symbol->Draw(scene); };
  LookFrom(2);
  const QImage picture = Picture();
  const int centre = PixelRow(2.85, 2);
  EXPECT_GT(qGreen(picture.pixel(200, centre)), 100);
  EXPECT_LT(qRed(picture.pixel(200, centre)), 100);
  // 30 pixels wide: in at ±13, out at ±17.
  for (int dx : {-13, 13}) EXPECT_FALSE(Near(picture.pixel(200 + dx, centre), 0xFFFFFF, 8)) << dx;
  // Half the edge is 15 pixels, so 13 lies inside and 17 outside on both sides. The 2 pixels of
  // play keep the edge's own pixels out of the check.
  for (int dx : {-17, 17}) EXPECT_TRUE(Near(picture.pixel(200 + dx, centre), 0xFFFFFF, 8)) << dx;
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("polbodies_smoke_%1").arg(Suffix())));
}

// The point's x of 0.5 lands on column 200 + 50 = 250. The cone stands with its base on the point
// and is 0.8 high, from z 0.4 to 1.2, so the probes at 0.35 and 1.25 fall just below and just
// above it.
TEST_P(PolBodiesPicture, FirePointIsARedConeStandingOnThePoint) {
  View->Body = [](TkvScene* scene) { DrawFirePointSolid(scene, {0.5, 0, 0.4}); };
  LookFrom(0);
  const QImage picture = Picture();
  // Base 40 pixels wide at z 0.4, tip at z 1.2.
  EXPECT_TRUE(Near(picture.pixel(250, PixelRow(0.45, 0)), 0xFF0000, 8));
  EXPECT_TRUE(Near(picture.pixel(250, PixelRow(1.1, 0)), 0xFF0000, 8));
  EXPECT_TRUE(Near(picture.pixel(250, PixelRow(1.25, 0)), 0xFFFFFF, 8));
  EXPECT_TRUE(Near(picture.pixel(250, PixelRow(0.35, 0)), 0xFFFFFF, 8));
  // Column 274 is 24 pixels from the axis, past the base radius of 20, so it is white even close
  // to the base.
  EXPECT_TRUE(Near(picture.pixel(274, PixelRow(0.45, 0)), 0xFFFFFF, 8));
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("polbodies_firepoint_%1").arg(Suffix())));
}

// Every picture test runs once for each kind of body. The names given here equal those of
// Suffix(), so a failing test's name leads to its reference picture.
INSTANTIATE_TEST_SUITE_P(Bodies, PolBodiesPicture,
                         ::testing::Values(TkvPolGLBodyPainter::bGlut, TkvPolGLBodyPainter::bQuadrics),
                         [](const auto& info) { return std::string(info.param == TkvPolGLBodyPainter::bGlut ? "glut" : "glu"); });

// ---------------------------------------------------------------- calls to the scene

// Records what it is asked; may fail on a body.
class TRecordingPainter : public IkvPolBodyPainter {
public:
  explicit TRecordingPainter(kvscenetest::RecordingScene& scene) : FScene(scene) {}
  void FirePointBody(TkvScene*) override { Body(QStringLiteral("Cone")); }
  void Sphere(TkvScene*, double radius) override { Body(QStringLiteral("Sphere %1").arg(radius)); }
  void Cube(TkvScene*, double edge) override { Body(QStringLiteral("Cube %1").arg(edge)); }
  void SetDepthTest(TkvScene*, bool on) override { FScene.Log << QStringLiteral("Depth %1").arg(on ? 1 : 0); }

  bool Fail = false;

private:
  // The line is logged before the throw, so a failing body still shows in the log and the calls
  // after it can be told apart as clean-up.
  void Body(const QString& line) {
    FScene.Log << line;
    if (Fail) throw std::runtime_error("no body");
  }
  kvscenetest::RecordingScene& FScene;
};

class PolBodiesCalls : public ::testing::Test {
protected:
  void SetUp() override { KvPolSetBodyPainter(&Painter); }
  void TearDown() override { KvPolSetBodyPainter(nullptr); }
  // From the first PushMatrix on.
  QStringList Calls() const { return Scene.Log.mid(std::max(0, int(Scene.Log.indexOf(QStringLiteral("PushMatrix"))) - 1)); }

  // Scene has to stay declared before Painter: the painter keeps a reference to it and is
  // initialised from it.
  kvscenetest::RecordingScene Scene;
  TRecordingPainter Painter{Scene};
  TBodiesDrawing Drawing;
};

// Both kinds translate to z 3.0 - 0.15 = 2.85. Colours are logged with blue first, so 0000ff is
// red and 008000 green.
TEST_F(PolBodiesCalls, DetectorsHangBelowTheirPointInTheirColours) {
  const struct {
    bool Heat;
    QStringList Expected;
  } cases[] = {
      {true,
       {"SetBlending 1", "PushMatrix", "Translate 1 2 2.85", "SetBrushColor 0000ff 200", "Sphere 0.15", "PopMatrix",
        "SetBlending 0"}},
      {false,
       {"SetBlending 1", "PushMatrix", "Translate 1 2 2.85", "SetBrushColor 008000 200", "Cube 0.3", "PopMatrix",
        "SetBlending 0"}},
  };
  for (const auto& c : cases) {
    TkvGraphicObject* symbol = Drawing.Sensor({1, 2, 3.0}, c.Heat)->GetGraphic3D();
    // Creating and setting up the sensor may log calls of its own; clearing here leaves just those
    // of Draw.
    Scene.ClearLog();
    symbol->Draw(&Scene);
    // Calls() begins one entry before the first PushMatrix, which keeps the opening SetBlending 1.
    // Without any PushMatrix it returns the whole log.
    EXPECT_EQ(Calls(), c.Expected) << c.Heat;
  }
}

// The exception must reach the caller, yet PopMatrix and the end of blending must still happen
// while it passes through. Otherwise one failed body would shift or blend everything drawn after
// it.
TEST_F(PolBodiesCalls, AFailingBodyStillRestoresTheMatrixAndBlending) {
  Painter.Fail = true;
  TkvGraphicObject* symbol = Drawing.Sensor({1, 2, 3.0}, true)->GetGraphic3D();
  EXPECT_ANY_THROW(symbol->Draw(&Scene));
  EXPECT_EQ(Scene.Count(QStringLiteral("PushMatrix")), 1);
  EXPECT_EQ(Scene.Count(QStringLiteral("PopMatrix")), 1);
  EXPECT_EQ(Scene.Log.last(), QStringLiteral("SetBlending 0"));

  Scene.ClearLog();
  EXPECT_ANY_THROW(DrawFirePointSolid(&Scene, {1, 2, 3}));
  // The fire point switches no blending, so its log ends with PopMatrix. The colour is set before
  // the push and is not part of what gets restored.
  EXPECT_EQ(Scene.Log, QStringList({"SetBrushColor 0000ff 255", "PushMatrix", "Translate 1 2 3", "Cone", "PopMatrix"}));
}

// The solid has to be prepared from the plane's outline before it is drawn, and the log is cleared
// in between so that it holds the drawing alone.
TEST_F(PolBodiesCalls, FirePlaneSolidDrawsItsMeshThenTheBodyAtItsFirePoint) {
  TkvPolFirePlane* plane = Drawing.FirePlane();
  plane->SetOutline({{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}}, 1);
  plane->FirePoint = TPoint3(1, 1, 0);
  TkvPolOwnedSolidObject* solid = plane->GetSolid();
  plane->PrepareSolid(solid, false);
  Scene.ClearLog();
  solid->Draw(&Scene);
  const QStringList& log = Scene.Log;
  const int mesh = int(log.indexOf(QStringLiteral("Begin 4")));
  const int body = int(log.indexOf(QStringLiteral("Cone")));
  ASSERT_GE(mesh, 0);
  EXPECT_GT(body, mesh);
  EXPECT_TRUE(log.contains(QStringLiteral("SetBrushColor c0c0c0 75")));
  // The fire point was given z 0 but the outline lies at z 1: the body takes its height from the
  // plane and its x and y from the fire point.
  EXPECT_EQ(log[body - 1], QStringLiteral("Translate 1 1 1"));
  EXPECT_EQ(Scene.Count(QStringLiteral("PushMatrix")), Scene.Count(QStringLiteral("PopMatrix")));
}

// Other scenes get no bodies and no GL calls.
TEST_F(PolBodiesCalls, OnlyTheOpenGLSceneGetsBodies) {
  // The real painter replaces the recording one here and meets a scene that is not the OpenGL one.
  // Both draws must run through and leave as many pops as pushes.
  TkvPolGLBodyPainter gl(TkvPolGLBodyPainter::bGlut);
  KvPolSetBodyPainter(&gl);
  Drawing.Sensor({1, 2, 3.0}, true)->GetGraphic3D()->Draw(&Scene);
  DrawFirePointSolid(&Scene, {1, 2, 3});
  EXPECT_EQ(Scene.Count(QStringLiteral("PushMatrix")), Scene.Count(QStringLiteral("PopMatrix")));
}

}  // namespace polbodies_test

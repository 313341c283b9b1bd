// The OpenGL scene in a 200 × 200 scene window under Xvfb: pictures of the shown frame,
// stencil clipping past the 8-bit reference, hit tests into a scratch framebuffer, and the
// scene's own GL names deleted with a context current.

#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_scenesettings.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QTest>

#include <GL/gl.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace kv_oglscene_test {

// Probes pixels, hit tests, conversions and error messages of the OpenGL scene. Each fixture test
// gets its own scene and window; it hands a draw callback to Paint, which installs it, has the
// widget render and returns an image that is probed through Px. The hit-test fixture adds a model
// with two overlapping boxes to the same set-up and compares frames with Shown, which reads
// without painting. The start-up and refused-call tests at the end need no window.
constexpr quint32 clWhite = 0xFFFFFF;
// Scene colours carry red in the low byte, the reverse of QRgb, so expected pixels are given as
// separate r, g, b values.
constexpr quint32 clRed = 0x0000FF;
constexpr quint32 clGreen = 0x00FF00;
constexpr quint32 clBlue = 0xFF0000;

// Compares channel by channel and ignores alpha. Callers widen the tolerance for line pixels (40)
// and narrow it for blended ones (3).
bool Near(QRgb p, int r, int g, int b, int tolerance = 6) {
  return std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance && std::abs(qBlue(p) - b) <= tolerance;
}

// Tests the condition before the clock, so a condition met in the last round of events still
// counts. Events have to be pumped here, as the window cannot make progress while the test blocks.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A filled axis-parallel rectangle in its colour.
class TBox : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  TRect2 Rect;
  quint32 Color = 0;

protected:
  void DoDraw(TkvScene* scene) override {
    scene->SetBrushColorOpaque(Color);
    scene->FillRect(Rect);
  }
};

// A 200 × 200 window showing (-100, -100) .. (100, 100), one unit a pixel, white.
class OGLSceneFixture : public ::testing::Test {
protected:
  // Runs once for each suite, and OGLHitFixture inherits it, so the installation is repeated
  // within one process.
  static void SetUpTestSuite() { KvInstallOGLGraphics(); }

  void SetUp() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "no shared OpenGL context: run under Xvfb with QT_QPA_PLATFORM=xcb";
    Scene = std::make_unique<TkvOGLScene>();
    Window = std::make_unique<TkvSceneWindow>();
    Window->resize(200, 200);
    Window->SetScene(Scene.get());
    Scene->SetBackgroundColor(clWhite);
    // Has to match the 200 pixels of the window: Px and the pixel counts in the tests rely on one
    // unit per pixel.
    Scene->SetExtents2D(200, 200);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Widget = dynamic_cast<TkvOGLSceneWidget*>(Window->GetSurfaceChild());
    ASSERT_NE(Widget, nullptr);
    // An exposed window does not yet prove that the widget has become the scene's target, so
    // events are pumped until it has.
    ASSERT_TRUE(WaitFor([this] { return Scene->GetGLTarget() == Widget; }));
  }
  void TearDown() override {
    // The fixture owns both objects and the window was only given a raw pointer to the scene.
    // Resetting an empty pointer does nothing, so a test may destroy either one earlier.
    Window.reset();
    Scene.reset();
  }

  // Window pixel of a scene point.
  static QPoint Px(double x, double y) { return QPoint(int(x + 100), int(100 - y)); }

  // A fresh paint of the scene, read back.
  QImage Paint(const TkvScene::TkvSceneDraw& draw) {
    Scene->SetOnDraw(draw);
    // The conversion drops alpha, so the probes see plain colours.
    return Widget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  // The shown frame as it is, without painting.
  QImage Shown() {
    Widget->makeCurrent();
    QImage image(Widget->GLFrameSize(), QImage::Format_RGBA8888);
    QOpenGLContext::currentContext()->extraFunctions()->glBindFramebuffer(GL_READ_FRAMEBUFFER, Widget->GLFramebuffer());
    // RGBA rows are whole multiples of 4 bytes, so this alignment adds no padding and the rows
    // land exactly on the lines of the QImage.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    Widget->doneCurrent();
    // OpenGL returns the bottom row first and QImage starts at the top, hence the vertical flip.
    return image.mirrored();
  }

  std::unique_ptr<TkvOGLScene> Scene;
  std::unique_ptr<TkvSceneWindow> Window;
  // Borrowed from the window; SetUp looks it up again for each new one.
  TkvOGLSceneWidget* Widget = nullptr;
};

// --- Pictures

TEST_F(OGLSceneFixture, TriangleFillsItsHalfAndTheBackgroundStays) {
  const QImage image = Paint([](TkvScene* s) {
    s->SetBrushColorOpaque(clRed);
    s->BeginPrimitive(kvpTriangles);
    s->Vertex2D(-80, -80);
    s->Vertex2D(80, -80);
    s->Vertex2D(-80, 80);
    s->EndPrimitive();
  });
  ASSERT_EQ(image.size(), QSize(200, 200));
  // The slanted edge is the line x + y = 0. (-40, -40) sums to -80 and lies inside, (40, 40) lies
  // beyond that edge, and (-90, -90) is outside the right-angled corner.
  EXPECT_TRUE(Near(image.pixel(Px(-40, -40)), 255, 0, 0));
  EXPECT_TRUE(Near(image.pixel(Px(40, 40)), 255, 255, 255));
  EXPECT_TRUE(Near(image.pixel(Px(-90, -90)), 255, 255, 255));
}

TEST_F(OGLSceneFixture, TheDepthRangeOfThePlanKeepsLargeZVisible) {
  // The quad tilts from z 900000 at y -50 to -900000 at y 50, so the probes at y -40 and 40 sit at
  // z 720000 and -720000. A narrower depth range would clip them to white.
  const QImage image = Paint([](TkvScene* s) {
    s->SetBrushColorOpaque(clBlue);
    s->BeginPrimitive(kvpQuads);
    for (const TPoint3& p : {TPoint3(-50, -50, 900000), TPoint3(50, -50, 900000), TPoint3(50, 50, -900000),
                             TPoint3(-50, 50, -900000)})
      s->Vertex3DV(&p);
    s->EndPrimitive();
  });
  EXPECT_TRUE(Near(image.pixel(Px(-40, -40)), 0, 0, 255));
  EXPECT_TRUE(Near(image.pixel(Px(40, 40)), 0, 0, 255));
}

TEST_F(OGLSceneFixture, StippleDrawsDashesAndTheSolidPatternSwitchesItOff) {
  const struct {
    quint16 Pattern;
    qint32 Factor;
    int MinRed, MaxRed;  // of the 160 pixels the line covers
  } cases[] = {
      {0x00FF, 1, 70, 90},    // 8 on, 8 off
      {0x000F, 2, 30, 50},    // 8 on, 24 off
      {0xFFFF, 4, 158, 160},  // solid: the factor does not matter
  };
  // The ranges allow 10 pixels either way where dashes may start or end. 0x00FF repeats every 16
  // pixels: 160 / 16 * 8 = 80 red. 0x000F with factor 2 stretches to 8 on in every 32: 160 / 32 *
  // 8 = 40.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pattern);
    const QImage image = Paint([&c](TkvScene* s) {
      s->SetLineWidth(1);
      s->SetLineStipple(c.Pattern, c.Factor);
      s->SetPenColorOpaque(clRed);
      s->BeginPrimitive(kvpLines);
      s->Vertex2D(-80, 0.5);
      s->Vertex2D(80, 0.5);
      s->EndPrimitive();
      s->SetLineStipple(0xFFFF, 1);
    });
    int red = 0;
    // The line runs from x -80 to 80 at y 0.5, which is columns 20 to 179 of row 99.
    for (int x = 20; x < 180; ++x)
      if (Near(image.pixel(x, 99), 255, 0, 0, 40)) ++red;
    EXPECT_GE(red, c.MinRed);
    EXPECT_LE(red, c.MaxRed);
  }
}

TEST_F(OGLSceneFixture, ClippingHoldsAfterTheStencilReferenceWrapsAt255) {
  // The values sit on both sides of the wrap: 255 is the last reference before it, 256 the first
  // after it, and 511 passes it a second time.
  for (int changes : {1, 254, 255, 256, 300, 511}) {
    SCOPED_TRACE(changes);
    const QImage image = Paint([changes](TkvScene* s) {
      // every clip but the last is a 2-unit strip at the bottom, each replaced by the next
      for (int i = 1; i < changes; ++i) s->SetClipRect(TRect2(-100 + (i % 100) * 2, -98, -98 + (i % 100) * 2, -100));
      // The fill below covers the whole window, so only this clip keeps the green inside x -50..0,
      // y -50..0. Of the white probes, (-61, -99) lies in strip 19, which spans x -62 to -60.
      s->SetClipRect(TRect2(-50, 0, 0, -50));
      s->SetBrushColorOpaque(clGreen);
      s->FillRect(TRect2(-100, 100, 100, -100));
      s->ResetClip();
    });
    EXPECT_TRUE(Near(image.pixel(Px(-25, -25)), 0, 255, 0));
    // outside the last clip, also where an earlier strip lay
    for (const QPoint& p : {Px(25, 25), Px(-25, 25), Px(25, -25), Px(-99, -99), Px(-61, -99)})
      EXPECT_TRUE(Near(image.pixel(p), 255, 255, 255)) << p.x() << "," << p.y();
    // Each SetClipRect takes the next reference from 1 to 255 and then starts at 1 again, skipping
    // 0: 255 changes give 255, 256 give 1, 300 give 45. ResetClip does not advance it.
    EXPECT_EQ(Scene->GetStencilReference(), (changes - 1) % 255 + 1);
  }
}

TEST_F(OGLSceneFixture, BlendingMixesHalfTransparentRedOverBlue) {
  const struct {
    bool Blend;
    int R, G, B;
  } cases[] = {{true, 128, 0, 127}, {false, 255, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Blend);
    const QImage image = Paint([&c](TkvScene* s) {
      s->SetBrushColorOpaque(clBlue);
      s->FillRect(TRect2(-60, 60, 60, -60));
      s->SetBlending(c.Blend);
      s->SetBrushColorAlpha(clRed, 128);
      s->FillRect(TRect2(-20, 20, 100, -100));
      s->SetBlending(false);
    });
    // This point lies in both rectangles. Alpha 128 / 255 is about 0.502, giving red 128 and
    // leaving 127 of the blue; with blending off the alpha has no effect and the red is full.
    const QRgb mixed = image.pixel(Px(10, -5));
    EXPECT_TRUE(Near(mixed, c.R, c.G, c.B, 3)) << qRed(mixed) << "," << qGreen(mixed) << "," << qBlue(mixed);
    EXPECT_TRUE(Near(image.pixel(Px(-40, 40)), 0, 0, 255));
  }
}

// The 3D state a model view sets: polygons as edges only, a second shape at the same depth
// kept out by the depth test, big points; each case puts the state back.
TEST_F(OGLSceneFixture, PolygonModeDepthTestAndPointSize) {
  const auto triangle = [](TkvScene* s, quint32 colour) {
    s->SetBrushColorOpaque(colour);
    s->BeginPrimitive(kvpTriangles);
    for (const TPoint3& p : {TPoint3(-80, -80, 0), TPoint3(80, -80, 0), TPoint3(-80, 80, 0)}) s->Vertex3DV(&p);
    s->EndPrimitive();
  };
  const struct {
    const char* Name;
    std::function<void(TkvScene*)> Draw;
    QPoint At;
    int R, G, B;
  } cases[] = {
      {"filled", [&](TkvScene* s) { triangle(s, clRed); }, Px(-40, -40), 255, 0, 0},
      {"edges only: the inside stays",
       [&](TkvScene* s) {
         // The probe is 40 units from the nearest edge, so an outline cannot reach it.
         s->SetPolygonFill(false);
         triangle(s, clRed);
         s->SetPolygonFill(true);
       },
       Px(-40, -40), 255, 255, 255},
      {"edges only: the edge is drawn",
       [&](TkvScene* s) {
         s->SetPolygonFill(false);
         triangle(s, clRed);
         s->SetPolygonFill(true);
       },
       Px(-40, -80), 255, 0, 0},
      {"no depth test: the later shape wins",
       [&](TkvScene* s) {
         triangle(s, clBlue);
         triangle(s, clRed);
       },
       Px(-40, -40), 255, 0, 0},
      {"depth test: the earlier shape stays",
       [&](TkvScene* s) {
         // Both triangles lie at z 0, so blue stays only if a fragment of equal depth is rejected.
         s->SetDepthTest(true);
         triangle(s, clBlue);
         triangle(s, clRed);
         s->Finish();
         s->SetDepthTest(false);
       },
       Px(-40, -40), 0, 0, 255},
      {"a point of 9 pixels",
       [](TkvScene* s) {
         // The point is centred on pixel (100, 99) and 9 pixels wide, so it covers columns 96 to
         // 104. The probe at column 103 is red here and stays white in the next case.
         s->SetPointSize(9);
         s->SetPenColorOpaque(clRed);
         s->BeginPrimitive(kvpPoints);
         s->Vertex3D(0.5, 0.5, 0);
         s->EndPrimitive();
         s->SetPointSize(1);
       },
       Px(3.5, 0.5), 255, 0, 0},
      {"a point of 1 pixel",
       [](TkvScene* s) {
         s->SetPenColorOpaque(clRed);
         s->BeginPrimitive(kvpPoints);
         s->Vertex3D(0.5, 0.5, 0);
         s->EndPrimitive();
       },
       Px(3.5, 0.5), 255, 255, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QImage image = Paint(c.Draw);
    const QRgb p = image.pixel(c.At);
    EXPECT_TRUE(Near(p, c.R, c.G, c.B)) << qRed(p) << "," << qGreen(p) << "," << qBlue(p);
  }
}

// --- Hit tests

class OGLHitFixture : public OGLSceneFixture {
protected:
  void SetUp() override {
    OGLSceneFixture::SetUp();
    // A failed ASSERT leaves only the base SetUp, so without this check the code below would go on
    // with a half-built fixture.
    if (HasFatalFailure()) return;
    Model = KvNewGraphic<TkvGraphicObject>();
    Model->SetSelectMode(3);
    // The boxes overlap in x -20..20, y -20..40. Children drawn later cover earlier ones, so the
    // order of these two lines makes Upper the topmost there.
    Lower = AddBox(TRect2(-80, 40, 20, -60), clRed);
    Upper = AddBox(TRect2(-20, 80, 80, -20), clBlue);
    Scene->SetModelObject(Model);
  }
  void TearDown() override {
    OGLSceneFixture::TearDown();
    // Freed after the scene, which was given this pointer. Model is null here if SetUp stopped
    // early or the test has already freed it.
    TkvGraphicObject::Free(Model);
  }
  TBox* AddBox(const TRect2& rect, quint32 color) {
    auto* box = KvNewGraphic<TBox>(Model);
    Model->InsertChild(box);
    box->Rect = rect;
    box->Color = color;
    return box;
  }
  // Picks in a 2 x 2 pixel square that ends at the point's pixel: (0, 0) maps to (100, 100), so
  // the square starts at (99, 99). The result is null where no box is hit.
  TkvGraphicObject* Pick(double x, double y) {
    const QPoint p = Px(x, y);
    return Scene->PickObject(p.x() - 1, p.y() - 1, 2, 2, Model);
  }

  TkvGraphicObject* Model = nullptr;
  TBox* Lower = nullptr;
  TBox* Upper = nullptr;
};

TEST_F(OGLHitFixture, FindsTheTopmostObjectAndLeavesTheShownFrameAsItWas) {
  Widget->grabFramebuffer();  // a painted frame
  const QImage before = Shown();
  ASSERT_TRUE(Near(before.pixel(Px(0, 0)), 0, 0, 255));
  // (0, 0) is in the overlap, (-50, -40) only in Lower, (60, 60) only in Upper, and the last two
  // points are in neither box.
  const struct {
    double X, Y;
    TkvGraphicObject* Expected;
  } cases[] = {{0, 0, Upper}, {-50, -40, Lower}, {60, 60, Upper}, {90, -90, nullptr}, {-95, 95, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
    EXPECT_EQ(Pick(c.X, c.Y), c.Expected);
  }
  // Shown does not paint, so a difference here could only come from the picks.
  EXPECT_EQ(Shown(), before);
  EXPECT_NE(Scene->GetHitFramebuffer(), 0u);
  EXPECT_NE(Scene->GetHitFramebuffer(), Widget->GLFramebuffer());
  EXPECT_FALSE(Scene->GetMonochrome());
}

TEST_F(OGLHitFixture, HiddenObjectsAreNotHitAndNoContextStaysCurrent) {
  // Lower also covers (0, 0), so hiding Upper has to uncover it rather than give no hit.
  Upper->SetVisible(false);
  Widget->doneCurrent();
  EXPECT_EQ(Pick(0, 0), Lower);
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);  // the previous (none) came back
}

// --- The scene's own names

// Whether a renderbuffer name is alive in the share group (renderbuffers are shared).
bool RenderbufferAlive(GLuint name) {
  // The query needs a current context, and the widget's may be gone by now, so a shared one is
  // current while this object lives. False can also mean that no context was available, which is
  // why the test first asserts a true result.
  TkvGLCurrent current{TkvGLCurrent::TShared{}};
  return current.IsActive() && QOpenGLContext::currentContext()->extraFunctions()->glIsRenderbuffer(name);
}

TEST_F(OGLHitFixture, HitTestNamesAreDeletedInAContextWhicheverGoesFirst) {
  const struct {
    const char* Name;
    bool SceneFirst;
  } cases[] = {{"scene first", true}, {"window first", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The first pass destroys scene and window, so the second has to build the fixture again by
    // hand.
    if (!Scene) SetUp();
    // Read before the first pick, because that pick creates the names: one framebuffer and two
    // renderbuffers.
    const int framebuffers = KvGLNameCounts().Framebuffers, renderbuffers = KvGLNameCounts().Renderbuffers;
    ASSERT_EQ(Pick(0, 0), Upper);
    EXPECT_EQ(KvGLNameCounts().Framebuffers, framebuffers + 1);
    EXPECT_EQ(KvGLNameCounts().Renderbuffers, renderbuffers + 2);
    const GLuint colour = Scene->GetHitColorbuffer();
    ASSERT_TRUE(RenderbufferAlive(colour));
    Widget->doneCurrent();  // the scene makes its context current itself
    if (c.SceneFirst) {
      Scene.reset();
      Window.reset();
    } else {
      Window.reset();
      // The dying window must detach itself from the scene, which then has to delete its names
      // without the widget's context.
      EXPECT_EQ(Scene->GetGLTarget(), nullptr);
      Scene.reset();
    }
    EXPECT_EQ(KvGLNameCounts().Framebuffers, framebuffers);
    EXPECT_EQ(KvGLNameCounts().Renderbuffers, renderbuffers);
    EXPECT_FALSE(RenderbufferAlive(colour));
    TkvGraphicObject::Free(Model);
    // Keeps TearDown from freeing the model a second time.
    Model = nullptr;
  }
}

// --- Conversions

TEST_F(OGLSceneFixture, ScreenAndSceneConvertBothWaysThroughTheMatrices) {
  Widget->grabFramebuffer();
  for (const QPoint& window : {QPoint(10, 20), QPoint(100, 100), QPoint(190, 5)}) {
    // With the origin at the window's centre and y upwards, window point (10, 20) becomes (-90,
    // 80).
    const TPoint3 p = Scene->ScreenToScenePoint(window.x(), window.y());
    EXPECT_NEAR(p.X, window.x() - 100, 1e-4);
    EXPECT_NEAR(p.Y, 100 - window.y(), 1e-4);
    EXPECT_EQ(p.Z, 0);  // a plan keeps z
    QPoint back;
    Scene->SceneToScreen(&p, back);
    // truncated, as the window pixel holding the point
    EXPECT_LE(std::abs(back.x() - window.x()), 1);
    // A result of 9.99999 truncates to 9, so one pixel of difference is allowed.
    EXPECT_LE(std::abs(back.y() - window.y()), 1);
  }
}

}  // namespace kv_oglscene_test

namespace kv_oglscene_test {

// --- Start-up

TEST(OGLStartup, TheSharedContextExistsAndItsLimitsAreRead) {
  QOpenGLContext* shared = CreateSharedGLContext();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared, QOpenGLContext::globalShareContext());
  // Repeated calls must hand out the one context, since GL names are shared through it.
  EXPECT_EQ(CreateSharedGLContext(), shared);
  EXPECT_GT(KvSharedGLMaxTextureSize(), 0);
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);  // the read left nothing current
}

TEST(OGLStartup, AnExtensionCountsWhereItsFirstOccurrenceEndsAName) {
  const char* npot = "GL_ARB_texture_non_power_of_two";
  const struct {
    const char* Extensions;
    bool Expected;
  } cases[] = {
      {"GL_ARB_texture_non_power_of_two", true},
      {"GL_A GL_ARB_texture_non_power_of_two GL_B", true},
      {"GL_A GL_ARB_texture_non_power_of_two", true},
      {"GL_ARB_texture_non_power_of_two_ext GL_B", false},
      // the first occurrence decides
      {"GL_ARB_texture_non_power_of_two_ext GL_ARB_texture_non_power_of_two", false},
      {"GL_A GL_B", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Extensions ? c.Extensions : "null");
    EXPECT_EQ(KvHasGLExtension(c.Extensions, npot), c.Expected);
  }
}

}  // namespace kv_oglscene_test

namespace kv_oglscene_test {

// --- Refused calls (raised before any GL call)

QString ErrorOf(const std::function<void()>& call) {
  // An empty result stands for a call that did not throw. Exceptions of other types pass through
  // and fail the test.
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

TEST(OGLSceneErrors, WrongKindsTypesMissingIndicesAndTextOutsideItsBracket) {
  TkvOGLScene scene;
  const float vertices[6] = {0, 0, 1, 0, 0, 1};
  const quint16 indices[3] = {0, 1, 2};
  // Kind, type and indices vary separately, so each bad case has one thing wrong and its message
  // is unambiguous.
  const auto draw = [&](qint32 kind, qint32 type, bool withIndices) {
    TkvPrimitiveArray array;
    array.SetKind(kind);
    array.SetVertices(vertices, 3, 2, type);
    if (withIndices) array.SetIndices(indices, 3);
    scene.DrawPrimitive(&array);
  };
  const QChar text[1] = {QLatin1Char('A')};
  // An empty expected message means the call has to return quietly. The kvpNone case has no
  // indices either, so the empty kind must be accepted before missing indices are refused.
  const struct {
    const char* Name;
    std::function<void()> Call;
    QString Message;
  } cases[] = {
      {"kind 12", [&] { draw(12, kvdtFloat, true); }, QStringLiteral("Ошибочный индекс примитива 12")},
      {"begin 10", [&] { scene.BeginPrimitive(10); }, QStringLiteral("Ошибочный индекс примитива 10")},
      {"type 6", [&] { draw(kvpTriangles, 6, true); }, QStringLiteral("Ошибка преобразования типа Rudoded в тип OpenGL - 6")},
      {"no indices", [&] { draw(kvpTriangles, kvdtFloat, false); }, QStringLiteral("Отрисовка без индексов не поддерживается")},
      {"empty array", [&] { draw(kvpNone, kvdtFloat, false); }, QString()},
      {"text outside", [&] { scene.DrawText(nullptr, nullptr, 1, text); },
       QStringLiteral("OGL: Сцена не находится в режиме отображения текста")},
      {"text ex", [&] { scene.DrawTextEx(nullptr, QStringLiteral("A")); }, QStringLiteral("Закрыто")},
      {"end text alone", [&] { scene.EndText(); }, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ErrorOf(c.Call), c.Message);
  }
}

}  // namespace kv_oglscene_test

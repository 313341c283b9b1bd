// The OpenGL scene's gathered drawing against the same drawing sent to GL call by call: the
// pictures are the same pixel for pixel, whatever the drawing does between its primitives
// (state changes, matrices, text, GL calls of its own, read-backs) and however its
// primitives were put into runs, and a drawing changed between frames shows as a new scene
// draws it.

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglruns.h"
#include "graphics/objects/opengl/kv_oglscene.h"

#include "kv_oglfonts_testutil.h"

#include <QGuiApplication>
#include <QImage>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace kv_oglbatch_test {

constexpr int KWidth = 160;
constexpr int KHeight = 120;

// An object drawing whatever its test gives it.
class TDrawer : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  std::function<void(TkvScene*)> Body;

protected:
  void DoDraw(TkvScene* scene) override {
    if (Body) Body(scene);
  }
};

using TBody = std::function<void(TkvScene*)>;

// A scene drawing a model into a pbuffer, (0, 0) .. (160, 120) one unit a pixel.
struct TFrame {
  explicit TFrame(bool batching) {
    Ready = Target.Create(nullptr, KWidth, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, KHeight);
    Scene.SetGLTarget(&Target);
    Scene.SetViewportSize(KWidth, KHeight);
    Scene.SetBackgroundColor(0xFFFFFF);
    Scene.SetBatching(batching);
  }
  ~TFrame() {
    Scene.SetModelObject(nullptr);
    Scene.SetGLTarget(nullptr);
  }
  TFrame(const TFrame&) = delete;
  TFrame& operator=(const TFrame&) = delete;
  QImage Draw(TkvGraphicObject* model) {
    if (Scene.GetModelObject() != model) {
      Scene.SetModelObject(model);
      Scene.ZoomToRect(TPoint3(0, 0, 0), TPoint3(KWidth, KHeight, 0));
    }
    Target.MakeCurrent();
    Scene.Paint();
    return KvReadFramebuffer(KWidth, KHeight);
  }
  TkvPBuffer Target;
  TkvOGLScene Scene;
  bool Ready = false;
};

// A model of one drawer per body, drawn in that order.
struct TModel {
  TkvGraphicObject* Root = KvNewGraphic<TkvGraphicObject>();
  explicit TModel(const std::vector<TBody>& bodies) {
    for (const TBody& body : bodies) {
      auto* drawer = KvNewGraphic<TDrawer>(Root);
      drawer->Body = body;
      drawer->SetParent(Root);
    }
  }
  ~TModel() { TkvGraphicObject::Free(Root); }
  TModel(const TModel&) = delete;
  TModel& operator=(const TModel&) = delete;
};

void Triangle(TkvScene* s, double x, double y, double size, quint32 color, quint8 alpha = 255) {
  s->SetBrushColorAlpha(color, alpha);
  s->BeginPrimitive(kvpTriangles);
  s->Vertex2D(x, y);
  s->Vertex2D(x + size, y);
  s->Vertex2D(x, y + size);
  s->EndPrimitive();
}

void Loop(TkvScene* s, double x, double y, double size, quint32 color, double width = 1) {
  s->SetLineWidth(width);
  s->SetPenColorOpaque(color);
  s->BeginPrimitive(kvpLineLoop);
  s->Vertex2D(x, y);
  s->Vertex2D(x + size, y);
  s->Vertex2D(x + size, y + size);
  s->Vertex2D(x, y + size);
  s->EndPrimitive();
}

// A text of the scene's font at `at`, `height` units high.
void Label(TkvScene* s, double x, double y, float height, quint32 color, const QString& text) {
  TkvFont* font = s->GetFont();
  font->SetHeight(height);
  font->SetColor(qint32(color));
  const TPoint3 at(x, y, 0);
  s->DrawTextAt(&at, text);
}

// A circle as the site plan's circle objects draw it: under a matrix of its own, a fan of
// slices, each a filled triangle and then its rim.
void Slices(TkvScene* s, double x, double y, double r, quint32 fill, quint8 alpha, quint32 rim) {
  s->PushMatrix();
  s->Translate(x, y, 0);
  constexpr int Count = 9;
  for (int i = 0; i < Count; ++i) {
    const double a = 2 * M_PI * i / Count, b = 2 * M_PI * (i + 1) / Count;
    s->SetBrushColorAlpha(fill, alpha);
    s->BeginPrimitive(kvpTriangles);
    s->Vertex2D(0, 0);
    s->Vertex2D(r * std::cos(a), r * std::sin(a));
    s->Vertex2D(r * std::cos(b), r * std::sin(b));
    s->EndPrimitive();
    s->SetPenColorOpaque(rim);
    s->BeginPrimitive(kvpLines);
    s->Vertex2D(r * std::cos(a), r * std::sin(a));
    s->Vertex2D(r * std::cos(b), r * std::sin(b));
    s->EndPrimitive();
  }
  s->PopMatrix();
}

class OGLBatchTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { KvInstallOGLGraphics(); }
  void SetUp() override {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "no OpenGL on this platform";
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "no shared OpenGL context: run under Xvfb with QT_QPA_PLATFORM=xcb";
    kvtest::EnsureOGLFontManager();
  }
};

struct TCase {
  const char* Name;
  std::vector<TBody> Bodies;
};

// Each drawing gathered and sent call by call gives the same picture, and it is not blank.
TEST_F(OGLBatchTest, GatheredPicturesEqualThoseDrawnCallByCall) {
  std::vector<TCase> cases = {
      {"translucent fills and outlines alternating over each other",
       {[](TkvScene* s) {
          s->SetBlending(true);
          for (int i = 0; i < 6; ++i) {
            Triangle(s, 10 + i * 12, 10 + i * 8, 60, 0x0000FF, 120);
            Loop(s, 12 + i * 12, 12 + i * 8, 40, 0x00AA00, 1 + i % 3);
          }
          s->SetBlending(false);
        }}},
      {"line widths, stipples and point sizes changing between primitives of several objects",
       {[](TkvScene* s) {
          Loop(s, 10, 10, 50, 0x000000, 3);
          s->SetLineStipple(0xF0F0, 2);
          Loop(s, 20, 20, 50, 0xFF0000, 1);
          s->SetLineStipple(0xFFFF, 1);
        },
        [](TkvScene* s) {
          s->SetPointSize(5);
          s->SetPenColorOpaque(0x00FF00);
          s->BeginPrimitive(kvpPoints);
          s->Vertex2D(100, 100);
          s->Vertex2D(110, 90);
          s->EndPrimitive();
          s->SetPointSize(1);
          Triangle(s, 90, 10, 50, 0x808080);
          Loop(s, 95, 15, 30, 0x0000FF, 4);
        }}},
      {"an unfinished triangle before another: its odd vertex is dropped, not joined to the next",
       {[](TkvScene* s) {
          s->SetBrushColorOpaque(0xFF00FF);
          s->BeginPrimitive(kvpTriangles);
          s->Vertex2D(10, 10);
          s->Vertex2D(70, 10);
          s->Vertex2D(10, 70);
          s->Vertex2D(150, 110);
          s->EndPrimitive();
          Triangle(s, 80, 20, 60, 0x00FFFF);
        }}},
      {"colours changing within one strip and the polygon mode switched",
       {[](TkvScene* s) {
          s->BeginPrimitive(kvpLineStrip);
          for (int i = 0; i < 8; ++i) {
            s->SetPenColorOpaque(i % 2 ? 0xFF0000 : 0x0000FF);
            s->Vertex2D(10 + i * 18, 20 + (i % 2) * 60);
          }
          s->EndPrimitive();
          s->SetPolygonFill(false);
          s->SetLineWidth(2);
          Triangle(s, 40, 40, 60, 0x008000);
          s->SetPolygonFill(true);
        }}},
      {"matrices pushed and moved between primitives",
       {[](TkvScene* s) {
          for (int i = 0; i < 4; ++i) {
            s->PushMatrix();
            s->Translate(20 + i * 30, 30, 0);
            s->Rotate(15 * i, 0, 0, 1);
            Triangle(s, 0, 0, 25, 0x0000C0);
            Loop(s, 0, 0, 25, 0x000000);
            s->PopMatrix();
          }
        }}},
      {"a text between primitives",
       {[](TkvScene* s) {
          s->SetBlending(true);
          Triangle(s, 10, 10, 100, 0xFF0000, 100);
          TkvFont* font = s->GetFont();
          font->SetHeight(20);
          font->SetColor(0x000000);
          const TPoint3 at(20, 40, 0);
          s->DrawTextAt(&at, QStringLiteral("Текст"));
          Triangle(s, 40, 30, 100, 0x00FF00, 100);
          s->SetBlending(false);
        }}},
      {"circles of slices under matrices of their own, side by side, overlapping and translucent",
       {[](TkvScene* s) {
          s->SetBlending(true);
          for (int i = 0; i < 40; ++i)
            Slices(s, 8 + (i % 10) * 16, 10 + (i / 10) * 28 + (i % 3) * 4, 6 + i % 4 * 3, 0x2040F0 + quint32(i) * 0x0403,
                   quint8(90 + i * 4), 0x000000 + quint32(i % 5) * 0x203000);
          s->SetBlending(false);
        },
        [](TkvScene* s) {
          // a second object over the first's circles, its lines wide
          for (int i = 0; i < 12; ++i) Loop(s, 4 + i * 13, 20 + (i % 4) * 22, 18, 0x00A000 + quint32(i) * 0x100000, 1 + i % 3);
        }}},
      {"strips, fans and loops among lines and triangles, stippled strips and outlined fans",
       {[](TkvScene* s) {
          for (int k = 0; k < 6; ++k) {
            const double x = 6 + k * 26;
            s->BeginPrimitive(kvpTriangleFan);
            for (int i = 0; i < 6; ++i) {
              s->SetBrushColorOpaque(0x0000FF + quint32(i) * 0x2A2A00);
              s->Vertex2D(x + 10 + 10 * std::cos(i * 1.1), 20 + 10 * std::sin(i * 1.1));
            }
            s->EndPrimitive();
            s->BeginPrimitive(kvpTriangleStrip);
            for (int i = 0; i < 7; ++i) {
              s->SetBrushColorOpaque(0x00C000 + quint32(i) * 0x200020);
              s->Vertex2D(x + (i / 2) * 7, 40 + (i % 2) * 12 + k);
            }
            s->EndPrimitive();
            s->SetPenColorOpaque(0x800000 + quint32(k) * 0x10);
            s->BeginPrimitive(k % 2 ? kvpLineLoop : kvpLineStrip);
            for (int i = 0; i < 5; ++i) s->Vertex2D(x + i * 5, 60 + (i % 2) * 14);
            s->EndPrimitive();
            // a loop of two vertices draws its segment both ways
            s->BeginPrimitive(kvpLineLoop);
            s->Vertex2D(x, 80);
            s->Vertex2D(x + 20, 86);
            s->EndPrimitive();
            s->SetLineStipple(0xF0F0, 1);
            s->BeginPrimitive(kvpLineStrip);
            for (int i = 0; i < 6; ++i) s->Vertex2D(x + i * 4, 95 + (i % 2) * 6);
            s->EndPrimitive();
            s->SetLineStipple(0xFFFF, 1);
            s->SetPolygonFill(false);
            s->BeginPrimitive(kvpTriangleFan);
            for (int i = 0; i < 5; ++i) s->Vertex2D(x + 10 + 9 * std::cos(i * 1.3), 108 + 9 * std::sin(i * 1.3));
            s->EndPrimitive();
            s->SetPolygonFill(true);
          }
        }}},
      {"points and wide lines at and beyond the frame's edges",
       {[](TkvScene* s) {
          for (int i = 0; i < 8; ++i) {
            s->SetPointSize(2 + i);
            s->SetPenColorOpaque(0x0000C0 + quint32(i) * 0x1800);
            s->BeginPrimitive(kvpPoints);
            s->Vertex2D(-1 + i * 23, 1);
            s->Vertex2D(159 - i * 3, 60 + i * 8);
            s->EndPrimitive();
            Loop(s, -10 + i * 22, 110 - i, 25, 0x008080, 3 + i % 2);
          }
          s->SetPointSize(1);
        }}},
      {"specks and slivers of triangles between pixel centres, among and over triangles holding them",
       {[](TkvScene* s) {
          s->SetBlending(true);
          for (int i = 0; i < 40; ++i) {
            // a fan a pixel across, a sliver along a row and one across columns, at quarter-pixel offsets
            const double x = 4 + (i % 10) * 15 + (i % 4) * 0.25, y = 6 + (i / 10) * 28 + (i % 3) * 0.25;
            s->SetBrushColorAlpha(0x0000FF + quint32(i) * 0x050300, 160);
            s->BeginPrimitive(kvpTriangleFan);
            for (int k = 0; k < 8; ++k) s->Vertex2D(x + 0.6 * std::cos(k * 0.8), y + 0.6 * std::sin(k * 0.8));
            s->EndPrimitive();
            s->BeginPrimitive(kvpTriangleStrip);
            for (int k = 0; k < 6; ++k) s->Vertex2D(x + 1 + k * 1.7, y + 3 + (k % 2) * 0.3);
            s->EndPrimitive();
            Triangle(s, x + 4.1 + (i % 2) * 0.5, y + 5, 0.8, 0xC00000, 200);
            Triangle(s, x + 2, y + 8, 9, 0x00A000, 90);
          }
          s->SetBlending(false);
        }}},
      {"fans and strips of a colour a vertex, most of their slivers between pixel centres, before what is gathered after them",
       {[](TkvScene* s) {
          for (int i = 0; i < 12; ++i) {
            // spikes over the row of centres amid slivers below it
            const double x = 3 + (i % 4) * 40 + (i % 3) * 0.25, y = 4 + (i / 4) * 38;
            s->BeginPrimitive(i % 2 ? kvpTriangleStrip : kvpTriangleFan);
            s->SetBrushColorOpaque(0x000000);
            s->Vertex2D(x, y + 0.1);
            for (int k = 0; k < 30; ++k) {
              s->SetBrushColorOpaque(0x0000F0 + quint32(k) * 0x070800);
              s->Vertex2D(x + k * 1.1, y + (k % 9 == 4 ? 2.5 : 0.3 - (k % 2) * 0.15));
            }
            s->EndPrimitive();
            Loop(s, x, y + 6, 20, 0x00A000 + quint32(i) * 0x100000);
            Triangle(s, x + 2, y + 10, 14, 0xA000A0 + quint32(i) * 0x0800);
          }
        }}},
      {"GL calls of an object's own after the scene's state and colour",
       {[](TkvScene* s) {
          Triangle(s, 10, 10, 80, 0x00FF00);
          s->SetLineWidth(5);
          s->SetPenColorOpaque(0x0000FF);
        },
        [](TkvScene* s) {
          // the width and colour set through the scene before, the primitive its own
          s->SetLineWidth(7);
          s->SetPenColorOpaque(0xFF0000);
          KvOGLDirect(s);
          glBegin(GL_LINES);
          glVertex2d(10, 100);
          glVertex2d(150, 20);
          glEnd();
          // and after it, through the scene again, for GL calls that follow
          s->SetLineWidth(3);
          s->SetPenColorOpaque(0x00C000);
          glBegin(GL_LINES);
          glVertex2d(10, 20);
          glVertex2d(150, 100);
          glEnd();
          glLineWidth(1);
          glColor3ub(0, 0, 0);
        },
        [](TkvScene* s) {
          // whatever the last object left in GL, the next one's own state draws
          s->SetLineWidth(3);
          Loop(s, 100, 60, 40, 0x808000, 3);
        }}},
  };
  const std::vector<TCase> texts = {
      {"small texts at fractions of a pixel, of sizes around the smoothing's limit, among translucent fills",
       {[](TkvScene* s) {
          std::mt19937 random(17);
          std::uniform_real_distribution<double> x(-4, 150), y(-2, 118), size(2, 40);
          s->SetBlending(true);
          for (int i = 0; i < 120; ++i) {
            if (i % 7 == 0) Triangle(s, x(random), y(random), 20, 0x2040F0 + quint32(i) * 0x0501, 120);
            if (i % 11 == 0) s->SetBlending(true);
            Label(s, x(random), y(random), float(size(random)), 0x101010 + quint32(i) * 0x030507,
                  i % 3 ? QStringLiteral("Этаж 3, Rm 12") : QStringLiteral("gj@W%"));
          }
          s->SetBlending(false);
        }}},
      {"texts over a fill and under the next, under a modelview scaled and moved by fractions",
       {[](TkvScene* s) {
          s->PushMatrix();
          s->Translate(3.37, -1.81, 0);
          s->Scale(0.731, 1.29, 1);
          for (int i = 0; i < 6; ++i) {
            Triangle(s, 5 + i * 30, 10, 60, 0x00C000);
            Label(s, 8.3 + i * 29.7, 30.6 + i, 9.5f + float(i) * 7, 0x0000FF, QStringLiteral("Зона"));
            Triangle(s, 25 + i * 30, 25, 30, 0xC00000);
          }
          s->PopMatrix();
        }}},
      {"colour runs of one bracket, a turned text, a text moved in depth and a nested one",
       {[](TkvScene* s) {
          TkvFont* font = s->GetFont();
          font->SetHeight(14);
          const TPoint3 at(6.25, 80.4, 0), turned(90, 10, 0), deep(20, 40, 3.5), rotation(0, 0, 30);
          s->BeginText(&at, nullptr);
          for (int i = 0; i < 4; ++i) {
            font->SetColor(qint32(0x0000C0 + quint32(i) * 0x304000));
            s->DrawText(nullptr, nullptr, 3, QStringLiteral("ABCabc").constData() + i % 2 * 3);
          }
          s->EndText();
          font->SetColor(0x000000);
          s->DrawTextAt(&turned, &rotation, QStringLiteral("наклон"));
          s->DrawTextAt(&deep, QStringLiteral("Z"));
          s->BeginText(&deep, nullptr);
          s->DrawTextAt(&at, QStringLiteral("in"));
          s->DrawText(nullptr, nullptr, 3, QStringLiteral("out").constData());
          s->EndText();
          Label(s, 100, 100, 12, 0x800080, QStringLiteral("after"));
        }}},
      {"a primitive and a state set within a text bracket, after its first glyphs",
       {[](TkvScene* s) {
          TkvFont* font = s->GetFont();
          font->SetHeight(16);
          font->SetColor(0x000080);
          const TPoint3 at(10.5, 50.25, 0);
          s->BeginText(&at, nullptr);
          s->DrawText(nullptr, nullptr, 4, QStringLiteral("Text").constData());
          // in em units under the text's matrix, and smoothed as the text is
          s->SetLineWidth(2);
          s->BeginPrimitive(kvpLines);
          s->Vertex2D(0, -0.2);
          s->Vertex2D(2.5, 0.9);
          s->EndPrimitive();
          s->DrawText(nullptr, nullptr, 4, QStringLiteral("More").constData());
          s->EndText();
          Triangle(s, 30, 40, 30, 0x00A000);
        }}},
      {"outlined glyphs with wide lines, glyphs under the depth test and a large text after a small one",
       {[](TkvScene* s) {
          s->SetPolygonFill(false);
          s->SetLineWidth(2);
          Label(s, 4, 70, 40, 0xA00000, QStringLiteral("Ok"));
          s->SetPolygonFill(true);
          s->SetDepthTest(true);
          Label(s, 80, 70, 25, 0x0000A0, QStringLiteral("Dp"));
          s->SetDepthTest(false);
          Label(s, 4, 10, 6, 0x000000, QStringLiteral("small one"));
          s->SetBlending(true);
          Label(s, 50, 20, 45, 0x008000, QStringLiteral("Big"));
          Triangle(s, 40, 5, 50, 0x0000FF, 100);
          s->SetBlending(false);
        }}},
  };
  for (const TCase& c : texts) cases.push_back(c);
  TFrame gathered(true), direct(false);
  ASSERT_TRUE(gathered.Ready && direct.Ready);
  for (const TCase& c : cases) {
    TModel model(c.Bodies);
    const QImage expected = direct.Draw(model.Root);
    const QImage actual = gathered.Draw(model.Root);
    QImage blank(KWidth, KHeight, expected.format());
    blank.fill(Qt::white);
    EXPECT_FALSE(expected == blank) << c.Name;
    EXPECT_TRUE(actual == expected) << c.Name;
  }
  EXPECT_GT(gathered.Scene.GetBatchDraws(), 0);
}

// A primitive gathered and not yet drawn is part of what a read-back sees: the depth under
// a point and the hit test's pixels.
TEST_F(OGLBatchTest, ReadBacksSeeWhatWasGatheredBeforeThem) {
  TFrame frame(true);
  ASSERT_TRUE(frame.Ready);
  frame.Scene.SetDimensionMode(3);  // the depth read back gives z
  double depthUnderTriangle = 0;
  TModel model({[&](TkvScene* s) {
    s->SetDepthTest(true);
    s->SetBrushColorOpaque(0x0000FF);
    s->BeginPrimitive(kvpTriangles);
    s->Vertex3D(0, 0, 5000);
    s->Vertex3D(160, 0, 5000);
    s->Vertex3D(0, 120, 5000);
    s->EndPrimitive();
    TPoint3 p(10, 110, 0);  // window pixels, y down: inside the triangle
    TPoint3* list[1] = {&p};
    s->ScreenToScenePoints(list, 1);
    depthUnderTriangle = p.Z;
    s->SetDepthTest(false);
  }});
  frame.Draw(model.Root);
  // the depth buffer's steps over the plan's depth range are about a tenth
  EXPECT_NEAR(depthUnderTriangle, 5000, 1);
  // the hit test draws the object alone and reads its pixels back
  model.Root->SetSelectMode(3);
  auto* box = KvNewGraphic<TDrawer>(model.Root);
  box->Body = [](TkvScene* s) { Triangle(s, 20, 20, 60, 0x00FF00); };
  box->SetParent(model.Root);
  box->SetSelectMode(1);
  frame.Target.MakeCurrent();
  EXPECT_EQ(frame.Scene.PickObject(30, 120 - 30, 2, 2, model.Root), box);
}

// On a scaled screen the frame holds more device pixels than the view has pixels (1.5 here):
// the plan fills the whole frame, not its lower left two thirds, and a plan point converts
// back to view pixels.
TEST_F(OGLBatchTest, OnAScaledScreenThePlanFillsTheFrameInViewPixels) {
  constexpr int Width = KWidth * 3 / 2, Height = KHeight * 3 / 2;
  TkvPBuffer target;
  ASSERT_TRUE(target.Create(nullptr, Width, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, Height));
  TkvOGLScene scene;
  scene.SetGLTarget(&target);
  scene.SetViewportSize(KWidth, KHeight);
  scene.SetBackgroundColor(0xFFFFFF);
  QPoint toScreen;
  TModel model({[&](TkvScene* s) {
    Triangle(s, 0, 0, 2 * KWidth, 0x0000FF);
    const TPoint3 corner(KWidth, KHeight, 0);
    scene.SceneToScreen(&corner, toScreen);
  }});
  scene.SetModelObject(model.Root);
  scene.ZoomToRect(TPoint3(0, 0, 0), TPoint3(KWidth, KHeight, 0));
  target.MakeCurrent();
  scene.Paint();
  const QImage picture = KvReadFramebuffer(Width, Height);
  const QRgb fill = picture.pixel(Width / 2, Height / 2);
  EXPECT_NE(fill & 0xFFFFFF, 0xFFFFFFu);
  for (const QPoint at : {QPoint(2, 2), QPoint(Width - 3, 2), QPoint(2, Height - 3), QPoint(Width - 3, Height - 3)})
    EXPECT_EQ(picture.pixel(at), fill) << at.x() << ", " << at.y();
  // the plan's top right corner is the view's top right pixel
  EXPECT_NEAR(toScreen.x(), KWidth, 1);
  EXPECT_NEAR(toScreen.y(), 0, 1);
  scene.SetModelObject(nullptr);
  scene.SetGLTarget(nullptr);
}

// A drawing changed between two frames of one scene shows as a new scene draws it.
TEST_F(OGLBatchTest, ADrawingChangedBetweenFramesShowsAsANewSceneDrawsIt) {
  struct TChange {
    const char* Name;
    std::function<void(TkvGraphicObject* root, std::vector<TkvPolyLine*>& lines)> Apply;
  };
  const std::vector<TChange> changes = {
      {"moved", [](TkvGraphicObject*, std::vector<TkvPolyLine*>& l) { l[1]->GetPoint(0)->SetValue(TPoint3(150, 110, 0)); }},
      {"recoloured", [](TkvGraphicObject*, std::vector<TkvPolyLine*>& l) { l[2]->NeedPen()->SetColor(0x00FF00); }},
      {"hidden", [](TkvGraphicObject*, std::vector<TkvPolyLine*>& l) { l[0]->SetVisible(false); }},
      {"deleted",
       [](TkvGraphicObject*, std::vector<TkvPolyLine*>& l) {
         TkvGraphicObject::Free(l[3]);
         l.erase(l.begin() + 3);
       }},
      {"added",
       [](TkvGraphicObject* root, std::vector<TkvPolyLine*>& l) {
         auto* line = KvNewGraphic<TkvPolyLine>(root);
         line->SetParent(root);
         line->NeedPen()->SetColor(0xFF00FF);
         line->GetPoints()->AddPoint(TPoint3(5, 115, 0));
         line->GetPoints()->AddPoint(TPoint3(155, 5, 0));
         l.push_back(line);
       }},
  };
  for (const TChange& change : changes) {
    TkvGraphicObject* root = KvNewGraphic<TkvGraphicObject>();
    std::vector<TkvPolyLine*> lines;
    for (int i = 0; i < 5; ++i) {
      auto* line = KvNewGraphic<TkvPolyLine>(root);
      line->SetParent(root);
      line->SetOption(goClosed, i % 2 == 0);
      line->NeedPen()->SetColor(0x000000 + quint32(i) * 0x300000);
      line->GetPoints()->AddPoint(TPoint3(10 + i * 25, 10, 0));
      line->GetPoints()->AddPoint(TPoint3(30 + i * 25, 90, 0));
      line->GetPoints()->AddPoint(TPoint3(5 + i * 25, 60, 0));
      lines.push_back(line);
    }
    QImage changed, fresh;
    {
      TFrame kept(true);
      ASSERT_TRUE(kept.Ready);
      const QImage before = kept.Draw(root);
      change.Apply(root, lines);
      changed = kept.Draw(root);
      EXPECT_FALSE(changed == before) << change.Name;
    }
    {
      TFrame renewed(true);
      fresh = renewed.Draw(root);
    }
    EXPECT_TRUE(changed == fresh) << change.Name;
    TkvGraphicObject::Free(root);
  }
}

// Filled triangles that hold no pixel centre light no pixel: a frame of only such draws
// nothing, whether they stand alone or make up a fan or a strip.
TEST_F(OGLBatchTest, TrianglesBetweenPixelCentresSendNoDraws) {
  TModel model({[](TkvScene* s) {
    for (int i = 0; i < 30; ++i) {
      // within one pixel's square, away from its centre (0.5, 0.5 of it)
      const double x = 3 + (i % 10) * 15, y = 5 + (i / 10) * 30;
      s->SetBrushColorOpaque(0x0000FF);
      s->BeginPrimitive(kvpTriangleFan);
      s->Vertex2D(x + 0.05, y + 0.05);
      s->Vertex2D(x + 0.4, y + 0.05);
      s->Vertex2D(x + 0.4, y + 0.3);
      s->Vertex2D(x + 0.05, y + 0.4);
      s->EndPrimitive();
      // between two rows of centres, across many columns
      s->BeginPrimitive(kvpTriangleStrip);
      for (int k = 0; k < 6; ++k) s->Vertex2D(x + k * 2, y + 6.6 + (k % 2) * 0.3);
      s->EndPrimitive();
    }
  }});
  TFrame gathered(true), direct(false);
  ASSERT_TRUE(gathered.Ready && direct.Ready);
  const QImage expected = direct.Draw(model.Root);
  gathered.Draw(model.Root);
  const qint64 before = gathered.Scene.GetBatchDraws();
  EXPECT_TRUE(gathered.Draw(model.Root) == expected);
  EXPECT_EQ(gathered.Scene.GetBatchDraws(), before);
}

// Objects drawing primitives of alternating states apart from each other go into a run per
// state: a frame is a few draws, not one or two per object. Rows stand more than a cell of
// the planner apart, pens and margins counted.
TEST_F(OGLBatchTest, ObjectsApartDrawInARunPerState) {
  std::vector<TBody> bodies;
  for (int i = 0; i < 50; ++i)
    bodies.push_back([i](TkvScene* s) {
      const double x = 2 + (i % 10) * 16, y = 2 + (i / 10) * 24;
      s->SetBlending(true);
      Triangle(s, x, y, 8, 0xFF0000, 128);
      s->SetBlending(false);
      Loop(s, x, y, 7, 0x000000, 2);
    });
  TModel model(bodies);
  TFrame frame(true);
  ASSERT_TRUE(frame.Ready);
  frame.Draw(model.Root);
  const qint64 before = frame.Scene.GetBatchDraws();
  frame.Draw(model.Root);
  EXPECT_LE(frame.Scene.GetBatchDraws() - before, 4);
}

// Texts apart from each other go into the batch: a frame of many labels is a draw or two,
// not a flush and a list call per glyph; and a text bracket left for GL midway (a slot other
// than text within it) hands GL the matrix its glyphs moved it to, bit for bit.
TEST_F(OGLBatchTest, TextsGoIntoTheBatchWithTheMatrixGLWouldHold) {
  std::vector<TBody> bodies;
  for (int i = 0; i < 60; ++i)
    bodies.push_back([i](TkvScene* s) {
      Label(s, 2.3 + (i % 6) * 26.1, 3.7 + (i / 6) * 11.3, 4.5f + float(i % 4), 0x000000 + quint32(i) * 0x040302,
            QStringLiteral("Пом. %1").arg(i));
    });
  TModel model(bodies);
  TFrame gathered(true), direct(false);
  ASSERT_TRUE(gathered.Ready && direct.Ready);
  const QImage expected = direct.Draw(model.Root);
  EXPECT_TRUE(gathered.Draw(model.Root) == expected);
  const qint64 before = gathered.Scene.GetBatchDraws();
  gathered.Draw(model.Root);
  EXPECT_GE(gathered.Scene.GetBatchDraws() - before, 1);
  EXPECT_LE(gathered.Scene.GetBatchDraws() - before, 2);

  std::array<GLfloat, 16> matrices[2] = {};
  for (TFrame* frame : {&gathered, &direct}) {
    std::array<GLfloat, 16>& matrix = matrices[frame == &direct];
    TModel bracket({[&](TkvScene* s) {
      s->PushMatrix();
      s->Translate(0.37, 1.113, 0);
      s->Scale(1.071, 0.917, 1);
      TkvFont* font = s->GetFont();
      font->SetHeight(7.3f);
      const TPoint3 at(3.33, 17.77, 0.5);
      s->BeginText(&at, nullptr);
      s->DrawText(nullptr, nullptr, 24, QStringLiteral("The quick brown fox, 0.3").constData());
      KvOGLDirect(s);
      glGetFloatv(GL_MODELVIEW_MATRIX, matrix.data());
      s->EndText();
      s->PopMatrix();
    }});
    frame->Draw(bracket.Root);
  }
  EXPECT_EQ(matrices[0], matrices[1]);
  EXPECT_NE(matrices[1][12], 0);
}

// Where GL puts each glyph triangle's corners in the window: the gathered glyphs (clip
// space worked out on the CPU, or each glyph under its own modelview) land where the glyph
// lists put them, to the last bit of GL's floats (its feedback mode reports them); those
// left out hold no pixel centre and are no concern here.
TEST_F(OGLBatchTest, GatheredGlyphsReachTheWindowWhereTheirListsPutThem) {
  using TTriangle = std::array<GLfloat, 9>;
  const auto corners = [](TFrame& frame, TkvGraphicObject* model) {
    frame.Draw(model);
    std::vector<GLfloat> buffer(size_t(1) << 23);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    frame.Scene.Paint();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<TTriangle> triangles;
    EXPECT_GT(used, 0) << "the feedback buffer overflowed";
    for (GLint i = 0; i < used;) {
      EXPECT_EQ(buffer[size_t(i)], GLfloat(GL_POLYGON_TOKEN));
      EXPECT_EQ(buffer[size_t(i) + 1], 3.0F);
      if (buffer[size_t(i)] != GLfloat(GL_POLYGON_TOKEN) || buffer[size_t(i) + 1] != 3.0F) break;
      TTriangle t;
      std::copy_n(buffer.begin() + i + 2, 9, t.begin());
      triangles.push_back(t);
      i += 11;
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
  };
  for (const bool turned : {false, true}) {
    TModel model({[turned](TkvScene* s) {
      std::mt19937 random{5};
      std::uniform_real_distribution<double> x(0, 140), y(0, 110), size(3, 40), k(0.6, 1.7);
      s->PushMatrix();
      s->Translate(x(random) / 70, y(random) / 70, 0);
      s->Scale(k(random), k(random), 1);
      for (int i = 0; i < 60; ++i) {
        TkvFont* font = s->GetFont();
        font->SetHeight(float(size(random)));
        const TPoint3 at(x(random), y(random), 0), rotation(0, 0, turned ? 15.0 * i : 0);
        s->DrawTextAt(&at, &rotation, QStringLiteral("@W%&gjq8B ёж"));
      }
      s->PopMatrix();
    }});
    TFrame gathered(true), direct(false);
    ASSERT_TRUE(gathered.Ready && direct.Ready);
    const std::vector<TTriangle> expected = corners(direct, model.Root), actual = corners(gathered, model.Root);
    EXPECT_GT(actual.size(), expected.size() / 4) << turned;
    EXPECT_TRUE(std::includes(expected.begin(), expected.end(), actual.begin(), actual.end())) << turned;
  }
}

// A text changed between two frames of one scene shows as a new scene draws it, over the
// fill below it and under the one above.
TEST_F(OGLBatchTest, ATextChangedBetweenFramesShowsAsANewSceneDrawsIt) {
  struct TChange {
    const char* Name;
    std::function<void(std::vector<TkvText*>& texts)> Apply;
    // the change undoes the one before it: the first frame again
    bool Undoes = false;
  };
  const std::vector<TChange> changes = {
      {"renamed", [](std::vector<TkvText*>& t) { t[1]->SetText(QStringLiteral("Склад")); }},
      {"renamed back", [](std::vector<TkvText*>& t) { t[1]->SetText(QStringLiteral("Text 1")); }, true},
      {"recoloured", [](std::vector<TkvText*>& t) { t[2]->SetColor(0x00C000); }},
      {"moved", [](std::vector<TkvText*>& t) { t[0]->NeedPosition()->SetXYZ(60.5, 7.25, 0); }},
      {"hidden", [](std::vector<TkvText*>& t) { t[3]->SetVisible(false); }},
      {"deleted",
       [](std::vector<TkvText*>& t) {
         TkvGraphicObject::Free(t[2]);
         t.erase(t.begin() + 2);
       }},
      {"made bold", [](std::vector<TkvText*>& t) { t[1]->SetBold(true); }},
      {"resized", [](std::vector<TkvText*>& t) { t[1]->SetFontHeight(19); }},
      {"a run of it recoloured", [](std::vector<TkvText*>& t) { t[0]->AddText(QStringLiteral("+run"), 0x0000FF); }},
  };
  TkvGraphicObject* root = KvNewGraphic<TkvGraphicObject>();
  const auto fill = [root](double x, double y, quint32 color) {
    auto* drawer = KvNewGraphic<TDrawer>(root);
    drawer->SetParent(root);
    drawer->Body = [=](TkvScene* s) { Triangle(s, x, y, 70, color, 255); };
  };
  fill(0, 0, 0xE0E080);
  std::vector<TkvText*> texts;
  for (int i = 0; i < 4; ++i) {
    auto* text = KvNewGraphic<TkvText>(root);
    text->SetParent(root);
    text->NeedPosition()->SetXYZ(5.5 + i * 33.3, 20.25 + i * 21, 0);
    text->SetFontHeight(6 + float(i) * 5);
    text->SetText(QStringLiteral("Text %1").arg(i));
    texts.push_back(text);
  }
  fill(50, 40, 0x8080E0);
  TFrame kept(true);
  ASSERT_TRUE(kept.Ready);
  QImage before = kept.Draw(root);
  QImage previous = before;
  for (const TChange& change : changes) {
    change.Apply(texts);
    const QImage changed = kept.Draw(root);
    EXPECT_FALSE(changed == previous) << change.Name;
    if (change.Undoes) EXPECT_TRUE(changed == before) << change.Name;
    TFrame renewed(true);
    EXPECT_TRUE(changed == renewed.Draw(root)) << change.Name;
    previous = changed;
  }
  // and the view zoomed in on them
  const auto zoomed = [root](TFrame& frame) {
    frame.Draw(root);
    frame.Scene.ZoomToRect(TPoint3(10.25, 15.5, 0), TPoint3(90.75, 75.25, 0));
    return frame.Draw(root);
  };
  const QImage closer = zoomed(kept);
  EXPECT_FALSE(closer == previous);
  TFrame renewed(true);
  EXPECT_TRUE(closer == zoomed(renewed));
  TkvGraphicObject::Free(root);
}

// The planner alone: whatever overlaps keeps its order, whatever does not joins the
// earliest run of its kind it may.
TEST(GLRunPlanner, OverlappingPrimitivesKeepTheirOrderAndTheRestShareRuns) {
  TkvGLRunPlanner planner;
  planner.Begin(160, 120);
  const auto at = [](int x, int y, int size) { return TkvGLPixelRect{x, y, x + size, y + size}; };
  // kinds 0 and 1 alternating over three places apart from each other
  for (int i = 0; i < 3; ++i) {
    const TkvGLPixelRect r = at(i * 50, 10, 10);
    EXPECT_EQ(planner.Place(0, &r), 0) << i;
    EXPECT_EQ(planner.Place(1, &r), 1) << i;
  }
  // over the first place a kind-0 primitive goes after the kind-1 run it overlaps
  const TkvGLPixelRect over = at(2, 12, 4);
  EXPECT_EQ(planner.Place(0, &over), 2);
  // and a kind-1 primitive over it after that
  EXPECT_EQ(planner.Place(1, &over), 3);
  // elsewhere both kinds still join their first runs
  const TkvGLPixelRect free = at(100, 80, 10);
  EXPECT_EQ(planner.Place(1, &free), 1);
  EXPECT_EQ(planner.Place(0, &free), 2) << "after the kind-1 run it just joined";
  // a primitive that may touch any pixel goes after every run, and so does all after it
  EXPECT_EQ(planner.Place(1, nullptr), 3);
  EXPECT_EQ(planner.Place(0, &free), 4);
  EXPECT_EQ(planner.RunCount(), 5);
  // beyond the frame counts at its edges
  planner.Clear();
  const TkvGLPixelRect left = {-500, 50, -400, 60}, edge = {0, 52, 2, 54};
  EXPECT_EQ(planner.Place(0, &left), 0);
  EXPECT_EQ(planner.Place(1, &edge), 1);
  EXPECT_EQ(planner.Place(0, &left), 2);
}

TEST(GLRunPlanner, RandomPrimitivesThatOverlapStayInOrder) {
  std::mt19937 random(158);
  TkvGLRunPlanner planner;
  for (int round = 0; round < 20; ++round) {
    planner.Begin(400, 300);
    struct TPlaced {
      TkvGLPixelRect Rect;
      int Run;
    };
    std::vector<TPlaced> placed;
    for (int i = 0; i < 300; ++i) {
      const int x = int(random() % 420) - 10, y = int(random() % 320) - 10;
      const int w = int(random() % (i % 17 == 0 ? 300 : 30)), h = int(random() % 30);
      const TkvGLPixelRect r{x, y, x + w, y + h};
      placed.push_back({r, planner.Place(int(random() % 4), &r)});
    }
    for (size_t i = 0; i < placed.size(); ++i)
      for (size_t j = i + 1; j < placed.size(); ++j) {
        const TkvGLPixelRect &a = placed[i].Rect, &b = placed[j].Rect;
        const bool overlap = a.X0 <= b.X1 && b.X0 <= a.X1 && a.Y0 <= b.Y1 && b.Y0 <= a.Y1;
        if (overlap) EXPECT_LE(placed[i].Run, placed[j].Run) << round << ": " << i << " before " << j;
      }
    EXPECT_LT(planner.RunCount(), 300);
  }
}

}  // namespace kv_oglbatch_test

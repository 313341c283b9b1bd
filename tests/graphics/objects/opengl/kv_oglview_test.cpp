// The OpenGL views: the perspective camera's fit, wheel, keys and drag orbit (no context
// needed), and the scene window with its OpenGL child routing every input event as the
// window alone does.

#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "graphics/objects/opengl/kv_oglview.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace kv_oglview_test {

void ExpectNear(const TPoint3& a, const TPoint3& b, double tolerance = 1e-6) {
  EXPECT_NEAR(a.X, b.X, tolerance);
  EXPECT_NEAR(a.Y, b.Y, tolerance);
  EXPECT_NEAR(a.Z, b.Z, tolerance);
}

// A perspective view on a 200 × 100 OpenGL scene without a target: the camera works
// without a context.
class PerspectiveFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Scene = std::make_unique<TkvOGLScene>();
    // The 200 pixel width is what the orbit test below measures against: a drag of 50 pixels has
    // to come out as a quarter turn.
    Scene->SetViewportSize(200, 100);
    View = new TkvOglViewPerspective(Scene.get());  // owned by the scene
    Scene->SetView(View);
  }
  // The handlers take no arguments and read the input from the view's own fields, so Key and Shift
  // have to be in place before KeyDown runs.
  void Key(quint16 key, TShiftState shift) {
    View->Key = key;
    View->Shift = shift;
    View->KeyDown();
  }
  bool Wheel(double steps, TShiftState shift) {
    View->WheelSteps = steps;
    View->Shift = shift;
    return View->MouseWheel();
  }
  void Mouse(void (TkvInputHandler::*event)(), TMouseButton button, int x, int y) {
    View->Button = button;
    View->MousePos = QPoint(x, y);
    (View->*event)();
  }

  std::unique_ptr<TkvOGLScene> Scene;
  TkvOglViewPerspective* View = nullptr;
};

// The box from 0 to 10 has a half side of 5, and that is the radius here, not the half diagonal of
// about 8.66. With a half field of 20 degrees the distance is 7.5 / tan(20°) = 7.5 / 0.364, about
// 20.606.
TEST_F(PerspectiveFixture, FitLooksAtTheCentreFromOnePointFiveRadiiOverTheHalfFieldTangent) {
  TkvBounds box;
  box.Add(TPoint3(0, 0, 0));
  box.Add(TPoint3(10, 10, 10));
  View->FitToBounds(box);
  EXPECT_NEAR(View->Camera().GetDistance(), 20.6, 0.01);
  EXPECT_NEAR(View->Camera().GetDistance(), 1.5 * 5 / std::tan(20 * M_PI / 180), 1e-9);
  ExpectNear(View->Camera().GetTarget(), TPoint3(5, 5, 5));
  ExpectNear(View->GetModelOffset(), TPoint3(-5, -5, -5));
  const TkvOglCamera& camera = View->Camera();
  ExpectNear(camera.GetEye(), camera.GetTarget() - camera.GetDirection() * camera.GetDistance());

  // an empty box moves the target only
  TkvBounds point;
  // A single point has no extent, so the fit formula would give a distance of 0. The distance from
  // the first fit must survive, which makes this part depend on the one above.
  point.Add(TPoint3(1, 2, 3));
  View->FitToBounds(point);
  EXPECT_NEAR(View->Camera().GetDistance(), 1.5 * 5 / std::tan(20 * M_PI / 180), 1e-9);
  ExpectNear(View->Camera().GetTarget(), TPoint3(1, 2, 3));
}

// The new distance is max(1, Start - Steps * factor), the factor being 1, 2 with Ctrl, 4 with
// Shift and 8 with both. Two steps with both keys from 50 give 50 - 16 = 34, and 5 plain steps
// from 3 would give -2, so the distance becomes 1.
TEST_F(PerspectiveFixture, WheelStepsScaleWithCtrlAndShiftAndNeverComeCloserThanOne) {
  const struct {
    double Start;
    double Steps;  // towards the user positive
    TShiftState Shift;
    double Expected;
  } cases[] = {
      {50, -1, 0, 51},               // a notch forward moves away
      {50, 1, 0, 49},                // towards the user comes closer
      {50, 1, ssCtrl, 48},           // × 2
      {50, 1, ssShift, 46},          // × 4
      {50, 2, ssCtrl | ssShift, 34}, // × 8 each
      {3, 5, 0, 1},                  // never below 1
      {1, 1, ssCtrl | ssShift, 1},   // already there: still handled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Start << " " << c.Steps << " " << int(c.Shift));
    View->Camera().SetDistance(c.Start);
    EXPECT_TRUE(Wheel(c.Steps, c.Shift));
    EXPECT_DOUBLE_EQ(View->Camera().GetDistance(), c.Expected);
  }
  // Without steps the wheel counts as not handled, unlike the last row, where the distance stays
  // at 1 and the answer is still true.
  EXPECT_FALSE(Wheel(0, 0));
}

TEST_F(PerspectiveFixture, CtrlShiftWMovesEightStepsAndTheTargetMovesAlong) {
  const struct {
    quint16 Key;
    TShiftState Shift;
    // Expected travel along the camera's own axes: 1 for a plain key, 2 with Ctrl, 4 with Shift, 8
    // with both. Positive Side is the way A goes, so D has a minus sign.
    double Forward, Side, Up;
  } cases[] = {
      {0x57, ssCtrl | ssShift, 8, 0, 0},  // W
      {0x57, 0, 1, 0, 0},
      {0x53, ssCtrl, -2, 0, 0},  // S
      {0x41, ssShift, 0, 4, 0},  // A
      {0x44, 0, 0, -1, 0},       // D
      {0x52, 0, 0, 0, 1},        // R
      {0x46, ssCtrl, 0, 0, -2},  // F
      {0x5A, 0, 0, 0, 0},        // Z: no row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    TkvOglCamera& camera = View->Camera();
    // The rows share one view, so each starts from the reset camera, whose distance of 50 is
    // checked at the end of the row.
    camera.Reset();
    const TPoint3 eye = camera.GetEye(), target = camera.GetTarget();
    const TPoint3 move = camera.GetDirection() * c.Forward + camera.GetSide() * c.Side + camera.GetUp() * c.Up;
    Key(c.Key, c.Shift);
    // Eye and target shift by the same vector, so the view slides without turning or zooming. For
    // Z the vector is zero and the camera must stay put.
    ExpectNear(camera.GetEye(), eye + move);
    ExpectNear(camera.GetTarget(), target + move);
    EXPECT_DOUBLE_EQ(camera.GetDistance(), 50);
  }
}

TEST_F(PerspectiveFixture, ALeftDragAcrossTheWholeWidthCirclesBackToTheSameEye) {
  const TPoint3 eye = View->Camera().GetEye();
  Mouse(&TkvInputHandler::MouseDown, mbLeft, 0, 50);
  EXPECT_TRUE(View->GetRotating());
  Mouse(&TkvInputHandler::MouseMove, mbLeft, 50, 50);
  // a quarter of the width: a quarter turn about the up axis, the distance kept
  EXPECT_NEAR(View->Camera().GetEye().DistanceTo(View->Camera().GetTarget()), 50, 1e-9);
  // The distance would also be kept by a camera that ignored the drag, so this makes sure the eye
  // has left its place.
  EXPECT_GT(View->Camera().GetEye().DistanceTo(eye), 1);
  // Three more steps of 50 pixels add three quarter turns, 4 * 90 = 360 degrees in all.
  for (int x : {100, 150, 200}) Mouse(&TkvInputHandler::MouseMove, mbLeft, x, 50);
  ExpectNear(View->Camera().GetEye(), eye, 1e-6);
  Mouse(&TkvInputHandler::MouseUp, mbLeft, 200, 50);
  EXPECT_FALSE(View->GetRotating());
}

TEST(OglViews, AViewOnAnotherSceneRaisesNamingTheOpenGLScene) {
  TkvOglViewXY view;
  // Stays empty if nothing is raised, so a missing exception fails the comparison as well.
  QString message;
  try {
    view.OGLScene();
  } catch (const Exception& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, QStringLiteral("Для объекта вида требуется сценаTkvOGLScene"));
}

// --- The scene window with its OpenGL child

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  // The condition is looked at before the clock, so one that already holds returns true without
  // running events. Each round gives the event loop up to 20 ms.
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A 200 × 200 window with an OpenGL scene; its own events are logged.
class GLSceneWindowFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() { KvInstallOGLGraphics(); }
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, yet TearDown still runs; its resets do nothing
    // on pointers that are still null.
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "no shared OpenGL context: run under Xvfb with QT_QPA_PLATFORM=xcb";
    Scene = std::make_unique<TkvOGLScene>();
    Window = std::make_unique<TkvSceneWindow>();
    Window->resize(200, 200);
    Window->SetScene(Scene.get());
    Scene->SetExtents2D(200, 200);
    Window->OnMouseDown = [this](TkvSceneWindow*, TMouseButton b, TShiftState, int x, int y) {
      Log << QStringLiteral("down %1 %2,%3").arg(int(b)).arg(x).arg(y);
    };
    Window->OnMouseUp = [this](TkvSceneWindow*, TMouseButton b, TShiftState, int, int) {
      Log << QStringLiteral("up %1").arg(int(b));
    };
    Window->OnMouseMove = [this](TkvSceneWindow*, TShiftState, int x, int y) {
      Log << QStringLiteral("move %1,%2").arg(x).arg(y);
    };
    Window->OnClick = [this](TkvSceneWindow*) { Log << QStringLiteral("click"); };
    Window->OnMouseWheel = [this](TkvSceneWindow*, TShiftState, int delta, const QPoint& at, bool&) {
      Log << QStringLiteral("wheel %1 %2,%3").arg(delta).arg(at.x()).arg(at.y());
    };
    Window->OnKeyDown = [this](TkvSceneWindow*, quint16& key, TShiftState) { Log << QStringLiteral("key %1").arg(key); };
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Child = Window->GetSurfaceChild();
    ASSERT_NE(Child, nullptr);
    // The scene may get its GL target some time after the window is shown, so events are run until
    // it is there.
    ASSERT_TRUE(WaitFor([this] { return Scene->GetGLTarget() != nullptr; }));
    Window->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Window->hasFocus());
    Log.clear();
  }
  void TearDown() override {
    // The window was given a bare pointer to the scene, so it has to go first.
    Window.reset();
    Scene.reset();
  }
  // Through the top-level window, so that Qt finds the widget under the mouse itself.
  QWindow* Top() const { return Window->windowHandle(); }

  std::unique_ptr<TkvOGLScene> Scene;
  std::unique_ptr<TkvSceneWindow> Window;
  QWidget* Child = nullptr;
  QStringList Log;
};

TEST_F(GLSceneWindowFixture, TheChildFillsTheWindowTakesNoFocusAndPassesTheMouseOn) {
  EXPECT_NE(dynamic_cast<TkvOGLSceneWidget*>(Child), nullptr);
  EXPECT_EQ(Child->geometry(), Window->rect());
  EXPECT_EQ(Child->focusPolicy(), Qt::NoFocus);
  // Qt passes over a widget with this attribute when it looks for the one under the mouse, and the
  // events go to the window behind it.
  EXPECT_TRUE(Child->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(Window->childAt(50, 50), nullptr);  // the window itself is under the mouse
  Window->resize(300, 150);
  QApplication::processEvents();
  EXPECT_EQ(Child->geometry(), QRect(0, 0, 300, 150));
}

TEST_F(GLSceneWindowFixture, ClicksMovesWheelAndKeysReachTheWindowsRouting) {
  QTest::mouseMove(Top(), QPoint(40, 60));
  QTest::mouseClick(Top(), Qt::LeftButton, {}, QPoint(40, 60));
  EXPECT_TRUE(Log.contains(QStringLiteral("move 40,60"))) << Log.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Log.contains(QStringLiteral("down 0 40,60")));
  EXPECT_TRUE(Log.contains(QStringLiteral("up 0")));
  EXPECT_TRUE(Log.contains(QStringLiteral("click")));
  EXPECT_TRUE(Window->hasFocus());

  Log.clear();
  QWheelEvent wheel(QPointF(70, 80), Window->mapToGlobal(QPointF(70, 80)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Top(), &wheel);
  EXPECT_EQ(Log, QStringList(QStringLiteral("wheel -120 70,80")));

  Log.clear();
  // Qt::Key_W is 0x57, which is 87 in the log. The release leaves no entry, as the fixture logs
  // key presses but not releases.
  QTest::keyClick(Window.get(), Qt::Key_W);
  EXPECT_EQ(Log, QStringList(QStringLiteral("key 87")));
}

TEST_F(GLSceneWindowFixture, InvalidatingTheSceneRepaintsTheChild) {
  // Waits until the scene has painted once or has no repaint pending, before draws are counted.
  ASSERT_TRUE(WaitFor([this] { return Scene->GetPaintCount() > 0 || !Scene->IsInvalidatePosted(); }));
  int painted = 0;
  Scene->SetOnDraw([&painted](TkvScene*) { ++painted; });
  Scene->Redraw(false);
  EXPECT_TRUE(WaitFor([&painted] { return painted > 0; }));
}

TEST_F(GLSceneWindowFixture, APerspectiveViewFittedToABoxShowsItInTheMiddleAndAMiddleDragPansIt) {
  auto* view = new TkvOglViewPerspective(Scene.get());
  Scene->SetView(view);
  TkvBounds box;
  box.Add(TPoint3(-5, -5, -5));
  box.Add(TPoint3(5, 5, 5));
  view->FitToBounds(box);
  Scene->SetBackgroundColor(0xFFFFFF);
  Scene->SetOnDraw([](TkvScene* s) {
    // Colours hold red in the lowest byte, so 0x0000FF must come out as QColor(255, 0, 0).
    s->SetBrushColorOpaque(0x0000FF);
    s->BeginPrimitive(kvpQuads);
    for (const TPoint3& p : {TPoint3(-2, -2, 0), TPoint3(2, -2, 0), TPoint3(2, 2, 0), TPoint3(-2, 2, 0)}) s->Vertex3DV(&p);
    s->EndPrimitive();
  });
  auto* widget = dynamic_cast<TkvOGLSceneWidget*>(Child);
  ASSERT_NE(widget, nullptr);
  QImage image = widget->grabFramebuffer();
  EXPECT_EQ(image.pixelColor(100, 100), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 255, 255));
  // the quad's right edge on the middle row
  const auto rightEdge = [](const QImage& picture) {
    // The walk starts at the centre column and ends at the last one, so x + 1 stays inside the
    // picture. If the pixel right of the centre is not red, the result is 100.
    int x = 100;
    while (x < picture.width() - 1 && picture.pixelColor(x + 1, 100) == QColor(255, 0, 0)) ++x;
    return x;
  };
  const int edge = rightEdge(image);

  // the middle button drags the scene the cursor's way (the pan depth, distance / (far -
  // near), lies near the near plane, so the scene follows at a fraction of the cursor)
  const TPoint3 target = view->Camera().GetTarget();
  // These events go straight to the view's handlers, past the window's routing, as a drag of 60
  // pixels to the right.
  view->Button = mbMiddle;
  view->MousePos = QPoint(100, 100);
  view->MouseDown();
  view->MousePos = QPoint(160, 100);
  view->MouseMove();
  view->MouseUp();
  EXPECT_FALSE(view->GetPanning());
  EXPECT_GT(view->Camera().GetTarget().DistanceTo(target), 0.1);
  // Checks the direction of the pan, not its amount: one more red pixel on the right is enough.
  EXPECT_GT(rightEdge(widget->grabFramebuffer()), edge);
}

}  // namespace kv_oglview_test

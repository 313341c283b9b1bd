// The scene's view: size, extents and limits, conversions, zoom, the view object, and the
// redraw rules (one pending paint, update brackets, no re-entry, other threads).

#include "kv_test_scenes.h"

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_padding.h"
#include "graphics/engine/kv_sceneview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <thread>

#include <gtest/gtest.h>

namespace sceneview_test {

using kvscenetest::FakeWindow;
using kvscenetest::RecordingScene;
using kvscenetest::TestSurface;

// Fixture for a scene without a window: it draws straight on a surface handed over with SetDC.
// Sizing is left to the tests, because some check what happens while the scene has no size yet.
class ViewFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // A free function, not a setting of the scene, so the value is set again before each test
    // rather than relied on from an earlier one.
    SetScreenPixelsPerInchY(96);
    scene.SetDC(&surface);
  }
  void Size800x400() { scene.SetViewportSize(800, 400); }
  // Declared before the scene, so it is destroyed after it and the surface given to SetDC outlives
  // its user.
  TestSurface surface;
  RecordingScene scene;
};

// The extents read 40 × 20 because x follows y: 20 × (800 / 400) = 40. The scale is then equal on
// both axes, 800 / 40 = 400 / 20 = 20 pixels per unit, and the visible box is the centre plus and
// minus half the extents.
TEST_F(ViewFixture, KeepAspectWidensTheExtentsToTheWindow) {
  Size800x400();
  EXPECT_DOUBLE_EQ(scene.GetAspect(), 2.0);
  EXPECT_EQ(scene.GetExtents(), TPoint3(40, 20, 20));
  EXPECT_DOUBLE_EQ(scene.GetPixelsPerUnitX(), 20);
  EXPECT_DOUBLE_EQ(scene.GetPixelsPerUnitY(), 20);
  EXPECT_DOUBLE_EQ(scene.GetUnitsPerPixelX(), 0.05);
  EXPECT_EQ(scene.GetVisibleMin(), TPoint3(-20, -10, -10));
  EXPECT_EQ(scene.GetVisibleMax(), TPoint3(20, 10, 10));
  // A lower bound, so the test does not fix how many notifications a single resize sends.
  EXPECT_GE(scene.ViewChanges, 1);
}

// Screen y grows downwards from the top, scene y upwards. For pixel (20, 380): x is 20 / 20 = 1
// unit right of -20, so -19; y is 400 - 380 = 20 pixels above the bottom edge, so -10 + 1 = -9.
TEST_F(ViewFixture, ScreenToSceneFlipsY) {
  Size800x400();
  struct Case {
    int x, y;
    double sx, sy;
  } cases[] = {{0, 400, -20, -10}, {0, 0, -20, 10}, {800, 0, 20, 10}, {400, 200, 0, 0}, {20, 380, -19, -9}};
  for (const Case& c : cases) {
    const TPoint3 p = scene.ScreenToScenePoint(c.x, c.y);
    EXPECT_DOUBLE_EQ(p.X, c.sx) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(p.Y, c.sy) << c.x << "," << c.y;
    EXPECT_EQ(p.Z, 0);
  }
  TPoint3 a(0, 400, 7), b(800, 0, -3);
  // The array form converts in place and must step over a null entry and still reach the one after
  // it. It keeps the z of its points, while the single form above returns 0.
  TPoint3* points[3] = {&a, nullptr, &b};
  scene.ScreenToScenePoints(points, 3);
  EXPECT_EQ(a, TPoint3(-20, -10, 7));  // z stays
  EXPECT_EQ(b, TPoint3(20, 10, -3));
  // Lengths use the scale alone, with no offset and no flip: 40 / 20 = 2.
  EXPECT_DOUBLE_EQ(scene.PixelsToScene(40), 2);
  EXPECT_DOUBLE_EQ(scene.SceneToPixels(2), 40);
  const TSize2 s = scene.PixelsToSceneSize(TSize2(20, 40));
  EXPECT_DOUBLE_EQ(s.CX, 1);
  EXPECT_DOUBLE_EQ(s.CY, 2);
}

// An axis whose limit is 0 is not limited: the second case asks for y = 1 against a maximum of 0
// and is accepted. With the aspect kept, its x is replaced by 1 × 2 = 2 before the check, so the
// 200000 asked for never meets the limit of 100000.
TEST_F(ViewFixture, ExtentLimits) {
  Size800x400();
  struct Case {
    bool keepAspect;
    TPoint3 minLimit, maxLimit;
    qint32 mode;
    TPoint3 asked;
    bool accepted;
  } cases[] = {
      {false, {}, {100000, 0, 0}, 1, {200000, 1, 0}, false},
      {true, {}, {100000, 0, 0}, 1, {200000, 1, 0}, true},  // x becomes 1 × aspect first
      {false, {0, 0.001, 0}, {}, 1, {10, 0.0005, 0}, false},
      {false, {0, -0.001, 0}, {}, 1, {10, 0.0005, 0}, false},  // limits count by their size
      {false, {0, 0, 5}, {}, 1, {10, 10, 1}, true},            // plan mode does not check z
      {false, {0, 0, 5}, {}, 0, {10, 10, 1}, false},
      {false, {50, 50, 50}, {}, 7, {1, 1, 1}, true},  // other modes check nothing
      {false, {}, {}, 1, {std::numeric_limits<double>::quiet_NaN(), 1, 0}, false},  // mend: no NaN view
  };
  for (const Case& c : cases) {
    // A new scene for each case, so extents and limits of one case cannot decide the next.
    RecordingScene s;
    s.SetDC(&surface);
    s.SetViewportSize(800, 400);
    s.SetKeepAspect(c.keepAspect);
    s.SetDimensionMode(c.mode);
    s.MinExtents() = c.minLimit;
    s.MaxExtents() = c.maxLimit;
    // Taken after the limits are set, so a difference can come only from SetExtents. A refused
    // request has to leave all three axes alone; clamping to the limit would show up here as
    // accepted.
    const TPoint3 before = s.GetExtents();
    s.SetExtents(c.asked.X, c.asked.Y, c.asked.Z);
    EXPECT_EQ(s.GetExtents() != before, c.accepted) << c.asked.X << " " << c.asked.Y << " mode " << c.mode;
  }
}

// The amounts count on both sides of the view: 40 + 2 × 5 = 50 and 20 + 2 × 2 = 24. Negative
// amounts shrink it the same way: 50 - 20 = 30 and 24 - 4 = 20.
TEST_F(ViewFixture, GrowView) {
  Size800x400();
  scene.SetKeepAspect(false);
  scene.GrowView(5, 2);
  EXPECT_EQ(scene.GetExtents(), TPoint3(50, 24, 0));
  scene.GrowView(-10, -2);
  EXPECT_EQ(scene.GetExtents(), TPoint3(30, 20, 0));
}

TEST_F(ViewFixture, ZoomToRect) {
  Size800x400();
  // 10 × 5 has the window's ratio of 2, so the extents are taken without correction.
  scene.ZoomToRect(TPoint3(0, 0, 0), TPoint3(10, 5, 0));
  EXPECT_EQ(scene.GetExtents(), TPoint3(10, 5, 0));
  EXPECT_EQ(scene.GetCenterPoint()->GetPoint(), TPoint3(5, 2.5, 0));

  scene.ZoomToRect(TPoint3(0, 0, 0), TPoint3(30, 5, 0));  // wider than the window: y grows
  // 30 / 2 = 15, the smallest height that shows the full width at this aspect.
  EXPECT_EQ(scene.GetExtents(), TPoint3(30, 15, 0));

  // Mend: corners given the other way round still centre between them.
  scene.ZoomToRect(TPoint3(10, 5, 0), TPoint3(0, 0, 0));
  EXPECT_EQ(scene.GetCenterPoint()->GetPoint(), TPoint3(5, 2.5, 0));

  const TPoint3 before = scene.GetExtents();
  // A rectangle flat in z alone was accepted above; this one has no size on any axis and is
  // ignored.
  scene.ZoomToRect(TPoint3(3, 3, 3), TPoint3(3, 3, 3));
  EXPECT_EQ(scene.GetExtents(), before);
}

// Without a size there is no aspect to fit the rectangle to, so the request is kept and
// SetViewportSize carries it out. The result must equal a zoom made afterwards: centre (5, 2.5),
// half extents 5 and 2.5, hence visible from 0 to 10 and from 0 to 5.
TEST_F(ViewFixture, ZoomBeforeTheWindowHasASizeIsAppliedAtTheFirstSize) {
  scene.ZoomToRect(TPoint3(0, 0, 0), TPoint3(10, 5, 0));
  EXPECT_TRUE(scene.HasPendingZoom());
  Size800x400();
  EXPECT_FALSE(scene.HasPendingZoom());
  EXPECT_EQ(scene.GetExtents(), TPoint3(10, 5, 0));
  EXPECT_EQ(scene.GetVisibleMin(), TPoint3(0, 0, 0));
  EXPECT_EQ(scene.GetVisibleMax(), TPoint3(10, 5, 0));
}

// An object whose bounds are a box, for the zoom to an object.
class BoxObject : public TkvGraphicObject {
public:
  // Two opposite corners are enough, since the bounds are taken from the object's points.
  BoxObject(const TPoint3& a, const TPoint3& b) {
    GetPoints()->AddPoint(a);
    GetPoints()->AddPoint(b);
  }
};

TEST_F(ViewFixture, ZoomToObjectAddsTheMargins) {
  Size800x400();
  // With the aspect kept, y would grow to 105 / 2 = 52.5 and hide the margin being measured.
  scene.SetKeepAspect(false);
  BoxObject* box = KvNewGraphic<BoxObject>(TPoint3(0, 0, 0), TPoint3(100, 40, 10));
  scene.ZoomToObject(box);  // percent: 2.5 % of each axis
  // The margin is added on both sides: 100 + 2 × 2.5 = 105, 40 + 2 × 1 = 42, 10 + 2 × 0.25 = 10.5.
  EXPECT_NEAR(scene.GetExtents().X, 105, 1e-9);
  EXPECT_NEAR(scene.GetExtents().Y, 42, 1e-9);
  EXPECT_NEAR(scene.GetExtents().Z, 10.5, 1e-9);

  // The same 2.5 now means units, so y becomes 40 + 5 = 45. At a width of 100 both modes give 105,
  // so y is what tells them apart.
  scene.GetZoomMargins()->SetMode(0);  // absolute units
  scene.ZoomToObject(box);
  EXPECT_NEAR(scene.GetExtents().X, 105, 1e-9);
  EXPECT_NEAR(scene.GetExtents().Y, 45, 1e-9);

  // The setter takes an unknown mode without complaint; the error comes when the zoom uses it.
  scene.GetZoomMargins()->SetMode(2);
  try {
    scene.ZoomToObject(box);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Ошибочный аргумент"));
  }
  // A null object is passed over without an exception.
  scene.ZoomToObject(nullptr);
  TkvGraphicObject::Free(box);
}

TEST_F(ViewFixture, ViewsMoveBetweenScenes) {
  Size800x400();
  TkvSceneView* own = scene.GetOwnView();
  // Counts the calls a scene makes on its view, to show that attaching one has an effect at once.
  struct CountingView : TkvSceneView {
    int Projections = 0, BeforePaints = 0;
    void UpdateProjection() override { ++Projections; }
    void BeforePaint() override { ++BeforePaints; }
  };
  // On the heap because the test deletes it while it is attached.
  auto* view = new CountingView;
  view->SetScene(&scene);
  EXPECT_EQ(scene.GetView(), view);
  EXPECT_EQ(own->GetScene(), nullptr);
  EXPECT_GE(view->Projections, 1);
  EXPECT_GE(view->BeforePaints, 1);  // UpdateView painted a scene without window

  RecordingScene other;
  other.SetDC(&surface);
  // Moving the view has to update four links: both scenes' current view, and the scene pointer of
  // each own view.
  view->SetScene(&other);
  EXPECT_EQ(other.GetView(), view);
  EXPECT_EQ(scene.GetView(), own);  // back on its own view
  EXPECT_EQ(own->GetScene(), &scene);

  delete view;  // the scene forgets it and takes its own view back
  EXPECT_EQ(other.GetView(), other.GetOwnView());
  EXPECT_EQ(other.GetOwnView()->GetScene(), &other);

  // Here the own view is also the current one, so both pointers must be cleared; there is nothing
  // to fall back on until SetView(nullptr) makes a new one.
  delete scene.GetOwnView();
  EXPECT_EQ(scene.GetOwnView(), nullptr);
  EXPECT_EQ(scene.GetView(), nullptr);
  scene.SetView(nullptr);  // a new own view
  ASSERT_NE(scene.GetOwnView(), nullptr);
  EXPECT_EQ(scene.GetView(), scene.GetOwnView());
  // No result to check: the call must simply work through the new view's link to its scene.
  scene.GetView()->Refresh();
}

TEST_F(ViewFixture, CentreChangesRecomputeTheView) {
  Size800x400();
  TkvPoint p;
  p.SetXYZ(100, 50, 0);
  scene.SetCenterPoint(&p);
  // Centre minus half the extents: 100 - 20, 50 - 10, 0 - 10.
  EXPECT_EQ(scene.GetVisibleMin(), TPoint3(80, 40, -10));
  scene.SetCenterPoint(nullptr);
  // Null and the scene's own point are both edge cases of assignment; neither may break the point
  // that the next line changes.
  scene.SetCenterPoint(scene.GetCenterPoint());
  // The change goes through the point and not the scene, yet the view must follow: 0 - 20 = -20.
  scene.GetCenterPoint()->SetX(0);
  EXPECT_EQ(scene.GetVisibleMin().X, -20);
}

// --- Redraw

class RedrawFixture : public ::testing::Test {
protected:
  // No surface is set here, because each test chooses between a window, a plain surface and none.
  void SetUp() override {
    scene.SetOnDraw([this](TkvScene*) { ++paints; });
  }
  FakeWindow window;  // outlives the scene, which gives its surface back
  RecordingScene scene;
  int paints = 0;
};

TEST_F(RedrawFixture, WindowedScenesPostOnePaintUntilItHappens) {
  scene.SetWindowHandle(&window);
  EXPECT_EQ(window.Acquired, 1);
  EXPECT_EQ(scene.GetDC(), &window.Surface);
  // The size is the last thing the scene lacked, so this call posts the first paint.
  scene.SetViewportSize(200, 100);
  const int posted = window.Invalidated;
  EXPECT_EQ(posted, 1);
  scene.Redraw(false);
  scene.Redraw(false);
  // A colour change asks for a redraw too, but finds one already posted.
  scene.SetBackgroundColor(0x123456);
  EXPECT_EQ(window.Invalidated, 1);
  EXPECT_EQ(paints, 0);
  // Painting clears the posted mark. If it stayed set, the next Redraw(false) would post nothing
  // and the window would stop updating.
  scene.Redraw(true);  // the window's paint
  EXPECT_EQ(paints, 1);
  EXPECT_FALSE(scene.IsInvalidatePosted());
  scene.Redraw(false);
  EXPECT_EQ(window.Invalidated, 2);

  scene.SetWindowHandle(nullptr);
  EXPECT_EQ(window.Released, 1);
  EXPECT_EQ(scene.GetDC(), nullptr);
  EXPECT_FALSE(scene.IsReady());
}

TEST_F(RedrawFixture, UpdateBracketsPaintOnceAtTheEnd) {
  TestSurface surface;
  scene.SetDC(&surface);
  scene.SetViewportSize(200, 100);
  // Sizing a scene that has a surface already painted it, so the count starts afresh.
  paints = 0;
  scene.BeginUpdate();
  scene.BeginUpdate();
  // Inside the brackets even an immediate redraw is held back and only remembered as pending.
  scene.Redraw(true);
  scene.SetExtents(5, 5, 0);
  scene.Redraw(false);
  // Brackets nest: this ends the inner one, the count is still 1 and nothing may paint.
  scene.EndUpdate();
  EXPECT_EQ(paints, 0);
  EXPECT_TRUE(scene.IsRedrawPending());
  scene.EndUpdate();
  EXPECT_EQ(paints, 1);
  scene.EndUpdate();  // never below 0
  EXPECT_EQ(scene.GetUpdateCount(), 0);
  // Without a window there is nowhere to post a paint, so this one happens at once.
  scene.Redraw(false);
  EXPECT_EQ(paints, 2);
}

TEST_F(RedrawFixture, APaintIsNeverReentered) {
  TestSurface surface;
  scene.SetDC(&surface);
  scene.SetViewportSize(200, 100);
  paints = 0;
  scene.SetOnDraw([this](TkvScene* s) {
    ++paints;
    EXPECT_TRUE(s->IsPainting());
    // The nested request is dropped, not postponed, so the count stays at 1 after the outer paint
    // ends.
    s->Redraw(true);
  });
  scene.Redraw(true);
  EXPECT_EQ(paints, 1);
  EXPECT_FALSE(scene.IsPainting());

  // The handler's exception must reach the caller, and the painting mark must be taken back on
  // that way out as well.
  scene.SetOnDraw([](TkvScene*) { throw Exception(QStringLiteral("сбой")); });
  EXPECT_THROW(scene.Redraw(true), Exception);
  EXPECT_FALSE(scene.IsPainting());  // a failed paint does not block the next
}

// First both surface and size are missing, then the size is there but still no surface. Neither is
// enough to paint.
TEST_F(RedrawFixture, NothingPaintsBeforeTheSceneIsReady) {
  scene.Redraw(true);
  scene.SetDC(nullptr);
  scene.SetViewportSize(10, 10);
  scene.Redraw(true);
  EXPECT_EQ(paints, 0);
}

TEST_F(RedrawFixture, PaintRateOverWindowsOfOneSecond) {
  TestSurface surface;
  scene.FakeTick = 0xFFFFFFF0LL;  // where a 32-bit tick would wrap
  scene.SetDC(&surface);
  scene.SetViewportSize(200, 100);
  // The clock moves inside the handler, so each paint appears to take 10 ms. The handler is set
  // after sizing, whose own paint therefore took no time but still counts: 1 + 99 = 100.
  scene.SetOnDraw([this](TkvScene*) { scene.FakeTick += 10; });
  // about 100 paints of 10 ms fill the first window
  for (int i = 0; i < 99; ++i) scene.Redraw(true);
  EXPECT_FLOAT_EQ(scene.GetPaintRate(), 100.0f);
  EXPECT_EQ(scene.GetPaintCount(), 100);
  scene.Redraw(true);
  EXPECT_EQ(scene.GetPaintCount(), 0);  // the window restarted: 101 paints in 1000 ms
  EXPECT_NEAR(scene.GetPaintRate(), 101.0f, 0.01f);

  // 25 paints of 40 ms fill the next 1000 ms, which gives 25 per second.
  scene.SetOnDraw([this](TkvScene*) { scene.FakeTick += 40; });
  for (int i = 0; i < 25; ++i) scene.Redraw(true);
  EXPECT_NEAR(scene.GetPaintRate(), 25.0f, 0.01f);

  scene.SetOnDraw(nullptr);  // paints of no time
  scene.Redraw(true);
  scene.FakeTick += 1000;
  scene.Redraw(true);
  // The rate stays finite for paints during which the clock stands still. The idle second between
  // the two is not averaged in, or the result would be about 2.
  EXPECT_FLOAT_EQ(scene.GetPaintRate(), 1000.0f);
}

TEST(SceneThreads, ARedrawFromAnotherThreadRunsOnTheScenesThread) {
  TestSurface surface;
  RecordingScene scene;
  scene.SetDC(&surface);
  scene.SetViewportSize(200, 100);
  QThread* paintedOn = nullptr;
  int paints = 0;
  scene.SetOnDraw([&](TkvScene*) {
    ++paints;
    paintedOn = QThread::currentThread();
  });
  std::thread worker([&] { scene.Redraw(true); });
  // Joining first means the worker has finished, so the plain counter can be read without a race.
  worker.join();
  EXPECT_EQ(paints, 0);  // queued, not run on the worker
  // The time limit turns a lost event into a failed check instead of an endless loop.
  QElapsedTimer timer;
  timer.start();
  while (paints == 0 && timer.elapsed() < 5000) QCoreApplication::processEvents();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(paintedOn, QThread::currentThread());
}

TEST(SceneThreads, AQueuedRedrawDiesWithItsScene) {
  // On the heap so it can be destroyed while the worker's redraw is still queued.
  auto scene = std::make_unique<RecordingScene>();
  TestSurface surface;
  scene->SetDC(&surface);
  scene->SetViewportSize(20, 10);
  std::thread worker([&] { scene->Redraw(true); });
  worker.join();
  scene.reset();
  QCoreApplication::processEvents();  // nothing left to run on a freed scene (ASan watches)
}

TEST(SceneWindow, CursorGoesThroughTheWindow) {
  FakeWindow window;
  RecordingScene scene;
  // Without a window there is no previous cursor to report, so the requested one comes back; with
  // a window, the call below returns the old cursor, 2.
  EXPECT_EQ(scene.SetWindowCursor(5), 5);
  scene.SetWindow(nullptr, &window);  // no window control: no handle either
  EXPECT_EQ(scene.GetWindowHandle(), nullptr);
  scene.SetWindowHandle(&window);
  window.Cursor = 2;
  EXPECT_EQ(scene.SetWindowCursor(7), 2);
  EXPECT_EQ(window.Cursor, 7);
}

}  // namespace sceneview_test

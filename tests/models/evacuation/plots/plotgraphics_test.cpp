// The graphics of the plot network: the output arrow on the exit edge (its place, reset,
// colours), its slide handle driven through the scene's handle container, the path arrow
// of a link and the outline's bond to its item.

#include "models/evacuation/plots/kv_plotgraphics.h"

#include "core/kv_history.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_scene.h"
#include "support/kv_quiet_scene.h"
#include "support/kv_test_errors.h"

#include "plotnetwork_fixture.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace kv_plotgraphics_test {

using kvtest::ErrorOf;
using kvtest_plots::TNetwork;

// A plot on the floor with the corners (x1, y1), (x2, y1), (x2, y2), (x1, y2).
T_kv_Plot* AddOn(TNetwork& net, T_kv_PlotsLayer* floor, double x1, double y1, double x2, double y2) {
  // The corner order matters: corner 2 is (x2, y2) and corner 3 is (x1, y2), the two ends of the
  // edge these tests use as the exit.
  T_kv_Plot* plot = net.AddPlot(QString(), x1, y1, x2, y2);
  plot->SetLayer(floor);
  return plot;
}

// Only X and Y are compared, so a difference in Z goes unnoticed. The tolerance absorbs rounding
// in computed points.
void ExpectNear(const TPoint3& actual, const TPoint2& expected) {
  EXPECT_NEAR(actual.X, expected.X, 1e-9);
  EXPECT_NEAR(actual.Y, expected.Y, 1e-9);
}

// --- the output arrow

// A 4 × 2 m plot whose exit edge is its top edge, from (4, 2) to (0, 2).
class OutputArrowTest : public ::testing::Test {
protected:
  // The floor and the plot come first because the arrow needs its plot at creation.
  void SetUp() override {
    Floor = Net.Map->AddFloor(QStringLiteral("1"), 0);
    Plot = AddOn(Net, Floor, 0, 0, 4, 2);
    Arrow = KvNewGraphic<TPlotOutputArrow>(Plot);
  }
  TNetwork Net{true};
  T_kv_PlotsLayer* Floor = nullptr;
  T_kv_Plot* Plot = nullptr;
  TPlotOutputArrow* Arrow = nullptr;
};

// With no position given, the head sits at the middle of the edge, x = (4 + 0) / 2 = 2, and the
// tail at y = 0.65.
TEST_F(OutputArrowTest, SitsInTheMiddlePointingOut) {
  ASSERT_EQ(Plot->GetOutputArrow(), Arrow);
  EXPECT_EQ(Arrow->GetParent(), Plot->GetGraphic());
  EXPECT_FALSE(Arrow->GetPositionSet());
  ExpectNear(Arrow->GetEndPoint()->GetPoint(), {2, 2});
  // the tail lies inside the plot, one arrow length away
  ExpectNear(Arrow->GetStartPoint()->GetPoint(), {2, 2 - 1.35});
}

TEST_F(OutputArrowTest, PositionsAlongTheExitEdge) {
  struct TCase {
    double Given;
    bool Set;
    double Stored;
    TPoint2 Head;
  };
  // Positions are metres from the start of the exit edge at (4, 2), so 1 puts the head at x = 4 -
  // 1 = 3. Both ends, 0 and 4, are accepted. A value past the end keeps the position marked as
  // set, while a negative one clears that mark.
  const TCase cases[] = {
      {1, true, 1, {3, 2}},
      {0, true, 0, {4, 2}},
      {4, true, 4, {0, 2}},
      // beyond the edge: back to the middle, and the stored value follows
      {5, true, 2, {2, 2}},
      // a negative value returns to the automatic middle
      {-1, false, 2, {2, 2}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Given);
    // Each row starts from a set position away from the middle. Otherwise the last row would find
    // the head already at (2, 2), left there by the row before it.
    Arrow->SetPosition(0.5);
    Arrow->SetPosition(c.Given);
    EXPECT_EQ(Arrow->GetPositionSet(), c.Set);
    EXPECT_DOUBLE_EQ(Arrow->GetPosition(), c.Stored);
    ExpectNear(Arrow->GetEndPoint()->GetPoint(), c.Head);
  }
}

TEST_F(OutputArrowTest, FollowsTheSettings) {
  // The link is made before the settings change, so the test shows that existing arrows are
  // updated, both the output arrow and the path arrow.
  TEvacuationPathArrow* path = Plot->LinkTo(AddOn(Net, Floor, 0, 2, 4, 6), false, 0)->GetPathArrow();
  TPlotsMapSettings* settings = Net.Map->GetPlotsSettings();
  settings->SetElementsSize(2);
  EXPECT_DOUBLE_EQ(Arrow->GetArrowLength(), 2.25);
  EXPECT_DOUBLE_EQ(Arrow->GetHeadLength(), 1.5);
  EXPECT_DOUBLE_EQ(Arrow->GetHeadWidth(), 0.975);
  EXPECT_DOUBLE_EQ(path->GetHeadLength(), 1.5);
  EXPECT_DOUBLE_EQ(path->GetHeadWidth(), 0.975);
  // The tail ends at y = -0.25, below the plot: the length follows the settings even when it
  // exceeds the plot's depth of 2.
  ExpectNear(Arrow->GetStartPoint()->GetPoint(), {2, 2 - 2.25});
  settings->SetShowOutputArrow(false);
  EXPECT_FALSE(Arrow->GetVisible());
}

TEST(OutputArrow, NeedsAPlot) {
  EXPECT_EQ(ErrorOf([] { KvNewGraphic<TPlotOutputArrow>(nullptr); }),
            "Стрелка направления движения должна принадлежать участку.");
}

// --- colours

TEST(PlotArrowColours, FromTheLinksOfThePlot) {
  struct TCase {
    const char* Name;
    bool ExitDoorway, OnwardDoorway, Direct;
    quint32 Expected;
  };
  // A doorway out gives green, a doorway to another plot blue, and both together black. A link
  // without a doorway leaves the arrow as red as no link at all.
  const TCase cases[] = {
      {"no links", false, false, false, KvPlotArrowRed},
      {"an exit doorway", true, false, false, KvPlotArrowGreen},
      {"a doorway going on", false, true, false, KvPlotArrowBlue},
      {"an exit and one going on", true, true, false, KvPlotArrowBlack},
      {"a plain link", false, false, true, KvPlotArrowRed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh network for each row keeps the links of one row from colouring the next.
    TNetwork net(true);
    T_kv_PlotsLayer* floor = net.Map->AddFloor(QStringLiteral("1"), 0);
    T_kv_Plot* plot = AddOn(net, floor, 0, 0, 4, 2);
    T_kv_Plot* next = AddOn(net, floor, 0, 2, 4, 6);
    // The arrow exists before any link, so the colour read below must take account of links added
    // later.
    auto* arrow = KvNewGraphic<TPlotOutputArrow>(plot);
    // A null target makes the link an exit rather than a way to another plot.
    if (c.ExitDoorway) plot->LinkTo(nullptr, true, 1);
    if (c.OnwardDoorway) plot->LinkTo(next, true, 1);
    if (c.Direct) plot->LinkTo(next, false, 0);
    EXPECT_EQ(arrow->GetArrowColor(), c.Expected);
  }
}

TEST(PlotArrowColours, PathArrowsByDoorway) {
  TNetwork net(true);
  T_kv_PlotsLayer* floor = net.Map->AddFloor(QStringLiteral("1"), 0);
  T_kv_Plot* a = AddOn(net, floor, 0, 0, 4, 2);
  T_kv_Plot* b = AddOn(net, floor, 0, 2, 4, 6);
  T_kv_Plot* c = AddOn(net, floor, 4, 0, 8, 2);
  TkvPlotLink* plain = a->LinkTo(b, false, 0);
  TkvPlotLink* onward = c->LinkTo(b, true, 1);
  TkvPlotLink* exit = b->LinkTo(nullptr, true, 1);
  EXPECT_EQ(plain->GetPathArrow()->GetColor(), KvPlotArrowRed);
  EXPECT_EQ(onward->GetPathArrow()->GetColor(), KvPlotArrowBlue);
  EXPECT_EQ(exit->GetPathArrow()->GetColor(), KvPlotArrowGreen);
  // Path arrows belong to the floor's paths group, whereas an output arrow is a child of its
  // plot's graphic.
  EXPECT_EQ(onward->GetPathArrow()->GetParent(), floor->GetPathsGroup());
}

// --- the slide handle

// The handles only need the scene's view.
using kvtest::TQuietScene;
using TSurface = kvtest::TQuietSurface;

// The handle of an arrow on a plot of the given size, picked up, dragged and dropped or
// put back with Esc through the scene's handle container, as the scene window does.
class ArrowHandleTest : public ::testing::Test {
protected:
  // Called by each test instead of SetUp because the plot's size varies. The viewport and the
  // extents share one ratio, 800 / 40 = 400 / 20, so both axes have the same scale.
  void Make(double width, double height) {
    Scene = std::make_unique<TQuietScene>();
    Scene->SetDC(&Surface);
    Scene->SetViewportSize(800, 400);
    Scene->SetExtents2D(40, 20);
    Net = std::make_unique<TNetwork>(true);
    Net->Map->SetHistorySlot(&History);
    T_kv_PlotsLayer* floor = Net->Map->AddFloor(QStringLiteral("1"), 0);
    Plot = AddOn(*Net, floor, 0, 0, width, height);
    Arrow = KvNewGraphic<TPlotOutputArrow>(Plot);
    Arrow->CreateHandles(Handles());
    ASSERT_EQ(Handles()->Count(), 1);
    Handle = dynamic_cast<TMoveOutputArrowHandle*>(Handles()->Handle(0));
    ASSERT_NE(Handle, nullptr);
  }
  // The network goes first, while the scene holding the handles still exists. A second call does
  // nothing, which lets a test tear down by itself before building again.
  void TearDown() override {
    Net.reset();
    Scene.reset();
  }
  TKvHandleContainer* Handles() { return Scene->GetHandles(); }
  void MouseAt(double x, double y) { Handles()->ScenePoint = TPoint3(x, y, 0); }
  // Capture outlasts the release of the button: one click picks the handle up, moves follow
  // without a button held, and a second click drops it.
  void PickUp() {
    const TPoint3 at = Handle->GetPosition()->GetPoint();
    MouseAt(at.X, at.Y);
    Handles()->Button = mbLeft;
    Handles()->MouseDown();
    Handles()->MouseUp();
    ASSERT_EQ(Handles()->GetCapturedHandle(), Handle);
  }
  void DragTo(double x, double y) {
    MouseAt(x, y);
    Handles()->MouseMove();
  }
  void Drop() {
    Handles()->Button = mbLeft;
    Handles()->MouseDown();
    Handles()->MouseUp();
  }
  void Escape() {
    Handles()->Key = 27;
    Handles()->KeyDown();
  }
  int UndoCount() { return History.GetItems()->GetUndoCount(); }

  // The surface and the history are declared before the scene and the network that use them, so
  // they are destroyed after them.
  TSurface Surface;
  TkvEditHistory History;
  std::unique_ptr<TQuietScene> Scene;
  std::unique_ptr<TNetwork> Net;
  T_kv_Plot* Plot = nullptr;
  TPlotOutputArrow* Arrow = nullptr;
  TMoveOutputArrowHandle* Handle = nullptr;
};

TEST_F(ArrowHandleTest, SlidesOneHeadWidthShortOfTheEnds) {
  Make(4, 2);
  PickUp();
  struct TCase {
    double X, Position;
  };
  // the edge runs from x = 4 to x = 0; the head width is 0.585
  const TCase cases[] = {{3, 1}, {-10, 3.415}, {10, 0.585}, {1.23456, 2.7654}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.X);
    DragTo(c.X, 1);
    EXPECT_TRUE(Arrow->GetPositionSet());
    EXPECT_DOUBLE_EQ(Arrow->GetPosition(), c.Position);
  }
  Drop();
  EXPECT_EQ(UndoCount(), 1);
}

// Two head widths, 1.17, exceed the 1 m edge, so no room is left between the limits and the
// position stays 0 wherever the mouse goes.
TEST_F(ArrowHandleTest, OnAOneMetreEdgeTheHeadStaysAtTheStart) {
  Make(1, 3);
  PickUp();
  for (double x : {0.8, 0.2, -5.0}) {
    DragTo(x, 3);
    EXPECT_DOUBLE_EQ(Arrow->GetPosition(), 0);
    ExpectNear(Arrow->GetEndPoint()->GetPoint(), {1, 3});
  }
}

TEST_F(ArrowHandleTest, CancelledDragRestoresTheArrow) {
  struct TCase {
    bool Set;
    double Position;
  };
  // One row starts from the automatic middle, the other from a set position. Esc must bring back
  // the mark as well as the place.
  for (const TCase& c : {TCase{false, 0}, TCase{true, 3}}) {
    SCOPED_TRACE(c.Set);
    Make(4, 2);
    if (c.Set) Arrow->SetPosition(c.Position);
    const TPoint3 head = Arrow->GetEndPoint()->GetPoint();
    PickUp();
    DragTo(2.5, 1);
    // After two moves, a restore to the previous move would differ from the state at pick-up.
    DragTo(0.5, 1);
    // Proves the drag really moved the head, to x = 0.585, so the later equality is not trivially
    // true.
    ASSERT_NE(Arrow->GetEndPoint()->GetPoint(), head);
    Escape();
    EXPECT_EQ(Handles()->GetCapturedHandle(), nullptr);
    EXPECT_EQ(Arrow->GetPositionSet(), c.Set);
    if (c.Set) {
      EXPECT_DOUBLE_EQ(Arrow->GetPosition(), c.Position);
    }
    EXPECT_EQ(Arrow->GetEndPoint()->GetPoint(), head);
    EXPECT_EQ(UndoCount(), 0);
    TearDown();
  }
}

TEST_F(ArrowHandleTest, OneUndoStepPerDrag) {
  Make(4, 2);
  PickUp();
  DragTo(3, 1);
  DragTo(1, 1);
  Drop();
  ASSERT_EQ(UndoCount(), 1);
  EXPECT_DOUBLE_EQ(Arrow->GetPosition(), 3);
  ASSERT_TRUE(History.Undo());
  // Undo returns to the automatic middle in one step, not to the intermediate position 1.
  EXPECT_FALSE(Arrow->GetPositionSet());
  ExpectNear(Arrow->GetEndPoint()->GetPoint(), {2, 2});
  ASSERT_TRUE(History.Redo());
  EXPECT_TRUE(Arrow->GetPositionSet());
  EXPECT_DOUBLE_EQ(Arrow->GetPosition(), 3);
}

TEST_F(ArrowHandleTest, VertexHandleMovesCornersButNeverADoorway) {
  Make(4, 2);
  T_kv_Plot* next = AddOn(*Net, Plot->GetLayer(), 0, 2, 4, 6);
  T_kv_Plot* doorway = Plot->LinkTo(next, true, 1)->GetDoorway();
  ASSERT_NE(doorway, nullptr);
  // A vertex handle needs both the graphic and one of its points before it can be used.
  auto vertexHandle = [&](T_kv_Plot* plot, int index) {
    auto* handle = KvNewGraphic<TPlotVertexHandle>(Handles());
    handle->SetGraphic(plot->GetGraphic());
    handle->SetPoint(plot->GetPoints()->GetItem(index));
    return handle;
  };
  EXPECT_FALSE(vertexHandle(doorway, 0)->CanCapture());
  TPlotVertexHandle* corner = vertexHandle(Plot, 2);
  EXPECT_TRUE(corner->CanCapture());
  MouseAt(4, 2);
  Handles()->Button = mbLeft;
  Handles()->MouseDown();
  Handles()->MouseUp();
  ASSERT_EQ(Handles()->GetCapturedHandle(), corner);
  DragTo(5, 2);
  Drop();
  EXPECT_EQ(Plot->GetPoints()->GetItem(2)->GetPoint(), TPoint3(5, 2, 0));
  // the exit edge now runs from (5, 2) to (0, 2): the width follows, one undo step
  EXPECT_DOUBLE_EQ(Plot->GetWidth(), 4.5);
  EXPECT_EQ(UndoCount(), 1);
}

// --- the outline and its item

TEST(PlotOutline, NamedByItsItemAndForgottenWhenFreed) {
  TNetwork net(true);
  T_kv_PlotsLayer* floor = net.Map->AddFloor(QStringLiteral("1"), 0);
  T_kv_Plot* plot = AddOn(net, floor, 0, 0, 4, 2);
  plot->SetName(QStringLiteral("Холл"));
  TEtePolyLine* outline = plot->GetGraphic();
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->GetItem(), plot);
  EXPECT_EQ(outline->GetDisplayName(), "Холл");
  EXPECT_EQ(outline->GetParent(), floor->GetPlotsGroup());
  // Freeing the outline on its own must clear the plot's pointer to it, while the plot lives on.
  TkvGraphicObject::Free(outline);
  EXPECT_EQ(plot->GetGraphic(), nullptr);
  // An outline without an item has an empty name. It has no parent either, so the test frees it
  // itself.
  TEtePolyLine* alone = KvNewGraphic<TEtePolyLine>();
  EXPECT_EQ(alone->GetDisplayName(), QString());
  TkvGraphicObject::Free(alone);
}

}  // namespace kv_plotgraphics_test

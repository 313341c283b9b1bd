// The arrow of a rescue path as the plan draws it: its seven points for paths of 10 m,
// 1 m (stretched to the least arrow) and none (along x), rebuilt after a vertex moves,
// its fill and outline colours by the path's place in its chain, and the handles of a plot
// (moved whole too) and of a path (not), all following the cursor.

#include "models/evacuation/rescue/kv_etsgraphics.h"
#include "models/evacuation/rescue/kv_etsitems.h"

#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_points.h"
#include "support/kv_quiet_scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace etsarrow_test {

// Plot and path tables tied to each other before the first item is added. The partners are plain
// pointers, while the struct owns both tables and destroys the paths first, being declared last.
struct TPaths {
  TPaths() {
    Plots->SetPartner(Paths.get());
    Paths->SetPartner(Plots.get());
  }
  TkvEtsPath* Add(const TPoint3& from, const TPoint3& to) {
    auto* path = static_cast<TkvEtsPath*>(Paths->AddItem());
    // A new path already has its two vertices, so they are moved into place here, not added.
    path->GetPoints()->GetItem(0)->SetPoint(from);
    path->GetPoints()->GetItem(1)->SetPoint(to);
    return path;
  }
  // Gives null when the path's graphic is of another class, so a caller should check it before
  // use.
  static TkvEtsGraphicPath* ArrowOf(TkvEtsPath* path) { return dynamic_cast<TkvEtsGraphicPath*>(path->GetGraphic()); }

  std::unique_ptr<TkvEtsPlotTable> Plots = TkvTable::Create<TkvEtsPlotTable>(nullptr);
  std::unique_ptr<TkvEtsPathTable> Paths = TkvTable::Create<TkvEtsPathTable>(nullptr);
};

// Compares the seven points in order. One z serves for them all, as the arrow lies flat at the
// height of its path.
void ExpectArrow(const TkvEtsGraphicPath::TArrow& arrow, const std::array<TPoint2, 7>& expected, double z) {
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "point " << i);
    EXPECT_NEAR(arrow[i].X, expected[i].X, 1e-9);
    EXPECT_NEAR(arrow[i].Y, expected[i].Y, 1e-9);
    EXPECT_NEAR(arrow[i].Z, z, 1e-9);
  }
}

TEST(EtsArrow, SevenPointsOfLongShortAndEmptyPaths) {
  // Half the width of the shaft, about 0.345, where the head reaches 1 to either side.
  const double h = 1 / 2.9;
  struct TCase {
    const char* name;
    TPoint3 from, to;
    std::array<TPoint2, 7> arrow;
  };
  // The points run round the arrow: 0 and 1 along the left of the shaft, 2 the left corner of the
  // head, 3 the tip, 4 the right corner, 5 and 6 back along the right. The head is 1 m long, so on
  // a 10 m path its base lies at 9.
  const TCase cases[] = {
      {"10 m along x", {0, 0, 2}, {10, 0, 2},
       {{{0, h}, {9, h}, {9, 1}, {10, 0}, {9, -1}, {9, -h}, {0, -h}}}},
      // direction (0.6, 0.8), the side to the left (-0.8, 0.6), the head's base at (6.4, 9.2)
      {"10 m aslant", {1, 2, 2}, {7, 10, 2},
       {{{1 - 0.8 * h, 2 + 0.6 * h},
         {6.4 - 0.8 * h, 9.2 + 0.6 * h},
         {5.6, 9.8},
         {7, 10},
         {7.2, 8.6},
         {6.4 + 0.8 * h, 9.2 - 0.6 * h},
         {1 + 0.8 * h, 2 - 0.6 * h}}}},
      {"1 m stretched to 2 m about its middle", {0, 0, 2}, {1, 0, 2},
       {{{-0.5, h}, {0.5, h}, {0.5, 1}, {1.5, 0}, {0.5, -1}, {0.5, -h}, {-0.5, -h}}}},
      {"no length: 2 m along x", {3, 4, 2}, {3, 4, 2},
       {{{2, 4 + h}, {3, 4 + h}, {3, 5}, {4, 4}, {3, 3}, {3, 4 - h}, {2, 4 - h}}}},
  };
  TPaths paths;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TkvEtsGraphicPath* graphic = TPaths::ArrowOf(paths.Add(c.from, c.to));
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->GetArrowHalfWidth(), 1.0);
    ExpectArrow(graphic->GetArrow(), c.arrow, 2);
    // Read after GetArrow on purpose: the size is negative until the points have been built.
    EXPECT_EQ(graphic->GetArrowSize(), 1.0);
  }
  // the shaft in two triangles, the head in one
  EXPECT_EQ(TkvEtsGraphicPath::ArrowTriangles, (std::array<quint16, 9>{0, 6, 1, 6, 5, 1, 2, 4, 3}));
}

TEST(EtsArrow, AMovedVertexRebuildsTheArrow) {
  TPaths paths;
  TkvEtsPath* path = paths.Add({0, 0, 0}, {10, 0, 0});
  TkvEtsGraphicPath* graphic = TPaths::ArrowOf(path);
  EXPECT_NEAR(graphic->GetArrow()[3].X, 10, 1e-9);
  path->GetPoints()->GetItem(1)->SetXYZ(0, 5, 0);
  // Moving the vertex just marks the arrow as stale by a negative size. The next GetArrow builds
  // it anew.
  EXPECT_LT(graphic->GetArrowSize(), 0);
  EXPECT_NEAR(graphic->GetArrow()[3].X, 0, 1e-9);
  EXPECT_NEAR(graphic->GetArrow()[3].Y, 5, 1e-9);
  // The path now runs from (0, 0) to (0, 5), so its left side points to -x and the left corner of
  // the head is at (-1, 4).
  EXPECT_NEAR(graphic->GetArrow()[2].X, -1, 1e-9) << "the head turns with the path";
}

TEST(EtsArrow, ColoursFollowTheChain) {
  TPaths paths;
  auto* plot = static_cast<TkvEtsPlot*>(paths.Plots->AddItem());
  plot->GetPoints()->SetRect(0, 0, 2, 2, 0);
  TkvEtsPath* first = paths.Add({1, 1, 0}, {5, 1, 0});
  TkvEtsPath* last = paths.Add({5, 1, 0}, {9, 1, 0});
  TkvEtsPath* loose = paths.Add({0, 5, 0}, {4, 5, 0});
  // Putting the first path on the plot makes the whole chain reachable, and the second path gets
  // its colour through the link that follows.
  first->SetPlot(plot);
  // The end of the first and the start of the second are both at (5, 1), so linking moves no
  // vertex.
  first->SetNextPath(last);
  last->SetType(etsPathStairDown);
  struct TCase {
    const char* name;
    TkvEtsPath* path;
    quint32 fill, outline;
  };
  // The loose path has no next path either, but it comes out red and not green: being reached from
  // a plot is decided before being the last.
  const TCase cases[] = {
      {"leaving the plot: the brush's blue", first, EtsColorBlue, 0},
      {"the last of the chain: green, a stair amber", last, EtsColorGreen, EtsColorAmber},
      {"reached from nowhere: red", loose, EtsColorRed, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TPaths::ArrowOf(c.path)->GetFillColor(), c.fill);
    EXPECT_EQ(TPaths::ArrowOf(c.path)->GetOutlineColor(), c.outline);
  }
}

TEST(EtsArrow, PlotsMoveWholePathsOnlyByTheirPointsAndSegments) {
  TPaths paths;
  auto* plot = static_cast<TkvEtsPlot*>(paths.Plots->AddItem());
  plot->GetPoints()->SetRect(0, 0, 2, 2, 0);
  TkvEtsPath* path = paths.Add({1, 1, 0}, {5, 1, 0});
  struct TCase {
    const char* name;
    TkvGraphicObject* graphic;
    int points, segments, moves;
  };
  // A closed outline of 4 vertices has 4 segments, while a path of 2 vertices has 1. With the
  // handle that moves the whole figure, a plot has 4 + 4 + 1 = 9 handles and a path 2 + 1 = 3.
  const TCase cases[] = {
      {"plot", plot->GetGraphic(), 4, 4, 1},
      {"path", path->GetGraphic(), 2, 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each case, so the handles of the plot are not counted with those of the
    // path. The surface is declared before the scene that points to it and so outlives it.
    kvtest::TQuietSurface surface;
    kvtest::TQuietScene scene;
    scene.SetDC(&surface);
    TKvHandleContainer* handles = scene.GetHandles();
    c.graphic->CreateHandles(handles);
    int points = 0, segments = 0, moves = 0;
    for (int i = 0; i < handles->Count(); ++i) {
      TKvGraphicHandle* handle = handles->Handle(i);
      EXPECT_TRUE(handle->GetFollowCursor()) << i;
      points += dynamic_cast<TKvPointHandle*>(handle) ? 1 : 0;
      segments += dynamic_cast<TKvMoveLineHandle*>(handle) ? 1 : 0;
      moves += dynamic_cast<TKvMovePointsHandle*>(handle) ? 1 : 0;
    }
    EXPECT_EQ(points, c.points);
    EXPECT_EQ(segments, c.segments);
    EXPECT_EQ(moves, c.moves);
    // The sum must match the total, so a handle of some fourth kind would fail here.
    EXPECT_EQ(handles->Count(), c.points + c.segments + c.moves);
  }
}

}  // namespace etsarrow_test

// The evacuation scheme's layout without any drawing: rows and columns of the boxes, the
// sheet's extents, the tree measures, hit tests on the stored rectangles, the hover and
// selection of a segment with the opening above it (found through the links even when
// numbers repeat), frames, centring, the links' paths, and a chain long enough to overflow
// a recursive walk.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "models/network/kv_netschemelayout.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_scheme_layout_test {

using TPlot = _RARADURU_NET_MODEL_PLOT_;
using TRow = std::array<const char*, 4>;  // id, id_parent, number, type ("1" opening)

constexpr int32_t kBox = 30;  // box width used by the tables (column step 50)

void fill(Raraduru_net_model_calc& c, const std::vector<TRow>& rows) {
  std::vector<std::unique_ptr<TPlot>> list;
  for (const TRow& r : rows) {
    auto s = std::make_unique<TPlot>();
    s->id = QString::fromUtf8(r[0]);
    s->id_parent = QString::fromUtf8(r[1]);
    s->number = QString::fromUtf8(r[2]);
    s->type_index = std::string(r[3]) == "1" ? kv_net_opening_type : 0;
    list.push_back(std::move(s));
  }
  c.set_segments(std::move(list));
}

// "column,row" of every segment in list order ("-" for one the layout left alone).
std::string cells(const Raraduru_net_model_calc& c, const TkvNetSchemeLayout& lay) {
  std::vector<bool> placed(static_cast<size_t>(c.count()), false);
  for (const TkvNetSchemeNode& n : lay.nodes) placed[static_cast<size_t>(n.segment)] = true;
  std::string out;
  for (int32_t i = 0; i < c.count(); ++i) {
    if (!out.empty()) out += ' ';
    if (!placed[static_cast<size_t>(i)]) {
      out += '-';
      continue;
    }
    const TkvNetRect& r = c.segment(i)->rect;
    EXPECT_EQ(r.right - r.left, kBox);
    EXPECT_EQ(r.bottom - r.top, 16);
    EXPECT_EQ((lay.extents.root_right - r.right) % (kBox + 20), 0);
    EXPECT_EQ((r.top - 40) % 26, 0);
    out += std::to_string((lay.extents.root_right - r.right) / (kBox + 20)) + ',' + std::to_string((r.top - 40) / 26);
  }
  return out;
}

TEST(NetSchemeLayout, PlacesRowsAndColumnsAndSizesTheSheet) {
  struct TCase {
    const char* name;
    std::vector<TRow> rows;
    std::string cells;
    int32_t width, height, depth, rows_used;
  } cases[] = {
      {"one segment", {{"a", "", "1", "0"}}, "0,0", 620, 196, 1, 1},
      {"root with three start segments",
       {{"r", "", "1", "0"}, {"a", "r", "2", "0"}, {"b", "r", "3", "0"}, {"c", "r", "4", "0"}},
       "0,0 1,0 1,1 1,2", 620, 40 + 3 * 26 + 130, 2, 3},
      // a further child opens its row below every row of the branch before it
      {"second child below the first one's branch",
       {{"r", "", "1", "0"}, {"a", "r", "2", "0"}, {"a1", "a", "3", "0"}, {"a2", "a", "4", "0"}, {"b", "r", "5", "0"}},
       "0,0 1,0 2,0 2,1 1,2", 620, 40 + 3 * 26 + 130, 3, 3},
      {"roots in list order, each below the rows of the one before",
       {{"x", "r", "2", "0"}, {"r", "", "1", "0"}, {"y", "r", "3", "0"}, {"s", "", "4", "0"}},
       "1,0 0,0 1,1 0,2", 620, 40 + 3 * 26 + 130, 2, 3},
      {"a cycle beside a tree is left alone",
       {{"r", "", "1", "0"}, {"a", "b", "2", "0"}, {"b", "a", "3", "0"}}, "0,0 - -", 620, 196, 1, 1},
      // (620 − 40) / 50 = 11.6 columns fit the minimum width
      {"deeper than the minimum width",
       {{"1", "", "1", "0"}, {"2", "1", "2", "0"}, {"3", "2", "3", "0"}, {"4", "3", "4", "0"}, {"5", "4", "5", "0"},
        {"6", "5", "6", "0"}, {"7", "6", "7", "0"}, {"8", "7", "8", "0"}, {"9", "8", "9", "0"}, {"10", "9", "10", "0"},
        {"11", "10", "11", "0"}, {"12", "11", "12", "0"}},
       "0,0 1,0 2,0 3,0 4,0 5,0 6,0 7,0 8,0 9,0 10,0 11,0", 12 * 50 + 40, 196, 12, 1},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    Raraduru_net_model_calc c;
    fill(c, t.rows);
    c.build_tree();
    // build_tree refuses a cycle; the table's cycle is linked by hand
    if (std::string(t.name).find("cycle") != std::string::npos) {
      c.segment(1)->parent = c.segment(2);
      c.segment(2)->parent = c.segment(1);
      c.segment(1)->children = {c.segment(2)};
      c.segment(2)->children = {c.segment(1)};
    }
    const TkvNetSchemeLayout lay = kv_net_scheme_layout(c, kBox);
    EXPECT_EQ(cells(c, lay), t.cells);
    EXPECT_EQ(lay.extents.width, t.width);
    EXPECT_EQ(lay.extents.height, t.height);
    EXPECT_EQ(lay.extents.root_right, t.width - 20);
    EXPECT_EQ(lay.extents.depth, t.depth);
    EXPECT_EQ(lay.extents.depth, kv_net_max_depth(c));
    EXPECT_EQ(lay.extents.rows, t.rows_used);
    EXPECT_EQ(lay.extents.last_row, t.rows_used - 1);
    // parents come before their children in the drawing order
    std::vector<bool> drawn(static_cast<size_t>(c.count()), false);
    for (const TkvNetSchemeNode& n : lay.nodes) {
      if (n.parent >= 0) {
        EXPECT_TRUE(drawn[static_cast<size_t>(n.parent)]) << n.segment;
      }
      drawn[static_cast<size_t>(n.segment)] = true;
    }
  }
}

TEST(NetSchemeLayout, NothingToDrawGivesAOneByOneSheet) {
  Raraduru_net_model_calc empty;
  TkvNetSchemeLayout lay = kv_net_scheme_layout(empty, kBox);
  EXPECT_EQ(lay.extents.width, 1);
  EXPECT_EQ(lay.extents.height, 1);
  EXPECT_TRUE(lay.nodes.empty());

  // every segment has a parent: depth 0, the rectangles stay as they were
  Raraduru_net_model_calc ring;
  fill(ring, {{"a", "b", "1", "0"}, {"b", "a", "2", "0"}});
  ring.segment(0)->parent = ring.segment(1);
  ring.segment(1)->parent = ring.segment(0);
  ring.segment(0)->children = {ring.segment(1)};
  ring.segment(1)->children = {ring.segment(0)};
  ring.segment(0)->rect = {1, 2, 3, 4};
  lay = kv_net_scheme_layout(ring, kBox);
  EXPECT_EQ(lay.extents.width, 1);
  EXPECT_EQ(lay.extents.depth, 0);
  EXPECT_EQ(kv_net_max_depth(ring), 0);
  EXPECT_EQ(ring.segment(0)->rect.right, 3);
  // a walk from inside the ring ends
  EXPECT_EQ(kv_net_subtree_depth(0, ring.segment(0)), 2);
  int32_t extra = 0;
  kv_net_count_extra_rows(extra, ring.segment(0));
  EXPECT_EQ(extra, 0);
}

TEST(NetSchemeLayout, TreeMeasures) {
  Raraduru_net_model_calc c;
  // r(a(a1,a2,a3(b)), c)  and a lone segment z
  fill(c, {{"r", "", "1", "0"},
           {"a", "r", " 12 ", "0"},
           {"a1", "a", "3", "0"},
           {"a2", "a", "4", "0"},
           {"a3", "a", "5", "0"},
           {"b", "a3", "6", "0"},
           {"c", "r", "7", "0"},
           {"z", "", "8", "0"}});
  ASSERT_TRUE(c.build_tree());
  struct TCase {
    int32_t segment, start, depth, extra_rows;
  } cases[] = {{0, 0, 4, 3}, {0, 5, 9, 3}, {1, 0, 3, 2}, {4, 0, 2, 0}, {5, 0, 1, 0}, {7, 2, 3, 0}};
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.segment);
    EXPECT_EQ(kv_net_subtree_depth(t.start, c.segment(t.segment)), t.depth);
    int32_t extra = 10;
    kv_net_count_extra_rows(extra, c.segment(t.segment));
    EXPECT_EQ(extra, 10 + t.extra_rows);
  }
  EXPECT_EQ(kv_net_max_depth(c), 4);
  EXPECT_EQ(kv_net_longest_number(c), 4);  // " 12 " as stored
  EXPECT_EQ(kv_net_scheme_box_width(5, 4), 36);
  EXPECT_EQ(kv_net_scheme_label(QStringLiteral(" \t12\x01 ")), QStringLiteral("12"));
  EXPECT_EQ(kv_net_scheme_label(QStringLiteral("1 2")), QStringLiteral("1 2"));
}

// Boxes at known places; a point hits the first segment in list order whose rectangle holds
// it, edges included.
TEST(NetSchemeLayout, HitTestsTheStoredRectangles) {
  Raraduru_net_model_calc c;
  fill(c, {{"r", "", "1", "0"}, {"a", "r", "2", "0"}, {"b", "r", "3", "0"}});
  ASSERT_TRUE(c.build_tree());
  kv_net_scheme_layout(c, kBox);
  // r: 570..600 × 40..56, a: 520..550 × 40..56, b: 520..550 × 66..82
  c.segment(2)->rect = {c.segment(2)->rect.left, 50, c.segment(2)->rect.right, 70};  // b overlaps a
  struct TCase {
    int32_t x, y, hit;
  } cases[] = {
      {570, 40, 0}, {600, 56, 0}, {585, 48, 0}, {601, 48, -1}, {569, 48, -1}, {585, 39, -1}, {585, 57, -1},
      {520, 40, 1}, {550, 56, 1}, {535, 52, 1},  // a and b both hold it: a comes first
      {535, 70, 2}, {535, 71, -1}, {0, 0, -1},   {-5, -5, -1},
  };
  for (const TCase& t : cases) EXPECT_EQ(kv_net_segment_at(c, t.x, t.y), t.hit) << t.x << "," << t.y;
}

// Two branches with equal numbers, each segment under an opening of its own: hover and
// selection take the partner from the links, never the first segment of the same number.
class NetSchemePairs : public ::testing::Test {
protected:
  void SetUp() override {
    fill(c, {{"r", "", "1", "0"},
             {"o1", "r", "5д", "1"},
             {"a", "o1", "5", "0"},
             {"o2", "r", "5д", "1"},
             {"b", "o2", "5", "0"},
             {"p", "r", "7", "0"},
             {"lone", "r", "8д", "1"}});
    ASSERT_TRUE(c.build_tree());
    kv_net_scheme_layout(c, kBox);
  }
  const TkvNetViewIndices& v() const { return c.segment_view; }
  Raraduru_net_model_calc c;
};

TEST_F(NetSchemePairs, PairsComeFromTheLinks) {
  struct TCase {
    int32_t hit, index, partner;
  } cases[] = {{4, 4, 3}, {3, 4, 3}, {2, 2, 1}, {1, 2, 1}, {5, 5, -1}, {0, 0, -1}, {6, 6, -1}, {-1, -1, -1}, {99, -1, -1}};
  for (const TCase& t : cases) {
    const TkvNetSchemePair p = kv_net_scheme_pair(c, t.hit);
    EXPECT_EQ(p.index, t.index) << t.hit;
    EXPECT_EQ(p.partner, t.partner) << t.hit;
  }
  // the multi-stream record pairs the same way
  Raraduru_net_ms_model_calc ms;
  std::vector<std::unique_ptr<_RARADURU_NET_MS_MODEL_PLOT_>> list;
  for (const char* n : {"5", "5"}) {
    auto s = std::make_unique<_RARADURU_NET_MS_MODEL_PLOT_>();
    s->number = QString::fromUtf8(n);
    list.push_back(std::move(s));
  }
  ms.set_segments(std::move(list));
  ms.insert_opening(ms.segment(1), 1.0);  // "5д" at 2, above the second "5"
  EXPECT_EQ(kv_net_scheme_pair(ms, 2).index, 1);
  EXPECT_EQ(kv_net_scheme_pair(ms, 1).partner, 2);
}

TEST_F(NetSchemePairs, HoverThenClickSelectsTheHoveredPair) {
  // each step: hit of a mouse move (or a release when `release`), then the four indices
  struct TStep {
    const char* what;
    bool release;
    int32_t hit;
    bool redraw;
    TkvNetViewIndices after;
  } steps[] = {
      {"over b", false, 4, true, {4, 3, -1, -1}},
      {"over b's opening: the same pair", false, 3, false, {4, 3, -1, -1}},
      {"click", true, 3, true, {4, 3, 4, 3}},
      {"over a", false, 2, true, {2, 1, 4, 3}},
      {"over the selected b", false, 4, true, {4, 3, 4, 3}},
      {"off every box", false, -1, true, {-1, -1, 4, 3}},
      {"nothing again", false, -1, false, {-1, -1, 4, 3}},
      {"over the lone opening", false, 6, true, {6, -1, 4, 3}},
      {"over p", false, 5, true, {5, -1, 4, 3}},
      {"click p", true, 5, true, {5, -1, 5, -1}},
      {"click p again", true, 5, false, {5, -1, 5, -1}},
      {"click beside the boxes", true, -1, true, {-1, -1, -1, -1}},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.what);
    const bool redraw = s.release ? kv_net_scheme_select(c, s.hit) : kv_net_scheme_hover(c, s.hit);
    EXPECT_EQ(redraw, s.redraw);
    EXPECT_EQ(v().hovered, s.after.hovered);
    EXPECT_EQ(v().hovered_opening, s.after.hovered_opening);
    EXPECT_EQ(v().selected, s.after.selected);
    EXPECT_EQ(v().selected_opening, s.after.selected_opening);
  }
  kv_net_scheme_hover(c, 2);
  EXPECT_TRUE(kv_net_scheme_leave(c));
  EXPECT_EQ(v().hovered, -1);
  EXPECT_EQ(v().hovered_opening, -1);
  EXPECT_FALSE(kv_net_scheme_leave(c));
}

TEST_F(NetSchemePairs, FramesAndCentreSpanThePair) {
  const TkvNetRect b = c.segment(4)->rect, o2 = c.segment(3)->rect, p = c.segment(5)->rect;
  ASSERT_LT(b.right, o2.left);  // the segment left of its opening
  TkvNetRect f;
  ASSERT_TRUE(kv_net_scheme_frame(c, 4, 3, f));
  EXPECT_EQ(f.left, b.left - 2);
  EXPECT_EQ(f.top, b.top - 2);
  EXPECT_EQ(f.right, o2.right + 2);
  EXPECT_EQ(f.bottom, o2.bottom + 2);
  ASSERT_TRUE(kv_net_scheme_frame(c, 5, -1, f));
  EXPECT_EQ(f.left, p.left - 2);
  EXPECT_EQ(f.right, p.right + 2);
  EXPECT_EQ(f.bottom, p.bottom + 2);
  EXPECT_FALSE(kv_net_scheme_frame(c, 40, -1, f));
  EXPECT_FALSE(kv_net_scheme_frame(c, 4, 40, f));

  double cx = 0, cy = 0;
  ASSERT_TRUE(kv_net_scheme_centre(c, 4, 3, cx, cy));
  EXPECT_DOUBLE_EQ(cx, (b.left + o2.right) / 2.0);
  EXPECT_DOUBLE_EQ(cy, (b.top + b.bottom) / 2.0);
  ASSERT_TRUE(kv_net_scheme_centre(c, 5, -1, cx, cy));
  EXPECT_DOUBLE_EQ(cx, (p.left + p.right) / 2.0);
  EXPECT_FALSE(kv_net_scheme_centre(c, -1, -1, cx, cy));
}

// The arrow's tip touches the parent's box: its left edge in one row, the middle of its
// bottom from a lower row; the line starts at the child's right edge.
TEST(NetSchemeLayout, LinksEndAtTheParentsBox) {
  const TkvNetRect parent{570, 40, 600, 56};
  const TkvNetRect same{520, 40, 550, 56};
  const TkvNetRect lower{520, 92, 550, 108};
  TkvNetSchemeLinkPath p = kv_net_scheme_link_path(same, parent);
  EXPECT_TRUE(p.straight);
  ASSERT_EQ(p.line.size(), 2u);
  EXPECT_EQ(p.line.front().x, 550);
  EXPECT_EQ(p.line.front().y, 48);
  EXPECT_EQ(p.line.back().x, 570);
  EXPECT_EQ(p.head[1].x, 570);
  EXPECT_EQ(p.head[1].y, 48);
  EXPECT_LT(p.head[0].x, 570);
  EXPECT_EQ(p.head[0].y + p.head[2].y, 2 * 48);

  p = kv_net_scheme_link_path(lower, parent);
  EXPECT_FALSE(p.straight);
  EXPECT_EQ(p.line.front().x, 550);
  EXPECT_EQ(p.line.front().y, 100);
  EXPECT_EQ(p.line.back().x, 585);
  EXPECT_EQ(p.line.back().y, 56);
  for (size_t i = 1; i < p.line.size(); ++i) {
    EXPECT_GE(p.line[i].x, p.line[i - 1].x);  // right, then up
    EXPECT_LE(p.line[i].y, p.line[i - 1].y);
  }
  EXPECT_EQ(p.head[1].x, 585);
  EXPECT_EQ(p.head[1].y, 56);
  EXPECT_GT(p.head[0].y, 56);
  EXPECT_EQ(p.head[0].x + p.head[2].x, 2 * 585);
}

// A chain of 100,000 segments (each the only child of the next) lays out in one row; every
// walk keeps its own stack.
TEST(NetSchemeLayout, LongChainLaysOut) {
  constexpr int32_t n = 100000;
  Raraduru_net_ms_model_calc c;
  std::vector<std::unique_ptr<_RARADURU_NET_MS_MODEL_PLOT_>> list;
  for (int32_t i = 0; i < n; ++i) {
    auto s = std::make_unique<_RARADURU_NET_MS_MODEL_PLOT_>();
    s->id = QString::number(i);
    s->id_parent = i ? QString::number(i - 1) : QString();
    s->number = QString::number(i);
    list.push_back(std::move(s));
  }
  c.set_segments(std::move(list));
  ASSERT_TRUE(c.build_tree());
  EXPECT_EQ(kv_net_subtree_depth(0, c.segment(0)), n);
  int32_t extra = 0;
  kv_net_count_extra_rows(extra, c.segment(0));
  EXPECT_EQ(extra, 0);
  const TkvNetSchemeLayout lay = kv_net_scheme_layout(c, kBox);
  EXPECT_EQ(lay.extents.depth, n);
  EXPECT_EQ(lay.extents.rows, 1);
  EXPECT_EQ(lay.extents.width, n * (kBox + 20) + 40);
  ASSERT_EQ(lay.nodes.size(), static_cast<size_t>(n));
  const TkvNetRect& last = c.segment(n - 1)->rect;
  EXPECT_EQ(last.top, 40);
  EXPECT_EQ(last.left, 40);  // the deepest column starts 40 from the sheet's left
  EXPECT_EQ(kv_net_segment_at(c, last.left, last.top), n - 1);
}

}  // namespace net_scheme_layout_test

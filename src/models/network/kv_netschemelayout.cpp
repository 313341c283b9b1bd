/*
 * Lays out the segment trees of both network models as boxes on a sheet and keeps track of which
 * box is hovered or selected. kv_net_scheme_layout writes a rectangle into the segments it
 * reaches, and hit testing, frames and centres read those rectangles, so it has to run first. End
 * segments, those without a parent, stand at the right and their children extend to the left. An
 * index from kv_net_segment_at goes to kv_net_scheme_hover, which stores a segment with its
 * opening in the tree's segment_view; kv_net_scheme_select then takes over what is hovered.
 */
#include "models/network/kv_netschemelayout.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace {

// Children are linked by pointer while the layout works with list indices; the map spares a search
// of the list for each child.
template <class P>
std::unordered_map<const P*, int32_t> index_map(const TkvNetTree<P>& tree) {
  std::unordered_map<const P*, int32_t> out;
  out.reserve(static_cast<size_t>(tree.count()));
  for (int32_t i = 0; i < tree.count(); ++i) out.emplace(tree.segment(i), i);
  return out;
}

}  // namespace

// The four edges belong to the box. Where boxes overlap, the lowest index wins.
template <class P>
int32_t kv_net_segment_at(const TkvNetTree<P>& tree, int32_t x, int32_t y) {
  for (int32_t i = 0; i < tree.count(); ++i) {
    const TkvNetRect& r = tree.segment(i)->rect;
    if (r.left <= x && x <= r.right && r.top <= y && y <= r.bottom) return i;
  }
  return -1;
}

// Adds the number of levels below and including s to depth: a segment without children gives depth
// + 1, a chain of three gives depth + 3, and a null s leaves depth as it is.
template <class P>
int32_t kv_net_subtree_depth(int32_t depth, const P* s) {
  if (!s) return depth;
  // links made by hand may close a cycle: each segment is walked once
  std::unordered_set<const P*> seen;
  std::vector<std::pair<const P*, int32_t>> stack{{s, 1}};
  int32_t deepest = 0;
  while (!stack.empty()) {
    const auto [g, level] = stack.back();
    stack.pop_back();
    // The check comes before the level is counted, so a cycle cannot raise the depth without end.
    if (!seen.insert(g).second) continue;
    deepest = std::max(deepest, level);
    for (const P* c : g->children) stack.emplace_back(c, level + 1);
  }
  return depth + deepest;
}

template <class P>
int32_t kv_net_max_depth(const TkvNetTree<P>& tree) {
  int32_t best = 0;
  for (int32_t i = 0; i < tree.count(); ++i) {
    const P* s = tree.segment(i);
    // Only trees that hang from a parentless segment count. An empty list gives 0.
    if (!s->parent) best = std::max(best, kv_net_subtree_depth(0, s));
  }
  return best;
}

// Adds to counter without resetting it, so one counter can run over several trees.
template <class P>
void kv_net_count_extra_rows(int32_t& counter, const P* s) {
  if (!s) return;
  std::unordered_set<const P*> seen;
  std::vector<const P*> stack{s};
  while (!stack.empty()) {
    const P* g = stack.back();
    stack.pop_back();
    if (!seen.insert(g).second) continue;
    // The first child stays in its parent's row and only the others need new ones: three children
    // add 2.
    if (g->children.size() > 1) counter += static_cast<int32_t>(g->children.size()) - 1;
    for (const P* c : g->children) stack.push_back(c);
  }
}

// Measures the number as stored, including blanks at its ends that kv_net_scheme_label would drop.
template <class P>
int32_t kv_net_longest_number(const TkvNetTree<P>& tree) {
  int32_t longest = 0;
  for (int32_t i = 0; i < tree.count(); ++i)
    longest = std::max(longest, static_cast<int32_t>(tree.segment(i)->number.size()));
  return longest;
}

// Walks the trees depth first to give the segments a row and a column, sizes the sheet from the
// totals, and only then sets the rectangles, because the boxes are placed from the right edge.
// Segments that cannot be reached from an end segment get no node and keep their old rectangle.
template <class P>
TkvNetSchemeLayout kv_net_scheme_layout(TkvNetTree<P>& tree, int32_t box_width, TkvNetLegendExtent legend) {
  TkvNetSchemeLayout out;
  const int32_t n = tree.count();
  const auto index_of = index_map(tree);
  // one walk per end segment gives its depth (columns) and its rows, as max_depth and
  // count_extra_rows would, and the drawing order
  struct TItem {
    int32_t segment;
    int32_t parent;
    int32_t column;
    bool first;  // first child of its parent (or the end segment itself): no new row
  };
  // Shared by the trees: a segment linked from two places is drawn once, where the walk first
  // meets it.
  std::vector<uint8_t> seen(static_cast<size_t>(n), 0);
  std::vector<TItem> stack;
  // Grows in step with out.nodes, as column_of does; the last loop reads the three by the same
  // index.
  std::vector<int32_t> rows_of;  // per node of out.nodes: row counted from the sheet's first
  std::vector<int32_t> column_of;
  int32_t rows = 0;
  int32_t depth = 0;
  out.nodes.reserve(static_cast<size_t>(n));
  rows_of.reserve(static_cast<size_t>(n));
  column_of.reserve(static_cast<size_t>(n));
  for (int32_t root = 0; root < n; ++root) {
    if (tree.segment(root)->parent) continue;
    // Rows opened so far in this tree. For A with children B and C, and D under B, the walk puts
    // A, B and D in row 0 and C in row 1, so rows grows by 2 and depth is 3.
    int32_t r = 0;
    stack.assign(1, TItem{root, -1, 0, true});
    while (!stack.empty()) {
      const TItem it = stack.back();
      stack.pop_back();
      if (seen[static_cast<size_t>(it.segment)]) continue;
      seen[static_cast<size_t>(it.segment)] = 1;
      if (!it.first) ++r;
      out.nodes.push_back(TkvNetSchemeNode{it.segment, it.parent});
      rows_of.push_back(rows + r);
      column_of.push_back(it.column);
      depth = std::max(depth, it.column + 1);
      const auto& children = tree.segment(it.segment)->children;
      // Pushed in reverse, so the first child is popped first and its whole branch is laid out
      // before a sibling opens a new row.
      for (size_t k = children.size(); k-- > 0;) {
        const auto found = index_of.find(children[k]);
        // A child missing from the list has no index to draw by and is skipped.
        if (found != index_of.end()) stack.push_back(TItem{found->second, it.segment, it.column + 1, k == 0});
      }
    }
    // The next tree starts one row below the last row of this one.
    rows += r + 1;
  }
  // Happens when no segment is without a parent, an empty list included. The extents then stay as
  // constructed.
  if (depth < 1) {
    out.nodes.clear();
    return out;
  }
  TkvNetSchemeExtents& e = out.extents;
  e.box_width = box_width;
  e.depth = depth;
  e.rows = rows;
  e.last_row = rows - 1;
  const int32_t columns = (box_width + kv_net_scheme_column_gap) * depth + kv_net_scheme_side_space;
  const int32_t legend_right = kv_net_scheme_legend_left + legend.width + kv_net_scheme_legend_margin;
  e.width = std::max({kv_net_scheme_min_width, columns, legend_right});
  // Taken from the final width, so the end segments stay at the right even when the minimum width
  // or the legend makes the sheet wider than the columns need.
  e.root_right = e.width - kv_net_scheme_right_margin;
  e.legend_top = kv_net_scheme_top + kv_net_scheme_row_pitch * rows;
  e.height = e.legend_top + std::max(kv_net_scheme_legend_space, legend.height + kv_net_scheme_legend_margin);
  for (size_t k = 0; k < out.nodes.size(); ++k) {
    TkvNetRect& rect = tree.segment(out.nodes[k].segment)->rect;
    // If box and gap together take 80, column 2 ends 160 to the left of root_right.
    rect.right = e.root_right - column_of[k] * (box_width + kv_net_scheme_column_gap);
    rect.left = rect.right - box_width;
    rect.top = kv_net_scheme_top + kv_net_scheme_row_pitch * rows_of[k];
    rect.bottom = rect.top + kv_net_scheme_box_height;
  }
  return out;
}

// Trims control characters as well as spaces, at the ends only; blanks inside stay. A number of
// nothing but blanks gives an empty text.
QString kv_net_scheme_label(const QString& number) {
  const auto blank = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
  qsizetype b = 0, e = number.size();
  while (b < e && blank(number[b])) ++b;
  while (e > b && blank(number[e - 1])) --e;
  return number.mid(b, e - b);
}

// Expects the child to the left of the parent, in the same row or a lower one, as the layout
// places them. The path leaves the child's right edge at half its height, and the second point of
// head is the tip.
TkvNetSchemeLinkPath kv_net_scheme_link_path(const TkvNetRect& child, const TkvNetRect& parent) {
  TkvNetSchemeLinkPath p;
  const int32_t m = child.top + (child.bottom - child.top) / 2;
  if (child.top == parent.top) {
    p.straight = true;
    p.line = {{child.right, m}, {parent.left, m}};
    p.head[0] = {parent.left - 6, m - 3};
    p.head[1] = {parent.left, m};
    p.head[2] = {parent.left - 6, m + 3};
    return p;
  }
  const int32_t pm = parent.left + (parent.right - parent.left) / 2;
  p.straight = false;
  // Runs right to below the parent's middle, rounds the corner and climbs to its bottom edge. With
  // the parent from 100 to 160, its bottom at 30 and m at 60, the points after the start are (123,
  // 60), (127, 59), (129, 57), (130, 53) and (130, 30).
  p.line = {{child.right, m}, {pm - 7, m}, {pm - 3, m - 1}, {pm - 1, m - 3}, {pm, m - 7}, {pm, parent.bottom}};
  p.head[0] = {pm - 3, parent.bottom + 6};
  p.head[1] = {pm, parent.bottom};
  p.head[2] = {pm + 3, parent.bottom + 6};
  return p;
}

// Gives the same order whichever of the two boxes was hit: index is the segment, partner its
// opening. An opening with several children is paired with the first, while hitting another child
// pairs that child with the opening.
template <class P>
TkvNetSchemePair kv_net_scheme_pair(const TkvNetTree<P>& tree, int32_t hit) {
  const P* s = tree.segment(hit);
  if (!s) return {};
  if (s->type_index == kv_net_opening_type) {
    // an opening without a child still hovers, alone
    if (s->children.empty()) return {hit, -1};
    const int32_t child = tree.index_of_segment(s->children.front());
    return child < 0 ? TkvNetSchemePair{hit, -1} : TkvNetSchemePair{child, hit};
  }
  if (s->parent && s->parent->type_index == kv_net_opening_type) return {hit, tree.index_of_segment(s->parent)};
  return {hit, -1};
}

// Returns whether the hovered pair differs from the one at entry. Comparing with a copy means that
// clearing the pair and setting it again does not count as a change.
template <class P>
bool kv_net_scheme_hover(TkvNetTree<P>& tree, int32_t hit) {
  TkvNetViewIndices& v = tree.segment_view;
  const TkvNetViewIndices before = v;
  const auto changed = [&] { return v.hovered != before.hovered || v.hovered_opening != before.hovered_opening; };
  if (v.hovered == -1 && hit == -1) return false;
  // the selected pair hovers as itself (list position 0 goes the common way)
  if (hit > 0 && (hit == v.selected || hit == v.selected_opening)) {
    v.hovered = v.selected;
    v.hovered_opening = v.selected_opening;
    return changed();
  }
  // A hovered segment without a partner has -1 in hovered_opening, so a hit of -1 does not enter
  // here; it goes on to kv_net_scheme_pair, whose no-segment case gives the new state.
  if (v.hovered != -1 && hit != v.hovered && hit != v.hovered_opening) {
    v.hovered = -1;
    v.hovered_opening = -1;
    if (hit == -1) return true;
  }
  if (hit == v.hovered) return changed();
  const TkvNetSchemePair pair = kv_net_scheme_pair(tree, hit);
  v.hovered = pair.index;
  v.hovered_opening = pair.partner;
  return changed();
}

// Apart from -1, hit is not used: the selection is copied from the hovered pair, so
// kv_net_scheme_hover must have run for the same position.
template <class P>
bool kv_net_scheme_select(TkvNetTree<P>& tree, int32_t hit) {
  TkvNetViewIndices& v = tree.segment_view;
  if (hit == -1) {
    const bool changed = v.selected != -1;
    // Resets the hovered pair together with the selected one.
    v = TkvNetViewIndices{};
    return changed;
  }
  const bool changed = v.selected != v.hovered;
  v.selected = v.hovered;
  v.selected_opening = v.hovered_opening;
  return changed;
}

// Clears the hover only; the selection stays.
template <class P>
bool kv_net_scheme_leave(TkvNetTree<P>& tree) {
  TkvNetViewIndices& v = tree.segment_view;
  const bool had = v.hovered != -1;
  v.hovered = -1;
  v.hovered_opening = -1;
  return had;
}

template <class P>
bool kv_net_scheme_frame(const TkvNetTree<P>& tree, int32_t index, int32_t partner, TkvNetRect& frame) {
  const P* s = tree.segment(index);
  if (!s) return false;
  const P* j = partner == -1 ? s : tree.segment(partner);
  if (!j) return false;
  // Takes left and top from the segment and right and bottom from the partner, so the order given
  // by kv_net_scheme_pair matters. Boxes from 10 to 70 and 90 to 150 in one row give a frame from
  // 8 to 152.
  frame = {s->rect.left - 2, s->rect.top - 2, j->rect.right + 2, j->rect.bottom + 2};
  return true;
}

template <class P>
bool kv_net_scheme_centre(const TkvNetTree<P>& tree, int32_t index, int32_t partner, double& cx, double& cy) {
  const P* s = tree.segment(index);
  if (!s) return false;
  // A partner that is not found leaves the segment's own centre, whereas kv_net_scheme_frame
  // returns false in that case.
  const P* j = partner == -1 ? nullptr : tree.segment(partner);
  // Dividing by 2.0 keeps halves: edges 10 and 75 give 42.5.
  cx = j ? (s->rect.left + j->rect.right) / 2.0 : (s->rect.left + s->rect.right) / 2.0;
  cy = (s->rect.top + s->rect.bottom) / 2.0;
  return true;
}

// The template bodies are in this source file, so other sources can link only to what is
// instantiated here. A new template function needs a line in this macro.
#define KV_NET_SCHEME_LAYOUT_FOR(P)                                                                    \
  template int32_t kv_net_segment_at<P>(const TkvNetTree<P>&, int32_t, int32_t);                       \
  template int32_t kv_net_subtree_depth<P>(int32_t, const P*);                                          \
  template int32_t kv_net_max_depth<P>(const TkvNetTree<P>&);                                           \
  template void kv_net_count_extra_rows<P>(int32_t&, const P*);                                         \
  template int32_t kv_net_longest_number<P>(const TkvNetTree<P>&);                                      \
  template TkvNetSchemeLayout kv_net_scheme_layout<P>(TkvNetTree<P>&, int32_t, TkvNetLegendExtent);     \
  template TkvNetSchemePair kv_net_scheme_pair<P>(const TkvNetTree<P>&, int32_t);                       \
  template bool kv_net_scheme_hover<P>(TkvNetTree<P>&, int32_t);                                        \
  template bool kv_net_scheme_select<P>(TkvNetTree<P>&, int32_t);                                       \
  template bool kv_net_scheme_leave<P>(TkvNetTree<P>&);                                                 \
  template bool kv_net_scheme_frame<P>(const TkvNetTree<P>&, int32_t, int32_t, TkvNetRect&);            \
  template bool kv_net_scheme_centre<P>(const TkvNetTree<P>&, int32_t, int32_t, double&, double&);

// Another segment type needs its own line and the members used above: rect, parent, children,
// number and type_index.
KV_NET_SCHEME_LAYOUT_FOR(_RARADURU_NET_MODEL_PLOT_)
KV_NET_SCHEME_LAYOUT_FOR(_RARADURU_NET_MS_MODEL_PLOT_)

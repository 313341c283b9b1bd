#pragma once
// The evacuation scheme of a segment tree, laid out in scheme units (1 unit = 1 pixel of the
// metafile, or of the OpenGL panel at zoom 1; y runs down from the sheet's top): every
// segment a box, the first child in its parent's row one column to the left, each further
// child opening a new row below, end segments at the right in list order. The metafile
// picture and the OpenGL panel share it, and hover, selection and centring work on the
// rectangles it stores in the segments without any OpenGL. Every walk keeps its own stack,
// so a chain of any length lays out.
//
// The templates are made for both models' segment records (_RARADURU_NET_MODEL_PLOT_ and
// _RARADURU_NET_MS_MODEL_PLOT_).

#include <QString>

#include <cstdint>
#include <vector>

#include "models/network/kv_nettree.h"

inline constexpr int32_t kv_net_scheme_box_height = 16;
inline constexpr int32_t kv_net_scheme_row_pitch = 26;  // box height + 10
inline constexpr int32_t kv_net_scheme_column_gap = 20;
inline constexpr int32_t kv_net_scheme_top = 40;          // top of the first row
inline constexpr int32_t kv_net_scheme_legend_space = 130;  // below the last row
inline constexpr int32_t kv_net_scheme_min_width = 620;
inline constexpr int32_t kv_net_scheme_right_margin = 20;  // right of the end segments' column
inline constexpr int32_t kv_net_scheme_side_space = 40;    // added to the columns' total width
inline constexpr int32_t kv_net_scheme_legend_left = 20;   // the legend's left edge
inline constexpr int32_t kv_net_scheme_legend_margin = 10;  // kept right of and below the legend

// What the legend takes from its top-left corner, as the face that draws it measures it.
struct TkvNetLegendExtent {
  int32_t width = 0;
  int32_t height = 0;
};

// The sheet a layout made. Without a tree to draw (no segment, or every segment has a
// parent) the sheet is 1 × 1 and depth 0.
struct TkvNetSchemeExtents {
  int32_t width = 1;
  int32_t height = 1;
  int32_t root_right = 0;  // right edge of the end segments' boxes
  int32_t rows = 0;
  int32_t last_row = -1;  // rows - 1
  int32_t depth = 0;      // max_depth
  int32_t box_width = 0;
  int32_t legend_top = 0;  // the legend's top, below the last row
};

// One drawn segment, in drawing order: each end segment's tree depth first in children
// order, a parent before its children.
struct TkvNetSchemeNode {
  int32_t segment = -1;  // index in the segment list
  int32_t parent = -1;   // index of its parent, -1 for an end segment
};

struct TkvNetSchemeLayout {
  TkvNetSchemeExtents extents;
  std::vector<TkvNetSchemeNode> nodes;
};

// --- Tree measures

// Index of the first segment, in list order, whose rectangle holds (x, y), edges included;
// -1 when none.
template <class P>
int32_t kv_net_segment_at(const TkvNetTree<P>& tree, int32_t x, int32_t y);
// Levels from s down to its deepest descendant, s counted, plus depth (a segment without
// children gives depth + 1); depth for none.
template <class P>
int32_t kv_net_subtree_depth(int32_t depth, const P* s);
// The greatest subtree depth among the end segments; 0 when there is none.
template <class P>
int32_t kv_net_max_depth(const TkvNetTree<P>& tree);
// Adds one for every child after the first over s's subtree: the rows the tree needs
// beyond its first.
template <class P>
void kv_net_count_extra_rows(int32_t& counter, const P* s);
// The greatest number of characters among the segments' number texts, as stored.
template <class P>
int32_t kv_net_longest_number(const TkvNetTree<P>& tree);

// Box width for a digit width: digit × longest + 16 (the metafile measures "8" at size 6,
// the panel the black box of "8" at glyph size 7).
inline int32_t kv_net_scheme_box_width(int32_t digit_width, int32_t longest) { return digit_width * longest + 16; }

// Places every segment an end segment reaches and stores its rectangle; the others keep
// theirs. The sheet is widened and lengthened where the legend, at (legend_left,
// legend_top), would not keep its margin inside it.
template <class P>
TkvNetSchemeLayout kv_net_scheme_layout(TkvNetTree<P>& tree, int32_t box_width, TkvNetLegendExtent legend = {});

// The label drawn in a box: the number without leading and trailing blanks and control
// characters.
QString kv_net_scheme_label(const QString& number);

// --- Links (scheme units, y down)

// A link from a child box C to its parent box P: same row (C.top == P.top) a straight line,
// else a line to under P's middle that bends up into P's bottom. The arrowhead's three
// points, tip in the middle.
struct TkvNetSchemePoint {
  int32_t x = 0;
  int32_t y = 0;
};
struct TkvNetSchemeLinkPath {
  bool straight = true;
  std::vector<TkvNetSchemePoint> line;  // polyline from the child's right edge
  TkvNetSchemePoint head[3];
};
// The panel's link: the bend as a polyline, a filled arrowhead.
TkvNetSchemeLinkPath kv_net_scheme_link_path(const TkvNetRect& child, const TkvNetRect& parent);

// --- Hover, selection, frames, centring (on tree.segment_view)

// A segment and its partner: an opening hit gives (its first child, the opening); a
// segment under an opening gives (it, the opening); any other (it, -1). Found through the
// tree's links, never by number text.
struct TkvNetSchemePair {
  int32_t index = -1;
  int32_t partner = -1;
};
template <class P>
TkvNetSchemePair kv_net_scheme_pair(const TkvNetTree<P>& tree, int32_t hit);

// Hover update for a hit (-1 for none) on a mouse move; true when the view must redraw.
template <class P>
bool kv_net_scheme_hover(TkvNetTree<P>& tree, int32_t hit);
// Left release at hit (the last move's hit): the hover becomes the selection, or a miss
// clears all four; true when the selection changed.
template <class P>
bool kv_net_scheme_select(TkvNetTree<P>& tree, int32_t hit);
// The mouse left the view: the hover is cleared; true when there was one.
template <class P>
bool kv_net_scheme_leave(TkvNetTree<P>& tree);

// The frame around a segment and its partner: (i.left − 2, i.top − 2) to (j.right + 2,
// j.bottom + 2), or i grown by 2 when partner is -1. False for an index out of the list.
template <class P>
bool kv_net_scheme_frame(const TkvNetTree<P>& tree, int32_t index, int32_t partner, TkvNetRect& frame);

// The point to centre on: x the box's middle, or midway from its left to its partner's
// right; y the box's middle. False for an index out of the list.
template <class P>
bool kv_net_scheme_centre(const TkvNetTree<P>& tree, int32_t index, int32_t partner, double& cx, double& cy);

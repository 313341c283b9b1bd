/*
 * Computes the geometry of the evacuation scheme: a box for each plot reached from an exit, the
 * lines between boxes, the legend and the sheet's size. The layout clears the old boxes, then
 * places one tree per exit from right to left, stacking the trees downwards, and stores each
 * rectangle in its plot. Link paths are worked out from those stored rectangles, so the layout
 * must run before them. The legend depends only on text measurements and its starting point.
 */
#include "models/evacuation/eteit/kv_eteitschemelayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "models/common/kv_scheme.h"
#include "models/common/kv_schemelegendgrid.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

namespace {

// Half the 32-bit range leaves room to add a box's width or height to a clamped value without
// overflow.
int32_t clamp_unit(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min() / 2,
                                                  std::numeric_limits<int32_t>::max() / 2));
}

// A link is followed back from its "to" plot only when it is its "from" plot's first
// outgoing link, so every plot gets one box whatever its fan-out.
bool first_outgoing(const TkvPlotLink* link) {
  const T_kv_Plot* from = link->GetFromPlot();
  return from && from->GetFirstOutputLink() == link;
}

// One exit's tree, right to left, with its own stack: a chain of any length lays out.
int64_t place_tree(T_kv_EteItPlot* root, int32_t right, int64_t top, int32_t boxWidth,
                   std::unordered_set<const T_kv_Plot*>& placed) {
  // One step of the walk: a plot and the index of its next incoming link to look at.
  struct TFrame {
    T_kv_Plot* plot;
    size_t next;
  };
  // Counts rows below the tree's top. With inputs A and B at the exit, and C and D at A, the exit,
  // A and C share row 0, D gets row 1 and B row 2, so 3 rows are returned.
  int64_t counter = 0;
  const auto place = [&](T_kv_Plot* plot, int32_t r) {
    auto* p = static_cast<T_kv_EteItPlot*>(plot);
    const int32_t t = clamp_unit(top + kv_eteit_scheme_row_pitch * counter);
    p->SchemeRect = QRect(r - boxWidth, t, boxWidth, kv_eteit_scheme_box_height);
    placed.insert(plot);
  };
  std::vector<TFrame> stack;
  place(root, right);
  stack.push_back({root, 0});
  while (!stack.empty()) {
    // This reference becomes invalid when the stack grows, so the push must remain the last step
    // of the loop.
    TFrame& frame = stack.back();
    const TPlotLinkList& inputs = frame.plot->InputLinks();
    if (frame.next >= inputs.size()) {
      stack.pop_back();
      continue;
    }
    const size_t i = frame.next++;
    // The first input continues on its plot's row and each further one opens a new row. This
    // happens before the tests below, so a link that is then skipped still uses up a row.
    if (i > 0) ++counter;
    TkvPlotLink* link = inputs[i];
    T_kv_Plot* from = link->GetFromPlot();
    // The test for placed plots also stops the walk from going round a closed loop.
    if (!from || !first_outgoing(link) || placed.count(from) || !dynamic_cast<T_kv_EteItPlot*>(from)) continue;
    place(from, static_cast<T_kv_EteItPlot*>(frame.plot)->SchemeRect.x() - kv_eteit_scheme_column_gap);
    stack.push_back({from, 0});
  }
  return counter + 1;
}

}  // namespace

TkvEteItSchemeColor KvEteItSchemeKindColor(int32_t kind) {
  switch (kind) {
    case kv_eteit_kind_start: return {0, 1, 0};
    case kv_eteit_kind_exit: case kv_eteit_kind_final_opening: return {1, 0, 0};
    case kv_eteit_kind_lag: case kv_eteit_kind_exit_lag: return {1, 1, 0};
    // Kinds without a case of their own, such as openings and ordinary plots, come here.
    default: return {1, 1, 1};
  }
}

TkvEteItSchemeExtents KvEteItSchemeLayout(T_kv_EteItPlotTable& plots, int32_t digitWidth,
                                          TkvEteItLegendExtent legend) {
  TkvEteItSchemeExtents e;
  const int n = plots.GetCount();
  for (int i = 0; i < n; ++i) {
    T_kv_EteItPlot* plot = plots.GetEteItPlot(i);
    e.name_length = std::max(e.name_length, static_cast<int32_t>(plot->GetName().size()));
    // Clears the previous layout; a plot that no tree reaches keeps this empty rectangle and so
    // counts as not drawn.
    plot->SchemeRect = QRect();
  }
  e.digit_width = digitWidth;
  // With a longest name of 10 characters and a digit width of 7 the box is 86 wide.
  e.box_width = e.name_length * digitWidth + 16;
  e.columns = plots.GetMaxPathDepth();
  // Without any path there is nothing to place: the sheet's size keeps its initial values and all
  // the boxes stay empty.
  if (e.columns < 1) return e;
  const int64_t legendRight = int64_t(kv_eteit_scheme_legend_left) + legend.width + kv_eteit_scheme_legend_margin;
  // The widest of three demands wins: the fixed minimum, the columns and the legend. For the same
  // 10 characters, a digit width of 7 and 3 columns, the columns ask for 106 * 3 + 40 = 358.
  e.width = clamp_unit(std::max<int64_t>({kv_eteit_scheme_min_width,
                                          int64_t(e.name_length * digitWidth + 36) * e.columns + 40, legendRight}));
  e.right = e.width - 20;
  e.rows = plots.CountPaths();
  e.legend_space = std::max(kv_eteit_scheme_legend_space, legend.height + kv_eteit_scheme_legend_margin);
  // the rows from 40 down, then the legend's room
  e.height = clamp_unit((std::min<int64_t>(e.rows, std::numeric_limits<int32_t>::max()) + 1) *
                            kv_eteit_scheme_row_pitch + kv_eteit_scheme_top + e.legend_space);
  std::unordered_set<const T_kv_Plot*> placed;
  int64_t used = 0;
  for (int i = 0; i < n; ++i) {
    T_kv_EteItPlot* plot = plots.GetEteItPlot(i);
    // Only a plot without outgoing links starts a tree, so a closed ring with no way out gets no
    // boxes.
    if (!plot->OutputLinks().empty() || placed.count(plot)) continue;
    // Rows taken so far shift the next tree: after a first tree of 3 rows the second starts 3 row
    // pitches lower.
    used += place_tree(plot, e.right, kv_eteit_scheme_top + kv_eteit_scheme_row_pitch * used, e.box_width, placed);
  }
  e.placed = static_cast<int32_t>(placed.size());
  return e;
}

// Adds the width and height itself because QRect::right() and bottom() give one less: x 10 and
// width 86 make 96 here, but right() would give 95.
TkvEteItBox KvEteItSchemeBox(const T_kv_EteItPlot& plot) {
  const QRect& r = plot.SchemeRect;
  return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

bool KvEteItSchemePlaced(const T_kv_EteItPlot& plot) { return plot.SchemeRect.width() > 0; }

bool KvEteItSchemeLinkPath(T_kv_EteItPlotLink& link, TkvEteItSchemeLinkPath& path) {
  // Both results are cleared before any return, so a refused link does not keep points from an
  // earlier layout.
  path = TkvEteItSchemeLinkPath();
  for (QPoint& p : link.SchemePoints) p = QPoint();
  const auto* from = dynamic_cast<const T_kv_EteItPlot*>(link.GetFromPlot());
  const auto* to = dynamic_cast<const T_kv_EteItPlot*>(link.GetToPlot());
  // a line to a box that is not drawn would run to the sheet's corner
  if (!from || !to || !KvEteItSchemePlaced(*from) || !KvEteItSchemePlaced(*to)) return false;
  const TkvEteItBox f = KvEteItSchemeBox(*from);
  const TkvEteItBox t = KvEteItSchemeBox(*to);
  path.secondary = !first_outgoing(&link);
  // A link the layout did not follow may join boxes in any position, so it gets a straight line
  // between facing corners, chosen by which box lies further left and higher.
  if (path.secondary) {
    const bool rightward = f.left == t.left || f.right <= t.left;
    const int32_t x1 = rightward ? f.right : f.left;
    const int32_t x2 = rightward ? t.left : t.right;
    const bool downward = f.top < t.top;
    const int32_t y1 = downward ? f.bottom : f.top;
    const int32_t y2 = downward ? t.top : t.bottom;
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) return false;
    path.line = {QPoint(x1, y1), QPoint(x2, y2)};
    double ux = x2 - x1, uy = y2 - y1;
    const double length = std::hypot(ux, uy);
    // Guards the division: coinciding ends have no direction, so the arrow then points right.
    if (length > 0) {
      ux /= length;
      uy /= length;
    } else {
      ux = 1;
      uy = 0;
    }
    const QPointF tip(x2, y2);
    // The head is 7 long and spreads 3 to each side. For a line running right to (100, 50) its
    // base corners are (93, 53) and (93, 47).
    const QPointF back = tip - QPointF(7 * ux, 7 * uy);
    path.head[0] = tip;
    path.head[1] = back + QPointF(-3 * uy, 3 * ux);
    path.head[2] = back - QPointF(-3 * uy, 3 * ux);
    link.SchemePoints[0] = path.line[0];
    // The link always holds three points, so a two-point line repeats its end.
    link.SchemePoints[1] = link.SchemePoints[2] = path.line[1];
    return true;
  }
  const int32_t fy = f.middle_y();
  if (f.top == t.top) {
    path.line = {QPoint(f.right, fy), QPoint(t.left, fy)};
    path.head[0] = QPointF(t.left, fy);
    path.head[1] = QPointF(t.left - 6, fy - 3);
    path.head[2] = QPointF(t.left - 6, fy + 3);
    link.SchemePoints[0] = path.line[0];
    link.SchemePoints[1] = link.SchemePoints[2] = path.line[1];
    return true;
  }
  const int32_t tx = t.middle_x();
  // The layout never puts an input above the plot it leads to, so from a lower row the line runs
  // right and then up into the bottom edge of the target.
  path.line = {QPoint(f.right, fy), QPoint(tx, fy), QPoint(tx, t.bottom)};
  path.head[0] = QPointF(tx, t.bottom);
  path.head[1] = QPointF(tx - 3, t.bottom + 6);
  path.head[2] = QPointF(tx + 3, t.bottom + 6);
  for (int i = 0; i < 3; ++i) link.SchemePoints[i] = path.line[size_t(i)];
  return true;
}

TkvEteItLegendLayout KvEteItSchemeLegend(TkvSchemeMeasure& measure, int32_t a, int32_t b) {
  struct TRow {
    int32_t column, row, kind;
    bool people, crowd;
    const char16_t* text;
  };
  static const TRow rows[7] = {
      {0, 0, kv_eteit_kind_start, false, false, u"Начальный участок"},
      {1, 0, kv_eteit_kind_exit, false, false, u"Конечный участок"},
      {2, 0, kv_eteit_kind_lag, false, false, u"Участок с задержкой"},
      {0, 1, kv_eteit_kind_exit_lag, false, false, u"Конечный участок с задержкой"},
      {1, 1, kv_eteit_kind_opening, false, false, u"Проём"},
      {2, 1, kv_eteit_kind_ordinary, true, false, u"Участок с людьми"},
      {0, 2, kv_eteit_kind_ordinary, false, true, u"Участок со скоплением 6 минут и более"},
  };
  // the first row 26 below the title's top, rows 30 apart; columns at least these offsets
  static const std::vector<int32_t> offsets = {0, 250, 420};
  constexpr int32_t firstRow = 26, rowPitch = 30;
  TkvEteItLegendLayout legend;
  legend.title_at = QPoint(a, b);
  legend.title = QStringLiteral("Условные обозначения");
  legend.right = a + measure.text_width(legend.title, kv_eteit_scheme_legend_title_points, false);
  legend.bottom = b + measure.text_height(legend.title, kv_eteit_scheme_legend_title_points, false);
  // All captions are measured before any box is placed, because a column's position depends on the
  // caption widths.
  std::vector<TkvLegendGridCaption> captions;
  int32_t heights[7];
  for (int i = 0; i < 7; ++i) {
    const TRow& r = rows[i];
    TkvEteItLegendItem& item = legend.items[i];
    item.text = QString::fromUtf16(r.text);
    captions.push_back({r.column, r.row, measure.text_width(item.text, kv_eteit_scheme_legend_points, false)});
    heights[i] = measure.text_height(item.text, kv_eteit_scheme_legend_points, false);
  }
  const std::vector<int32_t> columns = kv_legend_grid_columns(a, offsets, captions);
  for (int i = 0; i < 7; ++i) {
    const TRow& r = rows[i];
    TkvEteItLegendItem& item = legend.items[i];
    const int32_t left = columns[static_cast<size_t>(r.column)];
    // For b = 0 the rows start at 26, 56 and 86.
    const int32_t top = b + firstRow + rowPitch * r.row;
    item.box = {left, top, left + kv_legend_grid_sample_width, top + kv_eteit_scheme_box_height};
    item.kind = r.kind;
    item.people = r.people;
    item.crowd = r.crowd;
    item.text_at = QPoint(item.box.right + kv_legend_grid_caption_gap, item.box.top);
    // The extent grows to cover both the sample box and its caption, and the sheet's size is later
    // derived from it.
    legend.right = std::max({legend.right, item.box.right, item.text_at.x() + captions[size_t(i)].width});
    legend.bottom = std::max({legend.bottom, item.box.bottom, top + heights[i]});
  }
  return legend;
}

QString KvEteItSchemeTitle() { return QStringLiteral("Расчётная схема эвакуации"); }

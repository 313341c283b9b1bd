/*
 * Draws a network tree as an evacuation scheme of boxes, links and a legend, and turns pointer
 * moves and clicks into hover and selection marks kept in the tree's segment_view. One template
 * serves both the ordinary and the multi-stream calculation. The layout is lazy: layout_changed()
 * only marks it stale, and painting, hit tests and centring call ensure_layout() before they use
 * the segments' rectangles. While busy() they leave the tree alone. Views are made through one
 * factory per calculation type, which a Register function has to set first.
 */
#include "models/network/gui/u_gl_net_model.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "models/common/paint/kv_glyphcache.h"
#include "models/network/paint/kv_netschemepaint.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"
#include "ui/kv_msgbox.h"

namespace {

const TkvGLColor kNetWhite{1, 1, 1};
const TkvGLColor kNetBlack{0, 0, 0};
const TkvGLColor kNetGreen{0, 1, 0};
const TkvGLColor kNetRed{1, 0, 0};
const TkvGLColor kNetYellow{1, 1, 0};
const TkvGLColor kNetCrowd{1, 128 / 255.0f, 0};
const TkvGLColor kNetHover{0, 1, 1};
const TkvGLColor kNetSelection{0, 0, 1};

// Gives the box fill for a role. A lagging end is yellow here and gets its red half in draw_box();
// an unlisted role comes out black.
TkvGLColor role_color(int32_t role) {
  switch (role) {
    case kv_net_role_ordinary: case kv_net_role_opening: return kNetWhite;
    case kv_net_role_start: return kNetGreen;
    case kv_net_role_end: case kv_net_role_opening_root: return kNetRed;
    case kv_net_role_ordinary_lag: case kv_net_role_end_lag: return kNetYellow;
    default: return kNetBlack;
  }
}

TkvGLCanvasWays net_ways() {
  TkvGLCanvasWays ways;
  ways.reset_key_zoom = true;
  ways.wheel_needs_pointer = true;
  ways.drag_moves_bars = true;
  ways.zoom_bar_steps = true;
  return ways;
}

// The walking figure, in units from the box's bottom-left corner, y up.
struct TNetFigurePoint {
  int8_t x, y;
};
const TNetFigurePoint kStrip[] = {{1, 6}, {3, 4}, {5, 6}, {9, 1}};
// GL_LINES takes these points in pairs, {5, 6} to {7, 11} and {3, 10} to {10, 6}, so their number
// has to stay even.
const TNetFigurePoint kLines[] = {{5, 6}, {7, 11}, {3, 10}, {10, 6}};
const TNetFigurePoint kHead[] = {{7, 11}, {8, 11}, {9, 12}, {9, 13}, {8, 14}, {7, 14}, {6, 13}, {6, 12}};

}  // namespace

template <class P>
TkvGLNetSchemePanel<P>::TkvGLNetSchemePanel(QWidget* parent, const QString& name, TkvNetTree<P>& tree,
                                            const TkvSchemeViewHooks& hooks)
    : TkvGLSchemeCanvas(parent, name, net_ways()), FTree(tree), FHooks(hooks) {}

template <class P>
int32_t TkvGLNetSchemePanel<P>::label_points() const {
  // Zoom 1 gives 7 and zoom 1.5 is held at 10. Zoom 0.7 gives 4.9, cut to 4, and below 5
  // draw_box() leaves the label out.
  return static_cast<int32_t>(std::min(FZoom * 7, 10.0));
}

// Needed after each change to the tree: it also allows a new failure message, which draw_failed()
// otherwise shows once.
template <class P>
void TkvGLNetSchemePanel<P>::layout_changed() {
  FLayoutDirty = true;
  FErrorShown = false;
  update();
}

// Const for the sake of the query methods, though it refreshes the cached layout and legend. The
// stale flag is cleared last, so an exception on the way leaves it set and the next call tries
// again.
template <class P>
void TkvGLNetSchemePanel<P>::ensure_layout() const {
  if (!FLayoutDirty) return;
  // the panel's box width: the black box of "8" at glyph size 7 per character
  TkvGlyphCache& cache = TkvGlyphCache::shared();
  const TkvSchemeGlyph* eight = cache.glyph(U'8', 7, false);
  // A glyph that cannot be had counts as width 0 rather than stopping the layout.
  const int32_t digit = eight && !eight->failed ? static_cast<int32_t>(eight->box_width) : 0;
  // the legend's columns from the glyphs the panel draws (at zoom 1), the sheet around it
  TkvGlyphMeasure measure(cache);
  // The legend is laid out twice: at 0, 0 for its extent alone, which the scheme layout needs, and
  // again below, once that layout has fixed legend_top.
  const TkvNetLegendExtent legend = kv_net_legend_layout(measure, 0, 0).extent(0, 0);
  FLayout = kv_net_scheme_layout(FTree, kv_net_scheme_box_width(digit, kv_net_longest_number(FTree)), legend);
  FLegend = kv_net_legend_layout(measure, kv_net_scheme_legend_left, FLayout.extents.legend_top);
  FLayoutDirty = false;
}

template <class P>
void TkvGLNetSchemePanel<P>::center_selection() {
  if (busy()) return;
  ensure_layout();
  // A pending home view is applied before centring; applied afterwards it would undo the move.
  if (FResetPending) reset_view();
  const TkvNetViewIndices& v = FTree.segment_view;
  double cx = 0, cy = 0;
  if (v.selected >= 0 && kv_net_scheme_centre(FTree, v.selected, v.selected_opening, cx, cy)) centre_on(cx, cy);
  update();
}

// Answers with kind 0 and the segment's index, or -1 for both when nothing is hit or the panel is
// busy.
template <class P>
void TkvGLNetSchemePanel<P>::element_at(int32_t x, int32_t y, int32_t& kind, int32_t& index) const {
  kind = index = -1;
  if (busy()) return;
  ensure_layout();
  const auto mx = static_cast<int32_t>(x - FPanX);
  // Widget y runs down but the pan counts from the bottom, so y is flipped here and flipped back
  // for the sheet below. With view height 400, sheet height 300, zoom 2 and no pan, widget y 100
  // gives my 300, then 300 - 150 = 150 on the sheet.
  const auto my = static_cast<int32_t>(view_height() - y - FPanY);
  index = kv_net_segment_at(FTree, static_cast<int32_t>(mx / FZoom), static_cast<int32_t>(sheet_height() - my / FZoom));
  if (index >= 0) kind = 0;
}

template <class P>
void TkvGLNetSchemePanel<P>::picture_to_widget(int32_t x, int32_t y, int32_t& wx, int32_t& wy) const {
  const QPoint p = sheet_to_widget(x, y);
  wx = p.x();
  wy = p.y();
}

// --- Pointer and keys

template <class P>
void TkvGLNetSchemePanel<P>::key_down(QKeyEvent* event) {
  if (FHooks.on_key) FHooks.on_key(event->key(), event->modifiers());
}

// Shared by single and double presses. A set FSkipMouseDown uses up one press: the view takes the
// focus, but no drag starts and FLeftPressed stays false, so the matching release selects nothing.
template <class P>
void TkvGLNetSchemePanel<P>::press(QMouseEvent* event) {
  setFocus();
  if (FSkipMouseDown) {
    FSkipMouseDown = false;
    return;
  }
  drag_press(event);
  FLeftPressed = event->button() == Qt::LeftButton;
}

template <class P>
void TkvGLNetSchemePanel<P>::mousePressEvent(QMouseEvent* event) {
  FLeftPressed = false;
  press(event);
}

template <class P>
void TkvGLNetSchemePanel<P>::mouseDoubleClickEvent(QMouseEvent* event) {
  FLeftPressed = false;
  press(event);
  // Cleared again so that the release ending the double click neither selects nor calls on_click.
  FLeftPressed = false;
  if (event->button() == Qt::LeftButton && FHooks.on_dbl_click) FHooks.on_dbl_click();
}

template <class P>
void TkvGLNetSchemePanel<P>::mouseReleaseEvent(QMouseEvent* event) {
  setFocus();
  setCursor(Qt::ArrowCursor);
  // Only a left release whose press was accepted here counts; the flag is dropped before the
  // busy() test so that it cannot linger.
  const bool left = FLeftPressed && event->button() == Qt::LeftButton;
  FLeftPressed = false;
  if (!left || busy()) return;
  ensure_layout();
  // where the last move was, not where the button came up
  if (kv_net_scheme_select(FTree, kv_net_segment_at(FTree, sheet_x(), sheet_y()))) {
    update();
    if (FHooks.on_selection_changed) FHooks.on_selection_changed();
  }
  // Runs after the selection is settled, and also when it did not change. A release outside the
  // widget can still select but is no click.
  if (rect().contains(event->position().toPoint()) && FHooks.on_click) FHooks.on_click();
}

template <class P>
void TkvGLNetSchemePanel<P>::mouseMoveEvent(QMouseEvent* event) {
  if (move_drags(event)) return;
  const QPoint p = event->position().toPoint();
  if (busy()) return;
  ensure_layout();
  // Has to come before sheet_x() and sheet_y() are read, as they work from the pointer position
  // noted here.
  unproject(p.x(), p.y());
  if (kv_net_scheme_hover(FTree, kv_net_segment_at(FTree, sheet_x(), sheet_y()))) update();
  // after every move, whether or not the hover changed
  if (FHooks.on_selection_changed) FHooks.on_selection_changed();
}

template <class P>
void TkvGLNetSchemePanel<P>::leaveEvent(QEvent* event) {
  QOpenGLWidget::leaveEvent(event);
  setCursor(Qt::ArrowCursor);
  FMouseX = FMouseY = -1;
  // Repaints only if a hover mark was really removed.
  if (!busy() && kv_net_scheme_leave(FTree)) update();
}

// --- Painting

template <class P>
bool TkvGLNetSchemePanel<P>::prepare_frame() {
  // A false return refuses the frame. After a failed layout the next paint tries afresh, because
  // draw_failed() leaves the layout marked stale.
  if (busy()) return false;
  try {
    ensure_layout();
  } catch (const std::exception&) {
    draw_failed();
    return false;
  }
  return true;
}

template <class P>
void TkvGLNetSchemePanel<P>::draw_failed() {
  // once, until the tree changes; the next paint lays it out again
  FLayoutDirty = true;
  if (FErrorShown) return;
  FErrorShown = true;
  TkvGLSchemeCanvas::draw_failed();
}

// Takes the anchor in sheet units but the size already multiplied by the zoom; sizes below 5 are
// not drawn.
template <class P>
void TkvGLNetSchemePanel<P>::text(int32_t x, int32_t y, int32_t size, const QString& s) {
  if (size < 5) return;
  // the anchor off the view (with the margins long texts and tall glyphs need)
  const double ax = x * FZoom + FPanX;
  // Sheet y runs down and view y runs up, hence the subtraction from the sheet height.
  const double ay = (sheet_height() - y) * FZoom + FPanY;
  if (ax < -300 || ax > view_width() || ay < -20 || ay > view_height() + 20) return;
  draw_glyph_text(x, y, false, false, size, size, s);
}

template <class P>
void TkvGLNetSchemePanel<P>::draw_sheet() {
  const TkvNetSchemeExtents& e = FLayout.extents;
  if (e.depth < 1) return;  // a 1 × 1 sheet: only the grey background
  color(kNetWhite);
  // The white ground goes first, since everything after it is painted over it.
  fill_rect(0, 0, e.width, e.height);
  text(5, 5, static_cast<int32_t>(FZoom * 16), QStringLiteral("Расчётная схема эвакуации"));
  for (const TkvNetSchemeNode& n : FLayout.nodes) {
    const P* s = FTree.segment(n.segment);
    if (!s) continue;  // the list shrank without layout_changed(): what is gone is skipped
    draw_box(s->role, s->people_count > 0, s->crowd, kv_net_scheme_label(s->number), s->rect);
    // A node whose parent names no segment, such as a root, gets its box but no link.
    if (const P* p = FTree.segment(n.parent)) draw_link(s->rect, p->rect);
  }
  draw_legend();
}

template <class P>
void TkvGLNetSchemePanel<P>::draw_box(int32_t role, bool people, bool crowd, const QString& label,
                                      const TkvNetRect& r) {
  // boxes that cannot show are skipped, with the margins of the label's shift
  const double vw = view_width(), vh = view_height(), h = sheet_height();
  if (r.right * FZoom + FPanX < 0 || r.left * FZoom + FPanX - 50 > vw || (h - r.top) * FZoom + FPanY + 30 < 0 ||
      (h - r.bottom) * FZoom + FPanY > vh)
    return;
  const TkvGLColor fill = role_color(role);
  // The orange rectangle reaches 2 units past the box on each side and is painted first, so only a
  // rim of it remains visible.
  if (crowd) {
    color(kNetCrowd);
    fill_rect(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
  }
  color(fill);
  fill_rect(r.left, r.top, r.right, r.bottom);
  if (role == kv_net_role_end_lag) {
    color(kNetRed);
    // Repaints the right half: a box from 10 to 50 turns red from 30 to 50.
    fill_rect(r.left + (r.right - r.left) / 2, r.top, r.right, r.bottom);
  }
  // Openings get a border 2 units thick, made by filling the box black and then its inside with
  // the role's colour. Other roles get a thin outline.
  if (role == kv_net_role_opening || role == kv_net_role_opening_root) {
    color(kNetBlack);
    fill_rect(r.left, r.top, r.right, r.bottom);
    color(fill);
    fill_rect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
  } else {
    color(kNetBlack);
    line_width(1);
    frame_rect(r.left, r.top, r.right, r.bottom);
  }
  if (people) draw_people(r);
  const int32_t t = label_points();
  if (!label.isEmpty() && t >= 5) {
    int32_t w = 0, th = 0;
    TkvGlyphCache::shared().text_extent(label, t, false, w, th);
    color(fill);
    // The extra 4 moves the label clear of the walking figure at the left: in a box 40 wide, a
    // label 20 wide starts 10 from the edge, or 14 with people.
    text(r.left + (r.right - r.left - w) / 2 + (people ? 4 : 0), r.top + (r.bottom - r.top - th) / 2, t, label);
  }
  // draw_legend() sets no colour between a sample box and its caption, so white has to be current
  // on return.
  color(kNetWhite);
}

template <class P>
void TkvGLNetSchemePanel<P>::draw_people(const TkvNetRect& r) {
  const double h = sheet_height();
  // Figure offsets count up from the box's bottom edge: with sheet height 300 and bottom 100, a
  // point at y 14 lands at 214, which is 14 above the edge at 200.
  const auto vertex = [&](const TNetFigurePoint& p) { glVertex3d(r.left + p.x, h - (r.bottom - p.y), 0); };
  color(kNetBlack);
  line_width(1);
  glBegin(GL_LINE_STRIP);
  for (const TNetFigurePoint& p : kStrip) vertex(p);
  glEnd();
  glBegin(GL_LINES);
  for (const TNetFigurePoint& p : kLines) vertex(p);
  glEnd();
  glBegin(GL_LINE_LOOP);
  for (const TNetFigurePoint& p : kHead) vertex(p);
  glEnd();
}

template <class P>
void TkvGLNetSchemePanel<P>::draw_link(const TkvNetRect& child, const TkvNetRect& parent) {
  // a link wholly outside the view changes no pixel
  if (!shows(std::min(child.left, parent.left), std::min(child.top, parent.top), std::max(child.right, parent.right),
             std::max(child.bottom, parent.bottom)))
    return;
  const TkvNetSchemeLinkPath path = kv_net_scheme_link_path(child, parent);
  const double h = sheet_height();
  color(kNetBlack);
  line_width(1);
  glBegin(GL_LINE_STRIP);
  // Raw vertices need the y flip done by hand, whereas fill_rect() and frame_rect() are given
  // sheet coordinates as they are.
  for (const TkvNetSchemePoint& p : path.line) glVertex3d(p.x, h - p.y, 0);
  glEnd();
  glBegin(GL_TRIANGLES);
  for (const TkvNetSchemePoint& p : path.head) glVertex3d(p.x, h - p.y, 0);
  glEnd();
}

template <class P>
void TkvGLNetSchemePanel<P>::draw_legend() {
  color(kNetWhite);
  text(FLegend.title.left, FLegend.title.top, static_cast<int32_t>(FZoom * 12), QStringLiteral("Условные обозначения"));
  const auto size = static_cast<int32_t>(FZoom * 10);
  // The count has to match both kv_net_legend_samples and FLegend.items, which are read side by
  // side.
  for (int i = 0; i < 7; ++i) {
    const TkvNetLegendSample& s = kv_net_legend_samples[i];
    const TkvNetLegendItem& item = FLegend.items[i];
    // Samples go through draw_box() without a label, so a change to how boxes look shows in the
    // legend too. Below zoom 0.5 the captions fall under size 5 and vanish while the samples stay.
    draw_box(s.role, s.people, s.crowd, QString(), item.sample);
    text(item.caption.left, item.caption.top, size, QString::fromUtf16(s.text));
  }
}

template <class P>
void TkvGLNetSchemePanel<P>::draw_frame(int32_t index, int32_t partner, const TkvGLColor& c) {
  TkvNetRect f;
  if (!kv_net_scheme_frame(FTree, index, partner, f)) return;
  color(c);
  line_width(2);
  // The pattern alternates single bits and the factor stretches each: zoom 1 gives dashes and gaps
  // of 2 pixels. The lower bound of 1 covers zooms below 0.5, where the product is cut to 0.
  glLineStipple(std::max(1, static_cast<int32_t>(FZoom * 2)), 0xAAAA);
  glEnable(GL_LINE_STIPPLE);
  frame_rect(f.left, f.top, f.right, f.bottom);
  // Stippling is OpenGL state and would otherwise make later lines dashed as well.
  glDisable(GL_LINE_STIPPLE);
  glFlush();
}

template <class P>
void TkvGLNetSchemePanel<P>::draw_marks() {
  const TkvNetViewIndices& v = FTree.segment_view;
  // A segment both hovered and selected gets the selection frame alone; that frame is drawn last
  // so it stays on top where two meet.
  if (v.hovered >= 0 && v.hovered != v.selected) draw_frame(v.hovered, v.hovered_opening, kNetHover);
  if (v.selected >= 0) draw_frame(v.selected, v.selected_opening, kNetSelection);
}

// The member bodies live in this source file, so a further segment type needs its own
// instantiation here or it will not link.
template class TkvGLNetSchemePanel<_RARADURU_NET_MODEL_PLOT_>;
template class TkvGLNetSchemePanel<_RARADURU_NET_MS_MODEL_PLOT_>;

TGL_net_model::TGL_net_model(QWidget* parent, Raraduru_net_model_calc& calc, const TkvSchemeViewHooks& hooks)
    : TkvGLNetSchemePanel(parent, QStringLiteral("GL_net_model_panel"), calc, hooks) {}

TGL_net_ms_model::TGL_net_ms_model(QWidget* parent, Raraduru_net_ms_model_calc& calc, const TkvSchemeViewHooks& hooks)
    : TkvGLNetSchemePanel(parent, QStringLiteral("GL_net_ms_model_panel"), calc, hooks) {}

// --- Makers

namespace {

template <class Calc>
TkvNetSchemeViewFactory<Calc>& net_scheme_factory() {
  // Each Calc has its own static, created on first use, so a factory can be registered at any
  // point during start-up.
  static TkvNetSchemeViewFactory<Calc> factory;
  return factory;
}

}  // namespace

template <class Calc>
void kv_set_net_scheme_view_factory(TkvNetSchemeViewFactory<Calc> factory) {
  net_scheme_factory<Calc>() = std::move(factory);
}

// Returns null when no factory is set or the factory itself declines, so the caller has to cope
// with having no view.
template <class Calc>
QWidget* kv_make_net_scheme_view(QWidget* parent, Calc& calc, const TkvSchemeViewHooks& hooks) {
  const TkvNetSchemeViewFactory<Calc>& factory = net_scheme_factory<Calc>();
  return factory ? factory(parent, calc, hooks) : nullptr;
}

template void kv_set_net_scheme_view_factory<Raraduru_net_model_calc>(TkvNetSchemeViewFactory<Raraduru_net_model_calc>);
template void kv_set_net_scheme_view_factory<Raraduru_net_ms_model_calc>(
    TkvNetSchemeViewFactory<Raraduru_net_ms_model_calc>);
template QWidget* kv_make_net_scheme_view<Raraduru_net_model_calc>(QWidget*, Raraduru_net_model_calc&,
                                                                   const TkvSchemeViewHooks&);
template QWidget* kv_make_net_scheme_view<Raraduru_net_ms_model_calc>(QWidget*, Raraduru_net_ms_model_calc&,
                                                                      const TkvSchemeViewHooks&);

// Has to run before the first ordinary network view is wanted. can_make() is asked at each making,
// not at registration.
void RegisterNetModelSchemeView() {
  kv_set_net_scheme_view_factory<Raraduru_net_model_calc>(
      [](QWidget* parent, Raraduru_net_model_calc& calc, const TkvSchemeViewHooks& hooks) -> QWidget* {
        return TkvGLSchemeCanvas::can_make() ? new TGL_net_model(parent, calc, hooks) : nullptr;
      });
}

// Independent of the ordinary registration: with only one of them called, the other calculation
// still gets null.
void RegisterNetMsModelSchemeView() {
  kv_set_net_scheme_view_factory<Raraduru_net_ms_model_calc>(
      [](QWidget* parent, Raraduru_net_ms_model_calc& calc, const TkvSchemeViewHooks& hooks) -> QWidget* {
        return TkvGLSchemeCanvas::can_make() ? new TGL_net_ms_model(parent, calc, hooks) : nullptr;
      });
}

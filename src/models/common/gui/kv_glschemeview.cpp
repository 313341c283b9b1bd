/*
 * Draws the records of one scheme and turns pointer events into the model's hover and selection
 * words. A mouse move runs a hit test that writes the hover, and a press copies the hover into the
 * selection, so a press selects what the last hit test found. draw_sheet paints the picture with
 * its hover highlight and draw_marks paints the selection. Kind 0 means an object together with
 * the legend row of the same index, kind 1 a link. FChanged holds the result of the latest
 * comparison of these words and decides whether a repaint or a notice follows.
 */
#include "models/common/gui/kv_glschemeview.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "models/common/kv_scheme.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/common/paint/kv_schemepaint.h"
#include "models/legacy/u_j_symbols.h"

namespace {

const TkvGLColor kGlWhite{1, 1, 1};
const TkvGLColor kGlBlack{0, 0, 0};
const TkvGLColor kGlRoom{0.25f, 0.375f, 0.5f};
const TkvGLColor kGlFireRoom{0.5f, 0, 0};
const TkvGLColor kGlStreet{0, 0.25f, 0.25f};
const TkvGLColor kGlLinkStyle[3] = {{0, 0.5f, 1}, {0, 0.5f, 0}, {0.5f, 0, 1}};
const TkvGLColor kGlHover{239 / 255.0f, 216 / 255.0f, 5 / 255.0f};
const TkvGLColor kGlListHover{166 / 255.0f, 202 / 255.0f, 240 / 255.0f};
const TkvGLColor kGlSelection{0, 0, 128 / 255.0f};
const TkvGLColor kGlSelectedRoom{64 / 255.0f, 96 / 255.0f, 128 / 255.0f};
const TkvGLColor kGlSelectedFireRoom{128 / 255.0f, 1 / 255.0f, 4 / 255.0f};
const TkvGLColor kGlSelectedStreet{64 / 255.0f, 128 / 255.0f, 96 / 255.0f};
// Indexed by link style like kGlLinkStyle, so both arrays must keep the same order and length.
const uint32_t kGlLinkColorRefs[3] = {cl_link_door, cl_link_window, cl_link_door_and_window};

TkvGLCanvasWays scheme_ways(const TkvGLSchemeStyle& style) {
  TkvGLCanvasWays ways;
  ways.single_zoom = style.single_zoom;
  ways.reset_key_zoom = style.reset_key_zoom;
  return ways;
}

}  // namespace

TkvGLSchemeView::TkvGLSchemeView(QWidget* parent, TkvSchemeData& scheme, const TkvGLSchemePick& pick,
                                 const TkvSchemeViewHooks& hooks, const TkvGLSchemeStyle& style)
    : TkvGLSchemeCanvas(parent, style.name, scheme_ways(style)), FScheme(scheme), FPick(pick), FHooks(hooks),
      FStyle(style) {}

int32_t TkvGLSchemeView::sheet_width() const { return FScheme.scheme_width; }

int32_t TkvGLSchemeView::sheet_height() const { return FScheme.scheme_height; }

void TkvGLSchemeView::center_selection() {
  // the box centre the selection paints at, found without painting
  FFocusX = FFocusY = -1;
  // Rows and objects share the index but are separate lists, so it is checked against both. A
  // selected link leaves the focus at -1 and the view is not centred.
  const int32_t i = *FPick.selected_index;
  if (*FPick.selected_kind == 0 && i >= 0 && i < static_cast<int32_t>(FScheme.legends.items.size()) &&
      i < static_cast<int32_t>(FScheme.canvas_object.size())) {
    FFocusX = FScheme.canvas_object[i].center_x;
    FFocusY = FScheme.canvas_object[i].center_y;
  }
  // A pending reset goes first, so that the centring starts from the view the reset leaves.
  if (FResetPending) reset_view();
  if (FFocusX >= 0 && FFocusY >= 0) {
    centre_on(FFocusX, FFocusY);
  }
  update();
}

void TkvGLSchemeView::picture_to_widget(int32_t x, int32_t y, int32_t& wx, int32_t& wy) const {
  const QPoint p = sheet_to_widget(x, y);
  wx = p.x();
  wy = p.y();
}

// Widget y runs down while the pan is measured from the bottom, so y is flipped twice. With view
// height 600, pan 0, zoom 2 and sheet height 500, the widget point (100, 200) gives my = 400 and
// the sheet point (50, 300).
void TkvGLSchemeView::element_at(int32_t x, int32_t y, int32_t& kind, int32_t& index) const {
  const auto mx = static_cast<int32_t>(x - FPanX);
  const auto my = static_cast<int32_t>(view_height() - y - FPanY);
  kv_scheme_hit_test(FScheme, static_cast<int32_t>(mx / FZoom),
                     static_cast<int32_t>(FScheme.scheme_height - my / FZoom), kind, index);
}

// --- Pointer and keys

void TkvGLSchemeView::set_hover(int32_t kind, int32_t index) {
  *FPick.hover_kind = kind;
  *FPick.hover_index = index;
}

// Takes sheet coordinates, not widget ones. The hover is cleared first and set again only on a
// hit, so an early return leaves it at -1, -1.
void TkvGLSchemeView::hit_test(int32_t x, int32_t y) {
  const int32_t oldKind = *FPick.hover_kind;
  const int32_t oldIndex = *FPick.hover_index;
  set_hover(-1, -1);
  // Holds for the case that nothing is hit; a hit replaces it below. Going from row 3 to a point
  // of the table that hits nothing turns (0, 3) into (-1, -1), which counts as a change and is
  // reported.
  FChanged = oldKind != -1 || oldIndex != -1;
  const TkvSchemeTable& t = FScheme.legends;
  // The comparisons are strict, so a point on the table's border counts as outside.
  const bool inTable = t.table_left < x && x < t.table_right && t.table_top < y && y < t.table_bottom;
  int32_t kind = -1, index = -1;
  kv_scheme_hit_test(FScheme, x, y, kind, index);
  if (kind >= 0) {
    set_hover(kind, index);
    FChanged = kind != oldKind || index != oldIndex;
  } else if (!inTable) {
    return;  // nothing hit: no notice, even when a hover was cleared
  }
  if (FChanged && FHooks.on_selection_changed) FHooks.on_selection_changed();
}

void TkvGLSchemeView::press(QMouseEvent* event) {
  // The flag swallows one whole press: no drag, no selection, no focus. The callers have already
  // cleared FLeftPressed, so the release that follows is no click either.
  if (FSkipMouseDown) {
    FSkipMouseDown = false;
    return;
  }
  drag_press(event);
  if (event->button() == Qt::LeftButton) {
    FLeftPressed = true;
    // Over an empty place the hover is -1, -1, and copying it clears the selection. Pressing on
    // what is already selected changes nothing and sends no notice, though it still counts towards
    // a click.
    FChanged = *FPick.selected_index != *FPick.hover_index || *FPick.selected_kind != *FPick.hover_kind;
    *FPick.selected_kind = *FPick.hover_kind;
    *FPick.selected_index = *FPick.hover_index;
    if (FChanged) {
      update();
      if (FHooks.on_selection_changed) FHooks.on_selection_changed();
    }
  }
  setFocus();
}

void TkvGLSchemeView::mousePressEvent(QMouseEvent* event) {
  // A press of another button while the left one is held cancels the click in progress.
  FLeftPressed = false;
  press(event);
}

void TkvGLSchemeView::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs a left press taken by press() and a left release inside the widget; dragging out
  // before letting go gives none.
  const bool click = FLeftPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FLeftPressed = false;
  if (click && FHooks.on_click) FHooks.on_click();
}

void TkvGLSchemeView::mouseDoubleClickEvent(QMouseEvent* event) {
  // the second press of a double click is a press too, then the double click
  FLeftPressed = false;
  press(event);
  // Cleared again after press() has set it, so that the release ending the double click does not
  // call on_click as well.
  FLeftPressed = false;
  if (event->button() == Qt::LeftButton && FHooks.on_dbl_click) FHooks.on_dbl_click();
}

void TkvGLSchemeView::mouseMoveEvent(QMouseEvent* event) {
  // While a drag uses the move, the hover stays as it was.
  if (move_drags(event)) return;
  const QPoint p = event->position().toPoint();
  unproject(p.x(), p.y());
  hit_test(sheet_x(), sheet_y());
  // Repaints even where hit_test returned without a notice, so a cleared highlight disappears from
  // the picture.
  if (FChanged) update();
}

void TkvGLSchemeView::leaveEvent(QEvent* event) {
  QOpenGLWidget::leaveEvent(event);
  // Leaving the widget reports a cleared hover, unlike a move onto an empty place outside the
  // table.
  FChanged = *FPick.hover_kind != -1 || *FPick.hover_index != -1;
  set_hover(-1, -1);
  setCursor(Qt::ArrowCursor);
  FMouseX = FMouseY = -1;
  if (FChanged) {
    update();
    if (FHooks.on_selection_changed) FHooks.on_selection_changed();
  }
}

// --- Painting

void TkvGLSchemeView::draw_text(int32_t x, int32_t y, bool light, bool bold, int32_t points, const QString& text) {
  // The size follows the zoom: 8 points at zoom 1.5 are asked for as 12.
  draw_glyph_text(x, y, light, bold, glyph_points(points), points * FZoom, text);
}

void TkvGLSchemeView::key_down(QKeyEvent* event) {
  if (FHooks.on_key) FHooks.on_key(event->key(), event->modifiers());
}

int32_t TkvGLSchemeView::link_count() const { return static_cast<int32_t>(FScheme.canvas_link.size()); }

// Must hold before link_line or draw_link's reads of the two objects, which index without a check
// of their own.
bool TkvGLSchemeView::link_ends(const _TCANVAS_LINK_& l) const {
  const auto n = static_cast<int32_t>(FScheme.canvas_object.size());
  return l.object1 >= 0 && l.object1 < n && l.object2 >= 0 && l.object2 < n;
}

void TkvGLSchemeView::link_line(const _TCANVAS_LINK_& l) {
  const _TCANVAS_OBJECT_& a = FScheme.canvas_object[l.object1];
  const _TCANVAS_OBJECT_& b = FScheme.canvas_object[l.object2];
  draw_line(a.center_x, a.center_y, b.center_x, b.center_y);
}

void TkvGLSchemeView::draw_sheet() {
  TkvSchemeData& s = FScheme;
  color(kGlWhite);
  fill_rect(0, 0, s.scheme_width, s.scheme_height);
  const TkvSchemeTable& t = s.legends;
  draw_text(t.title_x, t.title_y, false, false, 16, t.title);
  for (int32_t i = 0; i < static_cast<int32_t>(t.items.size()); ++i) draw_legend_row(i);
  color(kGlBlack);
  line_width(1);
  draw_line(10, t.table_bottom + 20, s.scheme_width - 10, t.table_bottom + 20);
  line_width(3);
  for (const _TCANVAS_LEVEL_& c : s.canvas_level) {
    color(kGlWhite);
    draw_text(c.caption_x, c.caption_y, false, false, 8, c.caption);
    color(kGlBlack);
    draw_line(c.line_x1, c.line_y1, c.line_x2, c.line_y2);
  }
  // Links come before the objects because their lines run from centre to centre; the boxes drawn
  // later cover the ends.
  for (int32_t j = 0; j < link_count(); ++j) {
    draw_link(j);
    // Called here and not inside draw_link, whose early returns would leave out links that are
    // outside the view.
    kv_scheme_link_hit_box(s.canvas_link[j], s.canvas_object);
  }
  line_width(1);
  for (int32_t i = 0; i < static_cast<int32_t>(s.canvas_object.size()); ++i) draw_object(i);
  color(kGlWhite);
  draw_text(s.label.caption_x, s.label.caption_y, false, true, 10, s.label.caption);
  kv_scheme_color_descriptions(s);
  for (const _TCANVAS_DESCRIPTION_& d : s.description1) draw_description(d);
  for (const _TCANVAS_DESCRIPTION_& d : s.description2) draw_description(d);
}

void TkvGLSchemeView::draw_legend_row(int32_t i) {
  const TkvSchemeTableRow& r = FScheme.legends.items[i];
  // wholly outside the view it would change no pixel
  if (!shows(r.cell_left, r.cell_top, r.cell_right, r.cell_bottom)) return;
  // Row i lights up for a hover on object i too, since both are kind 0.
  const bool hovered = *FPick.hover_kind == 0 && *FPick.hover_index == i;
  if (hovered) {
    color(kGlListHover);
    fill_rect(r.cell_left, r.cell_top, r.cell_right, r.cell_bottom);
  }
  color(r.is_fire ? kGlFireRoom : kGlRoom);
  fill_rect(r.number_left, r.number_top, r.number_right, r.number_bottom);
  draw_text(r.number_x, r.number_y, true, false, 8, r.number_text);
  color(hovered ? kGlListHover : kGlWhite);
  draw_text(r.name_x, r.name_y, false, false, 8, r.name_text);
}

void TkvGLSchemeView::draw_object(int32_t i) {
  const _TCANVAS_OBJECT_& o = FScheme.canvas_object[i];
  if (!shows(o.rect_left, o.rect_top, o.rect_right, o.rect_bottom)) return;
  color(o.kind == 1 ? kGlFireRoom : o.kind == 2 ? kGlStreet : kGlRoom);
  fill_rect(o.rect_left, o.rect_top, o.rect_right, o.rect_bottom);
  draw_text(o.caption_x, o.caption_y + 1, true, false, 8, o.caption);
  if (*FPick.hover_kind == 0 && *FPick.hover_index == i) {
    color(kGlHover);
    line_width(3);
    frame_rect(o.rect_left - 1, o.rect_top - 1, o.rect_right + 1, o.rect_bottom + 1);
    // Back to width 1, because the loop in draw_sheet sets the width once for all objects and
    // draw_marks calls this method too.
    line_width(1);
  }
}

void TkvGLSchemeView::draw_count(const _TCANVAS_LINK_& l, const TkvGLColor& back, bool light) {
  const QString text = QString::number(l.n_embresure);
  TkvSchemeFont& font = TkvSchemeFont::shared();
  // The font measures at the zoomed size, so the result is divided by the zoom to get sheet units:
  // 30 wide at zoom 2 is 15.
  const auto tw = static_cast<int32_t>(font.text_width(text, font_points(), false) / FZoom);
  const auto th = static_cast<int32_t>(font.text_height(text, font_points(), false) / FZoom);
  color(back);
  // With count_x 100, text width 15, zoom 2 and the default count_box_dx of -2, the box runs from
  // 98 to 117.
  fill_rect(l.count_x + FStyle.count_box_dx, l.count_y, static_cast<int32_t>(l.count_x + tw + FZoom), l.count_y + th);
  draw_text(l.count_x + FStyle.count_text_dx, l.count_y, light, false, 8, text);
}

void TkvGLSchemeView::draw_link(int32_t j) {
  const _TCANVAS_LINK_& l = FScheme.canvas_link[j];
  if (!link_ends(l)) return;
  const _TCANVAS_OBJECT_& a = FScheme.canvas_object[l.object1];
  const _TCANVAS_OBJECT_& b = FScheme.canvas_object[l.object2];
  // The box tested spans both centres and the count, with 40 units allowed for the count's text.
  // Centres at x 100 and 300 with count_x 280 give a range of 100 to 320.
  if (!shows(std::min({a.center_x, b.center_x, l.count_x}), std::min({a.center_y, b.center_y, l.count_y}),
             std::max({a.center_x, b.center_x, l.count_x + 40}), std::max({a.center_y, b.center_y, l.count_y + 40})))
    return;
  const bool hovered = *FPick.hover_kind == 1 && *FPick.hover_index == j;
  if (hovered) {
    color(kGlHover);
    // The highlight is a 6-wide line under the 2-wide link, which leaves a rim of 2 on either
    // side.
    line_width(6);
    link_line(l);
  }
  // A style outside 0 to 2 takes the colour of style 0 instead of reading past the array.
  color(kGlLinkStyle[l.style >= 0 && l.style < 3 ? l.style : 0]);
  line_width(2);
  link_line(l);
  if (l.n_embresure >= 2) draw_count(l, hovered ? kGlHover : kGlWhite, false);
}

void TkvGLSchemeView::draw_description(const _TCANVAS_DESCRIPTION_& d) {
  colorref(d.fill_color);
  fill_rect(d.symbol_left, d.symbol_top, d.symbol_right, d.symbol_bottom);
  // font_color serves only as a switch: 0 gives dark text, any other value light text.
  if (d.font_color == 0) color(kGlWhite);
  draw_text(d.symbol_x, d.symbol_y, d.font_color != 0, false, 8, d.symbol);
  color(kGlWhite);
  draw_text(d.text_x, d.text_y, false, true, kSchemeLegendTextPoints, d.text);
}

void TkvGLSchemeView::draw_marks() {
  // Each paint works the focus out afresh; it stays at -1 unless a row with an object is selected.
  FChanged = false;
  FFocusX = FFocusY = -1;
  const int32_t i = *FPick.selected_index;
  if (i < 0) return;
  const TkvSchemeData& s = FScheme;
  // Any kind other than 0 is taken as a link here, and the index is checked against the links.
  if (*FPick.selected_kind != 0) {
    if (i >= link_count() || !link_ends(s.canvas_link[i])) return;
    const _TCANVAS_LINK_& l = s.canvas_link[i];
    color(kGlSelection);
    line_width(5);
    link_line(l);
    // The 1.5-wide line lies on the 5-wide selection line and leaves 1.75 of it on each side.
    if (FStyle.selected_link_inner) {
      colorref(kGlLinkColorRefs[l.style >= 0 && l.style < 3 ? l.style : 0]);
      line_width(1.5);
      link_line(l);
    }
    if (l.n_embresure >= 2) draw_count(l, kGlSelection, true);
    // The selection line was drawn over both boxes up to their centres, so they are painted again
    // on top.
    draw_object(l.object1);
    draw_object(l.object2);
    return;
  }
  const TkvSchemeTable& t = s.legends;
  if (i >= t.count || i >= static_cast<int32_t>(t.items.size())) return;
  const TkvSchemeTableRow& r = t.items[i];
  color(kGlSelection);
  fill_rect(r.cell_left, r.cell_top, r.cell_right, r.cell_bottom);
  color(kGlWhite);
  line_width(1);
  frame_rect(r.cell_left, r.cell_top, r.cell_right, r.cell_bottom);
  color(r.is_fire ? kGlSelectedFireRoom : kGlSelectedRoom);
  fill_rect(r.number_left, r.number_top, r.number_right, r.number_bottom);
  draw_text(r.number_x + FStyle.selected_number_dx, r.number_y, true, false, 8, r.number_text);
  color(kGlSelection);
  draw_text(r.name_x, r.name_y, true, false, 8, r.name_text);
  // A row without an object keeps its marked cell, but gets no connecting line and no focus.
  if (i >= static_cast<int32_t>(s.canvas_object.size())) return;
  const _TCANVAS_OBJECT_& o = s.canvas_object[i];
  line_width(1.5);
  // Starts at the middle of the row's lower edge: a cell from 10 to 110 gives x = 10 + 50 - 1 =
  // 59. The object's box is filled afterwards and hides the end of the line.
  draw_line(r.cell_left + (r.cell_right - r.cell_left) / 2 - 1, r.cell_bottom - 1, o.center_x, o.center_y);
  FFocusX = o.center_x;
  FFocusY = o.center_y;
  // Filled 3 units larger than the object on each side; the object painted over it leaves a rim.
  fill_rect(o.rect_left - 3, o.rect_top - 3, o.rect_right + 3, o.rect_bottom + 3);
  frame_rect(o.rect_left - 3, o.rect_top - 3, o.rect_right + 3, o.rect_bottom + 3);
  color(o.kind >= 2 ? kGlSelectedStreet : o.kind == 1 ? kGlSelectedFireRoom : kGlSelectedRoom);
  fill_rect(o.rect_left, o.rect_top, o.rect_right, o.rect_bottom);
  draw_text(o.caption_x, o.caption_y, true, false, 8, o.caption);
  line_width(1);
}

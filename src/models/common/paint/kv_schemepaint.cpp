/*
 * Paints the scheme's records with QPainter, first as a whole picture and then as highlights over
 * it. The full drawing goes from back to front, so boxes cover the ends of the link lines, and on
 * the way it stores the links' hit boxes and the legend colours in the scheme. The highlight call
 * finds the item under the pointer, puts the picture back and draws the hover when that item
 * changed, and then draws the selection. It uses the finished picture as its backdrop, so the full
 * drawing comes first.
 */
#include "models/common/paint/kv_schemepaint.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <new>

#include "models/common/paint/kv_schemefont.h"
#include "models/legacy/u_j_symbols.h"

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kHover(239, 216, 5);
const QColor kListHover(166, 202, 240);
const QColor kSelection(0, 0, 128);
const QColor kSelectedRoom(64, 96, 128);
const QColor kSelectedFireRoom(128, 1, 4);
const QColor kSelectedStreet(64, 128, 96);

// Rectangles exclude their right and bottom edges, as the canvas fills them.
void fill(QPainter& p, int32_t left, int32_t top, int32_t right, int32_t bottom, const QColor& color) {
  // An empty or inverted rectangle paints nothing; left 10 and right 14 paint columns 10 to 13.
  if (right > left && bottom > top) p.fillRect(left, top, right - left, bottom - top, color);
}

// The round cap carries a wide line about half its width past both end points. The pen stays set
// on the painter afterwards.
void line(QPainter& p, const QColor& color, int width, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.drawLine(x1, y1, x2, y2);
}

// A dotted frame that a second drawing takes away again.
void focus_rect(QPainter& p, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Without the save and restore, the XOR mode would spoil every fill that follows.
  p.save();
  // XOR with white inverts what lies below: the selection colour (0, 0, 128) turns into (255, 255,
  // 127).
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  QPen pen(kWhite, 1, Qt::DotLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // A 1-pixel outline covers one pixel more than the size given, so the 1 taken off keeps the
  // frame inside the excluded right and bottom edges.
  p.drawRect(left, top, right - left - 1, bottom - top - 1);
  p.restore();
}

// Indexed by a link's style, and read in the same order for the second legend column, so the order
// here binds both.
const uint32_t kLinkColors[3] = {cl_link_door, cl_link_window, cl_link_door_and_window};

// A style outside 0..2 takes the first colour instead of reading past the table.
QColor link_color(int32_t style) { return kv_scheme_color(kLinkColors[style >= 0 && style < 3 ? style : 0]); }

// Kinds other than 1 and 2 take the plain placement colour.
QColor object_color(int32_t kind) {
  return kv_scheme_color(kind == 1 ? cl_object_placement_fire : kind == 2 ? cl_object_street : cl_object_placement);
}

// Both ends must be valid indices before any code looks up the boxes; a link that fails is neither
// drawn nor highlighted.
bool link_ends(const TkvSchemeData& s, const _TCANVAS_LINK_& l) {
  const int32_t n = static_cast<int32_t>(s.canvas_object.size());
  return l.object1 >= 0 && l.object1 < n && l.object2 >= 0 && l.object2 < n;
}

}  // namespace

// A COLORREF keeps red in its low byte, the reverse of QRgb: 0x000000FF is pure red.
QColor kv_scheme_color(uint32_t c) { return QColor(colorref_red(c), colorref_green(c), colorref_blue(c)); }

void kv_scheme_draw_object(QPainter& p, const TkvSchemeData& s, int32_t index, TkvSchemeFont& font) {
  if (index < 0 || index >= static_cast<int32_t>(s.canvas_object.size())) return;
  const _TCANVAS_OBJECT_& o = s.canvas_object[index];
  const QColor back = object_color(o.kind);
  fill(p, o.rect_left, o.rect_top, o.rect_right, o.rect_bottom, back);
  // The text cell gets the box's own colour, so it does not show as a patch.
  font.draw_text(p, o.caption_x, o.caption_y, o.caption, 8, false, kWhite, &back);
}

void kv_scheme_draw_description(QPainter& p, const _TCANVAS_DESCRIPTION_& d, TkvSchemeFont& font) {
  fill(p, d.symbol_left, d.symbol_top, d.symbol_right, d.symbol_bottom, kv_scheme_color(d.fill_color));
  const QColor back = kv_scheme_color(d.back_color);
  font.draw_text(p, d.symbol_x, d.symbol_y, d.symbol, 8, false, kv_scheme_color(d.font_color), &back);
  font.draw_text(p, d.text_x, d.text_y, d.text, 8, true, kBlack, &kWhite);
}

void kv_scheme_draw_canvas(TkvSchemeData& s, int32_t room_count, QImage& picture, TkvSchemeFont& font) {
  // C1, C2; a picture too large to make leaves the one there was
  QImage made(std::max(s.scheme_width, 1), std::max(s.scheme_height, 1), QImage::Format_RGB32);
  // The size was raised to at least 1 × 1, so a null image here means that it could not be made,
  // not that the scheme is empty.
  if (made.isNull()) throw std::bad_alloc();
  picture = std::move(made);
  picture.fill(kWhite);
  // Noted before the return below, so the plain white picture of a scheme without rooms also
  // carries its revision.
  s.picture_revision = s.canvas_revision;
  if (room_count <= 0) return;
  QPainter p(&picture);
  // C3: title
  const TkvSchemeTable& t = s.legends;
  font.draw_text(p, t.title_x, t.title_y, t.title, 16, false, kBlack, &kWhite);
  // C4: room table
  for (const TkvSchemeTableRow& r : t.items) {
    const QColor back = kv_scheme_color(r.is_fire ? cl_object_placement_fire : cl_object_placement);
    fill(p, r.number_left, r.number_top, r.number_right, r.number_bottom, back);
    font.draw_text(p, r.number_x, r.number_y, r.number_text, 8, false, kWhite, &back);
    font.draw_text(p, r.name_x, r.name_y, r.name_text, 8, false, kBlack, &kWhite);
  }
  // C5: separator
  line(p, kBlack, 1, 10, t.table_bottom + 20, picture.width() - 10, t.table_bottom + 20);
  // C6: levels
  for (const _TCANVAS_LEVEL_& c : s.canvas_level) {
    font.draw_text(p, c.caption_x, c.caption_y, c.caption, 8, false, kBlack, &kWhite);
    line(p, kBlack, 3, c.line_x1, c.line_y1, c.line_x2, c.line_y2);
  }
  // C7: links, and their hover boxes
  for (_TCANVAS_LINK_& l : s.canvas_link) {
    // Skipped links keep the hit box they had, as the call at the end of the loop is not reached.
    if (!link_ends(s, l)) continue;
    const _TCANVAS_OBJECT_& a = s.canvas_object[l.object1];
    const _TCANVAS_OBJECT_& b = s.canvas_object[l.object2];
    // Runs from centre to centre; the boxes drawn after the links hide the parts inside them.
    line(p, link_color(l.style), 2, a.center_x, a.center_y, b.center_x, b.center_y);
    if (l.n_embresure > 1)
      font.draw_text(p, l.count_x, l.count_y, QString::number(l.n_embresure), 8, false, kBlack, &kWhite);
    // Writes into the link, which is why the loop takes it by non-const reference.
    kv_scheme_link_hit_box(l, s.canvas_object);
  }
  // C8: boxes over the lines
  for (int32_t i = 0; i < static_cast<int32_t>(s.canvas_object.size()); ++i) kv_scheme_draw_object(p, s, i, font);
  // C9: legend caption
  font.draw_text(p, s.label.caption_x, s.label.caption_y, s.label.caption, 10, true, kBlack, &kWhite);
  // C10: legend entries in the colours of their kinds
  kv_scheme_color_descriptions(s);
  // The entries carry their own colours, so they have to be coloured before this loop.
  for (const _TCANVAS_DESCRIPTION_& d : s.description1) kv_scheme_draw_description(p, d, font);
  for (const _TCANVAS_DESCRIPTION_& d : s.description2) kv_scheme_draw_description(p, d, font);
}

void kv_scheme_color_descriptions(TkvSchemeData& s) {
  // In the order of the first column's entries; both columns must hold at least three.
  const uint32_t boxes[3] = {cl_object_placement, cl_object_placement_fire, cl_object_street};
  for (int i = 0; i < 3; ++i) {
    _TCANVAS_DESCRIPTION_& d = s.description1[i];
    // One colour for both, so the symbol's cell merges with its box. The link entries below
    // differ: a coloured bar, and the symbol on white.
    d.fill_color = d.back_color = boxes[i];
    d.font_color = 0x00FFFFFF;
  }
  for (int i = 0; i < 3; ++i) {
    _TCANVAS_DESCRIPTION_& d = s.description2[i];
    d.fill_color = kLinkColors[i];
    d.font_color = 0;
    d.back_color = 0x00FFFFFF;
  }
}

// The hover fields hold what is under the pointer now, the drawn_hover fields what the painter
// already shows. Comparing the two saves repainting while the pointer moves within one item.
void kv_scheme_highlight(QPainter& p, const TkvSchemeData& s, TkvSchemeHover& h, const QImage& picture, int32_t x,
                         int32_t y, TkvSchemeFont& font) {
  kv_scheme_hit_test(s, x, y, h.hover_kind, h.hover_index);
  const TkvSchemeTable& t = s.legends;
  const int32_t n_row = static_cast<int32_t>(t.items.size());
  const int32_t n_link = static_cast<int32_t>(s.canvas_link.size());
  if (h.hover_kind != h.drawn_hover_kind || h.hover_index != h.drawn_hover_index) {
    // Wipes the former hover, and the selection with it; the selection is drawn again further
    // down.
    p.drawImage(0, 0, picture);
    const int32_t i = h.hover_index;
    // Row i and box i belong together and light up as a pair. Boxes may outnumber rows: with 5
    // rows and 7 boxes, index 6 lights a box alone.
    if (h.hover_kind == 0 && i >= 0) {
      if (i < n_row) {
        const TkvSchemeTableRow& r = t.items[i];
        fill(p, r.cell_left, r.cell_top, r.cell_right, r.cell_bottom, kListHover);
        const QColor box = r.is_fire ? kSelectedFireRoom : kSelectedRoom;
        fill(p, r.number_left, r.number_top, r.number_right, r.number_bottom, box);
        font.draw_text(p, r.number_x, r.number_y, r.number_text, 8, false, kWhite, &box);
        font.draw_text(p, r.name_x, r.name_y, r.name_text, 8, false, kBlack, &kListHover);
      }
      if (i < static_cast<int32_t>(s.canvas_object.size())) {
        const _TCANVAS_OBJECT_& o = s.canvas_object[i];
        // The box drawn over this leaves a 2-pixel rim: a box from 10 to 50 gets a ground from 8
        // to 52.
        fill(p, o.rect_left - 2, o.rect_top - 2, o.rect_right + 2, o.rect_bottom + 2, kHover);
        kv_scheme_draw_object(p, s, i, font);
      }
    } else if (h.hover_kind == 1 && i >= 0 && i < n_link && link_ends(s, s.canvas_link[i])) {
      const _TCANVAS_LINK_& l = s.canvas_link[i];
      const _TCANVAS_OBJECT_& a = s.canvas_object[l.object1];
      const _TCANVAS_OBJECT_& b = s.canvas_object[l.object2];
      // The 2-pixel line on top of this 6-pixel one leaves 2 pixels of highlight on each side.
      line(p, kHover, 6, a.center_x, a.center_y, b.center_x, b.center_y);
      line(p, link_color(l.style), 2, a.center_x, a.center_y, b.center_x, b.center_y);
      if (l.n_embresure > 1)
        font.draw_text(p, l.count_x, l.count_y, QString::number(l.n_embresure), 8, false, kBlack, &kHover);
      // The wide line ran over both boxes up to their centres, so they are drawn again on top.
      kv_scheme_draw_object(p, s, l.object1, font);
      kv_scheme_draw_object(p, s, l.object2, font);
    }
    // Noted even when nothing was lit, so moving onto empty ground restores the picture once and
    // not on every call.
    h.drawn_hover_kind = h.hover_kind;
    h.drawn_hover_index = h.hover_index;
  }
  // the selection, on every call
  const int32_t i = h.selected_index;
  if (i < 0) return;
  // Kind 0 is a table row with its box; every other kind is taken as a link.
  if (h.selected_kind == 0) {
    // The index must lie within both the stated count and the rows held; a box without a row gets
    // no selection.
    if (i >= t.count || i >= n_row) return;
    const TkvSchemeTableRow& r = t.items[i];
    fill(p, r.cell_left, r.cell_top, r.cell_right, r.cell_bottom, kSelection);
    // The fill just before resets the ground, so the XOR frame comes out the same on each call
    // instead of switching on and off.
    focus_rect(p, r.cell_left, r.cell_top, r.cell_right, r.cell_bottom);
    const QColor box = r.is_fire ? kSelectedFireRoom : kSelectedRoom;
    fill(p, r.number_left, r.number_top, r.number_right, r.number_bottom, box);
    font.draw_text(p, r.number_x, r.number_y, r.number_text, 8, false, kWhite, &box);
    font.draw_text(p, r.name_x, r.name_y, r.name_text, 8, false, kWhite, &kSelection);
    if (i >= static_cast<int32_t>(s.canvas_object.size())) return;
    const _TCANVAS_OBJECT_& o = s.canvas_object[i];
    // Joins the middle of the row's bottom edge to the box: a cell from 10 to 110 starts it at x =
    // 10 + 50 − 1 = 59. The box is filled later and hides the line's end.
    line(p, kSelection, 2, r.cell_left + (r.cell_right - r.cell_left) / 2 - 1, r.cell_bottom - 1, o.center_x,
         o.center_y);
    // The 3-pixel rim holds the 1-pixel dotted frame at its outer edge and 2 pixels of plain
    // colour inside.
    fill(p, o.rect_left - 3, o.rect_top - 3, o.rect_right + 3, o.rect_bottom + 3, kSelection);
    focus_rect(p, o.rect_left - 3, o.rect_top - 3, o.rect_right + 3, o.rect_bottom + 3);
    const QColor ob = o.kind >= 2 ? kSelectedStreet : o.kind == 1 ? kSelectedFireRoom : kSelectedRoom;
    fill(p, o.rect_left, o.rect_top, o.rect_right, o.rect_bottom, ob);
    font.draw_text(p, o.caption_x, o.caption_y, o.caption, 8, false, kWhite, &ob);
  } else if (i < n_link && link_ends(s, s.canvas_link[i])) {
    const _TCANVAS_LINK_& l = s.canvas_link[i];
    const _TCANVAS_OBJECT_& a = s.canvas_object[l.object1];
    const _TCANVAS_OBJECT_& b = s.canvas_object[l.object2];
    line(p, kSelection, 6, a.center_x, a.center_y, b.center_x, b.center_y);
    line(p, link_color(l.style), 2, a.center_x, a.center_y, b.center_x, b.center_y);
    if (l.n_embresure > 1)
      font.draw_text(p, l.count_x, l.count_y, QString::number(l.n_embresure), 8, false, kWhite, &kSelection);
    // The end boxes keep the colours of their kinds; for a link, the line and its count alone show
    // the selection.
    kv_scheme_draw_object(p, s, l.object1, font);
    kv_scheme_draw_object(p, s, l.object2, font);
  }
}

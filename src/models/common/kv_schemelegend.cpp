// The scheme in pixels: conversions truncate toward zero, halvings are integer divisions.

#include <algorithm>
#include <cmath>

#include "models/common/kv_scheme.h"
#include "models/legacy/u_j_functions.h"

namespace {

int32_t trunc_px(double v) { return static_cast<int32_t>(v); }

// A level's line is drawn 3 pixels wide (one each side of its y); its caption ends this far
// above the pen.
constexpr int32_t kLevelLineHalf = 1;
constexpr int32_t kLevelCaptionGap = 2;

// W / extent, where an extent of 0 or less counts as 1.0.
double level_scale(double width, const TkvSchemeLevel& lv) {
  // Both extents are fitted into the same width and the smaller ratio wins: width 400 with extents
  // 200 and 100 gives min(2.0, 4.0) = 2.0. A level whose boxes share one y has no height, so the
  // 1.0 of that axis caps the result.
  const double sx = lv.max_x > 0 ? width / lv.max_x : 1.0;
  const double sy = lv.max_y > 0 ? width / lv.max_y : 1.0;
  return std::min(sx, sy);
}

void set_entry(_TCANVAS_DESCRIPTION_& d, const char16_t* symbol, const char16_t* text) {
  d.symbol = QString::fromUtf16(symbol);
  d.text = QString::fromUtf16(text);
}

void place_entry(_TCANVAS_DESCRIPTION_& d, int32_t x, int32_t y, int32_t h, int32_t w, bool line, TkvSchemeMeasure& m) {
  const int32_t tw = m.text_width(d.symbol, 8, false), th = m.text_height(d.symbol, 8, false);
  d.symbol_left = x;
  d.symbol_right = x + w;
  if (line) {
    // With h = 17 the bar runs from y + 7 to y + 9. The symbol is still centred on the full h, so
    // it sits across the bar.
    d.symbol_top = y + h / 2 - 1;
    d.symbol_bottom = d.symbol_top + 2;
    d.symbol_x = x + (w - tw) / 2;
  } else {
    d.symbol_top = y;
    d.symbol_bottom = y + h;
    d.symbol_x = x + (w - tw) / 2 + 1;
  }
  d.symbol_y = y + (h - th) / 2;
  d.text_x = x + w;
  d.text_y = y;
  d.text_right = d.text_x + m.text_width(d.text, kSchemeLegendTextPoints, true);
  d.text_bottom = d.text_y + m.text_height(d.text, kSchemeLegendTextPoints, true);
}

// Both columns of the legend: the box entries from (20, top), the line entries beside them.
void place_legend(TkvSchemeData& s, int32_t top, int32_t h, int32_t w, int32_t lw, TkvSchemeMeasure& m) {
  int32_t y = top;
  for (_TCANVAS_DESCRIPTION_& d : s.description1) {
    kv_scheme_place_description(d, 20, y, h, w, m);
    y = d.symbol_bottom + 2;
  }
  // The second column starts 20 pixels right of the widest box text, and its rows reuse the tops
  // of the box entries, so the first column has to be placed before it.
  int32_t x2 = 0;
  for (const _TCANVAS_DESCRIPTION_& d : s.description1) x2 = std::max(x2, d.text_right);
  x2 += 20;
  for (int i = 0; i < 3; ++i)
    kv_scheme_place_line_description(s.description2[i], x2, s.description1[i].symbol_top, h, lw, m);
}

}  // namespace

void kv_scheme_place_description(_TCANVAS_DESCRIPTION_& d, int32_t x, int32_t y, int32_t h, int32_t w,
                                 TkvSchemeMeasure& measure) {
  place_entry(d, x, y, h, w, false, measure);
}

void kv_scheme_place_line_description(_TCANVAS_DESCRIPTION_& d, int32_t x, int32_t y, int32_t h, int32_t w,
                                      TkvSchemeMeasure& measure) {
  place_entry(d, x, y, h, w, true, measure);
}

void kv_scheme_link_hit_box(_TCANVAS_LINK_& l, const std::vector<_TCANVAS_OBJECT_>& objects) {
  const int32_t n = static_cast<int32_t>(objects.size());
  // A link with an object index outside the list keeps its hit fields as they were.
  if (l.object1 < 0 || l.object1 >= n || l.object2 < 0 || l.object2 >= n) return;
  const _TCANVAS_OBJECT_& a = objects[l.object1];
  const _TCANVAS_OBJECT_& b = objects[l.object2];
  l.hit_left = std::min(a.center_x, b.center_x);
  l.hit_right = std::max(a.center_x, b.center_x);
  l.hit_top = std::min(a.center_y, b.center_y);
  l.hit_bottom = std::max(a.center_y, b.center_y);
  l.hit_slanted = 1;
  // Equal x would leave a box without width and a zero divisor for the slope. The box becomes 5
  // pixels wide, counting both edges, and the cleared flag makes the hit test accept the whole box
  // without looking at slope or offset.
  if (l.hit_left == l.hit_right) {
    l.hit_left -= 2;
    l.hit_right += 2;
    l.hit_slanted = 0;
  }
  if (l.hit_top == l.hit_bottom) {
    l.hit_top -= 2;
    l.hit_bottom += 2;
    l.hit_slanted = 0;
  }
  if (l.hit_slanted) {
    l.hit_left -= 1;
    l.hit_right += 1;
    l.hit_top -= 1;
    l.hit_bottom += 1;
    // Centres (10, 20) and (30, 60) give slope 2 and offset 20 - 10 * 2 = 0, inside a box of 9 to
    // 31 by 19 to 61.
    l.hit_slope = static_cast<double>(a.center_y - b.center_y) / static_cast<double>(a.center_x - b.center_x);
    l.hit_offset = a.center_y - a.center_x * l.hit_slope;
  }
}

// Each step builds on the one before: scales settle the width, the width settles the table's
// columns, the table's bottom starts the levels, and the last level's line starts the legend. The
// layout must still be filled on entry, because positions, links and levels are read from it and
// then freed.
void kv_scheme_legend(TkvSchemeData& s, const std::vector<TkvSchemeLegendRoom>& rooms, TkvSchemeMeasure& m) {
  s.canvas_revision = kv_scheme_next_revision();
  const int32_t n_room = static_cast<int32_t>(rooms.size());
  int32_t width = 400;

  // A1: extent, nearest pair and scale per level
  for (TkvSchemeLevel& lv : s.level) {
    lv.max_x = lv.max_y = -1.0;
    // A level with a single box has no pair and keeps this huge distance, so it never asks for a
    // wider picture.
    lv.min_distance = 1e300;
    for (size_t i = 0; i < lv.box.size(); ++i) {
      const float* p = s.box[lv.box[i]].state;
      lv.max_x = std::max(lv.max_x, static_cast<double>(p[0]));
      lv.max_y = std::max(lv.max_y, static_cast<double>(p[1]));
      for (size_t j = i + 1; j < lv.box.size(); ++j) {
        const float* q = s.box[lv.box[j]].state;
        const double dx = static_cast<double>(p[0]) - q[0], dy = static_cast<double>(p[1]) - q[1];
        lv.min_distance = std::min(lv.min_distance, std::sqrt(dx * dx + dy * dy));
      }
    }
    lv.scale = level_scale(width, lv);
  }
  // A2: widen until the nearest pair is 50 pixels apart, or the scale stops growing (boxes
  // on one horizontal line reach a scale of 1.0 at most)
  for (TkvSchemeLevel& lv : s.level) {
    // With extents 100 and 50 and a nearest pair 10 units apart, the scale is 4.0 at width 400 (40
    // pixels), 4.5 at 450 (45) and 5.0 at 500 (50), where it stops. The width is shared and only
    // grows, while a level that already has its 50 pixels keeps the scale it had.
    while (lv.min_distance * lv.scale < 50) {
      const double wider = level_scale(width + 50, lv);
      if (!(wider > lv.scale)) break;
      width += 50;
      lv.scale = wider;
    }
  }
  // Boxes start at x = 40, so this leaves 40 pixels on either side of the scaled extent.
  width += 80;

  // A4, A5: cell metrics and the legend's width
  const int32_t wn = m.text_width(QString::number(n_room + 1), 8, false) + 10;
  // The sample has dots above and a tail below the line, so the row height covers both.
  const int32_t hr = m.text_height(QStringLiteral("Ёу"), 8, false) + 5;
  set_entry(s.description1[0], u"N", u" - помещение");
  set_entry(s.description1[1], u"N", u" - помещение, в котором начинается пожар");
  set_entry(s.description1[2], u"У", u" - улица");
  set_entry(s.description2[0], u"2", u" - проём (дверь, люк), 2 - количество проёмов.");
  set_entry(s.description2[1], u"2", u" - проём (окно), 2 - количество проёмов.");
  set_entry(s.description2[2], u"2", u" - проём (дверь, люк) и проём (окно), 2 - количество проёмов.");
  // A trial placement: only the right edges of the texts are used, to find the width the legend
  // needs. The final call near the end overwrites these positions.
  place_legend(s, 2, hr, wn, wn, m);
  int32_t line_right = 0;
  for (const _TCANVAS_DESCRIPTION_& d : s.description2) line_right = std::max(line_right, d.text_right);
  if (line_right + 20 > width) width = line_right + 20;

  // A6: title
  TkvSchemeTable& t = s.legends;
  t.title = QStringLiteral("Схема размещения помещений и проёмов");
  t.title_x = (width - m.text_width(t.title, 16, false)) / 2;
  t.title_y = 10;
  t.table_top = m.text_height(t.title, 16, false) + 10 + 26;
  t.table_left = 10;

  // A7: room table, filled column by column
  t.count = n_room;
  t.items.assign(static_cast<size_t>(n_room), {});
  int32_t name_width = 0;
  for (int32_t i = 0; i < n_room; ++i) {
    TkvSchemeTableRow& row = t.items[i];
    row.number_text = QString::number(i + 1);
    row.name_text = QStringLiteral(" - ") + rooms[i].name;
    row.is_fire = rooms[i].is_fire ? 1 : 0;
    name_width = std::max(name_width, m.text_width(row.name_text, 8, false) + 2);
  }
  const int32_t cw = std::max(wn + name_width + 10, 150);
  // Keeps at least one column in the width, so the division by nc below never meets a zero.
  if (width < cw) width = cw + 100;
  const int32_t nc = width / cw;
  // Rounds up: 10 rooms in 3 columns need 4 rows, and room index 5 then lands in column 1, row 1.
  // Without rooms nr is 0, but then the loop that divides by it does not run.
  const int32_t nr = n_room / nc + (n_room % nc ? 1 : 0);
  for (int32_t i = 0; i < n_room; ++i) {
    TkvSchemeTableRow& row = t.items[i];
    const int32_t c = i / nr, r = i % nr;
    row.cell_left = t.table_left + cw * c;
    row.cell_top = t.table_top + hr * r;
    row.cell_right = row.cell_left + cw;
    row.cell_bottom = row.cell_top + hr;
    row.number_left = row.cell_left + 1;
    row.number_top = row.cell_top + 1;
    row.number_right = row.number_left + wn;
    row.number_bottom = row.number_top + hr - 2;
    row.number_x = row.number_left + (wn - m.text_width(row.number_text, 8, false)) / 2;
    row.number_y = row.number_top + 1;
    row.name_x = row.number_right + 2;
    row.name_y = row.number_top + 1;
  }
  t.table_right = t.table_left + nc * cw - 1;
  t.table_bottom = t.table_top + nr * hr - 1;

  // A8: levels
  int32_t y0 = t.table_bottom + 2 * hr;
  s.canvas_level.assign(s.level.size(), {});
  s.n_canvas_level = s.n_level;
  for (size_t k = 0; k < s.level.size(); ++k) {
    const TkvSchemeLevel& lv = s.level[k];
    _TCANVAS_LEVEL_& c = s.canvas_level[k];
    c.area_top = y0;
    c.area_left = 40;
    // The added hr - 2 is the height of a box, so the area ends at the bottom of the lowest one.
    c.area_bottom = trunc_px(lv.max_y * lv.scale + y0 + hr - 2);
    c.area_right = trunc_px(40 + lv.max_x * lv.scale);
    c.caption = QStringLiteral("Уровень, м:") + float_to_str(lv.floor_level);
    const int32_t th = m.text_height(c.caption, 8, false);
    c.caption_x = 10;
    c.line_x1 = 10;
    c.line_x2 = width - 10;
    // With a text height of 13 the line lies 26 pixels under the area and the caption starts 10
    // pixels under it, which keeps the caption clear of both.
    c.line_y1 = c.line_y2 = c.area_bottom + 2 * th;
    // a text height above the line its cell (and a comma's tail) reached the line's pen
    c.caption_y = c.line_y1 - kLevelLineHalf - kLevelCaptionGap - th;
    for (int32_t b : lv.box) {
      s.box[b].canvas_x = trunc_px(s.box[b].state[0] * lv.scale + 40);
      s.box[b].canvas_y = trunc_px(s.box[b].state[1] * lv.scale + c.area_top);
    }
    y0 = c.line_y1 + hr;
  }

  // A9: boxes
  s.canvas_object.assign(s.box.size(), {});
  s.n_canvas_object = s.n_box;
  int32_t number = 0;
  for (size_t i = 0; i < s.box.size(); ++i) {
    TkvSchemeBox& b = s.box[i];
    _TCANVAS_OBJECT_& o = s.canvas_object[i];
    // Objects keep the index of their box. As the rooms come first, object i, table row i and room
    // i are the same room, which the hit test and kv_scheme_mark_fire rely on.
    b.canvas_object_index = static_cast<int32_t>(i);
    if (b.kind == 1) {
      o.caption = QStringLiteral("У");
      o.kind = 2;
      o.room_index = -1;
    } else {
      o.caption = QString::number(++number);
      // A box whose room is outside the list is still drawn and numbered, but without a room index
      // or fire mark.
      const bool valid = b.placement >= 0 && b.placement < n_room;
      o.room_index = valid ? rooms[b.placement].index : -1;
      o.kind = valid && rooms[b.placement].is_fire ? 1 : 0;
    }
    o.rect_left = b.canvas_x;
    o.rect_top = b.canvas_y;
    o.rect_right = o.rect_left + wn - 2;
    o.rect_bottom = o.rect_top + hr - 2;
    o.center_x = o.rect_left + (wn - 2) / 2;
    o.center_y = o.rect_top + (hr - 2) / 2;
    o.caption_x = o.center_x - m.text_width(o.caption, 8, false) / 2;
    o.caption_y = o.rect_top + 1;
  }

  // A10: links, with their hover boxes so that a hit test needs no painting
  s.canvas_link.assign(s.link.size(), {});
  s.n_canvas_link = s.n_link;
  for (size_t j = 0; j < s.link.size(); ++j) {
    const TkvSchemeLink& l = s.link[j];
    _TCANVAS_LINK_& c = s.canvas_link[j];
    c.style = l.style;
    c.n_embresure = l.n_embresure;
    c.object1 = s.box[l.box1].canvas_object_index;
    c.object2 = s.box[l.box2].canvas_object_index;
    const _TCANVAS_OBJECT_& a = s.canvas_object[c.object1];
    const _TCANVAS_OBJECT_& b = s.canvas_object[c.object2];
    if (c.n_embresure > 1) {
      const QString text = QString::number(c.n_embresure);
      // Centres the number on the midpoint: for centres 100 and 200 and a text 6 wide, 100 - (-100
      // + 6) / 2 = 147, so the text spans 147 to 153. A single opening gets no number and its
      // position stays 0.
      c.count_x = a.center_x - ((a.center_x - b.center_x) + m.text_width(text, 8, false)) / 2;
      c.count_y = a.center_y - ((a.center_y - b.center_y) + m.text_height(text, 8, false)) / 2;
    }
    kv_scheme_link_hit_box(c, s.canvas_object);
  }

  // A11: legend caption under the last level (under the table without levels)
  s.label.caption = QStringLiteral("Условные обозначения");
  s.label.caption_x = 10;
  s.label.caption_y = y0;
  s.label.caption_right = s.label.caption_x + m.text_width(s.label.caption, 10, true);
  s.label.caption_bottom = s.label.caption_y + m.text_height(s.label.caption, 10, true);

  // A12: the legend's final place
  place_legend(s, s.label.caption_bottom + 2, hr - 2, wn - 2, trunc_px((wn - 2) * 1.5), m);

  // A13
  s.clear_layout();
  s.scheme_width = width;
  s.scheme_height = s.description1[2].text_bottom + 40;
}

// The order decides overlaps: table first, then rooms, then links. A link runs between box
// centres, so a point on its end inside a room's box gives the room. Among links the first in the
// list wins.
void kv_scheme_hit_test(const TkvSchemeData& s, int32_t x, int32_t y, int32_t& kind, int32_t& index) {
  kind = index = -1;
  const TkvSchemeTable& t = s.legends;
  if (t.table_left < x && x < t.table_right && t.table_top < y && y < t.table_bottom) {
    for (int32_t i = 0; i < static_cast<int32_t>(t.items.size()); ++i) {
      const TkvSchemeTableRow& r = t.items[i];
      // Edges do not count, so a point exactly on the border between two cells hits neither.
      if (r.cell_left < x && x < r.cell_right && r.cell_top < y && y < r.cell_bottom) {
        kind = 0;
        index = i;
        return;
      }
    }
    // A point inside the table but in no room's cell ends the search here with -1, and nothing
    // below is tried.
    return;
  }
  for (int32_t i = 0; i < static_cast<int32_t>(s.canvas_object.size()); ++i) {
    const _TCANVAS_OBJECT_& o = s.canvas_object[i];
    if (o.kind < 2 && o.rect_left < x && x < o.rect_right && o.rect_top < y && y < o.rect_bottom) {
      kind = 0;
      index = i;
      return;
    }
  }
  for (int32_t j = 0; j < static_cast<int32_t>(s.canvas_link.size()); ++j) {
    const _TCANVAS_LINK_& l = s.canvas_link[j];
    if (x < l.hit_left || x > l.hit_right || y < l.hit_top || y > l.hit_bottom) continue;
    bool hit = l.hit_slanted == 0;
    if (!hit) {
      const int32_t ly = static_cast<int32_t>(x * l.hit_slope + l.hit_offset);
      hit = y - 2 < ly && ly < y + 2;
    }
    // On a steep line one pixel in x moves y by several, so the test along y alone would leave
    // gaps. With slope 2 and offset 0 the point (20, 42) misses at first, as ly is 40, but lx = 21
    // lies within 2 pixels of 20.
    if (!hit && l.hit_slope != 0) {
      const int32_t lx = static_cast<int32_t>((y - l.hit_offset) / l.hit_slope);
      hit = x - 2 < lx && lx < x + 2;
    }
    if (hit) {
      kind = 1;
      index = j;
      return;
    }
  }
}

void kv_scheme_mark_fire(TkvSchemeData& scheme, int32_t room) {
  // Taken even when the mark ends up on the same room, so a picture painted earlier counts as
  // stale after any call.
  scheme.canvas_revision = kv_scheme_next_revision();
  auto& objects = scheme.canvas_object;
  auto& rows = scheme.legends.items;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Kind 2, the street, is passed over and keeps its kind. The search ends at the first marked
    // room, as there is one mark at a time.
    if (objects[i].kind != 1) continue;
    objects[i].kind = 0;
    if (i < rows.size()) rows[i].is_fire = 0;
    break;
  }
  if (room < 0) return;
  // Each list is checked by itself, so a room index past the end of one leaves that list
  // unchanged.
  if (static_cast<size_t>(room) < objects.size()) objects[room].kind = 1;
  if (static_cast<size_t>(room) < rows.size()) rows[room].is_fire = 1;
}

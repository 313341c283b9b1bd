/*
 * Draws a laid-out segment tree, with title, links and legend, on any TkvSchemeCanvas, and turns
 * it into EMF bytes, a QImage or a saved EMF. The path has two steps: kv_net_scheme_canvas_layout
 * measures with the font, lets kv_net_scheme_layout store a rectangle in each segment it places
 * and copies the sheet's measures into the model; kv_net_scheme_draw then only reads those
 * rectangles. So the layout must come first, on the same unchanged tree and with the font the
 * canvas uses. The EMF and image functions run both steps themselves, and so overwrite the stored
 * rectangles and measures.
 */
#include "models/network/paint/kv_netschemepaint.h"

#include <QPainter>

#include <algorithm>
#include <iterator>
#include <vector>

#include "models/common/paint/kv_emf.h"
#include "models/common/paint/kv_schemecanvas.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace {

// QRgb is 0xAARRGGBB; the leading ff keeps each colour opaque.
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kOrange = 0xffff8000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kYellow = 0xffffff00;

}  // namespace

// An opening below a parent, an ordinary segment and any unlisted value fall to white.
// kv_net_role_end_lag gives only the base yellow here; kv_net_scheme_draw_box adds its red half.
QRgb kv_net_scheme_role_color(int32_t role) {
  switch (role) {
    case kv_net_role_start:
      return kGreen;
    case kv_net_role_end:
    case kv_net_role_opening_root:
      return kRed;
    case kv_net_role_ordinary_lag:
    case kv_net_role_end_lag:
      return kYellow;
    default:
      return kWhite;
  }
}

// Paints from back to front: fill, outline, crowd frame, figure, number. A later step covers an
// earlier one, so the order matters.
void kv_net_scheme_draw_box(TkvSchemeCanvas& canvas, int32_t role, bool crowd, const QString& text, bool people,
                            const TkvNetRect& box) {
  const int32_t l = box.left, t = box.top, r = box.right, b = box.bottom;
  const QRgb fill = kv_net_scheme_role_color(role);
  canvas.fill_rect(l, t, r, b, fill);
  // The red half goes on before the outline, which would otherwise be painted over. The split
  // rounds down: a box from 0 to 41 turns red from x = 20.
  if (role == kv_net_role_end_lag) canvas.fill_rect(l + (r - l) / 2, t, r, b, kRed);
  canvas.rectangle(l, t, r, b, kBlack, nullptr);
  // an opening's outline is 2 pixels wide, inside the box
  if (role == kv_net_role_opening || role == kv_net_role_opening_root)
    canvas.rectangle(l + 1, t + 1, r - 1, b - 1, kBlack, nullptr);
  // Two nested frames 1 and 2 pixels outside the box, so the black outline stays visible. They
  // take 4 of the 10 pixels between two rows when both neighbours have them.
  if (crowd) {
    canvas.rectangle(l - 2, t - 2, r + 2, b + 2, kOrange, nullptr);
    canvas.rectangle(l - 1, t - 1, r + 1, b + 1, kOrange, nullptr);
  }
  // The figure hangs from the bottom left corner: its head reaches up to b - 14, which is t + 2 in
  // a box 16 high, and its right end is l + 11. The head is drawn after the body because its white
  // fill hides the body line's upper end.
  if (people) {
    const int32_t x0 = l + 2;
    const QPoint legs[] = {{x0, b - 7}, {x0 + 2, b - 5}, {x0 + 4, b - 7}, {x0 + 8, b - 2}};
    canvas.polyline(legs, 4, kBlack);
    const QPoint body[] = {{x0 + 4, b - 7}, {x0 + 7, b - 13}};
    canvas.polyline(body, 2, kBlack);
    canvas.ellipse(x0 + 5, b - 10, x0 + 9, b - 14, kBlack, &kWhite);
    const QPoint arms[] = {{x0 + 2, b - 11}, {x0 + 9, b - 7}};
    canvas.polyline(arms, 2, kBlack);
  }
  // Legend samples pass an empty text and end here.
  if (text.isEmpty()) return;
  const int32_t w = canvas.text_width(text, kv_net_scheme_label_points);
  const int32_t h = canvas.text_height(text, kv_net_scheme_label_points);
  // The shift by 4 clears the figure. With digits 5 wide and a longest number of 3, the box is 5 ×
  // 3 + 16 = 31 wide; a text measuring 15 starts at l + 8, or at l + 12 with the figure, just past
  // its l + 11.
  canvas.text(l + (r - l - w) / 2 + (people ? 4 : 0), t + (b - t - h) / 2, text, kv_net_scheme_label_points, kBlack);
}

// Takes the parent first, the reverse of kv_net_scheme_link_path; both are TkvNetRect, so swapped
// arguments still compile.
void kv_net_scheme_draw_link(TkvSchemeCanvas& canvas, const TkvNetRect& parent, const TkvNetRect& child) {
  const int32_t cy = child.top + (child.bottom - child.top) / 2;
  if (child.top == parent.top) {
    const QPoint line[] = {{child.right, cy}, {parent.left, cy}};
    canvas.polyline(line, 2, kBlack);
    const QPoint head[] = {{parent.left - 7, cy - 3}, {parent.left, cy}, {parent.left - 8, cy + 4}};
    canvas.polyline(head, 3, kBlack);
    return;
  }
  // For a parent from 40 to 56 and a child one row below, at 66, cy is 74: the bend ends at 64 and
  // the rise covers the last 8 pixels to 56. The arrowhead, at most 7 long, just fits on that
  // rise.
  const int32_t px = parent.left + (parent.right - parent.left) / 2;
  const QPoint run[] = {{child.right, cy}, {px - 10, cy}};
  canvas.polyline(run, 2, kBlack);
  const QPoint bend[4] = {{px - 10, cy}, {px - 5, cy}, {px, cy}, {px, cy - 10}};
  canvas.bezier(bend, kBlack);
  const QPoint rise[] = {{px, cy - 10}, {px, parent.bottom}};
  canvas.polyline(rise, 2, kBlack);
  const QPoint head[] = {{px - 3, parent.bottom + 6}, {px, parent.bottom}, {px + 4, parent.bottom + 7}};
  canvas.polyline(head, 3, kBlack);
}

// Entry i belongs to items[i] of the legend layout, and the loops below count to 7 literally, so a
// new entry needs all of them changed. The first two numbers are grid column and row.
const TkvNetLegendSample kv_net_legend_samples[7] = {
    {0, 0, kv_net_role_start, false, false, u"Начальный участок"},
    {1, 0, kv_net_role_end, false, false, u"Конечный участок"},
    {2, 0, kv_net_role_ordinary_lag, false, false, u"Участок с задержкой"},
    {0, 1, kv_net_role_end_lag, false, false, u"Конечный участок с задержкой"},
    {1, 1, kv_net_role_opening, false, false, u"Проём"},
    {2, 1, kv_net_role_ordinary, true, false, u"Участок с людьми"},
    {0, 2, kv_net_role_ordinary, false, true, u"Участок со скоплением 6 минут и более"},
};

// Measures without drawing, so it serves twice: at (0, 0) to learn how much room the sheet must
// keep, then at the final corner to draw.
TkvNetLegendLayout kv_net_legend_layout(TkvSchemeMeasure& measure, int32_t x, int32_t y) {
  TkvNetLegendLayout out;
  const QString title = QStringLiteral("Условные обозначения");
  out.title = {x, y, x + measure.text_width(title, kv_net_scheme_title_points, false),
               y + measure.text_height(title, kv_net_scheme_title_points, false)};
  // The second term wins only for a tall title: with y = 0 and an em of 12, a title 15 high gives
  // max(22, 17) = 22, one 25 high gives 27.
  const int32_t first = std::max(y + 10 + TkvSchemeFont::em_pixels(kv_net_scheme_title_points), out.title.bottom + 2);
  int32_t width[7], height[7], tallest = kv_net_scheme_box_height;
  for (int i = 0; i < 7; ++i) {
    const QString text = QString::fromUtf16(kv_net_legend_samples[i].text);
    width[i] = measure.text_width(text, kv_net_scheme_legend_points, false);
    height[i] = measure.text_height(text, kv_net_scheme_legend_points, false);
    tallest = std::max(tallest, height[i]);
  }
  // Captions taller than a box push the rows apart: a tallest caption of 20 needs a pitch of at
  // least 30.
  const int32_t pitch = std::max(kv_net_legend_row_pitch, tallest + 10);
  std::vector<TkvLegendGridCaption> captions;
  for (int i = 0; i < 7; ++i) captions.push_back({kv_net_legend_samples[i].column, kv_net_legend_samples[i].row, width[i]});
  const std::vector<int32_t> column = kv_legend_grid_columns(
      x, std::vector<int32_t>(std::begin(kv_net_legend_columns), std::end(kv_net_legend_columns)), captions);
  // Starts from the title, which may reach further right than every item.
  out.right = out.title.right;
  out.bottom = out.title.bottom;
  for (int i = 0; i < 7; ++i) {
    const TkvNetLegendSample& s = kv_net_legend_samples[i];
    TkvNetLegendItem& item = out.items[i];
    const int32_t top = first + pitch * s.row;
    const int32_t left = column[s.column];
    item.sample = {left, top, left + kv_legend_grid_sample_width, top + kv_net_scheme_box_height};
    const int32_t text = item.sample.right + kv_legend_grid_caption_gap;
    item.caption = {text, top, text + width[i], top + height[i]};
    out.right = std::max({out.right, item.sample.right, item.caption.right});
    out.bottom = std::max({out.bottom, item.sample.bottom, item.caption.bottom});
  }
  return out;
}

// Samples go through the same kv_net_scheme_draw_box as the segments, so a change of box style
// shows in the legend too.
void kv_net_scheme_draw_legend(TkvSchemeCanvas& canvas, const TkvNetLegendLayout& legend) {
  canvas.text(legend.title.left, legend.title.top, QStringLiteral("Условные обозначения"), kv_net_scheme_title_points,
              kBlack);
  for (int i = 0; i < 7; ++i) {
    const TkvNetLegendSample& s = kv_net_legend_samples[i];
    const TkvNetLegendItem& item = legend.items[i];
    kv_net_scheme_draw_box(canvas, s.role, s.crowd, QString(), s.people, item.sample);
    canvas.text(item.caption.left, item.caption.top, QString::fromUtf16(s.text), kv_net_scheme_legend_points, kBlack);
  }
}

int32_t kv_net_scheme_canvas_box_width(TkvSchemeFont& font, int32_t longest) {
  return kv_net_scheme_box_width(font.text_width(QStringLiteral("8"), kv_net_scheme_label_points, false), longest);
}

// An empty list returns the default 1 × 1 layout and leaves calc untouched, its modified flag
// included. Otherwise the flag is cleared even when no end segment exists.
template <class C>
TkvNetSchemeLayout kv_net_scheme_canvas_layout(C& calc, TkvSchemeFont& font) {
  if (calc.count() == 0) return {};
  calc.modified = false;
  TkvNetSchemeLayout layout =
      kv_net_scheme_layout(calc, kv_net_scheme_canvas_box_width(font, kv_net_longest_number(calc)),
                           kv_net_legend_layout(font, 0, 0).extent(0, 0));
  const TkvNetSchemeExtents& e = layout.extents;
  // Without an end segment only the depth, 0, is stored; the other four fields keep their earlier
  // values.
  calc.scheme_depth = e.depth;
  if (e.depth < 1) return layout;
  calc.scheme_width = e.width;
  calc.scheme_height = e.height;
  calc.scheme_root_right = e.root_right;
  calc.scheme_last_row = e.last_row;
  return layout;
}

// Each node's segment index is used without a null check, so the layout must come from this very
// list.
template <class C>
void kv_net_scheme_draw(TkvSchemeCanvas& canvas, const C& calc, const TkvNetSchemeLayout& layout) {
  const TkvNetSchemeExtents& e = layout.extents;
  if (e.depth < 1) return;
  const QString title = QStringLiteral("Расчётная схема эвакуации ") + calc.name;
  // Centres the title but never starts it left of 5: on a sheet 620 wide a title of 400 starts at
  // 110, one of 640 would start at -10 and is moved to 5.
  int32_t x = (e.width - canvas.text_width(title, kv_net_scheme_title_points)) / 2;
  if (x <= 4) x = 5;
  canvas.text(x, 5, title, kv_net_scheme_title_points, kBlack);
  for (const TkvNetSchemeNode& node : layout.nodes) {
    const auto* s = calc.segment(node.segment);
    kv_net_scheme_draw_box(canvas, s->role, s->crowd, kv_net_scheme_label(s->number), s->people_count > 0, s->rect);
    // An end segment has parent -1, for which segment() gives null, so no link is drawn. Parents
    // precede their children in nodes, so the arrow tip lands on a box already painted.
    if (const auto* p = calc.segment(node.parent)) kv_net_scheme_draw_link(canvas, p->rect, s->rect);
  }
  kv_net_scheme_draw_legend(canvas, kv_net_legend_layout(canvas.font(), kv_net_scheme_legend_left, e.legend_top));
}

template <class C>
QByteArray kv_net_scheme_emf(C& calc, TkvSchemeFont& font) {
  const TkvNetSchemeLayout layout = kv_net_scheme_canvas_layout(calc, font);
  if (layout.extents.depth < 1) return {};
  TkvEmfSchemeCanvas canvas(layout.extents.width, layout.extents.height, font);
  // the sheet is white wherever a viewer's background is not
  canvas.fill_rect(0, 0, layout.extents.width, layout.extents.height, kWhite);
  kv_net_scheme_draw(canvas, calc, layout);
  return canvas.finish();
}

// Gives a null image when there is no tree to draw or when QImage cannot allocate the sheet. A new
// QImage holds uninitialised pixels, hence the white fill before painting.
template <class C>
QImage kv_net_scheme_image(C& calc, TkvSchemeFont& font) {
  const TkvNetSchemeLayout layout = kv_net_scheme_canvas_layout(calc, font);
  if (layout.extents.depth < 1) return {};
  QImage image(layout.extents.width, layout.extents.height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  image.fill(Qt::white);
  QPainter painter(&image);
  TkvPainterSchemeCanvas canvas(painter, font);
  kv_net_scheme_draw(canvas, calc, layout);
  return image;
}

// Without a tree the bytes passed on are empty; the result and the error text are kv_emf_save's.
template <class C>
bool kv_net_scheme_save_emf(C& calc, TkvSchemeFont& font, const QString& path, QString* error) {
  return kv_emf_save(path, kv_net_scheme_emf(calc, font), error);
}

// The template bodies live in this .cpp, so a further model class must be instantiated here or its
// callers will not link.
#define KV_NET_SCHEME_PAINT_FOR(C)                                                                      \
  template TkvNetSchemeLayout kv_net_scheme_canvas_layout<C>(C&, TkvSchemeFont&);                       \
  template void kv_net_scheme_draw<C>(TkvSchemeCanvas&, const C&, const TkvNetSchemeLayout&);           \
  template QByteArray kv_net_scheme_emf<C>(C&, TkvSchemeFont&);                                          \
  template QImage kv_net_scheme_image<C>(C&, TkvSchemeFont&);                                            \
  template bool kv_net_scheme_save_emf<C>(C&, TkvSchemeFont&, const QString&, QString*);

KV_NET_SCHEME_PAINT_FOR(Raraduru_net_model_calc)
KV_NET_SCHEME_PAINT_FOR(Raraduru_net_ms_model_calc)

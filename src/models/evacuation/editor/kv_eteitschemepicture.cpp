/*
 * Draws the scheme of plots and links through an abstract canvas, so that the metafile and the
 * image come from the same calls. The layout runs first and returns the extents, which set the
 * picture's size and the legend's place. The drawing then goes from back to front: white ground,
 * title, plot boxes, links over them, legend. Both makers return an empty result when the extents
 * cannot be drawn.
 */
#include "models/evacuation/editor/kv_eteitschemepicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "models/common/paint/kv_schemecanvas.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

namespace kv_eteitschemepicture_impl {

constexpr QRgb Black = 0xFF000000;
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Red = 0xFFFF0000;
constexpr int32_t TitlePoints = 16;
constexpr int32_t LabelPoints = 7;
constexpr int32_t LegendTitlePoints = kv_eteit_scheme_legend_title_points;
constexpr int32_t LegendPoints = kv_eteit_scheme_legend_points;
// The dashes of a further outgoing link (a metafile pen has no stipple).
constexpr double DashLength = 3.0;

// Components run from 0 to 1 and are rounded: 0.5 is 127.5 and gives 128.
QRgb Rgb(const TkvEteItSchemeColor& c) {
  return qRgb(static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
              static_cast<int>(std::lround(c.b * 255)));
}

void DrawPeople(TkvSchemeCanvas& canvas, const TkvEteItBox& r) {
  // The figure's points count up from the box's bottom left corner, while canvas y runs down:
  // point (3, 10) in a box with left 100 and bottom 50 lands at (103, 40).
  const auto at = [&](const TkvEteItFigurePoint& p) { return QPoint(r.left + p.x, r.bottom - p.y); };
  QPoint strip[std::size(kv_eteit_figure_strip)];
  for (size_t i = 0; i < std::size(kv_eteit_figure_strip); ++i) strip[i] = at(kv_eteit_figure_strip[i]);
  canvas.polyline(strip, static_cast<int32_t>(std::size(strip)), Black);
  // Every two points make one separate stroke; the bound leaves out a last point without a
  // partner.
  for (size_t i = 0; i + 1 < std::size(kv_eteit_figure_strokes); i += 2) {
    const QPoint pair[2] = {at(kv_eteit_figure_strokes[i]), at(kv_eteit_figure_strokes[i + 1])};
    canvas.polyline(pair, 2, Black);
  }
  // One place more than the points, for the first one again: a polyline does not close itself.
  QPoint head[std::size(kv_eteit_figure_head) + 1];
  for (size_t i = 0; i < std::size(kv_eteit_figure_head); ++i) head[i] = at(kv_eteit_figure_head[i]);
  head[std::size(kv_eteit_figure_head)] = head[0];
  canvas.polyline(head, static_cast<int32_t>(std::size(head)), Black);
}

void DrawBox(TkvSchemeCanvas& canvas, const TkvEteItBox& r, int32_t kind, bool people, bool crowd,
             const QString& name) {
  const QRgb fill = Rgb(KvEteItSchemeKindColor(kind));
  // Drawn before the box, which covers all but a 2-pixel rim.
  if (crowd) canvas.fill_rect(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2, Rgb(kv_eteit_scheme_crowd_color));
  if (kind == kv_eteit_kind_opening || kind == kv_eteit_kind_final_opening) {
    // The 2-pixel border is a black rectangle with a smaller one on top: 20 pixels of width leave
    // 16 for the colour.
    canvas.fill_rect(r.left, r.top, r.right, r.bottom, Black);
    canvas.fill_rect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2, fill);
  } else {
    canvas.fill_rect(r.left, r.top, r.right, r.bottom, fill);
    // Reddens the right half before the outline is drawn, so the outline stays whole.
    if (kind == kv_eteit_kind_exit_lag) canvas.fill_rect(r.middle_x(), r.top, r.right, r.bottom, Red);
    canvas.rectangle(r.left, r.top, r.right, r.bottom, Black, nullptr);
  }
  if (people) DrawPeople(canvas, r);
  if (name.isEmpty()) return;
  const int32_t w = canvas.text_width(name, LabelPoints);
  const int32_t h = canvas.text_height(name, LabelPoints);
  // Centred, then moved 4 pixels right when there is a figure: a 20-pixel name in a 40-pixel box
  // starts at 10, or at 14 beside a figure. A name wider than the box sticks out on both sides.
  const int32_t x = r.left + (r.right - r.left - w) / 2 + (people ? 4 : 0);
  const int32_t y = r.top + (r.bottom - r.top - h) / 2;
  canvas.text(x, y, name, LabelPoints, Black);
}

void DrawDashed(TkvSchemeCanvas& canvas, const std::vector<QPoint>& line) {
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const QPointF a = line[i], b = line[i + 1];
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    // Also keeps the divisions by length below away from zero.
    if (length < 1) continue;
    // Dash and gap are 3 pixels each, and the last dash is cut at the segment's end: a length of 8
    // gives 0–3 and 6–8. The pattern starts anew on each segment.
    for (double s = 0; s < length; s += 2 * DashLength) {
      const double e = std::min(length, s + DashLength);
      const QPoint dash[2] = {(a + (b - a) * (s / length)).toPoint(), (a + (b - a) * (e / length)).toPoint()};
      canvas.polyline(dash, 2, Black);
    }
  }
}

// A filled triangle as a fan of lines from the tip (the canvas has no polygon).
void FillHead(TkvSchemeCanvas& canvas, const QPointF (&head)[3]) {
  const QPoint tip = head[0].toPoint();
  const QPointF a = head[1], b = head[2];
  // About one line for each pixel of the base, so the fan leaves no gaps: a base of 6.3 gives 7
  // steps and 8 lines. At least one step keeps the division below valid when the base has no
  // length.
  const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x() - a.x(), b.y() - a.y()))));
  for (int k = 0; k <= steps; ++k) {
    const QPoint pair[2] = {tip, (a + (b - a) * (double(k) / steps)).toPoint()};
    canvas.polyline(pair, 2, Black);
  }
}

// The head's first point is the tip. A secondary link gets dashes and an open head of two strokes,
// any other a solid line and a filled head.
void DrawLink(TkvSchemeCanvas& canvas, const TkvEteItSchemeLinkPath& path) {
  if (path.line.size() < 2) return;
  if (path.secondary) {
    DrawDashed(canvas, path.line);
    for (int i = 1; i < 3; ++i) {
      const QPoint pair[2] = {path.head[0].toPoint(), path.head[i].toPoint()};
      canvas.polyline(pair, 2, Black);
    }
    return;
  }
  canvas.polyline(path.line.data(), static_cast<int32_t>(path.line.size()), Black);
  FillHead(canvas, path.head);
}

}  // namespace kv_eteitschemepicture_impl

using namespace kv_eteitschemepicture_impl;

TkvEteItSchemeExtents KvEteItSchemePictureLayout(T_kv_EteItPlotTable& plots, T_kv_EteItLinkTable* links,
                                                 TkvSchemeFont& font) {
  // The legend is built at (0, 0) because its size alone matters here; its real place depends on
  // the extents this call returns.
  const TkvEteItSchemeExtents e =
      KvEteItSchemeLayout(plots, font.text_width(QStringLiteral("8"), kv_eteit_scheme_digit_points, false),
                          KvEteItSchemeLegend(font, 0, 0).extent());
  if (links) {
    TkvEteItSchemeLinkPath path;
    for (int i = 0; i < links->GetCount(); ++i) KvEteItSchemeLinkPath(*links->GetEteItLink(i), path);
  }
  return e;
}

// Reads the boxes the layout left for the plots, so KvEteItSchemePictureLayout has to run first,
// and its extents are the ones to pass. Plots without a place are passed over.
void DrawScheme(TkvSchemeCanvas& canvas, T_kv_EteItPlotTable& plots, T_kv_EteItLinkTable* links,
                const TkvEteItSchemeExtents& extents) {
  if (!extents.drawable()) return;
  canvas.fill_rect(0, 0, extents.width, extents.height, White);
  canvas.text(5, 5, KvEteItSchemeTitle(), TitlePoints, Black);
  for (int i = 0; i < plots.GetCount(); ++i) {
    const T_kv_EteItPlot* plot = plots.GetEteItPlot(i);
    if (!KvEteItSchemePlaced(*plot)) continue;
    // The null check comes first, so an unset count means no figure and its value is not read.
    const bool people = !plot->people_count.IsNull() && plot->people_count.Value() > 0;
    DrawBox(canvas, KvEteItSchemeBox(*plot), plot->GetSchemeKind(), people, plot->Congested, plot->GetName());
  }
  if (links) {
    TkvEteItSchemeLinkPath path;
    for (int i = 0; i < links->GetCount(); ++i)
      if (KvEteItSchemeLinkPath(*links->GetEteItLink(i), path)) DrawLink(canvas, path);
  }
  // Built again with the canvas's own font, now at its real place below the left and top given.
  const TkvEteItLegendLayout legend =
      KvEteItSchemeLegend(canvas.font(), kv_eteit_scheme_legend_left, KvEteItLegendTop(extents));
  canvas.text(legend.title_at.x(), legend.title_at.y(), legend.title, LegendTitlePoints, Black);
  for (const TkvEteItLegendItem& item : legend.items) {
    // Samples go through the same routine as the plots and so look like them; the empty name
    // leaves out the label.
    DrawBox(canvas, item.box, item.kind, item.people, item.crowd, QString());
    canvas.text(item.text_at.x(), item.text_at.y(), item.text, LegendPoints, Black);
  }
}

QByteArray KvEteItSchemeEmf(T_kv_EteItPlotTable& plots, T_kv_EteItLinkTable* links, TkvSchemeFont& font) {
  const TkvEteItSchemeExtents e = KvEteItSchemePictureLayout(plots, links, font);
  if (!e.drawable()) return {};
  TkvEmfSchemeCanvas canvas(e.width, e.height, font);
  DrawScheme(canvas, plots, links, e);
  return canvas.finish();
}

QImage KvEteItSchemeImage(T_kv_EteItPlotTable& plots, T_kv_EteItLinkTable* links, TkvSchemeFont& font) {
  const TkvEteItSchemeExtents e = KvEteItSchemePictureLayout(plots, links, font);
  if (!e.drawable()) return {};
  QImage image(e.width, e.height, QImage::Format_RGB32);
  // A new QImage holds undefined pixels until it is filled.
  image.fill(Qt::white);
  QPainter painter(&image);
  TkvPainterSchemeCanvas canvas(painter, font);
  DrawScheme(canvas, plots, links, e);
  // Ends the painting before the image is returned; the canvas still refers to this painter and
  // must not draw after it.
  painter.end();
  return image;
}

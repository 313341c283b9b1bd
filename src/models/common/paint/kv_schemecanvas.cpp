/*
 * Draws a scheme's shapes and texts either as metafile records or through a QPainter. Each call
 * carries its own colours, so callers keep no pen or brush state. Both targets take text widths
 * from the same font, which keeps their layouts alike. The metafile canvas passes everything to a
 * TkvEmfWriter and yields its bytes from finish(), while the painter canvas draws at once.
 */
#include "models/common/paint/kv_schemecanvas.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "models/common/paint/kv_emf.h"
#include "models/common/paint/kv_schemefont.h"

// Measures the regular weight, the one both canvases draw.
int32_t TkvSchemeCanvas::text_width(const QString& text, int32_t points) const {
  return FFont.text_width(text, points, false);
}

int32_t TkvSchemeCanvas::text_height(const QString& text, int32_t points) const {
  return FFont.text_height(text, points, false);
}

// --- Metafile

TkvEmfSchemeCanvas::TkvEmfSchemeCanvas(int32_t width, int32_t height, TkvSchemeFont& font)
    : TkvSchemeCanvas(font), FEmf(std::make_unique<TkvEmfWriter>(width, height)) {}

TkvEmfSchemeCanvas::~TkvEmfSchemeCanvas() = default;

void TkvEmfSchemeCanvas::brush(const QRgb* fill) {
  if (fill)
    FEmf->brush(*fill);
  else
    FEmf->clear_brush();
}

void TkvEmfSchemeCanvas::fill_rect(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb color) {
  if (right <= left || bottom <= top) return;
  // outlined in its own colour: a rectangle without a pen would fill one pixel less to the
  // right and below, and some readers draw a hairline round it anyway
  FEmf->pen(color, 1);
  FEmf->brush(color);
  FEmf->rectangle(left, top, right, bottom);
}

void TkvEmfSchemeCanvas::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb pen,
                                   const QRgb* fill) {
  FEmf->pen(pen, 1);
  brush(fill);
  FEmf->rectangle(left, top, right, bottom);
}

void TkvEmfSchemeCanvas::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb pen,
                                 const QRgb* fill) {
  FEmf->pen(pen, 1);
  brush(fill);
  // The corners may come in any order here, unlike in fill_rect(), which draws nothing for
  // reversed ones.
  FEmf->ellipse(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
}

void TkvEmfSchemeCanvas::polyline(const QPoint* points, int32_t count, QRgb pen) {
  FEmf->pen(pen, 1);
  FEmf->polyline(points, count);
}

void TkvEmfSchemeCanvas::bezier(const QPoint (&points)[4], QRgb pen) {
  FEmf->pen(pen, 1);
  FEmf->bezier(points, 4);
}

void TkvEmfSchemeCanvas::text(int32_t x, int32_t y, const QString& text, int32_t points, QRgb color) {
  if (text.isEmpty()) return;
  // The font goes first because the writer takes the text's bounding height from it.
  FEmf->font(font().face(), TkvSchemeFont::em_pixels(points));
  // The writer does not filter repeated colours, so this does. The flag makes the first text write
  // its colour whatever FTextColor holds.
  if (!FHasTextColor || FTextColor != color) {
    FEmf->text_color(color);
    FTextColor = color;
    FHasTextColor = true;
  }
  // each unit's advance from the widths of the text up to it, so that the file's characters
  // sit where the measured text has them
  std::vector<uint32_t> advances(static_cast<size_t>(text.size()));
  int32_t before = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Measuring whole prefixes takes in what neighbouring characters do to each other's width.
    // Prefix widths 6, 13, 12, 20 give advances 6, 7, 0, 7: a shrinking prefix gives 0, and the
    // sum still ends at 20.
    const int32_t upto = text_width(text.left(i + 1), points);
    advances[static_cast<size_t>(i)] = static_cast<uint32_t>(std::max(0, upto - before));
    before = std::max(before, upto);
  }
  FEmf->text(x, y, text, advances);
}

QByteArray TkvEmfSchemeCanvas::finish() { return FEmf->finish(); }

// --- Painter
//
// Lines are drawn through the pixels' centres, smoothed as a metafile reader shows them: a
// 1-pixel line at x lights the column x, slanted lines and curves get soft edges.

namespace {

QPen pixel_pen(QRgb color) {
  QPen pen{QColor(color)};
  pen.setWidth(1);
  // A flat cap stops the line at its end point; Qt's default square cap would run half a pixel
  // past it.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

// A 1-pixel line at 10.5 covers column 10 exactly, while at 10 it would be smeared over columns 9
// and 10.
QPointF centre(const QPoint& p) { return {p.x() + 0.5, p.y() + 0.5}; }

}  // namespace

// Sets hint, pen and brush together before each outline, so nothing left by an earlier call shows.
// Open lines pass a null fill, as drawPath() would otherwise fill the area under the curve.
void TkvPainterSchemeCanvas::stroke(QRgb pen, const QRgb* fill) {
  FPainter.setRenderHint(QPainter::Antialiasing, true);
  FPainter.setPen(pixel_pen(pen));
  if (fill)
    FPainter.setBrush(QColor(*fill));
  else
    FPainter.setBrush(Qt::NoBrush);
}

void TkvPainterSchemeCanvas::fill_rect(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb color) {
  if (right <= left || bottom <= top) return;
  FPainter.fillRect(QRect(left, top, right - left, bottom - top), QColor(color));
}

void TkvPainterSchemeCanvas::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb pen,
                                       const QRgb* fill) {
  // The fill covers whole pixels and goes first, so that the outline lies on top of it.
  if (fill) fill_rect(left, top, right, bottom, *fill);
  // Left 10 and right 20 give an outline from 10.5 to 19.5, lighting columns 10 and 19.
  stroke(pen, nullptr);
  // GDI's rectangle covers left..right−1
  FPainter.drawRect(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
}

void TkvPainterSchemeCanvas::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb pen,
                                     const QRgb* fill) {
  stroke(pen, fill);
  // One pixel less than the distance between the corners, for the same reason as in rectangle().
  FPainter.drawEllipse(QRectF(std::min(left, right) + 0.5, std::min(top, bottom) + 0.5, std::abs(right - left) - 1,
                              std::abs(bottom - top) - 1));
}

void TkvPainterSchemeCanvas::polyline(const QPoint* points, int32_t count, QRgb pen) {
  // The metafile writer ignores such short lines too.
  if (count < 2) return;
  QPolygonF line;
  for (int32_t i = 0; i < count; ++i) line << centre(points[i]);
  stroke(pen, nullptr);
  FPainter.drawPolyline(line);
}

void TkvPainterSchemeCanvas::bezier(const QPoint (&points)[4], QRgb pen) {
  QPainterPath path(centre(points[0]));
  path.cubicTo(centre(points[1]), centre(points[2]), centre(points[3]));
  stroke(pen, nullptr);
  FPainter.drawPath(path);
}

void TkvPainterSchemeCanvas::text(int32_t x, int32_t y, const QString& text, int32_t points, QRgb color) {
  // Drawn by the font object that also measures, so the text takes the width the layout was given.
  font().draw_text(FPainter, x, y, text, points, false, QColor(color));
}

/*
 * Measures multi-line column captions, centres them within a common block, sizes the grid's header
 * to fit and paints the header cells. The calls have an order: set_col_count, then set_line_count
 * and the texts, then calc, and painting last. draw_header measures nothing and relies on the
 * positions and widths calc stored.
 */
#include "models/legacy/gui/u_j_cols.h"

#include "models/legacy/u_j_layout.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

#include <QPolygon>

#include <algorithm>

Tcols::Tcols(TStringGridCanvas* canvas) : canvas(canvas) {}

Tcols::~Tcols() { clear(); }

// Discards the existing columns with their lines, even when the count stays the same; a negative
// count gives none. The sort mark is reset because its index may no longer exist.
void Tcols::set_col_count(int n) {
  cols.assign(static_cast<size_t>(std::max(0, n)), col{});
  col_count = static_cast<int>(cols.size());
  current_col = -1;
}

void Tcols::set_line_count(int column, int n) {
  if (column < 0 || column >= col_count) return;
  col& c = cols[column];
  c.lines.assign(static_cast<size_t>(std::max(0, n)), line{});
  c.line_count = static_cast<int>(c.lines.size());
}

// Works in two passes, since vertical centring needs the tallest column first. With line_height 16
// and columns of 3 and 1 lines, text_height is 48 and the single line gets y = (48 - 16) / 2 = 16.
void Tcols::calc() {
  line_height = canvas ? canvas->TextHeight(QStringLiteral("Ёу")) : 0;
  int most_lines = 0;
  for (col& c : cols) {
    c.max_width = 0;
    for (line& l : c.lines) {
      l.width = canvas ? canvas->TextWidth(l.text) : 0;
      c.max_width = std::max(c.max_width, l.width);
    }
    most_lines = std::max(most_lines, c.line_count);
  }
  text_height = most_lines * line_height;
  for (col& c : cols) {
    for (int j = 0; j < c.line_count; ++j) {
      line& l = c.lines[j];
      if (c.h_center == 1) l.x = (c.max_width - l.width) / 2;
      if (c.v_center == 1) l.y = (text_height - c.line_count * line_height) / 2 + j * line_height;
    }
  }
  if (canvas && canvas->Grid()) apply_to_grid(canvas->Grid());
}

// With 5 layout columns, a cell holding "3" gives 3, an empty cell gives the fallback, and "7" or
// a word gives -1.
int Tcols::layout_col(const TStringGrid* grid, int grid_col, int fallback) const {
  const QString text = grid ? grid->Cells(grid_col, 0).trimmed() : QString();
  int l = fallback;
  if (!text.isEmpty()) {
    bool ok = false;
    l = text.toInt(&ok);
    if (!ok) return -1;
  }
  return l >= 0 && l < col_count ? l : -1;
}

void Tcols::apply_to_grid(TStringGrid* grid) const {
  if (!grid || grid->RowCount() == 0) return;
  const int pad = KvScaled(4, grid);
  if (grid->RowHeights(0) != text_height + pad) grid->SetRowHeights(0, text_height + pad);
  for (int c = 0; c < grid->ColCount(); ++c) {
    const int l = layout_col(grid, c, c);
    if (l < 0) continue;
    const int least = cols[l].max_width + pad;
    // Widths are raised and never lowered, so a column that is already wider keeps its width.
    if (grid->ColWidths(c) < least) grid->SetColWidths(c, least);
  }
}

QString Tcols::joined_caption(int layout_column) const {
  if (layout_column < 0 || layout_column >= col_count) return {};
  QStringList parts;
  for (const line& l : cols[layout_column].lines) parts << l.text;
  return parts.join(QLatin1Char(' '));
}

void Tcols::draw_header(TStringGrid* grid, int column, int row, const QRect& rect) {
  Q_UNUSED(row);
  TStringGridCanvas* cv = grid->Canvas();
  cv->BrushColor = TStringGrid::FixedColor();
  cv->BrushStyle = Qt::SolidPattern;
  cv->FillRect(rect);
  cv->Font = grid->GridFont();
  // The background is filled before this lookup, so a cell without a layout column is still
  // painted, just blank.
  const int l = layout_col(grid, column, column);
  if (l < 0) return;
  const col& c = cols[l];
  const double s = KvUiScale(grid);
  const int pad = j_px(4, s);
  int offset = j_px(2, s);
  // Centres the text block in a wide cell: width 100, max_width 60 and pad 4 give an offset of 18.
  // A narrow cell keeps the small left margin.
  if (rect.width() > c.max_width + pad) offset = std::max(offset, (rect.width() - c.max_width - pad) / 2);
  for (const line& ln : c.lines) cv->TextOut(rect.left() + offset + ln.x, rect.top() + j_px(2, s) + ln.y, ln.text);
  if (column != current_col) return;
  // the right and bottom edges as the cell's exclusive bounds
  const int r = rect.x() + rect.width();
  const int b = rect.y() + rect.height();
  const bool up = current_col < col_count && cols[current_col].ascending;
  const int p3 = j_px(3, s), p5 = j_px(5, s), p7 = j_px(7, s), p8 = j_px(8, s);
  // The triangle sits in the lower right corner. Ascending puts its base p3 above the bottom edge
  // and its tip p8 above it; descending swaps the two.
  QPolygon arrow;
  if (up)
    arrow << QPoint(r - p3, b - p3) << QPoint(r - p7, b - p3) << QPoint(r - p5, b - p8);
  else
    arrow << QPoint(r - p3, b - p8) << QPoint(r - p7, b - p8) << QPoint(r - p5, b - p3);
  const QColor blue(0, 0, 255);
  cv->PenColor = blue;
  cv->BrushColor = blue;
  cv->Polygon(arrow, true);
}

void Tcols::clear() {
  cols.clear();
  col_count = 0;
  current_col = -1;
}

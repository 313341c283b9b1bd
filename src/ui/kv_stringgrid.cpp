/*
 * Draws and runs a scrolling grid of texts whose scroll bars count cells, not pixels. Geometry
 * goes through short-lived axis objects built from the current counts, sizes and scroll position,
 * so painting, hit testing and scrolling agree on where a cell lies. Changes to counts, sizes or
 * options recompute the scroll ranges and then ask for a repaint. Mouse, keyboard and code
 * selections meet in one routine that asks the selection handler, stores the cell, scrolls and
 * invalidates rows. Painting lends the shared canvas a painter, sets it up for each cell and puts
 * it back afterwards.
 */
#include "ui/kv_stringgrid.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "ui/kv_uiscale.h"

// ---------------------------------------------------------------------------------
// TStringGridCanvas

int TStringGridCanvas::TextWidth(const QString& text) const { return QFontMetrics(Font).horizontalAdvance(text); }

// The text is ignored: the height is one line of Font, even for an empty text.
int TStringGridCanvas::TextHeight(const QString&) const { return QFontMetrics(Font).height(); }

void TStringGridCanvas::FillRect(const QRect& rect) {
  if (FPainter && BrushStyle != Qt::NoBrush) FPainter->fillRect(rect, QBrush(BrushColor, BrushStyle));
}

// Callers give the top left corner, but drawText takes the baseline, hence the added ascent: y = 2
// with an ascent of 12 draws at baseline 14.
void TStringGridCanvas::TextOut(int x, int y, const QString& text) {
  if (!FPainter) return;
  const QFontMetrics fm(Font);
  if (BrushStyle == Qt::SolidPattern) FPainter->fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), BrushColor);
  FPainter->setFont(Font);
  FPainter->setPen(FontColor);
  FPainter->drawText(x, y + fm.ascent(), text);
}

// The clip is intersected with the one already set, so a handler passing a large rect still cannot
// draw outside its cell. The save and restore pair also undoes the font and pen that TextOut sets
// on the painter.
void TStringGridCanvas::TextRect(const QRect& rect, int x, int y, const QString& text) {
  if (!FPainter) return;
  FPainter->save();
  FPainter->setClipRect(rect, Qt::IntersectClip);
  TextOut(x, y, text);
  FPainter->restore();
}

void TStringGridCanvas::Polygon(const QPolygon& points, bool filled) {
  if (!FPainter) return;
  FPainter->save();
  FPainter->setPen(PenColor);
  FPainter->setBrush(filled ? QBrush(BrushColor, BrushStyle) : QBrush(Qt::NoBrush));
  FPainter->drawPolygon(points);
  FPainter->restore();
}

// ---------------------------------------------------------------------------------
// TStringGrid::TAxis: one direction of the grid (columns across, rows down). Every walk
// starts at the fixed cells or the first scrolled one and stops at the end of the view,
// so its cost follows the cells in view, not the count.

struct TStringGrid::TAxis {
  // A reference to the grid's own vector, while the other members are copies. Build a new axis
  // after changing counts, fixed cells or scroll position; an old one would pair live sizes with
  // stale numbers.
  const std::vector<int>& Sizes;
  int Count;
  int Fixed;
  int First;   // first scrolled cell in view
  int Gap;     // grid line after each cell
  int Extent;  // of the viewport

  int Step(int i) const { return Sizes[i] + Gap; }

  int FixedExtent() const {
    int p = 0;
    for (int i = 0; i < Fixed && i < Count; ++i) p += Step(i);
    return p;
  }

  // Start of a cell in view; nothing for a cell scrolled away or past the end of the view.
  std::optional<int> Pos(int index) const {
    // Fixed cells are measured from the edge of the view, scrolled ones from the end of the fixed
    // block. With one fixed cell, sizes of 64, a gap of 1 and First = 3, cell 4 starts at 65 + 65
    // = 130.
    if (index < 0 || index >= Count) return std::nullopt;
    int p = 0;
    if (index < Fixed) {
      for (int i = 0; i < index; ++i) p += Step(i);
    } else {
      if (index < First) return std::nullopt;
      p = FixedExtent();
      // Stops once past the view, so asking for a far cell stays cheap; the check below then turns
      // that position into no result.
      for (int i = First; i < index && p < Extent; ++i) p += Step(i);
    }
    if (p >= Extent) return std::nullopt;
    return p;
  }

  // The cell under a position; its grid line counts to it. −1 outside the cells.
  int At(int pos) const {
    if (pos < 0 || pos >= Extent) return -1;
    int p = 0;
    for (int i = 0; i < Fixed && i < Count; ++i) {
      p += Step(i);
      // p is already the start of the next cell here, so the grid line belongs to the cell before
      // it. A cell of size 0 is hit only on its line, and not at all without one.
      if (pos < p) return i;
    }
    for (int i = First; i < Count && p < Extent; ++i) {
      p += Step(i);
      if (pos < p) return i;
    }
    return -1;
  }

  // Calls f(index, pos, size) for every cell that begins in view.
  template <class F>
  void ForEach(F&& f) const {
    int p = 0;
    for (int i = 0; i < Fixed && i < Count && p < Extent; ++i) {
      f(i, p, Sizes[i]);
      p += Step(i);
    }
    // Starting no lower than Fixed keeps a fixed cell from being visited a second time as a
    // scrolled one.
    for (int i = std::max(First, Fixed); i < Count && p < Extent; ++i) {
      f(i, p, Sizes[i]);
      p += Step(i);
    }
  }

  int Available() const { return Extent - FixedExtent(); }

  // Scrolled cells wholly in view from First.
  int VisibleCount() const {
    const int avail = Available();
    int n = 0;
    // The last cell needs room for itself but not for its grid line. With 100 pixels, sizes of 24
    // and a gap of 1, the cells end at 24, 49, 74 and 99, so four count as visible.
    for (int i = First, p = 0; i < Count && p + Sizes[i] <= avail; ++i, ++n) p += Step(i);
    return n;
  }

  // The first scrolled cell that shows `index` wholly at the far end of the view (the
  // cell itself when even it alone does not fit).
  int FirstEndingAt(int index) const {
    const int avail = Available();
    int t = index;
    // Starts with the bare size, since the line after the target may fall outside the view;
    // earlier cells add size and gap. With 100 pixels, sizes of 24 and a gap of 1, index 9 grows
    // through 49 and 74 to 99 and gives 6. The walk does not go below Fixed.
    int used = Sizes[index];
    while (t - 1 >= Fixed && used + Step(t - 1) <= avail) used += Step(--t);
    return t;
  }

  // The largest First that still leaves no empty room after the last cell.
  int MaxFirst() const { return Count - 1 < Fixed ? Fixed : FirstEndingAt(Count - 1); }

  // First after scrolling `index` (a scrolled cell) wholly into view, as little as possible.
  int FirstShowing(int index) const {
    // A cell before First becomes the new first one; a later cell moves the view only if it does
    // not fit yet. If FirstEndingAt gives 6, First = 2 becomes 6, while First = 7 stays.
    if (index < First) return index;
    return std::max(First, FirstEndingAt(index));
  }
};

TStringGrid::TAxis TStringGrid::Axis(bool vertical) const {
  // One line option, for fixed or for scrolled cells, is enough to reserve the pixel along the
  // whole axis. Both kinds of cell then keep the same spacing, and columns line up between header
  // and data.
  const int lines = vertical ? (sgoFixedHorzLine | sgoHorzLine) : (sgoFixedVertLine | sgoVertLine);
  const int gap = (FOptions & lines) ? 1 : 0;
  if (vertical) return TAxis{FRowHeights, FRowCount, FFixedRows, FTopRow, gap, viewport()->height()};
  return TAxis{FColWidths, FColCount, FFixedCols, FLeftCol, gap, viewport()->width()};
}

// ---------------------------------------------------------------------------------
// TStringGrid

TStringGrid::TStringGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  FColWidths.assign(FColCount, FDefaultColWidth);
  FRowHeights.assign(FRowCount, FDefaultRowHeight);
  // Two more texts per row than there are columns. Every index into FCells uses this stride, so it
  // has to change together with FColCount, as SetColCount does.
  FCells.resize(static_cast<size_t>(FRowCount) * (FColCount + 2));
  FGridFont = font();
  // Lets callers measure texts through the canvas before the first paint.
  FCanvas.Font = FGridFont;
  FCanvas.FGrid = this;
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);  // the sizing cursor over column borders
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(1);
  UpdateScrollBars();
}

// FPopupMenu is a plain pointer that the grid does not delete itself.
TStringGrid::~TStringGrid() = default;

QColor TStringGrid::FixedColor() { return QGuiApplication::palette().color(QPalette::Button); }
QColor TStringGrid::HighlightColor() { return QGuiApplication::palette().color(QPalette::Highlight); }
QColor TStringGrid::HighlightTextColor() { return QGuiApplication::palette().color(QPalette::HighlightedText); }
QColor TStringGrid::WindowColor() { return QGuiApplication::palette().color(QPalette::Base); }

// --- counts

void TStringGrid::SetColCount(int value) {
  value = std::max(0, value);
  if (value == FColCount) return;
  // The stride is part of every cell's index, so a new column count means moving the texts into a
  // new array. Going from 5 to 3 columns changes the stride from 7 to 5, and the hidden texts go
  // from slots 5 and 6 to slots 3 and 4.
  const size_t oldStride = FColCount + 2, newStride = value + 2;
  const int kept = std::min(FColCount, value);
  std::vector<QString> cells(static_cast<size_t>(FRowCount) * newStride);
  for (int r = 0; r < FRowCount; ++r) {
    QString* from = &FCells[r * oldStride];
    QString* to = &cells[r * newStride];
    for (int c = 0; c < kept; ++c) to[c] = std::move(from[c]);
    // the hidden cells stay the row's two last
    to[value] = std::move(from[FColCount]);
    to[value + 1] = std::move(from[FColCount + 1]);
  }
  FCells = std::move(cells);
  FColCount = value;
  FColWidths.resize(value, FDefaultColWidth);
  // Fixed columns shrink before the current column is clamped, because they are its lower bound.
  // With one fixed column and FCol = 4, a new count of 3 gives FCol = 2; a count of 0 brings both
  // to 0. FLeftCol is clamped later, in UpdateScrollBars.
  if (FFixedCols >= value) FFixedCols = std::max(0, value - 1);
  FCol = std::clamp(FCol, FFixedCols, std::max(FFixedCols, value - 1));
  Relayout();
}

void TStringGrid::SetRowCount(int value) {
  value = std::max(0, value);
  if (value == FRowCount) return;
  // The stride stays the same, so a plain resize keeps the remaining rows in place and adds empty
  // texts for new ones.
  FCells.resize(static_cast<size_t>(value) * (FColCount + 2));
  FRowCount = value;
  FRowHeights.resize(value, FDefaultRowHeight);
  if (FFixedRows >= value) FFixedRows = std::max(0, value - 1);
  FRow = std::clamp(FRow, FFixedRows, std::max(FFixedRows, value - 1));
  Relayout();
}

void TStringGrid::SetFixedCols(int value) {
  value = std::clamp(value, 0, std::max(0, FColCount - 1));
  if (value == FFixedCols) return;
  FFixedCols = value;
  // The current column and the scroll position both go back to the first scrolled column. This
  // does not ask OnSelectCell.
  FCol = FLeftCol = value;
  Relayout();
}

void TStringGrid::SetFixedRows(int value) {
  value = std::clamp(value, 0, std::max(0, FRowCount - 1));
  if (value == FFixedRows) return;
  FFixedRows = value;
  FRow = FTopRow = value;
  Relayout();
}

// --- cells

QString TStringGrid::Cells(int col, int row) const {
  if (col < 0 || col >= FColCount + 2 || row < 0 || row >= FRowCount) return QString();
  // The row is widened to size_t before the multiplication, so the index of a large grid is not
  // computed in int.
  return FCells[static_cast<size_t>(row) * (FColCount + 2) + col];
}

void TStringGrid::SetCells(int col, int row, const QString& text) {
  if (col < 0 || col >= FColCount + 2 || row < 0 || row >= FRowCount) return;
  FCells[static_cast<size_t>(row) * (FColCount + 2) + col] = text;
  // The hidden cells are never painted, so writing them asks for no repaint.
  if (col < FColCount) viewport()->update();
}

QString* TStringGrid::RowCells(int row) {
  if (row < 0 || row >= FRowCount) return nullptr;
  // The pointer reaches into FCells and holds only until the row or column count changes, as both
  // setters may move the storage.
  return &FCells[static_cast<size_t>(row) * (FColCount + 2)];
}

// --- sizes

void TStringGrid::SetDefaultColWidth(int value) {
  FDefaultColWidth = std::max(0, value);
  FColWidths.assign(FColCount, FDefaultColWidth);
  Relayout();
}

void TStringGrid::SetDefaultRowHeight(int value) {
  FDefaultRowHeight = std::max(0, value);
  FRowHeights.assign(FRowCount, FDefaultRowHeight);
  Relayout();
}

int TStringGrid::ColWidths(int col) const {
  return col >= 0 && col < FColCount ? FColWidths[col] : FDefaultColWidth;
}

void TStringGrid::SetSize(std::vector<int>& sizes, int index, int size) {
  if (index < 0 || index >= static_cast<int>(sizes.size())) return;
  // Negative sizes become 0, which is how dragging a border past the start of its cell ends. The
  // cell then takes no room beyond its grid line.
  size = std::max(0, size);
  if (sizes[index] == size) return;
  sizes[index] = size;
  Relayout();
}

void TStringGrid::SetColWidths(int col, int width) { SetSize(FColWidths, col, width); }

int TStringGrid::RowHeights(int row) const {
  return row >= 0 && row < FRowCount ? FRowHeights[row] : FDefaultRowHeight;
}

void TStringGrid::SetRowHeights(int row, int height) { SetSize(FRowHeights, row, height); }

int TStringGrid::FixedWidth() const { return Axis(false).FixedExtent(); }
int TStringGrid::FixedHeight() const { return Axis(true).FixedExtent(); }

void TStringGrid::SetOptions(TStringGridOptions value) {
  if (value == FOptions) return;
  FOptions = value;
  Relayout();  // grid lines take room
}

void TStringGrid::SetDefaultDrawing(bool value) {
  if (value == FDefaultDrawing) return;
  FDefaultDrawing = value;
  viewport()->update();
}

// --- current cell and scrolling

void TStringGrid::SetRow(int row) {
  // Fixed, out-of-range and already current rows are dropped without asking OnSelectCell. The
  // column test covers a grid with no columns, where FCol is 0 but names no cell.
  if (row == FRow || row < FFixedRows || row >= FRowCount || FCol >= FColCount) return;
  TrySelect(FCol, row);
}

void TStringGrid::SetCol(int col) {
  if (col == FCol || col < FFixedCols || col >= FColCount || FRow >= FRowCount) return;
  TrySelect(col, FRow);
}

// Does not check the range: callers pass a cell that exists and is not fixed. A refusal returns
// before anything is stored, so position and scrolling stay as they were.
bool TStringGrid::TrySelect(int col, int row) {
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(this, col, row, canSelect);
  if (!canSelect) return false;
  const int oldRow = FRow;
  FCol = col;
  FRow = row;
  ScrollInView(col, row);
  // Whole rows are marked, which covers both the old and the new cell of a move within a row and
  // the full bar of row selection. A row out of view is skipped by InvalidateRow; if the view
  // scrolled, it is repainted whole anyway.
  InvalidateRow(oldRow);
  InvalidateRow(row);
  return true;
}

void TStringGrid::ScrollInView(int col, int row) {
  if (row >= FFixedRows && row < FRowCount) SetTopRow(Axis(true).FirstShowing(row));
  if (col >= FFixedCols && col < FColCount) SetLeftCol(Axis(false).FirstShowing(col));
}

void TStringGrid::SetTopRow(int row) {
  row = std::clamp(row, FFixedRows, Axis(true).MaxFirst());
  if (row == FTopRow) return;
  // Stored before the bar is moved: setValue leads to scrollContentsBy, which reads both bars back
  // and must find the same position there.
  FTopRow = row;
  verticalScrollBar()->setValue(row);
  viewport()->update();
}

void TStringGrid::SetLeftCol(int col) {
  col = std::clamp(col, FFixedCols, Axis(false).MaxFirst());
  if (col == FLeftCol) return;
  FLeftCol = col;
  horizontalScrollBar()->setValue(col);
  viewport()->update();
}

int TStringGrid::VisibleRowCount() const { return Axis(true).VisibleCount(); }
int TStringGrid::VisibleColCount() const { return Axis(false).VisibleCount(); }

void TStringGrid::Relayout() {
  UpdateScrollBars();
  viewport()->update();
}

void TStringGrid::UpdateScrollBars() {
  const int maxTop = Axis(true).MaxFirst();
  const int maxLeft = Axis(false).MaxFirst();
  // The positions are clamped before the page steps are worked out, since the visible counts start
  // from FTopRow and FLeftCol.
  FTopRow = std::clamp(FTopRow, FFixedRows, maxTop);
  FLeftCol = std::clamp(FLeftCol, FFixedCols, maxLeft);
  // the bars' own clamping must not write back half-updated positions
  FUpdatingBars = true;
  QScrollBar* v = verticalScrollBar();
  // Bar values are cell indices. With one fixed row, the bar at its top reads 1, the first
  // scrolled row.
  v->setRange(FFixedRows, maxTop);
  v->setPageStep(std::max(1, VisibleRowCount()));
  v->setValue(FTopRow);
  QScrollBar* h = horizontalScrollBar();
  h->setRange(FFixedCols, maxLeft);
  h->setPageStep(std::max(1, VisibleColCount()));
  h->setValue(FLeftCol);
  FUpdatingBars = false;
}

void TStringGrid::scrollContentsBy(int, int) {
  if (!FUpdatingBars) {
    // Reached when a bar's value changes, by the user or through SetTopRow and SetLeftCol. During
    // UpdateScrollBars the fields are the source and the bars follow, so nothing is read back.
    FTopRow = verticalScrollBar()->value();
    FLeftCol = horizontalScrollBar()->value();
  }
  viewport()->update();
}

void TStringGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The last scroll position depends on the size of the view: a taller one may fit more rows at
  // the end and pull FTopRow back.
  UpdateScrollBars();
}

// --- geometry

QRect TStringGrid::CellRect(int col, int row) const {
  const TAxis cols = Axis(false), rows = Axis(true);
  const std::optional<int> x = cols.Pos(col), y = rows.Pos(row);
  // Pos has checked the range, so the sizes below can be indexed directly. The rectangle leaves
  // out the grid lines and is not cut at the edge of the view, so a partly visible cell reports
  // its full size.
  if (!x || !y) return QRect();
  return QRect(*x, *y, FColWidths[col], FRowHeights[row]);
}

bool TStringGrid::MouseToCell(const QPoint& point, int& col, int& row) const {
  col = Axis(false).At(point.x());
  row = Axis(true).At(point.y());
  // Both results are reset if either misses, so callers never see a valid column paired with no
  // row.
  if (col < 0 || row < 0) {
    col = row = -1;
    return false;
  }
  return true;
}

void TStringGrid::InvalidateCell(int col, int row) {
  const QRect r = CellRect(col, row);
  if (!r.isNull()) viewport()->update(r.adjusted(0, 0, 1, 1));  // with its grid lines
}

void TStringGrid::InvalidateRow(int row) {
  const std::optional<int> y = Axis(true).Pos(row);
  if (y) viewport()->update(0, *y, viewport()->width(), FRowHeights[row] + 1);
}

void TStringGrid::Invalidate() { viewport()->update(); }

// --- fonts

void TStringGrid::SetGridFont(const QFont& font) {
  // From here on the grid keeps this font; changeEvent no longer copies the widget's font over it.
  FGridFontSet = true;
  FGridFont = font;
  FCanvas.Font = font;
  Relayout();
}

void TStringGrid::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange && !FGridFontSet) {
    FGridFont = font();
    FCanvas.Font = FGridFont;
  }
  if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) viewport()->update();
}

// --- painting

void TStringGrid::paintEvent(QPaintEvent* e) {
  QPainter painter(viewport());
  painter.fillRect(e->rect(), WindowColor());
  const TAxis cols = Axis(false), rows = Axis(true);
  // handlers change the canvas per cell; measuring afterwards sees it as it was
  const TStringGridCanvas saved = FCanvas;
  FCanvas.FPainter = &painter;
  // Declared after the painter and the saved copy, so it runs before either is destroyed. Putting
  // the copy back also clears FPainter, which turns the canvas drawing calls into no-ops again.
  struct Restore {
    TStringGridCanvas& Canvas;
    const TStringGridCanvas& Saved;
    ~Restore() { Canvas = Saved; }
  } restore{FCanvas, saved};
  const QRect dirty = e->rect();
  rows.ForEach([&](int row, int y, int h) {
    // The grid line counts as part of the row: a row at 25 with height 24 and a gap of 1 covers
    // pixels 25 to 49 and is skipped when the dirty area starts at 50.
    if (y > dirty.bottom() || y + h + rows.Gap <= dirty.top()) return;
    cols.ForEach([&](int col, int x, int w) {
      const QRect cell(x, y, w, h);
      if (!cell.adjusted(0, 0, cols.Gap, rows.Gap).intersects(dirty)) return;
      DrawCellLines(painter, col, row, cell);
      // A column or row shrunk to 0 still gets its grid line above, but no content and no
      // OnDrawCell.
      if (cell.isEmpty()) return;
      // DrawOneCell sets the font, brush and text colour again but not the pen, so a handler's pen
      // would otherwise carry over into the next cell.
      FCanvas.PenColor = saved.PenColor;
      DrawOneCell(painter, col, row, cell);
    });
  });
}

void TStringGrid::DrawOneCell(QPainter& painter, int col, int row, const QRect& rect) {
  const bool fixed = IsFixed(col, row);
  // With row selection the data cells of the current row are all drawn selected, yet only the one
  // in FCol can get the focused bit. Fixed cells in that row keep their fixed look.
  const bool current = row == FRow && ((FOptions & sgoRowSelect) || col == FCol);
  TStringGridDrawState state = 0;
  if (fixed) {
    state |= sgdFixed;
  } else if (current) {
    state |= sgdSelected;
    if (col == FCol && hasFocus()) state |= sgdFocused;
  }
  FCanvas.Font = FGridFont;
  FCanvas.BrushStyle = Qt::SolidPattern;
  if (fixed) {
    FCanvas.BrushColor = FixedColor();
    FCanvas.FontColor = Qt::black;
  } else if (current) {
    FCanvas.BrushColor = HighlightColor();
    FCanvas.FontColor = HighlightTextColor();
  } else {
    FCanvas.BrushColor = WindowColor();
    FCanvas.FontColor = QGuiApplication::palette().color(QPalette::Text);
  }
  painter.save();
  // Confines the handler as well as the default drawing to the cell; the restore after OnDrawCell
  // also drops painter state the handler left behind.
  painter.setClipRect(rect, Qt::IntersectClip);
  if (FDefaultDrawing) {
    FCanvas.FillRect(rect);
    FCanvas.TextRect(rect, rect.left() + 2, rect.top() + 2, Cells(col, row));
  }
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
  painter.restore();
}

void TStringGrid::DrawCellLines(QPainter& painter, int col, int row, const QRect& rect) {
  const bool fixed = IsFixed(col, row);
  const bool vert = FOptions & (fixed ? sgoFixedVertLine : sgoVertLine);
  const bool horz = FOptions & (fixed ? sgoFixedHorzLine : sgoHorzLine);
  if (!vert && !horz) return;
  const QColor color = QGuiApplication::palette().color(fixed ? QPalette::Dark : QPalette::Mid);
  const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
  // The space for lines exists if either kind of cell has them, so it is tested apart from this
  // cell's own lines. Where lines run both ways, each is one pixel longer to fill the corner where
  // they meet.
  const bool vGap = FOptions & (sgoFixedVertLine | sgoVertLine);
  const bool hGap = FOptions & (sgoFixedHorzLine | sgoHorzLine);
  if (vert) painter.fillRect(QRect(right, rect.top(), 1, rect.height() + (hGap ? 1 : 0)), color);
  if (horz) painter.fillRect(QRect(rect.left(), bottom, rect.width() + (vGap ? 1 : 0), 1), color);
}

// --- mouse

int TStringGrid::SizingBorderAt(const QPoint& point, bool& vertical) const {
  const int reach = KvScaled(3, this);
  const TAxis cols = Axis(false), rows = Axis(true);
  auto nearest = [&](const TAxis& axis, int pos) {
    int found = -1, best = reach + 1;
    axis.ForEach([&](int index, int start, int size) {
      const int distance = std::abs(pos - (start + size));
      if (distance <= best) {  // a later border wins a tie: a column shrunk to nothing can grow again
        best = distance;
        found = index;
      }
    });
    return found;
  };
  // Columns are sized only from the band of fixed rows, and rows only from the fixed columns.
  // Without fixed rows that band has no height and no column border can be caught. Where both
  // bands overlap, the column is tried first.
  if ((FOptions & sgoColSizing) && point.y() >= 0 && point.y() < rows.FixedExtent()) {
    const int col = nearest(cols, point.x());
    if (col >= 0) {
      vertical = false;
      return col;
    }
  }
  if ((FOptions & sgoRowSizing) && point.x() >= 0 && point.x() < cols.FixedExtent()) {
    const int row = nearest(rows, point.y());
    if (row >= 0) {
      vertical = true;
      return row;
    }
  }
  return -1;
}

void TStringGrid::UpdateHoverCursor(const QPoint& point) {
  bool vertical = false;
  if (SizingBorderAt(point, vertical) >= 0)
    viewport()->setCursor(vertical ? Qt::SplitVCursor : Qt::SplitHCursor);
  else
    viewport()->unsetCursor();
}

void TStringGrid::mousePressEvent(QMouseEvent* e) {
  PressMouse(e);
  FireMouse(OnMouseDown, e->button(), e);
}

void TStringGrid::mouseMoveEvent(QMouseEvent* e) {
  MoveMouse(e);
  FireMouse(OnMouseMove, e->buttons(), e);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* e) {
  ReleaseMouse(e);
  FireMouse(OnMouseUp, e->button(), e);
}

void TStringGrid::FireMouse(const TMouseEvent& event, Qt::MouseButtons buttons, const QMouseEvent* e) {
  if (event) event(this, buttons, e->modifiers(), e->position().toPoint());
}

void TStringGrid::PressMouse(QMouseEvent* e) {
  // A press of any button forgets an earlier press on a fixed cell, so a later release cannot
  // complete a click that began before it.
  FPressCol = FPressRow = -1;
  FSelecting = false;
  if (e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(e);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const QPoint p = e->position().toPoint();
  bool vertical = false;
  // Borders are tested before cells: a press near one starts sizing and neither selects nor clicks
  // the cell beneath.
  const int border = SizingBorderAt(p, vertical);
  if (border >= 0) {
    (vertical ? FSizingRow : FSizingCol) = border;
    FSizingStartX = vertical ? p.y() : p.x();
    FSizingStartWidth = vertical ? FRowHeights[border] : FColWidths[border];
    return;
  }
  int col = -1, row = -1;
  if (!MouseToCell(p, col, row)) return;
  if (IsFixed(col, row)) {
    FPressCol = col;
    FPressRow = row;
    return;
  }
  FSelecting = true;
  // The result is not used: OnClick follows even when the selection was refused or the cell was
  // already current.
  TrySelect(col, row);
  if (OnClick) OnClick(this);
}

void TStringGrid::MoveMouse(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (FSizingCol >= 0) {
    // Measured from the start of the drag rather than from the last move, so nothing adds up. A
    // width of 64 grabbed at x = 100 becomes 94 at x = 130; at x = 20 it would be −16, which
    // SetSize makes 0.
    SetColWidths(FSizingCol, FSizingStartWidth + p.x() - FSizingStartX);
    return;
  }
  if (FSizingRow >= 0) {
    SetRowHeights(FSizingRow, FSizingStartWidth + p.y() - FSizingStartX);
    return;
  }
  if (!(e->buttons() & Qt::LeftButton)) {
    UpdateHoverCursor(p);
    return;
  }
  int col = -1, row = -1;
  // Dragging on within the current cell does not ask OnSelectCell again, and moving over fixed
  // cells or outside the cells keeps the last selection.
  if (FSelecting && MouseToCell(p, col, row) && !IsFixed(col, row) && (col != FCol || row != FRow)) TrySelect(col, row);
}

void TStringGrid::ReleaseMouse(QMouseEvent* e) {
  FSelecting = false;
  if (e->button() != Qt::LeftButton) return;
  if (FSizingCol >= 0 || FSizingRow >= 0) {
    // The cursor is looked up again at once, as the release point may no longer be near a border.
    FSizingCol = FSizingRow = -1;
    UpdateHoverCursor(e->position().toPoint());
    return;
  }
  // Taken and cleared in one step, so one press gives at most one click. The click needs the
  // release on the same fixed cell.
  const int pressCol = std::exchange(FPressCol, -1), pressRow = std::exchange(FPressRow, -1);
  if (pressCol < 0 || !(FOptions & sgoFixedCellClick)) return;
  int col = -1, row = -1;
  if (MouseToCell(e->position().toPoint(), col, row) && col == pressCol && row == pressRow && OnFixedCellClick)
    OnFixedCellClick(this, col, row);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt sends the second press of a double click here instead of to mousePressEvent, so it starts
  // no sizing, selection or fixed-cell press.
  if (e->button() != Qt::LeftButton) return;
  int col = -1, row = -1;
  if (MouseToCell(e->position().toPoint(), col, row) && !IsFixed(col, row) && OnDblClick) OnDblClick(this);
}

void TStringGrid::contextMenuEvent(QContextMenuEvent* e) {
  if (!FPopupMenu) {
    e->ignore();
    return;
  }
  e->accept();
  FPopupMenu->exec(e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : QCursor::pos());
}

bool TStringGrid::viewportEvent(QEvent* e) {
  // While a border is being dragged the sizing cursor stays, even when the pointer leaves the
  // view.
  if (e->type() == QEvent::Leave && FSizingCol < 0 && FSizingRow < 0) viewport()->unsetCursor();
  return QAbstractScrollArea::viewportEvent(e);
}

// --- keys

int KvStringGridKeyCode(const QKeyEvent* e) {
  const int key = e->key();
  const Qt::KeyboardModifiers mods = e->modifiers();
  // Worked out from the key itself, not its text, and before the Alt test: Ctrl+C gives 3 whatever
  // text the event carries.
  if ((mods & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) return key - Qt::Key_A + 1;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Delete:  // X11 types DEL for it; the classic key types nothing
      return 0;
    default:
      break;
  }
  if (mods & Qt::AltModifier) return 0;
  const QString text = e->text();
  if (text.isEmpty()) return 0;
  const int code = text.at(0).unicode();
  // Ctrl with a key other than a letter types only control characters
  if ((mods & Qt::ControlModifier) && code >= 32) return 0;
  return code;
}

void TStringGrid::MoveByKey(int col, int row, int topRow) {
  // Needs at least one cell that is not fixed, or the upper bound would fall below the lower one;
  // keyPressEvent checks this with hasData. Clamping turns a step past the edge into no move.
  col = std::clamp(col, FFixedCols, FColCount - 1);
  row = std::clamp(row, FFixedRows, FRowCount - 1);
  if (col == FCol && row == FRow) return;
  if (!TrySelect(col, row)) return;
  // A negative topRow asks for no page scroll. Otherwise the view jumps by a page and ScrollInView
  // then corrects it if the new row would not be wholly visible.
  if (topRow >= 0) {
    SetTopRow(topRow);
    ScrollInView(col, row);
  }
}

void TStringGrid::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const bool rowSelect = FOptions & sgoRowSelect;
  const bool hasData = FRowCount > FFixedRows && FColCount > FFixedCols;
  const int firstRow = FFixedRows, lastRow = FRowCount - 1, firstCol = FFixedCols, lastCol = FColCount - 1;
  const int page = std::max(1, VisibleRowCount());
  bool navigation = true;
  switch (e->key()) {
    case Qt::Key_Up:
      if (hasData) MoveByKey(FCol, FRow - 1, -1);
      break;
    case Qt::Key_Down:
      if (hasData) MoveByKey(FCol, FRow + 1, -1);
      break;
    case Qt::Key_Left:
      // a whole-row cursor has no column to move: the view scrolls instead
      if (rowSelect)
        SetLeftCol(FLeftCol - 1);
      else if (hasData)
        MoveByKey(FCol - 1, FRow, -1);
      break;
    case Qt::Key_Right:
      if (rowSelect)
        SetLeftCol(FLeftCol + 1);
      else if (hasData)
        MoveByKey(FCol + 1, FRow, -1);
      break;
    case Qt::Key_PageUp:
      // The lower limit also keeps the target from going negative, which MoveByKey would take as
      // no page scroll: from top row 3 with a page of 10 it is the first data row, not −7.
      if (hasData) MoveByKey(FCol, FRow - page, std::max(firstRow, FTopRow - page));
      break;
    case Qt::Key_PageDown:
      // Row and view move by the same amount, so the cursor keeps its place on screen: row 5 under
      // top row 1 with a page of 10 becomes row 15 under top row 11. SetTopRow limits the target
      // near the end.
      if (hasData) MoveByKey(FCol, FRow + page, FTopRow + page);
      break;
    case Qt::Key_Home:
      if (!hasData) break;
      if (ctrl)
        MoveByKey(firstCol, firstRow, -1);
      else if (rowSelect)
        MoveByKey(FCol, firstRow, -1);
      else
        MoveByKey(firstCol, FRow, -1);
      break;
    case Qt::Key_End:
      if (!hasData) break;
      if (ctrl)
        MoveByKey(lastCol, lastRow, -1);
      else if (rowSelect)
        MoveByKey(FCol, lastRow, -1);
      else
        MoveByKey(lastCol, FRow, -1);
      break;
    default:
      navigation = false;
  }
  if (navigation) {
    // Navigation keys are used up even when nothing moved, so they reach neither OnKeyPress nor
    // the parent widget.
    e->accept();
    return;
  }
  const int code = KvStringGridKeyCode(e);
  if (code == 0) {
    e->ignore();
    return;
  }
  QChar key(code);
  if (OnKeyPress) OnKeyPress(this, key);
  // a key left as it was goes on to the form (Enter to its default button, Escape to close it)
  if (key.unicode() == 0)
    e->accept();
  else
    e->ignore();
}

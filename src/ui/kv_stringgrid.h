#pragma once
// A plain grid of texts painted cell by cell, for the older table frames: fixed rows
// and columns that stay in view while the rest scrolls, column widths and row heights
// of their own, two hidden cells per row past the last column, whole-row selection,
// and the events those frames hook (cell drawing after the default drawing, cell
// selection, fixed-cell clicks, double clicks, mouse presses, releases and moves, typed
// characters).
//
// Cells are kept as texts; a change only marks the grid for repainting, so a fill of
// thousands of cells costs one repaint.

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QKeyEvent;
class QMenu;
class QPainter;
class QPolygon;
class TStringGrid;

// Cell states handed to the drawing event (a set of bits).
enum TStringGridDrawStateFlag : unsigned { sgdSelected = 1u << 0, sgdFocused = 1u << 1, sgdFixed = 1u << 2 };
using TStringGridDrawState = unsigned;

// Grid options (a set of bits).
enum TStringGridOption : unsigned {
  sgoFixedVertLine = 1u << 0,
  sgoFixedHorzLine = 1u << 1,
  sgoVertLine = 1u << 2,
  sgoHorzLine = 1u << 3,
  sgoRowSizing = 1u << 4,
  sgoColSizing = 1u << 5,
  sgoRowSelect = 1u << 6,
  sgoFixedCellClick = 1u << 7,  // clicks on fixed cells reach OnFixedCellClick
};
using TStringGridOptions = unsigned;

// What the grid draws with: its font, a brush, a pen and a text colour. Outside painting
// it still measures texts with the font; inside the drawing event it draws on the cell.
class TStringGridCanvas {
public:
  QFont Font;
  QColor FontColor = Qt::black;
  QColor BrushColor = Qt::white;
  Qt::BrushStyle BrushStyle = Qt::SolidPattern;
  QColor PenColor = Qt::black;

  // Width and height of a text in Font (pixels).
  int TextWidth(const QString& text) const;
  int TextHeight(const QString& text) const;

  // Only while the grid paints (no-ops otherwise).
  void FillRect(const QRect& rect);  // BrushColor
  // Draws the text with its top left at (x, y) in FontColor; with a solid brush the
  // text's box is filled with BrushColor first.
  void TextOut(int x, int y, const QString& text);
  // As TextOut, clipped to rect.
  void TextRect(const QRect& rect, int x, int y, const QString& text);
  // Outline in PenColor, filled with BrushColor when `filled`.
  void Polygon(const QPolygon& points, bool filled);
  QPainter* Painter() const { return FPainter; }
  // The grid this canvas belongs to.
  TStringGrid* Grid() const { return FGrid; }

private:
  friend class TStringGrid;
  QPainter* FPainter = nullptr;
  TStringGrid* FGrid = nullptr;
};

class TStringGrid : public QAbstractScrollArea {
  Q_OBJECT
public:
  // sender, column, row, cell rectangle (viewport coordinates), state
  using TDrawCellEvent = std::function<void(TStringGrid* sender, int col, int row, const QRect& rect,
                                            TStringGridDrawState state)>;
  // sender, column, row, may select (set false to refuse)
  using TSelectCellEvent = std::function<void(QObject* sender, int col, int row, bool& canSelect)>;
  using TCellEvent = std::function<void(TStringGrid* sender, int col, int row)>;
  using TNotifyEvent = std::function<void(TStringGrid* sender)>;
  // the typed character's code (Ctrl+F = 6, Enter = 13, …); set to 0 to drop it
  using TKeyPressEvent = std::function<void(TStringGrid* sender, QChar& key)>;
  // sender, the button pressed or released (the buttons held, for a move), the keyboard
  // modifiers, the point in viewport coordinates (those of CellRect and MouseToCell)
  using TMouseEvent =
      std::function<void(TStringGrid* sender, Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, const QPoint& at)>;

  explicit TStringGrid(QWidget* parent = nullptr);
  ~TStringGrid() override;

  // Counts. Growing keeps the existing cells; shrinking drops cells past the new end,
  // the hidden cells of a row move with the new last column. The fixed counts stay below
  // the totals (at least one scrollable row and column remain when there are more).
  int ColCount() const { return FColCount; }
  void SetColCount(int value);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int value);
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int value);
  int FixedRows() const { return FFixedRows; }
  void SetFixedRows(int value);

  // Cell texts. Columns run from 0 to ColCount + 1: the last two are the row's hidden
  // cells, kept but never shown. Out-of-range reads give an empty text; out-of-range
  // writes are ignored.
  QString Cells(int col, int row) const;
  void SetCells(int col, int row, const QString& text);
  // The ColCount + 2 texts of a row, for code that moves whole rows (sorting) without
  // copying texts one by one; null out of range. Call Invalidate after changing them.
  QString* RowCells(int row);

  int DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int value);  // resets every column width
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int value);  // resets every row height
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  int RowHeights(int row) const;
  void SetRowHeights(int row, int height);

  TStringGridOptions Options() const { return FOptions; }
  void SetOptions(TStringGridOptions value);
  // Off: no background or text of the grid's own under OnDrawCell (the canvas is still
  // set to the cell's colours).
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool value);

  // The current cell. Setting it asks OnSelectCell first (a refusal keeps the old one),
  // scrolls it into view and repaints.
  int Row() const { return FRow; }
  void SetRow(int row);
  int Col() const { return FCol; }
  void SetCol(int col);
  // First scrolled row and column in view.
  int TopRow() const { return FTopRow; }
  void SetTopRow(int row);
  int LeftCol() const { return FLeftCol; }
  void SetLeftCol(int col);
  int VisibleRowCount() const;
  int VisibleColCount() const;

  // The cell's rectangle in viewport coordinates; empty when it is not in view.
  QRect CellRect(int col, int row) const;
  // The cell under a viewport point; false (and −1, −1) outside the cells.
  bool MouseToCell(const QPoint& point, int& col, int& row) const;
  void InvalidateCell(int col, int row);
  void InvalidateRow(int row);
  void Invalidate();

  // The canvas: measuring at any time, drawing inside OnDrawCell.
  TStringGridCanvas* Canvas() { return &FCanvas; }
  const TStringGridCanvas* Canvas() const { return &FCanvas; }
  // The font of the cells (also the canvas font at the start of each cell).
  QFont GridFont() const { return FGridFont; }
  void SetGridFont(const QFont& font);

  // The popup menu shown by a right click or the menu key; its aboutToShow is the place
  // to rebuild it.
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }

  // Events. OnDrawCell runs after the grid's own drawing of the cell (background and
  // text at left + 2, top + 2), with the canvas still set as that drawing left it.
  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;
  TCellEvent OnFixedCellClick;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TKeyPressEvent OnKeyPress;
  // After the grid's own handling of the press, release or move (a press has selected
  // its cell by then), for every button. The second press of a double click goes to
  // OnDblClick only.
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseEvent OnMouseMove;

  // Colours of the default drawing.
  static QColor FixedColor();      // the button face
  static QColor HighlightColor();  // selected cells
  static QColor HighlightTextColor();
  static QColor WindowColor();

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;

private:
  struct TAxis;
  TAxis Axis(bool vertical) const;
  void DrawOneCell(QPainter& painter, int col, int row, const QRect& rect);
  void DrawCellLines(QPainter& painter, int col, int row, const QRect& rect);
  void UpdateScrollBars();
  // after a change of counts or sizes: scroll ranges, then a repaint
  void Relayout();
  void SetSize(std::vector<int>& sizes, int index, int size);
  bool TrySelect(int col, int row);
  void ScrollInView(int col, int row);
  bool IsFixed(int col, int row) const { return col < FFixedCols || row < FFixedRows; }
  // The column (vertical false) or row border within reach of a point, for sizing; −1 if none.
  int SizingBorderAt(const QPoint& point, bool& vertical) const;
  void UpdateHoverCursor(const QPoint& point);
  void MoveByKey(int col, int row, int topRow);
  // The grid's own handling of the mouse; the events follow it.
  void PressMouse(QMouseEvent* e);
  void MoveMouse(QMouseEvent* e);
  void ReleaseMouse(QMouseEvent* e);
  void FireMouse(const TMouseEvent& event, Qt::MouseButtons buttons, const QMouseEvent* e);
  int FixedWidth() const;
  int FixedHeight() const;

  int FColCount = 5;
  int FRowCount = 5;
  int FFixedCols = 1;
  int FFixedRows = 1;
  int FDefaultColWidth = 64;
  int FDefaultRowHeight = 24;
  int FRow = 1;
  int FCol = 1;
  int FTopRow = 1;
  int FLeftCol = 1;
  TStringGridOptions FOptions = sgoFixedVertLine | sgoFixedHorzLine | sgoVertLine | sgoHorzLine;
  std::vector<int> FColWidths;
  std::vector<int> FRowHeights;
  // row-major, ColCount + 2 texts per row
  std::vector<QString> FCells;
  TStringGridCanvas FCanvas;
  QFont FGridFont;
  QMenu* FPopupMenu = nullptr;
  // column border being dragged (−1 when none) and where the drag started
  int FSizingCol = -1;
  int FSizingStartX = 0;
  int FSizingStartWidth = 0;
  // row border being dragged (−1 when none); the start is in FSizingStartX/Width
  int FSizingRow = -1;
  // fixed cell under the left press (−1 when none), clicked when released there
  int FPressCol = -1;
  int FPressRow = -1;
  bool FSelecting = false;  // left button held after a press on a data cell
  bool FGridFontSet = false;
  bool FDefaultDrawing = true;
  bool FUpdatingBars = false;
};

// The classic character code of a key press: Ctrl+A … Ctrl+Z give 1 … 26, Enter 13,
// Escape 27, Backspace 8, text its first character; 0 when the key types nothing.
int KvStringGridKeyCode(const QKeyEvent* e);

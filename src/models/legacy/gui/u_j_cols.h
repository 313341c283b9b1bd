#pragma once
// The multi-line header layout of a legacy string grid: per layout column its header
// lines, measured on the grid's canvas, its sort kind and direction. Row 0 of the grid
// holds in each cell the number of the layout column that describes it.

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class TStringGrid;
class TStringGridCanvas;

class Tcols {
public:
  struct line {
    QString text;
    int width = 0;
    int x = 0;
    int y = 0;
  };
  struct col {
    std::vector<line> lines;
    int line_count = 0;
    int max_width = 0;
    int h_center = 1;
    int v_center = 1;
    int sort_kind = 2;  // 0 text, 1 integer, 2 number, −1 not sortable
    uint8_t ascending = 1;
    uint8_t sortable = 1;
  };

  explicit Tcols(TStringGridCanvas* canvas);
  ~Tcols();
  Tcols(const Tcols&) = delete;
  Tcols& operator=(const Tcols&) = delete;

  TStringGridCanvas* canvas;  // not owned
  std::vector<col> cols;
  int col_count = 0;
  int text_height = 0;
  int line_height = 0;
  int current_col = -1;

  void set_col_count(int n);
  void set_line_count(int column, int n);
  // Measures every line; then gives the canvas's grid the header row height and the
  // least column widths the layout needs (never while painting).
  void calc();
  // Paints one header cell: the lines of the cell's layout column, and the sort arrow
  // on current_col.
  void draw_header(TStringGrid* grid, int column, int row, const QRect& rect);
  void clear();

  // The layout column of a grid column: the integer in its header cell, else `fallback`;
  // −1 when that is not a column of the layout.
  int layout_col(const TStringGrid* grid, int grid_col, int fallback) const;
  // Row 0 text_height + 4 high; every column at least max_width + 4 wide.
  void apply_to_grid(TStringGrid* grid) const;
  // The header lines of a layout column joined by single spaces.
  QString joined_caption(int layout_column) const;
};

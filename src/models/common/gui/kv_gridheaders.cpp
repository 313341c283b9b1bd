/*
 * Sets up the header layout of a table, maps its current row to a record and paints coloured
 * cells. kv_drop_grid_column shifts row 0 along with the data, so the numbers kv_set_grid_header
 * wrote there stay with their columns.
 */
#include "models/common/gui/kv_gridheaders.h"

#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_symbols.h"
#include "models/legacy/gui/u_j_cols.h"
#include "ui/kv_stringgrid.h"

void kv_set_grid_header(Tj_fr_sg_control_* table, const std::vector<TkvGridHeaderColumn>& columns) {
  TStringGrid* grid = table->sg();
  // The table holds one layout at a time, so pointers to the old one end here.
  delete table->cols;
  auto* cols = new Tcols(grid->Canvas());
  table->cols = cols;
  const int n = static_cast<int>(columns.size());
  cols->set_col_count(n);
  for (int c = 0; c < n; ++c) {
    const int lines = static_cast<int>(columns[c].lines.size());
    cols->set_line_count(c, lines);
    for (int j = 0; j < lines; ++j) cols->cols[c].lines[j].text = columns[c].lines[j];
    cols->cols[c].sort_kind = columns[c].text_sort ? 0 : 2;
  }
  // Runs once all texts and sort kinds are in place.
  cols->calc();
  // The grid only grows: 5 columns in a grid of 8 leave it at 8.
  if (grid->ColCount() < n) grid->SetColCount(n);
  kv_write_header_numbers(grid, n);
}

void kv_write_header_numbers(TStringGrid* grid, int count) {
  for (int c = 0; c < count && c < grid->ColCount(); ++c) grid->SetCells(c, 0, QString::number(c));
}

void kv_drop_grid_column(TStringGrid* grid, int col) {
  const int n = grid->ColCount();
  if (col < 0 || col >= n) return;
  for (int r = 0; r < grid->RowCount(); ++r) {
    QString* cells = grid->RowCells(r);
    if (!cells) continue;
    // Going left to right reads each cell before it is overwritten. Dropping column 1 of 4 moves 2
    // to 1 and 3 to 2.
    for (int c = col; c < n - 1; ++c) cells[c] = std::move(cells[c + 1]);
  }
  grid->SetColCount(n - 1);
  grid->Invalidate();
}

int32_t kv_selected_record(Tj_fr_sg_control_* table, int32_t record_count) {
  if (record_count <= 0 || table->sg()->isHidden()) return -1;
  // the row shown is not the row filled once the user sorted the table
  const int index = table->row_to_index(-1) - 1;
  // Grid row 1 is record 0, so a 0 from row_to_index ends as -1.
  return index >= 0 && index < record_count ? index : -1;
}

void kv_paint_cell(TStringGrid* grid, int col, int row, const QRect& rect, uint32_t colour, Qt::GlobalColor text) {
  TStringGridCanvas* canvas = grid->Canvas();
  canvas->BrushColor = QColor(colorref_red(colour), colorref_green(colour), colorref_blue(colour));
  canvas->BrushStyle = Qt::SolidPattern;
  canvas->FillRect(rect);
  canvas->FontColor = text;
  canvas->TextOut(rect.left() + 2, rect.top() + 2, grid->Cells(col, row));
}

void kv_paint_opening_rooms(TStringGrid* grid, int col, int row, const QRect& rect, int32_t first, int32_t second,
                            int32_t fire) {
  if (row <= 0) return;
  // The street is tested first; cells matching neither case are left unpainted.
  if (col == 3 && second == -1)
    kv_paint_cell(grid, col, row, rect, cl_object_street);
  else if ((col == 2 && first == fire) || (col == 3 && second >= 0 && second == fire))
    kv_paint_cell(grid, col, row, rect, cl_object_placement_fire);
}

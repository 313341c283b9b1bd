#pragma once
// The header layouts of the older editors' tables: the header row holds each column's
// layout number, so dropping an unused optional column (the columns to its right moved one
// place left) takes its header with it; and the record of the selected row through the
// table's sort map.

#include <QStringList>

#include <cstdint>
#include <vector>

class QRect;
class TStringGrid;
class Tj_fr_sg_control_;

struct TkvGridHeaderColumn {
  QStringList lines;
  bool text_sort = false;  // else sorted as numbers
};

// Replaces the table's layout (the frame owns it) and writes the layout numbers into row 0.
void kv_set_grid_header(Tj_fr_sg_control_* table, const std::vector<TkvGridHeaderColumn>& columns);
// "0" .. count - 1 into the header row.
void kv_write_header_numbers(TStringGrid* grid, int count);
// Moves every column after col (the hidden cells of each row go with the grid) one place
// left and drops the last.
void kv_drop_grid_column(TStringGrid* grid, int col);
// The record index of the table's current row (rows from 1, through the sort map); -1
// without records, with the grid hidden or outside them.
int32_t kv_selected_record(Tj_fr_sg_control_* table, int32_t record_count);
// A cell of a data row in a scheme colour (a Windows colour value) with its text in white,
// as the older editors mark the fire room and the street (the result views mark in black);
// call it from OnDrawCell, before the table frame's own drawing.
void kv_paint_cell(TStringGrid* grid, int col, int row, const QRect& rect, uint32_t colour,
                   Qt::GlobalColor text = Qt::white);
// The fire room's and the street's colours in the room columns (2 and 3) of an opening's
// row: first and second are the numbers of its rooms (second -1: the street), fire the
// fire room's.
void kv_paint_opening_rooms(TStringGrid* grid, int col, int row, const QRect& rect, int32_t first, int32_t second,
                            int32_t fire);

#pragma once
// The rooms and openings tables of the zone-model editor: header layouts, filling from
// the calculation, dropping the optional columns nobody uses, and the record of the
// selected row through the table's sort map.

#include <QString>

#include <cstdint>

class Raraduru_zon_model_calc;
class TStringGrid;
class Tj_fr_sg_control_;

// Which optional rooms columns some room shows a value in.
struct TzonPlacementColumns {
  bool supply = false;
  bool exhaust = false;
  bool heat_height = false;
  bool heat_threshold = false;
  bool smoke_height = false;
  bool smoke_threshold = false;
};

inline constexpr int zon_placement_columns = 14;
inline constexpr int zon_embrasure_columns = 12;

// Sets the table's header layout (14 rooms columns or 12 openings columns) and row 0.
void zon_set_placement_header(Tj_fr_sg_control_* table);
void zon_set_embrasure_header(Tj_fr_sg_control_* table);

// Moves every column after `col` (the row's hidden cells included) one place left and
// drops the last, so each header number stays with its column.
void zon_drop_grid_column(TStringGrid* grid, int col);

// Fills the rooms rows, the room id in the hidden cell past the last column, drops the
// unused optional columns and, without unconnected rooms, the group column. Shows the
// grid only with rooms. Unset numbers show empty.
TzonPlacementColumns zon_fill_placement_table(Tj_fr_sg_control_* table, const Raraduru_zon_model_calc& calc);
// Fills the openings rows and drops the unused optional columns; shows the grid only
// with openings.
void zon_fill_embrasure_table(Tj_fr_sg_control_* table, const Raraduru_zon_model_calc& calc);

// The calculation index of the record in a table's selected row (through the sort map);
// -1 without records or outside them.
int32_t zon_selected_record(Tj_fr_sg_control_* table, int32_t record_count);

// A number as the tables show it: empty when unset.
QString zon_number_text(double value);

/*
 * Fills a grid with one text row per chosen opening, working out the kind, size and slits from the
 * numeric fields. While the rows are written, three flags note whether any opening has a
 * temperature, a closing time or slits. Columns without a value are dropped afterwards, so the
 * column positions hold only until that step. Sizing and the search panel's column list come last,
 * when the set of columns is final.
 */
#include "models/integral/gui/u_fr_int_model_tables.h"

#include "models/common/gui/kv_gridheaders.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_symbols.h"
#include "ui/kv_stringgrid.h"

// The indices are used unchecked, so each must be a valid opening index. An empty list leaves the
// header row, and all three optional columns go.
void int_fill_embrasure_rows(Tj_fr_sg_control_* list, const Raraduru_int_model_calc& calc,
                             const std::vector<int32_t>& indices) {
  const int n = static_cast<int>(indices.size());
  TStringGrid* g = list->sg();
  g->SetRowCount(n + 1);
  g->SetColCount(int_embrasure_columns);
  kv_write_header_numbers(g, int_embrasure_columns);
  list->row_map.clear();
  bool hasTemperature = false, hasClose = false, hasSlits = false;
  const QString outside = QStringLiteral("На улицу");
  // An index that is not a room, such as -1, is shown as outdoors.
  const auto roomName = [&calc, &outside](int32_t index) {
    return index >= 0 && index < calc.placement_count() ? calc.placements[index].name : outside;
  };
  for (int i = 0; i < n; ++i) {
    const _RARADURU_INT_MODEL_EMBRESURE_& e = calc.embrasures[indices[i]];
    const int row = i + 1;
    // A positive area marks a horizontal opening, sized by area; otherwise width and height are
    // shown.
    const bool horizontal = e.square > 0;
    // Absolute zero is the limit: an opening temperature at or above it makes the opening a
    // window, and a lower value means none is set.
    const bool window = e.opening_temperature >= -273.15;
    g->SetCells(0, row, QString::number(row));
    g->SetCells(1, row, e.name);
    g->SetCells(2, row, roomName(e.placement1));
    g->SetCells(3, row, roomName(e.placement2));
    g->SetCells(4, row, horizontal ? QStringLiteral("горизонтальный") : QStringLiteral("вертикальный"));
    g->SetCells(5, row, window ? QStringLiteral("окно") : horizontal ? QStringLiteral("люк") : QStringLiteral("дверь"));
    g->SetCells(6, row, horizontal ? float_to_str(e.square) + QStringLiteral("м") + sup_2
                                   : float_to_str(e.width) + QStringLiteral("м x ") + float_to_str(e.height) + QStringLiteral("м"));
    g->SetCells(7, row, float_to_str(e.level));
    g->SetCells(8, row, float_to_str(e.consumption_coeff));
    g->SetCells(9, row, window ? float_to_str(e.opening_temperature) : QStringLiteral("-"));
    hasTemperature |= window;
    g->SetCells(10, row, e.close_time >= 0 ? float_to_str(e.close_time) : QStringLiteral("-"));
    hasClose |= e.close_time >= 0;
    QString slits;
    const double values[] = {e.slit_h1, e.slit_h2, e.slit_w1, e.slit_w2};
    const char* sides[] = {"Л-", "П-", "В-", "Н-"};
    // Slits of zero or less are skipped. In a vertical opening each slit carries its side's
    // prefix; in a horizontal one the values are areas without a side.
    for (int k = 0; k < 4; ++k) {
      if (!(values[k] > 0)) continue;
      slits += horizontal ? float_to_str(values[k]) + QStringLiteral("м") + sup_2 + QStringLiteral("; ")
                          : QString::fromUtf8(sides[k]) + float_to_str(values[k]) + QStringLiteral("м; ");
    }
    if (slits.endsWith(QStringLiteral("; "))) slits.chop(2);
    hasSlits |= !slits.isEmpty();
    g->SetCells(11, row, slits.isEmpty() ? QStringLiteral("-") : slits);
  }
  if (!hasTemperature) {
    // Column 10 is copied over column 9, header included, and then 12 - 2 = 10 is dropped, so
    // closing time now stands in 9 and slits in 10.
    for (int r = 0; r < g->RowCount(); ++r) g->SetCells(9, r, g->Cells(10, r));
    kv_drop_grid_column(g, g->ColCount() - 2);
  }
  // Closing time is second from the end either way: 12 - 2 = 10 with temperatures kept, 11 - 2 = 9
  // without.
  if (!hasClose) kv_drop_grid_column(g, g->ColCount() - 2);
  if (!hasSlits) kv_drop_grid_column(g, g->ColCount() - 1);
  list->auto_size_columns();
  list->j_fr_sg_search_1->fill_columns();
}

#pragma once
// The rooms and openings tables of the zone-model editor: header layouts and filling from
// the calculation, dropping the optional columns nobody uses (kv_gridheaders.h).

#include <QString>

#include <cstdint>
#include <vector>

class Raraduru_zon_model_calc;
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

// Fills the rooms rows, the room id in the hidden cell past the last column, drops the
// unused optional columns and, without unconnected rooms, the group column. Shows the
// grid only with rooms. Unset numbers show empty.
TzonPlacementColumns zon_fill_placement_table(Tj_fr_sg_control_* table, const Raraduru_zon_model_calc& calc);
// Fills the openings rows (all, or those of `refs` in their order) and drops the unused
// optional columns; shows the grid only with openings.
void zon_fill_embrasure_table(Tj_fr_sg_control_* table, const Raraduru_zon_model_calc& calc,
                              const std::vector<int32_t>* refs = nullptr);

// A number as the tables show it: empty when unset.
QString zon_number_text(double value);

// The rooms of the hazard-dynamics list: those of the НВЭ results first, in their order
// and each once (a result without a known room is skipped), then every other room with
// time series, in room order.
std::vector<int32_t> zon_listed_placements(const Raraduru_zon_model_calc& calc);
// An event's text: its caption, then the opening and the room it names.
QString zon_event_text(const Raraduru_zon_model_calc& calc, int32_t event);

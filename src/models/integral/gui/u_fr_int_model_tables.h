#pragma once
// The opening rows of the integral editor's tables and of its opening choice: filled from
// the calculation in the given order, the optional columns nobody uses dropped with their
// headers (kv_gridheaders.h).

#include <cstdint>
#include <vector>

class Raraduru_int_model_calc;
class Tj_fr_sg_control_;

inline constexpr int int_embrasure_columns = 12;

// One row per opening of indices (indices into the calculation's openings), in that order.
void int_fill_embrasure_rows(Tj_fr_sg_control_* list, const Raraduru_int_model_calc& calc,
                             const std::vector<int32_t>& indices);

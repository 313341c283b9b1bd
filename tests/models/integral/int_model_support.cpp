/*
 * Builds the calculations that tests start from: one room with a fire and a load, then a second
 * room joined by a door. fill_valid has to run first, because add_door copies placements[0] and
 * links the door to its number. Both relink once their numbers are set.
 */
#include "models/integral/int_model_support.h"

namespace int_model_support {

void fill_valid(Raraduru_int_model_calc& calc, Raraduru_combustible_substances& catalogue) {
  catalogue.items.resize(1);
  catalogue.item_count = 1;
  catalogue.items[0].id = QStringLiteral("LOAD-0001");
  catalogue.items[0].number = 0;
  // Only the address is kept, so the catalogue must outlive its use through calc.
  calc.combustible_substances = &catalogue;
  _RARADURU_INT_MODEL_CALC_PARAMETR_& p = calc.params;
  p.combustible_substance_number = 0;
  p.id_combustible_substance = QStringLiteral("LOAD-0001");
  p.lin_speed = 0.01;
  set_defaults(calc);
  p.max_calc_time_second = 1800;
  const int32_t i = calc.add_placements(1);
  _RARADURU_INT_MODEL_PLACEMENT_& r = calc.placements[i];
  r.name = QStringLiteral("Зал");
  r.width = 4;
  r.length = 5;
  r.height = 3;
  r.free_volume_percent = 80;
  r.floor_level = 0;
  r.work_zone_level = 1.7;
  r.start_illumination = calc.defaults.start_illumination;
  p.fire_placement_number = r.number;
  calc.update_links();
}

void add_door(Raraduru_int_model_calc& calc) {
  const int32_t i = calc.add_placements(1);
  _RARADURU_INT_MODEL_PLACEMENT_& r = calc.placements[i];
  r = calc.placements[0];
  r.name = QStringLiteral("Холл");
  // The copy above also overwrote the new room's number with room 0's; this puts back the last one
  // issued.
  r.number = calc.next_placement_number - 1;
  const int32_t e = calc.add_embrasures(1);
  _RARADURU_INT_MODEL_EMBRESURE_& o = calc.embrasures[e];
  o.name = QStringLiteral("Д1");
  o.width = 1;
  o.height = 2;
  o.level = 0;
  o.consumption_coeff = 0.64;
  o.placement1_number = calc.placements[0].number;
  o.placement2_number = r.number;
  calc.update_links();
}

}  // namespace int_model_support

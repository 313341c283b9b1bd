/*
 * Fills a calculation and a one-item catalogue, both owned by the caller, with fixed values, so
 * that repeated runs start from the same inputs. Rooms are added before the fire room and the door
 * are set, because both refer to rooms by number. The relink comes last, when those numbers are
 * known.
 */
#pragma once
// A zone calculation that validates without a message: rooms A (the fire room) and B,
// 4 × 5 × 3 m, joined by the door D; the catalogue of one load.

#include <QString>

#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace kvtest {

inline void FillZonValid(Raraduru_zon_model_calc& calc, Raraduru_combustible_substances& loads) {
  loads.items.resize(1);
  loads.items[0].id = QStringLiteral("0b1c2d3e-0000-4000-8000-000000000001");
  loads.items[0].number = 0;
  loads.item_count = 1;
  // The calculation keeps the catalogue's address, so the catalogue must live as long as the
  // calculation uses it.
  calc.substances = &loads;
  auto& p = calc.param;
  p.combustible_substance_index = 0;
  // The index above and this id name the same catalogue item and must be changed together.
  p.id_combustible_substance = loads.items[0].id;
  p.lin_speed = 0.01;
  p.mass_combust_subst_m2 = 200;
  p.flame_height = 0.5;
  p.absorption_part = 0.25;
  p.adiabat_value = 1.4;
  p.begin_temperature = 20;
  p.atmospheric_temperature = 20;
  p.pressure_at_zero = 101325;
  p.specific_heat_isobaric = 1003.4;
  p.heat_loss_coeff = 0.25;
  p.completeness_combustion_coeff = 0.9;
  p.min_oxygen_concentration = 1e-6;
  p.count_step = 1e-5;
  p.max_calc_time_second = 1800;
  p.critical_temperature = 70;
  p.critical_o2 = 0.226;
  p.critical_co2 = 0.11;
  p.critical_hcl = 2.3e-5;
  p.critical_co = 0.00116;
  p.reflection_coeff = 0.3;
  p.visibility_threshold = 0.3;
  p.max_smoke_visibility_distance = 20;
  calc.add_placements(2);
  for (int32_t i = 0; i < 2; ++i) {
    auto& r = calc.placements[i];
    r.name = QString::fromLatin1(i == 0 ? "A" : "B");
    r.width = 4;
    r.length = 5;
    r.height = 3;
    r.free_volume_percent = 80;
    r.floor_level = 0;
    r.work_zone_level = 1.7;
    r.start_illumination = 33.9445;
  }
  p.fire_placement_number = calc.placements[0].number;
  // The call returns the index of the opening it added.
  auto& d = calc.embrasures[calc.add_embrasures(1)];
  d.name = QStringLiteral("D");
  d.placement1_number = calc.placements[0].number;
  d.placement2_number = calc.placements[1].number;
  d.width = 1;
  d.height = 2;
  d.level = 0;
  d.consumption_coeff = 0.64;
  calc.relink();
}

}  // namespace kvtest

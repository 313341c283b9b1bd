#pragma once
// A room calculation that validates without a message: a rectangular room 4 × 5 × 3 m,
// 80 % free, with one spreading load.

#include <QString>

#include "models/room/u_rudoded_6m_model.h"

namespace kvtest {

inline void FillRoomValid(Raraduru_6m_model_calc& c) {
  auto& p = c.params;
  p.is_rectangular = true;
  p.width = 4;
  p.length = 5;
  p.height = 3;
  p.area = legacy_null_double;
  p.free_volume_percent = 80;
  p.work_zone_level = 1.7;
  p.platform_height = 0;
  p.level_difference = 0;
  p.calc_work_zone = 0;
  p.fire_type_radial = true;
  p.heat_loss_coeff = 0.55;
  p.reflection_coeff = 0.3;
  p.max_smoke_visibility_distance = 20;
  p.begin_temperature = 38;
  p.has_spread_load = true;
  auto& load = c.loads[c.loads.add(1)];
  load.id = QStringLiteral("L1");
  load.name = QStringLiteral("Бумага");
  load.q = 13.4;
  load.lin_speed = 0.0125;
  load.psi_ud = 0.011;
  load.dm = 53;
  load.l_o2 = 1.15;
  load.l_co = 0.03;
  load.l_co2 = 0.6;
  load.l_hcl = 0;
}

}  // namespace kvtest

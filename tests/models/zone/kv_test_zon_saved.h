#pragma once
// The zone calculation the server tests save: one catalogue load, a hall and a lobby of
// 20 m² joined by one door, the fire in the first room.

#include <QString>
#include <QUuid>

#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace kvtest {

// Fills calc (its db set by the caller) and a one-load catalogue; first_room names the fire
// room (a quote in it checks the statements' quoting).
inline void FillZonTwoRooms(Raraduru_zon_model_calc& calc, Raraduru_combustible_substances& catalogue,
                            const QString& first_room) {
  catalogue.items.resize(1);
  catalogue.items[0].id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  catalogue.items[0].number = 0;
  catalogue.item_count = 1;
  calc.substances = &catalogue;
  auto& p = calc.param;
  p.name = QStringLiteral("Цех");
  p.combustible_substance_index = 0;
  p.max_calc_time_second = 90;
  p.begin_temperature = 20;
  p.flame_height = 0.5;
  p.absorption_part = 0.25;
  p.lin_speed = 0.01;
  calc.report_format_default(p.report_format_record);
  calc.add_placements(2);
  for (int32_t i = 0; i < 2; ++i) {
    auto& r = calc.placements[i];
    r.name = i == 0 ? first_room : QStringLiteral("Холл");
    r.area = 20;
    r.height = 3;
    r.free_volume_percent = 80;
  }
  p.fire_placement_number = calc.placements[0].number;
  calc.add_embrasures(1);
  auto& o = calc.embrasures[0];
  o.name = QStringLiteral("Д1");
  o.square = 2;
  o.consumption_coeff = 0.64;
  o.level = 0;
  o.placement1_number = calc.placements[0].number;
  o.placement2_number = calc.placements[1].number;
  calc.relink();
}

}  // namespace kvtest

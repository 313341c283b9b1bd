#pragma once
// A calculation of the integral model that validates without a message, and the message
// texts built as the validation writes them.

#include <QString>
#include <QUuid>

#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"

namespace int_model_support {

inline QString room_msg(const QString& name, const QString& suffix) {
  return QStringLiteral("Ошибка в параметрах помещения '") + name + suffix;
}
inline QString opening_msg(const QString& name, const QString& suffix) {
  return QStringLiteral("Ошибка в параметрах проёма '") + name + suffix;
}
inline QString calc_msg(const QString& rest) { return QStringLiteral("Ошибка в параметрах расчёта. ") + rest; }
inline QString warning_msg(const QString& name) {
  return QStringLiteral("Внимание! В помещении '") + name + QStringLiteral("' нет дверных проёмов.");
}

// The user's access flags, installed for the life of the object.
class TestAccess {
public:
  TestAccess() : FSaved(KvApplication()->UserAccess()) { KvApplication()->SetUserAccessService(&Access); }
  ~TestAccess() { KvApplication()->SetUserAccessService(FSaved); }
  void set(bool step, bool max_time) {
    Access.RetIModelCalcStep = step;
    Access.RetIModelCalcMaxTime = max_time;
  }
  TkvUserAccess Access;

private:
  TkvUserAccess* FSaved = nullptr;
};

// The inputs a new calculation takes from the model's defaults.
inline void set_defaults(Raraduru_int_model_calc& calc) {
  _RARADURU_INT_MODEL_CALC_PARAMETR_& p = calc.params;
  const _RARADURU_INT_MODEL_DEFAULTS_& d = calc.defaults;
  p.mass_combust_subst_m2 = d.mass_combust_subst_m2;
  p.adiabat_value = d.adiabat_value;
  p.begin_temperature = d.begin_temperature;
  p.atmospheric_temperature = d.atmospheric_temperature;
  p.pressure_at_zero = d.pressure_at_zero;
  p.specific_heat_isobaric = d.specific_heat_isobaric;
  p.heat_loss_coeff = d.heat_loss_coeff;
  p.completeness_combustion_coeff = d.completeness_combustion_coeff;
  p.min_oxygen_concentration = d.min_oxygen_concentration;
  p.count_step = d.count_step;
  p.extraction_vent_delay = d.extraction_vent_delay;
  p.forced_vent_delay = d.forced_vent_delay;
  p.critical_temperature = d.critical_temperature;
  p.critical_o2 = d.critical_o2;
  p.critical_co2 = d.critical_co2;
  p.critical_hcl = d.critical_hcl;
  p.critical_co = d.critical_co;
  p.reflection_coeff = d.reflection_coeff;
  p.visibility_threshold = d.visibility_threshold;
  p.max_smoke_visibility_distance = d.max_smoke_visibility_distance;
}

// The catalogue's first load, the solid "Мебель" (MJ/kg), under a new id.
inline _RARADURU_COMBUSTIBLE_SUBSTANCE_ furniture_load() {
  _RARADURU_COMBUSTIBLE_SUBSTANCE_ load;
  load.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  load.name = QStringLiteral("Мебель");
  load.number = 0;
  load.q = 13.8, load.lin_speed = 0.0108, load.psi_ud = 0.0145, load.dm = 270;
  load.l_o2 = 1.03, load.l_co = 0.0022, load.l_co2 = 0.203;
  return load;
}

// One hall "Зал" 10 × 5 × 3 m as the room dialog leaves it in a new calculation.
inline _RARADURU_INT_MODEL_PLACEMENT_& add_hall(Raraduru_int_model_calc& calc) {
  auto& room = calc.placements[calc.add_placements(1)];
  room.name = QStringLiteral("Зал");
  room.width = 10;
  room.length = 5;
  room.height = 3;
  room.free_volume_percent = 80;
  room.floor_level = 0;
  room.work_zone_level = 1.7;
  room.start_illumination = 50;
  calc.update_links();
  return room;
}

// One room "Зал" (4 × 5 × 3 m, floor 0), the fire room, a catalogue with one load.
void fill_valid(Raraduru_int_model_calc& calc, Raraduru_combustible_substances& catalogue);
// A second room "Холл" joined to the first by the door "Д1" (1 × 2 m at level 0).
void add_door(Raraduru_int_model_calc& calc);

}  // namespace int_model_support

#include "models/integral/int_model_support.h"

#include "core/kv_application.h"

namespace int_model_support {

TestAccess::TestAccess() {
  TkvApplication* app = KvApplication();
  FSaved = app->UserAccess();
  app->SetUserAccessService(&Access);
}

TestAccess::~TestAccess() { KvApplication()->SetUserAccessService(FSaved); }

void fill_valid(Raraduru_int_model_calc& calc, Raraduru_combustible_substances& catalogue) {
  catalogue.items.resize(1);
  catalogue.item_count = 1;
  catalogue.items[0].id = QStringLiteral("LOAD-0001");
  catalogue.items[0].number = 0;
  calc.combustible_substances = &catalogue;
  _RARADURU_INT_MODEL_CALC_PARAMETR_& p = calc.params;
  const _RARADURU_INT_MODEL_DEFAULTS_& d = calc.defaults;
  p.combustible_substance_number = 0;
  p.id_combustible_substance = QStringLiteral("LOAD-0001");
  p.lin_speed = 0.01;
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
  p.max_calc_time_second = 1800;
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
  const int32_t i = calc.add_placements(1);
  _RARADURU_INT_MODEL_PLACEMENT_& r = calc.placements[i];
  r.name = QStringLiteral("Зал");
  r.width = 4;
  r.length = 5;
  r.height = 3;
  r.free_volume_percent = 80;
  r.floor_level = 0;
  r.work_zone_level = 1.7;
  r.start_illumination = d.start_illumination;
  p.fire_placement_number = r.number;
  calc.update_links();
}

void add_door(Raraduru_int_model_calc& calc) {
  const int32_t i = calc.add_placements(1);
  _RARADURU_INT_MODEL_PLACEMENT_& r = calc.placements[i];
  r = calc.placements[0];
  r.name = QStringLiteral("Холл");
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

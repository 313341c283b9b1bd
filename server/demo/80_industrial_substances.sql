-- Reference substances of the industrial-risk model (no owner: nobody changes them) and
-- the equipment classifier with its typical situations. Heats in J/kg, specific heats in
-- J/(kg·K), pressures in Pa, temperatures in kelvin, molar masses in kg/kmol. The demo
-- calculations of the model name these ids.
INSERT INTO sh_computing_industrial_accident.tbl_cs_gas_c
  (id, name, description, long_name, molar_mass, density, coeff_z_value, expansion_degree, heat_of_combustion,
   adiabat_value, fireball_radiation_density, ignition_concentration, jet_radiation_density,
   fireball_generation_time, combustible_class)
VALUES
  ('a8000000-0000-4000-8000-000000000001', 'Метан', 'Природный газ', 'CH4', 16.04, 0.717, 0.1, 7, 50000000,
   1.31, 350, 5.28, 200, NULL, 3),
  ('a8000000-0000-4000-8000-000000000002', 'Пропан', 'Газовая фаза', 'C3H8', 44.1, 2.01, 0.1, 7, 46350000,
   1.13, 350, 2.3, 200, NULL, 1),
  ('a8000000-0000-4000-8000-000000000003', 'Водород', NULL, 'H2', 2.016, 0.0899, 0.1, 7, 119830000,
   1.41, 350, 4.12, 200, NULL, 0)
ON CONFLICT (id) DO NOTHING;

-- Liquid types: 3 petrol, 4 diesel; the oil has no known vapour pressure.
INSERT INTO sh_computing_industrial_accident.tbl_cs_liquid_c
  (id, name, description, long_name, density, heat_of_combustion, molar_mass, fireball_generation_time,
   fireball_radiation_density, flash_temperature, saturated_vapour_pressure, combustible_class, antoine_constant_a,
   antoine_constant_b, antoine_constant_ca, specific_burnout_speed, evaporation_rate, normal_boiling_point,
   specific_heat, expansion_degree, coeff_z_value, ignition_concentration, jet_radiation_density, is_oil_product,
   id_liquid_type, vaporization_heat)
VALUES
  ('a8100000-0000-4000-8000-000000000001', 'Бензин', 'Бензин АИ-92', 'Бензин', 730, 44000000, 95.3, NULL, 450,
   236.15, 33000, 3, 4.12311, 664.976, 221.695, 0.06, NULL, 368.15, 2090, 7, 0.1, 1.06, 200, true, 3, 300000),
  ('a8100000-0000-4000-8000-000000000002', 'Дизельное топливо', 'Летнее', 'ДТ', 840, 42700000, 172.3, NULL, 450,
   313.15, 1100, 2, 5.07828, 1255.73, 199.523, 0.042, NULL, 553.15, 2050, 7, 0.1, 0.61, 200, true, 4, 250000),
  ('a8100000-0000-4000-8000-000000000003', 'Масло трансформаторное', 'Давление паров не известно', 'Масло', 880,
   43100000, 300, NULL, 450, 423.15, NULL, 1, NULL, NULL, NULL, 0.04, NULL, 573.15, 1880, 7, 0.1, NULL, 200, true,
   NULL, 210000)
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_computing_industrial_accident.tbl_cs_liquefied_gas_c
  (id, name, long_name, description, ignition_concentration, coeff_z_value, expansion_degree, specific_heat,
   normal_boiling_point, evaporation_rate, specific_burnout_speed, vaporization_heat, vapour_density, density,
   critical_temperature, critical_pressure, antoine_constant_a, antoine_constant_b, antoine_constant_ca, molar_mass,
   fireball_generation_time, fireball_radiation_density, heat_of_combustion, saturated_vapour_pressure,
   flash_temperature, jet_radiation_density, combustible_class, id_liquid_type, is_oil_product)
VALUES
  ('a8200000-0000-4000-8000-000000000001', 'Пропан-бутан (СУГ)', 'СУГ', 'Смесь пропана и бутана', 1.8, 0.1, 7,
   2230, 231.15, NULL, 0.099, 360000, 2.1, 530, 369.8, 4250000, 3.95, 803.8, 246.9, 51.1, NULL, 450, 46000000,
   800000, 169.15, 200, 1, 2, false)
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_computing_industrial_accident.tbl_sys_equipment_description
  (id, two_phase_name, number, name, equipment_defaults, object_defaults, is_underground, is_gas_phase,
   is_liquid_phase, is_valves, is_gas, is_isothermal, is_liquefied_gas, is_liquid, is_manual, is_pipeline,
   is_reservoir, is_tank, is_two_phase)
VALUES
  (1, NULL, '0', 'Задать вручную', NULL, NULL, false, false, false, false, false, false, false, false, true, false,
   false, false, false),
  (2, NULL, '1.1', 'Резервуар вертикальный стальной с ЛВЖ', E'spill_coeff=0.8', E'fireball_on=0\r\nhorizontal_jet_on=0\r\nvertical_jet_on=0',
   false, false, true, false, false, false, false, true, false, false, true, false, false),
  (3, NULL, '2.1', 'Трубопровод газовый надземный', E'spill_coeff=1', E'fireball_on=0\r\nhorizontal_jet_on=1\r\nvertical_jet_on=1',
   false, true, false, false, true, false, false, false, false, true, false, false, false)
ON CONFLICT (id) DO NOTHING;

-- The reservoir has situations for tanks of 50, 100 and 200 m and two for any size.
INSERT INTO sh_computing_industrial_accident.tbl_sys_model_situations
  (id, id_equipment_description, type, opening_diameter, outflow, frequency, for_diameter)
VALUES
  (1, 2, 'Opening', 0.025, 0.8, 0.000088, 50),
  (2, 2, 'Opening', 0.1, 0.8, 0.000012, 50),
  (3, 2, 'Opening', 0.025, 0.8, 0.000088, 100),
  (4, 2, 'Opening', 0.1, 0.8, 0.000012, 100),
  (5, 2, 'Opening', 0.025, 0.8, 0.000088, 200),
  (6, 2, 'Opening', 0.1, 0.8, 0.000012, 200),
  (7, 2, 'CompleteDestruction', NULL, 0.8, 0.00001, NULL),
  (8, 2, 'SurfaceFire', NULL, 0.8, 0.000025, NULL),
  (9, 3, 'Opening', 0.0125, 0.62, 0.0000057, NULL),
  (10, 3, 'CompleteDestruction', NULL, 0.62, 0.0000014, NULL)
ON CONFLICT (id) DO NOTHING;

-- The industrial-risk model (file type 7, "TF_CALC_RISK_INDUSTRIAL"): a calculation's
-- parameters, its site plan (objects, vertices, substances, equipment, situations,
-- pictures, building fire risks, inclusions), job positions, literature, measures and
-- acceptable probabilities as the program's save writes them, and what the stand-in
-- computation gives back. The name and the folder live in the file entry; every row goes
-- with it. Storage tables end in _s and are keyed per calculation, so a copy keeps the
-- program's own ids; the program reads views of the names it queries, which answer only
-- the owner and the users the calculation is shared with.

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_calcs_s (
  id uuid PRIMARY KEY REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  description text,
  data text,
  address text,
  customer text,
  executor text,
  genitive_object_name text,
  log text,
  legend text,
  width double precision,
  height double precision,
  temperature double precision,
  air_density double precision,
  human_mass double precision,
  damage_probability double precision,
  adiabat_value double precision,
  encumber_class integer,
  calm_probability double precision,
  containment_time double precision,
  evacuation_path_multiplier double precision,
  fireball_probability double precision,
  horizontal_jet_probability double precision,
  max_temperature double precision,
  pre_evacuation_time double precision,
  use_cascades boolean NOT NULL DEFAULT false,
  social_risk double precision,
  residential_individual_risk double precision,
  individual_risk double precision,
  residential_area_affected boolean NOT NULL DEFAULT false,
  shockwave_for_pipeline_gas boolean NOT NULL DEFAULT false,
  shockwave_for_pipeline_liquid boolean NOT NULL DEFAULT false,
  shockwave_for_tank_gas boolean NOT NULL DEFAULT false,
  shockwave_for_tank_liquid boolean NOT NULL DEFAULT false,
  air_heat_conductivity double precision,
  air_kinematic_viscosity double precision,
  average_wind_speed double precision,
  calculate_air_heat_conductivity boolean NOT NULL DEFAULT true,
  calculate_air_kinematic_viscosity boolean NOT NULL DEFAULT true,
  pressure_wave_share double precision,
  has_liquefied_gas boolean NOT NULL DEFAULT false,
  wind_direction double precision,
  -- the file entry's status, kept here for the status read (trigger below)
  id_last_status integer,
  oper_type integer NOT NULL DEFAULT 1
);

-- The calculation row with its owner, name and folder from the file entry.
CREATE OR REPLACE VIEW sh_computing_industrial_accident.tbl_calcs_c WITH (security_barrier) AS
  SELECT c.id, f.id_parent, f.id_user AS id_user_owner, f.name, c.description, c.data, c.address, c.customer,
         c.executor, c.genitive_object_name, c.log, c.legend, c.width, c.height, c.temperature, c.air_density,
         c.human_mass, c.damage_probability, c.adiabat_value, c.encumber_class, c.calm_probability,
         c.containment_time, c.evacuation_path_multiplier, c.fireball_probability, c.horizontal_jet_probability,
         c.max_temperature, c.pre_evacuation_time, c.use_cascades, c.social_risk, c.residential_individual_risk,
         c.individual_risk, c.residential_area_affected, c.shockwave_for_pipeline_gas,
         c.shockwave_for_pipeline_liquid, c.shockwave_for_tank_gas, c.shockwave_for_tank_liquid,
         c.air_heat_conductivity, c.air_kinematic_viscosity, c.average_wind_speed,
         c.calculate_air_heat_conductivity, c.calculate_air_kinematic_viscosity, c.pressure_wave_share,
         c.has_liquefied_gas, c.wind_direction, c.id_last_status, c.oper_type
  FROM sh_computing_industrial_accident.tbl_calcs_s c
  JOIN sh_computing.tbl_kv_files f ON f.id = c.id
  WHERE c.id IN (SELECT r.id FROM sh_computing.vw_kv_files_readable r);

-- The plan's legend is written by an UPDATE of the row's view: only the legend, and only
-- by a user who may write the calculation.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.trg_calcs_legend_u() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF (sh_computing.fn_kv_calc_check_write(sh_computing.fn_kv_files_session_user(),
                                          sh_computing_industrial_accident.fn_kv_client_ip(), OLD.id)).id IS NULL THEN
    RETURN NULL;
  END IF;
  UPDATE sh_computing_industrial_accident.tbl_calcs_s SET legend = NEW.legend WHERE id = OLD.id;
  RETURN NEW;
END;
$$;
CREATE OR REPLACE TRIGGER trg_kv_calcs_legend
  INSTEAD OF UPDATE ON sh_computing_industrial_accident.tbl_calcs_c
  FOR EACH ROW EXECUTE FUNCTION sh_computing_industrial_accident.trg_calcs_legend_u();

-- The status of the file entry follows into the calculation row.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.trg_file_status() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  UPDATE sh_computing_industrial_accident.tbl_calcs_s SET id_last_status = NEW.id_last_status
  WHERE id = NEW.id AND id_last_status IS DISTINCT FROM NEW.id_last_status;
  RETURN NULL;
END;
$$;
CREATE OR REPLACE TRIGGER trg_kv_industrial_accident_status
  AFTER UPDATE OF id_last_status ON sh_computing.tbl_kv_files
  FOR EACH ROW WHEN (NEW.i_id_file_type = 7) EXECUTE FUNCTION sh_computing_industrial_accident.trg_file_status();

-- The writers that lack the client's address take the connection's.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_kv_client_ip() RETURNS inet
LANGUAGE sql STABLE AS $$
  SELECT coalesce(inet_client_addr(), '127.0.0.1'::inet);
$$;

-- Every row write: a GUID row id and a calculation the user may write. The calculation
-- stays the transaction's, so rows named by an object or a position id (which a copy
-- shares with its source) land in the calculation being saved.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_kv_calc_write(
  p_oper_id_user text, p_id_calc uuid, p_id text) RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  IF sh_computing.fn_kv_text_to_uuid(p_id) IS NULL THEN
    RAISE EXCEPTION 'INCORRECT_ID: %', coalesce(p_id, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  IF (sh_computing.fn_kv_calc_check_write(
        sh_computing.fn_kv_text_to_uuid(p_oper_id_user), sh_computing_industrial_accident.fn_kv_client_ip(),
        p_id_calc)).id IS NULL THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', coalesce(p_id_calc::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  PERFORM set_config('var.ia_id_calc', p_id_calc::text, true);
  RETURN p_id_calc;
END;
$$;

-- The calculation of an object or a position row (p_table: its stored table): the one
-- being saved in this transaction first, else the newest.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_kv_row_calc(p_table text, p_id text) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_calc uuid;
BEGIN
  EXECUTE format('SELECT id_calc FROM sh_computing_industrial_accident.%I WHERE id = $1
                  ORDER BY id_calc IS NOT DISTINCT FROM $2 DESC, ord DESC LIMIT 1', p_table)
  INTO v_calc
  USING sh_computing.fn_kv_text_to_uuid(p_id),
        sh_computing.fn_kv_text_to_uuid(current_setting('var.ia_id_calc', true));
  RETURN v_calc;
END;
$$;

-- Writes one row of a stored table (p_table) of the calculation: p_row names its columns;
-- a row of the same id in the calculation is replaced, keeping its place.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_kv_row_put(
  p_table text, p_id_calc uuid, p_oper_id_user text, p_id text, p_row jsonb) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_cols text;
  v_set text;
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_calc_write(p_oper_id_user, p_id_calc, p_id);
  SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum),
         string_agg(format('%1$I = excluded.%1$I', a.attname), ', ' ORDER BY a.attnum)
           FILTER (WHERE a.attname NOT IN ('id_calc', 'id'))
  INTO v_cols, v_set
  FROM pg_attribute a
  WHERE a.attrelid = format('sh_computing_industrial_accident.%I', p_table)::regclass
    AND a.attnum > 0 AND NOT a.attisdropped AND a.attname NOT IN ('ord', 'oper_type');
  EXECUTE format('INSERT INTO sh_computing_industrial_accident.%1$I (%2$s)
                  SELECT %2$s FROM jsonb_populate_record(NULL::sh_computing_industrial_accident.%1$I, $1)
                  ON CONFLICT (id_calc, id) DO UPDATE SET %3$s, oper_type = 2', p_table, v_cols, v_set)
  USING p_row || jsonb_build_object('id_calc', p_id_calc, 'id', p_id::uuid);
  RETURN p_id::uuid;
END;
$$;

-- Writes, in the order of the program's save.

-- The calculation's parameters: the file entry first (a new one in the given folder),
-- then the row. Returns the id.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_calcs_iu(
  p_oper_id_user text, p_id text, p_name text, p_data text, p_id_parent text, p_width double precision,
  p_height double precision, p_temperature double precision, p_air_density double precision,
  p_human_mass double precision, p_damage_probability double precision, p_adiabat_value double precision,
  p_encumber_class integer, p_calm_probability double precision, p_containment_time double precision,
  p_evacuation_path_multiplier double precision, p_fireball_probability double precision,
  p_horizontal_jet_probability double precision, p_max_temperature double precision,
  p_pre_evacuation_time double precision, p_use_cascades boolean, p_social_risk double precision,
  p_residential_individual_risk double precision, p_individual_risk double precision,
  p_residential_area_affected boolean, p_address text, p_customer text, p_description text, p_executor text,
  p_shockwave_for_pipeline_gas boolean, p_shockwave_for_pipeline_liquid boolean,
  p_shockwave_for_tank_gas boolean, p_shockwave_for_tank_liquid boolean,
  p_air_heat_conductivity double precision, p_air_kinematic_viscosity double precision,
  p_average_wind_speed double precision, p_calculate_air_heat_conductivity boolean,
  p_calculate_air_kinematic_viscosity boolean, p_pressure_wave_share double precision,
  p_genitive_object_name text, p_has_liquefied_gas boolean, p_wind_direction double precision)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid := sh_computing.fn_kv_text_to_uuid(p_id);
  v_user uuid := sh_computing.fn_kv_text_to_uuid(p_oper_id_user);
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(v_user);
  PERFORM sh_computing.fn_kv_calc_file_save(v_user, sh_computing_industrial_accident.fn_kv_client_ip(), v_id,
                                            sh_computing.fn_kv_text_to_uuid(p_id_parent), p_name, 7);
  PERFORM set_config('var.ia_id_calc', v_id::text, true);
  INSERT INTO sh_computing_industrial_accident.tbl_calcs_s AS c (
    id, description, data, address, customer, executor, genitive_object_name, width, height, temperature,
    air_density, human_mass, damage_probability, adiabat_value, encumber_class, calm_probability,
    containment_time, evacuation_path_multiplier, fireball_probability, horizontal_jet_probability,
    max_temperature, pre_evacuation_time, use_cascades, social_risk, residential_individual_risk,
    individual_risk, residential_area_affected, shockwave_for_pipeline_gas, shockwave_for_pipeline_liquid,
    shockwave_for_tank_gas, shockwave_for_tank_liquid, air_heat_conductivity, air_kinematic_viscosity,
    average_wind_speed, calculate_air_heat_conductivity, calculate_air_kinematic_viscosity,
    pressure_wave_share, has_liquefied_gas, wind_direction, id_last_status, oper_type)
  VALUES (
    v_id, p_description, p_data, p_address, p_customer, p_executor, p_genitive_object_name, p_width, p_height,
    p_temperature, p_air_density, p_human_mass, p_damage_probability, p_adiabat_value, p_encumber_class,
    p_calm_probability, p_containment_time, p_evacuation_path_multiplier, p_fireball_probability,
    p_horizontal_jet_probability, p_max_temperature, p_pre_evacuation_time, coalesce(p_use_cascades, false),
    p_social_risk, p_residential_individual_risk, p_individual_risk, coalesce(p_residential_area_affected, false),
    coalesce(p_shockwave_for_pipeline_gas, false), coalesce(p_shockwave_for_pipeline_liquid, false),
    coalesce(p_shockwave_for_tank_gas, false), coalesce(p_shockwave_for_tank_liquid, false),
    p_air_heat_conductivity, p_air_kinematic_viscosity, p_average_wind_speed,
    coalesce(p_calculate_air_heat_conductivity, false), coalesce(p_calculate_air_kinematic_viscosity, false),
    p_pressure_wave_share, coalesce(p_has_liquefied_gas, false), p_wind_direction,
    (SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = v_id), 1)
  ON CONFLICT (id) DO UPDATE SET
    description = excluded.description, data = excluded.data, address = excluded.address,
    customer = excluded.customer, executor = excluded.executor, genitive_object_name = excluded.genitive_object_name,
    width = excluded.width, height = excluded.height, temperature = excluded.temperature,
    air_density = excluded.air_density, human_mass = excluded.human_mass,
    damage_probability = excluded.damage_probability, adiabat_value = excluded.adiabat_value,
    encumber_class = excluded.encumber_class, calm_probability = excluded.calm_probability,
    containment_time = excluded.containment_time, evacuation_path_multiplier = excluded.evacuation_path_multiplier,
    fireball_probability = excluded.fireball_probability,
    horizontal_jet_probability = excluded.horizontal_jet_probability, max_temperature = excluded.max_temperature,
    pre_evacuation_time = excluded.pre_evacuation_time, use_cascades = excluded.use_cascades,
    social_risk = excluded.social_risk, residential_individual_risk = excluded.residential_individual_risk,
    individual_risk = excluded.individual_risk, residential_area_affected = excluded.residential_area_affected,
    shockwave_for_pipeline_gas = excluded.shockwave_for_pipeline_gas,
    shockwave_for_pipeline_liquid = excluded.shockwave_for_pipeline_liquid,
    shockwave_for_tank_gas = excluded.shockwave_for_tank_gas,
    shockwave_for_tank_liquid = excluded.shockwave_for_tank_liquid,
    air_heat_conductivity = excluded.air_heat_conductivity, air_kinematic_viscosity = excluded.air_kinematic_viscosity,
    average_wind_speed = excluded.average_wind_speed,
    calculate_air_heat_conductivity = excluded.calculate_air_heat_conductivity,
    calculate_air_kinematic_viscosity = excluded.calculate_air_kinematic_viscosity,
    pressure_wave_share = excluded.pressure_wave_share, has_liquefied_gas = excluded.has_liquefied_gas,
    wind_direction = excluded.wind_direction, oper_type = 2;
  RETURN v_id;
END;
$$;

-- Rows of the plan, the positions, the literature, the measures and the acceptable
-- probabilities: each writer keeps the program's id under the calculation.

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_objects_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  name text,
  data text,
  code text,
  object_type text,
  uid uuid,
  risk double precision,
  calculate_destruction boolean,
  accident_risk double precision,
  id_apparatus_class smallint,
  accident_risk_value double precision,
  average_death_toll double precision,
  density double precision,
  density_set boolean,
  population double precision,
  social_risk double precision,
  above_premises boolean,
  fire_risk_value double precision,
  neighbor_risk_value double precision,
  using_fire_risk boolean,
  using_accident_risk boolean,
  using_neighbor_risk boolean,
  flash_on boolean,
  heat_wave_on boolean,
  pressure_on boolean,
  fireball_on boolean,
  splinters_on boolean,
  flame_on boolean,
  horizontal_jet_on boolean,
  vertical_jet_on boolean,
  mobile boolean,
  disposition_probability double precision,
  id_primary_combustible uuid,
  id_secondary_combustible uuid,
  gas_contents double precision,
  liquid_contents double precision,
  id_primary_equipment uuid,
  id_secondary_equipment uuid,
  two_phase_consumption double precision,
  two_phase_mass double precision,
  fire_risk_value_ovr double precision,
  neighbor_risk_value_ovr double precision,
  accident_risk_value_ovr double precision,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.tbl_objects_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.name, s.data, s.code, s.object_type, s.uid, s.risk, s.calculate_destruction,
         s.accident_risk, s.id_apparatus_class, s.accident_risk_value, s.average_death_toll, s.density,
         s.density_set, s.population, s.social_risk, s.above_premises, s.fire_risk_value,
         s.neighbor_risk_value, s.using_fire_risk, s.using_accident_risk, s.using_neighbor_risk, s.flash_on,
         s.heat_wave_on, s.pressure_on, s.fireball_on, s.splinters_on, s.flame_on, s.horizontal_jet_on,
         s.vertical_jet_on, s.mobile, s.disposition_probability, s.id_primary_combustible,
         s.id_secondary_combustible, s.gas_contents, s.liquid_contents, s.id_primary_equipment,
         s.id_secondary_equipment, s.two_phase_consumption, s.two_phase_mass, s.fire_risk_value_ovr,
         s.neighbor_risk_value_ovr, s.accident_risk_value_ovr, s.oper_type, s.ord
  FROM sh_computing_industrial_accident.tbl_objects_s s
  WHERE s.oper_type <> 3 AND s.id_calc IN (SELECT r.id FROM sh_computing.vw_kv_files_readable r);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_objects_c AS
  SELECT * FROM sh_computing_industrial_accident.tbl_objects_c
  WHERE id_calc = sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))
  ORDER BY ord DESC;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_object_points_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_object uuid,
  id_parent uuid,
  x double precision,
  y double precision,
  z double precision,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_object_points_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.id_object, s.id_parent, s.x, s.y, s.z, s.oper_type, s.ord
  FROM sh_computing_industrial_accident.tbl_object_points_s s
  WHERE s.oper_type <> 3 AND s.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY s.ord;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_combustible_instance_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_object uuid,
  id_combustible_substance uuid,
  id_cs_type smallint,
  name text,
  molar_mass double precision,
  density double precision,
  adiabat_value double precision,
  coeff_z_value double precision,
  expansion_degree double precision,
  fireball_generation_time double precision,
  fireball_radiation_density double precision,
  heat_of_combustion double precision,
  ignition_concentration double precision,
  jet_radiation_density double precision,
  long_name text,
  evaporation_rate double precision,
  flash_temperature double precision,
  liquid_type text,
  saturated_vapour_pressure double precision,
  specific_burnout_speed double precision,
  spill_coeff double precision,
  combustible_class integer,
  calculate_vapour_pressure boolean,
  antoine_constant_ca double precision,
  antoine_constant_b double precision,
  antoine_constant_a double precision,
  specific_heat double precision,
  normal_boiling_point double precision,
  critical_pressure double precision,
  critical_temperature double precision,
  liquid_density double precision,
  vapour_density double precision,
  vaporization_heat double precision,
  calculate_specific_burnout_speed boolean,
  calculate_heat_radiation_density boolean,
  is_oil_product boolean,
  saturated_vapour_density double precision,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.tbl_combustible_instance_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.id_object, s.id_combustible_substance, s.id_cs_type, s.name, s.molar_mass,
         s.density, s.adiabat_value, s.coeff_z_value, s.expansion_degree, s.fireball_generation_time,
         s.fireball_radiation_density, s.heat_of_combustion, s.ignition_concentration,
         s.jet_radiation_density, s.long_name, s.evaporation_rate, s.flash_temperature, s.liquid_type,
         s.saturated_vapour_pressure, s.specific_burnout_speed, s.spill_coeff, s.combustible_class,
         s.calculate_vapour_pressure, s.antoine_constant_ca, s.antoine_constant_b, s.antoine_constant_a,
         s.specific_heat, s.normal_boiling_point, s.critical_pressure, s.critical_temperature,
         s.liquid_density, s.vapour_density, s.vaporization_heat, s.calculate_specific_burnout_speed,
         s.calculate_heat_radiation_density, s.is_oil_product, s.saturated_vapour_density, s.oper_type, s.ord
  FROM sh_computing_industrial_accident.tbl_combustible_instance_s s
  WHERE s.oper_type <> 3 AND s.id_calc IN (SELECT r.id FROM sh_computing.vw_kv_files_readable r);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_combustible_instance_c AS
  SELECT * FROM sh_computing_industrial_accident.tbl_combustible_instance_c;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_calc_cs_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_cs uuid,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_calc_cs_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.id_cs, s.oper_type, s.ord
  FROM sh_computing_industrial_accident.tbl_calc_cs_s s
  WHERE s.oper_type <> 3 AND s.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY s.ord;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_equipment_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_object uuid,
  banking_spill_coeff double precision,
  emergency_dumping_diameter double precision,
  warmup_time double precision,
  time_to_shutdown double precision,
  length double precision,
  diameter double precision,
  consumption double precision,
  mass double precision,
  excess_pressure double precision,
  pressure_after_shutdown double precision,
  destruction_temperature double precision,
  delta_pressure double precision,
  damage_probability double precision,
  spill_coeff double precision,
  operating_temperature double precision,
  critical_heat_transferrate double precision,
  banking_drainage_diameter double precision,
  banking_height double precision,
  banking_area double precision,
  banking_gross_volume double precision,
  has_banking boolean,
  banking_neighbors_area double precision,
  calculate_destruction boolean,
  head_after_shutdown double precision,
  drainage_diameter double precision,
  calculate_length boolean,
  area double precision,
  banking_type text,
  circular_fire_risk double precision,
  distance_to_banking double precision,
  filling_height double precision,
  max_spill_area double precision,
  vent_explosion_probability double precision,
  volume double precision,
  id_tank_type text,
  with_safeguard boolean,
  liquefied_gas_temperature double precision,
  liquefied_gas_pressure double precision,
  underlayer_start_temperature double precision,
  underlayer_id uuid,
  gas_phase_share double precision,
  liquid_phase_share double precision,
  liquid_phase_temperature double precision,
  safeguard_activation_pressure double precision,
  underlayer_density double precision,
  underlayer_specific_heat double precision,
  underlayer_heat_conductivity_coeff double precision,
  underlayer_name text,
  slave boolean,
  custom_jet_formula boolean,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.tbl_equipment_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.id_object, s.banking_spill_coeff, s.emergency_dumping_diameter, s.warmup_time,
         s.time_to_shutdown, s.length, s.diameter, s.consumption, s.mass, s.excess_pressure,
         s.pressure_after_shutdown, s.destruction_temperature, s.delta_pressure, s.damage_probability,
         s.spill_coeff, s.operating_temperature, s.critical_heat_transferrate, s.banking_drainage_diameter,
         s.banking_height, s.banking_area, s.banking_gross_volume, s.has_banking, s.banking_neighbors_area,
         s.calculate_destruction, s.head_after_shutdown, s.drainage_diameter, s.calculate_length, s.area,
         s.banking_type, s.circular_fire_risk, s.distance_to_banking, s.filling_height, s.max_spill_area,
         s.vent_explosion_probability, s.volume, s.id_tank_type, s.with_safeguard,
         s.liquefied_gas_temperature, s.liquefied_gas_pressure, s.underlayer_start_temperature,
         s.underlayer_id, s.gas_phase_share, s.liquid_phase_share, s.liquid_phase_temperature,
         s.safeguard_activation_pressure, s.underlayer_density, s.underlayer_specific_heat,
         s.underlayer_heat_conductivity_coeff, s.underlayer_name, s.slave, s.custom_jet_formula, s.oper_type,
         s.ord
  FROM sh_computing_industrial_accident.tbl_equipment_s s
  WHERE s.oper_type <> 3 AND s.id_calc IN (SELECT r.id FROM sh_computing.vw_kv_files_readable r);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_equipment_c AS
  SELECT * FROM sh_computing_industrial_accident.tbl_equipment_c;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_situations_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_object uuid,
  code text,
  type text,
  opening_diameter double precision,
  outflow double precision,
  safe_radius_heat_wave double precision,
  safe_radius_pressure double precision,
  safe_radius_fireball double precision,
  safe_radius_splinters double precision,
  safe_radius_flame double precision,
  safe_radius_horizontal_jet double precision,
  safe_radius_vertical_jet double precision,
  equipment_radius_heat double precision,
  equipment_radius_shockwave double precision,
  consumption_before_shutdown double precision,
  standart boolean,
  frequency double precision,
  safe_radius_maximum double precision,
  safe_radius_flash double precision,
  vertical_jet_width double precision,
  accident_mass double precision,
  is_on boolean,
  multiplier double precision,
  safe_radius_heat_wave_no_wind double precision,
  secondary_accident_mass double precision,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.tbl_situations_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.id_object, s.code, s.type, s.opening_diameter, s.outflow,
         s.safe_radius_heat_wave, s.safe_radius_pressure, s.safe_radius_fireball, s.safe_radius_splinters,
         s.safe_radius_flame, s.safe_radius_horizontal_jet, s.safe_radius_vertical_jet,
         s.equipment_radius_heat, s.equipment_radius_shockwave, s.consumption_before_shutdown, s.standart,
         s.frequency, s.safe_radius_maximum, s.safe_radius_flash, s.vertical_jet_width, s.accident_mass,
         s.is_on, s.multiplier, s.safe_radius_heat_wave_no_wind, s.secondary_accident_mass, s.oper_type,
         s.ord
  FROM sh_computing_industrial_accident.tbl_situations_s s
  WHERE s.oper_type <> 3 AND s.id_calc IN (SELECT r.id FROM sh_computing.vw_kv_files_readable r);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_situations_c AS
  SELECT * FROM sh_computing_industrial_accident.tbl_situations_c
  WHERE id_calc = sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))
  ORDER BY ord;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_calc_imgs_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_bin uuid,
  pos_x double precision,
  pos_y double precision,
  pos_z double precision,
  size_x double precision,
  size_y double precision,
  angle_x double precision,
  angle_y double precision,
  angle_z double precision,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_calc_imgs_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.id_bin, s.pos_x, s.pos_y, s.pos_z, s.size_x, s.size_y, s.angle_x, s.angle_y,
         s.angle_z, s.oper_type, s.ord
  FROM sh_computing_industrial_accident.tbl_calc_imgs_s s
  WHERE s.oper_type <> 3 AND s.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY s.ord;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_fire_risk_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_object uuid,
  has_aupt boolean,
  has_pdz boolean,
  has_soue boolean,
  has_sps boolean,
  ind_risk double precision,
  id_building_type integer,
  person_count integer,
  prob_aupt double precision,
  prob_building double precision,
  prob_evacuation double precision,
  prob_inside double precision,
  prob_pdz double precision,
  prob_person double precision,
  prob_pz double precision,
  prob_soue double precision,
  prob_sps double precision,
  prob_unit text,
  time_congestion double precision,
  time_evacuation_starts double precision,
  time_inside double precision,
  time_to_block double precision,
  time_to_evacuate double precision,
  emergency_exits boolean,
  use_prob_person boolean,
  default_evacuation_probability boolean,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_fire_risk_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.id_object, s.has_aupt, s.has_pdz, s.has_soue, s.has_sps, s.ind_risk,
         s.id_building_type, s.person_count, s.prob_aupt, s.prob_building, s.prob_evacuation, s.prob_inside,
         s.prob_pdz, s.prob_person, s.prob_pz, s.prob_soue, s.prob_sps, s.prob_unit, s.time_congestion,
         s.time_evacuation_starts, s.time_inside, s.time_to_block, s.time_to_evacuate, s.emergency_exits,
         s.use_prob_person, s.default_evacuation_probability, s.oper_type, s.ord
  FROM sh_computing_industrial_accident.tbl_fire_risk_s s
  WHERE s.oper_type <> 3 AND s.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY s.ord;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_positions_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  name text,
  data text,
  shift_hours double precision,
  shifts_per_year double precision,
  probability double precision,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_positions_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.name, s.data, s.shift_hours, s.shifts_per_year, s.probability, s.oper_type, s.ord
  FROM sh_computing_industrial_accident.tbl_positions_s s
  WHERE s.oper_type <> 3 AND s.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY s.ord;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_position_objects_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_object uuid,
  id_position uuid,
  minutes_per_shift double precision,
  minutes_per_year double precision,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_position_objects_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.id_object, s.id_position, s.minutes_per_shift, s.minutes_per_year, s.oper_type,
         s.ord
  FROM sh_computing_industrial_accident.tbl_position_objects_s s
  WHERE s.oper_type <> 3 AND s.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY s.ord;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_calc_literature_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_literature uuid,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_calc_literature_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.id_literature, s.oper_type, s.ord
  FROM sh_computing_industrial_accident.tbl_calc_literature_s s
  WHERE s.oper_type <> 3 AND s.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY s.ord;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_calc_activites_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_activity uuid,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_calc_activites_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.id_activity, s.oper_type, s.ord
  FROM sh_computing_industrial_accident.tbl_calc_activites_s s
  WHERE s.oper_type <> 3 AND s.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY s.ord;

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_acceptable_probability_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_object uuid,
  prob_heat_wave double precision,
  prob_pressure double precision,
  prob_fireball double precision,
  prob_splinters double precision,
  prob_flame double precision,
  prob_flash double precision,
  prob_cascade_heat double precision,
  prob_cascade_pressure double precision,
  prob_horizontal_jet double precision,
  prob_vertical_jet double precision,
  ord bigserial,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.tbl_acceptable_probability_c WITH (security_barrier) AS
  SELECT s.id_calc, s.id, s.id_object, s.prob_heat_wave, s.prob_pressure, s.prob_fireball, s.prob_splinters,
         s.prob_flame, s.prob_flash, s.prob_cascade_heat, s.prob_cascade_pressure, s.prob_horizontal_jet,
         s.prob_vertical_jet, s.oper_type, s.ord
  FROM sh_computing_industrial_accident.tbl_acceptable_probability_s s
  WHERE s.oper_type <> 3 AND s.id_calc IN (SELECT r.id FROM sh_computing.vw_kv_files_readable r);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_acceptable_probability_c AS
  SELECT * FROM sh_computing_industrial_accident.tbl_acceptable_probability_c
  WHERE id_calc = sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))
  ORDER BY ord;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_objects_iu(
  p_id text, p_id_calc text, p_name text, p_data text, p_oper_id_user text, p_code text, p_object_type text,
  p_uid text, p_risk double precision, p_calculate_destruction boolean, p_accident_risk double precision,
  p_id_apparatus_class smallint, p_accident_risk_value double precision,
  p_average_death_toll double precision, p_density double precision, p_density_set boolean,
  p_population double precision, p_social_risk double precision, p_above_premises boolean,
  p_fire_risk_value double precision, p_neighbor_risk_value double precision, p_using_fire_risk boolean,
  p_using_accident_risk boolean, p_using_neighbor_risk boolean, p_flash_on boolean, p_heat_wave_on boolean,
  p_pressure_on boolean, p_fireball_on boolean, p_splinters_on boolean, p_flame_on boolean,
  p_horizontal_jet_on boolean, p_vertical_jet_on boolean, p_mobile boolean,
  p_disposition_probability double precision, p_id_primary_combustible text, p_id_secondary_combustible text,
  p_gas_contents double precision, p_liquid_contents double precision, p_id_primary_equipment text,
  p_id_secondary_equipment text, p_two_phase_consumption double precision, p_two_phase_mass double precision,
  p_fire_risk_value_ovr double precision, p_neighbor_risk_value_ovr double precision,
  p_accident_risk_value_ovr double precision)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_objects_s', sh_computing.fn_kv_text_to_uuid(p_id_calc),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'name', p_name, 'data', p_data, 'code', p_code, 'object_type', p_object_type,
      'uid', sh_computing.fn_kv_text_to_uuid(p_uid), 'risk', p_risk,
      'calculate_destruction', p_calculate_destruction, 'accident_risk', p_accident_risk,
      'id_apparatus_class', p_id_apparatus_class, 'accident_risk_value', p_accident_risk_value,
      'average_death_toll', p_average_death_toll, 'density', p_density, 'density_set', p_density_set,
      'population', p_population, 'social_risk', p_social_risk, 'above_premises', p_above_premises,
      'fire_risk_value', p_fire_risk_value, 'neighbor_risk_value', p_neighbor_risk_value,
      'using_fire_risk', p_using_fire_risk, 'using_accident_risk', p_using_accident_risk,
      'using_neighbor_risk', p_using_neighbor_risk, 'flash_on', p_flash_on, 'heat_wave_on', p_heat_wave_on,
      'pressure_on', p_pressure_on, 'fireball_on', p_fireball_on, 'splinters_on', p_splinters_on,
      'flame_on', p_flame_on, 'horizontal_jet_on', p_horizontal_jet_on, 'vertical_jet_on', p_vertical_jet_on,
      'mobile', p_mobile, 'disposition_probability', p_disposition_probability,
      'id_primary_combustible', sh_computing.fn_kv_text_to_uuid(p_id_primary_combustible),
      'id_secondary_combustible', sh_computing.fn_kv_text_to_uuid(p_id_secondary_combustible),
      'gas_contents', p_gas_contents, 'liquid_contents', p_liquid_contents,
      'id_primary_equipment', sh_computing.fn_kv_text_to_uuid(p_id_primary_equipment),
      'id_secondary_equipment', sh_computing.fn_kv_text_to_uuid(p_id_secondary_equipment),
      'two_phase_consumption', p_two_phase_consumption, 'two_phase_mass', p_two_phase_mass,
      'fire_risk_value_ovr', p_fire_risk_value_ovr) ||
    jsonb_build_object(
      'neighbor_risk_value_ovr', p_neighbor_risk_value_ovr,
      'accident_risk_value_ovr', p_accident_risk_value_ovr));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fvw_object_points_iu(
  p_oper_id_user text, p_id_object text, p_id_parent text, p_x double precision, p_y double precision,
  p_z double precision, p_id text)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_object_points_s', sh_computing_industrial_accident.fn_kv_row_calc('tbl_objects_s', p_id_object),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'id_object', sh_computing.fn_kv_text_to_uuid(p_id_object),
      'id_parent', sh_computing.fn_kv_text_to_uuid(p_id_parent), 'x', p_x, 'y', p_y, 'z', p_z));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_combustible_instance_iu(
  p_oper_id_user text, p_id text, p_id_object text, p_id_combustible_substance text, p_id_cs_type smallint,
  p_name text, p_molar_mass double precision, p_density double precision, p_adiabat_value double precision,
  p_coeff_z_value double precision, p_expansion_degree double precision,
  p_fireball_generation_time double precision, p_fireball_radiation_density double precision,
  p_heat_of_combustion double precision, p_ignition_concentration double precision,
  p_jet_radiation_density double precision, p_long_name text, p_evaporation_rate double precision,
  p_flash_temperature double precision, p_liquid_type text, p_saturated_vapour_pressure double precision,
  p_specific_burnout_speed double precision, p_spill_coeff double precision, p_combustible_class integer,
  p_calculate_vapour_pressure boolean, p_antoine_constant_ca double precision,
  p_antoine_constant_b double precision, p_antoine_constant_a double precision,
  p_specific_heat double precision, p_normal_boiling_point double precision,
  p_critical_pressure double precision, p_critical_temperature double precision,
  p_liquid_density double precision, p_vapour_density double precision, p_vaporization_heat double precision,
  p_calculate_specific_burnout_speed boolean, p_calculate_heat_radiation_density boolean,
  p_is_oil_product boolean, p_saturated_vapour_density double precision)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_combustible_instance_s', sh_computing_industrial_accident.fn_kv_row_calc('tbl_objects_s', p_id_object),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'id_object', sh_computing.fn_kv_text_to_uuid(p_id_object),
      'id_combustible_substance', sh_computing.fn_kv_text_to_uuid(p_id_combustible_substance),
      'id_cs_type', p_id_cs_type, 'name', p_name, 'molar_mass', p_molar_mass, 'density', p_density,
      'adiabat_value', p_adiabat_value, 'coeff_z_value', p_coeff_z_value,
      'expansion_degree', p_expansion_degree, 'fireball_generation_time', p_fireball_generation_time,
      'fireball_radiation_density', p_fireball_radiation_density, 'heat_of_combustion', p_heat_of_combustion,
      'ignition_concentration', p_ignition_concentration, 'jet_radiation_density', p_jet_radiation_density,
      'long_name', p_long_name, 'evaporation_rate', p_evaporation_rate,
      'flash_temperature', p_flash_temperature, 'liquid_type', p_liquid_type,
      'saturated_vapour_pressure', p_saturated_vapour_pressure,
      'specific_burnout_speed', p_specific_burnout_speed, 'spill_coeff', p_spill_coeff,
      'combustible_class', p_combustible_class, 'calculate_vapour_pressure', p_calculate_vapour_pressure,
      'antoine_constant_ca', p_antoine_constant_ca, 'antoine_constant_b', p_antoine_constant_b,
      'antoine_constant_a', p_antoine_constant_a, 'specific_heat', p_specific_heat,
      'normal_boiling_point', p_normal_boiling_point, 'critical_pressure', p_critical_pressure,
      'critical_temperature', p_critical_temperature, 'liquid_density', p_liquid_density,
      'vapour_density', p_vapour_density, 'vaporization_heat', p_vaporization_heat,
      'calculate_specific_burnout_speed', p_calculate_specific_burnout_speed,
      'calculate_heat_radiation_density', p_calculate_heat_radiation_density,
      'is_oil_product', p_is_oil_product, 'saturated_vapour_density', p_saturated_vapour_density));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_calc_cs_iu(
  p_oper_id_user text, p_id text, p_id_calc text, p_id_cs text)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_calc_cs_s', sh_computing.fn_kv_text_to_uuid(p_id_calc),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'id_cs', sh_computing.fn_kv_text_to_uuid(p_id_cs)));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_equipment_iu(
  p_oper_id_user text, p_id text, p_id_object text, p_banking_spill_coeff double precision,
  p_emergency_dumping_diameter double precision, p_warmup_time double precision,
  p_time_to_shutdown double precision, p_length double precision, p_diameter double precision,
  p_consumption double precision, p_mass double precision, p_excess_pressure double precision,
  p_pressure_after_shutdown double precision, p_destruction_temperature double precision,
  p_delta_pressure double precision, p_damage_probability double precision, p_spill_coeff double precision,
  p_operating_temperature double precision, p_critical_heat_transferrate double precision,
  p_banking_drainage_diameter double precision, p_banking_height double precision,
  p_banking_area double precision, p_banking_gross_volume double precision, p_has_banking boolean,
  p_banking_neighbors_area double precision, p_calculate_destruction boolean,
  p_head_after_shutdown double precision, p_drainage_diameter double precision, p_calculate_length boolean,
  p_area double precision, p_banking_type text, p_circular_fire_risk double precision,
  p_distance_to_banking double precision, p_filling_height double precision,
  p_max_spill_area double precision, p_vent_explosion_probability double precision,
  p_volume double precision, p_id_tank_type text, p_with_safeguard boolean,
  p_liquefied_gas_temperature double precision, p_liquefied_gas_pressure double precision,
  p_underlayer_start_temperature double precision, p_underlayer_id text, p_gas_phase_share double precision,
  p_liquid_phase_share double precision, p_liquid_phase_temperature double precision,
  p_safeguard_activation_pressure double precision, p_underlayer_density double precision,
  p_underlayer_specific_heat double precision, p_underlayer_heat_conductivity_coeff double precision,
  p_underlayer_name text, p_slave boolean, p_custom_jet_formula boolean)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_equipment_s', sh_computing_industrial_accident.fn_kv_row_calc('tbl_objects_s', p_id_object),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'id_object', sh_computing.fn_kv_text_to_uuid(p_id_object),
      'banking_spill_coeff', p_banking_spill_coeff,
      'emergency_dumping_diameter', p_emergency_dumping_diameter, 'warmup_time', p_warmup_time,
      'time_to_shutdown', p_time_to_shutdown, 'length', p_length, 'diameter', p_diameter,
      'consumption', p_consumption, 'mass', p_mass, 'excess_pressure', p_excess_pressure,
      'pressure_after_shutdown', p_pressure_after_shutdown,
      'destruction_temperature', p_destruction_temperature, 'delta_pressure', p_delta_pressure,
      'damage_probability', p_damage_probability, 'spill_coeff', p_spill_coeff,
      'operating_temperature', p_operating_temperature,
      'critical_heat_transferrate', p_critical_heat_transferrate,
      'banking_drainage_diameter', p_banking_drainage_diameter, 'banking_height', p_banking_height,
      'banking_area', p_banking_area, 'banking_gross_volume', p_banking_gross_volume,
      'has_banking', p_has_banking, 'banking_neighbors_area', p_banking_neighbors_area,
      'calculate_destruction', p_calculate_destruction, 'head_after_shutdown', p_head_after_shutdown,
      'drainage_diameter', p_drainage_diameter, 'calculate_length', p_calculate_length, 'area', p_area,
      'banking_type', p_banking_type, 'circular_fire_risk', p_circular_fire_risk,
      'distance_to_banking', p_distance_to_banking, 'filling_height', p_filling_height,
      'max_spill_area', p_max_spill_area, 'vent_explosion_probability', p_vent_explosion_probability,
      'volume', p_volume, 'id_tank_type', p_id_tank_type, 'with_safeguard', p_with_safeguard,
      'liquefied_gas_temperature', p_liquefied_gas_temperature,
      'liquefied_gas_pressure', p_liquefied_gas_pressure,
      'underlayer_start_temperature', p_underlayer_start_temperature) ||
    jsonb_build_object(
      'underlayer_id', sh_computing.fn_kv_text_to_uuid(p_underlayer_id),
      'gas_phase_share', p_gas_phase_share, 'liquid_phase_share', p_liquid_phase_share,
      'liquid_phase_temperature', p_liquid_phase_temperature,
      'safeguard_activation_pressure', p_safeguard_activation_pressure,
      'underlayer_density', p_underlayer_density, 'underlayer_specific_heat', p_underlayer_specific_heat,
      'underlayer_heat_conductivity_coeff', p_underlayer_heat_conductivity_coeff,
      'underlayer_name', p_underlayer_name, 'slave', p_slave, 'custom_jet_formula', p_custom_jet_formula));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_situations_iu(
  p_oper_id_user text, p_id text, p_id_object text, p_code text, p_type text,
  p_opening_diameter double precision, p_outflow double precision, p_safe_radius_heat_wave double precision,
  p_safe_radius_pressure double precision, p_safe_radius_fireball double precision,
  p_safe_radius_splinters double precision, p_safe_radius_flame double precision,
  p_safe_radius_horizontal_jet double precision, p_safe_radius_vertical_jet double precision,
  p_equipment_radius_heat double precision, p_equipment_radius_shockwave double precision,
  p_consumption_before_shutdown double precision, p_standart boolean, p_frequency double precision,
  p_safe_radius_maximum double precision, p_safe_radius_flash double precision,
  p_vertical_jet_width double precision, p_accident_mass double precision, p_is_on boolean,
  p_multiplier double precision, p_safe_radius_heat_wave_no_wind double precision,
  p_secondary_accident_mass double precision)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_situations_s', sh_computing_industrial_accident.fn_kv_row_calc('tbl_objects_s', p_id_object),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'id_object', sh_computing.fn_kv_text_to_uuid(p_id_object), 'code', p_code, 'type', p_type,
      'opening_diameter', p_opening_diameter, 'outflow', p_outflow,
      'safe_radius_heat_wave', p_safe_radius_heat_wave, 'safe_radius_pressure', p_safe_radius_pressure,
      'safe_radius_fireball', p_safe_radius_fireball, 'safe_radius_splinters', p_safe_radius_splinters,
      'safe_radius_flame', p_safe_radius_flame, 'safe_radius_horizontal_jet', p_safe_radius_horizontal_jet,
      'safe_radius_vertical_jet', p_safe_radius_vertical_jet,
      'equipment_radius_heat', p_equipment_radius_heat,
      'equipment_radius_shockwave', p_equipment_radius_shockwave,
      'consumption_before_shutdown', p_consumption_before_shutdown, 'standart', p_standart,
      'frequency', p_frequency, 'safe_radius_maximum', p_safe_radius_maximum,
      'safe_radius_flash', p_safe_radius_flash, 'vertical_jet_width', p_vertical_jet_width,
      'accident_mass', p_accident_mass, 'is_on', p_is_on, 'multiplier', p_multiplier,
      'safe_radius_heat_wave_no_wind', p_safe_radius_heat_wave_no_wind,
      'secondary_accident_mass', p_secondary_accident_mass));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_calc_imgs_iu(
  p_oper_id_user text, p_id text, p_id_calc text, p_id_bin text, p_pos_x double precision,
  p_pos_y double precision, p_pos_z double precision, p_size_x double precision, p_size_y double precision,
  p_angle_x double precision, p_angle_y double precision, p_angle_z double precision)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_calc_imgs_s', sh_computing.fn_kv_text_to_uuid(p_id_calc),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'id_bin', sh_computing.fn_kv_text_to_uuid(p_id_bin), 'pos_x', p_pos_x, 'pos_y', p_pos_y,
      'pos_z', p_pos_z, 'size_x', p_size_x, 'size_y', p_size_y, 'angle_x', p_angle_x, 'angle_y', p_angle_y,
      'angle_z', p_angle_z));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_fire_risk_iu(
  p_oper_id_user text, p_id text, p_id_object text, p_has_aupt boolean, p_has_pdz boolean,
  p_has_soue boolean, p_has_sps boolean, p_ind_risk double precision, p_id_building_type integer,
  p_person_count integer, p_prob_aupt double precision, p_prob_building double precision,
  p_prob_evacuation double precision, p_prob_inside double precision, p_prob_pdz double precision,
  p_prob_person double precision, p_prob_pz double precision, p_prob_soue double precision,
  p_prob_sps double precision, p_prob_unit text, p_time_congestion double precision,
  p_time_evacuation_starts double precision, p_time_inside double precision,
  p_time_to_block double precision, p_time_to_evacuate double precision, p_emergency_exits boolean,
  p_use_prob_person boolean, p_default_evacuation_probability boolean)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_fire_risk_s', sh_computing_industrial_accident.fn_kv_row_calc('tbl_objects_s', p_id_object),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'id_object', sh_computing.fn_kv_text_to_uuid(p_id_object), 'has_aupt', p_has_aupt,
      'has_pdz', p_has_pdz, 'has_soue', p_has_soue, 'has_sps', p_has_sps, 'ind_risk', p_ind_risk,
      'id_building_type', p_id_building_type, 'person_count', p_person_count, 'prob_aupt', p_prob_aupt,
      'prob_building', p_prob_building, 'prob_evacuation', p_prob_evacuation, 'prob_inside', p_prob_inside,
      'prob_pdz', p_prob_pdz, 'prob_person', p_prob_person, 'prob_pz', p_prob_pz, 'prob_soue', p_prob_soue,
      'prob_sps', p_prob_sps, 'prob_unit', p_prob_unit, 'time_congestion', p_time_congestion,
      'time_evacuation_starts', p_time_evacuation_starts, 'time_inside', p_time_inside,
      'time_to_block', p_time_to_block, 'time_to_evacuate', p_time_to_evacuate,
      'emergency_exits', p_emergency_exits, 'use_prob_person', p_use_prob_person,
      'default_evacuation_probability', p_default_evacuation_probability));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_positions_iu(
  p_oper_id_user text, p_id text, p_id_calc text, p_name text, p_data text, p_shift_hours double precision,
  p_shifts_per_year double precision, p_probability double precision)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_positions_s', sh_computing.fn_kv_text_to_uuid(p_id_calc),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'name', p_name, 'data', p_data, 'shift_hours', p_shift_hours, 'shifts_per_year', p_shifts_per_year,
      'probability', p_probability));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_position_objects_iu(
  p_oper_id_user text, p_id text, p_id_object text, p_id_position text, p_minutes_per_shift double precision,
  p_minutes_per_year double precision)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_position_objects_s', sh_computing_industrial_accident.fn_kv_row_calc('tbl_positions_s', p_id_position),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'id_object', sh_computing.fn_kv_text_to_uuid(p_id_object),
      'id_position', sh_computing.fn_kv_text_to_uuid(p_id_position),
      'minutes_per_shift', p_minutes_per_shift, 'minutes_per_year', p_minutes_per_year));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_calc_literature_iu(
  p_oper_id_user text, p_id text, p_id_calc text, p_id_literature text)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_calc_literature_s', sh_computing.fn_kv_text_to_uuid(p_id_calc),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'id_literature', sh_computing.fn_kv_text_to_uuid(p_id_literature)));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_calc_activites_iu(
  p_oper_id_user text, p_id text, p_id_calc text, p_id_activity text)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_calc_activites_s', sh_computing.fn_kv_text_to_uuid(p_id_calc),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'id_activity', sh_computing.fn_kv_text_to_uuid(p_id_activity)));
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_acceptable_probability_iu(
  p_oper_id_user text, p_id_calc text, p_id text, p_id_object text, p_prob_heat_wave double precision,
  p_prob_pressure double precision, p_prob_fireball double precision, p_prob_splinters double precision,
  p_prob_flame double precision, p_prob_flash double precision, p_prob_cascade_heat double precision,
  p_prob_cascade_pressure double precision, p_prob_horizontal_jet double precision,
  p_prob_vertical_jet double precision)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_industrial_accident.fn_kv_row_put(
    'tbl_acceptable_probability_s', sh_computing.fn_kv_text_to_uuid(p_id_calc),
    p_oper_id_user, p_id,
    jsonb_build_object(
      'id_object', sh_computing.fn_kv_text_to_uuid(p_id_object), 'prob_heat_wave', p_prob_heat_wave,
      'prob_pressure', p_prob_pressure, 'prob_fireball', p_prob_fireball, 'prob_splinters', p_prob_splinters,
      'prob_flame', p_prob_flame, 'prob_flash', p_prob_flash, 'prob_cascade_heat', p_prob_cascade_heat,
      'prob_cascade_pressure', p_prob_cascade_pressure, 'prob_horizontal_jet', p_prob_horizontal_jet,
      'prob_vertical_jet', p_prob_vertical_jet));
$$;

-- The damage probabilities the stand-in computes: one row per (risk point or building,
-- situation), 4-byte floats as the program copies them.
CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_damage_probability_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_object uuid NOT NULL,
  id_situation uuid NOT NULL,
  prob_pressure_wave_on_cascade real,
  prob_vertical_jet real,
  prob_horizontal_jet real,
  prob_cascade_pressure real,
  prob_cascade_heat real,
  prob_flash real,
  prob_flame real,
  prob_splinters real,
  prob_fireball real,
  prob_pressure real,
  prob_heat_wave real,
  ord bigserial,
  PRIMARY KEY (id_calc, id_object, id_situation)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_kv_sys_damage_probability WITH (security_barrier) AS
  SELECT p.id_calc, p.id_object, p.id_situation, p.prob_pressure_wave_on_cascade, p.prob_vertical_jet,
         p.prob_horizontal_jet, p.prob_cascade_pressure, p.prob_cascade_heat, p.prob_flash, p.prob_flame,
         p.prob_splinters, p.prob_fireball, p.prob_pressure, p.prob_heat_wave
  FROM sh_computing_industrial_accident.tbl_damage_probability_s p
  WHERE p.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY p.ord;

-- Which objects lie inside a building.
CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_including_objects_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_object1 uuid NOT NULL,
  id_object2 uuid NOT NULL,
  include boolean NOT NULL DEFAULT true,
  ord bigserial,
  PRIMARY KEY (id_calc, id_object1, id_object2)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_including_objects_c WITH (security_barrier) AS
  SELECT i.id_calc, i.id_object1, i.id_object2, i.include
  FROM sh_computing_industrial_accident.tbl_including_objects_s i
  WHERE i.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY i.ord;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_rl_including_objects_part_u(
  p_oper_id_user text, p_oper_ip inet, p_id_calc text, p_include boolean, p_id_object1 text, p_id_object2 text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_calc uuid := sh_computing.fn_kv_text_to_uuid(p_id_calc);
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_calc_write(p_oper_id_user, v_calc, p_id_object1);
  IF sh_computing.fn_kv_text_to_uuid(p_id_object2) IS NULL THEN
    RAISE EXCEPTION 'INCORRECT_ID: %', coalesce(p_id_object2, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_computing_industrial_accident.tbl_including_objects_s AS i (id_calc, id_object1, id_object2, include)
  VALUES (v_calc, p_id_object1::uuid, p_id_object2::uuid, coalesce(p_include, false))
  ON CONFLICT (id_calc, id_object1, id_object2) DO UPDATE SET include = excluded.include;
  RETURN p_id_object1::uuid;
END;
$$;

-- Distances between the plan's objects, remade at every save.
CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_object_distances_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_object1 uuid NOT NULL,
  id_object2 uuid NOT NULL,
  distance double precision,
  include boolean NOT NULL DEFAULT true,
  PRIMARY KEY (id_calc, id_object1, id_object2)
);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_object_distances_c WITH (security_barrier) AS
  SELECT d.id_calc, d.id_object1, d.id_object2, d.distance, d.include
  FROM sh_computing_industrial_accident.tbl_object_distances_s d
  WHERE d.id_calc = (SELECT sh_computing.fn_kv_read_calc());

-- An object's place: its first vertex (no parent), the origin without one.
CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_kv_object_anchor AS
  SELECT o.id_calc, o.id, o.ord, o.object_type, coalesce(p.x, 0) AS x, coalesce(p.y, 0) AS y
  FROM sh_computing_industrial_accident.tbl_objects_s o
  LEFT JOIN LATERAL (
    SELECT v.x, v.y FROM sh_computing_industrial_accident.tbl_object_points_s v
    WHERE v.id_calc = o.id_calc AND v.id_object = o.id AND v.id_parent IS NULL
    ORDER BY v.ord LIMIT 1) p ON true
  WHERE o.oper_type <> 3;

-- Every pair of objects (each with itself too) at the distance of their first vertices,
-- an approximation of the outlines' distance. tid is not used.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_objects_distances_u(
  p_oper_id_user text, p_oper_ip inet, p_tid text, p_id_calc text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_calc uuid := sh_computing.fn_kv_text_to_uuid(p_id_calc);
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_calc_write(p_oper_id_user, v_calc, p_id_calc);
  DELETE FROM sh_computing_industrial_accident.tbl_object_distances_s WHERE id_calc = v_calc;
  -- each object's anchor found once, not once per pair
  INSERT INTO sh_computing_industrial_accident.tbl_object_distances_s (id_calc, id_object1, id_object2, distance)
  WITH anchor AS MATERIALIZED (
    SELECT id, ord, x, y FROM sh_computing_industrial_accident.vw_kv_object_anchor WHERE id_calc = v_calc)
  SELECT v_calc, a.id, b.id, sqrt((a.x - b.x) ^ 2 + (a.y - b.y) ^ 2)
  FROM anchor a CROSS JOIN anchor b
  ORDER BY a.ord, b.ord;
  RETURN v_calc;
END;
$$;

-- The model's tables that hang on a calculation, in the order a copy writes them.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_kv_row_tables() RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
  SELECT ARRAY['tbl_objects_s', 'tbl_object_points_s', 'tbl_combustible_instance_s', 'tbl_calc_cs_s',
               'tbl_equipment_s', 'tbl_situations_s', 'tbl_calc_imgs_s', 'tbl_fire_risk_s', 'tbl_positions_s',
               'tbl_position_objects_s', 'tbl_calc_literature_s', 'tbl_calc_activites_s',
               'tbl_acceptable_probability_s', 'tbl_including_objects_s', 'tbl_object_distances_s',
               'tbl_damage_probability_s'];
$$;

-- Empties a calculation's dependent rows before they are written again; an id the server
-- does not have yet is no error (a save that failed gave it).
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_calc_clear_d(p_oper_id_user uuid, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  t text;
BEGIN
  IF (sh_computing.fn_kv_calc_check_write(p_oper_id_user, sh_computing_industrial_accident.fn_kv_client_ip(),
                                          p_id)).id IS NULL THEN
    RETURN p_id;
  END IF;
  FOREACH t IN ARRAY sh_computing_industrial_accident.fn_kv_row_tables() LOOP
    EXECUTE format('DELETE FROM sh_computing_industrial_accident.%I WHERE id_calc = $1', t) USING p_id;
  END LOOP;
  RETURN p_id;
END;
$$;

-- The stand-in computation, plainly not the real method. For each situation that is on:
-- m = (its equipment's mass, else volume × substance density, else 1000 kg) × multiplier,
-- the safe radii r = k·∛m, m, with k 3 heat wave (2.4 without wind), 2 pressure,
-- 2.5 fireball, 1.5 splinters, 1.2 flame, 1 horizontal jet, 0.8 vertical jet, 1.1 flash,
-- the largest as the maximum. For each risk point, building and residential area, and
-- each such situation: P = f·e^(−d/r) per kind, f the situation's frequency (1e-4
-- without), d the distance of the two objects' first vertices; the cascade columns stay
-- NULL. An object's risk is the sum of its rows' probabilities; a building's fire risk its
-- fire-risk row's; the individual risk the largest risk of a risk point or building, the
-- residential one the largest of a residential area (0 without one), the social one
-- Σ risk × population over the risk points and buildings. A position's risk is Σ over its
-- objects of risk × (minutes per shift × shifts per year + minutes per year) / 525600.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_stub_run(p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  UPDATE sh_computing_industrial_accident.tbl_situations_s s SET
    accident_mass = m.m,
    safe_radius_heat_wave = 3 * m.r, safe_radius_heat_wave_no_wind = 2.4 * m.r, safe_radius_pressure = 2 * m.r,
    safe_radius_fireball = 2.5 * m.r, safe_radius_splinters = 1.5 * m.r, safe_radius_flame = 1.2 * m.r,
    safe_radius_horizontal_jet = m.r, safe_radius_vertical_jet = 0.8 * m.r, safe_radius_flash = 1.1 * m.r,
    safe_radius_maximum = 3 * m.r
  FROM (SELECT s2.id, b.m, cbrt(b.m) AS r
        FROM sh_computing_industrial_accident.tbl_situations_s s2
        JOIN sh_computing_industrial_accident.tbl_objects_s o ON o.id_calc = s2.id_calc AND o.id = s2.id_object
        LEFT JOIN sh_computing_industrial_accident.tbl_equipment_s e
          ON e.id_calc = o.id_calc AND e.id = o.id_primary_equipment
        LEFT JOIN sh_computing_industrial_accident.tbl_combustible_instance_s c
          ON c.id_calc = o.id_calc AND c.id = o.id_primary_combustible
        CROSS JOIN LATERAL (SELECT greatest(coalesce(nullif(e.mass, 0), e.volume * c.density, 1000), 1e-6)
                                   * coalesce(s2.multiplier, 1) AS m) b
        WHERE s2.id_calc = p_id AND s2.oper_type <> 3 AND coalesce(s2.is_on, true)) m
  WHERE s.id_calc = p_id AND s.id = m.id;

  DELETE FROM sh_computing_industrial_accident.tbl_damage_probability_s WHERE id_calc = p_id;
  INSERT INTO sh_computing_industrial_accident.tbl_damage_probability_s (
    id_calc, id_object, id_situation, prob_vertical_jet, prob_horizontal_jet, prob_flash, prob_flame,
    prob_splinters, prob_fireball, prob_pressure, prob_heat_wave)
  SELECT p_id, t.id, s.id, q.f * exp(-q.d / nullif(s.safe_radius_vertical_jet, 0)),
         q.f * exp(-q.d / nullif(s.safe_radius_horizontal_jet, 0)), q.f * exp(-q.d / nullif(s.safe_radius_flash, 0)),
         q.f * exp(-q.d / nullif(s.safe_radius_flame, 0)), q.f * exp(-q.d / nullif(s.safe_radius_splinters, 0)),
         q.f * exp(-q.d / nullif(s.safe_radius_fireball, 0)), q.f * exp(-q.d / nullif(s.safe_radius_pressure, 0)),
         q.f * exp(-q.d / nullif(s.safe_radius_heat_wave, 0))
  FROM sh_computing_industrial_accident.vw_kv_object_anchor t
  JOIN sh_computing_industrial_accident.tbl_situations_s s ON s.id_calc = t.id_calc
  JOIN sh_computing_industrial_accident.vw_kv_object_anchor a ON a.id_calc = s.id_calc AND a.id = s.id_object
  CROSS JOIN LATERAL (SELECT coalesce(s.frequency, 1e-4) AS f, sqrt((a.x - t.x) ^ 2 + (a.y - t.y) ^ 2) AS d) q
  WHERE t.id_calc = p_id AND t.object_type IN ('MeasuringPoint', 'Building', 'ResidentialArea')
    AND s.oper_type <> 3 AND coalesce(s.is_on, true)
  ORDER BY t.ord, s.ord;

  UPDATE sh_computing_industrial_accident.tbl_objects_s o SET
    accident_risk_value = coalesce(r.risk, 0),
    fire_risk_value = CASE WHEN o.object_type = 'Building' THEN coalesce(fr.ind_risk, 0) END,
    neighbor_risk_value = CASE WHEN o.object_type = 'Building' THEN 0 END
  FROM sh_computing_industrial_accident.tbl_objects_s o2
  LEFT JOIN (SELECT id_object, sum(coalesce(prob_vertical_jet, 0) + coalesce(prob_horizontal_jet, 0)
                                   + coalesce(prob_flash, 0) + coalesce(prob_flame, 0)
                                   + coalesce(prob_splinters, 0) + coalesce(prob_fireball, 0)
                                   + coalesce(prob_pressure, 0) + coalesce(prob_heat_wave, 0)) AS risk
             FROM sh_computing_industrial_accident.tbl_damage_probability_s WHERE id_calc = p_id
             GROUP BY id_object) r ON r.id_object = o2.id
  LEFT JOIN sh_computing_industrial_accident.tbl_fire_risk_s fr ON fr.id_calc = o2.id_calc AND fr.id_object = o2.id
  WHERE o.id_calc = p_id AND o2.id_calc = o.id_calc AND o2.id = o.id
    AND o.object_type IN ('MeasuringPoint', 'Building', 'ResidentialArea');

  UPDATE sh_computing_industrial_accident.tbl_calcs_s c SET
    individual_risk = r.top, residential_individual_risk = r.residential, social_risk = r.social,
    log = 'Расчёт выполнен: ' || r.n || ' строк вероятностей поражения'
  FROM (SELECT coalesce(max(o.accident_risk_value) FILTER (WHERE o.object_type <> 'ResidentialArea'), 0) AS top,
               coalesce(max(o.accident_risk_value) FILTER (WHERE o.object_type = 'ResidentialArea'), 0) AS residential,
               coalesce(sum(o.accident_risk_value * coalesce(o.population, 0))
                          FILTER (WHERE o.object_type <> 'ResidentialArea'), 0) AS social,
               (SELECT count(*) FROM sh_computing_industrial_accident.tbl_damage_probability_s
                WHERE id_calc = p_id) AS n
        FROM sh_computing_industrial_accident.tbl_objects_s o
        WHERE o.id_calc = p_id AND o.oper_type <> 3
          AND o.object_type IN ('MeasuringPoint', 'Building', 'ResidentialArea')) r
  WHERE c.id = p_id;

  UPDATE sh_computing_industrial_accident.tbl_positions_s p SET probability = coalesce(r.risk, 0)
  FROM sh_computing_industrial_accident.tbl_positions_s p2
  LEFT JOIN (SELECT po.id_position,
                    sum(coalesce(o.accident_risk_value, 0)
                        * (coalesce(po.minutes_per_shift, 0) * coalesce(pp.shifts_per_year, 0)
                           + coalesce(po.minutes_per_year, 0)) / 525600) AS risk
             FROM sh_computing_industrial_accident.tbl_position_objects_s po
             JOIN sh_computing_industrial_accident.tbl_positions_s pp
               ON pp.id_calc = po.id_calc AND pp.id = po.id_position
             JOIN sh_computing_industrial_accident.tbl_objects_s o ON o.id_calc = po.id_calc AND o.id = po.id_object
             WHERE po.id_calc = p_id AND po.oper_type <> 3
             GROUP BY po.id_position) r ON r.id_position = p2.id
  WHERE p.id_calc = p_id AND p2.id_calc = p.id_calc AND p2.id = p.id;
END;
$$;

-- Queues the calculation and, unless the test step holds it (it then stays queued for
-- fn_kv_calc_set_status), computes it at once. The program always sends CALC_START.
-- Returns the status.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_calcs_start_u(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_status text)
RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_computing.fn_kv_calc_start(p_oper_id_user, p_oper_ip, p_id);
  IF NOT EXISTS (SELECT 1 FROM sh_computing_industrial_accident.tbl_calcs_s WHERE id = p_id AND oper_type <> 3) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_stub_calc_hold h WHERE h.id_calc = p_id) THEN
    RETURN 1;
  END IF;
  PERFORM sh_computing.fn_kv_calc_set_status(p_id, 7);
  PERFORM sh_computing_industrial_accident.fn_stub_run(p_id);
  RETURN sh_computing.fn_kv_calc_set_status(p_id, 3);
END;
$$;

-- A copy's inputs (fnw_files_copy): the calculation row and every input row under the
-- new id, the program's ids kept; no status, results or damage probabilities.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_calc_copy_inputs(p_from uuid, p_to uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  t text;
  v_reset jsonb;
BEGIN
  INSERT INTO sh_computing_industrial_accident.tbl_calcs_s
  SELECT (jsonb_populate_record(NULL::sh_computing_industrial_accident.tbl_calcs_s,
            to_jsonb(c) || jsonb_build_object('id', p_to, 'id_last_status', NULL, 'oper_type', 1, 'log', NULL,
                                              'social_risk', NULL, 'residential_individual_risk', NULL,
                                              'individual_risk', NULL))).*
  FROM sh_computing_industrial_accident.tbl_calcs_s c WHERE c.id = p_from AND c.oper_type <> 3;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  FOREACH t IN ARRAY sh_computing_industrial_accident.fn_kv_row_tables() LOOP
    CONTINUE WHEN t = 'tbl_damage_probability_s';
    v_reset := jsonb_build_object('id_calc', p_to) || CASE t
      WHEN 'tbl_objects_s' THEN '{"accident_risk_value": null, "fire_risk_value": null, "neighbor_risk_value": null}'
      WHEN 'tbl_positions_s' THEN '{"probability": null}'
      WHEN 'tbl_situations_s' THEN
        '{"accident_mass": null, "safe_radius_heat_wave": null, "safe_radius_heat_wave_no_wind": null,
          "safe_radius_pressure": null, "safe_radius_fireball": null, "safe_radius_splinters": null,
          "safe_radius_flame": null, "safe_radius_horizontal_jet": null, "safe_radius_vertical_jet": null,
          "safe_radius_flash": null, "safe_radius_maximum": null}'
      ELSE '{}' END::jsonb;
    EXECUTE format('INSERT INTO sh_computing_industrial_accident.%1$I
                    SELECT (jsonb_populate_record(NULL::sh_computing_industrial_accident.%1$I, to_jsonb(r) || $2)).*
                    FROM sh_computing_industrial_accident.%1$I r WHERE r.id_calc = $1 ORDER BY %2$s', t,
                   CASE WHEN t = 'tbl_object_distances_s' THEN 'r.id_object1, r.id_object2' ELSE 'r.ord' END)
    USING p_from, v_reset;
  END LOOP;
END;
$$;

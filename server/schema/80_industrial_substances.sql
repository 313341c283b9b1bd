-- The industrial-risk model's combustible substances (gases, liquids, liquefied gases)
-- and its equipment classifier with the typical accident situations of each class.
-- The catalogues show their rows only under the feature key FF_REFERENCE, mark the rows
-- the session's user owns as writable and take writes through the functions below, each
-- for the user whose login key the session presents; a reference row (no owner) nobody
-- changes. Heats are in J/kg, specific heats in J/(kg·K), pressures in Pa, temperatures
-- in kelvin. The classifier is the server's own: the clients only read it. The client
-- role gets the views, the functions and the classifier's table (99_grants.sql).

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_cs_gas_c (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  name text NOT NULL,
  description text,
  long_name text,
  molar_mass double precision,
  density double precision,
  coeff_z_value double precision,
  expansion_degree double precision,
  heat_of_combustion double precision,
  adiabat_value double precision,
  fireball_radiation_density double precision,
  ignition_concentration double precision,
  jet_radiation_density double precision,
  fireball_generation_time double precision,
  combustible_class integer,
  id_user_owner uuid,  -- NULL: a reference row
  oper_id_user uuid,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);
CREATE UNIQUE INDEX IF NOT EXISTS ux_cs_gas_name ON sh_computing_industrial_accident.tbl_cs_gas_c (name);

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_cs_liquid_c (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  name text NOT NULL,
  description text,
  long_name text,
  density double precision,
  heat_of_combustion double precision,
  molar_mass double precision,
  fireball_generation_time double precision,
  fireball_radiation_density double precision,
  flash_temperature double precision,
  saturated_vapour_pressure double precision,
  combustible_class integer,
  antoine_constant_a double precision,
  antoine_constant_b double precision,
  antoine_constant_ca double precision,
  specific_burnout_speed double precision,
  evaporation_rate double precision,
  normal_boiling_point double precision,
  specific_heat double precision,
  expansion_degree double precision,
  coeff_z_value double precision,
  ignition_concentration double precision,
  jet_radiation_density double precision,
  is_oil_product boolean,
  id_liquid_type integer,
  vaporization_heat double precision,
  id_user_owner uuid,
  oper_id_user uuid,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);
CREATE UNIQUE INDEX IF NOT EXISTS ux_cs_liquid_name ON sh_computing_industrial_accident.tbl_cs_liquid_c (name);

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_cs_liquefied_gas_c (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  name text NOT NULL,
  long_name text,
  description text,
  ignition_concentration double precision,
  coeff_z_value double precision,
  expansion_degree double precision,
  specific_heat double precision,
  normal_boiling_point double precision,
  evaporation_rate double precision,
  specific_burnout_speed double precision,
  vaporization_heat double precision,
  vapour_density double precision,
  density double precision,  -- of the liquid phase
  critical_temperature double precision,
  critical_pressure double precision,
  antoine_constant_a double precision,
  antoine_constant_b double precision,
  antoine_constant_ca double precision,
  molar_mass double precision,
  fireball_generation_time double precision,
  fireball_radiation_density double precision,
  heat_of_combustion double precision,
  saturated_vapour_pressure double precision,
  flash_temperature double precision,
  jet_radiation_density double precision,
  combustible_class integer,
  id_liquid_type integer,
  is_oil_product boolean,
  id_user_owner uuid,
  oper_id_user uuid,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);
CREATE UNIQUE INDEX IF NOT EXISTS ux_cs_liquefied_gas_name
  ON sh_computing_industrial_accident.tbl_cs_liquefied_gas_c (name);

-- The clients ask a catalogue's stamp by its view's name: every write moves it.
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_computing_industrial_accident.tbl_cs_gas_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_computing_industrial_accident.vw_cs_gas_c');
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_computing_industrial_accident.tbl_cs_liquid_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_computing_industrial_accident.vw_cs_liquid_c');
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_computing_industrial_accident.tbl_cs_liquefied_gas_c
  FOR EACH STATEMENT EXECUTE FUNCTION
    sh_classes.trg_sys_mt_touch('sh_computing_industrial_accident.vw_cs_liquefied_gas_c');

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_cs_gas_c AS
  SELECT c.id, c.name, c.description, c.long_name, c.molar_mass, c.density, c.coeff_z_value, c.expansion_degree,
         c.heat_of_combustion, c.adiabat_value, c.fireball_radiation_density, c.ignition_concentration,
         c.jet_radiation_density, c.fireball_generation_time, c.combustible_class,
         coalesce(c.id_user_owner = (SELECT sh_computing.fn_kv_files_session_user()), false) AS write
  FROM sh_computing_industrial_accident.tbl_cs_gas_c c
  WHERE current_setting('var.oper_key_ff', true) = 'FF_REFERENCE';

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_cs_liquid_c AS
  SELECT c.id, c.name, c.description, c.long_name, c.density, c.heat_of_combustion, c.molar_mass,
         c.fireball_generation_time, c.fireball_radiation_density, c.flash_temperature, c.saturated_vapour_pressure,
         c.combustible_class, c.antoine_constant_a, c.antoine_constant_b, c.antoine_constant_ca,
         c.specific_burnout_speed, c.evaporation_rate, c.normal_boiling_point, c.specific_heat, c.expansion_degree,
         c.coeff_z_value, c.ignition_concentration, c.jet_radiation_density, c.is_oil_product, c.id_liquid_type,
         c.vaporization_heat,
         coalesce(c.id_user_owner = (SELECT sh_computing.fn_kv_files_session_user()), false) AS write
  FROM sh_computing_industrial_accident.tbl_cs_liquid_c c
  WHERE current_setting('var.oper_key_ff', true) = 'FF_REFERENCE';

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_cs_liquefied_gas_c AS
  SELECT c.id, c.long_name, c.name, c.description, c.ignition_concentration, c.coeff_z_value, c.expansion_degree,
         c.specific_heat, c.normal_boiling_point, c.evaporation_rate, c.specific_burnout_speed, c.vaporization_heat,
         c.vapour_density, c.density, c.critical_temperature, c.critical_pressure, c.antoine_constant_a,
         c.antoine_constant_b, c.antoine_constant_ca, c.molar_mass, c.fireball_generation_time,
         c.fireball_radiation_density, c.heat_of_combustion, c.saturated_vapour_pressure, c.flash_temperature,
         c.jet_radiation_density, c.combustible_class, c.id_liquid_type, c.is_oil_product,
         coalesce(c.id_user_owner = (SELECT sh_computing.fn_kv_files_session_user()), false) AS write
  FROM sh_computing_industrial_accident.tbl_cs_liquefied_gas_c c
  WHERE current_setting('var.oper_key_ff', true) = 'FF_REFERENCE';

-- Checks shared by the writes of the three catalogues (p_table: the stored table): the
-- acting user is the session's, a client address and a name are given, no other row of
-- the catalogue has the name, and a changed or deleted row (p_id not null) is the user's.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_kv_cs_write_check(
  p_table regclass, p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_name text, p_check_name boolean)
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_found boolean;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  IF p_check_name THEN
    IF coalesce(btrim(p_name), '') = '' THEN
      RAISE EXCEPTION 'COMBUSTIBLE_NAME_EMPTY: наименование не может быть пустым' USING ERRCODE = 'P0001';
    END IF;
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %s WHERE name = $1 AND id IS DISTINCT FROM $2)', p_table)
      INTO v_found USING p_name, p_id;
    IF v_found THEN
      RAISE EXCEPTION 'COMBUSTIBLE_NAME_NOT_UNIQUE: %', p_name USING ERRCODE = 'P0001';
    END IF;
  END IF;
  IF p_id IS NOT NULL THEN
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %s WHERE id = $1 AND id_user_owner = $2)', p_table)
      INTO v_found USING p_id, p_oper_id_user;
    IF NOT v_found THEN
      RAISE EXCEPTION 'COMBUSTIBLE_CHANGE_DENIED: %', p_id USING ERRCODE = 'P0001';
    END IF;
  END IF;
END;
$$;

-- Gases: 16 arguments, the update the id after them.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_cs_gas_i(
  p_oper_id_user uuid, p_oper_ip inet, p_name text, p_description text, p_long_name text,
  p_molar_mass double precision, p_density double precision, p_coeff_z_value double precision,
  p_expansion_degree double precision, p_fireball_radiation_density double precision,
  p_heat_of_combustion double precision, p_adiabat_value double precision, p_ignition_concentration double precision,
  p_jet_radiation_density double precision, p_combustible_class integer, p_fireball_generation_time double precision)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_cs_write_check(
    'sh_computing_industrial_accident.tbl_cs_gas_c', p_oper_id_user, p_oper_ip, NULL, p_name, true);
  INSERT INTO sh_computing_industrial_accident.tbl_cs_gas_c
    (name, description, long_name, molar_mass, density, coeff_z_value, expansion_degree, fireball_radiation_density,
     heat_of_combustion, adiabat_value, ignition_concentration, jet_radiation_density, combustible_class,
     fireball_generation_time, id_user_owner, oper_id_user, oper_ip)
  VALUES (p_name, p_description, p_long_name, p_molar_mass, p_density, p_coeff_z_value, p_expansion_degree,
          p_fireball_radiation_density, p_heat_of_combustion, p_adiabat_value, p_ignition_concentration,
          p_jet_radiation_density, p_combustible_class, p_fireball_generation_time, p_oper_id_user, p_oper_id_user,
          p_oper_ip)
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_cs_gas_u(
  p_oper_id_user uuid, p_oper_ip inet, p_name text, p_description text, p_long_name text,
  p_molar_mass double precision, p_density double precision, p_coeff_z_value double precision,
  p_expansion_degree double precision, p_fireball_radiation_density double precision,
  p_heat_of_combustion double precision, p_adiabat_value double precision, p_ignition_concentration double precision,
  p_jet_radiation_density double precision, p_combustible_class integer, p_fireball_generation_time double precision,
  p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_cs_write_check(
    'sh_computing_industrial_accident.tbl_cs_gas_c', p_oper_id_user, p_oper_ip, p_id, p_name, true);
  UPDATE sh_computing_industrial_accident.tbl_cs_gas_c
  SET name = p_name, description = p_description, long_name = p_long_name, molar_mass = p_molar_mass,
      density = p_density, coeff_z_value = p_coeff_z_value, expansion_degree = p_expansion_degree,
      fireball_radiation_density = p_fireball_radiation_density, heat_of_combustion = p_heat_of_combustion,
      adiabat_value = p_adiabat_value, ignition_concentration = p_ignition_concentration,
      jet_radiation_density = p_jet_radiation_density, combustible_class = p_combustible_class,
      fireball_generation_time = p_fireball_generation_time, oper_id_user = p_oper_id_user, oper_ip = p_oper_ip,
      oper_date = localtimestamp
  WHERE id = p_id;
  RETURN p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_cs_gas_d(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_cs_write_check(
    'sh_computing_industrial_accident.tbl_cs_gas_c', p_oper_id_user, p_oper_ip, coalesce(p_id, uuid_nil()), NULL, false);
  DELETE FROM sh_computing_industrial_accident.tbl_cs_gas_c WHERE id = p_id;
  RETURN p_id;
END;
$$;

-- Liquids: 27 arguments, the update the id after them.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_cs_liquid_i(
  p_oper_id_user uuid, p_oper_ip inet, p_name text, p_long_name text, p_description text,
  p_molar_mass double precision, p_fireball_generation_time double precision,
  p_fireball_radiation_density double precision, p_heat_of_combustion double precision,
  p_jet_radiation_density double precision, p_flash_temperature double precision, p_id_liquid_type integer,
  p_saturated_vapour_pressure double precision, p_combustible_class integer, p_antoine_constant_ca double precision,
  p_antoine_constant_b double precision, p_antoine_constant_a double precision, p_density double precision,
  p_specific_burnout_speed double precision, p_evaporation_rate double precision,
  p_normal_boiling_point double precision, p_specific_heat double precision, p_expansion_degree double precision,
  p_coeff_z_value double precision, p_ignition_concentration double precision, p_is_oil_product boolean,
  p_vaporization_heat double precision)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_cs_write_check(
    'sh_computing_industrial_accident.tbl_cs_liquid_c', p_oper_id_user, p_oper_ip, NULL, p_name, true);
  INSERT INTO sh_computing_industrial_accident.tbl_cs_liquid_c
    (name, long_name, description, molar_mass, fireball_generation_time, fireball_radiation_density,
     heat_of_combustion, jet_radiation_density, flash_temperature, id_liquid_type, saturated_vapour_pressure,
     combustible_class, antoine_constant_ca, antoine_constant_b, antoine_constant_a, density, specific_burnout_speed,
     evaporation_rate, normal_boiling_point, specific_heat, expansion_degree, coeff_z_value, ignition_concentration,
     is_oil_product, vaporization_heat, id_user_owner, oper_id_user, oper_ip)
  VALUES (p_name, p_long_name, p_description, p_molar_mass, p_fireball_generation_time, p_fireball_radiation_density,
          p_heat_of_combustion, p_jet_radiation_density, p_flash_temperature, p_id_liquid_type,
          p_saturated_vapour_pressure, p_combustible_class, p_antoine_constant_ca, p_antoine_constant_b,
          p_antoine_constant_a, p_density, p_specific_burnout_speed, p_evaporation_rate, p_normal_boiling_point,
          p_specific_heat, p_expansion_degree, p_coeff_z_value, p_ignition_concentration, p_is_oil_product,
          p_vaporization_heat, p_oper_id_user, p_oper_id_user, p_oper_ip)
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_cs_liquid_u(
  p_oper_id_user uuid, p_oper_ip inet, p_name text, p_long_name text, p_description text,
  p_molar_mass double precision, p_fireball_generation_time double precision,
  p_fireball_radiation_density double precision, p_heat_of_combustion double precision,
  p_jet_radiation_density double precision, p_flash_temperature double precision, p_id_liquid_type integer,
  p_saturated_vapour_pressure double precision, p_combustible_class integer, p_antoine_constant_ca double precision,
  p_antoine_constant_b double precision, p_antoine_constant_a double precision, p_density double precision,
  p_specific_burnout_speed double precision, p_evaporation_rate double precision,
  p_normal_boiling_point double precision, p_specific_heat double precision, p_expansion_degree double precision,
  p_coeff_z_value double precision, p_ignition_concentration double precision, p_is_oil_product boolean,
  p_vaporization_heat double precision, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_cs_write_check(
    'sh_computing_industrial_accident.tbl_cs_liquid_c', p_oper_id_user, p_oper_ip, p_id, p_name, true);
  UPDATE sh_computing_industrial_accident.tbl_cs_liquid_c
  SET name = p_name, long_name = p_long_name, description = p_description, molar_mass = p_molar_mass,
      fireball_generation_time = p_fireball_generation_time, fireball_radiation_density = p_fireball_radiation_density,
      heat_of_combustion = p_heat_of_combustion, jet_radiation_density = p_jet_radiation_density,
      flash_temperature = p_flash_temperature, id_liquid_type = p_id_liquid_type,
      saturated_vapour_pressure = p_saturated_vapour_pressure, combustible_class = p_combustible_class,
      antoine_constant_ca = p_antoine_constant_ca, antoine_constant_b = p_antoine_constant_b,
      antoine_constant_a = p_antoine_constant_a, density = p_density, specific_burnout_speed = p_specific_burnout_speed,
      evaporation_rate = p_evaporation_rate, normal_boiling_point = p_normal_boiling_point,
      specific_heat = p_specific_heat, expansion_degree = p_expansion_degree, coeff_z_value = p_coeff_z_value,
      ignition_concentration = p_ignition_concentration, is_oil_product = p_is_oil_product,
      vaporization_heat = p_vaporization_heat, oper_id_user = p_oper_id_user, oper_ip = p_oper_ip,
      oper_date = localtimestamp
  WHERE id = p_id;
  RETURN p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_cs_liquid_d(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_cs_write_check(
    'sh_computing_industrial_accident.tbl_cs_liquid_c', p_oper_id_user, p_oper_ip, coalesce(p_id, uuid_nil()), NULL,
    false);
  DELETE FROM sh_computing_industrial_accident.tbl_cs_liquid_c WHERE id = p_id;
  RETURN p_id;
END;
$$;

-- Liquefied gases: 30 arguments, the update the id after them.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_cs_liquefied_gas_i(
  p_oper_id_user uuid, p_oper_ip inet, p_name text, p_long_name text, p_description text,
  p_molar_mass double precision, p_fireball_generation_time double precision,
  p_fireball_radiation_density double precision, p_heat_of_combustion double precision,
  p_jet_radiation_density double precision, p_flash_temperature double precision, p_id_liquid_type integer,
  p_saturated_vapour_pressure double precision, p_combustible_class integer, p_antoine_constant_ca double precision,
  p_antoine_constant_b double precision, p_antoine_constant_a double precision, p_critical_pressure double precision,
  p_critical_temperature double precision, p_density double precision, p_vapour_density double precision,
  p_vaporization_heat double precision, p_specific_burnout_speed double precision,
  p_evaporation_rate double precision, p_normal_boiling_point double precision, p_specific_heat double precision,
  p_expansion_degree double precision, p_coeff_z_value double precision, p_ignition_concentration double precision,
  p_is_oil_product boolean)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_cs_write_check(
    'sh_computing_industrial_accident.tbl_cs_liquefied_gas_c', p_oper_id_user, p_oper_ip, NULL, p_name, true);
  INSERT INTO sh_computing_industrial_accident.tbl_cs_liquefied_gas_c
    (name, long_name, description, molar_mass, fireball_generation_time, fireball_radiation_density,
     heat_of_combustion, jet_radiation_density, flash_temperature, id_liquid_type, saturated_vapour_pressure,
     combustible_class, antoine_constant_ca, antoine_constant_b, antoine_constant_a, critical_pressure,
     critical_temperature, density, vapour_density, vaporization_heat, specific_burnout_speed, evaporation_rate,
     normal_boiling_point, specific_heat, expansion_degree, coeff_z_value, ignition_concentration, is_oil_product,
     id_user_owner, oper_id_user, oper_ip)
  VALUES (p_name, p_long_name, p_description, p_molar_mass, p_fireball_generation_time, p_fireball_radiation_density,
          p_heat_of_combustion, p_jet_radiation_density, p_flash_temperature, p_id_liquid_type,
          p_saturated_vapour_pressure, p_combustible_class, p_antoine_constant_ca, p_antoine_constant_b,
          p_antoine_constant_a, p_critical_pressure, p_critical_temperature, p_density, p_vapour_density,
          p_vaporization_heat, p_specific_burnout_speed, p_evaporation_rate, p_normal_boiling_point, p_specific_heat,
          p_expansion_degree, p_coeff_z_value, p_ignition_concentration, p_is_oil_product, p_oper_id_user,
          p_oper_id_user, p_oper_ip)
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_cs_liquefied_gas_u(
  p_oper_id_user uuid, p_oper_ip inet, p_name text, p_long_name text, p_description text,
  p_molar_mass double precision, p_fireball_generation_time double precision,
  p_fireball_radiation_density double precision, p_heat_of_combustion double precision,
  p_jet_radiation_density double precision, p_flash_temperature double precision, p_id_liquid_type integer,
  p_saturated_vapour_pressure double precision, p_combustible_class integer, p_antoine_constant_ca double precision,
  p_antoine_constant_b double precision, p_antoine_constant_a double precision, p_critical_pressure double precision,
  p_critical_temperature double precision, p_density double precision, p_vapour_density double precision,
  p_vaporization_heat double precision, p_specific_burnout_speed double precision,
  p_evaporation_rate double precision, p_normal_boiling_point double precision, p_specific_heat double precision,
  p_expansion_degree double precision, p_coeff_z_value double precision, p_ignition_concentration double precision,
  p_is_oil_product boolean, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_cs_write_check(
    'sh_computing_industrial_accident.tbl_cs_liquefied_gas_c', p_oper_id_user, p_oper_ip, p_id, p_name, true);
  UPDATE sh_computing_industrial_accident.tbl_cs_liquefied_gas_c
  SET name = p_name, long_name = p_long_name, description = p_description, molar_mass = p_molar_mass,
      fireball_generation_time = p_fireball_generation_time, fireball_radiation_density = p_fireball_radiation_density,
      heat_of_combustion = p_heat_of_combustion, jet_radiation_density = p_jet_radiation_density,
      flash_temperature = p_flash_temperature, id_liquid_type = p_id_liquid_type,
      saturated_vapour_pressure = p_saturated_vapour_pressure, combustible_class = p_combustible_class,
      antoine_constant_ca = p_antoine_constant_ca, antoine_constant_b = p_antoine_constant_b,
      antoine_constant_a = p_antoine_constant_a, critical_pressure = p_critical_pressure,
      critical_temperature = p_critical_temperature, density = p_density, vapour_density = p_vapour_density,
      vaporization_heat = p_vaporization_heat, specific_burnout_speed = p_specific_burnout_speed,
      evaporation_rate = p_evaporation_rate, normal_boiling_point = p_normal_boiling_point,
      specific_heat = p_specific_heat, expansion_degree = p_expansion_degree, coeff_z_value = p_coeff_z_value,
      ignition_concentration = p_ignition_concentration, is_oil_product = p_is_oil_product,
      oper_id_user = p_oper_id_user, oper_ip = p_oper_ip, oper_date = localtimestamp
  WHERE id = p_id;
  RETURN p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_cs_liquefied_gas_d(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_cs_write_check(
    'sh_computing_industrial_accident.tbl_cs_liquefied_gas_c', p_oper_id_user, p_oper_ip, coalesce(p_id, uuid_nil()),
    NULL, false);
  DELETE FROM sh_computing_industrial_accident.tbl_cs_liquefied_gas_c WHERE id = p_id;
  RETURN p_id;
END;
$$;

-- The equipment classifier: one row per class of equipment with the texts of its
-- defaults; exactly the entries marked manual stand for equipment the user describes
-- himself.
CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_sys_equipment_description (
  id integer PRIMARY KEY,
  two_phase_name text,
  number text,
  name text NOT NULL,
  equipment_defaults text,
  object_defaults text,
  is_underground boolean,
  is_gas_phase boolean,
  is_liquid_phase boolean,
  is_valves boolean,
  is_gas boolean,
  is_isothermal boolean,
  is_liquefied_gas boolean,
  is_liquid boolean,
  is_manual boolean,
  is_pipeline boolean,
  is_reservoir boolean,
  is_tank boolean,
  is_two_phase boolean
);

-- The typical accident situations of a class; for_diameter: the equipment diameter, m,
-- the situation applies to (NULL: any size).
CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_sys_model_situations (
  id integer PRIMARY KEY,
  id_equipment_description integer NOT NULL,  -- no key: the clients drop a class they lack
  type text NOT NULL,
  opening_diameter double precision,
  outflow double precision,
  frequency double precision,
  for_diameter double precision
);
CREATE INDEX IF NOT EXISTS ix_sys_model_situations_class
  ON sh_computing_industrial_accident.tbl_sys_model_situations (id_equipment_description, id);

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_kv_sys_model_situations AS
  SELECT s.type, s.opening_diameter, s.outflow, s.frequency, s.for_diameter, s.id_equipment_description, s.id
  FROM sh_computing_industrial_accident.tbl_sys_model_situations s
  ORDER BY s.id_equipment_description, s.id;

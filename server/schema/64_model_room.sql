-- The room fire model (file type 4, "TF_CRIT_TIME_6M"): a calculation's inputs and its
-- combustible loads as the program's save writes them, and the times the stand-in
-- computation gives. The name and the folder live in the file entry; every row goes with
-- it. Storage tables end in _s; the program reads views of the names it queries, which
-- answer only the owner and the users the calculation is shared with.

CREATE TABLE IF NOT EXISTS sh_computing_crit_time_6m.tbl_calcs_s (
  id uuid PRIMARY KEY REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  description text,
  after_calc_mode text,
  report_format text,
  spill_square double precision,
  begin_temperature double precision,
  heat_loss_coeff double precision,
  is_linear_speed_crop2_10min boolean NOT NULL DEFAULT false,
  reflection_coeff double precision,
  max_smoke_visibility_distance double precision,
  is_geometry boolean NOT NULL DEFAULT false,
  free_volume double precision,
  is_rectangular boolean NOT NULL DEFAULT false,
  width double precision,
  height double precision,
  length double precision,
  area double precision,
  platform_height double precision,
  level_difference double precision,
  work_zone_level double precision,
  start_illumination double precision,
  fire_type text,
  fire_zone double precision,
  calc_work_zone text,
  specific_heat_isobaric_flue_gas double precision,
  free_volume_percent double precision,
  fire_extinguishing_device boolean NOT NULL DEFAULT false,
  -- the file entry's status, kept here for the loads query's join (trigger below)
  id_last_status integer,
  oper_type integer NOT NULL DEFAULT 1
);

-- One row per chosen load: the catalogue's values at the save, and the times a run gave.
CREATE TABLE IF NOT EXISTS sh_computing_crit_time_6m.tbl_calc_cs_s (
  id_calc uuid NOT NULL REFERENCES sh_computing_crit_time_6m.tbl_calcs_s (id) ON DELETE CASCADE,
  id_combustible_substance uuid NOT NULL,
  ord serial,
  name text,
  q double precision,
  lin_speed double precision,
  psi_ud double precision,
  dm double precision,
  l_o2 double precision,
  l_co double precision,
  l_co2 double precision,
  l_hcl double precision,
  time_temperature double precision,
  time_visible double precision,
  time_o2 double precision,
  time_co double precision,
  time_co2 double precision,
  time_hcl double precision,
  can_decrease_linear_speed boolean NOT NULL DEFAULT true,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id_combustible_substance)
);

CREATE OR REPLACE VIEW sh_computing_crit_time_6m.tbl_calcs_c WITH (security_barrier) AS
  SELECT c.* FROM sh_computing_crit_time_6m.tbl_calcs_s c WHERE sh_computing.fn_kv_files_can_read(c.id);

CREATE OR REPLACE VIEW sh_computing_crit_time_6m.tbl_calc_cs_c WITH (security_barrier) AS
  SELECT s.* FROM sh_computing_crit_time_6m.tbl_calc_cs_s s WHERE sh_computing.fn_kv_files_can_read(s.id_calc);

-- The calculation the session names in var.id_calc; status, name and folder from the file.
CREATE OR REPLACE VIEW sh_computing_crit_time_6m.vw_kv_calcs_c WITH (security_barrier) AS
  SELECT c.id, f.id_parent, f.name, c.description, c.after_calc_mode, c.report_format, c.begin_temperature,
         c.heat_loss_coeff, c.specific_heat_isobaric_flue_gas, c.fire_extinguishing_device, c.width, c.height,
         c.length, c.area, c.free_volume_percent, c.is_geometry, c.free_volume, c.is_rectangular, c.calc_work_zone,
         c.work_zone_level, c.platform_height, c.level_difference, c.start_illumination, c.spill_square,
         c.is_linear_speed_crop2_10min, c.fire_type, c.fire_zone, c.reflection_coeff,
         c.max_smoke_visibility_distance, f.id_last_status
  FROM sh_computing_crit_time_6m.tbl_calcs_s c
  JOIN sh_computing.tbl_kv_files f ON f.id = c.id
  WHERE c.oper_type <> 3
    AND c.id = sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))
    AND sh_computing.fn_kv_files_can_read(c.id);

-- The status of the file entry follows into the calculation row.
CREATE OR REPLACE FUNCTION sh_computing_crit_time_6m.trg_file_status() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  UPDATE sh_computing_crit_time_6m.tbl_calcs_s SET id_last_status = NEW.id_last_status
  WHERE id = NEW.id AND id_last_status IS DISTINCT FROM NEW.id_last_status;
  RETURN NULL;
END;
$$;
CREATE OR REPLACE TRIGGER trg_kv_crit_time_6m_status
  AFTER UPDATE OF id_last_status ON sh_computing.tbl_kv_files
  FOR EACH ROW WHEN (NEW.i_id_file_type = 4) EXECUTE FUNCTION sh_computing_crit_time_6m.trg_file_status();

-- Writes, in the order of the program's save text.

-- Empties a calculation's loads and times before they are written again; an id the
-- server does not have yet is no error (a save that failed gave it).
CREATE OR REPLACE FUNCTION sh_computing_crit_time_6m.fnw_calc_clear_d(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing.fn_kv_calc_check_write(p_oper_id_user, p_oper_ip, p_id);
  DELETE FROM sh_computing_crit_time_6m.tbl_calc_cs_s WHERE id_calc = p_id;
  RETURN p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_crit_time_6m.fnw_calcs_iu(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_name text, p_spill_square double precision,
  p_begin_temperature double precision, p_heat_loss_coeff double precision,
  p_is_linear_speed_crop2_10min boolean, p_reflection_coeff double precision,
  p_max_smoke_visibility_distance double precision, p_id_parent text, p_description text, p_is_geometry boolean,
  p_free_volume double precision, p_is_rectangular boolean, p_width double precision, p_height double precision,
  p_length double precision, p_area double precision, p_platform_height double precision,
  p_level_difference double precision, p_work_zone_level double precision, p_start_illumination double precision,
  p_fire_type text, p_fire_zone double precision, p_calc_work_zone text, p_report_format text,
  p_after_calc_mode text, p_specific_heat_isobaric_flue_gas double precision,
  p_free_volume_percent double precision, p_fire_extinguishing_device boolean)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_computing.fn_kv_calc_file_save(p_oper_id_user, p_oper_ip, p_id,
                                            sh_computing.fn_kv_text_to_uuid(p_id_parent), p_name, 4);
  INSERT INTO sh_computing_crit_time_6m.tbl_calcs_s AS c (
    id, description, after_calc_mode, report_format, spill_square, begin_temperature, heat_loss_coeff,
    is_linear_speed_crop2_10min, reflection_coeff, max_smoke_visibility_distance, is_geometry, free_volume,
    is_rectangular, width, height, length, area, platform_height, level_difference, work_zone_level,
    start_illumination, fire_type, fire_zone, calc_work_zone, specific_heat_isobaric_flue_gas,
    free_volume_percent, fire_extinguishing_device, id_last_status, oper_type)
  VALUES (
    p_id, p_description, p_after_calc_mode, p_report_format, p_spill_square, p_begin_temperature,
    p_heat_loss_coeff, coalesce(p_is_linear_speed_crop2_10min, false), p_reflection_coeff,
    p_max_smoke_visibility_distance, coalesce(p_is_geometry, false), p_free_volume,
    coalesce(p_is_rectangular, false), p_width, p_height, p_length, p_area, p_platform_height,
    p_level_difference, p_work_zone_level, p_start_illumination, p_fire_type, p_fire_zone, p_calc_work_zone,
    p_specific_heat_isobaric_flue_gas, p_free_volume_percent, coalesce(p_fire_extinguishing_device, false),
    (SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = p_id), 1)
  ON CONFLICT (id) DO UPDATE SET
    description = excluded.description, after_calc_mode = excluded.after_calc_mode,
    report_format = excluded.report_format, spill_square = excluded.spill_square,
    begin_temperature = excluded.begin_temperature, heat_loss_coeff = excluded.heat_loss_coeff,
    is_linear_speed_crop2_10min = excluded.is_linear_speed_crop2_10min,
    reflection_coeff = excluded.reflection_coeff,
    max_smoke_visibility_distance = excluded.max_smoke_visibility_distance, is_geometry = excluded.is_geometry,
    free_volume = excluded.free_volume, is_rectangular = excluded.is_rectangular, width = excluded.width,
    height = excluded.height, length = excluded.length, area = excluded.area,
    platform_height = excluded.platform_height, level_difference = excluded.level_difference,
    work_zone_level = excluded.work_zone_level, start_illumination = excluded.start_illumination,
    fire_type = excluded.fire_type, fire_zone = excluded.fire_zone, calc_work_zone = excluded.calc_work_zone,
    specific_heat_isobaric_flue_gas = excluded.specific_heat_isobaric_flue_gas,
    free_volume_percent = excluded.free_volume_percent,
    fire_extinguishing_device = excluded.fire_extinguishing_device, oper_type = 2;
  RETURN p_id;
END;
$$;

-- A chosen load with the catalogue's values as the program sent them.
CREATE OR REPLACE FUNCTION sh_computing_crit_time_6m.fnw_calc_cs_iu(
  p_id_calc uuid, p_id_combustible_substance uuid, p_oper_id_user uuid, p_oper_ip inet, p_name text,
  p_q double precision, p_lin_speed double precision, p_psi_ud double precision, p_dm double precision,
  p_l_o2 double precision, p_l_co double precision, p_l_co2 double precision, p_l_hcl double precision)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  IF (sh_computing.fn_kv_calc_check_write(p_oper_id_user, p_oper_ip, p_id_calc)).id IS NULL THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id_calc USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_computing_crit_time_6m.tbl_calc_cs_s AS s
    (id_calc, id_combustible_substance, name, q, lin_speed, psi_ud, dm, l_o2, l_co, l_co2, l_hcl)
  VALUES (p_id_calc, p_id_combustible_substance, p_name, p_q, p_lin_speed, p_psi_ud, p_dm, p_l_o2, p_l_co,
          p_l_co2, p_l_hcl)
  ON CONFLICT (id_calc, id_combustible_substance) DO UPDATE SET
    name = excluded.name, q = excluded.q, lin_speed = excluded.lin_speed, psi_ud = excluded.psi_ud,
    dm = excluded.dm, l_o2 = excluded.l_o2, l_co = excluded.l_co, l_co2 = excluded.l_co2, l_hcl = excluded.l_hcl,
    oper_type = 2;
  RETURN p_id_combustible_substance;
END;
$$;

-- The inputs' refusals, one coded message each; 0 when the calculation may be computed.
-- A calculation the session's user may not read is not found.
CREATE OR REPLACE FUNCTION sh_computing_crit_time_6m.fn_find_error(p_id uuid) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  c sh_computing_crit_time_6m.tbl_calcs_s;
BEGIN
  SELECT * INTO c FROM sh_computing_crit_time_6m.tbl_calcs_s WHERE id = p_id AND oper_type <> 3;
  IF NOT FOUND OR NOT sh_computing.fn_kv_files_can_read(p_id) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(c.height, 0) <= 0 OR c.height > 6 THEN
    RAISE EXCEPTION 'CALC_HEIGHT: высота помещения должна быть больше 0 и не больше 6 м' USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(c.free_volume, 0) <= 0 THEN
    RAISE EXCEPTION 'CALC_FREE_VOLUME: не задан свободный объём помещения' USING ERRCODE = 'P0001';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM sh_computing_crit_time_6m.tbl_calc_cs_s WHERE id_calc = p_id AND oper_type <> 3) THEN
    RAISE EXCEPTION 'CALC_COMBUSTIBLE_SUBSTANCE: не выбрана пожарная нагрузка' USING ERRCODE = 'P0001';
  END IF;
  RETURN 0;
END;
$$;

-- The stand-in computation, plainly not the real method: per load, each hazard's time is
-- t = c × free volume × 4e5 / (q × psi_ud), s, one decimal, with c 1 for the temperature,
-- 0.6 visibility, 1.5 O2, 1.25 CO, 2 CO2, 0.8 HCl; NULL where the load releases none of
-- that product (dm, l_o2, l_co, l_co2, l_hcl not above 0) or has no q or psi_ud. Halving
-- the flame speed "is applied" to a spreading load whose temperature time stays under 600 s.
CREATE OR REPLACE FUNCTION sh_computing_crit_time_6m.fn_stub_run(p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_volume double precision;
  v_halve boolean;
BEGIN
  SELECT free_volume, is_linear_speed_crop2_10min INTO v_volume, v_halve
  FROM sh_computing_crit_time_6m.tbl_calcs_s WHERE id = p_id;
  UPDATE sh_computing_crit_time_6m.tbl_calc_cs_s s SET
    time_temperature = round((1.0 * b.k)::numeric, 1),
    time_visible = CASE WHEN s.dm > 0 THEN round((0.6 * b.k)::numeric, 1) END,
    time_o2 = CASE WHEN s.l_o2 > 0 THEN round((1.5 * b.k)::numeric, 1) END,
    time_co = CASE WHEN s.l_co > 0 THEN round((1.25 * b.k)::numeric, 1) END,
    time_co2 = CASE WHEN s.l_co2 > 0 THEN round((2.0 * b.k)::numeric, 1) END,
    time_hcl = CASE WHEN s.l_hcl > 0 THEN round((0.8 * b.k)::numeric, 1) END,
    can_decrease_linear_speed = NOT v_halve OR coalesce(s.lin_speed, -1) <= 0 OR b.k < 600
  FROM (SELECT id_combustible_substance AS id,
               CASE WHEN q > 0 AND psi_ud > 0 AND v_volume > 0 THEN v_volume * 4e5 / (q * psi_ud) END AS k
        FROM sh_computing_crit_time_6m.tbl_calc_cs_s WHERE id_calc = p_id) b
  WHERE s.id_calc = p_id AND s.id_combustible_substance = b.id;
END;
$$;

-- Queues the calculation and computes it at once; a held one keeps status 1 with its
-- times already stored, and the caller moves it on. Returns the status.
CREATE OR REPLACE FUNCTION sh_computing_crit_time_6m.fn_calcs_start_u(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_computing.fn_kv_calc_start(p_oper_id_user, p_oper_ip, p_id);
  PERFORM sh_computing_crit_time_6m.fn_find_error(p_id);
  PERFORM sh_computing_crit_time_6m.fn_stub_run(p_id);
  -- the status is part of the inputs this kind reads: a queued one shows even when held
  UPDATE sh_computing.tbl_kv_files SET time_change_calc = clock_timestamp()::timestamp WHERE id = p_id;
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_stub_calc_hold h WHERE h.id_calc = p_id) THEN
    RETURN 1;
  END IF;
  PERFORM sh_computing.fn_kv_calc_set_status(p_id, 7);
  RETURN sh_computing.fn_kv_calc_set_status(p_id, 3);
END;
$$;

-- A copy's inputs (fnw_files_copy): the calculation row and its loads, no status or times.
CREATE OR REPLACE FUNCTION sh_computing_crit_time_6m.fn_calc_copy_inputs(p_from uuid, p_to uuid) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO sh_computing_crit_time_6m.tbl_calcs_s
  SELECT (jsonb_populate_record(NULL::sh_computing_crit_time_6m.tbl_calcs_s,
                                to_jsonb(c) || jsonb_build_object('id', p_to, 'id_last_status', NULL,
                                                                  'oper_type', 1))).*
  FROM sh_computing_crit_time_6m.tbl_calcs_s c WHERE c.id = p_from AND c.oper_type <> 3;
  INSERT INTO sh_computing_crit_time_6m.tbl_calc_cs_s
    (id_calc, id_combustible_substance, name, q, lin_speed, psi_ud, dm, l_o2, l_co, l_co2, l_hcl)
  SELECT p_to, id_combustible_substance, name, q, lin_speed, psi_ud, dm, l_o2, l_co, l_co2, l_hcl
  FROM sh_computing_crit_time_6m.tbl_calc_cs_s
  WHERE id_calc = p_from AND oper_type <> 3
    AND EXISTS (SELECT 1 FROM sh_computing_crit_time_6m.tbl_calcs_s WHERE id = p_to)
  ORDER BY ord;
END;
$$;

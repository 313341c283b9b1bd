-- The FDS calculation (sh_computing_fds, file type 15) beside the field model's row of
-- 89_field_calc.sql: its own parameter columns and row function, the exports between the
-- field and the FDS model, and the start that prepares the input of the outside solver.
--
-- The stand-in's rules:
--   * the FDS row has the field model's columns and the fire load's base material
--     (id_base_mat_cs, mf, a, name_base_mat_cs), the input text (fds_file_in), the table
--     the client's import fills (data_name) and the archive flag; fn_kv_calcs_iu takes the
--     program's FDS list (no is_linear_speed_crop2_10min, t_st, critical_q, ef; the
--     material after error_3d), the columns it does not name keep their values;
--   * an export copies the file entry (fn_kv_calc_file_copy), the row's columns both
--     schemas have and the current drawing, table by table; results and status stay behind;
--   * an FDS start is the client's to compute: the server queues it and stops at 7, stage 3,
--     with the input text (CHID the calculation id, one device per hazard and measurement
--     section, named "DEVC_PLOT(<section id>)_<hazard>_1") and data_name; the results the
--     previous run imported go.

-- The FDS row's own columns and its view are made with the field model's, in
-- 89_field_calc.sql.

-- The FDS list replaces the field model's: one function of the name.
DROP FUNCTION IF EXISTS sh_computing_fds.fn_kv_calcs_iu(text, text, uuid, uuid, uuid, uuid, double precision,
  double precision, double precision, double precision, double precision, double precision, boolean, text, text,
  bigint, double precision, double precision, double precision, double precision, double precision,
  double precision, double precision, double precision, text, double precision, double precision,
  double precision, double precision, double precision, double precision, double precision, double precision,
  double precision, double precision, double precision, double precision, double precision, double precision,
  double precision, double precision, double precision, boolean, boolean, double precision, double precision,
  bytea);

-- Arguments in the order the program writes them (name first, graphic_data last).
CREATE OR REPLACE FUNCTION sh_computing_fds.fn_kv_calcs_iu(name text, description text, id_parent uuid,
    id_fire_rooms uuid, id_fire_vertex uuid, id_combustible_substance uuid,
    mass_combust_subst_m2 double precision, begin_temperature_internal double precision,
    begin_pressure_internal double precision, begin_temperature_external double precision,
    begin_pressure_external double precision, min_oxygen_concentration double precision,
    after_calc_mode text, report_format text, max_calc_time_second bigint, critical_temperature double precision,
    critical_o2 double precision, critical_co2 double precision, critical_hcl double precision,
    critical_co double precision, reflection_coeff double precision, visibility_threshold double precision,
    max_smoke_visibility_distance double precision, name_combustible_substance text,
    q double precision, lin_speed double precision, psi_ud double precision, dm double precision,
    l_o2 double precision, l_co double precision, l_co2 double precision, l_hcl double precision,
    flame_height double precision, extraction_vent_delay double precision,
    forced_vent_delay double precision, natural_vent_delay double precision,
    forced_ventilation_time double precision, extraction_ventilation_time double precision,
    natural_ventilation_time double precision, free_volume double precision,
    fire_extinguishing_device boolean, error_3d boolean, id_base_mat_cs uuid, mf double precision,
    a double precision, name_base_mat_cs text, graphic_data bytea)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_calc constant uuid := sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true));
  v_user constant uuid := sh_computing.fn_kv_text_to_uuid(current_setting('var.oper_id_user', true));
  v_ip constant inet := nullif(btrim(coalesce(current_setting('var.oper_ip', true), '')), '')::inet;
BEGIN
  IF v_calc IS NULL THEN
    RAISE EXCEPTION 'INCORRECT_CALC: нет идентификатора расчёта' USING ERRCODE = 'P0001';
  END IF;
  -- a session reading a version would write the drawing into it
  IF sh_computing.fn_kv_field_tid() IS NOT NULL THEN
    RAISE EXCEPTION 'CALC_VERSION_READ_ONLY: %', current_setting('var.tid', true) USING ERRCODE = 'P0001';
  END IF;
  PERFORM sh_computing.fn_kv_calc_file_save(v_user, v_ip, v_calc, fn_kv_calcs_iu.id_parent, fn_kv_calcs_iu.name, 15);
  INSERT INTO sh_computing_fds.tbl_calcs_c AS t (id, name, description, id_fire_rooms, id_fire_vertex,
      id_combustible_substance, mass_combust_subst_m2, begin_temperature_internal, begin_pressure_internal,
      begin_temperature_external, begin_pressure_external, min_oxygen_concentration, after_calc_mode,
      report_format, max_calc_time_second, critical_temperature, critical_o2, critical_co2, critical_hcl,
      critical_co, reflection_coeff, visibility_threshold, max_smoke_visibility_distance,
      name_combustible_substance, q, lin_speed, psi_ud, dm, l_o2, l_co, l_co2, l_hcl, flame_height,
      extraction_vent_delay, forced_vent_delay, natural_vent_delay, forced_ventilation_time,
      extraction_ventilation_time, natural_ventilation_time, free_volume, fire_extinguishing_device, error_3d,
      id_base_mat_cs, mf, a, name_base_mat_cs, graphic_data, version, oper_date)
  VALUES (v_calc, (SELECT f.name FROM sh_computing.tbl_kv_files f WHERE f.id = v_calc),
      fn_kv_calcs_iu.description, fn_kv_calcs_iu.id_fire_rooms, fn_kv_calcs_iu.id_fire_vertex,
      fn_kv_calcs_iu.id_combustible_substance, fn_kv_calcs_iu.mass_combust_subst_m2,
      fn_kv_calcs_iu.begin_temperature_internal, fn_kv_calcs_iu.begin_pressure_internal,
      fn_kv_calcs_iu.begin_temperature_external, fn_kv_calcs_iu.begin_pressure_external,
      fn_kv_calcs_iu.min_oxygen_concentration, fn_kv_calcs_iu.after_calc_mode, fn_kv_calcs_iu.report_format,
      fn_kv_calcs_iu.max_calc_time_second, fn_kv_calcs_iu.critical_temperature, fn_kv_calcs_iu.critical_o2,
      fn_kv_calcs_iu.critical_co2, fn_kv_calcs_iu.critical_hcl, fn_kv_calcs_iu.critical_co,
      fn_kv_calcs_iu.reflection_coeff, fn_kv_calcs_iu.visibility_threshold,
      fn_kv_calcs_iu.max_smoke_visibility_distance, fn_kv_calcs_iu.name_combustible_substance, fn_kv_calcs_iu.q,
      fn_kv_calcs_iu.lin_speed, fn_kv_calcs_iu.psi_ud, fn_kv_calcs_iu.dm, fn_kv_calcs_iu.l_o2,
      fn_kv_calcs_iu.l_co, fn_kv_calcs_iu.l_co2, fn_kv_calcs_iu.l_hcl, fn_kv_calcs_iu.flame_height,
      fn_kv_calcs_iu.extraction_vent_delay, fn_kv_calcs_iu.forced_vent_delay, fn_kv_calcs_iu.natural_vent_delay,
      fn_kv_calcs_iu.forced_ventilation_time, fn_kv_calcs_iu.extraction_ventilation_time,
      fn_kv_calcs_iu.natural_ventilation_time, fn_kv_calcs_iu.free_volume,
      fn_kv_calcs_iu.fire_extinguishing_device, fn_kv_calcs_iu.error_3d, fn_kv_calcs_iu.id_base_mat_cs,
      fn_kv_calcs_iu.mf, fn_kv_calcs_iu.a, fn_kv_calcs_iu.name_base_mat_cs, fn_kv_calcs_iu.graphic_data, 1,
      clock_timestamp()::timestamp)
  ON CONFLICT (id) DO UPDATE SET
    name = excluded.name, description = excluded.description, id_fire_rooms = excluded.id_fire_rooms,
    id_fire_vertex = excluded.id_fire_vertex, id_combustible_substance = excluded.id_combustible_substance,
    mass_combust_subst_m2 = excluded.mass_combust_subst_m2,
    begin_temperature_internal = excluded.begin_temperature_internal,
    begin_pressure_internal = excluded.begin_pressure_internal,
    begin_temperature_external = excluded.begin_temperature_external,
    begin_pressure_external = excluded.begin_pressure_external,
    min_oxygen_concentration = excluded.min_oxygen_concentration, after_calc_mode = excluded.after_calc_mode,
    report_format = excluded.report_format, max_calc_time_second = excluded.max_calc_time_second,
    critical_temperature = excluded.critical_temperature, critical_o2 = excluded.critical_o2,
    critical_co2 = excluded.critical_co2, critical_hcl = excluded.critical_hcl, critical_co = excluded.critical_co,
    reflection_coeff = excluded.reflection_coeff, visibility_threshold = excluded.visibility_threshold,
    max_smoke_visibility_distance = excluded.max_smoke_visibility_distance,
    name_combustible_substance = excluded.name_combustible_substance, q = excluded.q,
    lin_speed = excluded.lin_speed, psi_ud = excluded.psi_ud, dm = excluded.dm, l_o2 = excluded.l_o2,
    l_co = excluded.l_co, l_co2 = excluded.l_co2, l_hcl = excluded.l_hcl, flame_height = excluded.flame_height,
    extraction_vent_delay = excluded.extraction_vent_delay, forced_vent_delay = excluded.forced_vent_delay,
    natural_vent_delay = excluded.natural_vent_delay, forced_ventilation_time = excluded.forced_ventilation_time,
    extraction_ventilation_time = excluded.extraction_ventilation_time,
    natural_ventilation_time = excluded.natural_ventilation_time, free_volume = excluded.free_volume,
    fire_extinguishing_device = excluded.fire_extinguishing_device, error_3d = excluded.error_3d,
    id_base_mat_cs = excluded.id_base_mat_cs, mf = excluded.mf, a = excluded.a,
    name_base_mat_cs = excluded.name_base_mat_cs, graphic_data = excluded.graphic_data,
    version = greatest(coalesce(t.version, 0), 1), oper_date = excluded.oper_date;
  RETURN v_calc;
END;
$$;

-- The schema of the field (3) and the FDS (15) model.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_field_schema(p_i_id_file_type integer) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE p_i_id_file_type WHEN 3 THEN 'sh_computing_field' WHEN 15 THEN 'sh_computing_fds' END;
$$;

-- A copy of a field or FDS calculation as the other kind: a new entry (a copy the user may
-- make, into his folder or beside the source), the row's columns both schemas have without
-- results, and the current drawing, each table's shared columns. Returns the new id.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_field_export(p_oper_id_user uuid, p_oper_ip inet, p_id uuid,
    p_id_parent uuid, p_new_name text, p_from_type integer, p_to_type integer)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_from_schema constant text := sh_computing.fn_kv_field_schema(p_from_type);
  v_to_schema constant text := sh_computing.fn_kv_field_schema(p_to_type);
  v_old constant text[] := ARRAY[current_setting('var.oper_id_user', true), current_setting('var.oper_ip', true),
                                 current_setting('var.id_calc', true), current_setting('var.tid', true)];
  v_found boolean;
  v_id uuid;
  v_table text;
  v_cols text;
  v_has_ord boolean;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I.tbl_calcs_c c JOIN sh_computing.tbl_kv_files f ON f.id = c.id '
                 'WHERE c.id = $1 AND f.i_id_file_type = $2)', v_from_schema)
  INTO v_found USING p_id, p_from_type;
  IF NOT coalesce(v_found, false) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', coalesce(p_id::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  v_id := sh_computing.fn_kv_calc_file_copy(p_oper_id_user, p_oper_ip, p_id, p_id_parent, p_new_name, p_to_type);
  -- the target's columns only; what the source computed or was given by the server stays
  EXECUTE format('INSERT INTO %I.tbl_calcs_c SELECT (jsonb_populate_record(NULL::%I.tbl_calcs_c, '
                 'to_jsonb(c) || $2)).* FROM %I.tbl_calcs_c c WHERE c.id = $1',
                 v_to_schema, v_to_schema, v_from_schema)
  USING p_id, jsonb_build_object('id', v_id, 'name', p_new_name, 'calc_time_second', NULL, 'fire_time_second', NULL,
                                 'id_stage', NULL, 'id_stage_video', NULL, 'count_restart_video', NULL,
                                 'fds_file_in', NULL, 'data_name', NULL, 'data_archive_flag', false,
                                 'dx', 1, 'dy', 1, 'dz', 1, 'oper_date', clock_timestamp()::timestamp);
  -- the upload tables' checks see the new calculation and its user
  PERFORM set_config('var.oper_id_user', p_oper_id_user::text, true), set_config('var.oper_ip', host(p_oper_ip), true),
          set_config('var.id_calc', v_id::text, true), set_config('var.tid', '', true);
  FOR v_table IN EXECUTE format('SELECT * FROM %I.fn_kv_drawing_tables() INTERSECT '
                                'SELECT * FROM %I.fn_kv_drawing_tables()', v_from_schema, v_to_schema) LOOP
    SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum), bool_or(a.attname = 'ord')
    INTO v_cols, v_has_ord
    FROM pg_attribute a
    WHERE a.attrelid = format('%I.%I', v_to_schema, v_table)::regclass AND a.attnum > 0 AND NOT a.attisdropped
      AND a.attgenerated = '' AND a.attidentity = '' AND a.attname NOT IN ('ord', 'tid', 'id_calc')
      AND EXISTS (SELECT 1 FROM pg_attribute b WHERE b.attrelid = format('%I.%I', v_from_schema, v_table)::regclass
                  AND b.attname = a.attname AND NOT b.attisdropped);
    EXECUTE format('INSERT INTO %1$I.%3$I (id_calc, %4$s) SELECT $2, %4$s FROM %2$I.%3$I '
                   'WHERE id_calc = $1 AND tid IS NULL %5$s',
                   v_to_schema, v_from_schema, v_table, v_cols, CASE WHEN v_has_ord THEN 'ORDER BY ord' ELSE '' END)
    USING p_id, v_id;
  END LOOP;
  PERFORM set_config('var.oper_id_user', coalesce(v_old[1], ''), true),
          set_config('var.oper_ip', coalesce(v_old[2], ''), true),
          set_config('var.id_calc', coalesce(v_old[3], ''), true), set_config('var.tid', coalesce(v_old[4], ''), true);
  RETURN v_id;
END;
$$;

-- Export of a field calculation to the FDS model. Returns the new id.
CREATE OR REPLACE FUNCTION sh_computing_fds.fn_calc_export_from_field(oper_id_user uuid, oper_ip inet, id uuid,
                                                                      id_parent uuid, new_name text)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing.fn_kv_field_export(oper_id_user, oper_ip, id, id_parent, new_name, 3, 15);
$$;

-- Export of an FDS calculation to the field model. Returns the new id.
CREATE OR REPLACE FUNCTION sh_computing_field.fn_calc_export_from_fds(oper_id_user uuid, oper_ip inet, id uuid,
                                                                      id_parent uuid, new_name text)
RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing.fn_kv_field_export(oper_id_user, oper_ip, id, id_parent, new_name, 15, 3);
$$;

-- The solver's input of an FDS calculation's current drawing: the calculation id as CHID,
-- the time limit (300 s without one), one mesh over the drawing's extent (a 10 × 10 × 3 m
-- box without vertices) and, for every measurement section in its order, one device per
-- hazard at the middle of its outline, at its working-zone height above the outline.
CREATE OR REPLACE FUNCTION sh_computing_fds.fn_stub_fds_input(p_id uuid) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_end bigint;
  v_box record;
  v_text text;
  v_devices text;
BEGIN
  SELECT greatest(1, coalesce(c.max_calc_time_second, 300)) INTO v_end FROM sh_computing_fds.tbl_calcs_c c
  WHERE c.id = p_id;
  SELECT coalesce(min(x), 0) AS x0, coalesce(max(x), 10) AS x1, coalesce(min(y), 0) AS y0,
         coalesce(max(y), 10) AS y1, coalesce(min(z), 0) AS z0, coalesce(max(z), 3) AS z1
  INTO v_box FROM sh_computing_fds.tbl_vertex_c WHERE id_calc = p_id AND tid IS NULL;
  v_text := format(E'&HEAD CHID=''%s'' /\n&TIME T_END=%s /\n&MESH IJK=20,20,10, XB=%s,%s,%s,%s,%s,%s /\n' ||
                   E'&SURF ID=''FIRE'', HRRPUA=500. /\n',
                   p_id, coalesce(v_end, 300), v_box.x0, v_box.x1, v_box.y0, v_box.y1, v_box.z0,
                   greatest(v_box.z1, v_box.z0 + 0.1));
  SELECT string_agg(format(E'&DEVC ID=''DEVC_PLOT(%s)_%s_1'', QUANTITY=''%s''%s, XYZ=%s,%s,%s /',
                           p.id, h.code, h.quantity, h.species, round(p.x::numeric, 3), round(p.y::numeric, 3),
                           round(p.z::numeric, 3)), E'\n' ORDER BY p.ord, h.n)
  INTO v_devices
  FROM (SELECT t.id, t.ord, coalesce(avg(v.x), 0) AS x, coalesce(avg(v.y), 0) AS y,
               coalesce(avg(v.z), 0) + coalesce(t.work_zone_level, 1.7) AS z
        FROM sh_computing_fds.tbl_kv_plots t
        LEFT JOIN sh_computing_fds.tbl_plot_vertices_2d_c l ON l.id_calc = t.id_calc AND l.tid IS NULL AND l.id_plot = t.id
        LEFT JOIN sh_computing_fds.tbl_vertex_c v ON v.id_calc = t.id_calc AND v.tid IS NULL AND v.id = l.id_vertex
        WHERE t.id_calc = p_id AND t.tid IS NULL
        GROUP BY t.id, t.ord, t.work_zone_level) p
  CROSS JOIN (VALUES (1, 'T', 'TEMPERATURE', ''), (2, 'O2', 'VOLUME FRACTION', ', SPEC_ID=''OXYGEN'''),
                     (3, 'CO2', 'VOLUME FRACTION', ', SPEC_ID=''CARBON DIOXIDE'''),
                     (4, 'CO', 'VOLUME FRACTION', ', SPEC_ID=''CARBON MONOXIDE'''),
                     (5, 'HCL', 'VOLUME FRACTION', ', SPEC_ID=''HYDROGEN CHLORIDE'''),
                     (6, 'DM', 'OPTICAL DENSITY', '')) AS h (n, code, quantity, species);
  RETURN v_text || coalesce(v_devices || E'\n', '') || E'&TAIL /\n';
END;
$$;

-- The FDS start: queued, then running at stage 3 with the solver's input and the table the
-- client's import fills; the client computes it, so it stays at 7. Returns the status.
CREATE OR REPLACE FUNCTION sh_computing_fds.fn_calcs_start_u(oper_id_user uuid, oper_ip inet, id_calc uuid,
                                                             new_status text)
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_calc constant uuid := fn_calcs_start_u.id_calc;
  v_table text;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(fn_calcs_start_u.oper_id_user);
  IF new_status IS DISTINCT FROM 'CALC_START' THEN
    RAISE EXCEPTION 'CALC_STATUS_INVALID: %', coalesce(new_status, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM sh_computing_fds.tbl_calcs_c c JOIN sh_computing.tbl_kv_files f ON f.id = c.id
                 WHERE c.id = v_calc AND f.i_id_file_type = 15) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', coalesce(v_calc::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  PERFORM sh_computing.fn_kv_calc_start(fn_calcs_start_u.oper_id_user, fn_calcs_start_u.oper_ip, v_calc);
  -- what an earlier run imported (93_fds_results.sql) goes
  FOREACH v_table IN ARRAY ARRAY['sh_computing_fds.tbl_fds_calc_data', 'sh_computing_fds.tbl_sys_calc_data_res'] LOOP
    IF to_regclass(v_table) IS NOT NULL THEN
      EXECUTE format('DELETE FROM %s WHERE id_calc = $1', to_regclass(v_table)) USING v_calc;
    END IF;
  END LOOP;
  UPDATE sh_computing_fds.tbl_calcs_c c
  SET id_stage = 3, calc_time_second = NULL, fire_time_second = NULL,
      fds_file_in = sh_computing_fds.fn_stub_fds_input(v_calc), data_name = 'sh_computing_fds.tbl_fds_calc_data'
  WHERE c.id = v_calc;
  RETURN sh_computing.fn_kv_calc_set_status(v_calc, 7);
END;
$$;

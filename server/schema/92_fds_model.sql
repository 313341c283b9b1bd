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
--     with the input text and data_name; the results the previous run imported go. The
--     input is a case the solver runs as it is: meshes over the building, its rooms' walls,
--     floors and ceilings, obstacles and removed volumes, its openings as holes, the fire
--     plane with the load's fire and reaction, and one device per hazard and measurement
--     section, named "DEVC_PLOT(<section id>)_<hazard>_1" (fn_stub_fds_input).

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
  PERFORM sh_computing.fn_kv_field_drawing_copy(v_from_schema, p_id, v_to_schema, v_id, NULL);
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

-- A number of the solver's input: three decimals, no trailing zeros.
CREATE OR REPLACE FUNCTION sh_computing_fds.fn_fds_num(p_value double precision) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_value IS NULL THEN '0' ELSE
    coalesce(nullif(nullif(rtrim(rtrim(round(p_value::numeric, 3)::text, '0'), '.'), ''), '-0'), '0') END;
$$;

-- A yield or fraction of the solver's input: six decimals, no trailing zeros.
CREATE OR REPLACE FUNCTION sh_computing_fds.fn_fds_fraction(p_value double precision) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(nullif(rtrim(rtrim(round(coalesce(p_value, 0)::numeric, 6)::text, '0'), '.'), ''), '0');
$$;

-- The six bounds of a box in the order FDS reads them (x1, x2, y1, y2, z1, z2).
CREATE OR REPLACE FUNCTION sh_computing_fds.fn_fds_xb(x1 double precision, x2 double precision,
    y1 double precision, y2 double precision, z1 double precision, z2 double precision) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT concat_ws(',', sh_computing_fds.fn_fds_num(least(x1, x2)), sh_computing_fds.fn_fds_num(greatest(x1, x2)),
                   sh_computing_fds.fn_fds_num(least(y1, y2)), sh_computing_fds.fn_fds_num(greatest(y1, y2)),
                   sh_computing_fds.fn_fds_num(least(z1, z2)), sh_computing_fds.fn_fds_num(greatest(z1, z2)));
$$;

-- Thin obstructions along a 2D line from a to b between the heights z1 and z2: one along an
-- axis, else a staircase of one-cell steps (the solver knows boxes only).
CREATE OR REPLACE FUNCTION sh_computing_fds.fn_fds_wall(p_id text, ax double precision, ay double precision,
    bx double precision, by_ double precision, z1 double precision, z2 double precision, p_step double precision)
RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  v_n integer;
  v_text text := '';
  i integer;
BEGIN
  IF abs(bx - ax) < 1e-6 OR abs(by_ - ay) < 1e-6 THEN
    RETURN format(E'&OBST ID=''%s'', XB=%s, SURF_ID=''WALL'' /\n', p_id,
                  sh_computing_fds.fn_fds_xb(ax, bx, ay, by_, z1, z2));
  END IF;
  v_n := greatest(1, ceil(greatest(abs(bx - ax), abs(by_ - ay)) / p_step)::integer);
  FOR i IN 0 .. v_n - 1 LOOP
    v_text := v_text || format(E'&OBST ID=''%s_%s'', XB=%s, SURF_ID=''WALL'' /\n', p_id, i + 1,
                               sh_computing_fds.fn_fds_xb(ax + (bx - ax) * i / v_n, ax + (bx - ax) * (i + 1) / v_n,
                                                          ay + (by_ - ay) * i / v_n, ay + (by_ - ay) * (i + 1) / v_n,
                                                          z1, z2));
  END LOOP;
  RETURN v_text;
END;
$$;

-- The rooms of an FDS calculation's current drawing in their order: outline bounds, level
-- (the outline's lowest point) and ceiling.
CREATE OR REPLACE FUNCTION sh_computing_fds.fn_fds_rooms(p_id uuid)
RETURNS TABLE (id uuid, x1 double precision, x2 double precision, y1 double precision, y2 double precision,
               z1 double precision, z2 double precision)
LANGUAGE sql STABLE AS $$
  SELECT t.id, min(v.x), max(v.x), min(v.y), max(v.y), min(v.z), min(v.z) + coalesce(t.height, 3)
  FROM sh_computing_fds.tbl_kv_rooms t
  JOIN sh_computing_fds.tbl_rooms_vertices_2d_c l ON l.id_calc = t.id_calc AND l.tid IS NULL AND l.id_room = t.id
  JOIN sh_computing_fds.tbl_vertex_c v ON v.id_calc = t.id_calc AND v.tid IS NULL AND v.id = l.id_vertex
  WHERE t.id_calc = p_id AND t.tid IS NULL
  GROUP BY t.id, t.height, t.ord ORDER BY t.ord;
$$;

-- The solver's input of an FDS calculation's current drawing, a case the solver runs as it
-- stands:
--   * HEAD (CHID the calculation id) and TIME (the time limit, 300 s without one);
--   * cubic cells of a 40th of the building's largest extent (0.1 to 0.5 m), meshes of at
--     most 200 000 cells side by side along x over the building and one cell around it,
--     open to the outside at the sides and the top;
--   * every room closed by thin walls on its outline's edges, its floor and its ceiling
--     (IDs "ROOM(<id>)_..."); obstacles as thin walls or plates, removed volumes as blocks;
--   * every opening a HOLE (ID "HOLE(<id>)") one cell either side of its wall; a window
--     opens at its temperature, a door that closes does so at its time;
--   * the fire plane a VENT of the surface "FIRE" (its HRRPUA the load's heat of combustion
--     times its burning rate, spreading from the fire point at the load's speed) on a burner
--     block from its room's floor; the load's REAC (its yields and heat of combustion);
--   * for every measurement section in its order, one device per hazard at the middle of
--     its outline, which lies at the section's working-zone height already
--     ("DEVC_PLOT(<id>)_<hazard>_1").
CREATE OR REPLACE FUNCTION sh_computing_fds.fn_stub_fds_input(p_id uuid) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_calc sh_computing_fds.tbl_calcs_c;
  v_end bigint;
  v_box record;
  v_step double precision;
  v_x0 double precision; v_y0 double precision; v_z0 double precision;
  v_i integer; v_j integer; v_k integer;
  v_meshes integer;
  v_from integer;
  v_to integer;
  v_text text;
  v_geometry text := '';
  v_devices text;
  r record;
  e record;
  v_prev record;
  v_first record;
  v_fire record;
  v_floor double precision;
  v_hrrpua double precision;
  v_heat double precision;
  v_scale double precision;
  v_setpoint text;
BEGIN
  SELECT * INTO v_calc FROM sh_computing_fds.tbl_calcs_c c WHERE c.id = p_id;
  v_end := greatest(1, coalesce(v_calc.max_calc_time_second, 300));

  SELECT coalesce(min(x1), 0) AS x0, coalesce(max(x2), 10) AS x1, coalesce(min(y1), 0) AS y0,
         coalesce(max(y2), 10) AS y1, coalesce(min(z1), 0) AS z0, coalesce(max(z2), 3) AS z1
  INTO v_box FROM sh_computing_fds.fn_fds_rooms(p_id);
  v_step := least(0.5, greatest(0.1, round((greatest(v_box.x1 - v_box.x0, v_box.y1 - v_box.y0,
                                                     v_box.z1 - v_box.z0) / 40)::numeric, 2)::double precision));
  -- one cell around the building: its outer walls, floor and roof stand inside the meshes
  v_x0 := floor(v_box.x0 / v_step) * v_step - v_step;
  v_y0 := floor(v_box.y0 / v_step) * v_step - v_step;
  v_z0 := floor(v_box.z0 / v_step) * v_step - v_step;
  v_i := ceil((v_box.x1 + v_step - v_x0) / v_step - 1e-9)::integer;
  v_j := ceil((v_box.y1 + v_step - v_y0) / v_step - 1e-9)::integer;
  v_k := ceil((v_box.z1 + v_step - v_z0) / v_step - 1e-9)::integer;
  v_meshes := least(v_i, greatest(1, ceil(v_i::numeric * v_j * v_k / 200000)::integer));

  v_text := format(E'&HEAD CHID=''%s'' /\n&TIME T_END=%s /\n', p_id, v_end);
  FOR n IN 0 .. v_meshes - 1 LOOP
    v_from := v_i * n / v_meshes;
    v_to := v_i * (n + 1) / v_meshes;
    v_text := v_text || format(E'&MESH ID=''MESH_%s'', IJK=%s,%s,%s, XB=%s /\n', n + 1, v_to - v_from, v_j, v_k,
                               sh_computing_fds.fn_fds_xb(v_x0 + v_from * v_step, v_x0 + v_to * v_step, v_y0,
                                                          v_y0 + v_j * v_step, v_z0, v_z0 + v_k * v_step));
  END LOOP;
  v_text := v_text || E'&MISC TMPA=' || sh_computing_fds.fn_fds_num(coalesce(v_calc.begin_temperature_internal, 20)) ||
            E' /\n';
  FOREACH v_setpoint IN ARRAY ARRAY['XMIN', 'XMAX', 'YMIN', 'YMAX', 'ZMAX'] LOOP
    v_text := v_text || format(E'&VENT MB=''%s'', SURF_ID=''OPEN'' /\n', v_setpoint);
  END LOOP;

  -- the load: its yields and heat of combustion on a wood-like formula, scaled to the
  -- material's molar mass when there is one (the solver's simple chemistry carries no
  -- chlorine: HCl is a species of its own, which its devices read)
  -- the heat of combustion in J/kg (a value below 1000 is taken as MJ/kg)
  v_heat := CASE WHEN coalesce(v_calc.q, 0) <= 0 THEN 13.8e6 WHEN v_calc.q < 1000 THEN v_calc.q * 1e6 ELSE v_calc.q END;
  v_scale := CASE WHEN coalesce(v_calc.mf, 0) > 0 THEN v_calc.mf / (3.4 * 12.011 + 6.2 * 1.008 + 2.5 * 15.999) ELSE 1 END;
  v_text := v_text || format(E'&REAC ID=''LOAD'', FYI=''%s'', FUEL=''LOAD_FUEL'', C=%s, H=%s, O=%s, ' ||
                             E'CO_YIELD=%s, SOOT_YIELD=%s, HEAT_OF_COMBUSTION=%s /\n&SPEC ID=''HYDROGEN CHLORIDE'' /\n',
                             translate(coalesce(v_calc.name_combustible_substance, ''), '''/&', '   '),
                             sh_computing_fds.fn_fds_num(3.4 * v_scale), sh_computing_fds.fn_fds_num(6.2 * v_scale),
                             sh_computing_fds.fn_fds_num(2.5 * v_scale),
                             sh_computing_fds.fn_fds_fraction(greatest(0, coalesce(v_calc.l_co, 0.004))),
                             -- optical density per mass over soot's extinction per mass (8700 m²/kg)
                             sh_computing_fds.fn_fds_fraction(least(1, greatest(0, coalesce(v_calc.dm, 0) / 8700))),
                             sh_computing_fds.fn_fds_num(v_heat / 1000));
  -- the heat of combustion times the burning rate in kg/(m²·s), in kW/m²
  v_hrrpua := CASE WHEN coalesce(v_calc.psi_ud, 0) > 0 THEN v_heat * v_calc.psi_ud / 1000 ELSE 500 END;
  v_text := v_text || format(E'&SURF ID=''WALL'', DEFAULT=.TRUE., COLOR=''GRAY'' /\n' ||
                             E'&SURF ID=''FIRE'', HRRPUA=%s, COLOR=''RED'' /\n',
                             sh_computing_fds.fn_fds_num(v_hrrpua));

  -- rooms: the outline's edges in their order, the floor and the ceiling
  FOR r IN SELECT * FROM sh_computing_fds.fn_fds_rooms(p_id) LOOP
    v_first := NULL;
    v_prev := NULL;
    v_i := 0;
    FOR e IN SELECT v.x, v.y FROM sh_computing_fds.tbl_rooms_vertices_2d_c l
             JOIN sh_computing_fds.tbl_vertex_c v ON v.id_calc = l.id_calc AND v.tid IS NULL AND v.id = l.id_vertex
             WHERE l.id_calc = p_id AND l.tid IS NULL AND l.id_room = r.id ORDER BY l.ordinal_number, l.ord LOOP
      IF v_prev IS NULL THEN
        v_first := e;
      ELSE
        v_i := v_i + 1;
        v_geometry := v_geometry || sh_computing_fds.fn_fds_wall(format('ROOM(%s)_WALL_%s', r.id, v_i), v_prev.x,
                                                                 v_prev.y, e.x, e.y, r.z1, r.z2, v_step);
      END IF;
      v_prev := e;
    END LOOP;
    IF v_prev IS NOT NULL AND (v_prev.x <> v_first.x OR v_prev.y <> v_first.y) THEN
      v_geometry := v_geometry || sh_computing_fds.fn_fds_wall(format('ROOM(%s)_WALL_%s', r.id, v_i + 1), v_prev.x,
                                                               v_prev.y, v_first.x, v_first.y, r.z1, r.z2, v_step);
    END IF;
    v_geometry := v_geometry ||
      format(E'&OBST ID=''ROOM(%s)_FLOOR'', XB=%s, SURF_ID=''WALL'' /\n', r.id,
             sh_computing_fds.fn_fds_xb(r.x1, r.x2, r.y1, r.y2, r.z1, r.z1)) ||
      format(E'&OBST ID=''ROOM(%s)_CEILING'', XB=%s, SURF_ID=''WALL'' /\n', r.id,
             sh_computing_fds.fn_fds_xb(r.x1, r.x2, r.y1, r.y2, r.z2, r.z2));
  END LOOP;

  -- obstacles: a standing one along its line, a lying one a plate over its outline
  FOR r IN SELECT t.id, t.is_vertical, coalesce(t.height, 1) AS height,
                  array_agg(v.x ORDER BY l.ordinal_number, l.ord) AS xs, array_agg(v.y ORDER BY l.ordinal_number, l.ord) AS ys,
                  min(v.z) AS z
           FROM sh_computing_fds.tbl_kv_obstacles t
           JOIN sh_computing_fds.tbl_obstacles_vertices_2d_c l ON l.id_calc = t.id_calc AND l.tid IS NULL AND l.id_obstacle = t.id
           JOIN sh_computing_fds.tbl_vertex_c v ON v.id_calc = t.id_calc AND v.tid IS NULL AND v.id = l.id_vertex
           WHERE t.id_calc = p_id AND t.tid IS NULL
           GROUP BY t.id, t.is_vertical, t.height, t.ord ORDER BY t.ord LOOP
    IF coalesce(r.is_vertical, false) THEN
      FOR v_i IN 1 .. array_length(r.xs, 1) - 1 LOOP
        v_geometry := v_geometry || sh_computing_fds.fn_fds_wall(format('OBSTACLE(%s)_%s', r.id, v_i), r.xs[v_i],
                                                                 r.ys[v_i], r.xs[v_i + 1], r.ys[v_i + 1], r.z,
                                                                 r.z + r.height, v_step);
      END LOOP;
    ELSE
      v_geometry := v_geometry || format(E'&OBST ID=''OBSTACLE(%s)'', XB=%s, SURF_ID=''WALL'' /\n', r.id,
        sh_computing_fds.fn_fds_xb((SELECT min(x) FROM unnest(r.xs) x), (SELECT max(x) FROM unnest(r.xs) x),
                                   (SELECT min(y) FROM unnest(r.ys) y), (SELECT max(y) FROM unnest(r.ys) y), r.z, r.z));
    END IF;
  END LOOP;

  -- removed volumes: solid blocks
  FOR r IN SELECT t.id, min(v.x) AS x1, max(v.x) AS x2, min(v.y) AS y1, max(v.y) AS y2, min(v.z) AS z1,
                  min(v.z) + coalesce(t.height, 0) AS z2
           FROM sh_computing_fds.tbl_kv_removed_volumes t
           JOIN sh_computing_fds.tbl_removed_volume_vertices_2d_c l
             ON l.id_calc = t.id_calc AND l.tid IS NULL AND l.id_removed_volume = t.id
           JOIN sh_computing_fds.tbl_vertex_c v ON v.id_calc = t.id_calc AND v.tid IS NULL AND v.id = l.id_vertex
           WHERE t.id_calc = p_id AND t.tid IS NULL
           GROUP BY t.id, t.height, t.ord ORDER BY t.ord LOOP
    v_geometry := v_geometry || format(E'&OBST ID=''REMOVED(%s)'', XB=%s, SURF_ID=''WALL'' /\n', r.id,
                                       sh_computing_fds.fn_fds_xb(r.x1, r.x2, r.y1, r.y2, r.z1, r.z2));
  END LOOP;

  -- openings: a hole one cell either side of the wall (of the floor for a lying one), so
  -- that it cuts the wall wherever the solver puts it on the grid
  FOR r IN SELECT t.id, coalesce(t.is_vertical, true) AS vertical, coalesce(t.height, 2) AS height,
                  t.id_embrasure_type, t.is_window, t.close_time, t.opening_temperature,
                  min(v.x) AS x1, max(v.x) AS x2, min(v.y) AS y1, max(v.y) AS y2, min(v.z) AS z1
           FROM sh_computing_fds.tbl_kv_embrasure t
           JOIN sh_computing_fds.tbl_embrasures_vertices_2d_c l
             ON l.id_calc = t.id_calc AND l.tid IS NULL AND l.id_embrasure = t.id
           JOIN sh_computing_fds.tbl_vertex_c v ON v.id_calc = t.id_calc AND v.tid IS NULL AND v.id = l.id_vertex
           WHERE t.id_calc = p_id AND t.tid IS NULL
           GROUP BY t.id, t.is_vertical, t.height, t.id_embrasure_type, t.is_window, t.close_time,
                    t.opening_temperature, t.ord
           ORDER BY t.ord LOOP
    v_setpoint := NULL;
    IF coalesce(r.id_embrasure_type, 0) = 1 AND r.opening_temperature IS NOT NULL THEN
      v_geometry := v_geometry || format(E'&DEVC ID=''OPEN(%s)'', QUANTITY=''TEMPERATURE'', SETPOINT=%s, XYZ=%s,%s,%s /\n',
                                         r.id, sh_computing_fds.fn_fds_num(r.opening_temperature),
                                         sh_computing_fds.fn_fds_num((r.x1 + r.x2) / 2),
                                         sh_computing_fds.fn_fds_num((r.y1 + r.y2) / 2),
                                         sh_computing_fds.fn_fds_num(r.z1 + r.height / 2));
      v_setpoint := format('OPEN(%s)', r.id);
    ELSIF coalesce(r.id_embrasure_type, 0) = 2 AND r.close_time IS NOT NULL THEN
      v_geometry := v_geometry || format(E'&DEVC ID=''OPEN(%s)'', QUANTITY=''TIME'', SETPOINT=%s, ' ||
                                         E'INITIAL_STATE=.TRUE., XYZ=%s,%s,%s /\n',
                                         r.id, sh_computing_fds.fn_fds_num(r.close_time),
                                         sh_computing_fds.fn_fds_num((r.x1 + r.x2) / 2),
                                         sh_computing_fds.fn_fds_num((r.y1 + r.y2) / 2),
                                         sh_computing_fds.fn_fds_num(r.z1 + r.height / 2));
      v_setpoint := format('OPEN(%s)', r.id);
    END IF;
    IF NOT r.vertical THEN
      v_geometry := v_geometry || format(E'&HOLE ID=''HOLE(%s)'', XB=%s%s /\n', r.id,
        sh_computing_fds.fn_fds_xb(r.x1, r.x2, r.y1, r.y2, r.z1 + r.height / 2 - v_step, r.z1 + r.height / 2 + v_step),
        CASE WHEN v_setpoint IS NULL THEN '' ELSE format(', DEVC_ID=''%s''', v_setpoint) END);
    ELSIF r.x2 - r.x1 <= r.y2 - r.y1 THEN
      v_geometry := v_geometry || format(E'&HOLE ID=''HOLE(%s)'', XB=%s%s /\n', r.id,
        sh_computing_fds.fn_fds_xb((r.x1 + r.x2) / 2 - v_step, (r.x1 + r.x2) / 2 + v_step, r.y1, r.y2, r.z1,
                                   r.z1 + r.height),
        CASE WHEN v_setpoint IS NULL THEN '' ELSE format(', DEVC_ID=''%s''', v_setpoint) END);
    ELSE
      v_geometry := v_geometry || format(E'&HOLE ID=''HOLE(%s)'', XB=%s%s /\n', r.id,
        sh_computing_fds.fn_fds_xb(r.x1, r.x2, (r.y1 + r.y2) / 2 - v_step, (r.y1 + r.y2) / 2 + v_step, r.z1,
                                   r.z1 + r.height),
        CASE WHEN v_setpoint IS NULL THEN '' ELSE format(', DEVC_ID=''%s''', v_setpoint) END);
    END IF;
  END LOOP;

  -- the fire plane: a burner from its room's floor up to it, the fire on its top
  SELECT min(v.x) AS x1, max(v.x) AS x2, min(v.y) AS y1, max(v.y) AS y2, max(v.z) AS z, count(*) AS n
  INTO v_fire
  FROM sh_computing_fds.tbl_fire_vertices_2d_c l
  JOIN sh_computing_fds.tbl_vertex_c v ON v.id_calc = l.id_calc AND v.tid IS NULL AND v.id = l.id_vertex
  WHERE l.id_calc = p_id AND l.tid IS NULL;
  IF v_fire.n > 0 THEN
    SELECT z1 INTO v_floor FROM sh_computing_fds.fn_fds_rooms(p_id) WHERE id = v_calc.id_fire_rooms;
    IF v_floor IS NULL THEN
      SELECT max(z1) INTO v_floor FROM sh_computing_fds.fn_fds_rooms(p_id)
      WHERE (v_fire.x1 + v_fire.x2) / 2 BETWEEN x1 AND x2 AND (v_fire.y1 + v_fire.y2) / 2 BETWEEN y1 AND y2
        AND z1 <= v_fire.z + 1e-6;
    END IF;
    IF v_fire.z - coalesce(v_floor, v_fire.z) > 1e-6 THEN
      v_geometry := v_geometry || format(E'&OBST ID=''FIRE_BURNER'', XB=%s, SURF_ID=''WALL'' /\n',
        sh_computing_fds.fn_fds_xb(v_fire.x1, v_fire.x2, v_fire.y1, v_fire.y2, v_floor, v_fire.z));
    END IF;
    SELECT v.x, v.y INTO e FROM sh_computing_fds.tbl_vertex_c v
    WHERE v.id_calc = p_id AND v.tid IS NULL AND v.id = v_calc.id_fire_vertex;
    v_geometry := v_geometry || format(E'&VENT ID=''FIRE'', XB=%s, SURF_ID=''FIRE''%s /\n',
      sh_computing_fds.fn_fds_xb(v_fire.x1, v_fire.x2, v_fire.y1, v_fire.y2, v_fire.z, v_fire.z),
      CASE WHEN coalesce(v_calc.lin_speed, 0) > 0 THEN
        format(', XYZ=%s,%s,%s, SPREAD_RATE=%s',
               sh_computing_fds.fn_fds_num(coalesce(e.x, (v_fire.x1 + v_fire.x2) / 2)),
               sh_computing_fds.fn_fds_num(coalesce(e.y, (v_fire.y1 + v_fire.y2) / 2)),
               sh_computing_fds.fn_fds_num(v_fire.z), sh_computing_fds.fn_fds_num(v_calc.lin_speed))
      ELSE '' END);
  END IF;

  SELECT string_agg(format(E'&DEVC ID=''DEVC_PLOT(%s)_%s_1'', QUANTITY=''%s''%s, XYZ=%s,%s,%s /',
                           p.id, h.code, h.quantity, h.species, round(p.x::numeric, 3), round(p.y::numeric, 3),
                           round(p.z::numeric, 3)), E'\n' ORDER BY p.ord, h.n)
  INTO v_devices
  FROM (SELECT t.id, t.ord, coalesce(avg(v.x), 0) AS x, coalesce(avg(v.y), 0) AS y,
               coalesce(avg(v.z), coalesce(t.work_zone_level, 1.7)) AS z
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
  RETURN v_text || v_geometry || coalesce(v_devices || E'\n', '') || E'&TAIL /\n';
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

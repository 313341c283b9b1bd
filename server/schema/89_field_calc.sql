-- The field-model calculation row (sh_computing_field, file type 3; sh_computing_fds, 15):
-- its parameters, its saved versions and its start, beside the drawing of
-- 77_field_drawing.sql and the files after it.
--
-- The stand-in's rules:
--   * tbl_calcs_c keeps one row per calculation; the developers' viewer reads only id,
--     name, dx, dy, dz and debug of it (69_dev_viewers.sql), the client role nothing else;
--   * fn_kv_calcs_iu writes the row of var.id_calc for var.oper_id_user at var.oper_ip,
--     through the file entry's save (a new calculation gets its entry and version 1); a
--     session reading a version (var.tid an id) is refused, so that a save never lands in it;
--   * fn_kv_create_tid keeps the saved state as a version: the row (as jsonb, so columns
--     added later travel along) and every drawing row of the current state copied under
--     the new tid; the newest 20 versions stay;
--   * vw_kv_calcs answers var.id_calc's row (named as its file entry), or with var.tid its
--     version's copy (its name then, no status), to the owner and the calculation's sharers;
--   * the start queues the calculation, puts it to 7 (stage 3) and finishes it at once
--     through fn_stub_finish: calc and fire times, grid steps from the drawing's extent,
--     the results (90_field_results.sql), status 3 with the results stamp; the
--     computational grid is there from 7. A row of sh_computing.tbl_stub_calc_hold stops it
--     at 7; the owner releases it by deleting the row and calling fn_stub_finish;
--   * the exports between the field and the FDS model are in 92_fds_model.sql.

-- Copies the current drawing (tid NULL) of a field or FDS calculation to another one, under
-- p_tid (NULL: as its current drawing): the tables and columns both schemas have. ord is the
-- order of writing: not copied, but the copy is written in it, the new ord numbered over the
-- sorted rows. The caller sets var.id_calc and var.tid for the upload tables' row checks.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_field_drawing_copy(p_from_schema text, p_from uuid, p_to_schema text,
                                                                 p_to uuid, p_tid uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_table text;
  v_cols text;
  v_has_ord boolean;
BEGIN
  FOR v_table IN EXECUTE format('SELECT * FROM %I.fn_kv_drawing_tables() INTERSECT '
                                'SELECT * FROM %I.fn_kv_drawing_tables()', p_from_schema, p_to_schema) LOOP
    SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum)
             FILTER (WHERE a.attgenerated = '' AND a.attidentity = '' AND a.attname NOT IN ('ord', 'tid', 'id_calc')),
           bool_or(a.attname = 'ord')
    INTO v_cols, v_has_ord
    FROM pg_attribute a
    WHERE a.attrelid = format('%I.%I', p_to_schema, v_table)::regclass AND a.attnum > 0 AND NOT a.attisdropped
      AND EXISTS (SELECT 1 FROM pg_attribute b WHERE b.attrelid = format('%I.%I', p_from_schema, v_table)::regclass
                  AND b.attname = a.attname AND NOT b.attisdropped);
    CONTINUE WHEN v_cols IS NULL;
    EXECUTE format('INSERT INTO %1$I.%3$I (id_calc, tid, %4$s) SELECT $2, $3, %4$s FROM '
                   '(SELECT * FROM %2$I.%3$I WHERE id_calc = $1 AND tid IS NULL %5$s OFFSET 0) s',
                   p_to_schema, p_from_schema, v_table, v_cols, CASE WHEN v_has_ord THEN 'ORDER BY ord' ELSE '' END)
    USING p_from, p_to, p_tid;
  END LOOP;
END;
$$;

DO $do$
DECLARE
  k record;
BEGIN
  -- the FDS row has columns of its own (92_fds_model.sql tells them), which its view reads too
  FOR k IN SELECT * FROM (VALUES ('sh_computing_field', 3, ''),
                                 ('sh_computing_fds', 15, ', c.fds_file_in, c.data_name, c.data_archive_flag, '
                                  'c.id_base_mat_cs, c.mf, c.a, c.name_base_mat_cs')) AS v (schema, type, extra) LOOP
    -- the viewer's columns keep their defaults: its fixtures insert only those
    EXECUTE format($f$
      CREATE TABLE IF NOT EXISTS %1$I.tbl_calcs_c (id uuid PRIMARY KEY);
      ALTER TABLE %1$I.tbl_calcs_c
        ADD COLUMN IF NOT EXISTS name text NOT NULL DEFAULT '',
        ADD COLUMN IF NOT EXISTS dx double precision NOT NULL DEFAULT 1,
        ADD COLUMN IF NOT EXISTS dy double precision NOT NULL DEFAULT 1,
        ADD COLUMN IF NOT EXISTS dz double precision NOT NULL DEFAULT 1,
        ADD COLUMN IF NOT EXISTS debug boolean NOT NULL DEFAULT false,
        ADD COLUMN IF NOT EXISTS description text,
        ADD COLUMN IF NOT EXISTS id_fire_rooms uuid,
        ADD COLUMN IF NOT EXISTS id_fire_vertex uuid,
        ADD COLUMN IF NOT EXISTS id_combustible_substance uuid,
        ADD COLUMN IF NOT EXISTS mass_combust_subst_m2 double precision,
        ADD COLUMN IF NOT EXISTS begin_temperature_internal double precision,
        ADD COLUMN IF NOT EXISTS begin_pressure_internal double precision,
        ADD COLUMN IF NOT EXISTS begin_temperature_external double precision,
        ADD COLUMN IF NOT EXISTS begin_pressure_external double precision,
        ADD COLUMN IF NOT EXISTS min_oxygen_concentration double precision,
        ADD COLUMN IF NOT EXISTS is_linear_speed_crop2_10min boolean,
        ADD COLUMN IF NOT EXISTS after_calc_mode text,
        ADD COLUMN IF NOT EXISTS report_format text,
        ADD COLUMN IF NOT EXISTS calc_time_second bigint,
        ADD COLUMN IF NOT EXISTS fire_time_second bigint,
        ADD COLUMN IF NOT EXISTS max_calc_time_second bigint,
        ADD COLUMN IF NOT EXISTS critical_temperature double precision,
        ADD COLUMN IF NOT EXISTS critical_o2 double precision,
        ADD COLUMN IF NOT EXISTS critical_co2 double precision,
        ADD COLUMN IF NOT EXISTS critical_hcl double precision,
        ADD COLUMN IF NOT EXISTS critical_co double precision,
        ADD COLUMN IF NOT EXISTS critical_q double precision,
        ADD COLUMN IF NOT EXISTS reflection_coeff double precision,
        ADD COLUMN IF NOT EXISTS visibility_threshold double precision,
        ADD COLUMN IF NOT EXISTS max_smoke_visibility_distance double precision,
        ADD COLUMN IF NOT EXISTS name_combustible_substance text,
        ADD COLUMN IF NOT EXISTS q double precision,
        ADD COLUMN IF NOT EXISTS lin_speed double precision,
        ADD COLUMN IF NOT EXISTS psi_ud double precision,
        ADD COLUMN IF NOT EXISTS dm double precision,
        ADD COLUMN IF NOT EXISTS l_o2 double precision,
        ADD COLUMN IF NOT EXISTS l_co double precision,
        ADD COLUMN IF NOT EXISTS l_co2 double precision,
        ADD COLUMN IF NOT EXISTS l_hcl double precision,
        ADD COLUMN IF NOT EXISTS t_st double precision,
        ADD COLUMN IF NOT EXISTS flame_height double precision,
        ADD COLUMN IF NOT EXISTS drawing_scale double precision,
        ADD COLUMN IF NOT EXISTS extraction_vent_delay double precision,
        ADD COLUMN IF NOT EXISTS forced_vent_delay double precision,
        ADD COLUMN IF NOT EXISTS forced_ventilation_time double precision,
        ADD COLUMN IF NOT EXISTS extraction_ventilation_time double precision,
        ADD COLUMN IF NOT EXISTS free_volume double precision,
        ADD COLUMN IF NOT EXISTS version integer,
        ADD COLUMN IF NOT EXISTS natural_vent_delay double precision,
        ADD COLUMN IF NOT EXISTS natural_ventilation_time double precision,
        ADD COLUMN IF NOT EXISTS error_3d boolean,
        ADD COLUMN IF NOT EXISTS fire_extinguishing_device boolean,
        ADD COLUMN IF NOT EXISTS id_stage integer,
        ADD COLUMN IF NOT EXISTS id_stage_video integer,
        ADD COLUMN IF NOT EXISTS ef double precision,
        ADD COLUMN IF NOT EXISTS graphic_data bytea,
        ADD COLUMN IF NOT EXISTS count_restart_video integer,
        ADD COLUMN IF NOT EXISTS oper_date timestamp;

      CREATE TABLE IF NOT EXISTS %1$I.tbl_calcs_tids (
        tid uuid PRIMARY KEY DEFAULT gen_random_uuid(),
        id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
        name text,
        description text,
        oper_id_user uuid,
        oper_date timestamp NOT NULL DEFAULT clock_timestamp()::timestamp,
        params jsonb NOT NULL
      );
      CREATE INDEX IF NOT EXISTS ix_tbl_calcs_tids_calc ON %1$I.tbl_calcs_tids (id_calc, oper_date);
    $f$, k.schema);
    IF k.type = 15 THEN
      ALTER TABLE sh_computing_fds.tbl_calcs_c
        ADD COLUMN IF NOT EXISTS id_base_mat_cs uuid,
        ADD COLUMN IF NOT EXISTS mf double precision,
        ADD COLUMN IF NOT EXISTS a double precision,
        ADD COLUMN IF NOT EXISTS name_base_mat_cs text,
        ADD COLUMN IF NOT EXISTS fds_file_in text,
        ADD COLUMN IF NOT EXISTS data_name text,
        ADD COLUMN IF NOT EXISTS data_archive_flag boolean NOT NULL DEFAULT false;
    END IF;

    -- The drawing tables a version copies and a deleted calculation empties: every table
    -- of the schema keyed by calculation and version.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_drawing_tables() RETURNS SETOF text
      LANGUAGE sql STABLE AS $b$
        SELECT c.relname::text FROM pg_class c
        WHERE c.relnamespace = %1$L::regnamespace AND c.relkind = 'r' AND c.relname <> 'tbl_calcs_tids'
          AND EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attname = 'id_calc' AND NOT a.attisdropped)
          AND EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attname = 'tid' AND NOT a.attisdropped)
        ORDER BY c.relname;
      $b$;
    $f$, k.schema);

    -- Arguments in the order the program writes them (name first, graphic_data last).
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_calcs_iu(name text, description text, id_parent uuid,
          id_fire_rooms uuid, id_fire_vertex uuid, id_combustible_substance uuid,
          mass_combust_subst_m2 double precision, begin_temperature_internal double precision,
          begin_pressure_internal double precision, begin_temperature_external double precision,
          begin_pressure_external double precision, min_oxygen_concentration double precision,
          is_linear_speed_crop2_10min boolean, after_calc_mode text, report_format text,
          max_calc_time_second bigint, critical_temperature double precision, critical_o2 double precision,
          critical_co2 double precision, critical_hcl double precision, critical_co double precision,
          reflection_coeff double precision, visibility_threshold double precision,
          max_smoke_visibility_distance double precision, name_combustible_substance text,
          q double precision, lin_speed double precision, psi_ud double precision, dm double precision,
          l_o2 double precision, l_co double precision, l_co2 double precision, l_hcl double precision,
          t_st double precision, flame_height double precision, extraction_vent_delay double precision,
          forced_vent_delay double precision, natural_vent_delay double precision,
          forced_ventilation_time double precision, extraction_ventilation_time double precision,
          natural_ventilation_time double precision, free_volume double precision,
          fire_extinguishing_device boolean, error_3d boolean, critical_q double precision, ef double precision,
          graphic_data bytea)
      RETURNS uuid
      LANGUAGE plpgsql AS $b$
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
          RAISE EXCEPTION 'CALC_VERSION_READ_ONLY: %%', current_setting('var.tid', true) USING ERRCODE = 'P0001';
        END IF;
        PERFORM sh_computing.fn_kv_calc_file_save(v_user, v_ip, v_calc, fn_kv_calcs_iu.id_parent,
                                                  fn_kv_calcs_iu.name, %2$s);
        INSERT INTO %1$I.tbl_calcs_c AS t (id, name, description, id_fire_rooms, id_fire_vertex,
            id_combustible_substance, mass_combust_subst_m2, begin_temperature_internal, begin_pressure_internal,
            begin_temperature_external, begin_pressure_external, min_oxygen_concentration,
            is_linear_speed_crop2_10min, after_calc_mode, report_format, max_calc_time_second,
            critical_temperature, critical_o2, critical_co2, critical_hcl, critical_co, reflection_coeff,
            visibility_threshold, max_smoke_visibility_distance, name_combustible_substance, q, lin_speed, psi_ud,
            dm, l_o2, l_co, l_co2, l_hcl, t_st, flame_height, extraction_vent_delay, forced_vent_delay,
            natural_vent_delay, forced_ventilation_time, extraction_ventilation_time, natural_ventilation_time,
            free_volume, fire_extinguishing_device, error_3d, critical_q, ef, graphic_data, version, oper_date)
        VALUES (v_calc, (SELECT f.name FROM sh_computing.tbl_kv_files f WHERE f.id = v_calc),
            fn_kv_calcs_iu.description, fn_kv_calcs_iu.id_fire_rooms, fn_kv_calcs_iu.id_fire_vertex,
            fn_kv_calcs_iu.id_combustible_substance, fn_kv_calcs_iu.mass_combust_subst_m2,
            fn_kv_calcs_iu.begin_temperature_internal, fn_kv_calcs_iu.begin_pressure_internal,
            fn_kv_calcs_iu.begin_temperature_external, fn_kv_calcs_iu.begin_pressure_external,
            fn_kv_calcs_iu.min_oxygen_concentration, fn_kv_calcs_iu.is_linear_speed_crop2_10min,
            fn_kv_calcs_iu.after_calc_mode, fn_kv_calcs_iu.report_format, fn_kv_calcs_iu.max_calc_time_second,
            fn_kv_calcs_iu.critical_temperature, fn_kv_calcs_iu.critical_o2, fn_kv_calcs_iu.critical_co2,
            fn_kv_calcs_iu.critical_hcl, fn_kv_calcs_iu.critical_co, fn_kv_calcs_iu.reflection_coeff,
            fn_kv_calcs_iu.visibility_threshold, fn_kv_calcs_iu.max_smoke_visibility_distance,
            fn_kv_calcs_iu.name_combustible_substance, fn_kv_calcs_iu.q, fn_kv_calcs_iu.lin_speed,
            fn_kv_calcs_iu.psi_ud, fn_kv_calcs_iu.dm, fn_kv_calcs_iu.l_o2, fn_kv_calcs_iu.l_co,
            fn_kv_calcs_iu.l_co2, fn_kv_calcs_iu.l_hcl, fn_kv_calcs_iu.t_st, fn_kv_calcs_iu.flame_height,
            fn_kv_calcs_iu.extraction_vent_delay, fn_kv_calcs_iu.forced_vent_delay,
            fn_kv_calcs_iu.natural_vent_delay, fn_kv_calcs_iu.forced_ventilation_time,
            fn_kv_calcs_iu.extraction_ventilation_time, fn_kv_calcs_iu.natural_ventilation_time,
            fn_kv_calcs_iu.free_volume, fn_kv_calcs_iu.fire_extinguishing_device, fn_kv_calcs_iu.error_3d,
            fn_kv_calcs_iu.critical_q, fn_kv_calcs_iu.ef, fn_kv_calcs_iu.graphic_data, 1,
            clock_timestamp()::timestamp)
        ON CONFLICT (id) DO UPDATE SET
          name = excluded.name, description = excluded.description, id_fire_rooms = excluded.id_fire_rooms,
          id_fire_vertex = excluded.id_fire_vertex, id_combustible_substance = excluded.id_combustible_substance,
          mass_combust_subst_m2 = excluded.mass_combust_subst_m2,
          begin_temperature_internal = excluded.begin_temperature_internal,
          begin_pressure_internal = excluded.begin_pressure_internal,
          begin_temperature_external = excluded.begin_temperature_external,
          begin_pressure_external = excluded.begin_pressure_external,
          min_oxygen_concentration = excluded.min_oxygen_concentration,
          is_linear_speed_crop2_10min = excluded.is_linear_speed_crop2_10min,
          after_calc_mode = excluded.after_calc_mode, report_format = excluded.report_format,
          max_calc_time_second = excluded.max_calc_time_second,
          critical_temperature = excluded.critical_temperature, critical_o2 = excluded.critical_o2,
          critical_co2 = excluded.critical_co2, critical_hcl = excluded.critical_hcl,
          critical_co = excluded.critical_co, reflection_coeff = excluded.reflection_coeff,
          visibility_threshold = excluded.visibility_threshold,
          max_smoke_visibility_distance = excluded.max_smoke_visibility_distance,
          name_combustible_substance = excluded.name_combustible_substance, q = excluded.q,
          lin_speed = excluded.lin_speed, psi_ud = excluded.psi_ud, dm = excluded.dm, l_o2 = excluded.l_o2,
          l_co = excluded.l_co, l_co2 = excluded.l_co2, l_hcl = excluded.l_hcl, t_st = excluded.t_st,
          flame_height = excluded.flame_height, extraction_vent_delay = excluded.extraction_vent_delay,
          forced_vent_delay = excluded.forced_vent_delay, natural_vent_delay = excluded.natural_vent_delay,
          forced_ventilation_time = excluded.forced_ventilation_time,
          extraction_ventilation_time = excluded.extraction_ventilation_time,
          natural_ventilation_time = excluded.natural_ventilation_time, free_volume = excluded.free_volume,
          fire_extinguishing_device = excluded.fire_extinguishing_device, error_3d = excluded.error_3d,
          critical_q = excluded.critical_q, ef = excluded.ef, graphic_data = excluded.graphic_data,
          -- the program writes the current format: an old row saved again is old no more
          version = greatest(coalesce(t.version, 0), 1), oper_date = excluded.oper_date;
        RETURN v_calc;
      END;
      $b$;
    $f$, k.schema, k.type);

    -- A version of the calculation's saved state; the newest 20 stay. Returns the tid.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_create_tid(id_calc uuid) RETURNS uuid
      LANGUAGE plpgsql AS $b$
      DECLARE
        v_calc constant uuid := fn_kv_create_tid.id_calc;
        v_user constant uuid := sh_computing.fn_kv_text_to_uuid(current_setting('var.oper_id_user', true));
        v_ip constant inet := nullif(btrim(coalesce(current_setting('var.oper_ip', true), '')), '')::inet;
        v_old_calc constant text := current_setting('var.id_calc', true);
        v_old_tid constant text := current_setting('var.tid', true);
        v_keep constant integer := 20;
        v_tid uuid;
        v_table text;
        v_gone uuid[];
      BEGIN
        IF (sh_computing.fn_kv_calc_check_write(v_user, v_ip, v_calc)).id IS NULL
           OR NOT EXISTS (SELECT 1 FROM %1$I.tbl_calcs_c c WHERE c.id = v_calc) THEN
          RAISE EXCEPTION 'CALC_NOT_FOUND: %%', coalesce(v_calc::text, 'NULL') USING ERRCODE = 'P0001';
        END IF;
        INSERT INTO %1$I.tbl_calcs_tids (id_calc, name, description, oper_id_user, params)
        SELECT v_calc, f.name, 'Сохранение ' || to_char(clock_timestamp(), 'DD.MM.YYYY HH24:MI:SS'), v_user,
               to_jsonb(c)
        FROM %1$I.tbl_calcs_c c JOIN sh_computing.tbl_kv_files f ON f.id = c.id
        WHERE c.id = v_calc
        RETURNING tid INTO v_tid;
        -- the upload tables' row check stamps var.tid and wants var.id_calc: both set for the copy
        PERFORM set_config('var.id_calc', v_calc::text, true), set_config('var.tid', v_tid::text, true);
        PERFORM sh_computing.fn_kv_field_drawing_copy(%1$L, v_calc, %1$L, v_calc, v_tid);
        PERFORM set_config('var.id_calc', coalesce(v_old_calc, ''), true),
                set_config('var.tid', coalesce(v_old_tid, ''), true);
        -- the oldest beyond the kept ones go, with their drawing
        SELECT array_agg(t.tid) INTO v_gone
        FROM (SELECT t.tid FROM %1$I.tbl_calcs_tids t WHERE t.id_calc = v_calc
              ORDER BY t.oper_date DESC, t.tid OFFSET v_keep) t;
        IF v_gone IS NOT NULL THEN
          FOR v_table IN SELECT * FROM %1$I.fn_kv_drawing_tables() LOOP
            EXECUTE format('DELETE FROM %%I.%%I WHERE id_calc = $1 AND tid = ANY ($2)', %1$L, v_table)
            USING v_calc, v_gone;
          END LOOP;
          DELETE FROM %1$I.tbl_calcs_tids WHERE tid = ANY (v_gone);
        END IF;
        RETURN v_tid;
      END;
      $b$;
    $f$, k.schema);

    -- The row the session reads: var.id_calc's, or with var.tid the copy of that version
    -- (none for a tid that is no version of it; a text that is no id reads as none set, as
    -- in the drawing's views); to the owner and the sharers only.
    EXECUTE format($f$
      CREATE OR REPLACE VIEW %1$I.vw_kv_calcs WITH (security_barrier) AS
        SELECT c.id, CASE WHEN v.tid IS NULL THEN f.name ELSE c.name END AS name, c.description,
               CASE WHEN v.tid IS NULL THEN f.id_last_status END AS id_last_status,
               f.id_parent, c.id_fire_rooms, c.id_fire_vertex, c.id_combustible_substance, c.mass_combust_subst_m2,
               c.begin_temperature_internal, c.begin_pressure_internal, c.begin_temperature_external,
               c.begin_pressure_external, c.min_oxygen_concentration, c.is_linear_speed_crop2_10min,
               c.after_calc_mode, c.report_format, c.calc_time_second, c.fire_time_second, c.max_calc_time_second,
               c.critical_temperature, c.critical_o2, c.critical_co2, c.critical_hcl, c.critical_co, c.critical_q,
               c.reflection_coeff, c.visibility_threshold, c.max_smoke_visibility_distance,
               c.name_combustible_substance, c.q, c.lin_speed, c.psi_ud, c.dm, c.l_o2, c.l_co, c.l_co2, c.l_hcl,
               c.t_st, c.dx, c.dy, c.dz, c.flame_height, c.drawing_scale, c.extraction_vent_delay,
               c.forced_vent_delay, c.forced_ventilation_time, c.extraction_ventilation_time, c.free_volume,
               c.version, c.debug, c.natural_vent_delay, c.natural_ventilation_time, c.error_3d,
               c.fire_extinguishing_device, c.id_stage, c.id_stage_video, c.ef, c.graphic_data,
               c.count_restart_video%3$s
        FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)) AS id_calc,
                     sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)) AS tid) v
        JOIN LATERAL (
          SELECT l.* FROM %1$I.tbl_calcs_c l WHERE v.tid IS NULL AND l.id = v.id_calc
          UNION ALL
          SELECT (jsonb_populate_record(NULL::%1$I.tbl_calcs_c, t.params)).*
          FROM %1$I.tbl_calcs_tids t
          WHERE v.tid IS NOT NULL AND t.id_calc = v.id_calc AND t.tid = v.tid
        ) c ON true
        JOIN sh_computing.tbl_kv_files f ON f.id = c.id AND f.i_id_file_type = %2$s
        WHERE (SELECT sh_computing.fn_kv_files_can_read(v.id_calc));
      CREATE OR REPLACE VIEW %1$I.vw_kv_calcs_tids WITH (security_barrier) AS
        SELECT t.tid, t.name, t.description, t.oper_date
        FROM %1$I.tbl_calcs_tids t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.oper_date DESC, t.tid;
    $f$, k.schema, k.type, k.extra);

    -- The stand-in computation's end: times, grid steps from the drawing's extent (a 40th
    -- of it, at least 0.1 m; 0.5 m without a drawing), status 3 with the results stamp.
    -- The owner's step, also for a start the hold stopped. Returns the status.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_stub_finish(p_id uuid) RETURNS integer
      LANGUAGE plpgsql AS $b$
      DECLARE
        v_file sh_computing.tbl_kv_files;
      BEGIN
        SELECT * INTO v_file FROM sh_computing.tbl_kv_files f WHERE f.id = p_id AND f.i_id_file_type = %2$s FOR UPDATE;
        IF NOT FOUND OR NOT EXISTS (SELECT 1 FROM %1$I.tbl_calcs_c c WHERE c.id = p_id) THEN
          RAISE EXCEPTION 'CALC_NOT_FOUND: %%', coalesce(p_id::text, 'NULL') USING ERRCODE = 'P0001';
        END IF;
        IF coalesce(v_file.id_last_status, 0) NOT IN (1, 7) THEN
          RAISE EXCEPTION 'CALC_NOT_STARTED: %%', p_id USING ERRCODE = 'P0001';
        END IF;
        IF EXISTS (SELECT 1 FROM sh_computing.tbl_stub_calc_hold h WHERE h.id_calc = p_id) THEN
          RAISE EXCEPTION 'CALC_HELD: %%', p_id USING ERRCODE = 'P0001';
        END IF;
        UPDATE %1$I.tbl_calcs_c c SET
          calc_time_second = greatest(1, ceil(extract(epoch FROM localtimestamp - coalesce(v_file.oper_date, localtimestamp))))::bigint,
          fire_time_second = coalesce(c.max_calc_time_second, 300),
          dx = g.dx, dy = g.dy, dz = g.dz, id_stage = 3
        FROM (SELECT CASE WHEN count(*) = 0 THEN 0.5 ELSE greatest(0.1, round(((max(x) - min(x)) / 40)::numeric, 2)) END::double precision AS dx,
                     CASE WHEN count(*) = 0 THEN 0.5 ELSE greatest(0.1, round(((max(y) - min(y)) / 40)::numeric, 2)) END::double precision AS dy,
                     CASE WHEN count(*) = 0 THEN 0.5 ELSE greatest(0.1, round(((max(z) - min(z)) / 40)::numeric, 2)) END::double precision AS dz
              FROM %1$I.tbl_vertex_c WHERE id_calc = p_id AND tid IS NULL) g
        WHERE c.id = p_id;
        -- the results (90_field_results.sql) and the video (91_field_video.sql, when loaded)
        PERFORM %1$I.fn_stub_fill_results(p_id);
        IF to_regprocedure(%1$L || '.fn_stub_fill_video(uuid)') IS NOT NULL THEN
          EXECUTE format('SELECT %%I.fn_stub_fill_video($1)', %1$L) USING p_id;
        END IF;
        RETURN sh_computing.fn_kv_calc_set_status(p_id, 3);
      END;
      $b$;
    $f$, k.schema, k.type);

    -- The program always sends CALC_START. Queued, running at stage 3, then finished at
    -- once unless held. Returns the status.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_calcs_start_u(oper_id_user uuid, oper_ip inet, id_calc uuid, new_status text)
      RETURNS integer
      LANGUAGE plpgsql AS $b$
      DECLARE
        v_calc constant uuid := fn_calcs_start_u.id_calc;
      BEGIN
        PERFORM sh_systems.fn_kv_oper_user(fn_calcs_start_u.oper_id_user);
        IF new_status IS DISTINCT FROM 'CALC_START' THEN
          RAISE EXCEPTION 'CALC_STATUS_INVALID: %%', coalesce(new_status, 'NULL') USING ERRCODE = 'P0001';
        END IF;
        IF NOT EXISTS (SELECT 1 FROM %1$I.tbl_calcs_c c JOIN sh_computing.tbl_kv_files f ON f.id = c.id
                       WHERE c.id = v_calc AND f.i_id_file_type = %2$s) THEN
          RAISE EXCEPTION 'CALC_NOT_FOUND: %%', coalesce(v_calc::text, 'NULL') USING ERRCODE = 'P0001';
        END IF;
        PERFORM sh_computing.fn_kv_calc_start(fn_calcs_start_u.oper_id_user, fn_calcs_start_u.oper_ip, v_calc);
        UPDATE %1$I.tbl_calcs_c c SET id_stage = 3, calc_time_second = NULL, fire_time_second = NULL
        WHERE c.id = v_calc;
        PERFORM sh_computing.fn_kv_calc_set_status(v_calc, 7);
        -- the grid is published while the calculation runs (90_field_results.sql)
        PERFORM %1$I.fn_stub_fill_grid(v_calc);
        IF EXISTS (SELECT 1 FROM sh_computing.tbl_stub_calc_hold h WHERE h.id_calc = v_calc) THEN
          RETURN 7;
        END IF;
        RETURN %1$I.fn_stub_finish(v_calc);
      END;
      $b$;
    $f$, k.schema, k.type);
  END LOOP;
END;
$do$;

-- A deleted field or FDS calculation takes its row and its drawing (all versions) along;
-- the versions' list goes by its reference.
CREATE OR REPLACE FUNCTION sh_computing.trg_kv_field_file_d() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  v_schema constant text := CASE old.i_id_file_type WHEN 3 THEN 'sh_computing_field' ELSE 'sh_computing_fds' END;
  v_table text;
BEGIN
  EXECUTE format('DELETE FROM %I.tbl_calcs_c WHERE id = $1', v_schema) USING old.id;
  FOR v_table IN EXECUTE format('SELECT * FROM %I.fn_kv_drawing_tables()', v_schema) LOOP
    EXECUTE format('DELETE FROM %I.%I WHERE id_calc = $1', v_schema, v_table) USING old.id;
  END LOOP;
  RETURN old;
END;
$$;
DROP TRIGGER IF EXISTS trg_kv_field_file_d ON sh_computing.tbl_kv_files;
CREATE TRIGGER trg_kv_field_file_d BEFORE DELETE ON sh_computing.tbl_kv_files
  FOR EACH ROW WHEN (old.i_id_file_type IN (3, 15)) EXECUTE FUNCTION sh_computing.trg_kv_field_file_d();

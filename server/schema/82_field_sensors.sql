-- Detectors and measurement sections of the field-model drawing, alike in
-- sh_computing_field and sh_computing_fds: rows of the calculation var.id_calc (of var.tid
-- for a saved version), read in the order they were written by the owner of the
-- calculation's file entry and the users it is shared with, written through the file
-- entry's write check (77_field_drawing.sql). A detector is stored by its 3D vertex; the
-- sections' outline, triangle and face links and the fire plane's links live in 77.
DO $do$
DECLARE
  v_schema text;
BEGIN
  FOREACH v_schema IN ARRAY ARRAY['sh_computing_field', 'sh_computing_fds'] LOOP
    EXECUTE format($f$
      CREATE TABLE IF NOT EXISTS %1$I.tbl_kv_sensors (
        ord bigserial,
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        name text,
        threshold double precision,
        is_heat_sensor boolean,
        level double precision,
        id_room uuid,
        id_vertex uuid,
        i_id integer,
        UNIQUE NULLS NOT DISTINCT (id_calc, tid, id)
      );
      -- nu_dop is the server's: the client reads it and never writes it
      CREATE TABLE IF NOT EXISTS %1$I.tbl_kv_plots (
        ord bigserial,
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        num text,
        work_zone_level double precision,
        start_illumination double precision,
        id_layer_group uuid,
        id_room uuid,
        i_id integer,
        nu_dop double precision,
        UNIQUE NULLS NOT DISTINCT (id_calc, tid, id)
      );
    $f$, v_schema);

    -- the calculation and the read right are asked once a statement, not once a row
    EXECUTE format($f$
      CREATE OR REPLACE VIEW %1$I.vw_kv_sensors WITH (security_barrier) AS
        SELECT t.id, t.name, t.threshold, t.is_heat_sensor, t.level, t.id_room, t.id_vertex, t.i_id
        FROM %1$I.tbl_kv_sensors t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
      CREATE OR REPLACE VIEW %1$I.vw_kv_plots WITH (security_barrier) AS
        SELECT t.id, t.num, t.work_zone_level, t.start_illumination, t.id_layer_group, t.id_room, t.i_id, t.nu_dop
        FROM %1$I.tbl_kv_plots t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
    $f$, v_schema);

    -- insert or update by id; the write check runs before the row is touched
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_sensors_iu(id uuid, name text, threshold double precision,
          is_heat_sensor boolean, level double precision, id_room uuid, id_vertex uuid, i_id integer)
      RETURNS uuid
      LANGUAGE sql AS $b$
        INSERT INTO %1$I.tbl_kv_sensors AS t (id_calc, tid, id, name, threshold, is_heat_sensor, level, id_room,
            id_vertex, i_id)
        VALUES (sh_computing.fn_kv_field_write_calc(), sh_computing.fn_kv_field_tid(), id, name, threshold,
                is_heat_sensor, level, id_room, id_vertex, i_id)
        ON CONFLICT (id_calc, tid, id) DO UPDATE
        SET name = excluded.name, threshold = excluded.threshold, is_heat_sensor = excluded.is_heat_sensor,
            level = excluded.level, id_room = excluded.id_room, id_vertex = excluded.id_vertex, i_id = excluded.i_id
        RETURNING t.id;
      $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_plots_iu(id uuid, num text, work_zone_level double precision,
          start_illumination double precision, id_layer_group uuid, id_room uuid, i_id integer)
      RETURNS uuid
      LANGUAGE sql AS $b$
        INSERT INTO %1$I.tbl_kv_plots AS t (id_calc, tid, id, num, work_zone_level, start_illumination,
            id_layer_group, id_room, i_id)
        VALUES (sh_computing.fn_kv_field_write_calc(), sh_computing.fn_kv_field_tid(), id, num, work_zone_level,
                start_illumination, id_layer_group, id_room, i_id)
        ON CONFLICT (id_calc, tid, id) DO UPDATE
        SET num = excluded.num, work_zone_level = excluded.work_zone_level,
            start_illumination = excluded.start_illumination, id_layer_group = excluded.id_layer_group,
            id_room = excluded.id_room, i_id = excluded.i_id
        RETURNING t.id;
      $b$;
    $f$, v_schema);
  END LOOP;
END;
$do$;

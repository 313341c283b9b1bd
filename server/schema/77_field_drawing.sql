-- The field-model drawing: floors (layer groups), rooms and openings (embrasures), alike
-- in sh_computing_field and sh_computing_fds. Rows belong to the calculation var.id_calc
-- and, for a saved version, to var.tid; the views show the columns in the order the
-- drawing writes them, in the order they were written, and only to the owner of the
-- calculation's file entry and the users it is shared with. Every write goes through
-- the file entry's write check with var.oper_id_user and var.oper_ip; an id without a
-- file entry is refused too. The client role gets the views and functions, never the
-- tables (99_grants.sql).

-- The calculation a drawing write goes to, once its file entry allows the acting user
-- to write; raises otherwise.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_field_write_calc() RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_calc constant uuid := sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true));
  v_file sh_computing.tbl_kv_files;
BEGIN
  v_file := sh_computing.fn_kv_calc_check_write(
      sh_computing.fn_kv_text_to_uuid(current_setting('var.oper_id_user', true)),
      nullif(btrim(coalesce(current_setting('var.oper_ip', true), '')), '')::inet, v_calc);
  IF v_file.id IS NULL THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', coalesce(v_calc::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  RETURN v_calc;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_field_tid() RETURNS uuid
LANGUAGE sql STABLE AS $$
  SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true));
$$;

DO $do$
DECLARE
  v_schema text;
BEGIN
  FOREACH v_schema IN ARRAY ARRAY['sh_computing_field', 'sh_computing_fds'] LOOP
    -- ord keeps the order of writing: the drawing's tables load in it
    EXECUTE format($f$
      CREATE TABLE IF NOT EXISTS %1$I.tbl_kv_layer_group (
        ord bigserial,
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        level double precision,
        name text,
        id_origin_vertex uuid,
        def_room_height double precision,
        def_embrasure_z double precision,
        def_embrasure_height double precision,
        def_plot_level double precision,
        UNIQUE NULLS NOT DISTINCT (id_calc, tid, id)
      );
      CREATE TABLE IF NOT EXISTS %1$I.tbl_kv_rooms (
        ord bigserial,
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        name text,
        floor_level double precision,
        height double precision,
        id_layer_group uuid,
        free_volume double precision,
        i_id integer,
        build3dscript text,
        UNIQUE NULLS NOT DISTINCT (id_calc, tid, id)
      );
      CREATE TABLE IF NOT EXISTS %1$I.tbl_kv_embrasure (
        ord bigserial,
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        name text,
        id_room1 uuid,
        id_room2 uuid,
        is_window boolean,
        level double precision,
        height double precision,
        has_2d boolean,
        id_layer_group uuid,
        id_vertex_from uuid,
        id_vertex_to uuid,
        id_embrasure_type integer,
        close_time double precision,
        plane_level double precision,
        is_vertical boolean,
        opening_temperature double precision,
        door_horizontal_level double precision,
        i_id integer,
        build3dscript text,
        UNIQUE NULLS NOT DISTINCT (id_calc, tid, id)
      );
    $f$, v_schema);

    EXECUTE format($f$
      CREATE OR REPLACE VIEW %1$I.vw_kv_layer_group WITH (security_barrier) AS
        SELECT t.id, t.level, t.name, t.id_origin_vertex, t.def_room_height, t.def_embrasure_z,
               t.def_embrasure_height, t.def_plot_level
        FROM %1$I.tbl_kv_layer_group t
        WHERE t.id_calc = sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))
          AND t.tid IS NOT DISTINCT FROM sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true))
          AND sh_computing.fn_kv_files_can_read(t.id_calc)
        ORDER BY t.ord;
      CREATE OR REPLACE VIEW %1$I.vw_kv_rooms WITH (security_barrier) AS
        SELECT t.id, t.name, t.floor_level, t.height, t.id_layer_group, t.free_volume, t.i_id, t.build3dscript
        FROM %1$I.tbl_kv_rooms t
        WHERE t.id_calc = sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))
          AND t.tid IS NOT DISTINCT FROM sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true))
          AND sh_computing.fn_kv_files_can_read(t.id_calc)
        ORDER BY t.ord;
      CREATE OR REPLACE VIEW %1$I.vw_kv_embrasure WITH (security_barrier) AS
        SELECT t.id, t.name, t.id_room1, t.id_room2, t.is_window, t.level, t.height, t.has_2d, t.id_layer_group,
               t.id_vertex_from, t.id_vertex_to, t.id_embrasure_type, t.close_time, t.plane_level, t.is_vertical,
               t.opening_temperature, t.door_horizontal_level, t.i_id, t.build3dscript
        FROM %1$I.tbl_kv_embrasure t
        WHERE t.id_calc = sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))
          AND t.tid IS NOT DISTINCT FROM sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true))
          AND sh_computing.fn_kv_files_can_read(t.id_calc)
        ORDER BY t.ord;
    $f$, v_schema);

    -- insert or update by id; the write check runs before the row is touched
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_layer_group_iu(id uuid, level double precision, name text,
          id_origin_vertex uuid, def_room_height double precision, def_embrasure_z double precision,
          def_embrasure_height double precision, def_plot_level double precision)
      RETURNS uuid
      LANGUAGE sql AS $b$
        INSERT INTO %1$I.tbl_kv_layer_group AS t (id_calc, tid, id, level, name, id_origin_vertex, def_room_height,
                                                 def_embrasure_z, def_embrasure_height, def_plot_level)
        VALUES (sh_computing.fn_kv_field_write_calc(), sh_computing.fn_kv_field_tid(), id, level, name,
                id_origin_vertex, def_room_height, def_embrasure_z, def_embrasure_height, def_plot_level)
        ON CONFLICT (id_calc, tid, id) DO UPDATE
        SET level = excluded.level, name = excluded.name, id_origin_vertex = excluded.id_origin_vertex,
            def_room_height = excluded.def_room_height, def_embrasure_z = excluded.def_embrasure_z,
            def_embrasure_height = excluded.def_embrasure_height, def_plot_level = excluded.def_plot_level
        RETURNING t.id;
      $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_rooms_iu(id uuid, name text, floor_level double precision,
          height double precision, id_layer_group uuid, free_volume double precision, i_id integer,
          build3dscript text)
      RETURNS uuid
      LANGUAGE sql AS $b$
        INSERT INTO %1$I.tbl_kv_rooms AS t (id_calc, tid, id, name, floor_level, height, id_layer_group,
                                           free_volume, i_id, build3dscript)
        VALUES (sh_computing.fn_kv_field_write_calc(), sh_computing.fn_kv_field_tid(), id, name, floor_level,
                height, id_layer_group, free_volume, i_id, build3dscript)
        ON CONFLICT (id_calc, tid, id) DO UPDATE
        SET name = excluded.name, floor_level = excluded.floor_level, height = excluded.height,
            id_layer_group = excluded.id_layer_group, free_volume = excluded.free_volume, i_id = excluded.i_id,
            build3dscript = excluded.build3dscript
        RETURNING t.id;
      $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_embrasure_iu(id uuid, name text, id_room1 uuid, id_room2 uuid,
          is_window boolean, level double precision, height double precision, has_2d boolean,
          id_layer_group uuid, id_vertex_from uuid, id_vertex_to uuid, id_embrasure_type integer,
          close_time double precision, plane_level double precision, is_vertical boolean,
          opening_temperature double precision, door_horizontal_level double precision, i_id integer,
          build3dscript text)
      RETURNS uuid
      LANGUAGE sql AS $b$
        INSERT INTO %1$I.tbl_kv_embrasure AS t (id_calc, tid, id, name, id_room1, id_room2, is_window, level,
            height, has_2d, id_layer_group, id_vertex_from, id_vertex_to, id_embrasure_type, close_time,
            plane_level, is_vertical, opening_temperature, door_horizontal_level, i_id, build3dscript)
        VALUES (sh_computing.fn_kv_field_write_calc(), sh_computing.fn_kv_field_tid(), id, name, id_room1,
                id_room2, is_window, level, height, has_2d, id_layer_group, id_vertex_from, id_vertex_to,
                id_embrasure_type, close_time, plane_level, is_vertical, opening_temperature,
                door_horizontal_level, i_id, build3dscript)
        ON CONFLICT (id_calc, tid, id) DO UPDATE
        SET name = excluded.name, id_room1 = excluded.id_room1, id_room2 = excluded.id_room2,
            is_window = excluded.is_window, level = excluded.level, height = excluded.height,
            has_2d = excluded.has_2d, id_layer_group = excluded.id_layer_group,
            id_vertex_from = excluded.id_vertex_from, id_vertex_to = excluded.id_vertex_to,
            id_embrasure_type = excluded.id_embrasure_type, close_time = excluded.close_time,
            plane_level = excluded.plane_level, is_vertical = excluded.is_vertical,
            opening_temperature = excluded.opening_temperature,
            door_horizontal_level = excluded.door_horizontal_level, i_id = excluded.i_id,
            build3dscript = excluded.build3dscript
        RETURNING t.id;
      $b$;
    $f$, v_schema);
  END LOOP;
END;
$do$;

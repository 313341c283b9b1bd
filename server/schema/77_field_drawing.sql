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

    -- the calculation and the read right are asked once a statement, not once a row
    EXECUTE format($f$
      CREATE OR REPLACE VIEW %1$I.vw_kv_layer_group WITH (security_barrier) AS
        SELECT t.id, t.level, t.name, t.id_origin_vertex, t.def_room_height, t.def_embrasure_z,
               t.def_embrasure_height, t.def_plot_level
        FROM %1$I.tbl_kv_layer_group t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
      CREATE OR REPLACE VIEW %1$I.vw_kv_rooms WITH (security_barrier) AS
        SELECT t.id, t.name, t.floor_level, t.height, t.id_layer_group, t.free_volume, t.i_id, t.build3dscript
        FROM %1$I.tbl_kv_rooms t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
      CREATE OR REPLACE VIEW %1$I.vw_kv_embrasure WITH (security_barrier) AS
        SELECT t.id, t.name, t.id_room1, t.id_room2, t.is_window, t.level, t.height, t.has_2d, t.id_layer_group,
               t.id_vertex_from, t.id_vertex_to, t.id_embrasure_type, t.close_time, t.plane_level, t.is_vertical,
               t.opening_temperature, t.door_horizontal_level, t.i_id, t.build3dscript
        FROM %1$I.tbl_kv_embrasure t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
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

-- The 3D model's primitives: vertices, triangles, faces and the faces' outlines, uploaded
-- by binary COPY into the tables themselves (the client role may only insert the upload's
-- columns) and read through the views.
--
-- Every table a client uploads into by COPY is checked once, after the statement, on the
-- rows it wrote (the transition table): every row must name the session's var.id_calc as
-- it stands then, and the acting user must be allowed to write that calculation; the
-- whole upload is refused otherwise. A check before the statement, or a row's against the
-- setting, reads var.id_calc while the statement itself may still change it (set_config in
-- the SELECT of an INSERT). The server's own sessions write as they are.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_upload_check() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  v_calc uuid;
  v_other uuid;
BEGIN
  IF sh_systems.fn_kv_session_is_server() THEN
    RETURN NULL;
  END IF;
  v_calc := sh_computing.fn_kv_field_write_calc();
  SELECT r.id_calc INTO v_other FROM kv_new_rows r WHERE r.id_calc IS DISTINCT FROM v_calc LIMIT 1;
  IF FOUND THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', coalesce(v_other::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  RETURN NULL;
END;
$$;

-- Puts the upload check on a table (the trigger the tests find the upload tables by).
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_upload_check_on(p_table regclass) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE format('DROP TRIGGER IF EXISTS trg_kv_copy_check ON %s', p_table);
  EXECUTE format('CREATE TRIGGER trg_kv_copy_check AFTER INSERT ON %s REFERENCING NEW TABLE AS kv_new_rows '
                 'FOR EACH STATEMENT EXECUTE FUNCTION sh_computing.fn_kv_upload_check()', p_table);
END;
$$;

-- A row takes the version the session writes (tid). One naming another calculation than
-- the session's is refused at once, with the reason, before a key of the table refuses it
-- less clearly; what holds is the check after the statement.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_field_copy_row_check() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.id_calc IS DISTINCT FROM sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)) THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', coalesce(NEW.id_calc::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  NEW.tid := sh_computing.fn_kv_field_tid();
  RETURN NEW;
END;
$$;

DO $do$
DECLARE
  v_schema text;
  v_table text;
BEGIN
  FOREACH v_schema IN ARRAY ARRAY['sh_computing_field', 'sh_computing_fds'] LOOP
    EXECUTE format($f$
      CREATE TABLE IF NOT EXISTS %1$I.tbl_vertex_c (
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        x double precision,
        y double precision,
        z double precision,
        i_id integer
      );
      CREATE TABLE IF NOT EXISTS %1$I.tbl_triangle_c (
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        i_id integer,
        id_faces uuid,
        id_vertex1 uuid,
        id_vertex2 uuid,
        id_vertex3 uuid,
        id_triangle_type integer
      );
      CREATE TABLE IF NOT EXISTS %1$I.tbl_faces_c (
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        i_id integer,
        id_triangle_types integer,
        vertex_count integer
      );
      CREATE TABLE IF NOT EXISTS %1$I.tbl_faces_vertices_c (
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id_faces uuid,
        id_vertex uuid,
        ordinal_number integer
      );
    $f$, v_schema);

    FOREACH v_table IN ARRAY ARRAY['tbl_vertex_c', 'tbl_triangle_c', 'tbl_faces_c', 'tbl_faces_vertices_c'] LOOP
      PERFORM sh_computing.fn_kv_upload_check_on(format('%I.%I', v_schema, v_table)::regclass);
      EXECUTE format($f$
        DROP TRIGGER IF EXISTS trg_kv_copy_row_check ON %1$I.%2$I;
        CREATE TRIGGER trg_kv_copy_row_check BEFORE INSERT ON %1$I.%2$I
          FOR EACH ROW EXECUTE FUNCTION sh_computing.fn_kv_field_copy_row_check();
      $f$, v_schema, v_table);
    END LOOP;
    -- the views and the link views find each referenced primitive by its id; the one index
    -- of a primitive table also serves the calculation's rows, so that no planner, however
    -- stale its statistics, can take a calculation-wide index for a lookup by id (which
    -- then read every vertex of the calculation for each link)
    FOREACH v_table IN ARRAY ARRAY['tbl_vertex_c', 'tbl_triangle_c', 'tbl_faces_c'] LOOP
      EXECUTE format('DROP INDEX IF EXISTS %1$I.%2$I', v_schema, 'ix_' || v_table || '_calc');
      EXECUTE format('CREATE INDEX IF NOT EXISTS %2$I ON %1$I.%3$I (id_calc, id)', v_schema, 'ix_' || v_table || '_id', v_table);
    END LOOP;
    EXECUTE format('CREATE INDEX IF NOT EXISTS ix_tbl_faces_vertices_c_calc ON %I.tbl_faces_vertices_c (id_calc, tid)', v_schema);
    -- the face links' views number their objects by id
    FOREACH v_table IN ARRAY ARRAY['tbl_kv_rooms', 'tbl_kv_embrasure'] LOOP
      EXECUTE format('CREATE INDEX IF NOT EXISTS %2$I ON %1$I.%3$I (id_calc, id)', v_schema, 'ix_' || v_table || '_id', v_table);
    END LOOP;

    -- positions equal i_id: the primitives in i_id order, the outlines by face and position;
    -- the calculation and the read right are asked once a statement, not once a row; each
    -- referenced number is one probe of the (id_calc, id) index, what the planner knows of
    -- the tables aside (a plain join on a table not yet analysed scanned every vertex a row)
    EXECUTE format($f$
      CREATE OR REPLACE VIEW %1$I.vw_kv_vertex WITH (security_barrier) AS
        SELECT t.id, t.i_id, t.x, t.y, t.z
        FROM %1$I.tbl_vertex_c t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.i_id;
      CREATE OR REPLACE VIEW %1$I.vw_kv_triangle WITH (security_barrier) AS
        SELECT t.id, t.i_id, t.id_triangle_type, t.id_faces,
               v1.i_id AS i_id_vertex1, v2.i_id AS i_id_vertex2, v3.i_id AS i_id_vertex3
        FROM %1$I.tbl_triangle_c t
        LEFT JOIN LATERAL (SELECT v1.i_id FROM %1$I.tbl_vertex_c v1 WHERE v1.id_calc = t.id_calc AND v1.tid IS NOT DISTINCT FROM t.tid AND v1.id = t.id_vertex1 LIMIT 1) v1 ON true
        LEFT JOIN LATERAL (SELECT v2.i_id FROM %1$I.tbl_vertex_c v2 WHERE v2.id_calc = t.id_calc AND v2.tid IS NOT DISTINCT FROM t.tid AND v2.id = t.id_vertex2 LIMIT 1) v2 ON true
        LEFT JOIN LATERAL (SELECT v3.i_id FROM %1$I.tbl_vertex_c v3 WHERE v3.id_calc = t.id_calc AND v3.tid IS NOT DISTINCT FROM t.tid AND v3.id = t.id_vertex3 LIMIT 1) v3 ON true
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.i_id;
      CREATE OR REPLACE VIEW %1$I.vw_kv_faces WITH (security_barrier) AS
        SELECT t.id, t.i_id, t.id_triangle_types, t.vertex_count
        FROM %1$I.tbl_faces_c t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.i_id;
      CREATE OR REPLACE VIEW %1$I.vw_kv_faces_vertices WITH (security_barrier) AS
        SELECT t.id_faces, f.i_id AS i_id_faces, t.id_vertex, v.i_id AS i_id_vertex, t.ordinal_number
        FROM %1$I.tbl_faces_vertices_c t
        LEFT JOIN LATERAL (SELECT f.i_id FROM %1$I.tbl_faces_c f WHERE f.id_calc = t.id_calc AND f.tid IS NOT DISTINCT FROM t.tid AND f.id = t.id_faces LIMIT 1) f ON true
        LEFT JOIN LATERAL (SELECT v.i_id FROM %1$I.tbl_vertex_c v WHERE v.id_calc = t.id_calc AND v.tid IS NOT DISTINCT FROM t.tid AND v.id = t.id_vertex LIMIT 1) v ON true
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY f.i_id, t.ordinal_number;
    $f$, v_schema);
  END LOOP;
END;
$do$;

-- Links of the drawing's objects to the primitives: outline vertices (with their place in
-- the outline), triangles and faces, uploaded like the primitives and read in upload order
-- with the primitives' (and the objects') numbers joined in.
DO $do$
DECLARE
  v_schema text;
  r record;
BEGIN
  FOREACH v_schema IN ARRAY ARRAY['sh_computing_field', 'sh_computing_fds'] LOOP
    FOR r IN SELECT * FROM (VALUES
        -- table, view, kind, object column, table of the objects (for their numbers)
        ('tbl_rooms_vertices_2d_c', 'vw_kv_rooms_vertices_2d', 'v', 'id_room', NULL),
        ('tbl_rooms_triangles_c', 'vw_kv_rooms_triangles', 't', 'id_room', NULL),
        ('tbl_rooms_faces_c', 'vw_kv_rooms_faces', 'f', 'id_room', 'tbl_kv_rooms'),
        ('tbl_embrasures_vertices_2d_c', 'vw_kv_embrasures_vertices_2d', 'v', 'id_embrasure', NULL),
        ('tbl_embrasure_triangles_c', 'vw_kv_embrasure_triangles', 't', 'id_embrasure', NULL),
        ('tbl_embrasure_faces_c', 'vw_kv_embrasure_faces', 'f', 'id_embrasure', 'tbl_kv_embrasure'),
        ('tbl_removed_volume_vertices_2d_c', 'vw_kv_removed_volume_vertices_2d', 'v', 'id_removed_volume', NULL),
        ('tbl_plot_vertices_2d_c', 'vw_kv_plot_vertices_2d', 'v', 'id_plot', NULL),
        ('tbl_plots_triangles_c', 'vw_kv_plots_triangles', 't', 'id_plot', NULL),
        ('tbl_plots_faces_c', 'vw_kv_plots_faces', 'f', 'id_plot', NULL),
        ('tbl_ventilation_vertices_2d_c', 'vw_kv_ventilation_vertices_2d', 'v', 'id_ventilation', NULL),
        ('tbl_ventilation_triangles_c', 'vw_kv_ventilation_triangles', 't', 'id_ventilation', NULL),
        ('tbl_ventilation_faces_c', 'vw_kv_ventilation_faces', 'f', 'id_ventilation', NULL),
        ('tbl_obstacles_vertices_2d_c', 'vw_kv_obstacles_vertices_2d', 'v', 'id_obstacle', NULL),
        ('tbl_obstacles_triangles_c', 'vw_kv_obstacles_triangles', 't', 'id_obstacle', NULL),
        ('tbl_obstacles_faces_c', 'vw_kv_obstacles_faces', 'f', 'id_obstacle', NULL),
        ('tbl_fire_vertices_2d_c', 'vw_kv_fire_vertices_2d', 'v', NULL, NULL),
        ('tbl_fire_triangles_c', 'vw_kv_fire_triangles', 't', NULL, NULL),
        ('tbl_free_volume_triangles_c', 'vw_kv_free_volume_triangles', 't', NULL, NULL)
      ) AS l(tbl, vw, kind, objcol, objtbl)
    LOOP
      -- the identity numbers the rows in upload order without a sequence right for the client
      EXECUTE format(
        'CREATE TABLE IF NOT EXISTS %1$I.%2$I (ord bigint GENERATED ALWAYS AS IDENTITY, '
        'id_calc uuid NOT NULL DEFAULT current_setting(''var.id_calc'')::uuid, tid uuid%3$s, %4$I uuid%5$s%6$s)',
        v_schema, r.tbl,
        CASE WHEN r.objcol IS NULL THEN '' ELSE format(', %I uuid', r.objcol) END,
        CASE r.kind WHEN 'v' THEN 'id_vertex' WHEN 't' THEN 'id_triangle' ELSE 'id_face' END,
        CASE WHEN r.kind = 'v' THEN ', ordinal_number integer' ELSE '' END,
        CASE WHEN r.tbl = 'tbl_ventilation_faces_c' THEN ', id_half_space_point uuid' ELSE '' END);
      PERFORM sh_computing.fn_kv_upload_check_on(format('%I.%I', v_schema, r.tbl)::regclass);
      EXECUTE format($f$
        CREATE INDEX IF NOT EXISTS %3$I ON %1$I.%2$I (id_calc, tid);
        DROP TRIGGER IF EXISTS trg_kv_copy_row_check ON %1$I.%2$I;
        CREATE TRIGGER trg_kv_copy_row_check BEFORE INSERT ON %1$I.%2$I
          FOR EACH ROW EXECUTE FUNCTION sh_computing.fn_kv_field_copy_row_check();
      $f$, v_schema, r.tbl, 'ix_' || r.tbl || '_calc');
      EXECUTE format(
        'CREATE OR REPLACE VIEW %1$I.%2$I WITH (security_barrier) AS SELECT %4$s FROM %1$I.%3$I t %5$s '
        'WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting(''var.id_calc'', true))) '
        'AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting(''var.tid'', true))) '
        'AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting(''var.id_calc'', true)))) ORDER BY t.ord',
        v_schema, r.vw, r.tbl,
        CASE r.kind
          WHEN 'v' THEN concat_ws(', ', CASE WHEN r.objcol IS NOT NULL THEN format('t.%I', r.objcol) END,
                                  't.id_vertex', 'p.i_id AS i_id_vertex', 't.ordinal_number')
          WHEN 't' THEN concat_ws(', ', CASE WHEN r.objcol IS NOT NULL THEN format('t.%I AS id_object', r.objcol) END,
                                  't.id_triangle', 'p.i_id AS i_id_triangle')
          ELSE format('t.%I AS id_object, %s AS i_id_object, t.id_face, p.i_id AS i_id_face%s', r.objcol,
                      CASE WHEN r.objtbl IS NULL THEN 'NULL::integer' ELSE 'o.i_id' END,
                      CASE WHEN r.tbl = 'tbl_ventilation_faces_c' THEN ', t.id_half_space_point' ELSE '' END)
        END,
        format('LEFT JOIN LATERAL (SELECT p.i_id FROM %I.%I p WHERE p.id_calc = t.id_calc AND p.tid IS NOT DISTINCT FROM t.tid '
               'AND p.id = t.%I LIMIT 1) p ON true',
               v_schema,
               CASE r.kind WHEN 'v' THEN 'tbl_vertex_c' WHEN 't' THEN 'tbl_triangle_c' ELSE 'tbl_faces_c' END,
               CASE r.kind WHEN 'v' THEN 'id_vertex' WHEN 't' THEN 'id_triangle' ELSE 'id_face' END)
        || CASE WHEN r.objtbl IS NULL THEN '' ELSE
             format(' LEFT JOIN LATERAL (SELECT o.i_id FROM %I.%I o WHERE o.id_calc = t.id_calc '
                    'AND o.tid IS NOT DISTINCT FROM t.tid AND o.id = t.%I LIMIT 1) o ON true',
                    v_schema, r.objtbl, r.objcol) END);
    END LOOP;
  END LOOP;
END;
$do$;

-- Labels of the drawing's objects: one per object, its place and, for a turned label, its
-- angle kept as the z of a vertex of the 3D model; read with the vertices' numbers joined in.
DO $do$
DECLARE
  v_schema text;
BEGIN
  FOREACH v_schema IN ARRAY ARRAY['sh_computing_field', 'sh_computing_fds'] LOOP
    EXECUTE format($f$
      CREATE TABLE IF NOT EXISTS %1$I.tbl_kv_calc_labels (
        ord bigserial,
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id_object uuid NOT NULL,
        id_type_object integer,
        id_position_vertex uuid,
        id_rotation_vertex uuid,
        UNIQUE NULLS NOT DISTINCT (id_calc, tid, id_object)
      );
      CREATE OR REPLACE VIEW %1$I.vw_kv_calc_labels WITH (security_barrier) AS
        SELECT t.id_object, t.id_type_object, p.i_id AS i_id_position_vertex, r.i_id AS i_id_rotation_vertex,
               t.id_position_vertex, t.id_rotation_vertex
        FROM %1$I.tbl_kv_calc_labels t
        LEFT JOIN LATERAL (SELECT p.i_id FROM %1$I.tbl_vertex_c p WHERE p.id_calc = t.id_calc AND p.tid IS NOT DISTINCT FROM t.tid AND p.id = t.id_position_vertex LIMIT 1) p ON true
        LEFT JOIN LATERAL (SELECT r.i_id FROM %1$I.tbl_vertex_c r WHERE r.id_calc = t.id_calc AND r.tid IS NOT DISTINCT FROM t.tid AND r.id = t.id_rotation_vertex LIMIT 1) r ON true
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_calc_labels_iu(id_object uuid, id_position_vertex uuid,
          id_rotation_vertex uuid, id_type_object integer)
      RETURNS uuid
      LANGUAGE sql AS $b$
        INSERT INTO %1$I.tbl_kv_calc_labels AS t (id_calc, tid, id_object, id_type_object, id_position_vertex,
                                                 id_rotation_vertex)
        VALUES (sh_computing.fn_kv_field_write_calc(), sh_computing.fn_kv_field_tid(), id_object, id_type_object,
                id_position_vertex, id_rotation_vertex)
        ON CONFLICT (id_calc, tid, id_object) DO UPDATE
        SET id_type_object = excluded.id_type_object, id_position_vertex = excluded.id_position_vertex,
            id_rotation_vertex = excluded.id_rotation_vertex
        RETURNING t.id_object;
      $b$;
    $f$, v_schema);

    -- Every stored row of the calculation's drawing (of var.tid) goes, after the write check;
    -- a save sends it first and then writes the whole drawing. The number of rows deleted.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_calc_clear_d() RETURNS bigint
      LANGUAGE plpgsql AS $b$
      DECLARE
        v_calc constant uuid := sh_computing.fn_kv_field_write_calc();
        v_tid constant uuid := sh_computing.fn_kv_field_tid();
        v_table text;
        v_count bigint;
        v_total bigint := 0;
      BEGIN
        FOREACH v_table IN ARRAY ARRAY[
            'tbl_kv_calc_labels', 'tbl_kv_calc_imgs',
            'tbl_rooms_vertices_2d_c', 'tbl_rooms_triangles_c', 'tbl_rooms_faces_c',
            'tbl_embrasures_vertices_2d_c', 'tbl_embrasure_triangles_c', 'tbl_embrasure_faces_c',
            'tbl_removed_volume_vertices_2d_c', 'tbl_plot_vertices_2d_c', 'tbl_plots_triangles_c',
            'tbl_plots_faces_c', 'tbl_ventilation_vertices_2d_c', 'tbl_ventilation_triangles_c',
            'tbl_ventilation_faces_c', 'tbl_obstacles_vertices_2d_c', 'tbl_obstacles_triangles_c',
            'tbl_obstacles_faces_c', 'tbl_fire_vertices_2d_c', 'tbl_fire_triangles_c',
            'tbl_free_volume_triangles_c',
            'tbl_faces_vertices_c', 'tbl_faces_c', 'tbl_triangle_c', 'tbl_vertex_c',
            'tbl_kv_sensors', 'tbl_kv_plots',
            'tbl_kv_obstacles', 'tbl_kv_removed_volumes', 'tbl_kv_ventilation',
            'tbl_kv_embrasure', 'tbl_kv_rooms', 'tbl_kv_layer_group'] LOOP
          EXECUTE format('DELETE FROM %%I.%%I WHERE id_calc = $1 AND tid IS NOT DISTINCT FROM $2', %1$L, v_table)
            USING v_calc, v_tid;
          GET DIAGNOSTICS v_count = ROW_COUNT;
          v_total := v_total + v_count;
        END LOOP;
        RETURN v_total;
      END;
      $b$;
    $f$, v_schema);
  END LOOP;
END;
$do$;

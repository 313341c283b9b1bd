-- Obstacles, removed volumes and ventilation of the field-model drawing, alike in
-- sh_computing_field and sh_computing_fds: rows of the calculation var.id_calc (of var.tid
-- for a saved version), read in the order they were written by the owner of the
-- calculation's file entry and the users it is shared with, written through the file
-- entry's write check (77_field_drawing.sql). Their outline, triangle and face links live
-- in 77 with the other kinds' links.
DO $do$
DECLARE
  v_schema text;
BEGIN
  FOREACH v_schema IN ARRAY ARRAY['sh_computing_field', 'sh_computing_fds'] LOOP
    EXECUTE format($f$
      CREATE TABLE IF NOT EXISTS %1$I.tbl_kv_obstacles (
        ord bigserial,
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        height double precision,
        name text,
        is_vertical boolean,
        i_id integer,
        build3dscript text,
        UNIQUE NULLS NOT DISTINCT (id_calc, tid, id)
      );
      CREATE TABLE IF NOT EXISTS %1$I.tbl_kv_removed_volumes (
        ord bigserial,
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        name text,
        level double precision,
        height double precision,
        i_id integer,
        build3dscript text,
        UNIQUE NULLS NOT DISTINCT (id_calc, tid, id)
      );
      CREATE TABLE IF NOT EXISTS %1$I.tbl_kv_ventilation (
        ord bigserial,
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        consumption_coeff double precision,
        delay double precision,
        from_level double precision,
        to_level double precision,
        id_ventilation_type integer,
        operating_face_idx integer,
        name text,
        is_old_cc_unit boolean,
        id_layer_group uuid,
        id_room uuid,
        is_vertical boolean,
        i_id integer,
        UNIQUE NULLS NOT DISTINCT (id_calc, tid, id)
      );
    $f$, v_schema);

    -- the calculation and the read right are asked once a statement, not once a row
    EXECUTE format($f$
      CREATE OR REPLACE VIEW %1$I.vw_kv_obstacles WITH (security_barrier) AS
        SELECT t.id, t.height, t.name, t.is_vertical, t.i_id, t.build3dscript
        FROM %1$I.tbl_kv_obstacles t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
      CREATE OR REPLACE VIEW %1$I.vw_kv_removed_volumes WITH (security_barrier) AS
        SELECT t.id, t.name, t.level, t.height, t.i_id, t.build3dscript
        FROM %1$I.tbl_kv_removed_volumes t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
      CREATE OR REPLACE VIEW %1$I.vw_kv_ventilation WITH (security_barrier) AS
        SELECT t.id, t.consumption_coeff, t.delay, t.from_level, t.to_level, t.id_ventilation_type,
               t.operating_face_idx, t.name, t.is_old_cc_unit, t.id_layer_group, t.id_room, t.is_vertical, t.i_id
        FROM %1$I.tbl_kv_ventilation t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
    $f$, v_schema);

    -- insert or update by id; the write check runs before the row is touched
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_obstacles_c_iu(id uuid, height double precision, name text,
          is_vertical boolean, i_id integer, build3dscript text)
      RETURNS uuid
      LANGUAGE sql AS $b$
        INSERT INTO %1$I.tbl_kv_obstacles AS t (id_calc, tid, id, height, name, is_vertical, i_id, build3dscript)
        VALUES (sh_computing.fn_kv_field_write_calc(), sh_computing.fn_kv_field_tid(), id, height, name,
                is_vertical, i_id, build3dscript)
        ON CONFLICT (id_calc, tid, id) DO UPDATE
        SET height = excluded.height, name = excluded.name, is_vertical = excluded.is_vertical,
            i_id = excluded.i_id, build3dscript = excluded.build3dscript
        RETURNING t.id;
      $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_removed_volumes_iu(id uuid, name text, level double precision,
          height double precision, i_id integer, build3dscript text)
      RETURNS uuid
      LANGUAGE sql AS $b$
        INSERT INTO %1$I.tbl_kv_removed_volumes AS t (id_calc, tid, id, name, level, height, i_id, build3dscript)
        VALUES (sh_computing.fn_kv_field_write_calc(), sh_computing.fn_kv_field_tid(), id, name, level, height,
                i_id, build3dscript)
        ON CONFLICT (id_calc, tid, id) DO UPDATE
        SET name = excluded.name, level = excluded.level, height = excluded.height, i_id = excluded.i_id,
            build3dscript = excluded.build3dscript
        RETURNING t.id;
      $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_ventilation_iu(id uuid, consumption_coeff double precision,
          delay double precision, from_level double precision, to_level double precision,
          id_ventilation_type integer, operating_face_idx integer, name text, is_old_cc_unit boolean,
          id_layer_group uuid, id_room uuid, is_vertical boolean, i_id integer)
      RETURNS uuid
      LANGUAGE sql AS $b$
        INSERT INTO %1$I.tbl_kv_ventilation AS t (id_calc, tid, id, consumption_coeff, delay, from_level, to_level,
            id_ventilation_type, operating_face_idx, name, is_old_cc_unit, id_layer_group, id_room, is_vertical,
            i_id)
        VALUES (sh_computing.fn_kv_field_write_calc(), sh_computing.fn_kv_field_tid(), id, consumption_coeff,
                delay, from_level, to_level, id_ventilation_type, operating_face_idx, name, is_old_cc_unit,
                id_layer_group, id_room, is_vertical, i_id)
        ON CONFLICT (id_calc, tid, id) DO UPDATE
        SET consumption_coeff = excluded.consumption_coeff, delay = excluded.delay,
            from_level = excluded.from_level, to_level = excluded.to_level,
            id_ventilation_type = excluded.id_ventilation_type, operating_face_idx = excluded.operating_face_idx,
            name = excluded.name, is_old_cc_unit = excluded.is_old_cc_unit,
            id_layer_group = excluded.id_layer_group, id_room = excluded.id_room,
            is_vertical = excluded.is_vertical, i_id = excluded.i_id
        RETURNING t.id;
      $b$;
    $f$, v_schema);
  END LOOP;
END;
$do$;

-- Underlay pictures of the field-model drawing, alike in sh_computing_field and
-- sh_computing_fds: a row of the calculation var.id_calc (of var.tid for a saved version)
-- with its position and rotation vertices, floors and the picture's bytes. The list view
-- leaves the bytes out; the picture view gives one row's bytes, named by var.id. Every
-- write stamps oper_date: a client's cached copy stays good while the stamp is the same.
DO $do$
DECLARE
  v_schema text;
BEGIN
  FOREACH v_schema IN ARRAY ARRAY['sh_computing_field', 'sh_computing_fds'] LOOP
    EXECUTE format($f$
      CREATE TABLE IF NOT EXISTS %1$I.tbl_kv_calc_imgs (
        ord bigserial,
        id_calc uuid NOT NULL DEFAULT current_setting('var.id_calc')::uuid,
        tid uuid,
        id uuid NOT NULL,
        id_position_vertex uuid,
        id_rotation_vertex uuid,
        name text,
        height double precision,
        width double precision,
        always_draw boolean,
        draw_layers text,
        bin bytea,
        ext text,
        oper_date timestamp without time zone NOT NULL DEFAULT localtimestamp,
        UNIQUE NULLS NOT DISTINCT (id_calc, tid, id)
      );
      CREATE OR REPLACE VIEW %1$I.vw_kv_calc_imgs_without_bin WITH (security_barrier) AS
        SELECT t.id, t.id_position_vertex, t.id_rotation_vertex, t.name, t.height, t.width, t.always_draw,
               t.draw_layers, t.ext, t.oper_date
        FROM %1$I.tbl_kv_calc_imgs t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
      -- var.id is compared as text: an id that is no uuid finds nothing
      CREATE OR REPLACE VIEW %1$I.vw_kv_calc_imgs_with_bin WITH (security_barrier) AS
        SELECT t.id, t.bin, t.ext, t.oper_date
        FROM %1$I.tbl_kv_calc_imgs t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND t.tid IS NOT DISTINCT FROM (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true)))
          AND t.id::text = (SELECT lower(btrim(coalesce(current_setting('var.id', true), ''))))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
    $f$, v_schema);

    -- _i inserts (or replaces) a row; _u updates one and keeps the stored picture when bin
    -- is NULL. Both stamp oper_date; clock_timestamp, so two writes of one transaction differ.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_calc_imgs_i(id uuid, id_position_vertex uuid, id_rotation_vertex uuid,
          name text, height double precision, width double precision, always_draw boolean, draw_layers text,
          bin bytea, ext text)
      RETURNS uuid
      LANGUAGE sql AS $b$
        INSERT INTO %1$I.tbl_kv_calc_imgs AS t (id_calc, tid, id, id_position_vertex, id_rotation_vertex, name,
            height, width, always_draw, draw_layers, bin, ext, oper_date)
        VALUES (sh_computing.fn_kv_field_write_calc(), sh_computing.fn_kv_field_tid(), id, id_position_vertex,
                id_rotation_vertex, name, height, width, always_draw, draw_layers, bin, ext,
                clock_timestamp()::timestamp)
        ON CONFLICT (id_calc, tid, id) DO UPDATE
        SET id_position_vertex = excluded.id_position_vertex, id_rotation_vertex = excluded.id_rotation_vertex,
            name = excluded.name, height = excluded.height, width = excluded.width,
            always_draw = excluded.always_draw, draw_layers = excluded.draw_layers, bin = excluded.bin,
            ext = excluded.ext, oper_date = excluded.oper_date
        RETURNING t.id;
      $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_kv_calc_imgs_u(id uuid, id_position_vertex uuid, id_rotation_vertex uuid,
          name text, height double precision, width double precision, always_draw boolean, draw_layers text,
          bin bytea, ext text)
      RETURNS uuid
      LANGUAGE plpgsql AS $b$
      DECLARE
        v_calc constant uuid := sh_computing.fn_kv_field_write_calc();
        v_tid constant uuid := sh_computing.fn_kv_field_tid();
        v_id uuid;
      BEGIN
        UPDATE %1$I.tbl_kv_calc_imgs t
        SET id_position_vertex = fn_kv_calc_imgs_u.id_position_vertex,
            id_rotation_vertex = fn_kv_calc_imgs_u.id_rotation_vertex, name = fn_kv_calc_imgs_u.name,
            height = fn_kv_calc_imgs_u.height, width = fn_kv_calc_imgs_u.width,
            always_draw = fn_kv_calc_imgs_u.always_draw, draw_layers = fn_kv_calc_imgs_u.draw_layers,
            bin = coalesce(fn_kv_calc_imgs_u.bin, t.bin),
            ext = CASE WHEN fn_kv_calc_imgs_u.bin IS NULL THEN t.ext ELSE fn_kv_calc_imgs_u.ext END,
            oper_date = clock_timestamp()::timestamp
        WHERE t.id_calc = v_calc AND t.tid IS NOT DISTINCT FROM v_tid AND t.id = fn_kv_calc_imgs_u.id
        RETURNING t.id INTO v_id;
        IF v_id IS NULL THEN
          RAISE EXCEPTION 'IMAGE_NOT_FOUND: %%', coalesce(fn_kv_calc_imgs_u.id::text, 'NULL') USING ERRCODE = 'P0001';
        END IF;
        RETURN v_id;
      END;
      $b$;
    $f$, v_schema);
  END LOOP;
END;
$do$;

-- Floors of the individual-flow drawing, the underlay pictures placed on them (with the
-- further floors each picture is drawn on) and the markers. Rows belong to the calculation
-- var.id_calc. Floors and markers are written through functions; pictures arrive by binary
-- COPY into the tables themselves (the client role may only insert) or through the
-- function, and are read through the views. Writes need the right to write the
-- calculation; reads show only calculations the session's user may read.

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_kv_floors_c (
  ord bigserial,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  name text,
  z_floor double precision,
  i_id smallint,
  contains_legend boolean NOT NULL DEFAULT false,
  legend_x double precision,
  legend_y double precision,
  legend_width double precision,
  legend_row_height double precision,
  graphic_data bytea,
  PRIMARY KEY (id_calc, id)
);

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_calc_floors_imgs_c (
  ord bigint GENERATED ALWAYS AS IDENTITY,
  id uuid NOT NULL,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_floor uuid,
  pos_x double precision, pos_y double precision, pos_z double precision,
  size_x double precision, size_y double precision,
  angle_x double precision, angle_y double precision, angle_z double precision,
  name text,
  always_draw boolean NOT NULL DEFAULT false,
  bin bytea,
  ext text,
  oper_date timestamp without time zone NOT NULL DEFAULT clock_timestamp()::timestamp,
  PRIMARY KEY (id_calc, id)
);

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_calc_imgs_floors_links_c (
  oper_id_user uuid,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_imgs uuid NOT NULL,
  id_floor uuid NOT NULL,
  ord bigint GENERATED ALWAYS AS IDENTITY
);
CREATE INDEX IF NOT EXISTS ix_calc_imgs_floors_links_img
  ON sh_computing_ete_it.tbl_calc_imgs_floors_links_c (id_calc, id_imgs);

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_calc_floors_markers_c (
  ord bigserial,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  id_floor uuid,
  type smallint,
  legend text,
  pos_x double precision, pos_y double precision, pos_z double precision,
  size_x double precision, size_y double precision,
  angle_x double precision, angle_y double precision, angle_z double precision,
  PRIMARY KEY (id_calc, id)
);

-- Uploads into the pictures and their floor links pass the upload check of
-- 77_field_drawing.sql after the statement; a row naming another calculation than the
-- session's is refused at once, before the key on the file entries refuses it less
-- clearly. A link notes who wrote it: the user the session is bound to, whatever the row
-- said.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_floors_copy_row_check() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.id_calc IS DISTINCT FROM sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)) THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', coalesce(NEW.id_calc::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  RETURN NEW;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_floors_links_writer() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  NEW.oper_id_user := sh_systems.fn_kv_bound_user();
  RETURN NEW;
END;
$$;

DO $do$
DECLARE
  v_table text;
BEGIN
  FOREACH v_table IN ARRAY ARRAY['tbl_calc_floors_imgs_c', 'tbl_calc_imgs_floors_links_c'] LOOP
    PERFORM sh_computing.fn_kv_upload_check_on(format('sh_computing_ete_it.%I', v_table)::regclass);
    EXECUTE format($f$
      DROP TRIGGER IF EXISTS trg_kv_copy_row_check ON sh_computing_ete_it.%1$I;
      CREATE TRIGGER trg_kv_copy_row_check BEFORE INSERT ON sh_computing_ete_it.%1$I
        FOR EACH ROW EXECUTE FUNCTION sh_computing_ete_it.fn_kv_floors_copy_row_check();
    $f$, v_table);
  END LOOP;
END;
$do$;
DROP TRIGGER IF EXISTS trg_kv_links_writer ON sh_computing_ete_it.tbl_calc_imgs_floors_links_c;
CREATE TRIGGER trg_kv_links_writer BEFORE INSERT ON sh_computing_ete_it.tbl_calc_imgs_floors_links_c
  FOR EACH ROW EXECUTE FUNCTION sh_computing_ete_it.fn_kv_floors_links_writer();

CREATE OR REPLACE VIEW sh_computing_ete_it.vw_kv_floors_c WITH (security_barrier) AS
  SELECT t.id, t.name, t.z_floor, t.i_id, t.contains_legend, t.legend_x, t.legend_y, t.legend_width,
         t.legend_row_height, t.graphic_data
  FROM sh_computing_ete_it.tbl_kv_floors_c t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY t.ord;

-- draw_floors: the further floors as {'id','id'} in the order they were added.
CREATE OR REPLACE VIEW sh_computing_ete_it.vw_calc_floors_imgs_c WITH (security_barrier) AS
  SELECT t.id, t.id_calc, t.id_floor, t.pos_x, t.pos_y, t.pos_z, t.size_x, t.size_y,
         t.angle_x, t.angle_y, t.angle_z, t.name, t.always_draw,
         coalesce((SELECT '{' || string_agg(quote_literal(l.id_floor::text), ',' ORDER BY l.ord) || '}'
                   FROM sh_computing_ete_it.tbl_calc_imgs_floors_links_c l
                   WHERE l.id_calc = t.id_calc AND l.id_imgs = t.id), '') AS draw_floors,
         t.ext, t.oper_date
  FROM sh_computing_ete_it.tbl_calc_floors_imgs_c t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY t.ord;

CREATE OR REPLACE VIEW sh_computing_ete_it.vw_calc_floors_imgs_c_bin WITH (security_barrier) AS
  SELECT t.id, t.bin, t.ext, t.oper_date
  FROM sh_computing_ete_it.tbl_calc_floors_imgs_c t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc());

CREATE OR REPLACE VIEW sh_computing_ete_it.vw_calc_floors_markers_c WITH (security_barrier) AS
  SELECT t.id, t.id_calc, t.id_floor, t.type, t.legend, t.pos_x, t.pos_y, t.pos_z, t.size_x, t.size_y,
         t.angle_x, t.angle_y, t.angle_z
  FROM sh_computing_ete_it.tbl_calc_floors_markers_c t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY t.ord;

-- Insert or update by id. Integer parameters take the smallint a client may send too.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_floors_iu(id uuid, name text, z_floor double precision,
    i_id integer, contains_legend boolean, legend_x double precision, legend_y double precision,
    legend_width double precision, legend_row_height double precision, graphic_data bytea DEFAULT NULL)
RETURNS uuid
LANGUAGE sql AS $$
  INSERT INTO sh_computing_ete_it.tbl_kv_floors_c AS t (id_calc, id, name, z_floor, i_id, contains_legend,
      legend_x, legend_y, legend_width, legend_row_height, graphic_data)
  VALUES (sh_computing.fn_kv_field_write_calc(), id, name, z_floor, i_id, coalesce(contains_legend, false),
          legend_x, legend_y, legend_width, legend_row_height, graphic_data)
  ON CONFLICT (id_calc, id) DO UPDATE
  SET name = excluded.name, z_floor = excluded.z_floor, i_id = excluded.i_id,
      contains_legend = excluded.contains_legend, legend_x = excluded.legend_x, legend_y = excluded.legend_y,
      legend_width = excluded.legend_width, legend_row_height = excluded.legend_row_height,
      graphic_data = excluded.graphic_data
  RETURNING t.id;
$$;

-- The floor goes with its pictures, their links and the markers on it.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_floors_d(p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_calc constant uuid := sh_computing.fn_kv_field_write_calc();
BEGIN
  DELETE FROM sh_computing_ete_it.tbl_calc_imgs_floors_links_c l
  WHERE l.id_calc = v_calc AND (l.id_floor = p_id OR l.id_imgs IN (
      SELECT i.id FROM sh_computing_ete_it.tbl_calc_floors_imgs_c i WHERE i.id_calc = v_calc AND i.id_floor = p_id));
  DELETE FROM sh_computing_ete_it.tbl_calc_floors_imgs_c WHERE id_calc = v_calc AND id_floor = p_id;
  DELETE FROM sh_computing_ete_it.tbl_calc_floors_markers_c WHERE id_calc = v_calc AND id_floor = p_id;
  DELETE FROM sh_computing_ete_it.tbl_kv_floors_c WHERE id_calc = v_calc AND id = p_id;
END;
$$;

-- bin and ext NULL keep the stored picture; draw_floors replaces the floor links.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_floors_imgs_iu(id uuid, id_calc uuid, id_floor uuid,
    pos_x double precision, pos_y double precision, pos_z double precision,
    size_x double precision, size_y double precision,
    angle_x double precision, angle_y double precision, angle_z double precision,
    name text, always_draw boolean, draw_floors text, bin bytea, ext text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_calc constant uuid := sh_computing.fn_kv_field_write_calc();
  v_id constant uuid := id;
  v_text text := btrim(coalesce(draw_floors, ''));
BEGIN
  IF id_calc IS DISTINCT FROM v_calc THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', coalesce(id_calc::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_computing_ete_it.tbl_calc_floors_imgs_c AS t (id, id_calc, id_floor, pos_x, pos_y, pos_z,
      size_x, size_y, angle_x, angle_y, angle_z, name, always_draw, bin, ext)
  VALUES (v_id, v_calc, id_floor, pos_x, pos_y, pos_z, size_x, size_y, angle_x, angle_y, angle_z, name,
          coalesce(always_draw, false), bin, ext)
  ON CONFLICT ON CONSTRAINT tbl_calc_floors_imgs_c_pkey DO UPDATE
  SET id_floor = excluded.id_floor, pos_x = excluded.pos_x, pos_y = excluded.pos_y, pos_z = excluded.pos_z,
      size_x = excluded.size_x, size_y = excluded.size_y, angle_x = excluded.angle_x,
      angle_y = excluded.angle_y, angle_z = excluded.angle_z, name = excluded.name,
      always_draw = excluded.always_draw,
      bin = CASE WHEN excluded.bin IS NULL THEN t.bin ELSE excluded.bin END,
      ext = CASE WHEN excluded.bin IS NULL THEN t.ext ELSE excluded.ext END,
      oper_date = CASE WHEN excluded.bin IS NULL THEN t.oper_date ELSE clock_timestamp()::timestamp END;
  DELETE FROM sh_computing_ete_it.tbl_calc_imgs_floors_links_c l WHERE l.id_calc = v_calc AND l.id_imgs = v_id;
  IF v_text LIKE '{%}' THEN
    INSERT INTO sh_computing_ete_it.tbl_calc_imgs_floors_links_c (oper_id_user, id_calc, id_imgs, id_floor)
    SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.oper_id_user', true)), v_calc, v_id, f.u
    FROM (SELECT sh_computing.fn_kv_text_to_uuid(btrim(btrim(e), '''')) AS u, n
          FROM unnest(string_to_array(substr(v_text, 2, length(v_text) - 2), ',')) WITH ORDINALITY AS x(e, n)) f
    WHERE f.u IS NOT NULL
    ORDER BY f.n;
  END IF;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_floors_imgs_d(p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_calc constant uuid := sh_computing.fn_kv_field_write_calc();
BEGIN
  DELETE FROM sh_computing_ete_it.tbl_calc_imgs_floors_links_c WHERE id_calc = v_calc AND id_imgs = p_id;
  DELETE FROM sh_computing_ete_it.tbl_calc_floors_imgs_c WHERE id_calc = v_calc AND id = p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_calc_floors_markers_iu(id uuid, id_floor uuid, type integer,
    legend text, pos_x double precision, pos_y double precision, pos_z double precision,
    size_x double precision, size_y double precision,
    angle_x double precision, angle_y double precision, angle_z double precision)
RETURNS uuid
LANGUAGE sql AS $$
  INSERT INTO sh_computing_ete_it.tbl_calc_floors_markers_c AS t (id_calc, id, id_floor, type, legend,
      pos_x, pos_y, pos_z, size_x, size_y, angle_x, angle_y, angle_z)
  VALUES (sh_computing.fn_kv_field_write_calc(), id, id_floor, type, legend, pos_x, pos_y, pos_z,
          size_x, size_y, angle_x, angle_y, angle_z)
  ON CONFLICT (id_calc, id) DO UPDATE
  SET id_floor = excluded.id_floor, type = excluded.type, legend = excluded.legend,
      pos_x = excluded.pos_x, pos_y = excluded.pos_y, pos_z = excluded.pos_z,
      size_x = excluded.size_x, size_y = excluded.size_y,
      angle_x = excluded.angle_x, angle_y = excluded.angle_y, angle_z = excluded.angle_z
  RETURNING t.id;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_calc_floors_markers_d(p_id uuid) RETURNS void
LANGUAGE sql AS $$
  DELETE FROM sh_computing_ete_it.tbl_calc_floors_markers_c
  WHERE id_calc = sh_computing.fn_kv_field_write_calc() AND id = p_id;
$$;

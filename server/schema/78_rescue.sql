-- The rescue model of the individual-flow calculation (non-mobile people carried out by
-- staff): start plots, paths, the people of each plot and the computing server's result
-- per person. Rows belong to the calculation var.id_calc; a write goes through the file
-- entry's write check (sh_computing.fn_kv_field_write_calc), a read shows only
-- calculations the session's user may read. The client role gets the views and the
-- functions, never the tables (99_grants.sql).

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_kv_plot_salvations (
  ord bigserial,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  i_num integer,
  id_track_salvation uuid,
  dt_in double precision,
  dt_out double precision,
  id_layer uuid,
  floor_num integer,
  v1_x double precision, v1_y double precision, v1_z double precision,
  v2_x double precision, v2_y double precision, v2_z double precision,
  v3_x double precision, v3_y double precision, v3_z double precision,
  v4_x double precision, v4_y double precision, v4_z double precision,
  num text,
  PRIMARY KEY (id_calc, id)
);

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_kv_track_salvations (
  ord bigserial,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  i_num integer,
  l double precision,
  v double precision,
  v_c double precision,
  id_track_salvation_to uuid,
  id_layer uuid,
  track_type smallint,
  ledder_height double precision,
  v1_x double precision, v1_y double precision, v1_z double precision,
  v2_x double precision, v2_y double precision, v2_z double precision,
  num text,
  PRIMARY KEY (id_calc, id)
);

-- Non-mobile people and staff have the same row.
CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_kv_no_mobile_peoples (
  ord bigserial,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  name text,
  id_plot_salvations uuid,
  i_id integer,
  is_def_name boolean,
  PRIMARY KEY (id_calc, id)
);

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_kv_staffs (
  ord bigserial,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  name text,
  id_plot_salvations uuid,
  i_id integer,
  is_def_name boolean,
  PRIMARY KEY (id_calc, id)
);

-- The computing server's: when each person leaves (t) and the passing time (t_pr), in min.
CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_kv_sys_salvation_people_results (
  ord bigserial,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_people uuid,
  id_plot_salvations uuid,
  id_track_salvation uuid,
  t double precision,
  t_pr double precision
);
CREATE INDEX IF NOT EXISTS ix_salvation_people_results_calc
  ON sh_computing_ete_it.tbl_kv_sys_salvation_people_results (id_calc);

CREATE OR REPLACE VIEW sh_computing_ete_it.vw_kv_plot_salvations WITH (security_barrier) AS
  SELECT t.id, t.i_num, t.id_track_salvation, t.dt_in, t.dt_out, t.id_layer, t.floor_num,
         t.v1_x, t.v1_y, t.v1_z, t.v2_x, t.v2_y, t.v2_z, t.v3_x, t.v3_y, t.v3_z, t.v4_x, t.v4_y, t.v4_z, t.num
  FROM sh_computing_ete_it.tbl_kv_plot_salvations t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY t.ord;

CREATE OR REPLACE VIEW sh_computing_ete_it.vw_kv_track_salvations WITH (security_barrier) AS
  SELECT t.id, t.i_num, t.l, t.v, t.v_c, t.id_track_salvation_to, t.id_layer, t.track_type, t.ledder_height,
         t.v1_x, t.v1_y, t.v1_z, t.v2_x, t.v2_y, t.v2_z, t.num
  FROM sh_computing_ete_it.tbl_kv_track_salvations t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY t.ord;

CREATE OR REPLACE VIEW sh_computing_ete_it.vw_kv_no_mobile_peoples WITH (security_barrier) AS
  SELECT t.id, t.name, t.id_plot_salvations, t.i_id, t.is_def_name
  FROM sh_computing_ete_it.tbl_kv_no_mobile_peoples t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY t.ord;

CREATE OR REPLACE VIEW sh_computing_ete_it.vw_kv_staffs WITH (security_barrier) AS
  SELECT t.id, t.name, t.id_plot_salvations, t.i_id, t.is_def_name
  FROM sh_computing_ete_it.tbl_kv_staffs t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY t.ord;

CREATE OR REPLACE VIEW sh_computing_ete_it.vw_kv_sys_salvation_people_results WITH (security_barrier) AS
  SELECT t.id_people, t.id_plot_salvations, t.id_track_salvation, t.t, t.t_pr
  FROM sh_computing_ete_it.tbl_kv_sys_salvation_people_results t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY t.ord;

-- Insert or update by id. Integer parameters take the smallint a client may send too.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_plot_salvations_iu(id uuid, i_num integer,
    id_track_salvation uuid, dt_in double precision, dt_out double precision, id_layer uuid, floor_num integer,
    v1_x double precision, v1_y double precision, v1_z double precision,
    v2_x double precision, v2_y double precision, v2_z double precision,
    v3_x double precision, v3_y double precision, v3_z double precision,
    v4_x double precision, v4_y double precision, v4_z double precision, num text)
RETURNS uuid
LANGUAGE sql AS $$
  INSERT INTO sh_computing_ete_it.tbl_kv_plot_salvations AS t (id_calc, id, i_num, id_track_salvation, dt_in,
      dt_out, id_layer, floor_num, v1_x, v1_y, v1_z, v2_x, v2_y, v2_z, v3_x, v3_y, v3_z, v4_x, v4_y, v4_z, num)
  VALUES (sh_computing.fn_kv_field_write_calc(), id, i_num, id_track_salvation, dt_in, dt_out, id_layer,
          floor_num, v1_x, v1_y, v1_z, v2_x, v2_y, v2_z, v3_x, v3_y, v3_z, v4_x, v4_y, v4_z, num)
  ON CONFLICT (id_calc, id) DO UPDATE
  SET i_num = excluded.i_num, id_track_salvation = excluded.id_track_salvation, dt_in = excluded.dt_in,
      dt_out = excluded.dt_out, id_layer = excluded.id_layer, floor_num = excluded.floor_num,
      v1_x = excluded.v1_x, v1_y = excluded.v1_y, v1_z = excluded.v1_z,
      v2_x = excluded.v2_x, v2_y = excluded.v2_y, v2_z = excluded.v2_z,
      v3_x = excluded.v3_x, v3_y = excluded.v3_y, v3_z = excluded.v3_z,
      v4_x = excluded.v4_x, v4_y = excluded.v4_y, v4_z = excluded.v4_z, num = excluded.num
  RETURNING t.id;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_track_salvations_iu(id uuid, i_num integer,
    l double precision, v double precision, v_c double precision, id_track_salvation_to uuid, id_layer uuid,
    track_type integer, ledder_height double precision,
    v1_x double precision, v1_y double precision, v1_z double precision,
    v2_x double precision, v2_y double precision, v2_z double precision, num text)
RETURNS uuid
LANGUAGE sql AS $$
  INSERT INTO sh_computing_ete_it.tbl_kv_track_salvations AS t (id_calc, id, i_num, l, v, v_c,
      id_track_salvation_to, id_layer, track_type, ledder_height, v1_x, v1_y, v1_z, v2_x, v2_y, v2_z, num)
  VALUES (sh_computing.fn_kv_field_write_calc(), id, i_num, l, v, v_c, id_track_salvation_to, id_layer,
          track_type, ledder_height, v1_x, v1_y, v1_z, v2_x, v2_y, v2_z, num)
  ON CONFLICT (id_calc, id) DO UPDATE
  SET i_num = excluded.i_num, l = excluded.l, v = excluded.v, v_c = excluded.v_c,
      id_track_salvation_to = excluded.id_track_salvation_to, id_layer = excluded.id_layer,
      track_type = excluded.track_type, ledder_height = excluded.ledder_height,
      v1_x = excluded.v1_x, v1_y = excluded.v1_y, v1_z = excluded.v1_z,
      v2_x = excluded.v2_x, v2_y = excluded.v2_y, v2_z = excluded.v2_z, num = excluded.num
  RETURNING t.id;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_no_mobile_peoples_iu(id uuid, name text,
    id_plot_salvations uuid, i_id integer, is_def_name boolean)
RETURNS uuid
LANGUAGE sql AS $$
  INSERT INTO sh_computing_ete_it.tbl_kv_no_mobile_peoples AS t (id_calc, id, name, id_plot_salvations, i_id,
      is_def_name)
  VALUES (sh_computing.fn_kv_field_write_calc(), id, name, id_plot_salvations, i_id, is_def_name)
  ON CONFLICT (id_calc, id) DO UPDATE
  SET name = excluded.name, id_plot_salvations = excluded.id_plot_salvations, i_id = excluded.i_id,
      is_def_name = excluded.is_def_name
  RETURNING t.id;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_staffs_iu(id uuid, name text,
    id_plot_salvations uuid, i_id integer, is_def_name boolean)
RETURNS uuid
LANGUAGE sql AS $$
  INSERT INTO sh_computing_ete_it.tbl_kv_staffs AS t (id_calc, id, name, id_plot_salvations, i_id, is_def_name)
  VALUES (sh_computing.fn_kv_field_write_calc(), id, name, id_plot_salvations, i_id, is_def_name)
  ON CONFLICT (id_calc, id) DO UPDATE
  SET name = excluded.name, id_plot_salvations = excluded.id_plot_salvations, i_id = excluded.i_id,
      is_def_name = excluded.is_def_name
  RETURNING t.id;
$$;

-- The individual-flow save sends this first: the rescue rows are written whole after it,
-- so items deleted in the program stay deleted. The results go too (they belong to the
-- model that was computed). Needs the right to write the calculation.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_calc_before_iu(p_id uuid) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
BEGIN
  v_file := sh_computing.fn_kv_calc_check_write(
      sh_computing.fn_kv_text_to_uuid(current_setting('var.oper_id_user', true)),
      nullif(btrim(coalesce(current_setting('var.oper_ip', true), '')), '')::inet, p_id);
  IF v_file.id IS NULL THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', coalesce(p_id::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  DELETE FROM sh_computing_ete_it.tbl_kv_plot_salvations WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_kv_track_salvations WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_kv_no_mobile_peoples WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_kv_staffs WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_kv_sys_salvation_people_results WHERE id_calc = p_id;
  RETURN p_id;
END;
$$;

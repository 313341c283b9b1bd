-- The field-model result video's tables (sh_computing_field): the video grid's cells, the
-- cell states by second, the value ranges of the seven hazards and the burning cells.
--
-- The stand-in's rules:
--   * the rows live in private tables (suffix _s); the client role reads the ranges and the
--     fire cells through views of the Parts' names that show only calculations the session
--     may read, and the cells and states through two functions that answer likewise (no rows);
--   * fn_stub_fill_video, called when the stand-in computation finishes, fills a small grid
--     with a hot zone spreading from one cell, 16 ranges per hazard and burning floor cells,
--     then sets the video stage 8 and the video stamp; the packed videos of earlier ones go
--     with the ids they were made under;
--   * the web application packs a video only under an id that fn_kv_video_file_i made for a
--     user who may read the calculation: a random id of 244 bits, never the calculation's id,
--     since the download's address carries no credentials.

-- The ids the web application packs a calculation's video under (as "<id>.zip" in
-- sh_web.tbl_temp_files); made one per download, kept a day.
CREATE TABLE IF NOT EXISTS sh_web.tbl_video_files (
  id text PRIMARY KEY CHECK (id ~ '^[0-9a-f]{64}$'),
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  made timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX IF NOT EXISTS ix_video_files_calc ON sh_web.tbl_video_files (id_calc);

CREATE TABLE IF NOT EXISTS sh_computing_field.tbl_sys_video_cells_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_video integer NOT NULL,
  x double precision NOT NULL,
  y double precision NOT NULL,
  z double precision NOT NULL,
  PRIMARY KEY (id_calc, id_video)
);

-- Plain integers without checks: the client checks the indexes and components itself.
CREATE TABLE IF NOT EXISTS sh_computing_field.tbl_sys_video_cells_data_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  fire_time_second integer NOT NULL,
  id_video_cell integer NOT NULL,
  id_range_temperature integer NOT NULL DEFAULT 0,
  id_range_o2 integer NOT NULL DEFAULT 0,
  id_range_co2 integer NOT NULL DEFAULT 0,
  id_range_co integer NOT NULL DEFAULT 0,
  id_range_hcl integer NOT NULL DEFAULT 0,
  id_range_dm integer NOT NULL DEFAULT 0,
  id_range_v integer NOT NULL DEFAULT 0,
  u integer NOT NULL DEFAULT 0,
  v integer NOT NULL DEFAULT 0,
  w integer NOT NULL DEFAULT 0,
  PRIMARY KEY (id_calc, fire_time_second, id_video_cell)
);

CREATE TABLE IF NOT EXISTS sh_computing_field.tbl_sys_video_cells_data_fire_s (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_video_cell integer NOT NULL,
  fire_time_second integer NOT NULL,
  area double precision,
  ax double precision,
  ay double precision,
  sx double precision,
  sy double precision,
  nu double precision,
  l double precision
);
CREATE INDEX IF NOT EXISTS ix_tbl_sys_video_cells_data_fire_s
  ON sh_computing_field.tbl_sys_video_cells_data_fire_s (id_calc, id_video_cell, fire_time_second);

CREATE OR REPLACE VIEW sh_computing_field.tbl_sys_video_cells_data_fire WITH (security_barrier) AS
  SELECT f.id_calc, f.id_video_cell, f.fire_time_second, f.area, f.ax, f.ay, f.sx, f.sy, f.nu, f.l
  FROM sh_computing_field.tbl_sys_video_cells_data_fire_s f
  WHERE sh_computing.fn_kv_files_can_read(f.id_calc);

DO $do$
DECLARE
  h text;
BEGIN
  FOREACH h IN ARRAY ARRAY['temperature', 'o2', 'co2', 'co', 'hcl', 'dm', 'v'] LOOP
    EXECUTE format($f$
      CREATE TABLE IF NOT EXISTS sh_computing_field.%1$I (
        id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
        id_range integer NOT NULL,
        begin_range double precision,
        end_range double precision,
        PRIMARY KEY (id_calc, id_range)
      );
      CREATE OR REPLACE VIEW sh_computing_field.%2$I WITH (security_barrier) AS
        SELECT r.id_calc, r.id_range, r.begin_range, r.end_range
        FROM sh_computing_field.%1$I r
        WHERE sh_computing.fn_kv_files_can_read(r.id_calc);
    $f$, 'tbl_sys_ranges_' || h || '_s', 'tbl_sys_ranges_' || h);
  END LOOP;
END;
$do$;

-- The video grid's cells in id order.
CREATE OR REPLACE FUNCTION sh_computing_field.fn_kv_sys_video_cells_s(id_calc uuid)
RETURNS TABLE (id_video integer, x double precision, y double precision, z double precision)
LANGUAGE sql STABLE AS $$
  SELECT c.id_video, c.x, c.y, c.z
  FROM sh_computing_field.tbl_sys_video_cells_s c
  WHERE c.id_calc = fn_kv_sys_video_cells_s.id_calc
    AND sh_computing.fn_kv_files_can_read(fn_kv_sys_video_cells_s.id_calc)
  ORDER BY c.id_video;
$$;

-- The cell states of the seconds time_min .. time_max (both included).
CREATE OR REPLACE FUNCTION sh_computing_field.fn_kv_sys_video_cells_data_ranges_s(id_calc uuid, time_min integer,
                                                                                  time_max integer)
RETURNS TABLE (fire_time_second integer, id_video_cell integer, id_range_temperature integer, id_range_o2 integer,
               id_range_co2 integer, id_range_co integer, id_range_hcl integer, id_range_dm integer,
               id_range_v integer, u integer, v integer, w integer)
LANGUAGE sql STABLE AS $$
  SELECT d.fire_time_second, d.id_video_cell, d.id_range_temperature, d.id_range_o2, d.id_range_co2, d.id_range_co,
         d.id_range_hcl, d.id_range_dm, d.id_range_v, d.u, d.v, d.w
  FROM sh_computing_field.tbl_sys_video_cells_data_s d
  WHERE d.id_calc = fn_kv_sys_video_cells_data_ranges_s.id_calc
    AND d.fire_time_second BETWEEN fn_kv_sys_video_cells_data_ranges_s.time_min
                               AND fn_kv_sys_video_cells_data_ranges_s.time_max
    AND sh_computing.fn_kv_files_can_read(fn_kv_sys_video_cells_data_ranges_s.id_calc)
  ORDER BY d.fire_time_second, d.id_video_cell;
$$;

-- The stand-in computation's video: a grid of 8 x 6 x 3 cells of the calculation's steps
-- (1 m without a row), a hot zone growing from the floor cell (2, 2, 0) for 60 s, its
-- cells' ranges rising with their depth inside it and their velocity pointing away from
-- the fire; floor cells burn within a smaller growing circle. Every second has rows (the
-- fire's own cell is always inside the zone). Returns the number of state rows.
CREATE OR REPLACE FUNCTION sh_computing_field.fn_stub_fill_video(p_id uuid) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_dx double precision := 1;
  v_dy double precision := 1;
  v_dz double precision := 1;
  v_nx constant integer := 8;
  v_ny constant integer := 6;
  v_nz constant integer := 3;
  v_seconds constant integer := 60;
  v_xc double precision;
  v_yc double precision;
  v_zc double precision;
  v_rows integer;
  h text;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files f WHERE f.id = p_id) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', coalesce(p_id::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  SELECT coalesce(c.dx, 1), coalesce(c.dy, 1), coalesce(c.dz, 1) INTO v_dx, v_dy, v_dz
  FROM sh_computing_field.tbl_calcs_c c WHERE c.id = p_id;
  v_dx := coalesce(nullif(v_dx, 0), 1);
  v_dy := coalesce(nullif(v_dy, 0), 1);
  v_dz := coalesce(nullif(v_dz, 0), 1);
  v_xc := 2.5 * v_dx;
  v_yc := 2.5 * v_dy;
  v_zc := 0.5 * v_dz;

  DELETE FROM sh_computing_field.tbl_sys_video_cells_s WHERE id_calc = p_id;
  DELETE FROM sh_computing_field.tbl_sys_video_cells_data_s WHERE id_calc = p_id;
  DELETE FROM sh_computing_field.tbl_sys_video_cells_data_fire_s WHERE id_calc = p_id;
  FOREACH h IN ARRAY ARRAY['temperature', 'o2', 'co2', 'co', 'hcl', 'dm', 'v'] LOOP
    EXECUTE format('DELETE FROM sh_computing_field.%I WHERE id_calc = $1', 'tbl_sys_ranges_' || h || '_s') USING p_id;
  END LOOP;
  DELETE FROM sh_web.tbl_temp_files t USING sh_web.tbl_video_files v WHERE v.id_calc = p_id AND t.id = v.id || '.zip';
  DELETE FROM sh_web.tbl_video_files WHERE id_calc = p_id;

  INSERT INTO sh_computing_field.tbl_sys_video_cells_s (id_calc, id_video, x, y, z)
  SELECT p_id, i + v_nx * (j + v_ny * k), (i + 0.5) * v_dx, (j + 0.5) * v_dy, (k + 0.5) * v_dz
  FROM generate_series(0, v_nx - 1) i, generate_series(0, v_ny - 1) j, generate_series(0, v_nz - 1) k;

  -- range 0 is "no value"; the others split a span evenly (temperatures in K)
  INSERT INTO sh_computing_field.tbl_sys_ranges_temperature_s SELECT p_id, r, 273.15 + 20 + 40 * (r - 1), 273.15 + 20 + 40 * r FROM generate_series(0, 15) r;
  INSERT INTO sh_computing_field.tbl_sys_ranges_o2_s SELECT p_id, r, 0.231 - 0.01 * r, 0.231 - 0.01 * (r - 1) FROM generate_series(0, 15) r;
  INSERT INTO sh_computing_field.tbl_sys_ranges_co2_s SELECT p_id, r, 0.01 * (r - 1), 0.01 * r FROM generate_series(0, 15) r;
  INSERT INTO sh_computing_field.tbl_sys_ranges_co_s SELECT p_id, r, 0.0001 * (r - 1), 0.0001 * r FROM generate_series(0, 15) r;
  INSERT INTO sh_computing_field.tbl_sys_ranges_hcl_s SELECT p_id, r, 0.00001 * (r - 1), 0.00001 * r FROM generate_series(0, 15) r;
  INSERT INTO sh_computing_field.tbl_sys_ranges_dm_s SELECT p_id, r, 0.1 * (r - 1), 0.1 * r FROM generate_series(0, 15) r;
  INSERT INTO sh_computing_field.tbl_sys_ranges_v_s SELECT p_id, r, 0.25 * (r - 1), 0.25 * r FROM generate_series(0, 15) r;

  INSERT INTO sh_computing_field.tbl_sys_video_cells_data_s (id_calc, fire_time_second, id_video_cell,
      id_range_temperature, id_range_o2, id_range_co2, id_range_co, id_range_hcl, id_range_dm, id_range_v, u, v, w)
  SELECT p_id, t, c.id_video,
         least(15, 1 + floor(q.heat * 3))::integer, least(15, 1 + floor(q.heat * 2))::integer,
         least(15, 1 + floor(q.heat * 2.5))::integer, least(15, 1 + floor(q.heat * 1.5))::integer,
         least(15, floor(q.heat))::integer, least(15, 1 + floor(q.heat * 4))::integer,
         least(15, 1 + floor(q.heat))::integer,
         CASE WHEN q.d = 0 THEN 0 ELSE round(100 * (c.x - v_xc) / q.d)::integer END,
         CASE WHEN q.d = 0 THEN 0 ELSE round(100 * (c.y - v_yc) / q.d)::integer END,
         CASE WHEN q.d = 0 THEN 100 ELSE round(100 * (c.z - v_zc) / q.d)::integer END
  FROM generate_series(0, v_seconds - 1) t
  CROSS JOIN sh_computing_field.tbl_sys_video_cells_s c
  CROSS JOIN LATERAL (SELECT sqrt((c.x - v_xc) ^ 2 + (c.y - v_yc) ^ 2 + (c.z - v_zc) ^ 2) AS d) g
  CROSS JOIN LATERAL (SELECT g.d, (0.5 + 0.15 * t) * v_dx - g.d AS heat) q
  WHERE c.id_calc = p_id AND q.heat >= 0;
  GET DIAGNOSTICS v_rows = ROW_COUNT;

  -- burning floor cells every 5 s; a cell just reached has a share that rounds below 1/255
  INSERT INTO sh_computing_field.tbl_sys_video_cells_data_fire_s (id_calc, id_video_cell, fire_time_second, area,
      ax, ay, sx, sy, nu, l)
  SELECT p_id, c.id_video, t,
         CASE WHEN q.r - q.d < 0.2 * v_dx THEN 0.002 ELSE least(1.0, (q.r - q.d) / v_dx) END, CASE WHEN c.x = v_xc THEN NULL ELSE c.x - v_xc END,
         CASE WHEN c.y = v_yc THEN NULL ELSE c.y - v_yc END, CASE WHEN c.x < v_xc THEN -1 ELSE 1 END,
         CASE WHEN c.y < v_yc THEN -1 ELSE 1 END, least(1.0, 0.3 + 0.01 * t), 0.2 + 0.02 * t
  FROM generate_series(0, v_seconds - 1, 5) t
  CROSS JOIN sh_computing_field.tbl_sys_video_cells_s c
  CROSS JOIN LATERAL (SELECT sqrt((c.x - v_xc) ^ 2 + (c.y - v_yc) ^ 2) AS d, (0.3 + 0.05 * t) * v_dx AS r) q
  WHERE c.id_calc = p_id AND c.z = v_zc AND q.d <= q.r;

  UPDATE sh_computing_field.tbl_calcs_c SET id_stage_video = 8 WHERE id = p_id;
  UPDATE sh_computing.tbl_kv_files SET time_change_video_res = clock_timestamp()::timestamp WHERE id = p_id;
  RETURN v_rows;
END;
$$;

-- The user's request to build the calculation's video again: stage 1 (queued) and one more
-- restart counted (none so far counts 0). Only a user who may change the calculation asks.
-- The stand-in leaves the video queued; a test finishes it with fn_stub_fill_video.
CREATE OR REPLACE FUNCTION sh_computing_field.fn_kv_restart_video(id_calc uuid, oper_id_user uuid) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_calc constant uuid := fn_kv_restart_video.id_calc;
  v_user constant uuid := fn_kv_restart_video.oper_id_user;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(v_user);
  PERFORM 1 FROM sh_computing_field.tbl_calcs_c c JOIN sh_computing.tbl_kv_files f ON f.id = c.id
  WHERE c.id = v_calc AND f.i_id_file_type = 3 FOR UPDATE OF c;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: расчёт % не найден', coalesce(v_calc::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  IF NOT sh_computing.fn_kv_files_can_write(v_user, v_calc) THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: нет права пересоздать видео расчёта %', v_calc USING ERRCODE = 'P0001';
  END IF;
  UPDATE sh_computing_field.tbl_calcs_c c
  SET id_stage_video = 1, count_restart_video = coalesce(c.count_restart_video, 0) + 1
  WHERE c.id = v_calc;
  RETURN v_calc;
END;
$$;

-- A fresh id to download the calculation's video under, for the session's bound user when
-- he may read the calculation and its video is ready (stage 8); null otherwise, alike for
-- a calculation that is not there and one of somebody else.
CREATE OR REPLACE FUNCTION sh_computing_field.fn_kv_video_file_i(id_calc uuid) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE
  v_calc constant uuid := fn_kv_video_file_i.id_calc;
  v_id text;
BEGIN
  IF v_calc IS NULL OR NOT sh_computing.fn_kv_files_can_read(v_calc)
     OR NOT EXISTS (SELECT 1 FROM sh_computing_field.tbl_calcs_c c WHERE c.id = v_calc AND c.id_stage_video = 8) THEN
    RETURN NULL;
  END IF;
  DELETE FROM sh_web.tbl_temp_files t USING sh_web.tbl_video_files v
  WHERE v.made < clock_timestamp() - interval '1 day' AND t.id = v.id || '.zip';
  DELETE FROM sh_web.tbl_video_files v WHERE v.made < clock_timestamp() - interval '1 day';
  v_id := replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '');
  INSERT INTO sh_web.tbl_video_files (id, id_calc) VALUES (v_id, v_calc);
  RETURN v_id;
END;
$$;

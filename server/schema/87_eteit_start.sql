-- Starting the individual-flow model (file type 8), copying a calculation's inputs, and
-- the exports between it and the network evacuation models. A start queues the
-- calculation and, unless sh_computing.tbl_stub_calc_hold names it, computes it at once
-- with the stand-in below and moves it through status 7 to 3 (5 when someone is still on
-- the way at the calculation's max_calc_time).
--
-- The stand-in computation is plainly NOT the real individual-flow method; it only gives
-- results of the right shape that react to the inputs:
--   * persons: the person rows of a plot that has them, else people_count persons spread
--     evenly along it (at 4 decimals, as the export places them); numbered from 0 by plot
--     number, then position;
--   * every person walks from his plot along each plot's first outgoing link (the first
--     written) until a plot without one (his exit plot) or one he already passed;
--   * fixed speed 60 m/min; transit time: the rest of the start plot (length − x), then
--     each plot's length, over the speed; start at the person's t0, else the plot's, else
--     the calculation's (minutes);
--   * a plot lets through 100 persons per minute and metre of width: the k-th person to
--     reach it (by the time he would reach it walking freely) is held up
--     lag = max(k / (100 · width) − length / 60, 0) on it;
--   * exit time on a plot: start + transit and lag of his plots up to this one;
--   * a plot's t_z is its longest hold-up; a person held up 6 minutes or more on a plot is
--     caught in a crowd there (the first such plot), t_died = his arrival there + 6;
--   * rescue of persons of limited mobility: in their number order, each takes
--     dt_in + track length / carrying speed (v_c, else v, else 30 m/min) + dt_out of his
--     rescue plot and track, one after another.
-- Times are rounded to 4 decimals; evac_time_second is the latest exit, in whole seconds.

------------------------------------------------------------------------------------------
-- The stand-in computation of one calculation: replaces its results.

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_stub_run(p_id uuid) RETURNS double precision
LANGUAGE plpgsql AS $$
DECLARE
  v_started timestamptz := clock_timestamp();
  v_speed constant double precision := 60;
  v_pass constant double precision := 100;
  v_crowd constant double precision := 6;
  v_t0 double precision;
  v_last double precision;
BEGIN
  PERFORM sh_computing_ete_it.fn_kv_results_d(p_id);
  SELECT coalesce(t0, 0) INTO v_t0 FROM sh_computing_ete_it.tbl_calcs_c WHERE id = p_id;

  PERFORM sh_systems.fn_kv_temp_names_free('kv_stub_ete_plots', 'kv_stub_ete_persons', 'kv_stub_ete_steps');
  CREATE TEMPORARY TABLE IF NOT EXISTS kv_stub_ete_plots (
    id uuid PRIMARY KEY, i_id bigint, ord bigint, number text, w double precision, l double precision,
    t0 double precision, people_count integer, next uuid) ON COMMIT DROP;
  CREATE TEMPORARY TABLE IF NOT EXISTS kv_stub_ete_persons (
    n bigint, id uuid, own boolean, name text, x double precision, plot uuid, t_start double precision)
    ON COMMIT DROP;
  CREATE TEMPORARY TABLE IF NOT EXISTS kv_stub_ete_steps (
    n bigint, step integer, plot uuid, transit double precision, free_in double precision,
    lag double precision, t_exit double precision) ON COMMIT DROP;
  TRUNCATE pg_temp.kv_stub_ete_plots, pg_temp.kv_stub_ete_persons, pg_temp.kv_stub_ete_steps;

  INSERT INTO pg_temp.kv_stub_ete_plots
  SELECT p.id, p.i_id, p.ord, p.number, greatest(coalesce(p.width, 0), 0.1), greatest(coalesce(p.length, 0), 0),
         p.t0, greatest(coalesce(p.people_count, 0), 0),
         (SELECT k.id_plot_to FROM sh_computing_ete_it.tbl_plots_links_c k
          JOIN sh_computing_ete_it.tbl_plots_c q ON q.id_calc = p_id AND q.id = k.id_plot_to AND q.oper_type <> 3
          WHERE k.id_calc = p_id AND k.id_plot_from = p.id AND k.oper_type <> 3
          ORDER BY k.ord LIMIT 1)
  FROM sh_computing_ete_it.tbl_plots_c p
  WHERE p.id_calc = p_id AND p.oper_type <> 3;

  INSERT INTO pg_temp.kv_stub_ete_persons
  SELECT row_number() OVER (ORDER BY p.i_id NULLS LAST, p.ord, s.pos, s.k) - 1, s.id, s.own, s.name, s.x, p.id,
         coalesce(s.t0, p.t0, v_t0)
  FROM pg_temp.kv_stub_ete_plots p
  JOIN LATERAL (
    SELECT h.id, true AS own, h.name, h.x, h.t0, coalesce(h.x, 0) AS pos, h.ord AS k
    FROM sh_computing_ete_it.tbl_people_c h
    WHERE h.id_calc = p_id AND h.id_plot = p.id AND h.oper_type <> 3
    UNION ALL
    SELECT gen_random_uuid(), false, coalesce(p.number, '') || ' ' || (g + 1),
           round((p.l * (g + 0.5) / p.people_count)::numeric, 4), NULL,
           round((p.l * (g + 0.5) / p.people_count)::numeric, 4), g
    FROM generate_series(0, p.people_count - 1) g
    WHERE NOT EXISTS (SELECT 1 FROM sh_computing_ete_it.tbl_people_c h
                      WHERE h.id_calc = p_id AND h.id_plot = p.id AND h.oper_type <> 3)) s ON true;

  -- every plot a person starts on, with its way to the exit
  WITH RECURSIVE way (start, step, plot, path) AS (
    SELECT DISTINCT h.plot, 0, h.plot, ARRAY[h.plot] FROM pg_temp.kv_stub_ete_persons h
    UNION ALL
    SELECT w.start, w.step + 1, p.next, w.path || p.next
    FROM way w JOIN pg_temp.kv_stub_ete_plots p ON p.id = w.plot
    WHERE p.next IS NOT NULL AND NOT p.next = ANY (w.path)),
  walk AS (
    SELECT h.n, w.step, w.plot, h.t_start,
           CASE WHEN w.step = 0 THEN greatest(p.l - greatest(coalesce(h.x, 0), 0), 0) ELSE p.l END / v_speed AS transit
    FROM pg_temp.kv_stub_ete_persons h
    JOIN way w ON w.start = h.plot
    JOIN pg_temp.kv_stub_ete_plots p ON p.id = w.plot),
  free AS (
    SELECT k.*, k.t_start + sum(k.transit) OVER (PARTITION BY k.n ORDER BY k.step) - k.transit AS free_in
    FROM walk k),
  held AS (
    SELECT f.*, greatest(row_number() OVER (PARTITION BY f.plot ORDER BY f.free_in, f.n) / (v_pass * p.w)
                         - p.l / v_speed, 0) AS lag
    FROM free f JOIN pg_temp.kv_stub_ete_plots p ON p.id = f.plot)
  INSERT INTO pg_temp.kv_stub_ete_steps
  SELECT n, step, plot, round(transit::numeric, 4), free_in, round(lag::numeric, 4),
         round((t_start + sum(transit + lag) OVER (PARTITION BY n ORDER BY step))::numeric, 4)
  FROM held;

  INSERT INTO sh_computing_ete_it.tbl_sys_people
    (id_calc, id, i_id, name, x, id_plot_begin, id_plot_end, i_id_plot_begin, i_id_plot_end)
  SELECT p_id, h.id, h.n, h.name, h.x, h.plot, e.plot, b.i_id, pe.i_id
  FROM pg_temp.kv_stub_ete_persons h
  JOIN pg_temp.kv_stub_ete_plots b ON b.id = h.plot
  JOIN LATERAL (SELECT s.plot FROM pg_temp.kv_stub_ete_steps s WHERE s.n = h.n ORDER BY s.step DESC LIMIT 1) e
    ON true
  JOIN pg_temp.kv_stub_ete_plots pe ON pe.id = e.plot
  ORDER BY h.n;

  UPDATE sh_computing_ete_it.tbl_people_c t SET i_id_sys_people = h.n
  FROM pg_temp.kv_stub_ete_persons h WHERE h.own AND t.id_calc = p_id AND t.id = h.id;

  INSERT INTO sh_computing_ete_it.tbl_sys_people_results
    (id_calc, id_people, id_plots, i_id_people, i_id_plot, res_transit_time, res_lag_time, res_exit_time)
  SELECT p_id, h.id, s.plot, s.n, p.i_id, s.transit, s.lag, s.t_exit
  FROM pg_temp.kv_stub_ete_steps s
  JOIN pg_temp.kv_stub_ete_persons h ON h.n = s.n
  JOIN pg_temp.kv_stub_ete_plots p ON p.id = s.plot
  ORDER BY s.n, s.step;

  INSERT INTO sh_computing_ete_it.tbl_sys_died_crowd (id_calc, i_id_people, i_id_plot, t_died)
  SELECT p_id, c.n, c.i_id, c.t_died FROM (
    SELECT DISTINCT ON (s.n) s.n, p.i_id, round((s.t_exit - s.transit - s.lag + v_crowd)::numeric, 4) AS t_died
    FROM pg_temp.kv_stub_ete_steps s JOIN pg_temp.kv_stub_ete_plots p ON p.id = s.plot
    WHERE s.lag >= v_crowd
    ORDER BY s.n, s.step) c
  ORDER BY c.n;

  UPDATE sh_computing_ete_it.tbl_plots_c t SET t_z = x.t_z
  FROM (SELECT plot, max(lag) AS t_z FROM pg_temp.kv_stub_ete_steps GROUP BY plot) x
  WHERE t.id_calc = p_id AND t.id = x.plot;

  -- the rescue of persons of limited mobility, one after another
  INSERT INTO sh_computing_ete_it.tbl_kv_sys_salvation_people_results
    (id_calc, id_people, id_plot_salvations, id_track_salvation, t, t_pr)
  SELECT p_id, r.id, r.id_plot_salvations, r.id_track_salvation,
         round((sum(r.t_pr) OVER (ORDER BY r.i_id, r.ord))::numeric, 4), round(r.t_pr::numeric, 4)
  FROM (SELECT m.id, m.i_id, m.ord, m.id_plot_salvations, ps.id_track_salvation,
               coalesce(ps.dt_in, 0) + coalesce(tr.l, 0) / coalesce(nullif(tr.v_c, 0), nullif(tr.v, 0), 30)
               + coalesce(ps.dt_out, 0) AS t_pr
        FROM sh_computing_ete_it.tbl_kv_no_mobile_peoples m
        LEFT JOIN sh_computing_ete_it.tbl_kv_plot_salvations ps ON ps.id_calc = p_id AND ps.id = m.id_plot_salvations
        LEFT JOIN sh_computing_ete_it.tbl_kv_track_salvations tr
          ON tr.id_calc = p_id AND tr.id = ps.id_track_salvation
        WHERE m.id_calc = p_id) r
  ORDER BY r.i_id, r.ord;

  SELECT max(t_exit) INTO v_last FROM pg_temp.kv_stub_ete_steps;
  UPDATE sh_computing_ete_it.tbl_calcs_c SET
    evac_time_second = ceil(coalesce(v_last, 0) * 60),
    calc_time_second = greatest(1, ceil(extract(epoch FROM clock_timestamp() - v_started)))::integer
  WHERE id = p_id;
  TRUNCATE pg_temp.kv_stub_ete_plots, pg_temp.kv_stub_ete_persons, pg_temp.kv_stub_ete_steps;
  RETURN coalesce(v_last, 0);
END;
$$;

-- Queues the calculation and computes it at once; a held one keeps status 1 with its
-- results already stored, and the caller moves it on. Returns the status.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_calcs_start_u(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_last double precision;
  v_max double precision;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF NOT EXISTS (SELECT 1 FROM sh_computing_ete_it.tbl_calcs_c WHERE id = p_id AND oper_type <> 3) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  PERFORM sh_computing.fn_kv_calc_start(p_oper_id_user, p_oper_ip, p_id);
  v_last := sh_computing_ete_it.fn_stub_run(p_id);
  -- the status is part of the inputs this kind reads: a queued one shows even when held
  UPDATE sh_computing.tbl_kv_files SET time_change_calc = clock_timestamp()::timestamp WHERE id = p_id;
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_stub_calc_hold h WHERE h.id_calc = p_id) THEN
    RETURN 1;
  END IF;
  PERFORM sh_computing.fn_kv_calc_set_status(p_id, 7);
  SELECT coalesce(max_calc_time, 60) INTO v_max FROM sh_computing_ete_it.tbl_calcs_c WHERE id = p_id;
  RETURN sh_computing.fn_kv_calc_set_status(p_id, CASE WHEN v_last > v_max THEN 5 ELSE 3 END);
END;
$$;

------------------------------------------------------------------------------------------
-- A copy's inputs (fnw_files_copy): the calculation row, plots, links, people, floors,
-- pictures with their floor links, markers and the rescue model; no status, results or
-- report orders. Row ids stay: they are keys per calculation.

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_calc_copy_inputs(p_from uuid, p_to uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
  v_old text[];
  v_table text;
  v_cols text;
BEGIN
  SELECT * INTO v_file FROM sh_computing.tbl_kv_files WHERE id = p_to;
  IF NOT FOUND OR NOT EXISTS (SELECT 1 FROM sh_computing_ete_it.tbl_calcs_c WHERE id = p_from) THEN
    RETURN;
  END IF;
  v_old := sh_computing_ete_it.fn_kv_act_for(v_file.id_user, coalesce(v_file.oper_ip, '127.0.0.1'), p_to);
  INSERT INTO sh_computing_ete_it.tbl_calcs_c
  SELECT (jsonb_populate_record(NULL::sh_computing_ete_it.tbl_calcs_c,
            to_jsonb(src) || jsonb_build_object('id', p_to, 'id_last_status', NULL, 'evac_time_second', NULL,
                                              'calc_time_second', NULL, 'oper_type', 1,
                                              'oper_id_user', v_file.id_user,
                                              'plots_od', clock_timestamp()::timestamp,
                                              'links_od', clock_timestamp()::timestamp,
                                              'people_od', clock_timestamp()::timestamp))).*
  FROM sh_computing_ete_it.tbl_calcs_c src WHERE src.id = p_from;
  -- every stored column but the generated order, the computing server's and the calculation
  FOREACH v_table IN ARRAY ARRAY['tbl_plots_c', 'tbl_plots_links_c', 'tbl_people_c', 'tbl_kv_floors_c',
                                 'tbl_calc_floors_imgs_c', 'tbl_calc_imgs_floors_links_c',
                                 'tbl_calc_floors_markers_c', 'tbl_kv_plot_salvations', 'tbl_kv_track_salvations',
                                 'tbl_kv_no_mobile_peoples', 'tbl_kv_staffs'] LOOP
    SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) INTO v_cols
    FROM pg_attribute a
    WHERE a.attrelid = format('sh_computing_ete_it.%I', v_table)::regclass AND a.attnum > 0
      AND NOT a.attisdropped AND a.attgenerated = '' AND a.attidentity = ''
      AND a.attname NOT IN ('id_calc', 'ord', 't_z', 'i_id_sys_people');
    EXECUTE format('INSERT INTO sh_computing_ete_it.%1$I (id_calc, %2$s) SELECT $2, %2$s
                    FROM sh_computing_ete_it.%1$I WHERE id_calc = $1 ORDER BY ord', v_table, v_cols)
    USING p_from, p_to;
  END LOOP;
  PERFORM sh_computing_ete_it.fn_kv_act_end(v_old);
END;
$$;

------------------------------------------------------------------------------------------
-- Exports into the network models: one segment per plot, its parent the plot its first
-- outgoing link leads to (none: an exit); the people of a plot as its segment's count.
-- A plot whose persons differ in mobility group or projection area has no one segment
-- value: refused.

-- The person's group and projection fall back to the plot's, then the calculation's.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_people_mixed(p_id uuid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT EXISTS (
    SELECT 1
    FROM sh_computing_ete_it.tbl_people_c h
    JOIN sh_computing_ete_it.tbl_plots_c p ON p.id_calc = h.id_calc AND p.id = h.id_plot AND p.oper_type <> 3
    JOIN sh_computing_ete_it.tbl_calcs_c c ON c.id = h.id_calc
    WHERE h.id_calc = p_id AND h.oper_type <> 3
    GROUP BY h.id_plot
    HAVING count(DISTINCT coalesce(h.id_mobility_group, p.id_mobility_group, c.id_mobility_group, -1)) > 1
        OR count(DISTINCT coalesce(h.people_projection, p.people_projection, c.people_projection, -1)) > 1);
$$;

-- The segments of a calculation in the order of its plots' numbers.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_export_segments(p_id uuid)
RETURNS TABLE (id uuid, id_parent uuid, type_plot text, number text, people_count integer,
               people_projection double precision, width double precision, length double precision,
               t0 double precision)
LANGUAGE sql STABLE AS $$
  SELECT p.id,
         (SELECT k.id_plot_to FROM sh_computing_ete_it.tbl_plots_links_c k
          JOIN sh_computing_ete_it.tbl_plots_c q ON q.id_calc = p_id AND q.id = k.id_plot_to AND q.oper_type <> 3
          WHERE k.id_calc = p_id AND k.id_plot_from = p.id AND k.oper_type <> 3 ORDER BY k.ord LIMIT 1),
         p.type_plot, p.number,
         CASE WHEN h.n > 0 THEN h.n ELSE p.people_count END,
         coalesce(h.pp, p.people_projection, c.people_projection), p.width, p.length, coalesce(p.t0, c.t0)
  FROM sh_computing_ete_it.tbl_plots_c p
  JOIN sh_computing_ete_it.tbl_calcs_c c ON c.id = p.id_calc
  LEFT JOIN LATERAL (SELECT count(*)::integer AS n, min(x.people_projection) AS pp
                     FROM sh_computing_ete_it.tbl_people_c x
                     WHERE x.id_calc = p_id AND x.id_plot = p.id AND x.oper_type <> 3) h ON true
  WHERE p.id_calc = p_id AND p.oper_type <> 3
  ORDER BY p.i_id NULLS LAST, p.ord;
$$;

-- A new calculation of a network model (p_schema, file type p_type) from an individual-flow one.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_export_network(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent text, p_new_name text, p_schema text, p_type integer)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
  v_multi constant boolean := p_schema = 'sh_computing_evac_time_multistream';
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF sh_computing_ete_it.fn_kv_people_mixed(p_id) THEN
    RAISE EXCEPTION 'INCORRECT_PEOPLE_PARAM: люди одного участка различаются группой мобильности или площадью проекции'
      USING ERRCODE = 'P0001';
  END IF;
  v_id := sh_computing_evac_time.fn_export_file(p_oper_id_user, p_oper_ip, p_id, p_id_parent, p_new_name, 8, p_type);
  EXECUTE format($q$
    INSERT INTO %1$I.tbl_calcs_s (id, description, after_calc_mode, id_mobility_group, people_projection, oper_type)
    SELECT $2, description, after_calc_mode, id_mobility_group, people_projection, 1
    FROM sh_computing_ete_it.tbl_calcs_c WHERE id = $1;
    $q$, p_schema) USING p_id, v_id;
  -- everyone leaves at once in the multi-stream model
  EXECUTE format($q$
    INSERT INTO %1$I.tbl_plots_s
      (id_calc, id, id_parent, type_plot, number, people_count, people_projection, width, length%2$s)
    SELECT $2, s.id, s.id_parent, s.type_plot, s.number, s.people_count, s.people_projection, s.width, s.length%3$s
    FROM sh_computing_ete_it.fn_kv_export_segments($1) s
    $q$, p_schema, CASE WHEN v_multi THEN ', time_start' ELSE '' END, CASE WHEN v_multi THEN ', 0' ELSE '' END)
  USING p_id, v_id;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_evac_time.fn_calc_export_from_ete_it(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent text, p_new_name text) RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_ete_it.fn_kv_export_network(p_oper_id_user, p_oper_ip, p_id, p_id_parent, p_new_name,
                                                  'sh_computing_evac_time', 5);
$$;

CREATE OR REPLACE FUNCTION sh_computing_evac_time_multistream.fn_calc_export_from_ete_it(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent text, p_new_name text) RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_ete_it.fn_kv_export_network(p_oper_id_user, p_oper_ip, p_id, p_id_parent, p_new_name,
                                                  'sh_computing_evac_time_multistream', 6);
$$;

------------------------------------------------------------------------------------------
-- Exports from the network models (66_network_start.sql made the file entry only): the
-- segments become plots of one floor "Этаж 1", laid in a row along x in segment order
-- (length × width, 1 m apart), a link from each segment to its parent, and each segment's
-- people as persons spread along its plot. Defaults as a new calculation of the program.

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_import_network(
  p_oper_id_user uuid, p_oper_ip inet, p_from uuid, p_id_parent text, p_name text, p_schema text, p_type integer)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_old text[];
  v_floor uuid := gen_random_uuid();
  v_id uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  v_id := sh_computing_evac_time.fn_export_file(p_oper_id_user, p_oper_ip, p_from, p_id_parent, p_name, p_type, 8);
  v_old := sh_computing_ete_it.fn_kv_act_for(p_oper_id_user, p_oper_ip, v_id);
  EXECUTE format($q$
    INSERT INTO sh_computing_ete_it.tbl_calcs_c (id, oper_id_user, oper_ip, description, after_calc_mode,
        id_mobility_group, people_projection, count_step, max_calc_time, a, c, t0, model_version_data,
        plots_od, links_od, people_od)
    SELECT $2, $3, $4, description, after_calc_mode, coalesce(id_mobility_group, 1),
           coalesce(people_projection, 0.125), 0.0001, 60, 0.5, 0.32, 0, 1, clock_timestamp()::timestamp,
           clock_timestamp()::timestamp, clock_timestamp()::timestamp
    FROM %1$I.tbl_calcs_s WHERE id = $1$q$, p_schema)
  USING p_from, v_id, p_oper_id_user, p_oper_ip;
  INSERT INTO sh_computing_ete_it.tbl_kv_floors_c (id_calc, id, name, z_floor, i_id)
  VALUES (v_id, v_floor, 'Этаж 1', 0, 1);

  PERFORM sh_systems.fn_kv_temp_names_free('kv_stub_ete_segments');
  CREATE TEMPORARY TABLE IF NOT EXISTS kv_stub_ete_segments (
    id uuid, id_parent uuid, i_id bigint, type_plot text, number text, people_count integer,
    people_projection double precision, width double precision, length double precision, x0 double precision)
    ON COMMIT DROP;
  TRUNCATE pg_temp.kv_stub_ete_segments;
  EXECUTE format($q$
    INSERT INTO pg_temp.kv_stub_ete_segments
    SELECT s.id, s.id_parent, s.i_id, s.type_plot, s.number, s.people_count, s.people_projection, s.width, s.length,
           coalesce(sum(greatest(coalesce(s.length, 0), 0.1) + 1)
                      OVER (ORDER BY s.i_id ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0)
    FROM (SELECT p.*, row_number() OVER (ORDER BY p.ord) - 1 AS i_id FROM %1$I.tbl_plots_s p
          WHERE p.id_calc = $1 AND p.oper_type <> 3) s$q$, p_schema)
  USING p_from;

  INSERT INTO sh_computing_ete_it.tbl_plots_c (id_calc, oper_id_user, oper_ip, id, type_plot, number,
      people_count, width, length, people_projection, i_id, v1_x, v1_y, v1_z, v2_x, v2_y, v2_z, v3_x, v3_y, v3_z,
      v4_x, v4_y, v4_z, facet, is_facet_blocked, id_floor, i_id_floor, set_peoples_manually)
  SELECT v_id, p_oper_id_user, p_oper_ip, s.id, coalesce(s.type_plot, 'PTP_HORIZONTAL'), s.number,
         greatest(coalesce(s.people_count, 0), 0), s.width, s.length, s.people_projection, s.i_id,
         s.x0, 0, 0, s.x0 + greatest(coalesce(s.length, 0), 0.1), 0, 0,
         s.x0 + greatest(coalesce(s.length, 0), 0.1), greatest(coalesce(s.width, 0), 0.1), 0,
         s.x0, greatest(coalesce(s.width, 0), 0.1), 0, 0, false, v_floor, 1, coalesce(s.people_count, 0) > 0
  FROM pg_temp.kv_stub_ete_segments s ORDER BY s.i_id;

  INSERT INTO sh_computing_ete_it.tbl_plots_links_c (id_calc, oper_id_user, oper_ip, id, id_plot_from, id_plot_to,
      m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, i_id_plot_from, i_id_plot_to)
  SELECT v_id, p_oper_id_user, p_oper_ip, gen_random_uuid(), s.id, t.id, true, true, true, true, true, true,
         true, true, true, true, s.i_id, t.i_id
  FROM pg_temp.kv_stub_ete_segments s JOIN pg_temp.kv_stub_ete_segments t ON t.id = s.id_parent
  ORDER BY s.i_id;

  INSERT INTO sh_computing_ete_it.tbl_people_c (id_calc, oper_id_user, oper_ip, id, id_plot, x, name, i_id,
      i_id_plot, x_auto_calc)
  SELECT v_id, p_oper_id_user, p_oper_ip, gen_random_uuid(), s.id,
         round((greatest(coalesce(s.length, 0), 0) * (g + 0.5) / s.people_count)::numeric, 4),
         coalesce(s.number, '') || ' ' || (g + 1), g, s.i_id, true
  FROM pg_temp.kv_stub_ete_segments s, generate_series(0, greatest(coalesce(s.people_count, 0), 0) - 1) g
  ORDER BY s.i_id, g;
  TRUNCATE pg_temp.kv_stub_ete_segments;
  PERFORM sh_computing_ete_it.fn_kv_act_end(v_old);
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_calc_export_from_et(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent text, p_name text) RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_ete_it.fn_kv_import_network(p_oper_id_user, p_oper_ip, p_id, p_id_parent, p_name,
                                                  'sh_computing_evac_time', 5);
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_calc_export_from_etms(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent text, p_name text) RETURNS uuid
LANGUAGE sql AS $$
  SELECT sh_computing_ete_it.fn_kv_import_network(p_oper_id_user, p_oper_ip, p_id, p_id_parent, p_name,
                                                  'sh_computing_evac_time_multistream', 6);
$$;

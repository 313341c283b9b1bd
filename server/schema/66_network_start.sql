-- Starting the network evacuation models (file types 5 and 6) and copying a calculation
-- into another evacuation model. A start queues the calculation and, unless
-- sh_computing.tbl_stub_calc_hold names it, computes it at once with the stand-in below
-- and moves it through status 7 to 3.
--
-- The stand-in computation is plainly NOT the real evacuation method; it only gives
-- results of the right shape that react to the inputs:
--   * people flow from the start segments toward the roots; a segment passes its own
--     people and everyone from the segments below it (N);
--   * f = the segment's projection of a person (else the calculation's, else 0.1 m²);
--     density D = min(N·f / (width · max(length, 1)), 0.92);
--     speed v = max(100·(1 − D), 15) · k, m/min, k by type: horizontal and opening 1,
--     ladder down 0.8, ladder up 0.6, ramp up 0.8, ramp down 0.9;
--     intensity q = D·v; transit time = length / v, minutes;
--   * lag: a segment lets through at most 100 people per minute and metre of width; where
--     N·v / (width · max(length, 1)) exceeds it, lag = N / (100·width) − max(length, 1) / v;
--   * exit time of a segment: the latest start segment below it, summing transit + lag
--     along the way; res_id_plot_start is that start segment;
--   * one route per start segment up to its root: full time = sum of transit + lag, lag
--     time = sum of lags; has_crowd when some segment's transit + lag ≥ 6 minutes;
--   * multi-stream: each segment with people sends a stream of its own (starting at its
--     time_start, minutes); where two or more streams meet in a segment they leave it as
--     one merged stream, whose composition pairs name the streams it is made of. A stream
--     row per segment and entering stream: arrival, transit, lag, exit = arrival + transit
--     + lag.
-- Walks go down from the roots with the path so far, so a ring (which no root reaches)
-- is never entered and gets no results; the start refuses such a tree anyway
-- (fn_find_error).

------------------------------------------------------------------------------------------
-- The per-segment figures both models share: one row per segment reachable from a root.

CREATE OR REPLACE FUNCTION sh_computing_evac_time.fn_stub_segments(p_schema text, p_id uuid)
RETURNS TABLE (id uuid, ord integer, number text, depth integer, path uuid[], own integer, n double precision,
               f double precision, density double precision, speed double precision,
               intensity double precision, transit double precision, lag double precision,
               cum double precision, cum_lag double precision)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN QUERY EXECUTE format($q$
    WITH RECURSIVE walk (id, depth, path) AS (
      SELECT p.id, 0, ARRAY[p.id] FROM %1$I.tbl_plots_s p
      WHERE p.id_calc = $1 AND p.oper_type <> 3 AND p.id_parent IS NULL
      UNION ALL
      SELECT p.id, w.depth + 1, w.path || p.id
      FROM %1$I.tbl_plots_s p JOIN walk w ON p.id_parent = w.id
      WHERE p.id_calc = $1 AND p.oper_type <> 3 AND NOT p.id = ANY (w.path)),
    calc AS (SELECT c.people_projection AS pp FROM %1$I.tbl_calcs_s c WHERE c.id = $1),
    seg AS (
      SELECT w.id, p.ord, p.number, w.depth, w.path, greatest(coalesce(p.people_count, 0), 0) AS own,
             coalesce(nullif(greatest(p.people_projection, 0), 0), nullif(greatest((SELECT pp FROM calc), 0), 0),
                      0.1) AS f,
             greatest(coalesce(p.width, 0), 0.1) AS w, greatest(coalesce(p.length, 0), 0) AS l,
             CASE p.type_plot WHEN 'PTP_LADDER_DOWN' THEN 0.8 WHEN 'PTP_LADDER_UP' THEN 0.6
                              WHEN 'PTP_RAMP_UP' THEN 0.8 WHEN 'PTP_RAMP_DOWN' THEN 0.9 ELSE 1.0 END AS k
      FROM walk w JOIN %1$I.tbl_plots_s p ON p.id_calc = $1 AND p.id = w.id),
    flow AS (
      SELECT u.id, sum(s.own)::double precision AS n
      FROM seg s CROSS JOIN LATERAL unnest(s.path) AS u (id) GROUP BY u.id),
    dens AS (
      SELECT s.*, fl.n, least(fl.n * s.f / (s.w * greatest(s.l, 1)), 0.92) AS d
      FROM seg s JOIN flow fl ON fl.id = s.id),
    move AS (
      SELECT d.*, greatest(100 * (1 - d.d), 15) * d.k AS v FROM dens d),
    res AS (
      SELECT m.id, m.ord, m.number, m.depth, m.path, m.own, m.n, m.f, m.d, m.v, m.d * m.v AS q, m.l / m.v AS tr,
             CASE WHEN m.n > 0 AND m.n * m.v / (m.w * greatest(m.l, 1)) > 100
                  THEN m.n / (100 * m.w) - greatest(m.l, 1) / m.v ELSE 0 END AS lg
      FROM move m),
    -- sums from the root down to each segment, inclusive
    acc AS (
      SELECT r.id, sum(a.tr + a.lg) AS cum, sum(a.lg) AS cum_lag
      FROM res r CROSS JOIN LATERAL unnest(r.path) AS u (id) JOIN res a ON a.id = u.id GROUP BY r.id)
    SELECT r.id, r.ord, r.number, r.depth, r.path, r.own::integer, r.n, r.f, r.d, r.v, r.q, r.tr, r.lg,
           a.cum, a.cum_lag
    FROM res r JOIN acc a ON a.id = r.id$q$, p_schema)
  USING p_id;
END;
$$;

------------------------------------------------------------------------------------------
-- The network model: segment results, routes, the crowd flag.

CREATE OR REPLACE FUNCTION sh_computing_evac_time.fn_stub_run(p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_started timestamptz := clock_timestamp();
BEGIN
  UPDATE sh_computing_evac_time.tbl_plots_s SET
    res_transit_time = NULL, res_lag_time = NULL, res_intensity = NULL, res_speed = NULL,
    res_flux_density = NULL, res_people_count = NULL, res_people_projection = NULL, res_exit_time = NULL,
    res_id_plot_start = NULL
  WHERE id_calc = p_id;
  DELETE FROM sh_computing_evac_time.tbl_sys_result_s WHERE id_calc = p_id;

  PERFORM sh_systems.fn_kv_temp_names_free('kv_stub_net_segments');
  CREATE TEMPORARY TABLE IF NOT EXISTS kv_stub_net_segments (
    id uuid, ord integer, number text, depth integer, path uuid[], own integer, n double precision,
    f double precision, density double precision, speed double precision, intensity double precision,
    transit double precision, lag double precision, cum double precision, cum_lag double precision,
    leaf boolean)
    ON COMMIT DROP;
  TRUNCATE pg_temp.kv_stub_net_segments;
  INSERT INTO pg_temp.kv_stub_net_segments
  SELECT s.*, NOT EXISTS (SELECT 1 FROM sh_computing_evac_time.tbl_plots_s c
                          WHERE c.id_calc = p_id AND c.id_parent = s.id AND c.oper_type <> 3)
  FROM sh_computing_evac_time.fn_stub_segments('sh_computing_evac_time', p_id) s;

  -- a segment's exit time: its slowest start segment, transit and lag summed up to it
  UPDATE sh_computing_evac_time.tbl_plots_s p SET
    res_transit_time = round(s.transit::numeric, 4), res_lag_time = round(s.lag::numeric, 4),
    res_intensity = round(s.intensity::numeric, 4), res_speed = round(s.speed::numeric, 4),
    res_flux_density = round(s.density::numeric, 4), res_people_count = s.n, res_people_projection = s.f,
    res_exit_time = round((x.cum_start - s.cum + s.transit + s.lag)::numeric, 4), res_id_plot_start = x.id_start
  FROM pg_temp.kv_stub_net_segments s
  JOIN (SELECT DISTINCT ON (a.id) a.id, t.cum AS cum_start, t.id AS id_start
        FROM pg_temp.kv_stub_net_segments t CROSS JOIN LATERAL unnest(t.path) AS a (id)
        WHERE t.leaf
        ORDER BY a.id, t.cum DESC, t.ord) x ON x.id = s.id
  WHERE p.id_calc = p_id AND p.id = s.id;

  -- a route per start segment up to its root
  INSERT INTO sh_computing_evac_time.tbl_sys_result_s (id_calc, full_evac_time, path_begin, path_end, lag_time)
  SELECT p_id, round(s.cum::numeric, 4), s.id, s.path[1], round(s.cum_lag::numeric, 4)
  FROM pg_temp.kv_stub_net_segments s WHERE s.leaf
  ORDER BY s.ord;

  UPDATE sh_computing_evac_time.tbl_calcs_s SET
    has_crowd = EXISTS (SELECT 1 FROM pg_temp.kv_stub_net_segments s
                        WHERE round((s.transit + s.lag)::numeric, 4) >= 6),
    calc_time_second = greatest(1, ceil(extract(epoch FROM clock_timestamp() - v_started)))::integer
  WHERE id = p_id;
  TRUNCATE pg_temp.kv_stub_net_segments;
END;
$$;

------------------------------------------------------------------------------------------
-- The multi-stream model: streams, stream rows per segment, compositions.

CREATE OR REPLACE FUNCTION sh_computing_evac_time_multistream.fn_stub_run(p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_started timestamptz := clock_timestamp();
  v_own integer;
BEGIN
  DELETE FROM sh_computing_evac_time_multistream.tbl_sys_result_stream_s WHERE id_calc = p_id;
  DELETE FROM sh_computing_evac_time_multistream.tbl_sys_result_stream_composition_s WHERE id_calc = p_id;
  DELETE FROM sh_computing_evac_time_multistream.tbl_sys_streams_s WHERE id_calc = p_id;
  UPDATE sh_computing_evac_time_multistream.tbl_plots_s SET id_res_stream = NULL WHERE id_calc = p_id;

  PERFORM sh_systems.fn_kv_temp_names_free('kv_stub_ms_segments');
  CREATE TEMPORARY TABLE IF NOT EXISTS kv_stub_ms_segments (
    id uuid, ord integer, number text, depth integer, path uuid[], own integer, n double precision,
    f double precision, density double precision, speed double precision, intensity double precision,
    transit double precision, lag double precision, cum double precision, cum_lag double precision,
    id_parent uuid, t_start double precision, carriers integer, own_stream integer, merged_stream integer,
    out_stream integer, out_time double precision)
    ON COMMIT DROP;
  TRUNCATE pg_temp.kv_stub_ms_segments;
  INSERT INTO pg_temp.kv_stub_ms_segments
  SELECT s.*, p.id_parent, greatest(coalesce(p.time_start, 0), 0), 0, NULL, NULL, NULL, NULL
  FROM sh_computing_evac_time.fn_stub_segments('sh_computing_evac_time_multistream', p_id) s
  JOIN sh_computing_evac_time_multistream.tbl_plots_s p ON p.id_calc = p_id AND p.id = s.id;

  -- streams entering each segment: its own people and every segment below with people
  UPDATE pg_temp.kv_stub_ms_segments SET carriers = (own > 0)::integer;
  UPDATE pg_temp.kv_stub_ms_segments s SET carriers = s.carriers + x.k
  FROM (SELECT id_parent, count(*)::integer AS k FROM pg_temp.kv_stub_ms_segments WHERE n > 0 GROUP BY id_parent) x
  WHERE s.id = x.id_parent;
  -- ids: first the segments' own streams, then the merged ones, both in segment order
  UPDATE pg_temp.kv_stub_ms_segments s SET own_stream = o.k
  FROM (SELECT id, row_number() OVER (ORDER BY ord)::integer AS k FROM pg_temp.kv_stub_ms_segments
        WHERE own > 0) o
  WHERE s.id = o.id;
  SELECT count(*) INTO v_own FROM pg_temp.kv_stub_ms_segments WHERE own > 0;
  UPDATE pg_temp.kv_stub_ms_segments s SET merged_stream = v_own + o.k
  FROM (SELECT id, row_number() OVER (ORDER BY ord)::integer AS k FROM pg_temp.kv_stub_ms_segments
        WHERE carriers >= 2) o
  WHERE s.id = o.id;
  -- the stream leaving a segment comes from the nearest segment below (or itself) where
  -- a stream begins or streams merge: one line of segments leads down to it
  UPDATE pg_temp.kv_stub_ms_segments s SET out_stream = x.k
  FROM (SELECT DISTINCT ON (a.id) a.id, coalesce(b.merged_stream, b.own_stream) AS k
        FROM pg_temp.kv_stub_ms_segments b CROSS JOIN LATERAL unnest(b.path) AS a (id)
        WHERE b.own > 0 OR b.carriers >= 2
        ORDER BY a.id, b.depth) x
  WHERE s.id = x.id AND s.n > 0;
  -- the time the last of its people leaves a segment
  UPDATE pg_temp.kv_stub_ms_segments s SET out_time = x.t
  FROM (SELECT a.id, max(b.t_start + b.cum) AS t
        FROM pg_temp.kv_stub_ms_segments b CROSS JOIN LATERAL unnest(b.path) AS a (id)
        WHERE b.own > 0 GROUP BY a.id) x
  WHERE s.id = x.id;
  UPDATE pg_temp.kv_stub_ms_segments SET out_time = out_time - cum + transit + lag WHERE out_time IS NOT NULL;

  INSERT INTO sh_computing_evac_time_multistream.tbl_sys_streams_s (id_calc, int_id, name)
  SELECT p_id, own_stream, 'Поток участка ' || coalesce(number, '') FROM pg_temp.kv_stub_ms_segments
  WHERE own_stream IS NOT NULL
  UNION ALL
  SELECT p_id, merged_stream, 'Слияние потоков на участке ' || coalesce(number, '')
  FROM pg_temp.kv_stub_ms_segments WHERE merged_stream IS NOT NULL;

  INSERT INTO sh_computing_evac_time_multistream.tbl_sys_result_stream_composition_s
    (id_calc, int_id_stream, int_id_stream_child)
  SELECT p_id, x.merged, x.k FROM (
    SELECT m.ord AS at, m.merged_stream AS merged, m.own_stream AS k, 0 AS ord
    FROM pg_temp.kv_stub_ms_segments m WHERE m.merged_stream IS NOT NULL AND m.own_stream IS NOT NULL
    UNION ALL
    SELECT m.ord, m.merged_stream, c.out_stream, c.ord
    FROM pg_temp.kv_stub_ms_segments m JOIN pg_temp.kv_stub_ms_segments c ON c.id_parent = m.id AND c.n > 0
    WHERE m.merged_stream IS NOT NULL) x
  ORDER BY x.at, x.ord;

  -- a row per segment and entering stream
  INSERT INTO sh_computing_evac_time_multistream.tbl_sys_result_stream_s
    (id_calc, id_plot, int_id_stream, time_coming, time_transit, time_lag, flux_density, intensity, speed,
     people_count, people_projection, time_exit)
  SELECT p_id, s.id, e.k, round(e.coming::numeric, 4), round(s.transit::numeric, 4), round(s.lag::numeric, 4),
         round(s.density::numeric, 4), round(s.intensity::numeric, 4), round(s.speed::numeric, 4), e.people, s.f,
         round((e.coming + s.transit + s.lag)::numeric, 4)
  FROM (SELECT s.id AS at, s.own_stream AS k, s.t_start AS coming, s.own AS people, 0 AS ord
        FROM pg_temp.kv_stub_ms_segments s WHERE s.own > 0
        UNION ALL
        SELECT c.id_parent, c.out_stream, c.out_time, c.n::integer, c.ord
        FROM pg_temp.kv_stub_ms_segments c WHERE c.n > 0 AND c.id_parent IS NOT NULL) e
  JOIN pg_temp.kv_stub_ms_segments s ON s.id = e.at
  ORDER BY s.ord, e.coming, e.ord;

  UPDATE sh_computing_evac_time_multistream.tbl_plots_s p SET id_res_stream = s.out_stream::text
  FROM pg_temp.kv_stub_ms_segments s
  WHERE p.id_calc = p_id AND p.id = s.id AND s.out_stream IS NOT NULL;

  UPDATE sh_computing_evac_time_multistream.tbl_calcs_s SET
    has_crowd = EXISTS (SELECT 1 FROM pg_temp.kv_stub_ms_segments s
                        WHERE s.n > 0 AND round((s.transit + s.lag)::numeric, 4) >= 6),
    calc_time_second = greatest(1, ceil(extract(epoch FROM clock_timestamp() - v_started)))::integer,
    result_stream_name = 'Потоки людей', result_stream_composition_name = 'Состав потоков'
  WHERE id = p_id;
  TRUNCATE pg_temp.kv_stub_ms_segments;
END;
$$;

------------------------------------------------------------------------------------------
-- Starts: queue, refuse a tree that does not reach its exits, compute; a held calculation
-- keeps status 1 with its results already stored and the caller moves it on. The status
-- and the results are the client's calculation data: its stamp moves at every step.
-- Returns the status.

DO $do$
DECLARE
  v_schema text;
BEGIN
  FOREACH v_schema IN ARRAY ARRAY['sh_computing_evac_time', 'sh_computing_evac_time_multistream'] LOOP
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_calc_evac_time(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
      RETURNS integer
      LANGUAGE plpgsql AS $$
      BEGIN
        PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
        IF NOT EXISTS (SELECT 1 FROM %1$I.tbl_calcs_s WHERE id = p_id AND oper_type <> 3) THEN
          RAISE EXCEPTION 'CALC_NOT_FOUND: %%', p_id USING ERRCODE = 'P0001';
        END IF;
        PERFORM sh_computing.fn_kv_calc_start(p_oper_id_user, p_oper_ip, p_id);
        PERFORM %1$I.fn_find_error(p_id);
        PERFORM %1$I.fn_stub_run(p_id);
        UPDATE sh_computing.tbl_kv_files SET time_change_calc = clock_timestamp()::timestamp WHERE id = p_id;
        IF EXISTS (SELECT 1 FROM sh_computing.tbl_stub_calc_hold h WHERE h.id_calc = p_id) THEN
          RETURN 1;
        END IF;
        PERFORM sh_computing.fn_kv_calc_set_status(p_id, 7);
        RETURN sh_computing.fn_kv_calc_set_status(p_id, 3);
      END;
      $$;$f$, v_schema);
  END LOOP;
END;
$do$;

------------------------------------------------------------------------------------------
-- Exports: a new calculation of another evacuation model next to the source (or in the
-- folder given), named as the client asks. The network twins take the row and the
-- segments (start times 0: everyone leaves at once; no CAD data the other way); the
-- individual-flow and the simulation models get their file entry, their own schema adds
-- its rows. No status, results or report orders go along.

CREATE OR REPLACE FUNCTION sh_computing_evac_time.fn_export_file(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent text, p_name text, p_from_type integer,
  p_to_type integer) RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = p_id AND i_id_file_type = p_from_type) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  RETURN sh_computing.fn_kv_calc_file_copy(p_oper_id_user, p_oper_ip, p_id,
                                           sh_computing.fn_kv_text_to_uuid(btrim(p_id_parent)), p_name, p_to_type);
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_evac_time_multistream.fn_calc_export_to_multistream(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent text, p_name text) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  v_id := sh_computing_evac_time.fn_export_file(p_oper_id_user, p_oper_ip, p_id, p_id_parent, p_name, 5, 6);
  -- the report options of the two models differ: the copy starts with the defaults
  INSERT INTO sh_computing_evac_time_multistream.tbl_calcs_s
    (id, description, after_calc_mode, id_mobility_group, people_projection, oper_type)
  SELECT v_id, description, after_calc_mode, id_mobility_group, people_projection, 1
  FROM sh_computing_evac_time.tbl_calcs_s WHERE id = p_id;
  INSERT INTO sh_computing_evac_time_multistream.tbl_plots_s
    (id_calc, id, id_parent, type_plot, number, people_count, people_projection, width, length, time_start)
  SELECT v_id, id, id_parent, type_plot, number, people_count, people_projection, width, length, 0
  FROM sh_computing_evac_time.tbl_plots_s WHERE id_calc = p_id AND oper_type <> 3
  ORDER BY ord;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_evac_time.fn_calc_export_from_multistream(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent text, p_name text) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  v_id := sh_computing_evac_time.fn_export_file(p_oper_id_user, p_oper_ip, p_id, p_id_parent, p_name, 6, 5);
  INSERT INTO sh_computing_evac_time.tbl_calcs_s
    (id, description, after_calc_mode, id_mobility_group, people_projection, oper_type)
  SELECT v_id, description, after_calc_mode, id_mobility_group, people_projection, 1
  FROM sh_computing_evac_time_multistream.tbl_calcs_s WHERE id = p_id;
  INSERT INTO sh_computing_evac_time.tbl_plots_s
    (id_calc, id, id_parent, type_plot, number, people_count, people_projection, width, length)
  SELECT v_id, id, id_parent, type_plot, number, people_count, people_projection, width, length
  FROM sh_computing_evac_time_multistream.tbl_plots_s WHERE id_calc = p_id AND oper_type <> 3
  ORDER BY ord;
  RETURN v_id;
END;
$$;

-- The individual-flow model (file type 8) takes the segments as plots: 87_eteit_start.sql.

-- The simulation model has no file type the program lists; its entries (type 12) stay
-- outside the tree's filter.
CREATE OR REPLACE FUNCTION sh_computing_ete_is.fn_calc_export_from_et(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent text, p_name text) RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  RETURN sh_computing_evac_time.fn_export_file(p_oper_id_user, p_oper_ip, p_id, p_id_parent, p_name, 5, 12);
END;
$$;

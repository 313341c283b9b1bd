-- The network evacuation models: the network model (file type 5, "TF_CALC_NET", schema
-- sh_computing_evac_time) and the multi-stream network model (file type 6,
-- "TF_CALC_NET_MS", schema sh_computing_evac_time_multistream). A calculation is a row of
-- parameters and a tree of evacuation segments linked by id_parent, written by the
-- program's save in one transaction; the computing server adds the results (per segment
-- and per route, or per stream of people). The name, the folder and the status live in
-- the file entry; every row goes with it. Storage tables end in _s; the program reads
-- views of the names it queries, which answer only the owner and the users the
-- calculation is shared with.

-- A client's id argument: '' (a root, no folder) is none; anything else must be an id.
CREATE OR REPLACE FUNCTION sh_computing_evac_time.fn_id_or_null(p_text text) RETURNS uuid
LANGUAGE sql IMMUTABLE AS $$
  SELECT nullif(btrim(p_text), '')::uuid;
$$;

------------------------------------------------------------------------------------------
-- The network model

CREATE TABLE IF NOT EXISTS sh_computing_evac_time.tbl_calcs_s (
  id uuid PRIMARY KEY REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  description text,
  after_calc_mode text,
  report_format text,
  -- NULL when the program found the group outside the catalogue
  id_mobility_group integer,
  people_projection double precision,
  -- results: crowds of 6 minutes or more, the time the computation took
  has_crowd boolean NOT NULL DEFAULT false,
  calc_time_second integer,
  oper_type integer NOT NULL DEFAULT 1
);

-- One row per segment; ids are keys per calculation (a copy keeps them). The res_
-- columns are the computing server's.
CREATE TABLE IF NOT EXISTS sh_computing_evac_time.tbl_plots_s (
  id_calc uuid NOT NULL REFERENCES sh_computing_evac_time.tbl_calcs_s (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  ord serial,
  id_parent uuid,
  type_plot text,
  number text,
  autocad_data text,
  people_count integer,
  people_projection double precision,
  width double precision,
  length double precision,
  res_transit_time double precision,
  res_lag_time double precision,
  res_intensity double precision,
  res_speed double precision,
  res_flux_density double precision,
  res_people_count double precision,
  res_people_projection double precision,
  res_exit_time double precision,
  res_id_plot_start uuid,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);
CREATE INDEX IF NOT EXISTS ix_evac_plots_parent ON sh_computing_evac_time.tbl_plots_s (id_calc, id_parent);

-- Evacuation routes from a start segment to an end segment, times in minutes.
CREATE TABLE IF NOT EXISTS sh_computing_evac_time.tbl_sys_result_s (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_calc uuid NOT NULL REFERENCES sh_computing_evac_time.tbl_calcs_s (id) ON DELETE CASCADE,
  full_evac_time double precision,
  path_begin uuid,
  path_end uuid,
  lag_time double precision
);
CREATE INDEX IF NOT EXISTS ix_evac_sys_result_calc ON sh_computing_evac_time.tbl_sys_result_s (id_calc);

CREATE OR REPLACE VIEW sh_computing_evac_time.tbl_calcs_c WITH (security_barrier) AS
  SELECT c.id, f.id_parent, f.name, c.description, c.after_calc_mode, c.report_format, c.id_mobility_group,
         c.people_projection, c.has_crowd, c.calc_time_second, f.id_last_status, c.oper_type
  FROM sh_computing_evac_time.tbl_calcs_s c
  JOIN sh_computing.tbl_kv_files f ON f.id = c.id
  WHERE sh_computing.fn_kv_files_can_read(c.id);

-- The right to read is asked once per calculation, not per segment row: a call costs
-- tens of microseconds and a calculation may have ten thousand segments.
CREATE OR REPLACE VIEW sh_computing_evac_time.tbl_plots_c WITH (security_barrier) AS
  SELECT p.id, p.id_calc, p.id_parent, p.type_plot, p.number, p.autocad_data, p.people_count, p.people_projection,
         p.width, p.length, p.res_transit_time, p.res_lag_time, p.res_intensity, p.res_speed, p.res_flux_density,
         p.res_people_count, p.res_people_projection, p.res_exit_time, p.res_id_plot_start, p.oper_type
  FROM sh_computing_evac_time.tbl_plots_s p
  WHERE p.id_calc IN (SELECT c.id FROM sh_computing_evac_time.tbl_calcs_s c
                      WHERE sh_computing.fn_kv_files_can_read(c.id));

CREATE OR REPLACE VIEW sh_computing_evac_time.tbl_sys_result WITH (security_barrier) AS
  SELECT r.id, r.id_calc, r.full_evac_time, r.path_begin, r.path_end, r.lag_time
  FROM sh_computing_evac_time.tbl_sys_result_s r
  WHERE r.id_calc IN (SELECT c.id FROM sh_computing_evac_time.tbl_calcs_s c
                      WHERE sh_computing.fn_kv_files_can_read(c.id));

------------------------------------------------------------------------------------------
-- The multi-stream network model: the same with a start time (minutes) and a result
-- stream per segment; its results are rows per stream and segment.

CREATE TABLE IF NOT EXISTS sh_computing_evac_time_multistream.tbl_calcs_s (
  id uuid PRIMARY KEY REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  description text,
  after_calc_mode text,
  report_format text,
  id_mobility_group integer,
  people_projection double precision,
  has_crowd boolean NOT NULL DEFAULT false,
  calc_time_second integer,
  -- the computing server's names of its result sets
  result_stream_name text,
  result_stream_composition_name text,
  oper_type integer NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS sh_computing_evac_time_multistream.tbl_plots_s (
  id_calc uuid NOT NULL REFERENCES sh_computing_evac_time_multistream.tbl_calcs_s (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  ord serial,
  id_parent uuid,
  type_plot text,
  number text,
  people_count integer,
  people_projection double precision,
  width double precision,
  length double precision,
  time_start double precision,
  -- the computing server's: the stream that leaves this segment
  id_res_stream text,
  oper_type integer NOT NULL DEFAULT 1,
  PRIMARY KEY (id_calc, id)
);
CREATE INDEX IF NOT EXISTS ix_evac_ms_plots_parent
  ON sh_computing_evac_time_multistream.tbl_plots_s (id_calc, id_parent);

-- The streams of a calculation, by the integer id the results use.
CREATE TABLE IF NOT EXISTS sh_computing_evac_time_multistream.tbl_sys_streams_s (
  id_calc uuid NOT NULL REFERENCES sh_computing_evac_time_multistream.tbl_calcs_s (id) ON DELETE CASCADE,
  int_id integer NOT NULL,
  name text,
  PRIMARY KEY (id_calc, int_id)
);

-- One stream at one segment, times in minutes.
CREATE TABLE IF NOT EXISTS sh_computing_evac_time_multistream.tbl_sys_result_stream_s (
  id_calc uuid NOT NULL REFERENCES sh_computing_evac_time_multistream.tbl_calcs_s (id) ON DELETE CASCADE,
  id_plot uuid NOT NULL,
  int_id_stream integer,
  ord serial,
  time_coming double precision,
  time_transit double precision,
  time_lag double precision,
  flux_density double precision,
  intensity double precision,
  speed double precision,
  people_count integer,
  people_projection double precision,
  time_exit double precision
);
CREATE INDEX IF NOT EXISTS ix_evac_ms_result_stream_calc
  ON sh_computing_evac_time_multistream.tbl_sys_result_stream_s (id_calc);

-- Which streams a stream is made of.
CREATE TABLE IF NOT EXISTS sh_computing_evac_time_multistream.tbl_sys_result_stream_composition_s (
  id_calc uuid NOT NULL REFERENCES sh_computing_evac_time_multistream.tbl_calcs_s (id) ON DELETE CASCADE,
  ord serial,
  int_id_stream integer,
  int_id_stream_child integer
);
CREATE INDEX IF NOT EXISTS ix_evac_ms_composition_calc
  ON sh_computing_evac_time_multistream.tbl_sys_result_stream_composition_s (id_calc);

CREATE OR REPLACE VIEW sh_computing_evac_time_multistream.tbl_calcs_c WITH (security_barrier) AS
  SELECT c.id, f.id_parent, f.name, c.description, c.after_calc_mode, c.report_format, c.id_mobility_group,
         c.people_projection, c.has_crowd, c.calc_time_second, f.id_last_status, c.result_stream_name,
         c.result_stream_composition_name, c.oper_type
  FROM sh_computing_evac_time_multistream.tbl_calcs_s c
  JOIN sh_computing.tbl_kv_files f ON f.id = c.id
  WHERE sh_computing.fn_kv_files_can_read(c.id);

CREATE OR REPLACE VIEW sh_computing_evac_time_multistream.tbl_plots_c WITH (security_barrier) AS
  SELECT p.id, p.id_calc, p.id_parent, p.type_plot, p.number, p.people_count, p.people_projection, p.width,
         p.length, p.time_start, p.id_res_stream, p.oper_type
  FROM sh_computing_evac_time_multistream.tbl_plots_s p
  WHERE p.id_calc IN (SELECT c.id FROM sh_computing_evac_time_multistream.tbl_calcs_s c
                      WHERE sh_computing.fn_kv_files_can_read(c.id));

-- The sort key of the segment reads: the digits among the number's first nine characters.
CREATE OR REPLACE FUNCTION sh_computing_evac_time.fn_plot_sort(p_number text) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT CAST(coalesce(nullif(regexp_replace(substr(p_number, 1, 9), '[^0-9]', '', 'g'), ''), '0') AS integer);
$$;

-- Stream results of a calculation the session's user may read, grouped by segment in the
-- segments' order, each segment's streams by arrival.
CREATE OR REPLACE FUNCTION sh_computing_evac_time_multistream.fnw_sys_result_stream_s(p_id uuid)
RETURNS SETOF record
LANGUAGE sql STABLE AS $$
  SELECT r.id_plot, r.time_coming, r.time_transit, r.time_lag, r.flux_density, r.intensity, r.speed,
         r.people_count, r.people_projection, r.time_exit, s.name, r.int_id_stream
  FROM sh_computing_evac_time_multistream.tbl_sys_result_stream_s r
  LEFT JOIN sh_computing_evac_time_multistream.tbl_plots_s p ON p.id_calc = r.id_calc AND p.id = r.id_plot
  LEFT JOIN sh_computing_evac_time_multistream.tbl_sys_streams_s s
    ON s.id_calc = r.id_calc AND s.int_id = r.int_id_stream
  WHERE r.id_calc = p_id AND sh_computing.fn_kv_files_can_read(p_id)
  ORDER BY sh_computing_evac_time.fn_plot_sort(p.number), p.ord, r.id_plot, r.time_coming, r.ord;
$$;

CREATE OR REPLACE FUNCTION sh_computing_evac_time_multistream.fnw_sys_result_stream_composition_s(p_id uuid)
RETURNS SETOF record
LANGUAGE sql STABLE AS $$
  SELECT c.int_id_stream, c.int_id_stream_child
  FROM sh_computing_evac_time_multistream.tbl_sys_result_stream_composition_s c
  WHERE c.id_calc = p_id AND sh_computing.fn_kv_files_can_read(p_id)
  ORDER BY c.int_id_stream, c.ord;
$$;

------------------------------------------------------------------------------------------
-- Writes, in the order of the program's save text; both schemas get the same functions,
-- the multi-stream segment write takes the start time in minutes as well.

DO $do$
DECLARE
  v_schema text;
  v_ms boolean;
  v_type integer;
BEGIN
  FOREACH v_schema IN ARRAY ARRAY['sh_computing_evac_time', 'sh_computing_evac_time_multistream'] LOOP
    v_ms := v_schema = 'sh_computing_evac_time_multistream';
    v_type := CASE WHEN v_ms THEN 6 ELSE 5 END;

    -- Empties a calculation's segments and results before they are written again; an id
    -- the server does not have yet is no error (a save that failed gave it). A queued or
    -- computed calculation keeps them, also when the clear comes alone.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fnw_calc_clear_d(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
      RETURNS uuid
      LANGUAGE plpgsql AS $$
      BEGIN
              IF coalesce((sh_computing.fn_kv_calc_check_write(p_oper_id_user, p_oper_ip, p_id)).id_last_status, 0) <> 0 THEN
          RAISE EXCEPTION 'CALC_CHANGE_DENIED: расчёт %% уже поставлен на исполнение', p_id USING ERRCODE = 'P0001';
        END IF;
        DELETE FROM %1$I.tbl_plots_s WHERE id_calc = p_id;
        %2$s
        UPDATE %1$I.tbl_calcs_s SET has_crowd = false, calc_time_second = NULL WHERE id = p_id;
        RETURN p_id;
      END;
      $$;$f$, v_schema,
      CASE WHEN v_ms THEN format('DELETE FROM %1$I.tbl_sys_result_stream_s WHERE id_calc = p_id;
        DELETE FROM %1$I.tbl_sys_result_stream_composition_s WHERE id_calc = p_id;
        DELETE FROM %1$I.tbl_sys_streams_s WHERE id_calc = p_id;', v_schema)
      ELSE format('DELETE FROM %1$I.tbl_sys_result_s WHERE id_calc = p_id;', v_schema) END);

    -- The calculation's parameters; the name and the folder go to the file entry.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fnw_calc_iu(
        p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_name text, p_description text, p_id_parent text,
        p_id_mobility_group integer, p_people_projection double precision, p_report_format text,
        p_after_calc_mode text)
      RETURNS uuid
      LANGUAGE plpgsql AS $$
      BEGIN
        PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
        PERFORM sh_computing.fn_kv_calc_file_save(p_oper_id_user, p_oper_ip, p_id,
                                                  sh_computing_evac_time.fn_id_or_null(p_id_parent), p_name, %2$s);
        INSERT INTO %1$I.tbl_calcs_s AS c
          (id, description, after_calc_mode, report_format, id_mobility_group, people_projection, oper_type)
        VALUES (p_id, p_description, p_after_calc_mode, p_report_format, p_id_mobility_group, p_people_projection, 1)
        ON CONFLICT (id) DO UPDATE SET
          description = excluded.description, after_calc_mode = excluded.after_calc_mode,
          report_format = excluded.report_format, id_mobility_group = excluded.id_mobility_group,
          people_projection = excluded.people_projection, oper_type = 2;
        RETURN p_id;
      END;
      $$;$f$, v_schema, v_type);

    -- One segment. The save clears the calculation first, so an id met again is a second
    -- segment under the same id: refused, or one of the two would be lost unseen. A parent
    -- is checked by the error finder at the end of the text.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fnw_plots_iu(
        p_oper_id_user uuid, p_oper_ip inet, p_id_calc uuid, p_id uuid, p_type_plot text, p_number text,
        p_people_count integer, p_people_projection double precision, p_width double precision,
        p_length double precision, p_id_parent text%2$s)
      RETURNS uuid
      LANGUAGE plpgsql AS $$
      BEGIN
              IF (sh_computing.fn_kv_calc_check_write(p_oper_id_user, p_oper_ip, p_id_calc)).id IS NULL
           OR NOT EXISTS (SELECT 1 FROM %1$I.tbl_calcs_s WHERE id = p_id_calc) THEN
          RAISE EXCEPTION 'CALC_NOT_FOUND: %%', p_id_calc USING ERRCODE = 'P0001';
        END IF;
        IF p_id IS NULL THEN
          RAISE EXCEPTION 'PLOT_ID_EMPTY: у участка %% нет идентификатора', p_number USING ERRCODE = 'P0001';
        END IF;
        INSERT INTO %1$I.tbl_plots_s AS p
          (id_calc, id, id_parent, type_plot, number, people_count, people_projection, width, length%3$s)
        VALUES (p_id_calc, p_id, sh_computing_evac_time.fn_id_or_null(p_id_parent), p_type_plot, p_number,
                p_people_count, p_people_projection, p_width, p_length%4$s)
        ON CONFLICT (id_calc, id) DO NOTHING;
        IF NOT FOUND THEN
          RAISE EXCEPTION 'PLOT_DUPLICATE: участок %% повторяет идентификатор %% другого участка', p_number, p_id
            USING ERRCODE = 'P0001';
        END IF;
        RETURN p_id;
      END;
      $$;$f$, v_schema,
      CASE WHEN v_ms THEN ', p_time_start double precision' ELSE '' END,
      CASE WHEN v_ms THEN ', time_start' ELSE '' END,
      CASE WHEN v_ms THEN ', p_time_start' ELSE '' END);

    -- The tree's refusals: a parent that is no segment of the calculation, and segments
    -- that never reach an end segment (a cycle, or hung below one). 0 when accepted. A
    -- calculation the session's user may not read is not found.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_find_error(p_id uuid) RETURNS integer
      LANGUAGE plpgsql AS $$
      DECLARE
        v_number text;
      BEGIN
        IF NOT EXISTS (SELECT 1 FROM %1$I.tbl_calcs_s WHERE id = p_id AND oper_type <> 3)
           OR NOT sh_computing.fn_kv_files_can_read(p_id) THEN
          RAISE EXCEPTION 'CALC_NOT_FOUND: %%', p_id USING ERRCODE = 'P0001';
        END IF;
        SELECT p.number INTO v_number FROM %1$I.tbl_plots_s p
        WHERE p.id_calc = p_id AND p.oper_type <> 3 AND p.id_parent IS NOT NULL
          AND NOT EXISTS (SELECT 1 FROM %1$I.tbl_plots_s q
                          WHERE q.id_calc = p_id AND q.id = p.id_parent AND q.oper_type <> 3)
        ORDER BY p.ord LIMIT 1;
        IF FOUND THEN
          RAISE EXCEPTION 'PLOT_PARENT_NOT_FOUND: участок %% ведёт в участок, которого нет в расчёте', v_number
            USING ERRCODE = 'P0001';
        END IF;
        -- every segment has one parent, so the walk down from the roots meets each at most once
        WITH RECURSIVE reached (id) AS (
          SELECT id FROM %1$I.tbl_plots_s WHERE id_calc = p_id AND oper_type <> 3 AND id_parent IS NULL
          UNION ALL
          SELECT p.id FROM %1$I.tbl_plots_s p JOIN reached r ON p.id_parent = r.id
          WHERE p.id_calc = p_id AND p.oper_type <> 3)
        SELECT p.number INTO v_number FROM %1$I.tbl_plots_s p
        WHERE p.id_calc = p_id AND p.oper_type <> 3 AND p.id NOT IN (SELECT id FROM reached)
        ORDER BY p.ord LIMIT 1;
        IF FOUND THEN
          RAISE EXCEPTION 'PLOT_CYCLE: участок %% не ведёт к выходу: участки замкнуты в кольцо', v_number
            USING ERRCODE = 'P0001';
        END IF;
        RETURN 0;
      END;
      $$;$f$, v_schema);

    -- A copy's inputs (fnw_files_copy): the calculation row and its segments, no status,
    -- results or report orders.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_calc_copy_inputs(p_from uuid, p_to uuid) RETURNS void
      LANGUAGE plpgsql AS $$
      BEGIN
        INSERT INTO %1$I.tbl_calcs_s
          (id, description, after_calc_mode, report_format, id_mobility_group, people_projection, oper_type)
        SELECT p_to, description, after_calc_mode, report_format, id_mobility_group, people_projection, 1
        FROM %1$I.tbl_calcs_s WHERE id = p_from AND oper_type <> 3;
        INSERT INTO %1$I.tbl_plots_s
          (id_calc, id, id_parent, type_plot, number, people_count, people_projection, width, length%2$s)
        SELECT p_to, id, id_parent, type_plot, number, people_count, people_projection, width, length%2$s
        FROM %1$I.tbl_plots_s
        WHERE id_calc = p_from AND oper_type <> 3 AND EXISTS (SELECT 1 FROM %1$I.tbl_calcs_s WHERE id = p_to)
        ORDER BY ord;
      END;
      $$;$f$, v_schema, CASE WHEN v_ms THEN ', time_start' ELSE ', autocad_data' END);
  END LOOP;
END;
$do$;

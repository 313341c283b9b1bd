-- The individual-flow model (file type 8, "TF_CALC_ETE_IT"): a calculation's parameters,
-- plots, links between plots and people as the program's save writes them, what the
-- stand-in computation gives back (server persons, results per person and plot, persons
-- caught in a crowd) and the saved versions of a calculation. The name and the folder live
-- in the file entry; every row goes with it. The developers' viewer made tbl_calcs_c and
-- tbl_plots_c with the few columns it reads (69_dev_viewers.sql); they are completed here.
-- Plots, links and people arrive by COPY into the tables themselves (the client role may
-- only insert the columns it writes) or through the row functions; the program reads the
-- views, which answer the calculation var.id_calc (or its version var.tid) only to a user
-- who may read it.

ALTER TABLE sh_computing_ete_it.tbl_calcs_c
  ADD COLUMN IF NOT EXISTS oper_id_user uuid,
  ADD COLUMN IF NOT EXISTS oper_ip inet,
  ADD COLUMN IF NOT EXISTS description text,
  ADD COLUMN IF NOT EXISTS report_format text,
  ADD COLUMN IF NOT EXISTS after_calc_mode text,
  ADD COLUMN IF NOT EXISTS id_mobility_group integer,
  ADD COLUMN IF NOT EXISTS people_projection double precision,
  ADD COLUMN IF NOT EXISTS count_step double precision,
  ADD COLUMN IF NOT EXISTS max_calc_time double precision,
  ADD COLUMN IF NOT EXISTS id_typical_pp uuid,
  ADD COLUMN IF NOT EXISTS a double precision,
  ADD COLUMN IF NOT EXISTS c double precision,
  ADD COLUMN IF NOT EXISTS t0 double precision,
  ADD COLUMN IF NOT EXISTS people_data_name text,
  ADD COLUMN IF NOT EXISTS people_result_name text,
  -- 0: an older calculation without drawing (plots, links and people only)
  ADD COLUMN IF NOT EXISTS model_version_data integer NOT NULL DEFAULT 1,
  ADD COLUMN IF NOT EXISTS calc_time_second integer,
  -- the file entry's status, kept here for the status read (trigger below)
  ADD COLUMN IF NOT EXISTS id_last_status integer,
  -- moved together by every save that wrote rows: a client whose stamps differ saves whole
  ADD COLUMN IF NOT EXISTS plots_od timestamp,
  ADD COLUMN IF NOT EXISTS links_od timestamp,
  ADD COLUMN IF NOT EXISTS people_od timestamp,
  ADD COLUMN IF NOT EXISTS oper_type smallint NOT NULL DEFAULT 1,
  ADD COLUMN IF NOT EXISTS oper_date timestamp NOT NULL DEFAULT localtimestamp;

DO $do$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'fk_ete_it_calcs_file') THEN
    ALTER TABLE sh_computing_ete_it.tbl_calcs_c ADD CONSTRAINT fk_ete_it_calcs_file
      FOREIGN KEY (id) REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE;
  END IF;
END;
$do$;

-- Column types are the widths the program's field setters write: a binary COPY refuses
-- any other.
ALTER TABLE sh_computing_ete_it.tbl_plots_c
  ALTER COLUMN number TYPE text USING number::text,
  ALTER COLUMN i_id TYPE bigint,
  ADD COLUMN IF NOT EXISTS id uuid NOT NULL DEFAULT gen_random_uuid(),
  ADD COLUMN IF NOT EXISTS oper_id_user uuid,
  ADD COLUMN IF NOT EXISTS oper_ip inet,
  ADD COLUMN IF NOT EXISTS type_plot text,
  ADD COLUMN IF NOT EXISTS people_count integer,
  ADD COLUMN IF NOT EXISTS width double precision,
  ADD COLUMN IF NOT EXISTS length double precision,
  ADD COLUMN IF NOT EXISTS t0 double precision,
  ADD COLUMN IF NOT EXISTS a double precision,
  ADD COLUMN IF NOT EXISTS c double precision,
  ADD COLUMN IF NOT EXISTS id_typical_pp uuid,
  ADD COLUMN IF NOT EXISTS id_mobility_group integer,
  ADD COLUMN IF NOT EXISTS people_projection double precision,
  ADD COLUMN IF NOT EXISTS v1_x double precision, ADD COLUMN IF NOT EXISTS v1_y double precision,
  ADD COLUMN IF NOT EXISTS v1_z double precision, ADD COLUMN IF NOT EXISTS v2_x double precision,
  ADD COLUMN IF NOT EXISTS v2_y double precision, ADD COLUMN IF NOT EXISTS v2_z double precision,
  ADD COLUMN IF NOT EXISTS v3_x double precision, ADD COLUMN IF NOT EXISTS v3_y double precision,
  ADD COLUMN IF NOT EXISTS v3_z double precision, ADD COLUMN IF NOT EXISTS v4_x double precision,
  ADD COLUMN IF NOT EXISTS v4_y double precision, ADD COLUMN IF NOT EXISTS v4_z double precision,
  ADD COLUMN IF NOT EXISTS facet smallint,
  ADD COLUMN IF NOT EXISTS is_facet_blocked boolean,
  ADD COLUMN IF NOT EXISTS offset_of_exit_pointer double precision,
  ADD COLUMN IF NOT EXISTS id_floor uuid,
  ADD COLUMN IF NOT EXISTS i_id_floor smallint,
  ADD COLUMN IF NOT EXISTS ladder_height double precision,
  ADD COLUMN IF NOT EXISTS ladder_length double precision,
  -- the computing server's: the plot's longest hold-up, minutes (6 and more: congested)
  ADD COLUMN IF NOT EXISTS t_z double precision,
  ADD COLUMN IF NOT EXISTS set_peoples_manually boolean,
  ADD COLUMN IF NOT EXISTS override_calc_typical_pp boolean,
  ADD COLUMN IF NOT EXISTS override_calc_t0 boolean,
  ADD COLUMN IF NOT EXISTS oper_date timestamp NOT NULL DEFAULT localtimestamp,
  ADD COLUMN IF NOT EXISTS ord bigint GENERATED ALWAYS AS IDENTITY;

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_plots_links_c (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  oper_id_user uuid,
  oper_ip inet,
  id uuid NOT NULL,
  id_plot_from uuid,
  id_plot_to uuid,
  l_j double precision,
  -- the mobility groups the link lets through
  m1 boolean, m2 boolean, m3 boolean, m4 boolean, m5 boolean,
  m6 boolean, m7 boolean, m8 boolean, m9 boolean, m10 boolean,
  i_id_plot_from integer,
  i_id_plot_to integer,
  b_min double precision,
  b_min_manually boolean,
  b_face_index_from integer,
  b_face_index_to integer,
  b_pos_from double precision,
  b_pos_to double precision,
  acad_arrow_position text,
  oper_type smallint NOT NULL DEFAULT 0,
  oper_date timestamp NOT NULL DEFAULT localtimestamp,
  ord bigint GENERATED ALWAYS AS IDENTITY,
  PRIMARY KEY (id_calc, id)
);

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_people_c (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  oper_id_user uuid,
  oper_ip inet,
  id uuid NOT NULL,
  id_plot uuid,
  x double precision,
  name text,
  a double precision,
  c double precision,
  id_typical_pp uuid,
  id_mobility_group integer,
  people_projection double precision,
  i_id integer,
  i_id_plot integer,
  x_auto_calc boolean,
  t0 double precision,
  acad_x double precision,
  acad_y double precision,
  override_plot_typical_pp boolean,
  -- the computing server's: this person's number among the server persons
  i_id_sys_people bigint,
  oper_type smallint NOT NULL DEFAULT 0,
  oper_date timestamp NOT NULL DEFAULT localtimestamp,
  ord bigint GENERATED ALWAYS AS IDENTITY,
  PRIMARY KEY (id_calc, id)
);

DO $do$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'fk_ete_it_plots_file') THEN
    ALTER TABLE sh_computing_ete_it.tbl_plots_c ADD CONSTRAINT fk_ete_it_plots_file
      FOREIGN KEY (id_calc) REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'pk_ete_it_plots') THEN
    ALTER TABLE sh_computing_ete_it.tbl_plots_c ADD CONSTRAINT pk_ete_it_plots PRIMARY KEY (id_calc, id);
  END IF;
END;
$do$;

-- The computing server's results. Persons are numbered from 0 in the order of the view
-- (i_id); result rows keep the order they were written in.
CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_sys_people (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id uuid NOT NULL,
  i_id bigint NOT NULL,
  name text,
  x double precision,
  id_plot_begin uuid,
  id_plot_end uuid,
  i_id_plot_begin bigint,
  i_id_plot_end bigint,
  PRIMARY KEY (id_calc, i_id)
);

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_sys_people_results (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  ord bigint GENERATED ALWAYS AS IDENTITY,
  id_people uuid,
  id_plots uuid,
  i_id_people bigint,
  i_id_plot bigint,
  res_transit_time double precision,
  res_lag_time double precision,
  res_exit_time double precision
);
CREATE INDEX IF NOT EXISTS ix_ete_it_people_results_calc
  ON sh_computing_ete_it.tbl_sys_people_results (id_calc, ord);

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_sys_died_crowd (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  ord bigint GENERATED ALWAYS AS IDENTITY,
  i_id_people bigint,
  i_id_plot bigint,
  t_died double precision
);
CREATE INDEX IF NOT EXISTS ix_ete_it_died_crowd_calc ON sh_computing_ete_it.tbl_sys_died_crowd (id_calc, ord);

-- The status of the file entry follows into the calculation row.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.trg_file_status() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  UPDATE sh_computing_ete_it.tbl_calcs_c SET id_last_status = NEW.id_last_status
  WHERE id = NEW.id AND id_last_status IS DISTINCT FROM NEW.id_last_status;
  RETURN NULL;
END;
$$;
CREATE OR REPLACE TRIGGER trg_kv_ete_it_status
  AFTER UPDATE OF id_last_status ON sh_computing.tbl_kv_files
  FOR EACH ROW WHEN (NEW.i_id_file_type = 8) EXECUTE FUNCTION sh_computing_ete_it.trg_file_status();

-- The server's own writes for a client session (copies, exports) act for a user on a
-- calculation as the session would: its values are set for the transaction and put back.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_act_for(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS text[]
LANGUAGE plpgsql AS $$
DECLARE
  v_old text[] := ARRAY[current_setting('var.oper_id_user', true), current_setting('var.oper_ip', true),
                        current_setting('var.id_calc', true), current_setting('var.tid', true)];
BEGIN
  PERFORM set_config('var.oper_id_user', coalesce(p_oper_id_user::text, ''), true);
  PERFORM set_config('var.oper_ip', coalesce(host(p_oper_ip), ''), true);
  PERFORM set_config('var.id_calc', coalesce(p_id::text, ''), true);
  PERFORM set_config('var.tid', '', true);
  RETURN v_old;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_act_end(p_old text[]) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM set_config('var.oper_id_user', coalesce(p_old[1], ''), true);
  PERFORM set_config('var.oper_ip', coalesce(p_old[2], ''), true);
  PERFORM set_config('var.id_calc', coalesce(p_old[3], ''), true);
  PERFORM set_config('var.tid', coalesce(p_old[4], ''), true);
END;
$$;

-- The write check of the functions the save calls with a calculation id: the session's
-- user, address and right to write it. Returns the id.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_calc_write(p_id uuid) RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  IF (sh_computing.fn_kv_calc_check_write(
        sh_computing.fn_kv_text_to_uuid(current_setting('var.oper_id_user', true)),
        nullif(btrim(coalesce(current_setting('var.oper_ip', true), '')), '')::inet, p_id)).id IS NULL THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', coalesce(p_id::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  RETURN p_id;
END;
$$;

------------------------------------------------------------------------------------------
-- Saved versions. A version (tid) is made at the end of a save: it keeps a copy of the
-- calculation row and its time. Plots, links and people are not copied then (a save of a
-- large calculation would pay for it every time): a row belongs to a version when it was
-- written before it (oper_date) and was not replaced or deleted before it; a row that goes
-- while a version still shows it moves to the history tables (_h) with the time it went.
-- A session that sets var.tid to a version of var.id_calc reads that version through the
-- views below.

CREATE TABLE IF NOT EXISTS sh_computing_ete_it_tst.tbl_calcs_tids (
  tid uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  name text,
  description text,
  oper_id_user uuid,
  oper_date timestamp NOT NULL DEFAULT clock_timestamp()::timestamp
);
CREATE INDEX IF NOT EXISTS ix_ete_it_tids_calc ON sh_computing_ete_it_tst.tbl_calcs_tids (id_calc, oper_date);

CREATE TABLE IF NOT EXISTS sh_computing_ete_it_tst.tbl_calcs_c (
  tid uuid NOT NULL REFERENCES sh_computing_ete_it_tst.tbl_calcs_tids (tid) ON DELETE CASCADE,
  LIKE sh_computing_ete_it.tbl_calcs_c);
CREATE INDEX IF NOT EXISTS ix_ete_it_tst_calcs ON sh_computing_ete_it_tst.tbl_calcs_c (tid);

-- The live tables' columns, then the time the row went. No reference to the file entry:
-- a whole save's clear moves every row here, and a key check per row cost more than the
-- move itself (the move checks the calculation once); the entry's delete takes them along.
DO $do$
DECLARE
  v_table text;
BEGIN
  FOREACH v_table IN ARRAY ARRAY['tbl_plots', 'tbl_plots_links', 'tbl_people'] LOOP
    EXECUTE format($f$
      CREATE TABLE IF NOT EXISTS sh_computing_ete_it_tst.%1$I (
        LIKE sh_computing_ete_it.%2$I,
        moved_at timestamp NOT NULL);
      ALTER TABLE sh_computing_ete_it_tst.%1$I DROP CONSTRAINT IF EXISTS %4$I;
      CREATE INDEX IF NOT EXISTS %3$I ON sh_computing_ete_it_tst.%1$I (id_calc, moved_at);
    $f$, v_table || '_h', v_table || '_c', 'ix_ete_it_' || v_table || '_h', v_table || '_h_id_calc_fkey');
  END LOOP;
END;
$do$;

-- A deleted calculation takes its rows along from the history tables the trigger names.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.trg_kv_history_file_d() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  v_table text;
BEGIN
  FOREACH v_table IN ARRAY TG_ARGV LOOP
    EXECUTE format('DELETE FROM sh_computing_ete_it_tst.%I WHERE id_calc = $1', v_table) USING old.id;
  END LOOP;
  RETURN old;
END;
$$;
DROP TRIGGER IF EXISTS trg_kv_ete_it_history_d ON sh_computing.tbl_kv_files;
CREATE TRIGGER trg_kv_ete_it_history_d BEFORE DELETE ON sh_computing.tbl_kv_files
  FOR EACH ROW WHEN (old.i_id_file_type = 8)
  EXECUTE FUNCTION sh_computing_ete_it.trg_kv_history_file_d('tbl_plots_h', 'tbl_plots_links_h', 'tbl_people_h');

-- Rows that go (deleted, or replaced by a write that stamps them anew) while the newest
-- version of their calculation shows them. Not when the calculation itself goes. The
-- newest version is looked up once per calculation, not per row: kept apart (MATERIALIZED),
-- or the planner folds its sub-select into the join and runs it for every row a whole
-- save's clear moves. A compiled plan (JIT) costs more than it saves on one pass. A
-- statement that took no row (most of a save's) moves nothing and plans nothing.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_rows_keep() RETURNS trigger
LANGUAGE plpgsql SET jit = off AS $$
BEGIN
  PERFORM 1 FROM kv_old_rows LIMIT 1;
  IF NOT FOUND THEN
    RETURN NULL;
  END IF;
  EXECUTE format($q$
    WITH v AS MATERIALIZED (
      SELECT c.id_calc, (SELECT max(t.oper_date) FROM sh_computing_ete_it_tst.tbl_calcs_tids t
                         WHERE t.id_calc = c.id_calc) AS newest
      FROM (SELECT DISTINCT r.id_calc FROM kv_old_rows r) c
      WHERE EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files f WHERE f.id = c.id_calc))
    INSERT INTO sh_computing_ete_it_tst.%1$I
    SELECT o.*, clock_timestamp()::timestamp
    FROM v JOIN kv_old_rows o ON o.id_calc = v.id_calc AND o.oper_date <= v.newest %2$s$q$,
    regexp_replace(TG_TABLE_NAME, '_c$', '_h'),
    CASE WHEN TG_OP = 'UPDATE' THEN 'AND NOT EXISTS (SELECT 1 FROM kv_new_rows n
      WHERE n.id_calc = o.id_calc AND n.id = o.id AND n.oper_date = o.oper_date)' ELSE '' END);
  RETURN NULL;
END;
$$;

DO $do$
DECLARE
  v_table text;
BEGIN
  FOREACH v_table IN ARRAY ARRAY['tbl_plots_c', 'tbl_plots_links_c', 'tbl_people_c'] LOOP
    -- a COPY of a client session: the upload check of 77_field_drawing.sql, once after
    -- the rows (a row trigger would cost more than the rows of a large save)
    PERFORM sh_computing.fn_kv_upload_check_on(format('sh_computing_ete_it.%I', v_table)::regclass);
    EXECUTE format($f$
      DROP TRIGGER IF EXISTS trg_kv_rows_keep_d ON sh_computing_ete_it.%1$I;
      CREATE TRIGGER trg_kv_rows_keep_d AFTER DELETE ON sh_computing_ete_it.%1$I
        REFERENCING OLD TABLE AS kv_old_rows
        FOR EACH STATEMENT EXECUTE FUNCTION sh_computing_ete_it.fn_kv_rows_keep();
      DROP TRIGGER IF EXISTS trg_kv_rows_keep_u ON sh_computing_ete_it.%1$I;
      CREATE TRIGGER trg_kv_rows_keep_u AFTER UPDATE ON sh_computing_ete_it.%1$I
        REFERENCING OLD TABLE AS kv_old_rows NEW TABLE AS kv_new_rows
        FOR EACH STATEMENT EXECUTE FUNCTION sh_computing_ete_it.fn_kv_rows_keep();
    $f$, v_table);
  END LOOP;
END;
$do$;

-- The version the session reads: var.tid when it is a version of var.id_calc, else none
-- (the current data).
CREATE OR REPLACE FUNCTION sh_computing_ete_it_tst.fn_kv_tid() RETURNS uuid
LANGUAGE sql STABLE AS $$
  SELECT t.tid FROM sh_computing_ete_it_tst.tbl_calcs_tids t
  WHERE t.tid = sh_computing.fn_kv_text_to_uuid(current_setting('var.tid', true))
    AND t.id_calc = sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true));
$$;

-- The time of the version the session reads; none for the current data.
CREATE OR REPLACE FUNCTION sh_computing_ete_it_tst.fn_kv_tid_time() RETURNS timestamp
LANGUAGE sql STABLE AS $$
  SELECT t.oper_date FROM sh_computing_ete_it_tst.tbl_calcs_tids t
  WHERE t.tid = sh_computing_ete_it_tst.fn_kv_tid();
$$;

-- Versions kept per calculation; the oldest go first, with the history only they showed.
CREATE OR REPLACE FUNCTION sh_computing_ete_it_tst.fn_create_tid(p_id uuid) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_tid uuid;
  v_keep constant integer := 20;
  v_oldest timestamp;
BEGIN
  PERFORM sh_computing_ete_it.fn_kv_calc_write(p_id);
  INSERT INTO sh_computing_ete_it_tst.tbl_calcs_tids (id_calc, name, description, oper_id_user)
  SELECT p_id, f.name,
         'Сохранение ' || to_char(clock_timestamp(), 'DD.MM.YYYY HH24:MI:SS'),
         sh_computing.fn_kv_text_to_uuid(current_setting('var.oper_id_user', true))
  FROM sh_computing.tbl_kv_files f WHERE f.id = p_id
  RETURNING tid INTO v_tid;
  INSERT INTO sh_computing_ete_it_tst.tbl_calcs_c SELECT v_tid, c.* FROM sh_computing_ete_it.tbl_calcs_c c
  WHERE c.id = p_id;
  DELETE FROM sh_computing_ete_it_tst.tbl_calcs_tids
  WHERE tid IN (SELECT t.tid FROM sh_computing_ete_it_tst.tbl_calcs_tids t WHERE t.id_calc = p_id
                ORDER BY t.oper_date DESC, t.tid OFFSET v_keep);
  SELECT min(oper_date) INTO v_oldest FROM sh_computing_ete_it_tst.tbl_calcs_tids WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it_tst.tbl_plots_h WHERE id_calc = p_id AND moved_at <= v_oldest;
  DELETE FROM sh_computing_ete_it_tst.tbl_plots_links_h WHERE id_calc = p_id AND moved_at <= v_oldest;
  DELETE FROM sh_computing_ete_it_tst.tbl_people_h WHERE id_calc = p_id AND moved_at <= v_oldest;
  RETURN v_tid;
END;
$$;

CREATE OR REPLACE VIEW sh_computing_ete_it_tst.vw_calcs_tids WITH (security_barrier) AS
  SELECT t.tid, t.name, t.description, t.oper_date
  FROM sh_computing_ete_it_tst.tbl_calcs_tids t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY t.oper_date DESC;

------------------------------------------------------------------------------------------
-- What the program reads.

CREATE OR REPLACE VIEW sh_computing_ete_it.vw_kv_calcs_c WITH (security_barrier) AS
  SELECT c.id, f.id_parent, f.name, f.id_user AS id_user_owner, c.description, c.report_format, c.acad_data,
         c.after_calc_mode, c.id_mobility_group, c.people_projection, c.count_step, c.max_calc_time,
         c.id_typical_pp, c.a, c.c, c.t0, c.people_data_name, c.people_result_name, c.model_version_data,
         CASE WHEN v.tid IS NULL THEN c.calc_time_second END AS calc_time_second,
         CASE WHEN v.tid IS NULL THEN c.evac_time_second END AS evac_time_second,
         CASE WHEN v.tid IS NULL THEN f.id_last_status END AS id_last_status,
         c.plots_od, c.links_od, c.people_od, c.oper_type, c.oper_date
  -- asked once a statement (sub-SELECTs), and OFFSET 0 keeps the planner from copying
  -- them into every use
  FROM (SELECT (SELECT sh_computing.fn_kv_read_calc()) AS id_calc,
               (SELECT sh_computing_ete_it_tst.fn_kv_tid()) AS tid OFFSET 0) v
  JOIN LATERAL (
    SELECT l.* FROM sh_computing_ete_it.tbl_calcs_c l WHERE v.tid IS NULL AND l.id = v.id_calc
    UNION ALL
    SELECT (s.x).* FROM (SELECT (jsonb_populate_record(NULL::sh_computing_ete_it.tbl_calcs_c, to_jsonb(t))) AS x
                         FROM sh_computing_ete_it_tst.tbl_calcs_c t WHERE t.tid = v.tid) s
  ) c ON true
  JOIN sh_computing.tbl_kv_files f ON f.id = c.id
  WHERE c.oper_type <> 3;

-- The columns each row view shows, for its current and its version part alike.
DO $do$
DECLARE
  v_view record;
  v_cols text;
BEGIN
  FOR v_view IN SELECT * FROM (VALUES ('vw_kv_plots_c', 'tbl_plots_c'), ('vw_kv_plots_links_c', 'tbl_plots_links_c'),
                                      ('vw_kv_people_c', 'tbl_people_c')) AS x (view_name, table_name) LOOP
    SELECT string_agg('t.' || quote_ident(a.attname), ', ' ORDER BY a.attnum) INTO v_cols
    FROM pg_attribute a
    WHERE a.attrelid = format('sh_computing_ete_it.%I', v_view.table_name)::regclass AND a.attnum > 0
      AND NOT a.attisdropped AND a.attname NOT IN ('oper_id_user', 'oper_ip');
    EXECUTE format($f$
      CREATE OR REPLACE VIEW sh_computing_ete_it.%1$I WITH (security_barrier) AS
        SELECT t.* FROM (
          SELECT %4$s FROM sh_computing_ete_it.%2$I t
          WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc()) AND t.oper_type <> 3
            AND coalesce(t.oper_date <= (SELECT sh_computing_ete_it_tst.fn_kv_tid_time()), true)
          UNION ALL
          SELECT %4$s FROM sh_computing_ete_it_tst.%3$I t
          WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc()) AND t.oper_type <> 3
            AND t.oper_date <= (SELECT sh_computing_ete_it_tst.fn_kv_tid_time())
            AND t.moved_at > (SELECT sh_computing_ete_it_tst.fn_kv_tid_time())) t
        ORDER BY t.ord$f$, v_view.view_name, v_view.table_name, regexp_replace(v_view.table_name, '_c$', '_h'),
      v_cols);
  END LOOP;
END;
$do$;

CREATE OR REPLACE VIEW sh_computing_ete_it.vw_kv_sys_people WITH (security_barrier) AS
  SELECT t.id, t.id_calc, t.name, t.x, t.i_id, t.id_plot_begin, t.id_plot_end, t.i_id_plot_begin, t.i_id_plot_end
  FROM sh_computing_ete_it.tbl_sys_people t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY t.i_id;

CREATE OR REPLACE VIEW sh_computing_ete_it.vw_kv_sys_died_crowd WITH (security_barrier) AS
  SELECT t.i_id_people, t.i_id_plot, t.t_died
  FROM sh_computing_ete_it.tbl_sys_died_crowd t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_read_calc())
  ORDER BY t.ord;

-- The results of a calculation the session's user may read, in the order written.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_people_result_s(p_id uuid)
RETURNS TABLE (res_transit_time double precision, res_lag_time double precision, res_exit_time double precision,
               i_id_people bigint, i_id_plot bigint)
LANGUAGE sql STABLE AS $$
  SELECT r.res_transit_time, r.res_lag_time, r.res_exit_time, r.i_id_people, r.i_id_plot
  FROM sh_computing_ete_it.tbl_sys_people_results r
  WHERE r.id_calc = p_id AND sh_computing.fn_kv_files_can_read(p_id)
  ORDER BY r.ord;
$$;

------------------------------------------------------------------------------------------
-- Writes, in the order of the program's save.

-- Empties a calculation before a whole save: plots, links, people, pictures with their
-- floor links, markers and any results. The floors stay (their own save follows). An id
-- the server does not have yet is no error.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_calc_clear_d(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  IF (sh_computing.fn_kv_calc_check_write(p_oper_id_user, p_oper_ip, p_id)).id IS NULL THEN
    RETURN p_id;
  END IF;
  DELETE FROM sh_computing_ete_it.tbl_people_c WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_plots_links_c WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_plots_c WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_calc_imgs_floors_links_c WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_calc_floors_imgs_c WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_calc_floors_markers_c WHERE id_calc = p_id;
  -- the plots and persons that bore the results' marks are gone already
  PERFORM sh_computing_ete_it.fn_kv_results_own_d(p_id);
  RETURN p_id;
END;
$$;

-- What a computation wrote into its own tables and into the calculation row.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_results_own_d(p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM sh_computing_ete_it.tbl_sys_people_results WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_sys_died_crowd WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_sys_people WHERE id_calc = p_id;
  DELETE FROM sh_computing_ete_it.tbl_kv_sys_salvation_people_results WHERE id_calc = p_id;
  UPDATE sh_computing_ete_it.tbl_calcs_c SET evac_time_second = NULL, calc_time_second = NULL WHERE id = p_id;
END;
$$;

-- What a computation wrote, its marks on the plots and persons too.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_results_d(p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_ete_it.fn_kv_results_own_d(p_id);
  UPDATE sh_computing_ete_it.tbl_plots_c SET t_z = NULL WHERE id_calc = p_id AND t_z IS NOT NULL;
  UPDATE sh_computing_ete_it.tbl_people_c SET i_id_sys_people = NULL
  WHERE id_calc = p_id AND i_id_sys_people IS NOT NULL;
END;
$$;

-- The calculation's parameters, the 17 values of the program's server form: the file entry
-- first (a new one in the given folder), then the row. Returns the id.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_calcs_iu(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_name text, p_description text, p_id_parent text,
  p_acad_data text, p_id_mobility_group integer, p_people_projection double precision, p_report_format text,
  p_after_calc_mode text, p_count_step double precision, p_max_calc_time double precision, p_id_typical_pp text,
  p_a double precision, p_c double precision, p_t0 double precision)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_computing.fn_kv_calc_file_save(p_oper_id_user, p_oper_ip, p_id,
                                            sh_computing.fn_kv_text_to_uuid(btrim(p_id_parent)), p_name, 8);
  INSERT INTO sh_computing_ete_it.tbl_calcs_c AS t (
    id, oper_id_user, oper_ip, description, acad_data, id_mobility_group, people_projection, report_format,
    after_calc_mode, count_step, max_calc_time, id_typical_pp, a, c, t0, id_last_status, plots_od, links_od,
    people_od, oper_type)
  VALUES (
    p_id, p_oper_id_user, p_oper_ip, p_description, coalesce(p_acad_data, ''), p_id_mobility_group,
    p_people_projection, p_report_format, p_after_calc_mode, p_count_step, p_max_calc_time,
    sh_computing.fn_kv_text_to_uuid(btrim(p_id_typical_pp)), p_a, p_c, p_t0,
    (SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = p_id),
    clock_timestamp()::timestamp, clock_timestamp()::timestamp, clock_timestamp()::timestamp, 1)
  ON CONFLICT (id) DO UPDATE SET
    oper_id_user = excluded.oper_id_user, oper_ip = excluded.oper_ip, description = excluded.description,
    acad_data = excluded.acad_data, id_mobility_group = excluded.id_mobility_group,
    people_projection = excluded.people_projection, report_format = excluded.report_format,
    after_calc_mode = excluded.after_calc_mode, count_step = excluded.count_step,
    max_calc_time = excluded.max_calc_time, id_typical_pp = excluded.id_typical_pp, a = excluded.a,
    c = excluded.c, t0 = excluded.t0, oper_type = 2, oper_date = localtimestamp;
  RETURN p_id;
END;
$$;

-- After the rows: links and people left without their plot go. The rows came by COPY in
-- this very transaction and no statistics know them yet: planned as a row or two, a
-- nested loop compared each person with every plot of the calculation (minutes for a
-- large save). Joins that do not hinge on the count: each a hashed anti-join.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_calc_after_iu(p_id uuid) RETURNS uuid
LANGUAGE plpgsql SET enable_nestloop = off AS $$
BEGIN
  PERFORM sh_computing_ete_it.fn_kv_calc_write(p_id);
  DELETE FROM sh_computing_ete_it.tbl_plots_links_c l
  WHERE l.id_calc = p_id
    AND NOT EXISTS (SELECT 1 FROM sh_computing_ete_it.tbl_plots_c p WHERE p.id_calc = p_id AND p.id = l.id_plot_from);
  DELETE FROM sh_computing_ete_it.tbl_plots_links_c l
  WHERE l.id_calc = p_id
    AND NOT EXISTS (SELECT 1 FROM sh_computing_ete_it.tbl_plots_c p WHERE p.id_calc = p_id AND p.id = l.id_plot_to);
  DELETE FROM sh_computing_ete_it.tbl_people_c h
  WHERE h.id_calc = p_id
    AND NOT EXISTS (SELECT 1 FROM sh_computing_ete_it.tbl_plots_c p WHERE p.id_calc = p_id AND p.id = h.id_plot);
  RETURN p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_od_u(p_id uuid) RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_ete_it.fn_kv_calc_write(p_id);
  UPDATE sh_computing_ete_it.tbl_calcs_c
  SET plots_od = clock_timestamp()::timestamp, links_od = clock_timestamp()::timestamp,
      people_od = clock_timestamp()::timestamp
  WHERE id = p_id;
  RETURN p_id;
END;
$$;

-- Rows of the calculation var.id_calc by id, with a stored row's values in the program's
-- order (new rows come by COPY).
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_plots_iu(id uuid, type_plot text, number text,
    people_count integer, width double precision, length double precision, t0 double precision,
    a double precision, c double precision, id_typical_pp uuid, id_mobility_group integer,
    people_projection double precision, i_id bigint,
    v1_x double precision, v1_y double precision, v1_z double precision,
    v2_x double precision, v2_y double precision, v2_z double precision,
    v3_x double precision, v3_y double precision, v3_z double precision,
    v4_x double precision, v4_y double precision, v4_z double precision,
    facet integer, is_facet_blocked boolean, offset_of_exit_pointer double precision, id_floor uuid,
    i_id_floor integer, ladder_height double precision, ladder_length double precision)
RETURNS uuid
LANGUAGE sql AS $$
  INSERT INTO sh_computing_ete_it.tbl_plots_c AS t (id_calc, oper_id_user, oper_ip, id, type_plot, number,
      people_count, width, length, t0, a, c, id_typical_pp, id_mobility_group, people_projection, i_id,
      v1_x, v1_y, v1_z, v2_x, v2_y, v2_z, v3_x, v3_y, v3_z, v4_x, v4_y, v4_z, facet, is_facet_blocked,
      offset_of_exit_pointer, id_floor, i_id_floor, ladder_height, ladder_length)
  VALUES (sh_computing.fn_kv_field_write_calc(),
          sh_computing.fn_kv_text_to_uuid(current_setting('var.oper_id_user', true)),
          nullif(btrim(coalesce(current_setting('var.oper_ip', true), '')), '')::inet,
          id, type_plot, number, people_count, width, length, t0, a, c, id_typical_pp, id_mobility_group,
          people_projection, i_id, v1_x, v1_y, v1_z, v2_x, v2_y, v2_z, v3_x, v3_y, v3_z, v4_x, v4_y, v4_z,
          facet, is_facet_blocked, offset_of_exit_pointer, id_floor, i_id_floor, ladder_height, ladder_length)
  ON CONFLICT (id_calc, id) DO UPDATE
  SET type_plot = excluded.type_plot, number = excluded.number, people_count = excluded.people_count,
      width = excluded.width, length = excluded.length, t0 = excluded.t0, a = excluded.a, c = excluded.c,
      id_typical_pp = excluded.id_typical_pp, id_mobility_group = excluded.id_mobility_group,
      people_projection = excluded.people_projection, i_id = excluded.i_id,
      v1_x = excluded.v1_x, v1_y = excluded.v1_y, v1_z = excluded.v1_z,
      v2_x = excluded.v2_x, v2_y = excluded.v2_y, v2_z = excluded.v2_z,
      v3_x = excluded.v3_x, v3_y = excluded.v3_y, v3_z = excluded.v3_z,
      v4_x = excluded.v4_x, v4_y = excluded.v4_y, v4_z = excluded.v4_z,
      facet = excluded.facet, is_facet_blocked = excluded.is_facet_blocked,
      offset_of_exit_pointer = excluded.offset_of_exit_pointer, id_floor = excluded.id_floor,
      i_id_floor = excluded.i_id_floor, ladder_height = excluded.ladder_height,
      ladder_length = excluded.ladder_length, oper_type = 2, oper_date = localtimestamp
  RETURNING t.id;
$$;

-- The plot goes with its people and the links from and to it.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_plots_d(p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_calc constant uuid := sh_computing.fn_kv_field_write_calc();
BEGIN
  DELETE FROM sh_computing_ete_it.tbl_people_c WHERE id_calc = v_calc AND id_plot = p_id;
  DELETE FROM sh_computing_ete_it.tbl_plots_links_c
  WHERE id_calc = v_calc AND (id_plot_from = p_id OR id_plot_to = p_id);
  DELETE FROM sh_computing_ete_it.tbl_plots_c WHERE id_calc = v_calc AND id = p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_plots_links_iu(id uuid, id_plot_from uuid, id_plot_to uuid,
    l_j double precision, m1 boolean, m2 boolean, m3 boolean, m4 boolean, m5 boolean, m6 boolean, m7 boolean,
    m8 boolean, m9 boolean, m10 boolean, i_id_plot_from integer, i_id_plot_to integer, b_min double precision,
    b_min_manually boolean, b_face_index_from integer, b_face_index_to integer, b_pos_from double precision,
    b_pos_to double precision)
RETURNS uuid
LANGUAGE sql AS $$
  INSERT INTO sh_computing_ete_it.tbl_plots_links_c AS t (id_calc, oper_id_user, oper_ip, id, id_plot_from,
      id_plot_to, l_j, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, i_id_plot_from, i_id_plot_to, b_min,
      b_min_manually, b_face_index_from, b_face_index_to, b_pos_from, b_pos_to)
  VALUES (sh_computing.fn_kv_field_write_calc(),
          sh_computing.fn_kv_text_to_uuid(current_setting('var.oper_id_user', true)),
          nullif(btrim(coalesce(current_setting('var.oper_ip', true), '')), '')::inet,
          id, id_plot_from, id_plot_to, l_j, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, i_id_plot_from,
          i_id_plot_to, b_min, b_min_manually, b_face_index_from, b_face_index_to, b_pos_from, b_pos_to)
  ON CONFLICT (id_calc, id) DO UPDATE
  SET id_plot_from = excluded.id_plot_from, id_plot_to = excluded.id_plot_to, l_j = excluded.l_j,
      m1 = excluded.m1, m2 = excluded.m2, m3 = excluded.m3, m4 = excluded.m4, m5 = excluded.m5,
      m6 = excluded.m6, m7 = excluded.m7, m8 = excluded.m8, m9 = excluded.m9, m10 = excluded.m10,
      i_id_plot_from = excluded.i_id_plot_from, i_id_plot_to = excluded.i_id_plot_to, b_min = excluded.b_min,
      b_min_manually = excluded.b_min_manually, b_face_index_from = excluded.b_face_index_from,
      b_face_index_to = excluded.b_face_index_to, b_pos_from = excluded.b_pos_from, b_pos_to = excluded.b_pos_to,
      oper_type = 2, oper_date = localtimestamp
  RETURNING t.id;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_plots_links_d(p_id uuid) RETURNS void
LANGUAGE sql AS $$
  DELETE FROM sh_computing_ete_it.tbl_plots_links_c WHERE id_calc = sh_computing.fn_kv_field_write_calc() AND id = p_id;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_people_iu(id uuid, id_plot uuid, x double precision,
    name text, a double precision, c double precision, id_typical_pp uuid, id_mobility_group integer,
    people_projection double precision, i_id integer, i_id_plot integer, x_auto_calc boolean)
RETURNS uuid
LANGUAGE sql AS $$
  INSERT INTO sh_computing_ete_it.tbl_people_c AS t (id_calc, oper_id_user, oper_ip, id, id_plot, x, name, a, c,
      id_typical_pp, id_mobility_group, people_projection, i_id, i_id_plot, x_auto_calc)
  VALUES (sh_computing.fn_kv_field_write_calc(),
          sh_computing.fn_kv_text_to_uuid(current_setting('var.oper_id_user', true)),
          nullif(btrim(coalesce(current_setting('var.oper_ip', true), '')), '')::inet,
          id, id_plot, x, name, a, c, id_typical_pp, id_mobility_group, people_projection, i_id, i_id_plot,
          x_auto_calc)
  ON CONFLICT (id_calc, id) DO UPDATE
  SET id_plot = excluded.id_plot, x = excluded.x, name = excluded.name, a = excluded.a, c = excluded.c,
      id_typical_pp = excluded.id_typical_pp, id_mobility_group = excluded.id_mobility_group,
      people_projection = excluded.people_projection, i_id = excluded.i_id, i_id_plot = excluded.i_id_plot,
      x_auto_calc = excluded.x_auto_calc, oper_type = 2, oper_date = localtimestamp
  RETURNING t.id;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_people_d(p_id uuid) RETURNS void
LANGUAGE sql AS $$
  DELETE FROM sh_computing_ete_it.tbl_people_c WHERE id_calc = sh_computing.fn_kv_field_write_calc() AND id = p_id;
$$;

-- Report orders: a user orders a report of a calculation (format and options as a small
-- XML text in data), the report server builds it and moves the status on; the client
-- reads the orders back. A deleted order stays as a row with oper_type 3. The orders are
-- kept where only the schema's owner (the report server, the web application) reads them;
-- users read them through the view of the client's name, each the orders of the
-- calculations he may read.

CREATE TABLE IF NOT EXISTS sh_systems.tbl_files_report_options_s (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_user_owner uuid NOT NULL,
  id_parent uuid,
  id_file_type uuid,
  id_file uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  status text NOT NULL DEFAULT 'START' CHECK (status IN ('START', 'BUSY', 'READY', 'SENT', 'ERROR')),
  data text,
  filepath text,
  filename text,
  generation_time integer,
  size bigint,
  send_email boolean NOT NULL DEFAULT false,
  -- 1 ordered, 2 changed by the report server, 3 deleted
  oper_type smallint NOT NULL DEFAULT 1,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);
CREATE INDEX IF NOT EXISTS ix_files_report_options_file ON sh_systems.tbl_files_report_options_s (id_file);

CREATE OR REPLACE VIEW sh_systems.tbl_files_report_options_c WITH (security_barrier) AS
  SELECT r.* FROM sh_systems.tbl_files_report_options_s r WHERE sh_computing.fn_kv_files_can_read(r.id_file);

-- A new order (status START) of a calculation the session's user owns or sees shared; at
-- most three orders that are not deleted per calculation. Returns the order's id.
CREATE OR REPLACE FUNCTION sh_systems.fn_files_report_options_i(
  p_oper_id_user uuid, p_oper_ip inet, p_id_file uuid, p_name_file_type text, p_data text, p_status text,
  p_id_parent uuid, p_filename text, p_send_email boolean)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
  v_id uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  -- the lock makes the count below hold for concurrent orders of one calculation
  SELECT * INTO v_file FROM sh_computing.tbl_kv_files WHERE id = p_id_file AND i_id_file_type <> 0 FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'INCORRECT_CALC: расчёт % не найден', p_id_file USING ERRCODE = 'P0001';
  END IF;
  IF NOT sh_computing.fn_kv_files_user_can_read(p_oper_id_user, p_id_file) THEN
    RAISE EXCEPTION 'REPORT_ACCESS_DENIED: %', p_id_file USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(p_status, 'START') <> 'START' THEN
    RAISE EXCEPTION 'INCORRECT_REPORT_STATUS: %', p_status USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(btrim(p_filename), '') = '' THEN
    RAISE EXCEPTION 'FILE_NAME_EMPTY: имя отчёта не может быть пустым' USING ERRCODE = 'P0001';
  END IF;
  IF (SELECT count(*) FROM sh_systems.tbl_files_report_options_s
      WHERE id_file = p_id_file AND oper_type <> 3) >= 3 THEN
    RAISE EXCEPTION 'TOO_MANY_REPORTS' USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_systems.tbl_files_report_options_s
    (id_user_owner, id_parent, id_file_type, id_file, status, data, filename, send_email, oper_type, oper_ip, oper_date)
  VALUES (p_oper_id_user, coalesce(p_id_parent, v_file.id_parent),
          (SELECT t.id FROM sh_computing.tbl_sys_file_types t WHERE t.name_file_type = p_name_file_type),
          p_id_file, 'START', p_data, p_filename, coalesce(p_send_email, false), 1, p_oper_ip, clock_timestamp())
  RETURNING id INTO v_id;
  UPDATE sh_computing.tbl_kv_files SET time_change_report = clock_timestamp() WHERE id = p_id_file;
  -- the stand-in's report server works at once (59_stub_steps.sql)
  PERFORM sh_systems.fn_stub_report_build(v_id);
  RETURN v_id;
END;
$$;

-- Deletes an order (marks it with oper_type 3): the user who ordered it or the owner of
-- the calculation, while he may read the calculation. Returns the order's id.
CREATE OR REPLACE FUNCTION sh_systems.fn_files_report_options_d(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_order sh_systems.tbl_files_report_options_s;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  SELECT * INTO v_order FROM sh_systems.tbl_files_report_options_s WHERE id = p_id AND oper_type <> 3 FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'REPORT_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF NOT sh_computing.fn_kv_files_user_can_read(p_oper_id_user, v_order.id_file)
     OR NOT (v_order.id_user_owner = p_oper_id_user OR EXISTS (
       SELECT 1 FROM sh_computing.tbl_kv_files f WHERE f.id = v_order.id_file AND f.id_user = p_oper_id_user)) THEN
    RAISE EXCEPTION 'REPORT_ACCESS_DENIED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  UPDATE sh_systems.tbl_files_report_options_s
  SET oper_type = 3, oper_ip = p_oper_ip, oper_date = clock_timestamp()
  WHERE id = p_id;
  UPDATE sh_computing.tbl_kv_files SET time_change_report = clock_timestamp() WHERE id = v_order.id_file;
  RETURN p_id;
END;
$$;

-- The report server's step (the stand-in's, for demos and tests): moves an order to a
-- status and records what it built.
CREATE OR REPLACE FUNCTION sh_systems.fn_files_report_options_status_u(
  p_id uuid, p_status text, p_filepath text, p_size bigint, p_generation_time integer)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  UPDATE sh_systems.tbl_files_report_options_s
  SET status = p_status, filepath = p_filepath, size = p_size, generation_time = p_generation_time,
      oper_type = 2, oper_date = clock_timestamp()
  WHERE id = p_id AND oper_type <> 3;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'REPORT_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  UPDATE sh_computing.tbl_kv_files f SET time_change_report = clock_timestamp()
  FROM sh_systems.tbl_files_report_options_s r WHERE r.id = p_id AND f.id = r.id_file;
END;
$$;

-- The orders of a calculation that are not deleted, oldest first, for its owner or a user
-- it is shared with (the session's bound user); nobody else gets a row.
CREATE OR REPLACE FUNCTION sh_systems.fnw_files_report_options_s(p_id uuid)
RETURNS TABLE (id uuid, id_file uuid, data text, status text, filename text, filepath text, send_email boolean,
               size bigint, generation_time integer, oper_date timestamp)
LANGUAGE sql STABLE AS $$
  SELECT r.id, r.id_file, r.data, r.status, r.filename, r.filepath, r.send_email, r.size, r.generation_time,
         r.oper_date
  FROM sh_systems.tbl_files_report_options_s r
  WHERE r.id_file = p_id AND r.oper_type <> 3 AND sh_computing.fn_kv_files_can_read(p_id)
  ORDER BY r.oper_date, r.id;
$$;

-- May the web application hand out the stored document of this id? Only one it made for an
-- order that is not deleted, or a legislation document of the catalogue (public to every
-- user); nothing else stored there, whatever its id.
CREATE OR REPLACE FUNCTION sh_web.fn_report_servable(p_id text) RETURNS boolean
LANGUAGE plpgsql STABLE AS $$
BEGIN
  -- the cast only after the test: a file name is no uuid
  IF p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN
    IF EXISTS (SELECT 1 FROM sh_systems.tbl_files_report_options_s r WHERE r.id = p_id::uuid AND r.oper_type <> 3) THEN
      RETURN true;
    END IF;
  END IF;
  RETURN EXISTS (SELECT 1 FROM sh_sfod.tbl_kv_fod f WHERE f.filename_on_disc = p_id);
END;
$$;

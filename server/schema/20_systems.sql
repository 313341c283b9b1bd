-- Objects the application core reaches after login: the error log upload, the hardware
-- report, the user's feature keys and the calculation-file types the user may create.

-- Error log records uploaded by the clients.
CREATE TABLE IF NOT EXISTS sh_systems.tbl_kv_sys_error_log (
  id bigserial PRIMARY KEY,
  id_user text,
  id_calc text,
  par text,
  subpar text,
  message text NOT NULL,
  sql_text text,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);

-- One record per call. A record without a message, or one carrying the refusal mark
-- (tests use it to see a refused batch), is refused.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_sys_error_log_i(
  p_id_user text, p_id_calc text, p_par text, p_subpar text, p_message text, p_sql_text text) RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE
  v_id bigint;
BEGIN
  IF coalesce(p_message, '') = '' THEN
    RAISE EXCEPTION 'ERROR_LOG_NO_MESSAGE' USING ERRCODE = 'P0001';
  END IF;
  IF position('KV_LOG_REFUSED' IN p_message) > 0 THEN
    RAISE EXCEPTION 'ERROR_LOG_REFUSED: %', left(p_message, 64) USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_systems.tbl_kv_sys_error_log (id_user, id_calc, par, subpar, message, sql_text)
  VALUES (p_id_user, p_id_calc, p_par, p_subpar, p_message, p_sql_text)
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

-- Hardware reports, one row per user and report hash.
CREATE TABLE IF NOT EXISTS sh_test_db_speedmonitoring.tbl_hard_statistics (
  id bigserial PRIMARY KEY,
  oper_id_user uuid,
  hash_row text NOT NULL,
  vendor_cpu text,
  name_cpu text,
  count_cores_cpu smallint,
  avx_cpu boolean,
  avx2_cpu boolean,
  vendor_gpu text,
  name_gpu text,
  open_gl_version text,
  screen_size_x integer,
  screen_size_y integer,
  name_od text,
  version_od text,
  oper_date timestamp NOT NULL DEFAULT localtimestamp,
  send_count integer NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX IF NOT EXISTS ix_hard_statistics_user_hash
  ON sh_test_db_speedmonitoring.tbl_hard_statistics (coalesce(oper_id_user::text, ''), hash_row);

-- Stores a report; the same report again only counts and stamps the row.
CREATE OR REPLACE FUNCTION sh_test_db_speedmonitoring.fn_hard_statistics_iu(
  p_oper_id_user uuid, p_hash_row text, p_vendor_cpu text, p_name_cpu text, p_count_cores_cpu smallint,
  p_avx_cpu boolean, p_avx2_cpu boolean, p_vendor_gpu text, p_name_gpu text, p_open_gl_version text,
  p_screen_size_x integer, p_screen_size_y integer, p_name_od text, p_version_od text) RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE
  v_id bigint;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF coalesce(p_hash_row, '') = '' THEN
    RAISE EXCEPTION 'HARD_STATISTICS_NO_HASH' USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_test_db_speedmonitoring.tbl_hard_statistics (
    oper_id_user, hash_row, vendor_cpu, name_cpu, count_cores_cpu, avx_cpu, avx2_cpu, vendor_gpu, name_gpu,
    open_gl_version, screen_size_x, screen_size_y, name_od, version_od)
  VALUES (p_oper_id_user, p_hash_row, p_vendor_cpu, p_name_cpu, p_count_cores_cpu, p_avx_cpu, p_avx2_cpu,
    p_vendor_gpu, p_name_gpu, p_open_gl_version, p_screen_size_x, p_screen_size_y, p_name_od, p_version_od)
  ON CONFLICT (coalesce(oper_id_user::text, ''), hash_row) DO UPDATE
    SET oper_date = localtimestamp,
        send_count = sh_test_db_speedmonitoring.tbl_hard_statistics.send_count + 1
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

-- Feature keys ("FF_...") granted to users; a row without a user grants the key to everyone.
CREATE TABLE IF NOT EXISTS sh_admin.tbl_af_user_ff_access (
  id bigserial PRIMARY KEY,
  id_user uuid,
  name text NOT NULL
);

-- The keys of the session's bound user; a session nobody logged in to has none.
CREATE OR REPLACE VIEW sh_admin.vw_af_type_ff_access WITH (security_barrier) AS
  WITH u AS (SELECT sh_systems.fn_kv_bound_user() AS id_user)
  SELECT DISTINCT a.name
  FROM sh_admin.tbl_af_user_ff_access a JOIN u ON a.id_user IS NULL OR a.id_user = u.id_user
  WHERE u.id_user IS NOT NULL;

-- Calculation-file types.
CREATE TABLE IF NOT EXISTS sh_computing.tbl_sys_file_types (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  name_file_type text NOT NULL UNIQUE,
  id_type_ff bigint NOT NULL DEFAULT 1,
  name_type_ff text NOT NULL DEFAULT 'FF_FILES',
  swf text,
  class_obj text,
  title text,
  ref_help text,
  tool_tip text,
  hotkey text,
  icon text,
  sort bigint NOT NULL DEFAULT 0
);

INSERT INTO sh_computing.tbl_sys_file_types (name_file_type, title, sort) VALUES
  ('TF_FOLDER', 'Папка', 1),
  ('TF_CALC_ETE_IT', 'Расчёт времени эвакуации (индивидуально-поточная модель)', 2),
  ('TF_CALC_ETE_IS', 'Расчёт времени эвакуации (имитационно-стохастическая модель)', 3),
  ('TF_CALC_OFP_ZONE', 'Расчёт ОФП (зонная модель)', 4),
  ('TF_CALC_NET_IM', 'Расчёт ОФП (интегральная модель)', 5),
  ('TF_CRIT_TIME_6M', 'Расчёт критической продолжительности пожара', 6),
  ('TF_CALC_NET', 'Расчёт времени эвакуации (упрощённая аналитическая модель)', 7),
  ('TF_CALC_NET_MS', 'Расчёт времени эвакуации (многопоточная модель)', 8),
  ('TF_CALC_FIELD', 'Расчёт ОФП (полевая модель)', 9),
  ('TF_CALC_FDS', 'Расчёт ОФП (полевая модель, внешний решатель)', 10),
  ('TF_CALC_RISK_INDUSTRIAL', 'Расчёт риска на производственном объекте', 11),
  ('TF_CALC_ES_FSR', 'Экспертная система: пожарный риск', 12),
  ('TF_CALC_ES_FSD', 'Экспертная система: требования', 13),
  ('TF_CALC_ES_FSAP', 'Экспертная система: автоматика', 14),
  ('TF_CALC_ES_CALC', 'Экспертная система: расчёт', 15),
  ('TF_CALC_OBJECT', 'Объект', 16)
ON CONFLICT (name_file_type) DO NOTHING;

-- Which file types a user may write; a row without a user applies to everyone.
CREATE TABLE IF NOT EXISTS sh_computing.tbl_sys_file_type_access (
  id bigserial PRIMARY KEY,
  id_user uuid,
  name_file_type text NOT NULL REFERENCES sh_computing.tbl_sys_file_types (name_file_type),
  write boolean NOT NULL DEFAULT true
);

-- The file types every account may create once it is active: the folder, each calculation
-- kind the program registers and the kinds the network models export into. A model that
-- registers a new kind adds its type here; activation (48_signup.sql) and the demo users
-- take their rights from this one list.
CREATE TABLE IF NOT EXISTS sh_computing.tbl_sys_file_type_starter (
  name_file_type text PRIMARY KEY REFERENCES sh_computing.tbl_sys_file_types (name_file_type)
);
INSERT INTO sh_computing.tbl_sys_file_type_starter (name_file_type) VALUES
  ('TF_FOLDER'),
  ('TF_CALC_NET_IM'), ('TF_CALC_OFP_ZONE'), ('TF_CRIT_TIME_6M'),
  ('TF_CALC_NET'), ('TF_CALC_NET_MS'), ('TF_CALC_ETE_IT'),
  ('TF_CALC_ES_FSR'), ('TF_CALC_ES_FSD'), ('TF_CALC_ES_FSAP'), ('TF_CALC_ES_CALC'),
  ('TF_CALC_RISK_INDUSTRIAL'), ('TF_CALC_FIELD'), ('TF_CALC_FDS')
ON CONFLICT (name_file_type) DO NOTHING;

-- Gives the user the write right to every starter type he has no row for yet (a right an
-- administrator took away stays away); returns how many he got.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_file_types_grant_starter(p_id_user uuid) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_count integer;
BEGIN
  INSERT INTO sh_computing.tbl_sys_file_type_access (id_user, name_file_type)
  SELECT p_id_user, s.name_file_type FROM sh_computing.tbl_sys_file_type_starter s
  WHERE p_id_user IS NOT NULL AND NOT EXISTS (
    SELECT 1 FROM sh_computing.tbl_sys_file_type_access a
    WHERE a.id_user = p_id_user AND a.name_file_type = s.name_file_type);
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count;
END;
$$;

-- Every file type of the feature (all features for NULL) with the user's write right.
-- The third argument narrows the list to one file type (NULL: all).
CREATE OR REPLACE FUNCTION sh_computing.fn_sys_file_types_s(
  p_oper_id_user uuid, p_key_ff text, p_name_file_type text) RETURNS SETOF record
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  RETURN QUERY
  SELECT t.id, t.name_file_type, t.id_type_ff, t.name_type_ff, t.swf, t.class_obj, t.title, t.ref_help,
         t.tool_tip, t.hotkey, t.icon,
         EXISTS (SELECT 1 FROM sh_computing.tbl_sys_file_type_access a
                 WHERE a.name_file_type = t.name_file_type AND a.write
                   AND (a.id_user IS NULL OR a.id_user = p_oper_id_user)) AS write,
         t.sort
  FROM sh_computing.tbl_sys_file_types t
  WHERE (p_key_ff IS NULL OR t.name_type_ff = p_key_ff)
    AND (p_name_file_type IS NULL OR t.name_file_type = p_name_file_type)
  ORDER BY t.sort;
END;
$$;

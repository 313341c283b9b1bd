-- What every calculation schema shares: the calculation's entry in the users' file tree
-- (made and stamped by a save, copied), its status as the computing server moves it, and
-- the edit sessions of the models that keep one. A model schema keeps its own data in its
-- tbl_calcs_c (with the column id_last_status) and calls these from its own functions
-- (fn_calcs_start_u, its save and copy functions).

-- Server edit sessions: at most one user edits a calculation at a time.
CREATE TABLE IF NOT EXISTS sh_computing.tbl_kv_calc_edit_sessions (
  id_calc uuid PRIMARY KEY REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_user uuid NOT NULL,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);

-- Types of the events the computing server records during a calculation; the client
-- reads them all and shows the description.
CREATE TABLE IF NOT EXISTS sh_computing.tbl_sys_calc_event_types (
  id integer PRIMARY KEY,
  name text NOT NULL,
  description text
);

-- Refusals common to every write of a calculation: a user other than the session's, no
-- client address, no right to write, or the calculation edited by another user.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_calc_check_write(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS sh_computing.tbl_kv_files
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
  v_key text := coalesce(current_setting('var.oper_session_key', true), '');
  v_row record;
BEGIN
  -- Every row of a save comes through here: the session's key is looked up in the file's
  -- own statement (as fn_kv_key_binds does), and the full check (fn_kv_oper_user) runs
  -- only when that finds none.
  SELECT f AS file, v_key <> '' AND EXISTS (
           SELECT 1 FROM sh_admin.tbl_kv_sessions s
           WHERE s.key_hash = sha256(convert_to(v_key, 'UTF8')) AND s.id_user = p_oper_id_user
             AND s.time_use > localtimestamp - sh_systems.fn_kv_key_lifetime()) AS bound
  INTO v_row
  FROM sh_computing.tbl_kv_files f WHERE f.id = p_id AND f.i_id_file_type <> 0 FOR UPDATE OF f;
  v_file := v_row.file;
  IF NOT coalesce(v_row.bound, false) THEN
    PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  END IF;
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  IF v_file.id IS NULL THEN
    RETURN NULL;
  END IF;
  IF p_oper_id_user IS NULL OR NOT sh_computing.fn_kv_files_can_write(p_oper_id_user, p_id) THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_kv_calc_edit_sessions
             WHERE id_calc = p_id AND id_user <> p_oper_id_user) THEN
    RAISE EXCEPTION 'CALC_EDIT_LOCKED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  RETURN v_file;
END;
$$;

-- The file entry of a saved calculation: a new calculation gets one in the user's folder
-- (none: at the top of the tree), an existing one is checked and renamed when a name is
-- given. Either way its data stamp moves. Returns the id.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_calc_file_save(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent uuid, p_name text, p_i_id_file_type integer)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_id IS NULL THEN
    RAISE EXCEPTION 'INCORRECT_CALC: нет идентификатора расчёта' USING ERRCODE = 'P0001';
  END IF;
  v_file := sh_computing.fn_kv_calc_check_write(p_oper_id_user, p_oper_ip, p_id);
  IF v_file.id IS NULL THEN
    IF p_oper_id_user IS NULL THEN
      RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_id USING ERRCODE = 'P0001';
    END IF;
    IF EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = p_id) THEN
      RAISE EXCEPTION 'INCORRECT_CALC: % - папка', p_id USING ERRCODE = 'P0001';
    END IF;
    IF coalesce(btrim(p_name), '') = '' THEN
      RAISE EXCEPTION 'FILE_NAME_EMPTY: имя файла не может быть пустым' USING ERRCODE = 'P0001';
    END IF;
    IF p_id_parent IS NOT NULL AND NOT EXISTS (
         SELECT 1 FROM sh_computing.tbl_kv_files
         WHERE id = p_id_parent AND i_id_file_type = 0 AND id_user = p_oper_id_user) THEN
      RAISE EXCEPTION 'FOLDER_NOT_FOUND: папка % недоступна', p_id_parent USING ERRCODE = 'P0001';
    END IF;
    INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, time_change_calc, oper_ip)
    VALUES (p_id, p_id_parent, p_oper_id_user, p_name, p_i_id_file_type, clock_timestamp()::timestamp, p_oper_ip);
    RETURN p_id;
  END IF;
  IF v_file.i_id_file_type IS DISTINCT FROM p_i_id_file_type THEN
    RAISE EXCEPTION 'INCORRECT_CALC: тип файла % не совпадает', p_i_id_file_type USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(v_file.id_last_status, 0) <> 0 THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: расчёт % уже поставлен на исполнение', p_id USING ERRCODE = 'P0001';
  END IF;
  UPDATE sh_computing.tbl_kv_files
  SET name = coalesce(nullif(btrim(p_name), ''), name), time_change_calc = clock_timestamp()::timestamp,
      version = version + 1, oper_ip = p_oper_ip, oper_date = localtimestamp
  WHERE id = p_id;
  RETURN p_id;
END;
$$;

-- Queues a calculation: it must exist, be writable and not be queued or calculated yet.
-- Returns the new status (1).
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_calc_start(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  v_file := sh_computing.fn_kv_calc_check_write(p_oper_id_user, p_oper_ip, p_id);
  IF v_file.id IS NULL THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(v_file.id_last_status, 0) <> 0 THEN
    RAISE EXCEPTION 'CALC_ALREADY_STARTED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  UPDATE sh_computing.tbl_kv_files SET id_last_status = 1, oper_ip = p_oper_ip, oper_date = localtimestamp
  WHERE id = p_id;
  RETURN 1;
END;
$$;

-- The computing server's step: a new status of a calculation (7 running, 3 and 5 with
-- results, 4 and 6 failed, 0 reset). Results move the results stamp. The kinds whose
-- status travels with their inputs (1, 2, 4, 5, 6, and the field and FDS models 3 and 15,
-- whose programs reload only when a stamp moved) move the inputs stamp too, so a client
-- re-reads the status. Returns the status.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_calc_set_status(p_id uuid, p_status integer)
RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
  IF p_status IS NULL OR p_status NOT BETWEEN 0 AND 7 THEN
    RAISE EXCEPTION 'CALC_STATUS_INVALID: %', p_status USING ERRCODE = 'P0001';
  END IF;
  UPDATE sh_computing.tbl_kv_files
  SET id_last_status = nullif(p_status, 0),
      time_change_res = CASE WHEN p_status IN (3, 5) THEN clock_timestamp()::timestamp
                             WHEN p_status = 0 THEN NULL ELSE time_change_res END,
      time_change_calc = CASE WHEN i_id_file_type IN (1, 2, 3, 4, 5, 6, 15) THEN clock_timestamp()::timestamp
                              ELSE time_change_calc END
  WHERE id = p_id AND i_id_file_type <> 0;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  RETURN p_status;
END;
$$;

-- The file entry of a copy: the user's own calculation, or one shared with him with the
-- right to copy, goes into one of the user's folders (none: the source's folder when the
-- user owns the source, else the top of the tree), as the target type; every export and
-- import between kinds makes its copy here. The copy has no status and no results.
-- Returns the new id.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_calc_file_copy(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent uuid, p_new_name text, p_i_id_file_type integer)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
  v_parent uuid := p_id_parent;
  v_id uuid := gen_random_uuid();
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  SELECT * INTO v_file FROM sh_computing.tbl_kv_files f
  WHERE f.id = p_id AND f.i_id_file_type <> 0 AND sh_computing.fn_kv_files_user_can_read(p_oper_id_user, f.id);
  IF NOT FOUND THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  -- a share lets its user read the calculation; a copy of his own needs the right to copy
  IF v_file.id_user <> p_oper_id_user AND NOT EXISTS (
       SELECT 1 FROM sh_computing.tbl_kv_files_shared s
       WHERE s.id_file = p_id AND s.id_user = p_oper_id_user AND s.can_copy) THEN
    RAISE EXCEPTION 'CALC_COPY_DENIED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(btrim(p_new_name), '') = '' THEN
    RAISE EXCEPTION 'FILE_NAME_EMPTY: имя файла не может быть пустым' USING ERRCODE = 'P0001';
  END IF;
  IF v_parent IS NULL AND v_file.id_user = p_oper_id_user THEN
    v_parent := v_file.id_parent;
  END IF;
  -- an export names the calculation's own folder; a user it is shared with has his copy at
  -- the top of his tree (the owner's folder is not his)
  IF v_parent IS NOT DISTINCT FROM v_file.id_parent AND v_file.id_user <> p_oper_id_user THEN
    v_parent := NULL;
  END IF;
  IF v_parent IS NOT NULL AND NOT EXISTS (
       SELECT 1 FROM sh_computing.tbl_kv_files
       WHERE id = v_parent AND i_id_file_type = 0 AND id_user = p_oper_id_user) THEN
    RAISE EXCEPTION 'FOLDER_NOT_FOUND: папка % недоступна', v_parent USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, id_cluster_db, time_change_calc, oper_ip)
  VALUES (v_id, v_parent, p_oper_id_user, p_new_name, coalesce(p_i_id_file_type, v_file.i_id_file_type),
          v_file.id_cluster_db, clock_timestamp()::timestamp, p_oper_ip);
  RETURN v_id;
END;
$$;

-- Opens the user's edit session of a calculation (again: only stamps it). Refused while
-- another user edits it, or when the calculation is queued or calculated.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_calc_edit_begin(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  v_file := sh_computing.fn_kv_calc_check_write(p_oper_id_user, p_oper_ip, p_id);
  IF v_file.id IS NULL THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(v_file.id_last_status, 0) <> 0 THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: расчёт % уже поставлен на исполнение', p_id USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_computing.tbl_kv_calc_edit_sessions (id_calc, id_user, oper_ip)
  VALUES (p_id, p_oper_id_user, p_oper_ip)
  ON CONFLICT (id_calc) DO UPDATE SET oper_ip = excluded.oper_ip, oper_date = localtimestamp;
  RETURN true;
END;
$$;

-- Closes the user's edit session; true when there was one.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_calc_edit_end(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS boolean
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  DELETE FROM sh_computing.tbl_kv_calc_edit_sessions WHERE id_calc = p_id AND id_user = p_oper_id_user;
  RETURN FOUND;
END;
$$;

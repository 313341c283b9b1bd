-- The users' trees of folders and calculation files: the tree a user sees (own files and
-- files shared with the user), renaming and moving, deleting.

-- Folders (type 0) and calculation files of their owners. No foreign key on the parent:
-- a move checks its target itself, and damaged trees must stay representable.
CREATE TABLE IF NOT EXISTS sh_computing.tbl_kv_files (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_parent uuid,
  id_user uuid NOT NULL,
  name text NOT NULL,
  i_id_file_type integer NOT NULL DEFAULT 0,
  version integer NOT NULL DEFAULT 1,
  id_cluster_db integer,
  id_last_status integer,
  time_change_calc timestamp,
  time_change_res timestamp,
  time_change_report timestamp,
  time_change_shared_files timestamp,
  time_change_video_res timestamp,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);
CREATE INDEX IF NOT EXISTS ix_kv_files_user ON sh_computing.tbl_kv_files (id_user);
CREATE INDEX IF NOT EXISTS ix_kv_files_parent ON sh_computing.tbl_kv_files (id_parent);

-- Files and folders their owners share with other users; write lets them change them.
CREATE TABLE IF NOT EXISTS sh_computing.tbl_kv_files_shared (
  id_file uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_user uuid NOT NULL,
  write boolean NOT NULL DEFAULT false,
  PRIMARY KEY (id_file, id_user)
);

-- The session's user (var.oper_id_user) as uuid, as the login bound him; NULL when the
-- session presents no key of his.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_files_session_user() RETURNS uuid
LANGUAGE sql STABLE AS $$
  SELECT sh_systems.fn_kv_bound_user();
$$;

-- The tree of the session's user, only under the feature key FF_FILES. A shared entry
-- hangs under its folder only when that folder is shared with the user too; otherwise it
-- is at the top of the user's tree.
CREATE OR REPLACE VIEW sh_computing.vw_kv_files_c WITH (security_barrier) AS
  WITH u AS (
    SELECT sh_computing.fn_kv_files_session_user() AS id_user
    WHERE current_setting('var.oper_key_ff', true) = 'FF_FILES'
  )
  SELECT f.id, f.id_parent, f.name, true AS write, f.time_change_calc, f.time_change_res, f.time_change_report,
         f.time_change_shared_files, f.i_id_file_type, false AS is_shared, f.version, f.time_change_video_res,
         f.id_cluster_db, f.id_last_status, CASE WHEN f.i_id_file_type = 0 THEN 0 ELSE 1 END AS sort_file_type
  FROM sh_computing.tbl_kv_files f JOIN u ON f.id_user = u.id_user
  UNION ALL
  SELECT f.id,
         CASE WHEN EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files_shared p
                           WHERE p.id_file = f.id_parent AND p.id_user = u.id_user) THEN f.id_parent END,
         f.name, s.write, f.time_change_calc, f.time_change_res, f.time_change_report, f.time_change_shared_files,
         f.i_id_file_type, true, f.version, f.time_change_video_res, f.id_cluster_db, f.id_last_status,
         CASE WHEN f.i_id_file_type = 0 THEN 0 ELSE 1 END
  FROM sh_computing.tbl_kv_files_shared s
  JOIN u ON s.id_user = u.id_user
  JOIN sh_computing.tbl_kv_files f ON f.id = s.id_file
  WHERE f.id_user <> u.id_user;

-- May the user read the entry (his own, or shared with him)?
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_files_user_can_read(p_id_user uuid, p_id uuid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files f WHERE f.id = p_id AND f.id_user = p_id_user)
      OR EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files_shared s WHERE s.id_file = p_id AND s.id_user = p_id_user);
$$;

-- May the session's bound user read the entry? Views of other users' rows filter by it.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_files_can_read(p_id uuid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT sh_computing.fn_kv_files_user_can_read(sh_computing.fn_kv_files_session_user(), p_id);
$$;

-- May the user change the entry (owner, or shared with the right to write)?
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_files_can_write(p_id_user uuid, p_id uuid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files f WHERE f.id = p_id AND f.id_user = p_id_user)
      OR EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files_shared s
                 WHERE s.id_file = p_id AND s.id_user = p_id_user AND s.write);
$$;

-- Renames and moves an entry; returns its id. The target folder must be a writable
-- folder of the entry's owner, and neither the entry itself nor one inside it.
CREATE OR REPLACE FUNCTION sh_computing.fn_files_u(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_i_id_file_type integer, p_id_parent uuid, p_name text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  SELECT * INTO v_file FROM sh_computing.tbl_kv_files WHERE id = p_id FOR UPDATE;
  IF NOT FOUND OR NOT sh_computing.fn_kv_files_can_write(p_oper_id_user, p_id) THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF p_i_id_file_type IS DISTINCT FROM v_file.i_id_file_type THEN
    RAISE EXCEPTION 'INCORRECT_CALC: тип файла % не совпадает', p_i_id_file_type USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(btrim(p_name), '') = '' THEN
    RAISE EXCEPTION 'FILE_NAME_EMPTY: имя файла не может быть пустым' USING ERRCODE = 'P0001';
  END IF;
  IF p_id_parent IS NOT NULL THEN
    IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files
                   WHERE id = p_id_parent AND i_id_file_type = 0 AND id_user = v_file.id_user)
       OR NOT sh_computing.fn_kv_files_can_write(p_oper_id_user, p_id_parent) THEN
      RAISE EXCEPTION 'FOLDER_NOT_FOUND: папка % недоступна', p_id_parent USING ERRCODE = 'P0001';
    END IF;
    IF EXISTS (WITH RECURSIVE up(id, id_parent, depth) AS (
                 SELECT id, id_parent, 0 FROM sh_computing.tbl_kv_files WHERE id = p_id_parent
                 UNION ALL
                 SELECT f.id, f.id_parent, up.depth + 1 FROM sh_computing.tbl_kv_files f
                 JOIN up ON f.id = up.id_parent WHERE up.depth < 10000)
               SELECT 1 FROM up WHERE up.id = p_id) THEN
      RAISE EXCEPTION 'FOLDER_MOVE_INTO_ITSELF: папку нельзя переместить в саму себя' USING ERRCODE = 'P0001';
    END IF;
  END IF;
  IF v_file.i_id_file_type = 0 AND EXISTS (
       SELECT 1 FROM sh_computing.tbl_kv_files
       WHERE id <> p_id AND i_id_file_type = 0 AND id_user = v_file.id_user
         AND id_parent IS NOT DISTINCT FROM p_id_parent AND lower(name) = lower(p_name)) THEN
    RAISE EXCEPTION 'FOLDER_NAME_NOT_UNIQUE' USING ERRCODE = 'P0001';
  END IF;
  UPDATE sh_computing.tbl_kv_files
  SET name = p_name, id_parent = p_id_parent, oper_ip = p_oper_ip, oper_date = localtimestamp
  WHERE id = p_id;
  RETURN p_id;
END;
$$;

-- Deletes an entry and, for a folder, everything inside it; returns its id. No
-- calculation that goes may have a status.
CREATE OR REPLACE FUNCTION sh_computing.fn_files_d(p_oper_id_user uuid, p_oper_ip inet, p_oper_key text, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  IF p_oper_key IS DISTINCT FROM 'FF_FILES' THEN
    RAISE EXCEPTION 'FF_KEY_DENIED: %', p_oper_key USING ERRCODE = 'P0001';
  END IF;
  SELECT * INTO v_file FROM sh_computing.tbl_kv_files WHERE id = p_id FOR UPDATE;
  IF NOT FOUND OR NOT sh_computing.fn_kv_files_can_write(p_oper_id_user, p_id) THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  -- a folder goes with everything inside it, unless a calculation there has been started
  IF EXISTS (
       WITH RECURSIVE sub AS (
         SELECT id, i_id_file_type, id_last_status FROM sh_computing.tbl_kv_files WHERE id = p_id
         UNION ALL
         SELECT f.id, f.i_id_file_type, f.id_last_status
         FROM sh_computing.tbl_kv_files f JOIN sub ON f.id_parent = sub.id AND sub.i_id_file_type = 0)
       SELECT 1 FROM sub WHERE i_id_file_type <> 0 AND id_last_status IS NOT NULL) THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  WITH RECURSIVE sub AS (
    SELECT id, i_id_file_type FROM sh_computing.tbl_kv_files WHERE id = p_id
    UNION ALL
    SELECT f.id, f.i_id_file_type FROM sh_computing.tbl_kv_files f JOIN sub ON f.id_parent = sub.id AND sub.i_id_file_type = 0)
  DELETE FROM sh_computing.tbl_kv_files WHERE id IN (SELECT id FROM sub);
  RETURN p_id;
END;
$$;

-- Copies a calculation file into a folder of the operator under a new name; returns the
-- new id. The source is the operator's own or shared with the operator with the right to
-- copy; the copy starts without a status or results. A model's inputs go along
-- (60_model_stub.sql; the room model's 64_model_room.sql; the network models'
-- 65_model_network.sql), so the copy opens with its source's rooms and openings, loads or
-- segments.
CREATE OR REPLACE FUNCTION sh_computing.fnw_files_copy(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_i_id_file_type integer, p_id_parent uuid, p_name text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
  v_id uuid := gen_random_uuid();
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  SELECT * INTO v_file FROM sh_computing.tbl_kv_files WHERE id = p_id;
  IF NOT FOUND OR v_file.i_id_file_type = 0 OR v_file.i_id_file_type IS DISTINCT FROM p_i_id_file_type THEN
    RAISE EXCEPTION 'INCORRECT_CALC: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF v_file.id_user IS DISTINCT FROM p_oper_id_user AND NOT EXISTS (
       SELECT 1 FROM sh_computing.tbl_kv_files_shared s
       WHERE s.id_file = p_id AND s.id_user = p_oper_id_user AND s.can_copy) THEN
    RAISE EXCEPTION 'CALC_COPY_DENIED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF p_id_parent IS NULL OR NOT EXISTS (
       SELECT 1 FROM sh_computing.tbl_kv_files
       WHERE id = p_id_parent AND i_id_file_type = 0 AND sh_computing.fn_kv_files_can_write(p_oper_id_user, id)) THEN
    RAISE EXCEPTION 'FOLDER_NOT_FOUND: папка % недоступна', p_id_parent USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(btrim(p_name), '') = '' THEN
    RAISE EXCEPTION 'FILE_NAME_EMPTY: имя файла не может быть пустым' USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, id_cluster_db, time_change_calc, oper_ip)
  SELECT v_id, p_id_parent, (SELECT id_user FROM sh_computing.tbl_kv_files WHERE id = p_id_parent), p_name,
         v_file.i_id_file_type, v_file.id_cluster_db, clock_timestamp()::timestamp, p_oper_ip;
  IF sh_computing.fn_kv_model_schema(v_file.i_id_file_type) IS NOT NULL THEN
    PERFORM sh_computing.fn_kv_model_copy_inputs(sh_computing.fn_kv_model_schema(v_file.i_id_file_type), p_id,
                                                 sh_computing.fn_kv_model_schema(v_file.i_id_file_type), v_id);
  ELSIF v_file.i_id_file_type = 4 THEN
    PERFORM sh_computing_crit_time_6m.fn_calc_copy_inputs(p_id, v_id);
  ELSIF v_file.i_id_file_type = 5 THEN
    PERFORM sh_computing_evac_time.fn_calc_copy_inputs(p_id, v_id);
  ELSIF v_file.i_id_file_type = 6 THEN
    PERFORM sh_computing_evac_time_multistream.fn_calc_copy_inputs(p_id, v_id);
  ELSIF v_file.i_id_file_type = 7 THEN
    PERFORM sh_computing_industrial_accident.fn_calc_copy_inputs(p_id, v_id);
  ELSIF v_file.i_id_file_type = 8 THEN
    PERFORM sh_computing_ete_it.fn_calc_copy_inputs(p_id, v_id);
  ELSIF v_file.i_id_file_type IN (9, 10, 11, 14) THEN
    PERFORM sh_computing.fn_kv_es_copy_inputs(p_id, v_id);  -- answers and values (73_expert_calcs.sql)
  END IF;
  RETURN v_id;
END;
$$;

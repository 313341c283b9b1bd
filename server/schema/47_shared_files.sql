-- Sharing a file with other users by login: each share has an id of its own and the
-- right to copy the file; only the file's owner sees and changes the list, and every
-- change moves the file's time_change_shared_files.

ALTER TABLE sh_computing.tbl_kv_files_shared ADD COLUMN IF NOT EXISTS id uuid NOT NULL DEFAULT gen_random_uuid();
ALTER TABLE sh_computing.tbl_kv_files_shared ADD COLUMN IF NOT EXISTS can_copy boolean NOT NULL DEFAULT false;
CREATE UNIQUE INDEX IF NOT EXISTS ux_kv_files_shared_id ON sh_computing.tbl_kv_files_shared (id);

-- A text as uuid; NULL when it is not one (ids come from session variables as text).
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_text_to_uuid(p_text text) RETURNS uuid
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_text ~* '^[0-9a-f]{8}-([0-9a-f]{4}-){3}[0-9a-f]{12}$' THEN p_text::uuid END;
$$;

-- The shares of the file var.id_file, for its owner (the session's bound user) only.
-- shared_file_count: how many files are shared with that user in all.
CREATE OR REPLACE VIEW sh_computing.vw_shared_files_user_c WITH (security_barrier) AS
  SELECT s.id, s.id_user, coalesce(u.login, '') AS login,
         (SELECT count(*) FROM sh_computing.tbl_kv_files_shared c WHERE c.id_user = s.id_user)::integer
           AS shared_file_count,
         s.can_copy
  FROM sh_computing.tbl_kv_files_shared s
  JOIN sh_computing.tbl_kv_files f ON f.id = s.id_file
  LEFT JOIN sh_admin.tbl_users u ON u.id = s.id_user
  WHERE s.id_file = sh_computing.fn_kv_text_to_uuid(current_setting('var.id_file', true))
    AND f.id_user = sh_computing.fn_kv_files_session_user()
  ORDER BY lower(coalesce(u.login, '')), s.id;

-- Locks the file for a change of its shares by its owner; raises otherwise.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_shared_files_owner_check(p_id_file uuid, p_oper_id_user uuid, p_oper_ip inet)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  PERFORM 1 FROM sh_computing.tbl_kv_files
  WHERE id = p_id_file AND id_user = p_oper_id_user FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_id_file USING ERRCODE = 'P0001';
  END IF;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_shared_files_touch(p_id_file uuid) RETURNS void
LANGUAGE sql AS $$
  UPDATE sh_computing.tbl_kv_files SET time_change_shared_files = clock_timestamp()::timestamp WHERE id = p_id_file;
$$;

-- Shares the file with the user of the login; returns the share's id.
CREATE OR REPLACE FUNCTION sh_computing.fn_shared_files_i(
  p_id uuid, p_oper_id_user uuid, p_oper_ip inet, p_login text, p_can_copy boolean)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_user uuid;
  v_id uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_computing.fn_kv_shared_files_owner_check(p_id, p_oper_id_user, p_oper_ip);
  SELECT id INTO v_user FROM sh_admin.tbl_users WHERE lower(login) = lower(btrim(p_login));
  IF NOT FOUND THEN
    RAISE EXCEPTION 'USER_NOT_EXISTS' USING ERRCODE = 'P0001';
  END IF;
  IF v_user = p_oper_id_user THEN
    RAISE EXCEPTION 'USER_CANNOT_GIVE_ACCESS_TO_ITSELF' USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files_shared WHERE id_file = p_id AND id_user = v_user) THEN
    RAISE EXCEPTION 'SHARED_FILE_ALREADY_EXISTS' USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, can_copy)
  VALUES (p_id, v_user, coalesce(p_can_copy, false))
  RETURNING id INTO v_id;
  PERFORM sh_computing.fn_kv_shared_files_touch(p_id);
  RETURN v_id;
END;
$$;

-- Sets the copy right of a share; returns the share's id.
CREATE OR REPLACE FUNCTION sh_computing.fn_shared_files_u(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_can_copy boolean)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_file uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  SELECT id_file INTO v_file FROM sh_computing.tbl_kv_files_shared WHERE id = p_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  PERFORM sh_computing.fn_kv_shared_files_owner_check(v_file, p_oper_id_user, p_oper_ip);
  UPDATE sh_computing.tbl_kv_files_shared SET can_copy = coalesce(p_can_copy, false) WHERE id = p_id;
  PERFORM sh_computing.fn_kv_shared_files_touch(v_file);
  RETURN p_id;
END;
$$;

-- Revokes the user's access to the file; returns the file's id. A share already gone is
-- no error.
CREATE OR REPLACE FUNCTION sh_computing.fn_shared_files_d(
  p_id uuid, p_oper_id_user uuid, p_oper_ip inet, p_id_user uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_computing.fn_kv_shared_files_owner_check(p_id, p_oper_id_user, p_oper_ip);
  DELETE FROM sh_computing.tbl_kv_files_shared WHERE id_file = p_id AND id_user = p_id_user;
  PERFORM sh_computing.fn_kv_shared_files_touch(p_id);
  RETURN p_id;
END;
$$;

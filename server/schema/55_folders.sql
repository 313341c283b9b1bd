-- Folders of the users' trees as the folder editor of the working directory sees them:
-- a folder's name by id, creating a folder and renaming one.

-- The folders the session's user may read: his own and those shared with him.
CREATE OR REPLACE VIEW sh_computing.tbl_folders_c WITH (security_barrier) AS
  SELECT f.id, f.name FROM sh_computing.tbl_kv_files f
  WHERE f.i_id_file_type = 0 AND sh_computing.fn_kv_files_can_read(f.id);

-- Held until the transaction ends by whoever names a folder of the owner under the
-- parent, so that two sessions cannot both take the same name.
CREATE OR REPLACE FUNCTION sh_computing.fn_folders_lock(p_id_user uuid, p_id_parent uuid) RETURNS void
LANGUAGE sql AS $$
  SELECT pg_advisory_xact_lock(hashtext('sh_computing.folders:' || p_id_user || ':' || coalesce(p_id_parent::text, '')));
$$;

-- Refuses what no new folder of the owner under the parent may be called: a blank name,
-- or the name of a sibling folder (ignoring case, as renaming through fn_files_u does).
CREATE OR REPLACE FUNCTION sh_computing.fn_folders_check_name(p_id_user uuid, p_id_parent uuid, p_name text)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF coalesce(btrim(p_name), '') = '' THEN
    RAISE EXCEPTION 'FOLDER_NAME_EMPTY: имя папки не может быть пустым' USING ERRCODE = 'P0001';
  END IF;
  PERFORM sh_computing.fn_folders_lock(p_id_user, p_id_parent);
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files
             WHERE i_id_file_type = 0 AND id_user = p_id_user AND id_parent IS NOT DISTINCT FROM p_id_parent
               AND lower(name) = lower(p_name)) THEN
    RAISE EXCEPTION 'FOLDER_NAME_NOT_UNIQUE: папка "%" уже есть', p_name USING ERRCODE = 'P0001';
  END IF;
END;
$$;

-- The parent of a new or renamed folder: NULL (the top level) or a folder the user may
-- change.
CREATE OR REPLACE FUNCTION sh_computing.fn_folders_check_parent(p_oper_id_user uuid, p_id_parent uuid)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF p_id_parent IS NULL THEN
    RETURN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = p_id_parent AND i_id_file_type = 0)
     OR NOT sh_computing.fn_kv_files_can_write(p_oper_id_user, p_id_parent) THEN
    RAISE EXCEPTION 'FOLDER_NOT_FOUND: папка % недоступна', p_id_parent USING ERRCODE = 'P0001';
  END IF;
END;
$$;

-- A new folder of the user under the parent; returns its id.
CREATE OR REPLACE FUNCTION sh_computing.fn_folders_i(p_oper_id_user uuid, p_oper_ip inet, p_id_parent uuid, p_name text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  PERFORM sh_computing.fn_folders_check_parent(p_oper_id_user, p_id_parent);
  PERFORM sh_computing.fn_folders_check_name(p_oper_id_user, p_id_parent, p_name);
  INSERT INTO sh_computing.tbl_kv_files (id_parent, id_user, name, i_id_file_type, oper_ip)
  VALUES (p_id_parent, p_oper_id_user, p_name, 0, p_oper_ip)
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

-- Renames the folder and puts it under the parent given; returns its id. The checks are
-- those of any entry's rename (fn_files_u): writable, not blank, the parent a folder of
-- the owner and neither the folder itself nor one inside it, no sibling of that name.
CREATE OR REPLACE FUNCTION sh_computing.fn_folders_u(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent uuid, p_name text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_owner uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  SELECT id_user INTO v_owner FROM sh_computing.tbl_kv_files WHERE id = p_id AND i_id_file_type = 0;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  PERFORM sh_computing.fn_folders_lock(v_owner, p_id_parent);
  RETURN sh_computing.fn_files_u(p_oper_id_user, p_oper_ip, p_id, 0, p_id_parent, p_name);
END;
$$;

-- The client program's own files: one row per file and application type, with the MD5
-- digest of the file and its content (a zlib stream when pack_method is 'ZLib').

CREATE TABLE IF NOT EXISTS sh_systems.tbl_kv_client_binary (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  filename text NOT NULL,
  md5 text NOT NULL,
  description text,
  pack_method text NOT NULL DEFAULT '',
  load_if_not_exists boolean NOT NULL DEFAULT false,
  path text NOT NULL DEFAULT '',
  tp integer NOT NULL DEFAULT 1,
  data bytea,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);
CREATE INDEX IF NOT EXISTS ix_kv_client_binary_tp ON sh_systems.tbl_kv_client_binary (tp);

CREATE OR REPLACE VIEW sh_systems.vw_kv_rudoded_client_binary AS
  SELECT b.id, b.filename, b.md5, b.description, b.pack_method, b.load_if_not_exists, b.path, b.tp, b.data
  FROM sh_systems.tbl_kv_client_binary b;

-- Publishes a file: a new id inserts, a known one replaces the row. Every client installs
-- what is published here, so only the administrator publishes.
CREATE OR REPLACE FUNCTION sh_systems.fn_sys_kv_binary_iu(
  p_id uuid, p_filename text, p_md5 text, p_description text, p_data bytea, p_pack_method text,
  p_load_if_not_exists boolean, p_path text, p_tp integer) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  IF coalesce(p_filename, '') = '' THEN
    RAISE EXCEPTION 'CLIENT_BINARY_NO_FILENAME' USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(p_md5, '') !~ '^[0-9A-Fa-f]{32}$' THEN
    RAISE EXCEPTION 'CLIENT_BINARY_BAD_MD5' USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_systems.tbl_kv_client_binary AS b
    (id, filename, md5, description, data, pack_method, load_if_not_exists, path, tp)
  VALUES (coalesce(p_id, gen_random_uuid()), p_filename, p_md5, p_description, p_data, coalesce(p_pack_method, ''),
          coalesce(p_load_if_not_exists, false), coalesce(p_path, ''), coalesce(p_tp, 1))
  ON CONFLICT (id) DO UPDATE
    SET filename = excluded.filename, md5 = excluded.md5, description = excluded.description, data = excluded.data,
        pack_method = excluded.pack_method, load_if_not_exists = excluded.load_if_not_exists,
        path = excluded.path, tp = excluded.tp, oper_date = localtimestamp
  RETURNING b.id INTO v_id;
  RETURN v_id;
END;
$$;

-- Withdraws a file of one application type (the administrator only); the number of rows
-- removed.
CREATE OR REPLACE FUNCTION sh_systems.fn_sys_kv_binary_d(p_id uuid, p_tp integer) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_count integer;
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  DELETE FROM sh_systems.tbl_kv_client_binary WHERE id = p_id AND tp = p_tp;
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count;
END;
$$;

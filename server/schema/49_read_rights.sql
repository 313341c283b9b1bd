-- The read right as the views of calculation rows ask it: once per statement, not once per
-- row (each check looks the session's key up). A view compares its rows' calculation with
-- a sub-SELECT of fn_kv_readable or fn_kv_read_calc (one value for the whole statement),
-- or, when it is read by other keys than the calculation, keeps the rows whose
-- calculation is among vw_kv_files_readable (a semi-join, the user asked once).

-- The id when the session's user may read that entry; NULL otherwise. The id a view keys
-- by and the id checked are one value, whatever changes the settings within the statement.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_readable(p_id uuid) RETURNS uuid
LANGUAGE sql STABLE AS $$
  SELECT p_id WHERE sh_computing.fn_kv_files_can_read(p_id);
$$;

-- The calculation the session reads (var.id_calc), when its user may read it.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_read_calc() RETURNS uuid
LANGUAGE sql STABLE AS $$
  SELECT sh_computing.fn_kv_readable(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)));
$$;

-- The entries the session's user may read: his own and those shared with him.
CREATE INDEX IF NOT EXISTS ix_kv_files_shared_user ON sh_computing.tbl_kv_files_shared (id_user, id_file);
CREATE OR REPLACE VIEW sh_computing.vw_kv_files_readable AS
  WITH u AS (SELECT sh_computing.fn_kv_files_session_user() AS id_user)
  SELECT f.id FROM sh_computing.tbl_kv_files f JOIN u ON f.id_user = u.id_user
  UNION ALL
  SELECT s.id_file FROM sh_computing.tbl_kv_files_shared s JOIN u ON s.id_user = u.id_user;

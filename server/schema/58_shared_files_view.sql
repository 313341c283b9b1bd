-- The files other users share with the session's bound user, only under the
-- feature key FF_FILES, with the owner and the copy right of each share. Ordered by file:
-- one owner's files need not come one after another.
CREATE OR REPLACE VIEW sh_computing.vw_shared_files_c WITH (security_barrier) AS
  WITH u AS (
    SELECT sh_computing.fn_kv_files_session_user() AS id_user
    WHERE current_setting('var.oper_key_ff', true) = 'FF_FILES'
  )
  SELECT f.id AS id_file, f.name, f.id_user AS id_user_owner,
         coalesce(nullif(o.name, ''), o.login, '') AS name_user_owner,
         f.i_id_file_type, f.time_change_calc, f.time_change_report, f.time_change_res,
         s.can_copy, f.version, f.id_cluster_db
  FROM sh_computing.tbl_kv_files_shared s
  JOIN u ON s.id_user = u.id_user
  JOIN sh_computing.tbl_kv_files f ON f.id = s.id_file
  LEFT JOIN sh_admin.tbl_users o ON o.id = f.id_user
  WHERE f.id_user <> u.id_user
  ORDER BY f.id;

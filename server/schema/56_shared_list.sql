-- Every share the session's bound user has given, one row per share, for the list of
-- users and their files. The rows come by file, not by user: the client groups them
-- itself.
CREATE OR REPLACE VIEW sh_computing.vw_shared_files_user_list_c WITH (security_barrier) AS
  SELECT s.id_user, coalesce(u.login, '') AS login, s.id, s.id_file, s.can_copy
  FROM sh_computing.tbl_kv_files_shared s
  JOIN sh_computing.tbl_kv_files f ON f.id = s.id_file
  LEFT JOIN sh_admin.tbl_users u ON u.id = s.id_user
  WHERE f.id_user = sh_computing.fn_kv_files_session_user()
  ORDER BY s.id_file, s.id;

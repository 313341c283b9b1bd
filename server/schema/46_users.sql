-- Registered users: the login of each, for sharing files by login and for the login
-- and account functions that come with the shell.
CREATE TABLE IF NOT EXISTS sh_admin.tbl_users (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  login text NOT NULL UNIQUE,
  name text NOT NULL DEFAULT '',
  email text NOT NULL DEFAULT '',
  time_create timestamp NOT NULL DEFAULT now()
);

-- Text for HTML: markup characters and both quotes, so a value stays text in an element
-- and in an attribute alike.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_html_escape(p_text text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT replace(replace(replace(replace(replace(coalesce(p_text, ''), '&', '&amp;'), '<', '&lt;'), '>', '&gt;'),
                         '"', '&quot;'), '''', '&#39;')
$$;

-- The page the user-information frame shows: built on the server, shown as it is; only
-- to the user himself.
CREATE OR REPLACE FUNCTION sh_admin.fn_user_info_html_s(p_id_user uuid) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
  u sh_admin.tbl_users%ROWTYPE;
  files bigint;
  shared bigint;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_id_user);
  SELECT * INTO u FROM sh_admin.tbl_users WHERE id = p_id_user;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'USER_NOT_EXISTS';
  END IF;
  SELECT count(*) INTO files FROM sh_computing.tbl_kv_files f WHERE f.id_user = p_id_user;
  SELECT count(*) INTO shared FROM sh_computing.tbl_kv_files_shared s WHERE s.id_user = p_id_user;
  RETURN '<html><body><h3>' || sh_systems.fn_kv_html_escape(u.login) ||
         '</h3><table><tr><td>Файлов</td><td>' || files || '</td></tr><tr><td>Доступно от других</td><td>' ||
         shared || '</td></tr></table></body></html>';
END;
$$;

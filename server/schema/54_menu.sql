-- The main menu: rows of the client's menu, each naming by class name or feature key the
-- frame it opens. A row with a feature key is given only to users who hold that key.
CREATE TABLE IF NOT EXISTS sh_systems.tbl_kv_sys_menu (
  id integer PRIMARY KEY,
  id_parent integer,
  title text NOT NULL,
  class_rudoded_client text NOT NULL DEFAULT '',
  sort float8 NOT NULL DEFAULT 0,
  name_ff text
);

-- The user's rows: (id, id_parent, title, class_rudoded_client, sort); the caller names
-- the columns and orders them. Only the bound user's own: the rows tell his rights.
CREATE OR REPLACE FUNCTION sh_systems.fnw_sys_menu_s(id_user uuid) RETURNS SETOF record
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(fnw_sys_menu_s.id_user);
  RETURN QUERY
    SELECT m.id, m.id_parent, m.title, m.class_rudoded_client, m.sort
    FROM sh_systems.tbl_kv_sys_menu m
    WHERE m.name_ff IS NULL
       OR EXISTS (SELECT 1 FROM sh_admin.tbl_af_user_ff_access a
                  WHERE a.name = m.name_ff AND (a.id_user IS NULL OR a.id_user = fnw_sys_menu_s.id_user));
END;
$$;

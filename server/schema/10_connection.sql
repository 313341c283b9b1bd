-- Objects the connection and query layer reaches on every server: the modification
-- stamp of a table that table caches compare, and a refusal carrying an error code.

-- Modification stamps of tables and views, by the name the client passes.
CREATE TABLE IF NOT EXISTS sh_classes.sys_table_mt_dates (
  table_name text PRIMARY KEY,
  mt_date timestamp NOT NULL DEFAULT localtimestamp
);

-- Marks a table as changed now (writers of the stand-in call it).
CREATE OR REPLACE FUNCTION sh_classes.fn_sys_mt_touch(p_table text) RETURNS timestamp
LANGUAGE sql AS $$
  INSERT INTO sh_classes.sys_table_mt_dates (table_name, mt_date) VALUES (p_table, localtimestamp)
  ON CONFLICT (table_name) DO UPDATE SET mt_date = excluded.mt_date
  RETURNING mt_date;
$$;

-- Statement trigger of stamped tables: every write moves the stamp (the key is the name
-- the client asks with). Never the client's: a trigger of his own on a table of his would
-- move any stamp, and every client would reload its caches.
CREATE OR REPLACE FUNCTION sh_classes.trg_sys_mt_touch() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_classes.fn_sys_mt_touch(TG_ARGV[0]);
  RETURN NULL;
END;
$$;

-- The modification stamp a table cache compares, by the name it reads. A name stamped
-- already answers its stamp. A table or view of the server's (never a temporary one) not
-- stamped yet gets a stamp now, under its own name however it was spelled; a table of the
-- server's own session that has no trigger moving its stamp gets one (the schema's tables
-- have theirs). Any other name gets no row, only a fixed answer that never moves: nobody
-- fills the stamps with names.
CREATE OR REPLACE FUNCTION sh_classes.fn_sys_mt_date(p_table text) RETURNS timestamp
LANGUAGE plpgsql AS $$
DECLARE
  v_stamp timestamp;
  v_rel regclass;
  v_kind "char";
  v_name text;
BEGIN
  SELECT d.mt_date INTO v_stamp FROM sh_classes.sys_table_mt_dates d WHERE d.table_name = p_table;
  IF FOUND THEN
    RETURN v_stamp;
  END IF;
  BEGIN
    v_rel := to_regclass(p_table);
  EXCEPTION WHEN others THEN
    v_rel := NULL;  -- not a relation's name at all
  END;
  SELECT c.relkind INTO v_kind FROM pg_catalog.pg_class c
  WHERE c.oid = v_rel AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND c.relpersistence <> 't';
  IF NOT FOUND THEN
    RETURN timestamp '2000-01-01 00:00:00';
  END IF;
  v_name := v_rel::text;
  INSERT INTO sh_classes.sys_table_mt_dates (table_name, mt_date) VALUES (v_name, localtimestamp)
  ON CONFLICT (table_name) DO NOTHING;
  IF v_kind IN ('r', 'p') AND sh_systems.fn_kv_session_is_server()
     AND EXISTS (SELECT 1 FROM pg_catalog.pg_class c WHERE c.oid = v_rel AND pg_has_role(c.relowner, 'USAGE'))
     AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_trigger t WHERE t.tgrelid = v_rel AND t.tgname = 'trg_kv_mt_date') THEN
    EXECUTE format('CREATE TRIGGER trg_kv_mt_date AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %s '
                   'FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch(%L)', v_rel, v_name);
  END IF;
  SELECT d.mt_date INTO v_stamp FROM sh_classes.sys_table_mt_dates d WHERE d.table_name = v_name;
  RETURN v_stamp;
END;
$$;

-- A refusal as the server words it: the code inside a longer message. The acting user
-- comes from the session prelude.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_raise_error(p_code text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION 'Отказ для пользователя %: %', coalesce(current_setting('var.oper_id_user', true), '-'), p_code
    USING ERRCODE = 'P0001';
END;
$$;

-- The scratch tables of a computation live in the caller's temporary schema, where he
-- may make objects of the same names first: triggers, rules or views of his there would
-- run as the schema's owner. A name already taken there by anyone else is refused.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_temp_names_free(VARIADIC p_names text[]) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_name text;
BEGIN
  SELECT x.name INTO v_name FROM (
    SELECT c.relname::text AS name, c.relowner AS owner FROM pg_catalog.pg_class c
    WHERE c.relnamespace = pg_catalog.pg_my_temp_schema()
    UNION ALL
    SELECT t.typname::text, t.typowner FROM pg_catalog.pg_type t
    WHERE t.typnamespace = pg_catalog.pg_my_temp_schema()) x
  WHERE x.name = ANY (p_names)
    AND x.owner <> (SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname = current_user)
  LIMIT 1;
  IF v_name IS NOT NULL THEN
    RAISE EXCEPTION 'Отказ: TEMP_NAME_TAKEN: %', v_name USING ERRCODE = '42501';
  END IF;
END;
$$;

-- Sessions bound to a user at login. The login hands the program a random key as the
-- session setting var.oper_session_key; every handle the program opens presents it beside
-- var.oper_id_user, and only a pair recorded here is believed. The key is kept as its
-- hash: nobody, not even a reader of this table, can present it.
-- A key binds only while it is used: a program that was killed leaves one that expires
-- (time_use, moved by fn_kv_key_touch).
CREATE TABLE IF NOT EXISTS sh_admin.tbl_kv_sessions (
  key_hash bytea PRIMARY KEY,
  id_user uuid NOT NULL,
  time_create timestamp NOT NULL DEFAULT localtimestamp,
  time_use timestamp NOT NULL DEFAULT localtimestamp
);
ALTER TABLE sh_admin.tbl_kv_sessions ADD COLUMN IF NOT EXISTS time_use timestamp NOT NULL DEFAULT localtimestamp;
CREATE INDEX IF NOT EXISTS ix_kv_sessions_user ON sh_admin.tbl_kv_sessions (id_user);
CREATE INDEX IF NOT EXISTS ix_kv_sessions_use ON sh_admin.tbl_kv_sessions (time_use);

-- How long a key binds after its last touch. The program touches its key every minute
-- while it runs, so only a program that is gone loses it.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_key_lifetime() RETURNS interval
LANGUAGE sql IMMUTABLE AS $$ SELECT interval '15 minutes' $$;

-- How long an expired key is still kept: its holder is told that his session expired
-- rather than that he is nobody. Removed afterwards.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_key_kept() RETURNS interval
LANGUAGE sql IMMUTABLE AS $$ SELECT interval '1 day' $$;

-- The cluster databases a login's key is recorded in as well (libpq connection strings of
-- their owner, written by the server's setup): the program's handles there present it too.
CREATE TABLE IF NOT EXISTS sh_admin.tbl_kv_session_mirrors (
  conninfo text PRIMARY KEY
);

-- Runs a statement on every cluster database; one that cannot be reached is passed over
-- (its handles then act for nobody, as before a login), never failing the login itself.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_session_mirror(p_sql text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  r record;
BEGIN
  FOR r IN SELECT conninfo FROM sh_admin.tbl_kv_session_mirrors LOOP
    BEGIN
      PERFORM kv_dblink.dblink_exec(r.conninfo, p_sql);
    EXCEPTION WHEN others THEN
      RAISE WARNING 'the cluster database did not record the session: %', SQLERRM;
    END;
  END LOOP;
END;
$$;

-- Is the session the server's own: logged in as the schema's owner or a superuser (demo
-- data, the web stand-in, the tests' fixtures)? Inside the schema's functions current_user
-- is the owner, whoever calls them.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_session_is_server() RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT session_user = current_user OR EXISTS (SELECT 1 FROM pg_roles WHERE rolname = session_user AND rolsuper);
$$;

-- When the key the session presents was last used by this user; NULL when the session
-- presents no key of his. Only reads: every checked function comes here.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_key_last_use(p_user uuid) RETURNS timestamp
LANGUAGE sql STABLE AS $$
  SELECT s.time_use FROM sh_admin.tbl_kv_sessions s
  WHERE p_user IS NOT NULL AND coalesce(current_setting('var.oper_session_key', true), '') <> ''
    AND s.key_hash = sha256(convert_to(current_setting('var.oper_session_key', true), 'UTF8'))
    AND s.id_user = p_user;
$$;

-- Does the session present the key a login handed to this user, used within its lifetime?
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_key_binds(p_user uuid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT coalesce(sh_systems.fn_kv_key_last_use(p_user) > localtimestamp - sh_systems.fn_kv_key_lifetime(), false);
$$;

-- The session presents a key of this user that has expired (not yet removed).
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_key_expired(p_user uuid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT coalesce(sh_systems.fn_kv_key_last_use(p_user) <= localtimestamp - sh_systems.fn_kv_key_lifetime(), false);
$$;

-- Keeps the key the session presents alive (and its copies in the cluster databases);
-- no other key can be named. False when it no longer binds: an expired key is not
-- revived, its holder logs in again. Keys expired longer than they are kept go on the way.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_key_touch() RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_key text := coalesce(current_setting('var.oper_session_key', true), '');
  v_hash bytea;
  v_live boolean;
  v_purge constant text := 'DELETE FROM sh_admin.tbl_kv_sessions WHERE time_use < localtimestamp '
                           '- sh_systems.fn_kv_key_lifetime() - sh_systems.fn_kv_key_kept()';
BEGIN
  EXECUTE v_purge;
  IF v_key = '' THEN
    RETURN false;
  END IF;
  v_hash := sha256(convert_to(v_key, 'UTF8'));
  UPDATE sh_admin.tbl_kv_sessions SET time_use = localtimestamp
  WHERE key_hash = v_hash AND time_use > localtimestamp - sh_systems.fn_kv_key_lifetime();
  v_live := FOUND;
  IF v_live THEN
    PERFORM sh_admin.fn_kv_session_mirror(format(
      'UPDATE sh_admin.tbl_kv_sessions SET time_use = localtimestamp WHERE key_hash = %L::bytea; %s',
      v_hash, v_purge));
  END IF;
  RETURN v_live;
END;
$$;

-- The user the session acts for: var.oper_id_user when the session also presents the
-- key a login handed to that very user; NULL otherwise. Sessions of the server itself are
-- believed as they are.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_bound_user() RETURNS uuid
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_text text := lower(btrim(coalesce(current_setting('var.oper_id_user', true), '')));
BEGIN
  IF v_text ~ '^[0-9a-f]{8}-([0-9a-f]{4}-){3}[0-9a-f]{12}$'
     AND (sh_systems.fn_kv_key_binds(v_text::uuid) OR sh_systems.fn_kv_session_is_server()) THEN
    RETURN v_text::uuid;
  END IF;
  RETURN NULL;
END;
$$;

-- The acting user a function was given, when the session presents his login's key; a
-- refusal otherwise (nobody acts for another user, and nobody acts without a login). The
-- server's own sessions act for whom they name. A calculation row's write makes the same
-- lookup inside its own statement (fn_kv_calc_check_write).
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_oper_user(p_oper_id_user uuid) RETURNS uuid
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF p_oper_id_user IS NOT NULL
     AND (sh_systems.fn_kv_key_binds(p_oper_id_user) OR sh_systems.fn_kv_session_is_server()) THEN
    RETURN p_oper_id_user;
  END IF;
  IF sh_systems.fn_kv_key_expired(p_oper_id_user) THEN
    RAISE EXCEPTION 'Отказ: SESSION_KEY_EXPIRED' USING ERRCODE = 'P0001';
  END IF;
  RAISE EXCEPTION 'Отказ: SESSION_USER_DENIED' USING ERRCODE = 'P0001';
END;
$$;

-- The user holds one of the feature keys (upper case; a row without a user grants the key
-- to everyone).
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_user_has_ff(p_user uuid, p_keys text[]) RETURNS boolean
LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN p_user IS NOT NULL AND EXISTS (
    SELECT 1 FROM sh_admin.tbl_af_user_ff_access a
    WHERE upper(a.name) = ANY (p_keys) AND (a.id_user IS NULL OR a.id_user = p_user));
END;
$$;

-- The bound user holds the feature key.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_bound_has_ff(p_key text) RETURNS boolean
LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN sh_systems.fn_kv_user_has_ff(sh_systems.fn_kv_bound_user(), ARRAY[upper(p_key)]);
END;
$$;

-- The acting user of a write that needs one of the keys: the session's own (as
-- fn_kv_oper_user) and holding one of them; the refusal p_code otherwise. The server's own
-- sessions need no key.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_require_ff(p_oper_id_user uuid, p_keys text[], p_code text) RETURNS uuid
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF NOT sh_systems.fn_kv_session_is_server() AND NOT sh_systems.fn_kv_user_has_ff(p_oper_id_user, p_keys) THEN
    RAISE EXCEPTION 'Отказ: %', p_code USING ERRCODE = 'P0001';
  END IF;
  RETURN p_oper_id_user;
END;
$$;

-- Refuses unless the bound user is the administrator (or the server itself acts).
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_require_admin() RETURNS uuid
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF NOT sh_systems.fn_kv_bound_has_ff('FF_ADMIN') AND NOT sh_systems.fn_kv_session_is_server() THEN
    RAISE EXCEPTION 'Отказ: ADMIN_ACCESS_DENIED' USING ERRCODE = 'P0001';
  END IF;
  RETURN sh_systems.fn_kv_bound_user();
END;
$$;

-- Statement trigger of the tables the program writes by table but only the administrator
-- may change: anyone else is refused with a reason instead of touching no row.
CREATE OR REPLACE FUNCTION sh_systems.trg_kv_admin_writes() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  RETURN NULL;
END;
$$;

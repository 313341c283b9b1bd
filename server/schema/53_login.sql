-- The login: the login function over the users table, the further database clusters of
-- each connection preset, and the messages shown to a user at login.

-- One row: the user's id and account id, or NULLs when the login or password is wrong
-- or the account is not active. Logins compare ignoring case, as sign-up keeps them unique.
-- A good login binds the session: a new random key for the user is recorded and left on
-- this handle as var.oper_session_key (with var.oper_id_user), where the program reads it
-- back and hands it to its other handles. A wrong login leaves no key behind.
-- Wrong passwords are counted per user where no rollback reaches (fn_kv_login_try): after
-- fn_kv_login_lock_tries() of them in a row the login is refused with LOGIN_LOCKED, right
-- password or not, until fn_kv_login_lock_time() has passed since the last one.
CREATE OR REPLACE FUNCTION sh_admin.fnw_login(p_login text, p_password text, p_ip inet)
RETURNS TABLE (ret_id uuid, out_id_account uuid)
LANGUAGE plpgsql AS $$
DECLARE
  v_user sh_admin.tbl_users%ROWTYPE;
  v_right boolean;
  v_key text;
BEGIN
  PERFORM set_config('var.oper_session_key', '', false);
  SELECT * INTO v_user FROM sh_admin.tbl_users WHERE lower(login) = lower(btrim(coalesce(p_login, '')));
  IF NOT FOUND THEN
    RETURN QUERY SELECT NULL::uuid, NULL::uuid;
    RETURN;
  END IF;
  v_right := v_user.is_active AND v_user.password IS NOT NULL
             AND v_user.password = crypt(coalesce(p_password, ''), v_user.password);
  IF NOT sh_admin.fn_kv_login_try(v_user.id, v_right) THEN
    RAISE EXCEPTION 'Отказ: LOGIN_LOCKED: после % неверных паролей подряд вход закрыт на % мин.',
      sh_admin.fn_kv_login_lock_tries(), extract(epoch FROM sh_admin.fn_kv_login_lock_time())::integer / 60
      USING ERRCODE = 'P0001';
  END IF;
  IF NOT v_right THEN
    RETURN QUERY SELECT NULL::uuid, NULL::uuid;
    RETURN;
  END IF;
  UPDATE sh_admin.tbl_users SET oper_ip = p_ip WHERE id = v_user.id;
  v_key := encode(gen_random_bytes(32), 'hex');
  INSERT INTO sh_admin.tbl_kv_sessions (key_hash, id_user) VALUES (sha256(convert_to(v_key, 'UTF8')), v_user.id);
  PERFORM sh_admin.fn_kv_session_mirror(format(
    'INSERT INTO sh_admin.tbl_kv_sessions (key_hash, id_user) VALUES (%L::bytea, %L::uuid) ON CONFLICT DO NOTHING',
    sha256(convert_to(v_key, 'UTF8')), v_user.id));
  PERFORM set_config('var.oper_session_key', v_key, false);
  PERFORM set_config('var.oper_id_user', v_user.id::text, false);
  RETURN QUERY SELECT v_user.id, v_user.id_account;
END;
$$;

-- Ends the session the handle presents: its key no longer binds any handle. Other
-- sessions of the same user (another computer) go on.
CREATE OR REPLACE FUNCTION sh_admin.fnw_logout() RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_key text := coalesce(current_setting('var.oper_session_key', true), '');
BEGIN
  IF v_key <> '' THEN
    DELETE FROM sh_admin.tbl_kv_sessions WHERE key_hash = sha256(convert_to(v_key, 'UTF8'));
    PERFORM sh_admin.fn_kv_session_mirror(format('DELETE FROM sh_admin.tbl_kv_sessions WHERE key_hash = %L::bytea',
                                                 sha256(convert_to(v_key, 'UTF8'))));
  END IF;
  PERFORM set_config('var.oper_session_key', '', false);
END;
$$;

-- Further database clusters; id_type is the connection preset that reaches them. A row
-- without address, database or port means this server's own (the stand-in's clusters
-- live in a second database of the same server).
CREATE TABLE IF NOT EXISTS sh_db_cluster.tbl_db_connects (
  id_db integer PRIMARY KEY,
  id_type integer NOT NULL,
  ip_db text,
  name_db text,
  port_db integer
);

CREATE OR REPLACE VIEW sh_db_cluster.vw_sys_cluster_db_connects AS
SELECT c.id_db, c.id_type,
       coalesce(c.ip_db, host(inet_server_addr()), '127.0.0.1') AS ip_db,
       coalesce(c.name_db, current_database() || '_cluster') AS name_db,
       coalesce(c.port_db, inet_server_port(), 5432) AS port_db
FROM sh_db_cluster.tbl_db_connects c;

-- Messages shown at login until the user ticks "do not show again".
CREATE TABLE IF NOT EXISTS sh_messages.tbl_kv_msg_start (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  body text NOT NULL,
  is_active boolean NOT NULL DEFAULT true,
  id_user uuid REFERENCES sh_admin.tbl_users (id) ON DELETE CASCADE,  -- NULL: every user
  sort_order integer NOT NULL DEFAULT 0,
  time_create timestamp NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS sh_messages.tbl_kv_msg_start_reader (
  id_msg uuid NOT NULL REFERENCES sh_messages.tbl_kv_msg_start (id) ON DELETE CASCADE,
  id_user uuid NOT NULL REFERENCES sh_admin.tbl_users (id) ON DELETE CASCADE,
  time_read timestamp NOT NULL DEFAULT now(),
  PRIMARY KEY (id_msg, id_user)
);

-- The messages due for the session's bound user; none without one.
CREATE OR REPLACE VIEW sh_messages.vw_kv_msg_on_start WITH (security_barrier) AS
SELECT m.id, m.body
FROM sh_messages.tbl_kv_msg_start m
CROSS JOIN (SELECT sh_systems.fn_kv_bound_user() AS id_user) s
WHERE m.is_active
  AND s.id_user IS NOT NULL
  AND (m.id_user IS NULL OR m.id_user = s.id_user)
  AND NOT EXISTS (SELECT 1 FROM sh_messages.tbl_kv_msg_start_reader r
                  WHERE r.id_msg = m.id AND r.id_user = s.id_user)
ORDER BY m.sort_order, m.time_create, m.id;

-- The user no longer wants to see the start-up message, or has read the messenger message
-- (67_messenger.sql); marking twice is harmless. Only the bound user marks, and only what
-- he may read: a start-up message to him or to all, a message of a dialog he is in.
CREATE OR REPLACE FUNCTION sh_messages.fn_kv_msg_set_reader(p_id_user uuid, p_id_msg uuid) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_id_user);
  IF EXISTS (SELECT 1 FROM sh_messages.tbl_kv_msg_start WHERE id = p_id_msg) THEN
    IF NOT EXISTS (SELECT 1 FROM sh_messages.tbl_kv_msg_start
                   WHERE id = p_id_msg AND (id_user IS NULL OR id_user = p_id_user)) THEN
      RAISE EXCEPTION 'MESSAGE_ACCESS_DENIED' USING ERRCODE = 'P0001';
    END IF;
    INSERT INTO sh_messages.tbl_kv_msg_start_reader (id_msg, id_user) VALUES (p_id_msg, p_id_user)
    ON CONFLICT DO NOTHING;
  ELSIF EXISTS (SELECT 1 FROM sh_messages.tbl_kv_msg WHERE id = p_id_msg) THEN
    IF NOT sh_messages.fn_kv_msg_visible(p_id_user, p_id_msg) THEN
      RAISE EXCEPTION 'DIALOG_NOT_EXISTS' USING ERRCODE = 'P0001';
    END IF;
    INSERT INTO sh_messages.tbl_kv_msg_reader (id_msg, id_user) VALUES (p_id_msg, p_id_user)
    ON CONFLICT DO NOTHING;
  END IF;
END;
$$;

-- The messenger: personal dialogs (tp 1: a contact request the contact accepts) and chat
-- rooms (tp 2: the owner invites accepted contacts). Every message is stamped with
-- clock_timestamp() in oper_date, which the program's poll ranges over. System messages:
-- 4 contact request (body: the first text), 5 request accepted, 6 dialog deleted,
-- 7 member added, 8 member left, 9 member removed (7-9: body is the member's login).
-- The reads answer for the session's bound user; every view that filters by him is a
-- security barrier, so no condition of the caller's sees a row of somebody else's dialog.

CREATE TABLE IF NOT EXISTS sh_messages.tbl_kv_dialogs (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  tp smallint NOT NULL CHECK (tp IN (1, 2)),
  name text NOT NULL DEFAULT '',
  id_user_owner uuid NOT NULL REFERENCES sh_admin.tbl_users (id) ON DELETE CASCADE,
  is_deleted boolean NOT NULL DEFAULT false,
  time_created timestamp NOT NULL DEFAULT clock_timestamp()
);

-- time_removed: the member left or was removed; he still receives what was stamped
-- up to then (the message telling him so).
CREATE TABLE IF NOT EXISTS sh_messages.tbl_kv_dialogs_users (
  id_dlg uuid NOT NULL REFERENCES sh_messages.tbl_kv_dialogs (id) ON DELETE CASCADE,
  id_user uuid NOT NULL REFERENCES sh_admin.tbl_users (id) ON DELETE CASCADE,
  is_accept boolean NOT NULL DEFAULT false,
  time_removed timestamp,
  PRIMARY KEY (id_dlg, id_user)
);

CREATE TABLE IF NOT EXISTS sh_messages.tbl_kv_msg (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_dlg uuid NOT NULL REFERENCES sh_messages.tbl_kv_dialogs (id) ON DELETE CASCADE,
  id_user_owner uuid NOT NULL REFERENCES sh_admin.tbl_users (id) ON DELETE CASCADE,
  body text NOT NULL DEFAULT '',
  type_msg smallint NOT NULL,
  time_created timestamp NOT NULL DEFAULT clock_timestamp(),
  oper_date timestamp NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX IF NOT EXISTS ix_kv_msg_oper_date ON sh_messages.tbl_kv_msg (oper_date);
CREATE INDEX IF NOT EXISTS ix_kv_msg_dlg ON sh_messages.tbl_kv_msg (id_dlg, oper_date);

CREATE TABLE IF NOT EXISTS sh_messages.tbl_kv_msg_reader (
  id_msg uuid NOT NULL REFERENCES sh_messages.tbl_kv_msg (id) ON DELETE CASCADE,
  id_user uuid NOT NULL REFERENCES sh_admin.tbl_users (id) ON DELETE CASCADE,
  time_read timestamp NOT NULL DEFAULT clock_timestamp(),
  PRIMARY KEY (id_msg, id_user)
);

-- The user may see the message: he is in its dialog, or was when it was stamped.
CREATE OR REPLACE FUNCTION sh_messages.fn_kv_msg_visible(p_user uuid, p_msg uuid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT EXISTS (SELECT 1 FROM sh_messages.tbl_kv_msg m
                 JOIN sh_messages.tbl_kv_dialogs_users u ON u.id_dlg = m.id_dlg
                 WHERE m.id = p_msg AND u.id_user = p_user
                   AND (u.time_removed IS NULL OR m.oper_date <= u.time_removed));
$$;

-- Messages the session's user may see, with his read flag (his own count as read).
CREATE OR REPLACE VIEW sh_messages.vw_kv_msg_my WITH (security_barrier) AS
SELECT m.id AS id_msg, m.id_dlg, m.id_user_owner, m.body, m.type_msg, m.time_created, m.oper_date,
       (m.id_user_owner = u.id_user OR EXISTS (
          SELECT 1 FROM sh_messages.tbl_kv_msg_reader r WHERE r.id_msg = m.id AND r.id_user = u.id_user)) AS readed
FROM sh_messages.tbl_kv_dialogs_users u
JOIN sh_messages.tbl_kv_msg m ON m.id_dlg = u.id_dlg
WHERE u.id_user = sh_systems.fn_kv_bound_user()
  AND (u.time_removed IS NULL OR m.oper_date <= u.time_removed);

CREATE OR REPLACE VIEW sh_messages.vw_kv_dialogs WITH (security_barrier) AS
SELECT d.id,
       CASE WHEN d.tp = 1 THEN coalesce((
         SELECT us.login FROM sh_messages.tbl_kv_dialogs_users o JOIN sh_admin.tbl_users us ON us.id = o.id_user
         WHERE o.id_dlg = d.id AND o.id_user <> u.id_user LIMIT 1), '') ELSE d.name END AS name,
       d.tp, d.id_user_owner,
       coalesce((SELECT max(m.time_created) FROM sh_messages.tbl_kv_msg m WHERE m.id_dlg = d.id), d.time_created)
         AS last_message_date
FROM sh_messages.tbl_kv_dialogs d
JOIN sh_messages.tbl_kv_dialogs_users u ON u.id_dlg = d.id
WHERE u.id_user = sh_systems.fn_kv_bound_user() AND u.time_removed IS NULL
  AND NOT d.is_deleted;

-- The other members of the user's dialogs.
CREATE OR REPLACE VIEW sh_messages.vw_kv_dialogs_users WITH (security_barrier) AS
SELECT o.id_user, us.login AS name, o.is_accept, o.id_dlg
FROM sh_messages.vw_kv_dialogs d
JOIN sh_messages.tbl_kv_dialogs_users o ON o.id_dlg = d.id
JOIN sh_admin.tbl_users us ON us.id = o.id_user
WHERE o.time_removed IS NULL AND o.id_user <> sh_systems.fn_kv_bound_user();

CREATE OR REPLACE VIEW sh_messages.vw_kv_msg_my_not_read WITH (security_barrier) AS
SELECT m.id_dlg, m.id_msg, m.oper_date
FROM sh_messages.vw_kv_msg_my m
JOIN sh_messages.vw_kv_dialogs d ON d.id = m.id_dlg
WHERE NOT m.readed;

-- A poll: var.oper_date_begin < oper_date <= var.oper_date_end.
CREATE OR REPLACE VIEW sh_messages.vwkv_user_messages_by_dtrange WITH (security_barrier) AS
SELECT m.id_msg, m.id_dlg, m.id_user_owner, m.body, m.type_msg, m.time_created, m.oper_date, m.readed
FROM sh_messages.vw_kv_msg_my m
WHERE m.oper_date > current_setting('var.oper_date_begin')::timestamp
  AND m.oper_date <= current_setting('var.oper_date_end')::timestamp
ORDER BY m.oper_date, m.id_msg;

-- The history of the dialog var.id_dlg.
CREATE OR REPLACE VIEW sh_messages.vw_kv_msg_my_by_dlg WITH (security_barrier) AS
SELECT m.id_msg, m.id_dlg, m.id_user_owner, m.body, m.type_msg, m.time_created, m.oper_date, m.readed
FROM sh_messages.vw_kv_msg_my m
WHERE m.id_dlg = sh_systems.fn_kv_uo_setting_uuid('var.id_dlg')
ORDER BY m.oper_date, m.id_msg;

CREATE OR REPLACE FUNCTION sh_messages.fn_kv_msg_put(p_dlg uuid, p_user uuid, p_tp smallint, p_body text)
RETURNS uuid LANGUAGE sql AS $$
  INSERT INTO sh_messages.tbl_kv_msg (id_dlg, id_user_owner, type_msg, body)
  VALUES (p_dlg, p_user, p_tp, coalesce(p_body, '')) RETURNING id;
$$;

-- The live dialog of the given type the user is a member of; raises the server's keys.
CREATE OR REPLACE FUNCTION sh_messages.fn_kv_dialog_check(p_user uuid, p_dlg uuid, p_tp smallint)
RETURNS sh_messages.tbl_kv_dialogs LANGUAGE plpgsql AS $$
DECLARE
  d sh_messages.tbl_kv_dialogs%ROWTYPE;
BEGIN
  SELECT * INTO d FROM sh_messages.tbl_kv_dialogs WHERE id = p_dlg;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'INCORRECT_DIALOG';
  END IF;
  IF d.is_deleted OR NOT EXISTS (SELECT 1 FROM sh_messages.tbl_kv_dialogs_users
                                 WHERE id_dlg = p_dlg AND id_user = p_user AND time_removed IS NULL) THEN
    RAISE EXCEPTION 'DIALOG_NOT_EXISTS';
  END IF;
  IF p_tp IS NOT NULL AND d.tp <> p_tp THEN
    RAISE EXCEPTION 'INCORRECT_DIALOG_TYPE';
  END IF;
  RETURN d;
END;
$$;

-- A contact request: a personal dialog with the user of that login and its first message.
-- A dialog the two had before (deleted since) comes back with the same id.
CREATE OR REPLACE FUNCTION sh_messages.fn_kv_dialog_tp1_i(oper_id_user uuid, login text, body text)
RETURNS uuid LANGUAGE plpgsql AS $$
DECLARE
  v_contact uuid;
  v_dlg uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(oper_id_user);
  SELECT id INTO v_contact FROM sh_admin.tbl_users WHERE tbl_users.login = fn_kv_dialog_tp1_i.login;
  IF v_contact IS NULL OR v_contact = oper_id_user THEN
    RAISE EXCEPTION 'INCORRECT_CONTACT_USER';
  END IF;
  SELECT d.id INTO v_dlg FROM sh_messages.tbl_kv_dialogs d
  WHERE d.tp = 1
    AND EXISTS (SELECT 1 FROM sh_messages.tbl_kv_dialogs_users a WHERE a.id_dlg = d.id AND a.id_user = oper_id_user)
    AND EXISTS (SELECT 1 FROM sh_messages.tbl_kv_dialogs_users b WHERE b.id_dlg = d.id AND b.id_user = v_contact)
  ORDER BY d.is_deleted, d.time_created DESC LIMIT 1;
  IF v_dlg IS NULL THEN
    INSERT INTO sh_messages.tbl_kv_dialogs (tp, id_user_owner) VALUES (1, oper_id_user) RETURNING id INTO v_dlg;
    INSERT INTO sh_messages.tbl_kv_dialogs_users (id_dlg, id_user, is_accept)
    VALUES (v_dlg, oper_id_user, true), (v_dlg, v_contact, false);
  ELSIF EXISTS (SELECT 1 FROM sh_messages.tbl_kv_dialogs WHERE id = v_dlg AND NOT is_deleted) THEN
    RAISE EXCEPTION 'CONTACT_ALREADY_EXISTS';
  ELSE
    UPDATE sh_messages.tbl_kv_dialogs SET is_deleted = false, id_user_owner = oper_id_user WHERE id = v_dlg;
    UPDATE sh_messages.tbl_kv_dialogs_users SET is_accept = (id_user = oper_id_user), time_removed = NULL
    WHERE id_dlg = v_dlg;
  END IF;
  PERFORM sh_messages.fn_kv_msg_put(v_dlg, oper_id_user, 4::smallint, body);
  RETURN v_dlg;
END;
$$;

-- The contact accepts the request message "id" (body is unused).
CREATE OR REPLACE FUNCTION sh_messages.fn_kv_dialog_tp1_accept_u(oper_id_user uuid, id text, body uuid)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  m sh_messages.tbl_kv_msg%ROWTYPE;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(oper_id_user);
  SELECT * INTO m FROM sh_messages.tbl_kv_msg WHERE tbl_kv_msg.id::text = lower(fn_kv_dialog_tp1_accept_u.id)
    AND type_msg = 4;
  IF NOT FOUND OR m.id_user_owner = oper_id_user THEN
    RAISE EXCEPTION 'INCORRECT_DIALOG';
  END IF;
  PERFORM sh_messages.fn_kv_dialog_check(oper_id_user, m.id_dlg, 1::smallint);
  IF EXISTS (SELECT 1 FROM sh_messages.tbl_kv_dialogs_users
             WHERE id_dlg = m.id_dlg AND id_user = oper_id_user AND is_accept) THEN
    RETURN;
  END IF;
  UPDATE sh_messages.tbl_kv_dialogs_users SET is_accept = true WHERE id_dlg = m.id_dlg AND id_user = oper_id_user;
  INSERT INTO sh_messages.tbl_kv_msg_reader (id_msg, id_user) VALUES (m.id, oper_id_user) ON CONFLICT DO NOTHING;
  PERFORM sh_messages.fn_kv_msg_put(m.id_dlg, oper_id_user, 5::smallint, '');
END;
$$;

CREATE OR REPLACE FUNCTION sh_messages.fn_kv_dialog_tp2_i(oper_id_user uuid, name text)
RETURNS uuid LANGUAGE plpgsql AS $$
DECLARE
  v_dlg uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(oper_id_user);
  IF btrim(coalesce(name, '')) = '' THEN
    RAISE EXCEPTION 'INCORRECT_DIALOG';
  END IF;
  INSERT INTO sh_messages.tbl_kv_dialogs (tp, name, id_user_owner) VALUES (2, name, oper_id_user) RETURNING id INTO v_dlg;
  INSERT INTO sh_messages.tbl_kv_dialogs_users (id_dlg, id_user, is_accept) VALUES (v_dlg, oper_id_user, true);
  RETURN v_dlg;
END;
$$;

-- The owner invites an accepted contact.
CREATE OR REPLACE FUNCTION sh_messages.fn_kv_dialog_tp2_add_user_i(oper_id_user uuid, id uuid, login text, name text)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  d sh_messages.tbl_kv_dialogs%ROWTYPE;
  v_user uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(oper_id_user);
  d := sh_messages.fn_kv_dialog_check(oper_id_user, fn_kv_dialog_tp2_add_user_i.id, 2::smallint);
  IF d.id_user_owner <> oper_id_user THEN
    RAISE EXCEPTION 'USER_NOT_OWNER';
  END IF;
  SELECT u.id INTO v_user FROM sh_admin.tbl_users u WHERE u.login = fn_kv_dialog_tp2_add_user_i.login;
  IF v_user IS NULL THEN
    RAISE EXCEPTION 'INCORRECT_CONTACT_USER';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_messages.tbl_kv_dialogs_users WHERE id_dlg = d.id AND id_user = v_user
             AND time_removed IS NULL) THEN
    RAISE EXCEPTION 'CONTACT_ALREADY_EXISTS';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM sh_messages.tbl_kv_dialogs p
                 JOIN sh_messages.tbl_kv_dialogs_users a ON a.id_dlg = p.id AND a.id_user = oper_id_user
                 JOIN sh_messages.tbl_kv_dialogs_users b ON b.id_dlg = p.id AND b.id_user = v_user
                 WHERE p.tp = 1 AND NOT p.is_deleted AND a.is_accept AND b.is_accept) THEN
    RAISE EXCEPTION 'USER_NOT_ACCEPT';
  END IF;
  INSERT INTO sh_messages.tbl_kv_dialogs_users (id_dlg, id_user, is_accept) VALUES (d.id, v_user, true)
  ON CONFLICT (id_dlg, id_user) DO UPDATE SET time_removed = NULL, is_accept = true;
  PERFORM sh_messages.fn_kv_msg_put(d.id, oper_id_user, 7::smallint, fn_kv_dialog_tp2_add_user_i.login);
END;
$$;

-- The owner removes a member, or a member leaves (id_user is himself).
CREATE OR REPLACE FUNCTION sh_messages.fn_kv_dialogs_users_tp2_d(oper_id_user uuid, id_dlg uuid, id_user uuid, name text)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  d sh_messages.tbl_kv_dialogs%ROWTYPE;
  v_login text;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(oper_id_user);
  d := sh_messages.fn_kv_dialog_check(oper_id_user, fn_kv_dialogs_users_tp2_d.id_dlg, 2::smallint);
  IF fn_kv_dialogs_users_tp2_d.id_user <> oper_id_user AND d.id_user_owner <> oper_id_user THEN
    RAISE EXCEPTION 'USER_NOT_OWNER';
  END IF;
  IF fn_kv_dialogs_users_tp2_d.id_user = d.id_user_owner THEN
    RAISE EXCEPTION 'SYS_CONTACT_IS_NOT_REMOVABLE';
  END IF;
  SELECT u.login INTO v_login FROM sh_admin.tbl_users u
  JOIN sh_messages.tbl_kv_dialogs_users m ON m.id_user = u.id
  WHERE m.id_dlg = d.id AND m.id_user = fn_kv_dialogs_users_tp2_d.id_user AND m.time_removed IS NULL;
  IF v_login IS NULL THEN
    RAISE EXCEPTION 'INCORRECT_CONTACT_USER';
  END IF;
  PERFORM sh_messages.fn_kv_msg_put(d.id, oper_id_user,
    CASE WHEN fn_kv_dialogs_users_tp2_d.id_user = oper_id_user THEN 8 ELSE 9 END::smallint, v_login);
  UPDATE sh_messages.tbl_kv_dialogs_users m SET time_removed = clock_timestamp()
  WHERE m.id_dlg = d.id AND m.id_user = fn_kv_dialogs_users_tp2_d.id_user;
END;
$$;

CREATE OR REPLACE FUNCTION sh_messages.fn_kv_dialog_tp1_d(oper_id_user uuid, id_dlg uuid)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(oper_id_user);
  PERFORM sh_messages.fn_kv_dialog_check(oper_id_user, fn_kv_dialog_tp1_d.id_dlg, 1::smallint);
  IF EXISTS (SELECT 1 FROM sh_messages.tbl_kv_dialogs_users m JOIN sh_admin.tbl_users u ON u.id = m.id_user
             WHERE m.id_dlg = fn_kv_dialog_tp1_d.id_dlg AND u.login = 'admin' AND u.id <> oper_id_user) THEN
    RAISE EXCEPTION 'SYS_CONTACT_IS_NOT_REMOVABLE';
  END IF;
  PERFORM sh_messages.fn_kv_msg_put(fn_kv_dialog_tp1_d.id_dlg, oper_id_user, 6::smallint, '');
  UPDATE sh_messages.tbl_kv_dialogs SET is_deleted = true WHERE id = fn_kv_dialog_tp1_d.id_dlg;
  UPDATE sh_messages.tbl_kv_dialogs_users m SET is_accept = false WHERE m.id_dlg = fn_kv_dialog_tp1_d.id_dlg;
END;
$$;

CREATE OR REPLACE FUNCTION sh_messages.fn_kv_dialog_tp2_d(oper_id_user uuid, id_dlg uuid)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  d sh_messages.tbl_kv_dialogs%ROWTYPE;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(oper_id_user);
  d := sh_messages.fn_kv_dialog_check(oper_id_user, fn_kv_dialog_tp2_d.id_dlg, 2::smallint);
  IF d.id_user_owner <> oper_id_user THEN
    RAISE EXCEPTION 'USER_NOT_OWNER';
  END IF;
  PERFORM sh_messages.fn_kv_msg_put(d.id, oper_id_user, 6::smallint, '');
  UPDATE sh_messages.tbl_kv_dialogs SET is_deleted = true WHERE id = d.id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_messages.fn_kv_msg_3_i(oper_id_user uuid, body text, id_dlg uuid, tp smallint)
RETURNS uuid LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(oper_id_user);
  PERFORM sh_messages.fn_kv_dialog_check(oper_id_user, fn_kv_msg_3_i.id_dlg, tp);
  RETURN sh_messages.fn_kv_msg_put(fn_kv_msg_3_i.id_dlg, oper_id_user, 3::smallint, body);
END;
$$;

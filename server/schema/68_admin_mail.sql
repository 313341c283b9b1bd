-- The administrator's pages: user accounts and the mass mail. Everything here needs the
-- feature FF_ADMIN of the session's bound user, whatever the client set before; the views
-- are built on functions that refuse, so that a view read by anybody else fails instead
-- of showing nothing. Mail is queued in the log, never sent: the log row is what the
-- server would mail.

-- Refuses unless the acting user a function was given holds FF_ADMIN; callers check him
-- against the bound user first.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_admin_require(p_oper uuid) RETURNS void
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF NOT coalesce(sh_systems.fn_kv_uo_is_admin(p_oper), false) THEN
    RAISE EXCEPTION 'ADMIN_ACCESS_DENIED' USING ERRCODE = 'P0001';
  END IF;
END;
$$;

-- ------------------------------------------------------------------ user accounts

ALTER TABLE sh_admin.tbl_users
  ADD COLUMN IF NOT EXISTS type_create integer,
  ADD COLUMN IF NOT EXISTS description text NOT NULL DEFAULT '';

CREATE TABLE IF NOT EXISTS sh_admin.tbl_sys_type_create_user (
  id integer PRIMARY KEY,
  name text NOT NULL,
  description text NOT NULL DEFAULT ''
);
INSERT INTO sh_admin.tbl_sys_type_create_user (id, name, description) VALUES
  (1, 'ADMIN', 'Создан администратором'),
  (2, 'SIGNUP', 'Регистрация в программе'),
  (3, 'WEB', 'Регистрация на сайте')
ON CONFLICT (id) DO NOTHING;

CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_c_s()
RETURNS TABLE (id uuid, type_create integer, login text, description text, active boolean, email text,
               activation_code text)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  RETURN QUERY SELECT u.id, u.type_create, u.login, u.description, u.is_active, u.email, u.activation_code
               FROM sh_admin.tbl_users u;
END;
$$;

CREATE OR REPLACE VIEW sh_admin.vw_user_c AS SELECT * FROM sh_admin.fn_kv_user_c_s();

-- Adds or changes an account. An empty password keeps the stored hash; a new account
-- needs one. Nobody deactivates himself.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_iu(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_login text, p_password text, p_description text,
  p_active boolean, p_type_create integer, p_email text, p_activation_code text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_login text := btrim(coalesce(p_login, ''));
  v_email text := btrim(coalesce(p_email, ''));
  v_id uuid := coalesce(p_id, gen_random_uuid());
  v_exists boolean;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_systems.fn_kv_admin_require(p_oper_id_user);
  IF v_login = '' THEN
    RAISE EXCEPTION 'ADMIN_USER_LOGIN_EMPTY' USING ERRCODE = 'P0001';
  END IF;
  IF v_email !~ '^[^@[:space:]]+@[^@[:space:]]+\.[^@[:space:]]+$' THEN
    RAISE EXCEPTION 'ADMIN_USER_EMAIL_BAD: %', v_email USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_admin.tbl_users u WHERE lower(u.login) = lower(v_login) AND u.id <> v_id) THEN
    RAISE EXCEPTION 'ADMIN_LOGIN_ALREADY_EXISTS: %', v_login USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_admin.tbl_users u WHERE lower(u.email) = lower(v_email) AND u.id <> v_id) THEN
    RAISE EXCEPTION 'ADMIN_EMAIL_ALREADY_EXISTS: %', v_email USING ERRCODE = 'P0001';
  END IF;
  IF v_id = p_oper_id_user AND NOT coalesce(p_active, false) THEN
    RAISE EXCEPTION 'ADMIN_USER_SELF_DEACTIVATE' USING ERRCODE = 'P0001';
  END IF;
  v_exists := EXISTS (SELECT 1 FROM sh_admin.tbl_users u WHERE u.id = v_id);
  IF NOT v_exists AND coalesce(p_password, '') = '' THEN
    RAISE EXCEPTION 'ADMIN_USER_PASSWORD_EMPTY' USING ERRCODE = 'P0001';
  END IF;
  IF v_exists THEN
    UPDATE sh_admin.tbl_users u SET
      login = v_login, description = coalesce(p_description, ''), is_active = coalesce(p_active, false),
      type_create = p_type_create, email = v_email, activation_code = nullif(p_activation_code, ''),
      password = CASE WHEN coalesce(p_password, '') = '' THEN u.password
                      ELSE crypt(p_password, gen_salt('bf', 6)) END,
      oper_ip = p_oper_ip
    WHERE u.id = v_id;
  ELSE
    INSERT INTO sh_admin.tbl_users (id, login, name, email, password, is_active, activation_code, type_create,
                                    description, id_account, oper_ip)
    VALUES (v_id, v_login, v_login, v_email, crypt(p_password, gen_salt('bf', 6)), coalesce(p_active, false),
            nullif(p_activation_code, ''), p_type_create, coalesce(p_description, ''), gen_random_uuid(), p_oper_ip);
  END IF;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_admin.fn_user_d(p_oper_id_user uuid, p_oper_ip inet, p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_systems.fn_kv_admin_require(p_oper_id_user);
  IF p_id = p_oper_id_user THEN
    RAISE EXCEPTION 'ADMIN_USER_SELF_DELETE' USING ERRCODE = 'P0001';
  END IF;
  DELETE FROM sh_admin.tbl_users WHERE id = p_id;
END;
$$;

-- The page the administrator's user view shows, escaped on the server.
CREATE OR REPLACE FUNCTION sh_admin.fn_admin_user_info_html_s(p_id uuid) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
  u sh_admin.tbl_users%ROWTYPE;
  v_type text;
  mails bigint;
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  SELECT * INTO u FROM sh_admin.tbl_users WHERE id = p_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'USER_NOT_EXISTS';
  END IF;
  SELECT t.description INTO v_type FROM sh_admin.tbl_sys_type_create_user t WHERE t.id = u.type_create;
  SELECT count(*) INTO mails FROM sh_systems.tbl_kv_email_log l WHERE l.id_user_to = p_id;
  RETURN '<html><body><h3>' || sh_systems.fn_kv_html_escape(u.login) || '</h3><table>' ||
         '<tr><td>E-mail</td><td>' || sh_systems.fn_kv_html_escape(u.email) || '</td></tr>' ||
         '<tr><td>Активен</td><td>' || CASE WHEN u.is_active THEN 'Да' ELSE 'Нет' END || '</td></tr>' ||
         '<tr><td>Тип создания</td><td>' || sh_systems.fn_kv_html_escape(coalesce(v_type, '')) || '</td></tr>' ||
         '<tr><td>Создан</td><td>' || to_char(u.time_create, 'YYYY-MM-DD HH24:MI') || '</td></tr>' ||
         '<tr><td>Писем в журнале</td><td>' || mails || '</td></tr>' ||
         '<tr><td>Описание</td><td>' || sh_systems.fn_kv_html_escape(u.description) || '</td></tr>' ||
         '</table></body></html>';
END;
$$;

-- ------------------------------------------------------------------ mass mail

CREATE TABLE IF NOT EXISTS sh_systems.tbl_kv_email_template (
  id uuid PRIMARY KEY,
  name text NOT NULL,
  template_text text NOT NULL DEFAULT '',
  importance smallint NOT NULL DEFAULT 0 CHECK (importance BETWEEN 0 AND 10),
  time_create timestamp NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS sh_systems.tbl_kv_email_template_files (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_template uuid NOT NULL REFERENCES sh_systems.tbl_kv_email_template (id) ON DELETE CASCADE,
  filename text NOT NULL,
  file_size bigint NOT NULL DEFAULT 0
);

-- One row per recipient of a mailing; send_date_in_fact stays NULL: nothing is sent here.
CREATE TABLE IF NOT EXISTS sh_systems.tbl_kv_email_log (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_mailing uuid NOT NULL,
  send_date_in_plan timestamp NOT NULL DEFAULT clock_timestamp(),
  send_date_in_fact timestamp,
  id_user_to uuid NOT NULL REFERENCES sh_admin.tbl_users (id) ON DELETE CASCADE,
  id_user_from uuid REFERENCES sh_admin.tbl_users (id) ON DELETE SET NULL,
  subject text NOT NULL,
  id_template uuid REFERENCES sh_systems.tbl_kv_email_template (id) ON DELETE SET NULL,
  template_name text NOT NULL DEFAULT '',
  mail_text text NOT NULL DEFAULT '',
  oper_ip inet
);
CREATE INDEX IF NOT EXISTS ix_kv_email_log_plan ON sh_systems.tbl_kv_email_log (send_date_in_plan);

CREATE OR REPLACE FUNCTION sh_systems.fn_kv_email_template_s()
RETURNS TABLE (id uuid, name text, template_text text, importance smallint, file_count integer)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  RETURN QUERY SELECT t.id, t.name, t.template_text, t.importance,
                      (SELECT count(*)::integer FROM sh_systems.tbl_kv_email_template_files f WHERE f.id_template = t.id)
               FROM sh_systems.tbl_kv_email_template t ORDER BY t.name, t.id;
END;
$$;
CREATE OR REPLACE VIEW sh_systems.vw_kv_email_template AS SELECT * FROM sh_systems.fn_kv_email_template_s();

-- The same function takes new and changed templates: the client makes the id.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_email_template_iu(id uuid, name text, templ_text text, importance smallint)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid := id;
  v_name text := btrim(coalesce(name, ''));
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  IF v_id IS NULL THEN
    RAISE EXCEPTION 'EMAIL_TEMPLATE_ID_EMPTY' USING ERRCODE = 'P0001';
  END IF;
  IF v_name = '' THEN
    RAISE EXCEPTION 'EMAIL_TEMPLATE_NAME_EMPTY' USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_systems.tbl_kv_email_template AS t (id, name, template_text, importance)
  VALUES (v_id, v_name, coalesce(templ_text, ''), coalesce(importance, 0))
  ON CONFLICT ON CONSTRAINT tbl_kv_email_template_pkey DO UPDATE
    SET name = excluded.name, template_text = excluded.template_text, importance = excluded.importance;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_systems.fn_kv_email_template_d(id uuid) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  DELETE FROM sh_systems.tbl_kv_email_template t WHERE t.id = fn_kv_email_template_d.id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_systems.fn_kv_email_template_files_s()
RETURNS TABLE ("Id" uuid, "Filename" text, file_size bigint)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  RETURN QUERY SELECT f.id, f.filename, f.file_size FROM sh_systems.tbl_kv_email_template_files f
               WHERE f.id_template = sh_systems.fn_kv_uo_setting_uuid('var.id_template') ORDER BY f.filename;
END;
$$;
CREATE OR REPLACE VIEW sh_systems.vw_kv_email_template_files AS SELECT * FROM sh_systems.fn_kv_email_template_files_s();

-- The macros the server replaces in a template text when it queues a mail.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_macros_s() RETURNS TABLE (name text, description text)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  RETURN QUERY VALUES ('%LOGIN%'::text, 'Логин получателя'::text), ('%EMAIL%', 'Адрес получателя'),
                      ('%DATE%', 'Дата постановки письма в очередь');
END;
$$;
CREATE OR REPLACE VIEW sh_systems.vw_kv_macros AS SELECT * FROM sh_systems.fn_kv_macros_s();

-- The journal; the mail text only when var.is_full_text is true.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_email_log_s(p_begin timestamp, p_end timestamp, p_user_to uuid, p_template uuid)
RETURNS TABLE (id uuid, send_date_in_plan timestamp, send_date_in_fact timestamp, name_user_to text,
               name_user_from text, subject text, template_name text, mail_text text, id_template uuid,
               id_user_to uuid, id_user_from uuid)
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_full boolean := lower(coalesce(current_setting('var.is_full_text', true), '')) IN ('true', 't', '1');
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  RETURN QUERY
    SELECT l.id, l.send_date_in_plan, l.send_date_in_fact, ut.login, coalesce(uf.login, ''), l.subject,
           l.template_name, CASE WHEN v_full THEN l.mail_text END, l.id_template, l.id_user_to, l.id_user_from
    FROM sh_systems.tbl_kv_email_log l
    JOIN sh_admin.tbl_users ut ON ut.id = l.id_user_to
    LEFT JOIN sh_admin.tbl_users uf ON uf.id = l.id_user_from
    WHERE (p_begin IS NULL OR l.send_date_in_plan >= p_begin)
      AND (p_end IS NULL OR l.send_date_in_plan < p_end)
      AND (p_user_to IS NULL OR l.id_user_to = p_user_to)
      AND (p_template IS NULL OR l.id_template = p_template)
    ORDER BY l.send_date_in_plan DESC, ut.login;
END;
$$;

CREATE OR REPLACE FUNCTION sh_systems.fn_kv_email_log_by_date_s() RETURNS TABLE (date text, cnt bigint)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  RETURN QUERY SELECT to_char(l.send_date_in_plan::date, 'YYYY-MM-DD'), count(*)
               FROM sh_systems.tbl_kv_email_log l GROUP BY 1 ORDER BY 1 DESC;
END;
$$;
CREATE OR REPLACE VIEW sh_systems.vw_kv_email_log_by_date AS SELECT * FROM sh_systems.fn_kv_email_log_by_date_s();

CREATE OR REPLACE FUNCTION sh_systems.fn_kv_email_log_by_user_s() RETURNS TABLE (id_user uuid, name_user text, cnt bigint)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  RETURN QUERY SELECT u.id, u.login, count(*) FROM sh_systems.tbl_kv_email_log l
               JOIN sh_admin.tbl_users u ON u.id = l.id_user_to GROUP BY u.id, u.login ORDER BY u.login;
END;
$$;
CREATE OR REPLACE VIEW sh_systems.vw_kv_email_log_by_user AS SELECT * FROM sh_systems.fn_kv_email_log_by_user_s();

CREATE OR REPLACE FUNCTION sh_systems.fn_kv_email_log_by_template_s()
RETURNS TABLE (id_template uuid, name_template text, cnt bigint)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_require_admin();
  RETURN QUERY SELECT l.id_template, max(l.template_name), count(*) FROM sh_systems.tbl_kv_email_log l
               WHERE l.id_template IS NOT NULL GROUP BY l.id_template ORDER BY 2;
END;
$$;
CREATE OR REPLACE VIEW sh_systems.vw_kv_email_log_by_template AS SELECT * FROM sh_systems.fn_kv_email_log_by_template_s();

-- The template with every %NAME% token the map knows replaced by its value, in one pass
-- from left to right: a value is never searched for tokens again, so a login holding
-- "%EMAIL%" stays as it is. Unknown tokens stay too.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_email_fill_macros(p_text text, p_values jsonb) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  v_text text := coalesce(p_text, '');
  v_between text[] := regexp_split_to_array(v_text, '%[A-Z_]+%');
  v_out text := v_between[1];
  v_token text;
  i integer := 1;
BEGIN
  FOR v_token IN SELECT m[1] FROM regexp_matches(v_text, '(%[A-Z_]+%)', 'g') AS m LOOP
    i := i + 1;
    v_out := v_out || coalesce(p_values ->> v_token, v_token) || v_between[i];
  END LOOP;
  RETURN v_out;
END;
$$;

-- Queues one mailing: one log row per distinct active recipient, the macros filled.
-- Returns the mailing's id, NULL when nobody was left to mail.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_email_log_i_ls(
  oper_id_user uuid, oper_ip inet, ids uuid[], id_template uuid, subject text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  t sh_systems.tbl_kv_email_template%ROWTYPE;
  v_mailing uuid := gen_random_uuid();
  v_count integer;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(oper_id_user);
  PERFORM sh_systems.fn_kv_admin_require(oper_id_user);
  SELECT * INTO t FROM sh_systems.tbl_kv_email_template x WHERE x.id = fn_kv_email_log_i_ls.id_template;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'EMAIL_TEMPLATE_NOT_EXISTS' USING ERRCODE = 'P0001';
  END IF;
  IF btrim(coalesce(subject, '')) = '' THEN
    RAISE EXCEPTION 'EMAIL_SUBJECT_EMPTY' USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_systems.tbl_kv_email_log (id_mailing, id_user_to, id_user_from, subject, id_template, template_name,
                                           mail_text, oper_ip)
  SELECT v_mailing, u.id, fn_kv_email_log_i_ls.oper_id_user, fn_kv_email_log_i_ls.subject, t.id, t.name,
         sh_systems.fn_kv_email_fill_macros(t.template_text, jsonb_build_object(
           '%LOGIN%', sh_systems.fn_kv_html_escape(u.login), '%EMAIL%', sh_systems.fn_kv_html_escape(u.email),
           '%DATE%', to_char(now(), 'YYYY-MM-DD'))),
         fn_kv_email_log_i_ls.oper_ip
  FROM sh_admin.tbl_users u
  WHERE u.is_active AND u.id IN (SELECT DISTINCT x FROM unnest(coalesce(ids, '{}'::uuid[])) x);
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN CASE WHEN v_count > 0 THEN v_mailing END;
END;
$$;

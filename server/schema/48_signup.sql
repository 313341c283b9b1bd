-- Sign-up, account activation and password recovery. Passwords are kept as crypt()
-- hashes (pgcrypto is a trusted extension: the database owner may create it). The
-- server has no mail of its own: every code it would e-mail goes into the outbox table.

CREATE EXTENSION IF NOT EXISTS pgcrypto;

-- is_active defaults to true so that users made by other means (the sharing tests,
-- administrators) can work at once; sign-up makes inactive ones.
ALTER TABLE sh_admin.tbl_users
  ADD COLUMN IF NOT EXISTS password text,
  ADD COLUMN IF NOT EXISTS phone_num text NOT NULL DEFAULT '',
  ADD COLUMN IF NOT EXISTS promo_code text NOT NULL DEFAULT '',
  ADD COLUMN IF NOT EXISTS id_account uuid,
  ADD COLUMN IF NOT EXISTS is_active boolean NOT NULL DEFAULT true,
  ADD COLUMN IF NOT EXISTS activation_code text,
  ADD COLUMN IF NOT EXISTS password_code text,
  ADD COLUMN IF NOT EXISTS password_code_time timestamp,
  ADD COLUMN IF NOT EXISTS oper_ip inet;

CREATE UNIQUE INDEX IF NOT EXISTS ix_users_login_lower ON sh_admin.tbl_users (lower(login));
CREATE UNIQUE INDEX IF NOT EXISTS ix_users_email_lower ON sh_admin.tbl_users (lower(email)) WHERE email <> '';

-- What the server would have e-mailed: kind ACTIVATION or PASSWORD, the code and whom.
CREATE TABLE IF NOT EXISTS sh_admin.tbl_kv_mail_outbox (
  id bigserial PRIMARY KEY,
  id_user uuid NOT NULL REFERENCES sh_admin.tbl_users (id) ON DELETE CASCADE,
  email text NOT NULL,
  kind text NOT NULL,
  code text NOT NULL,
  time_create timestamp NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX IF NOT EXISTS ix_kv_mail_outbox_user ON sh_admin.tbl_kv_mail_outbox (id_user);

-- A password-change code is good for this long.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_code_lifetime() RETURNS interval
LANGUAGE sql IMMUTABLE AS $$ SELECT interval '1 day' $$;

-- Six digits from pgcrypto's strong random source; 48 random bits leave no digit
-- noticeably likelier than another.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_new_code() RETURNS text
LANGUAGE sql VOLATILE AS $$
  SELECT lpad(((('x' || encode(gen_random_bytes(6), 'hex'))::bit(48)::bigint) % 1000000)::text, 6, '0')
$$;

-- A mailed code is typed by hand, so it stays six digits: what keeps it from being
-- guessed is that a code tried this many times, right or wrong, is void ...
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_code_tries() RETURNS integer
LANGUAGE sql IMMUTABLE AS $$ SELECT 5 $$;

-- ... and that a user is mailed at most this many codes of a kind a day: without it,
-- asking for a new code would buy five more tries each time.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_codes_per_day() RETURNS integer
LANGUAGE sql IMMUTABLE AS $$ SELECT 5 $$;

-- Wrong passwords in a row that close a login, and for how long after the last of them.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_login_lock_tries() RETURNS integer
LANGUAGE sql IMMUTABLE AS $$ SELECT 5 $$;
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_login_lock_time() RETURNS interval
LANGUAGE sql IMMUTABLE AS $$ SELECT interval '5 minutes' $$;

-- Tries per user: kind LOGIN counts wrong passwords in a row; ACTIVATION and PASSWORD
-- count every try of the code whose hash code_hash is. Only the owner's functions write
-- it, and never in the caller's transaction (fn_kv_tries_run).
CREATE TABLE IF NOT EXISTS sh_admin.tbl_kv_user_tries (
  id_user uuid NOT NULL REFERENCES sh_admin.tbl_users (id) ON DELETE CASCADE,
  kind text NOT NULL,
  code_hash bytea,
  tries integer NOT NULL DEFAULT 0,
  time_last timestamptz NOT NULL DEFAULT clock_timestamp(),
  PRIMARY KEY (id_user, kind)
);

-- The owner's connection string to this very database. The stand-in's cluster databases
-- live on the same server (53_login.sql), so the string that reaches a mirror reaches
-- this database under its name; NULL when the server has no mirror. A lock wait there
-- could only be on the caller's own transaction, which waits for it: it is cut short.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_tries_conninfo() RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT m.conninfo || ' dbname=''' || replace(replace(current_database(), '\', '\\'), '''', '\''') || ''''
         || ' application_name=kv_tries options=''-c lock_timeout=3s -c statement_timeout=10s'''
  FROM sh_admin.tbl_kv_session_mirrors m
  ORDER BY m.conninfo
  LIMIT 1
$$;

-- Runs a statement on the tries table and answers its first value. A caller who rolls
-- back, or makes his statement fail once he has read the answer, must not take a try
-- back: the statement commits in a session of its own, and a try that cannot be counted
-- there is refused. Without a mirror it runs in the caller's transaction.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_tries_run(p_sql text) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE
  v_conninfo text := sh_admin.fn_kv_tries_conninfo();
  v_out text;
BEGIN
  IF v_conninfo IS NULL THEN
    EXECUTE p_sql INTO v_out;
    RETURN v_out;
  END IF;
  BEGIN
    SELECT r.v INTO v_out FROM kv_dblink.dblink(v_conninfo, p_sql) AS r (v text);
  EXCEPTION WHEN others THEN
    RAISE EXCEPTION 'Отказ: TRY_NOT_COUNTED' USING ERRCODE = 'P0001', DETAIL = SQLERRM;
  END;
  RETURN v_out;
END;
$$;

-- Counts a try of the user's current code of the kind (ACTIVATION or PASSWORD), the one
-- the caller read as p_code; true while that code has tries left. The counting session
-- reads the current code itself: a caller whose snapshot still shows an older code
-- counts nothing and is refused, rather than starting a count afresh.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_code_try(p_id_user uuid, p_kind text, p_code text) RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_column text := CASE p_kind WHEN 'ACTIVATION' THEN 'activation_code' WHEN 'PASSWORD' THEN 'password_code' END;
BEGIN
  IF p_id_user IS NULL OR v_column IS NULL OR p_code IS NULL THEN
    RETURN false;
  END IF;
  RETURN sh_admin.fn_kv_tries_run(format(
    'INSERT INTO sh_admin.tbl_kv_user_tries AS t (id_user, kind, code_hash, tries, time_last) '
    'SELECT u.id, %2$L, sha256(convert_to(u.%3$I, ''UTF8'')), 1, clock_timestamp() '
    'FROM sh_admin.tbl_users u WHERE u.id = %1$L::uuid AND sha256(convert_to(u.%3$I, ''UTF8'')) = %4$L::bytea '
    'ON CONFLICT (id_user, kind) DO UPDATE SET code_hash = excluded.code_hash, time_last = excluded.time_last, '
    'tries = CASE WHEN t.code_hash = excluded.code_hash THEN t.tries + 1 ELSE 1 END '
    'WHERE t.code_hash IS DISTINCT FROM excluded.code_hash OR t.tries < %5$s '
    'RETURNING true',
    p_id_user, p_kind, v_column, sha256(convert_to(p_code, 'UTF8')), sh_admin.fn_kv_user_code_tries())) IS NOT NULL;
END;
$$;

-- Counts a login's try for the user: the verdict p_right is told only while the login is
-- open (true); a right password clears the count, a wrong one adds to it. Verdicts are
-- counted one by one in the counting session, so tries made at once can pass the limit
-- only as refusals.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_login_try(p_id_user uuid, p_right boolean) RETURNS boolean
LANGUAGE plpgsql AS $$
BEGIN
  RETURN sh_admin.fn_kv_tries_run(format(
    'INSERT INTO sh_admin.tbl_kv_user_tries AS t (id_user, kind, tries, time_last) '
    'VALUES (%1$L::uuid, ''LOGIN'', CASE WHEN %2$L::boolean THEN 0 ELSE 1 END, clock_timestamp()) '
    'ON CONFLICT (id_user, kind) DO UPDATE SET time_last = excluded.time_last, '
    'tries = CASE WHEN %2$L::boolean THEN 0 ELSE t.tries + 1 END '
    'WHERE t.tries < %3$s OR t.time_last <= clock_timestamp() - %4$L::interval '
    'RETURNING true',
    p_id_user, p_right, sh_admin.fn_kv_login_lock_tries(), sh_admin.fn_kv_login_lock_time())) IS NOT NULL;
END;
$$;

-- The time codes are stamped and aged with: the caller's time zone must move neither.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_code_now() RETURNS timestamp
LANGUAGE sql VOLATILE AS $$ SELECT clock_timestamp() AT TIME ZONE 'UTC' $$;

-- Mails a new code of the kind to the user (the outbox holds what was mailed), unless he
-- has been mailed as many today; answers the code or NULL.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_mail_code(p_id_user uuid, p_email text, p_kind text) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE
  v_code text := sh_admin.fn_kv_user_new_code();
BEGIN
  IF (SELECT count(*) FROM sh_admin.tbl_kv_mail_outbox o
      WHERE o.id_user = p_id_user AND o.kind = p_kind
        AND o.time_create > sh_admin.fn_kv_user_code_now() - interval '1 day') >= sh_admin.fn_kv_user_codes_per_day() THEN
    RETURN NULL;
  END IF;
  INSERT INTO sh_admin.tbl_kv_mail_outbox (id_user, email, kind, code, time_create)
  VALUES (p_id_user, p_email, p_kind, v_code, sh_admin.fn_kv_user_code_now());
  RETURN v_code;
END;
$$;

-- A new, inactive account; its activation code goes to the outbox. Returns the user id.
-- A taken address or login is told apart: the sign-up form must say which to change.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_i_tc2(
  p_oper_ip inet, p_login text, p_password text, p_email text, p_phone_num text, p_promo_code text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_login text := btrim(coalesce(p_login, ''));
  v_email text := btrim(coalesce(p_email, ''));
  v_id uuid;
BEGIN
  IF v_login = '' OR v_email = '' OR coalesce(p_password, '') = '' THEN
    RAISE EXCEPTION 'ADMIN_USER_DATA_EMPTY' USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_admin.tbl_users WHERE lower(email) = lower(v_email)) THEN
    RAISE EXCEPTION 'ADMIN_EMAIL_ALREADY_EXISTS: %', v_email USING ERRCODE = 'P0001';
  END IF;
  BEGIN
    INSERT INTO sh_admin.tbl_users (login, name, email, password, phone_num, promo_code, id_account, is_active, oper_ip)
    VALUES (v_login, v_login, v_email, crypt(p_password, gen_salt('bf', 6)), btrim(coalesce(p_phone_num, '')),
            btrim(coalesce(p_promo_code, '')), gen_random_uuid(), false, p_oper_ip)
    RETURNING id INTO v_id;
  EXCEPTION WHEN unique_violation THEN
    RAISE EXCEPTION 'CONSTRAINT_EXCEPTION: %', v_login USING ERRCODE = 'P0001';
  END;
  UPDATE sh_admin.tbl_users SET activation_code = sh_admin.fn_kv_user_mail_code(v_id, v_email, 'ACTIVATION')
  WHERE id = v_id;
  RETURN v_id;
END;
$$;

-- The folder an activated account starts with: creating anything in the working
-- directory needs a folder to put it in.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_root_folder_name() RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT 'Мои расчёты'::text $$;

-- Activates the account of the login with its code and gives it its root folder and the
-- right to create the folder and every calculation kind (the starter types of
-- 20_systems.sql). NULL alike for an unknown login, an account that needs no activation,
-- a wrong code and a code whose tries are spent.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_activate(p_login text, p_code text) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_user sh_admin.tbl_users%ROWTYPE;
BEGIN
  SELECT * INTO v_user FROM sh_admin.tbl_users
  WHERE lower(login) = lower(btrim(coalesce(p_login, ''))) AND NOT is_active AND activation_code IS NOT NULL;
  IF NOT FOUND OR NOT sh_admin.fn_kv_user_code_try(v_user.id, 'ACTIVATION', v_user.activation_code)
     OR v_user.activation_code <> btrim(coalesce(p_code, '')) THEN
    RETURN NULL;
  END IF;
  UPDATE sh_admin.tbl_users SET is_active = true, activation_code = NULL WHERE id = v_user.id;
  IF NOT EXISTS (
       SELECT 1 FROM sh_computing.tbl_kv_files WHERE id_user = v_user.id AND id_parent IS NULL AND i_id_file_type = 0) THEN
    INSERT INTO sh_computing.tbl_kv_files (id_parent, id_user, name, i_id_file_type)
    VALUES (NULL, v_user.id, sh_admin.fn_kv_user_root_folder_name(), 0);
  END IF;
  PERFORM sh_computing.fn_kv_file_types_grant_starter(v_user.id);
  RETURN v_user.id;
END;
$$;

-- Sends a password-change code to the address, and to an account not yet activated a
-- new activation code as well (its old one may be spent). Answers true whether or not
-- anyone has the address, and whether or not today's codes are used up: the answer
-- tells nobody whose address is registered.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_chng_pswd_send_mail(p_email text) RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_user sh_admin.tbl_users%ROWTYPE;
  v_code text;
BEGIN
  SELECT * INTO v_user FROM sh_admin.tbl_users
  WHERE email <> '' AND lower(email) = lower(btrim(coalesce(p_email, '')));
  IF NOT FOUND THEN
    RETURN true;
  END IF;
  v_code := sh_admin.fn_kv_user_mail_code(v_user.id, v_user.email, 'PASSWORD');
  IF v_code IS NOT NULL THEN
    UPDATE sh_admin.tbl_users SET password_code = v_code, password_code_time = sh_admin.fn_kv_user_code_now()
    WHERE id = v_user.id;
  END IF;
  IF NOT v_user.is_active THEN
    v_code := sh_admin.fn_kv_user_mail_code(v_user.id, v_user.email, 'ACTIVATION');
    IF v_code IS NOT NULL THEN
      UPDATE sh_admin.tbl_users SET activation_code = v_code WHERE id = v_user.id;
    END IF;
  END IF;
  RETURN true;
END;
$$;

-- Sets a new password with the code sent by mail. An unknown login, a login without a
-- code, a wrong code and a code whose tries are spent are one error, so that nobody
-- learns which logins exist; the right code past its lifetime answers false.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_chng_pswd_receve(p_login text, p_code text, p_password text)
RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_user sh_admin.tbl_users%ROWTYPE;
BEGIN
  SELECT * INTO v_user FROM sh_admin.tbl_users
  WHERE lower(login) = lower(btrim(coalesce(p_login, ''))) AND password_code IS NOT NULL;
  IF NOT FOUND OR NOT sh_admin.fn_kv_user_code_try(v_user.id, 'PASSWORD', v_user.password_code)
     OR v_user.password_code <> btrim(coalesce(p_code, '')) THEN
    RAISE EXCEPTION 'ACTIVATION_CODE_EXPIRED' USING ERRCODE = 'P0001';
  END IF;
  IF v_user.password_code_time < sh_admin.fn_kv_user_code_now() - sh_admin.fn_kv_user_code_lifetime() THEN
    RETURN false;
  END IF;
  IF coalesce(p_password, '') = '' THEN
    RAISE EXCEPTION 'ADMIN_USER_DATA_EMPTY' USING ERRCODE = 'P0001';
  END IF;
  UPDATE sh_admin.tbl_users
  SET password = crypt(p_password, gen_salt('bf', 6)), password_code = NULL, password_code_time = NULL
  WHERE id = v_user.id;
  RETURN true;
END;
$$;

-- Settings of the whole service (texts shown before login among them).
CREATE TABLE IF NOT EXISTS sh_systems.tbl_kv_sys_option (
  name text PRIMARY KEY,
  val text NOT NULL DEFAULT ''
);

-- A setting by name: the user's own option value, else the option's default, else the
-- service-wide setting; NULL when none has it. p_id_user is NULL before login, else only
-- the bound user himself.
CREATE OR REPLACE FUNCTION sh_systems.fn_sys_get_option_value(p_key text, p_id_user uuid) RETURNS text
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF p_id_user IS NOT NULL THEN
    PERFORM sh_systems.fn_kv_oper_user(p_id_user);
  END IF;
  RETURN coalesce(
    (SELECT coalesce(v.val, o.default_val)
     FROM sh_systems.tbl_kv_user_option o
     LEFT JOIN sh_systems.tbl_kv_user_option_value v ON v.id_option = o.id AND v.id_user = p_id_user
     WHERE o.name = p_key),
    (SELECT s.val FROM sh_systems.tbl_kv_sys_option s WHERE s.name = p_key));
END;
$$;

INSERT INTO sh_systems.tbl_kv_sys_option (name, val) VALUES
  ('SERVICE_AGREEMENT_ALL',
   '<html><body><h3>Лицензионное соглашение</h3>'
   '<p>1. Сервис предоставляет пользователю право выполнять расчёты пожарного риска, эвакуации и '
   'развития пожара на сервере и хранить исходные данные и результаты в личном рабочем каталоге.</p>'
   '<p>2. Пользователь отвечает за достоверность введённых исходных данных и сохраняет в тайне '
   'свой пароль.</p>'
   '<p>3. Результаты расчётов носят справочный характер и не заменяют экспертизу проекта.</p>'
   '<p>4. Регистрируясь, пользователь соглашается на обработку указанных им адреса электронной '
   'почты и телефона для работы с учётной записью.</p></body></html>')
ON CONFLICT (name) DO NOTHING;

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

-- Six random digits.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_new_code() RETURNS text
LANGUAGE sql VOLATILE AS $$
  SELECT lpad(((('x' || encode(gen_random_bytes(4), 'hex'))::bit(32)::bigint & 2147483647) % 1000000)::text, 6, '0')
$$;

-- A new, inactive account; its activation code goes to the outbox. Returns the user id.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_i_tc2(
  p_oper_ip inet, p_login text, p_password text, p_email text, p_phone_num text, p_promo_code text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_login text := btrim(coalesce(p_login, ''));
  v_email text := btrim(coalesce(p_email, ''));
  v_id uuid;
  v_code text := sh_admin.fn_kv_user_new_code();
BEGIN
  IF v_login = '' OR v_email = '' OR coalesce(p_password, '') = '' THEN
    RAISE EXCEPTION 'ADMIN_USER_DATA_EMPTY' USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_admin.tbl_users WHERE lower(email) = lower(v_email)) THEN
    RAISE EXCEPTION 'ADMIN_EMAIL_ALREADY_EXISTS: %', v_email USING ERRCODE = 'P0001';
  END IF;
  BEGIN
    INSERT INTO sh_admin.tbl_users (login, name, email, password, phone_num, promo_code, id_account, is_active,
                                    activation_code, oper_ip)
    VALUES (v_login, v_login, v_email, crypt(p_password, gen_salt('bf', 6)), btrim(coalesce(p_phone_num, '')),
            btrim(coalesce(p_promo_code, '')), gen_random_uuid(), false, v_code, p_oper_ip)
    RETURNING id INTO v_id;
  EXCEPTION WHEN unique_violation THEN
    RAISE EXCEPTION 'CONSTRAINT_EXCEPTION: %', v_login USING ERRCODE = 'P0001';
  END;
  INSERT INTO sh_admin.tbl_kv_mail_outbox (id_user, email, kind, code) VALUES (v_id, v_email, 'ACTIVATION', v_code);
  RETURN v_id;
END;
$$;

-- The folder an activated account starts with: creating anything in the working
-- directory needs a folder to put it in.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_root_folder_name() RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT 'Мои расчёты'::text $$;

-- Activates the account of the login with its code and gives it its root folder and the
-- right to create the folder and every calculation kind (the starter types of
-- 20_systems.sql); NULL when the code is not the one sent (or the account needs none).
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_activate(p_login text, p_code text) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  UPDATE sh_admin.tbl_users SET is_active = true, activation_code = NULL
  WHERE lower(login) = lower(btrim(coalesce(p_login, ''))) AND NOT is_active
    AND activation_code = btrim(coalesce(p_code, ''))
  RETURNING id INTO v_id;
  IF v_id IS NOT NULL AND NOT EXISTS (
       SELECT 1 FROM sh_computing.tbl_kv_files WHERE id_user = v_id AND id_parent IS NULL AND i_id_file_type = 0) THEN
    INSERT INTO sh_computing.tbl_kv_files (id_parent, id_user, name, i_id_file_type)
    VALUES (NULL, v_id, sh_admin.fn_kv_user_root_folder_name(), 0);
  END IF;
  PERFORM sh_computing.fn_kv_file_types_grant_starter(v_id);
  RETURN v_id;
END;
$$;

-- Sends a password-change code to the address; false when no user has it.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_chng_pswd_send_mail(p_email text) RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_user sh_admin.tbl_users%ROWTYPE;
  v_code text := sh_admin.fn_kv_user_new_code();
BEGIN
  SELECT * INTO v_user FROM sh_admin.tbl_users
  WHERE email <> '' AND lower(email) = lower(btrim(coalesce(p_email, '')));
  IF NOT FOUND THEN
    RETURN false;
  END IF;
  UPDATE sh_admin.tbl_users SET password_code = v_code, password_code_time = clock_timestamp()::timestamp
  WHERE id = v_user.id;
  INSERT INTO sh_admin.tbl_kv_mail_outbox (id_user, email, kind, code) VALUES (v_user.id, v_user.email, 'PASSWORD', v_code);
  RETURN true;
END;
$$;

-- Sets a new password with the code sent by mail. An unknown login and a code that was
-- not sent are errors; a code older than its lifetime answers false.
CREATE OR REPLACE FUNCTION sh_admin.fn_kv_user_chng_pswd_receve(p_login text, p_code text, p_password text)
RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_user sh_admin.tbl_users%ROWTYPE;
BEGIN
  SELECT * INTO v_user FROM sh_admin.tbl_users WHERE lower(login) = lower(btrim(coalesce(p_login, '')));
  IF NOT FOUND THEN
    RAISE EXCEPTION 'ADMIN_USER_NOT_EXISTS' USING ERRCODE = 'P0001';
  END IF;
  IF v_user.password_code IS NULL OR v_user.password_code <> btrim(coalesce(p_code, '')) THEN
    RAISE EXCEPTION 'ACTIVATION_CODE_EXPIRED' USING ERRCODE = 'P0001';
  END IF;
  IF v_user.password_code_time < clock_timestamp()::timestamp - sh_admin.fn_kv_user_code_lifetime() THEN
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

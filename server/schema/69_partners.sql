-- The partner programme: contracts, their files, the operations of the partners' users
-- and the document templates. The server decides what a feature key allows: the key
-- FF_PROMOCONTRACT reaches only the caller's own contract, FF_ADMIN_PROMOCONTRACT every
-- contract but only for a caller granted that feature. The views are built on functions
-- that refuse, so that a view read by anybody else fails instead of showing nothing.

CREATE TABLE IF NOT EXISTS sh_service.tbl_kv_promo_contract (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_user uuid NOT NULL UNIQUE REFERENCES sh_admin.tbl_users (id) ON DELETE CASCADE,
  status integer NOT NULL DEFAULT 1,
  number text NOT NULL DEFAULT '',
  promocode text NOT NULL DEFAULT '',
  date_activate timestamp,
  doc_date timestamp,
  surname text NOT NULL DEFAULT '',
  firstname text NOT NULL DEFAULT '',
  middle_name text NOT NULL DEFAULT '',
  id_num text NOT NULL DEFAULT '',
  id_serial text NOT NULL DEFAULT '',
  id_issued_name text NOT NULL DEFAULT '',
  id_issued_num_div text NOT NULL DEFAULT '',
  id_date date,
  id_address text NOT NULL DEFAULT '',
  mail_address text NOT NULL DEFAULT '',
  mail_index text NOT NULL DEFAULT '',
  inn text NOT NULL DEFAULT '',
  snils text NOT NULL DEFAULT '',
  bank text NOT NULL DEFAULT '',
  rs text NOT NULL DEFAULT '',
  ks text NOT NULL DEFAULT '',
  bik text NOT NULL DEFAULT '',
  percent_bonus double precision,
  bonus_inteval_days integer
);
CREATE SEQUENCE IF NOT EXISTS sh_service.seq_kv_promo_contract_number;

CREATE TABLE IF NOT EXISTS sh_service.tbl_kv_promo_contract_bin (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_promo_contract uuid NOT NULL REFERENCES sh_service.tbl_kv_promo_contract (id) ON DELETE CASCADE,
  bin_name text NOT NULL DEFAULT '',
  description text NOT NULL DEFAULT '',
  date_create timestamp NOT NULL DEFAULT now(),
  bin bytea NOT NULL DEFAULT ''::bytea
);

-- What the partners' users paid; the bonus arises from the contract's percentage while
-- the operation falls in the bonus interval after the user signed up.
CREATE TABLE IF NOT EXISTS sh_service.tbl_kv_promo_operation (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_user uuid NOT NULL REFERENCES sh_admin.tbl_users (id) ON DELETE CASCADE,
  operation_date timestamp NOT NULL,
  type_account integer NOT NULL DEFAULT 1,
  account_description text NOT NULL DEFAULT '',
  bh_description text NOT NULL DEFAULT '',
  bh_amount numeric(14, 2) NOT NULL DEFAULT 0,
  cashe_date timestamp
);

CREATE TABLE IF NOT EXISTS sh_service.tbl_kv_promo_templates (
  id integer PRIMARY KEY DEFAULT 1 CHECK (id = 1),
  agr text NOT NULL DEFAULT '',
  report text NOT NULL DEFAULT '',
  agency_reg text NOT NULL DEFAULT '',
  detail_bonus text NOT NULL DEFAULT ''
);

-- ------------------------------------------------------------------ access

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_is_admin(p_id_user uuid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT sh_systems.fn_kv_user_has_ff(p_id_user, ARRAY['FF_ADMIN_PROMOCONTRACT']);
$$;

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_require_admin(p_oper uuid) RETURNS void
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF NOT coalesce(sh_service.fn_kv_promo_is_admin(p_oper), false) THEN
    RAISE EXCEPTION 'PROMO_ADMIN_ACCESS_DENIED' USING ERRCODE = 'P0001';
  END IF;
END;
$$;

-- The session's bound user: the views answer for nobody else.
CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_oper() RETURNS uuid
LANGUAGE sql STABLE AS $$ SELECT sh_systems.fn_kv_bound_user(); $$;

-- The contract of var.id_promocontract: the caller's own, or any for an administrator.
CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_session_contract() RETURNS uuid
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_id uuid := sh_systems.fn_kv_uo_setting_uuid('var.id_promocontract');
  v_oper uuid := sh_service.fn_kv_promo_oper();
BEGIN
  IF v_id IS NULL THEN RETURN NULL; END IF;
  IF sh_service.fn_kv_promo_is_admin(v_oper) THEN RETURN v_id; END IF;
  IF EXISTS (SELECT 1 FROM sh_service.tbl_kv_promo_contract c WHERE c.id = v_id AND c.id_user = v_oper) THEN
    RETURN v_id;
  END IF;
  RAISE EXCEPTION 'PROMO_CONTRACT_ACCESS_DENIED' USING ERRCODE = 'P0001';
END;
$$;

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_period_start() RETURNS timestamp
LANGUAGE sql STABLE AS $$
  SELECT make_timestamp(current_setting('var.year')::integer, current_setting('var.month')::integer, 1, 0, 0, 0);
$$;

-- ------------------------------------------------------------------ contracts

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_s()
RETURNS SETOF sh_service.tbl_kv_promo_contract
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_oper uuid := sh_service.fn_kv_promo_oper();
  v_key text := upper(trim(coalesce(current_setting('var.oper_key_ff', true), '')));
BEGIN
  IF v_key = 'FF_ADMIN_PROMOCONTRACT' THEN
    PERFORM sh_service.fn_kv_promo_require_admin(v_oper);
    RETURN QUERY SELECT * FROM sh_service.tbl_kv_promo_contract c ORDER BY c.doc_date, c.number;
  ELSIF v_key = 'FF_PROMOCONTRACT' AND v_oper IS NOT NULL THEN
    RETURN QUERY SELECT * FROM sh_service.tbl_kv_promo_contract c WHERE c.id_user = v_oper;
  ELSE
    RAISE EXCEPTION 'PROMO_CONTRACT_ACCESS_DENIED' USING ERRCODE = 'P0001';
  END IF;
END;
$$;

CREATE OR REPLACE VIEW sh_service.vw_kv_promo_contract WITH (security_barrier) AS
  SELECT c.id, c.status, c.number, c.promocode, c.date_activate, c.doc_date, u.login, u.email, u.phone_num,
         c.surname, c.firstname, c.middle_name, c.id_num, c.id_serial, c.id_issued_name, c.id_issued_num_div,
         c.id_date, c.id_address, c.mail_address, c.mail_index, c.inn, c.snils, c.bank, c.rs, c.ks, c.bik,
         c.percent_bonus, c.bonus_inteval_days
  FROM sh_service.fn_kv_promo_contract_s() c JOIN sh_admin.tbl_users u ON u.id = c.id_user;

-- The server's proposal for a new contract: the caller's account data and the defaults.
CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_create_init_data_s()
RETURNS TABLE (login text, email text, phone_num text, surname text, firstname text, middle_name text,
               percent_bonus double precision, bonus_inteval_days integer)
LANGUAGE sql STABLE AS $$
  SELECT u.login, u.email, u.phone_num, '', coalesce(nullif(u.name, ''), ''), '', 10.0::double precision, 365
  FROM sh_admin.tbl_users u WHERE u.id = sh_service.fn_kv_promo_oper();
$$;

CREATE OR REPLACE VIEW sh_service.vw_kv_promo_contract_create_init_data WITH (security_barrier) AS
  SELECT * FROM sh_service.fn_kv_promo_contract_create_init_data_s();

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_date(p_text text) RETURNS date
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF nullif(trim(coalesce(p_text, '')), '') IS NULL THEN RETURN NULL; END IF;
  IF p_text !~ '^\d{4}-\d{2}-\d{2}$' THEN
    RAISE EXCEPTION 'PROMO_BAD_DATE %', p_text USING ERRCODE = 'P0001';
  END IF;
  RETURN to_date(p_text, 'YYYY-MM-DD');
END;
$$;

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_i(
  p_oper_id_user uuid, p_oper_key text, p_oper_ip inet, p_date_activate timestamp, p_surname text,
  p_firstname text, p_middle_name text, p_id_num text, p_id_serial text, p_id_issued_name text,
  p_id_issued_num_div text, p_id_date text, p_id_address text, p_mail_address text, p_mail_index text,
  p_inn text, p_snils text, p_doc_date timestamp, p_bank text, p_rs text, p_ks text, p_bik text,
  p_percent_bonus double precision, p_bonus_inteval_days integer) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_key IS DISTINCT FROM 'FF_PROMOCONTRACT' OR p_oper_id_user IS NULL THEN
    RAISE EXCEPTION 'PROMO_CONTRACT_ACCESS_DENIED' USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_service.tbl_kv_promo_contract WHERE id_user = p_oper_id_user) THEN
    RAISE EXCEPTION 'PROMO_CONTRACT_EXISTS' USING ERRCODE = 'P0001';
  END IF;
  -- the partner does not choose his terms: the defaults of the proposal apply
  INSERT INTO sh_service.tbl_kv_promo_contract (id_user, status, number, date_activate, doc_date, surname,
      firstname, middle_name, id_num, id_serial, id_issued_name, id_issued_num_div, id_date, id_address,
      mail_address, mail_index, inn, snils, bank, rs, ks, bik, percent_bonus, bonus_inteval_days)
  SELECT p_oper_id_user, 1, nextval('sh_service.seq_kv_promo_contract_number')::text, p_date_activate, p_doc_date,
         coalesce(p_surname, ''), coalesce(p_firstname, ''), coalesce(p_middle_name, ''), coalesce(p_id_num, ''),
         coalesce(p_id_serial, ''), coalesce(p_id_issued_name, ''), coalesce(p_id_issued_num_div, ''),
         sh_service.fn_kv_promo_date(p_id_date), coalesce(p_id_address, ''), coalesce(p_mail_address, ''),
         coalesce(p_mail_index, ''), coalesce(p_inn, ''), coalesce(p_snils, ''), coalesce(p_bank, ''),
         coalesce(p_rs, ''), coalesce(p_ks, ''), coalesce(p_bik, ''), d.percent_bonus, d.bonus_inteval_days
  FROM (SELECT 10.0::double precision AS percent_bonus, 365 AS bonus_inteval_days) d
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_u(
  p_oper_id_user uuid, p_oper_key text, p_oper_ip inet, p_id uuid, p_number text, p_status text,
  p_date_activate timestamp, p_surname text, p_firstname text, p_middle_name text, p_id_num text,
  p_id_serial text, p_id_issued_name text, p_id_issued_num_div text, p_id_date text, p_id_address text,
  p_mail_address text, p_mail_index text, p_inn text, p_snils text, p_doc_date timestamp, p_bank text,
  p_rs text, p_ks text, p_bik text, p_percent_bonus double precision, p_bonus_inteval_days integer) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  c sh_service.tbl_kv_promo_contract%ROWTYPE;
  v_status integer := nullif(trim(coalesce(p_status, '')), '')::integer;
  v_admin boolean := p_oper_key = 'FF_ADMIN_PROMOCONTRACT';
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  SELECT * INTO c FROM sh_service.tbl_kv_promo_contract WHERE id = p_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'PROMO_CONTRACT_NOT_EXISTS' USING ERRCODE = 'P0001';
  END IF;
  IF v_admin THEN
    PERFORM sh_service.fn_kv_promo_require_admin(p_oper_id_user);
    IF v_status IS NULL OR v_status NOT BETWEEN 0 AND 4 THEN
      RAISE EXCEPTION 'PROMO_BAD_STATUS %', p_status USING ERRCODE = 'P0001';
    END IF;
    c.status := v_status;
    c.percent_bonus := p_percent_bonus;
    c.bonus_inteval_days := p_bonus_inteval_days;
    c.number := coalesce(nullif(p_number, ''), c.number);
    IF c.status = 3 AND c.promocode = '' THEN
      c.promocode := upper(substr(md5(c.id::text), 1, 8));
    END IF;
  ELSIF p_oper_key = 'FF_PROMOCONTRACT' AND c.id_user = p_oper_id_user THEN
    IF c.status <> 1 THEN
      RAISE EXCEPTION 'PROMO_CONTRACT_READ_ONLY' USING ERRCODE = 'P0001';
    END IF;
    IF v_status IS DISTINCT FROM c.status THEN
      RAISE EXCEPTION 'PROMO_STATUS_DENIED' USING ERRCODE = 'P0001';
    END IF;
  ELSE
    RAISE EXCEPTION 'PROMO_CONTRACT_ACCESS_DENIED' USING ERRCODE = 'P0001';
  END IF;
  UPDATE sh_service.tbl_kv_promo_contract SET
    status = c.status, number = c.number, promocode = c.promocode, percent_bonus = c.percent_bonus,
    bonus_inteval_days = c.bonus_inteval_days, date_activate = p_date_activate, doc_date = p_doc_date,
    surname = coalesce(p_surname, ''), firstname = coalesce(p_firstname, ''),
    middle_name = coalesce(p_middle_name, ''), id_num = coalesce(p_id_num, ''),
    id_serial = coalesce(p_id_serial, ''), id_issued_name = coalesce(p_id_issued_name, ''),
    id_issued_num_div = coalesce(p_id_issued_num_div, ''), id_date = sh_service.fn_kv_promo_date(p_id_date),
    id_address = coalesce(p_id_address, ''), mail_address = coalesce(p_mail_address, ''),
    mail_index = coalesce(p_mail_index, ''), inn = coalesce(p_inn, ''), snils = coalesce(p_snils, ''),
    bank = coalesce(p_bank, ''), rs = coalesce(p_rs, ''), ks = coalesce(p_ks, ''), bik = coalesce(p_bik, '')
  WHERE id = p_id;
  RETURN p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_d(p_id uuid, p_oper_id_user uuid, p_oper_ip inet)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_service.fn_kv_promo_require_admin(p_oper_id_user);
  DELETE FROM sh_service.tbl_kv_promo_contract WHERE id = p_id;
END;
$$;

-- ------------------------------------------------------------------ users and amounts

-- Operations of a contract's users with the bonus each earns.
CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_operations(p_contract uuid)
RETURNS TABLE (id uuid, login text, time_created timestamp, operation_date timestamp, type_account integer,
               account_description text, bh_description text, bh_amount numeric, bonus numeric, nalog numeric,
               pctb_amount numeric, cashe_date timestamp)
LANGUAGE sql STABLE AS $$
  WITH o AS (
    SELECT o.*, u.login, u.time_create,
           CASE WHEN o.operation_date < u.time_create + make_interval(days => coalesce(c.bonus_inteval_days, 0))
                THEN round(o.bh_amount * coalesce(c.percent_bonus, 0)::numeric / 100, 2) ELSE 0 END AS bonus
    FROM sh_service.tbl_kv_promo_contract c
    JOIN sh_admin.tbl_users u ON c.promocode <> '' AND u.promo_code = c.promocode
    JOIN sh_service.tbl_kv_promo_operation o ON o.id_user = u.id
    WHERE c.id = p_contract)
  SELECT o.id, o.login, o.time_create, o.operation_date, o.type_account, o.account_description, o.bh_description,
         o.bh_amount, o.bonus, round(o.bonus * 0.13, 2), o.bonus - round(o.bonus * 0.13, 2), o.cashe_date
  FROM o ORDER BY o.operation_date, o.login;
$$;

CREATE OR REPLACE FUNCTION sh_service.fn_kv_my_promo_contract_users_s()
RETURNS TABLE (login text, time_created timestamp, amount numeric, amount_all numeric)
LANGUAGE sql STABLE AS $$
  SELECT u.login, u.time_create,
         coalesce((SELECT sum(p.pctb_amount) FROM sh_service.fn_kv_promo_operations(c.id) p
                   WHERE p.login = u.login AND p.cashe_date IS NULL), 0),
         coalesce((SELECT sum(p.pctb_amount) FROM sh_service.fn_kv_promo_operations(c.id) p
                   WHERE p.login = u.login), 0)
  FROM sh_service.tbl_kv_promo_contract c
  JOIN sh_admin.tbl_users u ON c.promocode <> '' AND u.promo_code = c.promocode
  WHERE c.id = sh_service.fn_kv_promo_session_contract()
  ORDER BY u.time_create, u.login;
$$;
CREATE OR REPLACE VIEW sh_service.vw_kv_my_promo_contract_users WITH (security_barrier) AS
  SELECT * FROM sh_service.fn_kv_my_promo_contract_users_s();

-- The caller's own amounts log.
CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_amounts_s()
RETURNS TABLE (operation_date timestamp, login text, bh_amount numeric, bonus numeric, nalog numeric,
               pctb_amount numeric, cashe_date timestamp)
LANGUAGE sql STABLE AS $$
  SELECT p.operation_date, p.login, p.bh_amount, p.bonus, p.nalog, p.pctb_amount, p.cashe_date
  FROM sh_service.tbl_kv_promo_contract c, sh_service.fn_kv_promo_operations(c.id) p
  WHERE c.id_user = sh_service.fn_kv_promo_oper();
$$;
CREATE OR REPLACE VIEW sh_service.vw_kv_promo_contract_amounts WITH (security_barrier) AS
  SELECT * FROM sh_service.fn_kv_promo_contract_amounts_s();

-- Reporting months: from the month of the contract date to the current one.
CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_date_range_s()
RETURNS TABLE (dt timestamp)
LANGUAGE sql STABLE AS $$
  SELECT g::timestamp FROM sh_service.tbl_kv_promo_contract c,
         generate_series(date_trunc('month', coalesce(c.doc_date, now())), date_trunc('month', now()),
                         interval '1 month') g
  WHERE c.id = sh_service.fn_kv_promo_session_contract() AND c.status >= 3;
$$;
CREATE OR REPLACE VIEW sh_service.vw_kv_promo_contract_date_range WITH (security_barrier) AS
  SELECT * FROM sh_service.fn_kv_promo_contract_date_range_s();

CREATE OR REPLACE VIEW sh_service.vw_kv_promo_contract_templates AS
  SELECT t.agr, t.report, t.agency_reg, t.detail_bonus FROM sh_service.tbl_kv_promo_templates t;

-- Agent's report of a month: one row per user.
CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_app1_s()
RETURNS TABLE (login text, time_created timestamp, bh_amount numeric, bonus numeric)
LANGUAGE sql STABLE AS $$
  SELECT p.login, min(p.time_created), sum(p.bh_amount), sum(p.bonus)
  FROM sh_service.fn_kv_promo_operations(sh_service.fn_kv_promo_session_contract()) p
  WHERE p.operation_date >= sh_service.fn_kv_promo_period_start()
    AND p.operation_date < sh_service.fn_kv_promo_period_start() + interval '1 month'
  GROUP BY p.login ORDER BY p.login;
$$;
CREATE OR REPLACE VIEW sh_service.vw_kv_promo_app1 WITH (security_barrier) AS SELECT * FROM sh_service.fn_kv_promo_app1_s();

-- Bonus details of a month: one row per operation, and the totals.
CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_app2_s()
RETURNS TABLE (operation_date timestamp, login text, bh_description text, bh_amount numeric, bonus numeric,
               nalog numeric, pctb_amount numeric)
LANGUAGE sql STABLE AS $$
  SELECT p.operation_date, p.login, p.bh_description, p.bh_amount, p.bonus, p.nalog, p.pctb_amount
  FROM sh_service.fn_kv_promo_operations(sh_service.fn_kv_promo_session_contract()) p
  WHERE p.operation_date >= sh_service.fn_kv_promo_period_start()
    AND p.operation_date < sh_service.fn_kv_promo_period_start() + interval '1 month';
$$;
CREATE OR REPLACE VIEW sh_service.vw_kv_promo_app2 WITH (security_barrier) AS SELECT * FROM sh_service.fn_kv_promo_app2_s();
CREATE OR REPLACE VIEW sh_service.vw_kv_promo_app2_sum WITH (security_barrier) AS
  SELECT coalesce(sum(bh_amount), 0) AS bh_amount, coalesce(sum(bonus), 0) AS bonus,
         coalesce(sum(nalog), 0) AS nalog, coalesce(sum(pctb_amount), 0) AS pctb_amount
  FROM sh_service.fn_kv_promo_app2_s();

-- Register of all agents of a month (administrator only).
CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_app3_s()
RETURNS TABLE (number text, login text, surname text, firstname text, middle_name text, bonus numeric,
               nalog numeric, pctb_amount numeric)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_service.fn_kv_promo_require_admin(sh_service.fn_kv_promo_oper());
  RETURN QUERY
    SELECT c.number, u.login, c.surname, c.firstname, c.middle_name, sum(p.bonus), sum(p.nalog), sum(p.pctb_amount)
    FROM sh_service.tbl_kv_promo_contract c JOIN sh_admin.tbl_users u ON u.id = c.id_user,
         sh_service.fn_kv_promo_operations(c.id) p
    WHERE p.operation_date >= sh_service.fn_kv_promo_period_start()
      AND p.operation_date < sh_service.fn_kv_promo_period_start() + interval '1 month' AND p.bonus > 0
    GROUP BY c.number, u.login, c.surname, c.firstname, c.middle_name ORDER BY c.number;
END;
$$;
CREATE OR REPLACE VIEW sh_service.vw_kv_promo_app3 WITH (security_barrier) AS SELECT * FROM sh_service.fn_kv_promo_app3_s();
CREATE OR REPLACE VIEW sh_service.vw_kv_promo_app3_sum WITH (security_barrier) AS
  SELECT coalesce(sum(bonus), 0) AS bonus, coalesce(sum(nalog), 0) AS nalog,
         coalesce(sum(pctb_amount), 0) AS pctb_amount
  FROM sh_service.fn_kv_promo_app3_s();

-- ------------------------------------------------------------------ payments

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_amounts_with_date_s()
RETURNS TABLE (id uuid, cashe_date timestamp, type_account integer, account_description text,
               bh_description text, bh_amount numeric, bonus numeric, nalog numeric, pctb_amount numeric)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_service.fn_kv_promo_require_admin(sh_service.fn_kv_promo_oper());
  RETURN QUERY
    SELECT p.id, p.cashe_date, p.type_account, p.account_description, p.bh_description, p.bh_amount, p.bonus,
           p.nalog, p.pctb_amount
    FROM sh_service.fn_kv_promo_operations(sh_service.fn_kv_promo_session_contract()) p
    WHERE p.operation_date >= sh_service.fn_kv_promo_period_start()
      AND p.operation_date < sh_service.fn_kv_promo_period_start() + interval '1 month' AND p.bonus > 0;
END;
$$;
CREATE OR REPLACE VIEW sh_service.vw_kv_promo_contract_amounts_with_date WITH (security_barrier) AS
  SELECT * FROM sh_service.fn_kv_promo_contract_amounts_with_date_s();

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_buh_u(
  p_id uuid, p_oper_id_user uuid, p_oper_key text, p_oper_ip inet, p_cashe_date timestamp) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_key <> 'FF_ADMIN_PROMOCONTRACT' THEN
    RAISE EXCEPTION 'PROMO_ADMIN_ACCESS_DENIED' USING ERRCODE = 'P0001';
  END IF;
  PERFORM sh_service.fn_kv_promo_require_admin(p_oper_id_user);
  UPDATE sh_service.tbl_kv_promo_operation SET cashe_date = p_cashe_date WHERE id = p_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'PROMO_OPERATION_NOT_EXISTS' USING ERRCODE = 'P0001';
  END IF;
END;
$$;

-- ------------------------------------------------------------------ files

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_bin_s()
RETURNS SETOF sh_service.tbl_kv_promo_contract_bin
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_oper uuid := sh_service.fn_kv_promo_oper();
BEGIN
  RETURN QUERY SELECT b.* FROM sh_service.tbl_kv_promo_contract_bin b
               JOIN sh_service.tbl_kv_promo_contract c ON c.id = b.id_promo_contract
               WHERE c.id_user = v_oper OR sh_service.fn_kv_promo_is_admin(v_oper);
END;
$$;
-- The file list is read under var.id_promocontract, one file's data by its id.
CREATE OR REPLACE VIEW sh_service.vw_kv_promo_contract_bin WITH (security_barrier) AS
  SELECT b.id, b.bin_name, b.description, b.date_create, b.bin
  FROM sh_service.fn_kv_promo_contract_bin_s() b
  WHERE sh_systems.fn_kv_uo_setting_uuid('var.id_promocontract') IS NULL
     OR b.id_promo_contract = sh_service.fn_kv_promo_session_contract()
  ORDER BY b.date_create, b.bin_name;

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_bin_i(
  p_oper_id_user uuid, p_oper_ip inet, p_id_promo_contract uuid, p_description text, p_bin_name text,
  p_bin bytea) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_service.fn_kv_promo_require_admin(p_oper_id_user);
  INSERT INTO sh_service.tbl_kv_promo_contract_bin (id_promo_contract, bin_name, description, bin)
  VALUES (p_id_promo_contract, coalesce(p_bin_name, ''), coalesce(p_description, ''), coalesce(p_bin, ''::bytea))
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_bin_u(
  p_id uuid, p_oper_id_user uuid, p_oper_ip inet, p_description text, p_bin_name text, p_bin bytea) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_service.fn_kv_promo_require_admin(p_oper_id_user);
  -- an empty bin keeps the stored bytes: a description edit sends none
  UPDATE sh_service.tbl_kv_promo_contract_bin SET
    description = coalesce(p_description, ''), bin_name = coalesce(p_bin_name, ''),
    bin = CASE WHEN p_bin IS NULL OR length(p_bin) = 0 THEN bin ELSE p_bin END
  WHERE id = p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_service.fn_kv_promo_contract_bin_d(p_id uuid, p_oper_id_user uuid, p_oper_ip inet)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_service.fn_kv_promo_require_admin(p_oper_id_user);
  DELETE FROM sh_service.tbl_kv_promo_contract_bin WHERE id = p_id;
END;
$$;

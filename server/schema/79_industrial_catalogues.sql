-- The industrial-risk model's own small catalogues: the underlying surfaces a spill
-- spreads over, the literature a report cites and the tree of fire-safety measures.
-- Rows show only under the feature key FF_REFERENCE; a row is writable for the user who
-- owns it (a reference row has no owner and nobody changes it). Writes go through the
-- functions below, each for the user whose login key the session presents, and return
-- the row's id. The client role gets the views and the functions, never the tables
-- (99_grants.sql).

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_underlayer_c (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  name text NOT NULL,
  heat_conductivity_coeff double precision,  -- W/(m·K)
  specific_heat double precision,            -- J/(kg·K)
  density double precision,                  -- kg/m³
  id_user_owner uuid,  -- NULL: a reference row
  oper_id_user uuid,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);

CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_literature_c (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  reference text NOT NULL,
  required boolean NOT NULL DEFAULT false,  -- cited by every calculation
  id_user_owner uuid,
  oper_id_user uuid,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);

-- A measure under its parent; the children go with a deleted measure.
CREATE TABLE IF NOT EXISTS sh_computing_industrial_accident.tbl_activity_c (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_parent uuid REFERENCES sh_computing_industrial_accident.tbl_activity_c (id) ON DELETE CASCADE,
  label text NOT NULL,
  required boolean NOT NULL DEFAULT false,  -- chosen for every calculation
  id_user_owner uuid,
  oper_id_user uuid,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);

-- The clients ask a catalogue's stamp by its view's name: every write moves it.
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_computing_industrial_accident.tbl_underlayer_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_computing_industrial_accident.vw_underlayer_c');
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_computing_industrial_accident.tbl_literature_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_computing_industrial_accident.vw_literature_c');
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_computing_industrial_accident.tbl_activity_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_computing_industrial_accident.vw_activity');

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_underlayer_c AS
  SELECT u.id, u.name, u.heat_conductivity_coeff, u.density, u.specific_heat,
         coalesce(u.id_user_owner = (SELECT sh_computing.fn_kv_files_session_user()), false) AS write
  FROM sh_computing_industrial_accident.tbl_underlayer_c u
  WHERE current_setting('var.oper_key_ff', true) = 'FF_REFERENCE';

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_literature_c AS
  SELECT l.id, l.reference, l.required,
         coalesce(l.id_user_owner = (SELECT sh_computing.fn_kv_files_session_user()), false) AS write
  FROM sh_computing_industrial_accident.tbl_literature_c l
  WHERE current_setting('var.oper_key_ff', true) = 'FF_REFERENCE';

CREATE OR REPLACE VIEW sh_computing_industrial_accident.vw_activity AS
  SELECT a.id, a.id_parent, a.label, a.required,
         coalesce(a.id_user_owner = (SELECT sh_computing.fn_kv_files_session_user()), false) AS write
  FROM sh_computing_industrial_accident.tbl_activity_c a
  WHERE current_setting('var.oper_key_ff', true) = 'FF_REFERENCE';

-- Checks shared by the writes (p_table: the stored table): the acting user is the
-- session's, a client address is given, the text the row is known by is not empty, and a
-- changed or deleted row (p_stored) is the user's.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_kv_catalogue_write_check(
  p_table regclass, p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_stored boolean, p_text text,
  p_check_text boolean)
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_owned boolean;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  IF p_check_text AND coalesce(btrim(p_text), '') = '' THEN
    RAISE EXCEPTION 'CATALOGUE_TEXT_EMPTY: наименование не может быть пустым' USING ERRCODE = 'P0001';
  END IF;
  IF p_stored THEN
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %s WHERE id = $1 AND id_user_owner = $2)', p_table)
      INTO v_owned USING p_id, p_oper_id_user;
    IF NOT coalesce(v_owned, false) THEN
      RAISE EXCEPTION 'CATALOGUE_CHANGE_DENIED: %', p_id USING ERRCODE = 'P0001';
    END IF;
  END IF;
END;
$$;

-- Underlying surfaces.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_underlayer_i(
  p_oper_id_user uuid, p_oper_ip inet, p_name text, p_heat_conductivity_coeff double precision,
  p_specific_heat double precision, p_density double precision)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_catalogue_write_check(
    'sh_computing_industrial_accident.tbl_underlayer_c', p_oper_id_user, p_oper_ip, NULL, false, p_name, true);
  INSERT INTO sh_computing_industrial_accident.tbl_underlayer_c
    (name, heat_conductivity_coeff, specific_heat, density, id_user_owner, oper_id_user, oper_ip)
  VALUES (p_name, p_heat_conductivity_coeff, p_specific_heat, p_density, p_oper_id_user, p_oper_id_user, p_oper_ip)
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_underlayer_u(
  p_oper_id_user uuid, p_oper_ip inet, p_name text, p_heat_conductivity_coeff double precision,
  p_specific_heat double precision, p_density double precision, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_catalogue_write_check(
    'sh_computing_industrial_accident.tbl_underlayer_c', p_oper_id_user, p_oper_ip, p_id, true,
    p_name, true);
  UPDATE sh_computing_industrial_accident.tbl_underlayer_c
  SET name = p_name, heat_conductivity_coeff = p_heat_conductivity_coeff, specific_heat = p_specific_heat,
      density = p_density, oper_id_user = p_oper_id_user, oper_ip = p_oper_ip, oper_date = localtimestamp
  WHERE id = p_id;
  RETURN p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fnw_underlayer_d(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_catalogue_write_check(
    'sh_computing_industrial_accident.tbl_underlayer_c', p_oper_id_user, p_oper_ip, p_id, true,
    NULL, false);
  DELETE FROM sh_computing_industrial_accident.tbl_underlayer_c WHERE id = p_id;
  RETURN p_id;
END;
$$;

-- Literature.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_literature_i(
  p_oper_id_user uuid, p_oper_ip inet, p_reference text, p_required boolean)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_catalogue_write_check(
    'sh_computing_industrial_accident.tbl_literature_c', p_oper_id_user, p_oper_ip, NULL, false, p_reference, true);
  INSERT INTO sh_computing_industrial_accident.tbl_literature_c
    (reference, required, id_user_owner, oper_id_user, oper_ip)
  VALUES (p_reference, coalesce(p_required, false), p_oper_id_user, p_oper_id_user, p_oper_ip)
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_literature_u(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_reference text, p_required boolean)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_catalogue_write_check(
    'sh_computing_industrial_accident.tbl_literature_c', p_oper_id_user, p_oper_ip, p_id, true,
    p_reference, true);
  UPDATE sh_computing_industrial_accident.tbl_literature_c
  SET reference = p_reference, required = coalesce(p_required, false), oper_id_user = p_oper_id_user,
      oper_ip = p_oper_ip, oper_date = localtimestamp
  WHERE id = p_id;
  RETURN p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_literature_d(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_catalogue_write_check(
    'sh_computing_industrial_accident.tbl_literature_c', p_oper_id_user, p_oper_ip, p_id, true,
    NULL, false);
  DELETE FROM sh_computing_industrial_accident.tbl_literature_c WHERE id = p_id;
  RETURN p_id;
END;
$$;

-- Measures. A parent must be a measure of the catalogue, and never the measure itself or
-- one below it.
CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_kv_activity_parent_check(p_id uuid, p_id_parent uuid)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF p_id_parent IS NULL THEN
    RETURN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM sh_computing_industrial_accident.tbl_activity_c WHERE id = p_id_parent) THEN
    RAISE EXCEPTION 'ACTIVITY_PARENT_NOT_EXISTS: %', p_id_parent USING ERRCODE = 'P0001';
  END IF;
  IF p_id IS NOT NULL AND EXISTS (
      WITH RECURSIVE up (id, id_parent) AS (
        SELECT a.id, a.id_parent FROM sh_computing_industrial_accident.tbl_activity_c a WHERE a.id = p_id_parent
        UNION
        SELECT a.id, a.id_parent FROM sh_computing_industrial_accident.tbl_activity_c a JOIN up ON a.id = up.id_parent)
      SELECT 1 FROM up WHERE up.id = p_id) THEN
    RAISE EXCEPTION 'ACTIVITY_PARENT_CYCLE: %', p_id_parent USING ERRCODE = 'P0001';
  END IF;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_activity_i(
  p_oper_id_user uuid, p_oper_ip inet, p_id_parent uuid, p_label text, p_required boolean)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_catalogue_write_check(
    'sh_computing_industrial_accident.tbl_activity_c', p_oper_id_user, p_oper_ip, NULL, false, p_label, true);
  PERFORM sh_computing_industrial_accident.fn_kv_activity_parent_check(NULL, p_id_parent);
  INSERT INTO sh_computing_industrial_accident.tbl_activity_c
    (id_parent, label, required, id_user_owner, oper_id_user, oper_ip)
  VALUES (p_id_parent, p_label, coalesce(p_required, false), p_oper_id_user, p_oper_id_user, p_oper_ip)
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_rl_activity_u(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent uuid, p_label text, p_required boolean)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_catalogue_write_check(
    'sh_computing_industrial_accident.tbl_activity_c', p_oper_id_user, p_oper_ip, p_id, true,
    p_label, true);
  PERFORM sh_computing_industrial_accident.fn_kv_activity_parent_check(p_id, p_id_parent);
  UPDATE sh_computing_industrial_accident.tbl_activity_c
  SET id_parent = p_id_parent, label = p_label, required = coalesce(p_required, false),
      oper_id_user = p_oper_id_user, oper_ip = p_oper_ip, oper_date = localtimestamp
  WHERE id = p_id;
  RETURN p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_industrial_accident.fn_activity_d(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing_industrial_accident.fn_kv_catalogue_write_check(
    'sh_computing_industrial_accident.tbl_activity_c', p_oper_id_user, p_oper_ip, p_id, true,
    NULL, false);
  DELETE FROM sh_computing_industrial_accident.tbl_activity_c WHERE id = p_id;
  RETURN p_id;
END;
$$;

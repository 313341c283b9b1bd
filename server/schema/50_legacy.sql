-- The older models' combustible-load catalogue: the loads with their fire properties,
-- the view the clients read (only under the feature key FF_REFERENCE) and the write
-- functions they call as SELECT statements. A write acts for the user whose login key the
-- session presents, under his right for it (FF_RET_IMODEL_COMB_SUBSTANCE_INSERT, _UPDATE,
-- _DELETE), and changes only his own loads.

CREATE TABLE IF NOT EXISTS sh_computing.tbl_combustible_substance_c (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  name text NOT NULL UNIQUE,
  q double precision,
  lin_speed double precision,
  psi_ud double precision,
  dm double precision,
  l_o2 double precision,
  l_co double precision,
  l_co2 double precision,
  l_hcl double precision,
  description text NOT NULL DEFAULT '',
  id_user_owner uuid,  -- NULL: a reference load nobody may change
  oper_id_user uuid,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp,
  -- 3: deleted; kept for the room-model calculations that stored it
  oper_type integer NOT NULL DEFAULT 1
);
-- a deleted load's name is free again
ALTER TABLE sh_computing.tbl_combustible_substance_c DROP CONSTRAINT IF EXISTS tbl_combustible_substance_c_name_key;
CREATE UNIQUE INDEX IF NOT EXISTS ux_combustible_substance_name
  ON sh_computing.tbl_combustible_substance_c (name) WHERE oper_type <> 3;

-- Table caches compare the catalogue's modification stamp: every write moves it.
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_computing.tbl_combustible_substance_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_computing.tbl_combustible_substance_c');

-- write: the session's user owns the load.
CREATE OR REPLACE VIEW sh_computing.vw_combustible_substance_c AS
  SELECT c.id, c.name, c.q, c.lin_speed, c.psi_ud, c.dm, c.l_o2, c.l_co, c.l_co2, c.l_hcl, c.description,
         coalesce(c.id_user_owner = sh_computing.fn_kv_files_session_user(), false) AS write
  FROM sh_computing.tbl_combustible_substance_c c
  WHERE current_setting('var.oper_key_ff', true) = 'FF_REFERENCE' AND c.oper_type <> 3;

-- Refuses a change of the catalogue to a user whose login key the session does not
-- present, or who lacks the right for it (the program offers each change only under its
-- key).
CREATE OR REPLACE FUNCTION sh_computing.fn_combustible_substance_right(p_oper_id_user uuid, p_key text)
RETURNS void
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_require_ff(p_oper_id_user, ARRAY[upper(p_key)],
                                      'COMBUSTIBLE_SUBSTANCE_ACCESS_DENIED: ' || p_key);
END;
$$;

-- Checks shared by the writes: a client address, a user, a name that no other load has.
CREATE OR REPLACE FUNCTION sh_computing.fn_combustible_substance_check(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_name text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  IF p_oper_id_user IS NULL THEN
    RAISE EXCEPTION 'USER_NOT_EXISTS' USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(btrim(p_name), '') = '' THEN
    RAISE EXCEPTION 'COMBUSTIBLE_SUBSTANCE_NAME_EMPTY: наименование не может быть пустым' USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_combustible_substance_c
             WHERE name = p_name AND id IS DISTINCT FROM p_id AND oper_type <> 3) THEN
    RAISE EXCEPTION 'COMBUSTIBLE_SUBSTANCE_NAME_NOT_UNIQUE: %', p_name USING ERRCODE = 'P0001';
  END IF;
END;
$$;

-- The load named p_id when the user may change it; raises otherwise.
CREATE OR REPLACE FUNCTION sh_computing.fn_combustible_substance_owned(p_oper_id_user uuid, p_id uuid)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_combustible_substance_c
                 WHERE id = p_id AND id_user_owner = p_oper_id_user AND oper_type <> 3) THEN
    RAISE EXCEPTION 'COMBUSTIBLE_SUBSTANCE_CHANGE_DENIED: %', p_id USING ERRCODE = 'P0001';
  END IF;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_combustible_substance_i(
  p_oper_id_user uuid, p_oper_ip inet, p_name text, p_q double precision, p_lin_speed double precision,
  p_psi_ud double precision, p_dm double precision, p_l_o2 double precision, p_l_co double precision,
  p_l_co2 double precision, p_l_hcl double precision, p_description text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
BEGIN
  PERFORM sh_computing.fn_combustible_substance_right(p_oper_id_user, 'FF_RET_IMODEL_COMB_SUBSTANCE_INSERT');
  PERFORM sh_computing.fn_combustible_substance_check(p_oper_id_user, p_oper_ip, NULL, p_name);
  INSERT INTO sh_computing.tbl_combustible_substance_c
    (name, q, lin_speed, psi_ud, dm, l_o2, l_co, l_co2, l_hcl, description, id_user_owner, oper_id_user, oper_ip)
  VALUES (p_name, p_q, p_lin_speed, p_psi_ud, p_dm, p_l_o2, p_l_co, p_l_co2, p_l_hcl, coalesce(p_description, ''),
          p_oper_id_user, p_oper_id_user, p_oper_ip)
  RETURNING id INTO v_id;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_combustible_substance_u(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_name text, p_q double precision,
  p_lin_speed double precision, p_psi_ud double precision, p_dm double precision, p_l_o2 double precision,
  p_l_co double precision, p_l_co2 double precision, p_l_hcl double precision, p_description text)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing.fn_combustible_substance_right(p_oper_id_user, 'FF_RET_IMODEL_COMB_SUBSTANCE_UPDATE');
  PERFORM sh_computing.fn_combustible_substance_check(p_oper_id_user, p_oper_ip, p_id, p_name);
  PERFORM sh_computing.fn_combustible_substance_owned(p_oper_id_user, p_id);
  UPDATE sh_computing.tbl_combustible_substance_c
  SET name = p_name, q = p_q, lin_speed = p_lin_speed, psi_ud = p_psi_ud, dm = p_dm, l_o2 = p_l_o2,
      l_co = p_l_co, l_co2 = p_l_co2, l_hcl = p_l_hcl, description = coalesce(p_description, ''),
      oper_id_user = p_oper_id_user, oper_ip = p_oper_ip, oper_date = localtimestamp
  WHERE id = p_id;
  RETURN p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_combustible_substance_d(p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_computing.fn_combustible_substance_right(p_oper_id_user, 'FF_RET_IMODEL_COMB_SUBSTANCE_DELETE');
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  PERFORM sh_computing.fn_combustible_substance_owned(p_oper_id_user, p_id);
  -- a load some room-model calculation stored stays, marked: its loads query takes the id
  -- from here (64_model_room.sql); any other goes
  IF to_regclass('sh_computing_crit_time_6m.tbl_calc_cs_s') IS NOT NULL AND EXISTS (
       SELECT 1 FROM sh_computing_crit_time_6m.tbl_calc_cs_s WHERE id_combustible_substance = p_id) THEN
    UPDATE sh_computing.tbl_combustible_substance_c
    SET oper_type = 3, oper_id_user = p_oper_id_user, oper_ip = p_oper_ip, oper_date = localtimestamp
    WHERE id = p_id;
  ELSE
    DELETE FROM sh_computing.tbl_combustible_substance_c WHERE id = p_id;
  END IF;
  RETURN p_id;
END;
$$;

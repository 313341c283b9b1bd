-- The newer clients' view of the combustible-load catalogue: the FDS base materials a
-- load may point to, the base material and the stabilisation time of a liquid on each
-- load, the upsert the catalogue writes through and the view the update preparation
-- reads. The older models keep reading and writing the same rows through 50_legacy.sql.

-- FDS base materials (read-only for the clients).
CREATE TABLE IF NOT EXISTS sh_computing_fds.tbl_base_mat_cs_c (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  name text NOT NULL UNIQUE,
  a double precision,   -- FDS correction coefficient A
  mf double precision,  -- molar mass, g/mol
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);

-- Table caches compare the materials' modification stamp: every write moves it.
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_computing_fds.tbl_base_mat_cs_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_computing_fds.tbl_base_mat_cs_c');

CREATE OR REPLACE VIEW sh_computing_fds.vw_kv_base_mat_cs AS
  SELECT m.id, m.name, m.a, m.mf
  FROM sh_computing_fds.tbl_base_mat_cs_c m
  ORDER BY m.name;

-- A liquid stores lin_speed -1 and its stabilisation time; a solid t_st 0.
ALTER TABLE sh_computing.tbl_combustible_substance_c
  ADD COLUMN IF NOT EXISTS id_base_mat_cs uuid
    REFERENCES sh_computing_fds.tbl_base_mat_cs_c (id) ON DELETE SET NULL,
  ADD COLUMN IF NOT EXISTS t_st double precision;

-- The older columns keep their places (the older clients read them by name, a view
-- only grows at its end).
CREATE OR REPLACE VIEW sh_computing.vw_combustible_substance_c AS
  SELECT c.id, c.name, c.q, c.lin_speed, c.psi_ud, c.dm, c.l_o2, c.l_co, c.l_co2, c.l_hcl, c.description,
         coalesce(c.id_user_owner = sh_computing.fn_kv_files_session_user(), false) AS write,
         c.id_base_mat_cs, c.t_st
  FROM sh_computing.tbl_combustible_substance_c c
  WHERE current_setting('var.oper_key_ff', true) = 'FF_REFERENCE' AND c.oper_type <> 3;

-- Every load, for the catalogue files an update ships (no session is prepared for it).
CREATE OR REPLACE VIEW sh_computing.vw_combustible_substance_sd AS
  SELECT c.id, c.name, c.q, c.lin_speed, c.psi_ud, c.dm, c.l_o2, c.l_co, c.l_co2, c.l_hcl, c.description,
         c.id_base_mat_cs, c.t_st
  FROM sh_computing.tbl_combustible_substance_c c
  WHERE c.oper_type <> 3
  ORDER BY c.name;

-- Inserts the load under its id, or updates it when the user owns it; the same checks
-- and rights as the older write functions (a new load needs the right to add one).
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_combustible_substance_iu(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_name text, p_q double precision,
  p_lin_speed double precision, p_psi_ud double precision, p_dm double precision, p_l_o2 double precision,
  p_l_co double precision, p_l_co2 double precision, p_l_hcl double precision, p_id_base_mat_cs uuid,
  p_t_st double precision, p_description text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid := coalesce(p_id, gen_random_uuid());
  v_exists boolean;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  v_exists := EXISTS (SELECT 1 FROM sh_computing.tbl_combustible_substance_c WHERE id = v_id);
  PERFORM sh_computing.fn_combustible_substance_right(p_oper_id_user,
    CASE WHEN v_exists THEN 'FF_RET_IMODEL_COMB_SUBSTANCE_UPDATE' ELSE 'FF_RET_IMODEL_COMB_SUBSTANCE_INSERT' END);
  PERFORM sh_computing.fn_combustible_substance_check(p_oper_id_user, p_oper_ip, v_id, p_name);
  IF v_exists THEN
    PERFORM sh_computing.fn_combustible_substance_owned(p_oper_id_user, v_id);
  END IF;
  -- these clients write -1 for a liquid; a missing speed would read as a spill in the
  -- older catalogue, so a solid load must carry its own
  IF p_lin_speed IS NULL THEN
    RAISE EXCEPTION 'COMBUSTIBLE_SUBSTANCE_LIN_SPEED_EMPTY: не задана линейная скорость распространения пламени твёрдой нагрузки'
      USING ERRCODE = 'P0001';
  END IF;
  IF v_exists THEN
    UPDATE sh_computing.tbl_combustible_substance_c
    SET name = p_name, q = p_q, lin_speed = p_lin_speed, psi_ud = p_psi_ud, dm = p_dm, l_o2 = p_l_o2,
        l_co = p_l_co, l_co2 = p_l_co2, l_hcl = p_l_hcl, id_base_mat_cs = p_id_base_mat_cs, t_st = p_t_st,
        description = coalesce(p_description, ''), oper_id_user = p_oper_id_user, oper_ip = p_oper_ip,
        oper_date = localtimestamp
    WHERE id = v_id;
  ELSE
    INSERT INTO sh_computing.tbl_combustible_substance_c
      (id, name, q, lin_speed, psi_ud, dm, l_o2, l_co, l_co2, l_hcl, id_base_mat_cs, t_st, description,
       id_user_owner, oper_id_user, oper_ip)
    VALUES (v_id, p_name, p_q, p_lin_speed, p_psi_ud, p_dm, p_l_o2, p_l_co, p_l_co2, p_l_hcl, p_id_base_mat_cs,
            p_t_st, coalesce(p_description, ''), p_oper_id_user, p_oper_id_user, p_oper_ip);
  END IF;
  RETURN v_id;
END;
$$;

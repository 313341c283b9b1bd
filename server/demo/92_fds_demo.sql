-- A demo FDS calculation of the demo user: the draft field calculation's drawing
-- (89_field_calc.sql) exported to the FDS model into the folder "Склад" and started, so it
-- waits at 7 (stage 3) with its solver input for the user to run the solver and import.
-- The demo users keep the file types of a new account: the right to make an FDS calculation
-- is held only while the demo's own is exported (no editor offers the kind yet).

DO $$
DECLARE
  owner constant uuid := 'de000000-0000-4000-8000-000000000001';
  ip constant inet := '127.0.0.1';
  source constant uuid := 'df000000-0000-4000-8000-000000000006';
  folder constant uuid := 'df000000-0000-4000-8000-000000000005';
  v_name constant text := 'Склад (FDS)';
  v_id uuid;
  v_granted boolean := false;
BEGIN
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files f
             WHERE f.id_user = owner AND f.name = v_name AND f.i_id_file_type = 15) THEN
    RETURN;
  END IF;
  -- the owner's session, as after his login
  PERFORM set_config('var.oper_id_user', owner::text, true), set_config('var.oper_ip', host(ip), true);
  IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_sys_file_type_access a
                 WHERE a.id_user = owner AND a.name_file_type = 'TF_CALC_FDS') THEN
    INSERT INTO sh_computing.tbl_sys_file_type_access (id_user, name_file_type) VALUES (owner, 'TF_CALC_FDS');
    v_granted := true;
  END IF;
  v_id := sh_computing_fds.fn_calc_export_from_field(owner, ip, source, folder, v_name);
  PERFORM sh_computing_fds.fn_calcs_start_u(owner, ip, v_id, 'CALC_START');
  IF v_granted THEN
    DELETE FROM sh_computing.tbl_sys_file_type_access a WHERE a.id_user = owner AND a.name_file_type = 'TF_CALC_FDS';
  END IF;
END;
$$;

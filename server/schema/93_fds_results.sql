-- What the client's import of an FDS device file writes (the FDS calculation is computed by
-- the outside solver on the user's machine): the hazard values by section and second into
-- the table the calculation's data_name names, the critical times into tbl_sys_calc_data_res,
-- and the finished status through fn_sys_calcs_set_status, all in one transaction.
--
-- The stand-in's rules:
--   * the client may only insert the upload's columns (99_grants.sql), by COPY; it reads the
--     rows back through the result views of 90_field_results.sql, which here also show the
--     imported rows (after the stand-in computation's own, each in the order written);
--   * an upload is refused as a whole unless the acting user may write the calculation
--     var.id_calc and every row names it: the upload checks of 77_field_drawing.sql (which
--     also stamp tid, unused here);
--   * the rows go with the calculation's file entry; the FDS start empties the data table of
--     the calculation (92_fds_model.sql).

CREATE TABLE IF NOT EXISTS sh_computing_fds.tbl_fds_calc_data (
  ord bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  tid uuid,
  id_plot uuid,
  fire_time_second bigint,
  temperature double precision,
  o2 double precision,
  co2 double precision,
  co double precision,
  hcl double precision,
  dm double precision
);
CREATE INDEX IF NOT EXISTS ix_tbl_fds_calc_data_calc ON sh_computing_fds.tbl_fds_calc_data (id_calc, ord);

CREATE TABLE IF NOT EXISTS sh_computing_fds.tbl_sys_calc_data_res (
  ord bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  tid uuid,
  id_plot uuid,
  dff_name text,
  fire_time_sec double precision,
  danger_factor_value double precision
);
CREATE INDEX IF NOT EXISTS ix_tbl_sys_calc_data_res_calc ON sh_computing_fds.tbl_sys_calc_data_res (id_calc, ord);

DO $do$
DECLARE
  v_table text;
BEGIN
  FOREACH v_table IN ARRAY ARRAY['tbl_fds_calc_data', 'tbl_sys_calc_data_res'] LOOP
    PERFORM sh_computing.fn_kv_upload_check_on(format('sh_computing_fds.%I', v_table)::regclass);
    EXECUTE format($f$
      DROP TRIGGER IF EXISTS trg_kv_copy_row_check ON sh_computing_fds.%1$I;
      CREATE TRIGGER trg_kv_copy_row_check BEFORE INSERT ON sh_computing_fds.%1$I
        FOR EACH ROW EXECUTE FUNCTION sh_computing.fn_kv_field_copy_row_check();
    $f$, v_table);
  END LOOP;
END;
$do$;

-- the views of 90_field_results.sql, their columns as there, with the imported rows added
CREATE OR REPLACE VIEW sh_computing_fds.vw_kv_calc_data WITH (security_barrier) AS
  SELECT t.id_calc, t.fire_time_second, t.id_plot, t.temperature, t.o2, t.co2, t.hcl, t.dm, t.co
  FROM (SELECT 0 AS src, s.ord, s.id_calc, s.fire_time_second, s.id_plot, s.temperature, s.o2, s.co2, s.hcl, s.dm, s.co
        FROM sh_computing_fds.tbl_kv_calc_data_s s
        UNION ALL
        SELECT 1, d.ord, d.id_calc, d.fire_time_second, d.id_plot, d.temperature, d.o2, d.co2, d.hcl, d.dm, d.co
        FROM sh_computing_fds.tbl_fds_calc_data d) t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
    AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
  ORDER BY t.src, t.ord;

CREATE OR REPLACE VIEW sh_computing_fds.vw_kv_sys_calc_data_res WITH (security_barrier) AS
  SELECT t.id_calc, t.id_plot, t.dff_name, t.fire_time_sec, t.danger_factor_value
  FROM (SELECT 0 AS src, s.ord, s.id_calc, s.id_plot, s.dff_name, s.fire_time_sec, s.danger_factor_value
        FROM sh_computing_fds.tbl_sys_calc_data_res_s s
        UNION ALL
        SELECT 1, r.ord, r.id_calc, r.id_plot, r.dff_name, r.fire_time_sec, r.danger_factor_value
        FROM sh_computing_fds.tbl_sys_calc_data_res r) t
  WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
    AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
  ORDER BY t.src, t.ord;

-- The import's last step: the calculation's new status (and results stamp) for a session user
-- who may write it; only FDS calculations. Returns the status.
CREATE OR REPLACE FUNCTION sh_computing_fds.fn_sys_calcs_set_status(id uuid, id_last_status integer, oper_ip inet)
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_file sh_computing.tbl_kv_files;
BEGIN
  v_file := sh_computing.fn_kv_calc_check_write(sh_computing.fn_kv_files_session_user(),
                                                fn_sys_calcs_set_status.oper_ip, fn_sys_calcs_set_status.id);
  IF v_file.id IS NULL OR v_file.i_id_file_type <> 15 THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', coalesce(fn_sys_calcs_set_status.id::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  RETURN sh_computing.fn_kv_calc_set_status(fn_sys_calcs_set_status.id, fn_sys_calcs_set_status.id_last_status);
END;
$$;

-- Rows the program once read from the tables themselves, now only through views and
-- functions that show the calculations (and pictures) the session's bound user may read:
-- every user shares the client role, so the client role holds no right on these tables
-- (99_grants.sql). After the files that own the tables, before the grants.

-- The individual-flow calculation's current row by id, whatever version the session reads:
-- the drawing's scale and the evacuation time the developers' viewer draws with, the
-- status and the save stamps the model compares.
CREATE OR REPLACE VIEW sh_computing_ete_it.vw_kv_calc_state WITH (security_barrier) AS
  SELECT c.id, c.acad_data, c.evac_time_second, c.id_last_status, c.plots_od, c.links_od, c.people_od
  FROM sh_computing_ete_it.tbl_calcs_c c
  WHERE c.id IN (SELECT r.id FROM sh_computing.vw_kv_files_readable r);

-- The plots' outlines of the developers' viewer, by calculation.
CREATE OR REPLACE VIEW sh_computing_ete_it.vw_kv_plot_outlines WITH (security_barrier) AS
  SELECT p.id_calc, p.autocad_data, p.number, p.i_id, p.oper_type
  FROM sh_computing_ete_it.tbl_plots_c p
  WHERE p.id_calc IN (SELECT r.id FROM sh_computing.vw_kv_files_readable r);

-- The field calculations of the developers' viewer: names, cell sizes, the debug mark.
CREATE OR REPLACE VIEW sh_computing_field.vw_kv_viewer_calcs WITH (security_barrier) AS
  SELECT c.id, c.name, c.dx, c.dy, c.dz, c.debug
  FROM sh_computing_field.tbl_calcs_c c
  WHERE c.id IN (SELECT r.id FROM sh_computing.vw_kv_files_readable r);

-- The quantities a debug calculation writes per cell (the template's columns, no rows).
CREATE OR REPLACE VIEW sh_computing_field_test.vw_kv_cell_quantities AS
  SELECT * FROM sh_computing_field_test.tbl_sys_data_cell_select_fields;

-- A stored picture, to the user who stored it and to whoever may read a calculation that
-- shows it (the industrial plan's underlays name it by id_bin); who stored it and from
-- where stays on the server.
CREATE INDEX IF NOT EXISTS ix_ind_calc_imgs_bin ON sh_computing_industrial_accident.tbl_calc_imgs_s (id_bin);
CREATE OR REPLACE VIEW sh_systems.vw_kv_binary_c WITH (security_barrier) AS
  SELECT b.id, b.ext, b.bin, b.oper_date, b.oper_type
  FROM sh_systems.tbl_binary_c b
  WHERE b.id_user_owner = (SELECT sh_systems.fn_kv_bound_user())
     OR b.id IN (SELECT s.id_bin FROM sh_computing_industrial_accident.tbl_calc_imgs_s s
                 WHERE s.oper_type <> 3 AND s.id_calc IN (SELECT r.id FROM sh_computing.vw_kv_files_readable r));

-- The tables made per calculation (69_dev_viewers.sql) are read only through these, which
-- name the table after the id themselves: nothing of a calculation the session's user may
-- not read, nothing for an id without its table.
CREATE OR REPLACE FUNCTION sh_computing_ete_it_part.fn_kv_people_data_s(p_id uuid)
RETURNS TABLE (evac_time_second double precision, x double precision, local_density double precision,
               speed double precision, log_time double precision, transit_time double precision,
               i_id_people integer, i_id_plots integer)
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_name text := 'tbl_sys_people_data_' || p_id::text;
BEGIN
  IF p_id IS NULL OR NOT sh_computing.fn_kv_files_can_read(p_id)
     OR to_regclass(format('sh_computing_ete_it_part.%I', v_name)) IS NULL THEN
    RETURN;
  END IF;
  RETURN QUERY EXECUTE format('SELECT t.evac_time_second, t.x, t.local_density, t.speed, t.log_time, '
                              't.transit_time, t.i_id_people, t.i_id_plots FROM sh_computing_ete_it_part.%I t',
                              v_name);
END;
$$;

-- One axis's list of a debug field calculation: t, x, y or z.
CREATE OR REPLACE FUNCTION sh_computing_field_test.fn_kv_cell_axis_s(p_id uuid, p_axis text)
RETURNS SETOF double precision
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_name text := 'tbl_mv_' || p_axis || '_' || p_id::text;
BEGIN
  IF p_id IS NULL OR p_axis IS NULL OR p_axis NOT IN ('t', 'x', 'y', 'z')
     OR NOT sh_computing.fn_kv_files_can_read(p_id)
     OR to_regclass(format('sh_computing_field_test.%I', v_name)) IS NULL THEN
    RETURN;
  END IF;
  RETURN QUERY EXECUTE format('SELECT t.%I FROM sh_computing_field_test.%I t', p_axis, v_name);
END;
$$;

-- The cells of a debug field calculation.
CREATE OR REPLACE FUNCTION sh_computing_field_test.fn_kv_cells_s(p_id uuid)
RETURNS TABLE (t double precision, x double precision, y double precision, z double precision,
               "T" double precision, "CO" double precision, "CO2" double precision, "O2" double precision,
               "Vis" double precision)
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_name text := 'tbl_sys_data_cell_' || p_id::text;
BEGIN
  IF p_id IS NULL OR NOT sh_computing.fn_kv_files_can_read(p_id)
     OR to_regclass(format('sh_computing_field_test.%I', v_name)) IS NULL THEN
    RETURN;
  END IF;
  RETURN QUERY EXECUTE format('SELECT c.t, c.x, c.y, c.z, c."T", c."CO", c."CO2", c."O2", c."Vis" '
                              'FROM sh_computing_field_test.%I c', v_name);
END;
$$;

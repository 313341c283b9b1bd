-- What the developers' result viewers read: the plots and people of individual-flow
-- calculations and the raw cells of field calculations run in debug mode. The model
-- files of both kinds own these tables; only the columns the viewers read are made here,
-- and only when missing. Tables named after a calculation id live in the schemas
-- sh_computing_ete_it_part and sh_computing_field_test.

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_calcs_c (id uuid PRIMARY KEY);
ALTER TABLE sh_computing_ete_it.tbl_calcs_c
  ADD COLUMN IF NOT EXISTS acad_data text NOT NULL DEFAULT '',
  ADD COLUMN IF NOT EXISTS evac_time_second double precision;

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_plots_c (id_calc uuid NOT NULL);
ALTER TABLE sh_computing_ete_it.tbl_plots_c
  ADD COLUMN IF NOT EXISTS autocad_data text NOT NULL DEFAULT '',
  ADD COLUMN IF NOT EXISTS number text,
  ADD COLUMN IF NOT EXISTS i_id bigint,
  ADD COLUMN IF NOT EXISTS oper_type smallint NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS sh_computing_field.tbl_calcs_c (id uuid PRIMARY KEY);
ALTER TABLE sh_computing_field.tbl_calcs_c
  ADD COLUMN IF NOT EXISTS name text NOT NULL DEFAULT '',
  ADD COLUMN IF NOT EXISTS dx double precision NOT NULL DEFAULT 1,
  ADD COLUMN IF NOT EXISTS dy double precision NOT NULL DEFAULT 1,
  ADD COLUMN IF NOT EXISTS dz double precision NOT NULL DEFAULT 1,
  ADD COLUMN IF NOT EXISTS debug boolean NOT NULL DEFAULT false;

-- Its columns are the quantities a debug calculation writes per cell.
CREATE TABLE IF NOT EXISTS sh_computing_field_test.tbl_sys_data_cell_select_fields (
  "T" double precision, "CO" double precision, "CO2" double precision, "O2" double precision,
  "Vis" double precision);

-- The people of a calculation (one table per calculation id), as the model writes them.
CREATE OR REPLACE FUNCTION sh_computing_ete_it_part.fn_kv_people_table(p_id uuid) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE
  v_name text := 'tbl_sys_people_data_' || p_id::text;
BEGIN
  EXECUTE format('CREATE TABLE IF NOT EXISTS sh_computing_ete_it_part.%I (evac_time_second double precision, '
                 'x double precision, local_density double precision, speed double precision, '
                 'log_time double precision, transit_time double precision, i_id_people integer, '
                 'i_id_plots integer)', v_name);
  RETURN v_name;
END;
$$;

-- The debug cells of a field calculation: the axes' lists and the cell table.
CREATE OR REPLACE FUNCTION sh_computing_field_test.fn_kv_cell_tables(p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  a text;
BEGIN
  FOREACH a IN ARRAY ARRAY['t', 'x', 'y', 'z'] LOOP
    EXECUTE format('CREATE TABLE IF NOT EXISTS sh_computing_field_test.%I (%I double precision)',
                   'tbl_mv_' || a || '_' || p_id::text, a);
  END LOOP;
  EXECUTE format('CREATE TABLE IF NOT EXISTS sh_computing_field_test.%I (t double precision, x double precision, '
                 'y double precision, z double precision, "T" double precision, "CO" double precision, '
                 '"CO2" double precision, "O2" double precision, "Vis" double precision)',
                 'tbl_sys_data_cell_' || p_id::text);
END;
$$;

-- Demo room-model calculations of the demo user, written through the functions the
-- program calls: an office saved and not started, and a storeroom computed by the
-- stand-in with a finished report.
DO $$
DECLARE
  u constant uuid := 'de000000-0000-4000-8000-000000000001';
  ip constant inet := '127.0.0.1';
  folder constant text := 'df000000-0000-4000-8000-000000000002';
  fresh constant uuid := 'df000000-0000-4000-8000-000000000064';
  done constant uuid := 'df000000-0000-4000-8000-000000000065';
  xml constant text := '<model><fileFormat>DOCX</fileFormat><methodicSection>true</methodicSection></model>';
  c record;
BEGIN
  -- the demo user's session, as after his login: the error finders answer only him
  PERFORM set_config('var.oper_id_user', u::text, false);
  -- the office burns furniture and cables; the storeroom's petrol spills over 2 m²
  FOR c IN SELECT * FROM (VALUES
      (fresh, 'Офис администрации, 2 этаж', 6.0, 8.0, 3.0, NULL::double precision,
       ARRAY['c0000000-0000-4000-8000-000000000001', 'c0000000-0000-4000-8000-000000000004']::uuid[], false),
      (done, 'Кладовая товаров', 4.0, 5.0, 3.0, 2.0,
       ARRAY['c0000000-0000-4000-8000-000000000001', 'c0000000-0000-4000-8000-000000000002']::uuid[], true))
    AS v (id, name, w, l, h, spill, loads, start)
  LOOP
    CONTINUE WHEN EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = c.id);
    PERFORM sh_computing_crit_time_6m.fnw_calcs_iu(u, ip, c.id, c.name, c.spill, 38, 0.55, FALSE, 0.3, 20, folder, '',
      TRUE, c.w * c.l * c.h * 0.8, TRUE, c.w, c.h, c.l, NULL, 0, 0, 1.7, 50, 'RADIAL', NULL, 'DEFAULT', xml, '',
      1003.4, 80, FALSE);
    PERFORM sh_computing_crit_time_6m.fnw_calc_cs_iu(c.id, s.id, u, ip, s.name, s.q, coalesce(s.lin_speed, -1),
                                                     s.psi_ud, s.dm, s.l_o2, s.l_co, s.l_co2, s.l_hcl)
    FROM sh_computing.tbl_combustible_substance_c s
    WHERE s.id = ANY (c.loads);
    PERFORM sh_computing_crit_time_6m.fn_find_error(c.id);
    IF c.start THEN
      PERFORM sh_computing_crit_time_6m.fn_calcs_start_u(u, ip, c.id);
      PERFORM sh_systems.fn_files_report_options_i(u, ip, c.id, 'TF_CRIT_TIME_6M', xml, 'START', folder::uuid,
                                                   c.name, false);
    END IF;
  END LOOP;
END;
$$;

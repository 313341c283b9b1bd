-- Demo fire-model calculations of the demo user, written and started through the
-- functions the program calls: the integral calculation of the shopping centre
-- (df000000-…-003, 40_computing_files.sql) with its results and a finished report, and a
-- zone calculation of the warehouse, saved and not started.
DO $$
DECLARE
  u constant uuid := 'de000000-0000-4000-8000-000000000001';
  ip constant inet := '127.0.0.1';
  calc constant uuid := 'df000000-0000-4000-8000-000000000003';
  zone constant uuid := 'df000000-0000-4000-8000-000000000061';
  load constant text := 'c0000000-0000-4000-8000-000000000001';
BEGIN
  -- the demo user's session, as after his login: the error finders answer only him
  PERFORM set_config('var.oper_id_user', u::text, false);
  IF NOT EXISTS (SELECT 1 FROM sh_computing_integral.tbl_calcs_c WHERE id = calc)
     AND EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = calc AND id_last_status IS NULL) THEN
    PERFORM sh_computing_integral.fnw_calcs_iu(u, ip, calc, 'df000000-0000-4000-8000-000000000002',
      'Пожар в торговом зале, 1 этаж', 'Торговый зал с мебелью и бытовыми изделиями, выход через коридор',
      'd6000000-0000-4000-8000-000000000001', FALSE, load, '',
      '<model><includeCombustibleData>true</includeCombustibleData><showSertificate>true</showSertificate>'
      '<showSchema>true</showSchema><isMethodicGost>false</isMethodicGost><sectionNumber>2.2.1</sectionNumber>'
      '<sectionTitle>Пожар в торговом зале, 1 этаж</sectionTitle><fileFormat>DOCX</fileFormat>'
      '<tableStep>10</tableStep><methodicSection>true</methodicSection><startSecond>0</startSecond>'
      '<endSecond>600</endSecond><useStartSecond>false</useStartSecond><useEndSecond>false</useEndSecond>'
      '<showCoChart>true</showCoChart><showCo2Chart>true</showCo2Chart><showO2Chart>true</showO2Chart>'
      '<showHClChart>true</showHClChart><showTemperatureChart>true</showTemperatureChart>'
      '<showDmChart>true</showDmChart><roomCountOnChart>5</roomCountOnChart>'
      '<showPlacementsTable>AUTO</showPlacementsTable><idsPlacementsTable></idsPlacementsTable>'
      '<showPlacementsChart>ALL</showPlacementsChart><idsPlacementsChart></idsPlacementsChart></model>',
      NULL, NULL, NULL, 20, 25, 20, 1003.4, NULL, NULL, 0.12, FALSE, 1e-05, 600, 101325, 20, NULL, NULL, 70, 0.226,
      0.11, 2.3e-05, 0.00116, 0.3, 0.3, 20, 1.4, NULL, NULL, 13800000, 0.0108, 0.0145, 270, 1.03, 0.0022, 0.203,
      0.014);
    PERFORM sh_computing_integral.fnw_placement_iu(u, ip, r.id, calc, r.name, r.area * r.height * 0.8, NULL, r.height,
                                                   NULL, r.area, 1.7, NULL, NULL, 0, 50, 20, NULL, NULL, 80,
                                                   NULL, NULL, NULL, NULL, FALSE, FALSE)
    FROM (VALUES ('d6000000-0000-4000-8000-000000000001'::uuid, 'Торговый зал', 600.0, 4.5, 1),
                 ('d6000000-0000-4000-8000-000000000002'::uuid, 'Коридор', 90.0, 3.0, 2),
                 ('d6000000-0000-4000-8000-000000000003'::uuid, 'Вестибюль', 120.0, 3.5, 3),
                 ('d6000000-0000-4000-8000-000000000004'::uuid, 'Лестничная клетка', 36.0, 12.0, 4))
         AS r (id, name, area, height, n)
    ORDER BY r.n;
    PERFORM sh_computing_integral.fnw_embrasure_iu(u, ip, e.id, calc, e.p1, e.p2, NULL, 2.1, e.width, 0, 0.64,
                                                   e.opening_temperature, NULL, 0, 0, 0, 0, e.name)
    FROM (VALUES ('d6100000-0000-4000-8000-000000000001'::uuid, 'Дверь зала', 'd6000000-0000-4000-8000-000000000001'::uuid,
                  'd6000000-0000-4000-8000-000000000002'::uuid, 1.8, NULL::double precision, 1),
                 ('d6100000-0000-4000-8000-000000000002'::uuid, 'Дверь в вестибюль', 'd6000000-0000-4000-8000-000000000002',
                  'd6000000-0000-4000-8000-000000000003', 1.5, NULL, 2),
                 ('d6100000-0000-4000-8000-000000000003'::uuid, 'Дверь на лестницу', 'd6000000-0000-4000-8000-000000000002',
                  'd6000000-0000-4000-8000-000000000004', 1.2, 60, 3),
                 ('d6100000-0000-4000-8000-000000000004'::uuid, 'Выход наружу', 'd6000000-0000-4000-8000-000000000003',
                  NULL, 2.0, NULL, 4))
         AS e (id, name, p1, p2, width, opening_temperature, n)
    ORDER BY e.n;
    PERFORM sh_computing_integral.fnw_placement_subgroup_iu(u, ip, calc);
    PERFORM sh_computing_integral.fn_calcs_find_error(calc);
    PERFORM sh_computing_integral.fn_calcs_start_u(u, ip, calc, NULL);
    PERFORM sh_systems.fn_files_report_options_i(u, ip, calc, 'TF_CALC_NET_IM', c.report_format, 'START',
                                                 'df000000-0000-4000-8000-000000000002',
                                                 'Пожар в торговом зале, 1 этаж', false)
    FROM sh_computing_integral.tbl_calcs_c c WHERE c.id = calc;
  END IF;

  IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = zone) THEN
    PERFORM sh_computing_zone.fnw_calcs_iu(u, ip, zone, 'df000000-0000-4000-8000-000000000005',
      'Пожар на складе картона', 'Складское помещение со стеллажами, проход к выходу через тамбур',
      'd6000000-0000-4000-8000-000000000011', FALSE, 'c0000000-0000-4000-8000-000000000003', '', '',
      10, 6, NULL, NULL, 60, 20, 1003.4, 0.55, 0.95, 0.12, TRUE, 1e-05, 900, 101325, 20, NULL, NULL, 70, 0.226, 0.11,
      2.3e-05, 0.00116, 0.3, 0.3, 20, 2.5, 0.6, 1.4, 1, 1, 16400000, 0.0042, 0.0103, 130, 1.15, 0.0036, 1.07, 0);
    -- the sprinklers of the store start its smoke exhaust
    PERFORM sh_computing_zone.fnw_placement_iu(u, ip, r.id, zone, r.name, r.width * r.length * r.height * 0.8,
                                               r.width, r.height, r.length, NULL, 1.7, NULL, NULL, 0, 50, 20, NULL,
                                               r.vent_out, 80, r.h_ofp_t2, r.ofp_t2, NULL, NULL, FALSE, FALSE)
    FROM (VALUES ('d6000000-0000-4000-8000-000000000011'::uuid, 'Склад', 24.0, 18.0, 6.0, 5.8, 60.0, 4.0, 1),
                 ('d6000000-0000-4000-8000-000000000012'::uuid, 'Тамбур', 3.0, 2.0, 3.0, NULL, NULL, NULL, 2))
         AS r (id, name, width, length, height, h_ofp_t2, ofp_t2, vent_out, n)
    ORDER BY r.n;
    PERFORM sh_computing_zone.fnw_embrasure_iu(u, ip, e.id, zone, e.p1, e.p2, NULL, 2.4, e.width, 0, 0.64, NULL,
                                               NULL, 0, 0, 0, 0, e.name)
    FROM (VALUES ('d6100000-0000-4000-8000-000000000011'::uuid, 'Ворота склада', 'd6000000-0000-4000-8000-000000000011'::uuid,
                  'd6000000-0000-4000-8000-000000000012'::uuid, 3.0, 1),
                 ('d6100000-0000-4000-8000-000000000012'::uuid, 'Наружная дверь', 'd6000000-0000-4000-8000-000000000012',
                  NULL, 1.2, 2))
         AS e (id, name, p1, p2, width, n)
    ORDER BY e.n;
    PERFORM sh_computing_zone.fnw_placement_subgroup_iu(u, ip, zone);
    PERFORM sh_computing_zone.fn_calcs_find_error(zone);
  END IF;
END;
$$;

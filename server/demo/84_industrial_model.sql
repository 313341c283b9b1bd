-- Demo industrial-risk calculations of the demo user, written through the functions the
-- program calls: a fuel depot computed by the stand-in with a finished report (every kind
-- of object, a site picture, job positions, measures and literature), and a small site
-- saved and not started.
DO $$
DECLARE
  u constant uuid := 'de000000-0000-4000-8000-000000000001';
  ip constant inet := '127.0.0.1';
  folder constant text := 'df000000-0000-4000-8000-000000000002';
  done constant uuid := '0151367f-a6dd-41e1-bec2-151ecd085b60';
  fresh constant uuid := 'df000000-0000-4000-8000-000000000084';
  xml constant text := '<model><fileFormat>DOCX</fileFormat></model>';
  bin constant uuid := 'a7840000-0000-4000-8000-0000000000b1';
  o record;
  prev uuid;
  k integer;
BEGIN
  -- the demo user's session, as after his login
  PERFORM set_config('var.oper_id_user', u::text, false);
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id IN (done, fresh)) THEN
    RETURN;
  END IF;
  PERFORM sh_computing_industrial_accident.fnw_calcs_iu(u::text, done::text, 'Нефтебаза на ул. Заводской', '',
    folder, NULL, NULL, 20, 1.29, 70, NULL, NULL, 1, 0.5, 3600, 1.35, 0.5, 0.67, 37, 5, false, NULL, NULL, NULL, false,
    'г. Энск, ул. Заводская, 12', 'ООО «Топливо»', 'Склад нефтепродуктов: два резервуара и ёмкость сжиженного газа',
    'ООО «Пожрасчёт»', false, false, false, false, 0.0251376, 1.513e-5, 3.2, true, true, NULL, 'нефтебазы', true, 225);
  PERFORM sh_computing_industrial_accident.fnw_calcs_iu(u::text, fresh::text, 'Котельная (черновик)', '', folder,
    NULL, NULL, 20, 1.29, 70, NULL, NULL, 0, 0.5, 3600, 1.35, 0.5, 0.67, 37, 5, false, NULL, NULL, NULL, false,
    'г. Энск, ул. Садовая, 3', '', '', '', false, false, false, false, 0.0251376, 1.513e-5, 2.5, true, true, NULL,
    'котельной', false, 180);

  -- the objects, each with its outline (x, y pairs) and, for equipment, its substance,
  -- parameters and situations
  FOR o IN SELECT * FROM (VALUES
      (done, 'a7840000-0000-4000-8000-000000000001'::uuid, 'Резервуар РВС-1000', 'Р1', 'Reservoir',
       ARRAY[0, 0, 20, 0, 20, 20, 0, 20]::float8[], 'Бензин', 2, 750.0, 700000.0, 1e-5, NULL::float8,
       95.3::float8, 30.0::float8, 373.15::float8),
      (done, 'a7840000-0000-4000-8000-000000000002', 'Резервуар РВС-700', 'Р2', 'Reservoir',
       ARRAY[30, 0, 45, 0, 45, 15, 30, 15], 'Дизельное топливо', 2, 840.0, 500000.0, 1e-5, NULL, 203.6, 0.5, 553.15),
      (done, 'a7840000-0000-4000-8000-000000000003', 'Ёмкость СУГ Е-1', 'Е1', 'Container',
       ARRAY[70, 0, 80, 0, 80, 4, 70, 4], 'Пропан', 3, 510.0, 20000.0, 1e-4, NULL, 44.1, 850.0, 231.1),
      (done, 'a7840000-0000-4000-8000-000000000004', 'Трубопровод налива', 'Т1', 'Pipeline',
       ARRAY[20, 10, 60, 10, 60, 30], 'Бензин', 2, 750.0, 300.0, NULL, NULL, 95.3, 30.0, 373.15),
      (done, 'a7840000-0000-4000-8000-000000000005', 'Задвижка З-1', 'З1', 'Valves', ARRAY[40, 10], 'Бензин', 2, 750.0,
       50.0, NULL, NULL, 95.3, 30.0, 373.15),
      (done, 'a7840000-0000-4000-8000-000000000006', 'Операторная', 'Зд1', 'Building',
       ARRAY[100, 0, 120, 0, 120, 15, 100, 15], NULL, NULL, NULL, NULL, NULL, 6, NULL, NULL, NULL),
      (done, 'a7840000-0000-4000-8000-000000000007', 'Жилой квартал', 'С1', 'ResidentialArea',
       ARRAY[300, 0, 400, 0, 400, 100, 300, 100], NULL, NULL, NULL, NULL, NULL, 500, NULL, NULL, NULL),
      (done, 'a7840000-0000-4000-8000-000000000008', 'Рабочее место оператора', 'РТ1', 'MeasuringPoint',
       ARRAY[110, 10], NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
      (done, 'a7840000-0000-4000-8000-000000000009', 'Площадка налива', 'РТ2', 'MeasuringPoint', ARRAY[50, 40], NULL,
       NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
      (fresh, 'a7840000-0000-4000-8000-000000000011', 'Резервуар мазута', 'Р1', 'Reservoir',
       ARRAY[0, 0, 10, 0, 10, 10, 0, 10], 'Мазут', 2, 950.0, 80000.0, 1e-5, NULL, 400.0, 0.1, 623.15),
      (fresh, 'a7840000-0000-4000-8000-000000000012', 'Здание котельной', 'Зд1', 'Building',
       ARRAY[30, 0, 50, 0, 50, 12, 30, 12], NULL, NULL, NULL, NULL, NULL, 4, NULL, NULL, NULL))
    AS t (calc, id, name, code, kind, xy, substance, cs_type, density, mass, frequency, population, molar,
          vapour_pressure, boiling)
  LOOP
    PERFORM sh_computing_industrial_accident.fnw_objects_iu(o.id::text, o.calc::text, o.name, '', u::text, o.code,
      o.kind, NULL, NULL, false, NULL, NULL, NULL, NULL, NULL, o.population IS NOT NULL, o.population, NULL, false, NULL,
      NULL, false, false, false, true, true, true, true, true, true, true, true, false, 1,
      CASE WHEN o.substance IS NOT NULL THEN md5(o.id::text || 'cs')::uuid::text END, NULL, 0, 1,
      CASE WHEN o.substance IS NOT NULL THEN md5(o.id::text || 'eq')::uuid::text END, NULL, 0, 0, NULL, NULL, NULL);
    prev := NULL;
    FOR k IN 1 .. array_length(o.xy, 1) / 2 LOOP
      PERFORM sh_computing_industrial_accident.fvw_object_points_iu(u::text, o.id::text, prev::text,
        o.xy[2 * k - 1], o.xy[2 * k], 0, md5(o.id::text || 'pt' || k)::uuid::text);
      prev := md5(o.id::text || 'pt' || k)::uuid;
    END LOOP;
    IF o.substance IS NOT NULL THEN
      PERFORM sh_computing_industrial_accident.fnw_combustible_instance_iu(u::text, md5(o.id::text || 'cs')::uuid::text,
        o.id::text, NULL, o.cs_type::smallint, o.substance, o.molar, o.density, NULL, 0.1, 7, 30, 350, 4.4e7, 1, 40,
        o.substance, 1, 28, '', o.vapour_pressure, 0.06, 20, 0, false, 0, 0, 0, 2000, o.boiling,
        CASE WHEN o.cs_type = 3 THEN 4.25e6 END, CASE WHEN o.cs_type = 3 THEN 369.8 END, o.density,
        CASE WHEN o.cs_type = 3 THEN 2.0 END, 3e5, false, true, o.cs_type = 2, 0);
      PERFORM sh_computing_industrial_accident.fnw_calc_cs_iu(u::text, md5(o.id::text || 'link')::uuid::text,
        o.calc::text, md5(o.id::text || 'cs')::uuid::text);
      PERFORM sh_computing_industrial_accident.fnw_equipment_iu(u::text, md5(o.id::text || 'eq')::uuid::text,
        o.id::text, NULL, NULL, NULL, 120, CASE WHEN o.kind IN ('Pipeline', 'Valves') THEN 40 END, 0.1,
        CASE WHEN o.kind IN ('Pipeline', 'Valves') THEN 5 END, o.mass,
        CASE WHEN o.kind <> 'Reservoir' THEN 2e5 END, NULL, NULL, NULL, NULL, 20, 20, NULL, 0, 0, NULL, NULL, false,
        NULL, false, CASE WHEN o.kind = 'Pipeline' THEN 10 END, NULL, o.kind = 'Pipeline',
        CASE WHEN o.kind IN ('Reservoir', 'Container') THEN (o.xy[3] - o.xy[1]) * (o.xy[6] - o.xy[2]) END, NULL, NULL,
        NULL, 0.9, NULL, CASE WHEN o.kind = 'Reservoir' THEN 0.01 END, o.mass / o.density, NULL, false,
        CASE WHEN o.cs_type = 3 THEN 293.15 END, NULL, 293.15, 'a7900000-0000-4000-8000-000000000001', NULL,
        CASE WHEN o.cs_type = 3 THEN 0.85 END, NULL, NULL, 2200, 840, 1.3, 'Бетон', false, false);
    END IF;
    IF o.frequency IS NOT NULL THEN
      PERFORM sh_computing_industrial_accident.fnw_situations_iu(u::text, md5(o.id::text || 'cd')::uuid::text,
        o.id::text, o.code || '-1', 'CompleteDestruction', NULL, 0.62, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
        NULL, NULL, true, o.frequency, NULL, NULL, NULL, NULL, true, 1, NULL, 0);
    END IF;
  END LOOP;

  -- the operators' building: its fire risk and the workplace inside it
  PERFORM sh_computing_industrial_accident.fnw_fire_risk_iu(u::text, 'a7840000-0000-4000-8000-0000000000f1',
    'a7840000-0000-4000-8000-000000000006', true, false, true, true, 3.2e-7, 1, 6, 0.9, 4e-4, 0.999, NULL, NULL, NULL,
    0.8, 0.8, 0.8, '1/год', NULL, 1.5, NULL, 6, 2.1, false, false, false);
  PERFORM sh_computing_industrial_accident.fn_rl_including_objects_part_u(u::text, ip, done::text, true,
    'a7840000-0000-4000-8000-000000000006', 'a7840000-0000-4000-8000-000000000008');
  PERFORM sh_computing_industrial_accident.fn_objects_distances_u(u::text, ip, '', c::text) FROM unnest(ARRAY[done, fresh]) c;
  -- the site picture under the plan
  PERFORM sh_systems.fn_binary_iu(u, ip, bin, 'jpg', decode('ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffdb0043011112121815182f1a1a2f634238426363636363636363636363636363636363636363636363636363636363636363636363636363636363636363636363636363ffc00011080010001003012200021101031101ffc4001500010100000000000000000000000000000006ffc40014100100000000000000000000000000000000ffc40014010100000000000000000000000000000002ffc40014110100000000000000000000000000000000ffda000c03010002110311003f00a800c1ffd9', 'hex'));
  PERFORM sh_computing_industrial_accident.fnw_calc_imgs_iu(u::text, 'a7840000-0000-4000-8000-0000000000a1',
    done::text, bin::text, -20, -20, NULL, 460, 160, 0, 0, 0);

  PERFORM sh_computing_industrial_accident.fnw_positions_iu(u::text, p.id, done::text, p.name, '', p.hours, p.shifts, NULL)
  FROM (VALUES ('a7840000-0000-4000-8000-0000000000c1', 'Оператор товарный', 12.0, 182.0),
               ('a7840000-0000-4000-8000-0000000000c2', 'Слесарь-ремонтник', 8.0, 247.0)) AS p (id, name, hours, shifts);
  PERFORM sh_computing_industrial_accident.fnw_position_objects_iu(u::text, p.id, p.obj, p.pos, p.per_shift, p.per_year)
  FROM (VALUES ('a7840000-0000-4000-8000-0000000000d1', 'a7840000-0000-4000-8000-000000000008',
                'a7840000-0000-4000-8000-0000000000c1', 600.0, NULL::float8),
               ('a7840000-0000-4000-8000-0000000000d2', 'a7840000-0000-4000-8000-000000000009',
                'a7840000-0000-4000-8000-0000000000c1', 120.0, NULL),
               ('a7840000-0000-4000-8000-0000000000d3', 'a7840000-0000-4000-8000-000000000001',
                'a7840000-0000-4000-8000-0000000000c2', 240.0, 240.0),
               ('a7840000-0000-4000-8000-0000000000d4', 'a7840000-0000-4000-8000-000000000009',
                'a7840000-0000-4000-8000-0000000000c2', 240.0, NULL)) AS p (id, obj, pos, per_shift, per_year);
  PERFORM sh_computing_industrial_accident.fnw_calc_literature_iu(u::text, md5(c::text || l)::uuid::text, c::text, l)
  FROM unnest(ARRAY[done, fresh]) c,
       unnest(ARRAY['a7910000-0000-4000-8000-000000000001', 'a7910000-0000-4000-8000-000000000003']) l;
  PERFORM sh_computing_industrial_accident.fnw_calc_activites_iu(u::text, md5(done::text || a)::uuid::text, done::text, a)
  FROM unnest(ARRAY['a7920000-0000-4000-8000-000000000011', 'a7920000-0000-4000-8000-000000000021']) a;
  PERFORM sh_computing_industrial_accident.fnw_acceptable_probability_iu(u::text, c::text, md5(c::text || 'ap')::uuid::text,
    '', 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0, 0, 0.01, 0.01)
  FROM unnest(ARRAY[done, fresh]) c;

  PERFORM sh_computing_industrial_accident.fn_calcs_start_u(u, ip, done, 'CALC_START');
  PERFORM sh_systems.fn_files_report_options_i(u, ip, done, 'TF_CALC_RISK_INDUSTRIAL', xml, 'START', folder::uuid,
                                               'Нефтебаза на ул. Заводской', false);
END;
$$;

-- the computed depot, read-only for the demo administrator (the developer's pool-fire check
-- opens it)
INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES
  ('0151367f-a6dd-41e1-bec2-151ecd085b60', 'de000000-0000-4000-8000-000000000003', false)
ON CONFLICT (id_file, id_user) DO NOTHING;

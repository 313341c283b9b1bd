-- Computed demo calculations of the network evacuation models, written and started through
-- the functions the program calls: a warehouse floor with two exits, doors and a crowd at
-- the narrow door (network model), and a workshop whose shifts leave at different times
-- (multi-stream model).

DO $$
DECLARE
  u constant uuid := 'de000000-0000-4000-8000-000000000001';
  ip constant inet := '127.0.0.1';
  folder constant text := 'df000000-0000-4000-8000-000000000002';
  xml constant text := '<model><sectionNumber>2.1</sectionNumber><subSectionNumber>1</subSectionNumber><mark/>'
                       '<fileFormat>DOCX</fileFormat><tabNumber>1</tabNumber><timeInMinutes>false</timeInMinutes>';
  m record;
  s record;
BEGIN
  -- the demo user's session, as after his login: the error finders answer only him
  PERFORM set_config('var.oper_id_user', u::text, false);
  FOR m IN SELECT * FROM (VALUES
      ('sh_computing_evac_time', 'df000000-0000-4000-8000-000000000068'::uuid, 'Склад готовой продукции',
       xml || '<lastPlotType>ALL</lastPlotType><printBlankPages>true</printBlankPages><showMethodicSection>true'
           || '</showMethodicSection><isPrintSchema>false</isPrintSchema><isPrintSertificate>false'
           || '</isPrintSertificate></model>'),
      ('sh_computing_evac_time_multistream', 'df000000-0000-4000-8000-000000000069'::uuid, 'Цех сборки, 1 этаж',
       xml || '<printBlankPages>true</printBlankPages><showMethodicSection>true</showMethodicSection>'
           || '<isPrintSchema>false</isPrintSchema><isPrintStreamsTable>true</isPrintStreamsTable>'
           || '<lastPlotType>ALL</lastPlotType></model>')) AS v (schema, id, name, options)
  LOOP
    CONTINUE WHEN EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = m.id);
    EXECUTE format('SELECT %I.fnw_calc_iu($1, $2, $3, $4, $5, $6, 1, 0.1, $7, $8)', m.schema)
      USING u, ip, m.id, m.name, '', folder, m.options, '';
    -- parents first. Exit 1: two halls' 600 people squeeze through a 0.8 m door (a crowd);
    -- exit 2: an office through a door of its own. Start times in minutes.
    FOR s IN SELECT * FROM (VALUES
        ('dd000000-0000-4000-8000-000000000681', NULL, 'PTP_HORIZONTAL', '1', 0, 2.0, 3.0, 0.0),
        ('dd000000-0000-4000-8000-000000000682', 'dd000000-0000-4000-8000-000000000681', 'PTP_EMBRASURE', '2д',
         0, 0.8, 0.0, 0.0),
        ('dd000000-0000-4000-8000-000000000683', 'dd000000-0000-4000-8000-000000000682', 'PTP_HORIZONTAL', '2',
         0, 2.0, 30.0, 0.0),
        ('dd000000-0000-4000-8000-000000000684', 'dd000000-0000-4000-8000-000000000683', 'PTP_HORIZONTAL', '3',
         300, 6.0, 12.0, 0.0),
        ('dd000000-0000-4000-8000-000000000685', 'dd000000-0000-4000-8000-000000000683', 'PTP_HORIZONTAL', '4',
         300, 6.0, 12.0, 2.0),
        ('dd000000-0000-4000-8000-000000000686', NULL, 'PTP_HORIZONTAL', '5', 0, 2.0, 4.0, 0.0),
        ('dd000000-0000-4000-8000-000000000687', 'dd000000-0000-4000-8000-000000000686', 'PTP_EMBRASURE', '6д',
         0, 1.2, 0.0, 0.0),
        ('dd000000-0000-4000-8000-000000000688', 'dd000000-0000-4000-8000-000000000687', 'PTP_LADDER_DOWN', '6',
         20, 1.5, 9.0, 1.0)) AS v (id, parent, type, number, people, width, length, start)
    LOOP
      IF m.schema = 'sh_computing_evac_time' THEN
        PERFORM sh_computing_evac_time.fnw_plots_iu(u, ip, m.id, s.id::uuid, s.type, s.number, s.people, 0.1,
                                                    s.width, s.length, s.parent);
      ELSE
        PERFORM sh_computing_evac_time_multistream.fnw_plots_iu(u, ip, m.id, s.id::uuid, s.type, s.number,
                                                                s.people, 0.1, s.width, s.length, s.parent,
                                                                s.start);
      END IF;
    END LOOP;
    EXECUTE format('SELECT %I.fn_find_error($1)', m.schema) USING m.id;
    EXECUTE format('SELECT %I.fn_calc_evac_time($1, $2, $3)', m.schema) USING u, ip, m.id;
  END LOOP;
END;
$$;

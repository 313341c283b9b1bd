-- Demo calculations of the network evacuation models of the demo user, written through
-- the functions the program's save calls: a floor of offices (network model) and a school
-- floor whose classes leave at different times (multi-stream model). Both saved, not started.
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
      ('sh_computing_evac_time', 'df000000-0000-4000-8000-000000000066'::uuid, 'Административное здание, 1 этаж',
       xml || '<lastPlotType>ALL</lastPlotType><printBlankPages>true</printBlankPages><showMethodicSection>true'
           || '</showMethodicSection><isPrintSchema>false</isPrintSchema><isPrintSertificate>false'
           || '</isPrintSertificate></model>'),
      ('sh_computing_evac_time_multistream', 'df000000-0000-4000-8000-000000000067'::uuid, 'Школа, 2 этаж',
       xml || '<printBlankPages>true</printBlankPages><showMethodicSection>true</showMethodicSection>'
           || '<isPrintSchema>false</isPrintSchema><isPrintStreamsTable>true</isPrintStreamsTable>'
           || '<lastPlotType>ALL</lastPlotType></model>')) AS v (schema, id, name, options)
  LOOP
    CONTINUE WHEN EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = m.id);
    EXECUTE format('SELECT %I.fnw_calc_iu($1, $2, $3, $4, $5, $6, 1, 0.1, $7, $8)', m.schema)
      USING u, ip, m.id, m.name, '', folder, m.options, '';
    -- parents first: the exit, the door, the corridor, the rooms (start times in minutes)
    FOR s IN SELECT * FROM (VALUES
        ('dd000000-0000-4000-8000-000000000001', NULL, 'PTP_HORIZONTAL', '1', 0, 2.0, 3.0, 0.0),
        ('dd000000-0000-4000-8000-000000000002', 'dd000000-0000-4000-8000-000000000001', 'PTP_EMBRASURE', '2д',
         0, 1.2, 0.0, 0.0),
        ('dd000000-0000-4000-8000-000000000003', 'dd000000-0000-4000-8000-000000000002', 'PTP_HORIZONTAL', '2',
         0, 2.4, 36.0, 0.0),
        ('dd000000-0000-4000-8000-000000000004', 'dd000000-0000-4000-8000-000000000003', 'PTP_HORIZONTAL', '3',
         25, 6.0, 8.0, 0.5),
        ('dd000000-0000-4000-8000-000000000005', 'dd000000-0000-4000-8000-000000000003', 'PTP_HORIZONTAL', '4',
         30, 6.0, 9.0, 1.0),
        ('dd000000-0000-4000-8000-000000000006', 'dd000000-0000-4000-8000-000000000003', 'PTP_LADDER_DOWN', '5',
         40, 1.5, 7.5, 1.5)) AS v (id, parent, type, number, people, width, length, start)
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
  END LOOP;
END;
$$;

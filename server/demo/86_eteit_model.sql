-- Demo individual-flow calculations, written through the functions the program calls: the
-- demo user's two-floor atrium (floors, plots of every kind, links, people of their own on
-- one plot, a marker, a picture, the rescue of a person of limited mobility; not started),
-- and another user's cinema shared with him for reading, computed by the stand-in.
DO $$
DECLARE
  ip constant inet := '127.0.0.1';
  atrium constant uuid := 'df000000-0000-4000-8000-000000000004';
  cinema constant uuid := 'df000000-0000-4000-8000-000000000007';
  f1 constant uuid := 'e8000000-0000-4000-8000-0000000000f1';
  f2 constant uuid := 'e8000000-0000-4000-8000-0000000000f2';
  -- a 1 × 1 PNG
  png constant bytea := decode('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d4944415478'
                               '9c6360f8cfc0000003010100c9fe92ef0000000049454e44ae426082', 'hex');
  c record;
  p record;
  u uuid;
  xml constant text := '<model><sectionNumber>2.1</sectionNumber><subSectionNumber>1</subSectionNumber><mark/>'
                       '<fileFormat>DOCX</fileFormat><tabNumber>1</tabNumber><timeInMinutes>false</timeInMinutes>'
                       '<printBlankPages>true</printBlankPages><showMethodicSection>true</showMethodicSection>'
                       '<isPrintSchema>false</isPrintSchema><certificate>false</certificate>'
                       '<isPrintPeopleTable>false</isPrintPeopleTable></model>';
BEGIN
  FOR c IN SELECT * FROM (VALUES
      (atrium, 'de000000-0000-4000-8000-000000000001'::uuid, 'df000000-0000-4000-8000-000000000002', false),
      (cinema, 'de000000-0000-4000-8000-000000000002'::uuid, NULL, true)) AS v (id, owner, folder, start)
  LOOP
    CONTINUE WHEN EXISTS (SELECT 1 FROM sh_computing_ete_it.tbl_calcs_c WHERE id = c.id);
    u := c.owner;
    -- the entry of the tree carries a status from before the model had rows: written anew
    UPDATE sh_computing.tbl_kv_files SET id_last_status = NULL, time_change_res = NULL WHERE id = c.id;
    -- the owner's session, as after his login
    PERFORM set_config('var.oper_id_user', u::text, true), set_config('var.oper_ip', host(ip), true),
            set_config('var.id_calc', c.id::text, true);
    PERFORM sh_computing_ete_it.fn_kv_calcs_iu(u, ip, c.id, (SELECT name FROM sh_computing.tbl_kv_files WHERE id = c.id),
      CASE WHEN c.start THEN 'Зал на 1000 мест, один выход' ELSE 'Атриум торгового центра, два этажа' END,
      c.folder, '', 1, 0.125, xml, '', 0.0001, 60, '669525fb-69fa-4c98-a1b6-4f8f9ada6608', 0.5, 0.32, 0);
    PERFORM sh_computing_ete_it.fn_kv_calc_before_iu(c.id);
    PERFORM sh_computing_ete_it.fn_kv_floors_iu(f1, 'Этаж 1', 0, 1, true, 2, 2, 8, 0.6);
    IF NOT c.start THEN
      PERFORM sh_computing_ete_it.fn_kv_floors_iu(f2, 'Этаж 2', 4.2, 2, false, NULL, NULL, NULL, NULL);
    END IF;
    -- plots: number, type, floor, rectangle (x, y, length along x, width along y), people
    -- count, ladder height and length; the same ids in both calculations (keys per calculation)
    FOR p IN SELECT row_number() OVER () - 1 AS i_id, * FROM (VALUES
        ('e8000000-0000-4000-8000-000000000001'::uuid, '1', 'PTP_HORIZONTAL', f1, 0.0, 0.0, 18.0, 12.0, 40, NULL::float8, NULL::float8, true),
        ('e8000000-0000-4000-8000-000000000002'::uuid, '2', 'PTP_HORIZONTAL', f1, 18.0, 4.0, 24.0, 2.5, 0, NULL, NULL, true),
        ('e8000000-0000-4000-8000-000000000003'::uuid, 'Выход 1', 'PTP_EMBRASURE', f1, 42.0, 4.0, 0.0, 1.6, 0, NULL, NULL, true),
        ('e8000000-0000-4000-8000-000000000004'::uuid, '3', 'PTP_HORIZONTAL', f2, 0.0, 0.0, 10.0, 6.0, 4, NULL, NULL, false),
        ('e8000000-0000-4000-8000-000000000005'::uuid, '4', 'PTP_HORIZONTAL', f2, 10.0, 2.0, 12.0, 2.0, 6, NULL, NULL, false),
        ('e8000000-0000-4000-8000-000000000006'::uuid, '5', 'PTP_LADDER_DOWN', f2, 22.0, 2.0, 6.0, 1.35, 0, 4.2, 6.0, false),
        ('e8000000-0000-4000-8000-000000000007'::uuid, '6', 'PTP_RAMP_DOWN', f1, 18.0, 8.0, 5.0, 1.8, 0, 0.25, 5.0, false))
      AS v (id, number, type_plot, floor, x, y, l, w, people_count, ladder_height, ladder_length, both_kinds)
      WHERE v.both_kinds OR NOT c.start
    LOOP
      PERFORM sh_computing_ete_it.fn_kv_plots_iu(p.id, p.type_plot, p.number,
        CASE WHEN c.start AND p.number = '1' THEN 1000 ELSE p.people_count END, p.w,
        CASE WHEN p.type_plot = 'PTP_EMBRASURE' THEN 0 ELSE p.l END, NULL, NULL, NULL, NULL, NULL, NULL, p.i_id,
        p.x, p.y, 0, p.x + p.l, p.y, 0, p.x + p.l, p.y + p.w, 0, p.x, p.y + p.w, 0,
        CASE WHEN p.type_plot = 'PTP_EMBRASURE' THEN 0 ELSE 1 END, false, NULL, p.floor,
        CASE WHEN p.floor = f1 THEN 1 ELSE 2 END, p.ladder_height, p.ladder_length);
    END LOOP;
    -- links along the way out: from, to, numbers
    PERFORM sh_computing_ete_it.fn_kv_plots_links_iu(gen_random_uuid(), l.f, l.t, NULL, true, true, true, true, true,
        true, true, true, true, true, l.fi, l.ti, NULL, false, NULL, NULL, NULL, NULL)
    FROM (VALUES
        ('e8000000-0000-4000-8000-000000000001'::uuid, 'e8000000-0000-4000-8000-000000000002'::uuid, 0, 1, true),
        ('e8000000-0000-4000-8000-000000000002'::uuid, 'e8000000-0000-4000-8000-000000000003'::uuid, 1, 2, true),
        ('e8000000-0000-4000-8000-000000000004'::uuid, 'e8000000-0000-4000-8000-000000000005'::uuid, 3, 4, false),
        ('e8000000-0000-4000-8000-000000000005'::uuid, 'e8000000-0000-4000-8000-000000000006'::uuid, 4, 5, false),
        ('e8000000-0000-4000-8000-000000000006'::uuid, 'e8000000-0000-4000-8000-000000000002'::uuid, 5, 1, false),
        ('e8000000-0000-4000-8000-000000000007'::uuid, 'e8000000-0000-4000-8000-000000000002'::uuid, 6, 1, false))
      AS l (f, t, fi, ti, both_kinds)
    WHERE l.both_kinds OR NOT c.start;
    IF NOT c.start THEN
      -- four visitors of their own on plot 3, one of them in a wheelchair (group 4)
      PERFORM sh_computing_ete_it.fn_kv_people_iu(gen_random_uuid(), 'e8000000-0000-4000-8000-000000000004',
          h.x, '3 ' || (h.k + 1), NULL, NULL, NULL, h.grp, h.pp, h.k, 3, false)
      FROM (VALUES (0, 1.5, NULL::integer, NULL::float8), (1, 3.0, NULL, NULL), (2, 5.5, NULL, NULL),
                   (3, 8.0, 4, 0.96)) AS h (k, x, grp, pp);
      PERFORM sh_computing_ete_it.fn_kv_calc_floors_markers_iu('e8000000-0000-4000-8000-0000000000a1', f1, 1,
          'Эвакуационный выход', 42.5, 5.0, 0, 1.0, 1.0, 0, 0, 0);
      PERFORM sh_computing_ete_it.fn_kv_floors_imgs_iu('e8000000-0000-4000-8000-0000000000b1', c.id, f1,
          0, 0, -0.01, 45, 16, 0, 0, 0, 'Подложка 1 этажа', false, '{''' || f2::text || '''}', png, 'png');
      PERFORM sh_computing_ete_it.fn_kv_track_salvations_iu('e8000000-0000-4000-8000-0000000000c1', 1, 30, 30, 20,
          NULL, f2, 0, 4.2, 5, 1, 0, 35, 1, 0, 'М1');
      PERFORM sh_computing_ete_it.fn_kv_plot_salvations_iu('e8000000-0000-4000-8000-0000000000c2', 1,
          'e8000000-0000-4000-8000-0000000000c1', 0.5, 0.5, f2, 2, 0, 0, 4.2, 2, 0, 4.2, 2, 2, 4.2, 0, 2, 4.2, 'ЗБ1');
      PERFORM sh_computing_ete_it.fn_kv_no_mobile_peoples_iu('e8000000-0000-4000-8000-0000000000c3',
          'Маломобильный 1', 'e8000000-0000-4000-8000-0000000000c2', 1, true);
      PERFORM sh_computing_ete_it.fn_kv_staffs_iu('e8000000-0000-4000-8000-0000000000c4', 'Сотрудник 1',
          'e8000000-0000-4000-8000-0000000000c2', 1, true);
    END IF;
    PERFORM sh_computing_ete_it.fn_kv_od_u(c.id);
    PERFORM sh_computing_ete_it.fn_kv_calc_after_iu(c.id);
    PERFORM sh_computing_ete_it_tst.fn_create_tid(c.id);
    IF c.start THEN
      PERFORM sh_computing_ete_it.fn_calcs_start_u(u, ip, c.id);
    END IF;
  END LOOP;
END;
$$;

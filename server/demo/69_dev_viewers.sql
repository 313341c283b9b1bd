-- Demo data of the developers' result viewers: an individual-flow calculation under the
-- viewer's default id with plot 3664, its neighbours and 60 s of people on it, and a
-- debug field calculation of 4 x 3 x 2 cells at three times. Mass mail: one template.
-- The calculation is the administrator's, an older one without floors; its rows go with
-- its file entry.
INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, id_last_status, time_change_res)
VALUES ('09f48195-836a-45c2-91c3-7165e63378bb', NULL, 'de000000-0000-4000-8000-000000000003',
        'Просмотр результатов (пример)', 8, 3, '2024-02-01 12:00:00')
ON CONFLICT (id) DO NOTHING;
INSERT INTO sh_computing_ete_it.tbl_calcs_c (id, acad_data, evac_time_second, model_version_data, id_last_status)
VALUES ('09f48195-836a-45c2-91c3-7165e63378bb', '{"Units":1,"Scale":1000,"Layer":"0"}', 60, 0, 3)
ON CONFLICT (id) DO NOTHING;

-- Plots in drawing units × 100 (scale 1000, ×10 on reading): 3664 a corridor, 3663 and
-- 3665 its neighbours, 3700 far away, 3666 deleted (oper_type 3).
DELETE FROM sh_computing_ete_it.tbl_plots_c WHERE id_calc = '09f48195-836a-45c2-91c3-7165e63378bb';
INSERT INTO sh_computing_ete_it.tbl_plots_c (id_calc, autocad_data, number, i_id, oper_type) VALUES
  ('09f48195-836a-45c2-91c3-7165e63378bb',
   '{"Points":[{"n":0,"a":10000,"b":10000},{"n":1,"a":10000,"b":30000},{"n":2,"a":14000,"b":30000},{"n":3,"a":14000,"b":10000}],"JoinSide":1}',
   3664, 2, 0),
  ('09f48195-836a-45c2-91c3-7165e63378bb',
   '{"Points":[{"n":0,"a":10000,"b":2000},{"n":1,"a":10000,"b":10000},{"n":2,"a":14000,"b":10000},{"n":3,"a":14000,"b":2000}],"JoinSide":2}',
   3663, 1, 0),
  ('09f48195-836a-45c2-91c3-7165e63378bb',
   '{"Points":[{"n":0,"a":14000,"b":26000},{"n":1,"a":14000,"b":30000},{"n":2,"a":22000,"b":30000},{"n":3,"a":22000,"b":26000}],"JoinSide":3}',
   3665, 3, 0),
  ('09f48195-836a-45c2-91c3-7165e63378bb',
   '{"Points":[{"n":0,"a":90000,"b":90000},{"n":1,"a":90000,"b":95000},{"n":2,"a":95000,"b":95000}],"JoinSide":}',
   3700, 4, 0),
  ('09f48195-836a-45c2-91c3-7165e63378bb',
   '{"Points":[{"n":0,"a":10000,"b":10000},{"n":1,"a":12000,"b":12000},{"n":2,"a":11000,"b":14000}],"JoinSide":0}',
   3666, 5, 3);

-- 20 people walking plot 3664 (i_id 2) for 60 s, one row per person and second.
SELECT sh_computing_ete_it_part.fn_kv_people_table('09f48195-836a-45c2-91c3-7165e63378bb');
DELETE FROM sh_computing_ete_it_part."tbl_sys_people_data_09f48195-836a-45c2-91c3-7165e63378bb";
INSERT INTO sh_computing_ete_it_part."tbl_sys_people_data_09f48195-836a-45c2-91c3-7165e63378bb"
  (evac_time_second, x, local_density, speed, log_time, transit_time, i_id_people, i_id_plots)
SELECT s + 0.5, least(20.0, (p % 5) * 1.5 + s * 0.3), 1.2, 0.9, CASE WHEN s > 20 AND p % 3 = 0 THEN 0.5 ELSE 0 END,
       s, p, 2
FROM generate_series(0, 59) s, generate_series(1, 20) p;

-- The debug field calculation is the administrator's too: the viewer shows only
-- calculations its user may read.
INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type)
VALUES ('0f1e1d00-0000-4000-8000-00000000f1e1', NULL, 'de000000-0000-4000-8000-000000000003',
        'Отладка: помещение 4×3×2', 3)
ON CONFLICT (id) DO NOTHING;
INSERT INTO sh_computing_field.tbl_calcs_c (id, name, dx, dy, dz, debug) VALUES
  ('0f1e1d00-0000-4000-8000-00000000f1e1', 'Отладка: помещение 4×3×2', 0.5, 0.5, 1.0, true)
ON CONFLICT (id) DO NOTHING;
SELECT sh_computing_field_test.fn_kv_cell_tables('0f1e1d00-0000-4000-8000-00000000f1e1');
DELETE FROM sh_computing_field_test."tbl_mv_t_0f1e1d00-0000-4000-8000-00000000f1e1";
DELETE FROM sh_computing_field_test."tbl_mv_x_0f1e1d00-0000-4000-8000-00000000f1e1";
DELETE FROM sh_computing_field_test."tbl_mv_y_0f1e1d00-0000-4000-8000-00000000f1e1";
DELETE FROM sh_computing_field_test."tbl_mv_z_0f1e1d00-0000-4000-8000-00000000f1e1";
DELETE FROM sh_computing_field_test."tbl_sys_data_cell_0f1e1d00-0000-4000-8000-00000000f1e1";
INSERT INTO sh_computing_field_test."tbl_mv_t_0f1e1d00-0000-4000-8000-00000000f1e1" (t) VALUES (0), (10), (20);
INSERT INTO sh_computing_field_test."tbl_mv_x_0f1e1d00-0000-4000-8000-00000000f1e1" (x) VALUES (0.25), (0.75), (1.25), (1.75);
INSERT INTO sh_computing_field_test."tbl_mv_y_0f1e1d00-0000-4000-8000-00000000f1e1" (y) VALUES (0.25), (0.75), (1.25);
INSERT INTO sh_computing_field_test."tbl_mv_z_0f1e1d00-0000-4000-8000-00000000f1e1" (z) VALUES (0.5), (1.5);
INSERT INTO sh_computing_field_test."tbl_sys_data_cell_0f1e1d00-0000-4000-8000-00000000f1e1"
  (t, x, y, z, "T", "CO", "CO2", "O2", "Vis")
SELECT t, x, y, z, 20 + t * (1 + x + y + z), t * 0.001 * x, t * 0.01 * z, 0.23 - t * 0.001, 30 - t * z
FROM (VALUES (0.0), (10.0), (20.0)) tt(t), (VALUES (0.25), (0.75), (1.25), (1.75)) xx(x),
     (VALUES (0.25), (0.75), (1.25)) yy(y), (VALUES (0.5), (1.5)) zz(z);

INSERT INTO sh_systems.tbl_kv_email_template (id, name, template_text, importance) VALUES
  ('e1a10000-0000-4000-8000-000000000001', 'Обновление программы',
   '<h3>Здравствуйте, %LOGIN%!</h3><p>Вышла новая версия программы.</p>', 5)
ON CONFLICT (id) DO NOTHING;

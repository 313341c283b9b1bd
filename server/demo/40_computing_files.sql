-- Demo file tree for ./run.sh: folders and calculations of the demo user
-- (de000000-0000-4000-8000-000000000001), and one calculation another user shares with
-- him for reading. A calculation is named after its kind: 1 the integral fire model,
-- 3 the field model, 8 the evacuation model. The integral calculation gets its inputs,
-- results and report in 60_fire_models.sql.
INSERT INTO sh_computing.tbl_kv_files
  (id, id_parent, id_user, name, i_id_file_type, version, id_last_status,
   time_change_calc, time_change_res, time_change_report, time_change_video_res) VALUES
  ('df000000-0000-4000-8000-000000000001', NULL, 'de000000-0000-4000-8000-000000000001',
   'Объекты 2024', 0, 1, NULL, NULL, NULL, NULL, NULL),
  ('df000000-0000-4000-8000-000000000002', 'df000000-0000-4000-8000-000000000001',
   'de000000-0000-4000-8000-000000000001', 'Торговый центр', 0, 1, NULL, NULL, NULL, NULL, NULL),
  ('df000000-0000-4000-8000-000000000003', 'df000000-0000-4000-8000-000000000002',
   'de000000-0000-4000-8000-000000000001', 'Пожар в торговом зале, 1 этаж', 1, 3, NULL,
   '2024-05-14 10:20:00', NULL, NULL, NULL),
  ('df000000-0000-4000-8000-000000000004', 'df000000-0000-4000-8000-000000000002',
   'de000000-0000-4000-8000-000000000001', 'Эвакуация из атриума', 8, 2, NULL,
   '2024-05-15 09:00:00', NULL, NULL, NULL),
  ('df000000-0000-4000-8000-000000000005', 'df000000-0000-4000-8000-000000000001',
   'de000000-0000-4000-8000-000000000001', 'Склад', 0, 1, NULL, NULL, NULL, NULL, NULL),
  ('df000000-0000-4000-8000-000000000006', NULL, 'de000000-0000-4000-8000-000000000001',
   'Пожар на складе (черновик)', 3, 1, NULL, NULL, NULL, NULL, NULL),
  ('df000000-0000-4000-8000-000000000007', NULL, 'de000000-0000-4000-8000-000000000002',
   'Эвакуация из кинотеатра (образец)', 8, 5, 2, '2024-01-10 08:00:00', '2024-01-10 09:30:00', NULL, '2024-01-10 09:45:00')
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES
  ('df000000-0000-4000-8000-000000000007', 'de000000-0000-4000-8000-000000000001', false)
ON CONFLICT (id_file, id_user) DO NOTHING;

-- The demo user's calculation queue: one calculation waits behind the colleague's, one
-- is being computed with an estimate.
INSERT INTO sh_computing.tbl_kv_files
  (id, id_parent, id_user, name, i_id_file_type, version, id_last_status, time_change_calc, oper_date) VALUES
  ('df000000-0000-4000-8000-000000000057', NULL, 'de000000-0000-4000-8000-000000000002',
   'Пожар на складе готовой продукции', 3, 1, 1, '2024-05-16 08:00:00', '2024-05-16 08:05:00'),
  ('df000000-0000-4000-8000-000000000058', 'df000000-0000-4000-8000-000000000002',
   'de000000-0000-4000-8000-000000000001', 'Пожар на 2 этаже (дымоудаление)', 3, 1, 1,
   '2024-05-16 09:00:00', '2024-05-16 09:10:00'),
  ('df000000-0000-4000-8000-000000000059', 'df000000-0000-4000-8000-000000000002',
   'de000000-0000-4000-8000-000000000001', 'Эвакуация, 2 этаж', 8, 1, 7,
   '2024-05-16 07:00:00', '2024-05-16 07:30:00')
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_computing.tbl_kv_calc_estimates (id_calc, time_begin, time_calc, description) VALUES
  ('df000000-0000-4000-8000-000000000059', '2024-05-16 07:30:00', 5400, 'Выполняется расчёт: 40%')
ON CONFLICT (id_calc) DO NOTHING;

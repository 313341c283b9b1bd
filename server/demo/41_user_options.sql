-- Demo user options for ./run.sh: options of every data type filed under two labels of
-- the user-options screen. Defaults apply to every user; the demo user has values of
-- his own for some of them.
INSERT INTO sh_systems.tbl_kv_user_option
  (id, name, description, data_type, class_kv, default_val, read_user, write_user, sort_order) VALUES
  ('d1000000-0000-4000-8000-000000000001', 'REPORT_TITLE', 'Заголовок отчёта', 'TEXT', '', 'Расчёт пожарного риска', true, true, 1),
  ('d1000000-0000-4000-8000-000000000002', 'ORGANIZATION', 'Организация', 'TEXT', 'notnull=TRUE', 'ООО «Пример»', true, true, 2),
  ('d1000000-0000-4000-8000-000000000003', 'MAX_THREADS', 'Число потоков расчёта', 'INTEGER', 'notnull=TRUE;min=1;max=64', '4', true, true, 3),
  ('d1000000-0000-4000-8000-000000000004', 'MAX_FLOORS', 'Наибольшее число этажей', 'SMALLINT', 'min=1;max=200', '25', true, true, 4),
  ('d1000000-0000-4000-8000-000000000005', 'DISK_QUOTA', 'Дисковая квота, байт', 'BIGINT', '', '10737418240', true, false, 5),
  ('d1000000-0000-4000-8000-000000000006', 'TIME_STEP', 'Шаг по времени, с', 'FLOAT8', 'min=0.01;max=10', '0,5', true, true, 6),
  ('d1000000-0000-4000-8000-000000000007', 'GRID_SIZE', 'Размер ячейки сетки, м', 'FLOAT8', 'min=0.05;max=2', '0,25', true, true, 7),
  ('d1000000-0000-4000-8000-000000000008', 'AUTO_SAVE', 'Автосохранение', 'BOOLEAN', '', 'TRUE', true, true, 8),
  ('d1000000-0000-4000-8000-000000000009', 'SHOW_HINTS', 'Показывать подсказки', 'BOOLEAN', '', 'FALSE', true, true, 9),
  ('d1000000-0000-4000-8000-00000000000a', 'DEBUG_LOG', 'Подробный журнал', 'BOOLEAN', '', 'FALSE', false, true, 10),
  ('d1000000-0000-4000-8000-00000000000b', 'REPORT_FORMAT', 'Формат отчёта', 'CLASS_ID', 'notnull=TRUE', 'd2000000-0000-4000-8000-000000000001', true, true, 11),
  ('d1000000-0000-4000-8000-00000000000c', 'UNITS', 'Единицы температуры', 'CLASS_ID', '', 'd2000000-0000-4000-8000-000000000011', true, true, 12),
  ('d1000000-0000-4000-8000-00000000000d', 'MSG_MAX_LENGTH', 'Наибольшая длина сообщения', 'INTEGER', 'min=0', '2048', true, false, 13),
  ('d1000000-0000-4000-8000-00000000000e', 'CC_FIELD_MAX_CNT_RESTART_VIDEO', 'Наибольшее число пересозданий видео ОФП 3D', 'INTEGER', 'min=0', '1', true, false, 14);

INSERT INTO sh_systems.tbl_kv_user_option_reference (id, id_option, name, sort_order) VALUES
  ('d2000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-00000000000b', 'HTML', 1),
  ('d2000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-00000000000b', 'PDF', 2),
  ('d2000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-00000000000b', 'RTF', 3),
  ('d2000000-0000-4000-8000-000000000011', 'd1000000-0000-4000-8000-00000000000c', 'Градусы Цельсия', 1),
  ('d2000000-0000-4000-8000-000000000012', 'd1000000-0000-4000-8000-00000000000c', 'Кельвины', 2);

-- Values of the demo user's own.
INSERT INTO sh_systems.tbl_kv_user_option_value (id_user, id_option, val) VALUES
  ('de000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000003', '8'),
  ('de000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000009', 'TRUE'),
  ('de000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-00000000000b', 'd2000000-0000-4000-8000-000000000002');

-- Option groups of the user-options screen.
INSERT INTO sh_sfod.tbl_kv_label (id_label, id_interface, id_parent, name, sort_order) VALUES
  ('demo-uo-general', '43e4b511-7915-4f76-97f0-6aa3eb9d9092', NULL, 'Общие', 1),
  ('demo-uo-reports', '43e4b511-7915-4f76-97f0-6aa3eb9d9092', 'demo-uo-general', 'Отчёты', 2),
  ('demo-uo-calc', '43e4b511-7915-4f76-97f0-6aa3eb9d9092', NULL, 'Расчёты', 3)
ON CONFLICT (id_label) DO NOTHING;

INSERT INTO sh_sfod.tbl_kv_label_user_option (id_label, id_user_option) VALUES
  ('demo-uo-general', 'd1000000-0000-4000-8000-000000000002'),
  ('demo-uo-general', 'd1000000-0000-4000-8000-000000000008'),
  ('demo-uo-general', 'd1000000-0000-4000-8000-000000000009'),
  ('demo-uo-general', 'd1000000-0000-4000-8000-00000000000a'),
  ('demo-uo-general', 'd1000000-0000-4000-8000-00000000000c'),
  ('demo-uo-reports', 'd1000000-0000-4000-8000-000000000001'),
  ('demo-uo-reports', 'd1000000-0000-4000-8000-00000000000b'),
  ('demo-uo-calc', 'd1000000-0000-4000-8000-000000000003'),
  ('demo-uo-calc', 'd1000000-0000-4000-8000-000000000004'),
  ('demo-uo-calc', 'd1000000-0000-4000-8000-000000000005'),
  ('demo-uo-calc', 'd1000000-0000-4000-8000-000000000006'),
  ('demo-uo-calc', 'd1000000-0000-4000-8000-000000000007')
ON CONFLICT (id_label, id_user_option) DO NOTHING;

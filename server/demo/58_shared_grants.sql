-- Shares both ways between "demo" and "colleague" besides those of 40 and 47: the
-- colleague lets the demo user copy a field calculation of his; the demo user shows the
-- colleague his draft and his fire calculation for reading only.
INSERT INTO sh_computing.tbl_kv_files
  (id, id_parent, id_user, name, i_id_file_type, version, id_last_status,
   time_change_calc, time_change_res, time_change_report, time_change_video_res) VALUES
  ('df000000-0000-4000-8000-000000000060', NULL, 'de000000-0000-4000-8000-000000000002',
   'Пожар на складе сырья', 3, 1, NULL, '2024-02-01 12:00:00', NULL, NULL, NULL)
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write, can_copy) VALUES
  ('df000000-0000-4000-8000-000000000060', 'de000000-0000-4000-8000-000000000001', false, true),
  ('df000000-0000-4000-8000-000000000006', 'de000000-0000-4000-8000-000000000002', false, false),
  ('df000000-0000-4000-8000-000000000004', 'de000000-0000-4000-8000-000000000002', false, false)
ON CONFLICT (id_file, id_user) DO NOTHING;

-- The demo user shares his integral fire calculation with his colleague, who may copy it.
INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write, can_copy) VALUES
  ('df000000-0000-4000-8000-000000000003', 'de000000-0000-4000-8000-000000000002', false, true)
ON CONFLICT (id_file, id_user) DO NOTHING;

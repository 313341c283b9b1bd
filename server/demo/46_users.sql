-- The demo users: the one ./run.sh logs in as, and the colleague who shares a
-- calculation with him.
INSERT INTO sh_admin.tbl_users (id, login, name, email) VALUES
  ('de000000-0000-4000-8000-000000000001', 'demo', 'Демонстрационный пользователь', 'demo@example.org'),
  ('de000000-0000-4000-8000-000000000002', 'ivanov', 'Иванов И. И.', 'ivanov@example.org')
ON CONFLICT (id) DO NOTHING;

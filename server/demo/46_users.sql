-- The demo users: the one ./run.sh logs in as, the colleague who shares a calculation
-- with him, and the administrator. Their passwords are set in 48_signup.sql.
INSERT INTO sh_admin.tbl_users (id, login, name, email) VALUES
  ('de000000-0000-4000-8000-000000000001', 'demo', 'Демонстрационный пользователь', 'demo@example.org'),
  ('de000000-0000-4000-8000-000000000002', 'colleague', 'Иванов И. И.', 'colleague@example.org'),
  ('de000000-0000-4000-8000-000000000003', 'admin', 'Администратор', 'admin@example.org')
ON CONFLICT (id) DO NOTHING;

-- Demo stored queries of the administrator; the third one is marked deleted and is not listed.
DELETE FROM sh_local_reports.tbl_queries WHERE oper_id_user = 'de000000-0000-4000-8000-000000000003';
INSERT INTO sh_local_reports.tbl_queries (oper_id_user, oper_ip, name, description, sql_query, oper_type) VALUES
  ('de000000-0000-4000-8000-000000000003', '127.0.0.1', 'Сохранённые запросы',
   'Имена и описания запросов этой вкладки', 'SELECT id, name, description FROM sh_local_reports.tbl_queries ORDER BY name', 1),
  ('de000000-0000-4000-8000-000000000003', '127.0.0.1', 'Версия сервера',
   'Версия PostgreSQL и текущее время', 'SELECT version() AS version, now() AS now', 2),
  ('de000000-0000-4000-8000-000000000003', '127.0.0.1', 'Старый отчёт',
   'Удалённый запрос', 'SELECT 1 AS one', 3);

-- Demo data of the login: clusters of every preset in the second database, a start-up
-- message and the e-mail option the login asks about once.
INSERT INTO sh_db_cluster.tbl_db_connects (id_db, id_type, ip_db, name_db, port_db) VALUES
  (1, 0, NULL, NULL, NULL),
  (2, 1, NULL, NULL, NULL),
  (3, 2, NULL, NULL, NULL),
  (4, 3, NULL, NULL, NULL)
ON CONFLICT (id_db) DO NOTHING;

INSERT INTO sh_messages.tbl_kv_msg_start (id, body, sort_order) VALUES
  ('d5000000-0000-4000-8000-000000000001',
   '<html><body><p><b>Добро пожаловать!</b></p><p>Это демонстрационный сервер. Отметьте «Больше не показывать это сообщение», чтобы скрыть его.</p></body></html>',
   1)
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_systems.tbl_kv_user_option
  (id, name, description, data_type, class_kv, default_val, read_user, write_user, sort_order) VALUES
  ('d1000000-0000-4000-8000-000000000053', 'IS_SEND_MAIL_ON_SUPPLY_OF_WORKS',
   'Присылать уведомление на e-mail о поступлении работ в очередь и об их выполнении?', 'BOOLEAN', '', 'FALSE',
   true, true, 53)
ON CONFLICT (id) DO NOTHING;

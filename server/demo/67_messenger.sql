-- The messenger: "demo" and "colleague" in a personal dialog and in a chat room of the
-- demo user's, with messages the demo user has not read yet, and a contact request from
-- technical support ("admin") waiting for his answer.
INSERT INTO sh_messages.tbl_kv_dialogs (id, tp, name, id_user_owner, time_created) VALUES
  ('d7000000-0000-4000-8000-000000000001', 1, '', 'de000000-0000-4000-8000-000000000002', localtimestamp - interval '3 days'),
  ('d7000000-0000-4000-8000-000000000002', 2, 'Проект торгового центра', 'de000000-0000-4000-8000-000000000001', localtimestamp - interval '2 days'),
  ('d7000000-0000-4000-8000-000000000003', 1, '', 'de000000-0000-4000-8000-000000000003', localtimestamp - interval '1 day')
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_messages.tbl_kv_dialogs_users (id_dlg, id_user, is_accept) VALUES
  ('d7000000-0000-4000-8000-000000000001', 'de000000-0000-4000-8000-000000000002', true),
  ('d7000000-0000-4000-8000-000000000001', 'de000000-0000-4000-8000-000000000001', true),
  ('d7000000-0000-4000-8000-000000000002', 'de000000-0000-4000-8000-000000000001', true),
  ('d7000000-0000-4000-8000-000000000002', 'de000000-0000-4000-8000-000000000002', true),
  ('d7000000-0000-4000-8000-000000000003', 'de000000-0000-4000-8000-000000000003', true),
  ('d7000000-0000-4000-8000-000000000003', 'de000000-0000-4000-8000-000000000001', false)
ON CONFLICT DO NOTHING;

INSERT INTO sh_messages.tbl_kv_msg (id, id_dlg, id_user_owner, type_msg, body, time_created, oper_date) VALUES
  ('d7100000-0000-4000-8000-000000000001', 'd7000000-0000-4000-8000-000000000001', 'de000000-0000-4000-8000-000000000002', 4,
   'Здравствуйте!' || chr(13) || chr(10) || 'Я хочу начать с Вами беседу.', localtimestamp - interval '3 days', localtimestamp - interval '3 days'),
  ('d7100000-0000-4000-8000-000000000002', 'd7000000-0000-4000-8000-000000000001', 'de000000-0000-4000-8000-000000000001', 5,
   '', localtimestamp - interval '71 hours', localtimestamp - interval '71 hours'),
  ('d7100000-0000-4000-8000-000000000003', 'd7000000-0000-4000-8000-000000000001', 'de000000-0000-4000-8000-000000000001', 3,
   'Добрый день! Пришлите, пожалуйста, исходные данные по лестничным клеткам.', localtimestamp - interval '70 hours', localtimestamp - interval '70 hours'),
  ('d7100000-0000-4000-8000-000000000004', 'd7000000-0000-4000-8000-000000000002', 'de000000-0000-4000-8000-000000000001', 7,
   'colleague', localtimestamp - interval '2 days', localtimestamp - interval '2 days'),
  ('d7100000-0000-4000-8000-000000000005', 'd7000000-0000-4000-8000-000000000003', 'de000000-0000-4000-8000-000000000003', 4,
   'Техническая поддержка на связи: напишите, если что-то не получается.', localtimestamp - interval '1 day', localtimestamp - interval '1 day'),
  ('d7100000-0000-4000-8000-000000000006', 'd7000000-0000-4000-8000-000000000001', 'de000000-0000-4000-8000-000000000002', 3,
   'Отправил схемы этажей в общий доступ. Проверьте ширину эвакуационных выходов на втором этаже.',
   localtimestamp - interval '5 hours', localtimestamp - interval '5 hours'),
  ('d7100000-0000-4000-8000-000000000007', 'd7000000-0000-4000-8000-000000000002', 'de000000-0000-4000-8000-000000000002', 3,
   'Расчёт времени эвакуации для корпуса Б готов, результаты в рабочем каталоге.',
   localtimestamp - interval '2 hours', localtimestamp - interval '2 hours')
ON CONFLICT (id) DO NOTHING;

-- What the demo user has read: everything up to the last two messages.
INSERT INTO sh_messages.tbl_kv_msg_reader (id_msg, id_user) VALUES
  ('d7100000-0000-4000-8000-000000000001', 'de000000-0000-4000-8000-000000000001'),
  ('d7100000-0000-4000-8000-000000000004', 'de000000-0000-4000-8000-000000000002')
ON CONFLICT DO NOTHING;

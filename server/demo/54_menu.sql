-- Demo menu: a row for every frame key of the client; the administration rows need the
-- key FF_ADMIN, which the demo administrator holds.
INSERT INTO sh_systems.tbl_kv_sys_menu (id, id_parent, title, class_rudoded_client, sort, name_ff) VALUES
  (1, NULL, 'Расчёты', '', 1, NULL),
  (2, 1, 'Рабочий каталог', 'Tfr_files_', 1, NULL),
  (3, 1, 'Доступные мне файлы', 'Tfr_files_shared_', 2, NULL),
  (4, 1, 'Очередь расчётов', 'Tfr_files_queue_', 3, NULL),
  (10, NULL, 'Справочники', '', 2, NULL),
  (11, 10, 'Горючая нагрузка', 'Tfr_combustible_substances_', 1, NULL),
  (12, 10, 'Типовые проекции людей', 'TFr_kv_TypicalPeopleProjectionsTableView', 2, NULL),
  (13, 10, 'Промышленные аварии', '', 3, NULL),
  (14, 13, 'Газы', 'Tfr_ia_cs_gass_', 1, NULL),
  (15, 13, 'Сжиженные газы', 'Tfr_ia_cs_liquefied_gass_', 2, NULL),
  (16, 13, 'Жидкости', 'Tfr_ia_cs_liquids_', 3, NULL),
  (17, 13, 'Подстилающие поверхности', 'Tfr_ia_underlayers_', 4, NULL),
  (18, 13, 'Литература', 'FF_INDUSTRIAL_ACCIDENT_LITERATURE', 5, NULL),
  (19, 13, 'Мероприятия', 'FF_INDUSTRIAL_ACCIDENT_ACTIVITY', 6, NULL),
  (20, 13, 'Горючие вещества', 'FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE', 7, NULL),
  (21, 10, 'Каталог графических объектов', 'FF_GRAPHIC_CATALOG', 4, NULL),
  (30, NULL, 'Экспертная система', 'FF_EXPERT_SYSTEM', 3, NULL),
  (31, 30, 'База знаний', 'FF_EXPERT_SYSTEM_KNOWLEDGE_BASE', 1, NULL),
  (32, 30, 'Метки', 'FF_EXPERT_SYSTEM_LABEL', 2, NULL),
  (33, 30, 'Разделы отчетов и ТПБ', 'FF_EXPERT_SYSTEM_FSR_REPORT', 3, NULL),
  (34, 30, 'Документы и ТПБ', 'FF_EXPERT_SYSTEM_FSR_STRUCTURE', 4, NULL),
  (35, 30, 'Нормативные документы', 'FF_LOW_SFOD', 5, NULL),
  (40, NULL, 'Сервис', '', 4, NULL),
  (41, 40, 'Сообщения', 'FF_MESSENGER', 1, NULL),
  (42, 40, 'Настройки', 'FF_USER_OPTIONS', 2, NULL),
  (43, 40, 'Статистика', 'FF_USER_INFO', 3, NULL),
  (44, 40, 'Партнёрская программа', 'FF_PROMOCONTRACT', 4, NULL),
  (50, NULL, 'Администрирование', '', 5, 'FF_ADMIN'),
  (51, 50, 'Рассылка', 'FF_ADMIN_EMAIL', 1, 'FF_ADMIN'),
  (52, 50, 'Пользователи', 'FF_ADMIN_USER', 2, 'FF_ADMIN'),
  (53, 50, 'Партнёры', 'FF_ADMIN_PROMOCONTRACT', 3, 'FF_ADMIN')
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name)
  SELECT 'de000000-0000-4000-8000-000000000003', 'FF_ADMIN'
  WHERE NOT EXISTS (SELECT 1 FROM sh_admin.tbl_af_user_ff_access
                    WHERE id_user = 'de000000-0000-4000-8000-000000000003' AND name = 'FF_ADMIN');

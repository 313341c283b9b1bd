-- Demo knowledge base: labels on three levels (one label under two parents), a variable
-- of each type, a question of a fire-safety survey for each of the fifteen answer types,
-- functions, expert solutions, two documents whose clauses sit under three report levels,
-- and a test run named like its label (the stand-in asks a run the questions of that label).
DO $$
DECLARE
  l_root constant uuid := 'b7000000-0000-4000-8000-000000000001';
  l_public constant uuid := 'b7000000-0000-4000-8000-000000000002';
  l_industry constant uuid := 'b7000000-0000-4000-8000-000000000003';
  l_evac constant uuid := 'b7000000-0000-4000-8000-000000000004';
  l_run constant uuid := 'b7000000-0000-4000-8000-000000000005';
  run constant uuid := 'b7000000-0000-4000-8000-0000000000f1';
BEGIN
  IF EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_labels WHERE id = l_root) THEN
    RETURN;
  END IF;
  INSERT INTO sh_knowledge_base.tbl_sys_labels (id, name) VALUES
    (l_root, 'Пожарная безопасность'), (l_public, 'Общественные здания'), (l_industry, 'Производственные объекты'),
    (l_evac, 'Эвакуация'), (l_run, 'Проверка АУПС');
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_label (id_label_from, id_label_to) VALUES
    (NULL, l_root), (l_root, l_public), (l_root, l_industry), (l_public, l_evac), (l_industry, l_evac),
    (NULL, l_run);

  INSERT INTO sh_knowledge_base.tbl_environment_variables_c (id, name, description, data_type, default_value, sort)
  VALUES ('b7000000-0000-4000-8000-000000000011', 'has_sprinkler', 'Есть АУПТ', 'BOOLEAN', 'false', 1),
         ('b7000000-0000-4000-8000-000000000012', 'floors', 'Этажность', 'INTEGER', NULL, 2),
         ('b7000000-0000-4000-8000-000000000013', 'height', 'Высота, м', 'FLOAT', '3.0', 3),
         ('b7000000-0000-4000-8000-000000000014', 'built', 'Дата ввода', 'DATE', NULL, 4),
         ('b7000000-0000-4000-8000-000000000015', 'object_name', 'Наименование', 'TEXT', 'Объект', 5);
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_ev VALUES
    (l_public, 'b7000000-0000-4000-8000-000000000012'), (l_evac, 'b7000000-0000-4000-8000-000000000013');

  INSERT INTO sh_knowledge_base.tbl_environment_functions_c (id, name, description, alg_in, alg_exec) VALUES
    ('b7000000-0000-4000-8000-000000000021', 'fn_calc_floors', 'Этажность по высоте',
     'PERFORM fn_is_deff(''height'');', 'PERFORM fn_set_int(''floors'', fn_get_float(''height'')::int / 3);'),
    ('b7000000-0000-4000-8000-000000000022', 'fn_check_date', 'Проверка даты', 'PERFORM 1;',
     'RAISE дата ввода не указана');
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_func VALUES
    (l_run, 'b7000000-0000-4000-8000-000000000021'), (l_run, 'b7000000-0000-4000-8000-000000000022');

  -- one question of each answer type; texts and options are expressions the server evaluates,
  -- the options of a choice a list in braces; the answer on the floors goes to its variable
  INSERT INTO sh_knowledge_base.tbl_questions_c (id, alg_show, alg_answers, question_type, sort, alg_out) VALUES
    ('b7000000-0000-4000-8000-000000000101', '''Наименование объекта защиты''', NULL, 'EDIT', 1, NULL),
    ('b7000000-0000-4000-8000-000000000102', '''Сколько надземных этажей в здании?''', NULL, 'EDIT_INT', 2, 'floors'),
    ('b7000000-0000-4000-8000-000000000103',
     '''Отметка пола нижнего подземного этажа относительно уровня земли, м (ниже земли — со знаком минус)''',
     NULL, 'EDIT_INT: <0', 3, NULL),
    ('b7000000-0000-4000-8000-000000000104',
     '''Отметка пола первого этажа относительно планировочной отметки земли, м (на уровне земли — 0)''',
     NULL, 'EDIT_INT: <=0', 4, NULL),
    ('b7000000-0000-4000-8000-000000000105', '''Сколько эвакуационных выходов ведёт с этажа?''', NULL,
     'EDIT_INT: >0', 5, NULL),
    ('b7000000-0000-4000-8000-000000000106',
     '''Сколько человек с ограниченной подвижностью может находиться в здании?''', NULL, 'EDIT_INT: >=0', 6, NULL),
    ('b7000000-0000-4000-8000-000000000107', '''Пожарно-техническая высота здания, м''', NULL, 'EDIT_FLOAT', 7, NULL),
    ('b7000000-0000-4000-8000-000000000108',
     '''Расчётная температура наружного воздуха в холодный период года, °C''', NULL, 'EDIT_FLOAT: <0', 8, NULL),
    ('b7000000-0000-4000-8000-000000000109', '''Температура воздуха в неотапливаемом складе зимой, °C''', NULL,
     'EDIT_FLOAT: <=0', 9, NULL),
    ('b7000000-0000-4000-8000-000000000110', '''Площадь этажа в пределах пожарного отсека, м²''', NULL,
     'EDIT_FLOAT: >0', 10, NULL),
    ('b7000000-0000-4000-8000-000000000111', '''Удельная временная пожарная нагрузка помещения, МДж/м²''', NULL,
     'EDIT_FLOAT: >=0', 11, NULL),
    ('b7000000-0000-4000-8000-000000000112',
     '''Здание оборудовано автоматической установкой пожарной сигнализации?''', '''{Да, Нет, "Не знаю"}''',
     'RADIO_GROUP', 12, NULL),
    ('b7000000-0000-4000-8000-000000000113', '''Какие системы противопожарной защиты есть в здании?''',
     '''{"Пожарная сигнализация", "Система оповещения и управления эвакуацией", "Автоматическое пожаротушение", '
     '"Внутренний противопожарный водопровод", "Противодымная вентиляция"}''', 'CHECK_GROUP', 13, NULL),
    ('b7000000-0000-4000-8000-000000000114', '''Дата ввода здания в эксплуатацию''', NULL, 'EDIT_DATE', 14, NULL),
    ('b7000000-0000-4000-8000-000000000115', '''Рассчитайте индивидуальный пожарный риск для посетителей здания.''',
     '''<form class="КПР-общественный"/>''', 'DYNAMIC_FORM', 15, NULL);
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu
  SELECT l_run, id FROM sh_knowledge_base.tbl_questions_c
  WHERE id IN ('b7000000-0000-4000-8000-000000000102', 'b7000000-0000-4000-8000-000000000112');
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu
  SELECT l_public, id FROM sh_knowledge_base.tbl_questions_c WHERE sort <= 6 AND id::text LIKE 'b7000000-%';

  INSERT INTO sh_knowledge_base.tbl_knowledge_c (id, description, alg_in, alg_exec, alg_out) VALUES
    ('b7000000-0000-4000-8000-000000000201', 'Требуется АУПС',
     'IF answered(''b7000000-0000-4000-8000-000000000102'') THEN', 'PERFORM 1;', '''Объект оборудуется АУПС'''),
    ('b7000000-0000-4000-8000-000000000202', 'Эвакуационные выходы',
     'IF answered(''b7000000-0000-4000-8000-000000000112'') THEN', 'PERFORM 1;', '''Не менее двух выходов''');
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_kn VALUES (l_run, 'b7000000-0000-4000-8000-000000000201');

  -- report structure: section, subsection, item
  INSERT INTO sh_knowledge_base.tbl_sys_s_report_part_fs (id, title, sort, id_parent) VALUES
    ('b7000000-0000-4000-8000-000000000301', '1. Общие требования', 1, NULL),
    ('b7000000-0000-4000-8000-000000000302', '1.1. Системы противопожарной защиты', 1,
     'b7000000-0000-4000-8000-000000000301'),
    ('b7000000-0000-4000-8000-000000000303', '1.1.1. Сигнализация', 1, 'b7000000-0000-4000-8000-000000000302'),
    ('b7000000-0000-4000-8000-000000000304', '2. Эвакуация', 2, NULL);
  INSERT INTO sh_knowledge_base.tbl_sys_s_doc (id, num, doc_type, full_name, short_name, date_begin, date_end) VALUES
    ('b7000000-0000-4000-8000-000000000401', '484', 'СП',
     'Системы противопожарной защиты. Системы пожарной сигнализации', 'СП 484.1311500.2020', '2021-03-01', NULL),
    ('b7000000-0000-4000-8000-000000000402', '1', 'СП', 'Системы противопожарной защиты. Эвакуационные пути и выходы',
     'СП 1.13130.2020', '2020-09-19', NULL);
  INSERT INTO sh_knowledge_base.tbl_sys_s_doc_part (num, id_doc, body, date_work_begin, id_report_part_fs, sort,
                                                    paragraph) VALUES
    ('4.1', 'b7000000-0000-4000-8000-000000000401', 'Общие положения о системах сигнализации.', '2021-03-01',
     'b7000000-0000-4000-8000-000000000301', 1, '4'),
    ('6.2', 'b7000000-0000-4000-8000-000000000401', 'Требования к пожарным извещателям.', '2021-03-01',
     'b7000000-0000-4000-8000-000000000303', 2, '6'),
    ('4.2.1', 'b7000000-0000-4000-8000-000000000402', 'Число эвакуационных выходов.', '2020-09-19',
     'b7000000-0000-4000-8000-000000000304', 1, '4.2'),
    ('4.2.5', 'b7000000-0000-4000-8000-000000000402', 'Ширина эвакуационных выходов.', '2020-09-19',
     'b7000000-0000-4000-8000-000000000302', 2, '4.2');

  INSERT INTO sh_knowledge_base.tbl_file_values_c (id, name, description)
  VALUES (run, 'Проверка АУПС', 'Прогон двух вопросов о сигнализации');
  INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES
    (run, 'b7000000-0000-4000-8000-000000000012', '5'), (run, 'b7000000-0000-4000-8000-000000000013', '15.5');
END;
$$;

-- The demo user and the administrator edit the knowledge base in all four of its windows.
INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name)
  SELECT u::uuid, k
  FROM unnest(ARRAY['de000000-0000-4000-8000-000000000001', 'de000000-0000-4000-8000-000000000003']) AS u,
       unnest(ARRAY['FF_EXPERT_SYSTEM_KNOWLEDGE_BASE', 'FF_EXPERT_SYSTEM_LABEL', 'FF_EXPERT_SYSTEM_FSR_REPORT',
                    'FF_EXPERT_SYSTEM_FSR_STRUCTURE']) AS k
  WHERE NOT EXISTS (SELECT 1 FROM sh_admin.tbl_af_user_ff_access a WHERE a.id_user = u::uuid AND a.name = k);

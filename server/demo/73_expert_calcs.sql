-- Demo expert-system calculations of the four kinds in the demo user's folder "Экспертиза"
-- (the label of that name scopes the questions to three of the demo knowledge base's):
-- per kind one finished (with a READY DOCX report order), one stopped in the middle of
-- its questioning, and one the colleague holds open in his edit; and a requirements
-- calculation of the colleague's shared with the demo user to read.

DO $$
DECLARE
  u constant uuid := 'de000000-0000-4000-8000-000000000001';
  colleague constant uuid := 'de000000-0000-4000-8000-000000000002';
  ip constant inet := '127.0.0.1';
  folder constant uuid := 'df000000-0000-4000-8000-000000000073';
  l_folder constant uuid := 'b7000000-0000-4000-8000-000000000073';
  q_edit constant uuid := 'b7000000-0000-4000-8000-000000000101';
  q_float constant uuid := 'b7000000-0000-4000-8000-000000000107';
  q_check constant uuid := 'b7000000-0000-4000-8000-000000000113';
  k record;
  v_tid uuid;
  v_id uuid;
BEGIN
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = folder)
     OR NOT EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_questions_c WHERE id = q_check) THEN
    RETURN;
  END IF;
  INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type)
  VALUES (folder, NULL, u, 'Экспертиза', 0);
  INSERT INTO sh_knowledge_base.tbl_sys_labels (id, name) VALUES (l_folder, 'Экспертиза');
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_label (id_label_from, id_label_to) VALUES (NULL, l_folder);
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu VALUES (l_folder, q_edit), (l_folder, q_float), (l_folder, q_check);
  -- the parameters with a fixed meaning
  INSERT INTO sh_knowledge_base.tbl_environment_variables_c (id, name, description, data_type, sort, user_visible)
  VALUES ('e59e30ef-ae52-41f2-b4fd-e6b4e9351096', 'report_mode', 'Режим отчёта', 'INTEGER', 90, false),
         ('5fbf88c4-c721-4ffd-80af-40233c36273e', 'calc_kind', 'Вид расчёта', 'TEXT', 91, false),
         ('f4d9a3c9-6ce2-42f3-8490-de56f26f74d6', 'norm_document', 'Нормативный документ', 'TEXT', 92, false)
  ON CONFLICT (id) DO NOTHING;
  -- solutions citing clauses of the demo documents (the stand-in's results are their outputs)
  INSERT INTO sh_knowledge_base.tbl_knowledge_c (id, description, alg_in, alg_exec, alg_out)
  SELECT 'b7000000-0000-4000-8000-000000000273', 'Пожарные извещатели', 'IF answered(''' || q_edit || ''') THEN',
         'PERFORM 1;', '(doc_part,' || p.id || ')'
  FROM sh_knowledge_base.tbl_sys_s_doc_part p WHERE p.num = '6.2' LIMIT 1;
  INSERT INTO sh_knowledge_base.tbl_knowledge_c (id, description, alg_in, alg_exec, alg_out)
  SELECT 'b7000000-0000-4000-8000-000000000274', 'Ширина выходов', 'IF answered(''' || q_check || ''') THEN',
         'PERFORM 1;', '(doc_part,' || p.id || ')'
  FROM sh_knowledge_base.tbl_sys_s_doc_part p WHERE p.num = '4.2.5' LIMIT 1;

  FOR k IN SELECT * FROM (VALUES ('sh_computing_es_fsr', 'es_fsr', 'TF_CALC_ES_FSR', 'требования', '2'),
                                 ('sh_computing_es_fsd', 'es_fsd', 'TF_CALC_ES_FSD', 'декларация', '1'),
                                 ('sh_computing_es_fsap', 'es_fsap', 'TF_CALC_ES_FSAP', 'мероприятия', '1'),
                                 ('sh_computing_es_calc', 'es_calc', 'TF_CALC_ES_CALC', 'расчёты', '1'))
                         AS v (schema, system, type_key, caption, report_mode)
  LOOP
    -- finished: all three answered, saved, computed, a DOCX report ordered (built at once)
    EXECUTE format('SELECT * FROM %I.fn_calcs_begin($1, $2, NULL, $3)', k.schema) INTO v_tid, v_id USING u, ip, folder;
    PERFORM sh_knowledge_base.fn_quest_result_iu(v_id, k.system, false, a.answer, a.q::text, u, v_tid)
    FROM (VALUES (1, q_edit, 'Торговый центр «Север»'), (2, q_float, '10.5'), (3, q_check, '{1}')) AS a (n, q, answer)
    ORDER BY a.n;
    EXECUTE format('SELECT %I.fn_calcs_u($1, $2, $3, $4, '''', ''DOCX'', $5, $6, $7)', k.schema)
    USING u, ip, v_id, 'Торговый центр (' || k.caption || ')', folder, 'Трёхэтажное здание торгового центра', v_tid;
    EXECUTE format('SELECT %I.fn_calcs_commit($1, $2, $3)', k.schema) USING u, ip, v_tid;
    EXECUTE format('SELECT %I.fn_calcs_find_error($1)', k.schema) USING v_id;
    EXECUTE format('SELECT %I.fn_calcs_start_u($1, $2, $3, ''CALC_START'')', k.schema) USING u, ip, v_id;
    INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES
      (v_id, 'e59e30ef-ae52-41f2-b4fd-e6b4e9351096', k.report_mode),
      (v_id, 'b7000000-0000-4000-8000-000000000012', '3'),
      (v_id, 'b7000000-0000-4000-8000-000000000013', '10.5');
    IF k.system = 'es_calc' THEN
      INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES
        (v_id, '5fbf88c4-c721-4ffd-80af-40233c36273e', 'Расчёт пожарного риска'),
        (v_id, 'f4d9a3c9-6ce2-42f3-8490-de56f26f74d6', 'Методика определения расчётных величин пожарного риска');
    END IF;
    PERFORM sh_systems.fn_files_report_options_i(u, ip, v_id, k.type_key,
      '<model><fileFormat>DOCX</fileFormat><nameObject>Торговый центр</nameObject><sectionNumber>6</sectionNumber>'
      '<methodicSection>false</methodicSection></model>', 'START', folder, 'Торговый центр (' || k.caption || ')', false);

    -- stopped in the middle: one answer saved, two questions open
    EXECUTE format('SELECT * FROM %I.fn_calcs_begin($1, $2, NULL, $3)', k.schema) INTO v_tid, v_id USING u, ip, folder;
    PERFORM sh_knowledge_base.fn_quest_result_iu(v_id, k.system, false, 'Склад', q_edit::text, u, v_tid);
    EXECUTE format('SELECT %I.fn_calcs_u($1, $2, $3, $4, '''', ''DOCX'', $5, $6, $7)', k.schema)
    USING u, ip, v_id, 'Склад (' || k.caption || ', не закончен)', folder, '', v_tid;
    EXECUTE format('SELECT %I.fn_calcs_commit($1, $2, $3)', k.schema) USING u, ip, v_tid;

    -- shared with the colleague, who has it open in his edit
    EXECUTE format('SELECT * FROM %I.fn_calcs_begin($1, $2, NULL, $3)', k.schema) INTO v_tid, v_id USING u, ip, folder;
    EXECUTE format('SELECT %I.fn_calcs_u($1, $2, $3, $4, '''', ''DOCX'', $5, $6, $7)', k.schema)
    USING u, ip, v_id, 'Офис (' || k.caption || ', редактирует коллега)', folder, '', v_tid;
    EXECUTE format('SELECT %I.fn_calcs_commit($1, $2, $3)', k.schema) USING u, ip, v_tid;
    INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES (v_id, colleague, true);
    EXECUTE format('SELECT * FROM %I.fn_calcs_begin($1, $2, $3, NULL)', k.schema) INTO v_tid USING colleague, ip, v_id;
    PERFORM sh_knowledge_base.fn_quest_result_iu(v_id, k.system, false, 'Офис', q_edit::text, colleague, v_tid);
  END LOOP;

  -- the colleague's own requirements, shared with the demo user to read
  SELECT out_tid, out_id INTO v_tid, v_id FROM sh_computing_es_fsr.fn_calcs_begin(colleague, ip, NULL, NULL);
  PERFORM sh_knowledge_base.fn_quest_result_iu(v_id, 'es_fsr', false, a.answer, a.q::text, colleague, v_tid)
  FROM (VALUES (1, q_edit, 'Гостиница'), (2, q_float, '16'), (3, q_check, '{2}')) AS a (n, q, answer)
  ORDER BY a.n;
  PERFORM sh_computing_es_fsr.fn_calcs_u(colleague, ip, v_id, 'Гостиница (требования, от коллеги)', '', 'DOCX', NULL,
                                         'Пятиэтажная гостиница', v_tid);
  PERFORM sh_computing_es_fsr.fn_calcs_commit(colleague, ip, v_tid);
  INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES (v_id, u, false);
END;
$$;

-- Demo fire-risk calculators: a calculations-kind expert-system calculation in the demo
-- user's folder "Пожарный риск", whose label scopes the questioning to the questions
-- answered by the calculators (dynamic forms naming their classes). The calculation has
-- no answers yet, so opening it asks the first calculator. Each answer sets a variable
-- (the risk the calculator gives) and is cited by an expert solution: once saved, the
-- result page names the methods, their documents and the two risks.
DO $$
DECLARE
  u constant uuid := 'de000000-0000-4000-8000-000000000001';
  ip constant inet := '127.0.0.1';
  folder constant uuid := 'df000000-0000-4000-8000-000000000083';
  l_folder constant uuid := 'b7000000-0000-4000-8000-000000000083';
  q_industrial constant uuid := 'b7000000-0000-4000-8000-000000000831';
  q_public constant uuid := 'b7000000-0000-4000-8000-000000000832';
  d_public constant uuid := 'b7000000-0000-4000-8000-000000000841';
  d_industrial constant uuid := 'b7000000-0000-4000-8000-000000000842';
  p_public constant uuid := 'b7000000-0000-4000-8000-000000000843';
  p_industrial constant uuid := 'b7000000-0000-4000-8000-000000000844';
  v_kind constant uuid := '5fbf88c4-c721-4ffd-80af-40233c36273e';
  v_document constant uuid := 'f4d9a3c9-6ce2-42f3-8490-de56f26f74d6';
  v_tid uuid;
  v_id uuid;
BEGIN
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = folder)
     OR NOT EXISTS (SELECT 1 FROM sh_admin.tbl_users WHERE id = u) THEN
    RETURN;
  END IF;
  INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type)
  VALUES (folder, NULL, u, 'Пожарный риск', 0);
  INSERT INTO sh_knowledge_base.tbl_sys_labels (id, name) VALUES (l_folder, 'Пожарный риск');
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_label (id_label_from, id_label_to) VALUES (NULL, l_folder);
  -- the risks the answers give, shown among the object's parameters
  INSERT INTO sh_knowledge_base.tbl_environment_variables_c (id, name, description, data_type, sort, user_visible)
  VALUES ('b7000000-0000-4000-8000-000000000851', 'kpr_industrial_risk',
          'Индивидуальный пожарный риск в здании производственного объекта, 1/год', 'FLOAT', 80, true),
         ('b7000000-0000-4000-8000-000000000852', 'kpr_public_risk',
          'Индивидуальный пожарный риск в общественном здании, 1/год', 'FLOAT', 81, true),
         (v_kind, 'calc_kind', 'Вид расчёта', 'TEXT', 91, false),
         (v_document, 'norm_document', 'Нормативный документ', 'TEXT', 92, false)
  ON CONFLICT (id) DO NOTHING;
  INSERT INTO sh_knowledge_base.tbl_questions_c (id, alg_show, alg_answers, question_type, sort, alg_out)
  VALUES (q_industrial, '''Рассчитайте индивидуальный пожарный риск в здании производственного объекта.''',
          '''<form class="КПР-производственный"/>''', 'DYNAMIC_FORM', 101, 'kpr_industrial_risk');
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu VALUES (l_folder, q_industrial);
  INSERT INTO sh_knowledge_base.tbl_questions_c (id, alg_show, alg_answers, question_type, sort, alg_out)
  VALUES (q_public, '''Рассчитайте индивидуальный пожарный риск в общественном здании.''',
          '''<form class="КПР-общественный"/>''', 'DYNAMIC_FORM', 102, 'kpr_public_risk');
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu VALUES (l_folder, q_public);
  -- the methods the calculators follow, and the solutions citing them
  INSERT INTO sh_knowledge_base.tbl_sys_s_doc (id, num, doc_type, full_name, short_name) VALUES
    (d_public, '382', 'Приказ',
     'Методика определения расчётных величин пожарного риска в зданиях, сооружениях и строениях различных классов '
     'функциональной пожарной опасности', 'Методика № 382'),
    (d_industrial, '404', 'Приказ',
     'Методика определения расчётных величин пожарного риска на производственных объектах', 'Методика № 404');
  INSERT INTO sh_knowledge_base.tbl_sys_s_doc_part (id, num, id_doc, body, mefs_body, sort, paragraph) VALUES
    (p_public, '3', d_public,
     'Индивидуальный пожарный риск в общественном здании определён по частоте возникновения пожара, коэффициенту '
     'систем противопожарной защиты, вероятности эвакуации и времени присутствия людей и сравнён с нормативным '
     'значением 10⁻⁶ в год.',
     'Обеспечить, чтобы индивидуальный пожарный риск не превышал 10⁻⁶ в год.', 1, 'расчёт индивидуального риска'),
    (p_industrial, '3', d_industrial,
     'Индивидуальный пожарный риск в здании производственного объекта определён по частоте возникновения пожара, '
     'условной вероятности поражения и времени пребывания работников и сравнён с нормативным значением 10⁻⁶ в год.',
     'Обеспечить, чтобы индивидуальный пожарный риск не превышал 10⁻⁶ в год.', 1, 'расчёт индивидуального риска');
  INSERT INTO sh_knowledge_base.tbl_knowledge_c (id, description, alg_in, alg_exec, alg_out) VALUES
    ('b7000000-0000-4000-8000-000000000861', 'Пожарный риск: производственный объект',
     'IF answered(''' || q_industrial || ''') THEN', 'PERFORM 1;', '(doc_part,' || p_industrial || ')'),
    ('b7000000-0000-4000-8000-000000000862', 'Пожарный риск: общественное здание',
     'IF answered(''' || q_public || ''') THEN', 'PERFORM 1;', '(doc_part,' || p_public || ')');

  SELECT * INTO v_tid, v_id FROM sh_computing_es_calc.fn_calcs_begin(u, ip, NULL, folder);
  PERFORM sh_computing_es_calc.fn_calcs_u(u, ip, v_id, 'Производственный корпус (пожарный риск)', '', 'DOCX', folder,
                                          'Расчёт индивидуального пожарного риска', v_tid);
  PERFORM sh_computing_es_calc.fn_calcs_commit(u, ip, v_tid);
  INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES
    (v_id, v_kind, 'Расчёт индивидуального пожарного риска'),
    (v_id, v_document, 'Методика № 382, Методика № 404');
END;
$$;

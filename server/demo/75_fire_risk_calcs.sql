-- Demo fire-risk calculators: a calculations-kind expert-system calculation in the demo
-- user's folder "Пожарный риск", whose label scopes the questioning to the questions
-- answered by the calculators (dynamic forms naming their classes). The calculation has
-- no answers yet, so opening it asks the first calculator.
DO $$
DECLARE
  u constant uuid := 'de000000-0000-4000-8000-000000000001';
  ip constant inet := '127.0.0.1';
  folder constant uuid := 'df000000-0000-4000-8000-000000000083';
  l_folder constant uuid := 'b7000000-0000-4000-8000-000000000083';
  q_industrial constant uuid := 'b7000000-0000-4000-8000-000000000831';
  q_public constant uuid := 'b7000000-0000-4000-8000-000000000832';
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
  INSERT INTO sh_knowledge_base.tbl_questions_c (id, alg_show, alg_answers, question_type, sort)
  VALUES (q_industrial, '''Рассчитайте индивидуальный пожарный риск в здании производственного объекта.''',
          '''<form class="КПР-производственный"/>''', 'DYNAMIC_FORM', 101);
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu VALUES (l_folder, q_industrial);
  INSERT INTO sh_knowledge_base.tbl_questions_c (id, alg_show, alg_answers, question_type, sort)
  VALUES (q_public, '''Рассчитайте индивидуальный пожарный риск в общественном здании.''',
          '''<form class="КПР-общественный"/>''', 'DYNAMIC_FORM', 102);
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu VALUES (l_folder, q_public);

  SELECT * INTO v_tid, v_id FROM sh_computing_es_calc.fn_calcs_begin(u, ip, NULL, folder);
  PERFORM sh_computing_es_calc.fn_calcs_u(u, ip, v_id, 'Производственный корпус (пожарный риск)', '', 'DOCX', folder,
                                          'Расчёт индивидуального пожарного риска', v_tid);
  PERFORM sh_computing_es_calc.fn_calcs_commit(u, ip, v_tid);
END;
$$;

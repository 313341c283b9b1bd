-- Expert-system calculations of the four kinds (schemas sh_computing_es_fsr 9, _fsd 10,
-- _fsap 11, _calc 14). The kinds share their tables here in sh_computing (keyed by the
-- file, so deleting the file takes them along); each kind's schema has the same views and
-- functions, bound to its file type and system name.
--
-- The stand-in's rules:
--   * an edit transaction (tid) is a row of tbl_kv_es_calcs_t plus the user's edit session;
--     its answers and values are kept in the knowledge base under the tid in place of the
--     calculation id (fn_get_next_question and fn_quest_result_iu key them by the tid when
--     one is given); commit moves them over the committed ones, rollback drops them, and a
--     new calculation's file goes with its rollback;
--   * fn_set_contecst(id, tid) chooses what the views show: "_c" the committed state of
--     the id, "_t" the tid's copy;
--   * the start computes at once: the results are the expertise's rows (a solution whose
--     input names an answered question gives its output text, "(doc_part,<id>)"), an
--     answered question whose output names a variable sets that variable to the answer
--     (a dynamic form's: the value it gives), and the status goes 7 then 3, unless
--     sh_computing.tbl_stub_calc_hold names the calculation, which keeps it at 1;
--   * the calculations kind has no result tree: its rows are texts, so a cited clause reads
--     as the document's short name, the clause's number and its text; and its results
--     are there as soon as a save commits the answers (its page shows before the start);
--   * every step names its acting user, who must be the one whose login key the session
--     presents; the views show a calculation's rows to its owner and sharers only, and a
--     transaction's copy to its user.

CREATE TABLE IF NOT EXISTS sh_computing.tbl_kv_es_calcs_c (
  id uuid PRIMARY KEY REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  description text,
  report_format text,
  after_calc_mode text
);

CREATE TABLE IF NOT EXISTS sh_computing.tbl_kv_es_calcs_t (
  tid uuid PRIMARY KEY,
  id uuid NOT NULL UNIQUE REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_user uuid NOT NULL,
  is_new boolean NOT NULL DEFAULT false,
  name text,
  description text,
  report_format text,
  after_calc_mode text,
  id_parent uuid
);

CREATE TABLE IF NOT EXISTS sh_computing.tbl_kv_es_results (
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  ord bigserial,
  res text,
  PRIMARY KEY (id_calc, ord)
);

-- The knowledge base keeps answers and values by calculation id without a reference:
-- a deleted expert-system file takes its own and its open transaction's rows along.
CREATE OR REPLACE FUNCTION sh_computing.trg_kv_es_file_d() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM sh_knowledge_base.tbl_quest_results r
  WHERE r.id_calc = old.id OR r.id_calc IN (SELECT t.tid FROM sh_computing.tbl_kv_es_calcs_t t WHERE t.id = old.id);
  DELETE FROM sh_knowledge_base.tbl_values_c v
  WHERE v.id_calc = old.id OR v.id_calc IN (SELECT t.tid FROM sh_computing.tbl_kv_es_calcs_t t WHERE t.id = old.id);
  DELETE FROM sh_knowledge_base.tbl_values_by_id WHERE id_calc = old.id;
  DELETE FROM sh_knowledge_base.tbl_config WHERE id_calc = old.id;
  RETURN old;
END;
$$;
DROP TRIGGER IF EXISTS trg_kv_es_file_d ON sh_computing.tbl_kv_files;
CREATE TRIGGER trg_kv_es_file_d BEFORE DELETE ON sh_computing.tbl_kv_files
  FOR EACH ROW WHEN (old.i_id_file_type IN (9, 10, 11, 14)) EXECUTE FUNCTION sh_computing.trg_kv_es_file_d();

-- ---------------------------------------------------------------- helpers

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_type(p_system text) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE p_system WHEN 'es_fsr' THEN 9 WHEN 'es_fsd' THEN 10 WHEN 'es_fsap' THEN 11 WHEN 'es_calc' THEN 14 END;
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_ctx_calc() RETURNS uuid
LANGUAGE sql STABLE AS $$
  SELECT sh_knowledge_base.fn_kb_setting_uuid('var.es_id_calc');
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_ctx_tid() RETURNS uuid
LANGUAGE sql STABLE AS $$
  SELECT sh_knowledge_base.fn_kb_setting_uuid('var.es_tid');
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_set_context(p_id_calc uuid, p_tid uuid) RETURNS boolean
LANGUAGE sql AS $$
  SELECT set_config('var.es_id_calc', coalesce(p_id_calc::text, ''), false) IS NOT NULL
     AND set_config('var.es_tid', coalesce(p_tid::text, ''), false) IS NOT NULL;
$$;

-- The open transaction of the user; raises for another user's or none, and for a user
-- whose login key the session does not present (every step of a transaction starts here).
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_tx(p_oper_id_user uuid, p_tid uuid)
RETURNS sh_computing.tbl_kv_es_calcs_t
LANGUAGE plpgsql AS $$
DECLARE
  v sh_computing.tbl_kv_es_calcs_t;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  SELECT * INTO v FROM sh_computing.tbl_kv_es_calcs_t WHERE tid = p_tid FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'TRANSACTION_NOT_FOUND: %', coalesce(p_tid::text, 'NULL') USING ERRCODE = 'P0001';
  END IF;
  IF v.id_user IS DISTINCT FROM p_oper_id_user THEN
    RAISE EXCEPTION 'CALC_EDIT_LOCKED: %', v.id USING ERRCODE = 'P0001';
  END IF;
  RETURN v;
END;
$$;

-- Answers and values of one key (calculation or tid) copied under another.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_copy_answers(p_from uuid, p_to uuid) RETURNS void
LANGUAGE sql AS $$
  INSERT INTO sh_knowledge_base.tbl_quest_results (id_calc, id_question, sytem_name, answer)
  SELECT p_to, r.id_question, r.sytem_name, r.answer FROM sh_knowledge_base.tbl_quest_results r
  WHERE r.id_calc = p_from ORDER BY r.seq;
  INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value)
  SELECT p_to, v.id_variable, v.value FROM sh_knowledge_base.tbl_values_c v WHERE v.id_calc = p_from;
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_drop_answers(p_key uuid) RETURNS void
LANGUAGE sql AS $$
  DELETE FROM sh_knowledge_base.tbl_quest_results WHERE id_calc = p_key;
  DELETE FROM sh_knowledge_base.tbl_values_c WHERE id_calc = p_key;
$$;

-- The inputs of an expert-system calculation (text fields, answers, values) copied to
-- another file entry; no status, results or orders (the copy and the export).
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_copy_inputs(p_from uuid, p_to uuid) RETURNS void
LANGUAGE sql AS $$
  INSERT INTO sh_computing.tbl_kv_es_calcs_c (id, description, report_format, after_calc_mode)
  SELECT p_to, c.description, c.report_format, c.after_calc_mode FROM sh_computing.tbl_kv_es_calcs_c c
  WHERE c.id = p_from
  ON CONFLICT (id) DO NOTHING;
  SELECT sh_computing.fn_kv_es_copy_answers(p_from, p_to);
$$;

-- A result row as the kind shows it: the calculations kind reads a cited clause
-- "(doc_part,<id>)" as text; the other kinds build their tree from the id itself.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_result_text(p_system text, p_res text) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_id uuid;
  v_text text;
BEGIN
  IF p_system IS DISTINCT FROM 'es_calc' OR p_res !~ '^\s*\(\s*doc_part\s*,[^)]*\)\s*$' THEN
    RETURN p_res;
  END IF;
  BEGIN
    v_id := btrim(substring(p_res FROM ',([^)]*)\)'))::uuid;
  EXCEPTION WHEN invalid_text_representation THEN
    RETURN p_res;
  END;
  SELECT concat_ws(': ', nullif(concat_ws(', ', nullif(btrim(d.short_name), ''), 'п. ' || nullif(btrim(p.num), '')), ''),
                   nullif(btrim(p.body), ''))
  INTO v_text
  FROM sh_knowledge_base.tbl_sys_s_doc_part p
  LEFT JOIN sh_knowledge_base.tbl_sys_s_doc d ON d.id = p.id_doc
  WHERE p.id = v_id;
  RETURN coalesce(nullif(v_text, ''), p_res);
END;
$$;

-- The value a dynamic form's answer gives: the answer is the text of the form's value
-- item, quoted, and a form of one value writes it as a list of that value.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_form_value(p_answer text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN v ~ '^\s*\{\s*"[^"]*"\s*\}\s*$' THEN substring(v FROM '"([^"]*)"')
              WHEN v ~ '^\s*\{[^{},"]*\}\s*$' THEN btrim(substring(v FROM '\{([^}]*)\}'))
              ELSE v END
  FROM (SELECT sh_knowledge_base.fn_kb_eval(p_answer) AS v) a;
$$;

-- The expertise of a committed calculation: its result rows anew, and the variables its
-- answered questions name set to their answers.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_expertise(p_system text, p_oper_id_user uuid, p_id_calc uuid)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM sh_computing.tbl_kv_es_results WHERE id_calc = p_id_calc;
  INSERT INTO sh_computing.tbl_kv_es_results (id_calc, res)
  SELECT p_id_calc, sh_computing.fn_kv_es_result_text(p_system, e.result_data)
  FROM sh_knowledge_base.fn_expertise_s(p_id_calc, p_system, p_oper_id_user, false) e;
  -- an answer given again replaces what the earlier one set
  DELETE FROM sh_knowledge_base.tbl_values_c x
  USING sh_knowledge_base.tbl_quest_results r
  JOIN sh_knowledge_base.tbl_questions_c q ON q.id = r.id_question
  JOIN sh_knowledge_base.tbl_environment_variables_c v ON v.name <> '' AND v.name = btrim(q.alg_out)
  WHERE r.id_calc = p_id_calc AND x.id_calc = p_id_calc AND x.id_variable = v.id;
  INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value)
  SELECT p_id_calc, v.id,
         CASE WHEN upper(q.question_type) = 'DYNAMIC_FORM' THEN sh_computing.fn_kv_es_form_value(r.answer)
              ELSE r.answer END
  FROM sh_knowledge_base.tbl_quest_results r
  JOIN sh_knowledge_base.tbl_questions_c q ON q.id = r.id_question
  JOIN sh_knowledge_base.tbl_environment_variables_c v ON v.name <> '' AND v.name = btrim(q.alg_out)
  WHERE r.id_calc = p_id_calc;
END;
$$;

-- ---------------------------------------------------------------- edit transaction

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_begin(p_system text, p_oper_id_user uuid, p_oper_ip inet,
                                                       p_id_calc uuid, p_id_parent uuid)
RETURNS TABLE (out_tid uuid, out_id uuid)
LANGUAGE plpgsql AS $$
DECLARE
  v_type constant integer := sh_computing.fn_kv_es_type(p_system);
  v_id uuid := p_id_calc;
  v_file sh_computing.tbl_kv_files;
  v_tx sh_computing.tbl_kv_es_calcs_t;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_oper_ip IS NULL THEN
    RAISE EXCEPTION 'SYSTEM_IP_ADDR_NULL' USING ERRCODE = 'P0001';
  END IF;
  IF v_id IS NULL THEN
    v_id := gen_random_uuid();
    PERFORM sh_computing.fn_kv_calc_file_save(p_oper_id_user, p_oper_ip, v_id, p_id_parent, 'Новый расчёт', v_type);
    INSERT INTO sh_computing.tbl_kv_es_calcs_c (id) VALUES (v_id);
    PERFORM sh_computing.fn_kv_calc_edit_begin(p_oper_id_user, p_oper_ip, v_id);
    out_tid := gen_random_uuid();
    INSERT INTO sh_computing.tbl_kv_es_calcs_t (tid, id, id_user, is_new, name, id_parent)
    VALUES (out_tid, v_id, p_oper_id_user, true, 'Новый расчёт', p_id_parent);
    out_id := v_id;
    RETURN NEXT;
    RETURN;
  END IF;
  v_file := sh_computing.fn_kv_calc_check_write(p_oper_id_user, p_oper_ip, v_id);
  IF v_file.id IS NULL OR v_file.i_id_file_type IS DISTINCT FROM v_type THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', v_id USING ERRCODE = 'P0001';
  END IF;
  -- an unfinished transaction of the same user goes on
  SELECT * INTO v_tx FROM sh_computing.tbl_kv_es_calcs_t WHERE id = v_id;
  IF FOUND THEN
    IF v_tx.id_user IS DISTINCT FROM p_oper_id_user THEN
      RAISE EXCEPTION 'CALC_EDIT_LOCKED: %', v_id USING ERRCODE = 'P0001';
    END IF;
    out_tid := v_tx.tid;
    out_id := v_id;
    RETURN NEXT;
    RETURN;
  END IF;
  PERFORM sh_computing.fn_kv_calc_edit_begin(p_oper_id_user, p_oper_ip, v_id);
  out_tid := gen_random_uuid();
  INSERT INTO sh_computing.tbl_kv_es_calcs_t (tid, id, id_user, name, description, report_format, after_calc_mode,
                                              id_parent)
  SELECT out_tid, v_id, p_oper_id_user, v_file.name, c.description, c.report_format, c.after_calc_mode,
         v_file.id_parent
  FROM (SELECT 1) one LEFT JOIN sh_computing.tbl_kv_es_calcs_c c ON c.id = v_id;
  PERFORM sh_computing.fn_kv_es_copy_answers(v_id, out_tid);
  out_id := v_id;
  RETURN NEXT;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_update(p_system text, p_oper_id_user uuid, p_oper_ip inet,
    p_id uuid, p_name text, p_after_calc_mode text, p_report_format text, p_id_parent uuid, p_description text,
    p_tid uuid)
RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_tx sh_computing.tbl_kv_es_calcs_t := sh_computing.fn_kv_es_tx(p_oper_id_user, p_tid);
BEGIN
  IF v_tx.id IS DISTINCT FROM p_id THEN
    RAISE EXCEPTION 'INCORRECT_CALC: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF coalesce(btrim(p_name), '') = '' THEN
    RAISE EXCEPTION 'FILE_NAME_EMPTY: имя файла не может быть пустым' USING ERRCODE = 'P0001';
  END IF;
  UPDATE sh_computing.tbl_kv_es_calcs_t
  SET name = p_name, after_calc_mode = p_after_calc_mode, report_format = p_report_format,
      id_parent = coalesce(p_id_parent, id_parent), description = p_description
  WHERE tid = p_tid;
  RETURN true;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_commit(p_system text, p_oper_id_user uuid, p_oper_ip inet,
                                                        p_tid uuid)
RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_tx sh_computing.tbl_kv_es_calcs_t := sh_computing.fn_kv_es_tx(p_oper_id_user, p_tid);
BEGIN
  PERFORM sh_computing.fn_kv_calc_file_save(p_oper_id_user, p_oper_ip, v_tx.id, v_tx.id_parent, v_tx.name,
                                            sh_computing.fn_kv_es_type(p_system));
  INSERT INTO sh_computing.tbl_kv_es_calcs_c (id, description, report_format, after_calc_mode)
  VALUES (v_tx.id, v_tx.description, v_tx.report_format, v_tx.after_calc_mode)
  ON CONFLICT (id) DO UPDATE SET description = excluded.description, report_format = excluded.report_format,
                                 after_calc_mode = excluded.after_calc_mode;
  PERFORM sh_computing.fn_kv_es_drop_answers(v_tx.id);
  UPDATE sh_knowledge_base.tbl_quest_results SET id_calc = v_tx.id WHERE id_calc = p_tid;
  UPDATE sh_knowledge_base.tbl_values_c SET id_calc = v_tx.id WHERE id_calc = p_tid;
  DELETE FROM sh_computing.tbl_kv_es_calcs_t WHERE tid = p_tid;
  PERFORM sh_computing.fn_kv_calc_edit_end(p_oper_id_user, p_oper_ip, v_tx.id);
  IF p_system = 'es_calc' THEN
    PERFORM sh_computing.fn_kv_es_expertise(p_system, p_oper_id_user, v_tx.id);
  END IF;
  RETURN true;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_rollback(p_system text, p_oper_id_user uuid, p_oper_ip inet,
                                                          p_tid uuid)
RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_tx sh_computing.tbl_kv_es_calcs_t := sh_computing.fn_kv_es_tx(p_oper_id_user, p_tid);
BEGIN
  PERFORM sh_computing.fn_kv_es_drop_answers(p_tid);
  DELETE FROM sh_computing.tbl_kv_es_calcs_t WHERE tid = p_tid;
  PERFORM sh_computing.fn_kv_calc_edit_end(p_oper_id_user, p_oper_ip, v_tx.id);
  IF v_tx.is_new THEN
    DELETE FROM sh_computing.tbl_kv_files WHERE id = v_tx.id;
  END IF;
  RETURN true;
END;
$$;

-- Refuses a start while the calculation is being edited or questions are open. Another
-- user's calculation reads as not found; the server's own sessions ask as its owner.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_find_error(p_system text, p_id_calc uuid) RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_owner uuid;
BEGIN
  SELECT f.id_user INTO v_owner FROM sh_computing.tbl_kv_files f
  WHERE f.id = p_id_calc AND f.i_id_file_type = sh_computing.fn_kv_es_type(p_system);
  IF NOT FOUND OR NOT (sh_systems.fn_kv_session_is_server() OR sh_computing.fn_kv_files_can_read(p_id_calc)) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id_calc USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_kv_es_calcs_t WHERE id = p_id_calc) THEN
    RAISE EXCEPTION 'CALC_EDIT_LOCKED: %', p_id_calc USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_knowledge_base.fn_get_next_question(
               p_id_calc, p_system, false, coalesce(sh_computing.fn_kv_files_session_user(), v_owner), NULL)) THEN
    RAISE EXCEPTION 'Имеются вопросы без ответов.' USING ERRCODE = 'P0001';
  END IF;
  RETURN true;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing.fn_kv_es_start(p_system text, p_oper_id_user uuid, p_oper_ip inet,
                                                       p_id_calc uuid, p_new_status text)
RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_new_status IS DISTINCT FROM 'CALC_START' THEN
    RAISE EXCEPTION 'CALC_STATUS_INVALID: %', p_new_status USING ERRCODE = 'P0001';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files
                 WHERE id = p_id_calc AND i_id_file_type = sh_computing.fn_kv_es_type(p_system)) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id_calc USING ERRCODE = 'P0001';
  END IF;
  PERFORM sh_computing.fn_kv_calc_start(p_oper_id_user, p_oper_ip, p_id_calc);
  UPDATE sh_computing.tbl_kv_files SET time_change_calc = clock_timestamp()::timestamp WHERE id = p_id_calc;
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_stub_calc_hold h WHERE h.id_calc = p_id_calc) THEN
    RETURN 1;
  END IF;
  PERFORM sh_computing.fn_kv_es_expertise(p_system, p_oper_id_user, p_id_calc);
  PERFORM sh_computing.fn_kv_calc_set_status(p_id_calc, 7);
  RETURN sh_computing.fn_kv_calc_set_status(p_id_calc, 3);
END;
$$;

-- ---------------------------------------------------------------- the kinds' schemas

DO $do$
DECLARE
  k record;
  s record;
BEGIN
  FOR k IN SELECT * FROM (VALUES ('sh_computing_es_fsr', 'es_fsr', 9), ('sh_computing_es_fsd', 'es_fsd', 10),
                                 ('sh_computing_es_fsap', 'es_fsap', 11), ('sh_computing_es_calc', 'es_calc', 14))
                         AS v (schema, system, type)
  LOOP
    -- the prelude of every read ("contecst" is the server's spelling)
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_set_contecst(id_calc uuid, tid uuid) RETURNS boolean
      LANGUAGE sql AS $b$ SELECT sh_computing.fn_kv_es_set_context(id_calc, tid); $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_calcs_begin(oper_id_user uuid, oper_ip inet, id_calc uuid, id_parent uuid)
      RETURNS TABLE (out_tid uuid, out_id uuid)
      LANGUAGE sql AS $b$ SELECT * FROM sh_computing.fn_kv_es_begin(%2$L, oper_id_user, oper_ip, id_calc, id_parent); $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_calcs_commit(oper_id_user uuid, oper_ip inet, tid uuid) RETURNS boolean
      LANGUAGE sql AS $b$ SELECT sh_computing.fn_kv_es_commit(%2$L, oper_id_user, oper_ip, tid); $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_calcs_rollback(oper_id_user uuid, oper_ip inet, tid uuid) RETURNS boolean
      LANGUAGE sql AS $b$ SELECT sh_computing.fn_kv_es_rollback(%2$L, oper_id_user, oper_ip, tid); $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_calcs_u(oper_id_user uuid, oper_ip inet, id uuid, name text,
          after_calc_mode text, report_format text, id_parent uuid, description text, tid uuid) RETURNS boolean
      LANGUAGE sql AS $b$ SELECT sh_computing.fn_kv_es_update(%2$L, oper_id_user, oper_ip, id, name, after_calc_mode,
                                                              report_format, id_parent, description, tid); $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_calcs_find_error(id_calc uuid) RETURNS boolean
      LANGUAGE sql AS $b$ SELECT sh_computing.fn_kv_es_find_error(%2$L, id_calc); $b$;
      CREATE OR REPLACE FUNCTION %1$I.fn_calcs_start_u(oper_id_user uuid, oper_ip inet, id_calc uuid, new_status text)
      RETURNS integer
      LANGUAGE sql AS $b$ SELECT sh_computing.fn_kv_es_start(%2$L, oper_id_user, oper_ip, id_calc, new_status); $b$;
    $f$, k.schema, k.system);

    -- the calculation: committed (readable by owner and sharers) and the tid's copy (its user)
    EXECUTE format($f$
      CREATE OR REPLACE VIEW %1$I.vw_kv_calcs_c WITH (security_barrier) AS
        SELECT f.id, f.name, c.description, c.report_format, c.after_calc_mode, f.id_parent,
               coalesce(f.id_last_status, 0) AS id_last_status,
               EXISTS (SELECT 1 FROM sh_computing.tbl_kv_es_calcs_t t WHERE t.id = f.id) AS open_transaction
        FROM sh_computing.tbl_kv_files f
        LEFT JOIN sh_computing.tbl_kv_es_calcs_c c ON c.id = f.id
        WHERE f.id = (SELECT sh_computing.fn_kv_readable(sh_computing.fn_kv_es_ctx_calc())) AND f.i_id_file_type = %2$s
          AND current_setting('var.oper_key_ff', true) = 'FF_FILES';
      CREATE OR REPLACE VIEW %1$I.vw_kv_calcs_t WITH (security_barrier) AS
        SELECT t.id, t.name, t.description, t.report_format, t.after_calc_mode, t.id_parent,
               coalesce(f.id_last_status, 0) AS id_last_status, false AS open_transaction
        FROM sh_computing.tbl_kv_es_calcs_t t
        JOIN sh_computing.tbl_kv_files f ON f.id = t.id AND f.i_id_file_type = %2$s
        WHERE t.tid = (SELECT sh_computing.fn_kv_es_ctx_tid()) AND t.id = (SELECT sh_computing.fn_kv_es_ctx_calc())
          AND t.id_user = (SELECT sh_computing.fn_kv_files_session_user());
    $f$, k.schema, k.type);

    -- values and answered questions (numbered in the order they came): "_c" of the
    -- calculation (to its owner and sharers), "_t" of the transaction (to its user); the
    -- key is the checked id itself, asked once a statement
    FOR s IN SELECT * FROM (VALUES
        ('c', 'SELECT sh_computing.fn_kv_readable(sh_computing.fn_kv_es_ctx_calc())'),
        ('t', 'SELECT t.tid FROM sh_computing.tbl_kv_es_calcs_t t
               WHERE t.tid = sh_computing.fn_kv_es_ctx_tid() AND t.id_user = sh_computing.fn_kv_files_session_user()'))
        AS v (suffix, key) LOOP
      EXECUTE format($f$
        CREATE OR REPLACE VIEW %1$I.vw_kv_values_%2$s WITH (security_barrier) AS
          SELECT e.id, e.description, v.value, e.data_type, e.user_visible
          FROM sh_knowledge_base.tbl_values_c v
          JOIN sh_knowledge_base.tbl_environment_variables_c e ON e.id = v.id_variable
          WHERE v.id_calc = (%3$s)
          ORDER BY e.sort NULLS LAST, e.name, e.id;
        CREATE OR REPLACE VIEW %1$I.vw_kv_quest_result_%2$s WITH (security_barrier) AS
          SELECT r.id_question AS id, row_number() OVER (ORDER BY r.seq)::integer AS num, r.answer AS result,
                 q.question_type AS r_questions_type, sh_knowledge_base.fn_kb_eval(q.alg_show) AS r_text_show,
                 sh_knowledge_base.fn_kb_eval(q.alg_answers) AS r_text_answer,
                 q.question_type AS c_questions_type, sh_knowledge_base.fn_kb_eval(q.alg_show) AS c_text_show,
                 sh_knowledge_base.fn_kb_eval(q.alg_answers) AS c_text_answer
          FROM sh_knowledge_base.tbl_quest_results r
          JOIN sh_knowledge_base.tbl_questions_c q ON q.id = r.id_question
          WHERE r.id_calc = (%3$s)
          ORDER BY r.seq;
      $f$, k.schema, s.suffix, s.key);
    END LOOP;

    EXECUTE format($f$
      CREATE OR REPLACE VIEW %1$I.vw_kv_result WITH (security_barrier) AS
        SELECT r.res
        FROM sh_computing.tbl_kv_es_results r
        JOIN sh_computing.tbl_kv_files f ON f.id = r.id_calc AND f.i_id_file_type = %2$s
        WHERE r.id_calc = (SELECT sh_computing.fn_kv_readable(sh_computing.fn_kv_es_ctx_calc()))
        ORDER BY r.ord;
    $f$, k.schema, k.type);
  END LOOP;
END;
$do$;

-- ---------------------------------------------------------------- export into another kind

-- A copy of an expert-system calculation as another kind, with its answers and values,
-- named as given, in the given folder (none: the source's). Returns the new id.
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_export_es(oper_id_user uuid, oper_ip inet, id uuid,
    id_parent uuid, new_name text, name_systems text, to_system_name text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_from constant integer := sh_computing.fn_kv_es_type(name_systems);
  v_to constant integer := sh_computing.fn_kv_es_type(to_system_name);
  v_id uuid;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(fn_kv_export_es.oper_id_user);
  IF v_from IS NULL OR v_to IS NULL OR v_to = 14 OR v_from = 14 THEN
    RAISE EXCEPTION 'INCORRECT_SYSTEM: % -> %', name_systems, to_system_name USING ERRCODE = 'P0001';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files f WHERE f.id = fn_kv_export_es.id AND f.i_id_file_type = v_from) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', fn_kv_export_es.id USING ERRCODE = 'P0001';
  END IF;
  v_id := sh_computing.fn_kv_calc_file_copy(oper_id_user, oper_ip, fn_kv_export_es.id, fn_kv_export_es.id_parent,
                                            new_name, v_to);
  PERFORM sh_computing.fn_kv_es_copy_inputs(fn_kv_export_es.id, v_id);
  RETURN v_id;
END;
$$;

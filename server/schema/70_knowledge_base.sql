-- The knowledge base of the expert system: labels and their tree, the labels of
-- variables, functions, questions and expert solutions, regulatory documents with their
-- clauses, the report structure, test runs and the values and answers of a run.
--
-- The stand-in never runs stored algorithms. Its rules:
--   * an evaluated text that is a quoted literal ('...') gives its content, a text
--     starting with RAISE fails with the rest as its message, any other text returns as is;
--   * the questions and functions of a run are those carrying a label named like the
--     test run (an expert-system calculation: like its folder) when there is such a label,
--     else all of them;
--   * the next question is the first by sort unanswered in the run; a question whose
--     input algorithm starts with RAISE makes the call fail with the rest as message;
--   * an answer drops the answers of the questions sorted after it;
--   * the expertise has a row per solution whose input algorithm names an answered
--     question of the run (its id);
--   * a function's input or execution algorithm starting with RAISE gives its message
--     as the error code of that algorithm.
-- Labels links and report parts refuse a cycle.
--
-- Every call names its acting user, who must be the one whose login key the session
-- presents. A write needs his right to edit that part of the knowledge base
-- (fn_kb_require_edit); the answers and values of a run are his only when the run is his
-- expert-system calculation or shared with him, or a test run and he edits the knowledge
-- base (fn_kb_run_access).

CREATE EXTENSION IF NOT EXISTS "uuid-ossp" SCHEMA public;

-- ---------------------------------------------------------------- tables

CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_sys_labels (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  name text NOT NULL DEFAULT ''
);

-- A top-level node has no parent label.
CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_sys_label_to_label (
  id_label_from uuid REFERENCES sh_knowledge_base.tbl_sys_labels (id) ON DELETE CASCADE,
  id_label_to uuid NOT NULL REFERENCES sh_knowledge_base.tbl_sys_labels (id) ON DELETE CASCADE,
  UNIQUE NULLS NOT DISTINCT (id_label_from, id_label_to)
);
CREATE INDEX IF NOT EXISTS ix_kb_label_to_label_to ON sh_knowledge_base.tbl_sys_label_to_label (id_label_to);

CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_environment_variables_c (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  name text NOT NULL DEFAULT '',
  description text,
  data_type text,
  default_value text,
  sort double precision,
  user_visible boolean NOT NULL DEFAULT true
);

CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_environment_functions_c (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  name text NOT NULL DEFAULT '',
  description text,
  alg_in text,
  alg_exec text
);

CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_questions_c (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  alg_in text,
  alg_show text,
  sort double precision,
  question_type text NOT NULL DEFAULT 'EDIT',
  alg_answers text,
  alg_out text
);

CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_knowledge_c (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  description text,
  alg_in text,
  alg_out text,
  alg_exec text
);

-- Labels of the four labelled kinds.
CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_sys_label_to_ev (
  id_label uuid NOT NULL REFERENCES sh_knowledge_base.tbl_sys_labels (id) ON DELETE CASCADE,
  id_object uuid NOT NULL REFERENCES sh_knowledge_base.tbl_environment_variables_c (id) ON DELETE CASCADE,
  PRIMARY KEY (id_label, id_object)
);
CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_sys_label_to_func (
  id_label uuid NOT NULL REFERENCES sh_knowledge_base.tbl_sys_labels (id) ON DELETE CASCADE,
  id_object uuid NOT NULL REFERENCES sh_knowledge_base.tbl_environment_functions_c (id) ON DELETE CASCADE,
  PRIMARY KEY (id_label, id_object)
);
CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_sys_label_to_qu (
  id_label uuid NOT NULL REFERENCES sh_knowledge_base.tbl_sys_labels (id) ON DELETE CASCADE,
  id_object uuid NOT NULL REFERENCES sh_knowledge_base.tbl_questions_c (id) ON DELETE CASCADE,
  PRIMARY KEY (id_label, id_object)
);
CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_sys_label_to_kn (
  id_label uuid NOT NULL REFERENCES sh_knowledge_base.tbl_sys_labels (id) ON DELETE CASCADE,
  id_object uuid NOT NULL REFERENCES sh_knowledge_base.tbl_knowledge_c (id) ON DELETE CASCADE,
  PRIMARY KEY (id_label, id_object)
);

CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_sys_s_report_part_fs (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  title text,
  sort double precision,
  id_parent uuid REFERENCES sh_knowledge_base.tbl_sys_s_report_part_fs (id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_sys_s_doc (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  num text,
  doc_type text,
  full_name text,
  short_name text,
  date_begin timestamp,
  date_end timestamp
);

CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_sys_s_doc_part (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  num text,
  id_doc uuid NOT NULL REFERENCES sh_knowledge_base.tbl_sys_s_doc (id) ON DELETE CASCADE,
  body text,
  mefs_body text,
  date_work_begin timestamp,
  id_report_part_fs uuid REFERENCES sh_knowledge_base.tbl_sys_s_report_part_fs (id) ON DELETE SET NULL,
  sort double precision,
  paragraph text
);

-- a document's or a report part's clauses are read by these
CREATE INDEX IF NOT EXISTS ix_kb_doc_part_doc ON sh_knowledge_base.tbl_sys_s_doc_part (id_doc);
CREATE INDEX IF NOT EXISTS ix_kb_doc_part_report ON sh_knowledge_base.tbl_sys_s_doc_part (id_report_part_fs);

CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_file_values_c (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  name text,
  description text
);

-- Values of variables in a run or calculation.
CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_values_c (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  id_calc uuid NOT NULL,
  id_variable uuid NOT NULL REFERENCES sh_knowledge_base.tbl_environment_variables_c (id) ON DELETE CASCADE,
  value text
);

-- Answers of a run; seq keeps the order they came in.
CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_quest_results (
  id_calc uuid NOT NULL,
  id_question uuid NOT NULL REFERENCES sh_knowledge_base.tbl_questions_c (id) ON DELETE CASCADE,
  sytem_name text,
  answer text,
  seq bigserial,
  PRIMARY KEY (id_calc, id_question)
);

-- Configuration of a calculation's value store and the values stored by id.
CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_config (
  id_calc uuid PRIMARY KEY,
  id_user uuid,
  ff_key text,
  tid uuid,
  system_name text
);
CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_values_by_id (
  id_calc uuid NOT NULL,
  id_value text NOT NULL,
  value text,
  PRIMARY KEY (id_calc, id_value)
);
-- Stand-in hook: a function, question or expert solution listed here reads as deployed
-- (is_used) whatever else refers to it. An algorithm reads as faulty when its text
-- starts with RAISE (fn_kb_verified below).
CREATE TABLE IF NOT EXISTS sh_knowledge_base.tbl_stub_kb_in_use (
  id uuid PRIMARY KEY
);

-- Table caches compare the modification stamps of the four labelled kinds.
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_knowledge_base.tbl_environment_variables_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_knowledge_base.tbl_environment_variables_c');
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_knowledge_base.tbl_environment_functions_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_knowledge_base.tbl_environment_functions_c');
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_knowledge_base.tbl_questions_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_knowledge_base.tbl_questions_c');
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_knowledge_base.tbl_knowledge_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_knowledge_base.tbl_knowledge_c');

-- ---------------------------------------------------------------- helpers

-- A session variable as a uuid; none, empty or no uuid gives NULL.
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_setting_uuid(p_name text) RETURNS uuid
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v text := nullif(current_setting(p_name, true), '');
BEGIN
  RETURN v::uuid;
EXCEPTION WHEN invalid_text_representation THEN
  RETURN NULL;
END;
$$;

-- The message of a text starting with RAISE (NULL for any other text).
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_raise_text(p_text text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN upper(btrim(coalesce(p_text, ''))) LIKE 'RAISE%'
              THEN coalesce(nullif(btrim(substr(btrim(p_text), 6)), ''), 'RAISE') END;
$$;

-- An algorithm counts as verified unless it raises.
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_verified(p_text text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT sh_knowledge_base.fn_kb_raise_text(p_text) IS NULL;
$$;

-- The evaluation of a text without raising (the preview text of a question).
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_eval(p_text text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN length(btrim(p_text)) >= 2 AND btrim(p_text) LIKE '''%'''
              THEN replace(substr(btrim(p_text), 2, length(btrim(p_text)) - 2), '''''', '''')
              ELSE p_text END;
$$;

-- True when p_anc is p_label or lies above it in the tree (cyclic rows end the walk).
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_label_is_above(p_anc uuid, p_label uuid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  WITH RECURSIVE up(id) AS (
    SELECT p_label
    UNION
    SELECT k.id_label_from FROM sh_knowledge_base.tbl_sys_label_to_label k JOIN up ON k.id_label_to = up.id
    WHERE k.id_label_from IS NOT NULL)
  SELECT EXISTS (SELECT 1 FROM up WHERE id = p_anc);
$$;

-- Refuses a link of a label under itself or under one of its descendants.
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_check_label_link(p_from uuid, p_to uuid) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF p_to IS NULL THEN
    RAISE EXCEPTION 'Не указана метка.';
  END IF;
  IF p_from IS NULL THEN
    RETURN;
  END IF;
  IF p_from = p_to THEN
    RAISE EXCEPTION 'Попытка создать связь на самого себя';
  END IF;
  IF sh_knowledge_base.fn_kb_label_is_above(p_to, p_from) THEN
    RAISE EXCEPTION 'Попытка создать зацикленную связь';
  END IF;
END;
$$;

-- Refuses a report part under itself or under one of its descendants.
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_check_report_parent(p_id uuid, p_parent uuid) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF p_parent IS NULL OR p_id IS NULL THEN
    RETURN;
  END IF;
  IF EXISTS (WITH RECURSIVE up(id) AS (
               SELECT p_parent
               UNION
               SELECT r.id_parent FROM sh_knowledge_base.tbl_sys_s_report_part_fs r JOIN up ON r.id = up.id
               WHERE r.id_parent IS NOT NULL)
             SELECT 1 FROM up WHERE id = p_id) THEN
    RAISE EXCEPTION 'Попытка создать зацикленную связь';
  END IF;
END;
$$;

-- The items of a label (var.id_label): uuid_nil() text = the items without a label.
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_label_filter() RETURNS uuid
LANGUAGE sql STABLE AS $$
  SELECT sh_knowledge_base.fn_kb_setting_uuid('var.id_label');
$$;

-- The label of a run's scope: the label named like the test run, or like the folder of
-- an expert-system calculation, if any.
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_run_label(p_calc uuid) RETURNS uuid
LANGUAGE sql STABLE AS $$
  SELECT l.id FROM sh_knowledge_base.tbl_sys_labels l
  WHERE l.name IN (SELECT f.name FROM sh_knowledge_base.tbl_file_values_c f WHERE f.id = p_calc
                   UNION ALL
                   SELECT d.name FROM sh_computing.tbl_kv_files c
                   JOIN sh_computing.tbl_kv_files d ON d.id = c.id_parent AND d.i_id_file_type = 0
                   WHERE c.id = p_calc)
  ORDER BY l.id LIMIT 1;
$$;

-- The acting user of a knowledge-base write, when the session presents his login key and
-- he holds the key of a window that makes this write (the server gives each window's menu
-- entry by its key): the labels are edited in the workspace and in the labels window, the
-- clauses in the documents and in the report-structure windows, the rest ('base') in the
-- workspace.
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_require_edit(p_oper_id_user uuid, p_what text) RETURNS uuid
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_keys constant text[] := CASE p_what
    WHEN 'labels' THEN ARRAY['FF_EXPERT_SYSTEM_KNOWLEDGE_BASE', 'FF_EXPERT_SYSTEM_LABEL']
    WHEN 'documents' THEN ARRAY['FF_EXPERT_SYSTEM_FSR_STRUCTURE']
    WHEN 'clauses' THEN ARRAY['FF_EXPERT_SYSTEM_FSR_STRUCTURE', 'FF_EXPERT_SYSTEM_FSR_REPORT']
    WHEN 'report' THEN ARRAY['FF_EXPERT_SYSTEM_FSR_REPORT']
    ELSE ARRAY['FF_EXPERT_SYSTEM_KNOWLEDGE_BASE'] END;
BEGIN
  RETURN sh_systems.fn_kv_require_ff(p_oper_id_user, v_keys, 'KB_EDIT_DENIED');
END;
$$;

-- Refuses the acting user the answers and values of a run he may not see (or change):
-- those of an expert-system calculation through his own open edit transaction (tid), or
-- as its owner or sharer (changing them needs the share's write right); those of any
-- other run (the knowledge base's test runs) only to the knowledge base's editor. Another
-- user's calculation reads as not found.
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_run_access(p_oper_id_user uuid, p_calc uuid, p_tid uuid,
                                                                p_write boolean) RETURNS void
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF sh_systems.fn_kv_session_is_server() THEN
    RETURN;
  END IF;
  IF p_tid IS NOT NULL THEN
    IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_es_calcs_t t
                   WHERE t.tid = p_tid AND t.id = p_calc AND t.id_user = p_oper_id_user) THEN
      RAISE EXCEPTION 'TRANSACTION_NOT_FOUND: %', p_tid USING ERRCODE = 'P0001';
    END IF;
  ELSIF EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files f WHERE f.id = p_calc) THEN
    IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files f WHERE f.id = p_calc AND f.id_user = p_oper_id_user)
       AND NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files_shared s
                       WHERE s.id_file = p_calc AND s.id_user = p_oper_id_user) THEN
      RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_calc USING ERRCODE = 'P0001';
    END IF;
    IF p_write AND NOT sh_computing.fn_kv_files_can_write(p_oper_id_user, p_calc) THEN
      RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_calc USING ERRCODE = 'P0001';
    END IF;
  ELSE
    PERFORM sh_knowledge_base.fn_kb_require_edit(p_oper_id_user, 'base');
  END IF;
END;
$$;

-- ---------------------------------------------------------------- views

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_sys_labels AS
  SELECT l.id, l.name FROM sh_knowledge_base.tbl_sys_labels l ORDER BY l.name, l.id;

-- Links, plus every label without a link as a top-level node.
CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_label_for_tree_view AS
  SELECT l.name, k.id_label_from, k.id_label_to
  FROM sh_knowledge_base.tbl_sys_label_to_label k
  JOIN sh_knowledge_base.tbl_sys_labels l ON l.id = k.id_label_to
  UNION ALL
  SELECT l.name, NULL::uuid, l.id
  FROM sh_knowledge_base.tbl_sys_labels l
  WHERE NOT EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_label_to_label k WHERE k.id_label_to = l.id)
  ORDER BY 1, 3, 2;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_ev_c AS
  SELECT v.id, v.data_type, v.default_value, v.name, v.description, v.sort,
         EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_questions_c q
                 WHERE v.name <> '' AND position(v.name IN concat(q.alg_in, q.alg_show, q.alg_answers, q.alg_out)) > 0)
           AS is_qu_used,
         EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_knowledge_c k
                 WHERE v.name <> '' AND position(v.name IN concat(k.alg_in, k.alg_exec, k.alg_out)) > 0) AS is_kn_used,
         v.user_visible
  FROM sh_knowledge_base.tbl_environment_variables_c v
  ORDER BY v.sort NULLS LAST, v.name, v.id;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_ev_c_by_label AS
  SELECT v.* FROM sh_knowledge_base.vw_kv_ev_c v
  WHERE CASE WHEN sh_knowledge_base.fn_kb_label_filter() = public.uuid_nil()
             THEN NOT EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_label_to_ev t WHERE t.id_object = v.id)
             ELSE EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_label_to_ev t
                          WHERE t.id_object = v.id AND t.id_label = sh_knowledge_base.fn_kb_label_filter()) END;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_sys_label_to_ev AS
  SELECT l.name, t.id_label FROM sh_knowledge_base.tbl_sys_label_to_ev t
  JOIN sh_knowledge_base.tbl_sys_labels l ON l.id = t.id_label
  WHERE t.id_object = sh_knowledge_base.fn_kb_setting_uuid('var.id_ev') ORDER BY l.name;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_functions_c AS
  SELECT f.id, f.name, f.description, f.alg_in, f.alg_exec,
         sh_knowledge_base.fn_kb_verified(f.alg_in) AS alg_in_verified,
         sh_knowledge_base.fn_kb_verified(f.alg_exec) AS alg_exec_verified,
         (EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_questions_c q
                  WHERE f.name <> '' AND position(f.name IN concat(q.alg_in, q.alg_show, q.alg_answers, q.alg_out)) > 0)
          OR EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_stub_kb_in_use s WHERE s.id = f.id))
           AS is_used
  FROM sh_knowledge_base.tbl_environment_functions_c f
  ORDER BY f.name, f.id;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_func_c_by_label AS
  SELECT f.* FROM sh_knowledge_base.vw_kv_functions_c f
  WHERE CASE WHEN sh_knowledge_base.fn_kb_label_filter() = public.uuid_nil()
             THEN NOT EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_label_to_func t WHERE t.id_object = f.id)
             ELSE EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_label_to_func t
                          WHERE t.id_object = f.id AND t.id_label = sh_knowledge_base.fn_kb_label_filter()) END;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_sys_label_to_func AS
  SELECT l.name, t.id_label FROM sh_knowledge_base.tbl_sys_label_to_func t
  JOIN sh_knowledge_base.tbl_sys_labels l ON l.id = t.id_label
  WHERE t.id_object = sh_knowledge_base.fn_kb_setting_uuid('var.id_func') ORDER BY l.name;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_questions_c AS
  SELECT q.id, q.alg_show, q.question_type, q.alg_answers, q.alg_out, q.alg_in, q.sort,
         sh_knowledge_base.fn_kb_eval(q.alg_show) AS text_show,
         sh_knowledge_base.fn_kb_verified(q.alg_show) AS alg_show_verified,
         sh_knowledge_base.fn_kb_verified(q.alg_answers) AS alg_answers_verified,
         sh_knowledge_base.fn_kb_verified(q.alg_in) AS alg_in_verified,
         sh_knowledge_base.fn_kb_verified(q.alg_out) AS alg_out_verified,
         (EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_quest_results r WHERE r.id_question = q.id)
          OR EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_stub_kb_in_use s WHERE s.id = q.id)) AS is_used
  FROM sh_knowledge_base.tbl_questions_c q
  ORDER BY q.sort NULLS LAST, q.id;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_qu_c_by_label AS
  SELECT q.* FROM sh_knowledge_base.vw_kv_questions_c q
  WHERE CASE WHEN sh_knowledge_base.fn_kb_label_filter() = public.uuid_nil()
             THEN NOT EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_label_to_qu t WHERE t.id_object = q.id)
             ELSE EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_label_to_qu t
                          WHERE t.id_object = q.id AND t.id_label = sh_knowledge_base.fn_kb_label_filter()) END;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_sys_label_to_qu AS
  SELECT l.name, t.id_label FROM sh_knowledge_base.tbl_sys_label_to_qu t
  JOIN sh_knowledge_base.tbl_sys_labels l ON l.id = t.id_label
  WHERE t.id_object = sh_knowledge_base.fn_kb_setting_uuid('var.id_qu') ORDER BY l.name;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_knowledge_c AS
  SELECT k.id, k.description, k.alg_in, k.alg_exec, k.alg_out,
         sh_knowledge_base.fn_kb_verified(k.alg_in) AS alg_in_verified,
         sh_knowledge_base.fn_kb_verified(k.alg_out) AS alg_out_verified,
         sh_knowledge_base.fn_kb_verified(k.alg_exec) AS alg_exec_verified,
         (EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_quest_results r
                  WHERE position(r.id_question::text IN coalesce(k.alg_in, '')) > 0)
          OR EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_stub_kb_in_use s WHERE s.id = k.id)) AS is_used
  FROM sh_knowledge_base.tbl_knowledge_c k
  ORDER BY k.description, k.id;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_kn_c_by_label AS
  SELECT k.* FROM sh_knowledge_base.vw_kv_knowledge_c k
  WHERE CASE WHEN sh_knowledge_base.fn_kb_label_filter() = public.uuid_nil()
             THEN NOT EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_label_to_kn t WHERE t.id_object = k.id)
             ELSE EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_label_to_kn t
                          WHERE t.id_object = k.id AND t.id_label = sh_knowledge_base.fn_kb_label_filter()) END;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_sys_label_to_kn AS
  SELECT l.name, t.id_label FROM sh_knowledge_base.tbl_sys_label_to_kn t
  JOIN sh_knowledge_base.tbl_sys_labels l ON l.id = t.id_label
  WHERE t.id_object = sh_knowledge_base.fn_kb_setting_uuid('var.id_kn') ORDER BY l.name;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_sys_s_report_part_fs AS
  SELECT r.id, r.title, r.sort, r.id_parent FROM sh_knowledge_base.tbl_sys_s_report_part_fs r
  ORDER BY r.sort NULLS FIRST, r.title, r.id;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_sys_s_doc AS
  SELECT d.id, d.doc_type, d.full_name, d.num, d.short_name, d.date_end, d.date_begin
  FROM sh_knowledge_base.tbl_sys_s_doc d ORDER BY d.short_name, d.id;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_sys_s_doc_part_id_doc AS
  SELECT p.id, p.body, p.num, p.mefs_body, p.sort, p.date_work_begin, p.paragraph, p.id_report_part_fs, p.id_doc
  FROM sh_knowledge_base.tbl_sys_s_doc_part p
  WHERE p.id_doc = (SELECT sh_knowledge_base.fn_kb_setting_uuid('var.id_doc'))  -- once, not per row
  ORDER BY p.sort NULLS FIRST, p.num, p.id;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_sys_s_doc_part_id_report AS
  SELECT p.id, p.body, p.num, p.mefs_body, p.sort, p.date_work_begin, p.paragraph, p.id_report_part_fs, p.id_doc
  FROM sh_knowledge_base.tbl_sys_s_doc_part p
  WHERE p.id_report_part_fs = (SELECT sh_knowledge_base.fn_kb_setting_uuid('var.id_report_part_fs'))  -- once, not per row
  ORDER BY p.sort NULLS FIRST, p.num, p.id;

CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_file_values_c AS
  SELECT f.id, f.name, f.description FROM sh_knowledge_base.tbl_file_values_c f ORDER BY f.name, f.id;

-- The values of a run the session's user may see: a test run's to the knowledge base's
-- editor, a calculation's to its owner and sharers (the id names any run).
CREATE OR REPLACE VIEW sh_knowledge_base.vw_kv_values_c WITH (security_barrier) AS
  SELECT v.id, e.name, e.data_type, v.value, v.id_variable
  FROM sh_knowledge_base.tbl_values_c v
  JOIN sh_knowledge_base.tbl_environment_variables_c e ON e.id = v.id_variable
  WHERE v.id_calc = sh_knowledge_base.fn_kb_setting_uuid('var.id_calc')
    AND (SELECT CASE WHEN EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files f WHERE f.id = r.id)
                     THEN sh_computing.fn_kv_files_can_read(r.id)
                     ELSE sh_systems.fn_kv_bound_has_ff('FF_EXPERT_SYSTEM_KNOWLEDGE_BASE') END
         FROM (SELECT sh_knowledge_base.fn_kb_setting_uuid('var.id_calc') AS id) r)  -- once, not per row
  ORDER BY e.sort NULLS LAST, e.name, v.id;

-- ---------------------------------------------------------------- label writes

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_labels_i(oper_id_user uuid, oper_ip inet, p_name text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'labels');
  INSERT INTO sh_knowledge_base.tbl_sys_labels (name) VALUES (coalesce(p_name, '')) RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_labels_u(oper_id_user uuid, oper_ip inet, p_id uuid,
                                                                 p_name text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'labels');
  UPDATE sh_knowledge_base.tbl_sys_labels SET name = coalesce(p_name, '') WHERE id = p_id RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_labels_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'labels');
  DELETE FROM sh_knowledge_base.tbl_sys_labels WHERE id = p_id;
  SELECT true;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_label_to_label_i(oper_id_user uuid, oper_ip inet,
                                                                         p_from uuid, p_to uuid)
RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'labels');
  PERFORM sh_knowledge_base.fn_kb_check_label_link(p_from, p_to);
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_label (id_label_from, id_label_to) VALUES (p_from, p_to)
  ON CONFLICT DO NOTHING;
  -- a label placed under a parent leaves the top level
  IF p_from IS NOT NULL THEN
    DELETE FROM sh_knowledge_base.tbl_sys_label_to_label WHERE id_label_from IS NULL AND id_label_to = p_to;
  END IF;
  RETURN true;
END;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_label_for_treeview_u(oper_id_user uuid, oper_ip inet,
    p_from_old uuid, p_to_old uuid, p_from uuid, p_to uuid)
RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'labels');
  DELETE FROM sh_knowledge_base.tbl_sys_label_to_label
  WHERE id_label_from IS NOT DISTINCT FROM p_from_old AND id_label_to = p_to_old;
  PERFORM sh_knowledge_base.fn_kb_check_label_link(p_from, p_to);
  INSERT INTO sh_knowledge_base.tbl_sys_label_to_label (id_label_from, id_label_to) VALUES (p_from, p_to)
  ON CONFLICT DO NOTHING;
  RETURN true;
END;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_label_for_treeview_d(oper_id_user uuid, oper_ip inet,
                                                                             p_from uuid, p_to uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'labels');
  DELETE FROM sh_knowledge_base.tbl_sys_label_to_label
  WHERE id_label_from IS NOT DISTINCT FROM p_from AND id_label_to = p_to;
  SELECT true;
$$;

-- The label assignments of the four kinds, one set of functions per link table.
DO $$
DECLARE
  k text;
BEGIN
  FOREACH k IN ARRAY ARRAY['ev', 'func', 'qu', 'kn'] LOOP
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_label_to_%1$s_i(oper_id_user uuid, oper_ip inet,
                                                                             p_label uuid, p_id uuid)
      RETURNS boolean LANGUAGE sql AS $b$
        SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
        INSERT INTO sh_knowledge_base.tbl_sys_label_to_%1$s (id_label, id_object) VALUES (p_label, p_id)
        ON CONFLICT DO NOTHING;
        SELECT true;
      $b$;
      CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_label_to_%1$s_iud(oper_id_user uuid, oper_ip inet,
          p_label_old uuid, p_id_old uuid, p_label uuid, p_id uuid)
      RETURNS boolean LANGUAGE sql AS $b$
        SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
        DELETE FROM sh_knowledge_base.tbl_sys_label_to_%1$s WHERE id_label = p_label_old AND id_object = p_id_old;
        INSERT INTO sh_knowledge_base.tbl_sys_label_to_%1$s (id_label, id_object) VALUES (p_label, p_id)
        ON CONFLICT DO NOTHING;
        SELECT true;
      $b$;
      CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_label_to_%1$s_d(oper_id_user uuid, oper_ip inet,
                                                                             p_label uuid, p_id uuid)
      RETURNS boolean LANGUAGE sql AS $b$
        SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
        DELETE FROM sh_knowledge_base.tbl_sys_label_to_%1$s WHERE id_label = p_label AND id_object = p_id;
        SELECT true;
      $b$;
    $f$, k);
  END LOOP;
END;
$$;

-- ---------------------------------------------------------------- variables, functions, questions, solutions

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_environment_variables_i(oper_id_user uuid, oper_ip inet,
    p_name text, p_description text, p_data_type text, p_default_value text, p_sort double precision,
    p_user_visible boolean)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name, description, data_type, default_value, sort,
                                                             user_visible)
  VALUES (coalesce(p_name, ''), p_description, p_data_type, p_default_value, p_sort, coalesce(p_user_visible, true))
  RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_environment_variables_u(oper_id_user uuid, oper_ip inet,
    p_id uuid, p_name text, p_description text, p_data_type text, p_default_value text, p_sort double precision,
    p_user_visible boolean)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  UPDATE sh_knowledge_base.tbl_environment_variables_c
  SET name = coalesce(p_name, ''), description = p_description, data_type = p_data_type,
      default_value = p_default_value, sort = p_sort, user_visible = coalesce(p_user_visible, true)
  WHERE id = p_id RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_environment_variables_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  DELETE FROM sh_knowledge_base.tbl_environment_variables_c WHERE id = p_id;
  SELECT true;
$$;

-- The id comes last here.
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_functions_i(oper_id_user uuid, oper_ip inet, p_name text,
    p_description text, p_alg_in text, p_alg_exec text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  INSERT INTO sh_knowledge_base.tbl_environment_functions_c (name, description, alg_in, alg_exec)
  VALUES (coalesce(p_name, ''), p_description, p_alg_in, p_alg_exec) RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_functions_u(oper_id_user uuid, oper_ip inet, p_name text,
    p_description text, p_alg_in text, p_alg_exec text, p_id uuid)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  UPDATE sh_knowledge_base.tbl_environment_functions_c
  SET name = coalesce(p_name, ''), description = p_description, alg_in = p_alg_in, alg_exec = p_alg_exec
  WHERE id = p_id RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_functions_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  DELETE FROM sh_knowledge_base.tbl_environment_functions_c WHERE id = p_id;
  SELECT true;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_questions_i(oper_id_user uuid, oper_ip inet, p_alg_in text,
    p_alg_show text, p_sort double precision, p_question_type text, p_alg_answers text, p_alg_out text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  INSERT INTO sh_knowledge_base.tbl_questions_c (alg_in, alg_show, sort, question_type, alg_answers, alg_out)
  VALUES (p_alg_in, p_alg_show, p_sort, coalesce(p_question_type, 'EDIT'), p_alg_answers, p_alg_out) RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_questions_u(oper_id_user uuid, oper_ip inet, p_id uuid,
    p_alg_in text, p_alg_show text, p_sort double precision, p_question_type text, p_alg_answers text,
    p_alg_out text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  UPDATE sh_knowledge_base.tbl_questions_c
  SET alg_in = p_alg_in, alg_show = p_alg_show, sort = p_sort, question_type = coalesce(p_question_type, 'EDIT'),
      alg_answers = p_alg_answers, alg_out = p_alg_out
  WHERE id = p_id RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_questions_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  DELETE FROM sh_knowledge_base.tbl_questions_c WHERE id = p_id;
  SELECT true;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_knowledge_i(oper_id_user uuid, oper_ip inet, p_description text,
    p_alg_in text, p_alg_out text, p_alg_exec text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  INSERT INTO sh_knowledge_base.tbl_knowledge_c (description, alg_in, alg_out, alg_exec)
  VALUES (p_description, p_alg_in, p_alg_out, p_alg_exec) RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_knowledge_u(oper_id_user uuid, oper_ip inet, p_id uuid,
    p_description text, p_alg_in text, p_alg_out text, p_alg_exec text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  UPDATE sh_knowledge_base.tbl_knowledge_c
  SET description = p_description, alg_in = p_alg_in, alg_out = p_alg_out, alg_exec = p_alg_exec
  WHERE id = p_id RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_knowledge_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  DELETE FROM sh_knowledge_base.tbl_knowledge_c WHERE id = p_id;
  SELECT true;
$$;

-- ---------------------------------------------------------------- documents and report parts

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_s_doc_i(oper_id_user uuid, oper_ip inet, p_num text,
    p_doc_type text, p_full_name text, p_short_name text, p_date_begin timestamp, p_date_end timestamp)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'documents');
  INSERT INTO sh_knowledge_base.tbl_sys_s_doc (num, doc_type, full_name, short_name, date_begin, date_end)
  VALUES (p_num, p_doc_type, p_full_name, p_short_name, p_date_begin, p_date_end) RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_s_doc_u(oper_id_user uuid, oper_ip inet, p_id uuid,
    p_num text, p_doc_type text, p_full_name text, p_short_name text, p_date_begin timestamp, p_date_end timestamp)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'documents');
  UPDATE sh_knowledge_base.tbl_sys_s_doc
  SET num = p_num, doc_type = p_doc_type, full_name = p_full_name, short_name = p_short_name,
      date_begin = p_date_begin, date_end = p_date_end
  WHERE id = p_id RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_s_doc_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'documents');
  DELETE FROM sh_knowledge_base.tbl_sys_s_doc WHERE id = p_id;
  SELECT true;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_s_doc_part_i(oper_id_user uuid, oper_ip inet, p_num text,
    p_id_doc uuid, p_body text, p_mefs_body text, p_date_work_begin timestamp, p_id_report_part_fs uuid,
    p_sort double precision, p_paragraph text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'clauses');
  INSERT INTO sh_knowledge_base.tbl_sys_s_doc_part (num, id_doc, body, mefs_body, date_work_begin,
                                                    id_report_part_fs, sort, paragraph)
  VALUES (p_num, p_id_doc, p_body, p_mefs_body, p_date_work_begin, p_id_report_part_fs, p_sort, p_paragraph)
  RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_s_doc_part_u(oper_id_user uuid, oper_ip inet, p_id uuid,
    p_num text, p_id_doc uuid, p_body text, p_mefs_body text, p_date_work_begin timestamp,
    p_id_report_part_fs uuid, p_sort double precision, p_paragraph text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'clauses');
  UPDATE sh_knowledge_base.tbl_sys_s_doc_part
  SET num = p_num, id_doc = p_id_doc, body = p_body, mefs_body = p_mefs_body, date_work_begin = p_date_work_begin,
      id_report_part_fs = p_id_report_part_fs, sort = p_sort, paragraph = p_paragraph
  WHERE id = p_id RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_s_doc_part_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'clauses');
  DELETE FROM sh_knowledge_base.tbl_sys_s_doc_part WHERE id = p_id;
  SELECT true;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_s_report_part_fs_i(oper_id_user uuid, oper_ip inet,
    p_title text, p_sort double precision, p_id_parent uuid)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'report');
  INSERT INTO sh_knowledge_base.tbl_sys_s_report_part_fs (title, sort, id_parent) VALUES (p_title, p_sort, p_id_parent)
  RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_s_report_part_fs_u(oper_id_user uuid, oper_ip inet,
    p_id uuid, p_title text, p_sort double precision, p_id_parent uuid)
RETURNS uuid LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'report');
  PERFORM sh_knowledge_base.fn_kb_check_report_parent(p_id, p_id_parent);
  UPDATE sh_knowledge_base.tbl_sys_s_report_part_fs
  SET title = p_title, sort = p_sort, id_parent = p_id_parent WHERE id = p_id;
  RETURN p_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_sys_s_report_part_fs_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'report');
  DELETE FROM sh_knowledge_base.tbl_sys_s_report_part_fs WHERE id = p_id;
  SELECT true;
$$;

-- ---------------------------------------------------------------- test runs and values

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_file_values_i(oper_id_user uuid, oper_ip inet,
    p_description text, p_name text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  INSERT INTO sh_knowledge_base.tbl_file_values_c (name, description) VALUES (p_name, p_description) RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_file_values_u(oper_id_user uuid, oper_ip inet, p_id uuid,
    p_description text, p_name text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  UPDATE sh_knowledge_base.tbl_file_values_c SET name = p_name, description = p_description WHERE id = p_id
  RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_file_values_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  -- only a test run's own: the id of a calculation is no test run
  DELETE FROM sh_knowledge_base.tbl_values_c
  WHERE id_calc = p_id AND EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_file_values_c f WHERE f.id = p_id);
  DELETE FROM sh_knowledge_base.tbl_quest_results
  WHERE id_calc = p_id AND EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_file_values_c f WHERE f.id = p_id);
  DELETE FROM sh_knowledge_base.tbl_file_values_c WHERE id = p_id;
  SELECT true;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_values_i(oper_id_user uuid, oper_ip inet, p_id_calc uuid,
    p_id_variable uuid, p_value text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  SELECT sh_knowledge_base.fn_kb_run_access(oper_id_user, p_id_calc, NULL, true);
  INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES (p_id_calc, p_id_variable, p_value)
  RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_values_u(oper_id_user uuid, oper_ip inet, p_id uuid,
    p_id_calc uuid, p_id_variable uuid, p_value text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  -- the run the value leaves and the one it goes to
  SELECT sh_knowledge_base.fn_kb_run_access(oper_id_user, v.id_calc, NULL, true)
  FROM sh_knowledge_base.tbl_values_c v WHERE v.id = p_id;
  SELECT sh_knowledge_base.fn_kb_run_access(oper_id_user, p_id_calc, NULL, true);
  UPDATE sh_knowledge_base.tbl_values_c SET id_calc = p_id_calc, id_variable = p_id_variable, value = p_value
  WHERE id = p_id RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kv_values_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_knowledge_base.fn_kb_require_edit(oper_id_user, 'base');
  SELECT sh_knowledge_base.fn_kb_run_access(oper_id_user, v.id_calc, NULL, true)
  FROM sh_knowledge_base.tbl_values_c v WHERE v.id = p_id;
  DELETE FROM sh_knowledge_base.tbl_values_c WHERE id = p_id;
  SELECT true;
$$;

-- ---------------------------------------------------------------- runs: questions, answers, functions, expertise

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_sys_plpgsql_sel_without_error(p_text text) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE
  v_raise text := sh_knowledge_base.fn_kb_raise_text(p_text);
BEGIN
  IF v_raise IS NOT NULL THEN
    RAISE EXCEPTION '%', v_raise;
  END IF;
  RETURN sh_knowledge_base.fn_kb_eval(p_text);
END;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_get_next_question(id_calc uuid, sytem_name text, show_error boolean,
    oper_id_user uuid, tid uuid)
RETURNS TABLE (out_id_question uuid, out_alg_show text, out_alg_answers text, out_question_type text)
LANGUAGE plpgsql AS $$
DECLARE
  -- an expert-system edit transaction keeps its answers under its tid
  v_calc constant uuid := coalesce(tid, id_calc);
  v_label constant uuid := sh_knowledge_base.fn_kb_run_label(id_calc);
  q record;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(oper_id_user);
  IF id_calc IS NULL THEN
    RAISE EXCEPTION 'Не указан идентификатор расчёта.';
  END IF;
  PERFORM sh_knowledge_base.fn_kb_run_access(oper_id_user, id_calc, tid, false);
  SELECT * INTO q FROM sh_knowledge_base.tbl_questions_c c
  WHERE (v_label IS NULL OR EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_label_to_qu t
                                    WHERE t.id_object = c.id AND t.id_label = v_label))
    AND NOT EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_quest_results r
                    WHERE r.id_calc = v_calc AND r.id_question = c.id)
  ORDER BY c.sort NULLS LAST, c.id
  LIMIT 1;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  IF sh_knowledge_base.fn_kb_raise_text(q.alg_in) IS NOT NULL THEN
    RAISE EXCEPTION '%', sh_knowledge_base.fn_kb_raise_text(q.alg_in);
  END IF;
  out_id_question := q.id;
  -- the texts are expressions: the client shows what they give
  out_alg_show := sh_knowledge_base.fn_kb_eval(q.alg_show);
  out_alg_answers := sh_knowledge_base.fn_kb_eval(q.alg_answers);
  out_question_type := q.question_type;
  RETURN NEXT;
END;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_quest_result_iu(id_calc uuid, sytem_name text, show_error boolean,
    answer text, id text, oper_id_user uuid, tid uuid)
RETURNS boolean LANGUAGE plpgsql AS $$
DECLARE
  -- an expert-system edit transaction keeps its answers under its tid
  v_calc constant uuid := coalesce(tid, id_calc);
  v_question uuid;
  v_sort double precision;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(oper_id_user);
  IF id_calc IS NULL THEN
    RAISE EXCEPTION 'Не указан идентификатор расчёта.';
  END IF;
  PERFORM sh_knowledge_base.fn_kb_run_access(oper_id_user, id_calc, tid, true);
  BEGIN
    v_question := nullif(id, '')::uuid;
  EXCEPTION WHEN invalid_text_representation THEN
    v_question := NULL;
  END;
  SELECT c.sort INTO v_sort FROM sh_knowledge_base.tbl_questions_c c WHERE c.id = v_question;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Вопрос % не найден.', coalesce(id, 'NULL');
  END IF;
  -- a new answer makes the later answers stale
  DELETE FROM sh_knowledge_base.tbl_quest_results r
  USING sh_knowledge_base.tbl_questions_c c
  WHERE r.id_calc = v_calc AND c.id = r.id_question
    AND (coalesce(c.sort, 'Infinity'::float8), c.id) > (coalesce(v_sort, 'Infinity'::float8), v_question);
  INSERT INTO sh_knowledge_base.tbl_quest_results (id_calc, id_question, sytem_name, answer)
  VALUES (v_calc, v_question, sytem_name, answer)
  ON CONFLICT ON CONSTRAINT tbl_quest_results_pkey DO UPDATE SET answer = excluded.answer, sytem_name = excluded.sytem_name;
  -- a test run's answer reaches at once the variable its question names (a calculation's
  -- at its expertise)
  IF tid IS NULL AND EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_file_values_c f WHERE f.id = v_calc) THEN
    DELETE FROM sh_knowledge_base.tbl_values_c x
    USING sh_knowledge_base.tbl_questions_c q
    JOIN sh_knowledge_base.tbl_environment_variables_c v ON v.name <> '' AND v.name = btrim(q.alg_out)
    WHERE q.id = v_question AND x.id_calc = v_calc AND x.id_variable = v.id;
    INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value)
    SELECT v_calc, v.id, fn_quest_result_iu.answer
    FROM sh_knowledge_base.tbl_questions_c q
    JOIN sh_knowledge_base.tbl_environment_variables_c v ON v.name <> '' AND v.name = btrim(q.alg_out)
    WHERE q.id = v_question;
  END IF;
  RETURN true;
END;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_function_exec(id_calc uuid, sytem_name text, oper_id_user uuid,
                                                               show_error boolean)
RETURNS TABLE (id uuid, is_alg_in boolean, errocode text)
LANGUAGE sql STABLE AS $$
  SELECT sh_systems.fn_kv_oper_user(fn_function_exec.oper_id_user);
  SELECT f.id, a.is_in, sh_knowledge_base.fn_kb_raise_text(CASE WHEN a.is_in THEN f.alg_in ELSE f.alg_exec END)
  FROM sh_knowledge_base.tbl_environment_functions_c f
  CROSS JOIN (VALUES (true), (false)) AS a (is_in)
  WHERE sh_knowledge_base.fn_kb_run_label(fn_function_exec.id_calc) IS NULL
     OR EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_sys_label_to_func t
                WHERE t.id_object = f.id AND t.id_label = sh_knowledge_base.fn_kb_run_label(fn_function_exec.id_calc))
  ORDER BY f.name, f.id, a.is_in DESC;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_expertise_s(p_id_calc uuid, p_system_name text, p_id_user uuid,
                                                             p_show_error boolean)
RETURNS TABLE (id_knowledge uuid, result_data text)
LANGUAGE sql STABLE AS $$
  SELECT sh_knowledge_base.fn_kb_run_access(p_id_user, p_id_calc, NULL, false);
  SELECT k.id, coalesce(sh_knowledge_base.fn_kb_eval(k.alg_out), k.description)
  FROM sh_knowledge_base.tbl_knowledge_c k
  WHERE EXISTS (SELECT 1 FROM sh_knowledge_base.tbl_quest_results r
                WHERE r.id_calc = p_id_calc AND position(r.id_question::text IN coalesce(k.alg_in, '')) > 0)
  ORDER BY k.description, k.id;
$$;

-- ---------------------------------------------------------------- value store of the calculators

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_config_iu(p_id_calc uuid, p_id_user uuid, p_ff_key text, p_tid uuid,
                                                           p_system_name text)
RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_id_user);
  IF p_id_calc IS NULL THEN
    RAISE EXCEPTION 'Не указан идентификатор расчёта.';
  END IF;
  PERFORM sh_knowledge_base.fn_kb_run_access(p_id_user, p_id_calc, p_tid, false);
  INSERT INTO sh_knowledge_base.tbl_config (id_calc, id_user, ff_key, tid, system_name)
  VALUES (p_id_calc, p_id_user, p_ff_key, p_tid, p_system_name)
  ON CONFLICT (id_calc) DO UPDATE SET id_user = excluded.id_user, ff_key = excluded.ff_key, tid = excluded.tid,
                                      system_name = excluded.system_name;
  PERFORM set_config('var.kb_id_calc', p_id_calc::text, false);
  RETURN true;
END;
$$;

-- The calculation of the value store the session configured last. The session variable
-- only names it: the configuration must be that of the user whose key the session
-- presents, and his right to the run is checked again (writing needs the right to change
-- it).
DROP FUNCTION IF EXISTS sh_knowledge_base.fn_kb_config_calc();
CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_kb_config_calc(p_write boolean) RETURNS uuid
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v uuid := sh_knowledge_base.fn_kb_setting_uuid('var.kb_id_calc');
  c sh_knowledge_base.tbl_config;
BEGIN
  IF v IS NULL THEN
    RAISE EXCEPTION 'Не указан идентификатор расчёта.';
  END IF;
  SELECT * INTO c FROM sh_knowledge_base.tbl_config WHERE id_calc = v;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', v USING ERRCODE = 'P0001';
  END IF;
  -- refused to a session that does not present the key of the user who configured it
  PERFORM sh_knowledge_base.fn_kb_run_access(c.id_user, v, c.tid, p_write);
  RETURN v;
END;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.set_value_by_id(p_id text, p_value text) RETURNS boolean
LANGUAGE sql AS $$
  INSERT INTO sh_knowledge_base.tbl_values_by_id (id_calc, id_value, value)
  VALUES (sh_knowledge_base.fn_kb_config_calc(true), p_id, p_value)
  ON CONFLICT (id_calc, id_value) DO UPDATE SET value = excluded.value;
  SELECT true;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.fn_del_value_by_id(p_id text) RETURNS boolean
LANGUAGE sql AS $$
  DELETE FROM sh_knowledge_base.tbl_values_by_id
  WHERE id_calc = (SELECT sh_knowledge_base.fn_kb_config_calc(true)) AND id_value = p_id;
  SELECT true;
$$;

CREATE OR REPLACE FUNCTION sh_knowledge_base.get_value_by_id(p_id text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT v.value FROM sh_knowledge_base.tbl_values_by_id v
  WHERE v.id_calc = (SELECT sh_knowledge_base.fn_kb_config_calc(false)) AND v.id_value = p_id;
$$;

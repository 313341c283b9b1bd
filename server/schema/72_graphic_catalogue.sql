-- The graphic catalogue: interfaces (the parts of the system that use the catalogue),
-- graphic files holding one drawing each, and per interface its labels, the tree of
-- parent-to-child label links and the links of labels to files.
--
-- Rows are never removed: a deletion marks oper_type 3 and the views leave such rows
-- out. The label views read the interface from the session variable var.id_interface
-- (compared as text, so a malformed value selects nothing instead of failing).
-- A label with no live link above it is listed by the tree view as a top-level node;
-- a link that would make a label its own ancestor is refused. Only a user holding
-- FF_CGE_EDIT changes anything (fn_cge_require_edit).

CREATE EXTENSION IF NOT EXISTS "uuid-ossp" SCHEMA public;

CREATE TABLE IF NOT EXISTS sh_cge.tbl_interfaces (
  id uuid PRIMARY KEY,
  description text NOT NULL DEFAULT '',
  sort double precision
);

-- The plans' interface: the client chooses it first, so it is part of the schema.
INSERT INTO sh_cge.tbl_interfaces (id, description, sort) VALUES
  ('3764143c-c856-4c98-b63c-0c9b776490bf', 'Планы эвакуации', 1)
ON CONFLICT (id) DO NOTHING;

CREATE TABLE IF NOT EXISTS sh_cge.tbl_cge (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  name text NOT NULL DEFAULT '',
  description text,
  sort double precision,
  bin bytea,
  oper_type smallint NOT NULL DEFAULT 1,
  oper_id_user uuid,
  oper_ip inet
);

CREATE TABLE IF NOT EXISTS sh_cge.tbl_labels (
  id uuid PRIMARY KEY DEFAULT public.uuid_generate_v4(),
  name text NOT NULL DEFAULT '',
  id_interface uuid NOT NULL REFERENCES sh_cge.tbl_interfaces (id),
  sort double precision,
  oper_type smallint NOT NULL DEFAULT 1,
  oper_id_user uuid,
  oper_ip inet
);

-- id_label_from NULL: a top-level node.
CREATE TABLE IF NOT EXISTS sh_cge.tbl_label_to_label (
  id_label_from uuid REFERENCES sh_cge.tbl_labels (id),
  id_label_to uuid NOT NULL REFERENCES sh_cge.tbl_labels (id),
  id_interface uuid NOT NULL REFERENCES sh_cge.tbl_interfaces (id),
  oper_type smallint NOT NULL DEFAULT 1,
  oper_id_user uuid,
  oper_ip inet
);
CREATE INDEX IF NOT EXISTS ix_cge_label_to_label ON sh_cge.tbl_label_to_label (id_interface, id_label_to);

CREATE TABLE IF NOT EXISTS sh_cge.tbl_label_to_cge (
  id_label uuid NOT NULL REFERENCES sh_cge.tbl_labels (id),
  id_cge uuid NOT NULL REFERENCES sh_cge.tbl_cge (id),
  id_interface uuid NOT NULL REFERENCES sh_cge.tbl_interfaces (id),
  oper_type smallint NOT NULL DEFAULT 1,
  oper_id_user uuid,
  oper_ip inet
);
CREATE INDEX IF NOT EXISTS ix_cge_label_to_cge ON sh_cge.tbl_label_to_cge (id_interface, id_cge);

-- ---------------------------------------------------------------- views

CREATE OR REPLACE VIEW sh_cge.vw_kv_interfaces AS
  SELECT id, description, sort FROM sh_cge.tbl_interfaces ORDER BY sort, description;

CREATE OR REPLACE VIEW sh_cge.vw_cge AS
  SELECT id, name, description, sort, bin FROM sh_cge.tbl_cge WHERE oper_type <> 3 ORDER BY sort, name;

CREATE OR REPLACE VIEW sh_cge.vw_kv_labels AS
  SELECT id, name, sort FROM sh_cge.tbl_labels
  WHERE oper_type <> 3 AND id_interface::text = current_setting('var.id_interface', true)
  ORDER BY sort, name;

CREATE OR REPLACE VIEW sh_cge.vw_kv_label_tree_view AS
  SELECT ll.id_label_from, ll.id_label_to
  FROM sh_cge.tbl_label_to_label ll
  JOIN sh_cge.tbl_labels lt ON lt.id = ll.id_label_to AND lt.oper_type <> 3
  LEFT JOIN sh_cge.tbl_labels lf ON lf.id = ll.id_label_from
  WHERE ll.oper_type <> 3 AND ll.id_interface::text = current_setting('var.id_interface', true)
    AND (ll.id_label_from IS NULL OR lf.oper_type <> 3)
  UNION ALL
  SELECT NULL::uuid, l.id FROM sh_cge.tbl_labels l
  WHERE l.oper_type <> 3 AND l.id_interface::text = current_setting('var.id_interface', true)
    AND NOT EXISTS (SELECT 1 FROM sh_cge.tbl_label_to_label ll
                    JOIN sh_cge.tbl_labels lf ON lf.id = ll.id_label_from AND lf.oper_type <> 3
                    WHERE ll.id_label_to = l.id AND ll.oper_type <> 3 AND ll.id_interface = l.id_interface)
    AND NOT EXISTS (SELECT 1 FROM sh_cge.tbl_label_to_label ll
                    WHERE ll.id_label_to = l.id AND ll.id_label_from IS NULL AND ll.oper_type <> 3
                      AND ll.id_interface = l.id_interface);

-- ---------------------------------------------------------------- the right to edit

-- The acting user of a catalogue write, when the session presents his login key and he
-- holds the catalogue's edit right (the program offers editing only under it).
CREATE OR REPLACE FUNCTION sh_cge.fn_cge_require_edit(p_oper_id_user uuid) RETURNS uuid
LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN sh_systems.fn_kv_require_ff(p_oper_id_user, ARRAY['FF_CGE_EDIT'], 'CGE_EDIT_DENIED');
END;
$$;

-- ---------------------------------------------------------------- files

CREATE OR REPLACE FUNCTION sh_cge.fn_kv_cge_i(oper_id_user uuid, oper_ip inet, p_sort double precision, p_bin bytea,
                                              p_name text, p_description text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_cge.fn_cge_require_edit(oper_id_user);
  INSERT INTO sh_cge.tbl_cge (name, description, sort, bin, oper_id_user, oper_ip)
  VALUES (coalesce(p_name, ''), p_description, p_sort, p_bin, oper_id_user, oper_ip) RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_cge.fn_kv_cge_u(oper_id_user uuid, oper_ip inet, p_id uuid, p_sort double precision,
                                              p_bin bytea, p_name text, p_description text)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_cge.fn_cge_require_edit(oper_id_user);
  UPDATE sh_cge.tbl_cge SET name = coalesce(p_name, ''), description = p_description, sort = p_sort, bin = p_bin,
         oper_type = 2, oper_id_user = fn_kv_cge_u.oper_id_user, oper_ip = fn_kv_cge_u.oper_ip
  WHERE id = p_id AND oper_type <> 3 RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_cge.fn_kv_cge_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_cge.fn_cge_require_edit(oper_id_user);
  UPDATE sh_cge.tbl_label_to_cge SET oper_type = 3 WHERE id_cge = p_id;
  UPDATE sh_cge.tbl_cge SET oper_type = 3, oper_id_user = fn_kv_cge_d.oper_id_user, oper_ip = fn_kv_cge_d.oper_ip
  WHERE id = p_id;
  SELECT true;
$$;

-- ---------------------------------------------------------------- labels

CREATE OR REPLACE FUNCTION sh_cge.fn_kv_labels_i(oper_id_user uuid, oper_ip inet, p_name text, p_id_interface uuid,
                                                 p_sort double precision)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_cge.fn_cge_require_edit(oper_id_user);
  INSERT INTO sh_cge.tbl_labels (name, id_interface, sort, oper_id_user, oper_ip)
  VALUES (coalesce(p_name, ''), p_id_interface, p_sort, oper_id_user, oper_ip) RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_cge.fn_kv_labels_u(oper_id_user uuid, oper_ip inet, p_id uuid, p_name text,
                                                 p_id_interface uuid, p_sort double precision)
RETURNS uuid LANGUAGE sql AS $$
  SELECT sh_cge.fn_cge_require_edit(oper_id_user);
  UPDATE sh_cge.tbl_labels SET name = coalesce(p_name, ''), id_interface = p_id_interface, sort = p_sort,
         oper_type = 2, oper_id_user = fn_kv_labels_u.oper_id_user, oper_ip = fn_kv_labels_u.oper_ip
  WHERE id = p_id AND oper_type <> 3 RETURNING id;
$$;

CREATE OR REPLACE FUNCTION sh_cge.fn_kv_labels_d(oper_id_user uuid, oper_ip inet, p_id uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_cge.fn_cge_require_edit(oper_id_user);
  UPDATE sh_cge.tbl_label_to_label SET oper_type = 3 WHERE id_label_from = p_id OR id_label_to = p_id;
  UPDATE sh_cge.tbl_label_to_cge SET oper_type = 3 WHERE id_label = p_id;
  UPDATE sh_cge.tbl_labels SET oper_type = 3, oper_id_user = fn_kv_labels_d.oper_id_user,
         oper_ip = fn_kv_labels_d.oper_ip
  WHERE id = p_id;
  SELECT true;
$$;

-- ---------------------------------------------------------------- label tree

-- Refuses a self link and a link under one of the label's own descendants.
CREATE OR REPLACE FUNCTION sh_cge.fn_cge_check_label_link(p_from uuid, p_to uuid, p_interface uuid)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF p_to IS NULL THEN
    RAISE EXCEPTION 'Не указана дочерняя метка';
  END IF;
  IF p_from = p_to THEN
    RAISE EXCEPTION 'Метка ссылается на саму себя';
  END IF;
  IF p_from IS NOT NULL AND EXISTS (
      WITH RECURSIVE below (id) AS (
        SELECT p_to
        UNION
        SELECT ll.id_label_to FROM sh_cge.tbl_label_to_label ll JOIN below b ON ll.id_label_from = b.id
        WHERE ll.oper_type <> 3 AND ll.id_interface = p_interface)
      SELECT 1 FROM below WHERE id = p_from) THEN
    RAISE EXCEPTION 'Метки зацикливаются';
  END IF;
END;
$$;

CREATE OR REPLACE FUNCTION sh_cge.fn_kv_label_to_label_iud(oper_id_user uuid, oper_ip inet, p_from_old uuid,
                                                           p_to_old uuid, p_from uuid, p_to uuid,
                                                           p_id_interface uuid)
RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_cge.fn_cge_require_edit(oper_id_user);
  IF p_to_old IS NOT NULL THEN
    UPDATE sh_cge.tbl_label_to_label SET oper_type = 3
    WHERE id_label_to = p_to_old AND id_label_from IS NOT DISTINCT FROM p_from_old
      AND id_interface = p_id_interface AND oper_type <> 3;
  END IF;
  PERFORM sh_cge.fn_cge_check_label_link(p_from, p_to, p_id_interface);
  IF NOT EXISTS (SELECT 1 FROM sh_cge.tbl_label_to_label
                 WHERE id_label_to = p_to AND id_label_from IS NOT DISTINCT FROM p_from
                   AND id_interface = p_id_interface AND oper_type <> 3) THEN
    INSERT INTO sh_cge.tbl_label_to_label (id_label_from, id_label_to, id_interface, oper_id_user, oper_ip)
    VALUES (p_from, p_to, p_id_interface, oper_id_user, oper_ip);
  END IF;
  RETURN true;
END;
$$;

CREATE OR REPLACE FUNCTION sh_cge.fn_kv_label_to_label_d(oper_id_user uuid, oper_ip inet, p_from uuid, p_to uuid,
                                                         p_id_interface uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_cge.fn_cge_require_edit(oper_id_user);
  UPDATE sh_cge.tbl_label_to_label SET oper_type = 3, oper_id_user = fn_kv_label_to_label_d.oper_id_user,
         oper_ip = fn_kv_label_to_label_d.oper_ip
  WHERE id_label_to = p_to AND id_label_from IS NOT DISTINCT FROM p_from AND id_interface = p_id_interface
    AND oper_type <> 3;
  SELECT true;
$$;

-- ---------------------------------------------------------------- labels of files

CREATE OR REPLACE FUNCTION sh_cge.fn_kv_label_to_cge_i(oper_id_user uuid, oper_ip inet, p_id_label uuid,
                                                       p_id_cge uuid, p_id_interface uuid)
RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_cge.fn_cge_require_edit(oper_id_user);
  IF p_id_label IS NULL OR p_id_cge IS NULL THEN
    RAISE EXCEPTION 'Для связи не указана метка или файл';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM sh_cge.tbl_label_to_cge WHERE id_label = p_id_label AND id_cge = p_id_cge
                   AND id_interface = p_id_interface AND oper_type <> 3) THEN
    INSERT INTO sh_cge.tbl_label_to_cge (id_label, id_cge, id_interface, oper_id_user, oper_ip)
    VALUES (p_id_label, p_id_cge, p_id_interface, oper_id_user, oper_ip);
  END IF;
  RETURN true;
END;
$$;

CREATE OR REPLACE FUNCTION sh_cge.fn_kv_label_to_cge_iud(oper_id_user uuid, oper_ip inet, p_id_label_old uuid,
                                                         p_id_cge_old uuid, p_id_label uuid, p_id_cge uuid,
                                                         p_id_interface uuid)
RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_cge.fn_cge_require_edit(oper_id_user);
  IF p_id_label_old IS NOT NULL THEN
    UPDATE sh_cge.tbl_label_to_cge SET oper_type = 3
    WHERE id_label = p_id_label_old AND id_cge = p_id_cge_old AND id_interface = p_id_interface AND oper_type <> 3;
  END IF;
  RETURN sh_cge.fn_kv_label_to_cge_i(oper_id_user, oper_ip, p_id_label, p_id_cge, p_id_interface);
END;
$$;

CREATE OR REPLACE FUNCTION sh_cge.fn_kv_label_to_cge_d(oper_id_user uuid, oper_ip inet, p_id_label uuid,
                                                       p_id_cge uuid, p_id_interface uuid)
RETURNS boolean LANGUAGE sql AS $$
  SELECT sh_cge.fn_cge_require_edit(oper_id_user);
  UPDATE sh_cge.tbl_label_to_cge SET oper_type = 3, oper_id_user = fn_kv_label_to_cge_d.oper_id_user,
         oper_ip = fn_kv_label_to_cge_d.oper_ip
  WHERE id_label = p_id_label AND id_cge = p_id_cge AND id_interface = p_id_interface AND oper_type <> 3;
  SELECT true;
$$;

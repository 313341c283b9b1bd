-- Labels: a tree of named tags per user interface (a screen of the client named by a GUID).

CREATE TABLE IF NOT EXISTS sh_sfod.tbl_kv_label (
  id_label text PRIMARY KEY,
  id_interface text NOT NULL,
  id_parent text,
  name text NOT NULL,
  sort_order integer NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS ix_kv_label_interface ON sh_sfod.tbl_kv_label (lower(id_interface));

-- Further links of a label under other parents (a label may stand under several links):
-- each row is one more place of id_label_to in its interface's tree.
CREATE TABLE IF NOT EXISTS sh_sfod.tbl_kv_label_link (
  id bigserial PRIMARY KEY,
  id_label_from text NOT NULL,
  id_label_to text NOT NULL REFERENCES sh_sfod.tbl_kv_label (id_label) ON DELETE CASCADE,
  sort_order integer NOT NULL DEFAULT 0,
  UNIQUE (id_label_from, id_label_to)
);

-- The labels of one interface, parents named by id, in display order: one row per label
-- (its own parent) and one per further link. A NULL interface has no labels.
CREATE OR REPLACE FUNCTION sh_sfod.fn_kv_label_tree_view_s(p_id_interface text)
RETURNS TABLE (id_label_to text, id_label_from text, name text, id_interface text, sort_order integer)
LANGUAGE sql STABLE AS $$
  SELECT t.id_label_to, t.id_label_from, t.name, t.id_interface, t.sort_order
  FROM (
    SELECT l.id_label AS id_label_to, l.id_parent AS id_label_from, l.name, l.id_interface, l.sort_order,
           0 AS kind, 0::bigint AS link
    FROM sh_sfod.tbl_kv_label l
    WHERE p_id_interface IS NOT NULL AND lower(l.id_interface) = lower(p_id_interface)
    UNION ALL
    SELECT l.id_label, k.id_label_from, l.name, l.id_interface, k.sort_order, 1, k.id
    FROM sh_sfod.tbl_kv_label_link k
    JOIN sh_sfod.tbl_kv_label l ON l.id_label = k.id_label_to
    WHERE p_id_interface IS NOT NULL AND lower(l.id_interface) = lower(p_id_interface)
  ) t
  ORDER BY t.sort_order, t.id_label_to, t.kind, t.link;
$$;

-- Legislation documents and the labels they are filed under.
CREATE TABLE IF NOT EXISTS sh_sfod.tbl_kv_fod (
  id text PRIMARY KEY,
  id_sfod text NOT NULL,
  name text NOT NULL,
  description text NOT NULL DEFAULT '',
  filename_on_disc text NOT NULL,
  sort integer NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS sh_sfod.tbl_kv_fod_label (
  id_fod text NOT NULL REFERENCES sh_sfod.tbl_kv_fod (id) ON DELETE CASCADE,
  id_label text NOT NULL,
  PRIMARY KEY (id_fod, id_label)
);

-- The documents of a library filed under a label; the library's own id as the label
-- gives every document of the library. p_flag TRUE also takes the documents of the
-- labels below it (through both kinds of link). The client reads the columns as "Name"
-- and "Description": unquoted names, matched without regard to case.
CREATE OR REPLACE FUNCTION sh_sfod.fn_kv_fod_by_label_s(id_sfod text, id_label text, flag boolean)
RETURNS TABLE (id text, name text, description text, filename_on_disc text, sort text)
LANGUAGE sql STABLE AS $$
  WITH RECURSIVE below(id_label) AS (
    SELECT fn_kv_fod_by_label_s.id_label
    UNION
    SELECT t.id_label_to FROM below b
    JOIN sh_sfod.fn_kv_label_tree_view_s(fn_kv_fod_by_label_s.id_sfod) t ON t.id_label_from = b.id_label
    WHERE coalesce(fn_kv_fod_by_label_s.flag, false)
  )
  SELECT f.id, f.name, f.description, f.filename_on_disc, f.sort::text
  FROM sh_sfod.tbl_kv_fod f
  WHERE lower(f.id_sfod) = lower(fn_kv_fod_by_label_s.id_sfod)
    AND (lower(fn_kv_fod_by_label_s.id_label) = lower(fn_kv_fod_by_label_s.id_sfod)
         OR EXISTS (SELECT 1 FROM sh_sfod.tbl_kv_fod_label fl JOIN below b ON b.id_label = fl.id_label
                    WHERE fl.id_fod = f.id))
  ORDER BY f.sort, f.name, f.id;
$$;

-- Labels: a tree of named tags per user interface (a screen of the client named by a GUID).

CREATE TABLE IF NOT EXISTS sh_sfod.tbl_kv_label (
  id_label text PRIMARY KEY,
  id_interface text NOT NULL,
  id_parent text,
  name text NOT NULL,
  sort_order integer NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS ix_kv_label_interface ON sh_sfod.tbl_kv_label (lower(id_interface));

-- The labels of one interface, parents named by id, in display order. A NULL interface
-- has no labels.
CREATE OR REPLACE FUNCTION sh_sfod.fn_kv_label_tree_view_s(p_id_interface text)
RETURNS TABLE (id_label_to text, id_label_from text, name text, id_interface text, sort_order integer)
LANGUAGE sql STABLE AS $$
  SELECT l.id_label, l.id_parent, l.name, l.id_interface, l.sort_order
  FROM sh_sfod.tbl_kv_label l
  WHERE p_id_interface IS NOT NULL AND lower(l.id_interface) = lower(p_id_interface)
  ORDER BY l.sort_order, l.id_label;
$$;

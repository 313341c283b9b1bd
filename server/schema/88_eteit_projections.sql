-- Typical people projections of the individual-flow model: per kind of person the
-- horizontal projection area and the two body dimensions, with the mobility group the
-- kind belongs to. The clients read the catalogue under the reference key, write it
-- through the upsert and delete through the delete function; a user changes only the
-- rows they added (the standard set has no owner).

CREATE TABLE IF NOT EXISTS sh_computing_ete_it.tbl_typical_people_projections_c (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  name text NOT NULL,
  description text NOT NULL DEFAULT '',
  id_mobility_group integer REFERENCES sh_computing_evac_time.tbl_sys_mobility_group (id) ON DELETE SET NULL,
  a double precision CONSTRAINT ck_typical_pp_a CHECK (a > 0),
  c double precision CONSTRAINT ck_typical_pp_c CHECK (c > 0),
  people_projection double precision
    CONSTRAINT ck_typical_pp_projection CHECK (people_projection BETWEEN 0.022 AND 1.58),
  is_standard boolean NOT NULL DEFAULT false,
  id_user_owner uuid,
  oper_id_user uuid,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);

-- The clients cache the catalogue: every write moves its modification stamp.
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_computing_ete_it.tbl_typical_people_projections_c
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_computing_ete_it.tbl_typical_people_projections_c');

-- The catalogue of the session's user; nothing without the reference key.
CREATE OR REPLACE VIEW sh_computing_ete_it.vw_typical_people_projections_c AS
  SELECT t.id, coalesce(g.short_name, '') AS name_mobility_group, t.name, t.description, t.c,
         t.people_projection, t.a, t.id_mobility_group,
         coalesce(t.id_user_owner = (SELECT sh_computing.fn_kv_files_session_user()), false) AS write
  FROM sh_computing_ete_it.tbl_typical_people_projections_c t
  LEFT JOIN sh_computing_evac_time.tbl_sys_mobility_group g ON g.id = t.id_mobility_group
  WHERE current_setting('var.oper_key_ff', true) = 'FF_REFERENCE'
  ORDER BY t.name, t.id;

-- The standard set, for the catalogue files an update ships (no session is prepared).
CREATE OR REPLACE VIEW sh_computing_ete_it.vw_typical_people_projections_sd AS
  SELECT t.id, coalesce(g.short_name, '') AS name_mobility_group, t.name, t.description, t.c,
         t.people_projection, t.a, t.id_mobility_group
  FROM sh_computing_ete_it.tbl_typical_people_projections_c t
  LEFT JOIN sh_computing_evac_time.tbl_sys_mobility_group g ON g.id = t.id_mobility_group
  WHERE t.is_standard
  ORDER BY t.name, t.id;

-- A row of another user or of the standard set is refused.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_typical_people_projections_owned(
  p_oper_id_user uuid, p_id uuid)
RETURNS void
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM sh_computing_ete_it.tbl_typical_people_projections_c
                 WHERE id = p_id AND id_user_owner = p_oper_id_user) THEN
    RAISE EXCEPTION 'TYPICAL_PP_NOT_OWNED: нет прав на изменение площади проекции группы мобильности'
      USING ERRCODE = 'P0001';
  END IF;
END;
$$;

-- Inserts the row under its id, or updates it when the user owns it; returns the id.
CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_typical_people_projections_iu(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_name text, p_description text,
  p_id_mobility_group integer, p_a double precision, p_c double precision, p_people_projection double precision)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid := coalesce(p_id, gen_random_uuid());
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF coalesce(btrim(p_name), '') = '' THEN
    RAISE EXCEPTION 'TYPICAL_PP_NAME_EMPTY: не задано наименование' USING ERRCODE = 'P0001';
  END IF;
  IF EXISTS (SELECT 1 FROM sh_computing_ete_it.tbl_typical_people_projections_c WHERE id = v_id) THEN
    PERFORM sh_computing_ete_it.fn_kv_typical_people_projections_owned(p_oper_id_user, v_id);
    UPDATE sh_computing_ete_it.tbl_typical_people_projections_c
    SET name = p_name, description = coalesce(p_description, ''), id_mobility_group = p_id_mobility_group,
        a = p_a, c = p_c, people_projection = p_people_projection, oper_id_user = p_oper_id_user,
        oper_ip = p_oper_ip, oper_date = localtimestamp
    WHERE id = v_id;
  ELSE
    INSERT INTO sh_computing_ete_it.tbl_typical_people_projections_c
      (id, name, description, id_mobility_group, a, c, people_projection, id_user_owner, oper_id_user, oper_ip)
    VALUES (v_id, p_name, coalesce(p_description, ''), p_id_mobility_group, p_a, p_c, p_people_projection,
            p_oper_id_user, p_oper_id_user, p_oper_ip);
  END IF;
  RETURN v_id;
END;
$$;

CREATE OR REPLACE FUNCTION sh_computing_ete_it.fn_kv_typical_people_projections_d(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  PERFORM sh_computing_ete_it.fn_kv_typical_people_projections_owned(p_oper_id_user, p_id);
  DELETE FROM sh_computing_ete_it.tbl_typical_people_projections_c WHERE id = p_id;
END;
$$;

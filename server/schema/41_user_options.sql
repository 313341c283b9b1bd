-- User options kept on the server: a catalogue of options with default values, the values
-- users set for themselves (or an administrator sets for them), the choices of reference
-- options, and the links of option groups (labels of the user-options screen) to options.

-- The catalogue. data_type: TEXT, INTEGER, SMALLINT, BIGINT, FLOAT8, BOOLEAN, CLASS_ID (a
-- choice from the option's reference list). class_kv: editor parameters ("notnull=TRUE;min=1").
CREATE TABLE IF NOT EXISTS sh_systems.tbl_kv_user_option (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  name text NOT NULL UNIQUE,
  description text NOT NULL DEFAULT '',
  data_type text NOT NULL DEFAULT 'TEXT',
  class_kv text NOT NULL DEFAULT '',
  default_val text,
  read_user boolean NOT NULL DEFAULT true,   -- shown to the user
  write_user boolean NOT NULL DEFAULT true,  -- the user may change it
  sort_order integer NOT NULL DEFAULT 0
);

-- The choices of reference options.
CREATE TABLE IF NOT EXISTS sh_systems.tbl_kv_user_option_reference (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  id_option uuid NOT NULL REFERENCES sh_systems.tbl_kv_user_option (id) ON DELETE CASCADE,
  name text NOT NULL,
  sort_order integer NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS ix_kv_user_option_reference_option ON sh_systems.tbl_kv_user_option_reference (id_option);

-- A user's own values; an option without one reads its default.
CREATE TABLE IF NOT EXISTS sh_systems.tbl_kv_user_option_value (
  id_user uuid NOT NULL,
  id_option uuid NOT NULL REFERENCES sh_systems.tbl_kv_user_option (id) ON DELETE CASCADE,
  val text NOT NULL,
  oper_id_user uuid,
  oper_ip inet,
  oper_date timestamp NOT NULL DEFAULT localtimestamp,
  PRIMARY KEY (id_user, id_option)
);

-- A session variable as a uuid; NULL when unset or not a uuid.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_uo_setting_uuid(p_name text) RETURNS uuid
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_text text := nullif(trim(coalesce(current_setting(p_name, true), '')), '');
BEGIN
  -- the acting user only as the login bound him
  IF lower(p_name) = 'var.oper_id_user' THEN
    RETURN sh_systems.fn_kv_bound_user();
  END IF;
  RETURN v_text::uuid;
EXCEPTION WHEN others THEN
  RETURN NULL;
END;
$$;

-- The user holds the administrator's feature key.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_uo_is_admin(p_id_user uuid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT sh_systems.fn_kv_user_has_ff(p_id_user, ARRAY['FF_ADMIN']);
$$;

-- The display text of a value: the choice's name for reference options, else empty.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_uo_display(p_id_option uuid, p_data_type text, p_val text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT coalesce(
    CASE WHEN upper(p_data_type) = 'CLASS_ID' THEN
      (SELECT r.name FROM sh_systems.tbl_kv_user_option_reference r
       WHERE r.id_option = p_id_option AND r.id::text = lower(trim(p_val)))
    END, '');
$$;

-- The options of the user in var.id_user as seen by the session's bound user under the
-- feature key in var.oper_key_ff: FF_USER_OPTIONS shows a user his own options, FF_ADMIN
-- any user's, all of them changeable, when the bound user holds FF_ADMIN.
CREATE OR REPLACE VIEW sh_systems.vw_kv_user_option_by_kvn WITH (security_barrier) AS
  WITH s AS (
    SELECT sh_systems.fn_kv_uo_setting_uuid('var.id_user') AS id_user,
           sh_systems.fn_kv_bound_user() AS oper,
           upper(trim(coalesce(current_setting('var.oper_key_ff', true), ''))) AS key_ff
  ), m AS (
    SELECT s.id_user,
           CASE WHEN s.key_ff = 'FF_ADMIN' AND sh_systems.fn_kv_bound_has_ff('FF_ADMIN') THEN 2
                WHEN s.key_ff = 'FF_USER_OPTIONS' AND s.oper = s.id_user THEN 1
                ELSE 0 END AS mode
    FROM s
    WHERE s.id_user IS NOT NULL
  )
  SELECT o.id,
         o.name,
         o.description,
         coalesce(v.val, o.default_val) AS val,
         sh_systems.fn_kv_uo_display(o.id, o.data_type, coalesce(v.val, o.default_val)) AS val_display,
         o.data_type,
         o.class_kv,
         o.read_user AS read,
         (m.mode = 2 OR o.write_user) AS write,
         (v.id_user IS NOT NULL) AS is_set_user_value
  FROM m
  CROSS JOIN sh_systems.tbl_kv_user_option o
  LEFT JOIN sh_systems.tbl_kv_user_option_value v ON v.id_option = o.id AND v.id_user = m.id_user
  WHERE m.mode > 0
  ORDER BY o.sort_order, o.name;

-- The choices of a reference option.
CREATE OR REPLACE FUNCTION sh_systems.fn_kv_options_reference(p_oper_id_user uuid, p_id_option uuid)
RETURNS TABLE (id uuid, name text)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  RETURN QUERY
    SELECT r.id, r.name
    FROM sh_systems.tbl_kv_user_option_reference r
    WHERE r.id_option = p_id_option
    ORDER BY r.sort_order, r.name;
END;
$$;

-- Stores one value for the user of the session's var.id_user (the operator himself when
-- unset). A NULL value drops the user's own value, so the default applies again.
CREATE OR REPLACE FUNCTION sh_systems.fn_user_options_u(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_value text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_user uuid := coalesce(sh_systems.fn_kv_uo_setting_uuid('var.id_user'), p_oper_id_user);
  v_admin boolean := sh_systems.fn_kv_uo_is_admin(p_oper_id_user);
  v_opt sh_systems.tbl_kv_user_option%ROWTYPE;
  v_type text;
  v_num numeric;
BEGIN
  IF p_oper_id_user IS NULL THEN
    RAISE EXCEPTION 'USER_OPTION_NO_OPERATOR' USING ERRCODE = 'P0001';
  END IF;
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  SELECT * INTO v_opt FROM sh_systems.tbl_kv_user_option WHERE id = p_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'USER_OPTION_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  IF v_user <> p_oper_id_user AND NOT v_admin THEN
    RAISE EXCEPTION 'USER_OPTION_ACCESS_DENIED: %', v_opt.name USING ERRCODE = 'P0001';
  END IF;
  IF NOT v_opt.write_user AND NOT v_admin THEN
    RAISE EXCEPTION 'USER_OPTION_READ_ONLY: %', v_opt.name USING ERRCODE = 'P0001';
  END IF;
  IF p_value IS NULL THEN
    DELETE FROM sh_systems.tbl_kv_user_option_value WHERE id_user = v_user AND id_option = p_id;
    RETURN;
  END IF;
  v_type := upper(v_opt.data_type);
  BEGIN
    IF v_type IN ('INTEGER', 'SMALLINT', 'BIGINT') THEN
      IF trim(p_value) !~ '^[+-]?[0-9]+$' THEN
        RAISE EXCEPTION 'bad';
      END IF;
      v_num := trim(p_value)::numeric;
      IF (v_type = 'SMALLINT' AND v_num NOT BETWEEN -32768 AND 32767)
         OR (v_type = 'INTEGER' AND v_num NOT BETWEEN -2147483648 AND 2147483647)
         OR (v_type = 'BIGINT' AND v_num NOT BETWEEN -9223372036854775808 AND 9223372036854775807) THEN
        RAISE EXCEPTION 'bad';
      END IF;
    ELSIF v_type = 'FLOAT8' THEN
      PERFORM replace(trim(p_value), ',', '.')::float8;
    ELSIF v_type = 'BOOLEAN' THEN
      IF upper(p_value) NOT IN ('TRUE', 'FALSE', 'T', 'F') THEN
        RAISE EXCEPTION 'bad';
      END IF;
    ELSIF v_type = 'CLASS_ID' THEN
      IF NOT EXISTS (SELECT 1 FROM sh_systems.tbl_kv_user_option_reference r
                     WHERE r.id_option = p_id AND r.id::text = lower(trim(p_value))) THEN
        RAISE EXCEPTION 'bad';
      END IF;
    END IF;
  EXCEPTION WHEN others THEN
    RAISE EXCEPTION 'USER_OPTION_BAD_VALUE: %', v_opt.name USING ERRCODE = 'P0001';
  END;
  INSERT INTO sh_systems.tbl_kv_user_option_value (id_user, id_option, val, oper_id_user, oper_ip)
  VALUES (v_user, p_id, p_value, p_oper_id_user, p_oper_ip)
  ON CONFLICT (id_user, id_option) DO UPDATE
    SET val = excluded.val, oper_id_user = excluded.oper_id_user, oper_ip = excluded.oper_ip,
        oper_date = localtimestamp;
END;
$$;

-- Links of labels (sh_sfod.tbl_kv_label) to options.
CREATE TABLE IF NOT EXISTS sh_sfod.tbl_kv_label_user_option (
  id bigserial PRIMARY KEY,
  id_label text NOT NULL,
  id_user_option uuid NOT NULL REFERENCES sh_systems.tbl_kv_user_option (id) ON DELETE CASCADE,
  UNIQUE (id_label, id_user_option)
);

-- The links whose labels belong to the interface in var.id_interface.
CREATE OR REPLACE VIEW sh_sfod.vw_kv_label_user_options AS
  SELECT k.id, k.id_label, k.id_user_option
  FROM sh_sfod.tbl_kv_label_user_option k
  JOIN sh_sfod.tbl_kv_label l ON l.id_label = k.id_label
  WHERE lower(l.id_interface) = lower(trim(coalesce(current_setting('var.id_interface', true), '')))
  ORDER BY k.id;

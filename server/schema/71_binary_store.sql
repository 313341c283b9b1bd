-- Pictures kept apart from the rows that show them (plan underlays): one row per picture
-- id with its format ("pdf" or "jpg") and bytes. oper_date changes only when the bytes
-- do, so a client compares it, as the text the server prints, with the stamp of its
-- cached copy. A removed picture stays as a row with oper_type 3. Only the user who
-- first stored a picture (id_user_owner) replaces its bytes.

CREATE TABLE IF NOT EXISTS sh_systems.tbl_binary_c (
  id uuid PRIMARY KEY,
  ext text NOT NULL,
  bin bytea,
  oper_date timestamp without time zone NOT NULL DEFAULT localtimestamp,
  oper_type integer NOT NULL DEFAULT 1,
  oper_id_user uuid,
  oper_ip inet,
  id_user_owner uuid
);

-- Stores a picture: a new id inserts, a known one of the user's replaces the bytes;
-- either way a new oper_date.
CREATE OR REPLACE FUNCTION sh_systems.fn_binary_iu(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_ext text, p_bin bytea) RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF p_id IS NULL THEN
    RAISE EXCEPTION 'BINARY_NO_ID' USING ERRCODE = 'P0001';
  END IF;
  IF lower(coalesce(p_ext, '')) NOT IN ('pdf', 'jpg') THEN
    RAISE EXCEPTION 'BINARY_BAD_EXT' USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_systems.tbl_binary_c AS b (id, ext, bin, oper_date, oper_type, oper_id_user, oper_ip, id_user_owner)
  VALUES (p_id, p_ext, p_bin, localtimestamp, 1, p_oper_id_user, p_oper_ip, p_oper_id_user)
  ON CONFLICT (id) DO UPDATE
    SET ext = excluded.ext, bin = excluded.bin, oper_date = excluded.oper_date, oper_type = 2,
        oper_id_user = excluded.oper_id_user, oper_ip = excluded.oper_ip
    WHERE b.id_user_owner = excluded.id_user_owner;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_id USING ERRCODE = 'P0001';
  END IF;
  RETURN p_id;
END;
$$;

-- Confirms a stored picture for another row: notes who did, keeps the bytes and oper_date.
-- Only the picture's owner is noted; anyone else's confirmation changes nothing and answers
-- no id (quietly: a user the owner lets write or copy his calculation saves the owner's
-- picture with it on every save).
CREATE OR REPLACE FUNCTION sh_systems.fn_binary_u(p_oper_id_user uuid, p_oper_ip inet, p_id uuid) RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  UPDATE sh_systems.tbl_binary_c
    SET oper_id_user = p_oper_id_user, oper_ip = p_oper_ip
    WHERE id = p_id AND oper_type <> 3 AND id_user_owner = p_oper_id_user;
  RETURN CASE WHEN FOUND THEN p_id END;
END;
$$;

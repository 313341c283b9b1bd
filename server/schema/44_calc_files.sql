-- Origin and editing history of calculations that were kept in local calculation files,
-- sent by the program when such a calculation is saved to the server.

-- One origin per calculation: where, by whom and from which calculation it was first made.
CREATE TABLE IF NOT EXISTS sh_computing.tbl_sys_user_calc_files (
  id_calc uuid PRIMARY KEY REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_calc_source uuid,
  id_user uuid,
  id_user_source uuid,
  type_file smallint,
  type_file_source smallint,
  id_computer text,
  id_computer_source text,
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);

-- Finished editing periods. The program sends the whole log with every save, so a period
-- already recorded is not recorded again.
CREATE TABLE IF NOT EXISTS sh_computing.tbl_sys_user_calc_files_hist (
  id bigserial PRIMARY KEY,
  id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  id_user uuid,
  type_file smallint,
  time_start timestamp NOT NULL,
  time_end timestamp NOT NULL,
  id_computer text NOT NULL DEFAULT '',
  oper_date timestamp NOT NULL DEFAULT localtimestamp
);
CREATE UNIQUE INDEX IF NOT EXISTS ux_sys_user_calc_files_hist
  ON sh_computing.tbl_sys_user_calc_files_hist (id_calc, time_start, time_end, id_computer, coalesce(id_user, '00000000-0000-0000-0000-000000000000'));

-- Records (or refreshes) the origin; the first sender's origin is replaced by a later one,
-- the log travels with the calculation and only ever keeps its first creator. The sender
-- is the session's user, who may change the calculation.
CREATE OR REPLACE FUNCTION sh_computing.fn_sys_user_calc_files_i(
  p_id_calc uuid, p_id_calc_source uuid, p_id_user uuid, p_id_user_source uuid,
  p_type_file smallint, p_type_file_source smallint, p_id_computer text, p_id_computer_source text)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_id_user);
  IF p_id_calc IS NULL THEN
    RAISE EXCEPTION 'Не указан расчёт';
  END IF;
  IF NOT sh_computing.fn_kv_files_can_write(p_id_user, p_id_calc) THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_id_calc USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_computing.tbl_sys_user_calc_files
    (id_calc, id_calc_source, id_user, id_user_source, type_file, type_file_source, id_computer, id_computer_source)
  VALUES (p_id_calc, p_id_calc_source, p_id_user, p_id_user_source, p_type_file, p_type_file_source,
          p_id_computer, p_id_computer_source)
  ON CONFLICT (id_calc) DO UPDATE SET
    id_calc_source = excluded.id_calc_source, id_user = excluded.id_user, id_user_source = excluded.id_user_source,
    type_file = excluded.type_file, type_file_source = excluded.type_file_source,
    id_computer = excluded.id_computer, id_computer_source = excluded.id_computer_source,
    oper_date = localtimestamp;
  RETURN p_id_calc;
END;
$$;

-- Records one editing period; a period already recorded answers false. The period's user
-- is whoever edited then (the log keeps earlier editors' periods); the session's user
-- sends it and must be able to change the calculation.
CREATE OR REPLACE FUNCTION sh_computing.fn_sys_user_calc_files_hist_i(
  p_id_calc uuid, p_id_user uuid, p_type_file smallint, p_time_start timestamp, p_time_end timestamp,
  p_id_computer text)
RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_count integer;
BEGIN
  IF p_id_calc IS NULL OR p_time_start IS NULL OR p_time_end IS NULL THEN
    RAISE EXCEPTION 'Неполная запись периода редактирования';
  END IF;
  IF NOT sh_computing.fn_kv_files_can_write(sh_systems.fn_kv_bound_user(), p_id_calc) THEN
    RAISE EXCEPTION 'CALC_CHANGE_DENIED: %', p_id_calc USING ERRCODE = 'P0001';
  END IF;
  INSERT INTO sh_computing.tbl_sys_user_calc_files_hist (id_calc, id_user, type_file, time_start, time_end, id_computer)
  VALUES (p_id_calc, p_id_user, p_type_file, p_time_start, p_time_end, coalesce(p_id_computer, ''))
  ON CONFLICT DO NOTHING;
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count > 0;
END;
$$;

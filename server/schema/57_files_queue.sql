-- The calculation queue as the queue view shows it: the users' calculations waiting for
-- the computing programs (status 1) with their places, and the ones they compute
-- (status 7) with the programs' own estimates.

-- What a computing program expects of a calculation it has started; it writes the row
-- when it starts one. time_calc in seconds, NULL while it cannot tell yet.
CREATE TABLE IF NOT EXISTS sh_computing.tbl_kv_calc_estimates (
  id_calc uuid PRIMARY KEY REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
  time_begin timestamp NOT NULL DEFAULT localtimestamp,
  time_calc integer CHECK (time_calc >= 0),
  description text
);

-- The folder names above an entry, from the top, joined by backslashes; '' at the top
-- and for an entry the session's user may not read. Damaged trees (a loop of parents) end
-- after 100 steps.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_files_folder_path(p_id uuid) RETURNS text
LANGUAGE sql STABLE AS $$
  WITH RECURSIVE up(id_parent, name, depth) AS (
    SELECT p.id_parent, p.name, 1
    FROM sh_computing.tbl_kv_files f JOIN sh_computing.tbl_kv_files p ON p.id = f.id_parent
    WHERE f.id = p_id AND sh_computing.fn_kv_files_can_read(p_id)
    UNION ALL
    SELECT p.id_parent, p.name, up.depth + 1
    FROM up JOIN sh_computing.tbl_kv_files p ON p.id = up.id_parent
    WHERE up.depth < 100)
  SELECT coalesce(string_agg(name, '\' ORDER BY depth DESC), '') FROM up;
$$;

-- Each program (file type) works through its own queue in the order the calculations
-- were queued (the start stamps oper_date; a queued calculation is no longer changed).
-- The session's bound user sees only his own calculations, with their places among
-- everybody's.
CREATE OR REPLACE VIEW sh_computing.vw_files_queue WITH (security_barrier) AS
  SELECT q.id, q.name, q.i_id_file_type, sh_computing.fn_kv_files_folder_path(q.id) AS pth, q.num_order,
         q.id_user_owner
  FROM (SELECT f.id, f.name, f.i_id_file_type, f.id_user AS id_user_owner,
               row_number() OVER (PARTITION BY f.i_id_file_type ORDER BY f.oper_date, f.id)::integer AS num_order
        FROM sh_computing.tbl_kv_files f
        WHERE f.id_last_status = 1 AND f.i_id_file_type <> 0) q
  WHERE q.id_user_owner = sh_systems.fn_kv_bound_user();

-- The user's calculations that the programs compute now, with the expected duration (in
-- seconds) and end; both NULL while the program has no estimate. Only the session's bound
-- user asks for his own.
CREATE OR REPLACE FUNCTION sh_computing.fnw_files_get_counter_stat_s(id_user uuid)
RETURNS TABLE (out_id_calc uuid, out_time_calc integer, out_time_end_calc timestamp, out_name_calc text,
               out_i_id_file_type integer, out_pth text, out_description text)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(fnw_files_get_counter_stat_s.id_user);
  RETURN QUERY
  SELECT f.id, e.time_calc, e.time_begin + make_interval(secs => e.time_calc), f.name, f.i_id_file_type,
         sh_computing.fn_kv_files_folder_path(f.id), coalesce(e.description, 'Выполняется расчёт')
  FROM sh_computing.tbl_kv_files f
  LEFT JOIN sh_computing.tbl_kv_calc_estimates e ON e.id_calc = f.id
  WHERE f.id_user = fnw_files_get_counter_stat_s.id_user AND f.id_last_status = 7 AND f.i_id_file_type <> 0;
END;
$$;

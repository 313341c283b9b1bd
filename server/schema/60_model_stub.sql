-- What the fire-model schemas (sh_computing_integral, sh_computing_zone: 61_, 62_) share:
-- copying a calculation's inputs between them, the groups of rooms joined by openings,
-- and the stand-in computation a start runs at once. The model tables of both schemas
-- use the same column names wherever the models mean the same thing, so one copy and one
-- computation serve both; the read functions give each model its own column names.

-- Event types the stand-in computation records.
INSERT INTO sh_computing.tbl_sys_calc_event_types (id, name, description) VALUES
  (1, 'Начало пожара', 'Возгорание пожарной нагрузки в помещении очага пожара'),
  (2, 'Вскрытие проёма', 'Проём открылся при достижении заданной температуры'),
  (3, 'Закрытие проёма', 'Проём закрыт в заданное время'),
  (4, 'Достижение критического значения ОФП', 'В помещении первый опасный фактор пожара достиг критического значения')
ON CONFLICT (id) DO NOTHING;

-- The model schema of a file type (1 integral, 2 zone); NULL for the other kinds.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_model_schema(p_i_id_file_type integer) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE p_i_id_file_type WHEN 1 THEN 'sh_computing_integral' WHEN 2 THEN 'sh_computing_zone' END;
$$;

-- Copies the inputs of a calculation (its row, rooms and openings: the columns both
-- schemas have) to another calculation whose file entry exists; results, status and
-- report orders stay behind. Room and opening ids are kept: they are keys per calculation.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_model_copy_inputs(
  p_from_schema text, p_from_id uuid, p_to_schema text, p_to_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_table text;
  v_key text;
  v_cols text;
BEGIN
  FOREACH v_table IN ARRAY ARRAY['tbl_calcs_c', 'tbl_placements_c', 'tbl_embrasures_c'] LOOP
    v_key := CASE WHEN v_table = 'tbl_calcs_c' THEN 'id' ELSE 'id_calc' END;
    SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) INTO v_cols
    FROM pg_attribute a
    WHERE a.attrelid = format('%I.%I', p_from_schema, v_table)::regclass AND a.attnum > 0 AND NOT a.attisdropped
      AND a.attname NOT IN (v_key, 'ord', 'fire_time_second', 'calc_time_second')
      AND EXISTS (SELECT 1 FROM pg_attribute b
                  WHERE b.attrelid = format('%I.%I', p_to_schema, v_table)::regclass
                    AND b.attname = a.attname AND NOT b.attisdropped);
    EXECUTE format('INSERT INTO %I.%I (%I, %s) SELECT $2, %s FROM %I.%I WHERE %I = $1 ORDER BY %s',
                   p_to_schema, v_table, v_key, v_cols, v_cols, p_from_schema, v_table, v_key,
                   CASE WHEN v_key = 'id' THEN 'id' ELSE 'ord' END)
    USING p_from_id, p_to_id;
  END LOOP;
END;
$$;

-- What the editor puts into a new calculation of a model for the inputs the other model
-- has not (the zone model's flame height and absorbed heat) or may leave empty where this
-- one needs a value (the heat loss coefficient, which the integral model may take from its
-- empirical formulas): an export fills these where the copy has none, so the copy opens
-- as a new calculation would. A value here is the editor's default for that input.
CREATE TABLE IF NOT EXISTS sh_computing.tbl_kv_model_export_defaults (
  schema_name text NOT NULL,
  column_name text NOT NULL,
  value double precision NOT NULL,
  PRIMARY KEY (schema_name, column_name)
);
INSERT INTO sh_computing.tbl_kv_model_export_defaults (schema_name, column_name, value) VALUES
  ('sh_computing_zone', 'flame_height', 0.5),
  ('sh_computing_zone', 'absorption_part', 0.25),
  ('sh_computing_zone', 'heat_loss_coeff', 0.25)
ON CONFLICT (schema_name, column_name) DO UPDATE SET value = excluded.value;

-- A copy of a calculation as another model's (the exports): a new file entry in the
-- user's folder (none: the source's), the source's inputs, and the target model's
-- defaults where the copy has no value (tbl_kv_model_export_defaults), under the rights
-- of a copy (fn_kv_calc_file_copy). Returns the new id.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_model_export(
  p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent text, p_name text,
  p_from_type integer, p_to_type integer) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
  v_to text := sh_computing.fn_kv_model_schema(p_to_type);
  v_set text;
BEGIN
  PERFORM sh_systems.fn_kv_oper_user(p_oper_id_user);
  IF NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = p_id AND i_id_file_type = p_from_type) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  v_id := sh_computing.fn_kv_calc_file_copy(p_oper_id_user, p_oper_ip, p_id,
                                            sh_computing.fn_kv_text_to_uuid(p_id_parent), p_name, p_to_type);
  PERFORM sh_computing.fn_kv_model_copy_inputs(sh_computing.fn_kv_model_schema(p_from_type), p_id, v_to, v_id);
  SELECT string_agg(format('%1$I = coalesce(%1$I, %2$s)', d.column_name, d.value), ', ') INTO v_set
  FROM sh_computing.tbl_kv_model_export_defaults d WHERE d.schema_name = v_to;
  IF v_set IS NOT NULL THEN
    EXECUTE format('UPDATE %I.tbl_calcs_c SET %s WHERE id = $1', v_to, v_set) USING v_id;
  END IF;
  RETURN v_id;
END;
$$;

-- Numbers the groups of rooms joined by openings (the street joins nothing): each room's
-- subgroup is the smallest room order of its group. Returns the number of groups.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_model_subgroups(p_schema text, p_id uuid) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_ids uuid[];
  v_parent integer[];
  v_index jsonb;
  v_pair record;
  a integer;
  b integer;
  i integer;
BEGIN
  EXECUTE format('SELECT coalesce(array_agg(id ORDER BY ord), ''{}'') FROM %I.tbl_placements_c WHERE id_calc = $1',
                 p_schema) INTO v_ids USING p_id;
  SELECT coalesce(jsonb_object_agg(r.id::text, r.n), '{}') INTO v_index
  FROM unnest(v_ids) WITH ORDINALITY AS r (id, n);
  v_parent := ARRAY(SELECT generate_series(1, cardinality(v_ids)));
  -- union-find with path halving: linear enough for thousands of openings
  FOR v_pair IN EXECUTE format('SELECT id_placement1::text AS p1, id_placement2::text AS p2 FROM %I.tbl_embrasures_c '
                               'WHERE id_calc = $1 AND id_placement2 IS NOT NULL', p_schema) USING p_id LOOP
    a := (v_index ->> v_pair.p1)::integer;
    b := (v_index ->> v_pair.p2)::integer;
    CONTINUE WHEN a IS NULL OR b IS NULL;
    WHILE v_parent[a] <> a LOOP v_parent[a] := v_parent[v_parent[a]]; a := v_parent[a]; END LOOP;
    WHILE v_parent[b] <> b LOOP v_parent[b] := v_parent[v_parent[b]]; b := v_parent[b]; END LOOP;
    IF a < b THEN v_parent[b] := a; ELSIF b < a THEN v_parent[a] := b; END IF;
  END LOOP;
  FOR i IN 1 .. cardinality(v_ids) LOOP
    v_parent[i] := v_parent[v_parent[i]];  -- roots are smaller than their members: one pass settles all
  END LOOP;
  EXECUTE format('UPDATE %I.tbl_placements_c p SET subgroup = g.root FROM unnest($2, $3) AS g (id, root) '
                 'WHERE p.id_calc = $1 AND p.id = g.id AND p.subgroup IS DISTINCT FROM g.root', p_schema)
  USING p_id, v_ids, v_parent;
  RETURN (SELECT count(DISTINCT r) FROM unnest(v_parent) AS r);
END;
$$;

-- The inputs' refusals, one coded message each; 0 when the calculation may be computed.
-- The messages name rooms and openings: a calculation the session's user may not read is
-- not found.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_model_find_error(p_schema text, p_id uuid) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_id uuid;
  v_fire uuid;
  v_load uuid;
  v_name text;
  v_count integer;
BEGIN
  EXECUTE format('SELECT id, id_fire_placement, id_combustible_substance FROM %I.tbl_calcs_c WHERE id = $1', p_schema)
  INTO v_id, v_fire, v_load USING p_id;
  IF v_id IS NULL OR NOT sh_computing.fn_kv_files_can_read(p_id) THEN
    RAISE EXCEPTION 'CALC_NOT_FOUND: %', p_id USING ERRCODE = 'P0001';
  END IF;
  EXECUTE format('SELECT count(*) FROM %I.tbl_placements_c WHERE id_calc = $1', p_schema) INTO v_count USING p_id;
  IF v_count = 0 THEN
    RAISE EXCEPTION 'CALC_NO_PLACEMENTS: в расчёте нет помещений' USING ERRCODE = 'P0001';
  END IF;
  -- EXECUTE leaves FOUND alone: a row shows as a name that is not NULL
  EXECUTE format('SELECT coalesce(name, '''') FROM %I.tbl_placements_c WHERE id_calc = $1 AND coalesce(height, 0) <= 0 '
                 'ORDER BY ord LIMIT 1', p_schema) INTO v_name USING p_id;
  IF v_name IS NOT NULL THEN
    RAISE EXCEPTION 'CALC_PLACEMENT_HEIGHT: у помещения «%» не задана высота', v_name USING ERRCODE = 'P0001';
  END IF;
  EXECUTE format('SELECT count(*) FROM %I.tbl_placements_c WHERE id_calc = $1 AND id = $2', p_schema)
  INTO v_count USING p_id, v_fire;
  IF v_count = 0 THEN
    RAISE EXCEPTION 'CALC_FIRE_PLACEMENT: не задано помещение очага пожара' USING ERRCODE = 'P0001';
  END IF;
  IF v_load IS NULL THEN
    RAISE EXCEPTION 'CALC_COMBUSTIBLE_SUBSTANCE: не задана пожарная нагрузка' USING ERRCODE = 'P0001';
  END IF;
  EXECUTE format('SELECT coalesce(e.name, e.id::text) FROM %1$I.tbl_embrasures_c e WHERE e.id_calc = $1 AND ('
                 'NOT EXISTS (SELECT 1 FROM %1$I.tbl_placements_c p WHERE p.id_calc = $1 AND p.id = e.id_placement1) '
                 'OR (e.id_placement2 IS NOT NULL AND NOT EXISTS ('
                 'SELECT 1 FROM %1$I.tbl_placements_c p WHERE p.id_calc = $1 AND p.id = e.id_placement2))) '
                 'ORDER BY e.ord LIMIT 1', p_schema) INTO v_name USING p_id;
  IF v_name IS NOT NULL THEN
    RAISE EXCEPTION 'CALC_EMBRASURE_PLACEMENT: проём «%» не связан с помещением расчёта', v_name USING ERRCODE = 'P0001';
  END IF;
  RETURN 0;
END;
$$;

-- Deletes what a computation made: hazard times, events, series.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_model_clear_results(p_schema text, p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE format('DELETE FROM %I.tbl_calc_data_res WHERE id_calc = $1', p_schema) USING p_id;
  EXECUTE format('DELETE FROM %I.tbl_calc_events WHERE id_calc = $1', p_schema) USING p_id;
  EXECUTE format('DELETE FROM %I.tbl_calc_data WHERE id_calc = $1', p_schema) USING p_id;
END;
$$;

-- The stand-in computation, plainly not a fire model: every value of a room rises (O2
-- falls, the smoke layer's lower boundary sinks) on a curve that starts later and stays
-- lower the more openings lie between the room and the fire room. It runs until every
-- room has crossed a critical value, at most to the time limit (status 5 when it ended
-- there, else 3). A held calculation keeps status 1 with its results already stored.
-- Returns the status.
CREATE OR REPLACE FUNCTION sh_computing.fn_kv_model_stub_run(p_schema text, p_id uuid) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  c record;
  v_started timestamptz := clock_timestamp();
  v_zone boolean := p_schema = 'sh_computing_zone';
  v_ids uuid[];
  v_dist integer[];
  v_front uuid[];
  v_next uuid[];
  v_depth integer := 0;
  v_limit integer;
  v_end integer;
  v_unreached integer;
  v_status integer;
  v_t0 double precision;
  v_crit_t double precision;
  v_crit_o2 double precision;
  v_crit_co2 double precision;
  v_crit_hcl double precision;
  v_crit_co double precision;
  v_crit_dm double precision;
BEGIN
  EXECUTE format('SELECT * FROM %I.tbl_calcs_c WHERE id = $1', p_schema) INTO c USING p_id;
  PERFORM sh_computing.fn_kv_model_clear_results(p_schema, p_id);
  v_limit := CASE WHEN coalesce(c.max_calc_time_second, 0) > 0 THEN c.max_calc_time_second ELSE 1800 END;
  v_t0 := coalesce(c.begin_temperature, 20) + 273.15;
  v_crit_t := coalesce(c.critical_temperature, 70) + 273.15;
  v_crit_o2 := coalesce(c.critical_o2, 0.226);
  v_crit_co2 := coalesce(c.critical_co2, 0.11);
  v_crit_hcl := coalesce(c.critical_hcl, 23e-6);
  v_crit_co := coalesce(c.critical_co, 1.16e-3);
  v_crit_dm := 2.38 / CASE WHEN coalesce(c.visibility_threshold, 0) > 0 THEN c.visibility_threshold ELSE 20 END;

  -- openings between each room and the fire room; rooms it never reaches count as far
  EXECUTE format('SELECT array_agg(id ORDER BY ord) FROM %I.tbl_placements_c WHERE id_calc = $1', p_schema)
  INTO v_ids USING p_id;
  v_dist := array_fill(cardinality(v_ids), ARRAY[cardinality(v_ids)]);
  v_front := ARRAY[c.id_fire_placement];
  WHILE cardinality(v_front) > 0 LOOP
    FOR i IN 1 .. cardinality(v_ids) LOOP
      IF v_ids[i] = ANY (v_front) AND v_dist[i] > v_depth THEN v_dist[i] := v_depth; END IF;
    END LOOP;
    v_depth := v_depth + 1;
    EXECUTE format('SELECT coalesce(array_agg(DISTINCT n), ''{}'') FROM ('
                   'SELECT CASE WHEN e.id_placement1 = ANY ($2) THEN e.id_placement2 ELSE e.id_placement1 END AS n '
                   'FROM %I.tbl_embrasures_c e WHERE e.id_calc = $1 AND e.id_placement2 IS NOT NULL '
                   'AND (e.id_placement1 = ANY ($2) OR e.id_placement2 = ANY ($2))) s '
                   'WHERE NOT EXISTS (SELECT 1 FROM unnest($3, $4) AS d (id, dist) WHERE d.id = s.n AND d.dist < $5)',
                   p_schema)
    INTO v_next USING p_id, v_front, v_ids, v_dist, v_depth;
    v_front := v_next;
  END LOOP;

  EXECUTE format(
    'INSERT INTO %I.tbl_calc_data (id_calc, id_placement, fire_time_second, temperature, o2, co2, hcl, dm, co%s) '
    'SELECT $1, r.id, t, $2 + 400 * k * (1 - exp(-s / 300.0)), 0.273 - 0.08 * k * (1 - exp(-s / 400.0)), '
    '0.0005 + 0.15 * k * (1 - exp(-s / 500.0)), 3e-5 * k * (1 - exp(-s / 400.0)), 0.3 * k * (1 - exp(-s / 200.0)), '
    '0.002 * k * (1 - exp(-s / 400.0))%s '
    'FROM unnest($3::uuid[], $4::integer[]) WITH ORDINALITY AS r (id, dist, n) '
    'JOIN %I.tbl_placements_c p ON p.id_calc = $1 AND p.id = r.id '
    'CROSS JOIN generate_series(0, $5) AS t '
    'CROSS JOIN LATERAL (SELECT greatest(t - 30 * r.dist, 0)::double precision AS s, 1.0 / (1 + r.dist) AS k) v '
    'ORDER BY r.n, t',
    p_schema, CASE WHEN v_zone THEN ', zd' ELSE '' END,
    CASE WHEN v_zone THEN ', p.height * (1 - 0.9 * k * (1 - exp(-s / 300.0)))' ELSE '' END, p_schema)
  USING p_id, v_t0, v_ids, v_dist, v_limit;

  -- critical times: the first second at which each value crosses its limit
  EXECUTE format(
    'INSERT INTO %1$I.tbl_calc_data_res (id_calc, id_placement, dff_name, fire_time_sec, danger_factor_value) '
    'SELECT $1, x.id_placement, x.dff_name, x.t, x.v FROM ('
    'SELECT id_placement, ''OFP_T'' AS dff_name, 0 AS kind, min(fire_time_second) AS t, $2 - 273.15 AS v '
    '  FROM %1$I.tbl_calc_data WHERE id_calc = $1 AND temperature >= $2 GROUP BY id_placement '
    'UNION ALL SELECT id_placement, ''OFP_DM'', 1, min(fire_time_second), $3 '
    '  FROM %1$I.tbl_calc_data WHERE id_calc = $1 AND dm >= $3 GROUP BY id_placement '
    'UNION ALL SELECT id_placement, ''OFP_O2'', 2, min(fire_time_second), $4 '
    '  FROM %1$I.tbl_calc_data WHERE id_calc = $1 AND o2 <= $4 GROUP BY id_placement '
    'UNION ALL SELECT id_placement, ''OFP_CO'', 3, min(fire_time_second), $5 '
    '  FROM %1$I.tbl_calc_data WHERE id_calc = $1 AND co >= $5 GROUP BY id_placement '
    'UNION ALL SELECT id_placement, ''OFP_CO2'', 4, min(fire_time_second), $6 '
    '  FROM %1$I.tbl_calc_data WHERE id_calc = $1 AND co2 >= $6 GROUP BY id_placement '
    'UNION ALL SELECT id_placement, ''OFP_HCL'', 5, min(fire_time_second), $7 '
    '  FROM %1$I.tbl_calc_data WHERE id_calc = $1 AND hcl >= $7 GROUP BY id_placement) x '
    'JOIN %1$I.tbl_placements_c p ON p.id_calc = $1 AND p.id = x.id_placement ORDER BY p.ord, x.kind', p_schema)
  USING p_id, v_crit_t, v_crit_dm, v_crit_o2, v_crit_co, v_crit_co2, v_crit_hcl;

  -- the fire ends a minute after the last room has crossed a limit, else at the time limit
  EXECUTE format('SELECT count(*) FILTER (WHERE m IS NULL), max(m) FROM ('
                 'SELECT (SELECT min(fire_time_sec) FROM %1$I.tbl_calc_data_res r '
                 'WHERE r.id_calc = $1 AND r.id_placement = p.id) AS m '
                 'FROM %1$I.tbl_placements_c p WHERE p.id_calc = $1) s', p_schema)
  INTO v_unreached, v_end USING p_id;
  IF v_unreached = 0 AND v_end + 60 < v_limit THEN
    v_status := 3;
    v_end := v_end + 60;
    EXECUTE format('DELETE FROM %I.tbl_calc_data WHERE id_calc = $1 AND fire_time_second > $2', p_schema)
    USING p_id, v_end;
    EXECUTE format('DELETE FROM %I.tbl_calc_data_res WHERE id_calc = $1 AND fire_time_sec > $2', p_schema)
    USING p_id, v_end;
  ELSE
    v_status := 5;
    v_end := v_limit;
  END IF;

  EXECUTE format(
    'INSERT INTO %1$I.tbl_calc_events (id_calc, id_embrasure, id_placement, id_type_event, firetime_second) '
    'SELECT $1, NULL, $2, 1, 0 '
    'UNION ALL SELECT $1, e.id, e.id_placement1, 2, ('
    '  SELECT min(d.fire_time_second) FROM %1$I.tbl_calc_data d '
    '  WHERE d.id_calc = $1 AND d.id_placement = e.id_placement1 AND d.temperature - 273.15 >= e.opening_temperature) '
    '  FROM %1$I.tbl_embrasures_c e WHERE e.id_calc = $1 AND e.opening_temperature IS NOT NULL '
    'UNION ALL SELECT $1, e.id, e.id_placement1, 3, e.close_time '
    '  FROM %1$I.tbl_embrasures_c e WHERE e.id_calc = $1 AND e.close_time IS NOT NULL AND e.close_time <= $3 '
    'UNION ALL SELECT $1, NULL, r.id_placement, 4, min(r.fire_time_sec) '
    '  FROM %1$I.tbl_calc_data_res r WHERE r.id_calc = $1 GROUP BY r.id_placement', p_schema)
  USING p_id, c.id_fire_placement, v_end;
  EXECUTE format('DELETE FROM %I.tbl_calc_events WHERE id_calc = $1 AND firetime_second IS NULL', p_schema)
  USING p_id;

  EXECUTE format('UPDATE %I.tbl_calcs_c SET fire_time_second = $2, calc_time_second = $3 WHERE id = $1', p_schema)
  USING p_id, v_end, greatest(1, ceil(extract(epoch FROM clock_timestamp() - v_started)))::integer;
  -- the status is part of the inputs these kinds read: a queued one shows even when held
  UPDATE sh_computing.tbl_kv_files SET time_change_calc = clock_timestamp()::timestamp WHERE id = p_id;
  IF EXISTS (SELECT 1 FROM sh_computing.tbl_stub_calc_hold h WHERE h.id_calc = p_id) THEN
    RETURN 1;
  END IF;
  PERFORM sh_computing.fn_kv_calc_set_status(p_id, 7);
  RETURN sh_computing.fn_kv_calc_set_status(p_id, v_status);
END;
$$;

-- What a field-model (and FDS) calculation computed, beside its row of 89_field_calc.sql:
-- the hazard values by measurement section and fire time, the critical values, the events
-- and the computational grid the calculation publishes while it runs.
--
-- The stand-in's rules:
--   * the rows live in private tables (suffix _s) keyed by the calculation's file entry and
--     go with it; the client reads views: the result views answer the rows of var.id_calc,
--     the two grid "tables" every row of a calculation the user may read (the client's
--     statements name the calculation themselves);
--   * the stand-in computation fills the grid in 10-s ranges when the calculation turns 7,
--     and the results when it turns 3, from the saved drawing's sections, openings,
--     detectors and ventilation: temperatures rise and O2 falls everywhere, the first section
--     reaches the critical O2 between 110 and 120 s and the critical temperature between
--     140 and 150 s; a new start forgets the previous rows;
--   * the FDS schema's hazard table has no heat flux (q).
--   * the FDS schema's two result views are widened by 93_fds_results.sql with the rows the
--     client's import of the solver's output writes.

INSERT INTO sh_computing.tbl_sys_calc_event_types (id, name, description) VALUES
  (5, 'Срабатывание датчика', 'Датчик пожарной сигнализации сработал'),
  (6, 'Включение вентиляции', 'Система вентиляции включена'),
  (7, 'Достижение критического значения ОФП на участке', 'На участке замера опасный фактор пожара достиг критического значения')
ON CONFLICT (id) DO NOTHING;

DO $do$
DECLARE
  k record;
BEGIN
  FOR k IN SELECT * FROM (VALUES ('sh_computing_field', true), ('sh_computing_fds', false)) AS v (schema, has_q) LOOP
    EXECUTE format($f$
      CREATE TABLE IF NOT EXISTS %1$I.tbl_kv_calc_data_s (
        ord bigserial PRIMARY KEY,
        id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
        fire_time_second bigint,
        id_plot uuid,
        temperature double precision,
        o2 double precision,
        co2 double precision,
        hcl double precision,
        dm double precision,
        co double precision %2$s
      );
      CREATE INDEX IF NOT EXISTS ix_tbl_kv_calc_data_s_calc ON %1$I.tbl_kv_calc_data_s (id_calc, ord);
      CREATE TABLE IF NOT EXISTS %1$I.tbl_sys_calc_data_res_s (
        ord bigserial PRIMARY KEY,
        id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
        id_plot uuid,
        dff_name text,
        fire_time_sec double precision,
        danger_factor_value double precision
      );
      CREATE INDEX IF NOT EXISTS ix_tbl_sys_calc_data_res_s_calc ON %1$I.tbl_sys_calc_data_res_s (id_calc, ord);
      CREATE TABLE IF NOT EXISTS %1$I.tbl_sys_calc_events_s (
        ord bigserial PRIMARY KEY,
        id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
        id_embrasure uuid,
        id_room uuid,
        id_type_event integer,
        firetime_second double precision,
        event_data text,
        id_plot uuid,
        id_ventilation uuid,
        id_sensor uuid
      );
      CREATE INDEX IF NOT EXISTS ix_tbl_sys_calc_events_s_calc ON %1$I.tbl_sys_calc_events_s (id_calc, ord);
      CREATE TABLE IF NOT EXISTS %1$I.tbl_sys_grid_s (
        id bigserial PRIMARY KEY,
        id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
        t_in double precision,
        t_out double precision
      );
      CREATE INDEX IF NOT EXISTS ix_tbl_sys_grid_s_calc ON %1$I.tbl_sys_grid_s (id_calc, t_in);
      CREATE TABLE IF NOT EXISTS %1$I.tbl_sys_grid_rectangle_s (
        id bigserial PRIMARY KEY,
        id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
        t_in double precision,
        t_out double precision,
        tp integer,
        x1 double precision, y1 double precision, z1 double precision,
        x2 double precision, y2 double precision, z2 double precision,
        x3 double precision, y3 double precision, z3 double precision,
        x4 double precision, y4 double precision, z4 double precision
      );
      CREATE INDEX IF NOT EXISTS ix_tbl_sys_grid_rectangle_s_calc ON %1$I.tbl_sys_grid_rectangle_s (id_calc, t_in);
      CREATE TABLE IF NOT EXISTS %1$I.tbl_sys_grid_line_segment_s (
        id bigserial PRIMARY KEY,
        id_calc uuid NOT NULL REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE,
        t_in double precision,
        t_out double precision,
        x1 double precision, y1 double precision, z1 double precision,
        x2 double precision, y2 double precision, z2 double precision
      );
      CREATE INDEX IF NOT EXISTS ix_tbl_sys_grid_line_segment_s_calc ON %1$I.tbl_sys_grid_line_segment_s (id_calc, t_in);
    $f$, k.schema, CASE WHEN k.has_q THEN ', q double precision' ELSE '' END);

    -- the calculation and the read right are asked once a statement, not once a row
    EXECUTE format($f$
      CREATE OR REPLACE VIEW %1$I.vw_kv_calc_data WITH (security_barrier) AS
        SELECT t.id_calc, t.fire_time_second, t.id_plot, t.temperature, t.o2, t.co2, t.hcl, t.dm, t.co %2$s
        FROM %1$I.tbl_kv_calc_data_s t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
      CREATE OR REPLACE VIEW %1$I.vw_kv_sys_calc_data_res WITH (security_barrier) AS
        SELECT t.id_calc, t.id_plot, t.dff_name, t.fire_time_sec, t.danger_factor_value
        FROM %1$I.tbl_sys_calc_data_res_s t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.ord;
      CREATE OR REPLACE VIEW %1$I.vw_kv_sys_calc_events WITH (security_barrier) AS
        SELECT t.id_embrasure, t.id_room, t.id_type_event, t.firetime_second, t.event_data, t.id_plot,
               t.id_ventilation, t.id_sensor
        FROM %1$I.tbl_sys_calc_events_s t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.firetime_second, t.ord;
      CREATE OR REPLACE VIEW %1$I.vw_kv_sys_grid_c WITH (security_barrier) AS
        SELECT t.id, t.t_in, t.t_out
        FROM %1$I.tbl_sys_grid_s t
        WHERE t.id_calc = (SELECT sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true)))
          AND (SELECT sh_computing.fn_kv_files_can_read(sh_computing.fn_kv_text_to_uuid(current_setting('var.id_calc', true))))
        ORDER BY t.t_in, t.t_out, t.id;
      CREATE OR REPLACE VIEW %1$I.tbl_sys_grid_rectangle_c WITH (security_barrier) AS
        SELECT t.id_calc, t.t_in, t.t_out, t.tp, t.x1, t.y1, t.z1, t.x2, t.y2, t.z2, t.x3, t.y3, t.z3, t.x4, t.y4, t.z4
        FROM %1$I.tbl_sys_grid_rectangle_s t
        WHERE sh_computing.fn_kv_files_can_read(t.id_calc);
      CREATE OR REPLACE VIEW %1$I.tbl_sys_grid_line_segment_c WITH (security_barrier) AS
        SELECT t.id_calc, t.t_in, t.t_out, t.x1, t.y1, t.z1, t.x2, t.y2, t.z2
        FROM %1$I.tbl_sys_grid_line_segment_s t
        WHERE sh_computing.fn_kv_files_can_read(t.id_calc);
    $f$, k.schema, CASE WHEN k.has_q THEN ', t.q' ELSE '' END);

    -- The grid the running calculation publishes: one range a 10 s up to the calculation's
    -- time limit (300 s without one, 200 ranges at most), each with the drawing's floor as
    -- a surface, a smoke layer sinking from the ceiling, a row of no type and the floor's
    -- grid lines. A drawing without vertices is a 10 × 10 × 3 m box.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_stub_fill_grid(p_id uuid) RETURNS integer
      LANGUAGE plpgsql AS $b$
      DECLARE
        v_end double precision;
        v_count integer;
        b record;
      BEGIN
        DELETE FROM %1$I.tbl_sys_grid_s WHERE id_calc = p_id;
        DELETE FROM %1$I.tbl_sys_grid_rectangle_s WHERE id_calc = p_id;
        DELETE FROM %1$I.tbl_sys_grid_line_segment_s WHERE id_calc = p_id;
        SELECT greatest(10, coalesce(c.max_calc_time_second, 300))::double precision INTO v_end
        FROM %1$I.tbl_calcs_c c WHERE c.id = p_id;
        v_count := least(200, ceil(coalesce(v_end, 300) / 10)::integer);
        SELECT coalesce(min(x), 0) AS x0, coalesce(max(x), 10) AS x1, coalesce(min(y), 0) AS y0,
               coalesce(max(y), 10) AS y1, coalesce(min(z), 0) AS z0, coalesce(max(z), 3) AS z1
        INTO b FROM %1$I.tbl_vertex_c WHERE id_calc = p_id AND tid IS NULL;
        INSERT INTO %1$I.tbl_sys_grid_s (id_calc, t_in, t_out)
        SELECT p_id, r * 10, (r + 1) * 10 FROM generate_series(0, v_count - 1) r;
        -- corners 1 and 4 opposite: the client draws 1-2-3 and 4-2-3
        INSERT INTO %1$I.tbl_sys_grid_rectangle_s (id_calc, t_in, t_out, tp, x1, y1, z1, x2, y2, z2, x3, y3, z3, x4, y4, z4)
        SELECT p_id, r * 10, (r + 1) * 10, s.tp,
               b.x0, b.y0, s.z, b.x1, b.y0, s.z, b.x0, b.y1, s.z, b.x1, b.y1, s.z
        FROM generate_series(0, v_count - 1) r
        CROSS JOIN LATERAL (VALUES
          (1, b.z0),
          (0, b.z1 - (b.z1 - b.z0) * least(1.0, (r + 1)::double precision / v_count)),
          (-1, b.z0)) s (tp, z);
        INSERT INTO %1$I.tbl_sys_grid_line_segment_s (id_calc, t_in, t_out, x1, y1, z1, x2, y2, z2)
        SELECT p_id, r * 10, (r + 1) * 10, l.x1, l.y1, b.z0, l.x2, l.y2, b.z0
        FROM generate_series(0, v_count - 1) r
        CROSS JOIN LATERAL (
          SELECT b.x0 + (b.x1 - b.x0) * i / 4 AS x1, b.y0 AS y1, b.x0 + (b.x1 - b.x0) * i / 4 AS x2, b.y1 AS y2
          FROM generate_series(0, 4) i
          UNION ALL
          SELECT b.x0, b.y0 + (b.y1 - b.y0) * i / 4, b.x1, b.y0 + (b.y1 - b.y0) * i / 4
          FROM generate_series(0, 4) i) l;
        RETURN v_count;
      END;
      $b$;
    $f$, k.schema);

    -- The results of a finished calculation: a row every 10 s up to the fire time for each
    -- section of the saved drawing (in its order), the critical values the first section
    -- reaches, and the events of the fire room, the first door, detector and ventilation
    -- and of the first section. Returns the number of hazard rows.
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fn_stub_fill_results(p_id uuid) RETURNS integer
      LANGUAGE plpgsql AS $b$
      DECLARE
        c record;
        v_end bigint;
        v_t_crit double precision;
        v_o2_crit double precision;
        v_first uuid;
        v_count integer;
      BEGIN
        DELETE FROM %1$I.tbl_kv_calc_data_s WHERE id_calc = p_id;
        DELETE FROM %1$I.tbl_sys_calc_data_res_s WHERE id_calc = p_id;
        DELETE FROM %1$I.tbl_sys_calc_events_s WHERE id_calc = p_id;
        SELECT * INTO c FROM %1$I.tbl_calcs_c WHERE id = p_id;
        IF NOT FOUND THEN
          RETURN 0;
        END IF;
        v_end := greatest(10, coalesce(c.fire_time_second, c.max_calc_time_second, 300));
        v_t_crit := coalesce(c.critical_temperature, 70);
        v_o2_crit := coalesce(c.critical_o2, 0.226);
        SELECT p.id INTO v_first FROM %1$I.tbl_kv_plots p WHERE p.id_calc = p_id AND p.tid IS NULL ORDER BY p.ord LIMIT 1;

        -- kelvin; q in W/m²; the first section (n = 0) against the critical values, the
        -- others far from them
        INSERT INTO %1$I.tbl_kv_calc_data_s (id_calc, fire_time_second, id_plot, temperature, o2, co2, hcl, dm, co %2$s)
        SELECT p_id, t, s.id,
               CASE WHEN s.n = 0 THEN 293.15 + (v_t_crit + 273.15 - 293.15) * t / 145.0
                    ELSE 293.15 + 0.02 * t / s.n END,
               CASE WHEN s.n = 0 THEN 0.273 - (0.273 - v_o2_crit) * t / 115.0
                    ELSE 0.273 - 0.00001 * t / s.n END,
               0.0001 * t / (s.n + 1), 1e-09 * t / (s.n + 1), 0.001 * t / (s.n + 1), 1e-07 * t / (s.n + 1)
               %3$s
        FROM (SELECT p.id, (row_number() OVER (ORDER BY p.ord) - 1)::integer AS n
              FROM %1$I.tbl_kv_plots p WHERE p.id_calc = p_id AND p.tid IS NULL) s
        CROSS JOIN generate_series(0, v_end, 10) t
        ORDER BY s.n, t;
        GET DIAGNOSTICS v_count = ROW_COUNT;

        IF v_first IS NOT NULL THEN
          INSERT INTO %1$I.tbl_sys_calc_data_res_s (id_calc, id_plot, dff_name, fire_time_sec, danger_factor_value)
          VALUES (p_id, v_first, 'OFP_O2', 120, 0.273 - (0.273 - v_o2_crit) * 120 / 115.0),
                 (p_id, v_first, 'OFP_T', 150, (v_t_crit + 273.15 - 293.15) * 150 / 145.0 + 20);
        END IF;

        INSERT INTO %1$I.tbl_sys_calc_events_s (id_calc, id_room, id_type_event, firetime_second, event_data)
        SELECT p_id, c.id_fire_rooms, 1, 0, NULL WHERE c.id_fire_rooms IS NOT NULL;
        INSERT INTO %1$I.tbl_sys_calc_events_s (id_calc, id_embrasure, id_type_event, firetime_second, event_data)
        SELECT p_id, e.id, 2, 30.5, 'T = 60 °C' FROM %1$I.tbl_kv_embrasure e
        WHERE e.id_calc = p_id AND e.tid IS NULL AND NOT coalesce(e.is_window, false) ORDER BY e.ord LIMIT 1;
        INSERT INTO %1$I.tbl_sys_calc_events_s (id_calc, id_sensor, id_type_event, firetime_second, event_data)
        SELECT p_id, d.id, 5, 45, NULL FROM %1$I.tbl_kv_sensors d
        WHERE d.id_calc = p_id AND d.tid IS NULL ORDER BY d.ord LIMIT 1;
        INSERT INTO %1$I.tbl_sys_calc_events_s (id_calc, id_ventilation, id_type_event, firetime_second, event_data)
        SELECT p_id, v.id, 6, 60, NULL FROM %1$I.tbl_kv_ventilation v
        WHERE v.id_calc = p_id AND v.tid IS NULL ORDER BY v.ord LIMIT 1;
        INSERT INTO %1$I.tbl_sys_calc_events_s (id_calc, id_plot, id_type_event, firetime_second, event_data)
        SELECT p_id, v_first, 7, 120, 'OFP_O2' WHERE v_first IS NOT NULL;
        RETURN v_count;
      END;
      $b$;
    $f$, k.schema, CASE WHEN k.has_q THEN ', q' ELSE '' END,
         CASE WHEN k.has_q THEN ', CASE WHEN s.n = 0 THEN 1400.0 * t / 150.0 ELSE 500.0 * t / v_end / s.n END' ELSE '' END);
  END LOOP;
END;
$do$;

-- The reads of the integral and zone fire models: the columns the program's load reads,
-- in the order it reads them. They answer the session's bound user when the calculation
-- is his or shared with him (sh_computing.fn_kv_files_can_read, 40_computing_files.sql);
-- anyone else gets no row, so another user's calculation, a vanished one and one never
-- saved all read as "not found".

-- Both schemas get the same six functions; the zone model adds the flame height and the
-- absorbed part to the calculation and the smoke layer's boundary (zd) to the series,
-- and names the rooms' heat detector h_ofp_t2, ofp_t2.
DO $do$
DECLARE
  v_schema text;
  v_zone boolean;
  v_t text;
BEGIN
  FOREACH v_schema IN ARRAY ARRAY['sh_computing_integral', 'sh_computing_zone'] LOOP
    v_zone := v_schema = 'sh_computing_zone';
    v_t := CASE WHEN v_zone THEN '2' ELSE '' END;

    -- id_last_status first: the load reads it at once, the rest after the other reads
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fnw_calcs_s(p_id uuid)
      RETURNS TABLE (
        id_last_status integer, id_parent uuid, name text, description text, id_fire_placement uuid,
        fire_extinguishing_device boolean, id_combustible_substance uuid, after_calc_mode text, report_format text,
        geom_comb_subst_w double precision, geom_comb_subst_l double precision,
        geom_comb_subst_radius double precision, spill_square double precision,
        mass_combust_subst_m2 double precision, begin_temperature double precision,
        specific_heat_isobaric double precision, heat_loss_coeff double precision,
        completeness_combustion_coeff double precision, min_oxygen_concentration double precision,
        is_linear_speed_crop2_10min boolean, count_step double precision, max_calc_time_second integer,
        pressure_at_zero double precision, atmospheric_temperature double precision,
        forced_ventilation_time double precision, extraction_ventilation_time double precision,
        critical_temperature double precision, critical_o2 double precision, critical_co2 double precision,
        critical_hcl double precision, critical_co double precision, reflection_coeff double precision,
        visibility_threshold double precision, max_smoke_visibility_distance double precision,%2$s
        adiabat_value double precision, extraction_vent_delay double precision, forced_vent_delay double precision,
        q double precision, lin_speed double precision, psi_ud double precision, dm double precision,
        l_o2 double precision, l_co double precision, l_co2 double precision, l_hcl double precision,
        fire_time_second integer, calc_time_second integer, name_combustible_substance text)
      LANGUAGE sql STABLE AS $$
        SELECT f.id_last_status, f.id_parent, f.name, c.description, c.id_fire_placement,
               c.fire_extinguishing_device, c.id_combustible_substance, c.after_calc_mode, c.report_format,
               c.geom_comb_subst_w, c.geom_comb_subst_l, c.geom_comb_subst_radius, c.spill_square,
               c.mass_combust_subst_m2, c.begin_temperature, c.specific_heat_isobaric, c.heat_loss_coeff,
               c.completeness_combustion_coeff, c.min_oxygen_concentration, c.is_linear_speed_crop2_10min,
               c.count_step, c.max_calc_time_second, c.pressure_at_zero, c.atmospheric_temperature,
               c.forced_ventilation_time, c.extraction_ventilation_time, c.critical_temperature, c.critical_o2,
               c.critical_co2, c.critical_hcl, c.critical_co, c.reflection_coeff, c.visibility_threshold,
               c.max_smoke_visibility_distance,%3$s c.adiabat_value, c.extraction_vent_delay, c.forced_vent_delay,
               c.q, c.lin_speed, c.psi_ud, c.dm, c.l_o2, c.l_co, c.l_co2, c.l_hcl, c.fire_time_second,
               c.calc_time_second, s.name
        FROM %1$I.tbl_calcs_c c
        JOIN sh_computing.tbl_kv_files f ON f.id = c.id
        LEFT JOIN sh_computing.tbl_combustible_substance_c s ON s.id = c.id_combustible_substance
        WHERE c.id = p_id AND sh_computing.fn_kv_files_can_read(p_id);
      $$$f$, v_schema,
      CASE WHEN v_zone THEN ' flame_height double precision, absorption_part double precision,' ELSE '' END,
      CASE WHEN v_zone THEN ' c.flame_height, c.absorption_part,' ELSE '' END);

    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fnw_placements_s(p_id uuid)
      RETURNS TABLE (
        id uuid, name text, free_volume_percent double precision, width double precision, height double precision,
        length double precision, area double precision, work_zone_level double precision,
        platform_height double precision, level_difference double precision, floor_level double precision,
        start_illumination double precision, start_temperature_atmosphere double precision,
        vent_in_consumption_coeff double precision, vent_out_consumption_coeff double precision,
        %2$I double precision, %3$I double precision, h_ofp_nu double precision, ofp_nu double precision,
        is_old_in_cc_unit boolean, is_old_out_cc_unit boolean)
      LANGUAGE sql STABLE AS $$
        SELECT p.id, p.name, p.free_volume_percent, p.width, p.height, p.length, p.area, p.work_zone_level,
               p.platform_height, p.level_difference, p.floor_level, p.start_illumination,
               p.start_temperature_atmosphere, p.vent_in_consumption_coeff, p.vent_out_consumption_coeff,
               p.h_ofp_t, p.ofp_t, p.h_ofp_nu, p.ofp_nu, p.is_old_in_cc_unit, p.is_old_out_cc_unit
        FROM %1$I.tbl_placements_c p
        WHERE p.id_calc = p_id AND sh_computing.fn_kv_files_can_read(p_id)
        ORDER BY p.ord;
      $$$f$, v_schema, 'h_ofp_t' || v_t, 'ofp_t' || v_t);

    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fnw_embrasures_s(p_id uuid)
      RETURNS TABLE (
        id uuid, name text, id_placement1 uuid, id_placement2 uuid, square double precision,
        height double precision, width double precision, level double precision, consumption_coeff double precision,
        opening_temperature double precision, close_time double precision, slit_h1 double precision,
        slit_h2 double precision, slit_w1 double precision, slit_w2 double precision)
      LANGUAGE sql STABLE AS $$
        SELECT e.id, e.name, e.id_placement1, e.id_placement2, e.square, e.height, e.width, e.level,
               e.consumption_coeff, e.opening_temperature, e.close_time, e.slit_h1, e.slit_h2, e.slit_w1, e.slit_w2
        FROM %1$I.tbl_embrasures_c e
        WHERE e.id_calc = p_id AND sh_computing.fn_kv_files_can_read(p_id)
        ORDER BY e.ord;
      $$$f$, v_schema);

    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fnw_sys_calc_data_res_s(p_id uuid)
      RETURNS TABLE (id uuid, id_placement uuid, dff_name text, fire_time_sec double precision,
                     danger_factor_value double precision)
      LANGUAGE sql STABLE AS $$
        SELECT r.id, r.id_placement, r.dff_name, r.fire_time_sec, r.danger_factor_value
        FROM %1$I.tbl_calc_data_res r
        WHERE r.id_calc = p_id AND sh_computing.fn_kv_files_can_read(p_id)
        ORDER BY r.ord;
      $$$f$, v_schema);

    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fnw_sys_calc_events_s(p_id uuid)
      RETURNS TABLE (id uuid, id_embrasure uuid, id_placement uuid, id_type_event integer,
                     firetime_second double precision)
      LANGUAGE sql STABLE AS $$
        SELECT e.id, e.id_embrasure, e.id_placement, e.id_type_event, e.firetime_second
        FROM %1$I.tbl_calc_events e
        WHERE e.id_calc = p_id AND sh_computing.fn_kv_files_can_read(p_id)
        ORDER BY e.firetime_second, e.ord;
      $$$f$, v_schema);

    -- grouped by room in the rooms' order, each room's seconds ascending: the load counts
    -- a room's rows by consecutive runs of its id
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION %1$I.fnw_sys_calc_data_s(p_id uuid)
      RETURNS TABLE (id_placement uuid, fire_time_second integer, temperature double precision,
                     o2 double precision, co2 double precision, hcl double precision, dm double precision,
                     co double precision%2$s)
      LANGUAGE sql STABLE AS $$
        SELECT d.id_placement, d.fire_time_second, d.temperature, d.o2, d.co2, d.hcl, d.dm, d.co%3$s
        FROM %1$I.tbl_placements_c p
        JOIN %1$I.tbl_calc_data d ON d.id_calc = p.id_calc AND d.id_placement = p.id
        WHERE p.id_calc = p_id AND sh_computing.fn_kv_files_can_read(p_id)
        ORDER BY p.ord, d.fire_time_second;
      $$$f$, v_schema,
      CASE WHEN v_zone THEN ', zd double precision' ELSE '' END,
      CASE WHEN v_zone THEN ', d.zd' ELSE '' END);
  END LOOP;
END;
$do$;

-- The administrator's own field-model calculation, so that the field-model editor's page
-- "Панель администратора" opens for him on a drawing with its 3D model, results and video:
-- a folder of his and in it a copy of the demo user's computed "Склад" (89_field_calc.sql,
-- 90_field_results.sql), saved and started as the program does, so that the stand-in
-- computes it.

DO $$
DECLARE
  admin constant uuid := 'de000000-0000-4000-8000-000000000003';
  ip constant inet := '127.0.0.1';
  source constant uuid := 'df000000-0000-4000-8000-000000000008';
  folder constant uuid := 'df000000-0000-4000-8000-000000000090';
  calc constant uuid := 'df000000-0000-4000-8000-000000000091';
  s sh_computing_field.tbl_calcs_c;
BEGIN
  SELECT * INTO s FROM sh_computing_field.tbl_calcs_c WHERE id = source;
  IF NOT FOUND OR EXISTS (SELECT 1 FROM sh_computing_field.tbl_calcs_c WHERE id = calc) THEN
    RETURN;
  END IF;
  INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, version)
  VALUES (folder, NULL, admin, 'Проверка полевой модели', 0, 1)
  ON CONFLICT (id) DO NOTHING;
  -- the administrator's session, as after his login
  PERFORM set_config('var.oper_id_user', admin::text, true), set_config('var.oper_ip', host(ip), true),
          set_config('var.id_calc', calc::text, true), set_config('var.tid', '', true);
  PERFORM sh_computing_field.fn_kv_calcs_iu('Пожар на складе (проверка 3D модели)', s.description, folder,
    s.id_fire_rooms, s.id_fire_vertex, s.id_combustible_substance, s.mass_combust_subst_m2,
    s.begin_temperature_internal, s.begin_pressure_internal, s.begin_temperature_external,
    s.begin_pressure_external, s.min_oxygen_concentration, s.is_linear_speed_crop2_10min, s.after_calc_mode,
    s.report_format, s.max_calc_time_second, s.critical_temperature, s.critical_o2, s.critical_co2,
    s.critical_hcl, s.critical_co, s.reflection_coeff, s.visibility_threshold, s.max_smoke_visibility_distance,
    s.name_combustible_substance, s.q, s.lin_speed, s.psi_ud, s.dm, s.l_o2, s.l_co, s.l_co2, s.l_hcl, s.t_st,
    s.flame_height, s.extraction_vent_delay, s.forced_vent_delay, s.natural_vent_delay, s.forced_ventilation_time,
    s.extraction_ventilation_time, s.natural_ventilation_time, s.free_volume, s.fire_extinguishing_device,
    s.error_3d, s.critical_q, s.ef, s.graphic_data);
  -- the drawing and its 3D model as the source holds them now (ids are keys per calculation)
  PERFORM sh_computing.fn_kv_field_drawing_copy('sh_computing_field', source, 'sh_computing_field', calc, NULL);
  PERFORM sh_computing_field.fn_kv_create_tid(calc);
  PERFORM sh_computing_field.fn_calcs_start_u(admin, ip, calc, 'CALC_START');
END;
$$;

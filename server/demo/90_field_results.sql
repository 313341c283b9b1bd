-- The demo's finished field-model calculation "Склад" (89_field_calc.sql) gets a smoke
-- detector at the fire in its first room, and the stand-in computation's results are made
-- again with it: the events then name a door, the detector and a ventilation besides the
-- fire room and the section that reaches its critical values.

DO $$
DECLARE
  owner constant uuid := 'de000000-0000-4000-8000-000000000001';
  calc constant uuid := 'df000000-0000-4000-8000-000000000008';
BEGIN
  IF NOT EXISTS (SELECT 1 FROM sh_computing_field.tbl_calcs_c WHERE id = calc)
     OR EXISTS (SELECT 1 FROM sh_computing_field.tbl_kv_sensors WHERE id_calc = calc AND tid IS NULL) THEN
    RETURN;
  END IF;
  PERFORM set_config('var.oper_id_user', owner::text, true), set_config('var.oper_ip', '127.0.0.1', true),
          set_config('var.id_calc', calc::text, true), set_config('var.tid', '', true);
  INSERT INTO sh_computing_field.tbl_kv_sensors (id_calc, id, name, threshold, is_heat_sensor, level, id_room, id_vertex, i_id)
  VALUES (calc, '7d3c1f52-5a0e-4c1b-9e7a-2f64b8d0c913', 'Датчик 1', 0.2, false, 2.9,
          'c1257679-00bf-48e2-ac12-1b64e8f54c0f', 'f9ceb1fb-e151-4489-b7d1-9ce7d2880932', 0);
  PERFORM sh_computing_field.fn_stub_fill_results(calc);
END;
$$;

-- The colleague's field-model calculation he shares with the demo user for copying
-- ("Пожар на складе сырья", 58_shared_grants.sql): the draft's parameters and drawing of
-- 89_field_calc.sql under his name, not started, so that it opens and copies as it is listed.

DO $$
DECLARE
  owner constant uuid := 'de000000-0000-4000-8000-000000000002';
  source constant uuid := 'df000000-0000-4000-8000-000000000006';
  calc constant uuid := 'df000000-0000-4000-8000-000000000060';
  v_name constant text := 'Пожар на складе сырья';
BEGIN
  IF EXISTS (SELECT 1 FROM sh_computing_field.tbl_calcs_c WHERE id = calc)
     OR NOT EXISTS (SELECT 1 FROM sh_computing_field.tbl_calcs_c WHERE id = source)
     OR NOT EXISTS (SELECT 1 FROM sh_computing.tbl_kv_files WHERE id = calc AND id_user = owner) THEN
    RETURN;
  END IF;
  PERFORM set_config('var.oper_id_user', owner::text, true), set_config('var.oper_ip', '127.0.0.1', true),
          set_config('var.id_calc', calc::text, true), set_config('var.tid', '', true);
  INSERT INTO sh_computing_field.tbl_calcs_c
  SELECT (jsonb_populate_record(NULL::sh_computing_field.tbl_calcs_c, to_jsonb(c) || jsonb_build_object(
            'id', calc, 'name', v_name, 'description', 'Склад сырья: два этажа, стеллажи',
            'report_format', replace(c.report_format, '<sectionTitle>' || c.name || '</sectionTitle>',
                                     '<sectionTitle>' || v_name || '</sectionTitle>'),
            'oper_date', clock_timestamp()::timestamp))).*
  FROM sh_computing_field.tbl_calcs_c c WHERE c.id = source;
  PERFORM sh_computing.fn_kv_field_drawing_copy('sh_computing_field', source, 'sh_computing_field', calc, NULL);
  -- saved once, as the program's save keeps a version
  PERFORM sh_computing_field.fn_kv_create_tid(calc);
END;
$$;

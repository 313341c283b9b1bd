-- A demo field-model calculation of the demo user stored in the older format (its row's
-- version NULL), as calculations saved by earlier programs still lie on the server:
-- "Пожар на складе (старый формат)", at the top of the tree, not started. Its drawing is
-- the draft's of 89_field_calc.sql, stored the way the older format stored it:
--   * no outline and no links of the fire plane: the plane is the triangles of the fire
--     type (3) lying on the fire room's floor, flame_height below the plane;
--   * no outlines of the measurement sections: each is its face on its room's floor, its
--     working-zone level below the section;
--   * the outlines of rooms, openings, removed volumes and ventilations relative to the
--     rows' own levels, and the ventilations' levels relative to their rooms' floors.
-- The program opens it with its fire plane and sections; saved again, it is of the current
-- format.

DO $$
DECLARE
  owner constant uuid := 'de000000-0000-4000-8000-000000000001';
  ip constant inet := '127.0.0.1';
  source constant uuid := 'df000000-0000-4000-8000-000000000006';
  calc constant uuid := 'df000000-0000-4000-8000-000000000890';
  v_name constant text := 'Пожар на складе (старый формат)';
BEGIN
  IF EXISTS (SELECT 1 FROM sh_computing_field.tbl_calcs_c WHERE id = calc)
     OR NOT EXISTS (SELECT 1 FROM sh_computing_field.tbl_calcs_c WHERE id = source) THEN
    RETURN;
  END IF;
  -- the owner's session, as after his login
  PERFORM set_config('var.oper_id_user', owner::text, true), set_config('var.oper_ip', host(ip), true),
          set_config('var.id_calc', calc::text, true), set_config('var.tid', '', true);
  PERFORM sh_computing.fn_kv_calc_file_save(owner, ip, calc, NULL, v_name, 3);
  -- the draft's parameters under the new name, of no version
  INSERT INTO sh_computing_field.tbl_calcs_c
  SELECT (jsonb_populate_record(NULL::sh_computing_field.tbl_calcs_c, to_jsonb(c) || jsonb_build_object(
            'id', calc, 'name', v_name, 'description', 'Склад с мебелью, два этажа: расчёт прежней версии программы',
            'report_format', replace(c.report_format, '<sectionTitle>' || c.name || '</sectionTitle>',
                                     '<sectionTitle>' || v_name || '</sectionTitle>'),
            'version', NULL, 'oper_date', clock_timestamp()::timestamp))).*
  FROM sh_computing_field.tbl_calcs_c c WHERE c.id = source;

  -- the draft's current drawing, each table in the order it was written
  PERFORM sh_computing.fn_kv_field_drawing_copy('sh_computing_field', source, 'sh_computing_field', calc, NULL);

  -- what the older format did not store
  DELETE FROM sh_computing_field.tbl_fire_vertices_2d_c WHERE id_calc = calc;
  DELETE FROM sh_computing_field.tbl_fire_triangles_c WHERE id_calc = calc;
  DELETE FROM sh_computing_field.tbl_plot_vertices_2d_c WHERE id_calc = calc;

  -- outlines relative to the rows' levels (each outline point is a vertex of its own)
  UPDATE sh_computing_field.tbl_vertex_c v SET z = v.z - coalesce(r.floor_level, 0)
  FROM sh_computing_field.tbl_rooms_vertices_2d_c l
  JOIN sh_computing_field.tbl_kv_rooms r ON r.id_calc = l.id_calc AND r.tid IS NULL AND r.id = l.id_room
  WHERE l.id_calc = calc AND l.tid IS NULL AND v.id_calc = calc AND v.tid IS NULL AND v.id = l.id_vertex;
  UPDATE sh_computing_field.tbl_vertex_c v SET z = v.z - coalesce(r.level, 0)
  FROM sh_computing_field.tbl_removed_volume_vertices_2d_c l
  JOIN sh_computing_field.tbl_kv_removed_volumes r ON r.id_calc = l.id_calc AND r.tid IS NULL
    AND r.id = l.id_removed_volume
  WHERE l.id_calc = calc AND l.tid IS NULL AND v.id_calc = calc AND v.tid IS NULL AND v.id = l.id_vertex;
  UPDATE sh_computing_field.tbl_vertex_c v SET z = v.z - coalesce(e.level, 0)
  FROM sh_computing_field.tbl_embrasures_vertices_2d_c l
  JOIN sh_computing_field.tbl_kv_embrasure e ON e.id_calc = l.id_calc AND e.tid IS NULL AND e.id = l.id_embrasure
  WHERE l.id_calc = calc AND l.tid IS NULL AND v.id_calc = calc AND v.tid IS NULL AND v.id = l.id_vertex;
  UPDATE sh_computing_field.tbl_vertex_c v SET z = v.z - coalesce(w.from_level, 0)
  FROM sh_computing_field.tbl_ventilation_vertices_2d_c l
  JOIN sh_computing_field.tbl_kv_ventilation w ON w.id_calc = l.id_calc AND w.tid IS NULL AND w.id = l.id_ventilation
  WHERE l.id_calc = calc AND l.tid IS NULL AND v.id_calc = calc AND v.tid IS NULL AND v.id = l.id_vertex;
  -- a ventilation's levels above its room's floor
  UPDATE sh_computing_field.tbl_kv_ventilation w
  SET from_level = w.from_level - r.floor_level, to_level = w.to_level - r.floor_level
  FROM sh_computing_field.tbl_kv_rooms r
  WHERE w.id_calc = calc AND w.tid IS NULL AND r.id_calc = calc AND r.tid IS NULL AND r.id = w.id_room;
END;
$$;

-- The legislation library: a label tree whose rows come children-first (children sort
-- before their parents), a label under two links, and documents served by the web
-- stand-in, one without an extension and one with ":" in its file name.
INSERT INTO sh_sfod.tbl_kv_label (id_label, id_interface, id_parent, name, sort_order) VALUES
  ('a1e0c001-0000-4000-8000-000000000004', 'c13fa85c-8baa-432e-9bb6-3facc1d481a4',
   'a1e0c001-0000-4000-8000-000000000003', 'Пожарная безопасность зданий', 1),
  ('a1e0c001-0000-4000-8000-000000000003', 'c13fa85c-8baa-432e-9bb6-3facc1d481a4',
   'a1e0c001-0000-4000-8000-000000000001', 'Своды правил', 2),
  ('a1e0c001-0000-4000-8000-000000000005', 'c13fa85c-8baa-432e-9bb6-3facc1d481a4',
   'a1e0c001-0000-4000-8000-000000000002', 'Технический регламент', 3),
  ('a1e0c001-0000-4000-8000-000000000001', 'c13fa85c-8baa-432e-9bb6-3facc1d481a4', NULL, 'Нормативные документы', 4),
  ('a1e0c001-0000-4000-8000-000000000002', 'c13fa85c-8baa-432e-9bb6-3facc1d481a4', NULL, 'Федеральные законы', 5)
ON CONFLICT (id_label) DO NOTHING;

-- "Технический регламент" also stands under "Нормативные документы".
INSERT INTO sh_sfod.tbl_kv_label_link (id_label_from, id_label_to, sort_order) VALUES
  ('a1e0c001-0000-4000-8000-000000000001', 'a1e0c001-0000-4000-8000-000000000005', 6)
ON CONFLICT (id_label_from, id_label_to) DO NOTHING;

INSERT INTO sh_sfod.tbl_kv_fod (id, id_sfod, name, description, filename_on_disc, sort) VALUES
  ('a1e0f0d0-0000-4000-8000-000000000001', 'c13fa85c-8baa-432e-9bb6-3facc1d481a4',
   'Технический регламент о требованиях пожарной безопасности',
   'Федеральный закон от 22.07.2008 № 123-ФЗ.', 'fz123', 1),
  ('a1e0f0d0-0000-4000-8000-000000000002', 'c13fa85c-8baa-432e-9bb6-3facc1d481a4',
   'Свод правил: эвакуационные пути и выходы', 'Требования к путям эвакуации.', 'SP1:2020.docx', 2),
  ('a1e0f0d0-0000-4000-8000-000000000003', 'c13fa85c-8baa-432e-9bb6-3facc1d481a4',
   'Методика определения расчётных величин пожарного риска', 'Приказ МЧС.', 'metodika.html', 3)
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_sfod.tbl_kv_fod_label (id_fod, id_label) VALUES
  ('a1e0f0d0-0000-4000-8000-000000000001', 'a1e0c001-0000-4000-8000-000000000005'),
  ('a1e0f0d0-0000-4000-8000-000000000002', 'a1e0c001-0000-4000-8000-000000000004'),
  ('a1e0f0d0-0000-4000-8000-000000000003', 'a1e0c001-0000-4000-8000-000000000003')
ON CONFLICT (id_fod, id_label) DO NOTHING;

-- The documents' files, keyed by file name and extension ("docx" when it has none).
INSERT INTO sh_web.tbl_reports (id, fmt, name, content) VALUES
  ('fz123', 'docx', 'Технический регламент', convert_to('Технический регламент о требованиях пожарной безопасности', 'UTF8')),
  ('SP1:2020.docx', 'docx', 'Свод правил', convert_to('Свод правил: эвакуационные пути и выходы', 'UTF8')),
  ('metodika.html', 'html', 'Методика',
   convert_to('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Методика</title></head>'
              '<body><h1>Методика определения расчётных величин пожарного риска</h1></body></html>', 'UTF8'))
ON CONFLICT (id, fmt) DO NOTHING;

-- Reference rows of the industrial-risk model's small catalogues (no owner: nobody
-- changes them): two underlying surfaces, the literature with the rows every
-- calculation cites, and a tree of fire-safety measures with the ones every calculation
-- takes. The demo calculations of the model name these ids.
INSERT INTO sh_computing_industrial_accident.tbl_underlayer_c
  (id, name, heat_conductivity_coeff, specific_heat, density)
VALUES
  ('a7900000-0000-4000-8000-000000000001', 'Бетон', 1.3, 840, 2200),
  ('a7900000-0000-4000-8000-000000000002', 'Грунт песчаный', 0.35, 800, 1600)
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_computing_industrial_accident.tbl_literature_c (id, reference, required)
VALUES
  ('a7910000-0000-4000-8000-000000000001',
   'Федеральный закон от 22.07.2008 № 123-ФЗ «Технический регламент о требованиях пожарной безопасности»', true),
  ('a7910000-0000-4000-8000-000000000002',
   'Методика определения расчетных величин пожарного риска на производственных объектах', true),
  ('a7910000-0000-4000-8000-000000000003', 'ГОСТ Р 12.3.047-2012 ССБТ. Пожарная безопасность технологических процессов',
   false),
  ('a7910000-0000-4000-8000-000000000004', 'Пособие по применению методики расчета пожарного риска', false)
ON CONFLICT (id) DO NOTHING;

-- Two top-level groups with their measures; the group of technical measures and its
-- first measure belong to every calculation.
INSERT INTO sh_computing_industrial_accident.tbl_activity_c (id, id_parent, label, required)
VALUES
  ('a7920000-0000-4000-8000-000000000001', NULL, 'Технические мероприятия', true),
  ('a7920000-0000-4000-8000-000000000002', NULL, 'Организационные мероприятия', false)
ON CONFLICT (id) DO NOTHING;
INSERT INTO sh_computing_industrial_accident.tbl_activity_c (id, id_parent, label, required)
VALUES
  ('a7920000-0000-4000-8000-000000000011', 'a7920000-0000-4000-8000-000000000001',
   'Обвалование резервуаров', true),
  ('a7920000-0000-4000-8000-000000000012', 'a7920000-0000-4000-8000-000000000001',
   'Автоматическая установка пожаротушения', false),
  ('a7920000-0000-4000-8000-000000000021', 'a7920000-0000-4000-8000-000000000002',
   'Обучение персонала мерам пожарной безопасности', false)
ON CONFLICT (id) DO NOTHING;

-- The standard set of typical people projections (no owner: read-only for every user),
-- the calculations' default among it, and one row owned by the demo user's
-- colleague that the demo user may read but not change.
INSERT INTO sh_computing_ete_it.tbl_typical_people_projections_c
  (id, name, description, id_mobility_group, a, c, people_projection, is_standard)
VALUES
  ('669525fb-69fa-4c98-a1b6-4f8f9ada6608', 'Взрослый человек в летней одежде', 'Люди без ограничений мобильности',
   1, 0.46, 0.28, 0.1, true),
  ('669525fb-69fa-4c98-a1b6-4f8f9ada6609', 'Взрослый человек в зимней одежде', 'Люди без ограничений мобильности',
   1, 0.5, 0.32, 0.125, true),
  ('669525fb-69fa-4c98-a1b6-4f8f9ada660a', 'Подросток', 'Люди без ограничений мобильности', 1, 0.38, 0.22, 0.07, true),
  ('669525fb-69fa-4c98-a1b6-4f8f9ada660b', 'Человек с ребёнком на руках', 'Люди без ограничений мобильности',
   1, 0.6, 0.46, 0.26, true),
  ('669525fb-69fa-4c98-a1b6-4f8f9ada660c', 'Человек пожилого возраста', 'Мобильность снижена из-за старения',
   2, 0.48, 0.3, 0.2, true),
  ('669525fb-69fa-4c98-a1b6-4f8f9ada660d', 'Человек на костылях', 'Дополнительные опоры при движении',
   3, 0.9, 0.7, 0.3, true),
  ('669525fb-69fa-4c98-a1b6-4f8f9ada660e', 'Человек на кресле-коляске', 'Передвигается на кресле-коляске',
   4, 0.7, 1.2, 0.96, true)
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_computing_ete_it.tbl_typical_people_projections_c
  (id, name, description, id_mobility_group, a, c, people_projection, id_user_owner, oper_id_user)
VALUES
  ('669525fb-69fa-4c98-a1b6-4f8f9ada6620', 'Посетитель с багажом', 'Добавлен коллегой', 1, 0.7, 0.5, 0.3,
   'de000000-0000-4000-8000-000000000002', 'de000000-0000-4000-8000-000000000002')
ON CONFLICT (id) DO NOTHING;

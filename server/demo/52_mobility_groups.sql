-- The usual four mobility groups: projection areas of one person in m², and which
-- kinds of path section the people of each group can pass (wheelchair users take no
-- stairs).
INSERT INTO sh_computing_evac_time.tbl_sys_mobility_group
  (id, short_name, description, f_def, sort, horisontal, embrasure, ladder_down, ladder_up, ramp_down, ramp_up)
VALUES
  (1, 'М1', 'Люди, не имеющие ограничений мобильности', 0.1, 1, true, true, true, true, true, true),
  (2, 'М2', 'Люди, мобильность которых снижена из-за старения (инвалиды по старости, на протезах, по зрению)',
   0.2, 2, true, true, true, true, true, true),
  (3, 'М3', 'Инвалиды, использующие при движении дополнительные опоры (костыли, палки)', 0.3, 3,
   true, true, true, true, true, true),
  (4, 'М4', 'Инвалиды, передвигающиеся на креслах-колясках', 0.96, 4, true, true, false, false, true, true)
ON CONFLICT (id) DO NOTHING;

-- FDS base materials and the demo loads that point to them. Heats of combustion are in
-- J/kg; a liquid load stores lin_speed -1 with its stabilisation time, a solid t_st 0.
INSERT INTO sh_computing_fds.tbl_base_mat_cs_c (id, name, a, mf)
VALUES
  ('d0000000-0000-4000-8000-000000000001', 'Древесина', 0.85, 162.1),
  ('d0000000-0000-4000-8000-000000000002', 'Поливинилхлорид', 1.05, 62.5),
  ('d0000000-0000-4000-8000-000000000003', 'Пенополиуретан', 0.95, 130.0)
ON CONFLICT (id) DO NOTHING;

-- The reference loads of the older catalogue: the furniture burns as wood, the petrol
-- is marked liquid the way both catalogues read it.
UPDATE sh_computing.tbl_combustible_substance_c
SET id_base_mat_cs = 'd0000000-0000-4000-8000-000000000001', t_st = 0
WHERE id = 'c0000000-0000-4000-8000-000000000001';
UPDATE sh_computing.tbl_combustible_substance_c
SET lin_speed = -1, t_st = 60
WHERE id = 'c0000000-0000-4000-8000-000000000002';
UPDATE sh_computing.tbl_combustible_substance_c
SET t_st = 0
WHERE id = 'c0000000-0000-4000-8000-000000000003';

INSERT INTO sh_computing.tbl_combustible_substance_c
  (id, name, q, lin_speed, psi_ud, dm, l_o2, l_co, l_co2, l_hcl, id_base_mat_cs, t_st, description)
VALUES
  ('c0000000-0000-4000-8000-000000000004', 'Кабели АВВГ (ПВХ оболочка)', 25000000, 0.0071, 0.0244, 635, 2.19,
   0.1295, 0.398, 0.0109, 'd0000000-0000-4000-8000-000000000002', 0, 'Кабельные линии'),
  ('c0000000-0000-4000-8000-000000000005', 'Дизельное топливо', 45400000, -1, 0.042, 620, 3.37, 0.0122, 3.16, 0,
   NULL, 90, 'Горючая жидкость')
ON CONFLICT (id) DO NOTHING;

-- Reference loads of the older models' catalogue (nobody owns them, so nobody changes
-- them): solid loads and a liquid (a missing spread speed marks a liquid), each with every
-- number a model needs, so that any of them can be chosen and saved. Heats of combustion
-- are in J/kg.
INSERT INTO sh_computing.tbl_combustible_substance_c
  (id, name, q, lin_speed, psi_ud, dm, l_o2, l_co, l_co2, l_hcl, description)
VALUES
  ('c0000000-0000-4000-8000-000000000001', 'Мебель + бытовые изделия', 13800000, 0.0108, 0.0145, 270, 1.03, 0.0022,
   0.203, 0.014, 'Типовая пожарная нагрузка жилых помещений'),
  ('c0000000-0000-4000-8000-000000000002', 'Бензин А-76', 43600000, NULL, 0.059, 256, 3.35, 0.0311, 2.8, 0,
   'Горючая жидкость'),
  ('c0000000-0000-4000-8000-000000000003', 'Картон гофрированный', 16400000, 0.0042, 0.0103, 130, 1.15, 0.0036,
   1.07, 0, 'Упаковка и тара на складах')
ON CONFLICT (id) DO NOTHING;
-- a server that holds the row from before keeps no load without its heat
UPDATE sh_computing.tbl_combustible_substance_c
SET q = 16400000, description = 'Упаковка и тара на складах'
WHERE id = 'c0000000-0000-4000-8000-000000000003' AND q IS NULL;

-- The demo user and the administrator add, change and delete loads of their own.
INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name)
  SELECT u::uuid, k
  FROM unnest(ARRAY['de000000-0000-4000-8000-000000000001', 'de000000-0000-4000-8000-000000000003']) AS u,
       unnest(ARRAY['FF_RET_IMODEL_COMB_SUBSTANCE_INSERT', 'FF_RET_IMODEL_COMB_SUBSTANCE_UPDATE',
                    'FF_RET_IMODEL_COMB_SUBSTANCE_DELETE']) AS k
  WHERE NOT EXISTS (SELECT 1 FROM sh_admin.tbl_af_user_ff_access a WHERE a.id_user = u::uuid AND a.name = k);

-- The file types the demo users may create: the folder and every calculation kind the
-- program registers (a model adds its type name here when it registers its kind).
INSERT INTO sh_computing.tbl_sys_file_type_access (id_user, name_file_type)
SELECT u.id_user, t.name_file_type
FROM (VALUES ('de000000-0000-4000-8000-000000000001'::uuid),
             ('de000000-0000-4000-8000-000000000002'::uuid),
             ('de000000-0000-4000-8000-000000000003'::uuid)) AS u (id_user)
CROSS JOIN (VALUES ('TF_FOLDER'), ('TF_CALC_NET_IM'), ('TF_CALC_OFP_ZONE'), ('TF_CRIT_TIME_6M')) AS t (name_file_type)
WHERE NOT EXISTS (SELECT 1 FROM sh_computing.tbl_sys_file_type_access a
                  WHERE a.id_user = u.id_user AND a.name_file_type = t.name_file_type);

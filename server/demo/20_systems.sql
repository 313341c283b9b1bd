-- The demo users may create what every activated account may: the folder and every
-- calculation kind the program registers (the starter types of server/schema/20_systems.sql).
SELECT sh_computing.fn_kv_file_types_grant_starter(u.id_user)
FROM (VALUES ('de000000-0000-4000-8000-000000000001'::uuid),
             ('de000000-0000-4000-8000-000000000002'::uuid),
             ('de000000-0000-4000-8000-000000000003'::uuid)) AS u (id_user);

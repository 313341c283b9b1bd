-- Passwords, phones and accounts of the demo users (README.md lists the passwords).
UPDATE sh_admin.tbl_users u
SET password = crypt(d.password, gen_salt('bf', 6)), phone_num = d.phone, id_account = d.account, is_active = true
FROM (VALUES
  ('de000000-0000-4000-8000-000000000001'::uuid, 'demo2024', '+7 900 000-00-01', 'dc000000-0000-4000-8000-000000000001'::uuid),
  ('de000000-0000-4000-8000-000000000002'::uuid, 'colleague2024', '+7 900 000-00-02', 'dc000000-0000-4000-8000-000000000002'::uuid),
  ('de000000-0000-4000-8000-000000000003'::uuid, 'admin2024', '+7 900 000-00-03', 'dc000000-0000-4000-8000-000000000003'::uuid)
) AS d (id, password, phone, account)
WHERE u.id = d.id AND u.password IS NULL;

-- The partner programme's demo: "demo" is an active partner with agents, operations paid
-- and unpaid and two files; "colleague" has a working contract; three more partners stand
-- in review, archived (with agents of their own) and without a contract; the
-- administrator may run the programme. The templates use every placeholder and both blocks.
INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name)
  SELECT 'de000000-0000-4000-8000-000000000003', 'FF_ADMIN_PROMOCONTRACT'
  WHERE NOT EXISTS (SELECT 1 FROM sh_admin.tbl_af_user_ff_access
                    WHERE id_user = 'de000000-0000-4000-8000-000000000003' AND name = 'FF_ADMIN_PROMOCONTRACT');

INSERT INTO sh_admin.tbl_users (id, login, name, email, promo_code, time_create) VALUES
  ('de000000-0000-4000-8000-000000000021', 'partner_review', 'Сидоров С. С.', 'review@example.org', '', now()),
  ('de000000-0000-4000-8000-000000000022', 'partner_archive', 'Кузнецова А. В.', 'archive@example.org', '', now()),
  ('de000000-0000-4000-8000-000000000023', 'partner_none', 'Смирнов Н. Н.', 'none@example.org', '', now()),
  ('de000000-0000-4000-8000-000000000031', 'agent_one', '', 'agent1@example.org', 'DEMOPR01',
   date_trunc('month', now()) - interval '2 months'),
  ('de000000-0000-4000-8000-000000000032', 'agent_two', '', 'agent2@example.org', 'DEMOPR01',
   date_trunc('month', now()) - interval '1 month'),
  ('de000000-0000-4000-8000-000000000033', 'agent_old', '', 'agent3@example.org', 'ARCHPR04',
   date_trunc('month', now()) - interval '3 months')
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_service.tbl_kv_promo_contract (id, id_user, status, number, promocode, date_activate, doc_date,
    surname, firstname, middle_name, id_num, id_serial, id_issued_name, id_issued_num_div, id_date, id_address,
    mail_address, mail_index, inn, snils, bank, rs, ks, bik, percent_bonus, bonus_inteval_days) VALUES
  ('de000000-0000-4000-8000-000000000101', 'de000000-0000-4000-8000-000000000001', 3, '101', 'DEMOPR01',
   date_trunc('month', now()) - interval '3 months', date_trunc('month', now()) - interval '3 months',
   'Демидов', 'Дмитрий', 'Олегович', '654321', '4512', 'ОВД Тверского района г. Москвы', '770-001', '2012-04-18',
   'Москва, ул. Арбат, 2', 'Москва, ул. Тверская, 1', '125009', '770012345678', '112-233-445 95',
   'ПАО "Банк"', '40817810000000000001', '30101810400000000225', '044525225', 10, 365),
  ('de000000-0000-4000-8000-000000000102', 'de000000-0000-4000-8000-000000000002', 1, '102', '',
   now(), now(), 'Иванов', 'Иван', 'Иванович', '', '', '', '', NULL, '', '', '', '', '', '', '', '', '', 10, 365),
  ('de000000-0000-4000-8000-000000000103', 'de000000-0000-4000-8000-000000000021', 2, '103', '',
   now(), now(), 'Сидоров', 'Сергей', 'Сергеевич', '111222', '4001', 'УФМС', '400-002', '2015-06-01',
   'Калуга, ул. Ленина, 5', 'Калуга, ул. Ленина, 5', '248000', '400111222333', '', 'ПАО "Банк"',
   '40817810000000000002', '30101810400000000225', '044525225', 10, 365),
  ('de000000-0000-4000-8000-000000000104', 'de000000-0000-4000-8000-000000000022', 4, '104', 'ARCHPR04',
   date_trunc('month', now()) - interval '4 months', date_trunc('month', now()) - interval '4 months',
   'Кузнецова', 'Анна', 'Викторовна', '333444', '4602', 'ОВД', '500-003', '2009-09-09', 'Тула, пр. Мира, 7',
   'Тула, пр. Мира, 7', '300000', '710333444555', '', 'АО "Банк"', '40817810000000000003',
   '30101810400000000226', '044525226', 15, 180)
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_service.tbl_kv_promo_operation (id, id_user, operation_date, type_account, account_description,
    bh_description, bh_amount, cashe_date) VALUES
  ('de000000-0000-4000-8000-000000000201', 'de000000-0000-4000-8000-000000000031',
   date_trunc('month', now()) - interval '2 months' + interval '3 days', 1, 'Лицевой счёт', 'Оплата доступа на год',
   12000, date_trunc('month', now()) - interval '1 month' + interval '5 days'),
  ('de000000-0000-4000-8000-000000000202', 'de000000-0000-4000-8000-000000000031',
   date_trunc('month', now()) - interval '1 month' + interval '2 days', 1, 'Лицевой счёт', 'Продление доступа',
   3000, NULL),
  ('de000000-0000-4000-8000-000000000203', 'de000000-0000-4000-8000-000000000032',
   date_trunc('month', now()) - interval '1 month' + interval '9 days', 2, 'Карта', 'Оплата доступа на месяц',
   1500, NULL),
  ('de000000-0000-4000-8000-000000000204', 'de000000-0000-4000-8000-000000000033',
   date_trunc('month', now()) - interval '3 months' + interval '4 days', 1, 'Лицевой счёт', 'Оплата доступа',
   6000, date_trunc('month', now()) - interval '2 months')
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_service.tbl_kv_promo_contract_bin (id, id_promo_contract, bin_name, description, bin) VALUES
  ('de000000-0000-4000-8000-000000000301', 'de000000-0000-4000-8000-000000000101', 'договор_101.txt',
   'Подписанный договор', convert_to('Договор № 101 подписан.', 'UTF8')),
  ('de000000-0000-4000-8000-000000000302', 'de000000-0000-4000-8000-000000000101', 'реквизиты.txt',
   'Банковские реквизиты', convert_to('БИК 044525225', 'UTF8'))
ON CONFLICT (id) DO NOTHING;

INSERT INTO sh_service.tbl_kv_promo_templates (id, agr, report, agency_reg, detail_bonus) VALUES (1,
$t$<html><head><meta charset="utf-8"></head><body>
<h2>Агентский договор № %ORDERNUM%</h2>
<p>г. Москва, %DATE_DD_MON_YYYY% (%DATE_DD_MM_YYYY%)</p>
<p>%AGENT_NAME_1% (пользователь <!-- %LOGIN% -->), далее «Агент», и Общество заключили настоящий договор.</p>
<p>Вознаграждение Агента: %AGENT_BONUS% % от оплат привлечённых пользователей в течение
%AGENT_BONUS_INTERVAL_DAYS% дней.</p>
<table border="1">
<tr><td>Логин</td><td>%LOGIN%</td></tr><tr><td>ИНН</td><td>%INN%</td></tr><tr><td>СНИЛС</td><td>%SNILS%</td></tr>
<tr><td>Банк</td><td>%BANK%, р/с %RS%, к/с %KS%, БИК %BIK%</td></tr>
<tr><td>Почтовый адрес</td><td>%ADDRES_FULL% (индекс %ADDRES_INDEX%, адрес %ADDRES%)</td></tr>
<tr><td>Паспорт</td><td>серия %PASSP_SERIES% № %PASSP_NUM%, выдан %PASSP_DATE% %PASSP_ISSUED%, код %PASSP_CODE%</td></tr>
<tr><td>Адрес регистрации</td><td>%PASSP_ADDR%</td></tr>
</table>
<p>Агент ____________ %AGENT_IO_FAM%</p></body></html>$t$,
$t$<html><head><meta charset="utf-8"></head><body>
<h2>Отчёт агента по договору № %ORDERNUM% от %DATE_DD_MM_YYYY%</h2>
<p>за период с %REPORT_FD_DD_MM_YYYY% по %REPORT_LD_DD_MM_YYYY% (%REPORT_FD_DD_MON_YYYY% — %REPORT_LD_DD_MON_YYYY%)</p>
<table border="1"><tr><th>№</th><th>Пользователь</th><th>Зарегистрирован</th><th>Оплачено</th><th>Вознаграждение</th></tr>
<!-- %kv.queryRes.begin <tr><td>%queryRes.RowCounter</td><td>%queryRes.login</td><td>%queryRes.time_created</td>
<td>%queryRes.bh_amount</td><td>%queryRes.bonus</td></tr> %kv.queryRes.end -->
</table><p>Агент ____________ %AGENT_IO_FAM%</p></body></html>$t$,
$t$<html><head><meta charset="utf-8"></head><body>
<h2>Реестр агентов за период с %REPORT_FD_DD_MM_YYYY% по %REPORT_LD_DD_MM_YYYY%</h2>
<table border="1"><tr><th>№</th><th>Договор</th><th>Агент</th><th>Логин</th><th>Вознаграждение</th><th>НДФЛ</th><th>К выплате</th></tr>
<!-- %kv.queryRes.begin <tr><td>%queryRes.RowCounter</td><td>%queryRes.number</td><td>%queryRes.surname %queryRes.firstname %queryRes.middle_name</td>
<td>%queryRes.login</td><td>%queryRes.bonus</td><td>%queryRes.nalog</td><td>%queryRes.pctb_amount</td></tr> %kv.queryRes.end -->
<!-- %kv.queryResSum.begin <tr><th colspan="4">Итого</th><th>%queryResSum.bonus</th><th>%queryResSum.nalog</th><th>%queryResSum.pctb_amount</th></tr> %kv.queryResSum.end -->
</table></body></html>$t$,
$t$<html><head><meta charset="utf-8"></head><body>
<h2>Детализация вознаграждения по договору № %ORDERNUM%</h2>
<p>Агент: %AGENT_NAME_1%, период %REPORT_FD_DD_MON_YYYY% — %REPORT_LD_DD_MON_YYYY%</p>
<table border="1"><tr><th>№</th><th>Дата</th><th>Пользователь</th><th>Операция</th><th>Сумма</th><th>Вознаграждение</th><th>НДФЛ</th><th>К выплате</th></tr>
<!-- %kv.queryRes.begin <tr><td>%queryRes.RowCounter</td><td>%queryRes.operation_date</td><td>%queryRes.login</td><td>%queryRes.bh_description</td>
<td>%queryRes.bh_amount</td><td>%queryRes.bonus</td><td>%queryRes.nalog</td><td>%queryRes.pctb_amount</td></tr> %kv.queryRes.end -->
<!-- %kv.queryResSum.begin <tr><th colspan="4">Итого</th><th>%queryResSum.bh_amount</th><th>%queryResSum.bonus</th><th>%queryResSum.nalog</th><th>%queryResSum.pctb_amount</th></tr> %kv.queryResSum.end -->
</table></body></html>$t$)
ON CONFLICT (id) DO NOTHING;

-- A report and a result file that the web stand-in serves under ./run.sh.
INSERT INTO sh_web.tbl_reports (id, fmt, name, content) VALUES
  ('demo-report-1', 'html', 'Отчёт',
   convert_to('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Отчёт</title></head>'
              '<body><h1>Отчёт о расчёте</h1><p>Пример отчёта локального сервера.</p></body></html>', 'UTF8'))
ON CONFLICT (id, fmt) DO NOTHING;

INSERT INTO sh_web.tbl_temp_files (id, content) VALUES
  ('demo-temp-1', decode('000102030405060708090a0b0c0d0e0fff', 'hex'))
ON CONFLICT (id) DO NOTHING;

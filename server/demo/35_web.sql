-- A result file that the web stand-in serves under ./run.sh. Reports are served only as
-- the documents of orders (the stand-in's report server makes them when one is ordered).
INSERT INTO sh_web.tbl_temp_files (id, content) VALUES
  ('demo-temp-1', decode('000102030405060708090a0b0c0d0e0fff', 'hex'))
ON CONFLICT (id) DO NOTHING;

-- The files that the web application hands out: finished reports (by id and format) and
-- temporary files such as result videos (by id). rudoded-web reads them in slices, so the
-- contents are kept uncompressed: a slice then reads only the chunks it needs.
CREATE SCHEMA IF NOT EXISTS sh_web;

CREATE TABLE IF NOT EXISTS sh_web.tbl_reports (
  id text NOT NULL,
  fmt text NOT NULL CHECK (fmt = lower(fmt)),
  name text,
  content bytea NOT NULL DEFAULT ''::bytea,
  PRIMARY KEY (id, fmt)
);
ALTER TABLE sh_web.tbl_reports ALTER COLUMN content SET STORAGE EXTERNAL;

CREATE TABLE IF NOT EXISTS sh_web.tbl_temp_files (
  id text PRIMARY KEY,
  content bytea NOT NULL DEFAULT ''::bytea
);
ALTER TABLE sh_web.tbl_temp_files ALTER COLUMN content SET STORAGE EXTERNAL;

-- Stored SQL queries of the administrator's "Запросы" tab. A row is never read back
-- once marked deleted (oper_type 3); every update marks it edited (oper_type 2).
CREATE TABLE IF NOT EXISTS sh_local_reports.tbl_queries (
  id serial PRIMARY KEY,
  oper_id_user uuid,
  oper_ip inet,
  name text NOT NULL DEFAULT '',
  description text NOT NULL DEFAULT '',
  sql_query text NOT NULL DEFAULT '',
  oper_type integer NOT NULL DEFAULT 1
);

-- Stored SQL queries of the administrator's "Запросы" tab. A row is never read back
-- once marked deleted (oper_type 3); every update marks it edited (oper_type 2).
-- The program offers the tab to the administrator alone, and reads and writes the table
-- by name: only a session bound to a user holding FF_ADMIN sees its rows or changes
-- them, as himself. The table's owner (the server's own services) is not held back.
CREATE TABLE IF NOT EXISTS sh_local_reports.tbl_queries (
  id serial PRIMARY KEY,
  oper_id_user uuid,
  oper_ip inet,
  name text NOT NULL DEFAULT '',
  description text NOT NULL DEFAULT '',
  sql_query text NOT NULL DEFAULT '',
  oper_type integer NOT NULL DEFAULT 1
);

ALTER TABLE sh_local_reports.tbl_queries ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS pol_kv_queries_read ON sh_local_reports.tbl_queries;
CREATE POLICY pol_kv_queries_read ON sh_local_reports.tbl_queries FOR SELECT
  USING (sh_systems.fn_kv_bound_has_ff('FF_ADMIN'));
DROP POLICY IF EXISTS pol_kv_queries_add ON sh_local_reports.tbl_queries;
CREATE POLICY pol_kv_queries_add ON sh_local_reports.tbl_queries FOR INSERT
  WITH CHECK (sh_systems.fn_kv_bound_has_ff('FF_ADMIN') AND oper_id_user = sh_systems.fn_kv_bound_user());
DROP POLICY IF EXISTS pol_kv_queries_change ON sh_local_reports.tbl_queries;
CREATE POLICY pol_kv_queries_change ON sh_local_reports.tbl_queries FOR UPDATE
  USING (sh_systems.fn_kv_bound_has_ff('FF_ADMIN'))
  WITH CHECK (sh_systems.fn_kv_bound_has_ff('FF_ADMIN') AND oper_id_user = sh_systems.fn_kv_bound_user());
DROP POLICY IF EXISTS pol_kv_queries_delete ON sh_local_reports.tbl_queries;
CREATE POLICY pol_kv_queries_delete ON sh_local_reports.tbl_queries FOR DELETE
  USING (sh_systems.fn_kv_bound_has_ff('FF_ADMIN'));

-- Anyone else's change is refused with a reason rather than left to touch no row.
CREATE OR REPLACE TRIGGER trg_kv_admin_writes
  BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_local_reports.tbl_queries
  FOR EACH STATEMENT EXECUTE FUNCTION sh_systems.trg_kv_admin_writes();

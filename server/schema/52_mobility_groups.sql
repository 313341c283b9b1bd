-- Mobility groups of people for the evacuation models: how well the people of a group
-- move, the default horizontal projection area of one person and the kinds of path
-- section they can pass. The client reads the view and writes the table directly
-- (its statements name both); only the administrator writes it.

CREATE TABLE IF NOT EXISTS sh_computing_evac_time.tbl_sys_mobility_group (
  id integer PRIMARY KEY CONSTRAINT ck_sys_mobility_group_id CHECK (id BETWEEN 1 AND 32),
  short_name text,
  description text,
  f_def double precision,
  sort integer,
  horisontal boolean DEFAULT true,
  embrasure boolean DEFAULT true,
  ladder_down boolean DEFAULT true,
  ladder_up boolean DEFAULT true,
  ramp_down boolean DEFAULT true,
  ramp_up boolean DEFAULT true
);

-- The catalogue is cached by the clients: every write moves its modification stamp.
CREATE OR REPLACE TRIGGER trg_kv_mt_date
  AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_computing_evac_time.tbl_sys_mobility_group
  FOR EACH STATEMENT EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('sh_computing_evac_time.tbl_sys_mobility_group');

-- Catalogue order: by the sort key, then by number.
CREATE OR REPLACE VIEW sh_computing_evac_time.vw_sys_mobility_group AS
  SELECT g.id, g.short_name, g.description, g.f_def, g.sort,
         g.horisontal, g.embrasure, g.ladder_down, g.ladder_up, g.ramp_down, g.ramp_up
  FROM sh_computing_evac_time.tbl_sys_mobility_group g
  ORDER BY g.sort NULLS LAST, g.id;

-- Only the administrator changes the catalogue (the program offers its editor to him
-- alone): a write is refused unless the session's bound user holds FF_ADMIN; the server's
-- own sessions (demo data, fixtures) go as they are. Reads stay open to everyone.
CREATE OR REPLACE TRIGGER trg_kv_admin_writes
  BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON sh_computing_evac_time.tbl_sys_mobility_group
  FOR EACH STATEMENT EXECUTE FUNCTION sh_systems.trg_kv_admin_writes();

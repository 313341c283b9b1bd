#!/usr/bin/env bash
# The local stand-in of the central server: a PostgreSQL 15 cluster on 127.0.0.1.
#   scripts/server.sh start [--demo]   start (create when missing); schema changes reload the database
#   scripts/server.sh stop
#   scripts/server.sh reset [--demo]   drop the cluster and start anew
#   scripts/server.sh psql [args...]   psql as the client user
#   scripts/server.sh env              print the connection settings as shell assignments
# KV_TEST_SERVER=1 (./test.sh) makes it a server for the tests: with a login for their fixtures.
# KV_SERVER_DIR (default: .server in the checkout) and KV_SERVER_PORT (default 54330)
# choose the cluster; tests use their own.
# start also starts the stand-in web application (reports, result videos) on KV_WEB_PORT
# (default 54380) when it has been built (KV_WEB_BIN, default: the release build); stop stops it.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DIR=${KV_SERVER_DIR:-$ROOT/.server}
PORT=${KV_SERVER_PORT:-54330}
DB=${KV_DB_NAME:-doreviveza}
# A second database of the same schemas stands in for a cluster database.
CLUSTER_DB=${DB}_cluster
# The database, role and password the program's connection presets use.
DBUSER=${KV_DB_USER:-kv_5_0_0_1}
DBPASS=${KV_DB_PASSWORD:-'qz~w7;mdpt2'}
# The schema's own role: it owns every object, the client role gets only the grants of
# server/schema/99_grants.sql. The web application and the tests' fixtures log in as it.
OWNER=${KV_DB_OWNER:-kv_schema_owner}
OWNERPASS=${KV_DB_OWNER_PASSWORD:-'owner~5;x'}
# A server for the tests (KV_TEST_SERVER=1, set by ./test.sh) also has a login that makes
# roles and the tests' own schemas; the owner and the client role can do neither.
TESTADMIN=kv_test_admin
TESTADMINPASS='admin~7;q'
TEST_SERVER=${KV_TEST_SERVER:-0}
PGBIN=/usr/lib/postgresql/15/bin
WEB_PORT=${KV_WEB_PORT:-54380}
WEB_BIN=${KV_WEB_BIN:-$ROOT/build/release/server/web/rudoded-web}

cmd=${1:-}
shift || true
demo=0
for a in "$@"; do [ "$a" = "--demo" ] && demo=1; done

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then (cd "$DIR" && runuser -u postgres -- "$@"); else (cd "$DIR" && "$@"); fi
}

running() { [ -f "$DIR/data/postmaster.pid" ] && as_pg "$PGBIN/pg_ctl" -D "$DIR/data" status >/dev/null 2>&1; }

admin_psql() { PGOPTIONS="-c client_min_messages=warning" as_pg psql -X -q -v ON_ERROR_STOP=1 -h "$DIR" -p "$PORT" -U postgres "$@"; }

schema_stamp() {
  {
    cat "$ROOT"/server/schema/*.sql 2>/dev/null || true
    echo "demo=$demo owner=$OWNER"
    declare -f create_database load_database
    if [ $demo -eq 1 ]; then cat "$ROOT"/server/demo/*.sql 2>/dev/null || true; fi
  } | sha1sum | cut -d' ' -f1
}

create_database() {
  local name=$1 f
  admin_psql -d postgres -c "DROP DATABASE IF EXISTS \"$name\" WITH (FORCE)"
  admin_psql -d postgres -c "CREATE DATABASE \"$name\" OWNER \"$OWNER\" ENCODING 'UTF8' TEMPLATE template0"
  admin_psql -d "$name" -c "ALTER DATABASE \"$name\" SET DateStyle = 'ISO, DMY'"
  # The client role connects and makes temporary tables, nothing else: no schema, no
  # object in public (every function's search path has public in it). Tests that need
  # schemas or roles make them through the owner.
  admin_psql -d "$name" -c "REVOKE CREATE ON DATABASE \"$name\" FROM PUBLIC;
    GRANT CONNECT, TEMPORARY ON DATABASE \"$name\" TO \"$DBUSER\";
    REVOKE CREATE ON SCHEMA public FROM PUBLIC"
  # The login hands its key on to the cluster databases through dblink, which only the
  # owner reaches (a schema of its own; the client role has no way in).
  admin_psql -d "$name" -c "CREATE SCHEMA IF NOT EXISTS kv_dblink AUTHORIZATION \"$OWNER\";
    REVOKE ALL ON SCHEMA kv_dblink FROM PUBLIC;
    CREATE EXTENSION IF NOT EXISTS dblink WITH SCHEMA kv_dblink"
  for f in "$ROOT"/server/schema/*.sql; do
    [ -e "$f" ] || continue
    admin_psql -d "$name" -v client_role="$DBUSER" -c "SET ROLE \"$OWNER\"" -f - < "$f" >/dev/null
  done
}

load_database() {
  local f
  create_database "$DB"
  create_database "$CLUSTER_DB"
  # where the main database's logins record their keys too (the owner's table)
  echo "SET ROLE \"$OWNER\"; INSERT INTO sh_admin.tbl_kv_session_mirrors (conninfo) VALUES (:'conninfo');" |
    admin_psql -d "$DB" -v conninfo="host=127.0.0.1 port=$PORT dbname=$CLUSTER_DB user=$OWNER password=$OWNERPASS" -f -
  if [ $demo -eq 1 ]; then
    for f in "$ROOT"/server/demo/*.sql; do
      [ -e "$f" ] || continue
      admin_psql -d "$DB" -f - < "$f" >/dev/null
    done
  fi
  schema_stamp > "$DIR/schema.stamp"
}

# Every program shares the client role, and a role may change its own settings and its
# own password: one program's ALTER ROLE would break every later login. Whatever the role
# set for itself is undone at each start, then what the stand-in wants is set as the
# superuser. track_activities off: the activity view shows no statement of the role, since
# every other program could read it there; a superuser-only setting, so the role cannot
# take it back (RESET ALL by the role keeps it).
reset_client_role() {
  admin_psql -d postgres -c "DO \$\$DECLARE d text; BEGIN
      FOR d IN SELECT datname FROM pg_database LOOP
        EXECUTE format('ALTER ROLE %I IN DATABASE %I RESET ALL', '$DBUSER', d);
      END LOOP; END\$\$;
    ALTER ROLE \"$DBUSER\" RESET ALL;
    ALTER ROLE \"$DBUSER\" SET track_activities = off;
    ALTER ROLE \"$DBUSER\" PASSWORD '$DBPASS'"
}

# Every program shares the client role, and a role may end or cancel the statements of its
# own backends: nobody but the superuser (and the tests' login) may, in every database the
# role reaches, the server's own included (the backends are the whole cluster's). The
# program cancels its own statements through libpq's cancel key, which needs neither.
revoke_signals() {
  local d
  for d in $(admin_psql -d postgres -tA -c "SELECT datname FROM pg_database WHERE datallowconn"); do
    admin_psql -d "$d" -c "REVOKE EXECUTE ON FUNCTION pg_terminate_backend(integer, bigint),
      pg_cancel_backend(integer) FROM PUBLIC"
  done
}

start() {
  mkdir -p "$DIR"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$DIR"
  if [ ! -f "$DIR/data/PG_VERSION" ]; then
    as_pg "$PGBIN/initdb" -D "$DIR/data" -U postgres -E UTF8 --locale=C.UTF-8 \
      --auth-local=peer --auth-host=scram-sha-256 -N >"$DIR/initdb.log" 2>&1 \
      || { cat "$DIR/initdb.log" >&2; exit 1; }
  fi
  if ! running; then
    as_pg "$PGBIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w -t 60 \
      -o "-p $PORT -k $DIR -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
      start >/dev/null || { tail -20 "$DIR/server.log" >&2; exit 1; }
  fi
  admin_psql -d postgres -c "DO \$\$BEGIN
      IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$DBUSER') THEN
        CREATE ROLE \"$DBUSER\" LOGIN PASSWORD '$DBPASS';
      END IF; END\$\$"
  admin_psql -d postgres -c "DO \$\$BEGIN
      IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$OWNER') THEN
        CREATE ROLE \"$OWNER\" LOGIN PASSWORD '$OWNERPASS';
      END IF; END\$\$"
  # Neither the client role nor the owner makes roles, and the owner is not the client
  # role: whatever runs as the owner (a trigger the client slipped in) gains no role and
  # reaches nothing more through the client role.
  admin_psql -d postgres -c "ALTER ROLE \"$DBUSER\" NOCREATEROLE; ALTER ROLE \"$OWNER\" NOCREATEROLE;
    DO \$\$BEGIN
      IF pg_has_role('$OWNER', '$DBUSER', 'MEMBER') THEN REVOKE \"$DBUSER\" FROM \"$OWNER\"; END IF; END\$\$"
  reset_client_role
  if [ ! -f "$DIR/schema.stamp" ] || [ "$(cat "$DIR/schema.stamp")" != "$(schema_stamp)" ] \
     || ! admin_psql -d postgres -tA -c "SELECT count(*) FROM pg_database WHERE datname IN ('$DB', '$CLUSTER_DB')" | grep -qx 2; then
    load_database
  fi
  revoke_signals
  # The tests' fixtures make roles and schemas of the client role's through a login of
  # their own; any other server has no such login.
  if [ "$TEST_SERVER" = 1 ]; then
    admin_psql -d postgres -c "DO \$\$BEGIN
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$TESTADMIN') THEN
          CREATE ROLE \"$TESTADMIN\";
        END IF; END\$\$;
      ALTER ROLE \"$TESTADMIN\" LOGIN CREATEROLE PASSWORD '$TESTADMINPASS';
      GRANT \"$DBUSER\" TO \"$TESTADMIN\";
      GRANT CONNECT, CREATE ON DATABASE \"$DB\", \"$CLUSTER_DB\" TO \"$TESTADMIN\""
    # it ends the client role's backends in fixtures (the client role itself may not)
    local d
    for d in "$DB" "$CLUSTER_DB"; do
      admin_psql -d "$d" -c "GRANT EXECUTE ON FUNCTION pg_terminate_backend(integer, bigint),
        pg_cancel_backend(integer) TO \"$TESTADMIN\""
    done
  else
    admin_psql -d postgres -c "DO \$\$BEGIN
        IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$TESTADMIN') THEN
          ALTER ROLE \"$TESTADMIN\" NOLOGIN;
        END IF; END\$\$"
  fi
  echo "server: postgresql://$DBUSER@127.0.0.1:$PORT/$DB"
  start_web
}

web_running() {
  local pid
  [ -f "$DIR/web.pid" ] && pid=$(cat "$DIR/web.pid") && [ -n "$pid" ] \
    && kill -0 "$pid" 2>/dev/null && grep -q rudoded-web "/proc/$pid/cmdline" 2>/dev/null
}

start_web() {
  local i
  if ! web_running; then
    if [ ! -x "$WEB_BIN" ]; then
      echo "warning: $WEB_BIN is not built; the web application is not started" >&2
      return 0
    fi
    rm -f "$DIR/web.pid" "$DIR/web.out"
    nohup "$WEB_BIN" --port "$WEB_PORT" --verbose \
      --conninfo "host=127.0.0.1 port=$PORT dbname=$DB user=$OWNER password=$OWNERPASS" \
      >"$DIR/web.out" 2>>"$DIR/web.log" </dev/null &
    echo $! > "$DIR/web.pid"
    for i in $(seq 100); do
      grep -q '^listening ' "$DIR/web.out" 2>/dev/null && break
      web_running || break
      sleep 0.1
    done
    if ! grep -q '^listening ' "$DIR/web.out" 2>/dev/null; then
      echo "warning: the web application did not start (see $DIR/web.log)" >&2
      tail -5 "$DIR/web.log" >&2 || true
      stop_web
      return 0
    fi
  fi
  echo "web: http://127.0.0.1:$WEB_PORT"
}

stop_web() {
  local i
  if web_running; then
    kill "$(cat "$DIR/web.pid")"
    for i in $(seq 50); do web_running || break; sleep 0.1; done
  fi
  rm -f "$DIR/web.pid"
}

stop() {
  stop_web
  if running; then as_pg "$PGBIN/pg_ctl" -D "$DIR/data" -m fast -w stop >/dev/null; fi
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  reset) stop; rm -rf "$DIR"; start ;;
  psql) PGPASSWORD=$DBPASS exec psql -X -h 127.0.0.1 -p "$PORT" -U "$DBUSER" -d "$DB" "$@" ;;
  env)
    # quoted: the password holds shell characters (eval "export $(scripts/server.sh env)")
    printf 'KV_TEST_PGHOST=127.0.0.1 KV_TEST_PGPORT=%q KV_TEST_PGDATABASE=%q KV_TEST_PGDATABASE2=%q KV_TEST_PGUSER=%q KV_TEST_PGPASSWORD=%q KV_TEST_PGOWNER=%q KV_TEST_PGOWNERPASSWORD=%q' \
      "$PORT" "$DB" "$CLUSTER_DB" "$DBUSER" "$DBPASS" "$OWNER" "$OWNERPASS"
    if [ "$TEST_SERVER" = 1 ]; then printf ' KV_TEST_PGADMIN=%q KV_TEST_PGADMINPASSWORD=%q' "$TESTADMIN" "$TESTADMINPASS"; fi
    echo ;;
  *) echo "usage: $0 start|stop|reset|psql|env [--demo]" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Installs what is missing, builds the development configuration, starts a throw-away
# stand-in server and runs every test. Exits with ctest's status.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/env.sh
start=$(date +%s)

scripts/install-deps.sh

# A throw-away server in its own folder, on a free port. It loads its schema while the
# build runs: after it, the load would leave all but one core idle for half a minute.
export KV_SERVER_DIR=$(mktemp -d /tmp/kv-test-server.XXXXXX)
chmod 755 "$KV_SERVER_DIR"
port=54331
while (echo >/dev/tcp/127.0.0.1/$port) 2>/dev/null; do port=$((port + 1)); done
export KV_SERVER_PORT=$port
export KV_TEST_SERVER=1
# The launcher runs each program's tests in one process and reports them one by one
# (tests/support/kv_test_launcher.cpp); a fresh folder for this run's records.
export KV_TEST_BATCH_DIR=$(mktemp -d /tmp/kv-test-batch.XXXXXX)
source scripts/test-cleanup.sh
scripts/server.sh start >"$KV_SERVER_DIR/start.log" 2>&1 &
KV_SERVER_START_PID=$!
trap 'kv_test_cleanup "$KV_SERVER_DIR" "$KV_TEST_BATCH_DIR"' EXIT

cmake --preset dev >/dev/null
cmake --build --preset dev

if ! wait "$KV_SERVER_START_PID"; then
  cat "$KV_SERVER_DIR/start.log" >&2
  exit 1
fi
KV_SERVER_START_PID=
# again, for the web application the build has just made
scripts/server.sh start
eval "export $(scripts/server.sh env)"

status=0
xvfb-run -a -s "-screen 0 1600x1200x24" \
  ctest --preset dev -j"$(nproc)" --timeout 600 || status=$?
echo "test.sh: $(( $(date +%s) - start )) s"
exit $status

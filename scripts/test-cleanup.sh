# Sourced by test.sh: the end-of-run cleanup as an EXIT trap.
# Under `set -e` a failing command inside an EXIT trap replaces the script's status, so a
# green run could exit 1 when its batch folder was still being written while removed. The
# cleanup reports what it could not do and always ends with the status it was given.

# kv_test_cleanup <folder>...: stops the stand-in server, removes the folders.
kv_test_cleanup() {
  local status=$? folder tries
  set +e
  # a server still starting (test.sh starts it beside the build) is stopped once started
  [ -n "${KV_SERVER_START_PID:-}" ] && wait "$KV_SERVER_START_PID" 2>/dev/null
  scripts/server.sh stop >/dev/null 2>&1 || echo "test.sh: the stand-in server did not stop cleanly" >&2
  for folder in "$@"; do
    # a test process that outlived its run may still be writing there
    for tries in 1 2 3 4 5; do
      rm -rf "$folder" 2>/dev/null && break
      sleep 1
    done
    [ -e "$folder" ] && echo "test.sh: could not remove $folder" >&2
  done
  exit "$status"
}

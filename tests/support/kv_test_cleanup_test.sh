#!/usr/bin/env bash
# test.sh's end-of-run cleanup keeps the run's status under `set -e`, whether or not its
# folders can be removed, and removes those it can.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
failures=0

# run <status the script exits with> <the removal fails: yes|no>
run() {
  local folder=$work/run-$1-$2
  mkdir -p "$folder/inner"
  touch "$folder/inner/record"
  (
    cd "$root"
    # a server script that fails, as one already stopped may
    mkdir -p "$work/bin/scripts"
    printf '#!/bin/sh\nexit 3\n' >"$work/bin/scripts/server.sh"
    chmod +x "$work/bin/scripts/server.sh"
    source scripts/test-cleanup.sh
    cd "$work/bin"
    # a removal that fails, as while a late test process still writes into the folder
    if [ "$2" = yes ]; then rm() { return 1; }; fi
    sleep() { :; }
    set -euo pipefail
    trap "kv_test_cleanup '$folder' 2>/dev/null" EXIT
    exit "$1"
  )
  local rc=$?
  if [ $rc -ne "$1" ]; then
    echo "FAILED: a run exiting $1 (unremovable: $2) ended with $rc"
    failures=$((failures + 1))
  fi
  if [ "$2" = no ] && [ -e "$folder" ]; then
    echo "FAILED: the folder of a run exiting $1 was left"
    failures=$((failures + 1))
  fi
}

for status in 0 8; do
  for stuck in no yes; do run "$status" "$stuck"; done
done
rm -rf "$work"
[ $failures -eq 0 ] && echo "passed" || exit 1

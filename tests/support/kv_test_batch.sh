#!/usr/bin/env bash
# ctest's launcher of every GoogleTest program: kv_test_batch.sh <program> <arguments>.
#
# Without KV_TEST_BATCH_DIR it only runs the program. With it (./test.sh sets a fresh
# folder), the first test of a suite runs the whole suite in one process and the suite's
# other tests report what that process recorded for them (kvtest::RecordForBatch): most
# of a sanitized test program's time is its start and its leak check at exit. Only a
# suite whose process ends cleanly (every test passed, no leak, no crash) is reported
# from the record; otherwise each of its tests runs in a process of its own, as without
# the launcher, and that run's verdict and output are the test's. ctest keeps a suite's
# tests from running side by side (one resource lock a suite), so none waits here.
set -u
exe=$1
shift
filter=
for arg in "$@"; do
  case $arg in --gtest_filter=*) filter=${arg#--gtest_filter=} ;; esac
done
[ -n "${KV_TEST_BATCH_DIR:-}" ] && [ -n "$filter" ] || exec "$exe" "$@"

suite=${filter%%.*}
key=${exe##*/}.${suite//\//_}
dir=$KV_TEST_BATCH_DIR/$key
exec 9>"$dir.lock"
flock 9
if [ ! -e "$dir" ]; then
  mkdir -p "$dir"
  # the folder without a status marks a suite whose process never ended (a time-out):
  # its tests then run alone
  KV_TEST_BATCH_RESULTS=$dir "$exe" "--gtest_filter=$suite.*" --gtest_also_run_disabled_tests \
    >"$dir/process.out" 2>&1 9>&-
  echo $? >"$dir/status"
fi
flock -u 9
exec 9>&-

if [ "$(cat "$dir/status" 2>/dev/null)" = 0 ]; then
  file=$(name=$filter awk -F'\t' '$1 == ENVIRON["name"] { print $2; exit }' "$dir/index" 2>/dev/null)
  if [ -n "$file" ] && [ -f "$dir/$file" ]; then
    cat "$dir/$file"
    exit 0
  fi
fi
exec "$exe" "$@"

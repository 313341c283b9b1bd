#!/usr/bin/env bash
# The batch launcher's own test: kv_test_batch_test.sh <launcher> <probe program>.
# A clean program's tests are reported from its one process; when that process does not end
# cleanly, a clean suite's tests come from the suite's process, and a suite with a failure,
# a crash or a leak gives each test the verdict and output of a process of its own.
set -u
launcher=$1
probe=$2
records=$(mktemp -d)
trap 'rm -rf "$records"' EXIT
export KV_TEST_BATCH_DIR=$records
export KV_BATCH_PROBE=fail,crash,leak
failures=0

# check <test> <passes: yes|no> <text the output holds> <alone: yes|no>
check() {
  local out rc
  out=$("$launcher" "$probe" "--gtest_filter=$1" --gtest_also_run_disabled_tests 2>&1)
  rc=$?
  if { [ "$2" = yes ] && [ $rc -ne 0 ]; } || { [ "$2" = no ] && [ $rc -eq 0 ]; }; then
    echo "FAILED: $1 exited with $rc"
    failures=$((failures + 1))
  fi
  if ! grep -qF -- "$3" <<<"$out"; then
    echo "FAILED: $1's output lacks \"$3\""
    failures=$((failures + 1))
  fi
  # a test run alone prints the filter it was given; one reported from the record does not
  local alone=no
  if grep -qF "Google Test filter = $1" <<<"$out"; then alone=yes; fi
  if [ "$alone" != "$4" ]; then
    echo "FAILED: $1 ran alone: $alone, expected $4"
    failures=$((failures + 1))
  fi
  if [ $failures -ne 0 ]; then printf '%s\n' "--- output of $1:" "$out"; fi
}

check Clean.First yes clean-first-output no
check Clean.Second yes clean-second-output no
check Mixed.Passes yes mixed-passes-output yes
check Mixed.Fails no mixed-fails-output yes
check Crash.Before yes crash-before-output yes
check Crash.Aborts no crash-aborts-output yes
check Crash.After yes crash-after-output yes
check Leak.Leaks no "detected memory leaks" yes
check Leak.Other yes leak-other-output yes
check Skip.Skipped yes "[  SKIPPED ]" no

# a clean program: one process for all, no suite ran apart
rm -rf "$KV_TEST_BATCH_DIR"/*
export KV_BATCH_PROBE=
check Crash.Aborts yes crash-aborts-output no
check Leak.Leaks yes leak-leaks-output no
check Clean.First yes clean-first-output no
processes=$(find "$KV_TEST_BATCH_DIR" -name process.out | wc -l)
if [ "$processes" -ne 1 ]; then
  echo "FAILED: a clean program ran in $processes processes"
  failures=$((failures + 1))
fi

# a program in two shards: the k-th test listed reports from shard k % 2's process, and
# the two shards are the only processes
rm -rf "$KV_TEST_BATCH_DIR"/*
k=0
while read -r name; do
  export KV_TEST_SHARD=$((k % 2))/2
  check "$name" yes "" no
  k=$((k + 1))
done < <("$probe" --gtest_list_tests --gtest_also_run_disabled_tests | awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}')
unset KV_TEST_SHARD
processes=$(find "$KV_TEST_BATCH_DIR" -name process.out | wc -l)
shards=$(find "$KV_TEST_BATCH_DIR" -maxdepth 1 -name '*.shard[01]' | wc -l)
if [ "$k" -lt 4 ] || [ "$processes" -ne 2 ] || [ "$shards" -ne 2 ]; then
  echo "FAILED: $k tests of a program in two shards ran in $processes processes, $shards of them shards"
  failures=$((failures + 1))
fi

# a test that hangs ends its batch with every thread's stack; run alone it may take its time
rm -rf "$KV_TEST_BATCH_DIR"/*
export KV_BATCH_PROBE=hang KV_TEST_HANG_LIMIT=1
check Hang.Sleeps yes "hung for 1000 ms: Hang.Sleeps" yes
check Clean.First yes clean-first-output no
unset KV_TEST_HANG_LIMIT

# without a batch folder every test is a process of its own
unset KV_TEST_BATCH_DIR
out=$("$launcher" "$probe" --gtest_filter=Clean.Second 2>&1) || { echo "FAILED: Clean.Second alone"; failures=$((failures + 1)); }
grep -qF "Google Test filter = Clean.Second" <<<"$out" || { echo "FAILED: Clean.Second did not run alone"; failures=$((failures + 1)); }

if [ $failures -eq 0 ]; then echo "batch launcher: all checks passed"; fi
exit $((failures != 0))

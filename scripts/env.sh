# Sourced by the scripts: settings every build shares.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# The test programs' precompiled header (tests/CMakeLists.txt) is cacheable only so; nothing
# of ours reads __DATE__ or __TIME__.
export CCACHE_SLOPPINESS=pch_defines,time_macros
# Leak reports from third-party libraries (fontconfig, Mesa, ...) are suppressed; ours never are.
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
# A freed block waits in a 16 MB quarantine (not 256 MB) and freed pages stay with the
# process: a test program otherwise writes to fresh pages all the time, and their faults were
# about a third of a test program's CPU time. A use after free within the last 16 MB freed still reports.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

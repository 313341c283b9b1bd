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
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

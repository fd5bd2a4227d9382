#!/bin/sh
# Runs the end-to-end tests of the native test build (build/, made by
# tests/run_all.sh) against another build of the tools.
#
# Usage: tests/run_e2e.sh VESPIN PLOVAN HOST [LAUNCHER WORDS...]
#   VESPIN, PLOVAN  the tools' paths; vespin-source is taken from the same
#                   build
#   HOST            windows for Windows builds, posix for the others
#   LAUNCHER WORDS  the command that starts them, such as: wine
# The other settings of the tests (tests/README.md) come from the
# environment, as tests/run_windows.sh gives them.
set -eu
[ $# -ge 3 ] || { sed -n '2,10s/^# \{0,1\}//p' "$0" >&2; exit 2; }
case $3 in
    windows | posix) ;;
    *) echo "run_e2e.sh: HOST is windows or posix, not $3" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
VESPIN_UNDER_TEST=$(realpath "$1")
PLOVAN_UNDER_TEST=$(realpath "$2")
# vespin-source is built beside vespin, in the build's source_writer/.
case $1 in
    *.exe) VESPIN_SOURCE_UNDER_TEST=$(realpath "$(dirname "$1")/../source_writer/vespin-source.exe") ;;
    *) VESPIN_SOURCE_UNDER_TEST=$(realpath "$(dirname "$1")/../source_writer/vespin-source") ;;
esac
TOOL_HOST=$3
shift 3
TOOL_LAUNCHER="$*"
export VESPIN_UNDER_TEST PLOVAN_UNDER_TEST VESPIN_SOURCE_UNDER_TEST TOOL_HOST TOOL_LAUNCHER
ctest --test-dir build -L e2e --output-on-failure -j "${TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}"

#!/bin/sh
# Runs the end-to-end tests of the native test build (build/, made by
# tests/run_all.sh) against another build of the tools.
#
# Usage: tests/run_e2e.sh VESPIN PLOVAN LINE_END [LAUNCHER WORDS...]
#   VESPIN, PLOVAN  the tools' paths
#   LINE_END        crlf where standard output stores each LF as CR LF, else lf
#   LAUNCHER WORDS  the command that starts them, such as: wine
# The other settings of tests/run_tool.h (TOOL_HOST=windows and the like)
# come from the environment, as tests/run_windows.sh gives them.
set -eu
[ $# -ge 3 ] || { sed -n '2,11s/^# \{0,1\}//p' "$0" >&2; exit 2; }
cd "$(dirname "$0")/.."
VESPIN_UNDER_TEST=$(realpath "$1")
PLOVAN_UNDER_TEST=$(realpath "$2")
TOOL_LINE_END=$3
shift 3
TOOL_LAUNCHER="$*"
export VESPIN_UNDER_TEST PLOVAN_UNDER_TEST TOOL_LINE_END TOOL_LAUNCHER
ctest --test-dir build -L e2e --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"

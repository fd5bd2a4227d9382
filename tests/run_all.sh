#!/bin/sh
# Builds both tools and runs every test, then builds them again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test under
# those, then builds them for s390x and aarch64 and runs the end-to-end
# tests against those builds under QEMU (tests/run_cpus.sh), builds them for
# Windows and runs the end-to-end tests against that build under wine
# (tests/run_windows.sh), and last builds the browser edition and tests it
# in headless Chromium (tests/run_web.sh); fails when any test fails.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# A sanitizer report aborts the process, so it can never pass for an exit
# status that a test expects.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

sh tests/run_cpus.sh
sh tests/run_windows.sh

# The browser edition, built with emscripten and tested in headless
# Chromium against the plain build's tools.
sh tests/run_web.sh

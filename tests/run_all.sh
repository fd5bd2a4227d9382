#!/bin/sh
# Builds the tools and runs every test, then builds them again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test under
# those, then builds them for s390x and aarch64 and runs the end-to-end
# tests against those builds under QEMU (tests/run_cpus.sh), builds them for
# Windows and runs the end-to-end tests against that build under wine
# (tests/run_windows.sh), builds the browser edition and tests it in
# headless browsers (tests/run_web.sh), then builds the Debian package,
# the Windows package and the page twice and compares them
# (tests/run_reproducible.sh), and last makes the release files and checks
# them against their SHA256SUMS (tests/run_release.sh); fails when any test
# fails. Each stage is named as it starts.
#
# TEST_JOBS caps the tests that run at once; default: one per processor.
set -eu
cd "$(dirname "$0")/.."
jobs=${TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}

stage() { printf '\n== %s\n' "$1"; }

stage "plain build (build/), every test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

stage "sanitizer build (build-sanitize/), every test"
# A sanitizer report aborts the process, so it can never pass for an exit
# status that a test expects.
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1 \
UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1 \
    sh -c 'cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON &&
           cmake --build build-sanitize -j "$1" &&
           ctest --test-dir build-sanitize --output-on-failure -j "$1"' sh "$jobs"

stage "other processors under QEMU"
sh tests/run_cpus.sh
stage "Windows under wine"
sh tests/run_windows.sh
stage "browser edition"
sh tests/run_web.sh
stage "reproducible builds"
sh tests/run_reproducible.sh
stage "release files"
sh tests/run_release.sh

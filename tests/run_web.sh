#!/bin/sh
# Builds the browser edition in build-web with emscripten and runs its tests
# against the native tools in build/ (run after the native build): the
# Intel HEX reader's and the messages' unit tests in node, then the page in
# headless Chromium and in headless Firefox, one after the other (each as
# many times as WEB_TEST_RUNS says). Without
# emscripten, esbuild, a browser, node or the npm packages the tests are
# skipped with a message, or under CI=true they fail.
set -eu
cd "$(dirname "$0")/.."
. tests/skip_or_fail.sh
# WEB_TEST_RUNS runs the page's suite that many times in a row in each
# browser (default 1), which shows that no test passes by timing alone.
runs=${WEB_TEST_RUNS:-1}
case $runs in
    '' | *[!0-9]* | 0) echo "run_web.sh: WEB_TEST_RUNS is a count of runs, not $runs" >&2; exit 2 ;;
esac
runs_note=
[ "$runs" -eq 1 ] || runs_note=yes

missing=""
command -v emcmake >/dev/null 2>&1 || missing="$missing; emscripten (Debian package emscripten)"
command -v node >/dev/null 2>&1 || missing="$missing; node (Debian package nodejs)"
command -v esbuild >/dev/null 2>&1 || missing="$missing; esbuild (Debian package esbuild)"
[ -d web/node_modules/puppeteer-core ] || missing="$missing; puppeteer-core (npm ci in web/, which tests/install_deps.sh does)"
if [ -n "$missing" ]; then
    skip_or_fail "browser tests" "missing ${missing#; }"
    exit 0
fi
for tool in build/disassembler/vespin build/rom_converter/plovan; do
    if [ ! -x "$tool" ]; then
        echo "browser tests: $tool is not built (the native build comes first)" >&2
        exit 1
    fi
done

emcmake cmake -S . -B build-web
cmake --build build-web
node --test web/test/intel_hex.test.js web/test/protocol.test.js

for browser in chromium firefox; do
    case $browser in
    chromium) setting=${CHROMIUM:-}; programs="chromium chromium-browser"; package=chromium ;;
    firefox) setting=${FIREFOX:-}; programs="firefox-esr firefox"; package=firefox-esr ;;
    esac
    found=$setting
    for program in $programs; do
        [ -n "$found" ] || found=$(command -v "$program" 2>/dev/null || true)
    done
    if [ -z "$found" ]; then
        skip_or_fail "browser tests in $browser" "missing $browser (Debian package $package)"
        continue
    fi
    run=1
    while [ "$run" -le "$runs" ]; do
        echo "== the page in $browser${runs_note:+, run $run of $runs}"
        BROWSER=$browser \
        PAGE=build-web/vespin-plovan.html \
        VESPIN=build/disassembler/vespin \
        VESPIN_SOURCE=build/source_writer/vespin-source \
        PLOVAN=build/rom_converter/plovan \
        OUT_DIR=build-web/web-test/$browser \
            node --test web/test/browser.test.js web/test/viewer.test.js web/test/navigation.test.js \
                web/test/accessibility.test.js
        run=$((run + 1))
    done
done

#!/bin/sh
# Builds the browser edition in build-web with emscripten and runs its tests
# in headless Chromium against the native tools in build/ (run after the
# native build). Without emscripten, Chromium, node or the npm packages the
# tests are skipped with a message, or under CI=true they fail.
set -eu
cd "$(dirname "$0")/.."
. tests/skip_or_fail.sh

missing=""
command -v emcmake >/dev/null 2>&1 || missing="$missing; emscripten (Debian package emscripten)"
command -v node >/dev/null 2>&1 || missing="$missing; node (Debian package nodejs)"
if [ -z "${CHROMIUM:-}" ] && ! command -v chromium >/dev/null 2>&1; then
    missing="$missing; chromium (Debian package chromium)"
fi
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
PAGE=build-web/vespin-plovan.html \
VESPIN=build/disassembler/vespin \
PLOVAN=build/rom_converter/plovan \
OUT_DIR=build-web/web-test \
    node --test web/test/browser.test.js web/test/viewer.test.js

#!/bin/sh
# The page's listing speed against native vespin on a 16 MiB image, in
# Chromium and then in Firefox: builds nothing, give it a built page and
# vespin (defaults: build-web and build). Needs what the browser tests need
# (chromium, firefox-esr, node, npm ci in web/). BROWSERS picks the browsers
# (default: "chromium firefox").
#
# Usage: bench/web_listing.sh [--page PATH] [--vespin PATH] [--runs N]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
for browser in ${BROWSERS:-chromium firefox}; do
    BROWSER=$browser node "$root/web/test/listing_bench.js" \
        --page "$root/build-web/vespin-plovan.html" \
        --vespin "$root/build/disassembler/vespin" "$@"
done

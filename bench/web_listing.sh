#!/bin/sh
# The page's listing speed against native vespin on a 16 MiB image: builds
# nothing, give it a built page and vespin (defaults: build-web and build).
# Needs what the browser tests need (chromium, node, npm ci in web/).
#
# Usage: bench/web_listing.sh [--page PATH] [--vespin PATH] [--runs N]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
exec node "$root/web/test/listing_bench.js" \
    --page "$root/build-web/vespin-plovan.html" \
    --vespin "$root/build/disassembler/vespin" "$@"

#!/bin/sh
# The page's listing speed against native vespin, in Chromium and then in
# Firefox, on an image of pseudo-random bytes that bench/make_image makes
# with the seed of every benchmark (8051): 16 MiB unless --size gives
# another number of MiB. Builds nothing: give it a built page, vespin and
# make_image (defaults: build-web and build; `cmake --build build --target
# make_image` builds the generator). Needs what the browser tests need
# (chromium, firefox-esr, node, npm ci in web/). BROWSERS picks the browsers
# (default: "chromium firefox").
#
# Usage: bench/web_listing.sh [--size MIB] [--page PATH] [--vespin PATH] [--make-image PATH] [--runs N]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
size=16
page=$root/build-web/vespin-plovan.html
vespin=$root/build/disassembler/vespin
make_image=$root/build/bench/make_image
runs=5
while [ $# -gt 0 ]; do
    case $1 in
    --size) size=$2; shift 2 ;;
    --page) page=$2; shift 2 ;;
    --vespin) vespin=$2; shift 2 ;;
    --make-image) make_image=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h | --help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
done
. "$root/bench/need.sh"
for tool in "$page" "$vespin" "$make_image"; do need_built "$tool" "see --help"; done
[ "$missing" -eq 0 ] || exit 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image=$work/random-${size}m.bin
"$make_image" $((size * 1024 * 1024)) 8051 "$image"
echo "image sha256: $(sha256sum "$image" | cut -d' ' -f1)"
for browser in ${BROWSERS:-chromium firefox}; do
    BROWSER=$browser node "$root/web/test/listing_bench.js" --page "$page" --vespin "$vespin" --image "$image" \
        --runs "$runs"
done

#!/bin/sh
# The page's copy and memory, in Chromium and then in Firefox: copying the
# 10,485,765 lines of a 10 MiB image of 00h (web/test/copy_bench.js), and
# the memory of a 128 MiB listing, of one cancelled after a second, and of
# Intel HEX of one-byte records against the raw listing of its 4 MiB image
# (web/test/memory_bench.js). The images of pseudo-random bytes come from
# bench/make_image with the seed of every benchmark (8051). Builds nothing:
# give it a built page and make_image (defaults: build-web and build;
# `cmake --build build --target make_image` builds the generator). Needs
# what the browser tests need (chromium, firefox-esr, node, npm ci in web/),
# Linux's /proc and about 8 GiB of memory. BROWSERS picks the browsers
# (default: "chromium firefox").
#
# Usage: bench/web_copy_memory.sh [--page PATH] [--make-image PATH] [--runs N]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
page=$root/build-web/vespin-plovan.html
make_image=$root/build/bench/make_image
runs=3
while [ $# -gt 0 ]; do
    case $1 in
    --page) page=$2; shift 2 ;;
    --make-image) make_image=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h | --help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
done
. "$root/bench/need.sh"
for tool in "$page" "$make_image"; do need_built "$tool" "see --help"; done
[ "$missing" -eq 0 ] || exit 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((10 * 1024 * 1024)) /dev/zero >"$work/fill-10m.bin"
"$make_image" $((128 * 1024 * 1024)) 8051 "$work/random-128m.bin"
"$make_image" $((4 * 1024 * 1024)) 8051 "$work/random-4m.bin"
for browser in ${BROWSERS:-chromium firefox}; do
    BROWSER=$browser node "$root/web/test/copy_bench.js" --page "$page" --image "$work/fill-10m.bin" --runs "$runs"
    BROWSER=$browser node "$root/web/test/memory_bench.js" --page "$page" --image "$work/random-128m.bin" \
        --hex-image "$work/random-4m.bin"
done

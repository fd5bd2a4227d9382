#!/usr/bin/env bash
# Listing speed of the Windows vespin.exe under wine, against the floor of
# that platform: write_floor.exe, which writes as many bytes as the listing
# has in 64 KiB blocks and does nothing else.
#
# Makes the 16 MiB image of pseudo-random bytes with the fixed seed of
# bench/listing_speed.sh, times vespin.exe listing it and write_floor.exe
# side by side in one hyperfine run, both started by wine with standard
# output on a file, and prints both median times and their ratio. It builds
# nothing: give it the programs of a Windows build, or run it through
# `cmake --build build-windows --target bench`, which builds them first. A
# measurement, not a test: it exits 0 whatever the figures are.
#
# Usage: bench/windows_listing_speed.sh [--vespin PATH] [--floor PATH]
#        [--make-image PATH] [--runs N]
# Run by sh, it hands itself to bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
vespin=$root/build-windows/disassembler/vespin.exe
floor=$root/build-windows/bench/write_floor.exe
make_image=$root/build-windows/bench/make_image.exe
runs=10
seed=8051

while [ $# -gt 0 ]; do
    case $1 in
    --vespin) vespin=$2; shift 2 ;;
    --floor) floor=$2; shift 2 ;;
    --make-image) make_image=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h | --help) sed -n '2,16s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
done

. "$root/bench/need.sh"
need hyperfine hyperfine
need wine wine
need awk mawk
for tool in "$vespin" "$floor" "$make_image"; do need_built "$tool" "cmake --build build-windows --target bench"; done
[ "$missing" -eq 0 ] || exit 2

export WINEDEBUG=-all
# No .NET or HTML engine in the prefix: the tools need neither, and their
# installers would be fetched from outside.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wine-prefix}
work=$(mktemp -d)
# One wine server for all runs, kept from the first to the last (it may be
# running already, which serves as well).
wineserver -p || true
wineboot -i
trap 'wineserver -k || true; rm -rf "$work"' EXIT

image=$work/random-16m.bin
wine "$make_image" $((16 * 1024 * 1024)) "$seed" "$image"
wine "$vespin" "$image" >"$work/listing.lst"
bytes=$(wc -c <"$work/listing.lst")
lines=$(wc -l <"$work/listing.lst")
cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "machine: $(nproc) cores${cpu:+, $cpu}; $(wine --version)"
echo "image:   16 MiB of pseudo-random bytes, seed $seed"
echo "16 MiB image sha256: $(sha256sum "$image" | cut -d' ' -f1)"
echo "vespin.exe listing of it: $lines lines, $bytes bytes"
echo

hyperfine --shell=none --style basic --warmup 2 --runs "$runs" --output="$work/out.lst" \
    --export-csv "$work/times.csv" \
    --command-name vespin.exe "wine $vespin $image" \
    --command-name write_floor.exe "wine $floor $bytes"
echo

# Rows of the CSV: vespin.exe, then the floor; the fourth column is the median.
awk -F, 'NR == 2 { v = $4 } NR == 3 { f = $4 }
    END {
        printf "median vespin.exe:      %.1f ms\n", v * 1000
        printf "median write_floor.exe: %.1f ms\n", f * 1000
        printf "ratio vespin.exe/floor: %.2f (goal: at most 2)\n", v / f
    }' "$work/times.csv"

#!/usr/bin/env bash
# Listing speed of vespin against xxd, and its peak memory.
#
# Makes images of pseudo-random bytes with a fixed seed, times vespin and
# xxd side by side on the 16 MiB image with hyperfine (output to /dev/null),
# prints both median times and their ratio, and the peak resident memory of
# vespin for the 1 MiB and the 64 MiB image. It builds nothing: give it a
# built vespin and make_image, or run it through `cmake --build build
# --target bench`, which builds both first. A measurement, not a test: it
# exits 0 whatever the figures are.
#
# Usage: bench/listing_speed.sh [--vespin PATH] [--make-image PATH] [--runs N]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
vespin=$root/build/disassembler/vespin
make_image=$root/build/bench/make_image
runs=10
seed=8051

while [ $# -gt 0 ]; do
    case $1 in
    --vespin) vespin=$2; shift 2 ;;
    --make-image) make_image=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h | --help) sed -n '2,12s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
done

. "$root/bench/need.sh"
need hyperfine hyperfine
need xxd xxd
need awk mawk
if [ ! -x /usr/bin/time ]; then
    echo "missing /usr/bin/time: install the Debian package 'time' (apt-get install time)" >&2
    missing=1
fi
for tool in "$vespin" "$make_image"; do need_built "$tool" "cmake --build build --target bench"; done
[ "$missing" -eq 0 ] || exit 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mib=$((1024 * 1024))
for size in 1 16 64; do
    "$make_image" $((size * mib)) "$seed" "$work/random-${size}m.bin"
done
image=$work/random-16m.bin

cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "machine: $(nproc) cores${cpu:+, $cpu}"
echo "images:  1, 16 and 64 MiB of pseudo-random bytes, seed $seed"
echo "16 MiB image sha256: $(sha256sum "$image" | cut -d' ' -f1)"
"$vespin" "$image" | wc -lc | awk '{ printf "vespin listing of it: %d lines, %d bytes\n", $1, $2 }'
xxd "$image" | wc -c | awk '{ printf "xxd dump of it:       %d bytes\n", $1 }'
echo

hyperfine --shell=none --style basic --warmup 2 --runs "$runs" --output=null \
    --export-csv "$work/times.csv" \
    --command-name vespin "$vespin $image" \
    --command-name xxd "xxd $image"
echo

# Rows of the CSV: vespin, then xxd; the fourth column is the median.
awk -F, 'NR == 2 { v = $4 } NR == 3 { x = $4 }
    END {
        printf "median vespin: %.1f ms\n", v * 1000
        printf "median xxd:    %.1f ms\n", x * 1000
        printf "ratio vespin/xxd: %.2f (goal: at most 0.60)\n", v / x
    }' "$work/times.csv"

peak_kib() {  # the largest peak resident set of three runs, in KiB
    local best=0 kib
    for _ in 1 2 3; do
        /usr/bin/time -f %M -o "$work/peak" "$vespin" "$1" >/dev/null
        kib=$(tail -n 1 "$work/peak")
        [ "$kib" -gt "$best" ] && best=$kib
    done
    echo "$best"
}
small=$(peak_kib "$work/random-1m.bin")
large=$(peak_kib "$work/random-64m.bin")
echo "peak memory, 1 MiB image:  $small KiB"
echo "peak memory, 64 MiB image: $large KiB"
awk -v a="$small" -v b="$large" 'BEGIN {
    d = b - a; if (d < 0) d = -d
    printf "difference: %d KiB (goal: within 1024 KiB)\n", d
}'
